// The single-study fit and its maps against independent references: numpy's
// least squares on every voxel, statsmodels' OLS t and F tests on sampled
// voxels, scipy's one-sample t over subjects, and the planted region found
// at p < 1e-6.
#include "common/PythonScript.h"
#include "math/Statistics.h"
#include "statistics/designs/HemodynamicResponse.h"
#include "statistics/glm/GlmFit.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/ContrastTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr int kRefDim = 16;
constexpr int kRefVolumes = 120;
// The cast comes first so that the whole product, 4096, is formed in size_t and later index
// arithmetic stays unsigned and wide.
constexpr std::size_t kRefVoxels = static_cast<std::size_t>(kRefDim) * kRefDim * kRefDim;

// A cube of 4 x 4 x 4 = 64 voxels; the upper bounds are exclusive.
bool RefPlanted(int x, int y, int z) { return x >= 4 && x < 8 && y >= 5 && y < 9 && z >= 6 && z < 10; }

// Blocks of 10 volumes: A on at 10..19 of every 40, B at 30..39, convolved
// with the volume response at TR 2 s.
std::vector<std::vector<float>> RefPredictors()
{
    const std::vector<double> h = gy::VolumeHemodynamicKernel(2000.0f, 2.5f, 1.25f);
    std::vector<std::vector<float>> p(2, std::vector<float>(kRefVolumes, 0.0f));
    for (int c = 0; c < 2; ++c) {
        std::vector<float> box(kRefVolumes, 0.0f);
        // The comparison binds tighter than the outer choice. At t = 55, 55 % 40 = 15 and 15 / 10
        // = 1, so A is on; at t = 75 the result is 3, so B is on.
        for (int t = 0; t < kRefVolumes; ++t)
            box[static_cast<std::size_t>(t)] = (t % 40) / 10 == (c == 0 ? 1 : 3) ? 1.0f : 0.0f;
        for (int i = 0; i < kRefVolumes; ++i)
            if (box[static_cast<std::size_t>(i)] > 0.0f)
                for (std::size_t k = 0; k < h.size() && i + static_cast<int>(k) < kRefVolumes; ++k)
                    p[static_cast<std::size_t>(c)][static_cast<std::size_t>(i) + k] += static_cast<float>(h[k]);
    }
    return p;
}

// The courses have to be filled before RefFit, which reads them and sets the other members.
struct RefFixture {
    gy::GlmDesignMatrix x;
    gy::GlmFitModel model;
    std::vector<std::uint16_t> courses;
    std::vector<float> stack;
    gy::GlmState glm;
    // The number of voxels that FitGlmCourses reports as fitted, which includes the constant
    // voxel.
    int fitted = 0;
};

