// The Gaussian and sigma filters: kernels, the separable Gaussian of the
// volume and of float maps (against scipy), the lag rules, the sigma filter
// of maps (against scipy's correlation with the ring kernel) and the Shift
// variant.

#include "volume/filters/VolumeFilters.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace gy;

namespace {

// Both limits are included and must stay within 0..255 for the cast. A fixed seed repeats the
// data, but the standard leaves the distribution's algorithm open, so tests should not expect
// particular values.
std::vector<std::uint8_t> FilterRandomBytes(std::size_t n, unsigned seed, int lo = 0, int hi = 255)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<std::uint8_t> v(n);
    for (auto& x : v)
        x = static_cast<std::uint8_t>(d(rng));
    return v;
}

std::vector<float> RandomFloats(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    // The range spans both signs, so a filter that clamps or drops negative values would be
    // noticed.
    std::uniform_real_distribution<float> d(-3.0f, 5.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// The Gaussian of the volume written literally: three passes voxel by voxel.
std::vector<std::uint8_t> LiteralGaussian(std::vector<std::uint8_t> vol, int X, int Y, int /*Z*/, const SegBox& box,
                                          const std::vector<float>& w)
{
    // The kernel length is odd, so integer division gives the half-width: 7 taps give 3.
    const int r = int(w.size()) / 2;
    std::vector<std::uint8_t> copy = vol;
    // The passes alternate between the buffers: vol to copy, copy to vol, vol to copy. After three
    // passes the result is in copy. Both start equal, so voxels outside the box are the same in
    // either one.
    std::vector<std::uint8_t>* bufs[2] = {&vol, &copy};
    auto idx = [&](int i, int j, int k) { return (std::size_t(k) * Y + j) * X + i; };
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<std::uint8_t>& src = *bufs[axis % 2];
        std::vector<std::uint8_t>& dst = *bufs[(axis + 1) % 2];
        for (int k = box.lo[2]; k <= box.hi[2]; ++k)
            for (int j = box.lo[1]; j <= box.hi[1]; ++j)
                for (int i = box.lo[0]; i <= box.hi[0]; ++i) {
                    float sum = 0.0f;
                    for (int t = 0; t < int(w.size()); ++t) {
                        int p[3] = {i, j, k};
                        p[axis] += t - r;
                        const bool inside = p[axis] >= box.lo[axis] && p[axis] <= box.hi[axis];
                        // A tap beyond the box takes the centre voxel's value, even where the
                        // volume continues. The weights therefore still add up to one at the edge,
                        // and no index outside the box is read.
                        const int v = inside ? src[idx(p[0], p[1], p[2])] : src[idx(i, j, k)];
                        sum += w[std::size_t(t)] * float(v);
                    }
                    // Clamping and truncation happen after every pass, not once at the end, so
                    // rounding losses add up. A sum of 99.9 is stored as 99, and a label of 240
                    // can't remain above 225.
                    dst[idx(i, j, k)] = std::uint8_t(int(std::clamp(sum, 10.0f, 225.0f)));
                }
    }
    return copy;
}

}  // namespace

TEST(VolumeFilters, KernelRadiusFollowsTheSinglePrecisionFactor)
{
    // Why: the half-width decides the kernel size and when the command does
    // nothing; 5 x 1.8f must give 8, not 9.
    const struct {
        int fwhm, radius;
        bool fits;
    } cases[] = {{1, 1, true}, {2, 3, true}, {5, 8, true}, {10, 17, true}, {14, 25, true}, {15, 26, false},
                 {100, 179, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FilterKernelRadius(c.fwhm), c.radius) << c.fwhm;
        EXPECT_EQ(FilterKernelFits(c.fwhm), c.fits) << c.fwhm;
    }
}

