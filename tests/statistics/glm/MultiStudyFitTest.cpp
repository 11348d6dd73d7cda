// The multi-study fit against numpy: three studies with a planted region,
// different signal levels and AR(1) noise; the betas of the z-transformed
// concatenated design, the 19-slot refit against a numpy transcription and
// statsmodels' GLSAR, the constant-part and dark-study rules. And the fit of
// the studies' own blocks of the design against the plain dense fit on every
// design form, many studies against statsmodels, and many time points. And
// the fit read study by study in blocks on the calling thread alone, and past
// a read held up on one thread.
#include "app/core/WorkerPool.h"
#include "common/PythonScript.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/MultiStudyFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

struct MsfTestData {
    std::vector<int> studyT{80, 90, 100};
    int T = 270;
    int voxels = 30;
    std::vector<int> planted{3, 17, 18, 27};
    gy::MultiStudyDesign design;
    std::vector<std::uint16_t> courses;  // voxel after voxel, T values each
};

MsfTestData MakeMsfTestData(int voxels = 30)
{
    MsfTestData d;
    d.voxels = voxels;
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
                             gy::MultiStudyFitTally* tally = nullptr, int zTransformation = 1)
{
    gy::MultiStudyFitModel model;
    EXPECT_TRUE(gy::MakeMultiStudyFitModel(d.design.x, d.studyT, model).ok);
    gy::MultiStudyAr1Model ar1;
    EXPECT_TRUE(gy::MakeMultiStudyAr1Model(model, ar1).ok);
    gy::MultiStudyFitSettings s;
    s.studyTimePoints = d.studyT;
    s.zTransformation = zTransformation;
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
    const std::vector<float> dense = d.design.x.Dense().values;
    std::vector<double> xd(dense.begin(), dense.end());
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
    # The lag-1 pairs within each run; each run prewhitened on its own.
    r = np.corrcoef(np.concatenate([e[a:b - 1] for a, b in parts]), np.concatenate([e[a + 1:b] for a, b in parts]))[0, 1]
    k = min(18, max(0, int(np.trunc(20 * np.float32(r) + 0.5)) - 1))
    rho = rhos[k]
    ys = np.concatenate([y[a + 1:b] - rho * y[a:b - 1] for a, b in parts])
    Xs = np.vstack([X[a + 1:b] - rho * X[a:b - 1] for a, b in parts])
    bs = np.linalg.inv(Xs.T @ Xs) @ (Xs.T @ ys)
    yh = Xs @ bs
    n1 = len(ys)
    sst = (ys ** 2).sum() - ys.sum() ** 2 / n1
    ssm = (yh ** 2).sum() - yh.sum() ** 2 / n1
    g = sm.OLS(ys, Xs).fit().params if i % 10 == 0 else np.full(5, np.nan)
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
                EXPECT_NEAR(corrected[(2 + j) * S + v], r[13 + j], 1e-4) << "voxel " << v << " statsmodels beta " << j;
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
    gy::ZTransformStudyPart(a.data(), 4, 1, nullptr);
    gy::ZTransformStudyPart(b.data(), 4, 1, nullptr);
    gy::ZTransformStudyPart(c.data(), 4, 1, nullptr);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(a[static_cast<std::size_t>(t)], 0.0);
        EXPECT_NEAR(b[static_cast<std::size_t>(t)], c[static_cast<std::size_t>(t)], 1e-12);
    }
    // The deviation divides by the number of points (FMR and VTC studies alike).
    EXPECT_NEAR(b[0], -1.5 / std::sqrt(1.25), 1e-12);
    // Baseline only: mean and deviation over the flagged points, all transformed.
    std::vector<double> h = {10, 12, 50, 60};
    const std::uint8_t flags[] = {1, 1, 0, 0};
    gy::ZTransformStudyPart(h.data(), 4, 2, flags);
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