// The VTC courses: noise of 10 around 1000, the planted region with betas 40
// and 20, a dark corner (not fitted) and one constant voxel.
std::vector<std::uint16_t> RefCourses(const std::vector<std::vector<float>>& p)
{
    std::vector<std::uint16_t> c(kRefVoxels * kRefVolumes);
    // The fixed seed gives each test the same courses for the same predictors, so the tests look
    // at one common data set.
    std::mt19937 rng(4711);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (int z = 0; z < kRefDim; ++z)
        for (int y = 0; y < kRefDim; ++y)
            for (int x = 0; x < kRefDim; ++x) {
                // x runs fastest and z slowest; the masks and maps of the tests rely on this
                // order.
                const std::size_t v = (static_cast<std::size_t>(z) * kRefDim + y) * kRefDim + x;
                for (int t = 0; t < kRefVolumes; ++t) {
                    double value = 1000.0 + noise(rng);
                    if (RefPlanted(x, y, z))
                        value += 40.0 * p[0][static_cast<std::size_t>(t)] + 20.0 * p[1][static_cast<std::size_t>(t)];
                    // Replaces the value rather than adding to it. The 2 x 16 = 32 voxels lie
                    // around 50, below the fit's threshold of 100; the planted region starts at z
                    // = 6 and isn't touched.
                    if (z == 0 && y < 2)
                        value = 50.0 + noise(rng);
                    // The last voxel has no variance at all, so its total sum of squares is 0 and
                    // R would be 0 / 0 without special care.
                    if (v == kRefVoxels - 1)
                        value = 900.0;
                    c[v * kRefVolumes + static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(std::lround(value));
                }
            }
    return c;
}

// A design of `p` with the constant, fitted to the courses.
void RefFit(RefFixture& f, const std::vector<std::vector<float>>& p, const std::vector<std::string>& names)
{
    gy::GlmDesignState d;
    d.designPredictors = static_cast<int>(p.size());
    d.designTimePoints = kRefVolumes;
    // The design state holds the predictors one after the other, each with all its time points;
    // the constant is not among them but added by BuildSingleStudyDesign.
    for (const auto& row : p)
        d.designValues.insert(d.designValues.end(), row.begin(), row.end());
    d.designNames = names;
    f.x = gy::BuildSingleStudyDesign(d);
    f.model = gy::MakeGlmFitModel(f.x);
    // The fill of -1 exposes entries the fit doesn't write: voxels that are left out must come
    // back as real zeros.
    f.stack.assign(static_cast<std::size_t>(2 * f.model.n + 3) * kRefVoxels, -1.0f);
    f.fitted = gy::FitGlmCourses(f.model, f.courses.data(), kRefVoxels, kRefVolumes, 100.0f, nullptr,
                                 gy::GlmStackOutput{f.stack.data(), kRefVoxels}, 0);
    gy::StoreSingleStudyGlm(f.glm, f.x, f.model, d.designNames, kRefVoxels);
}

// Writes X and the courses, runs the script with the extra arguments, reads
// its output (doubles).
std::vector<double> RefPython(const RefFixture& f, const std::string& script, const std::string& tag)
{
    // The tag keeps the files of the different scripts apart.
    const auto xPath = gytest::TempPath("glmref_x_" + tag), yPath = gytest::TempPath("glmref_y_" + tag),
               outPath = gytest::TempPath("glmref_out_" + tag);
    // Copied to doubles because numpy's fromfile reads float64 unless told otherwise. The courses
    // go out as they are and are read as 16-bit integers.
    std::vector<double> xd(f.x.values.begin(), f.x.values.end());
    gytest::WriteRaw(xPath, xd);
    gytest::WriteRaw(yPath, f.courses);
    // The script sees X, the courses and the output path as argv[1] to argv[3], then the rows and
    // columns of X as argv[4] and argv[5].
    const bool ran = gytest::RunPython(script, {xPath.string(), yPath.string(), outPath.string(),
                                                std::to_string(f.x.rows), std::to_string(f.x.cols)});
    // A failed run gives an empty vector, which the callers catch by checking the size before they
    // index into it.
    std::vector<double> out = ran ? gytest::ReadRaw<double>(outPath) : std::vector<double>();
    // The files go away after a failed run too; removing an output file that was never written is
    // not an error.
    std::filesystem::remove(xPath);
    std::filesystem::remove(yPath);
    std::filesystem::remove(outPath);
    return out;
}

// Stacks its results in the order of the fit's own maps (R, total sum of squares, betas, X'y,
// mean), so both can be compared index by index. The courses arrive voxel by voxel and are
// transposed to one column per voxel. The inner np.where avoids dividing by 0 at the constant
// voxel.
const char* const kRefLstsqScript = R"PY(
import sys, numpy as np
X = np.fromfile(sys.argv[1]).reshape(int(sys.argv[4]), int(sys.argv[5]))
Y = np.fromfile(sys.argv[2], dtype='<u2').astype(np.float64).reshape(-1, int(sys.argv[4])).T
B = np.linalg.lstsq(X, Y, rcond=None)[0]
T = X.shape[0]
Yh = X @ B
sst = ((Y - Y.mean(0)) ** 2).sum(0)
ssm = ((Yh - Yh.mean(0)) ** 2).sum(0)
R = np.sqrt(np.where(sst > 0, ssm / np.where(sst > 0, sst, 1), 0))
out = np.vstack([R, sst, B, X.T @ Y, Y.mean(0)])
out.astype(np.float64).tofile(sys.argv[3])
)PY";