TEST(VolumeFilters, GaussianWeightsAreNormalisedAndHalfHeightAtHalfTheWidth)
{
    // The radius is passed in directly and is not the 17 that FilterKernelRadius would give, so
    // there are 2 * 18 + 1 = 37 weights with the peak at position 18.
    const std::vector<float> w = GaussianWeights(10.0, 18);
    ASSERT_EQ(w.size(), 37u);
    double sum = 0.0;
    for (float x : w)
        sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    // Five steps from the centre is half of FWHM 10, where a Gaussian has fallen to half its peak.
    EXPECT_NEAR(w[18 + 5] / w[18], 0.5, 1e-6);
    EXPECT_FLOAT_EQ(w[0], w[36]);
}

TEST(VolumeFilters, SigmaKernelPeaksOnTheRingAroundTheCentre)
{
    // Why: the distance in the plane of the second and third index is taken
    // from the circle of radius r, so the centre is not the largest weight.
    const int fwhm = 2, r = FilterKernelRadius(fwhm);
    const std::vector<float> k = MakeSigmaKernel(fwhm);
    double sum = 0.0;
    for (float x : k)
        sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // The centre is r = 3 away from the circle, while (0, r, 0) lies on it at distance zero and so
    // gets the larger weight.
    const float centre = k[std::size_t(SigmaKernelIndex(0, 0, 0, r))];
    const float onRing = k[std::size_t(SigmaKernelIndex(0, r, 0, r))];
    EXPECT_GT(onRing, centre);
    // Another point on the circle, reached along the other axis and in the negative direction,
    // must weigh the same.
    EXPECT_FLOAT_EQ(onRing, k[std::size_t(SigmaKernelIndex(0, 0, -r, r))]);
    // Along the first index the weight falls off from the ring.
    EXPECT_LT(k[std::size_t(SigmaKernelIndex(1, r, 0, r))], onRing);
    // Nothing beyond the used cube.
    EXPECT_EQ(k[std::size_t(SigmaKernelIndex(r + 1, 0, 0, r + 1))], 0.0f);
}

TEST(VolumeFilters, ByteGaussianEqualsTheLiteralPassesForAnyThreadCount)
{
    // Why: the row-wise loops and the threads must give exactly the voxel by
    // voxel result, with the box edge rule and the clamping of each pass.
    const int X = 23, Y = 19, Z = 17;
    const struct {
        int fwhm;
        SegBox box;
    } cases[] = {
        {1, {{0, 0, 0}, {22, 18, 16}}},
        {2, {{2, 3, 1}, {20, 15, 14}}},
        {5, {{0, 0, 0}, {22, 18, 16}}},
        {5, {{4, 4, 4}, {6, 18, 9}}},   // box narrower than the kernel
        {14, {{1, 0, 2}, {21, 18, 15}}},
    };
    // The full byte range includes values below 10 and above 225, so the clamping has real work to
    // do.
    const std::vector<std::uint8_t> input = FilterRandomBytes(std::size_t(X) * Y * Z, 7);
    for (const auto& c : cases) {
        const std::vector<float> w = GaussianWeights(c.fwhm, FilterKernelRadius(c.fwhm));
        const std::vector<std::uint8_t> expected = LiteralGaussian(input, X, Y, Z, c.box, w);
        // Eight threads do not divide the box sizes evenly, which exercises uneven shares of the
        // work.
        for (int threads : {1, 3, 8}) {
            // Both buffers are renewed for each thread count, so a run can't inherit voxels from
            // the one before.
            std::vector<std::uint8_t> vol = input, scratch = input;
            GaussianFilterBytes(SegVolume{vol.data(), X, Y, Z}, scratch.data(), c.box, w, threads);
            // The whole volume is compared, so a write outside the box fails as well.
            EXPECT_EQ(scratch, expected) << "fwhm " << c.fwhm << " threads " << threads;
        }
    }
}

