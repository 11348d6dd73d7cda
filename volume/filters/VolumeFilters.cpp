#include "volume/filters/VolumeFilters.h"
#include "platform/Processors.h"

#include "app/core/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

namespace gy {

int FilterKernelRadius(int fwhm)
{
    // The float 1.8 (1.7999999523...) times the width, without rounding the
    // product to a float: 5 x 1.8f is 8.99999976, so r = 8.
    return static_cast<int>(static_cast<double>(fwhm) * static_cast<double>(1.8f));
}

double FilterSigma(double fwhm) { return fwhm / std::sqrt(8.0 * std::log(2.0)); }

bool FilterKernelFits(int fwhm)
{
    const int r = FilterKernelRadius(fwhm);
    return r >= 0 && 2 * r + 1 <= kFilterMaxTaps;
}

std::vector<float> GaussianWeights(double fwhm, int halfLength)
{
    return GaussianWeightsForSigma(FilterSigma(fwhm), halfLength);
}

std::vector<float> GaussianWeightsForSigma(double sigma, int halfLength)
{
    if (halfLength < 0)
        return {};
    const int n = 2 * halfLength + 1;
    std::vector<double> w(static_cast<std::size_t>(n));
    double sum = 0.0;
    for (int t = 0; t < n; ++t) {
        const double d = double(t - halfLength);
        w[std::size_t(t)] = sigma > 0.0 ? std::exp(-(d * d) / (2.0 * sigma * sigma)) : (d == 0.0 ? 1.0 : 0.0);
        sum += w[std::size_t(t)];
    }
    std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
    if (sum > 0.0)
        for (int t = 0; t < n; ++t)
            out[std::size_t(t)] = static_cast<float>(w[std::size_t(t)] / sum);
    return out;
}

std::vector<float> MakeSigmaKernel(int fwhm)
{
    std::vector<float> kernel(kSigmaKernelSize, 0.0f);
    const int r = FilterKernelRadius(fwhm);
    if (r < 0 || r > kSigmaMaxRadius)
        return kernel;
    const double sigma = FilterSigma(fwhm);
    const int n = 2 * r + 1;
    double sum = 0.0;
    std::vector<double> w(std::size_t(n) * n * n);
    std::size_t q = 0;
    for (int u = 0; u < n; ++u)
        for (int v = 0; v < n; ++v)
            for (int s = 0; s < n; ++s) {
                const double du = u - r;
                const double ring = std::sqrt(double((v - r) * (v - r) + (s - r) * (s - r))) - r;
                const double value = std::exp(-(du * du + ring * ring) / (2.0 * sigma * sigma));
                w[q++] = value;
                sum += value;
            }
    if (!(sum > 0.0))
        return kernel;
    q = 0;
    for (int u = 0; u < n; ++u)
        for (int v = 0; v < n; ++v)
            for (int s = 0; s < n; ++s)
                kernel[std::size_t(SigmaKernelIndex(u - r, v - r, s - r, r))] = static_cast<float>(w[q++] / sum);
    return kernel;
}

int FilterThreadsAvailable()
{
    return static_cast<int>(std::min(AllowedProcessorCount(), 64u));
}

namespace {

// Runs body(first, end) over [first, end) on up to `threads` threads of the
// program's worker pool (this one among them), in runs of a few slices that
// each thread takes in turn, so that a thread slowed by the machine leaves
// its share to the others. The slices are disjoint, so the result does not
// depend on how they are shared.
template <class Body>
void ParallelRange(int threads, int first, int end, const Body& body)
{
    const int chunk = threads <= 1 ? end - first : std::max(1, (end - first) / (threads * 8));
    CWorkerPool::Instance().ParallelForChunks(threads, first, end, chunk, body);
}

struct PassGeometry {
    int X = 0, Y = 0, Z = 0;
    int lo[3] = {0, 0, 0};
    int hi[3] = {0, 0, 0};  // inclusive
    std::size_t Index(int i, int j, int k) const
    {
        return (std::size_t(k) * std::size_t(Y) + std::size_t(j)) * std::size_t(X) + std::size_t(i);
    }
};

// One pass of the 1D kernel along `axis` over slices [k0, k1) of the box,
// reading src and writing dst through finish(sum). Each voxel's sum adds
// w[t] x v(t) for t = 0..n - 1 in this order, whichever loop computes it.
template <class T, class Finish>
void SeparablePass(const T* src, T* dst, const PassGeometry& g, int axis, const std::vector<float>& kernel, int k0,
                   int k1, const Finish& finish)
{
    const int n = int(kernel.size());
    const int r = n / 2;
    const float* w = kernel.data();
    const int i0 = g.lo[0];
    const int W = g.hi[0] - i0 + 1;
    if (W <= 0)
        return;
    std::vector<float> acc(static_cast<std::size_t>(W)), rowf(static_cast<std::size_t>(W));
    for (int k = k0; k < k1; ++k) {
        for (int j = g.lo[1]; j <= g.hi[1]; ++j) {
            const T* centre = src + g.Index(i0, j, k);
            T* out = dst + g.Index(i0, j, k);
            std::fill(acc.begin(), acc.end(), 0.0f);
            if (axis == 0) {
                for (int x = 0; x < W; ++x)
                    rowf[std::size_t(x)] = float(centre[x]);
                const float* row = rowf.data();
                float* a = acc.data();
                // Voxels whose taps all lie in the box: tap by tap across the row.
                const int inner0 = r, inner1 = W - r;  // [inner0, inner1)
                if (inner1 > inner0) {
                    for (int t = 0; t < n; ++t) {
                        const float wt = w[t];
                        const float* s = row + (t - r);
                        for (int x = inner0; x < inner1; ++x)
                            a[x] += wt * s[x];
                    }
                }
                // The others: a tap outside the box takes the voxel's own value.
                auto edge = [&](int x) {
                    float sum = 0.0f;
                    for (int t = 0; t < n; ++t) {
                        const int p = x + t - r;
                        sum += w[t] * (p < 0 || p >= W ? row[x] : row[p]);
                    }
                    a[x] = sum;
                };
                for (int x = 0; x < std::min(inner0, W); ++x)
                    edge(x);
                for (int x = std::max(inner1, std::min(inner0, W)); x < W; ++x)
                    edge(x);
            } else {
                const int pos = axis == 1 ? j : k;
                const std::ptrdiff_t stride = axis == 1 ? std::ptrdiff_t(g.X) : std::ptrdiff_t(g.X) * g.Y;
                float* a = acc.data();
                for (int t = 0; t < n; ++t) {
                    const int p = pos + t - r;
                    const T* s = (p < g.lo[axis] || p > g.hi[axis]) ? centre : centre + std::ptrdiff_t(t - r) * stride;
                    const float wt = w[t];
                    for (int x = 0; x < W; ++x)
                        a[x] += wt * float(s[x]);
                }
            }
            for (int x = 0; x < W; ++x)
                out[x] = finish(acc[std::size_t(x)]);
        }
    }
}

struct LagParts {
    float f = 0.0f;  // correlation part, sign kept
    int lag = 0;     // |trunc(x)|
};

inline LagParts SplitLag(float x)
{
    const float whole = std::trunc(x);
    LagParts p;
    p.f = x - whole;
    p.lag = std::abs(static_cast<int>(whole));
    return p;
}

constexpr float kTwoPi = 6.28318530717958647692f;

// The lag sums of one voxel and the new lag they give.
struct LagSums {
    float linear = 0.0f, cosSum = 0.0f, sinSum = 0.0f;

