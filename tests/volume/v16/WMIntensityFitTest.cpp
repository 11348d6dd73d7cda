// The white-matter polynomial fit of the 16-bit volume on phantoms with a known
// smooth bias field.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "volume/v16/WMIntensityFit.h"

#include <thread>

namespace gy {

namespace {

// A head phantom: white matter (240) inside an ellipsoid, grey matter (value 120 in the
// 8-bit volume) in a shell around it, background 0. The 16-bit volume is tissue intensity
// (white 1000, grey 600, background 0) times the bias field at the voxel.
struct Phantom {
    int dx, dy, dz;
    std::vector<std::uint8_t> labels;
    std::vector<std::uint16_t> v16;
    std::vector<float> tissue;  // the intensity without bias
    std::vector<float> bias;

    Phantom(int x, int y, int z, const std::function<double(double, double, double)>& field)
        : dx(x), dy(y), dz(z)
    {
        const std::size_t n = static_cast<std::size_t>(x) * y * z;
        labels.assign(n, 0);
        v16.assign(n, 0);
        tissue.assign(n, 0.0f);
        bias.assign(n, 0.0f);
        for (int k = 0; k < z; ++k)
            for (int j = 0; j < y; ++j)
                for (int i = 0; i < x; ++i) {
                    // Normalised coordinates as the fit uses them.
                    const double u = (i - x / 2.0) / (x / 2.0);
                    const double v = (j - y / 2.0) / (y / 2.0);
                    const double w = (k - z / 2.0) / (z / 2.0);
                    const double r = u * u / 0.64 + v * v / 0.49 + w * w / 0.81;
                    const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(x) * (j + static_cast<std::size_t>(y) * k);
                    const double b = field(u, v, w);
                    bias[at] = static_cast<float>(b);
                    if (r < 0.6) {
                        labels[at] = 240;
                        tissue[at] = 1000.0f;
                    } else if (r < 1.0) {
                        labels[at] = 120;
                        tissue[at] = 600.0f;
                    }
                    v16[at] = static_cast<std::uint16_t>(std::lround(tissue[at] * b));
                }
    }

    WMFitRequest Request(int order, bool multiplicative, bool keepField = false) const
    {
        WMFitRequest r;
        r.labels = labels.data();
        r.v16 = v16.data();
        r.dimX = dx;
        r.dimY = dy;
        r.dimZ = dz;
        r.order = order;
        r.multiplicative = multiplicative;
        r.keepField = keepField;
        return r;
    }

    // The largest relative deviation of corrected tissue from its bias-free intensity, scaled by
    // the white-matter mean of the fit (white matter should come out at the mean).
    double WorstTissueError(const WMFitResult& r) const
    {
        double worst = 0.0;
        double meanBias = 0.0;
        int count = 0;
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == 240) {
                meanBias += v16[i] / 1000.0;
                ++count;
            }
        meanBias /= count;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (tissue[i] == 0.0f)
                continue;
            const double expect = tissue[i] * meanBias;
            worst = std::max(worst, std::abs(r.corrected[i] - expect) / expect);
        }
        return worst;
    }

    // (largest - smallest) / largest of the white-matter values of a volume.
    double WhiteMatterSpread(const std::vector<std::uint16_t>& volume) const
    {
        double lo = 1e30, hi = 0.0;
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == 240) {
                lo = std::min<double>(lo, volume[i]);
                hi = std::max<double>(hi, volume[i]);
            }
        return (hi - lo) / hi;
    }
    double WorstUncorrectedError() const { return WhiteMatterSpread(v16); }
};

double PolynomialBias(double u, double v, double w)
{
    return std::exp(0.25 * u - 0.2 * v * v + 0.15 * w + 0.1 * u * v - 0.05 * w * w);
}

double GaussianBias(double u, double v, double w)
{
    // A smooth coil profile that no low-order polynomial matches exactly.
    return 0.5 + 0.9 * std::exp(-((u - 0.4) * (u - 0.4) + v * v + 0.5 * w * w) / 1.2);
}

}  // namespace

