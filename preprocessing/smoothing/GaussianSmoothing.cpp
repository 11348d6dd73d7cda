#include "preprocessing/smoothing/GaussianSmoothing.h"

#include "document/formats/LargeBuffer.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/WidenRow.h"
#include "preprocessing/smoothing/GaussianKernels.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace gy {

namespace {

// Doubles of one lane chunk per buffer: the chunk of lanes smoothed together
// stays in the cache.
constexpr std::size_t kGaussianChunkValues = 16384;
const char* const kUnknownGaussianMode = "ERROR: Unknown mode of Gaussian smoothing (1 spatial, 2 temporal).";
// Time points of a VTC smoothed together in space.
constexpr int kVtcTimeBlock = 16;
// Voxels of a VTC smoothed together in time.
constexpr std::size_t kVtcVoxelBlock = 256;

std::size_t GaussianLaneChunk(int length, std::size_t lanes)
{
    const std::size_t n = static_cast<std::size_t>(std::max(length, 1));
    return std::max<std::size_t>(1, std::min(lanes, kGaussianChunkValues / n));
}

// The work buffers of the passes of one thread, sized before the threads start:
// the chunk's values as doubles and one accumulator per sample.
struct GaussianWorkspace {
    std::vector<double> source;
    std::vector<double> sum;
    std::vector<const double*> taps;            // the rows a sample's taps read
    std::vector<const std::uint16_t*> rowTaps;  // the same of GaussianPassRows

    void Reserve(int length, std::size_t lanes)
    {
        const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
        const std::size_t need = n * GaussianLaneChunk(length, lanes);
        if (source.size() < need)
            source.resize(need);
        if (sum.size() < std::max(n, GaussianLaneChunk(length, lanes)))
            sum.resize(std::max(n, GaussianLaneChunk(length, lanes)));
        taps.reserve(101);  // the longest kernel a form accepts
        rowTaps.reserve(101);
    }
};

// The 16-bit work volumes of all threads in one block, left uninitialised
// (every pass writes all it reads later); a large block is backed by large
// pages, so its first touch costs few page faults.
class GaussianVolumes {
public:
    // `count` volumes of `values` values each; throws std::bad_alloc.
    GaussianVolumes(std::size_t count, std::size_t values) : m_values(values), m_bytes(count * values * 2)
    {
        m_block = static_cast<std::uint16_t*>(AllocateLargeBlock(m_bytes));
        if (!m_block)
            throw std::bad_alloc();
    }
    ~GaussianVolumes() { FreeLargeBlock(m_block, m_bytes); }
    GaussianVolumes(const GaussianVolumes&) = delete;
    GaussianVolumes& operator=(const GaussianVolumes&) = delete;

    std::uint16_t* Volume(std::size_t index) const { return m_block + index * m_values; }

private:
    std::size_t m_values;
    std::size_t m_bytes;
    std::uint16_t* m_block = nullptr;
};

template <GaussianStore store>
inline std::uint16_t StoreGaussian(double v)
{
    if constexpr (store == GaussianStore::RoundClamp) {
        return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0) + 0.5);
    } else if constexpr (store == GaussianStore::TruncateClamp) {
        return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
    } else {
        // The sum as the float image holds it, truncated toward zero; a weighted
        // mean of 16-bit values stays within them, the bounds only guard the cast.
        return static_cast<std::uint16_t>(std::clamp(static_cast<float>(v), 0.0f, 65535.0f));
    }
}

// The loops over rows of values below run in blocks of 8 over arrays that do
// not overlap: the compiler turns a loop of a fixed count into vector code at
// the project's optimisation level (and in the AVX2 versions of the passes),
// where it leaves loops of an unknown count alone. Each value keeps its own
// operations in their order, so the results are those of the plain loops.
constexpr std::size_t kGaussianBlock = 8;

// The rounded store of a row: for the sums of weighted means of 16-bit values
// (far inside int) the integer part of v + 0.5 clamped to 0 .. 65535 equals
// the clamp of v followed by + 0.5 and the integer part.
__attribute__((always_inline)) inline void StoreRoundedRow(const double* __restrict sums, std::size_t count,
                                                          std::uint16_t* __restrict out)
{
    std::size_t i = 0;
    for (; i + kGaussianBlock <= count; i += kGaussianBlock)
        for (std::size_t j = 0; j < kGaussianBlock; ++j) {
            int t = static_cast<int>(sums[i + j] + 0.5);
            t = t < 0 ? 0 : t;
            t = t > 65535 ? 65535 : t;
            out[i + j] = static_cast<std::uint16_t>(t);
        }
    for (; i < count; ++i)
        out[i] = StoreGaussian<GaussianStore::RoundClamp>(sums[i]);
}

