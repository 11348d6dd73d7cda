// The FFT tools of anatomical images: the slice spectrum against numpy.fft.fft2
// in the display layout, the inverse filters (defaults, symmetry of every
// shape, box limits), an image without contrast, the half-resolution volume
// filter and the ratio volume.

#include "preprocessing/smoothing/FFTTools.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace gy {

namespace {

// A slice with structure at several scales: a bright disc, a ramp and noise.
std::vector<std::uint8_t> FFTToolSlice(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    std::vector<std::uint8_t> s(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 40.0 + 60.0 * x / width;
            if (std::hypot(x - width * 0.4, y - height * 0.55) < width / 5.0)
                v += 90.0;
            s[std::size_t(y) * width + x] = std::uint8_t(std::clamp(v + noise(rng), 0.0, 255.0));
        }
    return s;
}

// A slice with f(x, y) = f(-x, y) = f(x, -y) (indices modulo the sides).
std::vector<std::uint8_t> FFTToolSymmetricSlice(int width, int height)
{
    const std::vector<std::uint8_t> base = FFTToolSlice(width, height, 5u);
    std::vector<std::uint8_t> s(base.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int mx = (width - x) % width, my = (height - y) % height;
            const int sum = base[std::size_t(y) * width + x] + base[std::size_t(y) * width + mx] +
                            base[std::size_t(my) * width + x] + base[std::size_t(my) * width + mx];
            s[std::size_t(y) * width + x] = std::uint8_t(sum / 4);
        }
    return s;
}

int FFTToolLargestAsymmetry(const std::vector<std::uint8_t>& s, int width, int height)
{
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = s[std::size_t(y) * width + x];
            worst = std::max(worst, std::abs(v - s[std::size_t(y) * width + (width - x) % width]));
            worst = std::max(worst, std::abs(v - s[std::size_t((height - y) % height) * width + x]));
        }
    return worst;
}

