// .amr slice stacks: the decoder must refuse every malformed stack, and each
// slice it reads must encode and decode back to the same image.
#include "fuzz/FuzzEntry.h"
#include "document/formats/AMRFile.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

GY_FUZZ_TARGET(fuzz_amr)
{
    std::vector<AMRSlice> slices;
    if (DecodeAMRStack(data, size, slices) != AMRError::None) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(slices.empty());
        return 0;
    }
    GYFUZZ_CHECK(slices.size() <= static_cast<std::size_t>(kAMRMaxSlices));
    for (const AMRSlice& s : slices) {
        GYFUZZ_CHECK(s.width > 0 && s.height > 0);
        GYFUZZ_CHECK(s.pixels.size() == std::size_t(s.width) * std::size_t(s.height));
        std::vector<std::uint8_t> bytes;
        EncodeAMRBitmap(s, bytes);
        AMRSlice back;
        std::size_t consumed = 0;
        GYFUZZ_CHECK(DecodeAMRBitmap(bytes.data(), bytes.size(), back, consumed) == AMRError::None);
        GYFUZZ_CHECK(back.width == s.width && back.height == s.height);
        GYFUZZ_CHECK(back.pixels == s.pixels);
    }
    return 0;
}
