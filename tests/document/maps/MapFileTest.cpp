// 2D map files: the .map format read and written back byte for byte, older
// files without the marker, the checks against the project, the float-slice
// imports and the map value text file.
#include "document/CoreTestSupport.h"
#include "document/maps/MapFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace gy;
using coretest::PutF32;
using coretest::PutI16;

namespace {

// A project of `slices` slices of rows x columns with maps on some slices.
struct MapSet {
    Map2DHeader header;
    std::vector<std::vector<float>> maps;  // per slice; empty = none

    std::vector<const float*> Table() const
    {
        std::vector<const float*> t(maps.size(), nullptr);
        for (std::size_t s = 0; s < maps.size(); ++s)
            if (!maps[s].empty())
                t[s] = maps[s].data();
        return t;
    }
};

MapSet MakeMapSet(int type, int slices, int rows, int columns, std::vector<int> withMap)
{
    MapSet m;
    m.header.mapType = type;
    m.header.nrOfSlices = slices;
    m.header.rows = rows;
    m.header.columns = columns;
    m.header.clusterSize = 4;
    m.header.thresholdMin = 0.25f;
    m.header.thresholdMax = 0.75f;
    m.header.lags = 5;
    m.header.name = "contrast " + std::to_string(type);
    m.maps.resize(static_cast<std::size_t>(slices));
    for (int s : withMap) {
        auto& v = m.maps[static_cast<std::size_t>(s)];
        v.resize(static_cast<std::size_t>(rows * columns));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<float>(s) + 0.001f * static_cast<float>(i) - 0.5f;
    }
    m.header.mapSlices = static_cast<int>(withMap.size());
    return m;
}

std::string Format(const MapSet& m)
{
    std::string bytes, message;
    const auto table = m.Table();
    EXPECT_TRUE(FormatMap2D(m.header, table.data(), bytes, message)) << message;
    return bytes;
}

// An older file: no marker, the first record's index where the marker belongs.
std::string OldMapFile(int typeCode, int rows, int columns, std::vector<int> slices)
{
    std::string b;
    PutI16(b, typeCode);
    PutI16(b, static_cast<int>(slices.size()));
    PutI16(b, rows);
    PutI16(b, columns);
    PutI16(b, 6);
    PutF32(b, 3.0f);
    PutF32(b, 9.0f);
    for (int s : slices) {
        PutI16(b, s);
        for (int i = 0; i < rows * columns; ++i)
            PutF32(b, static_cast<float>(s * 100 + i));
    }
    return b;
}

}  // namespace

TEST(MapFile, EveryMapTypeReadsBackAndWritesBackByteIdentical)
{
    coretest::TempFolder dir;
    for (int type = 1; type <= 4; ++type) {
        const MapSet m = MakeMapSet(type, 12, 3, 5, {0, 4, 11});
        const std::string path = dir.File("m" + std::to_string(type) + ".map");
        std::string message;
        const auto table = m.Table();
        ASSERT_TRUE(WriteMap2DFile(path, m.header, table.data(), message)) << message;
        Map2DFile f;
        ASSERT_TRUE(ReadMap2DFile(path, f, message)) << message;
        EXPECT_EQ(f.header.mapType, type);
        EXPECT_EQ(f.header.nrOfSlices, 12);
        EXPECT_EQ(f.header.mapSlices, 3);
        EXPECT_EQ(f.header.rows, 3);
        EXPECT_EQ(f.header.columns, 5);
        EXPECT_EQ(f.header.clusterSize, 4);
        EXPECT_EQ(f.header.thresholdMin, 0.25f);
        EXPECT_EQ(f.header.thresholdMax, 0.75f);
        EXPECT_EQ(f.header.name, "contrast " + std::to_string(type));
        if (type == 3) {
            EXPECT_EQ(f.header.lags, 5);  // a lag map keeps its lags
        }
        ASSERT_EQ(f.slices.size(), 3u);
        EXPECT_EQ(f.slices[1].slice, 4);
        EXPECT_EQ(f.slices[1].values, m.maps[4]);
        // Written again from what was read: the same bytes.
        std::string again;
        const auto back = SliceTable(f);
        ASSERT_TRUE(FormatMap2D(f.header, back.data(), again, message));
        EXPECT_EQ(again, coretest::ReadBytes(path)) << "type " << type;
    }
}

