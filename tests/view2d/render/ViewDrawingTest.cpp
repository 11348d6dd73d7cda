// What the 2D view draws over its picture: pixels of the ROI frames, cursor
// crosses, slice lines and tile grooves probed in an 8-bit bitmap; the places
// of tile numbers, orientation letters and text labels; and, in a window, a
// volume with a t map whose buffer carries the legend with its p value.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QWindow>
#include "common/QtWait.h"
#include "TextPixels.h"
#include "VolumeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "platform/MessageBox.h"
#include "platform/DIB.h"
#include "platform/DIBDraw.h"
#include "platform/DisplayPalette.h"
#include "view2d/GyroluxView.h"
#include "view2d/render/MapLegend.h"
#include "view2d/render/ViewDrawing.h"

namespace {

using gytest::WaitForExposed;

// Known palette tables (a linear grey ramp and the default map colours) for
// the time of a test; the program-wide tables are put back after it.
class ViewDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_grey = g_DisplayGreyLUT;
        m_map = g_DisplayMapLUT;
        for (int g = 0; g < 226; ++g)
            g_DisplayGreyLUT.R[g] = g_DisplayGreyLUT.G[g] = g_DisplayGreyLUT.B[g] =
                static_cast<std::uint8_t>(std::min(255, (g * 255 + 107) / 215));
        for (int i = 0; i < 10; ++i) {
            g_DisplayMapLUT.R[i] = 255;
            g_DisplayMapLUT.G[i] = static_cast<std::uint8_t>(75 + 20 * i);
            g_DisplayMapLUT.B[i] = 0;
        }
        for (int i = 10; i < 20; ++i) {
            g_DisplayMapLUT.R[i] = 0;
            g_DisplayMapLUT.G[i] = static_cast<std::uint8_t>(20 * i - 125);
            g_DisplayMapLUT.B[i] = static_cast<std::uint8_t>(255 - 20 * (i - 10));
        }
    }
    void TearDown() override
    {
        g_DisplayGreyLUT = m_grey;
        g_DisplayMapLUT = m_map;
    }

    static std::uint8_t At(const CDIB& dib, int x, int y) { return *dib.GetPixelAddress(x, y); }
    static QRgb ColorAt(const CDIB& dib, int x, int y)
    {
        const RGBQuad& c = dib.GetBitmapInfo()->bmiColors[At(dib, x, y)];
        return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }

private:
    ColorPlanes<226> m_grey;
    ColorPlanes<20> m_map;
};

}  // namespace

TEST_F(ViewDrawingTest, NearestColourOfTheColourTable)
{
    CDIB dib;
    ASSERT_EQ(dib.CreateImage(8, 8), 1);
    EXPECT_EQ(gy::NearestColorIndex(dib, 255, 255, 0), 235);     // positive colour 10
    EXPECT_EQ(gy::NearestColorIndex(dib, 0x0000FFFFu), 235);     // the same as 0x00BBGGRR
    EXPECT_EQ(gy::NearestColorIndex(dib, 255, 0, 0), 226);       // nearest: (255, 75, 0)
    EXPECT_EQ(gy::NearestColorIndex(dib, 0, 0, 0), 0);           // first of the blacks
    EXPECT_EQ(gy::NearestColorIndex(dib, 128, 128, 128), 10 + 108);
}

TEST_F(ViewDrawingTest, TileGroovesAndTheirCrossing)
{
    CDIB dib;
    ASSERT_EQ(dib.CreateImage(64, 64), 1);
    dib.Fill(100);
    gy::DrawTileSeparators(dib, 2, 2, gy::SeparatorColorsOf(dib));
    // Row boundary y = 64 / 2 - 1 = 31: rows 30..35 light, white, mid, mid, dark, black.
    const QRgb groove[6] = {qRgb(223, 223, 223), qRgb(255, 255, 255), qRgb(192, 192, 192),
                            qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(0, 0, 0)};
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1;
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(near(ColorAt(dib, 5, 30 + i), groove[i])) << "row " << 30 + i;
        EXPECT_TRUE(near(ColorAt(dib, 30 + i, 5), groove[i])) << "column " << 30 + i;
        EXPECT_TRUE(near(ColorAt(dib, 60, 30 + i), groove[i])) << "row " << 30 + i << " right";
    }
    EXPECT_EQ(At(dib, 5, 29), 100);
    EXPECT_EQ(At(dib, 5, 36), 100);
    EXPECT_EQ(At(dib, 29, 5), 100);
    // Through the crossing the horizontal bevel runs on: its white row is white
    // across the vertical groove's dark and black columns.
    EXPECT_TRUE(near(ColorAt(dib, 34, 31), groove[1]));
    EXPECT_TRUE(near(ColorAt(dib, 35, 31), groove[1]));
    EXPECT_TRUE(near(ColorAt(dib, 34, 32), groove[2]));
    // One row or column: no groove.
    CDIB single;
    ASSERT_EQ(single.CreateImage(16, 16), 1);
    single.Fill(100);
    gy::DrawTileSeparators(single, 1, 1, gy::SeparatorColorsOf(single));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(At(single, x, y), 100);
}