// A bare import serves as the probe: it fails when the module is not installed.
bool RefHaveStatsmodels()
{
    return gytest::RunPython("import statsmodels.api", {});
}

}  // namespace

TEST(GlmReference, FitEqualsNumpyLeastSquaresOnEveryVoxel)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    RefFixture f;
    const auto p = RefPredictors();
    f.courses = RefCourses(p);
    RefFit(f, p, {"A", "B"});
    const int n = f.model.n;
    ASSERT_EQ(n, 3);
    const std::vector<double> ref = RefPython(f, kRefLstsqScript, "lstsq");
    // Nine maps of 4096 voxels, 36864 values; checked first since the loop below indexes without a
    // bound.
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(2 * n + 3) * kRefVoxels);
    int compared = 0;
    for (std::size_t v = 0; v < kRefVoxels; ++v) {
        const std::uint16_t* y = f.courses.data() + v * kRefVolumes;
        // Restates the fit's rule for inclusion: the mean of the volume in the middle of the run
        // (index 59) and the last one (index 119) must exceed 100.
        const bool included = (y[kRefVolumes / 2 - 1] + y[kRefVolumes - 1]) / 2.0 > 100.0;
        const bool constant = v == kRefVoxels - 1;
        for (int k = 0; k < 2 * n + 3; ++k) {
            const float got = f.stack[static_cast<std::size_t>(k) * kRefVoxels + v];
            // The constant voxel passes the threshold with 900, yet its maps have to be zero as
            // well. An exact 0 is asked for, which the fill of -1 would not satisfy.
            if (!included || constant) {
                ASSERT_EQ(got, 0.0f) << "voxel " << v << " map " << k;
                continue;
            }
            const double want = ref[static_cast<std::size_t>(k) * kRefVoxels + v];
            // Betas near 0 are compared against the scale of the constant's.
            const double scale = k >= 2 && k < 2 + n ? std::max(std::fabs(want), 1.0) : std::fabs(want);
            ASSERT_NEAR(got, want, 1e-4 * scale + 1e-6) << "voxel " << v << " map " << k;
            ++compared;
        }
    }
    // Makes sure the loop did compare: 4096 - 32 - 1 = 4063 voxels should reach this point, so a
    // rule that skipped most of them would fail here.
    EXPECT_GT(compared, 3000 * (2 * n + 3));
    // 4096 less the 32 dark voxels is 4064. The constant voxel counts as fitted although its maps
    // are zero.
    EXPECT_EQ(f.fitted, static_cast<int>(kRefVoxels) - 2 * kRefDim);
}

TEST(GlmReference, TAndFMapsEqualStatsmodelsAtSampledVoxels)
{
    if (gytest::FindScientificPython().empty() || !RefHaveStatsmodels())
        GTEST_SKIP() << "no python3 with statsmodels";
    RefFixture f;
    const auto p = RefPredictors();
    f.courses = RefCourses(p);
    RefFit(f, p, {"A", "B"});
    // t of A - B, F of A and B together (nested against the constant alone),
    // F of A alone.
    struct MapCase {
        std::vector<int> contrast;
        bool linear;
        int type;
    };
    // For the t the weights form a difference; for the F a nonzero weight only names a predictor
    // to test, so {1, 1, 0} tests A and B jointly and not their sum.
    const MapCase cases[] = {{{1, -1, 0}, true, gy::GlmMapT}, {{1, 1, 0}, false, gy::GlmMapF}, {{1, 0, 0}, false, gy::GlmMapF}};
    std::vector<std::vector<float>> maps;
    for (const MapCase& c : cases) {
        gy::ClearContrasts(f.glm.contrasts);
        gy::AddContrast(f.glm.contrasts, 3, 2);
        for (int i = 0; i < 3; ++i)
            gy::SetContrastValue(f.glm.contrasts, 0, i, c.contrast[static_cast<std::size_t>(i)]);
        f.glm.overlay.contrastAsLinearFunction = c.linear;
        // The reference gives t values of both signs, so no sign may be filtered out here.
        f.glm.overlay.positiveBetas = f.glm.overlay.negativeBetas = false;
        gy::GlmMapResult result;
        std::string message;
        ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), result, message)) << message;
        EXPECT_EQ(result.mapType, c.type);
        // A t map has its residual degrees of freedom in df1 and leaves df2 at 0; an F map has
        // them in df2.
        EXPECT_EQ(result.df2, c.type == gy::GlmMapF ? kRefVolumes - 3 : 0);
        maps.push_back(result.values);
    }
    // Takes every 97th voxel, 43 in all, and writes three values for each in the order of the
    // cases above.
    const char* script = R"PY(
