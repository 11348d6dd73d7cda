// The map modes on small hand-made stacks: two-set bins, extreme values,
// the FMR encoding, sign filters, degenerate voxels and a singular reduced
// model that stops with a message.
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmFit.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/SerialCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A GLM of two predictors plus the constant fitted to `voxels` noisy courses:
// voxel v has betas (20 - 4v, 2v).
struct EngineFixture {
    // Filled by the constructor through StoreSingleStudyGlm; the tests then change its overlay and
    // contrasts in place before each Map().
    gy::GlmState glm;
    // Nine maps of 11 floats, one map after the other: R, total sum of squares, three betas, three
    // X'y values and the mean. Map k of voxel v lies at k * voxels + v, so stack[3] is the R of
    // voxel 3.
    std::vector<float> stack;
    // Stored voxel by voxel: time point t of voxel v is at v * T + t.
    std::vector<std::uint16_t> courses;
    static constexpr int T = 80;
    static constexpr int voxels = 11;

    // With duplicatePredictor, B is 1 at every time point and so equals the constant column, which
    // leaves X'X without an inverse.
    explicit EngineFixture(bool duplicatePredictor = false)
    {
        gy::GlmDesignState d;
        d.designPredictors = 2;
        d.designTimePoints = T;
        d.designValues.resize(2 * T);
        for (int t = 0; t < T; ++t) {
            // A is a box of 10 points off, 10 on: t = 25 gives 25 / 10 = 2, even, so 0, and t = 35
            // gives 3, so 1. The predictors are stored one after the other, which is why B starts
            // at index T.
            d.designValues[static_cast<std::size_t>(t)] = (t / 10) % 2 ? 1.0f : 0.0f;
            d.designValues[static_cast<std::size_t>(T + t)] =
                duplicatePredictor ? 1.0f : static_cast<float>(std::cos(0.17 * t));
        }
        d.designNames = {"A", "B"};
        const gy::GlmDesignMatrix x = gy::BuildSingleStudyDesign(d);
        const gy::GlmFitModel model = gy::MakeGlmFitModel(x);
        // The fixed seed makes the noise repeat from run to run; the bin and sign checks below
        // depend on these courses.
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 4.0);
        courses.resize(static_cast<std::size_t>(voxels) * T);
        for (int v = 0; v < voxels; ++v)
            for (int t = 0; t < T; ++t)
                courses[static_cast<std::size_t>(v) * T + t] = static_cast<std::uint16_t>(std::lround(
                    500.0 + (20.0 - 4.0 * v) * x.At(t, 0) + 2.0 * v * x.At(t, 1) + noise(rng)));
        // 2n + 3 maps with n = 3 columns (A, B and the constant) make the 9.
        stack.assign(static_cast<std::size_t>(9) * voxels, 0.0f);
        gy::FitGlmCourses(model, courses.data(), voxels, T, 100.0f, nullptr, gy::GlmStackOutput{stack.data(), voxels},
                          0);
        gy::StoreSingleStudyGlm(glm, x, model, d.designNames, voxels);
    }

    // Replaces the whole contrast table by one contrast, so that calls in a row don't pile up
    // contrasts. Only the weights of A and B are set.
    void Contrast(int a, int b)
    {
        gy::ClearContrasts(glm.contrasts);
        gy::AddContrast(glm.contrasts, 3, 2);
        gy::SetContrastValue(glm.contrasts, 0, 0, a);
        gy::SetContrastValue(glm.contrasts, 0, 1, b);
    }

    // Returns the result even when the computation fails, since the EXPECT only records the
    // failure. The call also writes to glm: set1Predictors and set2Predictors are read after it.
    gy::GlmMapResult Map()
    {
        gy::GlmMapResult r;
        std::string message;
        EXPECT_TRUE(gy::ComputeGlmMapValues(glm, stack.data(), r, message)) << message;
        return r;
    }
};

}  // namespace

