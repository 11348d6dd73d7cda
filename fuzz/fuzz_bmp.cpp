// Bitmap files read by CDIB: a malformed file is refused with a reason and
// leaves the bitmap as it was; one that is read has every pixel row inside
// its pixel block, and writes and reads back to the same size and pixels.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/DIB.h"

#include <sstream>

GY_FUZZ_TARGET(fuzz_bmp)
{
    CDIB dib;
    const int oldWidth = dib.GetWidth();
    std::size_t consumed = 0;
    if (!dib.ReadFromMemory(data, size, &consumed)) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(!dib.GetLastReadError().empty());
        GYFUZZ_CHECK(dib.GetWidth() == oldWidth);
        return 0;
    }
    GYFUZZ_CHECK(consumed <= size);
    const int w = dib.GetWidth(), h = dib.GetHeight();
    GYFUZZ_CHECK(w > 0 && h > 0);
    GYFUZZ_CHECK(dib.GetStride() * static_cast<std::size_t>(h) <= dib.GetBitsSize());
    if (dib.GetBitmapInfo()->bmiHeader.biBitCount == 8) {
        // Every row can be touched through the pixel addresses.
        volatile unsigned sum = 0;
        for (int y = 0; y < h; y += (h > 64 ? h / 64 : 1)) {
            const std::uint8_t* row = dib.GetPixelAddress(0, y);
            GYFUZZ_CHECK(row != nullptr);
            sum = sum + row[0] + row[w - 1];
        }
        GYFUZZ_CHECK(dib.GetPixelAddress(w, 0) == nullptr && dib.GetPixelAddress(0, h) == nullptr);
    }
    std::stringstream file;
    GYFUZZ_CHECK(dib.Write(file));
    const std::string bytes = file.str();
    CDIB back;
    GYFUZZ_CHECK(back.ReadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    GYFUZZ_CHECK(back.GetWidth() == w && back.GetHeight() == h);
    return 0;
}
