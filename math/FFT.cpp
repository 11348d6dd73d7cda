// Radix-2 fast Fourier transforms.
//
// The complex transform works on split real and imaginary arrays: the input is
// gathered in bit-reversed order into a per-thread scratch buffer, the
// Danielson-Lanczos butterflies run over it four lanes at a time with twiddle
// factors from a table per transform length (computed once, in double
// precision, and shared read-only by all threads), and the result is scattered
// back into the caller's interleaved layout.

#include "math/FFT.h"

#include "platform/MessageBox.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr double kTwoPi = 6.28318530717959;

typedef float V4 __attribute__((vector_size(16)));

inline V4 Load(const float* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float* p, V4 v)
{
    std::memcpy(p, &v, sizeof v);
}

// Bit-reversal permutation and twiddle factors of one transform length n = 2^log2n.
// The twiddles of the butterfly stage of half-length h (h = 1, 2, 4, ..., n/2)
// are cos(pi j / h) and sin(pi j / h) for j < h, stored from offset h - 1.
struct Plan {
    int n = 0;
    std::vector<std::uint32_t> bitReverse;
    std::vector<float> cosTable;
    std::vector<float> sinTable;

    const float* Cos(int h) const { return cosTable.data() + (h - 1); }
    const float* Sin(int h) const { return sinTable.data() + (h - 1); }
};

std::unique_ptr<Plan> MakePlan(int log2n)
{
    auto plan = std::make_unique<Plan>();
    const int n = 1 << log2n;
    plan->n = n;
    plan->bitReverse.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::uint32_t r = 0;
        for (int b = 0; b < log2n; ++b)
            if (i & (1 << b)) r |= 1u << (log2n - 1 - b);
        plan->bitReverse[static_cast<std::size_t>(i)] = r;
    }
    plan->cosTable.resize(static_cast<std::size_t>(n > 1 ? n - 1 : 1));
    plan->sinTable.resize(plan->cosTable.size());
    for (int h = 1; h < n; h <<= 1) {
        for (int j = 0; j < h; ++j) {
            const double angle = 0.5 * kTwoPi * j / h;
            plan->cosTable[static_cast<std::size_t>(h - 1 + j)] = static_cast<float>(std::cos(angle));
            plan->sinTable[static_cast<std::size_t>(h - 1 + j)] = static_cast<float>(std::sin(angle));
        }
    }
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
const Plan& GetPlan(int log2n)
{
    static std::array<std::atomic<const Plan*>, 31> plans{};
    static std::mutex mutex;
    const Plan* plan = plans[static_cast<std::size_t>(log2n)].load(std::memory_order_acquire);
    if (plan) return *plan;
    std::lock_guard<std::mutex> lock(mutex);
    plan = plans[static_cast<std::size_t>(log2n)].load(std::memory_order_relaxed);
    if (!plan) {
        plan = MakePlan(log2n).release(); // kept for the life of the program
        plans[static_cast<std::size_t>(log2n)].store(plan, std::memory_order_release);
    }
    return *plan;
}

// Split-format scratch of the calling thread, at least 2n floats.
float* Scratch(std::size_t n)
{
    thread_local std::vector<float> buffer;
    if (buffer.size() < 2 * n) buffer.resize(2 * n);
    return buffer.data();
}