namespace {

// ---- the fit of every design form against the plain dense fit ----------------------------------

// The fit as one dense design, written out the plain way: X'y over all T rows
// and (X'X)^-1 of the whole design; with the correction the dense prewhitened
// design of the voxel's slot and the inverse of its X*'X*. Maps as the stack
// holds them (2n + 3, or 2n + 4 with the correction).
std::vector<double> DenseMultiStudyFit(const gy::GlmDesignMatrix& x, const gy::MultiStudyFitSettings& s,
                                       const std::vector<std::uint16_t>& courses, int voxels)
{
    const int T = x.rows, n = x.cols;
    Eigen::MatrixXd X(T, n);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < n; ++j)
            X(t, j) = x.At(t, j);
    const Eigen::MatrixXd C = (X.transpose() * X).inverse();
    const std::array<float, gy::kAr1Slots> rhos = gy::Ar1SlotValues();
    // Each study prewhitened on its own: the rows of its second to last
    // points, the studies one after the other.
    const auto prewhiten = [&s](const Eigen::MatrixXd& m, double rho) {
        Eigen::MatrixXd out(m.rows() - static_cast<Eigen::Index>(s.studyTimePoints.size()), m.cols());
        Eigen::Index row = 0, at = 0;
        for (int ts : s.studyTimePoints) {
            for (int t = 1; t < ts; ++t)
                out.row(at++) = m.row(row + t) - rho * m.row(row + t - 1);
            row += ts;
        }
        return out;
    };
    std::vector<Eigen::MatrixXd> xs, cs;
    for (float rho : rhos) {
        xs.push_back(prewhiten(X, static_cast<double>(rho)));
        cs.push_back((xs.back().transpose() * xs.back()).inverse());
    }
    const int maps = 2 * n + 3 + (s.serialCorrection ? 1 : 0);
    const std::size_t S = static_cast<std::size_t>(voxels);
    std::vector<double> stack(static_cast<std::size_t>(maps) * S, 0.0);
    // The lag-1 pairs within each study.
    const auto lagOne = [&s](const Eigen::VectorXd& e) {
        std::vector<double> av, bv;
        Eigen::Index row = 0;
        for (int ts : s.studyTimePoints) {
            for (int t = 1; t < ts; ++t) {
                av.push_back(e[row + t - 1]);
                bv.push_back(e[row + t]);
            }
            row += ts;
        }
        const Eigen::Map<const Eigen::VectorXd> a(av.data(), static_cast<Eigen::Index>(av.size())),
            b(bv.data(), static_cast<Eigen::Index>(bv.size()));
        const double va = (a.array() - a.mean()).square().sum(), vb = (b.array() - b.mean()).square().sum();
        return va > 0.0 && vb > 0.0 ? ((a.array() - a.mean()) * (b.array() - b.mean())).sum() / std::sqrt(va * vb) : 0.0;
    };
    const auto fit = [](const Eigen::MatrixXd& x, const Eigen::MatrixXd& c, const Eigen::VectorXd& y, Eigen::VectorXd& q,
                        Eigen::VectorXd& b, double& R, double& sst) {
        const double N = static_cast<double>(y.size());
        q = x.transpose() * y;
        b = c * q;
        const Eigen::VectorXd yh = x * b;
        sst = y.squaredNorm() - y.sum() * y.sum() / N;
        const double ssm = yh.squaredNorm() - yh.sum() * yh.sum() / N;
        R = ssm >= 0.0 ? std::sqrt(ssm / sst) : 0.0;
        return Eigen::VectorXd(y - yh);
    };
    for (int v = 0; v < voxels; ++v) {
        Eigen::VectorXd y(T);
        float smallest = 1e30f;
        int row = 0;
        for (std::size_t k = 0; k < s.studyTimePoints.size(); ++k) {
            const int ts = s.studyTimePoints[k];
            const std::uint16_t* c = courses.data() + static_cast<std::size_t>(v) * T + row;
            smallest = std::min(smallest, (static_cast<float>(c[0]) + static_cast<float>(c[ts - 1])) / 2.0f);
            for (int t = 0; t < ts; ++t)
                y[row + t] = c[t];
            gy::ZTransformStudyPart(y.data() + row, ts, s.zTransformation,
                                    s.baseline.empty() ? nullptr : s.baseline.data() + row);
            row += ts;
        }
        if (!(smallest > s.threshold))
            continue;
        Eigen::VectorXd q, b;
        double R = 0.0, sst = 0.0, mean = y.mean();
        const Eigen::VectorXd e = fit(X, C, y, q, b, R, sst);
        double r = 0.0;
        if (s.serialCorrection) {
            r = lagOne(e);
            const int slot = gy::Ar1Slot(static_cast<float>(r));
            const double rho = rhos[static_cast<std::size_t>(slot)];
            const Eigen::VectorXd ys = prewhiten(y, rho);
            fit(xs[static_cast<std::size_t>(slot)], cs[static_cast<std::size_t>(slot)], ys, q, b, R, sst);
            mean = ys.mean();
            // A course constant once prewhitened: 0 in every map.
            if (!(sst > 1e-12 * ys.squaredNorm()))
                continue;
        } else if (!(sst > 0.0)) {
            continue;
        }
        if (!std::isfinite(R))
            continue;
        stack[static_cast<std::size_t>(v)] = R;
        stack[S + v] = sst;
        for (int j = 0; j < n; ++j) {
            stack[(2 + j) * S + v] = b[j];
            stack[(n + 2 + j) * S + v] = q[j];
        }
        stack[(2 * n + 2) * S + v] = mean;
        if (s.serialCorrection) {
            stack[(2 * n + 3) * S + v] = static_cast<float>(r);
        }
    }
    return stack;
}

struct MsfDesignCase {
    const char* what;
    int separation;
    int studies;
    int zTransformation;
    bool correct;
};

// `studies` studies of 18 to 30 volumes (study s: 18 + 3 (s mod 5)), subject
// s / 3, two predictors with a phase of their own per study; study 1 has no
// events of B, so that with separate predictors its B column is all zero and
// dropped, as the task drops it.
struct MsfCaseData {
    gy::MultiStudyDesign design;
    gy::GlmDesignMatrix x;  // all-zero columns dropped
    std::vector<int> studyT;
    std::vector<std::uint16_t> courses;
    int voxels = 37;
};

