#include "document/creation/VolumeCreation.h"
#include "platform/AddressSanitizer.h"

#include "app/core/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

CentralBoxHistogram::CentralBoxHistogram(int dimX, int dimY, int dimZ)
    : m_dimX(dimX), m_histogram(65536, 0)
{
    auto range = [](int n, int& begin, int& end) {
        begin = static_cast<int>(0.25 * n);
        end = static_cast<int>(0.75 * n);
    };
    range(dimX, m_x0, m_x1);
    range(dimY, m_y0, m_y1);
    if (dimZ < 16) {
        m_z0 = 0;
        m_z1 = dimZ;
    } else {
        range(dimZ, m_z0, m_z1);
    }
}

void CentralBoxHistogram::AddPlane(int z, const std::uint16_t* plane)
{
    if (z < m_z0 || z >= m_z1 || m_x1 <= m_x0)
        return;
    // A histogram of the 16-bit values gives the minimum, the maximum and the
    // k-th smallest value at the end (the selection of a sorted order without
    // sorting). Through a local pointer: the counts cannot alias the rows.
    std::uint32_t* const counts = m_histogram.data();
    const std::size_t width = static_cast<std::size_t>(m_x1 - m_x0);
    for (int y = m_y0; y < m_y1; ++y) {
        const std::uint16_t* const row =
            plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_dimX) + static_cast<std::size_t>(m_x0);
        for (std::size_t x = 0; x < width; ++x)
            ++counts[row[x]];
        m_count += width;
    }
}

CentralBoxHistogram CentralBoxHistogram::Empty() const
{
    // The same box, nothing counted yet.
    CentralBoxHistogram e = *this;
    std::fill(e.m_histogram.begin(), e.m_histogram.end(), 0u);
    e.m_count = 0;
    return e;
}

void CentralBoxHistogram::Merge(const CentralBoxHistogram& other)
{
    for (std::size_t v = 0; v < m_histogram.size(); ++v)
        m_histogram[v] += other.m_histogram[v];
    m_count += other.m_count;
}

CentralBoxStatistics CentralBoxHistogram::Statistics() const
{
    CentralBoxStatistics s;
    s.count = m_count;
    if (m_count == 0)
        return s;
    int minimum = 0;
    while (m_histogram[static_cast<std::size_t>(minimum)] == 0)
        ++minimum;
    int maximum = 65535;
    while (m_histogram[static_cast<std::size_t>(maximum)] == 0)
        --maximum;
    // The (count / 2)-th smallest, from 1 (the first for a box of one value).
    const std::size_t k = std::max<std::size_t>(m_count / 2, 1);
    std::size_t seen = 0;
    int median = minimum;
    for (int v = minimum; v <= maximum; ++v) {
        seen += m_histogram[static_cast<std::size_t>(v)];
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

CentralBoxStatistics ComputeCentralBoxStatistics(const std::uint16_t* volume, int dimX, int dimY, int dimZ)
{
    CentralBoxHistogram box(dimX, dimY, dimZ);
    const std::size_t plane = static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY);
    for (int z = 0; z < dimZ; ++z)
        box.AddPlane(z, volume + plane * static_cast<std::size_t>(z));
    return box.Statistics();
}

namespace {

// Sixteen values as one block for the loop below (built for AVX2 and for
// the baseline, chosen when the program starts).
typedef std::uint16_t SixteenValues __attribute__((vector_size(32)));

}  // namespace

// The loop itself, built for AVX2 and for the baseline. A function of its
// own: the header's declaration of the public one cannot carry the clones.
#if defined(__x86_64__) && !GY_ADDRESS_SANITIZER
__attribute__((target_clones("avx2", "default")))
#endif
static void DecodeSixteenInPlace(std::uint16_t* values, std::size_t count, bool swap, bool highBitToZero)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        SixteenValues h;
        std::memcpy(&h, values + i, 32);
        if (swap)
            h = (h << 8) | (h >> 8);
        if (highBitToZero)
            h &= (h >> 15) - 1;  // all ones below 0x8000, zero from it on
        std::memcpy(values + i, &h, 32);
    }
    for (; i < count; ++i) {
        std::uint16_t v = values[i];
        if (swap)
            v = static_cast<std::uint16_t>((v << 8) | (v >> 8));
        if (highBitToZero && (v & 0x8000))
            v = 0;
        values[i] = v;
    }
}

void DecodeSixteenBitValuesInPlace(std::uint16_t* values, std::size_t count, bool swap, bool highBitToZero)
{
    if (swap || highBitToZero)
        DecodeSixteenInPlace(values, count, swap, highBitToZero);
}