template <GaussianStore store>
inline void StoreGaussianSums(const double* sums, std::size_t count, std::size_t stride, std::uint16_t* out)
{
    if constexpr (store == GaussianStore::RoundClamp) {
        if (stride == 1) {
            StoreRoundedRow(sums, count, out);
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i * stride] = StoreGaussian<store>(sums[i]);
}

// Inlined into the passes, so that the AVX2 versions of the passes store with
// AVX2 too.
__attribute__((always_inline)) inline void StoreGaussianSums(GaussianStore store, const double* sums,
                                                            std::size_t count, std::size_t stride, std::uint16_t* out)
{
    switch (store) {
    case GaussianStore::RoundClamp:
        StoreGaussianSums<GaussianStore::RoundClamp>(sums, count, stride, out);
        break;
    case GaussianStore::TruncateClamp:
        StoreGaussianSums<GaussianStore::TruncateClamp>(sums, count, stride, out);
        break;
    case GaussianStore::FloatTruncate:
        StoreGaussianSums<GaussianStore::FloatTruncate>(sums, count, stride, out);
        break;
    }
}

// acc[0 .. count) += w * src[0 .. count) (no overlap)
inline void GaussianAddScaled(double* __restrict acc, const double* __restrict src, std::size_t count, double w)
{
    std::size_t m = 0;
    for (; m + kGaussianBlock <= count; m += kGaussianBlock)
        for (std::size_t j = 0; j < kGaussianBlock; ++j)
            acc[m + j] += w * src[m + j];
    for (; m < count; ++m)
        acc[m] += w * src[m];
}

// acc[l] = sum over k of w[k] taps[k][l] for l < count, the taps in their
// order: blocks of values keep their sums in registers while the taps are
// added.
template <class T>
__attribute__((always_inline)) inline void GaussianSumTaps(const T* const* taps, const double* w, std::size_t n,
                                                          std::size_t count, double* __restrict acc)
{
    std::size_t l = 0;
    for (; l + kGaussianBlock <= count; l += kGaussianBlock) {
        double a[kGaussianBlock];
        const T* r0 = taps[0] + l;
        for (std::size_t j = 0; j < kGaussianBlock; ++j)
            a[j] = w[0] * static_cast<double>(r0[j]);
        for (std::size_t k = 1; k < n; ++k) {
            const T* r = taps[k] + l;
            const double wk = w[k];
            for (std::size_t j = 0; j < kGaussianBlock; ++j)
                a[j] += wk * static_cast<double>(r[j]);
        }
        for (std::size_t j = 0; j < kGaussianBlock; ++j)
            acc[l + j] = a[j];
    }
    for (; l < count; ++l) {
        double a = w[0] * static_cast<double>(taps[0][l]);
        for (std::size_t k = 1; k < n; ++k)
            a += w[k] * static_cast<double>(taps[k][l]);
        acc[l] = a;
    }
}

// One line of `n` single values (src, n doubles) into acc, the taps in their
// order, a neighbour outside the line replaced by the sample itself.
__attribute__((always_inline)) inline void SumGaussianSingleLane(const double* src, int n,
                                                                 const std::vector<double>& weights, double* acc,
                                                                 std::vector<const double*>& rows)
{
    const int taps = static_cast<int>(weights.size());
    const int h = taps / 2;
    const double* w = weights.data();
    const auto edge = [&](int i) {
        double a = 0.0;
        for (int k = 0; k < taps; ++k) {
            const int r = i + k - h;
            a += w[k] * src[r < 0 || r >= n ? i : r];
        }
        acc[i] = a;
    };
    if (n < taps) {
        for (int i = 0; i < n; ++i)
            edge(i);
        return;
    }
    // Samples h .. n - h - 1 have every neighbour inside: tap k reads the line
    // from k on.
    rows.resize(weights.size());
    for (int k = 0; k < taps; ++k)
        rows[static_cast<std::size_t>(k)] = src + k;
    GaussianSumTaps(rows.data(), w, static_cast<std::size_t>(taps), static_cast<std::size_t>(n - 2 * h), acc + h);
    for (int i = 0; i < h; ++i) {
        edge(i);
        edge(n - 1 - i);
    }
}

// The pass over lanes [laneFirst, laneEnd) of every line. Each sum runs over
// the taps in their order whichever way the loops go, so the result is the
// same for any chunk and thread.
__attribute__((target_clones("avx2", "default")))
void GaussianPassLanes(const std::uint16_t* in, std::uint16_t* out, const GaussianLines& lines, std::size_t laneFirst,
               std::size_t laneEnd, const std::vector<double>& weights, GaussianStore store, GaussianWorkspace& work)
{
    const int n = lines.length;
    if (n <= 0 || weights.empty() || laneEnd <= laneFirst)
        return;
    const int h = static_cast<int>(weights.size() / 2);
    const std::size_t lanes = lines.lanes;
    const std::size_t chunk = GaussianLaneChunk(n, lanes);
    work.Reserve(n, lanes);
    double* src = work.source.data();
    double* acc = work.sum.data();
    const std::size_t nn = static_cast<std::size_t>(n);
    for (std::size_t b = 0; b < lines.lines; ++b) {
        const std::uint16_t* blockIn = in + b * nn * lanes;
        std::uint16_t* blockOut = out + b * nn * lanes;
        for (std::size_t l0 = laneFirst; l0 < laneEnd; l0 += chunk) {
            const std::size_t c = std::min(chunk, laneEnd - l0);
            if (lanes == 1)
                WidenRow(src, blockIn, nn);  // the line lies contiguous
            else
                for (std::size_t i = 0; i < nn; ++i)
                    WidenRow(src + i * c, blockIn + i * lanes + l0, c);
            if (c == 1) {
                SumGaussianSingleLane(src, n, weights, acc, work.taps);
                StoreGaussianSums(store, acc, nn, lanes, blockOut + l0);
                continue;
            }
            // Sample by sample, the lanes side by side.
            work.taps.resize(weights.size());
            const double** rows = work.taps.data();
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k <= 2 * h; ++k) {
                    int r = i + k - h;
                    if (r < 0 || r >= n)
                        r = i;  // outside: the centre sample
                    rows[k] = src + static_cast<std::size_t>(r) * c;
                }
                GaussianSumTaps(rows, weights.data(), weights.size(), c, acc);
                StoreGaussianSums(store, acc, c, 1, blockOut + static_cast<std::size_t>(i) * lanes + l0);
            }
        }
    }
}

// Values of a pass across rows summed together: their sums stay in the
// first-level cache while the taps are added.
constexpr std::size_t kGaussianRowChunk = 1024;

