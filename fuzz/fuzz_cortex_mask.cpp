// .msk cortex masks: the reader must refuse every malformed file with an
// "ERROR:" message, and a mask it reads must write and read back to the same
// grid and mask voxels.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "volume/cortex/CortexMask.h"

GY_FUZZ_TARGET(fuzz_cortex_mask)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gy::MaskGrid grid;
    std::vector<std::uint16_t> cells;
    int count = 0;
    std::string message;
    const gy::CortexMaskStatus st = gy::ParseMaskBytes(bytes, "fuzz.msk", nullptr, grid, cells, count, message);
    if (st != gy::CortexMaskStatus::Done) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        return 0;
    }
    GYFUZZ_CHECK(cells.size() == grid.Cells());
    std::string written;
    GYFUZZ_CHECK(gy::FormatMaskFile(grid, cells, written));
    gy::MaskGrid back;
    std::vector<std::uint16_t> again;
    int countAgain = 0;
    GYFUZZ_CHECK(gy::ParseMaskBytes(written, "fuzz.msk", &grid, back, again, countAgain, message) ==
                 gy::CortexMaskStatus::Done);
    // Only cells of 235 (byte 1) are mask voxels; other non-zero bytes do not survive a write.
    GYFUZZ_CHECK(again.size() == cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        GYFUZZ_CHECK((again[i] == gy::kMaskVoxelValue) == (cells[i] == gy::kMaskVoxelValue));
    GYFUZZ_CHECK(countAgain <= count);
    return 0;
}