TEST_F(ViewDrawingTest, ROIFramesInTheirTiles)
{
    gy::TileLayout layout;
    layout.columns = 2;
    layout.rows = 2;
    layout.zoom = 2;
    layout.width = 16;
    layout.height = 16;
    layout.firstImage = 1;
    layout.slices = 4;
    DIBRect r;
    // Slice 3 with image 1 first: tile 1 (column 1, row 0).
    ASSERT_TRUE(gy::ROIFrameRect(layout, {3, 2, 3, 6, 8}, &r));
    EXPECT_EQ(r.left, 34);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, 42);
    EXPECT_EQ(r.bottom, 16);
    // Slice 1 comes before the first shown image: it wraps to tile 3.
    ASSERT_TRUE(gy::ROIFrameRect(layout, {1, 2, 3, 6, 8}, &r));
    EXPECT_EQ(r.left, 34);
    EXPECT_EQ(r.top, 36);
    // A tile below the last row is not shown.
    layout.slices = 8;
    layout.firstImage = 0;
    EXPECT_FALSE(gy::ROIFrameRect(layout, {7, 2, 3, 6, 8}, &r));

    layout.slices = 4;
    layout.firstImage = 1;
    CDIB dib;
    ASSERT_EQ(dib.CreateImage(64, 64), 1);
    dib.Fill(50);
    const std::uint8_t yellow = gy::NearestColorIndex(dib, 255, 255, 0);
    gy::DrawROIFrames(dib, layout, {{3, 2, 3, 6, 8}, {7, 1, 1, 2, 2}}, yellow);
    // Both frames on the left edge (34 and 33) and on the right (41 and 42).
    EXPECT_EQ(At(dib, 34, 10), yellow);
    EXPECT_EQ(At(dib, 33, 10), yellow);
    EXPECT_EQ(At(dib, 32, 10), 50);
    EXPECT_EQ(At(dib, 35, 10), 50);
    EXPECT_EQ(At(dib, 41, 10), yellow);
    EXPECT_EQ(At(dib, 42, 10), yellow);
    EXPECT_EQ(At(dib, 43, 10), 50);
    EXPECT_EQ(At(dib, 38, 4), yellow);
    EXPECT_EQ(At(dib, 38, 3), yellow);
    EXPECT_EQ(At(dib, 38, 16), yellow);
    EXPECT_EQ(At(dib, 38, 17), 50);
    EXPECT_EQ(ColorAt(dib, 34, 10), qRgb(255, 255, 0));
}