MsfCaseData MakeMsfCaseData(const MsfDesignCase& c)
{
    MsfCaseData d;
    std::vector<gy::RtcFile> rtcs;
    std::vector<std::string> files;
    for (int s = 0; s < c.studies; ++s) {
        const int ts = 18 + 3 * (s % 5);
        d.studyT.push_back(ts);
        gy::RtcFile f;
        f.nTimePoints = ts;
        f.names = {"A", "B"};
        f.curves.assign(2, std::vector<float>(static_cast<std::size_t>(ts), 0.0f));
        for (int t = 0; t < ts; ++t) {
            f.curves[0][static_cast<std::size_t>(t)] = ((t + s) / 4) % 3 == 1 ? 1.0f : 0.0f;
            if (s != 1)
                f.curves[1][static_cast<std::size_t>(t)] = ((t + 2 * s) / 5) % 3 == 2 ? 0.5f + 0.1f * (t % 3) : 0.0f;
        }
        rtcs.push_back(f);
        files.push_back("S" + std::to_string(s / 3) + "_run" + std::to_string(s));
    }
    std::string message;
    EXPECT_TRUE(gy::BuildMultiStudyDesignMatrix(c.separation, files, d.studyT, rtcs, d.design, message)) << message;
    d.x = d.design.x;
    gy::GlmDesignState dropped;
    gy::DropZeroPredictors(d.x, dropped);
    std::mt19937 rng(static_cast<unsigned>(c.studies * 7 + c.separation));
    std::normal_distribution<double> noise(0.0, 8.0);
    for (int v = 0; v < d.voxels; ++v) {
        int row = 0;
        for (int s = 0; s < c.studies; ++s) {
            double e = 0.0;
            for (int t = 0; t < d.studyT[static_cast<std::size_t>(s)]; ++t, ++row) {
                e = 0.4 * e + noise(rng);
                double value = 700.0 + 40.0 * s + 30.0 * (v % 4) * d.design.x.At(row, 0) + e;
                if (v == 5)
                    value = 80.0;  // dark: not fitted
                if (v == 9 && s == 2)
                    value = 1000.0;  // one constant study part: centred only
                if (v == 13)
                    value = 1200.0;  // constant throughout
                d.courses.push_back(static_cast<std::uint16_t>(std::lround(value)));
            }
        }
    }
    return d;
}

}  // namespace

// The fit keeps each study's rows over its own columns and inverts X'X group
// by group; on every design form (shared predictors, separated by study or by
// subject, a dropped column), every z-transformation and with the AR(1)
// refit, its stack equals the plain dense fit within rounding, and a slice's
// images (FMR studies) and each study's own block (VTC studies) give the
// same stack as the concatenated courses.
TEST(MultiStudyFit, EveryDesignFormEqualsTheDenseFit)
{
    const MsfDesignCase cases[] = {
        {"shared predictors", 0, 14, 1, false},         {"separated by study", 1, 14, 1, false},
        {"separated by subject", 2, 14, 1, false},      {"by study, no z-transformation", 1, 9, 0, false},
        {"by study, baseline only", 1, 9, 2, false},    {"by study, AR(1) refit", 1, 14, 1, true},
        {"shared, AR(1) refit", 0, 9, 1, true},         {"by subject, AR(1) refit", 2, 9, 0, true},
        {"one study", 0, 1, 1, false},
    };
    for (const MsfDesignCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MsfCaseData d = MakeMsfCaseData(c);
        const int n = d.x.cols, T = d.x.rows;
        gy::MultiStudyFitSettings s;
        s.studyTimePoints = d.studyT;
        s.zTransformation = c.zTransformation;
        s.threshold = 100.0f;
        s.serialCorrection = s.estimateAR1 = c.correct;
        if (c.zTransformation == 2)
            s.baseline = gy::CountMultiStudyBaseline(d.x, d.studyT, c.studies, 0.1f).flags;
        gy::MultiStudyFitModel model;
        ASSERT_TRUE(gy::MakeMultiStudyFitModel(d.x, d.studyT, model).ok);
        gy::MultiStudyAr1Model ar1;
        if (c.correct) {
            ASSERT_TRUE(gy::MakeMultiStudyAr1Model(model, ar1).ok);
        }
        // (X'X)^-1 in design order, as the GLM file stores it.
        Eigen::MatrixXd X(T, n);
        for (int t = 0; t < T; ++t)
            for (int j = 0; j < n; ++j)
                X(t, j) = d.x.At(t, j);
        EXPECT_LT((model.Inverse() - (X.transpose() * X).inverse()).cwiseAbs().maxCoeff(), 1e-10);

        const std::size_t S = static_cast<std::size_t>(d.voxels);
        const int maps = 2 * n + 3 + (c.correct ? 1 : 0);
        const auto run = [&](const gy::MultiStudyCourses& source) {
            std::vector<float> stack(static_cast<std::size_t>(maps) * S, -7.0f);
            gy::FitMultiStudyCourses(model, c.correct ? &ar1 : nullptr, s, source, S, nullptr,
                                     {stack.data(), S, nullptr, nullptr}, 0);
            return stack;
        };
        const std::vector<float> stack = run(gy::MultiStudyCourses::Interleaved(d.courses.data(), d.studyT));
        const std::vector<double> ref = DenseMultiStudyFit(d.x, s, d.courses, d.voxels);
        for (int k = 0; k < maps; ++k)
            for (std::size_t v = 0; v < S; ++v) {
                const double want = ref[k * S + v], got = stack[k * S + v];
                EXPECT_NEAR(got, want, 2e-5 * std::max(1.0, std::abs(want))) << "map " << k << " voxel " << v;
            }
        EXPECT_EQ(stack[5], 0.0f);
        EXPECT_EQ(stack[13], 0.0f);
        EXPECT_GT(stack[9], 0.0f);

        // The same voxels as a slice's images, one per time point, and as
        // each study's block of courses.
        std::vector<std::vector<std::uint16_t>> images(static_cast<std::size_t>(T), std::vector<std::uint16_t>(S));
        std::vector<const std::uint16_t*> table;
        for (int t = 0; t < T; ++t) {
            for (std::size_t v = 0; v < S; ++v)
                images[static_cast<std::size_t>(t)][v] = d.courses[v * static_cast<std::size_t>(T) + static_cast<std::size_t>(t)];
            table.push_back(images[static_cast<std::size_t>(t)].data());
        }
        const auto same = [&](const std::vector<float>& other, const char* layout) {
            ASSERT_EQ(other.size(), stack.size());
            for (std::size_t k = 0; k < stack.size(); ++k)
                EXPECT_NEAR(other[k], stack[k], 1e-6f * std::max(1.0f, std::abs(stack[k]))) << layout << " value " << k;
        };
        same(run(gy::MultiStudyCourses::ByTimePoint(table.data())), "images");
        std::vector<std::vector<std::uint16_t>> blocks;
        gy::MultiStudyCourses byStudy;
        int row = 0;
        for (int ts : d.studyT) {
            std::vector<std::uint16_t> b;
            for (std::size_t v = 0; v < S; ++v)
                b.insert(b.end(), d.courses.begin() + static_cast<std::ptrdiff_t>(v * T + row),
                         d.courses.begin() + static_cast<std::ptrdiff_t>(v * T + row + ts));
            blocks.push_back(std::move(b));
            row += ts;
        }
        for (std::size_t k = 0; k < blocks.size(); ++k)
            byStudy.studies.push_back({blocks[k].data(), static_cast<std::size_t>(d.studyT[k])});
        same(run(byStudy), "study blocks");
    }
}

