// The multi-study fit against numpy: three studies with a planted region,
// different signal levels and AR(1) noise; the betas of the z-transformed
// concatenated design, the 19-slot refit against a numpy transcription and
// statsmodels' GLSAR, the constant-part and dark-study rules.
#include "common/PythonScript.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/MultiStudyFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct MsfTestData {
    std::vector<int> studyT{80, 90, 100};
    int T = 270;
    int voxels = 30;
    std::vector<int> planted{3, 17, 18, 27};
    gy::MultiStudyDesign design;
    std::vector<std::uint16_t> courses;  // voxel after voxel, T values each
};

MsfTestData MakeMsfTestData()
{
    MsfTestData d;
    std::vector<gy::RtcFile> rtcs;
    for (int ts : d.studyT) {
        gy::RtcFile f;
        f.nTimePoints = ts;
        f.names = {"A", "B"};
        f.curves.assign(2, std::vector<float>(static_cast<std::size_t>(ts)));
        for (int t = 0; t < ts; ++t) {
            f.curves[0][static_cast<std::size_t>(t)] = (t / 10) % 3 == 1 ? 1.0f : 0.0f;
            f.curves[1][static_cast<std::size_t>(t)] = (t / 10) % 3 == 2 ? 1.0f : 0.0f;
        }
        rtcs.push_back(f);
    }
    std::string message;
    gy::BuildMultiStudyDesignMatrix(0, {"S1_a", "S1_b", "S2_a"}, d.studyT, rtcs, d.design, message);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 6.0);
    const double levels[] = {600.0, 900.0, 1300.0};
    for (int v = 0; v < d.voxels; ++v) {
        const bool in = std::find(d.planted.begin(), d.planted.end(), v) != d.planted.end();
        int row = 0;
        for (int s = 0; s < 3; ++s) {
            double e = 0.0;
            for (int t = 0; t < d.studyT[static_cast<std::size_t>(s)]; ++t, ++row) {
                e = 0.3 * e + noise(rng);
                const double signal = in ? 40.0 * d.design.x.At(row, 0) + 15.0 * d.design.x.At(row, 1) : 0.0;
                d.courses.push_back(static_cast<std::uint16_t>(std::lround(levels[s] + 0.1 * v + signal + e)));
            }
        }
    }
    return d;
}

std::vector<float> RunMsfFit(const MsfTestData& d, bool correct, std::vector<float>* before = nullptr,
                             gy::MultiStudyFitTally* tally = nullptr)
{
    gy::MultiStudyFitModel model;
    EXPECT_TRUE(gy::MakeMultiStudyFitModel(d.design.x, d.studyT, model).ok);
    gy::MultiStudyAr1Model ar1;
    EXPECT_TRUE(gy::MakeMultiStudyAr1Model(model, ar1).ok);
    gy::MultiStudyFitSettings s;
    s.studyTimePoints = d.studyT;
    s.zTransformation = 1;
    s.threshold = 100.0f;
    s.estimateAR1 = correct;
    s.serialCorrection = correct;
    const int maps = 2 * model.n + 3 + (correct ? 1 : 0);
    std::vector<float> stack(static_cast<std::size_t>(maps) * d.voxels, -7.0f);
    if (before)
        before->assign(static_cast<std::size_t>(d.voxels), -7.0f);
    gy::MultiStudyFitOutput out{stack.data(), static_cast<std::size_t>(d.voxels), before ? before->data() : nullptr,
                                nullptr};
    const gy::MultiStudyFitTally t =
        gy::FitMultiStudyCourses(model, correct ? &ar1 : nullptr, s,
                                 gy::MultiStudyCourses::Interleaved(d.courses.data(), d.studyT), d.voxels, nullptr, out, 0);
    if (tally)
        *tally = t;
    return stack;
}

}  // namespace

