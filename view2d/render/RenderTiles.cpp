#include "view2d/render/RenderTiles.h"

#include <algorithm>
#include <vector>

#include "platform/DIB.h"

void StretchDIBIndices(CDIB& target, int x, int y, int w, int h, const CDIB& source)
{
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const int tw = target.GetWidth(), th = target.GetHeight();
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    const int x0 = std::max(0, x), x1 = std::min(tw, x + w);
    const int y0 = std::max(0, y), y1 = std::min(th, y + h);
    if (x0 >= x1 || y0 >= y1)
        return;
    std::vector<int> columnOf(static_cast<std::size_t>(x1 - x0));
    for (int X = x0; X < x1; ++X)
        columnOf[X - x0] = static_cast<int>(static_cast<long long>(X - x) * sw / w);
    for (int Y = y0; Y < y1; ++Y) {
        const int sy = static_cast<int>(static_cast<long long>(Y - y) * sh / h);
        const std::uint8_t* src = source.GetPixelAddress(0, sy);
        std::uint8_t* dst = target.GetPixelAddress(x0, Y);
        if (!src || !dst)
            continue;
        for (int X = x0; X < x1; ++X)
            dst[X - x0] = src[columnOf[X - x0]];
    }
}

void CopyImageToDIB(const std::uint16_t* image, int rows, int columns, CDIB& target, int low, int high)
{
    if (!image)
        return;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            if (std::uint8_t* p = target.GetPixelAddress(j, i))
                *p = STCGreyIndex(image[static_cast<std::size_t>(i) * columns + j], low, high);
}

namespace {

// Image (n + first) modulo count, in 64 bits and never negative (the first
// image shown may come from a file).
int CycledImage(int n, int first, int count)
{
    long long m = (static_cast<long long>(n) + first) % count;
    if (m < 0)
        m += count;
    return static_cast<int>(m);
}

// Calls draw(n, row, column, x, y) for each tile n of a layout of rows x
// columns that shows an image (n < imageCount), row by row, with the tile's
// corner in the buffer; tiles from the first one below the buffer on are left
// out. The tile numbers are counted so that they never wrap, however many
// tiles the layout has.
template <typename Draw>
void ForEachShownTile(int rows, int columns, int imageCount, int tileW, int tileH, const CDIB& buffer, Draw&& draw)
{
    if (rows < 1 || columns < 1 || imageCount < 1 || tileW < 1 || tileH < 1)
        return;
    const long long shown = std::min(static_cast<long long>(imageCount), static_cast<long long>(rows) * columns);
    for (int n = 0; n < shown; ++n) {
        const int row = n / columns, column = n % columns;
        const long long x = static_cast<long long>(column) * tileW, y = static_cast<long long>(row) * tileH;
        if (y >= buffer.GetHeight())
            return;
        if (x >= buffer.GetWidth())
            continue;
        draw(n, row, column, static_cast<int>(x), static_cast<int>(y));
    }
}

void FillBlock(CDIB& buffer, int x, int y, int size, std::uint8_t index)
{
    for (int dy = 0; dy < size; ++dy) {
        std::uint8_t* row = buffer.GetPixelAddress(x, y + dy);
        if (!row)
            continue;
        const int n = std::min(size, buffer.GetWidth() - x);
        std::fill(row, row + n, index);
    }
}

// The map overlay of one tile; true when it was drawn.
bool DrawTileOverlay(CDIB& buffer, const SliceTileScene& s, int n, int tileX, int tileY)
{
    if (!s.functional || s.maps2DSelected < 1 || !(s.overlay.showPositive || s.overlay.showNegative))
        return false;
    if (s.slices <= 0 || !s.mapTables[0] || !s.clusterSizes)
        return false;
    const int e = CycledImage(n, s.imageIndex, s.slices);
    if (e < 0 || e >= 256 || !s.mapTables[0][e] || !s.clusterSizes[e])
        return false;
    int numbers[4];
    const float* sources[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        if (!s.showMap[k])
            continue;
        if (!s.mapTables[k] || !s.mapTables[k][e])
            return false;  // a selected map without an image for this slice
        numbers[count] = k + 1;
        sources[count] = s.mapTables[k][e];
        ++count;
    }
    if (count == 0)
        return false;
    const std::int32_t* clusters = s.clusterSizes[e];
    const std::size_t pixels = static_cast<std::size_t>(s.dimX) * static_cast<std::size_t>(s.dimY);
    float values[4];
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int k = 0; k < count; ++k)
            values[k] = sources[k][i];
        const int index = MapOverlayPixelIndex(s.overlay, numbers, values, count, clusters[i]);
        if (index == 0)
            continue;
        const int x = static_cast<int>(i % static_cast<std::size_t>(s.dimX));
        const int y = static_cast<int>(i / static_cast<std::size_t>(s.dimX));
        FillBlock(buffer, tileX + x * s.zoom, tileY + y * s.zoom, s.zoom, static_cast<std::uint8_t>(index));
    }
    return true;
}

}  // namespace