// numpy: |fft2| placed as the display layout (row r: row frequency (H/2 - 2 - r) mod H;
// column c < W/2: column frequency c, column W/2: frequency W/2), and the display bytes.
const char* const kFFTToolSpectrumScript = R"(
import sys
import numpy as np
d, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
img = np.fromfile(d + '/slice.raw', dtype=np.uint8).reshape(H, W).astype(np.float64)
m = np.abs(np.fft.fft2(img))
t = W // 2
rows = (H // 2 - 2 - np.arange(H)) % H
M = m[rows][:, :t + 1]
M.astype('<f8').tofile(d + '/mag.raw')
band = M[:, max(W // 4, 1) - 1:t]
mn, mx = band.min(), band.max()
shown = np.clip((M - mn) / (mx - mn) * 215 + 10, 10, 225)
cols = np.array([t if x == 0 else (t - x if x < t else x - t) for x in range(W)])
np.trunc(shown[:, cols]).astype(np.uint8).tofile(d + '/display.raw')
)";

}  // namespace

TEST(FFTTools, SliceSpectrumEqualsNumpyInTheDisplayLayout)
{
    // Why: the spectrum shown in place of the slice is |numpy.fft.fft2| with the zero frequency
    // near the middle row and mirrored about the middle column; the bytes follow the display
    // range of the upper half of the column frequencies.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    const std::filesystem::path dir = gytest::TempPath("fft_tools_spectrum");
    std::filesystem::create_directories(dir);
    for (const auto& [w, h] : {std::pair{64, 32}, std::pair{32, 64}, std::pair{128, 128}}) {
        const std::vector<std::uint8_t> slice = FFTToolSlice(w, h, unsigned(w + h));
        gytest::WriteRaw(dir / "slice.raw", slice);
        ASSERT_TRUE(gytest::RunPython(kFFTToolSpectrumScript, {dir.string(), std::to_string(w), std::to_string(h)}));
        const std::vector<double> mag = gytest::ReadRaw<double>(dir / "mag.raw");
        const std::vector<std::uint8_t> display = gytest::ReadRaw<std::uint8_t>(dir / "display.raw");
        SliceSpectrum s(w, h);
        s.Forward(slice.data());
        const std::vector<float> ours = s.Magnitudes();
        ASSERT_EQ(ours.size(), mag.size());
        const double top = *std::max_element(mag.begin(), mag.end());
        for (std::size_t i = 0; i < mag.size(); ++i)
            ASSERT_NEAR(ours[i], mag[i], 2e-6 * top) << w << "x" << h << " at " << i;
        std::vector<std::uint8_t> shown(slice.size());
        s.Display(shown.data());
        ASSERT_EQ(display.size(), shown.size());
        int worst = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            worst = std::max(worst, std::abs(int(shown[i]) - int(display[i])));
        EXPECT_LE(worst, 1) << w << "x" << h;
        // Display column W/2 is the zero column frequency; W/2 - d and W/2 + d show the same.
        for (int y = 0; y < h; ++y)
            for (int d = 1; d < w / 2; ++d)
                ASSERT_EQ(shown[std::size_t(y) * w + w / 2 - d], shown[std::size_t(y) * w + w / 2 + d]) << y << "," << d;
    }
    std::filesystem::remove_all(dir);
}

TEST(FFTTools, ImageWithoutContrastIsShownWithoutDividingByZero)
{
    // Why: a constant slice has one non-zero frequency; the display range is empty, so the
    // zero frequency shows 225 and everything else 10 (no NaN bytes).
    const int w = 32, h = 32;
    const std::vector<std::uint8_t> flat(std::size_t(w) * h, 77);
    SliceSpectrum s(w, h);
    s.Forward(flat.data());
    std::vector<std::uint8_t> shown(flat.size());
    s.Display(shown.data());
    // The zero frequency: display row H/2 - 2, column W/2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(shown[std::size_t(y) * w + x], (y == h / 2 - 2 && x == w / 2) ? 225 : 10) << x << "," << y;
    // The inverse gives the constant back.
    std::vector<std::uint8_t> back(flat.size());
    InverseFFTValues v;
    v.nUpperLimit = 16;
    s.Inverse(v, back.data());
    for (std::uint8_t b : back)
        ASSERT_NEAR(b, 77, 1);
}

TEST(FFTTools, DefaultInverseReturnsTheSliceWithinItsLimits)
{
    // Why: "Inverse FFT" with the defaults (limits 1 and half the size, Gaussian, sigma = 127 on a
    // 256-wide slice) gives the slice back nearly unchanged, limited to 10 .. 225.
    const int w = 256, h = 256;
    std::vector<std::uint8_t> slice = FFTToolSlice(w, h, 9u);
    slice[0] = 2;
    slice[1] = 250;
    SliceSpectrum s(w, h);
    s.Forward(slice.data());
    InverseFFTValues v;
    v.nLowerLimit = 1;
    v.nUpperLimit = 128;
    ASSERT_EQ(v.Validate2D(), "");
    std::vector<std::uint8_t> back(slice.size());
    s.Inverse(v, back.data());
    double sum = 0.0;
    for (std::size_t i = 0; i < back.size(); ++i) {
        ASSERT_GE(back[i], 10);
        ASSERT_LE(back[i], 225);
        const int expected = std::clamp(int(slice[i]), 10, 225);
        sum += std::abs(int(back[i]) - expected);
    }
    EXPECT_LT(sum / double(back.size()), 1.5);
}

TEST(FFTTools, SymmetricSliceStaysSymmetricThroughEveryShape)
{
    // Why: the shapes measure frequencies the same way in both halves of each axis, so a slice
    // symmetric about both axes stays symmetric (up to the last bit of the truncation).
    const int w = 64, h = 64;
    const std::vector<std::uint8_t> slice = FFTToolSymmetricSlice(w, h);
    ASSERT_EQ(FFTToolLargestAsymmetry(slice, w, h), 0);
    SliceSpectrum s(w, h);
    s.Forward(slice.data());
    struct Case {
        const char* why;
        int lower, upper, box;
    };
    const Case cases[] = {
        {"Gaussian low-pass", 1, 6, 0},
        {"Gaussian about a ring", 4, 12, 0},
        {"box low-pass", 1, 7, 1},
        {"box band-pass", 3, 9, 1},
        {"box high-pass", 5, 32, 1},
    };
    for (const Case& c : cases) {
        InverseFFTValues v;
        v.nLowerLimit = c.lower;
        v.nUpperLimit = c.upper;
        v.bBox = c.box;
        v.bGaussian = 1 - c.box;
        std::vector<std::uint8_t> out(slice.size());
        s.Inverse(v, out.data());
        EXPECT_LE(FFTToolLargestAsymmetry(out, w, h), 1) << c.why;
        EXPECT_NE(out, slice) << c.why;
    }
}

TEST(FFTTools, BoxLowPassKeepsExactlyTheFrequenciesBelowTheLimit)
{
    // Why: a sum of cosines of column frequencies 2 and 9 through a box low-pass of 5 keeps the
    // first and removes the second, whichever half of the axis holds their terms.
    const int w = 64, h = 16;
    std::vector<std::uint8_t> slice(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            slice[std::size_t(y) * w + x] = std::uint8_t(
                std::lround(110.0 + 40.0 * std::cos(2 * M_PI * 2 * x / w) + 30.0 * std::cos(2 * M_PI * 9 * x / w)));
    SliceSpectrum s(w, h);
    s.Forward(slice.data());
    InverseFFTValues v;
    v.nLowerLimit = 1;
    v.nUpperLimit = 5;
    v.bBox = 1;
    v.bGaussian = 0;
    std::vector<std::uint8_t> out(slice.size());
    s.Inverse(v, out.data());
    for (int x = 0; x < w; ++x)
        ASSERT_NEAR(out[std::size_t(3) * w + x], 110.0 + 40.0 * std::cos(2 * M_PI * 2 * x / w), 1.6) << x;
}

TEST(FFTTools, ValuesTheFiltersRefuse)
{
    // Why: the Gaussian's width is upper - lower (2D) and its first-order low-pass divides by the
    // upper limit (3D): those must not be 0 or below; the box shapes take any limits.
    struct Case {
        int lower, upper, box;
        bool ok2D, ok3D;
    };
    const Case cases[] = {
        {1, 128, 0, true, true},  {5, 5, 0, false, true}, {9, 3, 0, false, true}, {1, 0, 0, false, false},
        {1, -4, 0, false, false}, {1, 64, 0, true, true}, {5, 5, 1, true, true},  {1, 0, 1, true, true},
    };
    for (const Case& c : cases) {
        InverseFFTValues v;
        v.nLowerLimit = c.lower;
        v.nUpperLimit = c.upper;
        v.bBox = c.box;
        v.bGaussian = 1 - c.box;
        EXPECT_EQ(v.Validate2D().empty(), c.ok2D) << c.lower << " " << c.upper << " " << c.box;
        EXPECT_EQ(v.Validate3D().empty(), c.ok3D) << c.lower << " " << c.upper << " " << c.box;
    }
    std::string message;
    EXPECT_TRUE(CheckSliceSpectrumSize(256, 128, message));
    EXPECT_FALSE(CheckSliceSpectrumSize(200, 128, message));
    EXPECT_NE(message.find("powers of 2"), std::string::npos);
    EXPECT_FALSE(CheckSliceSpectrumSize(1, 128, message));
}

namespace {

// A 256^3 volume: a head of intensity 120 (x a field) on a background of 5, with a block of
// label value 240.
std::vector<std::uint8_t> FFTToolVolume(double (*field)(double, double, double))
{
    constexpr int n = kFFTVolumeSide;
    std::vector<std::uint8_t> v(std::size_t(n) * n * n, 5);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double u = (x - 128.0) / 128.0, s = (y - 128.0) / 128.0, t = (z - 128.0) / 128.0;
                if (u * u / 0.6 + s * s / 0.7 + t * t / 0.5 < 1.0)
                    v[(std::size_t(z) * n + y) * n + x] = std::uint8_t(std::lround(120.0 * field(u, s, t)));
            }
    return v;
}

double FFTToolFlat(double, double, double)
{
    return 1.0;
}

double FFTToolBiased(double u, double v, double)
{
    return 1.0 + 0.25 * u - 0.1 * v;
}

}  // namespace

TEST(FFTTools, HalfVolumeCopyMeanAndUnfilteredRatio)
{
    // Why: the copy takes every second voxel, its mean and count are over the values above 10;
    // without a weighting (the defaults) the filtered copy is the copy and the ratio is 110
    // (100 %) inside the head and 225 (B = 0) outside.
    const std::vector<std::uint8_t> volume = FFTToolVolume(FFTToolFlat);
    HalfVolumeSpectrum h;
    h.Forward(volume.data());
    const std::vector<std::uint8_t>& a = h.Half();
    ASSERT_EQ(a.size(), std::size_t(128) * 128 * 128);
    EXPECT_EQ(a[(std::size_t(64) * 128 + 64) * 128 + 64], volume[(std::size_t(128) * 256 + 128) * 256 + 128]);
    EXPECT_EQ(a[(std::size_t(3) * 128 + 5) * 128 + 7], volume[(std::size_t(6) * 256 + 10) * 256 + 14]);
    std::size_t inside = 0;
    for (std::uint8_t x : a)
        inside += x > 10;
    EXPECT_EQ(h.Count(), inside);
    EXPECT_NEAR(h.Mean(), 120.0, 1e-9);
    InverseFFTValues v;
    v.nLowerLimit = 1;
    v.nUpperLimit = 64;
    std::vector<std::uint8_t> b = h.Inverse(v);
    std::size_t off = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] < 11)
            ASSERT_EQ(b[i], 0) << i;
        else
            off += std::abs(int(b[i]) - int(a[i])) > 1;
    }
    EXPECT_LT(off, a.size() / 1000);
    MakeInhomogeneityRatio(a.data(), b.data(), b.size());
    std::size_t at110 = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] < 11)
            ASSERT_EQ(b[i], 225) << i;
        else
            at110 += b[i] >= 109 && b[i] <= 111;
    }
    EXPECT_GT(at110, inside * 99 / 100);
}

