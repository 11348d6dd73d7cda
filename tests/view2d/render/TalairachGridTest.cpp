// The Talairach grid laid out in buffer pixels from the document's landmarks,
// and the surface patch outlines drawn into the planes.
#include "view2d/render/TalairachGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The document's default landmarks: AC 128, 128, 128; PC first 151; AP 58;
// PP 230; SP second 54; IP 170; LP third 196; RP 60.
gy::TalairachGridInput DefaultInput(bool full = true)
{
    gy::TalairachGridInput in;
    const int l[8][3] = {{128, 128, 128}, {151, 128, 128}, {58, 128, 128},  {230, 128, 128},
                         {128, 54, 128},  {128, 170, 128}, {128, 128, 196}, {128, 128, 60}};
    std::copy(&l[0][0], &l[0][0] + 24, &in.landmarks[0][0]);
    in.full = full;
    in.dimX = in.dimY = in.dimZ = 256;
    in.tarvixArrangement = true;
    in.textHeight = 16;
    in.smallAWidth = 8;
    return in;
}

using Line = std::tuple<int, int, int, int, int>;  // x1, y1, x2, y2, width

std::vector<Line> Lines(const std::vector<gy::GridStroke>& strokes)
{
    std::vector<Line> out;
    for (const gy::GridStroke& s : strokes)
        if (!s.IsText())
            out.emplace_back(s.x1, s.y1, s.x2, s.y2, s.width);
    return out;
}

