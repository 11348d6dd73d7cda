#include "view2d/DisplayBuffer.h"

#include <algorithm>
#include <cstddef>

BufferSize DisplayBufferSize(int zoom, int columns, int rows, int dimX, int dimY)
{
    const int side = std::max(dimX, dimY);
    return BufferSize{zoom * columns * side, zoom * rows * side};
}

uint8_t GreyIndexForValue(double v, double low, double high)
{
    double t = (v - low) / (high - low) * 215.0;
    if (!(t >= 0.0))
        t = 0.0;
    else if (t > 215.0)
        t = 215.0;
    return static_cast<uint8_t>(kPaletteGreyFirst + static_cast<int>(t));
}

int SampleMean3x3x3(int x, int y, int z, const uint8_t* volume, int sliceSize, int rowLength)
{
    float sum = 0.0f;
    for (int i = x - 1; i <= x + 1; ++i)
        for (int j = y - 1; j <= y + 1; ++j)
            for (int k = z - 1; k <= z + 1; ++k)
                sum += volume[static_cast<std::ptrdiff_t>(i) * sliceSize + static_cast<std::ptrdiff_t>(j) * rowLength + k];
    return static_cast<int>(sum * 0.037037037f);
}

int SampleMean3x3x3Clamped(int x, int y, int z, const uint8_t* volume, int nx, int ny, int nz)
{
    float sum = 0.0f;
    const std::ptrdiff_t sliceSize = static_cast<std::ptrdiff_t>(ny) * nz;
    for (int i = x - 1; i <= x + 1; ++i)
        for (int j = y - 1; j <= y + 1; ++j)
            for (int k = z - 1; k <= z + 1; ++k) {
                const int ci = std::clamp(i, 0, nx - 1);
                const int cj = std::clamp(j, 0, ny - 1);
                const int ck = std::clamp(k, 0, nz - 1);
                sum += volume[ci * sliceSize + static_cast<std::ptrdiff_t>(cj) * nz + ck];
            }
    return static_cast<int>(sum * 0.037037037f);
}