namespace {

// The 8-bit intensity of each of the 65536 values.
std::vector<std::uint8_t> IntensityTable(const CentralBoxStatistics& box, int brightness, int contrast)
{
    const double R = static_cast<double>(box.maximum) - box.minimum;
    const double W = R * (1.0 - 0.01 * contrast);
    const double L = R * (1.0 - 0.02 * brightness) + box.median - W * 0.5;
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
    return table;
}

}  // namespace

namespace {

// The ramp value by value.
inline std::uint8_t RampByte(std::uint16_t v, const IntensityRamp& r)
{
    const std::uint32_t d = static_cast<std::uint32_t>(std::clamp(v, r.low, r.high) - r.low);
    return static_cast<std::uint8_t>(((d * r.slope + r.offset) >> r.shift) + 10);
}

#if defined(__x86_64__) && !GY_ADDRESS_SANITIZER
#define GY_RAMP_VECTORS 1
// 32 values a step. The bytes go out past the caches (a volume is far larger
// than they are, and its lines need not be read before they are written),
// from an output address on a 32-byte boundary: the caller converts values
// one by one up to it.
__attribute__((target("avx2"), always_inline)) inline __m256i RampSixteen(const std::uint16_t* p, __m256i low,
                                                                             __m256i high, __m256i slope,
                                                                             __m256i offset, __m128i shift)
{
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    v = _mm256_sub_epi16(_mm256_min_epu16(_mm256_max_epu16(v, low), high), low);
    __m256i a = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v));
    __m256i b = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1));
    a = _mm256_srl_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, slope), offset), shift);
    b = _mm256_srl_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, slope), offset), shift);
    // 0 .. 215 each: packed to 16 bits, the lanes' halves put in order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

__attribute__((target("avx2"))) std::size_t RampAvx2(const std::uint16_t* in, std::size_t count,
                                                     const IntensityRamp& r, std::uint8_t* out)
{
    const __m256i low = _mm256_set1_epi16(static_cast<short>(r.low));
    const __m256i high = _mm256_set1_epi16(static_cast<short>(r.high));
    const __m256i slope = _mm256_set1_epi32(static_cast<int>(r.slope));
    const __m256i offset = _mm256_set1_epi32(static_cast<int>(r.offset));
    const __m128i shift = _mm_cvtsi32_si128(r.shift);
    const __m256i ten = _mm256_set1_epi8(10);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a = RampSixteen(in + i, low, high, slope, offset, shift);
        const __m256i b = RampSixteen(in + i + 16, low, high, slope, offset, shift);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(bytes, ten));
    }
    _mm_sfence();
    return i;
}

// GCC's AVX-512 headers build their masked forms on a vector left undefined
// on purpose, which its uninitialised-use warning reports in every caller.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m128i RampSixteen512(
    const std::uint16_t* p, __m512i low, __m512i high, __m512i slope, __m512i offset, __m128i shift)
{
    __m512i v = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    v = _mm512_sub_epi32(_mm512_min_epu32(_mm512_max_epu32(v, low), high), low);
    v = _mm512_srl_epi32(_mm512_add_epi32(_mm512_mullo_epi32(v, slope), offset), shift);
    return _mm512_cvtepi32_epi8(v);  // 0 .. 215 each
}

__attribute__((target("avx512f,avx512bw"))) std::size_t RampAvx512(const std::uint16_t* in, std::size_t count,
                                                                   const IntensityRamp& r, std::uint8_t* out)
{
    const __m512i low = _mm512_set1_epi32(r.low);
    const __m512i high = _mm512_set1_epi32(r.high);
    const __m512i slope = _mm512_set1_epi32(static_cast<int>(r.slope));
    const __m512i offset = _mm512_set1_epi32(static_cast<int>(r.offset));
    const __m128i shift = _mm_cvtsi32_si128(r.shift);
    const __m256i ten = _mm256_set1_epi8(10);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i a = RampSixteen512(in + i, low, high, slope, offset, shift);
        const __m128i b = RampSixteen512(in + i + 16, low, high, slope, offset, shift);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(_mm256_set_m128i(b, a), ten));
    }
    _mm_sfence();
    return i;
}

#pragma GCC diagnostic pop

// The widest of the two the processor has (0 none, 1 AVX2, 2 AVX-512);
// RampVectorsLimit lowers it for tests.
int& RampVectorsLimit()
{
    static int limit = 2;
    return limit;
}

int RampVectors()
{
    static const int has = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
            return 2;
        return __builtin_cpu_supports("avx2") ? 1 : 0;
    }();
    return std::min(has, RampVectorsLimit());
}
#endif

}  // namespace

int LimitIntensityRampVectors(int widest)
{
#if defined(GY_RAMP_VECTORS)
    RampVectorsLimit() = widest;
    return RampVectors();
#else
    (void)widest;
    return 0;
#endif
}

