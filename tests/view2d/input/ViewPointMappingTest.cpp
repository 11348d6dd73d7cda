// The point -> tile, pixel and voxel mapping of the 2D view, checked against
// the renderers' own pictures: every buffer pixel that the mapping assigns to
// an image pixel or voxel must show exactly that pixel's or voxel's value, for
// each document kind, layout, zoom, enlarged quadrant and scroll position.
#include "view2d/input/ViewPointMapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/DIB.h"
#include "view2d/render/RenderTiles.h"
#include "view2d/render/VMRSliceRenderer.h"

namespace {

// ---- tiles --------------------------------------------------------------------------

// Slice s of a 5 x 4 stack: every pixel of every slice a different index.
constexpr int kTileW = 5, kTileH = 4, kStackSlices = 6;
int StackValue(int s, int x, int y) { return 10 + x + kTileW * y + kTileW * kTileH * s; }

struct TileCase {
    const char* name;
    int columns, rows, zoom, imageIndex;
    int scrollX, scrollY;  // the window's scroll position
};

TEST(ViewPointMapping, SliceStackTilesShowThePixelTheMappingNames)
{
    // Why: the readout, the labels and the rubber band must name the pixel the user sees under the pointer.
    std::vector<CDIB> slices(kStackSlices);
    const CDIB* table[256] = {};
    for (int s = 0; s < kStackSlices; ++s) {
        ASSERT_EQ(slices[s].CreateImage(kTileW, kTileH), 1);
        for (int y = 0; y < kTileH; ++y)
            for (int x = 0; x < kTileW; ++x)
                *slices[s].GetPixelAddress(x, y) = static_cast<std::uint8_t>(StackValue(s, x, y));
        table[s] = &slices[s];
    }
    const TileCase cases[] = {
        {"1x1 zoom 1", 1, 1, 1, 0, 0, 0},       {"3x2 zoom 1", 3, 2, 1, 0, 0, 0},
        {"3x2 zoom 2 from image 2", 3, 2, 2, 2, 0, 0}, {"2x3 zoom 3 wraps", 2, 3, 3, 4, 0, 0},
        {"4x2 zoom 2 scrolled", 4, 2, 2, 1, 7, 3},    {"3x3 zoom 1 more tiles than images", 3, 3, 1, 0, 2, 5},
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDIB buffer;
        ASSERT_EQ(buffer.CreateImage(c.columns * kTileW * c.zoom, c.rows * kTileH * c.zoom), 1);
        buffer.Fill(0);
        SliceTileScene scene;
        scene.layoutColumns = c.columns;
        scene.layoutRows = c.rows;
        scene.zoom = c.zoom;
        scene.dimX = kTileW;
        scene.dimY = kTileH;
        scene.imageIndex = c.imageIndex;
        scene.imageCount = kStackSlices;
        scene.sliceImages = table;
        RenderSliceTileScene(buffer, scene);

        gy::TileGeometry g;
        g.kind = gy::ViewKind::SliceStack;
        g.zoom = c.zoom;
        g.columns = c.columns;
        g.rows = c.rows;
        g.imageWidth = kTileW;
        g.imageHeight = kTileH;
        g.imageIndex = c.imageIndex;
        g.imageCount = kStackSlices;
        // Window points that land on the buffer once the scroll position is added.
        for (int cy = -c.scrollY; cy + c.scrollY < buffer.GetHeight(); ++cy) {
            for (int cx = -c.scrollX; cx + c.scrollX < buffer.GetWidth(); ++cx) {
                const gy::LogicalPoint p = gy::ClientToLogical(cx, cy, c.scrollX, c.scrollY);
                const gy::TileHit hit = gy::MapTilePoint(g, p.x, p.y);
                ASSERT_TRUE(hit.inLayout) << p.x << "," << p.y;
                const int shown = *buffer.GetPixelAddress(p.x, p.y);
                if (!hit.hasImage) {
                    ASSERT_EQ(shown, 0) << "a tile without image at " << p.x << "," << p.y;
                    continue;
                }
                ASSERT_EQ(shown, StackValue(hit.image, hit.column, hit.row)) << "at " << p.x << "," << p.y;
            }
        }
        // Beyond the layout's columns and rows nothing is hit.
        EXPECT_FALSE(gy::MapTilePoint(g, buffer.GetWidth(), 0).inLayout);
        EXPECT_FALSE(gy::MapTilePoint(g, 0, buffer.GetHeight()).inLayout);
        EXPECT_FALSE(gy::MapTilePoint(g, -1, 0).inLayout);
    }
}

TEST(ViewPointMapping, FunctionalTilesNameSliceAndVolume)
{
    // Why: tile n shows image imageIndex + n: slice (imageIndex + n) mod slices, volume (imageIndex + n) / slices.
    gy::TileGeometry g;
    g.kind = gy::ViewKind::Functional;
    g.zoom = 2;
    g.columns = 4;
    g.rows = 3;
    g.imageWidth = 64;
    g.imageHeight = 48;  // non-square images: tiles of 128 x 96
    g.slices = 5;
    g.imageIndex = 7;
    g.imageCount = 5 * 20;
    struct Row {
        int x, y;
        int tile, slice, volume, column, row;
    } rows[] = {
        {0, 0, 0, 2, 1, 0, 0},                 // image 7
        {127, 95, 0, 2, 1, 63, 47},            // last pixel of tile 0
        {128, 0, 1, 3, 1, 0, 0},               // image 8
        {3 * 128 + 21, 96 + 33, 7, 4, 2, 10, 16},  // image 14
        {130, 2 * 96 + 2, 9, 1, 3, 1, 1},      // image 16
    };
    for (const Row& r : rows) {
        const gy::TileHit hit = gy::MapTilePoint(g, r.x, r.y);
        EXPECT_TRUE(hit.inLayout);
        EXPECT_TRUE(hit.hasImage);
        EXPECT_EQ(hit.tile, r.tile) << r.x << "," << r.y;
        EXPECT_EQ(hit.image, r.slice) << r.x << "," << r.y;
        EXPECT_EQ(hit.volume, r.volume) << r.x << "," << r.y;
        EXPECT_EQ(hit.column, r.column) << r.x << "," << r.y;
        EXPECT_EQ(hit.row, r.row) << r.x << "," << r.y;
    }
    // Over the slice stack only the slices have tiles: tile 5 of a 4 x 3 layout shows none.
    g.imageIndex = 0;
    g.imageCount = 5;
    EXPECT_TRUE(gy::MapTilePoint(g, 0, 96).hasImage);        // tile 4
    EXPECT_FALSE(gy::MapTilePoint(g, 128, 96).hasImage);     // tile 5
    EXPECT_FALSE(gy::MapTilePoint(g, 4 * 128, 0).inLayout);  // column 4 of a 4-column layout
}

TEST(ViewPointMapping, SingleImagesAndBitmapsHaveOneTile)
{
    // Why: images and bitmaps fill one tile; points in the tiles beyond it show no image.
    for (gy::ViewKind kind : {gy::ViewKind::SingleImage, gy::ViewKind::Bitmap}) {
        gy::TileGeometry g;
        g.kind = kind;
        g.zoom = 3;
        g.imageWidth = 20;
        g.imageHeight = 10;
        g.imageCount = 1;
        const gy::TileHit hit = gy::MapTilePoint(g, 3 * 7 + 2, 3 * 9);
        EXPECT_TRUE(hit.inLayout && hit.hasImage);
        EXPECT_EQ(hit.image, 0);
        EXPECT_EQ(hit.column, 7);
        EXPECT_EQ(hit.row, 9);
        EXPECT_FALSE(gy::MapTilePoint(g, 60, 0).inLayout);
    }
    EXPECT_EQ(gy::ViewKindOfDataType(".ima"), gy::ViewKind::SingleImage);
    EXPECT_EQ(gy::ViewKindOfDataType(".slc"), gy::ViewKind::SingleImage);
    EXPECT_EQ(gy::ViewKindOfDataType(".dib"), gy::ViewKind::Bitmap);
    EXPECT_EQ(gy::ViewKindOfDataType(".vmr"), gy::ViewKind::Volume);
    EXPECT_EQ(gy::ViewKindOfDataType(".VMR"), gy::ViewKind::Unknown);
}

// ---- volumes ------------------------------------------------------------------------

// A 6 x 5 x 4 volume whose every voxel has its own palette index; quadrant side 6, z offset 1.
constexpr int kX = 6, kY = 5, kZ = 4;
int VoxelValue(int x, int y, int z) { return 10 + x + kX * y + kX * kY * z; }

struct VolumeCase {
    const char* name;
    bool tarvix;
    int zoom;
    int enlarged;  // quadrant flag
    int scrollX, scrollY;
};

TEST(ViewPointMapping, VolumeQuadrantsShowTheVoxelTheMappingNames)
{
    // Why: the cursor, the brush, the readout and the right button must act on the voxel shown under the pointer.
    std::vector<std::uint8_t> volume(static_cast<std::size_t>(kX) * kY * kZ);
    for (int z = 0; z < kZ; ++z)
        for (int y = 0; y < kY; ++y)
            for (int x = 0; x < kX; ++x)
                volume[(static_cast<std::size_t>(z) * kY + y) * kX + x] =
                    static_cast<std::uint8_t>(VoxelValue(x, y, z));
    const VolumeCase cases[] = {
        {"zoom 1", false, 1, 0, 0, 0},          {"zoom 2", false, 2, 0, 0, 0},
        {"zoom 3 scrolled", false, 3, 0, 5, 9}, {"Tarvix zoom 1", true, 1, 0, 0, 0},
        {"Tarvix zoom 2", true, 2, 0, 3, 0},    {"sagittal enlarged", false, 1, 1, 0, 0},
        {"coronal enlarged zoom 2", false, 2, 2, 0, 0}, {"transversal enlarged", false, 1, 3, 0, 0},
        {"Tarvix transversal enlarged zoom 2", true, 2, 3, 4, 4},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int cursorX = 2, cursorY = 3, cursorZ = 1;
        gy::VolumeRenderInput in;
        in.volume = volume.data();
        in.dimX = kX;
        in.dimY = kY;
        in.dimZ = kZ;
        in.cursorX = cursorX;
        in.cursorY = cursorY;
        in.cursorZ = cursorZ;
        in.tarvixArrangement = c.tarvix;
        in.showColorBar = false;
        const int W = in.QuadrantSide();
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(2 * W) * 2 * W, 0);
        gy::PixelTarget source{picture.data(), 2 * W, 2 * W, 2 * W};
        gy::RenderVolumePlanes(in, source);
        const int side = 2 * W * c.zoom;
        std::vector<std::uint8_t> composed(static_cast<std::size_t>(side) * side, 0);
        gy::PixelTarget buffer{composed.data(), side, side, side};
        if (c.zoom == 1 && c.enlarged == 0)
            composed = picture;
        else
            gy::ComposeQuadrants(source, buffer, c.zoom, c.enlarged, W, c.tarvix);

        gy::VolumeGeometry g;
        g.dimX = kX;
        g.dimY = kY;
        g.dimZ = kZ;
        g.zoom = c.zoom;
        g.tarvixArrangement = c.tarvix;
        g.enlargedQuadrant = c.enlarged;
        g.bufferWidth = g.bufferHeight = side;
        int checked = 0;
        for (int cy = -c.scrollY; cy + c.scrollY < side; ++cy) {
            for (int cx = -c.scrollX; cx + c.scrollX < side; ++cx) {
                const gy::LogicalPoint p = gy::ClientToLogical(cx, cy, c.scrollX, c.scrollY);
                const gy::QuadrantHit hit = gy::MapVolumePoint(g, p.x, p.y);
                ASSERT_GE(hit.quadrant, 1);
                if (c.enlarged) {
                    ASSERT_EQ(hit.quadrant, c.enlarged);
                }
                gy::Voxel v;
                if (!gy::QuadrantVoxel(g, hit, cursorX, cursorY, cursorZ, &v))
                    continue;  // the fourth quadrant
                const int shown = composed[static_cast<std::size_t>(p.y) * side + p.x];
                // The z offset's margins and the rows beyond the second size are black; z was limited.
                const bool margin = !gy::InVolume(g, v) ||
                                    (hit.quadrant == 2 && (hit.column < 1 || hit.column >= 1 + kZ)) ||
                                    (hit.quadrant == 3 && !c.tarvix && (hit.row < 1 || hit.row >= 1 + kZ)) ||
                                    (hit.quadrant == 3 && c.tarvix && (hit.column < 1 || hit.column >= 1 + kZ));
                if (margin)
                    ASSERT_EQ(shown, 0) << "margin at " << p.x << "," << p.y;
                else
                    ASSERT_EQ(shown, VoxelValue(v.x, v.y, v.z))
                        << "quadrant " << hit.quadrant << " at " << p.x << "," << p.y << " voxel " << v.x << ","
                        << v.y << "," << v.z;
                ++checked;
            }
        }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(gy::MapVolumePoint(g, side, 0).quadrant, 0);
        EXPECT_EQ(gy::MapVolumePoint(g, 0, side).quadrant, 0);
    }
}