TEST(MapFile, TheTypeCodeCarriesTypeAndSliceCount)
{
    struct Case {
        int code, type, slices;
    } cases[] = {{25, 1, 25}, {10000, 1, 10000}, {10001, 2, 1}, {10025, 2, 25},
                 {20000, 2, 10000}, {20025, 3, 25}, {30000, 3, 10000}, {30001, 4, 1}, {30025, 4, 25}};
    for (const Case& c : cases) {
        int type = 0, slices = 0;
        DecodeMapTypeCode(c.code, type, slices);
        EXPECT_EQ(type, c.type) << c.code;
        EXPECT_EQ(slices, c.slices) << c.code;
        EXPECT_EQ(EncodeMapTypeCode(c.type, c.slices), c.code);
    }
}

TEST(MapFile, AnOlderFileWithoutMarkerTakesTheWordAsFirstSliceIndex)
{
    Map2DFile f;
    std::string message;
    ASSERT_TRUE(ParseMap2D(OldMapFile(10020, 2, 2, {7, 9}), "old.map", f, message)) << message;
    EXPECT_FALSE(f.header.hasMarker);
    EXPECT_EQ(f.header.mapType, 2);
    EXPECT_EQ(f.header.name, "<untitled>");
    ASSERT_EQ(f.slices.size(), 2u);
    EXPECT_EQ(f.slices[0].slice, 7);
    EXPECT_EQ(f.slices[0].values, (std::vector<float>{700, 701, 702, 703}));
    EXPECT_EQ(f.slices[1].slice, 9);
    EXPECT_EQ(f.slices[1].values[3], 903.0f);
}

TEST(MapFile, ANameVersionOtherThan2HasNoNameAndALongNameIsKeptOrRefused)
{
    // Marker with name version 1: the records follow at once.
    std::string b = OldMapFile(5, 1, 2, {});
    b[2] = 1;  // one record
    PutI16(b, 9999);
    PutI16(b, 1);
    PutI16(b, 3);
    PutF32(b, 1.5f);
    PutF32(b, 2.5f);
    Map2DFile f;
    std::string message;
    ASSERT_TRUE(ParseMap2D(b, "v1.map", f, message)) << message;
    EXPECT_TRUE(f.header.hasMarker);
    EXPECT_FALSE(f.header.hasName);
    ASSERT_EQ(f.slices.size(), 1u);
    EXPECT_EQ(f.slices[0].slice, 3);
    EXPECT_EQ(f.slices[0].values[1], 2.5f);

    // A name of the longest length a file stores is written and read back
    // whole; one byte more is refused by the writer, and by the reader when
    // another writer stored it.
    MapSet m = MakeMapSet(1, 4, 1, 1, {2});
    m.header.name = std::string(kMaxMapNameLength, 'n');
    const std::string longName = Format(m);
    ASSERT_TRUE(ParseMap2D(longName, "n.map", f, message)) << message;
    EXPECT_EQ(f.header.name, m.header.name);
    m.header.name += 'n';
    std::string bytes;
    const auto table = m.Table();
    EXPECT_FALSE(FormatMap2D(m.header, table.data(), bytes, message));
    EXPECT_NE(message.find(std::to_string(kMaxMapNameLength) + " bytes"), std::string::npos) << message;
    for (std::size_t length : {std::size_t{400}, kMaxMapNameLength + 1}) {
        std::string stored = OldMapFile(4, 1, 1, {});
        stored[2] = 1;
        PutI16(stored, 9999);
        PutI16(stored, 2);
        stored += std::string(length, 'q');
        stored += '\0';
        PutI16(stored, 1);
        PutF32(stored, 4.0f);
        Map2DFile g;
        EXPECT_EQ(ParseMap2D(stored, "q.map", g, message), length <= kMaxMapNameLength) << message;
        if (length <= kMaxMapNameLength) {
            EXPECT_EQ(g.header.name.size(), length);
            EXPECT_EQ(g.slices[0].values[0], 4.0f);
        }
    }
}