// Studies separated by study make one group of columns per study; shared
// predictors join every study into one group.
TEST(MultiStudyFit, ColumnGroupsFollowTheSeparation)
{
    for (int separation : {0, 1, 2}) {
        const MsfCaseData d = MakeMsfCaseData({"", separation, 12, 1, false});
        gy::MultiStudyFitModel model;
        ASSERT_TRUE(gy::MakeMultiStudyFitModel(d.x, d.studyT, model).ok);
        const std::size_t expected = separation == 0 ? 1u : separation == 1 ? 12u : 4u;
        EXPECT_EQ(model.groups.size(), expected) << "separation " << separation;
        EXPECT_EQ(model.blocks.size(), 12u);
        std::vector<int> sorted = model.column;
        std::sort(sorted.begin(), sorted.end());
        for (int j = 0; j < d.x.cols; ++j)
            EXPECT_EQ(sorted[static_cast<std::size_t>(j)], j);
    }
}

// A design of many studies separated by study (25 studies of 16 volumes, a
// 400 x 75 design) against statsmodels on the z-transformed courses: OLS
// betas, R (the root of R squared) and SST, and for the refit OLS of the runs
// prewhitened one by one with the slot's rho.
TEST(MultiStudyFit, ManyStudiesSeparatedByStudyEqualStatsmodels)
{
    if (gytest::FindScientificPython().empty() || !gytest::RunPython("import statsmodels.api", {}))
        GTEST_SKIP() << "no python3 with numpy and statsmodels";
    constexpr int kStudies = 25, kVolumes = 16, kVoxels = 12;
    std::vector<gy::RtcFile> rtcs;
    std::vector<std::string> files;
    for (int s = 0; s < kStudies; ++s) {
        gy::RtcFile f;
        f.nTimePoints = kVolumes;
        f.names = {"A", "B"};
        f.curves.assign(2, std::vector<float>(kVolumes));
        for (int t = 0; t < kVolumes; ++t) {
            f.curves[0][static_cast<std::size_t>(t)] = ((t + s) / 3) % 3 == 1 ? 1.0f : 0.0f;
            f.curves[1][static_cast<std::size_t>(t)] = ((t + s) / 3) % 3 == 2 ? 1.0f : 0.0f;
        }
        rtcs.push_back(f);
        files.push_back("S" + std::to_string(s) + "_run");
    }
    const std::vector<int> studyT(kStudies, kVolumes);
    gy::MultiStudyDesign design;
    std::string message;
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(1, files, studyT, rtcs, design, message)) << message;
    const int n = design.x.cols, T = design.x.rows;
    ASSERT_EQ(n, 75);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 5.0);
    std::vector<std::uint16_t> courses;
    for (int v = 0; v < kVoxels; ++v) {
        double e = 0.0;
        for (int t = 0; t < T; ++t) {
            e = 0.5 * e + noise(rng);
            courses.push_back(static_cast<std::uint16_t>(
                std::lround(800.0 + 10.0 * (t / kVolumes) + 25.0 * (v % 3) * design.x.At(t, 2 * (t / kVolumes)) + e)));
        }
    }
    gy::MultiStudyFitModel model;
    ASSERT_TRUE(gy::MakeMultiStudyFitModel(design.x, studyT, model).ok);
    gy::MultiStudyAr1Model ar1;
    ASSERT_TRUE(gy::MakeMultiStudyAr1Model(model, ar1).ok);
    gy::MultiStudyFitSettings s;
    s.studyTimePoints = studyT;
    s.zTransformation = 1;
    s.threshold = 100.0f;
    const std::size_t S = kVoxels;
    std::vector<float> plain(static_cast<std::size_t>(2 * n + 3) * S), corrected(static_cast<std::size_t>(2 * n + 4) * S);
    const gy::MultiStudyCourses source = gy::MultiStudyCourses::Interleaved(courses.data(), studyT);
    gy::FitMultiStudyCourses(model, nullptr, s, source, S, nullptr, {plain.data(), S}, 0);
    s.serialCorrection = s.estimateAR1 = true;
    gy::FitMultiStudyCourses(model, &ar1, s, source, S, nullptr, {corrected.data(), S}, 0);

    const auto xPath = gytest::TempPath("msf_many_x"), yPath = gytest::TempPath("msf_many_y"),
               oPath = gytest::TempPath("msf_many_o");
    const std::vector<float> dense = design.x.Dense().values;
    gytest::WriteRaw(xPath, std::vector<double>(dense.begin(), dense.end()));
    gytest::WriteRaw(yPath, std::vector<double>(courses.begin(), courses.end()));
    const char* script = R"PY(
