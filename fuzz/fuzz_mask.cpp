// Mask volumes of the Segmentation Options dialog: every malformed file is
// refused with a message, and a mask that is read has exactly the voxels of
// the sizes asked for, those of the file's first reading with these sizes.
#include "fuzz/FuzzEntry.h"
#include "document/formats/VmrFile.h"
#include "fuzz/FuzzSupport.h"
#include "volume/segmentation/SegmentationOptions.h"

#include <algorithm>

GY_FUZZ_TARGET(fuzz_mask)
{
    const std::string path = gyfuzz::WriteWorkFile("mask.vmr", data, size);
    // The sizes the document has: those the file claims (so the voxel data
    // is reached), or small ones.
    int dims[3] = {4, 3, 2};
    if (size >= 6)
        for (int a = 0; a < 3; ++a)
            dims[a] = data[2 * a] | (data[2 * a + 1] << 8);
    if (std::uint64_t(dims[0]) * dims[1] * dims[2] > (std::uint64_t(1) << 24))
        dims[0] = dims[1] = dims[2] = 4;
    std::vector<std::uint8_t> mask;
    const gy::MaskStatus status = gy::ReadMaskVolume(path, dims[0], dims[1], dims[2], mask);
    if (status != gy::MaskStatus::Done) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(!gy::MaskMessage(status, path).empty());
        return 0;
    }
    gyfuzz::Note("read");
    GYFUZZ_CHECK(mask.size() == std::size_t(dims[0]) * dims[1] * dims[2]);
    const VmrReadings readings = ReadingsOfVmr(data, std::min(size, kVmrHeadBytes), size);
    const VmrReading* fit = readings.WithSizes(dims[0], dims[1], dims[2]);
    GYFUZZ_CHECK(fit && fit->Acceptable());
    GYFUZZ_CHECK(size >= fit->voxelOffset + mask.size());
    GYFUZZ_CHECK(std::equal(mask.begin(), mask.end(), data + fit->voxelOffset));
    return 0;
}
