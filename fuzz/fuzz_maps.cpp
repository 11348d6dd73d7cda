// The statistical map files: 2D maps (.map), 3D maps (.vmp), the old byte
// maps (.vmr) and headerless float slices. The first byte of an input
// chooses the format (0 .map, 1 .vmp, 2 byte map, 3 float slices of 1 to 4
// slices of 1 to 16 x 1 to 16 values from the second byte); the rest is the
// file. A refused file gives an "ERROR:" message; an accepted one has the
// values its sizes say, and the formats that are written read back the same.
#include "fuzz/FuzzEntry.h"
#include "document/maps/ByteMapFile.h"
#include "document/maps/MapFile.h"
#include "document/maps/VmpFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

namespace {

bool SameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

void CheckMap2D(const std::string& bytes)
{
    gy::Map2DFile file;
    std::string message;
    if (!gy::ParseMap2D(bytes, "fuzz.map", file, message)) {
        gyfuzz::Note("map refused");
        GYFUZZ_CHECK(message.rfind("ERROR", 0) == 0);
        return;
    }
    gyfuzz::Note("map read");
    const std::size_t n = std::size_t(file.header.rows) * std::size_t(file.header.columns);
    for (const gy::Map2DSlice& s : file.slices)
        GYFUZZ_CHECK(s.values.size() == n);
    (void)gy::SliceTable(file);
    std::string check;
    (void)gy::CheckMap2DForLoad(file.header, true, file.header.nrOfSlices, file.header.rows, file.header.columns,
                                check);
}

void CheckVmp(const std::string& bytes)
{
    gy::VmpFile file;
    std::string message;
    if (!gy::ParseVmp(bytes, "fuzz.vmp", file, message)) {
        gyfuzz::Note("vmp refused");
        GYFUZZ_CHECK(message.rfind("ERROR", 0) == 0);
        return;
    }
    gyfuzz::Note("vmp read");
    GYFUZZ_CHECK(file.data.size() == file.header.maps.size() * file.header.box.Size());
    std::string written;
    if (gy::FormatVmp(file.header, file.data.data(), written, message)) {
        gy::VmpFile back;
        GYFUZZ_CHECK(gy::ParseVmp(written, "back.vmp", back, message));
        GYFUZZ_CHECK(SameFloats(back.data, file.data));
    }
    // Placed in a volume of the map's own sizes.
    std::string status;
    gy::VmpFile placed = file;
    if (gy::FitVmpToVolume(placed, file.header.dimX, file.header.dimY, file.header.dimZ, message, status)) {
        const gy::MapBox& b = placed.header.box;
        GYFUZZ_CHECK(b.xStart >= 0 && b.yStart >= 0 && b.zStart >= 0);
        GYFUZZ_CHECK(b.xEnd < file.header.dimX && b.yEnd < file.header.dimY && b.zEnd < file.header.dimZ);
        GYFUZZ_CHECK(placed.data.size() == placed.header.maps.size() * b.Size());
    }
}

void CheckByteMap(const std::string& bytes)
{
    gy::ByteMapFile file;
    std::string message;
    if (!gy::ParseByteMap(bytes, "fuzz.vmr", file, message)) {
        gyfuzz::Note("byte map refused");
        GYFUZZ_CHECK(message.rfind("ERROR", 0) == 0);
        return;
    }
    gyfuzz::Note("byte map read");
    const std::size_t n = std::size_t(file.dimX) * std::size_t(file.dimY) * std::size_t(file.dimZ);
    GYFUZZ_CHECK(file.map.size() == n);
    GYFUZZ_CHECK(file.mode == 2 ? file.lagMap.size() == n : file.lagMap.empty());
    std::string written;
    GYFUZZ_CHECK(gy::FormatByteMap(file.map.data(), file.mode == 2 ? file.lagMap.data() : nullptr, file.lags,
                                   file.dimX, file.dimY, file.dimZ, written, message));
    gy::ByteMapFile back;
    GYFUZZ_CHECK(gy::ParseByteMap(written, "back.vmr", back, message));
    GYFUZZ_CHECK(back.map == file.map && back.lagMap == file.lagMap);
}

void CheckFloatSlices(std::uint8_t sizes, const std::string& bytes)
{
    gy::FloatSliceImport import;
    import.slices = 1 + sizes % 4;
    import.rows = 1 + (sizes / 4) % 16;
    import.columns = 1 + (sizes / 64) * 5;
    import.reverseOrder = (sizes & 1) != 0;
    import.rotate180 = (sizes & 2) != 0;
    import.byteSwap = (sizes & 4) != 0;
    import.offset = sizes % 5;
    std::vector<std::vector<float>> slices;
    std::string message;
    if (!gy::ParseFloatSlices(bytes, "fuzz.flt", import, slices, message)) {
        gyfuzz::Note("float slices refused");
        GYFUZZ_CHECK(message.rfind("ERROR", 0) == 0);
        return;
    }
    gyfuzz::Note("float slices read");
    GYFUZZ_CHECK(slices.size() == static_cast<std::size_t>(import.slices));
    for (const auto& s : slices)
        GYFUZZ_CHECK(s.size() == std::size_t(import.rows) * std::size_t(import.columns));
}

}  // namespace

GY_FUZZ_TARGET(fuzz_maps)
{
    if (size < 2)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: CheckMap2D(bytes); break;
    case 1: CheckVmp(bytes); break;
    case 2: CheckByteMap(bytes); break;
    default: CheckFloatSlices(data[1], bytes.substr(1)); break;
    }
    return 0;
}
