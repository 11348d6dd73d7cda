// Radix-4 fast Fourier transforms.
//
// The complex transform works on split real and imaginary arrays in a
// per-thread scratch buffer: the caller's interleaved values are split on the
// way in, run through self-sorting radix-4 passes (FFTKernels.inc) with
// twiddle factors from a table per transform length (computed once, in double
// precision, and shared read-only by all threads), and interleaved again on
// the way out. The loops are built for several vector widths in one binary;
// each call takes the widest the processor supports that fits the length.

#include "math/FFT.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr double kFftTwoPi = 6.283185307179586;

// The twiddles of one radix-4 pass of sub-length n: w[2r - 2] and w[2r - 1]
// hold cos and sin of 2 pi p r / n for p < n/4 (r = 1, 2, 3); w4 the same
// with every entry repeated four times (for the pass with stride 4).
struct FftLevel {
    const float* w[6] = {};
    const float* w4[6] = {};
};

// A transform length n = 2^k with its passes' twiddles and, for the real
// transform of 2n points, cos and sin of 2 pi k / 2n for k < n/2.
struct FftPlan {
    int n = 0;
    std::vector<FftLevel> levels;
    const float* realCos = nullptr;
    const float* realSin = nullptr;
    std::vector<float> storage;
};

// The loops of one instruction set (FFTKernels.inc).
struct FftKernels {
    int lanes;
    void (*rows)(const FftPlan&, float* data, std::size_t rows, bool plus, float* scratch);
    void (*columns)(const FftPlan&, float* data, std::size_t stride, int batch, bool plus, float* scratch);
    void (*real)(const FftPlan&, float* data, bool forward, float* scratch);
    void (*mirrorRowPairs)(float* a, float* b, int h, const float* c, const float* s, float c2);
};

// Floats rounded up to whole 64-byte lines.
std::size_t FftPadded(std::size_t floats)
{
    return (floats + 15) / 16 * 16;
}

std::unique_ptr<FftPlan> MakeFftPlan(int log2n)
{
    auto plan = std::make_unique<FftPlan>();
    const int n = 1 << log2n;
    plan->n = n;
    // Offsets first, then one block, so that the pointers stay valid.
    std::vector<std::pair<int, std::size_t>> tables;  // (sub-length, offset of w), then w4
    std::size_t size = 0;
    for (int sub = n; sub >= 4; sub /= 4) {
        const std::size_t q = static_cast<std::size_t>(sub / 4);
        tables.emplace_back(sub, size);
        size += 6 * FftPadded(q) + 6 * FftPadded(4 * q);
    }
    const std::size_t realOffset = size;
    const std::size_t half = static_cast<std::size_t>(std::max(n / 2, 1));
    size += 2 * FftPadded(half);
    plan->storage.assign(size, 0.0f);
    float* base = plan->storage.data();
    for (const auto& [sub, offset] : tables) {
        const int q = sub / 4;
        FftLevel level;
        float* w = base + offset;
        float* w4 = w + 6 * FftPadded(static_cast<std::size_t>(q));
        for (int t = 0; t < 6; ++t) {
            level.w[t] = w + t * FftPadded(static_cast<std::size_t>(q));
            level.w4[t] = w4 + t * FftPadded(4 * static_cast<std::size_t>(q));
        }
        for (int r = 1; r <= 3; ++r)
            for (int p = 0; p < q; ++p) {
                const double angle = kFftTwoPi * p * r / sub;
                const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
                float* cw = const_cast<float*>(level.w[2 * r - 2]);
                float* sw = const_cast<float*>(level.w[2 * r - 1]);
                cw[p] = c;
                sw[p] = s;
                for (int k = 0; k < 4; ++k) {
                    const_cast<float*>(level.w4[2 * r - 2])[4 * p + k] = c;
                    const_cast<float*>(level.w4[2 * r - 1])[4 * p + k] = s;
                }
            }
        plan->levels.push_back(level);
    }
    float* realCos = base + realOffset;
    float* realSin = realCos + FftPadded(half);
    for (int k = 0; k < n / 2; ++k) {
        const double angle = kFftTwoPi * k / (2.0 * n);
        realCos[k] = static_cast<float>(std::cos(angle));
        realSin[k] = static_cast<float>(std::sin(angle));
    }
    plan->realCos = realCos;
    plan->realSin = realSin;
    return plan;
}