bool HasLine(const std::vector<gy::GridStroke>& strokes, Line l)
{
    const std::vector<Line> lines = Lines(strokes);
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

const gy::GridStroke* Text(const std::vector<gy::GridStroke>& strokes, const std::string& text, int nth = 0)
{
    for (const gy::GridStroke& s : strokes)
        if (s.text == text && nth-- == 0)
            return &s;
    return nullptr;
}

// Horizontal 1-pixel lines of the sagittal plane (x from AP to PP), by their y.
std::vector<int> SagittalRows(const std::vector<gy::GridStroke>& strokes)
{
    std::vector<int> ys;
    for (const auto& [x1, y1, x2, y2, w] : Lines(strokes))
        if (w == 1 && y1 == y2 && x1 == 58 && x2 == 230)
            ys.push_back(y1);
    return ys;
}

std::vector<int> SagittalColumns(const std::vector<gy::GridStroke>& strokes)
{
    std::vector<int> xs;
    for (const auto& [x1, y1, x2, y2, w] : Lines(strokes))
        if (w == 1 && x1 == x2 && y1 == 54 && y2 == 170 && x1 < 256)  // not the coronal plane
            xs.push_back(x1);
    return xs;
}

TEST(TalairachGrid, SagittalSubdivisionsFollowTheLandmarks)
{
    // Why: rows "1".."8" are (AC - SP) / 8 = 9.25 pixels high, "9".."12" (IP - AC) / 4 = 10.5;
    // columns "A".."D" 17.5, "E" 23, "F".."I" 19.75 wide; positions are truncated.
    const auto strokes = gy::BuildTalairachGrid(DefaultInput());
    EXPECT_EQ(SagittalRows(strokes), (std::vector<int>{63, 72, 81, 91, 100, 109, 118, 138, 149, 159}));
    EXPECT_EQ(SagittalColumns(strokes), (std::vector<int>{75, 93, 110, 170, 190, 210}));
    // The frame: the AC line, the box and the verticals through AC and PC, 2 pixels wide.
    EXPECT_TRUE(HasLine(strokes, {58, 128, 230, 128, 2}));
    EXPECT_TRUE(HasLine(strokes, {58, 54, 230, 54, 2}));
    EXPECT_TRUE(HasLine(strokes, {230, 170, 58, 170, 2}));
    EXPECT_TRUE(HasLine(strokes, {128, 170, 128, 54, 2}));
    EXPECT_TRUE(HasLine(strokes, {151, 170, 151, 54, 2}));
}

TEST(TalairachGrid, LabelsArePlacedAsTheTableSays)
{
    // Why: row labels right of PP, centred by half the text height; the letter
    // columns start at the middle of their column, above SP by h + o; small
    // letters are centred by half the width of "a".
    const auto strokes = gy::BuildTalairachGrid(DefaultInput());
    struct Case {
        std::string text;
        int nth, x, y;
    };
    const Case cases[] = {
        {"1", 0, 235, 50},            // 54 + 4.625 - 8
        {"8", 0, 235, 115},           // 54 + 7.5 x 9.25 - 8 = 115.375
        {"9", 0, 235, 125},           // PC.s 128 + 5.25 - 8
        {"12", 0, 235, 156},          // 128 + 3.5 x 10.5 - 8 = 156.75
        {"A", 0, 66, 37},             // 58 + 8.75; 54 - 16 - 1
        {"E", 0, 139, 37},            // 128 + 11.5
        {"I", 0, 220, 37},            // 151 + 3.5 x 19.75 = 220.125
        {"d", 0, 256 + 64, 256 + 41},  // transversal: Q + 60 + 8.5 - 4; Q + 58 - 16 - 1
        {"A", 1, 256 + 201, 256 + 58},  // Q + LP + 5; Q + 58 + 8.75 - 8
        {"d", 2, 256 + 64, 37},       // coronal: x from Q, y not shifted
        {"1", 1, 256 + 201, 50},
    };
    for (const Case& c : cases) {
        const gy::GridStroke* s = Text(strokes, c.text, c.nth);
        ASSERT_NE(s, nullptr) << c.text << " #" << c.nth;
        EXPECT_EQ(s->x1, c.x) << c.text << " #" << c.nth;
        EXPECT_EQ(s->y1, c.y) << c.text << " #" << c.nth;
    }
}

TEST(TalairachGrid, PartialGridIsTheFramesAlone)
{
    // Why: with only "Display partial grid" each plane shows its frame and the
    // lines through AC (and PC in the sagittal and transversal planes), no labels.
    const auto strokes = gy::BuildTalairachGrid(DefaultInput(false));
    for (const gy::GridStroke& s : strokes) {
        EXPECT_FALSE(s.IsText()) << s.text;
        EXPECT_EQ(s.width, 2);
    }
    EXPECT_EQ(strokes.size(), 7u + 7u + 6u);  // sagittal, transversal, coronal
    EXPECT_TRUE(HasLine(strokes, {256 + 196, 256 + 151, 256 + 60, 256 + 151, 2}));  // transversal PC line
    EXPECT_TRUE(HasLine(strokes, {256 + 196, 128, 256 + 60, 128, 2}));              // coronal AC line
}

TEST(TalairachGrid, TransversalGridNeedsTheArrangement)
{
    // Why: without the arrangement that shows the transversal plane at the
    // bottom right no transversal grid is drawn, also when it is enlarged.
    gy::TalairachGridInput in = DefaultInput();
    in.tarvixArrangement = false;
    for (const gy::GridStroke& s : gy::BuildTalairachGrid(in))
        EXPECT_FALSE(s.y1 >= 256 && s.y2 >= 256) << s.text;
    in.enlargedQuadrant = 3;
    EXPECT_TRUE(gy::BuildTalairachGrid(in).empty());
}

TEST(TalairachGrid, EnlargedSagittalIsDrawnAloneAtTwiceTheZoom)
{
    // Why: the enlarged quadrant fills the buffer at twice the layout zoom: at
    // layout zoom 2 the grid uses zoom 4 and character height 26.
    gy::TalairachGridInput in = DefaultInput();
    in.layoutZoom = 2;
    in.enlargedQuadrant = 1;
    EXPECT_EQ(gy::TalairachGridZoom(2, 1), 4);
    EXPECT_EQ(gy::TalairachGridCharHeight(4), 26);
    const auto strokes = gy::BuildTalairachGrid(in);
    EXPECT_TRUE(HasLine(strokes, {4 * 58, 4 * 128, 4 * 230, 4 * 128, 2}));
    EXPECT_TRUE(HasLine(strokes, {4 * 128, 4 * 170, 4 * 128, 4 * 54, 2}));
    EXPECT_EQ(Text(strokes, "d"), nullptr);  // no transversal or coronal grid
    EXPECT_EQ(Text(strokes, "A", 1), nullptr);
    ASSERT_NE(Text(strokes, "1"), nullptr);
    EXPECT_EQ(Text(strokes, "1")->x1, 4 * 230 + 5);
}

TEST(TalairachGrid, CharacterHeightsByZoom)
{
    EXPECT_EQ(gy::TalairachGridCharHeight(1), 14);
    EXPECT_EQ(gy::TalairachGridCharHeight(2), 18);
    EXPECT_EQ(gy::TalairachGridCharHeight(3), 22);
    EXPECT_EQ(gy::TalairachGridCharHeight(7), 26);
    EXPECT_EQ(gy::TalairachGridZoom(3, 0), 3);
    EXPECT_EQ(gy::TalairachGridZoom(0, 0), 1);
}

TEST(TalairachGrid, ShortThirdAxisKeepsTheRendererMargin)
{
    // Why: the renderer centres a third axis shorter than the quadrant; the
    // grid's third coordinates take the same margin so its lines stay on the landmarks.
    gy::TalairachGridInput in = DefaultInput(false);
    in.dimZ = 200;  // margin 28
    const auto strokes = gy::BuildTalairachGrid(in);
    EXPECT_TRUE(HasLine(strokes, {256 + 196 + 28, 128, 256 + 60 + 28, 128, 2}));
    EXPECT_TRUE(HasLine(strokes, {58, 128, 230, 128, 2}));  // the sagittal plane has no margin
}

// ---- patch outlines --------------------------------------------------------------------

struct GridPicture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(80 * 80, 0);
    gy::PixelTarget target{pixels.data(), 80, 80, 80};
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * 80 + x]; }
    int Count(std::uint8_t v) const { return static_cast<int>(std::count(pixels.begin(), pixels.end(), v)); }
};