TEST(GlmMapEngine, TwoSetBins)
{
    // The 20 bins are 0.1 wide over r from -1 to 1: r = 0.05 gives (0.05 + 1) * 10 = 10.5, so bin
    // 10, and -0.05 gives 9.5, so bin 9. r = 1 would land in bin 20 and is held at 19; NaN goes to
    // bin 0.
    const struct {
        double r;
        int bin;
    } cases[] = {{0.0, 10}, {1.0, 19}, {-1.0, 0}, {0.05, 10}, {-0.05, 9}, {0.999, 19}, {-0.96, 0}, {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gy::TwoSetBin(c.r), c.bin) << c.r;
    for (int bin = 0; bin < 20; ++bin) {
        // Bin 5 starts at r = -0.5 and bin 14 ends at 0.5, so a threshold of 0.5 hides exactly the
        // ten bins between. The sign of r plays no part.
        EXPECT_EQ(gy::TwoSetBinHidden(bin, 0.5f), bin >= 5 && bin <= 14) << bin;
        EXPECT_FALSE(gy::TwoSetBinHidden(bin, 0.0f));
        EXPECT_TRUE(gy::TwoSetBinHidden(bin, 1.01f));
    }
    // The fraction is mirrored inside its bin: 12.3 becomes 12 + (1 - 0.3) = 12.7. A whole 10.0
    // therefore becomes 11.0.
    EXPECT_NEAR(gy::TwoSetSliceValue(12.3f), 12.7f, 1e-5f);
    EXPECT_NEAR(gy::TwoSetSliceValue(10.0f), 11.0f, 1e-6f);
}

TEST(GlmMapEngine, ModesTypesAndThresholds)
{
    EngineFixture f;
    // With both sign flags off, neither sign is filtered out, so voxels 6 to 10, where the beta of
    // A is negative, keep their values.
    f.glm.overlay.positiveBetas = f.glm.overlay.negativeBetas = false;
    f.Contrast(1, 0);
    gy::GlmMapResult t = f.Map();
    EXPECT_EQ(t.mapType, gy::GlmMapT);
    EXPECT_EQ(t.name, "<GLM-t>");
    // 80 time points less the three columns leave 77 residual degrees of freedom.
    EXPECT_EQ(t.df1, EngineFixture::T - 3);
    EXPECT_EQ(t.df2, 0);
    EXPECT_EQ(t.lower, 4.0f);

    // The same contrast now gives an F. Its nonzero weight picks the predictor to test, hence one
    // numerator degree of freedom.
    f.glm.overlay.contrastAsLinearFunction = false;
    gy::GlmMapResult F = f.Map();
    EXPECT_EQ(F.mapType, gy::GlmMapF);
    EXPECT_EQ(F.name, "<GLM-F>");
    EXPECT_EQ(F.df1, 1);
    EXPECT_EQ(F.df2, EngineFixture::T - 3);
    // The F limits are the squares of the t limits 4 and 8, so both maps cut at the same effect
    // size when one predictor is tested.
    EXPECT_EQ(F.lower, 16.0f);
    EXPECT_EQ(F.upper, 64.0f);
    // One tested predictor: F = t^2.
    for (int v = 0; v < EngineFixture::voxels; ++v)
        EXPECT_NEAR(F.values[static_cast<std::size_t>(v)], t.values[static_cast<std::size_t>(v)] * t.values[static_cast<std::size_t>(v)],
                    1e-3 * std::max(1.0f, F.values[static_cast<std::size_t>(v)]));

    f.Contrast(1, -1);
    f.glm.overlay.contrastAsLinearFunction = true;
    EXPECT_EQ(f.Map().mapType, gy::GlmMapT);
    // This mode wins over the t map although contrastAsLinearFunction is still on. The sign of
    // each weight puts A into set 1 and B into set 2.
    f.glm.overlay.twoSetContribution = true;
    gy::GlmMapResult rc = f.Map();
    EXPECT_EQ(rc.mapType, gy::GlmMapContribution);
    EXPECT_EQ(rc.name, "<GLM-RC>");
    EXPECT_EQ(rc.lags, 20);
    EXPECT_EQ(rc.lower, 0.4f);
    EXPECT_EQ(rc.df1, 2);
    EXPECT_TRUE(rc.binInterpolation);
    EXPECT_EQ(f.glm.set1Predictors, 1);
    EXPECT_EQ(f.glm.set2Predictors, 1);
    // Set 1 (A) dominates voxel 0, set 2 (B) voxel 5.
    EXPECT_GE(rc.values[0], 15.0f);
    // Voxel 0 has betas (20, 0) and voxel 5 has (0, 10). Bins from 15 up mean r of at least 0.5
    // for set 1, bins below 5 mean r under -0.5 for set 2.
    EXPECT_LT(rc.values[5], 5.0f);
    for (float v : rc.values)
        EXPECT_LT(v - std::floor(v), 1.0f);

    f.glm.overlay.extremeValuesThreshold = 1.01f;  // hides every bin
    for (float v : f.Map().values)
        EXPECT_EQ(v, 0.0f);
    // Back to hiding no bin, or the significance checks below would read zeros.
    f.glm.overlay.extremeValuesThreshold = 0.0f;

    f.glm.overlay.showSignificance = 1.0f;
    f.glm.overlay.significanceP = 0.001f;
    gy::GlmMapResult sig = f.Map();
    EXPECT_FALSE(sig.binInterpolation);
    // In this mode the bin tells the outcome of the test of A - B: 19 for significantly above 0
    // (voxel 0: 20 - 0 = 20), 0 for significantly below (voxel 10: -20 - 20 = -40), 9 for neither.
    EXPECT_EQ(std::floor(sig.values[0]), 19.0f);
    EXPECT_EQ(std::floor(sig.values[10]), 0.0f);
    EXPECT_EQ(std::floor(sig.values[3]), 9.0f);  // A - B = 2: not significant
}

TEST(GlmMapEngine, ColourValuesChooseTheBin)
{
    EngineFixture f;
    f.glm.overlay.positiveBetas = f.glm.overlay.negativeBetas = false;
    f.Contrast(1, -1);
    f.glm.overlay.twoSetContribution = true;
    // A colour value of -0.5 maps to bin (-0.5 + 1) * 10 = 5. Voxel 2 has betas (12, 4), where A
    // dominates, so bin 5 there can't come from its own fit.
    f.glm.colorValues.assign(3, -0.5f);  // covers voxels 0..2 only
    const gy::GlmMapResult rc = f.Map();
    EXPECT_EQ(std::floor(rc.values[0]), 5.0f);
    EXPECT_EQ(std::floor(rc.values[2]), 5.0f);
    EXPECT_LT(std::floor(rc.values[5]), 5.0f);  // beyond the colour values: computed
}

TEST(GlmMapEngine, SignFilters)
{
    EngineFixture f;
    f.Contrast(1, 0);
    // The beta of A is 20 at voxel 0 and -20 at voxel 10, so each filter must keep one of these
    // voxels and zero the other.
    f.glm.overlay.positiveBetas = true;
    f.glm.overlay.negativeBetas = false;
    const gy::GlmMapResult pos = f.Map();
    EXPECT_GT(pos.values[0], 0.0f);
    EXPECT_EQ(pos.values[10], 0.0f);
    f.glm.overlay.positiveBetas = false;
    f.glm.overlay.negativeBetas = true;
    const gy::GlmMapResult neg = f.Map();
    EXPECT_EQ(neg.values[0], 0.0f);
    EXPECT_LT(neg.values[10], 0.0f);
}

TEST(GlmMapEngine, VoxelsWithoutFitAreZero)
{
    EngineFixture f;
    // An R of 0 marks a voxel as not fitted. Its other maps keep their values (beta of A near 8),
    // so a zero result must come from the R alone.
    f.stack[3] = 0.0f;  // R of voxel 3
    f.glm.overlay.positiveBetas = f.glm.overlay.negativeBetas = false;
    f.Contrast(1, 0);
    EXPECT_EQ(f.Map().values[3], 0.0f);
}

TEST(GlmMapEngine, DependentPredictorsGiveAMessageAndNoMap)
{
    // B is constant, as the constant is (a GLM file made elsewhere): their
    // betas are not unique, so neither a t nor an F of them is made.
    EngineFixture f(true);
    gy::GlmMapResult r;
    // A marker that has to survive both failing calls: a refused map leaves the caller's earlier
    // result in place.
    r.name = "previous";
    std::string message;
    for (bool linear : {true, false}) {
        f.Contrast(1, 1);
        f.glm.overlay.contrastAsLinearFunction = linear;
        EXPECT_FALSE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), r, message));
        // rfind with position 0 followed by a comparison with 0 tests that the message starts with
        // this text; what follows it is left open.
        EXPECT_EQ(message.rfind("ERROR: The predictors \"B\" and \"Constant (confound)\" are linearly dependent", 0), 0u)
            << message;
        EXPECT_EQ(r.name, "previous");
    }
}