TEST(VolumeFilters, ByteGaussianLeavesVoxelsOutsideTheBoxAndSmoothsLabels)
{
    const int X = 16, Y = 16, Z = 16;
    std::vector<std::uint8_t> vol(std::size_t(X) * Y * Z, 100);
    vol[(8 * Y + 8) * X + 8] = 240;  // a label inside the box
    vol[0] = 250;                    // a label outside it
    const SegBox box{{2, 2, 2}, {13, 13, 13}};
    std::vector<std::uint8_t> scratch = vol;
    GaussianFilterBytes(SegVolume{vol.data(), X, Y, Z}, scratch.data(), box, GaussianWeights(2, 3), 2);
    // The value 250 survives only because the voxel is outside the box; a filtered voxel can't
    // exceed 225.
    EXPECT_EQ(scratch[0], 250);
    // A label inside the box is treated as plain intensity. It is blended with its neighbours at
    // 100 and so loses its value of 240.
    EXPECT_LT(scratch[(8 * Y + 8) * X + 8], 226);
    for (int k = 0; k < Z; ++k)
        for (int j = 0; j < Y; ++j)
            for (int i = 0; i < X; ++i) {
                const bool inBox = i >= 2 && i <= 13 && j >= 2 && j <= 13 && k >= 2 && k <= 13;
                if (!inBox) {
                    EXPECT_EQ(scratch[(std::size_t(k) * Y + j) * X + i], vol[(std::size_t(k) * Y + j) * X + i]);
                }
            }
}

namespace {

// Writes two float64 volumes one after the other: scipy's own result, then one using the filter's
// edge rule. Axis 2 is handled first because the first C++ index is the last numpy axis. scipy
// derives its radius as int(truncate * sigma + 0.5), so the added 0.25 makes that int(r + 0.75) =
// r whatever the rounding.
const char* kScipyGaussian = R"PY(
import sys, numpy as np
from scipy.ndimage import gaussian_filter1d
src, dst, nz, ny, nx, sigma, r = sys.argv[1:]
nz, ny, nx, r = int(nz), int(ny), int(nx), int(r)
sigma = float(sigma)
a = np.fromfile(src, dtype='<f4').reshape(nz, ny, nx).astype(np.float64)
truncate = (r + 0.25) / sigma
# Interior reference: scipy's separable Gaussian with the same kernel length.
s = a
for axis in (2, 1, 0):
    s = gaussian_filter1d(s, sigma, axis=axis, truncate=truncate, mode='nearest')
# Whole-grid reference: the same kernel, a tap outside the grid taking the
# voxel's own value.
t = np.arange(-r, r + 1)
w = np.exp(-t * t / (2.0 * sigma * sigma)); w /= w.sum()
e = a
for axis in (2, 1, 0):
    out = np.zeros_like(e)
    n = e.shape[axis]
    for tap, off in zip(w, t):
        idx = np.arange(n) + off
        inside = (idx >= 0) & (idx < n)
        shifted = np.take(e, np.clip(idx, 0, n - 1), axis=axis)
        shape = [1, 1, 1]; shape[axis] = n
        out += tap * np.where(inside.reshape(shape), shifted, e)
    e = out
np.stack([s, e]).astype('<f8').tofile(dst)
)PY";

}  // namespace