TEST_F(ViewDrawingTest, TileNumbersCountFromTheFirstShownImage)
{
    gy::TileLayout layout;
    layout.columns = 2;
    layout.rows = 2;
    layout.zoom = 1;
    layout.width = 64;
    layout.height = 64;
    layout.firstImage = 3;
    auto numbers = gy::TileNumbers(layout, 5);
    ASSERT_EQ(numbers.size(), 4u);
    EXPECT_EQ(numbers[0].text, "4");
    EXPECT_EQ(numbers[1].text, "5");
    EXPECT_EQ(numbers[2].text, "1");
    EXPECT_EQ(numbers[3].text, "2");
    EXPECT_EQ(numbers[0].x, 39);
    EXPECT_EQ(numbers[0].y, 3);
    EXPECT_EQ(numbers[3].x, 103);
    EXPECT_EQ(numbers[3].y, 67);
    // Fewer images than tiles: the last tiles carry none.
    EXPECT_EQ(gy::TileNumbers(layout, 3).size(), 3u);
    layout.zoom = 2;
    EXPECT_EQ(gy::TileNumbers(layout, 5)[3].x, 2 * 64 * 2 - 25);
    EXPECT_EQ(gy::TileNumbers(layout, 5)[3].y, 2 * 64 + 3);

    // Measured in the font drawn: a number up to 24 pixels wide stays at 25
    // from the tile's right edge; a wider one (a wide font, three digits)
    // ends inside its tile instead of covering the next tile's image.
    layout.zoom = 1;
    layout.firstImage = 0;
    const auto tenPerDigit = [](const std::string& t) { return 10 * static_cast<int>(t.size()); };
    const std::vector<gy::PlacedText> wide = gy::TileNumbers(layout, 120, tenPerDigit);
    EXPECT_EQ(wide[0].x, 64 - 25);    // "1": 10 pixels
    layout.firstImage = 99;
    const std::vector<gy::PlacedText> three = gy::TileNumbers(layout, 120, tenPerDigit);
    EXPECT_EQ(three[0].text, "100");
    EXPECT_EQ(three[0].x, 64 - 1 - 30);
    EXPECT_EQ(three[1].x, 128 - 1 - 30);
}

TEST_F(ViewDrawingTest, CursorCrossesOfTheQuadrants)
{
    gy::VolumeMarks m;
    m.dimX = 40;
    m.dimY = 30;
    m.dimZ = 20;  // side 40, z offset 10
    m.cursorX = 19.6f;
    m.cursorY = 14.5f;
    m.cursorZ = 10.2f;  // (20, 15, 10)
    int x = 0, y = 0;
    m.CrossCentre(1, &x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 15);
    m.CrossCentre(2, &x, &y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 15);
    m.CrossCentre(3, &x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 59);  // W + (W - 1 - c - z): the row the renderer shows z = 10 in
    m.tarvixArrangement = true;
    m.CrossCentre(3, &x, &y);
    EXPECT_EQ(x, 60);  // W + z + c
    EXPECT_EQ(y, 60);  // W + x
    m.tarvixArrangement = false;
    m.zoom = 2;
    m.CrossCentre(2, &x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 30);
    m.zoom = 1;

    CDIB dib;
    ASSERT_EQ(dib.CreateImage(80, 80), 1);
    dib.Fill(50);
    const std::uint8_t red = gy::NearestColorIndex(dib, 255, 0, 0);
    gy::DrawCursorCrosses(dib, m, {3, 10, 1}, red);
    EXPECT_EQ(At(dib, 20, 15), red);  // centre square
    EXPECT_EQ(At(dib, 18, 15), 50);   // inside the gap
    EXPECT_EQ(At(dib, 17, 15), red);
    EXPECT_EQ(At(dib, 10, 15), red);
    EXPECT_EQ(At(dib, 9, 15), 50);
    EXPECT_EQ(At(dib, 20, 12), red);
    EXPECT_EQ(At(dib, 20, 25), red);
    EXPECT_EQ(At(dib, 60, 15), red);  // quadrant 2
    EXPECT_EQ(At(dib, 20, 59), red);  // quadrant 3
    EXPECT_EQ(At(dib, 60, 60), 50);   // no fourth cross outside the reslicing mode
    m.reslicingMode = true;
    gy::DrawCursorCrosses(dib, m, {3, 10, 1}, red);
    EXPECT_EQ(At(dib, 60, 60), red);

    // One quadrant enlarged: scale 2, ends clamped to its area, pen 2 wide,
    // the other quadrants not drawn.
    m.reslicingMode = false;
    m.enlargedQuadrant = 1;
    dib.Fill(50);
    gy::DrawCursorCrosses(dib, m, {3, 256, 1}, red);
    EXPECT_EQ(At(dib, 40, 30), red);
    EXPECT_EQ(At(dib, 79, 30), red);
    EXPECT_EQ(At(dib, 79, 31), red);
    EXPECT_EQ(At(dib, 0, 30), red);
    EXPECT_EQ(At(dib, 40, 79), red);
    EXPECT_EQ(At(dib, 79, 29), 50);
    EXPECT_EQ(At(dib, 37, 30), 50);  // 2 x gap
    EXPECT_EQ(At(dib, 36, 30), 50);
    EXPECT_EQ(At(dib, 35, 30), red);  // the 2-pixel pen of the segment from 34
    EXPECT_EQ(At(dib, 34, 30), red);
    // Zoom 1, cross longer than the quadrant: clamped at the quadrant's edge.
    m.enlargedQuadrant = 0;
    dib.Fill(50);
    gy::DrawCursorCrosses(dib, m, {3, 256, 1}, red);
    EXPECT_EQ(At(dib, 39, 15), red);
    EXPECT_EQ(At(dib, 0, 15), red);
    EXPECT_EQ(At(dib, 20, 39), red);
    // Quadrant 3's right arm stops at its own edge, before the fourth quadrant.
    EXPECT_EQ(At(dib, 39, 59), red);
    EXPECT_EQ(At(dib, 40, 59), 50);
}