TEST(FFTTools, BoxRampIsSkippedFromALowerLimitOf64)
{
    // Why: the ramp of the 3D box shape acts only for lower limits from 2 to 63; with 64 the
    // result equals the unweighted one, with 8 it differs.
    const std::vector<std::uint8_t> volume = FFTToolVolume(FFTToolBiased);
    auto filtered = [&](int lower) {
        HalfVolumeSpectrum h;
        h.Forward(volume.data());
        InverseFFTValues v;
        v.nLowerLimit = lower;
        v.nUpperLimit = 64;
        v.bBox = 1;
        v.bGaussian = 0;
        return h.Inverse(v);
    };
    const std::vector<std::uint8_t> none = filtered(1);
    EXPECT_EQ(filtered(64), none);
    EXPECT_NE(filtered(8), none);
}

TEST(FFTTools, RatioTable)
{
    // Why: 10 + A / B x 100 limited to 0 .. 215 and truncated; B = 0 counts as 215.
    const std::uint8_t a[] = {100, 50, 200, 0, 30, 120};
    std::uint8_t b[] = {100, 100, 50, 80, 0, 121};
    const std::uint8_t expected[] = {110, 60, 225, 10, 225, 109};
    MakeInhomogeneityRatio(a, b, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[i], expected[i]) << i;
}

}  // namespace gy
