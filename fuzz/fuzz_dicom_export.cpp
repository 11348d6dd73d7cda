// DICOM slices exported from a template: a template is refused with a
// message, or the file made of it is read back by the program's own reader
// as the 256 x 256 slice of 16-bit values (8 x the slice's bytes) that was
// written, with no rescale. The first byte of an input chooses the image number (1 or 2, with
// image 1 first); the rest is the template.
#include "fuzz/FuzzEntry.h"
#include "document/dicom/DicomExport.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

GY_FUZZ_TARGET(fuzz_dicom_export)
{
    if (size < 1)
        return 0;
    const int last = 1 + data[0] % 2;
    const std::uint8_t* templateBytes = data + 1;
    const std::size_t templateSize = size - 1;
    std::vector<std::uint8_t> bits(256 * 256);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    const DicomSliceBitmap slice{bits.data(), 256, 256, 256};
    DicomExportState state;
    for (int number = 1; number <= last; ++number) {
        std::string out;
        DicomMessage message;
        if (!FormatDicomSlice(templateBytes, templateSize, "template.dcm", number, slice, state, out, message)) {
            gyfuzz::Note("refused");
            GYFUZZ_CHECK(message.text.rfind("ERROR", 0) == 0);
            GYFUZZ_CHECK(out.empty());
            return 0;
        }
        gyfuzz::Note("written");
        DicomReadOptions options;
        options.nPosSlot = 1;
        DicomSeriesGeometry geometry;
        DicomImageData image;
        DicomMessage readMessage;
        GYFUZZ_CHECK(ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(out.data()), out.size(), "out.dcm",
                                         options, geometry, image, readMessage));
        GYFUZZ_CHECK(image.nRows == 256 && image.nColumns == 256 && image.nBitsAllocated == 16);
        // The values are the slice's: no rescale of the template's is carried over.
        GYFUZZ_CHECK(!image.values.Rescaled());
        GYFUZZ_CHECK(image.pixels.size() == bits.size());
        for (std::size_t i = 0; i < bits.size(); ++i)
            GYFUZZ_CHECK(image.pixels[i] == 8 * bits[i]);
    }
    return 0;
}
