// The tile pictures of slice stacks and functional projects and the single
// image, drawn into 8-bit buffers without a window.

#include "view2d/render/RenderTiles.h"
#include "platform/DIB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

int Px(const CDIB& d, int x, int y)
{
    const uint8_t* p = d.GetPixelAddress(x, y);
    return p ? *p : -1;
}

std::unique_ptr<CDIB> Slice(int w, int h, int base)
{
    auto d = std::make_unique<CDIB>();
    d->CreateImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *d->GetPixelAddress(x, y) = static_cast<uint8_t>(base + x + 10 * y);
    return d;
}

struct Stack {
    std::vector<std::unique_ptr<CDIB>> owned;
    const CDIB* slots[256] = {};
    void Add(int w, int h, int base)
    {
        owned.push_back(Slice(w, h, base));
        slots[owned.size() - 1] = owned.back().get();
    }
};

}  // namespace

TEST(RenderTiles, SliceTilesAtZoomAndCyclingFromImageIndex)
{
    // Why: tile n shows slice (n + first image) modulo the count, each pixel as a zoom x zoom block.
    Stack stack;
    for (int k = 0; k < 3; ++k)
        stack.Add(4, 3, 20 + 40 * k);
    CDIB buffer;
    buffer.CreateImage(2 * 2 * 4, 2 * 2 * 4);  // 2 x 2 layout, zoom 2, square cells of 4
    buffer.Fill(1);
    SliceTileScene s;
    s.layoutColumns = 2;
    s.layoutRows = 2;
    s.zoom = 2;
    s.dimX = 4;
    s.dimY = 3;
    s.imageIndex = 2;
    s.imageCount = 3;
    s.sliceImages = stack.slots;
    RenderSliceTileScene(buffer, s);
    // Tile 0 shows slice 2, tile 1 slice 0, tile 2 slice 1 (at row 1, tiles packed by image rows).
    EXPECT_EQ(Px(buffer, 0, 0), 100);
    EXPECT_EQ(Px(buffer, 1, 1), 100);
    EXPECT_EQ(Px(buffer, 2, 0), 101);
    EXPECT_EQ(Px(buffer, 7, 5), 100 + 3 + 20);
    EXPECT_EQ(Px(buffer, 8, 0), 20);
    EXPECT_EQ(Px(buffer, 0, 6), 60);
    // Tile 3 is beyond the count and stays as it was, as does the rest of each square cell.
    EXPECT_EQ(Px(buffer, 8, 6), 1);
    EXPECT_EQ(Px(buffer, 0, 12), 1);
}

TEST(RenderTiles, MapOverlayAndColourBarOnFunctionalTiles)
{
    // Why: map pixels above threshold in clusters large enough are painted as blocks; the bar needs a map in the top-right tile.
    Stack stack;
    stack.Add(64, 64, 10);
    stack.Add(64, 64, 10);
    std::vector<float> map0(64 * 64, 0.0f);
    std::vector<int32_t> clusters0(64 * 64, 10);
    map0[5 * 64 + 3] = 8.0f;   // strong: 235
    map0[6 * 64 + 3] = -3.0f;  // weak negative: 236
    map0[7 * 64 + 3] = 9.0f;
    clusters0[7 * 64 + 3] = 2;  // too small a cluster
    const float* map1[256] = {map0.data()};  // only slice 0 has a map
    const int32_t* clusters[256] = {clusters0.data()};

    SliceTileScene s;
    s.layoutColumns = 2;
    s.layoutRows = 1;
    s.zoom = 2;
    s.dimX = 64;
    s.dimY = 64;
    s.imageCount = 2;
    s.sliceImages = stack.slots;
    s.functional = true;
    s.slices = 2;
    s.maps2DSelected = 1;
    s.mapTables[0] = map1;
    s.clusterSizes = clusters;
    s.showMap[0] = true;
    s.overlay.thresholdMin = 3.0f;
    s.overlay.thresholdMax = 8.0f;
    s.overlay.clusterSize = 4;
    s.showColorBar = true;

    CDIB buffer;
    buffer.CreateImage(256, 128);
    RenderSliceTileScene(buffer, s);
    EXPECT_EQ(Px(buffer, 6, 10), 235);
    EXPECT_EQ(Px(buffer, 7, 11), 235);
    EXPECT_EQ(Px(buffer, 6, 12), 236);
    EXPECT_EQ(Px(buffer, 6, 14), 10 + 3 + 70);  // the slice pixel shows through
    // Slice 1 (top-right tile) has no map: no bar there.
    EXPECT_EQ(Px(buffer, 128 + 116, 15), 10 + 58 + 70);

    // With slice 1 first, the top-right tile shows slice 0 and carries the bar (u = 1).
    s.imageIndex = 1;
    RenderSliceTileScene(buffer, s);
    EXPECT_EQ(Px(buffer, 256 - 12, 15), 245);  // both signs: twenty steps from 245
    EXPECT_EQ(Px(buffer, 128 + 6, 10), 235);
    EXPECT_EQ(Px(buffer, 6, 10), 10 + 3 + 50);
}