// A pass across separate rows: out[l] = sum over k of w(k) rows[k][l] for
// l < count, the taps in their order, the samples as GaussianPassLanes takes
// them (the caller puts the centre row where a tap falls outside the data).
__attribute__((target_clones("avx2", "default")))
void GaussianPassRows(const std::uint16_t* const* rows, const std::vector<double>& weights, std::size_t count,
                      std::uint16_t* out, GaussianStore store, GaussianWorkspace& work)
{
    const std::size_t taps = weights.size();
    if (taps == 0 || count == 0)
        return;
    work.Reserve(1, kGaussianRowChunk);
    double* acc = work.sum.data();
    const std::size_t chunk = kGaussianRowChunk;
    work.rowTaps.resize(taps);
    const std::uint16_t** shifted = work.rowTaps.data();
    for (std::size_t l0 = 0; l0 < count; l0 += chunk) {
        const std::size_t c = std::min(chunk, count - l0);
        for (std::size_t k = 0; k < taps; ++k)
            shifted[k] = rows[k] + l0;
        GaussianSumTaps(shifted, weights.data(), taps, c, acc);
        StoreGaussianSums(store, acc, c, 1, out + l0);
    }
}

std::vector<double> GaussianDoubleWeights(const std::vector<float>& kernel)
{
    return std::vector<double>(kernel.begin(), kernel.end());
}

// Runs body(worker, first, end) over [0, count) in pieces of `piece` units
// (the last may be shorter) on `workers` workers, each on its own thread (the
// calling thread among them) with buffers of its own. Each worker takes the
// next piece not yet taken: on a busy machine a worker that the system
// leaves waiting holds back one piece, not a fixed share while the others
// wait for it.
template <class Body>
void ForEachGaussianPiece(int workers, std::size_t count, std::size_t piece, const Body& body)
{
    piece = std::max<std::size_t>(piece, 1);
    std::atomic<std::size_t> next{0};
    RunParallelRanges(workers, workers, [&](int firstWorker, int endWorker) {
        for (int w = firstWorker; w < endWorker; ++w)
            for (std::size_t first = next.fetch_add(piece); first < count; first = next.fetch_add(piece))
                body(w, first, std::min(count, first + piece));
    });
}

// About eight pieces per worker of `count` units, at least `least` units each.
std::size_t GaussianPiece(int workers, std::size_t count, std::size_t least)
{
    return std::max(least, count / (8 * static_cast<std::size_t>(std::max(workers, 1))));
}

int GaussianWorkerCount(int threads, std::size_t units)
{
    const std::size_t wanted = static_cast<std::size_t>(std::max(threads, 1));
    return static_cast<int>(std::max<std::size_t>(1, std::min(wanted, units)));
}

PreprocessingStatus GaussianNoMemory(const char* text)
{
    return PreprocessingStatus::Failed(text);
}

}  // namespace

void GaussianPass(const std::uint16_t* in, std::uint16_t* out, const GaussianLines& lines,
                  const std::vector<float>& kernel, GaussianStore store)
{
    GaussianWorkspace work;
    GaussianPassLanes(in, out, lines, 0, lines.lanes, GaussianDoubleWeights(kernel), store, work);
}

void GaussianSquareImage(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                         const std::vector<float>& square)
{
    const int taps = static_cast<int>(std::lround(std::sqrt(static_cast<double>(square.size()))));
    if (taps <= 0 || static_cast<std::size_t>(taps) * taps != square.size())
        return;
    GaussianPlaneKernel plane;
    plane.halfX = plane.halfY = taps / 2;
    plane.weights = square;
    GaussianPlaneImage(in, out, rows, columns, plane);
}

void GaussianPlaneImage(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                        const GaussianPlaneKernel& plane)
{
    if (rows <= 0 || columns <= 0 || !plane.Valid())
        return;
    const int tapsX = plane.TapsX(), tapsY = plane.TapsY();
    const int hx = plane.halfX, hy = plane.halfY;
    const std::size_t cols = static_cast<std::size_t>(columns);
    const std::size_t values = static_cast<std::size_t>(rows) * cols;
    std::vector<double> src(in, in + values);
    std::vector<double> acc(values, 0.0);
    for (int j = 0; j < tapsY; ++j) {
        const int dj = j - hy;
        for (int i = 0; i < tapsX; ++i) {
            const int di = i - hx;
            const double w = plane.weights[static_cast<std::size_t>(j) * static_cast<std::size_t>(tapsX) + i];
            const int lo = std::clamp(-di, 0, columns);
            const int hi = std::clamp(columns - di, lo, columns);
            for (int y = 0; y < rows; ++y) {
                double* a = acc.data() + static_cast<std::size_t>(y) * cols;
                const double* centre = src.data() + static_cast<std::size_t>(y) * cols;
                const int ry = y + dj;
                if (ry < 0 || ry >= rows) {
                    GaussianAddScaled(a, centre, cols, w);
                    continue;
                }
                const double* row = src.data() + static_cast<std::size_t>(ry) * cols;
                GaussianAddScaled(a, centre, static_cast<std::size_t>(lo), w);
                if (hi > lo)
                    GaussianAddScaled(a + lo, row + lo + di, static_cast<std::size_t>(hi - lo), w);
                GaussianAddScaled(a + hi, centre + hi, cols - static_cast<std::size_t>(hi), w);
            }
        }
    }
    StoreGaussianSums(GaussianStore::FloatTruncate, acc.data(), values, 1, out);
}

// ---- the per-image form by rows and columns ---------------------------------------------

