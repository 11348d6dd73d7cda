// Reload and merge files of the segmentation tools: the voxel reader must
// answer every file with a status (voxels only when the file holds a volume of
// the sizes asked for, nothing allocated beyond the file), and it must take
// every file the document's .vmr reader takes, with the same voxels.
#include "fuzz/FuzzEntry.h"
#include "document/formats/VmrFile.h"
#include "fuzz/FuzzSupport.h"
#include "volume/segmentation/VolumeReload.h"

#include <vector>

GY_FUZZ_TARGET(fuzz_reload_vmr)
{
    gyfuzz::EmptyWorkFolder();
    const std::string path = gyfuzz::WriteWorkFile("reload.vmr", data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    VmrVolume parsed;
    std::string message;
    const bool documentTakesIt = ParseVmr(bytes, parsed, path, message);

    auto u16 = [&](std::size_t at) { return at + 1 < size ? data[at] | (data[at + 1] << 8) : 0; };
    // The sizes asked for: the document reader's, the plain reading of the
    // header, and a fixed small volume.
    const int asks[3][3] = {{parsed.nDimX, parsed.nDimY, parsed.nDimZ}, {u16(0), u16(2), u16(4)}, {4, 3, 2}};
    for (const auto& d : asks) {
        std::vector<std::uint8_t> voxels;
        const gy::ReloadStatus status = gy::ReadReloadVoxels(path, d[0], d[1], d[2], voxels);
        if (status == gy::ReloadStatus::Done) {
            gyfuzz::Note("read");
            GYFUZZ_CHECK(d[0] > 0 && d[1] > 0 && d[2] > 0);
            GYFUZZ_CHECK(voxels.size() == std::size_t(d[0]) * d[1] * d[2]);
            GYFUZZ_CHECK(voxels.size() <= size);
        } else {
            gyfuzz::Note("refused");
            GYFUZZ_CHECK(voxels.empty());
            GYFUZZ_CHECK(!gy::ReloadMessage(status, gy::ReloadPurpose::Merge, path, d[0], d[1], d[2]).empty());
        }
    }
    if (documentTakesIt && !parsed.voxels.empty()) {
        std::vector<std::uint8_t> voxels;
        GYFUZZ_CHECK(gy::ReadReloadVoxels(path, parsed.nDimX, parsed.nDimY, parsed.nDimZ, voxels) ==
                     gy::ReloadStatus::Done);
        GYFUZZ_CHECK(voxels == std::vector<std::uint8_t>(parsed.voxels.begin(), parsed.voxels.end()));
    }
    return 0;
}