import sys, numpy as np, statsmodels.api as sm
n, vols = 75, 16
X = np.fromfile(sys.argv[1]).reshape(-1, n)
Y = np.fromfile(sys.argv[2]).reshape(-1, X.shape[0])
Z = Y.reshape(Y.shape[0], -1, vols)
Z = ((Z - Z.mean(2, keepdims=True)) / Z.std(2, keepdims=True)).reshape(Y.shape)
rhos = []
acc = np.float32(0.05)
for k in range(19):
    rhos.append(float(acc)); acc = np.float32(acc + np.float32(0.05))
out = []
for y in Z:
    ols = sm.OLS(y, X).fit()
    E = ols.resid.reshape(-1, vols)
    # The lag-1 pairs within each run, each run prewhitened on its own.
    r = np.corrcoef(E[:, :-1].ravel(), E[:, 1:].ravel())[0, 1]
    k = min(18, max(0, int(np.trunc(20 * np.float32(r) + 0.5)) - 1))
    rho = rhos[k]
    Yr, Xr = y.reshape(-1, vols), X.reshape(-1, vols, n)
    g = sm.OLS((Yr[:, 1:] - rho * Yr[:, :-1]).ravel(), (Xr[:, 1:] - rho * Xr[:, :-1]).reshape(-1, n)).fit()
    out += list(ols.params) + [np.sqrt(ols.rsquared), ols.centered_tss, r] + list(g.params)
np.array(out).tofile(sys.argv[3])
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {xPath.string(), yPath.string(), oPath.string()}));
    const std::vector<double> ref = gytest::ReadRaw<double>(oPath);
    for (const auto& p : {xPath, yPath, oPath})
        std::filesystem::remove(p);
    const std::size_t per = static_cast<std::size_t>(2 * n + 3);
    ASSERT_EQ(ref.size(), per * S);
    for (std::size_t v = 0; v < S; ++v) {
        const double* r = ref.data() + v * per;
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(plain[(2 + j) * S + v], r[j], 1e-4) << "voxel " << v << " beta " << j;
            EXPECT_NEAR(corrected[(2 + j) * S + v], r[n + 3 + j], 1e-4) << "voxel " << v << " statsmodels beta " << j;
        }
        EXPECT_NEAR(plain[v], r[n], 1e-5) << v;
        EXPECT_NEAR(plain[S + v], r[n + 1], 1e-4 * r[n + 1]) << v;
        EXPECT_NEAR(corrected[(2 * n + 3) * S + v], r[n + 2], 1e-5) << v;
    }
}