namespace {

// The store of the per-image form: the sum kept as a float, truncated. The
// clamp of StoreGaussian on the truncated integer, which gives the same
// values for the sums of weighted means of 16-bit values (far inside int, never NaN)
// and lets the compiler turn a block of them into vector code.
__attribute__((always_inline)) inline std::uint16_t StoreImageSum(double v)
{
    int t = static_cast<int>(static_cast<float>(v));
    t = t < 0 ? 0 : t;
    t = t > 65535 ? 65535 : t;
    return static_cast<std::uint16_t>(t);
}

// The values at both ends of each sum's bound, low[x] and high[x]; whether
// any two differ.
__attribute__((always_inline)) inline bool StoreImageBounds(const double* __restrict sums, std::size_t count,
                                                           double relative, std::uint16_t* __restrict low,
                                                           std::uint16_t* __restrict high);

// Slack of the bound for the rounding of the two ways of summing (relative:
// both sums add non-negative terms, each rounded by at most 2^-53 of the sum
// per addition, at most 2 x 101 + 2 additions; absolute: the centre value's
// share of a pixel near the border, 65535 times a difference of sums near 1).
constexpr double kImageRoundingRelative = 1.0e-11;
constexpr double kImageRoundingAbsolute = 1.0e-6;

__attribute__((always_inline)) inline bool StoreImageBounds(const double* __restrict sums, std::size_t count,
                                                           double relative, std::uint16_t* __restrict low,
                                                           std::uint16_t* __restrict high)
{
    int differ = 0;
    std::size_t x = 0;
    for (; x + kGaussianBlock <= count; x += kGaussianBlock)
        for (std::size_t j = 0; j < kGaussianBlock; ++j) {
            const double margin = relative * sums[x + j] + kImageRoundingAbsolute;
            const std::uint16_t a = StoreImageSum(sums[x + j] - margin), b = StoreImageSum(sums[x + j] + margin);
            low[x + j] = a;
            high[x + j] = b;
            differ |= a ^ b;
        }
    for (; x < count; ++x) {
        const double margin = relative * sums[x] + kImageRoundingAbsolute;
        low[x] = StoreImageSum(sums[x] - margin);
        high[x] = StoreImageSum(sums[x] + margin);
        differ |= low[x] ^ high[x];
    }
    return differ != 0;
}

// The sums of one image by rows and columns into `out` where they decide the
// value; every other pixel is left to the square's order: returns the pixels
// (as y x columns + x) written to `exact`.
__attribute__((target_clones("avx2", "default")))
std::size_t GaussianImageByRows(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                                const std::vector<double>& weightsX, const std::vector<double>& weightsY,
                                double total, double relative, GaussianImageKernel::Work& work)
{
    std::size_t* exact = work.exact.data();
    const int nx = static_cast<int>(weightsX.size()), ny = static_cast<int>(weightsY.size());
    const int hx = nx / 2, hy = ny / 2;
    const double* wx = weightsX.data();
    const double* wy = weightsY.data();
    const std::size_t cols = static_cast<std::size_t>(columns);
    double* rowSums = work.rowSums.data();
    double* sums = work.sums.data();
    double* wc = work.columnWeights.data();
    double* wr = work.rowWeights.data();
    // The weight of the taps inside the image of each column and row.
    const auto inside = [&](int at, int size, const double* w, int n) {
        double a = 0.0;
        for (int k = 0; k < n; ++k) {
            const int r = at + k - n / 2;
            if (r >= 0 && r < size)
                a += w[k];
        }
        return a;
    };
    for (int x = 0; x < columns; ++x)
        wc[x] = inside(x, columns, wx, nx);
    for (int y = 0; y < rows; ++y)
        wr[y] = inside(y, rows, wy, ny);

    // Along the rows: the taps inside the row only.
    const int interiorFirst = std::min(hx, columns), interiorEnd = std::max(columns - hx, interiorFirst);
    work.taps.resize(static_cast<std::size_t>(nx));
    for (int y = 0; y < rows; ++y) {
        const std::uint16_t* row = in + static_cast<std::size_t>(y) * cols;
        double* sum = rowSums + static_cast<std::size_t>(y) * cols;
        if (interiorEnd > interiorFirst) {
            for (int k = 0; k < nx; ++k)
                work.taps[static_cast<std::size_t>(k)] = row + k;
            GaussianSumTaps(work.taps.data(), wx, static_cast<std::size_t>(nx),
                            static_cast<std::size_t>(interiorEnd - interiorFirst), sum + interiorFirst);
        }
        const auto edge = [&](int x) {
            double a = 0.0;
            for (int k = 0; k < nx; ++k) {
                const int r = x + k - hx;
                if (r >= 0 && r < columns)
                    a += wx[k] * static_cast<double>(row[r]);
            }
            sum[x] = a;
        };
        for (int x = 0; x < interiorFirst; ++x)
            edge(x);
        for (int x = interiorEnd; x < columns; ++x)
            edge(x);
    }

    // Along the columns, then the centre value for the taps outside, then the
    // value where the bound decides it.
    std::size_t count = 0;
    work.rowTaps.resize(static_cast<std::size_t>(ny));
    for (int y = 0; y < rows; ++y) {
        const int first = std::max(0, hy - y), end = std::min(ny, rows - y + hy);
        for (int k = first; k < end; ++k)
            work.rowTaps[static_cast<std::size_t>(k - first)] = rowSums + static_cast<std::size_t>(y + k - hy) * cols;
        GaussianSumTaps(work.rowTaps.data(), wy + first, static_cast<std::size_t>(end - first), cols, sums);
        const std::uint16_t* centre = in + static_cast<std::size_t>(y) * cols;
        const auto outside = [&](int x) { sums[x] += static_cast<double>(centre[x]) * (total - wr[y] * wc[x]); };
        if (y < hy || y >= rows - hy) {
            for (int x = 0; x < columns; ++x)
                outside(x);
        } else {
            for (int x = 0; x < interiorFirst; ++x)
                outside(x);
            for (int x = interiorEnd; x < columns; ++x)
                outside(x);
        }
        std::uint16_t* low = out + static_cast<std::size_t>(y) * cols;
        const std::uint16_t* high = work.high.data();
        if (StoreImageBounds(sums, cols, relative, low, work.high.data()))
            for (std::size_t x = 0; x < cols; ++x)
                if (low[x] != high[x])
                    exact[count++] = static_cast<std::size_t>(y) * cols + x;
    }
    return count;
}

}  // namespace

