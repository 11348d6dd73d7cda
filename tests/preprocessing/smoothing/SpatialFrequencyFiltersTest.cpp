// Spatial smoothing in the frequency domain: the frequency index of both
// halves of an axis, the image filter and the VTC filter against numpy.fft
// transcriptions, a symmetric image that stays symmetric, the limits that
// leave the spectrum unweighted, and the refusals (sizes, widths, the 3 mm
// rule and grids over 64).

#include "preprocessing/smoothing/SpatialFrequencyFilters.h"
#include "PreprocessingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

namespace gy {

using pptest::TempFolder;

namespace {

std::vector<std::uint16_t> SpatialRandomValues(std::size_t n, unsigned seed, int low, int high)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(low, high);
    std::vector<std::uint16_t> v(n);
    for (auto& x : v)
        x = std::uint16_t(d(rng));
    return v;
}

// Images [image][row][column] smoothed by the routine under test.
std::vector<std::uint16_t> SpatialSmoothedImages(std::vector<std::uint16_t> images, int count, int rows, int columns,
                                                 const ImageFFTSettings& settings, int threads = 3)
{
    EXPECT_TRUE(CheckImageFFTSmoothing(rows, columns, settings).ok);
    ImageFFTSmoother smoother(rows, columns, settings, threads);
    std::vector<std::uint16_t*> table;
    for (int i = 0; i < count; ++i)
        table.push_back(images.data() + std::size_t(i) * rows * columns);
    EXPECT_TRUE(smoother.Smooth(table.data(), count));
    return images;
}

int SpatialLargestDifference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

std::string SpatialNumber(float v)
{
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// Bright blobs on a background: an image with structure at every scale.
std::vector<std::uint16_t> SpatialBlobs(int rows, int columns, unsigned seed)
{
    std::vector<std::uint16_t> image = SpatialRandomValues(std::size_t(rows) * columns, seed, 800, 1200);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const double r = std::hypot(x - columns * 0.3, y - rows * 0.6);
            if (r < columns / 6.0)
                image[std::size_t(y) * columns + x] = std::uint16_t(image[std::size_t(y) * columns + x] + 20000);
        }
    return image;
}

}  // namespace

TEST(SpatialFrequencyFilters, FrequencyIndexIsTheSameInBothHalvesOfAnAxis)
{
    // Why: element i of a full axis of size S holds frequency i - 1, or i - 1 - S in the wrapped half; its
    // distance from the zero frequency is the same for a frequency and its negative. Along the packed axis the
    // real and the imaginary part of a frequency share it.
    const int full8[] = {0, 1, 2, 3, 4, 3, 2, 1};
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(SpectrumAxisFrequency(i, 8), full8[i - 1]) << i;
    for (int i = 2; i <= 64; ++i)
        EXPECT_EQ(SpectrumAxisFrequency(i, 64), SpectrumAxisFrequency(64 + 2 - i, 64)) << i;
    EXPECT_EQ(SpectrumAxisFrequency(1, 1), 0);
    const int packed[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int j = 1; j <= 8; ++j)
        EXPECT_EQ(SpectrumPackedFrequency(j), packed[j - 1]) << j;
}