void RenderSliceTileScene(CDIB& buffer, const SliceTileScene& s)
{
    const int tileW = s.dimX * s.zoom, tileH = s.dimY * s.zoom;
    if (s.imageCount > 0 && s.sliceImages && tileW > 0 && tileH > 0) {
        ForEachShownTile(s.layoutRows, s.layoutColumns, s.imageCount, tileW, tileH, buffer,
                         [&](int n, int a, int c, int tileX, int tileY) {
                             const int slot = CycledImage(n, s.imageIndex, s.imageCount);
                             if (slot < 0 || slot >= 256 || !s.sliceImages[slot])
                                 return;
                             StretchDIBIndices(buffer, tileX, tileY, tileW, tileH, *s.sliceImages[slot]);
                             if (DrawTileOverlay(buffer, s, n, tileX, tileY) && s.showColorBar && a == 0 &&
                                 c == s.layoutColumns - 1) {
                                 ForEachColourBarPixel(s.overlay, s.zoom, s.dimX, (c + 1) * tileW, 0,
                                                       [&buffer](int x, int y, int index) {
                                                           if (std::uint8_t* p = buffer.GetPixelAddress(x, y))
                                                               *p = static_cast<std::uint8_t>(index);
                                                       });
                             }
                         });
    }
    if (s.overlayBitmap)
        s.overlayBitmap->CopyTo(&buffer, 0, 0, s.overlayBitmap->GetWidth(), s.overlayBitmap->GetHeight(), 0, 0, -1);
}

void DrawGreyTile(CDIB& buffer, int x, int y, const std::uint16_t* image, int rows, int columns, int zoom,
                  STCGreyWindow window)
{
    if (!image || rows <= 0 || columns <= 0 || zoom <= 0)
        return;
    // One lookup per source pixel, then zoom x zoom copies.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(columns) * zoom);
    for (int sy = 0; sy < rows; ++sy) {
        const std::uint16_t* src = image + static_cast<std::size_t>(sy) * columns;
        for (int sx = 0; sx < columns; ++sx) {
            const std::uint8_t g = STCGreyIndex(src[sx], window.low, window.high);
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(sx) * zoom, zoom, g);
        }
        for (int dy = 0; dy < zoom; ++dy) {
            const int Y = y + sy * zoom + dy;
            if (Y < 0 || Y >= buffer.GetHeight())
                continue;
            const int x0 = std::max(0, x), x1 = std::min(buffer.GetWidth(), x + columns * zoom);
            if (x0 >= x1)
                continue;
            std::uint8_t* dst = buffer.GetPixelAddress(x0, Y);
            std::copy(row.begin() + (x0 - x), row.begin() + (x1 - x), dst);
        }
    }
}

void RenderFunctionalTileScene(CDIB& buffer, const FunctionalTileScene& s)
{
    if (s.imageCount <= 0 || s.slices <= 0 || s.dimX <= 0 || s.dimY <= 0 || !s.readImage)
        return;
    std::vector<std::uint16_t> image(static_cast<std::size_t>(s.dimX) * static_cast<std::size_t>(s.dimY));
    const int tileW = s.dimX * s.zoom, tileH = s.dimY * s.zoom;
    ForEachShownTile(s.layoutRows, s.layoutColumns, s.imageCount, tileW, tileH, buffer,
                     [&](int n, int, int, int tileX, int tileY) {
                         const int m = CycledImage(n, s.imageIndex, s.imageCount);
                         const int slice = m % s.slices, volume = m / s.slices;
                         if (!s.readImage(slice, volume, image.data()))
                             return;
                         double mean = s.fixedMean, sd = s.fixedSD;
                         if (!s.useFixedStatistics) {
                             const STCImageStatistics st =
                                 ComputeSTCImageStatistics(image.data(), s.dimY, s.dimX, s.statistics);
                             mean = st.mean;
                             sd = st.sd;
                         }
                         DrawGreyTile(buffer, tileX, tileY, image.data(), s.dimY, s.dimX, s.zoom,
                                      STCTileWindow(mean, sd, s.devScale));
                     });
}

void RenderSingleImageInto(CDIB& buffer, const std::uint16_t* image, int rows, int columns, double mean, double sd,
                           double devScale)
{
    if (!image || rows <= 0 || columns <= 0)
        return;
    const int side = std::max(rows, columns);
    CDIB square;
    if (!square.CreateImage(side, side))
        return;
    const STCGreyWindow w = STCSingleImageWindow(mean, sd, devScale);
    CopyImageToDIB(image, rows, columns, square, w.low, w.high);
    StretchDIBIndices(buffer, 0, 0, buffer.GetWidth(), buffer.GetHeight(), square);
}