GaussianImageKernel::GaussianImageKernel(float fwhm) : GaussianImageKernel(fwhm, fwhm) {}

GaussianImageKernel::GaussianImageKernel(float fwhmX, float fwhmY)
    : GaussianImageKernel(GaussianKernel1D(fwhmX), GaussianKernel1D(fwhmY), GaussianKernelPlane(fwhmX, fwhmY))
{
}

GaussianImageKernel::GaussianImageKernel(const std::vector<float>& kernel, const std::vector<float>& square)
    : GaussianImageKernel(kernel, kernel, [&] {
          GaussianPlaneKernel plane;
          const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(square.size()))));
          if (n > 0 && static_cast<std::size_t>(n) * static_cast<std::size_t>(n) == square.size()) {
              plane.halfX = plane.halfY = n / 2;
              plane.weights = square;
          }
          return plane;
      }())
{
}

GaussianImageKernel::GaussianImageKernel(const std::vector<float>& kernelX, const std::vector<float>& kernelY,
                                         const GaussianPlaneKernel& plane)
{
    if (!plane.Valid())
        return;  // no kernel: nothing is written, as GaussianPlaneImage does
    m_hx = plane.halfX;
    m_hy = plane.halfY;
    m_plane.assign(plane.weights.begin(), plane.weights.end());
    m_relative = std::numeric_limits<double>::infinity();  // every pixel in the plane's order
    const std::size_t nx = static_cast<std::size_t>(plane.TapsX()), ny = static_cast<std::size_t>(plane.TapsY());
    if (kernelX.size() != nx || kernelY.size() != ny)
        return;
    // The largest relative difference between a product of two 1D weights
    // (exact in double) and the plane's weight; the sums of non-negative
    // values then differ by at most that share of the plane's sum.
    double worst = 0.0;
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            const double p = static_cast<double>(kernelX[i]) * static_cast<double>(kernelY[j]);
            const double q = m_plane[j * nx + i];
            if (!std::isfinite(p) || !std::isfinite(q) || p < 0.0 || q < 0.0 || (q == 0.0 && p != 0.0))
                return;
            if (q > 0.0)
                worst = std::max(worst, std::fabs(p - q) / q);
        }
    if (!(worst < 0.25))
        return;
    m_wx.assign(kernelX.begin(), kernelX.end());
    m_wy.assign(kernelY.begin(), kernelY.end());
    double sumX = 0.0, sumY = 0.0;
    for (const double v : m_wx)
        sumX += v;
    for (const double v : m_wy)
        sumY += v;
    m_total = sumX * sumY;
    m_relative = worst / (1.0 - worst) * (1.0 + 1.0e-9) + kImageRoundingRelative;
}

void GaussianImageKernel::Smooth(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                                 Work& work) const
{
    if (m_hx < 0 || rows <= 0 || columns <= 0)
        return;
    const std::size_t cols = static_cast<std::size_t>(columns);
    const std::size_t values = static_cast<std::size_t>(rows) * cols;
    const int nx = 2 * m_hx + 1, ny = 2 * m_hy + 1;
    // A pixel's sum over the plane in the plane's order, the centre value
    // standing in outside the image: GaussianPlaneImage's sum of that pixel.
    const auto squareSum = [&](std::size_t at) {
        const int y = static_cast<int>(at / cols), x = static_cast<int>(at % cols);
        const double centre = in[at];
        double a = 0.0;
        for (int j = 0; j < ny; ++j) {
            const int ry = y + j - m_hy;
            const bool rowInside = ry >= 0 && ry < rows;
            const std::uint16_t* row = in + static_cast<std::size_t>(rowInside ? ry : 0) * cols;
            const double* w = m_plane.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(nx);
            for (int i = 0; i < nx; ++i) {
                const int rx = x + i - m_hx;
                a += w[i] * (rowInside && rx >= 0 && rx < columns ? static_cast<double>(row[rx]) : centre);
            }
        }
        return a;
    };
    std::size_t count = values;
    if (std::isfinite(m_relative)) {
        work.rowSums.resize(values);
        work.sums.resize(cols);
        work.high.resize(cols);
        work.columnWeights.resize(cols);
        work.rowWeights.resize(static_cast<std::size_t>(rows));
        work.exact.resize(values);
        count = GaussianImageByRows(in, out, rows, columns, m_wx, m_wy, m_total, m_relative, work);
        for (std::size_t k = 0; k < count; ++k)
            out[work.exact[k]] = StoreImageSum(squareSum(work.exact[k]));
    } else {
        for (std::size_t at = 0; at < values; ++at)
            out[at] = StoreImageSum(squareSum(at));
    }
    work.exactPixels += static_cast<long long>(count);
}

// ---- runs -------------------------------------------------------------------------------

PreprocessingStatus CheckFmrGaussianOptions(const FmrGaussianOptions& o)
{
    if (o.mode != 1 && o.mode != 2)
        return PreprocessingStatus::Failed(kUnknownGaussianMode);
    const bool spatial = o.mode == 1;
    if (spatial && o.smooth3D) {
        for (const float fwhm : o.spatialFWHM)
            if (!GaussianKernelFits(fwhm))
                return PreprocessingStatus::Failed(kFilterKernelTooLarge);
        for (const float fwhm : o.spatialFWHM)
            if (PreprocessingStatus s = CheckGaussianKernel(fwhm, true); !s.ok)
                return s;
        return {};
    }
    if (!GaussianKernelFits(o.spatialFWHM[0]) || !GaussianKernelFits(o.spatialFWHM[1]) ||
        !GaussianKernelFits(o.temporalFWHM))
        return PreprocessingStatus::Failed(kFilterKernelTooLarge);
    if (spatial)
        if (PreprocessingStatus s = CheckGaussianKernel(o.spatialFWHM[0], true); !s.ok)
            return s;
    return CheckGaussianKernel(spatial ? o.spatialFWHM[1] : o.temporalFWHM, true);
}

