// The general reader of raw images behind a header (user file formats, GE
// Signa images, ANALYZE images, multi-image and time-fastest files). The
// first eight bytes of an input give the layout (rows and columns 1 to 64,
// header size, sub-header size, pixel format, byte order, image index, time
// points, GE header); the rest is the file. Every image that does not lie in
// the file is refused with a message before anything of its size is had; an
// image that is read has exactly its pixels, the same whichever of the
// reader's ways reads it.
#include "fuzz/FuzzEntry.h"
#include "document/scanner/ForeignFormat.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

GY_FUZZ_TARGET(fuzz_raw_image)
{
    if (size < 8)
        return 0;
    gyfuzz::EmptyWorkFolder();
    ForeignFormatLayout layout;
    layout.rows = 1 + data[0] % 64;
    layout.columns = data[7] & 0x80 ? layout.rows : 1 + data[1] % 64;
    layout.headerSize = data[2] * 4u;
    layout.subHeaderSize = data[3] % 16;
    layout.pixelFormat = data[4] % 5;  // 0 is not a format
    layout.bigEndian = (data[4] & 0x80) != 0;
    const int index = data[5] % 8 - (data[5] == 255 ? 9 : 0);
    layout.timePoints = data[6] % 4 == 3 ? data[6] / 4 : 0;
    const std::string path = gyfuzz::WriteWorkFile("fuzz.raw", data + 8, size - 8);

    ForeignFormatOptions options;
    options.reverseAxes = (data[7] & 1) != 0;
    options.readGEHeader = (data[7] & 2) != 0;
    options.rawMaxPerImage = (data[7] & 4) != 0;
    options.signedIntegers = (data[7] & 8) != 0;
    options.rawMaxInt = data[7] * 1000u;
    options.rawMaxFloat = static_cast<float>(data[7]) / 7.0f;
    options.setHighBitToZero = (data[7] & 16) != 0;
    ForeignImage image;
    ReaderFailure failure;
    const bool read = LoadForeignFormat(path, layout, index, options, image, failure);
    if (!read) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(!failure.text.empty());
    } else {
        gyfuzz::Note("read");
        const std::size_t n = std::size_t(layout.rows) * std::size_t(layout.columns);
        GYFUZZ_CHECK(image.image.pixels.size() == n);
        GYFUZZ_CHECK(image.image.rows == layout.rows && image.image.columns == layout.columns);
    }

    // The preview's reader takes the image only once it lies in the file.
    std::vector<std::uint16_t> preview;
    ReaderFailure previewFailure;
    const bool previewRead = LoadForeignFormatToBuffer(preview, path, layout, index, previewFailure);
    if (!options.readGEHeader)
        GYFUZZ_CHECK(previewRead == read);
    if (previewRead)
        GYFUZZ_CHECK(preview.size() == std::size_t(layout.rows) * std::size_t(layout.columns));
    else
        GYFUZZ_CHECK(preview.empty() && !previewFailure.text.empty());

    // A whole run of 8- and 16-bit images equals the images read one by one.
    ForeignFormatReader reader;
    ReaderFailure runFailure;
    if (reader.Open(path, layout, runFailure) && (layout.pixelFormat == 1 || layout.pixelFormat == 2) && index >= 0) {
        std::vector<std::uint16_t> run;
        const int count = 1 + data[6] % 3;
        if (reader.ReadRun(index, count, options.setHighBitToZero, options.reverseAxes, run, runFailure)) {
            gyfuzz::Note("run read");
            GYFUZZ_CHECK(run.size() == std::size_t(count) * std::size_t(layout.rows) * std::size_t(layout.columns));
            if (read && !options.readGEHeader && layout.timePoints == 0)
                for (std::size_t i = 0; i < image.image.pixels.size() && !image.image.halved; ++i)
                    GYFUZZ_CHECK(run[i] == image.image.pixels[i]);
        } else {
            GYFUZZ_CHECK(!runFailure.text.empty());
        }
        // Counts that reach past the last image number are refused, not overflowed.
        GYFUZZ_CHECK(!reader.ReadRun(2147483646, count + 2, true, false, run, runFailure));
    }
    return 0;
}