bool IsPowerOfTwo(long long n)
{
    return n >= 1 && (n & (n - 1)) == 0;
}

int Log2(int n)
{
    int l = 0;
    while ((1 << l) < n) ++l;
    return l;
}

// The plan of length 2^log2n, made on first use.
const FftPlan& GetFftPlan(int log2n)
{
    static std::array<std::atomic<const FftPlan*>, 31> plans{};
    static std::mutex mutex;
    const FftPlan* plan = plans[static_cast<std::size_t>(log2n)].load(std::memory_order_acquire);
    if (plan) return *plan;
    std::lock_guard<std::mutex> lock(mutex);
    plan = plans[static_cast<std::size_t>(log2n)].load(std::memory_order_relaxed);
    if (!plan) {
        plan = MakeFftPlan(log2n).release(); // kept for the life of the program
        plans[static_cast<std::size_t>(log2n)].store(plan, std::memory_order_release);
    }
    return *plan;
}

// Scratch of the calling thread, at least `floats` floats, aligned to 64 bytes.
float* FftScratch(std::size_t floats)
{
    struct Buffer {
        float* data = nullptr;
        std::size_t size = 0;
        ~Buffer() { std::free(data); }
    };
    thread_local Buffer buffer;
    if (buffer.size < floats) {
        std::free(buffer.data);
        buffer.data = static_cast<float*>(std::aligned_alloc(64, FftPadded(floats) * sizeof(float)));
        buffer.size = buffer.data ? floats : 0;
        if (!buffer.data) throw std::bad_alloc();  // ends the step, not the program
    }
    return buffer.data;
}

}  // namespace

// The kernels, once per instruction set.
namespace gy_fft_scalar {
#define GY_FFT_LANES 1
#define GY_FFT_TARGET
#include "math/FFTKernels.inc"
#undef GY_FFT_TARGET
#undef GY_FFT_LANES
}  // namespace gy_fft_scalar

namespace gy_fft_sse2 {
#define GY_FFT_LANES 4
#define GY_FFT_TARGET
#include "math/FFTKernels.inc"
#undef GY_FFT_TARGET
#undef GY_FFT_LANES
}  // namespace gy_fft_sse2

#if defined(__x86_64__)
namespace gy_fft_avx2 {
#define GY_FFT_LANES 8
#define GY_FFT_TARGET __attribute__((target("avx2,fma")))
#include "math/FFTKernels.inc"
#undef GY_FFT_TARGET
#undef GY_FFT_LANES
}  // namespace gy_fft_avx2

namespace gy_fft_avx512 {
#define GY_FFT_LANES 16
#define GY_FFT_TARGET __attribute__((target("avx512f")))
#include "math/FFTKernels.inc"
#undef GY_FFT_TARGET
#undef GY_FFT_LANES
}  // namespace gy_fft_avx512
#endif

namespace {

bool CpuHas(FFTPath path)
{
    switch (path) {
    case FFTPath::Scalar:
    case FFTPath::SSE2:
        return true;
#if defined(__x86_64__)
    case FFTPath::AVX2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case FFTPath::AVX512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f");
#else
    case FFTPath::AVX2:
    case FFTPath::AVX512:
        return false;
#endif
    }
    return false;
}

FFTPath WidestSupported()
{
    for (FFTPath p : {FFTPath::AVX512, FFTPath::AVX2, FFTPath::SSE2})
        if (CpuHas(p)) return p;
    return FFTPath::Scalar;
}

std::atomic<FFTPath>& PathLimit()
{
    static std::atomic<FFTPath> limit{WidestSupported()};
    return limit;
}

const FftKernels& KernelsOf(FFTPath path)
{
    switch (path) {
#if defined(__x86_64__)
    case FFTPath::AVX512:
        return gy_fft_avx512::kKernels;
    case FFTPath::AVX2:
        return gy_fft_avx2::kKernels;
#endif
    case FFTPath::SSE2:
        return gy_fft_sse2::kKernels;
    default:
        return gy_fft_scalar::kKernels;
    }
}

// The widest loops allowed whose vectors fit: a single sequence (batch 1)
// needs at least four vectors of values, a batch of columns one vector.
const FftKernels& PickKernels(int n, int batch)
{
    for (int p = static_cast<int>(PathLimit().load(std::memory_order_relaxed)); p > 0; --p) {
        const FftKernels& k = KernelsOf(static_cast<FFTPath>(p));
        if (batch == 1 ? n >= 4 * k.lanes : batch % k.lanes == 0) return k;
    }
    return gy_fft_scalar::kKernels;
}

// The scratch of a transform of `values` complex values.
float* ScratchFor(std::size_t values)
{
    return FftScratch(4 * FftPadded(values));
}

}  // namespace