TEST(WMIntensityFit, RemovesAKnownSmoothBiasFieldWithinTwoPercent)
{
    // Why: the "Presegmentation based" correction must make white matter uniform again and keep
    // the contrast of the other tissue: a bias of up to about 40 % across the phantom is
    // brought to within 2 % of the bias-free intensities (scaled to the white-matter mean).
    struct Case {
        const char* why;
        int dx, dy, dz;
        double (*field)(double, double, double);
        int order;
    };
    const Case cases[] = {
        {"quadratic log-field, fewer than 128 slices (every slice fitted)", 48, 48, 40, PolynomialBias, 3},
        {"quadratic log-field, 128 slices (every second slice fitted)", 32, 32, 128, PolynomialBias, 2},
        {"smooth coil profile, cubic fit", 64, 64, 48, GaussianBias, 3},
    };
    for (const Case& c : cases) {
        const Phantom ph(c.dx, c.dy, c.dz, c.field);
        ASSERT_GT(ph.WorstUncorrectedError(), 0.3) << c.why;
        WMFitResult r;
        std::string message;
        ASSERT_TRUE(FitWMIntensityPolynomial(ph.Request(c.order, true), r, message)) << c.why << ": " << message;
        EXPECT_EQ(r.coefficients.size(), static_cast<std::size_t>(WMFitTermCount(c.order))) << c.why;
        EXPECT_LT(ph.WorstTissueError(r), 0.02) << c.why;
        EXPECT_LT(ph.WhiteMatterSpread(r.corrected), 0.02) << c.why;
    }
}

TEST(WMIntensityFit, FitsRunningAtOnceGiveTheirOwnResults)
{
    // Why: the fit takes its grid as a parameter; two fits of different grids and orders at the
    // same time give what each gives alone.
    const Phantom a(48, 48, 40, PolynomialBias);
    const Phantom b(32, 32, 128, GaussianBias);
    WMFitResult aloneA, aloneB, withA, withB;
    std::string m1, m2, m3, m4;
    ASSERT_TRUE(FitWMIntensityPolynomial(a.Request(3, true), aloneA, m1)) << m1;
    ASSERT_TRUE(FitWMIntensityPolynomial(b.Request(2, false), aloneB, m2)) << m2;
    bool okA = false, okB = false;
    std::thread ta([&] { okA = FitWMIntensityPolynomial(a.Request(3, true), withA, m3); });
    std::thread tb([&] { okB = FitWMIntensityPolynomial(b.Request(2, false), withB, m4); });
    ta.join();
    tb.join();
    ASSERT_TRUE(okA && okB) << m3 << m4;
    EXPECT_EQ(withA.coefficients, aloneA.coefficients);
    EXPECT_EQ(withB.coefficients, aloneB.coefficients);
    EXPECT_EQ(withA.corrected, aloneA.corrected);
    EXPECT_EQ(withB.corrected, aloneB.corrected);
}

TEST(WMIntensityFit, ModelsMapTheFittedFieldToTheirReference)
{
    // Why: a voxel whose value equals the fitted field becomes the white-matter mean in the
    // multiplicative model and 10000 in the additive model.
    const Phantom ph(32, 32, 20, [](double, double, double) { return 1.0; });
    WMFitResult mult, add;
    std::string message;
    ASSERT_TRUE(FitWMIntensityPolynomial(ph.Request(1, true), mult, message)) << message;
    ASSERT_TRUE(FitWMIntensityPolynomial(ph.Request(1, false), add, message)) << message;
    EXPECT_NEAR(mult.whiteMatterMean, 1000.0f, 1e-3);
    for (std::size_t i = 0; i < ph.labels.size(); ++i)
        if (ph.labels[i] == 240) {
            ASSERT_NEAR(mult.corrected[i], 1000, 1) << i;
            ASSERT_NEAR(add.corrected[i], 10000, 1) << i;
        }
    // Grey matter keeps its distance to the field in the additive model: 600 - 1000 + 10000.
    for (std::size_t i = 0; i < ph.labels.size(); ++i) {
        if (ph.labels[i] == 120) {
            ASSERT_NEAR(add.corrected[i], 9600, 1) << i;
        }
    }
}

