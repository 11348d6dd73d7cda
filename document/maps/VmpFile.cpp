#include "document/maps/VmpFile.h"

#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"
#include "platform/StoredNames.h"
#include "document/formats/FormatHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gy {

const char* const kVmpOpenError = "ERROR: Can not open 3D statistical map file!";
const char* const kVmpVersionError =
    "ERROR: This version of 3D statistical maps is not supported!\nPlease upgrade to the latest Gyrolux release.";
const char* const kVmpDimensionsError =
    "Error: dimensions of statistical map file are not compatible with anatomical .vmr file!";

namespace {

constexpr std::uint64_t kMaxVmpFileBytes = std::uint64_t(8) << 30;  // 8 GiB
constexpr int kMaxVmpMaps = 65535;

std::string VmpError(const std::string& path, const std::string& what)
{
    return "ERROR: Can not read 3D statistical map file > " + path + " < - " + what;
}

std::string BoxText(const MapBox& b)
{
    return "x " + std::to_string(b.xStart) + "-" + std::to_string(b.xEnd) + ", y " + std::to_string(b.yStart) + "-" +
           std::to_string(b.yEnd) + ", z " + std::to_string(b.zStart) + "-" + std::to_string(b.zEnd);
}

}  // namespace

bool ParseVmp(const std::string& bytes, const std::string& path, VmpFile& out, std::string& message)
{
    ByteReader r(bytes);
    VmpFile f;
    VmpHeader& h = f.header;
    std::uint16_t version = 0, nMaps = 0, type = 0, lags = 0;
    if (!r.U16(version)) {
        message = VmpError(path, "the file is too short for its version.");
        return false;
    }
    if (version != 1) {
        message = kVmpVersionError;
        return false;
    }
    r.U16(nMaps);
    r.U16(type);
    r.U16(lags);
    if (r.Failed()) {
        message = VmpError(path, "the file is too short for its header.");
        return false;
    }
    if (nMaps == 0 || nMaps > kMaxVmpMaps) {
        message = VmpError(path, "it holds no maps.");
        return false;
    }
    if (type < 1 || type > 4) {
        message = VmpError(path, "its map type " + std::to_string(type) + " is not known.");
        return false;
    }
    h.mapType = type;
    h.lags = type == 3 ? lags : 0;
    if (type == 3 && lags < 1) {
        message = VmpError(path, "its number of lags 0 is not valid for a lag map.");
        return false;
    }
    // Each map header is at least 17 bytes; no more can be there than the file holds.
    if (std::uint64_t(nMaps) * 17 > r.Remaining()) {
        message = VmpError(path, "the file is too short for its " + std::to_string(nMaps) + " map headers.");
        return false;
    }
    h.maps.resize(nMaps);
    for (VmpMapInfo& m : h.maps) {
        std::uint16_t cluster = 0, df1 = 0, df2 = 0;
        r.U16(cluster);
        r.F32(m.thresholdMin);
        r.F32(m.thresholdMax);
        r.U16(df1);
        r.U16(df2);
        m.clusterSize = cluster;
        m.df1 = df1;
        m.df2 = df2;
        if (r.Failed()) {
            message = VmpError(path, "the file is too short for its map headers.");
            return false;
        }
        if (!ReadZeroTerminated(r, m.name, kMaxStoredNameBytes, kMaxStoredNameBytes + 1)) {
            message = VmpError(path, r.Failed() ? "the file is too short for its map headers."
                                                : "a map name has no end within " +
                                                      std::to_string(kMaxStoredNameBytes) + " bytes.");
            return false;
        }
    }
    std::uint16_t v[10] = {};
    for (std::uint16_t& x : v)
        r.U16(x);
    if (r.Failed()) {
        message = VmpError(path, "the file is too short for the sizes and the box of its maps.");
        return false;
    }
    h.dimX = v[0];
    h.dimY = v[1];
    h.dimZ = v[2];
    h.box.xStart = v[3];
    h.box.xEnd = v[4];
    h.box.yStart = v[5];
    h.box.yEnd = v[6];
    h.box.zStart = v[7];
    h.box.zEnd = v[8];
    h.resolution = v[9];
    if (!h.box.Valid()) {
        message = VmpError(path, "its map box (" + BoxText(h.box) + ") ends before it starts.");
        return false;
    }
    const std::uint64_t boxSize = h.box.Size();
    const std::uint64_t needed = boxSize * nMaps * 4;
    if (needed > r.Remaining()) {
        message = VmpError(path, "the file holds fewer values than its " + std::to_string(nMaps) +
                                     " maps of the box " + BoxText(h.box) + " need.");
        return false;
    }
    f.data.resize(static_cast<std::size_t>(boxSize * nMaps));
    LoadFloats(r.Take(needed), f.data.data(), f.data.size(), false);
    out = std::move(f);
    return true;
}

bool ReadVmpFile(const std::string& path, VmpFile& out, std::string& message)
{
    if (FileLength(path) < 0) {
        message = kVmpOpenError;
        return false;
    }
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, kMaxVmpFileBytes, error)) {
        message = VmpError(path, error + ".");
        return false;
    }
    return ParseVmp(bytes, path, out, message);
}