TEST(MultiStudyFit, BetasEqualNumpyAndRefitEqualsTranscriptionAndGlsar)
{
    if (gytest::FindScientificPython().empty() || !gytest::RunPython("import statsmodels.api", {}))
        GTEST_SKIP() << "no python3 with numpy and statsmodels";
    const MsfTestData d = MakeMsfTestData();
    const int n = d.design.x.cols;
    ASSERT_EQ(n, 5);
    gy::MultiStudyFitTally tally;
    const std::vector<float> plain = RunMsfFit(d, false, nullptr, &tally);
    EXPECT_EQ(tally.fitted, d.voxels);
    std::vector<float> before;
    const std::vector<float> corrected = RunMsfFit(d, true, &before, &tally);
    EXPECT_EQ(tally.ar1Count, d.voxels);

    const auto xPath = gytest::TempPath("msf_x"), yPath = gytest::TempPath("msf_y"), oPath = gytest::TempPath("msf_o");
    std::vector<double> xd(d.design.x.values.begin(), d.design.x.values.end());
    std::vector<double> yd(d.courses.begin(), d.courses.end());
    gytest::WriteRaw(xPath, xd);
    gytest::WriteRaw(yPath, yd);
    const char* script = R"PY(
import sys, numpy as np, statsmodels.api as sm
X = np.fromfile(sys.argv[1]).reshape(-1, 5)
Y = np.fromfile(sys.argv[2]).reshape(-1, X.shape[0])
parts = [(0, 80), (80, 170), (170, 270)]
Z = Y.copy()
for a, b in parts:
    seg = Y[:, a:b]
    Z[:, a:b] = (seg - seg.mean(1, keepdims=True)) / seg.std(1, keepdims=True)
out = []
rhos = []
acc = np.float32(0.05)
for k in range(19):
    rhos.append(float(acc)); acc = np.float32(acc + np.float32(0.05))
for i, y in enumerate(Z):
    b = np.linalg.lstsq(X, y, rcond=None)[0]
    e = y - X @ b
    r = np.corrcoef(e[:-1], e[1:])[0, 1]
    k = min(18, max(0, int(np.trunc(20 * np.float32(r) + 0.5)) - 1))
    rho = rhos[k]
    ys = y[1:] - rho * y[:-1]
    Xs = X[1:] - rho * X[:-1]
    bs = np.linalg.inv(Xs.T @ Xs) @ (Xs.T @ ys)
    yh = Xs @ bs
    n1 = len(ys)
    sst = (ys ** 2).sum() - ys.sum() ** 2 / n1
    ssm = (yh ** 2).sum() - yh.sum() ** 2 / n1
    g = sm.GLSAR(y, X, rho=np.array([rho])).fit().params if i % 10 == 0 else np.full(5, np.nan)
    out += list(b) + [r] + list(bs) + [np.sqrt(ssm / sst), sst] + list(g)
np.array(out).tofile(sys.argv[3])
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {xPath.string(), yPath.string(), oPath.string()}));
    const std::vector<double> ref = gytest::ReadRaw<double>(oPath);
    for (const auto& p : {xPath, yPath, oPath})
        std::filesystem::remove(p);
    const std::size_t per = 5 + 1 + 5 + 2 + 5;
    ASSERT_EQ(ref.size(), per * d.voxels);
    const std::size_t S = static_cast<std::size_t>(d.voxels);
    for (std::size_t v = 0; v < S; ++v) {
        const double* r = ref.data() + v * per;
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(plain[(2 + j) * S + v], r[j], 1e-4) << "voxel " << v << " beta " << j;
            EXPECT_NEAR(corrected[(2 + j) * S + v], r[6 + j], 1e-4) << "voxel " << v << " AR(1) beta " << j;
            if (!std::isnan(r[13 + j])) {
                EXPECT_NEAR(corrected[(2 + j) * S + v], r[13 + j], 1e-4) << "voxel " << v << " GLSAR beta " << j;
            }
        }
        EXPECT_NEAR(before[v], r[5], 1e-5) << v;
        EXPECT_NEAR(corrected[(2 * n + 3) * S + v], r[5], 1e-5) << v;
        EXPECT_NEAR(corrected[v], r[11], 1e-5) << v;
        EXPECT_NEAR(corrected[S + v], r[12], 1e-3 * std::max(1.0, r[12])) << v;
    }
    // The planted region is the only one above a strict threshold of R.
    for (const std::vector<float>* stack : {&plain, &corrected})
        for (std::size_t v = 0; v < S; ++v) {
            const bool in = std::find(d.planted.begin(), d.planted.end(), static_cast<int>(v)) != d.planted.end();
            EXPECT_EQ((*stack)[v] > 0.6f, in) << "voxel " << v << " R " << (*stack)[v];
        }
}