void ConvertByIntensityRamp(const std::uint16_t* in, std::size_t count, const IntensityRamp& ramp, std::uint8_t* out)
{
    std::size_t i = 0;
#if defined(GY_RAMP_VECTORS)
    const int vectors = RampVectors();
    if (vectors > 0) {
        for (; i < count && reinterpret_cast<std::uintptr_t>(out + i) % 32 != 0; ++i)
            out[i] = RampByte(in[i], ramp);
        i += vectors == 2 ? RampAvx512(in + i, count - i, ramp, out + i) : RampAvx2(in + i, count - i, ramp, out + i);
    }
#endif
    for (; i < count; ++i)
        out[i] = RampByte(in[i], ramp);
}

bool FitIntensityRamp(const std::uint8_t* table, IntensityRamp& ramp, double slopeEstimate)
{
    // The table rises from 10 to 225 and never falls (every step of its
    // computation keeps the order of the values). Below its last 10 and
    // above its first 225 it is flat, which the clamp gives.
    int low = 0;
    while (low < 65535 && table[low + 1] == 10)
        ++low;
    int high = 65535;
    while (high > low && table[high - 1] == 225)
        --high;
    for (int v = 0; v < 65535; ++v)
        if (table[v + 1] < table[v])
            return false;
    if (!(slopeEstimate > 0.0) || !std::isfinite(slopeEstimate))
        return false;
    constexpr int kShift = 24;
    const double scaled = std::ldexp(slopeEstimate, kShift);
    if (scaled >= 4294967295.0)
        return false;
    // For a slope a, value d = v - low with table value 10 + y needs
    // y 2^shift <= d a + b < (y + 1) 2^shift: one range of offsets b per d.
    // The slopes next to the estimate are tried until the ranges meet.
    const auto base = static_cast<long long>(std::llround(scaled));
    for (long long step : {0LL, 1LL, -1LL, 2LL, -2LL, 3LL, -3LL}) {
        const long long a = base + step;
        if (a < 0 || a > 0xFFFFFFFFLL)
            continue;
        long long bLow = 0, bHigh = static_cast<long long>(1) << 40;
        for (int v = low; v <= high && bLow < bHigh; ++v) {
            const long long d = v - low;
            const long long y = table[v] - 10;
            bLow = std::max(bLow, (y << kShift) - d * a);
            bHigh = std::min(bHigh, ((y + 1) << kShift) - d * a);
        }
        if (bLow >= bHigh || static_cast<long long>(high - low) * a + bLow > 0xFFFFFFFFLL)
            continue;
        ramp.low = static_cast<std::uint16_t>(low);
        ramp.high = static_cast<std::uint16_t>(high);
        ramp.slope = static_cast<std::uint32_t>(a);
        ramp.offset = static_cast<std::uint32_t>(bLow);
        ramp.shift = kShift;
        return true;
    }
    return false;
}

void ConvertVolumeTo8Bit(const std::uint16_t* volume, std::size_t count, const CentralBoxStatistics& box,
                         int brightness, int contrast, std::uint8_t* out)
{
    const std::vector<std::uint8_t> table = IntensityTable(box, brightness, contrast);
    // Where the table is a clamped ramp, integer arithmetic gives its bytes
    // many values at a time (with vector instructions; value by value the
    // look-up is faster); the ramp is checked against every entry first.
    const double R = static_cast<double>(box.maximum) - box.minimum;
    const double W = R * (1.0 - 0.01 * contrast);
    IntensityRamp ramp;
#if defined(GY_RAMP_VECTORS)
    const bool vectors = RampVectors() > 0;
#else
    const bool vectors = false;
#endif
    bool byRamp = vectors && W > 0.0 && FitIntensityRamp(table.data(), ramp, 215.0 / W);
    if (byRamp) {
        std::vector<std::uint16_t> every(65536);
        std::iota(every.begin(), every.end(), std::uint16_t(0));
        std::vector<std::uint8_t> check(65536);
        ConvertByIntensityRamp(every.data(), every.size(), ramp, check.data());
        byRamp = check == table;
    }
    // The pieces of 1 MB values on the program's worker pool: they share
    // nothing. Through pointers local to the loop: the byte stores could
    // otherwise alias the vector's own pointer or the captured ones, which
    // would then be loaded again for every voxel, each after the store
    // before it.
    const std::uint8_t* const lookUp = table.data();
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const auto convert = [lookUp, volume, out, count, byRamp, &ramp](int first, int end) {
        const std::size_t b = static_cast<std::size_t>(first) * kPiece;
        const std::size_t e = std::min(count, static_cast<std::size_t>(end) * kPiece);
        if (byRamp) {
            ConvertByIntensityRamp(volume + b, e - b, ramp, out + b);
            return;
        }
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