// Across 16,384 time points (four studies of 4100 volumes, more voxels than
// one block) the fit equals the dense fit as below it.
TEST(MultiStudyFit, ManyTimePointsEqualTheDenseFit)
{
    constexpr int kStudies = 4, kVolumes = 4100, kVoxels = 40;
    std::vector<gy::RtcFile> rtcs(kStudies);
    std::vector<std::string> files;
    for (int s = 0; s < kStudies; ++s) {
        rtcs[static_cast<std::size_t>(s)].nTimePoints = kVolumes;
        rtcs[static_cast<std::size_t>(s)].curves.assign(1, std::vector<float>(kVolumes));
        for (int t = 0; t < kVolumes; ++t)
            rtcs[static_cast<std::size_t>(s)].curves[0][static_cast<std::size_t>(t)] = ((t + s) / 20) % 2 ? 1.0f : 0.0f;
        files.push_back("S" + std::to_string(s) + "_run");
    }
    const std::vector<int> studyT(kStudies, kVolumes);
    gy::MultiStudyDesign design;
    std::string message;
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(1, files, studyT, rtcs, design, message)) << message;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> noise(0, 60);
    std::vector<std::uint16_t> courses;
    for (int v = 0; v < kVoxels; ++v)
        for (int t = 0; t < design.x.rows; ++t)
            courses.push_back(static_cast<std::uint16_t>(900 + noise(rng) + 20 * (v % 2) * design.x.At(t, t / kVolumes)));
    gy::MultiStudyFitSettings s;
    s.studyTimePoints = studyT;
    s.zTransformation = 1;
    gy::MultiStudyFitModel model;
    ASSERT_TRUE(gy::MakeMultiStudyFitModel(design.x, studyT, model).ok);
    const int n = model.n;
    const std::size_t S = kVoxels;
    std::vector<float> stack(static_cast<std::size_t>(2 * n + 3) * S);
    gy::GlmScratchPool scratch;
    EXPECT_EQ(gy::FitMultiStudyCourses(model, nullptr, s, gy::MultiStudyCourses::Interleaved(courses.data(), studyT), S,
                                       nullptr, {stack.data(), S}, 0, &scratch)
                  .fitted,
              kVoxels);
    const std::vector<double> ref = DenseMultiStudyFit(design.x, s, courses, kVoxels);
    for (std::size_t i = 0; i < stack.size(); ++i)
        EXPECT_NEAR(stack[i], ref[i], 2e-5 * std::max(1.0, std::abs(ref[i]))) << "map " << i / S << " voxel " << i % S;
}

// A course that is constant over all studies (no z-transformation) is still
// constant once prewhitened: its sum of squares is rounding only, and the
// refit gets 0 in every map, as the ordinary fit does, instead of the ratio
// of two rounding errors as R and the level as betas.
TEST(MultiStudyFit, ConstantCourseGetsZeroInEveryMapAfterTheRefit)
{
    MsfTestData d = MakeMsfTestData();
    const std::uint16_t levels[] = {1200, 333, 4097, 65535, 1001};
    for (std::size_t k = 0; k < std::size(levels); ++k)
        std::fill_n(d.courses.begin() + static_cast<std::ptrdiff_t>(k * static_cast<std::size_t>(d.T)), d.T, levels[k]);
    const std::vector<float> stack = RunMsfFit(d, true, nullptr, nullptr, 0);
    const std::size_t S = static_cast<std::size_t>(d.voxels), maps = stack.size() / S;
    ASSERT_EQ(maps, static_cast<std::size_t>(2 * d.design.x.cols + 4));
    for (std::size_t v = 0; v < std::size(levels); ++v)
        for (std::size_t k = 0; k < maps; ++k)
            EXPECT_EQ(stack[k * S + v], 0.0f) << "level " << levels[v] << " map " << k;
    EXPECT_GT(stack[17], 0.6f);  // the planted voxels keep their fit
}

namespace {

// A group of `studies` runs of `volumes`, two predictors each separated by
// study (each run's own pattern), as the program builds it from the runs'
// design files.
bool BuildMsfGroup(int studies, int volumes, gy::MultiStudyDesign& design, std::string& message)
{
    std::vector<gy::RtcFile> rtcs;
    std::vector<std::string> files;
    for (int s = 0; s < studies; ++s) {
        gy::RtcFile f;
        f.nTimePoints = volumes;
        f.names = {"A", "B"};
        f.curves.assign(2, std::vector<float>(static_cast<std::size_t>(volumes)));
        for (int t = 0; t < volumes; ++t) {
            f.curves[0][static_cast<std::size_t>(t)] = ((t + s) / 7) % 3 == 1 ? 1.0f : 0.0f;
            f.curves[1][static_cast<std::size_t>(t)] = ((t + s) / 7) % 3 == 2 ? 1.0f : 0.0f;
        }
        rtcs.push_back(std::move(f));
        files.push_back("S" + std::to_string(s) + "_run.vtc");
    }
    return gy::BuildMultiStudyDesignMatrix(1, files, std::vector<int>(static_cast<std::size_t>(studies), volumes), rtcs,
                                           design, message);
}

}  // namespace

