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

// Butterflies over n split complex values already in bit-reversed order.
// sign = +1 or -1 is the sign of the exponent.
void Butterflies(float* re, float* im, const Plan& plan, float sign)
{
    const int n = plan.n;
    if (n == 2) {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }
    if (n < 2) return;
    // Stages of half-length 1 and 2 together (the twiddles are 1 and sign * i).
    for (int k = 0; k < n; k += 4) {
        const float b0r = re[k] + re[k + 1], b0i = im[k] + im[k + 1];
        const float b1r = re[k] - re[k + 1], b1i = im[k] - im[k + 1];
        const float b2r = re[k + 2] + re[k + 3], b2i = im[k + 2] + im[k + 3];
        const float b3r = re[k + 2] - re[k + 3], b3i = im[k + 2] - im[k + 3];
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

// Transforms n complex values interleaved at src (0-based), element j at
// src[2 j stride], src[2 j stride + 1].
void TransformStrided(float* src, std::ptrdiff_t stride, const Plan& plan, float sign)
{
    const int n = plan.n;
    float* re = Scratch(static_cast<std::size_t>(n));
    float* im = re + n;
    const std::uint32_t* rev = plan.bitReverse.data();
    const std::ptrdiff_t step = 2 * stride;
    for (int i = 0; i < n; ++i) {
        const float* p = src + step * rev[i];
        re[i] = p[0];
        im[i] = p[1];
    }
    Butterflies(re, im, plan, sign);
    for (int i = 0; i < n; ++i) {
        float* p = src + step * i;
        p[0] = re[i];
        p[1] = im[i];
    }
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

} // namespace

void ComplexFFT(FloatVector data, int nn, int isign)
{
    if (nn < 1) return;
    TransformStrided(data.Ptr(1), 1, GetPlan(Log2(nn)), isign >= 0 ? 1.0f : -1.0f);
}

void MultiDimFFT(FloatVector data, IntVector nn, int ndim, int isign)
{
    std::size_t total = 1;
    for (int d = 1; d <= ndim; ++d) total *= static_cast<std::size_t>(nn[d]);
    if (total == 0) return;
    const float sign = isign >= 0 ? 1.0f : -1.0f;
    float* base = data.Ptr(1);
    std::size_t stride = 1; // complex elements between neighbours along dimension d
    for (int d = ndim; d >= 1; --d) {
        const std::size_t n = static_cast<std::size_t>(nn[d]);
        if (n > 1) {
            const Plan& plan = GetPlan(Log2(static_cast<int>(n)));
            const std::size_t block = n * stride;
            for (std::size_t outer = 0; outer < total; outer += block)
                for (std::size_t s = 0; s < stride; ++s)
                    TransformStrided(base + 2 * (outer + s), static_cast<std::ptrdiff_t>(stride), plan, sign);
        }
        stride *= n;
    }
}

void RealFFT(FloatVector data, int n, int isign)
{
    if (n < 2) return;
    float* d = data.Ptr(1) - 1; // d[1..n]
    const double c1 = 0.5;
    const double c2 = isign == 1 ? -0.5 : 0.5;
    const double wsign = isign == 1 ? 1.0 : -1.0;
    if (isign == 1) ComplexFFT(data, n / 2, 1);
    const HalfTurn tw = Twiddles(n);
    const int np3 = n + 3;
    for (int i = 2; i <= n / 4; ++i) {
        const int i1 = i + i - 1;
        const int i2 = 1 + i1;
        const int i3 = np3 - i2;
        const int i4 = 1 + i3;
        const double wr = tw.c[i - 1];
        const double wi = wsign * tw.s[i - 1];
        const double h1r = c1 * (d[i1] + d[i3]);
        const double h1i = c1 * (d[i2] - d[i4]);
        const double h2r = -c2 * (d[i2] + d[i4]);
        const double h2i = c2 * (d[i1] - d[i3]);
        d[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        d[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        d[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        d[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
    }
    const float h1r = d[1];
    if (isign == 1) {
        d[1] = h1r + d[2];
        d[2] = h1r - d[2];
    } else {
        d[1] = static_cast<float>(c1 * (h1r + d[2]));
        d[2] = static_cast<float>(c1 * (h1r - d[2]));
        ComplexFFT(data, n / 2, -1);
    }
}

bool RealFFT3D(FloatTensor3 data, FloatMatrix speq, int nn1, int nn2, int nn3, int isign)
{
    if (!data || !speq || nn1 < 1 || nn2 < 1 || nn3 < 2 || data.Rows() != nn1 || data.Cols() != nn2 ||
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
    std::vector<double> wrs(static_cast<std::size_t>(n3Pairs) + 1), wis(wrs.size());
    for (int i3 = 1; i3 <= n3Pairs; ++i3) {
        const double angle = isign * (kTwoPi / nn3) * (i3 - 1);
        wrs[static_cast<std::size_t>(i3)] = std::cos(angle);
        wis[static_cast<std::size_t>(i3)] = std::sin(angle);
    }
    for (int i1 = 1; i1 <= nn1; ++i1) {
        const int j1 = i1 != 1 ? nn1 - i1 + 2 : 1;
        for (int i3 = 1, ii3 = 1; i3 <= n3Pairs; ++i3, ii3 += 2) {
            const double wr = wrs[static_cast<std::size_t>(i3)];
            const double wi = wis[static_cast<std::size_t>(i3)];
            for (int i2 = 1; i2 <= nn2; ++i2) {
                if (i3 == 1) {
                    const int j2 = i2 != 1 ? ((nn2 - i2) << 1) + 3 : 1;
                    const double h1r = c1 * (D(i1, i2, 1) + S(j1, j2));
                    const double h1i = c1 * (D(i1, i2, 2) - S(j1, j2 + 1));
                    const double h2i = c2 * (D(i1, i2, 1) - S(j1, j2));
                    const double h2r = -c2 * (D(i1, i2, 2) + S(j1, j2 + 1));
                    D(i1, i2, 1) = static_cast<float>(h1r + h2r);
                    D(i1, i2, 2) = static_cast<float>(h1i + h2i);
                    S(j1, j2) = static_cast<float>(h1r - h2r);
                    S(j1, j2 + 1) = static_cast<float>(h2i - h1i);
                } else {
                    const int j2 = i2 != 1 ? nn2 - i2 + 2 : 1;
                    const int j3 = nn3 + 3 - (i3 << 1);
                    const double h1r = c1 * (D(i1, i2, ii3) + D(j1, j2, j3));
                    const double h1i = c1 * (D(i1, i2, ii3 + 1) - D(j1, j2, j3 + 1));
                    const double h2i = c2 * (D(i1, i2, ii3) - D(j1, j2, j3));
                    const double h2r = -c2 * (D(i1, i2, ii3 + 1) + D(j1, j2, j3 + 1));
                    D(i1, i2, ii3) = static_cast<float>(h1r + wr * h2r - wi * h2i);
                    D(i1, i2, ii3 + 1) = static_cast<float>(h1i + wr * h2i + wi * h2r);
                    D(j1, j2, j3) = static_cast<float>(h1r - wr * h2r + wi * h2i);
                    D(j1, j2, j3 + 1) = static_cast<float>(-h1i + wr * h2i + wi * h2r);
                }
            }
        }
    }
    if (isign == -1) MultiDimFFT(flat, nn, 3, isign);
    return true;
}