TEST(SpatialFrequencyFilters, ImageAndVtcFiltersEqualNumpyTranscriptions)
{
    // Why: both spatial filters equal numpy.fft on the same arrays with the same weights (exact frequency index),
    // the companion frequencies removed, the zero frequency kept, truncated and clamped, within 1 unit; a limit at
    // half the image size and VTC limits of 32 and 1 leave only the companion removal and the requantisation.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    TempFolder dir;
    std::vector<std::string> lines;
    std::vector<std::vector<std::uint16_t>> ours;
    const struct {
        int rows, columns;
        float scale, limit;
    } images[] = {{64, 64, 1.0f, 20.0f}, {32, 16, 1.0f, 5.4f}, {16, 32, 2.0f, 6.0f}, {64, 64, 1.0f, 32.0f}};
    int job = 0;
    for (const auto& c : images) {
        std::vector<std::uint16_t> in = SpatialRandomValues(std::size_t(3) * c.rows * c.columns, unsigned(job), 0, 40000);
        const std::vector<std::uint16_t> blob = SpatialBlobs(c.rows, c.columns, unsigned(job + 9));
        std::copy(blob.begin(), blob.end(), in.begin());
        const std::string name = dir.File("img" + std::to_string(job));
        pptest::WriteRaw(name, in);
        lines.push_back("fftimage " + name + " " + name + ".out 3 " + std::to_string(c.rows) + " " +
                        std::to_string(c.columns) + " " + SpatialNumber(c.scale) + " " + SpatialNumber(c.limit));
        ours.push_back(SpatialSmoothedImages(in, 3, c.rows, c.columns, {c.scale, c.limit}));
        ++job;
    }
    const struct {
        int nx, ny, nz, volumes;
        float scale, limit;
    } vtcs[] = {{20, 16, 12, 3, 1.0f, 10.0f}, {9, 64, 5, 2, 3.0f, 40.0f}, {17, 13, 11, 2, 1.0f, 32.0f},
                {64, 8, 3, 2, 2.0f, 6.9f}};
    for (const auto& c : vtcs) {
        const std::size_t n = std::size_t(c.nx) * c.ny * c.nz * c.volumes;
        std::vector<std::uint16_t> in = SpatialRandomValues(n, unsigned(job), 0, 30000);
        const std::string name = dir.File("vtc" + std::to_string(job));
        pptest::WriteRaw(name, in);
        lines.push_back("fftvtc " + name + " " + name + ".out " + std::to_string(c.nx) + " " + std::to_string(c.ny) +
                        " " + std::to_string(c.nz) + " " + std::to_string(c.volumes) + " " + SpatialNumber(c.scale) +
                        " " + SpatialNumber(c.limit));
        const VtcGrid grid{in.data(), c.nx, c.ny, c.nz, c.volumes};
        EXPECT_TRUE(SmoothVtcFFT(grid, 3, {c.scale, c.limit}, 3).ok);
        ours.push_back(in);
        ++job;
    }
    ASSERT_TRUE(pptest::RunReference(dir, lines));
    for (int j = 0; j < job; ++j) {
        const std::string name = dir.File((j < 4 ? "img" : "vtc") + std::to_string(j)) + ".out";
        EXPECT_LE(SpatialLargestDifference(ours[std::size_t(j)], pptest::ReadRaw<std::uint16_t>(name)), 1) << j;
    }
}

TEST(SpatialFrequencyFilters, ASymmetricImageStaysSymmetric)
{
    // Why: the weights depend only on the distance from the zero frequency along each axis, so an image that is
    // its own mirror image (left-right and top-bottom) stays so after the smoothing.
    const int rows = 64, columns = 64;
    std::vector<std::uint16_t> image = SpatialBlobs(rows, columns, 4u);
    for (int y = 0; y < rows; ++y)
        for (int x = columns / 2; x < columns; ++x)
            image[std::size_t(y) * columns + x] = image[std::size_t(y) * columns + (columns - 1 - x)];
    for (int y = rows / 2; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            image[std::size_t(y) * columns + x] = image[std::size_t(rows - 1 - y) * columns + x];
    for (const float limit : {10.0f, 24.0f}) {
        const std::vector<std::uint16_t> out = SpatialSmoothedImages(image, 1, rows, columns, {1.0f, limit});
        ASSERT_NE(out, image);
        int exact = 0, pairs = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const int v = out[std::size_t(y) * columns + x];
                for (const int mirror : {out[std::size_t(y) * columns + (columns - 1 - x)],
                                         out[std::size_t(rows - 1 - y) * columns + x]}) {
                    ASSERT_LE(std::abs(v - mirror), 1) << x << " " << y;
                    exact += v == mirror;
                    ++pairs;
                }
            }
        EXPECT_GT(exact, pairs * 95 / 100);
    }
}