    void Add(const LagRules& rules, float weight, int lag)
    {
        if (rules.smoothing == 1) {
            linear += weight * float(lag);
        } else if (rules.smoothing == 2 && rules.lags > 0) {
            const float phi = kTwoPi * float(lag) / float(rules.lags);
            cosSum += weight * std::cos(phi);
            sinSum += weight * std::sin(phi);
        }
    }
    int NewLag(const LagRules& rules, int centreLag) const
    {
        if (rules.smoothing == 1)
            return static_cast<int>(linear);
        // Without lags (a map kind 3 with no lag count) the centre's lag is kept.
        if (rules.smoothing == 2 && rules.lags > 0) {
            float theta = std::atan2(sinSum, cosSum);
            if (theta < 0.0f)
                theta += kTwoPi;
            int lag = static_cast<int>(float(rules.lags) * theta / kTwoPi + 0.5f);
            if (lag == rules.lags)
                lag = 0;
            return lag;
        }
        return centreLag;
    }
};

inline float JoinLag(float f, int lag) { return f >= 0.0f ? f + float(lag) : f - float(lag); }

// One pass of the lag map's Gaussian along `axis` over slices [k0, k1).
void LagPass(const float* src, float* dst, const PassGeometry& g, int axis, const std::vector<float>& kernel,
             const LagRules& rules, int k0, int k1)
{
    const int n = int(kernel.size());
    const int r = n / 2;
    const std::ptrdiff_t stride = axis == 0 ? 1 : axis == 1 ? std::ptrdiff_t(g.X) : std::ptrdiff_t(g.X) * g.Y;
    for (int k = k0; k < k1; ++k)
        for (int j = g.lo[1]; j <= g.hi[1]; ++j)
            for (int i = g.lo[0]; i <= g.hi[0]; ++i) {
                const int pos = axis == 0 ? i : axis == 1 ? j : k;
                const float* centre = src + g.Index(i, j, k);
                const LagParts c = SplitLag(*centre);
                float sum = 0.0f;
                LagSums lagSums;
                for (int t = 0; t < n; ++t) {
                    const int p = pos + t - r;
                    const bool inside = p >= g.lo[axis] && p <= g.hi[axis];
                    const LagParts s = inside ? SplitLag(centre[std::ptrdiff_t(t - r) * stride]) : c;
                    sum += kernel[std::size_t(t)] * (rules.keepR ? c.f : s.f);
                    lagSums.Add(rules, kernel[std::size_t(t)], s.lag);
                }
                dst[g.Index(i, j, k)] = JoinLag(sum, lagSums.NewLag(rules, c.lag));
            }
}

}  // namespace

void GaussianFilterBytes(const SegVolume& volume, std::uint8_t* scratch, const SegBox& box,
                         const std::vector<float>& kernel, int threads)
{
    if (!volume.Valid() || !scratch || kernel.empty())
        return;
    PassGeometry g;
    g.X = volume.dimX;
    g.Y = volume.dimY;
    g.Z = volume.dimZ;
    for (int a = 0; a < 3; ++a) {
        g.lo[a] = std::max(box.lo[a], 0);
        g.hi[a] = std::min(box.hi[a], volume.Dim(a) - 1);
        if (g.hi[a] < g.lo[a])
            return;
    }
    auto finish = [](float sum) {
        return static_cast<std::uint8_t>(static_cast<int>(std::clamp(sum, 10.0f, 225.0f)));
    };
    std::uint8_t* buffers[2] = {volume.data, scratch};
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint8_t* src = buffers[axis % 2];
        std::uint8_t* dst = buffers[(axis + 1) % 2];
        ParallelRange(threads, g.lo[2], g.hi[2] + 1,
                      [&](int k0, int k1) { SeparablePass(src, dst, g, axis, kernel, k0, k1, finish); });
    }
}