TEST(VolumeFilters, MapGaussianEqualsScipy)
{
    // Why: the float Gaussian must be the separable Gaussian of its FWHM with
    // the kernel cut at r, and keep the edge rule (a tap outside the map takes
    // the voxel's value) where scipy's modes differ.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const int X = 26, Y = 22, Z = 20;
    for (int fwhm : {1, 2, 4}) {
        // The radii are 1, 3 and 7, from 1.8, 3.6 and 7.2 truncated.
        const int r = FilterKernelRadius(fwhm);
        const std::vector<float> input = RandomFloats(std::size_t(X) * Y * Z, 11 + fwhm);
        std::vector<float> map = input, scratch = input;
        // Default lag rules make this a plain average of the floats, which is what the script
        // computes. The result is read from the scratch buffer, as with the byte filter.
        GaussianFilterMap(FloatGrid{map.data(), X, Y, Z}, scratch.data(), GaussianWeights(fwhm, r), LagRules{}, 4);

        const auto in = gytest::TempPath("gy_gauss_in"), out = gytest::TempPath("gy_gauss_out");
        gytest::WriteRaw(in, input);
        // The order must match the script's argument list, with the sizes running from slowest to
        // fastest index. Sigma is passed as text with six decimals, which is precise enough for
        // the tolerance used below.
        ASSERT_TRUE(gytest::RunPython(kScipyGaussian, {in.string(), out.string(), std::to_string(Z),
                                                        std::to_string(Y), std::to_string(X),
                                                        std::to_string(FilterSigma(fwhm)), std::to_string(r)}));
        const std::vector<double> ref = gytest::ReadRaw<double>(out);
        ASSERT_EQ(ref.size(), 2 * input.size());
        const std::size_t n = input.size();
        int interior = 0;
        for (int k = 0; k < Z; ++k)
            for (int j = 0; j < Y; ++j)
                for (int i = 0; i < X; ++i) {
                    const std::size_t q = (std::size_t(k) * Y + j) * X + i;
                    const double ours = scratch[q];
                    // The second half of the reference uses the same edge rule, so it can be
                    // compared over the whole grid, borders included.
                    EXPECT_NEAR(ours, ref[n + q], 1e-4 * std::max(1.0, std::fabs(ref[n + q]))) << q;
                    // At least r voxels from each face no tap leaves the grid, so scipy's border
                    // mode has no influence and its own result must agree too.
                    if (i >= r && i < X - r && j >= r && j < Y - r && k >= r && k < Z - r) {
                        ++interior;
                        EXPECT_NEAR(ours, ref[q], 1e-4 * std::max(1.0, std::fabs(ref[q]))) << q;
                    }
                }
        // At radius 7 the interior is still 12 * 8 * 6 = 576 voxels. The check keeps a change of
        // sizes from quietly emptying the scipy comparison.
        EXPECT_GT(interior, 100);
    }
}

TEST(VolumeFilters, CircularLagSmoothingKeepsLagsAtTheEnds)
{
    // Why: lags 0 and lags - 1 are neighbours on the circle; averaging them
    // linearly would give a lag in the middle.
    const int X = 9, Y = 3, Z = 3, lags = 10;
    std::vector<float> input(std::size_t(X) * Y * Z);
    for (std::size_t q = 0; q < input.size(); ++q)
        input[q] = (q % 2 ? 9.0f : 0.0f) + 0.5f;
    const std::vector<float> w = GaussianWeights(2, FilterKernelRadius(2));
    const struct {
        int smoothing;
        bool keepR;
    } cases[] = {{2, false}, {1, false}, {0, false}, {2, true}};
    for (const auto& c : cases) {
        std::vector<float> map = input, scratch = input;
        // Smoothing 2 averages lags on the circle, 1 averages them linearly and 0 leaves them as
        // they are. The last case repeats the circular one with keepR set.
        LagRules rules{true, lags, c.smoothing, c.keepR};
        GaussianFilterMap(FloatGrid{map.data(), X, Y, Z}, scratch.data(), w, rules, 1);
        for (std::size_t q = 0; q < input.size(); ++q) {
            const int lag = std::abs(int(std::trunc(scratch[q])));
            const float f = scratch[q] - std::trunc(scratch[q]);
            // Every input fraction is 0.5, so it must come out the same whether it is averaged or
            // kept.
            EXPECT_NEAR(f, 0.5f, 1e-4f);
            if (c.smoothing == 2) {
                // Seen on a circle of ten, 0 and 9 are one step apart, so their average stays at
                // one of the two.
                EXPECT_TRUE(lag == 0 || lag == 9) << lag;
            } else if (c.smoothing == 1) {
                // The linear average of 0 and 9 lies near 4.5. The wide band allows for the uneven
                // weights around each voxel.
                EXPECT_TRUE(lag >= 2 && lag <= 7) << lag;
            }
        }
        if (c.smoothing == 0) {
            std::vector<float> expectedLags(input.size());
            // Only the fraction may be smoothed in this case, so the integer parts must match
            // exactly.
            for (std::size_t q = 0; q < input.size(); ++q)
                EXPECT_EQ(std::trunc(scratch[q]), std::trunc(input[q]));
        }
    }
}