gy::VolumeRenderInput Layout(bool tarvix)
{
    gy::VolumeRenderInput in;
    in.dimX = 40;
    in.dimY = 30;
    in.dimZ = 20;  // quadrant 40, margin 10
    in.cursorX = 20;
    in.cursorY = 15;
    in.cursorZ = 10;
    in.tarvixArrangement = tarvix;
    return in;
}

// A 5 x 5 square of points in the sagittal plane z = 10 around (x, y), plus a point elsewhere.
std::vector<std::uint32_t> Square(int x, int y)
{
    std::vector<std::uint32_t> p;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            p.insert(p.end(), {static_cast<std::uint32_t>(x + i), static_cast<std::uint32_t>(y + j), 10u});
    p.insert(p.end(), {5u, 5u, 3u});  // another sagittal slice
    return p;
}

TEST(PatchOutlines, OutlineModeDrawsOnlyTheBorder)
{
    // Why: in outline mode a point whose four neighbours are all marked is not
    // drawn, so each patch shows as its border.
    gy::SurfacePatchSet set;
    set.patches = {Square(10, 10)};
    std::vector<std::uint8_t> mask;
    GridPicture p;
    gy::DrawPatchOutlines(1, p.target, mask, set, Layout(false));
    EXPECT_EQ(p.Count(236), 16);
    EXPECT_EQ(p.At(8, 8), 236);
    EXPECT_EQ(p.At(10, 10), 0);  // interior
    EXPECT_EQ(p.At(9, 9), 0);
    EXPECT_EQ(p.At(5, 5), 0);  // not in the plane

    set.outline = false;
    GridPicture filled;
    gy::DrawPatchOutlines(1, filled.target, mask, set, Layout(false));
    EXPECT_EQ(filled.Count(236), 25);
}

TEST(PatchOutlines, ColoursOffsetsAndPlanes)
{
    // Why: patch p takes index 236 + p below 10, white from 10 on; a point's
    // voxel is its coordinate plus the mesh offset plus 0.5, truncated; each
    // plane is found where the renderer shows it.
    gy::SurfacePatchSet set;
    set.outline = false;
    set.offset[0] = 0.6f;   // 3 + 0.6 + 0.5 -> 4
    set.offset[1] = -0.4f;  // 6 - 0.4 + 0.5 -> 6
    set.patches.resize(11);
    set.patches[2] = {3u, 6u, 10u};   // sagittal (z = 10): (4, 6)
    set.patches[10] = {19u, 7u, 4u};  // coronal (x = 20 after the offset): column 40 + 10 + 4, row 7
    set.patches[0] = {33u, 15u, 2u};  // transversal (y = 15)
    std::vector<std::uint8_t> mask;
    GridPicture p;
    for (int plane = 1; plane <= 3; ++plane)
        gy::DrawPatchOutlines(plane, p.target, mask, set, Layout(false));
    EXPECT_EQ(p.At(4, 6), 238);
    EXPECT_EQ(p.At(54, 7), 255);
    // Without the arrangement plane 3 lies bottom-left, the third index mirrored: row 40 + 39 - 10 - 2.
    EXPECT_EQ(p.At(34, 67), 236);  // first index 33 + 0.6 + 0.5 -> 34

    GridPicture t;
    for (int plane = 1; plane <= 3; ++plane)
        gy::DrawPatchOutlines(plane, t.target, mask, set, Layout(true));
    // With it plane 3 lies bottom-right: column 40 + 10 + 2, row 40 + 34.
    EXPECT_EQ(t.At(52, 74), 236);
}