TEST(SpatialFrequencyFilters, MeanLevelAndUnweightedLimits)
{
    // Why: the zero-frequency term is kept, so a constant image comes back (the truncation may take 1) and the
    // mean level of any image stays; with H at half the smaller side the spectrum is not weighted and the image
    // changes only by the removed highest column frequency.
    const int rows = 32, columns = 32;
    for (const std::uint16_t v : SpatialSmoothedImages(std::vector<std::uint16_t>(rows * columns, 4321), 1, rows,
                                                       columns, {1.0f, 4.0f}))
        EXPECT_TRUE(v == 4321 || v == 4320) << v;
    const std::vector<std::uint16_t> image = SpatialBlobs(rows, columns, 2u);
    const std::vector<std::uint16_t> smooth = SpatialSmoothedImages(image, 1, rows, columns, {1.0f, 4.0f});
    const double before = std::accumulate(image.begin(), image.end(), 0.0) / image.size();
    const double after = std::accumulate(smooth.begin(), smooth.end(), 0.0) / smooth.size();
    EXPECT_NEAR(after, before, 1.0);
    // A ramp down the rows has no column frequency but 0, so the unweighted path leaves only the
    // requantisation (within 1); a weighted spectrum changes it.
    std::vector<std::uint16_t> ramp(rows * columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            ramp[std::size_t(y) * columns + x] = std::uint16_t(1000 + 50 * y);
    EXPECT_LE(SpatialLargestDifference(SpatialSmoothedImages(ramp, 1, rows, columns, {1.0f, 16.0f}), ramp), 1);
    EXPECT_GT(SpatialLargestDifference(SpatialSmoothedImages(ramp, 1, rows, columns, {1.0f, 8.0f}), ramp), 10);
}

TEST(SpatialFrequencyFilters, RefusalsBeforeAnyWork)
{
    // Why: image sides that are no powers of 2, a width of 0 or below where the spectrum is weighted (H at or
    // below K), VTCs of another resolution than 3 mm (the step's own message), grids over 64 voxels along an axis
    // and an active low-pass below 1 are refused; the VTC stays unchanged.
    const struct {
        int rows, columns;
        float scale, limit;
        bool ok;
    } images[] = {{64, 64, 1.0f, 20.0f, true},  {64, 48, 1.0f, 20.0f, false}, {64, 1, 1.0f, 0.0f, false},
                  {64, 64, 1.0f, 1.0f, false},  {64, 64, 1.0f, 0.0f, false},  {64, 64, 1.0f, 1.6f, true},
                  {64, 64, 1.0f, 32.0f, true},  {64, 64, 40.0f, 32.0f, true}, {64, 64, 1.0f, NAN, false},
                  {1, 2, 1.0f, 0.0f, true}};
    for (const auto& c : images)
        EXPECT_EQ(CheckImageFFTSmoothing(c.rows, c.columns, {c.scale, c.limit}).ok, c.ok)
            << c.rows << " x " << c.columns << " " << c.scale << " " << c.limit;

    std::vector<std::uint16_t> data = SpatialRandomValues(std::size_t(65) * 4 * 3 * 2, 1u, 0, 1000);
    const std::vector<std::uint16_t> original = data;
    const struct {
        int nx, ny, nz, resolution;
        float scale, limit;
        const char* message;
    } vtcs[] = {
        {64, 4, 3, 2, 1.0f, 10.0f, kVtcFFTResolutionMessage},
        {65, 4, 3, 3, 1.0f, 10.0f, "ERROR: Spatial smoothing in frequency domain supports VTCs of at most 64"},
        {3, 4, 65, 3, 1.0f, 10.0f, "ERROR: Spatial smoothing in frequency domain supports VTCs of at most 64"},
        {64, 4, 3, 3, 1.0f, 0.5f, "ERROR: The low-pass limit of spatial smoothing in frequency domain must be"},
        {64, 4, 3, 3, 1.0f, -3.0f, "ERROR: The low-pass limit of spatial smoothing in frequency domain must be"},
        {64, 4, 3, 3, INFINITY, 8.0f, "ERROR: The limits of spatial smoothing in frequency domain are not valid."},
    };
    for (const auto& c : vtcs) {
        const PreprocessingStatus s = SmoothVtcFFT({data.data(), c.nx, c.ny, c.nz, 2}, c.resolution, {c.scale, c.limit}, 2);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.message.rfind(c.message, 0), 0u) << s.message;
        EXPECT_EQ(data, original);
    }
    EXPECT_EQ(std::string(kVtcFFTResolutionMessage),
              "Spatial smoothing in frequency domain currentlz only supported for VTCs with 3mm voxel size");
    // A low-pass of 32 or more is inactive, so any such limit is accepted; no volumes: nothing changes.
    EXPECT_TRUE(CheckVtcFFTSmoothing({nullptr, 64, 64, 64, 1}, 3, {1.0f, 1e30f}).ok);
    EXPECT_TRUE(SmoothVtcFFT({data.data(), 64, 4, 3, 0}, 3, {1.0f, 8.0f}, 2).ok);
    EXPECT_EQ(data, original);
}