namespace {

// Builds the ring kernel independently of MakeSigmaKernel, with the radius truncated from the same
// single-precision 1.8. The array axes run w, v, u because numpy's last axis is the fastest index.
// Samples outside the grid count as zero here, so only voxels at least r from each face can serve
// as a reference.
const char* kScipyRing = R"PY(
import sys, numpy as np
from scipy.ndimage import correlate
src, dst, nz, ny, nx, fwhm = sys.argv[1:]
nz, ny, nx, fwhm = int(nz), int(ny), int(nx), int(fwhm)
a = np.fromfile(src, dtype='<f4').reshape(nz, ny, nx).astype(np.float64)
r = int(fwhm * float(np.float32(1.8)))
sigma = fwhm / np.sqrt(8 * np.log(2))
w_, v_, u_ = np.meshgrid(np.arange(-r, r + 1), np.arange(-r, r + 1), np.arange(-r, r + 1), indexing='ij')
# u along the first (fastest) index; the ring lies in the plane of the other two.
ring = np.sqrt(v_ ** 2 + w_ ** 2) - r
k = np.exp(-(u_ ** 2 + ring ** 2) / (2 * sigma * sigma)); k /= k.sum()
correlate(a, k, mode='constant').astype('<f8').tofile(dst)
)PY";

}  // namespace

TEST(VolumeFilters, MapSigmaFilterWithWideRangeIsTheRingCorrelation)
{
    // Why: with every sample in range the sigma filter is a correlation with
    // its ring kernel; scipy checks the kernel's orientation and offsets.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const int X = 14, Y = 12, Z = 11, fwhm = 2, r = FilterKernelRadius(fwhm);
    const std::vector<float> input = RandomFloats(std::size_t(X) * Y * Z, 3);
    std::vector<float> out = input;
    const std::vector<float> kernel = MakeSigmaKernel(fwhm);
    // Unlike a SegBox, these upper bounds are excluded, so the sizes themselves cover the whole
    // grid.
    const int lo[3] = {0, 0, 0}, hi[3] = {X, Y, Z};
    // The inputs span at most 8, so a range of 1e9 accepts each sample and leaves a purely linear
    // filter. The cast is needed because FloatGrid holds a non-const pointer.
    SigmaFilterMap(FloatGrid{const_cast<float*>(input.data()), X, Y, Z}, out.data(), lo, hi, r, 1e9f, kernel.data(),
                   LagRules{});
    const auto in = gytest::TempPath("gy_ring_in"), outPath = gytest::TempPath("gy_ring_out");
    gytest::WriteRaw(in, input);
    ASSERT_TRUE(gytest::RunPython(kScipyRing, {in.string(), outPath.string(), std::to_string(Z), std::to_string(Y),
                                               std::to_string(X), std::to_string(fwhm)}));
    const std::vector<double> ref = gytest::ReadRaw<double>(outPath);
    ASSERT_EQ(ref.size(), input.size());
    // Staying r = 3 away from the faces leaves 8 * 6 * 5 = 240 voxels whose neighbourhood lies
    // fully inside the grid.
    for (int k = r; k < Z - r; ++k)
        for (int j = r; j < Y - r; ++j)
            for (int i = r; i < X - r; ++i) {
                const std::size_t q = (std::size_t(k) * Y + j) * X + i;
                EXPECT_NEAR(out[q], ref[q], 1e-4 * std::max(1.0, std::fabs(ref[q])));
            }
}

