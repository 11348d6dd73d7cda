// .v16 16-bit volumes: the parser and the file reader must refuse every
// malformed file with a message, agree with each other, and a volume they read
// must write and read back to the same voxels.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "volume/VolumeOutputFiles.h"

GY_FUZZ_TARGET(fuzz_v16)
{
    gyfuzz::EmptyWorkFolder();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint16_t> parsed;
    int x = 0, y = 0, z = 0;
    std::string message;
    const bool ok = gy::ParseV16(bytes, parsed, x, y, z, "fuzz.v16", message);

    const std::string path = gyfuzz::WriteWorkFile("fuzz.v16", data, size);
    std::vector<std::uint16_t> read;
    int rx = 0, ry = 0, rz = 0;
    std::string readMessage;
    const bool readOk = gy::ReadV16File(path, 0, 0, 0, read, rx, ry, rz, readMessage);
    GYFUZZ_CHECK(ok == readOk);
    if (!ok) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        GYFUZZ_CHECK(readMessage.rfind("ERROR:", 0) == 0);
        GYFUZZ_CHECK(read.empty());
        return 0;
    }
    gyfuzz::Note("read");
    GYFUZZ_CHECK(parsed.size() == std::size_t(x) * y * z);
    GYFUZZ_CHECK(rx == x && ry == y && rz == z && read == parsed);

    // Expected sizes other than the file's are refused before anything is read.
    std::vector<std::uint16_t> keep{1, 2};
    GYFUZZ_CHECK(!gy::ReadV16File(path, x, y, z + 1, keep, rx, ry, rz, readMessage));
    GYFUZZ_CHECK(readMessage == gy::kV16SizeMismatch && keep.size() == 2);

    const std::string again = (gyfuzz::WorkFolder() / "again.v16").string();
    GYFUZZ_CHECK(gy::WriteV16File(again, parsed.data(), x, y, z, message));
    std::vector<std::uint16_t> back;
    GYFUZZ_CHECK(gy::ReadV16File(again, x, y, z, back, rx, ry, rz, message));
    GYFUZZ_CHECK(back == parsed);
    return 0;
}