TEST(MapFile, BadFilesAreRefusedWithAMessageAndLeaveTheEarlierRecord)
{
    const MapSet good = MakeMapSet(3, 10, 2, 3, {1, 2, 8});
    const std::string valid = Format(good);
    auto withWord = [&](std::size_t at, int v) {
        std::string b = valid;
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>((v >> 8) & 0xff);
        return b;
    };
    // The first record starts after header(18) + lags(2) + marker(2) + version(2) + name.
    const std::size_t firstRecord = 24 + good.header.name.size() + 1;
    const std::size_t record = 2 + 4 * 6;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"slice index 300", withWord(firstRecord, 300)},
        {"slice index -1", withWord(firstRecord, -1)},
        {"slice index equal to the slice count", withWord(firstRecord + record, 10)},
        {"a slice twice", withWord(firstRecord + record, 1)},
        {"more records than slices", withWord(2, 11)},
        {"more records than the file holds", withWord(2, 5)},
        {"zero rows", withWord(4, 0)},
        {"negative columns", withWord(6, -3)},
        {"a huge map in a small file", withWord(6, 32000)},
        {"no slices in the type code", withWord(0, 0)},
        {"a negative type code", withWord(0, -5)},
        {"lags 0", withWord(18, 0)},
        {"a name without end", valid.substr(0, 24 + 3)},
        {"old file with index beyond the slices", OldMapFile(4, 1, 1, {4})},
        {"old file with a record cut", OldMapFile(4, 2, 2, {1}).substr(0, 26)},
    };
    Map2DFile earlier;
    std::string message;
    ASSERT_TRUE(ParseMap2D(valid, "good.map", earlier, message));
    const Map2DFile kept = earlier;
    for (const Case& c : cases) {
        message.clear();
        EXPECT_FALSE(ParseMap2D(c.bytes, "/d/bad.map", earlier, message)) << c.what;
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find("/d/bad.map"), std::string::npos) << c.what;
        EXPECT_EQ(earlier.slices.size(), kept.slices.size()) << c.what;
        EXPECT_EQ(earlier.header.name, kept.header.name) << c.what;
        EXPECT_EQ(earlier.slices[2].values, kept.slices[2].values) << c.what;
    }
    // Every cut of a valid file: a message, never a crash.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        Map2DFile f;
        EXPECT_FALSE(ParseMap2D(valid.substr(0, n), "cut.map", f, message)) << n;
    }
}

TEST(MapFile, AFileIsCheckedAgainstTheProjectBeforeItIsUsed)
{
    Map2DHeader h = MakeMapSet(1, 25, 64, 64, {0}).header;
    std::string message;
    EXPECT_TRUE(CheckMap2DForLoad(h, true, 25, 64, 64, message));
    EXPECT_FALSE(CheckMap2DForLoad(h, true, 24, 64, 64, message));
    EXPECT_EQ(message, "ERROR: Different number of slices");
    EXPECT_FALSE(CheckMap2DForLoad(h, true, 25, 64, 32, message));
    EXPECT_EQ(message, "ERROR: Mismatch between conf-map resolution and .fmr data set");
    // A volume with reference slices takes the file's sizes.
    EXPECT_TRUE(CheckMap2DForLoad(h, false, 25, 256, 256, message));
    // Type code 10000: code 1 with 10000 slices, never a project's slice count.
    int type = 0, slices = 0;
    DecodeMapTypeCode(10000, type, slices);
    h.nrOfSlices = slices;
    EXPECT_FALSE(CheckMap2DForLoad(h, true, 25, 64, 64, message));

    struct AddCase {
        int fileType, docType, fileMapSlices;
        bool ok;
        const char* message;
    } adds[] = {{1, 1, 1, true, ""},
                {4, 1, 1, true, ""},  // an F map joins any document
                {2, 1, 1, false, "Different map types!"},
                {3, 2, 1, false, "Different map types!"},
                {1, 1, 2, false, "ERROR: Different number of slices"}};
    for (const AddCase& c : adds) {
        Map2DHeader a = MakeMapSet(c.fileType, 25, 64, 64, {0}).header;
        a.mapSlices = c.fileMapSlices;
        message.clear();
        EXPECT_EQ(CheckMap2DForAdd(a, c.docType, 25, 1, 64, 64, message), c.ok) << c.fileType << c.docType;
        EXPECT_EQ(message, c.message);
    }

    bool present[4] = {true, true, false, false};
    EXPECT_EQ(NextMap2DSlot(present, message), 3);
    present[2] = present[3] = true;
    EXPECT_EQ(NextMap2DSlot(present, message), 0);
    EXPECT_EQ(message, "ERROR: Maximum of 4 maps already loaded!");
}