TEST(SpatialFrequencyFilters, VtcWeightsAndThreads)
{
    // Why: the first-order weights are 1 / (1 + (d / lp)^2) below lp = 32 and 1 / (1 + (hp / d)^2) above hp = 1,
    // 0 at the zero frequency for the high-pass (whose term is put back); the result does not depend on the
    // number of threads.
    const std::vector<float> w = VtcFFTWeights({3.0f, 8.0f});
    ASSERT_EQ(w.size(), std::size_t(64 * 64 * 32));
    const auto at = [&](int i, int j, int k) { return w[(std::size_t(i) * 64 + j) * 32 + k]; };
    EXPECT_EQ(at(0, 0, 0), 0.0f);
    const double d = std::sqrt(4.0 + 9.0 + 16.0);  // element (2, 61, 4): frequencies 2, -3, 4
    EXPECT_NEAR(at(2, 61, 4), 1.0 / (1.0 + d * d / 64.0) / (1.0 + 9.0 / (d * d)), 1e-6);
    EXPECT_EQ(at(2, 61, 4), at(62, 3, 4));
    for (const float v : VtcFFTWeights({1.0f, 32.0f}))
        ASSERT_EQ(v, 1.0f);

    std::vector<std::uint16_t> a = SpatialRandomValues(std::size_t(30) * 20 * 10 * 19, 8u, 0, 30000);
    std::vector<std::uint16_t> b = a;
    ASSERT_TRUE(SmoothVtcFFT({a.data(), 30, 20, 10, 19}, 3, {1.0f, 9.0f}, 1).ok);
    ASSERT_TRUE(SmoothVtcFFT({b.data(), 30, 20, 10, 19}, 3, {1.0f, 9.0f}, 4).ok);
    EXPECT_EQ(a, b);
}

}  // namespace gy

namespace gy {

TEST(SpatialFrequencyFilters, AVtcGaussianOfAWidthEqualsScipysGaussianInTheZeroPaddedGrid)
{
    // Why: the VTC's frequency-domain smoothing from an FWHM in millimetres took its low-pass limit from the
    // anatomical volume's size, so that any width gave the same first-order weighting (none below 32); a width
    // must smooth each volume as a Gaussian of that width in voxels does, in the grid padded with zeros.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    constexpr int nx = 10, ny = 8, nz = 6, volumes = 2;
    std::vector<std::uint16_t> data(std::size_t(nx) * ny * nz * volumes);
    std::uint32_t state = 116;
    for (std::uint16_t& v : data) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::uint16_t>(500 + (state >> 8) % 1000);
    }
    TempFolder dir;
    pptest::WriteRaw(dir.File("vtc.raw"), data);
    const float fwhm = 2.0f;  // voxels: 6 mm on 3 mm voxels
    VolumeFFTSettings settings;
    settings.fwhm = fwhm;
    std::vector<std::uint16_t> smoothed = data;
    ASSERT_TRUE(SmoothVtcFFT({smoothed.data(), nx, ny, nz, volumes}, 3, settings, 2).ok);
    const double sigma = GaussianSigma(fwhm);
    std::ostringstream job;
    job << "scipynd " << dir.File("vtc.raw") << " " << dir.File("ref.raw") << " " << nz << "," << ny << "," << nx
        << "," << volumes << " 0,1,2 " << sigma << "," << sigma << "," << sigma << " 8,8,8 constant,constant,constant";
    ASSERT_TRUE(pptest::RunReference(dir, {job.str()}));
    const std::vector<double> ref = pptest::ReadRaw<double>(dir.File("ref.raw"));
    ASSERT_EQ(ref.size(), smoothed.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i)
        worst = std::max(worst, std::fabs(double(smoothed[i]) - ref[i]));
    EXPECT_LE(worst, 0.51);
}

}  // namespace gy