// A consortium's group of 1000 runs of 120 and of 300 volumes (designs of
// 120,000 and 300,000 rows x 3000 columns) is built and fitted study by
// study: the fit's estimate is far below a few GB, and every study's betas
// are those of its own least-squares fit (its predictors are its own), solved
// here by QR.
TEST(MultiStudyFitMemory, GroupOfAThousandStudiesIsFittedWithoutARefusal)
{
    constexpr int kStudies = 1000;
    constexpr std::size_t kVoxels = 6;
    for (int volumes : {120, 300}) {
        gy::MultiStudyDesign design;
        std::string message;
        ASSERT_TRUE(BuildMsfGroup(kStudies, volumes, design, message)) << volumes << ": " << message;
        const int n = design.x.cols, T = design.x.rows;
        ASSERT_EQ(n, 3 * kStudies);
        gy::MultiStudyFitModel model;
        ASSERT_TRUE(gy::MakeMultiStudyFitModel(design.x, design.studyTimePoints, model).ok);
        const int maps = 2 * n + 3;
        // Voxel after voxel, study after study: a level per study, noise and
        // a response to the study's first predictor.
        const auto value = [&](std::size_t v, int s, int t) {
            const std::uint32_t h = static_cast<std::uint32_t>((v * 7919u + static_cast<std::size_t>(s) * 104729u +
                                                                static_cast<std::size_t>(t) * 1299709u) % 211u);
            const float a = ((t + s) / 7) % 3 == 1 ? 1.0f : 0.0f;
            return static_cast<std::uint16_t>(700 + 3 * (s % 50) + h + static_cast<int>(30 * (v + 1) * a));
        };
        gy::MultiStudyFitSettings settings;
        settings.studyTimePoints = design.studyTimePoints;
        settings.zTransformation = 1;
        settings.threshold = 100.0f;
        const gy::MultiStudyFitMemory need =
            gy::EstimateMultiStudyFitMemory(model, settings, maps, kVoxels, 8, 0, 4096, 8);
        EXPECT_LT(need.Total(), std::uint64_t{512} << 20) << volumes;
        EXPECT_EQ(gy::MultiStudyFitMemoryRefusal(need, std::uint64_t{2} << 30, maps, kVoxels), "") << volumes;
        std::vector<float> stack(static_cast<std::size_t>(maps) * kVoxels);
        std::vector<double> residual(kVoxels);
        gy::MultiStudyFitTally tally;
        const bool read = gy::FitMultiStudyStudyBlocks(
            model, nullptr, settings, kVoxels, 4096,
            [&](std::size_t s, std::size_t first, std::size_t count, std::uint16_t* out) {
                for (std::size_t v = 0; v < count; ++v)
                    for (int t = 0; t < volumes; ++t)
                        *out++ = value(first + v, static_cast<int>(s), t);
                return true;
            },
            [](std::size_t) {}, nullptr, gy::MultiStudyFitOutput{stack.data(), kVoxels, nullptr, nullptr, residual.data()},
            tally);
        ASSERT_TRUE(read);
        EXPECT_EQ(tally.fitted, static_cast<int>(kVoxels));
        EXPECT_EQ(T, kStudies * volumes);
        for (int s : {0, 1, 499, 999}) {
            Eigen::MatrixXd xs(volumes, 3);
            for (int t = 0; t < volumes; ++t) {
                xs(t, 0) = ((t + s) / 7) % 3 == 1 ? 1.0 : 0.0;
                xs(t, 1) = ((t + s) / 7) % 3 == 2 ? 1.0 : 0.0;
                xs(t, 2) = 1.0;
            }
            for (std::size_t v = 0; v < kVoxels; ++v) {
                Eigen::VectorXd y(volumes);
                for (int t = 0; t < volumes; ++t)
                    y[t] = value(v, s, t);
                y = (y.array() - y.mean()) / std::sqrt((y.array() - y.mean()).square().mean());
                const Eigen::VectorXd b = xs.colPivHouseholderQr().solve(y);
                const int columns[3] = {2 * s, 2 * s + 1, 2 * kStudies + s};
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(stack[static_cast<std::size_t>(2 + columns[k]) * kVoxels + v], b[k], 1e-4)
                        << volumes << " volumes, study " << s << ", voxel " << v << ", beta " << k;
            }
        }
    }
}

// The refusal names what takes the memory, the largest first: 1000 runs of
// 300 volumes separated by study with the AR(1) correction on a box of
// 98,304 voxels need 6004 maps of 98,304 floats (2.2 GB) and 19 inverses of
// 3000 x 3000 doubles with the prewhitened designs (1.4 GB) beside them, then
// each thread's prewhitened courses; with 1 GB available it is refused.
TEST(MultiStudyFitMemory, RefusalNamesWhatTakesTheMemory)
{
    gy::MultiStudyDesign design;
    std::string message;
    ASSERT_TRUE(BuildMsfGroup(1000, 300, design, message)) << message;
    gy::MultiStudyFitModel model;
    ASSERT_TRUE(gy::MakeMultiStudyFitModel(design.x, design.studyTimePoints, model).ok);
    constexpr std::size_t kVoxels = 98304;
    const int maps = 2 * model.n + 4;
    gy::MultiStudyFitSettings settings;
    settings.studyTimePoints = design.studyTimePoints;
    settings.serialCorrection = settings.estimateAR1 = true;
    const gy::MultiStudyFitMemory need = gy::EstimateMultiStudyFitMemory(model, settings, maps, kVoxels, 12, 0, 4096, 4);
    EXPECT_EQ(need.stack, std::uint64_t{4} * 6004 * kVoxels);
    EXPECT_GE(need.ar1, std::uint64_t{19} * 8 * 3000 * 3000);
    EXPECT_EQ(need.voxelMaps, std::uint64_t{12} * kVoxels);
    const std::string refusal = gy::MultiStudyFitMemoryRefusal(need, std::uint64_t{1} << 30, maps, kVoxels);
    EXPECT_EQ(refusal.rfind("ERROR: The multi-study GLM needs ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" of memory, and 1.0 GB is available: the map stack (6004 maps of 98304 voxels) 2.2 GB, "
                           "the designs and inverses of the AR(1) correction 1.4 GB, the blocks of the fitting "
                           "threads "),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("\n\nFit fewer studies or voxels together, separate the predictors less, or fit without "
                           "the correction of serial correlations."),
              std::string::npos)
        << refusal;
    // The same group fits where the memory is there.
    EXPECT_EQ(gy::MultiStudyFitMemoryRefusal(need, need.Total(), maps, kVoxels), "");
    EXPECT_NE(gy::MultiStudyFitMemoryRefusal(need, need.Total() - 1, maps, kVoxels), "");
}

