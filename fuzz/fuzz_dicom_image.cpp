// DICOM images as project creation reads them: every malformed file is
// refused with an empty image, a file that is read gives exactly its matrix
// of pixels (halved from 512 x 512) with no negative value of signed pixels
// left, and the size probe of the Create Project dialog refuses with a
// message or finds the pixel data's byte order.
#include "fuzz/FuzzEntry.h"
#include "document/dicom/DicomFile.h"
#include "fuzz/FuzzSupport.h"

GY_FUZZ_TARGET(fuzz_dicom_image)
{
    gyfuzz::EmptyWorkFolder();
    DicomReadOptions options;
    options.nPosSlot = size % 3;
    options.bAutoThresholding = size % 2 == 1;
    DicomSeriesGeometry geometry;
    DicomImageData image;
    DicomMessage message;
    const bool read = ReadDicomImageBytes(data, size, "fuzz.dcm", options, geometry, image, message);
    if (!read) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(image.pixels.empty());
    } else {
        gyfuzz::Note("read");
        GYFUZZ_CHECK(message.Empty());
        GYFUZZ_CHECK(image.nDimX > 0 && image.nDimY > 0);
        GYFUZZ_CHECK(image.pixels.size() == std::size_t(image.nDimX) * std::size_t(image.nDimY));
        GYFUZZ_CHECK((image.nRows == 512 && image.nColumns == 512) ? image.nDimX == 256 && image.nDimY == 256
                                                                    : image.nDimX == image.nColumns &&
                                                                          image.nDimY == image.nRows);
        GYFUZZ_CHECK(image.nImageMin <= image.nImageMax);
        // Negative values of signed pixels are 0: no value has its sign bit set.
        if (image.values.bSigned)
            GYFUZZ_CHECK(image.nImageMax < 32768);
        GYFUZZ_CHECK(image.values.nClipped >= 0 &&
                     image.values.nClipped <= static_cast<std::int64_t>(image.nRows) * image.nColumns);
    }

    // The probe walks only to the sizes: whatever the reader reads, it reads
    // the same matrix.
    const std::string path = gyfuzz::WriteWorkFile("probe.dcm", data, size);
    DicomSizeProbe probe;
    DicomMessage probeMessage;
    if (ProbeDicomSize(path, probe, probeMessage)) {
        GYFUZZ_CHECK(probe.layoutFound);
        if (read)
            GYFUZZ_CHECK(probe.pixelBigEndian == image.bBigEndian);
    } else {
        GYFUZZ_CHECK(!probeMessage.Empty());
    }
    return 0;
}