TEST(PatchOutlines, PointsOutsideTheVolumeOrPictureAreSkipped)
{
    // Why: patch points come from another window; none may write outside the picture.
    gy::SurfacePatchSet set;
    set.outline = true;
    set.offset[0] = -100.0f;
    set.patches = {{0u, 0u, 10u, 4000000000u, 3u, 10u, 39u, 29u, 10u}};
    std::vector<std::uint8_t> mask;
    GridPicture p;
    gy::DrawPatchOutlines(1, p.target, mask, set, Layout(false));
    EXPECT_EQ(p.Count(236), 0);
    set.offset[0] = 0.0f;
    gy::DrawPatchOutlines(1, p.target, mask, set, Layout(false));
    EXPECT_EQ(p.At(0, 0), 236);   // a point at the edge counts its outside neighbours as unmarked
    EXPECT_EQ(p.At(39, 29), 236);
    EXPECT_EQ(p.Count(236), 2);
}

// The voxels of a ball of radius r about the origin (offsets whose squared
// length is below r²), as the surface window lists them.
std::vector<std::int32_t> TgtBall(int r, int x, int y, int z)
{
    std::vector<std::int32_t> v;
    for (int dz = -r; dz <= r; ++dz)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy + dz * dz < r * r)
                    v.insert(v.end(), {x + dx, y + dy, z + dz});
    return v;
}

TEST(DipoleBalls, FilledOrOutlinedAtTheMeshCentreInEachPlane)
{
    // Why: the triples are relative to the mesh centre (negative ones too); a
    // ball of radius 3 cuts each plane through its centre in a 5 x 5 square,
    // drawn whole when filled and as its 16 border voxels as an outline, in
    // the dipole's negative map colour.
    gy::DipoleBallSet set;
    set.offset[0] = 20.0f;
    set.offset[1] = 15.0f;
    set.offset[2] = 10.0f;
    set.balls = {TgtBall(3, 0, 0, 0), TgtBall(1, -15, -10, 0)};
    std::vector<std::uint8_t> mask;
    GridPicture filled;
    for (int plane = 1; plane <= 3; ++plane)
        gy::DrawDipoleBalls(plane, filled.target, mask, set, Layout(true));
    EXPECT_EQ(filled.Count(236), 3 * 25);
    EXPECT_EQ(filled.At(20, 15), 236);           // sagittal: (x, y)
    EXPECT_EQ(filled.At(40 + 10 + 10, 15), 236);  // coronal: margin + z, y
    EXPECT_EQ(filled.At(40 + 10 + 10, 40 + 20), 236);  // transversal with the arrangement: margin + z, x
    EXPECT_EQ(filled.Count(237), 1);              // the second dipole's single voxel at (5, 5, 10)
    EXPECT_EQ(filled.At(5, 5), 237);

    set.filled = false;
    GridPicture outline;
    gy::DrawDipoleBalls(1, outline.target, mask, set, Layout(true));
    EXPECT_EQ(outline.Count(236), 16);
    EXPECT_EQ(outline.At(20, 15), 0);
    EXPECT_EQ(outline.At(18, 13), 236);

    set.offset[0] = -100.0f;  // the whole ball outside the volume
    GridPicture none;
    gy::DrawDipoleBalls(1, none.target, mask, set, Layout(true));
    EXPECT_EQ(none.Count(236) + none.Count(237), 0);
}

}  // namespace
