// Secondary volumes (.vmr of version 2 or the old layout, read for a document
// of the file's own in-plane size): every malformed file is refused with a
// message, and a volume that is read saves and reads back to the same voxels.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "volume/v16/SecondaryVolumeFile.h"

#include <cstring>

namespace {

int U16At(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    return at + 1 < size ? data[at] | (data[at + 1] << 8) : 0;
}

}  // namespace

GY_FUZZ_TARGET(fuzz_secondary_vmr)
{
    gyfuzz::EmptyWorkFolder();
    const std::string path = gyfuzz::WriteWorkFile("fuzz.vmr", data, size);
    // The document's in-plane sizes are the file's own, so the reader gets past the size check;
    // the document is taller than most seeds, so the padding is exercised too.
    const bool version2 = U16At(data, size, 0) == 2;
    const int dimX = version2 ? U16At(data, size, 2) : U16At(data, size, 0);
    const int dimY = version2 ? U16At(data, size, 4) : U16At(data, size, 2);
    const int documentSlices = 5;

    gy::ReferenceVolume v;
    v.dimX = -7;
    std::string message;
    if (!gy::ReadSecondaryVolume(path, dimX, dimY, documentSlices, v, message)) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        GYFUZZ_CHECK(v.dimX == -7 && v.voxels.empty());
        return 0;
    }
    gyfuzz::Note("read");
    GYFUZZ_CHECK(v.dimX == dimX && v.dimY == dimY && v.dimZ > 0);
    const std::size_t slice = std::size_t(dimX) * dimY;
    const std::size_t slices = std::size_t(v.dimZ > documentSlices ? v.dimZ : documentSlices);
    GYFUZZ_CHECK(v.voxels.size() == slice * slices);
    for (std::size_t i = slice * v.dimZ; i < v.voxels.size(); ++i)
        GYFUZZ_CHECK(v.voxels[i] == 0);

    const std::string again = (gyfuzz::WorkFolder() / "again.vmr").string();
    GYFUZZ_CHECK(gy::SaveSecondaryVolume(again, v.voxels.data(), dimX, dimY, v.dimZ, message));
    gy::ReferenceVolume back;
    GYFUZZ_CHECK(gy::ReadSecondaryVolume(again, dimX, dimY, 0, back, message));
    GYFUZZ_CHECK(back.dimZ == v.dimZ);
    GYFUZZ_CHECK(back.voxels.size() == slice * v.dimZ);
    GYFUZZ_CHECK(std::memcmp(back.voxels.data(), v.voxels.data(), back.voxels.size()) == 0);
    return 0;
}