TEST(MultiStudyFit, ZTransformRules)
{
    // A constant part is centred only; a part scaled by 2 becomes the same.
    std::vector<double> a = {5, 5, 5, 5}, b = {1, 2, 3, 4}, c = {2, 4, 6, 8};
    gy::ZTransformStudyPart(a.data(), 4, 1, nullptr, false);
    gy::ZTransformStudyPart(b.data(), 4, 1, nullptr, false);
    gy::ZTransformStudyPart(c.data(), 4, 1, nullptr, false);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(a[static_cast<std::size_t>(t)], 0.0);
        EXPECT_NEAR(b[static_cast<std::size_t>(t)], c[static_cast<std::size_t>(t)], 1e-12);
    }
    EXPECT_NEAR(b[0], -1.5 / std::sqrt(1.25), 1e-12);
    // The sample deviation (FMR studies), and a constant FMR part is no NaN.
    std::vector<double> f = {1, 2, 3, 4}, g = {7, 7, 7};
    gy::ZTransformStudyPart(f.data(), 4, 1, nullptr, true);
    gy::ZTransformStudyPart(g.data(), 3, 1, nullptr, true);
    EXPECT_NEAR(f[0], -1.5 / std::sqrt(5.0 / 3.0), 1e-12);
    EXPECT_EQ(g[1], 0.0);
    // Baseline only: mean and deviation over the flagged points, all transformed.
    std::vector<double> h = {10, 12, 50, 60};
    const std::uint8_t flags[] = {1, 1, 0, 0};
    gy::ZTransformStudyPart(h.data(), 4, 2, flags, false);
    EXPECT_NEAR(h[0], -1.0, 1e-12);
    EXPECT_NEAR(h[3], 49.0, 1e-12);
}

TEST(MultiStudyFit, DarkStudyExcludesTheVoxel)
{
    MsfTestData d = MakeMsfTestData();
    // Voxel 3's second study is dark: its first and last values below the threshold.
    std::uint16_t* y = d.courses.data() + 3 * static_cast<std::size_t>(d.T);
    y[80] = 10;
    y[169] = 10;
    const std::vector<float> stack = RunMsfFit(d, false);
    EXPECT_EQ(stack[3], 0.0f);
    EXPECT_EQ(stack[2 * static_cast<std::size_t>(d.voxels) + 3], 0.0f);
    EXPECT_GT(stack[17], 0.6f);
}

TEST(MultiStudyFit, MismatchedStudiesFitNothing)
{
    const MsfTestData d = MakeMsfTestData();
    gy::MultiStudyFitModel model;
    ASSERT_TRUE(gy::MakeMultiStudyFitModel(d.design.x, d.studyT, model).ok);
    gy::MultiStudyFitSettings s;
    s.studyTimePoints = {80, 90, 99};  // one row short of the design
    std::vector<float> stack(static_cast<std::size_t>(13) * d.voxels, -1.0f);
    const gy::MultiStudyCourses courses = gy::MultiStudyCourses::Interleaved(d.courses.data(), d.studyT);
    const gy::MultiStudyFitTally t = gy::FitMultiStudyCourses(model, nullptr, s, courses, d.voxels, nullptr,
                                                              {stack.data(), static_cast<std::size_t>(d.voxels)}, 0);
    EXPECT_EQ(t.fitted, 0);
    s.studyTimePoints = d.studyT;
    s.serialCorrection = true;  // without the slot model
    EXPECT_EQ(gy::FitMultiStudyCourses(model, nullptr, s, courses, d.voxels, nullptr,
                                       {stack.data(), static_cast<std::size_t>(d.voxels)}, 0)
                  .fitted,
              0);
    // Study time points that do not add up to the design's rows give no model.
    gy::MultiStudyFitModel none;
    EXPECT_FALSE(gy::MakeMultiStudyFitModel(d.design.x, {80, 90, 99}, none).ok);
}
