// The "Hemodynamic RF" reference against a numpy convolution with the
// normalised gamma kernel, and its shift and millisecond forms.
#include "statistics/designs/HemodynamicResponse.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Kernel: scipy.stats.gamma(3, loc=d, scale=tau) sampled at 0 .. 22,
// normalised. The reference's values, then 1 where a volume has one: the
// volumes without a value add nothing and keep none; every value spreads,
// a negative one too.
const char* const kHrfRefScript = R"PY(
import sys, numpy as np
from scipy import stats
d, TR, N = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
extra = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64)
ref, has = extra[:N], extra[N:] > 0
k = np.arange(23, dtype=np.float64)
h = stats.gamma.pdf(k, 3, loc=2.5 * 1000 / TR, scale=1.25 * 1000 / TR)
h /= h.sum()
out = np.convolve(np.where(has, ref, 0.0), h)[:N]
np.concatenate([out, has]).astype(np.float64).tofile(d + '/out.f64')
)PY";

TEST(HemodynamicResponse, VolumeReferenceEqualsGammaConvolution)
{
    constexpr int N = 60;
    for (float TR : {2000.0f, 3000.0f}) {
        gy::ReferenceCourse ref(N);
        for (int t = 0; t < N; ++t)
            ref[t] = (t / 8) % 2 ? 1.0f : 0.0f;
        ref[3].reset();      // left out
        ref[30] = 0.5f;
        ref[45] = -1.0f;     // a value (from a design matrix), not a mark
        std::vector<float> extra(2 * N, 0.0f);
        for (int t = 0; t < N; ++t) {
            extra[t] = ref[t].value_or(0.0f);
            extra[N + t] = ref[t] ? 1.0f : 0.0f;
        }
        const std::vector<double> py =
            stattest::RunReference(kHrfRefScript, "hrf", {}, extra, {std::to_string(TR), std::to_string(N)});
        if (py.empty())
            GTEST_SKIP() << "python3 with scipy is missing";
        gy::HemodynamicReferenceInput in;
        in.TR = TR;
        EXPECT_FALSE(gy::ApplyHemodynamicReference(ref, in));
        ASSERT_EQ(py.size(), 2u * N);
        for (std::size_t t = 0; t < N; ++t) {
            ASSERT_EQ(ref[t].has_value(), py[N + t] > 0) << "TR " << TR << " volume " << t;
            if (ref[t]) {
                EXPECT_NEAR(*ref[t], py[t], 1e-6) << "TR " << TR << " volume " << t;
            }
        }
        EXPECT_FALSE(ref[3].has_value());  // left out stays left out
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
    gy::ReferenceCourse ref{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, std::nullopt};
    gy::HemodynamicReferenceInput shift;
    shift.model = false;
    shift.shift = true;
    shift.shiftVolumes = 2;
    gy::ApplyHemodynamicReference(ref, shift);
    EXPECT_EQ(ref, (gy::ReferenceCourse{std::nullopt, std::nullopt, 0.0f, 1.0f, 1.0f, 0.0f}));

    // One event of volumes 2 .. 5 at TR 1000 and one of a negative value at
    // 7: those volumes take the convolution at their starts, the others keep
    // what they had.
    gy::ReferenceCourse ms(10, 0.25f);
    ms[9].reset();
    gy::HemodynamicReferenceInput in;
    in.milliseconds = true;
    in.TR = 1000.0f;
    in.events = {{2000, 6000, 1000}, {7000, 8000, -500}};
    EXPECT_TRUE(gy::ApplyHemodynamicReference(ms, in));
    const std::vector<double> h = gy::MillisecondHemodynamicKernel(2.5f, 1.25f);
    for (int i = 0; i < 10; ++i) {
        if (i < 2 || i == 6 || i == 8) {
            EXPECT_EQ(ms[i], 0.25f) << i;
            continue;
        }
        if (i == 9) {
            EXPECT_FALSE(ms[i].has_value());
            continue;
        }
        double want = 0.0;
        for (int t = 0; t < 8000 && t <= i * 1000; ++t) {
            const double amplitude = t >= 2000 && t < 6000 ? 1.0 : t >= 7000 ? -0.5 : 0.0;
            if (i * 1000 - t < static_cast<int>(h.size()))
                want += amplitude * h[static_cast<std::size_t>(i * 1000 - t)];
        }
        ASSERT_TRUE(ms[i].has_value()) << i;
        EXPECT_NEAR(*ms[i], want, 1e-6) << i;
    }

    gy::ReferenceCourse shifted(8, 0.5f);
    gy::HemodynamicReferenceInput sh;
    sh.milliseconds = true;
    sh.model = false;
    sh.shift = true;
    sh.TR = 1000.0f;
    sh.shiftVolumes = 1;
    sh.events = {{1000, 5000, 2000}};
    gy::ApplyHemodynamicReference(shifted, sh);
    // Volumes 2 .. 4 hold 2.0, then everything moves one volume later; the
    // volume before the run has no value.
    EXPECT_EQ(shifted, (gy::ReferenceCourse{std::nullopt, 0.0f, 0.0f, 2.0f, 2.0f, 2.0f, 0.0f, 0.0f}));
}

}  // namespace
