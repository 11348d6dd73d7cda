// The correction of the 8-bit volume from a ratio volume: an unbiased ratio
// leaves the volume as it was, a known cubic ratio is divided out, results
// stay below the label range and labels stay, and the refusals.

#include "preprocessing/smoothing/RatioIntensityFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace gy {

namespace {

// A volume of dim^2 x slices voxels with its half-resolution copy and a ratio volume
// 10 + 100 g(u, v, w) on the copy's grid (normalised coordinates of the full grid).
struct RatioPhantom {
    int dim, slices;
    std::vector<std::uint8_t> volume, half, ratio;

    RatioPhantom(int d, int z, const std::function<double(double, double, double)>& g) : dim(d), slices(z)
    {
        volume.assign(std::size_t(d) * d * z, 0);
        for (int k = 0; k < z; ++k)
            for (int j = 0; j < d; ++j)
                for (int i = 0; i < d; ++i) {
                    const double u = (i - d / 2.0) / (d / 2.0), v = (j - d / 2.0) / (d / 2.0);
                    const double w = (k - z / 2.0) / (z / 2.0);
                    if (u * u + v * v + w * w < 0.8)
                        volume[At(i, j, k)] = std::uint8_t(60 + (i * 7 + j * 3 + k) % 120);
                }
        const int h = d / 2, hz = z / 2;
        half.assign(std::size_t(h) * h * hz, 0);
        ratio.assign(half.size(), 10);
        for (int k = 0; k < hz; ++k)
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < h; ++i) {
                    const std::size_t at = (std::size_t(k) * h + j) * h + i;
                    half[at] = volume[At(2 * i, 2 * j, 2 * k)];
                    const double u = (i - h / 2.0) / (h / 2.0), v = (j - h / 2.0) / (h / 2.0);
                    const double w = (k - hz / 2.0) / (hz / 2.0);
                    ratio[at] = std::uint8_t(std::lround(10.0 + 100.0 * g(u, v, w)));
                }
    }

    std::size_t At(int i, int j, int k) const { return (std::size_t(k) * dim + j) * dim + i; }

    RatioFitRequest Request() const
    {
        RatioFitRequest r;
        r.volume = volume.data();
        r.dimX = r.dimY = dim;
        r.dimZ = slices;
        r.half = half.data();
        r.ratio = ratio.data();
        return r;
    }
};

}  // namespace

TEST(RatioIntensityFit, UnbiasedRatioLeavesTheVolumeAsItWas)
{
    // Why: a ratio of 110 stands for 100 %; the offset of 10 is removed before the division, so
    // the volume does not come out scaled by 1/1.1.
    const RatioPhantom ph(64, 48, [](double, double, double) { return 1.0; });
    RatioFitResult r;
    std::string message;
    ASSERT_TRUE(CorrectVMRInhomogeneityFromRatio(ph.Request(), r, message)) << message;
    EXPECT_EQ(r.corrected, ph.volume);
    ASSERT_EQ(r.coefficients.size(), 20u);
    EXPECT_NEAR(r.coefficients[0], 110.0, 1e-6);
    EXPECT_EQ(std::count(r.report.begin(), r.report.end(), '\n'), 20);
}

TEST(RatioIntensityFit, DividesAKnownCubicFieldOut)
{
    // Why: the fit is cubic on the half grid and evaluated on the full grid at the same
    // normalised coordinates; a cubic ratio field is divided out to within the rounding of the
    // ratio bytes and the truncation.
    auto g = [](double u, double v, double w) { return 1.0 + 0.2 * u - 0.1 * v * v + 0.05 * u * v * w + 0.08 * w; };
    RatioPhantom ph(64, 64, g);
    const std::vector<std::uint8_t> truth = ph.volume;
    for (int k = 0; k < 64; ++k)
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                const std::size_t at = ph.At(i, j, k);
                ph.volume[at] = std::uint8_t(std::min(225.0, truth[at] * g((i - 32) / 32.0, (j - 32) / 32.0, (k - 32) / 32.0)));
            }
    RatioFitResult r;
    std::string message;
    ASSERT_TRUE(CorrectVMRInhomogeneityFromRatio(ph.Request(), r, message)) << message;
    int worst = 0;
    for (std::size_t i = 0; i < truth.size(); ++i)
        if (truth[i] > 0 && truth[i] * 1.3 < 225)
            worst = std::max(worst, std::abs(int(r.corrected[i]) - int(truth[i])));
    EXPECT_LE(worst, 3);
}

TEST(RatioIntensityFit, ResultsStayBelowTheLabelRangeAndLabelsStay)
{
    // Why: a low ratio raises intensities; they stop at 225 instead of wrapping or landing on the
    // label values, and voxels holding labels (above 225) are not divided.
    RatioPhantom ph(32, 16, [](double, double, double) { return 0.5; });
    ph.volume[ph.At(16, 16, 8)] = 200;
    ph.volume[ph.At(17, 16, 8)] = 240;
    ph.volume[ph.At(18, 16, 8)] = 100;
    RatioFitResult r;
    std::string message;
    ASSERT_TRUE(CorrectVMRInhomogeneityFromRatio(ph.Request(), r, message)) << message;
    EXPECT_EQ(r.corrected[ph.At(16, 16, 8)], 225);
    EXPECT_EQ(r.corrected[ph.At(17, 16, 8)], 240);
    EXPECT_EQ(r.corrected[ph.At(18, 16, 8)], 200);
    for (std::size_t i = 0; i < r.corrected.size(); ++i)
        if (ph.volume[i] <= 225) {
            ASSERT_LE(r.corrected[i], 225) << i;
        }
}

TEST(RatioIntensityFit, RefusedInputsChangeNothing)
{
    const RatioPhantom ph(16, 8, [](double, double, double) { return 1.0; });
    const std::vector<std::uint8_t> empty(ph.half.size(), 0);
    struct Case {
        const char* why;
        RatioFitRequest rq;
        std::string message;
    };
    RatioFitRequest uneven = ph.Request();
    uneven.dimY = 8;
    RatioFitRequest odd = ph.Request();
    odd.dimX = odd.dimY = 15;
    RatioFitRequest tall = ph.Request();
    tall.dimZ = 300;
    RatioFitRequest oddSlices = ph.Request();
    oddSlices.dimZ = 7;
    RatioFitRequest background = ph.Request();
    background.half = empty.data();
    RatioFitRequest missing = ph.Request();
    missing.ratio = nullptr;
    const Case cases[] = {
        {"unequal in-plane sizes", uneven, "in-plane sizes"},
        {"odd in-plane sizes", odd, "in-plane sizes"},
        {"more than 256 slices", tall, "at most 256 slices"},
        {"an odd number of slices", oddSlices, "even number of slices"},
        {"nothing above the background", background, "Too few voxels"},
        {"no ratio volume", missing, "ERROR"},
    };
    for (const Case& c : cases) {
        RatioFitResult r;
        r.points = -3;
        std::string message;
        EXPECT_FALSE(CorrectVMRInhomogeneityFromRatio(c.rq, r, message)) << c.why;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
        EXPECT_EQ(r.points, -3) << c.why;
    }
}

}  // namespace gy