TEST(ViewPointMapping, QuadrantsAndTilesOfTheLayout)
{
    // Why: labels take the tile number; the fourth quadrant swaps sides with the arrangement.
    gy::VolumeGeometry g;
    g.dimX = 256;
    g.dimY = 256;
    g.dimZ = 180;  // z offset 38
    g.zoom = 1;
    struct Row {
        bool tarvix;
        int x, y;
        int quadrant, tile;
    } rows[] = {
        {false, 10, 10, 1, 0}, {false, 300, 10, 2, 1}, {false, 10, 300, 3, 2}, {false, 300, 300, 4, 3},
        {true, 10, 10, 1, 0},  {true, 300, 10, 2, 1},  {true, 10, 300, 4, 2},  {true, 300, 300, 3, 3},
    };
    for (const Row& r : rows) {
        g.tarvixArrangement = r.tarvix;
        const gy::QuadrantHit hit = gy::MapVolumePoint(g, r.x, r.y);
        EXPECT_EQ(hit.quadrant, r.quadrant) << r.x << "," << r.y << " tarvix " << r.tarvix;
        EXPECT_EQ(hit.tile, r.tile) << r.x << "," << r.y << " tarvix " << r.tarvix;
    }
    g.tarvixArrangement = false;
    // Coronal plane: z = column - c, limited to the depth.
    gy::Voxel v;
    ASSERT_TRUE(gy::QuadrantVoxel(g, gy::MapVolumePoint(g, 256 + 38 + 5, 7), 100, 50, 60, &v));
    EXPECT_EQ(v.x, 100);
    EXPECT_EQ(v.y, 7);
    EXPECT_EQ(v.z, 5);
    ASSERT_TRUE(gy::QuadrantVoxel(g, gy::MapVolumePoint(g, 256 + 3, 7), 100, 50, 60, &v));
    EXPECT_EQ(v.z, 0);
    ASSERT_TRUE(gy::QuadrantVoxel(g, gy::MapVolumePoint(g, 511, 7), 100, 50, 60, &v));
    EXPECT_EQ(v.z, 179);
    // Transversal plane: z upward, its first row the highest z.
    ASSERT_TRUE(gy::QuadrantVoxel(g, gy::MapVolumePoint(g, 40, 256 + 38), 100, 50, 60, &v));
    EXPECT_EQ(v.x, 40);
    EXPECT_EQ(v.y, 50);
    EXPECT_EQ(v.z, 179);
    ASSERT_TRUE(gy::QuadrantVoxel(g, gy::MapVolumePoint(g, 40, 256 + 38 + 179), 100, 50, 60, &v));
    EXPECT_EQ(v.z, 0);
    EXPECT_FALSE(gy::QuadrantVoxel(g, gy::MapVolumePoint(g, 300, 300), 100, 50, 60, &v));
}