namespace {

// The 200 voxels of the test data read study by study in blocks of 64
// (blocks 0, 64, 128 and 192) on the pool, each read first passed to
// `reading`; the stack, or empty when the fit failed.
std::vector<float> RunMsfBlockFit(const MsfTestData& d, CWorkerPool& pool,
                                  const std::function<void(std::size_t study, std::size_t first)>& reading)
{
    gy::MultiStudyFitModel model;
    EXPECT_TRUE(gy::MakeMultiStudyFitModel(d.design.x, d.studyT, model).ok);
    gy::MultiStudyFitSettings s;
    s.studyTimePoints = d.studyT;
    s.zTransformation = 1;
    s.threshold = 100.0f;
    std::vector<float> stack(static_cast<std::size_t>(2 * model.n + 3) * d.voxels, -7.0f);
    gy::MultiStudyFitTally tally;
    const CWorkerPool::UseForThisThread use(pool);
    const bool read = gy::FitMultiStudyStudyBlocks(
        model, nullptr, s, static_cast<std::size_t>(d.voxels), 64,
        [&](std::size_t study, std::size_t first, std::size_t count, std::uint16_t* out) {
            reading(study, first);
            int row = 0;
            for (std::size_t k = 0; k < study; ++k)
                row += d.studyT[k];
            for (std::size_t v = first; v < first + count; ++v)
                for (int t = 0; t < d.studyT[study]; ++t)
                    *out++ = d.courses[v * static_cast<std::size_t>(d.T) + static_cast<std::size_t>(row + t)];
            return true;
        },
        [](std::size_t) {}, nullptr, gy::MultiStudyFitOutput{stack.data(), static_cast<std::size_t>(d.voxels), nullptr, nullptr},
        tally);
    EXPECT_EQ(tally.fitted, d.voxels);
    return read ? stack : std::vector<float>();
}

}  // namespace

// The fit read study by study gives the fit of the courses in memory when
// every worker of the pool is busy elsewhere: the calling thread reads and
// fits every block itself.
TEST(MultiStudyStudyBlocks, CallingThreadAloneFitsEveryBlock)
{
    const MsfTestData d = MakeMsfTestData(200);
    CWorkerPool pool(3);
    std::mutex m;
    std::condition_variable changed;
    int busy = 0;
    bool release = false;
    std::vector<CWorkerPool::JobHandle> blockers;
    for (unsigned w = 0; w < pool.Threads(); ++w)
        blockers.push_back(pool.Submit([&] {
            std::unique_lock<std::mutex> lock(m);
            ++busy;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }));
    {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return busy == static_cast<int>(pool.Threads()); });
    }
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    const std::vector<float> stack = RunMsfBlockFit(d, pool, [&](std::size_t, std::size_t) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    changed.notify_all();
    for (const CWorkerPool::JobHandle& job : blockers)
        pool.Wait(job);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(stack, RunMsfFit(d, false));
}

// A read held up on one thread holds back the fit of its own block only:
// the next block is read meanwhile (the read of block 0's first study waits
// until block 64's reads have begun), and the fit is that of the courses in
// memory.
TEST(MultiStudyStudyBlocks, HeldUpReadDoesNotHoldBackTheNextBlock)
{
    const MsfTestData d = MakeMsfTestData(200);
    CWorkerPool pool(2);
    std::mutex m;
    std::condition_variable changed;
    bool nextBegun = false, waited = false;
    const std::vector<float> stack = RunMsfBlockFit(d, pool, [&](std::size_t study, std::size_t first) {
        std::unique_lock<std::mutex> lock(m);
        if (first == 64) {
            nextBegun = true;
            changed.notify_all();
        } else if (first == 0 && study == 0) {
            // Bounded, so that a fit that waits for this read fails instead of hanging.
            waited = changed.wait_for(lock, std::chrono::seconds(30), [&] { return nextBegun; });
        }
    });
    EXPECT_TRUE(waited);
    EXPECT_EQ(stack, RunMsfFit(d, false));
}
