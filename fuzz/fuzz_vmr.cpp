// .vmr volumes: the reader must refuse every malformed file with a message,
// and a volume it reads must write and read back to the same voxels.
#include "fuzz/FuzzEntry.h"
#include "document/formats/VmrFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

GY_FUZZ_TARGET(fuzz_vmr)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    VmrVolume v;
    std::string message;
    if (!ParseVmr(bytes, v, "fuzz.vmr", message)) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        return 0;
    }
    const std::size_t count = std::size_t(v.nDimX) * v.nDimY * v.nDimZ;
    GYFUZZ_CHECK(v.voxels.size() == count);
    GYFUZZ_CHECK(v.nByteMapMode != 1 || v.lagBlock.size() == count);
    std::string written;
    GYFUZZ_CHECK(FormatVmr(v.voxels.data(), v.nByteMapMode == 1 ? v.lagBlock.data() : nullptr, v.nDimX, v.nDimY,
                           v.nDimZ, v.nVersion, v.nByteMapMode, v.nLags, v.header, written, message));
    VmrVolume back;
    GYFUZZ_CHECK(ParseVmr(written, back, "fuzz.vmr", message));
    GYFUZZ_CHECK(back.nDimX == v.nDimX && back.nDimY == v.nDimY && back.nDimZ == v.nDimZ);
    GYFUZZ_CHECK(back.voxels == v.voxels);
    GYFUZZ_CHECK(back.lagBlock == v.lagBlock);
    return 0;
}
