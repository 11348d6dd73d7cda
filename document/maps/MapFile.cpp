#include "document/maps/MapFile.h"

#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"
#include "document/formats/FormatHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gy {

namespace {

constexpr std::uint64_t kMaxMap2DFileBytes = std::uint64_t(2) << 30;  // 2 GiB

// trunc(x) limited to 0 .. top (not-a-number gives 0).
int ColourStep(float x, int top)
{
    if (!(x >= 0.0f))
        return 0;
    if (x >= static_cast<float>(top))
        return top;
    return static_cast<int>(x);
}

std::string MapError(const std::string& path, const std::string& what)
{
    return "ERROR: Can not read statistical map file > " + path + " < - " + what;
}

}  // namespace

void DecodeMapTypeCode(int typeCode, int& mapType, int& nrOfSlices)
{
    if (typeCode > 30000) {
        mapType = 4;
        nrOfSlices = typeCode - 30000;
    } else if (typeCode > 20000) {
        mapType = 3;
        nrOfSlices = typeCode - 20000;
    } else if (typeCode > 10000) {
        mapType = 2;
        nrOfSlices = typeCode - 10000;
    } else {
        mapType = 1;
        nrOfSlices = typeCode;
    }
}

int EncodeMapTypeCode(int mapType, int nrOfSlices)
{
    return nrOfSlices + 10000 * (mapType - 1);
}

bool ParseMap2D(const std::string& bytes, const std::string& path, Map2DFile& out, std::string& message)
{
    ByteReader r(bytes);
    Map2DFile f;
    Map2DHeader& h = f.header;
    std::int16_t code = 0, mapSlices = 0, rows = 0, columns = 0, cluster = 0;
    r.I16(code);
    r.I16(mapSlices);
    r.I16(rows);
    r.I16(columns);
    r.I16(cluster);
    r.F32(h.thresholdMin);
    r.F32(h.thresholdMax);
    if (r.Failed()) {
        message = MapError(path, "the file is too short for a map header.");
        return false;
    }
    DecodeMapTypeCode(code, h.mapType, h.nrOfSlices);
    h.mapSlices = mapSlices;
    h.rows = rows;
    h.columns = columns;
    h.clusterSize = cluster;
    if (h.nrOfSlices <= 0) {
        message = MapError(path, "its type code " + std::to_string(code) + " names no slices.");
        return false;
    }
    if (h.mapType == 3) {
        std::int16_t lags = 0;
        if (!r.I16(lags)) {
            message = MapError(path, "the file is too short for the number of lags.");
            return false;
        }
        if (lags < 1) {
            message = MapError(path, "its number of lags " + std::to_string(lags) + " is not valid.");
            return false;
        }
        h.lags = lags;
    }
    if (h.rows <= 0 || h.columns <= 0) {
        message = MapError(path, "its map size " + std::to_string(h.rows) + " x " + std::to_string(h.columns) +
                                     " is not valid.");
        return false;
    }
    if (h.mapSlices < 0 || h.mapSlices > h.nrOfSlices || h.mapSlices > kMaxMapSlices) {
        message = MapError(path, "its number of slice maps " + std::to_string(h.mapSlices) +
                                     " exceeds its number of slices " + std::to_string(h.nrOfSlices) + ".");
        return false;
    }
    // The marker, or (older files) the first record's slice index.
    std::int16_t word = 0;
    bool haveFirstIndex = false;
    std::int16_t firstIndex = 0;
    h.hasMarker = false;
    h.hasName = false;
    h.nameVersion = 0;
    h.name = "<untitled>";
    if (h.mapSlices > 0 || r.Remaining() >= 2) {
        if (!r.I16(word)) {
            message = MapError(path, "the file is too short for the first slice map.");
            return false;
        }
        if (word == 9999) {
            h.hasMarker = true;
            std::int16_t version = 0;
            if (!r.I16(version)) {
                message = MapError(path, "the file is too short for the name version.");
                return false;
            }
            h.nameVersion = version;
            if (version == 2) {
                std::string name;
                if (!ReadZeroTerminated(r, name, kMaxMapNameLength, kMaxMapNameLength + 1)) {
                    message = MapError(path, "the map name has no end within " +
                                                 std::to_string(kMaxMapNameLength) + " bytes.");
                    return false;
                }
                h.hasName = true;
                h.name = name;
            }
        } else {
            haveFirstIndex = true;
            firstIndex = word;
        }
    }
    if (h.mapSlices == 0)
        haveFirstIndex = false;  // an old file without records: nothing follows
    // All records must be there before anything is allocated.
    const std::uint64_t valuesPerSlice = std::uint64_t(h.rows) * std::uint64_t(h.columns);
    const std::uint64_t recordBytes = 2 + 4 * valuesPerSlice;
    const std::uint64_t needed = std::uint64_t(h.mapSlices) * recordBytes - (haveFirstIndex ? 2 : 0);
    if (needed > r.Remaining()) {
        message = MapError(path, "the file holds fewer bytes than its " + std::to_string(h.mapSlices) +
                                     " slice maps of " + std::to_string(h.rows) + " x " +
                                     std::to_string(h.columns) + " values need.");
        return false;
    }
    std::vector<bool> seen(static_cast<std::size_t>(h.nrOfSlices), false);
    f.slices.resize(static_cast<std::size_t>(h.mapSlices));
    for (int i = 0; i < h.mapSlices; ++i) {
        std::int16_t index = 0;
        if (i == 0 && haveFirstIndex)
            index = firstIndex;
        else
            r.I16(index);
        if (index < 0 || index >= h.nrOfSlices) {
            message = MapError(path, "slice map " + std::to_string(i + 1) + " names slice " + std::to_string(index) +
                                         ", outside its " + std::to_string(h.nrOfSlices) + " slices.");
            return false;
        }
        if (seen[static_cast<std::size_t>(index)]) {
            message = MapError(path, "slice " + std::to_string(index) + " has two slice maps.");
            return false;
        }
        seen[static_cast<std::size_t>(index)] = true;
        Map2DSlice& s = f.slices[static_cast<std::size_t>(i)];
        s.slice = index;
        s.values.resize(static_cast<std::size_t>(valuesPerSlice));
        const unsigned char* p = r.Take(4 * valuesPerSlice);
        if (!p) {
            message = MapError(path, "the file is too short for slice map " + std::to_string(i + 1) + ".");
            return false;
        }
        LoadFloats(p, s.values.data(), s.values.size(), false);
    }
    out = std::move(f);
    return true;
}