TEST(RenderTiles, FunctionalTilesFromImagesWithTheirOwnWindow)
{
    // Why: each functional tile is windowed by its own mean and SD; with SD 0 the mean maps to 10 and above it to 225.
    FunctionalTileScene s;
    s.layoutColumns = 3;
    s.layoutRows = 1;
    s.zoom = 1;
    s.dimX = 2;
    s.dimY = 2;
    s.imageIndex = 1;
    s.imageCount = 6;  // 2 slices x 3 volumes
    s.slices = 2;
    s.statistics.autoThresholding = false;
    s.statistics.defaultThreshold = 100;
    s.statistics.brightnessScale = 1.0;
    std::vector<std::pair<int, int>> asked;
    s.readImage = [&](int slice, int volume, uint16_t* image) {
        asked.emplace_back(slice, volume);
        for (int i = 0; i < 4; ++i)
            image[i] = 500;
        image[3] = 50;  // below the threshold: not counted, maps to 10
        return !(slice == 0 && volume == 1);  // image 2 cannot be read
    };
    CDIB buffer;
    buffer.CreateImage(6, 2);
    buffer.Fill(3);
    RenderFunctionalTileScene(buffer, s);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_pair(1, 0));  // image 1
    EXPECT_EQ(asked[1], std::make_pair(0, 1));  // image 2
    EXPECT_EQ(asked[2], std::make_pair(1, 1));  // image 3
    EXPECT_EQ(Px(buffer, 0, 0), 10);            // the mean itself
    EXPECT_EQ(Px(buffer, 1, 1), 10);
    EXPECT_EQ(Px(buffer, 2, 0), 3);             // unreadable: left as it was
    EXPECT_EQ(Px(buffer, 4, 0), 10);

    // A window of 400 .. 600: 500 is in the middle.
    CDIB tile;
    tile.CreateImage(4, 4);
    const uint16_t img[4] = {400, 500, 600, 700};
    DrawGreyTile(tile, 0, 0, img, 2, 2, 2, STCGreyWindow{400, 600});
    EXPECT_EQ(Px(tile, 0, 0), 10);
    EXPECT_EQ(Px(tile, 2, 1), 10 + 107);
    EXPECT_EQ(Px(tile, 1, 3), 225);
    EXPECT_EQ(Px(tile, 3, 3), 225);
}

TEST(RenderTiles, HugeLayoutsReadEachImageOnceAndNeverAWrappedTile)
{
    // Why: a layout of more tiles than an int counts (a script asked for 2147483647 x 2147483647) walks only
    // the tiles that have an image; a tile number that wrapped would read negative images again and again.
    constexpr int kMax = std::numeric_limits<int>::max();
    const std::pair<int, int> layouts[] = {{kMax, kMax}, {2, kMax}, {kMax, 1}};  // rows, columns
    for (const auto& [rows, columns] : layouts) {
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns));
        FunctionalTileScene s;
        s.layoutRows = rows;
        s.layoutColumns = columns;
        s.dimX = 2;
        s.dimY = 2;
        s.imageCount = 4;  // 2 slices x 2 volumes
        s.slices = 2;
        std::vector<std::pair<int, int>> asked;
        s.readImage = [&](int slice, int volume, uint16_t* image) {
            if (asked.size() >= 4 || slice < 0 || slice >= 2 || volume < 0 || volume >= 2)
                throw std::runtime_error("image of slice " + std::to_string(slice) + ", volume " +
                                         std::to_string(volume) + " read as tile " + std::to_string(asked.size()));
            asked.emplace_back(slice, volume);
            std::fill_n(image, 4, uint16_t(100));
            return true;
        };
        CDIB buffer;
        buffer.CreateImage(8, 8);
        EXPECT_NO_THROW(RenderFunctionalTileScene(buffer, s));
        EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    }
}

TEST(RenderTiles, SingleImageIsDrawnSquareAndStretched)
{
    // Why: a 64 x 128 image goes into a 128 x 128 bitmap stretched over the buffer; a zero SD gets high = low + 1.
    std::vector<uint16_t> image(64 * 128, 300);
    image[0] = 301;
    CDIB buffer;
    buffer.CreateImage(256, 256);
    buffer.Fill(5);
    RenderSingleImageInto(buffer, image.data(), 64, 128, 300.0, 0.0, 2.0);
    EXPECT_EQ(Px(buffer, 0, 0), 225);    // 301 above the window 300 .. 301
    EXPECT_EQ(Px(buffer, 2, 0), 10);
    EXPECT_EQ(Px(buffer, 255, 127), 10);
    EXPECT_EQ(Px(buffer, 0, 128), 0);    // below the image rows: the empty part of the square
    EXPECT_EQ(Px(buffer, 255, 255), 0);
}

TEST(RenderTiles, SliceToBitmapCopy)
{
    // Why: project creation turns 16-bit slices into slice bitmaps through the grey window.
    const uint16_t img[6] = {0, 100, 200, 300, 400, 500};
    CDIB dib;
    dib.CreateImage(3, 2);
    CopyImageToDIB(img, 2, 3, dib, 100, 400);
    EXPECT_EQ(Px(dib, 0, 0), 10);
    EXPECT_EQ(Px(dib, 1, 0), 10);
    EXPECT_EQ(Px(dib, 2, 0), 10 + static_cast<int>(100.0 / 300.0 * 215.0));
    EXPECT_EQ(Px(dib, 1, 1), 225);
}