TEST_F(ViewDrawingTest, SliceLinesOfTheReslicingMode)
{
    gy::VolumeMarks m;
    m.dimX = 40;
    m.dimY = 30;
    m.dimZ = 20;
    m.cursorX = 20;
    m.cursorY = 15;
    m.cursorZ = 10;
    m.reslicingMode = true;
    gy::SliceLineStyle style;
    style.slices = 3;
    style.thickness = 2;
    style.gap = 0;
    style.shownSlice = 2;
    style.fovX = 20;
    CDIB dib;
    ASSERT_EQ(dib.CreateImage(80, 80), 1);
    dib.Fill(50);
    gy::SliceLineColors colors{246, gy::NearestColorIndex(dib, 255, 255, 0), 240};
    gy::DrawSliceLines(dib, m, style, colors);
    // Slices at -2, 0, +2 from the cursor, 20 long; the current one yellow and 2 wide.
    EXPECT_EQ(At(dib, 20, 13), 246);
    EXPECT_EQ(At(dib, 20, 15), colors.yellow);
    EXPECT_EQ(At(dib, 20, 16), colors.yellow);
    EXPECT_EQ(At(dib, 20, 17), 246);
    EXPECT_EQ(At(dib, 10, 13), 246);
    EXPECT_EQ(At(dib, 30, 17), 246);
    EXPECT_EQ(At(dib, 8, 13), 50);
    EXPECT_EQ(At(dib, 20, 14), 50);
    // Quadrant 2: the plane's trace through (60, 15), white at its angle,
    // the other colour at 90 degrees, both kept inside the quadrant.
    EXPECT_EQ(At(dib, 45, 15), 246);
    EXPECT_EQ(At(dib, 40, 15), 246);
    EXPECT_EQ(At(dib, 39, 15), 50);
    EXPECT_EQ(At(dib, 60, 5), 240);
    EXPECT_EQ(At(dib, 60, 39), 240);
    EXPECT_EQ(At(dib, 60, 40), 50);
    // Quadrant 3 (arrangement off): through (20, 59), the row z = 10 is drawn in.
    EXPECT_EQ(At(dib, 5, 59), 246);
    EXPECT_EQ(At(dib, 20, 75), 240);

    // A tilted slab: the middle slice through the cursor at 45 degrees,
    // rising towards the back of the head as the plane of the fourth
    // quadrant does (its first axis turned by Tra->Cor).
    dib.Fill(50);
    style.slices = 1;
    style.angleTraCor = 45;
    m.reslicingMode = true;
    gy::DrawSliceLines(dib, m, style, colors);
    EXPECT_EQ(At(dib, 20, 15), 246);
    EXPECT_EQ(At(dib, 25, 10), 246);
    EXPECT_EQ(At(dib, 15, 20), 246);
    EXPECT_EQ(At(dib, 25, 20), 50);
    EXPECT_EQ(At(dib, 25, 15), 50);
}

