// Siemens Vision mosaic tiles (positions, pixels in either byte order, slice
// geometry from the big-endian header) and the slice positions of the
// protocol text; bad files and layouts give messages.
#include "document/CoreTestSupport.h"
#include "ScannerFixtures.h"
#include "document/scanner/SiemensImage.h"

#include <gtest/gtest.h>

namespace {

using namespace coretest;

SiemensTileLayout Layout256(int tileIndex)
{
    SiemensTileLayout l;
    l.tileRows = 64;
    l.tileColumns = 64;
    l.imageWidth = 256;
    l.tileIndex = tileIndex;
    return l;
}

TEST(SiemensVisionTile, TileFiveOfA256ImageStartsAtByte39040)
{
    EXPECT_EQ(SiemensTileOffset(Layout256(5)), 39040u);
    EXPECT_EQ(SiemensTileOffset(Layout256(0)), 6144u);
    EXPECT_EQ(SiemensTileOffset(Layout256(15)), 6144u + (3u * 64 * 256 + 3 * 64) * 2);
}

TEST(SiemensVisionTile, EveryTileHoldsItsPartOfTheMosaic)
{
    TempFolder dir;
    const std::string path = dir.File("mosaic.ima");
    WriteBytes(path, VisionHeader() + BigPixels(256, 256));
    for (int index : {0, 5, 6, 15}) {
        SiemensTile tile;
        ReaderFailure failure;
        ASSERT_TRUE(LoadSiemensImaTile(path, Layout256(index), {}, false, tile, failure)) << failure.text;
        ASSERT_EQ(tile.image.rows, 64);
        ASSERT_EQ(tile.image.columns, 64);
        const int r0 = (index / 4) * 64, c0 = (index % 4) * 64;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                ASSERT_EQ(tile.image.pixels[r * 64 + c], TestPixel(r0 + r, c0 + c))
                    << "tile " << index << " row " << r << " column " << c;
        EXPECT_FALSE(tile.geometryRead);
    }
}

TEST(SiemensVisionTile, LittleEndianAndOneBytePixelsFollowTheLayout)
{
    TempFolder dir;
    // 8 x 8 image of 4 x 4 tiles behind a 10-byte header.
    std::string little(10, '\0'), bytes(10, '\0');
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const std::uint16_t v = TestPixel(r, c);
            little += static_cast<char>(v & 0xff);
            little += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v & 0xff);
        }
    WriteBytes(dir.File("le.raw"), little);
    WriteBytes(dir.File("u8.raw"), bytes);
    SiemensTileLayout l;
    l.tileRows = l.tileColumns = 4;
    l.imageWidth = 8;
    l.headerSize = 10;
    l.bigEndian = false;
    l.tileIndex = 3;
    SiemensTile tile;
    ReaderFailure failure;
    ASSERT_TRUE(LoadSiemensImaTile(dir.File("le.raw"), l, {}, true, tile, failure)) << failure.text;
    EXPECT_FALSE(tile.geometryRead) << "a 10-byte header holds no geometry";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(tile.image.pixels[r * 4 + c], TestPixel(4 + r, 4 + c));
    l.pixelFormat = 1;
    ASSERT_TRUE(LoadSiemensImaTile(dir.File("u8.raw"), l, {}, false, tile, failure)) << failure.text;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(tile.image.pixels[r * 4 + c], TestPixel(4 + r, 4 + c) & 0xff);
}

TEST(SiemensVisionTile, GeometryComesFromTheHeaderOnlyWhenAskedFor)
{
    TempFolder dir;
    const std::string path = dir.File("mosaic.ima");
    VisionValues v;
    WriteBytes(path, VisionHeader(v) + BigPixels(256, 256));
    SiemensTile tile;
    ReaderFailure failure;
    ASSERT_TRUE(LoadSiemensImaTile(path, Layout256(2), {}, true, tile, failure)) << failure.text;
    ASSERT_TRUE(tile.geometryRead);
    const ScannerSliceGeometry& g = tile.geometry;
    EXPECT_EQ(g.sliceThickness, 5.0);
    EXPECT_DOUBLE_EQ(g.sliceGap, 1.0);  // 0.2 x 5
    EXPECT_EQ(g.fovRows, 230.0f);
    EXPECT_EQ(g.fovColumns, 220.0f);
    EXPECT_FLOAT_EQ(g.inplaneResolutionY, 230.0f / 64);  // per tile row
    EXPECT_FLOAT_EQ(g.inplaneResolutionX, 220.0f / 64);
    EXPECT_EQ(g.centre, v.centre);
    EXPECT_EQ(g.normal, v.normal);
    EXPECT_EQ(g.rowDirection, v.rowVector);
    EXPECT_EQ(g.columnDirection, v.columnVector);

    ASSERT_TRUE(LoadSiemensImaTile(path, Layout256(2), {}, false, tile, failure));
    EXPECT_FALSE(tile.geometryRead);
}