import sys, numpy as np, statsmodels.api as sm
X = np.fromfile(sys.argv[1]).reshape(int(sys.argv[4]), int(sys.argv[5]))
Y = np.fromfile(sys.argv[2], dtype='<u2').astype(np.float64).reshape(-1, int(sys.argv[4]))
out = []
for v in range(0, Y.shape[0], 97):
    r = sm.OLS(Y[v], X).fit()
    out += [float(np.squeeze(r.t_test([1, -1, 0]).tvalue)), float(np.squeeze(r.f_test([[1, 0, 0], [0, 1, 0]]).fvalue)),
            float(np.squeeze(r.f_test([[1, 0, 0]]).fvalue))]
np.array(out, dtype=np.float64).tofile(sys.argv[3])
)PY";
    const std::vector<double> ref = RefPython(f, script, "ols");
    ASSERT_FALSE(ref.empty());
    std::size_t i = 0;
    // i advances in the loop header together with v, so a skipped voxel still moves past its three
    // reference values.
    for (std::size_t v = 0; v < kRefVoxels; v += 97, i += 3) {
        const std::uint16_t* y = f.courses.data() + v * kRefVolumes;
        // The script also fits the dark voxels, while the maps hold 0 there, so they can't be
        // compared.
        if (!((y[kRefVolumes / 2 - 1] + y[kRefVolumes - 1]) / 2.0 > 100.0))
            continue;
        for (int m = 0; m < 3; ++m)
            EXPECT_NEAR(maps[static_cast<std::size_t>(m)][v], ref[i + static_cast<std::size_t>(m)],
                        2e-3 * std::max(1.0, std::fabs(ref[i + static_cast<std::size_t>(m)])))
                << "voxel " << v << " map " << m;
    }
}

TEST(GlmReference, DefaultTMapMarksThePlantedRegionAtOneInAMillion)
{
    RefFixture f;
    const auto p = RefPredictors();
    f.courses = RefCourses(p);
    RefFit(f, p, {"A", "B"});
    gy::GlmMapResult result;
    std::string message;
    // Neither the contrasts nor the overlay are touched before this call: the result is what a
    // freshly stored GLM gives.
    ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), result, message)) << message;
    EXPECT_EQ(result.mapType, gy::GlmMapT);
    EXPECT_EQ(result.name, "<GLM-t>");
    EXPECT_EQ(result.df1, kRefVolumes - 3);
    EXPECT_EQ(result.lower, 4.0f);
    EXPECT_EQ(result.upper, 8.0f);
    for (int z = 0; z < kRefDim; ++z)
        for (int y = 0; y < kRefDim; ++y)
            for (int x = 0; x < kRefDim; ++x) {
                const float t = result.values[(static_cast<std::size_t>(z) * kRefDim + y) * kRefDim + x];
                // The test for 0 comes first because a voxel without a value is not a finding,
                // whatever p-value a t of 0 has.
                const bool marked = t != 0.0f && PValueFromT(t, static_cast<float>(result.df1)) < 1e-6f;
                // Compares in both directions: a missed planted voxel fails as much as a marked
                // one outside. Over 4096 voxels, p < 1e-6 lets about 0.004 false marks be expected
                // by chance.
                EXPECT_EQ(marked, RefPlanted(x, y, z)) << x << " " << y << " " << z << " t " << t;
            }
}