bool ReadMap2DFile(const std::string& path, Map2DFile& out, std::string& message)
{
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, kMaxMap2DFileBytes, error)) {
        message = MapError(path, error + ".");
        return false;
    }
    return ParseMap2D(bytes, path, out, message);
}

bool FormatMap2D(const Map2DHeader& h, const float* const* sliceMaps, std::string& bytes, std::string& message)
{
    if (h.mapType < 1 || h.mapType > 4) {
        message = "ERROR: Map type " + std::to_string(h.mapType) + " can not be stored in a .map file.";
        return false;
    }
    const int maxSlices = h.mapType == 4 ? 32767 - 30000 : 10000;
    if (h.nrOfSlices < 1 || h.nrOfSlices > maxSlices || h.nrOfSlices > kMaxMapSlices) {
        message = "ERROR: " + std::to_string(h.nrOfSlices) + " slices can not be stored in a .map file.";
        return false;
    }
    if (h.rows < 1 || h.rows > 32767 || h.columns < 1 || h.columns > 32767) {
        message = "ERROR: A map of " + std::to_string(h.rows) + " x " + std::to_string(h.columns) +
                  " values can not be stored in a .map file.";
        return false;
    }
    if (h.mapType == 3 && (h.lags < 1 || h.lags > 32767)) {
        message = "ERROR: " + std::to_string(h.lags) + " lags can not be stored in a .map file.";
        return false;
    }
    if (h.clusterSize < -32768 || h.clusterSize > 32767) {
        message = "ERROR: The cluster size " + std::to_string(h.clusterSize) +
                  " can not be stored in a .map file (at most 32767).";
        return false;
    }
    message = StoredNameRefusal(h.name.substr(0, h.name.find('\0')), "map name");
    if (!message.empty())
        return false;
    int records = 0;
    for (int s = 0; s < h.nrOfSlices; ++s)
        if (sliceMaps && sliceMaps[s])
            ++records;
    const std::size_t values = static_cast<std::size_t>(h.rows) * static_cast<std::size_t>(h.columns);
    ByteWriter w;
    w.Data().reserve(64 + h.name.size() + static_cast<std::size_t>(records) * (2 + 4 * values));
    w.I16(static_cast<std::int16_t>(EncodeMapTypeCode(h.mapType, h.nrOfSlices)));
    w.I16(static_cast<std::int16_t>(records));
    w.I16(static_cast<std::int16_t>(h.rows));
    w.I16(static_cast<std::int16_t>(h.columns));
    w.I16(static_cast<std::int16_t>(h.clusterSize));
    w.F32(h.thresholdMin);
    w.F32(h.thresholdMax);
    if (h.mapType == 3)
        w.I16(static_cast<std::int16_t>(h.lags));
    w.I16(9999);
    w.I16(2);
    w.Text(std::string_view(h.name).substr(0, h.name.find('\0')), true);
    for (int s = 0; s < h.nrOfSlices; ++s) {
        if (!sliceMaps || !sliceMaps[s])
            continue;
        w.I16(static_cast<std::int16_t>(s));
        AppendFloats(w.Data(), sliceMaps[s], values);
    }
    bytes = std::move(w.Data());
    return true;
}