TEST_F(ViewDrawingTest, OrientationLetters)
{
    gy::VolumeMarks m;
    m.dimX = 40;
    m.dimY = 40;
    m.dimZ = 40;
    auto measure = [](const std::string& t) { return 8 * static_cast<int>(t.size()); };
    auto find = [](const std::vector<gy::PlacedText>& v, const std::string& t, int n = 0) -> const gy::PlacedText* {
        for (const auto& p : v)
            if (p.text == t && n-- == 0)
                return &p;
        return nullptr;
    };
    auto labels = gy::OrientationLabels(m, true, false, measure, 14);
    ASSERT_NE(find(labels, "SAG"), nullptr);
    EXPECT_EQ(find(labels, "SAG")->x, 8);
    EXPECT_EQ(find(labels, "SAG")->y, 3);
    EXPECT_EQ(find(labels, "A")->x, 15);
    EXPECT_EQ(find(labels, "A")->y, 13);
    EXPECT_EQ(find(labels, "P")->x, 17);
    EXPECT_EQ(find(labels, "COR")->x, 48);
    EXPECT_EQ(find(labels, "R")->x, 55);  // quadrant 2's left letter
    // With the colour bar on, quadrant 2 has no right letter: the only "L" is quadrant 3's top one.
    ASSERT_NE(find(labels, "L"), nullptr);
    EXPECT_EQ(find(labels, "L", 1), nullptr);
    EXPECT_EQ(find(labels, "L")->y, 55);  // top of quadrant 3, 15 down
    EXPECT_EQ(find(labels, "TRA")->x, 15);
    EXPECT_EQ(find(labels, "TRA")->y, 53);
    EXPECT_EQ(find(labels, "R", 1)->y, 80 - 15 - 14);

    // Colour bar off: quadrant 2 gets its right letter; LeftIsLeft swaps L and R.
    labels = gy::OrientationLabels(m, false, true, measure, 14);
    EXPECT_EQ(find(labels, "L")->x, 55);
    EXPECT_EQ(find(labels, "R")->x, 80 - 15 - 8);
    // Arrangement on: TRA at the top of the bottom-right quadrant, letters left and right.
    m.tarvixArrangement = true;
    labels = gy::OrientationLabels(m, true, false, measure, 14);
    EXPECT_EQ(find(labels, "TRA")->x, 40 + 8);
    EXPECT_EQ(find(labels, "TRA")->y, 43);
    EXPECT_EQ(find(labels, "R", 1)->x, 55);
    EXPECT_EQ(find(labels, "R", 1)->y, 53);
    // An enlarged quadrant: only its labels, at scale 2.
    m.enlargedQuadrant = 2;
    labels = gy::OrientationLabels(m, true, false, measure, 14);
    EXPECT_EQ(find(labels, "SAG"), nullptr);
    EXPECT_EQ(find(labels, "TRA"), nullptr);
    EXPECT_EQ(find(labels, "COR")->x, 28);
    EXPECT_EQ(find(labels, "R")->x, 30);
}

TEST_F(ViewDrawingTest, TextLabelsInShownTiles)
{
    std::vector<gy::TextLabel> labels = {
        {1, 5, 6, 0, 10, 12, "one"},      // tile 1
        {5, 5, 6, 0, 10, 12, "hidden"},   // beyond a 2 x 2 layout
        {2, 3, 4, 20, 8, 9, "volume"},    // bottom-left tile of a volume
        {gy::kVolumeLabelDepthTile, 3, 4, 20, 8, 9, "deep"},  // a volume's tile with a depth
    };
    auto placed = gy::PlaceTextLabels(labels, 2, 2, 2, 64, 32, false, 0.0f);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].text, "one");
    EXPECT_EQ(placed[0].x, 2 * (64 + 5));
    EXPECT_EQ(placed[0].y, 12);
    EXPECT_EQ(placed[0].endX, 2 * (64 + 10));
    EXPECT_EQ(placed[0].endY, 24);
    EXPECT_EQ(placed[1].y, 2 * (32 + 4));
    // A volume's label of the depth tile (top right) shows only while the
    // cursor is within 2 of its plane ("one" lies at 0, "deep" at 20); the
    // other planes' labels always.
    EXPECT_EQ(gy::kVolumeLabelDepthTile, 1);
    placed = gy::PlaceTextLabels(labels, 2, 2, 1, 40, 40, true, 21.9f);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].text, "volume");
    EXPECT_EQ(placed[1].text, "deep");
    placed = gy::PlaceTextLabels(labels, 2, 2, 1, 40, 40, true, 22.5f);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].text, "volume");
    EXPECT_EQ(gy::PlaceTextLabels(labels, 2, 2, 1, 40, 40, true, 1.5f).size(), 2u);  // "one" and "volume"
    // A layout of 65536 x 65536 tiles (more than an int counts) shows every label in its row 0.
    placed = gy::PlaceTextLabels(labels, 65536, 65536, 1, 40, 40, false, 0.0f);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[2].text, "volume");
    EXPECT_EQ(placed[2].x, 2 * 40 + 3);
}