TEST(GlmReference, RandomEffectsEqualScipyOneSampleT)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with scipy";
    // Three subjects, each with A and B in its own third of the run.
    const auto p = RefPredictors();
    std::vector<std::vector<float>> ps;
    std::vector<std::string> names;
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 2; ++c) {
            std::vector<float> row(kRefVolumes, 0.0f);
            // Subject s keeps only volumes 40 s to 40 s + 39, so s = 1 has 40 to 79. The rest
            // stays 0, which lets each subject's betas come from its own third.
            for (int t = s * 40; t < s * 40 + 40; ++t)
                row[static_cast<std::size_t>(t)] = p[static_cast<std::size_t>(c)][static_cast<std::size_t>(t)];
            ps.push_back(row);
            // The text before the colon tells which subject a predictor belongs to. A and B
            // alternate, so subject s owns columns 2 s and 2 s + 1.
            names.push_back("Subject S" + std::to_string(s + 1) + ": " + (c ? "B" : "A"));
        }
    RefFixture f;
    f.courses = RefCourses(p);
    RefFit(f, ps, names);
    // Three subjects with two predictors each, plus one constant.
    ASSERT_EQ(f.model.n, 7);
    f.glm.overlay.randomEffects = true;
    f.glm.overlay.positiveBetas = f.glm.overlay.negativeBetas = false;
    gy::ClearContrasts(f.glm.contrasts);
    gy::AddContrast(f.glm.contrasts, 7, 6);
    for (int s = 0; s < 3; ++s) {
        // A - B within each subject: the test is then made over one such difference per subject.
        gy::SetContrastValue(f.glm.contrasts, 0, 2 * s, 1);
        gy::SetContrastValue(f.glm.contrasts, 0, 2 * s + 1, -1);
    }
    gy::GlmMapResult result;
    std::string message;
    ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), result, message)) << message;
    EXPECT_TRUE(f.glm.overlay.randomEffects);
    // The count of subjects is read after the map was computed, as it is that call which derives
    // it from the predictor names.
    EXPECT_EQ(f.glm.subjects, 3);
    EXPECT_EQ(result.df1, 2);  // G - 1
    EXPECT_EQ(result.randomEffectsDF, 2);
    // Fits each voxel once and tests the three differences of betas against 0. The column numbers
    // are written out, so they depend on the order in which the predictors were pushed above.
    const char* script = R"PY(
import sys, numpy as np, scipy.stats as st
X = np.fromfile(sys.argv[1]).reshape(int(sys.argv[4]), int(sys.argv[5]))
Y = np.fromfile(sys.argv[2], dtype='<u2').astype(np.float64).reshape(-1, int(sys.argv[4])).T
B = np.linalg.lstsq(X, Y, rcond=None)[0]
w = np.vstack([B[0] - B[1], B[2] - B[3], B[4] - B[5]])
st.ttest_1samp(w, 0.0, axis=0).statistic.astype(np.float64).tofile(sys.argv[3])
)PY";
    const std::vector<double> ref = RefPython(f, script, "rfx");
    ASSERT_EQ(ref.size(), kRefVoxels);
    for (std::size_t v = 0; v < kRefVoxels; ++v) {
        // An R of 0 means no fit, and the script has no such exclusion.
        if (f.stack[v] <= 0.0f)
            continue;
        EXPECT_NEAR(result.values[v], ref[v], 1e-3 * std::max(1.0, std::fabs(ref[v]))) << "voxel " << v;
    }

    // A contrast that weighs two of the three subjects: the t over those two
    // (1 degree of freedom), not over three values of which one is a 0 that
    // no subject gave.
    gy::ClearContrasts(f.glm.contrasts);
    gy::AddContrast(f.glm.contrasts, 7, 6);
    for (int s = 0; s < 2; ++s) {
        gy::SetContrastValue(f.glm.contrasts, 0, 2 * s, 1);
        gy::SetContrastValue(f.glm.contrasts, 0, 2 * s + 1, -1);
    }
    ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), result, message)) << message;
    // Two weighed subjects less one; the third has only zero weights and doesn't count.
    EXPECT_EQ(result.df1, 1);
    EXPECT_EQ(result.randomEffectsDF, 1);
    const char* two = R"PY(