TEST(WMIntensityFit, TermCountsAndCoefficientReport)
{
    // Why: order 3 fits 20 terms; order 1 and order 0 (and below) fit 4; the report has a line
    // "coefficient   +- error" per term.
    const int counts[][2] = {{3, 20}, {2, 10}, {1, 4}, {0, 4}, {-3, 4}, {4, 35}};
    for (const auto& c : counts)
        EXPECT_EQ(WMFitTermCount(c[0]), c[1]) << c[0];
    const Phantom ph(32, 32, 16, PolynomialBias);
    WMFitResult r;
    std::string message;
    ASSERT_TRUE(FitWMIntensityPolynomial(ph.Request(0, true), r, message)) << message;
    ASSERT_EQ(r.coefficients.size(), 4u);
    EXPECT_EQ(std::count(r.report.begin(), r.report.end(), '\n'), 4);
    EXPECT_NE(r.report.find("   +- "), std::string::npos) << r.report;
}

TEST(WMIntensityFit, FieldForTheSecondaryVolume)
{
    // Why: with "Visualize fit" the field is kept as bytes 0..225 whose largest value is 225.
    const Phantom ph(32, 32, 16, PolynomialBias);
    WMFitResult r;
    std::string message;
    ASSERT_TRUE(FitWMIntensityPolynomial(ph.Request(2, true, true), r, message)) << message;
    ASSERT_EQ(r.field.size(), ph.labels.size());
    EXPECT_EQ(*std::max_element(r.field.begin(), r.field.end()), 225);
    EXPECT_LE(*std::min_element(r.field.begin(), r.field.end()), 225);
    // Brighter field, brighter byte.
    const std::size_t a = 4 + 32 * (16 + 32 * 8), b = 28 + 32 * (16 + 32 * 8);  // u < 0 and u > 0 on one row
    EXPECT_LT(r.field[a], r.field[b]);
}

TEST(WMIntensityFit, ZeroWhiteMatterValuesDoNotSpoilTheFit)
{
    // Why: a white-matter voxel whose 16-bit value is 0 has no logarithm; it is left out and the
    // correction still holds.
    Phantom ph(48, 48, 40, PolynomialBias);
    int zeroed = 0;
    for (std::size_t i = 0; i < ph.labels.size() && zeroed < 50; i += 97)
        if (ph.labels[i] == 240) {
            ph.v16[i] = 0;
            ph.tissue[i] = 0.0f;  // not judged
            ++zeroed;
        }
    ASSERT_GT(zeroed, 10);
    WMFitResult r;
    std::string message;
    ASSERT_TRUE(FitWMIntensityPolynomial(ph.Request(3, true), r, message)) << message;
    for (double c : r.coefficients)
        ASSERT_TRUE(std::isfinite(c));
    EXPECT_LT(ph.WorstTissueError(r), 0.02);
}

TEST(WMIntensityFit, RefusedInputsChangeNothing)
{
    // Why: each refusal has a message and leaves the result as it was.
    Phantom ph(16, 16, 8, PolynomialBias);
    std::vector<std::uint8_t> noWM(ph.labels.size(), 120);
    struct Case {
        const char* why;
        WMFitRequest rq;
        std::string message;
    };
    WMFitRequest noSegmentation = ph.Request(3, true);
    noSegmentation.labels = noWM.data();
    WMFitRequest tall = ph.Request(3, true);
    tall.dimZ = 300;
    WMFitRequest uneven = ph.Request(3, true);
    uneven.dimX = 16;
    uneven.dimY = 8;
    uneven.dimZ = 16;
    WMFitRequest odd = ph.Request(3, true);
    odd.dimX = odd.dimY = 15;
    WMFitRequest hugeOrder = ph.Request(1000, true);
    WMFitRequest tooFewPoints = ph.Request(10, true);  // 286 terms, fewer white-matter points
    const Case cases[] = {
        {"no voxel labelled 240", noSegmentation, kWMFitNoSegmentation},
        {"more than 256 slices", tall, "at most 256 slices"},
        {"unequal in-plane sizes", uneven, "in-plane sizes"},
        {"odd in-plane sizes", odd, "in-plane sizes"},
        {"an order beyond the limit", hugeOrder, "must not exceed"},
        {"more terms than white-matter points", tooFewPoints, "Too few white matter voxels"},
    };
    for (const Case& c : cases) {
        WMFitResult r;
        r.points = -5;
        std::string message;
        EXPECT_FALSE(FitWMIntensityPolynomial(c.rq, r, message)) << c.why;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
        EXPECT_EQ(r.points, -5) << c.why;
    }
}

}  // namespace gy