TEST(ViewPointMapping, ClickSetsTheCursorInThePlaneLimitedToTheVolume)
{
    // Why: a click moves the two in-plane coordinates and keeps the third; a click in a margin stays in the volume.
    gy::VolumeGeometry g;
    g.dimX = 40;
    g.dimY = 30;
    g.dimZ = 20;  // side 40, z offset 10
    struct Row {
        const char* name;
        bool tarvix;
        int x, y;
        float cx, cy, cz;  // the cursor afterwards (from 20, 15, 10)
    } rows[] = {
        {"sagittal", false, 5, 7, 5, 7, 10},
        {"sagittal below the second size", false, 5, 35, 5, 29, 10},
        {"coronal", false, 40 + 10 + 3, 4, 20, 4, 3},
        {"coronal margin", false, 40 + 2, 4, 20, 4, 0},
        {"transversal", false, 6, 40 + 10 + 2, 6, 15, 17},
        {"Tarvix transversal", true, 40 + 10 + 3, 40 + 6, 6, 15, 3},
        {"fourth quadrant", false, 60, 60, 20, 15, 10},
    };
    for (const Row& r : rows) {
        g.tarvixArrangement = r.tarvix;
        float cx = 20, cy = 15, cz = 10;
        gy::CursorFromQuadrantPoint(g, gy::MapVolumePoint(g, r.x, r.y), cx, cy, cz);
        EXPECT_EQ(cx, r.cx) << r.name;
        EXPECT_EQ(cy, r.cy) << r.name;
        EXPECT_EQ(cz, r.cz) << r.name;
    }
}