bool FFTPathSupported(FFTPath path)
{
    return CpuHas(path);
}

FFTPath LimitFFTPath(FFTPath path)
{
    if (!CpuHas(path)) path = WidestSupported();
    return PathLimit().exchange(path);
}

void ComplexFFT(FloatVector data, int nn, int isign)
{
    if (!IsPowerOfTwo(nn)) return;
    const FftPlan& plan = GetFftPlan(Log2(nn));
    PickKernels(nn, 1).rows(plan, data.Ptr(1), 1, isign >= 0, ScratchFor(static_cast<std::size_t>(nn)));
}

void MultiDimFFT(FloatVector data, IntVector nn, int ndim, int isign)
{
    std::size_t total = 1;
    for (int d = 1; d <= ndim; ++d) {
        if (!IsPowerOfTwo(nn[d])) return;
        total *= static_cast<std::size_t>(nn[d]);
    }
    float* base = data.Ptr(1);
    std::size_t stride = 1; // complex elements between neighbours along dimension d
    for (int d = ndim; d >= 1; --d) {
        const int n = nn[d];
        if (n > 1) {
            const FftPlan& plan = GetFftPlan(Log2(n));
            const std::size_t block = static_cast<std::size_t>(n) * stride;
            if (stride == 1) {
                PickKernels(n, 1).rows(plan, base, total / static_cast<std::size_t>(n), isign >= 0,
                                       ScratchFor(static_cast<std::size_t>(n)));
            } else {
                // Columns along a slower dimension are transformed a batch of
                // neighbours at a time (each row of the batch is one run of
                // memory).
                const int batch = static_cast<int>(std::min<std::size_t>(stride, 16));
                const FftKernels& k = PickKernels(n, batch);
                float* scratch = ScratchFor(static_cast<std::size_t>(n) * static_cast<std::size_t>(batch));
                for (std::size_t outer = 0; outer < total; outer += block)
                    for (std::size_t s0 = 0; s0 < stride; s0 += static_cast<std::size_t>(batch))
                        k.columns(plan, base + 2 * (outer + s0), stride, batch, isign >= 0, scratch);
            }
        }
        stride *= static_cast<std::size_t>(n);
    }
}

void RealFFT(FloatVector data, int n, int isign)
{
    if (n < 2 || !IsPowerOfTwo(n)) return;
    // The n reals are transformed as n/2 complex values; the two interleaved
    // half transforms are then separated (forward), or combined before the
    // inverse complex transform.
    const int m = n / 2;
    PickKernels(m, 1).real(GetFftPlan(Log2(m)), data.Ptr(1), isign == 1, ScratchFor(static_cast<std::size_t>(m)));
}