TEST(MapFile, FloatSlicesAreReversedRotatedAndSwappedAsAsked)
{
    // 3 slices of 2 x 3, value = 100 s + 10 r + c, stored big-endian.
    std::string be;
    for (int s = 0; s < 3; ++s)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                const float v = static_cast<float>(100 * s + 10 * r + c);
                std::uint32_t u;
                std::memcpy(&u, &v, 4);
                for (int i = 3; i >= 0; --i)
                    be += static_cast<char>((u >> (8 * i)) & 0xff);
            }
    FloatSliceImport in;
    in.slices = 3;
    in.rows = 2;
    in.columns = 3;
    std::vector<std::vector<float>> maps;
    std::string message;
    ASSERT_TRUE(ParseFloatSlices(be, "m.img", in, maps, message)) << message;
    EXPECT_EQ(maps[1][4], 111.0f);  // row 1, column 1

    in.reverseOrder = true;
    in.rotate180 = true;
    ASSERT_TRUE(ParseFloatSlices(be, "m.img", in, maps, message)) << message;
    EXPECT_EQ(maps[2][5], 0.0f);    // file slice 0, row 0, column 0 at the last slice, row and column
    EXPECT_EQ(maps[2][0], 12.0f);   // file (0, 1, 2)
    EXPECT_EQ(maps[0][5], 200.0f);  // file slice 2 at slice 0

    in = FloatSliceImport{3, 2, 3, false, false, false};
    ASSERT_TRUE(ParseFloatSlices(be, "m.img", in, maps, message));
    EXPECT_NE(maps[1][4], 111.0f);  // not swapped: other values

    // Too short for the slices: refused, not read past the end.
    in.byteSwap = true;
    EXPECT_FALSE(ParseFloatSlices(be.substr(0, be.size() - 1), "/d/m.img", in, maps, message));
    EXPECT_NE(message.find("/d/m.img"), std::string::npos);
    in.slices = 0;
    EXPECT_FALSE(ParseFloatSlices(be, "m.img", in, maps, message));
    in.slices = 3;
    in.rows = 40000;
    EXPECT_FALSE(ParseFloatSlices(be, "m.img", in, maps, message));
}

TEST(MapFile, AHeaderlessMapMustHaveThePredictedSize)
{
    std::string message;
    EXPECT_TRUE(CheckHeaderlessMapSize(64 * 64 * 25 * 4, 25, 64, 64, "m.raw", message));
    EXPECT_FALSE(CheckHeaderlessMapSize(64 * 64 * 25 * 4 + 1, 25, 64, 64, "m.raw", message));
    EXPECT_EQ(message, "ERROR: Predicted file size (409600 = 25 * 64 * 64 * 4)\ndoes not match file size of m.raw");
    EXPECT_FALSE(CheckHeaderlessMapSize(0, 0, 64, 64, "e.raw", message));
}

