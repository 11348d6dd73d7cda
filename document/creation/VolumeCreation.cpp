#include "document/creation/VolumeCreation.h"

#include "app/core/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void PlaceImageCentred(const std::uint16_t* image, int rows, int columns, std::uint16_t* plane)
{
    const int dx = 128 - columns / 2, dy = 128 - rows / 2;
    for (int y = 0; y < rows; ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= 256)
            continue;
        for (int x = 0; x < columns; ++x) {
            const int tx = x + dx;
            if (tx >= 0 && tx < 256)
                plane[static_cast<std::size_t>(ty) * 256 + static_cast<std::size_t>(tx)] =
                    image[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)];
        }
    }
}

int BitmapSlotOfName(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos || dash + 1 >= name.size())
        return -1;
    const std::string digits = name.substr(dash + 1, 4);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (end == digits.c_str() || value < 0)
        return -1;
    return static_cast<int>(value * 0.1 + 0.5);
}

void InterpolateBetweenFilledPlanes(LargeVector<std::uint16_t>& volume, int dimX, int dimY,
                                    const std::vector<bool>& filled)
{
    const std::size_t plane = static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY);
    int a = -1;
    for (int b = 0; b < static_cast<int>(filled.size()); ++b) {
        if (!filled[static_cast<std::size_t>(b)])
            continue;
        if (a >= 0 && b - a > 1) {
            const std::uint16_t* pa = volume.data() + plane * static_cast<std::size_t>(a);
            const std::uint16_t* pb = volume.data() + plane * static_cast<std::size_t>(b);
            for (int k = a + 1; k < b; ++k) {
                const double t = static_cast<double>(k - a) / (b - a);
                std::uint16_t* pk = volume.data() + plane * static_cast<std::size_t>(k);
                for (std::size_t i = 0; i < plane; ++i)
                    pk[i] = static_cast<std::uint16_t>(static_cast<int>((1.0 - t) * pa[i] + t * pb[i]) & 0xFF);
            }
        }
        a = b;
    }
}

void PlaceAnalyzePlaneInCube(const std::uint16_t* plane, int z, int slices, std::uint16_t* cube)
{
    // cube(x', y', z') = plane(z', x') on the cube's rows y' = z + z0: the
    // plane transposed, in tiles that stay in the first-level cache while
    // each cube row gets its contiguous piece.
    constexpr int kTile = 16;
    const std::size_t y = static_cast<std::size_t>(z + (256 - slices) / 2);
    std::uint16_t* const rows = cube + 256 * y;
    for (int zt = 0; zt < 256; zt += kTile)
        for (int xt = 0; xt < 256; xt += kTile)
            for (int zp = zt; zp < zt + kTile; ++zp) {
                std::uint16_t* const row = rows + 65536 * static_cast<std::size_t>(zp);
                const std::uint16_t* const column = plane + zp;
                for (int xp = xt; xp < xt + kTile; ++xp)
                    row[xp] = column[256 * static_cast<std::size_t>(xp)];
            }
}

void ClearCubeOutsideAnalyzePlanes(int slices, std::uint16_t* cube)
{
    const std::size_t y0 = static_cast<std::size_t>((256 - slices) / 2), y1 = y0 + static_cast<std::size_t>(slices);
    for (std::size_t zp = 0; zp < 256; ++zp) {
        std::uint16_t* const plane = cube + 65536 * zp;
        std::fill(plane, plane + 256 * y0, std::uint16_t(0));
        std::fill(plane + 256 * y1, plane + 65536, std::uint16_t(0));
    }
}

LargeVector<std::uint16_t> ReorderAnalyzeAxes(const LargeVector<std::uint16_t>& volume, int slices)
{
    LargeVector<std::uint16_t> out(std::size_t(256) * 256 * 256);  // every value is written below
    for (int z = 0; z < slices; ++z)
        PlaceAnalyzePlaneInCube(volume.data() + 65536 * static_cast<std::size_t>(z), z, slices, out.data());
    ClearCubeOutsideAnalyzePlanes(slices, out.data());
    return out;
}