PreprocessingStatus SmoothFmrRunSlices(const STCRunFiles& run, const FmrGaussianOptions& options, int threads)
{
    if (PreprocessingStatus s = CheckFmrGaussianOptions(options); !s.ok)
        return s;
    if (options.mode == 1 && options.smooth3D)
        return PreprocessingStatus::Failed("ERROR: The 3D form of Gaussian smoothing works on the whole run.");
    const std::size_t pixels = run.ImageValues();
    if (options.mode == 1) {
        const GaussianImageKernel kernel(options.spatialFWHM[0], options.spatialFWHM[1]);
        const int workers = GaussianWorkerCount(threads, static_cast<std::size_t>(run.volumes));
        std::vector<GaussianImageKernel::Work> work;
        std::vector<std::uint16_t> images;  // one result image per worker
        try {
            work.resize(static_cast<std::size_t>(workers));
            images.resize(pixels * work.size());
        } catch (const std::bad_alloc&) {
            return GaussianNoMemory("ERROR: Insufficient memory!");
        }
        return RunSlicePass(run, [&](int, std::uint16_t* const* slice) {
            std::atomic<bool> failed{false};
            ForEachGaussianPiece(workers, static_cast<std::size_t>(run.volumes), 1,
                                 [&](int w, std::size_t v, std::size_t) {
                const std::size_t k = static_cast<std::size_t>(w);
                std::uint16_t* image = images.data() + k * pixels;
                try {
                    kernel.Smooth(slice[v], image, run.rows, run.columns, work[k]);
                    std::copy(image, image + pixels, slice[v]);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            });
            if (failed)
                return PreprocessingStatus::Failed(std::string("ERROR: Insufficient memory!") + kNoSliceFileChanged);
            return PreprocessingStatus();
        });
    }
    const std::vector<double> weights = GaussianDoubleWeights(GaussianKernel1D(options.temporalFWHM));
    const GaussianLines lines{1, run.volumes, pixels};
    std::vector<std::uint16_t> copy;
    std::vector<GaussianWorkspace> work;
    const int workers = GaussianWorkerCount(threads, pixels / 64 + 1);
    try {
        copy.resize(pixels * static_cast<std::size_t>(run.volumes));
        work.resize(static_cast<std::size_t>(workers));
        for (GaussianWorkspace& w : work)
            w.Reserve(lines.length, lines.lanes);
    } catch (const std::bad_alloc&) {
        return GaussianNoMemory("ERROR: Insufficient memory!");
    }
    return RunSlicePass(run, [&](int, std::uint16_t* const* images) {
        // Every time point reads the untouched values of the slice.
        std::copy(images[0], images[0] + copy.size(), copy.data());
        ForEachGaussianPiece(workers, pixels, GaussianPiece(workers, pixels, 64),
                             [&](int w, std::size_t first, std::size_t end) {
            GaussianPassLanes(copy.data(), images[0], lines, first, end, weights, GaussianStore::FloatTruncate,
                              work[static_cast<std::size_t>(w)]);
        });
        return PreprocessingStatus();
    });
}

namespace {

// The kernels of the 3D form along x, y and z, after the check of the FWHMs.
PreprocessingStatus Gaussian3DWeights(const float fwhm[3], std::vector<double>& wx, std::vector<double>& wy,
                                      std::vector<double>& wz)
{
    FmrGaussianOptions options;
    options.smooth3D = true;
    std::copy(fwhm, fwhm + 3, options.spatialFWHM);
    if (PreprocessingStatus s = CheckFmrGaussianOptions(options); !s.ok)
        return s;
    wx = GaussianDoubleWeights(GaussianKernel1D(fwhm[0]));
    wy = GaussianDoubleWeights(GaussianKernel1D(fwhm[1]));
    wz = GaussianDoubleWeights(GaussianKernel1D(fwhm[2]));
    return {};
}

}  // namespace

PreprocessingStatus SmoothRunVolumes3D(std::uint16_t* const* volumes, int count, int columns, int rows, int slices,
                                       const float fwhm[3], int threads)
{
    std::vector<double> wx, wy, wz;
    if (PreprocessingStatus s = Gaussian3DWeights(fwhm, wx, wy, wz); !s.ok)
        return s;
    if (count <= 0 || columns <= 0 || rows <= 0 || slices <= 0)
        return {};
    const std::size_t nx = static_cast<std::size_t>(columns), ny = static_cast<std::size_t>(rows);
    const std::size_t values = nx * ny * static_cast<std::size_t>(slices);
    const GaussianLines xLines{ny * static_cast<std::size_t>(slices), columns, 1};
    const GaussianLines yLines{static_cast<std::size_t>(slices), rows, nx};
    const GaussianLines zLines{1, slices, nx * ny};

    const int workers = GaussianWorkerCount(threads, static_cast<std::size_t>(count));
    std::unique_ptr<GaussianVolumes> buffers;  // A and B of every worker
    std::vector<GaussianWorkspace> work(static_cast<std::size_t>(workers));
    try {
        buffers = std::make_unique<GaussianVolumes>(2 * work.size(), values);
        for (std::size_t w = 0; w < work.size(); ++w) {
            work[w].Reserve(columns, 1);
            work[w].Reserve(rows, nx);
            work[w].Reserve(slices, nx * ny);
        }
    } catch (const std::bad_alloc&) {
        return GaussianNoMemory("ERROR: Insufficient memory for creating STC volume!");
    }
    StepProgress progress(count);
    ForEachGaussianPiece(workers, static_cast<std::size_t>(count), 1, [&](int w, std::size_t v, std::size_t) {
        const std::size_t k = static_cast<std::size_t>(w);
        std::uint16_t* a = buffers->Volume(2 * k);
        std::uint16_t* b = buffers->Volume(2 * k + 1);
        constexpr GaussianStore round = GaussianStore::RoundClamp;
        GaussianPassLanes(volumes[v], a, xLines, 0, xLines.lanes, wx, round, work[k]);
        GaussianPassLanes(a, b, yLines, 0, yLines.lanes, wy, round, work[k]);
        GaussianPassLanes(b, volumes[v], zLines, 0, zLines.lanes, wz, round, work[k]);
        progress.UnitDone();
    });
    return {};
}

PreprocessingStatus SmoothFmrRun3D(const STCRunFiles& run, const float fwhm[3], int threads)
{
    std::vector<double> wx, wy, wz;
    if (PreprocessingStatus s = Gaussian3DWeights(fwhm, wx, wy, wz); !s.ok)
        return s;
    const std::size_t pixels = run.ImageValues();
    const std::size_t columns = static_cast<std::size_t>(std::max(run.columns, 0));
    const GaussianLines xLines{static_cast<std::size_t>(std::max(run.rows, 0)), run.columns, 1};
    const GaussianLines yLines{1, run.rows, columns};
    constexpr GaussianStore round = GaussianStore::RoundClamp;

    const int workers = GaussianWorkerCount(threads, static_cast<std::size_t>(std::max(run.volumes, 1)));
    std::vector<GaussianWorkspace> work(static_cast<std::size_t>(workers));
    std::vector<std::uint16_t> images;  // one x-pass image per worker
    try {
        images.resize(pixels * work.size());
        for (GaussianWorkspace& w : work) {
            w.Reserve(run.columns, 1);
            w.Reserve(run.rows, columns);
        }
    } catch (const std::bad_alloc&) {
        return GaussianNoMemory("ERROR: Insufficient memory for creating STC volume!");
    }
    // The x and the y pass on every image.
    const ImageSmoothing inPlane = [&](int w, std::uint16_t* image) {
        const std::size_t k = static_cast<std::size_t>(w);
        std::uint16_t* xPass = images.data() + k * pixels;
        GaussianPassLanes(image, xPass, xLines, 0, xLines.lanes, wx, round, work[k]);
        GaussianPassLanes(xPass, image, yLines, 0, yLines.lanes, wy, round, work[k]);
        return PreprocessingStatus();
    };
    return SmoothFmrRunAcrossSlices(run, fwhm[2], inPlane, threads);
}

PreprocessingStatus SmoothFmrRunAcrossSlices(const STCRunFiles& run, float fwhmZ, const ImageSmoothing& inPlane,
                                             int threads)
{
    if (PreprocessingStatus s = CheckGaussianKernel(fwhmZ, true); !s.ok)
        return s;
    const std::vector<double> wz = GaussianDoubleWeights(GaussianKernel1D(fwhmZ));
    const int reach = static_cast<int>(wz.size() / 2);
    const std::size_t pixels = run.ImageValues();
    constexpr GaussianStore round = GaussianStore::RoundClamp;

    const int workers = GaussianWorkerCount(threads, static_cast<std::size_t>(std::max(run.volumes, 1)));
    std::vector<GaussianWorkspace> work(static_cast<std::size_t>(workers));
    std::vector<const std::uint16_t*> taps;  // the z rows of every worker
    try {
        taps.resize(wz.size() * work.size());
        for (GaussianWorkspace& w : work)
            w.Reserve(1, kGaussianRowChunk);
    } catch (const std::bad_alloc&) {
        return GaussianNoMemory("ERROR: Insufficient memory for creating STC volume!");
    }
    const int volumes = run.volumes;
    // The slices read since the last new slice: their images are smoothed in
    // plane within the next new slice's round, each volume's just before its
    // slice pass, so that a slice costs the workers one round, not two (each
    // round ends waiting for the last worker, which a busy machine holds up).
    std::vector<std::uint16_t* const*> unsmoothed;
    const auto prepare = [&](int, std::uint16_t* const* slice) {
        unsmoothed.push_back(slice);
        return PreprocessingStatus();
    };
    // Each new slice: the slice pass over the slices around it.
    std::vector<std::uint16_t* const*> around(wz.size());
    const auto produce = [&](int n, const SliceWindow& window, std::uint16_t* const* out) {
        for (std::size_t k = 0; k < wz.size(); ++k) {
            const int s = n + static_cast<int>(k) - reach;
            around[k] = window(s < 1 || s > run.slices ? n : s);  // outside: the centre slice
        }
        std::mutex failing;
        PreprocessingStatus failure;
        ForEachGaussianPiece(workers, static_cast<std::size_t>(std::max(volumes, 0)), 1,
                             [&](int w, std::size_t v, std::size_t) {
            for (std::uint16_t* const* slice : unsmoothed)
                if (PreprocessingStatus s = inPlane(w, slice[v]); !s.ok) {
                    const std::lock_guard<std::mutex> lock(failing);
                    if (failure.ok)
                        failure = std::move(s);
                    return;
                }
            const std::size_t k = static_cast<std::size_t>(w);
            const std::uint16_t** rows = taps.data() + k * wz.size();
            for (std::size_t t = 0; t < wz.size(); ++t)
                rows[t] = around[t][v];
            GaussianPassRows(rows, wz, pixels, out[v], round, work[k]);
        });
        unsmoothed.clear();
        return failure;
    };
    return RunSliceWindowPass(run, reach, prepare, produce);
}

// ---- volume time courses -------------------------------------------------------------------

PreprocessingStatus CheckVtcGaussianOptions(const VtcGaussianOptions& options)
{
    if (!GaussianKernelFits(options.spatialFWHM) || !GaussianKernelFits(options.temporalFWHM))
        return PreprocessingStatus::Failed(kFilterKernelTooLarge);
    if (options.mode != 1 && options.mode != 2)
        return PreprocessingStatus::Failed(kUnknownGaussianMode);
    return CheckGaussianKernel(options.mode == 1 ? options.spatialFWHM : options.temporalFWHM, true);
}

PreprocessingStatus SmoothVtc(const VtcGrid& vtc, const VtcGaussianOptions& options, int threads)
{
    if (PreprocessingStatus s = CheckVtcGaussianOptions(options); !s.ok)
        return s;
    const bool spatial = options.mode == 1;
    const std::size_t voxels = vtc.Voxels();
    if (vtc.volumes <= 0 || voxels == 0 || vtc.data == nullptr || vtc.nx <= 0 || vtc.ny <= 0 || vtc.nz <= 0)
        return {};
    const std::size_t n = static_cast<std::size_t>(vtc.volumes);

    if (!spatial) {
        const std::vector<double> weights = GaussianDoubleWeights(GaussianKernel1D(options.temporalFWHM));
        const std::size_t blocks = (voxels + kVtcVoxelBlock - 1) / kVtcVoxelBlock;
        const int workers = GaussianWorkerCount(threads, blocks);
        std::unique_ptr<GaussianVolumes> out;  // one block of courses per worker
        std::vector<GaussianWorkspace> work(static_cast<std::size_t>(workers));
        try {
            out = std::make_unique<GaussianVolumes>(work.size(), kVtcVoxelBlock * n);
            for (GaussianWorkspace& w : work)
                w.Reserve(vtc.volumes, 1);
        } catch (const std::bad_alloc&) {
            return GaussianNoMemory("ERROR: Insufficient memory!");
        }
        StepProgress progress(static_cast<long long>(blocks));
        ForEachGaussianPiece(workers, blocks, 1, [&](int w, std::size_t block, std::size_t) {
            const std::size_t k = static_cast<std::size_t>(w);
            const std::size_t first = block * kVtcVoxelBlock;
            const std::size_t count = std::min(kVtcVoxelBlock, voxels - first);
            std::uint16_t* courses = vtc.data + first * n;
            // The block's courses are read whole before any is written back.
            GaussianPassLanes(courses, out->Volume(k), GaussianLines{count, vtc.volumes, 1}, 0, 1, weights,
                              GaussianStore::TruncateClamp, work[k]);
            std::memcpy(courses, out->Volume(k), count * n * sizeof(std::uint16_t));
            progress.UnitDone();
        });
        return {};
    }

    const std::vector<double> weights = GaussianDoubleWeights(GaussianKernel1D(options.spatialFWHM));
    const std::size_t nx = static_cast<std::size_t>(vtc.nx), ny = static_cast<std::size_t>(vtc.ny);
    const std::size_t nz = static_cast<std::size_t>(vtc.nz);
    const std::size_t block = static_cast<std::size_t>(std::min(kVtcTimeBlock, vtc.volumes));
    const std::size_t blocks = (n + block - 1) / block;
    const int workers = GaussianWorkerCount(threads, blocks);
    std::unique_ptr<GaussianVolumes> buffers;  // two blocks of time points per worker
    std::vector<GaussianWorkspace> work(static_cast<std::size_t>(workers));
    try {
        buffers = std::make_unique<GaussianVolumes>(2 * work.size(), voxels * block);
        for (std::size_t w = 0; w < work.size(); ++w) {
            work[w].Reserve(vtc.nx, block);
            work[w].Reserve(vtc.ny, nx * block);
            work[w].Reserve(vtc.nz, nx * ny * block);
        }
    } catch (const std::bad_alloc&) {
        return GaussianNoMemory("ERROR: Insufficient memory for creation of temporary VTC volume!");
    }
    StepProgress progress(vtc.volumes);
    // Each worker takes contiguous runs of time blocks: neighbouring blocks
    // share the cache lines of every voxel's course.
    ForEachGaussianPiece(workers, blocks, GaussianPiece(workers, blocks, 1),
                         [&](int w, std::size_t firstBlock, std::size_t endBlock) {
        const std::size_t k = static_cast<std::size_t>(w);
        for (std::size_t t0 = firstBlock * block; t0 < std::min(n, endBlock * block); t0 += block) {
            const std::size_t c = std::min(block, n - t0);
            // Time points t0 .. t0 + c - 1 of every voxel, time fastest.
            std::uint16_t* in = buffers->Volume(2 * k);
            std::uint16_t* result = buffers->Volume(2 * k + 1);
            for (std::size_t v = 0; v < voxels; ++v)
                std::memcpy(in + v * c, vtc.data + v * n + t0, c * sizeof(std::uint16_t));
            GaussianPassLanes(in, result, GaussianLines{ny * nz, vtc.nx, c}, 0, c, weights,
                              GaussianStore::TruncateClamp, work[k]);
            GaussianPassLanes(result, in, GaussianLines{nz, vtc.ny, nx * c}, 0, nx * c, weights,
                              GaussianStore::TruncateClamp, work[k]);
            GaussianPassLanes(in, result, GaussianLines{1, vtc.nz, nx * ny * c}, 0, nx * ny * c, weights,
                              GaussianStore::TruncateClamp, work[k]);
            for (std::size_t v = 0; v < voxels; ++v)
                std::memcpy(vtc.data + v * n + t0, result + v * c, c * sizeof(std::uint16_t));
            for (std::size_t t = 0; t < c; ++t)
                progress.UnitDone();
        }
    });
    return {};
}

}  // namespace gy