void GaussianFilterMap(const FloatGrid& map, float* scratch, const std::vector<float>& kernel, const LagRules& lags,
                       int threads)
{
    if (!map.Valid() || !scratch || kernel.empty())
        return;
    PassGeometry g;
    g.X = map.nx;
    g.Y = map.ny;
    g.Z = map.nz;
    g.hi[0] = map.nx - 1;
    g.hi[1] = map.ny - 1;
    g.hi[2] = map.nz - 1;
    auto finish = [](float sum) { return sum; };
    float* buffers[2] = {map.data, scratch};
    for (int axis = 0; axis < 3; ++axis) {
        const float* src = buffers[axis % 2];
        float* dst = buffers[(axis + 1) % 2];
        ParallelRange(threads, 0, map.nz, [&](int k0, int k1) {
            if (lags.lagMap)
                LagPass(src, dst, g, axis, kernel, lags, k0, k1);
            else
                SeparablePass(src, dst, g, axis, kernel, k0, k1, finish);
        });
    }
}

void SigmaFilterMap(const FloatGrid& map, float* output, const int lo[3], const int hi[3], int radius, float range,
                    const float* kernel, const LagRules& lags)
{
    if (!map.Valid() || !output || !kernel || radius < 0 || radius > kSigmaMaxRadius)
        return;
    const int dims[3] = {map.nx, map.ny, map.nz};
    int a0[3], a1[3];
    for (int a = 0; a < 3; ++a) {
        a0[a] = std::max(lo[a], 0);
        a1[a] = std::min(hi[a], dims[a]);
        if (a1[a] <= a0[a])
            return;
    }
    const int g = radius;
    for (int k = a0[2]; k < a1[2]; ++k)
        for (int j = a0[1]; j < a1[1]; ++j)
            for (int i = a0[0]; i < a1[0]; ++i) {
                const float cv = map.data[map.Index(i, j, k)];
                const LagParts c = lags.lagMap ? SplitLag(cv) : LagParts{cv, 0};
                float sum = 0.0f;
                LagSums lagSums;
                for (int dz = -g; dz <= g; ++dz) {
                    const int z = k + dz;
                    for (int dy = -g; dy <= g; ++dy) {
                        const int y = j + dy;
                        for (int dx = -g; dx <= g; ++dx) {
                            const int x = i + dx;
                            const float w = kernel[SigmaKernelIndex(dx, dy, dz, g)];
                            const bool inside = x >= 0 && x < map.nx && y >= 0 && y < map.ny && z >= 0 && z < map.nz;
                            float contribution = c.f;
                            if (inside) {
                                const float sv = map.data[map.Index(x, y, z)];
                                const LagParts s = lags.lagMap ? SplitLag(sv) : LagParts{sv, 0};
                                if (std::fabs(s.f - c.f) < range && !(lags.lagMap && lags.keepR))
                                    contribution = s.f;
                                if (lags.lagMap)
                                    lagSums.Add(lags, w, s.lag);
                            }
                            sum += w * contribution;
                        }
                    }
                }
                output[map.Index(i, j, k)] = lags.lagMap ? JoinLag(sum, lagSums.NewLag(lags, c.lag)) : sum;
            }
}