TEST(SiemensVisionTile, StatisticsFollowTheTileRule)
{
    TempFolder dir;
    const std::string path = dir.File("mosaic.ima");
    WriteBytes(path, VisionHeader() + BigPixels(256, 256));
    ScannerStatisticsOptions o;
    o.autoThresholding = true;
    SiemensTile tile;
    ReaderFailure failure;
    ASSERT_TRUE(LoadSiemensImaTile(path, Layout256(5), o, false, tile, failure));
    const ScannerImageStatistics expected =
        ComputeScannerImageStatistics(tile.image.pixels.data(), 64, 64, kTileStatisticsRule, o);
    EXPECT_EQ(tile.image.statistics.mean, expected.mean);
    EXPECT_EQ(tile.image.statistics.count, expected.count);
    EXPECT_GT(expected.count, 0);
}

TEST(SiemensVisionTile, BadFilesAndLayoutsGiveMessages)
{
    TempFolder dir;
    const std::string good = dir.File("good.ima");
    WriteBytes(good, VisionHeader() + BigPixels(256, 256));
    const std::string shortFile = dir.File("short.ima");
    WriteBytes(shortFile, VisionHeader() + BigPixels(256, 256).substr(0, 100000));
    const std::string headerOnly = dir.File("header.ima");
    WriteBytes(headerOnly, VisionHeader());
    const std::string empty = dir.File("empty.ima");
    WriteBytes(empty, "");
    struct Case {
        const char* what;
        std::string path;
        SiemensTileLayout layout;
        const char* message;
    };
    auto with = [](SiemensTileLayout l, auto change) {
        change(l);
        return l;
    };
    const Case cases[] = {
        {"missing file", dir.File("none.ima"), Layout256(0), "not found !"},
        {"a folder", dir.Path(), Layout256(0), "can not be read: it is a folder, not a file."},
        {"truncated pixels", shortFile, Layout256(15), "Unable to position file pointer in proecedure LoadBFFile"},
        {"header only", headerOnly, Layout256(0), "Unable to position file pointer"},
        {"empty file", empty, Layout256(0), "Unable to position file pointer"},
        {"header larger than the file", good, with(Layout256(0), [](auto& l) { l.headerSize = 1u << 30; }),
         "Unable to position file pointer"},
        {"tile beyond the image", good, Layout256(16), "Unable to position file pointer"},
        {"zero tile rows", good, with(Layout256(0), [](auto& l) { l.tileRows = 0; }), "tile size 0 x 64"},
        {"zero tile columns", good, with(Layout256(0), [](auto& l) { l.tileColumns = 0; }), "tile size 64 x 0"},
        {"image narrower than a tile", good, with(Layout256(0), [](auto& l) { l.imageWidth = 32; }),
         "image width 32"},
        {"pixel format 3", good, with(Layout256(0), [](auto& l) { l.pixelFormat = 3; }), "pixel format 3"},
        {"negative tile", good, Layout256(-1), "tile index"},
        {"huge tile rows", good, with(Layout256(0), [](auto& l) { l.tileRows = 1 << 30; }),
         "Unable to position file pointer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiemensTile tile;
        tile.image.rows = 99;
        ReaderFailure failure;
        EXPECT_FALSE(LoadSiemensImaTile(c.path, c.layout, {}, true, tile, failure));
        EXPECT_NE(failure.text.find("ERROR:"), std::string::npos) << failure.text;
        EXPECT_NE(failure.text.find(c.message), std::string::npos) << failure.text;
        EXPECT_NE(failure.text.find(c.path), std::string::npos) << failure.text;
        EXPECT_EQ(tile.image.rows, 99) << "the output is left alone";
    }
}

// A protocol text as Siemens DICOM mosaics carry it, with three slices.
std::string Protocol()
{
    return "### ASCCONV BEGIN ###\n"
           "sSliceArray.asSlice[0].sPosition.dSag   = -1.5\n"
           "sSliceArray.asSlice[0].sPosition.dCor   = 22.25\n"
           "sSliceArray.asSlice[0].sPosition.dTra   = -40\n"
           "sSliceArray.asSlice[0].sNormal.dTra     = 1\n"
           "sSliceArray.asSlice[1].sPosition.dSag   = -1.5\n"
           "sSliceArray.asSlice[1].sPosition.dCor   = 22.25\n"
           "sSliceArray.asSlice[1].sPosition.dTra   = -35\n"
           "sSliceArray.asSlice[2].sPosition.dSag   = -1.75\n"
           "sSliceArray.asSlice[2].sPosition.dCor   = 23\n"
           "sSliceArray.asSlice[2].sPosition.dTra   = -30.5\n"
           "sSliceArray.lSize                       = 3\n"
           "### ASCCONV END ###\n";
}

TEST(SiemensSlicePositions, FirstSliceFromTheFirstLinesLastFromTheLastOnes)
{
    const SiemensSlicePositions p = ParseSiemensSlicePositions(Protocol());
    EXPECT_EQ(p.first, (std::array<double, 3>{-1.5, 22.25, -40.0}));
    EXPECT_EQ(p.last, (std::array<double, 3>{-1.75, 23.0, -30.5}));
    EXPECT_EQ(p.occurrences, (std::array<int, 3>{3, 3, 3}));
}

TEST(SiemensSlicePositions, OnlySliceLinesCountAndMissingNamesStayZero)
{
    const std::string text = "sPosition.dSag = 5\n"                          // no asSlice
                             "asSlice[0].sPosition.dTra = 7\n"
                             "asSlice[0].sPosition.dCor\n"                    // no value
                             "asSlice\0[0].sPosition.dSag = 9\n";             // cut by a zero byte
    const SiemensSlicePositions p = ParseSiemensSlicePositions(std::string(text.data(), text.size()));
    EXPECT_EQ(p.first, (std::array<double, 3>{0.0, 0.0, 7.0}));
    // The one slice the text names is the first and the last.
    EXPECT_EQ(p.last, (std::array<double, 3>{0.0, 0.0, 7.0}));
    // Lines without a slice number count in order.
    const SiemensSlicePositions q = ParseSiemensSlicePositions("asSlice.sPosition.dTra = 7\nasSlice.sPosition.dTra = 9\n");
    EXPECT_EQ(q.first, (std::array<double, 3>{0.0, 0.0, 7.0}));
    EXPECT_EQ(q.last, (std::array<double, 3>{0.0, 0.0, 9.0}));
}

TEST(SiemensSlicePositions, CoordinatesWithoutALineAreZeroForTheirSlice)
{
    // Why: Siemens writes no line for a coordinate of 0. The first line of a
    // name was taken for the first slice and the last one for the last, so a
    // slab whose first slice lies at x = 0 took the second slice's x, and one
    // whose last slice lies at z = 0 (or entirely at the isocentre) took the
    // z of the slice before it.
    const std::string text = "sSliceArray.asSlice[0].sPosition.dCor = 10\n"   // x = 0: no dSag line
                             "sSliceArray.asSlice[0].sPosition.dTra = -6\n"
                             "sSliceArray.asSlice[0].dThickness = 3\n"
                             "sSliceArray.asSlice[1].sPosition.dSag = 2.5\n"
                             "sSliceArray.asSlice[1].sPosition.dCor = 10\n"
                             "sSliceArray.asSlice[1].sPosition.dTra = -3\n"
                             "sSliceArray.asSlice[1].dThickness = 3\n"
                             "sSliceArray.asSlice[2].sPosition.dCor = 10\n"    // z = 0: no dTra line
                             "sSliceArray.asSlice[2].dThickness = 3\n"
                             "sSliceArray.lSize = 3\n";
    const SiemensSlicePositions p = ParseSiemensSlicePositions(text);
    EXPECT_EQ(p.first, (std::array<double, 3>{0.0, 10.0, -6.0}));
    EXPECT_EQ(p.last, (std::array<double, 3>{0.0, 10.0, 0.0}));
    // A last slice at the isocentre has no position line at all.
    const SiemensSlicePositions q = ParseSiemensSlicePositions(
        "sSliceArray.asSlice[0].sPosition.dTra = -3\nsSliceArray.asSlice[1].dThickness = 3\n");
    EXPECT_EQ(q.last, (std::array<double, 3>{0.0, 0.0, 0.0}));
    const SiemensSlicePositions r =
        ParseSiemensSlicePositions("sSliceArray.asSlice[0].sPosition.dTra = -3\nsSliceArray.lSize = 2\n");
    EXPECT_EQ(r.first, (std::array<double, 3>{0.0, 0.0, -3.0}));
    EXPECT_EQ(r.last, (std::array<double, 3>{0.0, 0.0, 0.0}));
}

TEST(SiemensSlicePositions, LongLinesAreLookedAtIn255CharacterParts)
{
    // The name lies in the second part of a long line, without "asSlice" there.
    const std::string line = "asSlice" + std::string(300, ' ') + "sPosition.dSag = 4\n";
    EXPECT_EQ(ParseSiemensSlicePositions(line).occurrences[0], 0);
    // Both in the second part.
    const std::string second = std::string(255, 'x') + "asSlice[0].sPosition.dSag = 4\n";
    EXPECT_EQ(ParseSiemensSlicePositions(second).first[0], 4.0);
}

TEST(SiemensSlicePositions, AFileIsReadWholeAcrossItsPieces)
{
    TempFolder dir;
    // Binary data of a little over a mebibyte puts the protocol across the
    // reader's piece boundary.
    std::string bytes(1048576 - 60, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        bytes[i] = static_cast<char>(i & 0xff);
    bytes += '\n';
    const std::string path = dir.File("mosaic.dcm");
    WriteBytes(path, bytes + Protocol());
    SiemensSlicePositions p;
    ReaderFailure failure;
    ASSERT_TRUE(ReadSiemensSlicePositions(path, p, failure)) << failure.text;
    EXPECT_EQ(p.first, (std::array<double, 3>{-1.5, 22.25, -40.0}));
    EXPECT_EQ(p.last, (std::array<double, 3>{-1.75, 23.0, -30.5}));

    EXPECT_FALSE(ReadSiemensSlicePositions(dir.File("none.dcm"), p, failure));
    EXPECT_NE(failure.text.find("ERROR: File >  " + dir.File("none.dcm") + "  < not found !"), std::string::npos);
}

}  // namespace