TEST(ViewPointMapping, BrushPaintsItsBoxInsideTheVolume)
{
    // Why: the brush paints a cube of half-size size - 1, clipped at the volume's faces; flat paints one plane.
    gy::VolumeGeometry g;
    g.dimX = 8;
    g.dimY = 7;
    g.dimZ = 6;
    struct Row {
        const char* name;
        gy::Voxel centre;
        int quadrant, size;
        bool flat;
        int painted;
    } rows[] = {
        {"one voxel", {3, 3, 3}, 1, 1, false, 1},
        {"cube of 3", {3, 3, 3}, 1, 2, false, 27},
        {"cube at a corner", {0, 0, 0}, 1, 2, false, 8},
        {"flat sagittal: z fixed", {3, 3, 3}, 1, 3, true, 25},
        {"flat coronal at the edge", {0, 3, 3}, 2, 2, true, 9},
        {"flat transversal", {3, 6, 3}, 3, 2, true, 9},
        {"size 0 paints the voxel", {3, 3, 3}, 1, 0, false, 1},
    };
    for (const Row& r : rows) {
        std::vector<std::uint8_t> volume(8 * 7 * 6, 0);
        EXPECT_EQ(gy::PaintBrush(volume.data(), g, r.centre, r.quadrant, r.size, r.flat, 200), r.painted) << r.name;
        int count = 0;
        for (std::uint8_t b : volume)
            count += b == 200;
        EXPECT_EQ(count, r.painted) << r.name;
        EXPECT_EQ(volume[(static_cast<std::size_t>(r.centre.z) * 7 + r.centre.y) * 8 + r.centre.x], 200) << r.name;
    }
    std::vector<std::uint8_t> volume(8 * 7 * 6, 0);
    gy::PaintBrush(volume.data(), g, {3, 3, 3}, 2, 2, true, 9);
    for (int z = 2; z <= 4; ++z)
        for (int y = 2; y <= 4; ++y) {
            EXPECT_EQ(volume[(static_cast<std::size_t>(z) * 7 + y) * 8 + 3], 9);
            EXPECT_EQ(volume[(static_cast<std::size_t>(z) * 7 + y) * 8 + 2], 0);
        }
}

}  // namespace