void SigmaFilterShiftSlices(const SigmaFilterInput& in, int z0, int z1)
{
    const int X = in.dimX, Y = in.dimY, Z = in.dimZ;
    const int g = std::min(in.radius, kSigmaMaxRadius);
    const std::size_t sliceSize = std::size_t(X) * Y;
    for (int z = z0; z < z1; ++z)
        for (int y = in.y0; y < in.y1; ++y)
            for (int x = in.x0; x < in.x1; ++x) {
                const int c = in.volume[std::size_t(z) * sliceSize + std::size_t(y) * X + x];
                std::uint8_t result = static_cast<std::uint8_t>(c);
                if (c > 80 && g >= 0) {
                    float m = 0.0f;
                    for (int dz = -g; dz <= g; ++dz)
                        for (int dy = -g; dy <= g; ++dy)
                            for (int dx = -g; dx <= g; ++dx) {
                                const int nx = x + dx, ny = y + dy, nz = z + dz;
                                float value = float(c);
                                if (nx >= 0 && nx < X && ny >= 0 && ny < Y && nz >= 0 && nz < Z) {
                                    const int n = in.volume[std::size_t(nz) * sliceSize + std::size_t(ny) * X + nx];
                                    if (std::abs(n - c) < in.sigma)
                                        value = float(n);
                                    else if (n > 60)
                                        value = float(c) + float(c - n) * 0.2f;
                                }
                                m += value * in.kernel[SigmaKernelIndex(dx, dy, dz, g)];
                            }
                    result = static_cast<std::uint8_t>(static_cast<int>(std::clamp(m, 85.0f, 160.0f)));
                }
                in.output[std::size_t(z - in.outputFirstSlice) * sliceSize + std::size_t(y - in.y0) * X +
                          (x - in.x0)] = result;
            }
}

}  // namespace gy
