// DICOM mosaic tiles: mosaics made by DCMTK's dump2dcm in three encodings,
// with one or several volumes across, give each tile's pixels, the tile's
// field of view and, for the last image of a series, the slice positions of
// the protocol text; bad mosaics and tiles give messages.
#include "document/DicomFixtures.h"
#include "document/dicom/DicomMosaic.h"

#include <gtest/gtest.h>

using namespace dcmtest;

namespace {

// The protocol text Siemens mosaics carry, with three slices.
const char* kProtocol =
    "### ASCCONV BEGIN ###\n"
    "sSliceArray.asSlice[0].sPosition.dSag   = -1.5\n"
    "sSliceArray.asSlice[0].sPosition.dCor   = 22.25\n"
    "sSliceArray.asSlice[0].sPosition.dTra   = -40\n"
    "sSliceArray.asSlice[1].sPosition.dSag   = -1.5\n"
    "sSliceArray.asSlice[1].sPosition.dCor   = 22.25\n"
    "sSliceArray.asSlice[1].sPosition.dTra   = -35\n"
    "sSliceArray.asSlice[2].sPosition.dSag   = -1.75\n"
    "sSliceArray.asSlice[2].sPosition.dCor   = 23\n"
    "sSliceArray.asSlice[2].sPosition.dTra   = -30.5\n"
    "### ASCCONV END ###\n";

// A mosaic of rows x columns 16-bit pixels with the protocol in a private
// element.
std::string MakeMosaic(const TempDir& dir, const char* name, const char* syntax, int rows, int columns,
                       const std::vector<std::uint16_t>& pixels, std::string& error,
                       std::vector<std::string> extra = {}, const char* protocolText = kProtocol)
{
    std::string protocol = protocolText;
    if (protocol.size() & 1)
        protocol += '\n';
    WriteFile(dir / (std::string(name) + ".protocol"), protocol);
    extra.push_back("(0029,0010) LO [SIEMENS CSA HEADER]");
    extra.push_back("(0029,1020) OB =" + (dir / (std::string(name) + ".protocol")));
    const DumpFixture f{name, syntax, true, 16, rows, columns, "OW"};
    return MakeDumpFixture(dir, f, pixels, FixtureGeometry{}, error, extra);
}

TEST(DicomMosaic, SliceSevenOfA384MosaicStartsAt49280)
{
    EXPECT_EQ(DicomMosaicTileOffset({64, 64, 1, 0, 7}, 384), 49280u);
    // Four volumes of 2 x 2 tiles in a 256 x 256 mosaic: volume 3, slice 2 at row 192, column 128.
    EXPECT_EQ(DicomMosaicTileOffset({64, 64, 2, 3, 2}, 256), 2u * (192 * 256 + 128));
}

TEST(DicomMosaic, EveryTileOfMosaicsInEachEncodingHoldsItsPixels)
{
    DCMTK_REQUIRE("dump2dcm", "dcm2pnm");
    TempDir dir;
    struct Case {
        const char* name;
        const char* syntax;
        int rows, columns;
        int tile, across, volumes, slices;
    } cases[] = {
        {"explicit_little", "+te", 384, 384, 64, 1, 1, 36},
        {"explicit_big", "+tb", 384, 384, 64, 1, 1, 36},
        {"implicit_little", "+ti", 256, 256, 64, 2, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint16_t> chosen = FixturePixels(c.rows, c.columns, 16, 5u + c.rows);
        std::string error;
        const std::string path = MakeMosaic(dir, c.name, c.syntax, c.rows, c.columns, chosen, error);
        ASSERT_FALSE(path.empty()) << error;
        int width = 0, height = 0;
        const auto ref = Dcm2pnmPixels(FindTool("dcm2pnm"), path, 16, width, height);
        ASSERT_TRUE(ref.has_value());
        ASSERT_EQ(std::vector<int>(chosen.begin(), chosen.end()), *ref) << "the file holds the chosen pixels";

        const int A = c.columns / c.tile / c.across;
        for (int v = 0; v < c.volumes; ++v)
            for (int s = 0; s < c.slices; ++s) {
                DicomMosaicTile tile{c.tile, c.tile, c.across, v, s};
                DicomReadOptions options;
                DicomSeriesGeometry geometry;
                ScannerImage image;
                ReaderFailure failure;
                ASSERT_TRUE(LoadDicomMosaicTile(path, tile, options, geometry, image, failure)) << failure.text;
                ASSERT_EQ(image.rows, c.tile);
                ASSERT_EQ(image.columns, c.tile);
                const int blockRow = (v / c.across) * A * c.tile, blockColumn = (v % c.across) * A * c.tile;
                const int r0 = blockRow + (s / A) * c.tile, c0 = blockColumn + (s % A) * c.tile;
                for (int r = 0; r < c.tile; ++r)
                    for (int k = 0; k < c.tile; ++k)
                        ASSERT_EQ(image.pixels[r * c.tile + k], chosen[(r0 + r) * c.columns + c0 + k])
                            << "volume " << v << " slice " << s << " row " << r << " column " << k;
            }
    }
}

TEST(DicomMosaic, GeometryOfTheTileAndPositionsOfTheProtocol)
{
    DCMTK_REQUIRE("dump2dcm");
    TempDir dir;
    std::string error;
    const std::string path =
        MakeMosaic(dir, "geometry", "+te", 384, 384, FixturePixels(384, 384, 16, 3), error);
    ASSERT_FALSE(path.empty()) << error;

    DicomMosaicTile tile{64, 64, 1, 0, 3};
    DicomReadOptions options;
    options.nPosSlot = 1;
    DicomSeriesGeometry geometry;
    ScannerImage image;
    ReaderFailure failure;
    ASSERT_TRUE(LoadDicomMosaicTile(path, tile, options, geometry, image, failure)) << failure.text;
    EXPECT_FLOAT_EQ(geometry.fInplaneResolutionY, 0.9375f);
    EXPECT_FLOAT_EQ(geometry.fInplaneResolutionX, 0.8125f);
    EXPECT_EQ(geometry.fPosFoVRows, 60.0f);  // 64 x 0.9375, the tile's
    EXPECT_EQ(geometry.fPosFoVCols, 52.0f);  // 64 x 0.8125
    EXPECT_DOUBLE_EQ(geometry.dPosSliceThickness, 1.25);
    EXPECT_FLOAT_EQ(geometry.fSliceGap, 0.5f);
    EXPECT_DOUBLE_EQ(geometry.dPosFirstSlice[0], -120.5);  // Image Position, not moved to the centre
    EXPECT_DOUBLE_EQ(geometry.dPosColDir[1], 0.8660254);
    EXPECT_EQ(geometry.bPosValid, 0);

    // Statistics by the tile rule.
    options.bAutoThresholding = true;
    ASSERT_TRUE(LoadDicomMosaicTile(path, tile, options, geometry, image, failure));
    ScannerStatisticsOptions o;
    o.autoThresholding = true;
    o.threshold = options.nFuncThreshold;
    o.brightnessScale = options.fFuncBrightnessScale;
    const auto expected = ComputeScannerImageStatistics(image.pixels.data(), 64, 64, kTileStatisticsRule, o);
    EXPECT_EQ(image.statistics.mean, expected.mean);
    EXPECT_EQ(image.statistics.threshold, expected.threshold);
}

TEST(DicomMosaic, LastImageGivesTheSliceCentresFromTheImagePositionMovedToTheTile)
{
    // Why: the protocol text's positions overwrote the Image Position even
    // when the text held none (the series then lay at 0, 0, 0 with a gap of
    // minus the thickness), and where it held them they were the slice
    // centres shifted half a pixel along both in-plane axes from the centre
    // the Image Position gives. The Image Position of a mosaic is that of a
    // matrix of the mosaic's size centred on the first slice, so the first
    // slice's centre is the centre of the whole mosaic:
    //   (-120.5, -98.25, 45.125) + 191.5 x 0.8125 x (1, 0, 0)
    //                            + 191.5 x 0.9375 x (0, 0.8660254, -0.5);
    // the slices follow along the normal (0, 0.5, 0.8660254), turned round
    // when the protocol's slices run the other way, 1.75 mm apart (Spacing
    // Between Slices); the protocol alone is used without Image Position.
    DCMTK_REQUIRE("dump2dcm");
    const char* descending =
        "sSliceArray.asSlice[0].sPosition.dTra   = -30\n"
        "sSliceArray.asSlice[1].sPosition.dTra   = -35\n"
        "sSliceArray.asSlice[2].sPosition.dTra   = -40\n";
    const char* noPositions = "### ASCCONV BEGIN ###\nsSliceArray.lSize = 3\n### ASCCONV END ###\n";
    const double centre[3] = {-120.5 + 191.5 * 0.8125, -98.25 + 191.5 * 0.9375 * 0.8660254,
                              45.125 - 191.5 * 0.9375 * 0.5};
    const double normal[3] = {0.0, 0.5, 0.8660254};
    struct Case {
        const char* what;
        const char* protocol;
        std::vector<std::string> extra;
        int valid;
        double first[3];
        double steps;  // the last slice lies steps x normal from the first
    };
    const Case cases[] = {
        {"ascending protocol", kProtocol, {}, 1, {centre[0], centre[1], centre[2]}, 2 * 1.75},
        {"descending protocol", descending, {}, 1, {centre[0], centre[1], centre[2]}, -2 * 1.75},
        {"protocol without positions", noPositions, {}, 1, {centre[0], centre[1], centre[2]}, 2 * 1.75},
        {"without Spacing Between Slices: the thickness", noPositions, {"-(0018,0088)"}, 1,
         {centre[0], centre[1], centre[2]}, 2 * 1.25},
        {"without Image Position: the protocol's", kProtocol, {"-(0020,0032)"}, 1, {-1.5, 22.25, -40.0}, 0.0},
        {"without Image Position nor protocol positions", noPositions, {"-(0020,0032)"}, 0, {0, 0, 0}, 0.0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const std::string path = MakeMosaic(dir, "positions", "+te", 384, 384, FixturePixels(384, 384, 16, 3), error,
                                            c.extra, c.protocol);
        ASSERT_FALSE(path.empty()) << error;
        DicomMosaicTile tile{64, 64, 1, 0, 0};
        tile.seriesSlices = 3;
        DicomReadOptions options;
        options.nPosSlot = 2;
        DicomSeriesGeometry geometry;
        ScannerImage image;
        ReaderFailure failure;
        ASSERT_TRUE(LoadDicomMosaicTile(path, tile, options, geometry, image, failure)) << failure.text;
        EXPECT_EQ(geometry.bPosValid, c.valid);
        if (!c.valid)
            continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(geometry.dPosFirstSlice[k], c.first[k], 1e-9) << k;
            const double last = c.protocol == kProtocol && c.steps == 0.0 ? std::vector<double>{-1.75, 23.0, -30.5}[k]
                                                                           : c.first[k] + c.steps * normal[k];
            EXPECT_NEAR(geometry.dPosLastSlice[k], last, 1e-6) << k;
        }
    }
}

TEST(DicomMosaic, BadMosaicsAndTilesGiveMessages)
{
    DCMTK_REQUIRE("dump2dcm");
    TempDir dir;
    std::string error;
    const std::string good = MakeMosaic(dir, "good", "+te", 384, 384, FixturePixels(384, 384, 16, 9), error);
    ASSERT_FALSE(good.empty()) << error;
    const std::string eight = MakeDumpFixture(dir, {"eight", "+te", true, 8, 128, 128, "OB"},
                                              FixturePixels(128, 128, 8, 2), FixtureGeometry{}, error);
    ASSERT_FALSE(eight.empty()) << error;
    const std::string bytes = ReadFile(good);
    const std::string truncated = dir / "truncated.dcm";
    WriteFile(truncated, bytes.substr(0, bytes.size() - 1000));
    const std::string cutHeader = dir / "cut.dcm";
    WriteFile(cutHeader, bytes.substr(0, 200));
    const std::string empty = dir / "empty.dcm";
    WriteFile(empty, "");
    // A mosaic that says it is 384 wide but holds only 100 rows of pixels.
    const std::string shortRows = MakeMosaic(dir, "short", "+te", 100, 384, FixturePixels(100, 384, 16, 4), error);
    ASSERT_FALSE(shortRows.empty()) << error;

    struct Case {
        const char* what;
        std::string path;
        DicomMosaicTile tile;
        const char* message;
    } cases[] = {
        {"missing file", dir / "none.dcm", {64, 64, 1, 0, 0}, "not found !"},
        {"empty file", empty, {64, 64, 1, 0, 0}, "no Pixel Data"},
        {"header cut off", cutHeader, {64, 64, 1, 0, 0}, "no Pixel Data"},
        {"pixels cut off", truncated, {64, 64, 1, 0, 35}, "Unable to position file pointer in proecedure LoadBFFile"},
        {"tile below the pixel rows", shortRows, {64, 64, 1, 0, 12}, "Unable to position file pointer"},
        {"8-bit mosaic", eight, {64, 64, 1, 0, 0}, "Bits Allocated is 8"},
        {"zero tile size", good, {0, 64, 1, 0, 0}, "tile size 0 x 64"},
        {"tiles wider than the mosaic", good, {64, 512, 1, 0, 0}, "hold no block"},
        {"too many volumes across", good, {64, 64, 7, 0, 0}, "hold no block"},
        {"slice beyond the block", good, {64, 64, 1, 0, 36}, "slice 36 lies beyond the 6 x 6 tiles"},
        {"negative slice", good, {64, 64, 1, 0, -1}, "must not be below 0"},
        {"zero volumes across", good, {64, 64, 0, 0, 0}, "must not be below 1"},
        {"volume beyond the mosaic", good, {64, 64, 1, 1, 0}, "Unable to position file pointer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DicomReadOptions options;
        options.nPosSlot = 2;
        DicomSeriesGeometry geometry;
        geometry.fSliceThickness = 7.0f;
        ScannerImage image;
        image.rows = 55;
        ReaderFailure failure;
        EXPECT_FALSE(LoadDicomMosaicTile(c.path, c.tile, options, geometry, image, failure));
        EXPECT_NE(failure.text.find("ERROR"), std::string::npos) << failure.text;
        EXPECT_NE(failure.text.find(c.message), std::string::npos) << failure.text;
        EXPECT_NE(failure.text.find(c.path), std::string::npos) << failure.text;
        EXPECT_EQ(image.rows, 55) << "the image is left alone";
        EXPECT_EQ(geometry.fSliceThickness, 7.0f) << "the geometry is left alone";
    }
}

}  // namespace
