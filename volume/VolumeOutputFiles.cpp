#include "volume/VolumeOutputFiles.h"

#include "app/core/ByteReader.h"
#include "app/core/ReplacingFile.h"
#include "document/VmrFile.h"

#include <cstring>
#include <new>

namespace gy {

namespace {

std::string CreateError(const std::string& path, const std::string& reason)
{
    return "ERROR: Unable to create file " + path + " (" + reason + ").";
}

bool SizesValid(int dimX, int dimY, int dimZ)
{
    return dimX > 0 && dimY > 0 && dimZ > 0 && dimX <= 65535 && dimY <= 65535 && dimZ <= 65535;
}

}  // namespace

bool WriteBuffersReplacing(const std::string& path, const void* const* buffers, const std::size_t* sizes,
                           std::size_t count, std::string& message)
{
    ReplacingFileWriter writer;
    if (!writer.Open(path)) {
        message = CreateError(path, "the folder does not take a new file");
        return false;
    }
    if (!writer.WriteGather(buffers, sizes, count) || !writer.Sync()) {
        message = CreateError(path, "writing failed");
        return false;
    }
    if (!writer.Commit()) {
        message = CreateError(path, "the file could not be replaced");
        return false;
    }
    return true;
}

bool WriteBytesReplacing(const std::string& path, const std::string& bytes, std::string& message)
{
    const void* buffers[1] = {bytes.data()};
    const std::size_t sizes[1] = {bytes.size()};
    return WriteBuffersReplacing(path, buffers, sizes, 1, message);
}

bool WriteV16File(const std::string& path, const std::uint16_t* voxels, int dimX, int dimY, int dimZ,
                  std::string& message)
{
    if (voxels == nullptr || !SizesValid(dimX, dimY, dimZ)) {
        message = "ERROR: No 16-bit volume data to save.";
        return false;
    }
    ByteWriter header;
    header.U16(static_cast<std::uint16_t>(dimX));
    header.U16(static_cast<std::uint16_t>(dimY));
    header.U16(static_cast<std::uint16_t>(dimZ));
    const std::size_t count = static_cast<std::size_t>(dimX) * dimY * dimZ;
    // The voxels go out in little-endian order, which is the memory order here.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the .v16 writer writes memory order");
    const void* buffers[2] = {header.Data().data(), voxels};
    const std::size_t sizes[2] = {header.Size(), count * sizeof(std::uint16_t)};
    return WriteBuffersReplacing(path, buffers, sizes, 2, message);
}

bool ParseV16(const std::string& bytes, std::vector<std::uint16_t>& voxels, int& dimX, int& dimY, int& dimZ,
              const std::string& pathForMessages, std::string& message)
{
    ByteReader reader(bytes);
    std::uint16_t x = 0, y = 0, z = 0;
    if (!reader.U16(x) || !reader.U16(y) || !reader.U16(z)) {
        message = "ERROR: The 16-bit volume file " + pathForMessages + " is too short for its header.";
        return false;
    }
    if (x == 0 || y == 0 || z == 0) {
        message = "ERROR: The 16-bit volume file " + pathForMessages + " has a size of 0.";
        return false;
    }
    const std::uint64_t count = std::uint64_t(x) * y * z;
    if (!reader.Has(count * 2)) {
        message = "ERROR: The 16-bit volume file " + pathForMessages + " is shorter than its sizes " +
                  std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z) + " require.";
        return false;
    }
    try {
        voxels.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
    reader.Bytes(voxels.data(), count * 2);
    dimX = x;
    dimY = y;
    dimZ = z;
    return true;
}

bool FormatVmp1(const VmpHeaderValues& header, int maps, int dimX, int dimY, int dimZ, const MapBox& box,
                int resolution, const float* values, std::string& bytes, std::string& message)
{
    if (maps <= 0 || maps > 65535 || values == nullptr) {
        message = "ERROR: No 3D map data to save.";
        return false;
    }
    if (!SizesValid(dimX, dimY, dimZ) || !box.Valid() || box.xStart < 0 || box.yStart < 0 || box.zStart < 0 ||
        box.xEnd > 65535 || box.yEnd > 65535 || box.zEnd > 65535) {
        message = "ERROR: The 3D map has no valid box; storage failed.";
        return false;
    }
    ByteWriter w;
    w.U16(1);
    w.U16(static_cast<std::uint16_t>(maps));
    w.U16(static_cast<std::uint16_t>(header.mapType));
    w.U16(static_cast<std::uint16_t>(header.mapType == MapTypeLag ? header.lags : 0));
    for (int i = 0; i < maps; ++i) {
        w.U16(static_cast<std::uint16_t>(header.clusterSize));
        w.F32(header.thresholdMin);
        w.F32(header.thresholdMax);
        w.U16(static_cast<std::uint16_t>(header.df1));
        w.U16(static_cast<std::uint16_t>(header.df2));
        std::string name = static_cast<std::size_t>(i) < header.names.size() ? header.names[i] : "<none>";
        const auto zero = name.find('\0');
        if (zero != std::string::npos)
            name.resize(zero);
        if (name.size() > 255)
            name.resize(255);
        w.Text(name, true);
    }
    w.U16(static_cast<std::uint16_t>(dimX));
    w.U16(static_cast<std::uint16_t>(dimY));
    w.U16(static_cast<std::uint16_t>(dimZ));
    w.U16(static_cast<std::uint16_t>(box.xStart));
    w.U16(static_cast<std::uint16_t>(box.xEnd));
    w.U16(static_cast<std::uint16_t>(box.yStart));
    w.U16(static_cast<std::uint16_t>(box.yEnd));
    w.U16(static_cast<std::uint16_t>(box.zStart));
    w.U16(static_cast<std::uint16_t>(box.zEnd));
    w.U16(static_cast<std::uint16_t>(resolution));
    const std::size_t n = box.Size() * static_cast<std::size_t>(maps);
    try {
        bytes = std::move(w.Data());
        bytes.reserve(bytes.size() + n * 4);
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        char b[4];
        std::uint32_t u;
        static_assert(sizeof(float) == 4);
        std::memcpy(&u, &values[i], 4);
        b[0] = static_cast<char>(u & 0xFF);
        b[1] = static_cast<char>((u >> 8) & 0xFF);
        b[2] = static_cast<char>((u >> 16) & 0xFF);
        b[3] = static_cast<char>((u >> 24) & 0xFF);
        bytes.append(b, 4);
    }
    return true;
}

bool WriteTransformedMapsFile(const std::string& path, const VmpHeaderValues& header, int dimX, int dimY, int dimZ,
                              const TransformedMaps& maps, std::string& message)
{
    if (maps.values.size() != maps.box.Size() * static_cast<std::size_t>(maps.maps)) {
        message = "ERROR: No 3D map data to save.";
        return false;
    }
    std::string bytes;
    if (!FormatVmp1(header, maps.maps, dimX, dimY, dimZ, maps.box, 1, maps.values.data(), bytes, message))
        return false;
    return WriteBytesReplacing(path, bytes, message);
}

bool WriteOldLayoutVmr(const std::string& path, const std::uint8_t* voxels, const std::uint8_t* secondBlock,
                       int dimX, int dimY, int dimZ, int lags, std::string& message)
{
    std::string bytes;
    try {
        if (!FormatVmr(voxels, secondBlock, dimX, dimY, dimZ, 1, secondBlock != nullptr ? 1 : 0, lags, nullptr,
                       bytes, message))
            return false;
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
    return WriteBytesReplacing(path, bytes, message);
}

}  // namespace gy