import sys, numpy as np, scipy.stats as st
X = np.fromfile(sys.argv[1]).reshape(int(sys.argv[4]), int(sys.argv[5]))
Y = np.fromfile(sys.argv[2], dtype='<u2').astype(np.float64).reshape(-1, int(sys.argv[4])).T
B = np.linalg.lstsq(X, Y, rcond=None)[0]
st.ttest_1samp(np.vstack([B[0] - B[1], B[2] - B[3]]), 0.0, axis=0).statistic.astype(np.float64).tofile(sys.argv[3])
)PY";
    const std::vector<double> ref2 = RefPython(f, two, "rfx2");
    ASSERT_EQ(ref2.size(), kRefVoxels);
    for (std::size_t v = 0; v < kRefVoxels; ++v) {
        if (f.stack[v] > 0.0f) {
            EXPECT_NEAR(result.values[v], ref2[v], 1e-3 * std::max(1.0, std::fabs(ref2[v]))) << "voxel " << v;
        }
    }

    // One subject weighed leaves no degrees of freedom (its t would be +-1
    // everywhere): refused with the reason, no map.
    gy::ClearContrasts(f.glm.contrasts);
    gy::AddContrast(f.glm.contrasts, 7, 6);
    // Column 2 is the A of subject S2, the name the message must give.
    gy::SetContrastValue(f.glm.contrasts, 0, 2, 1);
    // A fresh result, so that the check for empty values shows the refused call wrote none.
    gy::GlmMapResult none;
    EXPECT_FALSE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), none, message));
    EXPECT_NE(message.find("weighs the predictors of one subject only (\"Subject S2\")"), std::string::npos)
        << message;
    EXPECT_TRUE(none.values.empty());

    // Fewer than three subjects: the option goes off and the plain t map is made.
    for (std::size_t i = 0; i < 6; ++i)
        f.glm.predictorNames[i] = std::string(i < 3 ? "S1: " : "S2: ") + "A";
    ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), result, message));
    EXPECT_FALSE(f.glm.overlay.randomEffects);
    // The residual degrees of freedom of the fit are back: 120 volumes less 7 columns is 113.
    EXPECT_EQ(result.df1, kRefVolumes - 7);
    EXPECT_EQ(result.randomEffectsDF, 0);
}

TEST(GlmReference, ConjunctionIsTheSmallerAbsoluteT)
{
    RefFixture f;
    const auto p = RefPredictors();
    f.courses = RefCourses(p);
    RefFit(f, p, {"A", "B"});
    f.glm.overlay.positiveBetas = f.glm.overlay.negativeBetas = false;
    // The t map of each predictor alone, made before the conjunction is switched on, serves as the
    // reference.
    std::vector<std::vector<float>> single;
    for (int c = 0; c < 2; ++c) {
        gy::ClearContrasts(f.glm.contrasts);
        gy::AddContrast(f.glm.contrasts, 3, 2);
        gy::SetContrastValue(f.glm.contrasts, 0, c, 1);
        gy::GlmMapResult r;
        std::string message;
        ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), r, message));
        single.push_back(r.values);
    }
    gy::ClearContrasts(f.glm.contrasts);
    gy::AddContrast(f.glm.contrasts, 3, 2);
    gy::SetContrastValue(f.glm.contrasts, 0, 0, 1);
    // The second call appends contrast 1 next to contrast 0; a conjunction needs both in the table
    // at once.
    gy::AddContrast(f.glm.contrasts, 3, 2);
    gy::SetContrastValue(f.glm.contrasts, 1, 1, 1);
    f.glm.overlay.conjunction = true;
    gy::GlmMapResult r;
    std::string message;
    ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), r, message));
    EXPECT_EQ(r.mapType, gy::GlmMapT);
    for (std::size_t v = 0; v < kRefVoxels; ++v) {
        const float a = single[0][v], b = single[1][v];
        // The value keeps its sign: t values of 5 and -3 give -3. Of two equal magnitudes the
        // first contrast's value is expected.
        EXPECT_FLOAT_EQ(r.values[v], std::fabs(b) < std::fabs(a) ? b : a) << v;
    }
}