TEST(VolumeFilters, MapSigmaFilterRangeZeroKeepsEachValueAndOnlyFiltersTheBox)
{
    const int X = 10, Y = 9, Z = 8, fwhm = 1, r = FilterKernelRadius(fwhm);
    std::vector<float> input = RandomFloats(std::size_t(X) * Y * Z, 5);
    // Starting from a copy of the input lets voxels that the filter skips compare as exactly
    // equal.
    std::vector<float> out = input;
    const std::vector<float> kernel = MakeSigmaKernel(fwhm);
    const int lo[3] = {2, 1, 0}, hi[3] = {8, 9, 5};  // upper bounds excluded
    SigmaFilterMap(FloatGrid{input.data(), X, Y, Z}, out.data(), lo, hi, r, 0.0f, kernel.data(), LagRules{});
    for (int k = 0; k < Z; ++k)
        for (int j = 0; j < Y; ++j)
            for (int i = 0; i < X; ++i) {
                const std::size_t q = (std::size_t(k) * Y + j) * X + i;
                // With range 0 a sample counts only if it equals the centre. The weighted mean is
                // then the value itself, up to the rounding of multiplying and dividing by the
                // weight.
                EXPECT_NEAR(out[q], input[q], 1e-5f * std::max(1.0f, std::fabs(input[q])));
                // Bounds that coincide with the grid, j < 9 and k >= 0, are left out. Outside the
                // box no arithmetic may take place, so equality is exact and not approximate.
                if (!(i >= 2 && i < 8 && j >= 1 && k < 5)) {
                    EXPECT_EQ(out[q], input[q]);
                }
            }
}

TEST(VolumeFilters, ShiftRuleKeepsDarkVoxelsAndLimitsTheOthers)
{
    // Why: with Shift only voxels above 80 are filtered, and they end in 85..160.
    const int X = 12, Y = 12, Z = 12, fwhm = 2, r = FilterKernelRadius(fwhm);
    // The upper limit of 225 keeps label values out, while the range still supplies voxels on both
    // sides of 80.
    const std::vector<std::uint8_t> vol = FilterRandomBytes(std::size_t(X) * Y * Z, 9, 0, 225);
    const std::vector<float> kernel = MakeSigmaKernel(fwhm);
    std::vector<std::uint8_t> out(vol.size(), 0);
    SigmaFilterInput in;
    in.volume = vol.data();
    in.dimX = X;
    in.dimY = Y;
    in.dimZ = Z;
    in.x0 = 0;
    in.x1 = X - 1;
    in.y0 = 0;
    in.y1 = Y - 1;
    in.radius = r;
    in.sigma = 20.0f;
    in.kernel = kernel.data();
    in.output = out.data();
    // The output buffer begins at slice 0, so the same offset q addresses a voxel in both input
    // and output.
    in.outputFirstSlice = 0;
    SigmaFilterShiftSlices(in, 0, Z - 1);
    int filtered = 0;
    // The loops stop before the last plane of each axis, matching the limits given as x1, y1 and
    // the final slice; nothing is asserted about those planes.
    for (int z = 0; z < Z - 1; ++z)
        for (int y = 0; y < Y - 1; ++y)
            for (int x = 0; x < X - 1; ++x) {
                const std::size_t q = (std::size_t(z) * Y + y) * X + x;
                if (vol[q] <= 80) {
                    // The output started as zeros, so a dark voxel must be copied over and not
                    // merely skipped.
                    EXPECT_EQ(out[q], vol[q]);
                } else {
                    ++filtered;
                    EXPECT_GE(out[q], 85);
                    EXPECT_LE(out[q], 160);
                }
            }
    // Guards against an input in which hardly any voxel exceeds 80, which would leave the limits
    // above untested.
    EXPECT_GT(filtered, 100);
}
