// The "Hemodynamic RF" reference against a numpy convolution with the
// normalised gamma kernel, and its shift and millisecond forms.
#include "statistics/designs/HemodynamicResponse.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Kernel: scipy.stats.gamma(3, loc=d, scale=tau) sampled at 0 .. 22, normalised.
const char* const kHrfRefScript = R"PY(
import sys, numpy as np
from scipy import stats
d, TR = sys.argv[1], float(sys.argv[2])
ref = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64)
k = np.arange(23, dtype=np.float64)
h = stats.gamma.pdf(k, 3, loc=2.5 * 1000 / TR, scale=1.25 * 1000 / TR)
h /= h.sum()
out = np.convolve(np.where(ref > 0, ref, 0.0), h)[:len(ref)]
out = np.where(ref == -1.0, -1.0, out)
out.astype(np.float64).tofile(d + '/out.f64')
)PY";

TEST(HemodynamicResponse, VolumeReferenceEqualsGammaConvolution)
{
    for (float TR : {2000.0f, 3000.0f}) {
        std::vector<float> ref(60);
        for (int t = 0; t < 60; ++t)
            ref[t] = (t / 8) % 2 ? 1.0f : 0.0f;
        ref[3] = -1.0f;
        ref[30] = 0.5f;
        const std::vector<double> py = stattest::RunReference(kHrfRefScript, "hrf", {}, ref, {std::to_string(TR)});
        if (py.empty())
            GTEST_SKIP() << "python3 with scipy is missing";
        gy::HemodynamicReferenceInput in;
        in.TR = TR;
        EXPECT_FALSE(gy::ApplyHemodynamicReference(ref, in));
        ASSERT_EQ(py.size(), ref.size());
        for (std::size_t t = 0; t < ref.size(); ++t)
            EXPECT_NEAR(ref[t], py[t], 1e-6) << "TR " << TR << " volume " << t;
        EXPECT_EQ(ref[3], -1.0f);  // excluded points stay excluded
    }
}

TEST(HemodynamicResponse, KernelSizesAndNormalisation)
{
    const std::vector<double> v = gy::VolumeHemodynamicKernel(2000.0f, 2.5f, 1.25f);
    const std::vector<double> ms = gy::MillisecondHemodynamicKernel(2.5f, 1.25f);
    EXPECT_EQ(v.size(), 23u);
    EXPECT_EQ(ms.size(), 18001u);
    double sum = 0.0;
    for (double x : ms)
        sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(ms[2500], 0.0);  // nothing before the delay
    EXPECT_GT(ms[2501], 0.0);
}

TEST(HemodynamicResponse, ShiftAndMillisecondForms)
{
    std::vector<float> ref{0, 1, 1, 0, 0, -1};
    gy::HemodynamicReferenceInput shift;
    shift.model = false;
    shift.shift = true;
    shift.shiftVolumes = 2;
    gy::ApplyHemodynamicReference(ref, shift);
    EXPECT_EQ(ref, (std::vector<float>{-1, -1, 0, 1, 1, 0}));

    // One event of volumes 2 .. 5 at TR 1000: those volumes take the
    // convolution at their starts, the others keep their values.
    std::vector<float> ms(10, 0.25f);
    gy::HemodynamicReferenceInput in;
    in.milliseconds = true;
    in.TR = 1000.0f;
    in.events = {{2000, 6000, 1000}};
    EXPECT_TRUE(gy::ApplyHemodynamicReference(ms, in));
    const std::vector<double> h = gy::MillisecondHemodynamicKernel(2.5f, 1.25f);
    for (int i = 0; i < 10; ++i) {
        if (i < 2 || i >= 6) {
            EXPECT_EQ(ms[i], 0.25f) << i;
            continue;
        }
        double want = 0.0;
        for (int t = 2000; t < 6000 && t <= i * 1000; ++t)
            if (i * 1000 - t < static_cast<int>(h.size()))
                want += h[static_cast<std::size_t>(i * 1000 - t)];
        EXPECT_NEAR(ms[i], want, 1e-6) << i;
    }

    std::vector<float> shifted(8, 0.5f);
    gy::HemodynamicReferenceInput sh;
    sh.milliseconds = true;
    sh.model = false;
    sh.shift = true;
    sh.TR = 1000.0f;
    sh.shiftVolumes = 1;
    sh.events = {{1000, 5000, 2000}};
    gy::ApplyHemodynamicReference(shifted, sh);
    // Volumes 2 .. 4 hold 2.0, then everything moves one volume later.
    EXPECT_EQ(shifted, (std::vector<float>{-1, 0, 0, 2, 2, 2, 0, 0}));
}

}  // namespace