bool WriteMap2DFile(const std::string& path, const Map2DHeader& header, const float* const* sliceMaps,
                    std::string& message)
{
    std::string bytes;
    if (!FormatMap2D(header, sliceMaps, bytes, message))
        return false;
    std::string error;
    if (!WriteFileReplacing(path, bytes, error)) {
        message = "ERROR: Unable to save statistical map file > " + path + " < - " + error + ".";
        return false;
    }
    return true;
}

std::vector<const float*> SliceTable(const Map2DFile& file)
{
    std::vector<const float*> table(static_cast<std::size_t>(std::max(file.header.nrOfSlices, 0)), nullptr);
    for (const Map2DSlice& s : file.slices)
        if (s.slice >= 0 && s.slice < file.header.nrOfSlices)
            table[static_cast<std::size_t>(s.slice)] = s.values.data();
    return table;
}

bool CheckMap2DForLoad(const Map2DHeader& file, bool functional, int projectSlices, int dimY, int dimX,
                       std::string& message)
{
    if (file.nrOfSlices != projectSlices || projectSlices > kMaxMapSlices) {
        message = "ERROR: Different number of slices";
        return false;
    }
    if (functional && (file.rows != dimY || file.columns != dimX)) {
        message = "ERROR: Mismatch between conf-map resolution and .fmr data set";
        return false;
    }
    return true;
}

bool CheckMap2DForAdd(const Map2DHeader& file, int docMapType, int projectSlices, int docMapSlices, int dimY,
                      int dimX, std::string& message)
{
    if (file.mapType != 4 && file.mapType != docMapType) {
        message = "Different map types!";
        return false;
    }
    if (file.nrOfSlices != projectSlices || file.mapSlices != docMapSlices || projectSlices > kMaxMapSlices) {
        message = "ERROR: Different number of slices";
        return false;
    }
    if (file.rows != dimY || file.columns != dimX) {
        message = "ERROR: Mismatch between conf-map resolution and .fmr data set";
        return false;
    }
    return true;
}

int NextMap2DSlot(const bool firstSlicePresent[4], std::string& message)
{
    int loaded = 0;
    for (int k = 0; k < 4; ++k)
        if (firstSlicePresent[k])
            ++loaded;
    if (loaded >= 4) {
        message = "ERROR: Maximum of 4 maps already loaded!";
        return 0;
    }
    return loaded + 1;
}

// ---- headerless and ANALYZE float slices ------------------------------------

bool ParseFloatSlices(const std::string& bytes, const std::string& path, const FloatSliceImport& in,
                      std::vector<std::vector<float>>& out, std::string& message)
{
    if (in.slices < 1 || in.slices > kMaxMapSlices || in.rows < 1 || in.columns < 1) {
        message = "ERROR: Can not import map file > " + path + " < - " + std::to_string(in.slices) +
                  " slices of " + std::to_string(in.rows) + " x " + std::to_string(in.columns) +
                  " values are not a valid map size.";
        return false;
    }
    const std::uint64_t perSlice = std::uint64_t(in.rows) * std::uint64_t(in.columns);
    const std::uint64_t needed = perSlice * std::uint64_t(in.slices) * 4;
    if (in.offset > bytes.size() || needed > bytes.size() - in.offset) {
        message = "ERROR: Can not import map file > " + path + " < - it holds " + std::to_string(bytes.size()) +
                  " bytes, fewer than the " + std::to_string(in.offset + needed) + " bytes of " +
                  std::to_string(in.slices) +
                  " slices of " + std::to_string(in.rows) + " x " + std::to_string(in.columns) + " floats.";
        return false;
    }
    std::vector<std::vector<float>> maps(static_cast<std::size_t>(in.slices));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + in.offset;
    std::vector<float> row(static_cast<std::size_t>(in.columns));
    for (int i = 0; i < in.slices; ++i) {
        const int target = in.reverseOrder ? in.slices - 1 - i : i;
        std::vector<float>& m = maps[static_cast<std::size_t>(target)];
        m.resize(static_cast<std::size_t>(perSlice));
        for (int rr = 0; rr < in.rows; ++rr) {
            LoadFloats(p, row.data(), row.size(), in.byteSwap);
            p += 4 * row.size();
            if (in.rotate180) {
                float* dst = m.data() + static_cast<std::size_t>(in.rows - 1 - rr) * in.columns;
                for (int c = 0; c < in.columns; ++c)
                    dst[in.columns - 1 - c] = row[static_cast<std::size_t>(c)];
            } else {
                std::memcpy(m.data() + static_cast<std::size_t>(rr) * in.columns, row.data(), 4 * row.size());
            }
        }
    }
    out = std::move(maps);
    return true;
}