bool FormatVmp(const VmpHeader& h, const float* data, std::string& bytes, std::string& message)
{
    auto fits = [](int v) { return v >= 0 && v <= 65535; };
    if (h.maps.empty() || h.maps.size() > static_cast<std::size_t>(kMaxVmpMaps) || data == nullptr) {
        message = "ERROR: There is no 3D map to save.";
        return false;
    }
    if (h.mapType < 1 || h.mapType > 4 || !h.box.Valid() || !fits(h.box.xStart) || !fits(h.box.xEnd) ||
        !fits(h.box.yStart) || !fits(h.box.yEnd) || !fits(h.box.zStart) || !fits(h.box.zEnd) || !fits(h.dimX) ||
        !fits(h.dimY) || !fits(h.dimZ) || !fits(h.resolution) || !fits(h.lags)) {
        message = "ERROR: The 3D map (" + BoxText(h.box) + ") can not be stored in a .vmp file.";
        return false;
    }
    for (const VmpMapInfo& m : h.maps) {
        if (!fits(m.clusterSize) || !fits(m.df1) || !fits(m.df2)) {
            message = "ERROR: The cluster size or degrees of freedom of map \"" + ShortNameForMessage(m.name, 60) +
                      "\" (" + std::to_string(m.clusterSize) + ", " + std::to_string(m.df1) + ", " +
                      std::to_string(m.df2) + ") can not be stored in a .vmp file (0 to 65535).";
            return false;
        }
        message = StoredNameRefusal(m.name.substr(0, m.name.find('\0')), "3D map name");
        if (!message.empty())
            return false;
    }
    const std::size_t values = h.box.Size() * h.maps.size();
    ByteWriter w;
    w.Data().reserve(values * 4 + 64 + h.maps.size() * 300);
    w.U16(1);
    w.U16(static_cast<std::uint16_t>(h.maps.size()));
    w.U16(static_cast<std::uint16_t>(h.mapType));
    w.U16(static_cast<std::uint16_t>(h.mapType == 3 ? h.lags : 0));
    for (const VmpMapInfo& m : h.maps) {
        w.U16(static_cast<std::uint16_t>(m.clusterSize));
        w.F32(m.thresholdMin);
        w.F32(m.thresholdMax);
        w.U16(static_cast<std::uint16_t>(m.df1));
        w.U16(static_cast<std::uint16_t>(m.df2));
        w.Text(std::string_view(m.name).substr(0, m.name.find('\0')), true);
    }
    for (int v : {h.dimX, h.dimY, h.dimZ, h.box.xStart, h.box.xEnd, h.box.yStart, h.box.yEnd, h.box.zStart,
                  h.box.zEnd, h.resolution})
        w.U16(static_cast<std::uint16_t>(v));
    AppendFloats(w.Data(), data, values);
    bytes = std::move(w.Data());
    return true;
}

bool WriteVmpFile(const std::string& path, const VmpHeader& header, const float* data, std::string& message)
{
    std::string bytes;
    if (!FormatVmp(header, data, bytes, message))
        return false;
    std::string error;
    if (!WriteFileReplacing(path, bytes, error)) {
        message = "ERROR: Unable to save 3D statistical map file > " + path + " < - " + error + ".";
        return false;
    }
    return true;
}

std::vector<float> CutBoxMaps(const std::vector<float>& data, std::size_t maps, const MapBox& outer,
                              const MapBox& inner)
{
    std::vector<float> cut(inner.Size() * maps);
    const std::size_t outerSize = outer.Size();
    const std::size_t width = static_cast<std::size_t>(inner.Width());
    float* dst = cut.data();
    for (std::size_t m = 0; m < maps; ++m) {
        const float* src = data.data() + m * outerSize;
        for (int z = inner.zStart; z <= inner.zEnd; ++z)
            for (int y = inner.yStart; y <= inner.yEnd; ++y) {
                std::memcpy(dst, src + outer.Index(inner.xStart, y, z), width * sizeof(float));
                dst += width;
            }
    }
    return cut;
}

bool FitVmpToVolume(VmpFile& file, int dimX, int dimY, int dimZ, std::string& message, std::string& status)
{
    VmpHeader& h = file.header;
    status.clear();
    if (h.dimX != dimX || h.dimY != dimY) {
        message = kVmpDimensionsError;
        return false;
    }
    MapBox box = h.box;
    if (dimZ != h.dimZ) {
        const int shift = (dimZ - h.dimZ) / 2;
        box.zStart += shift;
        box.zEnd += shift;
        if (box.zStart < 0) {
            message = kVmpDimensionsError;
            return false;
        }
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      " WARNING: x-position of 3D map adjusted to current .VMR x-dimension (%i) which differs from "
                      ".VMR when map was saved (%i).",
                      dimZ, h.dimZ);
        status = buf;
    }
    MapBox inside = box;
    inside.xEnd = std::min(inside.xEnd, dimX - 1);
    inside.yEnd = std::min(inside.yEnd, dimY - 1);
    inside.zEnd = std::min(inside.zEnd, dimZ - 1);
    if (!inside.Valid()) {
        message = "ERROR: The 3D map box (" + BoxText(box) + ") lies outside the volume (0-" +
                  std::to_string(dimX - 1) + " 0-" + std::to_string(dimY - 1) + " 0-" + std::to_string(dimZ - 1) +
                  ").";
        return false;
    }
    if (inside.xEnd != box.xEnd || inside.yEnd != box.yEnd || inside.zEnd != box.zEnd)
        file.data = CutBoxMaps(file.data, h.maps.size(), box, inside);
    h.box = inside;
    return true;
}

}  // namespace gy