namespace {

constexpr int kDrawingX = 128, kDrawingY = 128, kDrawingZ = 64;

std::string WriteVolume(const QTemporaryDir& dir)
{
    return viewtest::WriteVolumeFile(dir, "anatomy.vmr", kDrawingX, kDrawingY, kDrawingZ, [](int, int, int) { return 60; });
}


// A volume document's layout, cursor and a t map of 25 degrees of freedom
// over the whole volume, both signs shown with the colour bar.
void GiveTMap(CGyroluxDoc& doc)
{
    doc.m_nZoomLevel = 1;
    doc.m_nLayoutColumns = doc.m_nLayoutRows = 2;
    doc.m_fCursorX = doc.m_fCursorY = 64;
    doc.m_fCursorZ = 32;
    doc.m_nMapXStart = doc.m_nMapYStart = doc.m_nMapZStart = 0;
    doc.m_nMapXEnd = kDrawingX - 1;
    doc.m_nMapYEnd = kDrawingY - 1;
    doc.m_nMapZEnd = kDrawingZ - 1;
    if (!doc.m_pMap3D)
        doc.m_pMap3D = GyAlloc<float>(static_cast<std::size_t>(kDrawingX) * kDrawingY * kDrawingZ);
    doc.m_nMaps = 1;
    doc.m_nMapType = 1;
    doc.m_nMapDF1 = 25;
    doc.m_nMapDF2 = 0;
    doc.m_bShowPositive = doc.m_bShowNegative = 1;
    doc.m_bShowColorBar = 1;
}

using viewtest::TextPixels;

}  // namespace

// A volume with a t map shows the legend: its texts, the p value among them,
// are in the buffer and on the window.
TEST_F(ViewDrawingTest, VolumeWithTMapShowsLegendWithPValue)
{
    QTemporaryDir dir;
    const std::string path = WriteVolume(dir);
    MessageRecorder messages;
    auto* doc = new CGyroluxDoc;
    doc->m_bAutoDelete = false;
    {
        CGyroluxView view;
        view.SetDocument(doc);
        doc->AddView(&view);
        ASSERT_TRUE(doc->OnOpenDocument(path));
        GiveTMap(*doc);
        // Only the legend is checked: no cross, letters or grooves over its texts.
        doc->m_bShowCross = 0;
        doc->m_bShowRefLabels = 0;
        doc->m_bShowBorder = 0;
        view.resize(300, 300);
        view.show();
        ASSERT_TRUE(WaitForExposed(&view));
        doc->ApplyMapThresholds(2.0f, 8.0f);
        view.RebuildDisplayBuffer();
        view.RenderBuffer();
        view.OnDraw(nullptr);

        CDIB* buffer = view.GetBuffer();
        ASSERT_NE(buffer, nullptr);
        const int R = buffer->GetWidth(), H = buffer->GetHeight();
        ASSERT_EQ(R, 256);
        ASSERT_EQ(H, 256);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(14);
        font.setWeight(QFont::Bold);
        const QFontMetrics metrics(font);
        const std::vector<gy::LegendText> legend = gy::VolumeMapLegend(
            [&] {
                gy::MapLegendInput in;
                in.mapType = 1;
                in.df1 = 25;
                in.thresholdMin = doc->m_fMapThresholdMin;
                in.thresholdMax = doc->m_fMapThresholdMax;
                return in;
            }(),
            1);
        bool sawP = false;
        QPoint pAt;
        const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        const auto& stamped = view.LegendFontTexts();
        ASSERT_EQ(stamped.size(), legend.size());
        for (std::size_t i = 0; i < legend.size(); ++i) {
            const gy::LegendText& t = legend[i];
            SCOPED_TRACE(t.text);
            ASSERT_EQ(stamped[i].text, t.text);
            if (t.text.rfind("p < ", 0) == 0) {
                sawP = true;
                EXPECT_EQ(t.text, "p < 0.056476");
                pAt = QPoint(stamped[i].x, stamped[i].y);
            }
            // Each text stands in its column; a text whose ink would meet
            // the one above it in the machine's font stands lower, no further
            // than a line (SeparateLegendTexts).
            EXPECT_EQ(stamped[i].x, t.X(R, metrics.horizontalAdvance(QString::fromStdString(t.text))));
            EXPECT_GE(stamped[i].y, t.y);
            EXPECT_LE(stamped[i].y, t.y + metrics.height());
            const auto pixels = TextPixels(R, H, stamped[i].x, stamped[i].y, t.text, font);
            ASSERT_FALSE(pixels.empty());
            for (const QPoint& p : pixels) {
                ASSERT_EQ(*buffer->GetPixelAddress(p.x(), p.y()), 246) << p.x() << "," << p.y();
                ASSERT_EQ(shot.pixel(static_cast<int>(p.x() * dpr), static_cast<int>(p.y() * dpr)), qRgb(255, 255, 255));
            }
        }
        EXPECT_TRUE(sawP);

        // Any enlarged quadrant suppresses the legend (the buffer still reaches the window).
        view.m_bZoomQuadrant2 = 1;
        view.RenderBuffer();
        view.OnDraw(nullptr);
        const auto pPixels = TextPixels(R, H, pAt.x(), pAt.y(), "p < 0.056476", font);
        int white = 0;
        for (const QPoint& p : pPixels)
            white += *buffer->GetPixelAddress(p.x(), p.y()) == 246;
        EXPECT_LT(white, static_cast<int>(pPixels.size()));
        view.m_bZoomQuadrant2 = 0;
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    }
    delete doc;
}