bool ReadFloatSlices(const std::string& path, const FloatSliceImport& in, std::vector<std::vector<float>>& out,
                     std::string& message)
{
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, kMaxMap2DFileBytes, error)) {
        message = "ERROR: Can not import map file > " + path + " < - " + error + ".";
        return false;
    }
    return ParseFloatSlices(bytes, path, in, out, message);
}

bool CheckHeaderlessMapSize(std::uint64_t fileSize, int slices, int dimY, int dimX, const std::string& shortName,
                            std::string& message)
{
    const std::uint64_t predicted = std::uint64_t(std::max(dimX, 0)) * std::uint64_t(std::max(dimY, 0)) *
                                    std::uint64_t(std::max(slices, 0)) * 4;
    if (fileSize == predicted && predicted > 0)
        return true;
    char buf[160];
    std::snprintf(buf, sizeof buf, "ERROR: Predicted file size (%llu = %i * %i * %i * 4)\ndoes not match file size of ",
                  static_cast<unsigned long long>(predicted), slices, dimY, dimX);
    message = buf + shortName;
    return false;
}

// ---- the map value text file -------------------------------------------------

std::string FormatMapValues(const MapValueExport& in)
{
    std::string text;
    char buf[128];
    text += "\nSourceFilePath: " + in.sourceFilePath + "\n";
    text += "SourceFileName: " + in.sourceFileName + "\n\n";
    const int first = std::max(in.firstSlice, 1);
    const int last = std::min(in.lastSlice, kMaxMapSlices);
    std::snprintf(buf, sizeof buf, "NrOfSlices: %i\n", std::max(last - first + 1, 0));
    text += buf;
    auto sliceMap = [&](int s) -> const float* { return in.map1 ? in.map1[s - 1] : nullptr; };
    for (int s = first; s <= last; ++s) {
        if (!sliceMap(s))
            continue;
        std::snprintf(buf, sizeof buf, "\nslice: %i\n", s);
        text += buf;
        text += "\nT->C: 0\nFoV: 256\nXOffset: 0\nYOffset: 0\nXStretch: 2.0\nYStretch: 2.0\nThickness: 3\n"
                "X: 128\nY: 128\nZ: 90\n";
    }
    const bool lagMap = in.mapType == 3;
    const float range = in.thresholdMax - in.thresholdMin;
    for (int s = first; s <= last; ++s) {
        const float* map = sliceMap(s);
        if (!map)
            continue;
        const std::int32_t* clusters = in.clusterSizes ? in.clusterSizes[s - 1] : nullptr;
        std::string lines;
        int count = 0;
        for (int row = 0; row < in.rows; ++row) {
            for (int col = 0; col < in.columns; ++col) {
                const std::size_t i = static_cast<std::size_t>(row) * in.columns + col;
                float v = map[i];
                int lag = 0;
                if (lagMap) {
                    const float whole = std::trunc(v);
                    if (!(std::fabs(whole) <= 65535.0f))
                        continue;  // not a lag value (or not a number)
                    lag = static_cast<int>(std::fabs(whole));
                    if (lag < in.lagRangeMin || lag > in.lagRangeMax)
                        continue;
                    v -= whole;
                }
                bool exported;
                if (in.clusterSize > 1)
                    exported = clusters != nullptr && clusters[i] >= in.clusterSize;
                else
                    exported = in.thresholdMin <= 1.0f - v && 1.0f - v < in.thresholdMax;
                if (!exported)
                    continue;
                int colour;
                if (lagMap)
                    colour = 226 + ColourStep(in.lags > 1 ? static_cast<float>(lag) /
                                                                static_cast<float>(in.lags - 1) * 19.0f
                                                          : 0.0f,
                                              19);
                else
                    colour = 226 + ColourStep(range > 0.0f ? (1.0f - v - in.thresholdMin) / range * 9.0f : 0.0f,
                                              9);
                std::snprintf(buf, sizeof buf, "%i %i  %i\n", col, row, colour);
                lines += buf;
                ++count;
            }
        }
        std::snprintf(buf, sizeof buf, "\nslice: %i\nNrOfValues: %i\n", s, count);
        text += buf;
        text += lines;
    }
    return text;
}

bool WriteMapValuesFile(const std::string& path, const MapValueExport& in, std::string& message)
{
    std::string error;
    if (!WriteFileReplacing(path, FormatMapValues(in), error)) {
        message = "ERROR: Unable to write map values file > " + path + " < - " + error + ".";
        return false;
    }
    return true;
}

}  // namespace gy