// Courses of 8190 and 8200 time points, on both sides of the length from
// which a block of 512 courses of doubles passed the allocator's 32 MiB
// mapping threshold, fitted in two calls that share the workers' block
// matrices (as the document fits a VTC chunk by chunk), equal numpy's least
// squares; courses stored with a longer stride than the design's rows.
TEST(GlmReference, LongCoursesAcrossTheMappingThresholdEqualNumpy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    constexpr std::size_t kVoxels = 40;
    for (int T : {8190, 8200}) {
        SCOPED_TRACE(T);
        // The 7 extra points of each course must be skipped by the fit; a fit that stepped by T
        // would drift into the neighbouring courses.
        const int stride = T + 7;
        gy::GlmDesignState d;
        d.designPredictors = 2;
        d.designTimePoints = T;
        for (int k = 0; k < 2; ++k)
            for (int t = 0; t < T; ++t)
                d.designValues.push_back(((t + 13 * k) / 20) % 2 ? 1.0f : 0.0f);
        RefFixture f;
        f.x = gy::BuildSingleStudyDesign(d);
        f.model = gy::MakeGlmFitModel(f.x);
        std::mt19937 rng(static_cast<unsigned>(T));
        std::uniform_int_distribution<int> noise(0, 80);
        std::vector<std::uint16_t> strided(kVoxels * static_cast<std::size_t>(stride));
        for (std::size_t v = 0; v < kVoxels; ++v)
            for (int t = 0; t < stride; ++t) {
                // The signal has a beta of 0, 15 or 30 by v % 3 and stops at T, where the design
                // has no more rows. The extra points hold only noise around 1000.
                const std::uint16_t value = static_cast<std::uint16_t>(
                    1000 + noise(rng) + (t < T ? static_cast<int>(15 * (v % 3) * f.x.At(t, 0)) : 0));
                strided[v * static_cast<std::size_t>(stride) + static_cast<std::size_t>(t)] = value;
                // The script expects courses of exactly T points, so a copy without the extra
                // points is kept for it.
                if (t < T)
                    f.courses.push_back(value);
            }
        const int n = f.model.n;
        f.stack.assign(static_cast<std::size_t>(2 * n + 3) * kVoxels, -1.0f);
        // Lives outside the loop over the chunks so that the second call meets the matrices the
        // first one left behind.
        gy::GlmScratchPool scratch;
        const gy::GlmStackOutput out{f.stack.data(), kVoxels};
        int fitted = 0;
        // Two chunks of 20 voxels. The input pointer moves on by first * stride, while the output
        // keeps the base of the whole stack and gets `first` as the position to write from.
        for (std::size_t first = 0; first < kVoxels; first += kVoxels / 2)
            fitted += gy::FitGlmCourses(f.model, strided.data() + first * static_cast<std::size_t>(stride), kVoxels / 2,
                                        stride, 100.0f, nullptr, out, first, &scratch);
        // With values of at least 1000, each course is above the threshold of 100, so none may be
        // left out.
        EXPECT_EQ(fitted, static_cast<int>(kVoxels));
        const std::vector<double> ref = RefPython(f, kRefLstsqScript, "long" + std::to_string(T));
        ASSERT_EQ(ref.size(), f.stack.size());
        for (std::size_t i = 0; i < ref.size(); ++i) {
            // The stack is map after map, so i = 85 is map 85 / 40 = 2, the first beta, at voxel
            // 5.
            const std::size_t k = i / kVoxels;
            const double scale = k >= 2 && k < 2 + static_cast<std::size_t>(n) ? std::max(std::fabs(ref[i]), 1.0)
                                                                                : std::fabs(ref[i]);
            EXPECT_NEAR(f.stack[i], ref[i], 1e-4 * scale + 1e-6) << "map " << k << " voxel " << i % kVoxels;
        }
    }
}