bool RealFFT3D(FloatTensor3 data, FloatMatrix speq, int nn1, int nn2, int nn3, int isign)
{
    if (!data || !speq || !IsPowerOfTwo(nn1) || !IsPowerOfTwo(nn2) || !IsPowerOfTwo(nn3) || nn3 < 2 ||
        data.Rows() != nn1 || data.Cols() != nn2 ||
        data.Deps() != nn3 || speq.Rows() < nn1 || speq.Cols() < 2 * nn2) {
        GyMessageBox("rlft3: problem with dimensions or contiguity of data array");
        return false;
    }
    const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nn2) * nn3;
    float* base = data.Data();
    // D(i1, i2, i3) and S(i1, j), all indices from 1.
    auto D = [base, plane, nn3](int i1, int i2, int i3) -> float& {
        return base[(i1 - 1) * plane + static_cast<std::ptrdiff_t>(i2 - 1) * nn3 + (i3 - 1)];
    };
    auto S = [&speq](int i1, int j) -> float& { return speq.Ptr(speq.RowLower() + i1 - 1, speq.ColLower())[j - 1]; };

    const double c1 = 0.5;
    const double c2 = -0.5 * isign;
    std::array<int, 4> extents = {0, nn1, nn2, nn3 >> 1};
    const IntVector nn(extents.data() + 1, 1, 3);
    const FloatVector flat(base, 1, static_cast<int>(data.Count()));
    if (isign == 1) {
        MultiDimFFT(flat, nn, 3, isign);
        for (int i1 = 1; i1 <= nn1; ++i1)
            for (int i2 = 1, j2 = 0; i2 <= nn2; ++i2) {
                S(i1, ++j2) = D(i1, i2, 1);
                S(i1, ++j2) = D(i1, i2, 2);
            }
    }
    // Twiddles w = exp(i isign 2 pi (i3 - 1) / nn3) for i3 = 1 .. nn3/4 + 1.
    const int n3Pairs = (nn3 >> 2) + 1;
    std::vector<float> wrs(static_cast<std::size_t>(n3Pairs) + 1), wis(wrs.size());
    for (int i3 = 1; i3 <= n3Pairs; ++i3) {
        const double angle = isign * (kFftTwoPi / nn3) * (i3 - 1);
        wrs[static_cast<std::size_t>(i3)] = static_cast<float>(std::cos(angle));
        wis[static_cast<std::size_t>(i3)] = static_cast<float>(std::sin(angle));
    }
    const float fc1 = static_cast<float>(c1), fc2 = static_cast<float>(c2);
    // Every element is paired with its mirror (j1, j2, j3); the frequencies
    // with third index 0 are paired with the companion's column nn3/2. The
    // rows are walked along the third index (contiguous in memory): the pairs
    // below the middle of a row with the mirror row's upper half by the
    // vector loops, the middle one (met once from each row of a mirror pair)
    // in the rows' order.
    const int half = nn3 / 2;
    const FftKernels& pairs = KernelsOf(PathLimit().load(std::memory_order_relaxed));  // any length
    for (int i1 = 1; i1 <= nn1; ++i1) {
        const int j1 = i1 != 1 ? nn1 - i1 + 2 : 1;
        for (int i2 = 1; i2 <= nn2; ++i2) {
            float* a = &D(i1, i2, 1); // a[k - 1] = D(i1, i2, k)
            {
                const int j2 = i2 != 1 ? ((nn2 - i2) << 1) + 3 : 1;
                float& sr = S(j1, j2);
                float& si = S(j1, j2 + 1);
                const float h1r = fc1 * (a[0] + sr);
                const float h1i = fc1 * (a[1] - si);
                const float h2i = fc2 * (a[0] - sr);
                const float h2r = -fc2 * (a[1] + si);
                a[0] = h1r + h2r;
                a[1] = h1i + h2i;
                sr = h1r - h2r;
                si = h2i - h1i;
            }
            const int j2 = i2 != 1 ? nn2 - i2 + 2 : 1;
            float* b = &D(j1, j2, 1);
            pairs.mirrorRowPairs(a, b, half, wrs.data() + 1, wis.data() + 1, fc2);
            if (n3Pairs >= 2) {
                const int i3 = n3Pairs, ii3 = 2 * i3 - 1;
                const int j3 = nn3 + 3 - (i3 << 1);
                const float wr = wrs[static_cast<std::size_t>(i3)];
                const float wi = wis[static_cast<std::size_t>(i3)];
                float& ar = a[ii3 - 1];
                float& ai = a[ii3];
                float& br = b[j3 - 1];
                float& bi = b[j3];
                const float h1r = fc1 * (ar + br);
                const float h1i = fc1 * (ai - bi);
                const float h2i = fc2 * (ar - br);
                const float h2r = -fc2 * (ai + bi);
                ar = h1r + wr * h2r - wi * h2i;
                ai = h1i + wr * h2i + wi * h2r;
                br = h1r - wr * h2r + wi * h2i;
                bi = -h1i + wr * h2i + wi * h2r;
            }
        }
    }
    if (isign == -1) MultiDimFFT(flat, nn, 3, isign);
    return true;
}