// A volume opened into a new document and drawn with the document's defaults
// shows the red cursor cross at the cursor, the grooves between its quadrants
// and the document's text labels with their yellow lines.
TEST_F(ViewDrawingTest, NewVolumeDocumentShowsCrossGroovesAndLabelsByDefault)
{
    QTemporaryDir dir;
    const std::string path = WriteVolume(dir);
    MessageRecorder messages;
    const int savedArrangement = g_bTarvixArrangement;
    g_bTarvixArrangement = 0;
    auto* doc = new CGyroluxDoc;
    doc->m_bAutoDelete = false;
    EXPECT_EQ(doc->m_bShowCross, 1);
    EXPECT_EQ(doc->m_bShowSliceLines, 1);
    EXPECT_EQ(doc->m_bShowRefLabels, 1);
    EXPECT_EQ(doc->m_nCrossLength, 256);
    EXPECT_EQ(doc->m_nCrossGap, 10);
    EXPECT_EQ(doc->m_bShowBorder, 1);
    {
        CGyroluxView view;
        view.SetDocument(doc);
        doc->AddView(&view);
        ASSERT_TRUE(doc->OnOpenDocument(path));
        EXPECT_EQ(doc->m_fCursorX, 64.0f);
        EXPECT_EQ(doc->m_fCursorY, 64.0f);
        EXPECT_EQ(doc->m_fCursorZ, 32.0f);
        doc->m_nZoomLevel = 1;
        // One label in the top-right quadrant: text point (20, 100), seed
        // (100, 100), placed at the cursor's x (the plane it is shown on).
        doc->m_nTextLabels = 1;
        doc->m_astrTextLabels = {"L"};
        doc->m_anTextLabelPoints = {1, 20, 100, 64, 100, 100, 64};
        view.resize(300, 300);
        view.show();
        ASSERT_TRUE(WaitForExposed(&view));
        view.RebuildDisplayBuffer();
        view.RenderBuffer();
        view.OnDraw(nullptr);

        CDIB* buffer = view.GetBuffer();
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->GetWidth(), 256);
        ASSERT_EQ(buffer->GetHeight(), 256);
        const std::uint8_t red = gy::NearestColorIndex(*buffer, 255, 0, 0);
        const QRgb redColour = ColorAt(*buffer, 64, 64);
        EXPECT_GE(qRed(redColour), 250);
        EXPECT_LE(qBlue(redColour), 5);
        EXPECT_LT(qGreen(redColour), 100);
        // The cross of the first quadrant: centre, arms beyond the gap of 10.
        EXPECT_EQ(At(*buffer, 64, 64), red);
        EXPECT_EQ(At(*buffer, 50, 64), red);
        EXPECT_EQ(At(*buffer, 64, 80), red);
        EXPECT_NE(At(*buffer, 60, 64), red);  // inside the gap
        // The second quadrant's cross (x = W + c + z = 128 + 32 + 32).
        EXPECT_EQ(At(*buffer, 192, 50), red);

        // The grooves at y = 127 and x = 127: light, white, mid, mid, dark, black.
        const QRgb groove[6] = {qRgb(223, 223, 223), qRgb(255, 255, 255), qRgb(192, 192, 192),
                                qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(0, 0, 0)};
        auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 1;
        };
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(near(ColorAt(*buffer, 100, 126 + i), groove[i])) << "row " << 126 + i;
            EXPECT_TRUE(near(ColorAt(*buffer, 126 + i, 100), groove[i])) << "column " << 126 + i;
        }

        // The label's line from (128 + 20, 100) to (128 + 100, 100) in yellow.
        const std::uint8_t yellow = gy::NearestColorIndex(*buffer, doc->m_crLabelPenColor);
        EXPECT_EQ(At(*buffer, 210, 100), yellow);
        EXPECT_EQ(ColorAt(*buffer, 210, 100), qRgb(255, 255, 0));

        // Switched off, neither cross nor grooves are drawn.
        doc->m_bShowCross = 0;
        doc->m_bShowBorder = 0;
        view.RenderBuffer();
        view.OnDraw(nullptr);
        EXPECT_NE(At(*buffer, 50, 64), red);
        EXPECT_FALSE(near(ColorAt(*buffer, 100, 127), groove[1]));
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    }
    delete doc;
    g_bTarvixArrangement = savedArrangement;
}