// A second per-thread buffer, for columns copied out of a multidimensional array.
float* ColumnBuffer(std::size_t n)
{
    thread_local std::vector<float> buffer;
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

// Lane shuffles: GCC's __builtin_shuffle, or clang's __builtin_shufflevector.
#if defined(__clang__)
#define GY_SHUFFLE1(v, a, b, c, d) __builtin_shufflevector(v, v, a, b, c, d)
#define GY_SHUFFLE2(v, w, a, b, c, d) __builtin_shufflevector(v, w, a, b, c, d)
#else
typedef int V4i __attribute__((vector_size(16)));
#define GY_SHUFFLE1(v, a, b, c, d) __builtin_shuffle(v, V4i{a, b, c, d})
#define GY_SHUFFLE2(v, w, a, b, c, d) __builtin_shuffle(v, w, V4i{a, b, c, d})
#endif

inline V4 Reverse(V4 v)
{
    return GY_SHUFFLE1(v, 3, 2, 1, 0);
}

// (r0, i0, r1, i1) and (r2, i2, r3, i3) from (r0..r3) and (i0..i3).
inline void Interleave(V4 r, V4 i, V4& lo, V4& hi)
{
    lo = GY_SHUFFLE2(r, i, 0, 4, 1, 5);
    hi = GY_SHUFFLE2(r, i, 2, 6, 3, 7);
}

// The inverse of Interleave.
inline void Deinterleave(V4 lo, V4 hi, V4& r, V4& i)
{
    r = GY_SHUFFLE2(lo, hi, 0, 2, 4, 6);
    i = GY_SHUFFLE2(lo, hi, 1, 3, 5, 7);
}

// Gathers the n complex values interleaved at src (element j at src[step j],
// src[step j + 1]) into split arrays in bit-reversed order and performs the
// butterfly stages of half-length 1 and 2 on the way (twiddles 1 and sign * i).
void GatherFirstStages(const float* src, std::ptrdiff_t step, float* re, float* im, const Plan& plan, float sign)
{
    const int n = plan.n;
    const std::uint32_t* rev = plan.bitReverse.data();
    if (n < 4) {
        for (int i = 0; i < n; ++i) {
            const float* p = src + step * rev[i];
            re[i] = p[0];
            im[i] = p[1];
        }
        if (n == 2) {
            const float r0 = re[0], i0 = im[0];
            re[0] = r0 + re[1];
            im[0] = i0 + im[1];
            re[1] = r0 - re[1];
            im[1] = i0 - im[1];
        }
        return;
    }
    // Output positions 4g + t come from rev[4g] + (0, 2, 1, 3)[t] * n/4.
    const std::ptrdiff_t quarter = step * (n / 4);
    for (int k = 0; k < n; k += 4) {
        const float* p0 = src + step * rev[k];
        const float* p2 = p0 + quarter;
        const float* p1 = p2 + quarter;
        const float* p3 = p1 + quarter;
        const float b0r = p0[0] + p1[0], b0i = p0[1] + p1[1];
        const float b1r = p0[0] - p1[0], b1i = p0[1] - p1[1];
        const float b2r = p2[0] + p3[0], b2i = p2[1] + p3[1];
        const float b3r = p2[0] - p3[0], b3i = p2[1] - p3[1];
        const float tr = -sign * b3i, ti = sign * b3r;
        re[k] = b0r + b2r;
        im[k] = b0i + b2i;
        re[k + 2] = b0r - b2r;
        im[k + 2] = b0i - b2i;
        re[k + 1] = b1r + tr;
        im[k + 1] = b1i + ti;
        re[k + 3] = b1r - tr;
        im[k + 3] = b1i - ti;
    }
}

// The butterfly stages of half-length 4 and more over n split complex values
// (after GatherFirstStages). sign = +1 or -1 is the sign of the exponent.
void LaterStages(float* re, float* im, const Plan& plan, float sign)
{
    const int n = plan.n;
    const V4 vsign = {sign, sign, sign, sign};
    int h = 4;
    // Two stages at a time (radix 4): half-lengths h and 2h.
    for (; 4 * h <= n; h *= 4) {
        const float* c1 = plan.Cos(h);
        const float* s1 = plan.Sin(h);
        const float* c2 = plan.Cos(2 * h);
        const float* s2 = plan.Sin(2 * h);
        for (int k = 0; k < n; k += 4 * h) {
            float* r0 = re + k;
            float* r1 = r0 + h;
            float* r2 = r1 + h;
            float* r3 = r2 + h;
            float* i0 = im + k;
            float* i1 = i0 + h;
            float* i2 = i1 + h;
            float* i3 = i2 + h;
            for (int j = 0; j < h; j += 4) {
                // First stage (half-length h) on the pairs (0, 1) and (2, 3).
                const V4 w1r = Load(c1 + j);
                const V4 w1i = Load(s1 + j) * vsign;
                const V4 x0r = Load(r0 + j), x0i = Load(i0 + j);
                const V4 x1r = Load(r1 + j), x1i = Load(i1 + j);
                const V4 x2r = Load(r2 + j), x2i = Load(i2 + j);
                const V4 x3r = Load(r3 + j), x3i = Load(i3 + j);
                const V4 t1r = w1r * x1r - w1i * x1i, t1i = w1r * x1i + w1i * x1r;
                const V4 t3r = w1r * x3r - w1i * x3i, t3i = w1r * x3i + w1i * x3r;
                const V4 a0r = x0r + t1r, a0i = x0i + t1i;
                const V4 a1r = x0r - t1r, a1i = x0i - t1i;
                const V4 a2r = x2r + t3r, a2i = x2i + t3i;
                const V4 a3r = x2r - t3r, a3i = x2i - t3i;
                // Second stage (half-length 2h): pairs (0, 2) with twiddle j, (1, 3) with j + h.
                const V4 wAr = Load(c2 + j), wAi = Load(s2 + j) * vsign;
                const V4 wBr = Load(c2 + h + j), wBi = Load(s2 + h + j) * vsign;
                const V4 uAr = wAr * a2r - wAi * a2i, uAi = wAr * a2i + wAi * a2r;
                const V4 uBr = wBr * a3r - wBi * a3i, uBi = wBr * a3i + wBi * a3r;
                Store(r0 + j, a0r + uAr);
                Store(i0 + j, a0i + uAi);
                Store(r2 + j, a0r - uAr);
                Store(i2 + j, a0i - uAi);
                Store(r1 + j, a1r + uBr);
                Store(i1 + j, a1i + uBi);
                Store(r3 + j, a1r - uBr);
                Store(i3 + j, a1i - uBi);
            }
        }
    }
    // A last single stage when the number of remaining stages is odd.
    for (; h < n; h *= 2) {
        const float* c = plan.Cos(h);
        const float* s = plan.Sin(h);
        for (int k = 0; k < n; k += 2 * h) {
            float* ar = re + k;
            float* ai = im + k;
            float* br = ar + h;
            float* bi = ai + h;
            for (int j = 0; j < h; j += 4) {
                const V4 wr = Load(c + j);
                const V4 wi = Load(s + j) * vsign;
                const V4 xr = Load(br + j), xi = Load(bi + j);
                const V4 tr = wr * xr - wi * xi;
                const V4 ti = wr * xi + wi * xr;
                const V4 yr = Load(ar + j), yi = Load(ai + j);
                Store(br + j, yr - tr);
                Store(bi + j, yi - ti);
                Store(ar + j, yr + tr);
                Store(ai + j, yi + ti);
            }
        }
    }
}

// Writes n split complex values interleaved to dst (element j at dst[step j]).
void Scatter(const float* re, const float* im, float* dst, std::ptrdiff_t step, int n)
{
    if (step == 2 && n >= 4) {
        for (int i = 0; i < n; i += 4) {
            V4 lo, hi;
            Interleave(Load(re + i), Load(im + i), lo, hi);
            Store(dst + 2 * i, lo);
            Store(dst + 2 * i + 4, hi);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        float* p = dst + step * i;
        p[0] = re[i];
        p[1] = im[i];
    }
}

// Transforms n complex values interleaved at src (0-based), element j at
// src[2 j stride], src[2 j stride + 1].
void TransformStrided(float* src, std::ptrdiff_t stride, const Plan& plan, float sign)
{
    const int n = plan.n;
    float* re = Scratch(static_cast<std::size_t>(n));
    float* im = re + n;
    GatherFirstStages(src, 2 * stride, re, im, plan, sign);
    LaterStages(re, im, plan, sign);
    Scatter(re, im, src, 2 * stride, n);
}

// cos(2 pi k / n), sin(2 pi k / n) for k < n/2, from the plan of length n.
struct HalfTurn {
    const float* c;
    const float* s;
};

HalfTurn Twiddles(int n)
{
    const Plan& plan = GetPlan(Log2(n));
    return {plan.Cos(n / 2), plan.Sin(n / 2)};
}

// One pair (k, j = m - k) of the separation (forward) or combination (inverse)
// of the two half transforms of a real transform of 2m points, with the factor
// c2 = -0.5 (forward) or +0.5 (inverse) and w = exp(+-2 pi i k / 2m). Works
// lane-wise on scalars or vectors.
template <class T>
inline void RealPair(T zr, T zi, T yr, T yi, T wr, T wi, T c2, T& kr, T& ki, T& jr, T& ji)
{
    const T half = zr * 0 + 0.5f;
    const T h1r = half * (zr + yr);
    const T h1i = half * (zi - yi);
    const T h2r = -c2 * (zi + yi);
    const T h2i = c2 * (zr - yr);
    kr = h1r + wr * h2r - wi * h2i;
    ki = h1i + wr * h2i + wi * h2r;
    jr = h1r - wr * h2r + wi * h2i;
    ji = -h1i + wr * h2i + wi * h2r;
}

} // namespace

void ComplexFFT(FloatVector data, int nn, int isign)
{
    if (!IsPowerOfTwo(nn)) return;
    TransformStrided(data.Ptr(1), 1, GetPlan(Log2(nn)), isign >= 0 ? 1.0f : -1.0f);
}

void MultiDimFFT(FloatVector data, IntVector nn, int ndim, int isign)
{
    std::size_t total = 1;
    for (int d = 1; d <= ndim; ++d) {
        if (!IsPowerOfTwo(nn[d])) return;
        total *= static_cast<std::size_t>(nn[d]);
    }
    const float sign = isign >= 0 ? 1.0f : -1.0f;
    float* base = data.Ptr(1);
    std::size_t stride = 1; // complex elements between neighbours along dimension d
    for (int d = ndim; d >= 1; --d) {
        const std::size_t n = static_cast<std::size_t>(nn[d]);
        if (n > 1) {
            const Plan& plan = GetPlan(Log2(static_cast<int>(n)));
            const std::size_t block = n * stride;
            if (stride == 1) {
                for (std::size_t outer = 0; outer < total; outer += block) TransformStrided(base + 2 * outer, 1, plan, sign);
            } else {
                // Columns along a slower dimension are copied a batch at a time
                // into contiguous rows (reading runs of neighbouring columns),
                // transformed there and copied back.
                const std::size_t batch = std::min<std::size_t>(stride, 16);
                float* rows = ColumnBuffer(2 * batch * n);
                for (std::size_t outer = 0; outer < total; outer += block)
                    for (std::size_t s0 = 0; s0 < stride; s0 += batch) {
                        const float* src = base + 2 * (outer + s0);
                        for (std::size_t j = 0; j < n; ++j, src += 2 * stride)
                            for (std::size_t b = 0; b < batch; ++b) {
                                rows[2 * (b * n + j)] = src[2 * b];
                                rows[2 * (b * n + j) + 1] = src[2 * b + 1];
                            }
                        for (std::size_t b = 0; b < batch; ++b) TransformStrided(rows + 2 * b * n, 1, plan, sign);
                        float* dst = base + 2 * (outer + s0);
                        for (std::size_t j = 0; j < n; ++j, dst += 2 * stride)
                            for (std::size_t b = 0; b < batch; ++b) {
                                dst[2 * b] = rows[2 * (b * n + j)];
                                dst[2 * b + 1] = rows[2 * (b * n + j) + 1];
                            }
                    }
            }
        }
        stride *= n;
    }
}

void RealFFT(FloatVector data, int n, int isign)
{
    if (n < 2 || !IsPowerOfTwo(n)) return;
    // The n reals are transformed as n/2 complex values; the two interleaved
    // half transforms are then separated (forward), or combined before the
    // inverse complex transform. Pairs k, m - k are handled four at a time.
    float* d = data.Ptr(1); // d[0..n-1]
    const int m = n / 2;
    const Plan& plan = GetPlan(Log2(m));
    const HalfTurn tw = Twiddles(n);
    float* re = Scratch(static_cast<std::size_t>(m));
    float* im = re + m;
    const float sign = isign == 1 ? 1.0f : -1.0f;
    const float c2 = -0.5f * sign;
    const V4 vc2 = {c2, c2, c2, c2};
    const V4 vsign = {sign, sign, sign, sign};
    if (isign == 1) {
        GatherFirstStages(d, 2, re, im, plan, 1.0f);
        LaterStages(re, im, plan, 1.0f);
        int k = 1;
        for (; k + 3 < m / 2; k += 4) {
            const int j = m - k - 3; // the mirrors m - k - 3 .. m - k, ascending
            V4 kr, ki, jr, ji;
            RealPair(Load(re + k), Load(im + k), Reverse(Load(re + j)), Reverse(Load(im + j)), Load(tw.c + k),
                     Load(tw.s + k), vc2, kr, ki, jr, ji);
            V4 lo, hi;
            Interleave(kr, ki, lo, hi);
            Store(d + 2 * k, lo);
            Store(d + 2 * k + 4, hi);
            Interleave(Reverse(jr), Reverse(ji), lo, hi);
            Store(d + 2 * j, lo);
            Store(d + 2 * j + 4, hi);
        }
        for (int j = m - k; k < j; ++k, --j)
            RealPair(re[k], im[k], re[j], im[j], tw.c[k], tw.s[k], c2, d[2 * k], d[2 * k + 1], d[2 * j], d[2 * j + 1]);
        if (m >= 2) {
            d[m] = re[m / 2];
            d[m + 1] = im[m / 2];
        }
        d[0] = re[0] + im[0];
        d[1] = re[0] - im[0];
    } else {
        int k = 1;
        for (; k + 3 < m / 2; k += 4) {
            const int j = m - k - 3;
            V4 zr, zi, yr, yi;
            Deinterleave(Load(d + 2 * k), Load(d + 2 * k + 4), zr, zi);
            Deinterleave(Load(d + 2 * j), Load(d + 2 * j + 4), yr, yi);
            V4 kr, ki, jr, ji;
            RealPair(zr, zi, Reverse(yr), Reverse(yi), Load(tw.c + k), Load(tw.s + k) * vsign, vc2, kr, ki, jr, ji);
            V4 lo, hi;
            Interleave(kr, ki, lo, hi);
            Store(d + 2 * k, lo);
            Store(d + 2 * k + 4, hi);
            Interleave(Reverse(jr), Reverse(ji), lo, hi);
            Store(d + 2 * j, lo);
            Store(d + 2 * j + 4, hi);
        }
        for (int j = m - k; k < j; ++k, --j) {
            const float zr = d[2 * k], zi = d[2 * k + 1], yr = d[2 * j], yi = d[2 * j + 1];
            RealPair(zr, zi, yr, yi, tw.c[k], -tw.s[k], c2, d[2 * k], d[2 * k + 1], d[2 * j], d[2 * j + 1]);
        }
        const float h1r = d[0];
        d[0] = 0.5f * (h1r + d[1]);
        d[1] = 0.5f * (h1r - d[1]);
        GatherFirstStages(d, 2, re, im, plan, -1.0f);
        LaterStages(re, im, plan, -1.0f);
        Scatter(re, im, d, 2, m);
    }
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
        const double angle = isign * (kTwoPi / nn3) * (i3 - 1);
        wrs[static_cast<std::size_t>(i3)] = static_cast<float>(std::cos(angle));
        wis[static_cast<std::size_t>(i3)] = static_cast<float>(std::sin(angle));
    }
    const float fc1 = static_cast<float>(c1), fc2 = static_cast<float>(c2);
    // Every element is paired with its mirror (j1, j2, j3); the frequencies
    // with third index 0 are paired with the companion's column nn3/2. The
    // rows are walked along the third index (contiguous in memory).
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
            for (int i3 = 2, ii3 = 3; i3 <= n3Pairs; ++i3, ii3 += 2) {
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