TEST(GlmMapEngine, NoStackOrNoResidualDegreesIsRefused)
{
    EngineFixture f;
    gy::GlmMapResult r;
    std::string message;
    EXPECT_FALSE(gy::ComputeGlmMapValues(f.glm, nullptr, r, message));
    // Three time points less three columns leave 0 residual degrees of freedom, so no error
    // variance can be formed.
    f.glm.timePoints = 3;
    EXPECT_FALSE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), r, message));
}

TEST(GlmMapEngine, SerialCorrectionUsesTheSlotOfEachVoxel)
{
    // A stack of prewhitened refits (maps 0 .. 2n + 2 and rho in 2n + 3): the
    // t of each voxel uses the inverse of its own slot and T - 1 points.
    EngineFixture f;
    const int n = 3, T = EngineFixture::T, V = EngineFixture::voxels;
    Eigen::MatrixXd X(T, n);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < n; ++j)
            X(t, j) = f.glm.design[static_cast<std::size_t>(t) * n + j];
    gy::Ar1SlotTables tables;
    ASSERT_TRUE(gy::ComputeAR1Inverses(X, gy::Ar1Request(), tables).ok);
    // The hat matrix turns a course into its ordinary least-squares fitted values, which RefitAR1
    // takes along with the course.
    const Eigen::MatrixXd hat = X * (X.transpose() * X).inverse() * X.transpose();
    std::vector<float> stack(static_cast<std::size_t>(2 * n + 4) * V, 0.0f);
    std::vector<int> slots;
    for (int v = 0; v < V; ++v) {
        Eigen::VectorXd y(T);
        double e = 0.0;
        for (int t = 0; t < T; ++t) {
            // The factor 0.1 * v grows from 0 at voxel 0 to 1.0 at voxel 10, where e is a running
            // sum. This spread sends the voxels to different slots.
            e = 0.1 * v * e + (f.courses[static_cast<std::size_t>(v) * T + t] - 500.0);  // more serial correlation
            y[t] = 500.0 + e;
        }
        const gy::Ar1Refit r = gy::RefitAR1(X, y, hat * y, tables);
        slots.push_back(r.slot);
        const std::size_t S = V;
        stack[v] = static_cast<float>(r.R);
        stack[S + v] = static_cast<float>(r.sst);
        for (int k = 0; k < n; ++k) {
            stack[static_cast<std::size_t>(2 + k) * S + v] = static_cast<float>(r.b[k]);
            stack[static_cast<std::size_t>(n + 2 + k) * S + v] = static_cast<float>(r.q[k]);
        }
        stack[static_cast<std::size_t>(2 * n + 2) * S + v] = static_cast<float>(r.mean);
        stack[static_cast<std::size_t>(2 * n + 3) * S + v] = r.r;
    }
    // If the first and last voxel shared a slot, the comparison below could pass with one inverse
    // used for the whole stack.
    EXPECT_NE(slots.front(), slots.back());
    f.glm.serialCorrection = true;
    f.glm.overlay.positiveBetas = f.glm.overlay.negativeBetas = false;
    f.Contrast(1, 0);
    gy::GlmMapResult r;
    std::string message;
    ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, stack.data(), r, message)) << message;
    EXPECT_EQ(r.df1, T - 1 - n);
    for (int v = 0; v < V; ++v) {
        const double R = stack[v], sst = stack[static_cast<std::size_t>(V) + v];
        // The prewhitened fit has T - 1 rows: T - 1 - n residual degrees of freedom.
        const double s2 = sst * (1.0 - R * R) / (T - 1 - n);
        // For weights (1, 0) the t is the first beta (map 2) over the root of s2 times element (0,
        // 0) of the inverse in the voxel's slot.
        const double want = stack[static_cast<std::size_t>(2) * V + v] /
                            std::sqrt(s2 * tables.full[static_cast<std::size_t>(slots[static_cast<std::size_t>(v)])](0, 0));
        EXPECT_NEAR(r.values[static_cast<std::size_t>(v)], want, 1e-3 * std::max(1.0, std::fabs(want))) << v;
    }
    // The F of the same predictor is t^2 under the same slot.
    f.glm.overlay.contrastAsLinearFunction = false;
    gy::GlmMapResult F;
    ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, stack.data(), F, message)) << message;
    for (int v = 0; v < V; ++v)
        EXPECT_NEAR(F.values[static_cast<std::size_t>(v)], r.values[static_cast<std::size_t>(v)] * r.values[static_cast<std::size_t>(v)],
                    2e-3 * std::max(1.0f, F.values[static_cast<std::size_t>(v)]))
            << v;
}