// The texts stamped in the legend font (the map legend and the orientation
// letters) of a volume with a t map, stamped each alone in the same font: no
// pixel belongs to two of them, and no letter lies on the colour bar. A
// volume of 128 voxels puts its transversal plane's title and right letter
// beside the legend's middle values, and "-4.00" and "8.00" stand 16 rows
// apart, less than a bold 14-pixel line.
TEST_F(ViewDrawingTest, LegendTextsAndLettersDoNotOverlap)
{
    QTemporaryDir dir;
    const std::string path = WriteVolume(dir);
    MessageRecorder messages;
    auto* doc = new CGyroluxDoc;
    doc->m_bAutoDelete = false;
    for (const float threshold : {4.0f, 0.0f}) {
        SCOPED_TRACE(threshold);
        CGyroluxView view;
        view.SetDocument(doc);
        doc->AddView(&view);
        if (doc->m_nDimX == 0) {
            ASSERT_TRUE(doc->OnOpenDocument(path));
        }
        GiveTMap(*doc);
        doc->m_bShowRefLabels = 1;
        doc->ApplyMapThresholds(threshold, 8.0f);
        view.RebuildDisplayBuffer();
        view.RenderBuffer();
        view.OnDraw(nullptr);
        doc->RemoveView(&view);

        const CDIB* buffer = view.GetBuffer();
        ASSERT_NE(buffer, nullptr);
        const int R = buffer->GetWidth(), H = buffer->GetHeight();
        const QFont font = CGyroluxView::LegendFont();
        const auto& texts = view.LegendFontTexts();
        ASSERT_GE(texts.size(), 8u);
        std::map<std::pair<int, int>, std::string> owner;
        const gy::PixelBox bar = gy::VolumeColourBarBox(R, true);
        for (const auto& t : texts) {
            EXPECT_NE(t.text, "-0.00");
            for (const QPoint& p : TextPixels(R, H, t.x, t.y, t.text, font)) {
                const auto [it, fresh] = owner.emplace(std::make_pair(p.x(), p.y()), t.text);
                EXPECT_TRUE(fresh) << "\"" << t.text << "\" and \"" << it->second << "\" share the pixel " << p.x()
                                   << "," << p.y();
                if (!fresh)
                    break;
                const bool onBar = p.x() >= bar.left && p.x() < bar.right && p.y() >= bar.top && p.y() < bar.bottom;
                EXPECT_FALSE(onBar && t.text.size() == 1) << "the letter " << t.text << " on the colour bar";
            }
        }
    }
    delete doc;
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
}