CentralBoxStatistics ComputeCentralBoxStatistics(const std::uint16_t* volume, int dimX, int dimY, int dimZ)
{
    auto range = [](int n, int& begin, int& end) {
        begin = static_cast<int>(0.25 * n);
        end = static_cast<int>(0.75 * n);
    };
    int x0, x1, y0, y1, z0, z1;
    range(dimX, x0, x1);
    range(dimY, y0, y1);
    if (dimZ < 16) {
        z0 = 0;
        z1 = dimZ;
    } else {
        range(dimZ, z0, z1);
    }
    // A histogram of the 16-bit values gives the minimum, the maximum and the
    // k-th smallest value in one pass (the selection of a sorted order without
    // sorting).
    std::vector<std::uint32_t> histogram(65536, 0);
    std::size_t count = 0;
    for (int z = z0; z < z1; ++z)
        for (int y = y0; y < y1; ++y) {
            const std::uint16_t* row =
                volume + (static_cast<std::size_t>(z) * dimY + static_cast<std::size_t>(y)) * static_cast<std::size_t>(dimX);
            for (int x = x0; x < x1; ++x)
                ++histogram[row[x]];
            count += static_cast<std::size_t>(std::max(0, x1 - x0));
        }
    CentralBoxStatistics s;
    s.count = count;
    if (count == 0)
        return s;
    int minimum = 0;
    while (histogram[static_cast<std::size_t>(minimum)] == 0)
        ++minimum;
    int maximum = 65535;
    while (histogram[static_cast<std::size_t>(maximum)] == 0)
        --maximum;
    // The (count / 2)-th smallest, from 1 (the first for a box of one value).
    const std::size_t k = std::max<std::size_t>(count / 2, 1);
    std::size_t seen = 0;
    int median = minimum;
    for (int v = minimum; v <= maximum; ++v) {
        seen += histogram[static_cast<std::size_t>(v)];
        if (seen >= k) {
            median = v;
            break;
        }
    }
    s.minimum = minimum;
    s.maximum = maximum;
    s.median = median;
    return s;
}

void ConvertVolumeTo8Bit(const std::uint16_t* volume, std::size_t count, const CentralBoxStatistics& box,
                         int brightness, int contrast, std::uint8_t* out)
{
    const double R = static_cast<double>(box.maximum) - box.minimum;
    const double W = R * (1.0 - 0.01 * contrast);
    const double L = R * (1.0 - 0.02 * brightness) + box.median - W * 0.5;
    // The intensity of each of the 65536 values, then a look-up per voxel.
    std::vector<std::uint8_t> table(65536);
    for (int v = 0; v < 65536; ++v) {
        if (!(W > 0.0)) {
            table[static_cast<std::size_t>(v)] = v > L ? 225 : 10;
            continue;
        }
        double t = (v - L) / W * 215.0;
        t = std::clamp(t, 0.0, 215.0);
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(static_cast<int>(t) + 10);
    }
    // The look-ups in pieces of 1 MB values on the program's worker pool: one
    // look-up per voxel is the whole cost, and the pieces share nothing.
    // Through pointers local to the loop: the byte stores could otherwise
    // alias the vector's own pointer or the captured ones, which would then
    // be loaded again for every voxel, each after the store before it.
    const std::uint8_t* const lookUp = table.data();
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const auto convert = [lookUp, volume, out, count](int first, int end) {
        const std::size_t b = static_cast<std::size_t>(first) * kPiece;
        const std::size_t e = std::min(count, static_cast<std::size_t>(end) * kPiece);
        const std::uint8_t* const lut = lookUp;
        const std::uint16_t* const in = volume;
        std::uint8_t* const to = out;
        for (std::size_t i = b; i < e; ++i)
            to[i] = lut[in[i]];
    };
    const int pieces = static_cast<int>((count + kPiece - 1) / kPiece);
    CWorkerPool& pool = CWorkerPool::Instance();
    const int threads = std::min(pieces, static_cast<int>(pool.Threads()));
    if (threads <= 1)
        convert(0, pieces);
    else
        pool.ParallelForChunks(threads, 0, pieces, 1, convert);
}

void SliceStackWindow::Add(double mean, double sd)
{
    const long long m = static_cast<long long>(std::trunc(mean));
    const long long d = static_cast<long long>(std::trunc(m_devScale * sd));
    m_low += m - d;
    m_high += m + d;
    ++m_count;
}

int SliceStackWindow::Low() const
{
    return static_cast<int>(m_count > 1 ? m_low / m_count : m_low);
}

int SliceStackWindow::High() const
{
    return static_cast<int>(m_count > 1 ? m_high / m_count : m_high);
}
