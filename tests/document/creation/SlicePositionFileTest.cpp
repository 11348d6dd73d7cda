// Slice position files: the gap and the centre of the slab, and the file's lines.
#include "document/creation/SlicePositionFile.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

SlicePositions Slab()
{
    SlicePositions p;
    p.slices = 13;
    p.last[2] = 30.0;
    p.first[2] = -30.0;
    p.rowDir[0] = 1.0;
    p.colDir[1] = 1.0;
    p.rows = 64;
    p.columns = 64;
    p.fovRows = 200.0f;
    p.fovColumns = 220.0f;
    p.sliceThickness = 4.0;
    return p;
}

}  // namespace

TEST(SlicePositionFile, GapFromTheDistanceOfTheOuterSlices)
{
    // 13 slices of 4 mm whose centres lie 60 mm apart leave 1 mm between them.
    SlicePositions p = Slab();
    EXPECT_DOUBLE_EQ(SlicePositionGap(p), 1.0);
    p.sliceGap = 0.5;  // the images named their gap
    EXPECT_DOUBLE_EQ(SlicePositionGap(p), 0.5);
    p = Slab();
    p.slices = 1;
    EXPECT_DOUBLE_EQ(SlicePositionGap(p), 0.0);
    double t[3];
    SlicePositionTranslation(Slab(), t);
    EXPECT_DOUBLE_EQ(t[0], 0.0);
    EXPECT_DOUBLE_EQ(t[1], 0.0);
    EXPECT_DOUBLE_EQ(t[2], 0.0);
}

TEST(SlicePositionFile, SiemensMosaicSlabCentreFromTheLastSlice)
{
    // D = 12 x (4 + 1) = 60; the centre moves by D / 2 along (0, ColDirZ, -ColDirY).
    SlicePositions p = Slab();
    p.siemensMosaic = true;
    p.sliceGap = 1.0;
    p.last[0] = 5.0;
    p.last[1] = 7.0;
    p.last[2] = 9.0;
    p.colDir[1] = 0.6;
    p.colDir[2] = 0.8;
    double t[3];
    SlicePositionTranslation(p, t);
    EXPECT_DOUBLE_EQ(t[0], 5.0);
    EXPECT_DOUBLE_EQ(t[1], 7.0 + 60.0 * 0.8 * 0.5);
    EXPECT_DOUBLE_EQ(t[2], 9.0 - 60.0 * 0.6 * 0.5);
    EXPECT_DOUBLE_EQ(SlicePositionGap(p), 1.0);
}

TEST(SlicePositionFile, LinesAndColumns)
{
    SlicePositions p = Slab();
    p.vmr = true;
    p.coordinateSystem = 2;
    const std::string text = FormatSlicePositionFile(p);
    const std::string expected =
        "FileVersion:               2\n"
        "ProjectType:             VMR\n"
        "NrOfSlices:               13\n"
        "TranslationX:       0.000000\n"
        "TranslationY:       0.000000\n"
        "TranslationZ:       0.000000\n"
        "RowDirX:            1.000000\n"
        "RowDirY:            0.000000\n"
        "RowDirZ:            0.000000\n"
        "ColDirX:            0.000000\n"
        "ColDirY:            1.000000\n"
        "ColDirZ:            0.000000\n"
        "MatrixRows:               64\n"
        "MatrixCols:               64\n"
        "FoVRows:                 200\n"
        "FoVCols:                 220\n"
        "SliceThickness:     4.000000\n"
        "GapThickness:       1.000000\n"
        "CoordinateSystem:          2\n"
        "FirstSliceX:        0.000000\n"
        "FirstSliceY:        0.000000\n"
        "FirstSliceZ:      -30.000000\n"
        "LastSliceX:         0.000000\n"
        "LastSliceY:         0.000000\n"
        "LastSliceZ:        30.000000\n"
        "SliceFileOrder:   unknown\n";
    EXPECT_EQ(text, expected);
}

TEST(SlicePositionFile, SliceCentresOnlyWhereBothAreKnown)
{
    // Why: the centre of the slab and the directions of rows and columns
    // leave open which way the slices run; the centres of the first and last
    // slice after the nineteen lines say it (readers that stop after the
    // coordinate system read the file as before). A Siemens mosaic gives
    // only its last slice, and one slice has no way to run.
    SlicePositions p = Slab();
    EXPECT_NE(FormatSlicePositionFile(p).find("FirstSliceX:"), std::string::npos);
    p.siemensMosaic = true;
    p.sliceGap = 1.0;
    EXPECT_EQ(FormatSlicePositionFile(p).find("FirstSliceX:"), std::string::npos);
    p = Slab();
    p.slices = 1;
    EXPECT_EQ(FormatSlicePositionFile(p).find("FirstSliceX:"), std::string::npos);
}

TEST(SlicePositionFile, TheSliceOrderIsRecordedAfterTheOldKeys)
{
    // Why: nothing recorded which way the slices ran, from which files they
    // came, or in which order they were acquired. The record follows the
    // keys older readers stop after; a file without it knows nothing.
    SlicePositions p = Slab();
    p.slices = 4;
    p.first[2] = 30.0;
    p.last[2] = -30.0;
    p.fileOrder = {4, 3, 2, 1};
    p.acquisition = {4, 3, 2, 1};
    const std::string text = FormatSlicePositionFile(p);
    EXPECT_NE(text.find("CoordinateSystem:          1\nFirstSliceX:        0.000000\nFirstSliceY:        0.000000\n"
                        "FirstSliceZ:       30.000000\nLastSliceX:         0.000000\nLastSliceY:         0.000000\n"
                        "LastSliceZ:       -30.000000\nSliceFileOrder:   4 3 2 1\nSliceAcquisitionOrder: 4 3 2 1\n"),
              std::string::npos)
        << text;
    SliceOrderRecord r;
    std::string error;
    ASSERT_TRUE(ParseSliceOrderRecord(text, 4, r, error)) << error;
    EXPECT_TRUE(r.present);
    EXPECT_TRUE(r.hasCentres);
    EXPECT_DOUBLE_EQ(r.first[2], 30.0);
    EXPECT_DOUBLE_EQ(r.last[2], -30.0);
    EXPECT_EQ(r.fileOrder, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(r.acquisition, (std::vector<int>{4, 3, 2, 1}));

    const std::string old = text.substr(0, text.find("FirstSliceX:"));
    ASSERT_TRUE(ParseSliceOrderRecord(old, 4, r, error)) << error;
    EXPECT_FALSE(r.present);
    EXPECT_TRUE(r.acquisition.empty());

    ASSERT_TRUE(ParseSliceOrderRecord(old + "SliceFileOrder:   unknown\nSliceAcquisitionOrder: unknown\n", 4, r, error));
    EXPECT_TRUE(r.present && r.fileOrder.empty() && r.acquisition.empty());

    // A list that is no order of the slices is refused, naming it.
    for (const char* bad : {"1 2 3", "1 2 3 3", "1 2 3 5", "1 2 x 4", "unknown 1"}) {
        EXPECT_FALSE(ParseSliceOrderRecord(old + "SliceAcquisitionOrder: " + bad + "\n", 4, r, error)) << bad;
        EXPECT_NE(error.find("SliceAcquisitionOrder"), std::string::npos) << bad;
    }
}