TEST(MapFile, MapValuesAreExportedAsText)
{
    // Two slices of 2 x 3; slice 2 has no map.
    std::vector<float> s1 = {0.0f, 0.5f, 0.3f, 0.59f, 0.9f, -0.3f};  // 1 - v: 1, .5, .7, .41, .1, 1.3
    const float* maps[2] = {s1.data(), nullptr};
    MapValueExport in;
    in.sourceFilePath = "/data/p/";
    in.sourceFileName = "run.fmr";
    in.firstSlice = 1;
    in.lastSlice = 2;
    in.rows = 2;
    in.columns = 3;
    in.mapType = 2;
    in.clusterSize = 0;
    in.thresholdMin = 0.4f;
    in.thresholdMax = 0.8f;
    in.map1 = maps;
    const std::string expected =
        "\nSourceFilePath: /data/p/\nSourceFileName: run.fmr\n\nNrOfSlices: 2\n"
        "\nslice: 1\n\nT->C: 0\nFoV: 256\nXOffset: 0\nYOffset: 0\nXStretch: 2.0\nYStretch: 2.0\nThickness: 3\n"
        "X: 128\nY: 128\nZ: 90\n"
        "\nslice: 1\nNrOfValues: 3\n"
        "1 0  228\n"   // 1 - 0.5 = 0.5: 226 + trunc(0.1 / 0.4 x 9)
        "2 0  232\n"   // 0.7: 226 + trunc(6.75)
        "0 1  226\n";  // 0.41: 226 + trunc(0.225)
    EXPECT_EQ(FormatMapValues(in), expected);

    // Cluster mode: only pixels in clusters of at least the size, coloured by value.
    const std::int32_t c1[6] = {9, 9, 1, 1, 9, 9};
    const std::int32_t* clusters[2] = {c1, nullptr};
    in.clusterSizes = clusters;
    in.clusterSize = 5;
    in.lastSlice = 1;
    const std::string text = FormatMapValues(in);
    EXPECT_NE(text.find("NrOfSlices: 1\n"), std::string::npos);
    EXPECT_NE(text.find("NrOfValues: 4\n0 0  235\n1 0  228\n1 1  226\n2 1  235\n"), std::string::npos) << text;

    // A lag map: lag from the integer part, only lags in the shown range.
    std::vector<float> lag = {2.25f, 0.5f, 1.3f, 0.0f, 0.0f, 3.2f};
    const float* lagMaps[1] = {lag.data()};
    MapValueExport l = in;
    l.map1 = lagMaps;
    l.clusterSizes = nullptr;
    l.clusterSize = 0;
    l.mapType = 3;
    l.lags = 5;
    l.lagRangeMin = 1;
    l.lagRangeMax = 2;
    const std::string lagText = FormatMapValues(l);
    // 2.25: lag 2, 1 - 0.25 = 0.75 passes -> 226 + trunc(2 / 4 x 19) = 235; 1.3: lag 1, 0.7 -> 226 + 4.
    EXPECT_NE(lagText.find("NrOfValues: 2\n0 0  235\n2 0  230\n"), std::string::npos) << lagText;
}

TEST(MapFile, AFileThatCanNotBeWrittenIsReportedAndTheOldOneKept)
{
    coretest::TempFolder dir;
    const MapSet m = MakeMapSet(1, 2, 1, 1, {0});
    const auto table = m.Table();
    std::string message;
    EXPECT_FALSE(WriteMap2DFile(dir.File("missing/x.map"), m.header, table.data(), message));
    EXPECT_EQ(message.rfind("ERROR:", 0), 0u);
    MapValueExport in;
    EXPECT_FALSE(WriteMapValuesFile(dir.File("missing/test2.mvl"), in, message));
    EXPECT_EQ(message.rfind("ERROR:", 0), 0u);
    // A header that can not be stored is refused before anything is written.
    Map2DHeader bad = m.header;
    bad.mapType = 7;
    const std::string path = dir.File("keep.map");
    coretest::WriteBytes(path, "old");
    EXPECT_FALSE(WriteMap2DFile(path, bad, table.data(), message));
    EXPECT_EQ(coretest::ReadBytes(path), "old");
}
