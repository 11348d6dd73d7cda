// The GLM of a region's time course against statsmodels' OLS (one and two
// studies, contrasts, nested F tests, the model beyond the confounds, the
// AR(1) refit as OLS on the prewhitened series), and the tables of its small
// rules: lag counts, z-transformation, names, deconvolution grouping.
#include "common/PythonScript.h"
#include "statistics/glm/ContrastEditing.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/roi/RoiGlmFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A design of `studies` studies of the given lengths, P model predictors
// (boxcars and a ramp), no separation; y from the design with AR(1) noise.
struct RoiFitCase {
    Eigen::MatrixXd x;
    Eigen::VectorXd y;
    int studies = 1;
    std::vector<int> lengths;
};

RoiFitCase MakeRoiFitCase(const std::vector<int>& lengths, int P, unsigned seed)
{
    RoiFitCase c;
    c.studies = static_cast<int>(lengths.size());
    c.lengths = lengths;
    int n = 0;
    for (int l : lengths)
        n += l;
    c.x = Eigen::MatrixXd::Zero(n, P + c.studies);
    c.y.resize(n);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    int row = 0;
    for (int s = 0; s < c.studies; ++s) {
        double e = 0.0;
        for (int t = 0; t < lengths[static_cast<std::size_t>(s)]; ++t, ++row) {
            for (int i = 0; i < P; ++i)
                c.x(row, i) = ((t + 3 * i) / (6 + i)) % (i + 2) == 0 ? 1.0 : 0.0;
            if (P > 2)
                c.x(row, P - 1) = std::sin(0.13 * t);
            c.x(row, P + s) = 1.0;
            e = 0.4 * e + noise(rng);
            c.y[row] = 100.0 + 10.0 * s + 3.0 * c.x(row, 0) - 1.5 * c.x(row, 1) + e;
        }
    }
    return c;
}

gy::ContrastTable RoiFitContrasts(int p, const std::vector<std::vector<int>>& rows)
{
    gy::ContrastTable table;
    for (const auto& r : rows) {
        gy::AddContrast(table, p, p);
        for (int i = 0; i < static_cast<int>(r.size()); ++i)
            gy::SetContrastValue(table, table.nContrasts - 1, i, r[static_cast<std::size_t>(i)]);
    }
    return table;
}

// statsmodels' numbers of each fit, in this order: R, adj R, F, p(F), then
// t and p per predictor, t per contrast, F of each reduced model (its kept
// columns as a 0/1 mask), then the AR(1) refit's t per predictor, R and F on
// the series prewhitened with rho study by study, and rho, the lag-1
// correlation of the residuals within the studies. Each case's six files and
// p are seven arguments; one run serves all cases.
const char* const kRoiStatsmodelsScript = R"PY(
import sys, numpy as np, statsmodels.api as sm
a = sys.argv[1:]
for g in range(0, len(a), 7):
    xf, yf, cf, kf, lf, of, ps = a[g:g + 7]
    p = int(ps)
    ends = np.cumsum(np.fromfile(lf).astype(int))
    parts = list(zip(np.concatenate([[0], ends[:-1]]), ends))
    X = np.fromfile(xf).reshape(-1, p)
    y = np.fromfile(yf)
    cd = np.fromfile(cf)
    rho = cd[-1]
    C = cd[:-1].reshape(-1, p)
    K = np.fromfile(kf).reshape(-1, p)
    r = sm.OLS(y, X).fit()
    out = [np.sqrt(r.rsquared), np.sqrt(max(r.rsquared_adj, 0.0)), r.fvalue, r.f_pvalue]
    out += list(r.tvalues) + list(r.pvalues)
    for c in C:
        out.append(float(r.t_test(c).tvalue))
    for k in K:
        cols = [j for j in range(p) if k[j] > 0]
        out.append(r.compare_f_test(sm.OLS(y, X[:, cols]).fit())[0])
    ys = np.concatenate([y[s + 1:e] - rho * y[s:e - 1] for s, e in parts])
    Xs = np.vstack([X[s + 1:e] - rho * X[s:e - 1] for s, e in parts])
    rs = sm.OLS(ys, Xs).fit()
    out += list(rs.tvalues) + [np.sqrt(rs.rsquared), rs.fvalue]
    res = r.resid
    out.append(np.corrcoef(np.concatenate([res[s + 1:e] for s, e in parts]),
                           np.concatenate([res[s:e - 1] for s, e in parts]))[0, 1])
    np.array(out, dtype=float).tofile(of)
)PY";

// One fixture on its way to the reference: the fit, the reduced models and
// the files handed over.
struct RoiReferenceCase {
    RoiFitCase c;
    std::vector<std::vector<int>> contrasts;
    gy::RoiGlmResult r;
    gy::ContrastTable table;
    std::vector<std::vector<int>> keep;
    std::vector<std::filesystem::path> files;  // x, y, c, k, lengths, out
};

void PrepareRoiReference(RoiReferenceCase& rc, const std::string& tag)
{
    const int p = static_cast<int>(rc.c.x.cols());
    gy::RoiGlmProblem problem{rc.c.x, rc.c.y, rc.c.studies, RoiFitContrasts(p, rc.contrasts), rc.c.lengths};
    rc.table = problem.contrasts;
    std::string message;
    ASSERT_TRUE(gy::FitRoiGlm(problem, rc.r, message)) << message;
    // The reduced models: each tested contrast, then the confounds alone.
    for (const gy::RoiGlmContribution& cb : rc.r.plain.contributions) {
        std::vector<int> k(static_cast<std::size_t>(p));
        for (int i = 0; i < p; ++i)
            k[static_cast<std::size_t>(i)] = gy::ContrastValue(rc.table, cb.contrast, i) == 0 ? 1 : 0;
        rc.keep.push_back(k);
    }
    if (rc.c.studies > 1) {
        std::vector<int> k(static_cast<std::size_t>(p), 0);
        for (int i = p - rc.c.studies; i < p; ++i)
            k[static_cast<std::size_t>(i)] = 1;
        rc.keep.push_back(k);
    }
    const auto n = rc.c.x.rows();
    std::vector<double> xd(static_cast<std::size_t>(n * p)), yd(rc.c.y.data(), rc.c.y.data() + n), cd, kd;
    for (Eigen::Index t = 0; t < n; ++t)
        for (Eigen::Index j = 0; j < p; ++j)
            xd[static_cast<std::size_t>(t * p + j)] = rc.c.x(t, j);
    for (const auto& c : rc.contrasts)
        cd.insert(cd.end(), c.begin(), c.end());
    cd.push_back(rc.r.rho);
    for (const auto& k : rc.keep)
        kd.insert(kd.end(), k.begin(), k.end());
    for (const char* part : {"x", "y", "c", "k", "l", "o"})
        rc.files.push_back(gytest::TempPath("roiglm_" + tag + part));
    gytest::WriteRaw(rc.files[0], xd);
    gytest::WriteRaw(rc.files[1], yd);
    gytest::WriteRaw(rc.files[2], cd);
    gytest::WriteRaw(rc.files[3], kd);
    gytest::WriteRaw(rc.files[4], std::vector<double>(rc.c.lengths.begin(), rc.c.lengths.end()));
}

void ExpectRoiRel(double value, double ref, const char* what, double tol = 1e-6)
{
    EXPECT_NEAR(value, ref, tol * std::max(1.0, std::fabs(ref))) << what;
}

// p values go through the single-precision incomplete beta function.
void ExpectRoiP(double value, double ref, const char* what)
{
    EXPECT_NEAR(value, ref, 2e-6 + 1e-4 * std::fabs(ref)) << what;
}

void CheckRoiReference(const RoiReferenceCase& rc, const std::vector<double>& ref)
{
    const int p = static_cast<int>(rc.c.x.cols());
    const gy::RoiGlmResult& r = rc.r;
    const std::size_t expected = 4 + 3 * static_cast<std::size_t>(p) + rc.contrasts.size() + rc.keep.size() + 3;
    ASSERT_EQ(ref.size(), expected);
    std::size_t at = 0;
    ExpectRoiRel(r.plain.r, ref[at++], "R");
    ExpectRoiRel(r.plain.adjustedR, ref[at++], "adjusted R");
    ExpectRoiRel(r.plain.f, ref[at++], "F");
    ExpectRoiP(r.plain.pF, ref[at++], "p of F");
    for (int k = 0; k < p; ++k)
        ExpectRoiRel(r.plain.t[k], ref[at++], "t");
    for (int k = 0; k < p; ++k)
        ExpectRoiP(r.plain.pT[k], ref[at++], "p of t");
    for (std::size_t k = 0; k < rc.contrasts.size(); ++k)
        ExpectRoiRel(r.plain.contrasts[k].t, ref[at++], "contrast t");
    for (const gy::RoiGlmContribution& cb : r.plain.contributions)
        ExpectRoiRel(cb.f, ref[at++], "contribution F");
    if (rc.c.studies > 1) {
        ASSERT_TRUE(r.plain.beyond.valid);
        ExpectRoiRel(r.plain.beyond.f, ref[at++], "F beyond the confounds");
    } else {
        EXPECT_FALSE(r.plain.beyond.valid);
    }
    // The AR(1) refit equals OLS on the n - studies points of the studies
    // prewhitened one by one.
    EXPECT_EQ(r.corrected.n, rc.c.x.rows() - rc.c.studies);
    for (int k = 0; k < p; ++k)
        ExpectRoiRel(r.corrected.t[k], ref[at++], "corrected t");
    ExpectRoiRel(r.corrected.r, ref[at++], "corrected R");
    ExpectRoiRel(r.corrected.f, ref[at++], "corrected F");
    ExpectRoiRel(r.rho, ref[at++], "rho within the studies", 1e-5);
    // Y3pred is the corrected model on the uncorrected design.
    EXPECT_LT((r.y3pred - rc.c.x * r.corrected.b).norm(), 1e-9);
}

TEST(RoiGlmFit, OneAndTwoStudiesMatchStatsmodels)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    RoiReferenceCase cases[2];
    cases[0].c = MakeRoiFitCase({120}, 3, 5u);
    cases[0].contrasts = {{1, 0, 0, 0}, {1, -1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}};
    cases[1].c = MakeRoiFitCase({70, 90}, 3, 11u);
    cases[1].contrasts = {{1, 1, 0, 0, 0}, {0, 1, -1, 0, 0}, {0, 0, 2, 0, 0}};
    std::vector<std::string> args;
    for (int i = 0; i < 2; ++i) {
        PrepareRoiReference(cases[i], std::to_string(i));
        for (const auto& f : cases[i].files)
            args.push_back(f.string());
        args.push_back(std::to_string(cases[i].c.x.cols()));
    }
    const bool ran = gytest::RunPython(kRoiStatsmodelsScript, args);
    std::vector<double> refs[2];
    for (int i = 0; i < 2; ++i) {
        refs[i] = gytest::ReadRaw<double>(cases[i].files[5]);
        for (const auto& f : cases[i].files)
            std::filesystem::remove(f);
    }
    if (!ran) {
        ASSERT_FALSE(gytest::RunPython("import statsmodels.api", {})) << "the reference script failed";
        GTEST_SKIP() << "no python3 with statsmodels";
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "one study" : "two studies");
        CheckRoiReference(cases[i], refs[i]);
    }
}

TEST(RoiGlmFit, AcfAgainstDirectCorrelation)
{
    const RoiFitCase c = MakeRoiFitCase({80}, 2, 3u);
    gy::RoiGlmProblem problem{c.x, c.y, 1, {}, {}};
    gy::RoiGlmResult r;
    std::string message;
    ASSERT_TRUE(gy::FitRoiGlm(problem, r, message));
    ASSERT_EQ(r.plain.acf.size(), 21u);
    EXPECT_NEAR(r.plain.acf[0], 1.0, 1e-6);
    const Eigen::VectorXd& e = r.plain.e;
    for (int l : {1, 5, 20}) {
        const Eigen::VectorXd a = e.tail(80 - l), b = e.head(80 - l);
        const Eigen::VectorXd ac = a.array() - a.mean(), bc = b.array() - b.mean();
        EXPECT_NEAR(r.plain.acf[static_cast<std::size_t>(l)], ac.dot(bc) / std::sqrt(ac.squaredNorm() * bc.squaredNorm()),
                    1e-5)
            << "lag " << l;
    }
    EXPECT_DOUBLE_EQ(r.rho, r.plain.acf[1]);
    EXPECT_EQ(r.corrected.acf.size(), 21u);  // the lag count of the uncorrected n
}

TEST(RoiGlmFit, AcfLagCounts)
{
    const std::pair<int, int> cases[] = {{7, 1}, {8, 2}, {40, 10}, {160, 40}, {200, 40}, {3, 0}};
    for (const auto& [n, lags] : cases)
        EXPECT_EQ(gy::RoiGlmAcfLags(n), lags) << n;
}

TEST(RoiGlmFit, SingularAndDegenerateModelsStopWithAMessage)
{
    RoiFitCase c = MakeRoiFitCase({50}, 2, 1u);
    gy::RoiGlmProblem problem{c.x, c.y, 1, {}, {}};
    problem.x.col(1) = problem.x.col(0) * 2.0;  // dependent columns
    gy::RoiGlmResult r;
    std::string message;
    EXPECT_FALSE(gy::FitRoiGlm(problem, r, message));
    EXPECT_NE(message.find("cannot be inverted"), std::string::npos);

    // More predictors than points.
    gy::RoiGlmProblem tiny{c.x.topRows(3), c.y.head(3), 1, {}, {}};
    message.clear();
    EXPECT_FALSE(gy::FitRoiGlm(tiny, r, message));
    EXPECT_FALSE(message.empty());

    // y of another length than X.
    gy::RoiGlmProblem mismatch{c.x, c.y.head(49), 1, {}, {}};
    EXPECT_FALSE(gy::FitRoiGlm(mismatch, r, message));
}

TEST(RoiGlmFit, ConstantCourseHasNoVarianceAndContributionOfAllIsSkipped)
{
    RoiFitCase c = MakeRoiFitCase({40}, 2, 2u);
    gy::RoiGlmProblem problem{c.x, Eigen::VectorXd::Constant(40, 7.0), 1, RoiFitContrasts(3, {{1, 1, 1}, {1, 0, 0}}), {}};
    gy::RoiGlmResult r;
    std::string message;
    ASSERT_TRUE(gy::FitRoiGlm(problem, r, message)) << message;
    EXPECT_TRUE(r.plain.noVariance);
    EXPECT_EQ(r.plain.r, 0.0);
    EXPECT_EQ(r.plain.adjustedR, 0.0);
    ASSERT_EQ(r.plain.contributions.size(), 2u);
    EXPECT_TRUE(r.plain.contributions[0].skipped);
    EXPECT_FALSE(r.plain.contributions[1].skipped);
    EXPECT_EQ(r.plain.contributions[1].q, 1);
}

TEST(RoiGlmFit, ZTransformationTable)
{
    // Two studies of 20 points: the first near constant, the second varied.
    gy::GlmDesignMatrix x;
    x.rows = 40;
    x.cols = 3;
    x.values.assign(120, 0.0f);
    for (int t = 0; t < 40; ++t) {
        x.values[static_cast<std::size_t>(t) * 3] = (t % 20) < 10 ? 1.0f : 0.0f;  // 10 baseline points per study
        x.values[static_cast<std::size_t>(t) * 3 + 1 + t / 20] = 1.0f;
    }
    Eigen::VectorXd y(40);
    for (int t = 0; t < 40; ++t)
        y[t] = t < 20 ? 5.0 + 0.001 * (t % 2) : 50.0 + 3.0 * (t % 5);
    Eigen::VectorXd full = y;
    gy::RoiZTransformOutcome o = gy::ZTransformRoiCourse(full, {20, 20}, 1, x, 2, 0.1f);
    EXPECT_EQ(o.mode, 1);
    ASSERT_EQ(o.flatStudies, std::vector<int>{0});
    EXPECT_NEAR(full[0], y[0] - y.head(20).mean(), 1e-12);  // sd taken as 1: only the mean removed
    const Eigen::VectorXd second = full.tail(20);
    EXPECT_NEAR(second.mean(), 0.0, 1e-12);
    EXPECT_NEAR(std::sqrt(second.squaredNorm() / 20.0), 1.0, 1e-12);  // divisor n

    // Baseline only with 10 baseline points per study: moments of those points.
    Eigen::VectorXd base = y;
    o = gy::ZTransformRoiCourse(base, {20, 20}, 2, x, 2, 0.1f);
    EXPECT_EQ(o.mode, 2);
    const Eigen::VectorXd b2 = base.segment(30, 10);  // the baseline points of study 2
    EXPECT_NEAR(b2.mean(), 0.0, 1e-12);

    // With 9 baseline points in one study the fit falls back to the full course.
    x.values[static_cast<std::size_t>(39) * 3] = 1.0f;
    Eigen::VectorXd fallback = y;
    o = gy::ZTransformRoiCourse(fallback, {20, 20}, 2, x, 2, 0.1f);
    EXPECT_EQ(o.mode, 1);
    EXPECT_LT((fallback - full).norm(), 1e-12);

    Eigen::VectorXd none = y;
    EXPECT_EQ(gy::ZTransformRoiCourse(none, {20, 20}, 0, x, 2, 0.1f).mode, 0);
    EXPECT_EQ(none, y);
}

TEST(RoiGlmFit, PredictorNames)
{
    gy::RoiGlmNaming naming;
    naming.basePredictors = 2;
    naming.baseNames = {"Face", "House"};
    naming.subjects = {"CG", "MK"};
    naming.studies = 3;
    struct Row {
        int separation, columns, k;
        const char *full, *shortName;
    };
    const Row rows[] = {
        {0, 5, 0, "Face", "Face"},           {0, 5, 1, "House", "House"},
        {0, 5, 2, "Level of study 1", "Level of study 1"}, {0, 5, 4, "Level of study 3", "Level of study 3"},
        {1, 9, 3, "Study 2: House", "House"}, {2, 7, 2, "Subject MK: Face", "Face"},
    };
    for (const Row& r : rows) {
        naming.separation = r.separation;
        std::string full, shortName;
        gy::RoiGlmPredictorName(naming, r.columns, r.k, full, shortName);
        EXPECT_EQ(full, r.full) << r.k;
        EXPECT_EQ(shortName, r.shortName) << r.k;
    }
    naming.basePredictors = 0;
    std::string full, shortName;
    gy::RoiGlmPredictorName(naming, 5, 1, full, shortName);
    EXPECT_EQ(full, "2");
    // Dropped columns take their names with them.
    naming.basePredictors = 2;
    naming.separation = 1;
    std::vector<std::string> names, shorts;
    gy::RoiGlmPredictorNames(naming, 9, {1}, names, shorts);
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[1], "Study 2: Face");
}

TEST(RoiGlmFit, DeconvolutionGrouping)
{
    std::vector<std::string> names;
    for (const char* c : {"Cue", "Probe"})
        for (int d = 0; d < 8; ++d)
            names.push_back(std::string(c) + "_D" + std::to_string(d));
    names.push_back("Level of study 1");
    gy::RoiDeconvolutionCurves curves = gy::GroupDeconvolutionPredictors(names, names, 16);
    ASSERT_EQ(curves.columns.size(), 2u);
    EXPECT_EQ(curves.points, 8);
    EXPECT_EQ(curves.names, (std::vector<std::string>{"Cue", "Probe"}));
    EXPECT_EQ(curves.columns[1].front(), 8);
    EXPECT_EQ(gy::DeconvolutionCurveConditions(curves.names, {"Probe", "Cue"}, 0, 0, 1), (std::vector<int>{1, 0}));
    EXPECT_EQ(gy::DeconvolutionCurveConditions(curves.names, {"Cue"}, 0, 0, 1), (std::vector<int>{-1, -1}));

    // "Target" stops the scan; "_D" alone is not a lag.
    std::vector<std::string> broken = names;
    broken[3] = "Target";
    EXPECT_TRUE(gy::GroupDeconvolutionPredictors(broken, broken, 16).columns.empty());
    broken[3] = "Cue_D";
    EXPECT_TRUE(gy::GroupDeconvolutionPredictors(broken, broken, 16).columns.empty());
}

TEST(RoiGlmFit, BalanceTable)
{
    struct Row {
        std::vector<int> in, out;
    };
    const Row rows[] = {{{1, 1, 1, -1}, {1, 1, 1, -3}}, {{2, -1}, {1, -1}}, {{1, 1, -1}, {1, 1, -2}},
                        {{1, 2, 0}, {1, 2, 0}}};
    for (const Row& r : rows) {
        const int p = static_cast<int>(r.in.size());
        gy::ContrastTable table = RoiFitContrasts(p, {r.in});
        gy::BalanceContrast(table, 0, p);
        for (int i = 0; i < p; ++i)
            EXPECT_EQ(gy::ContrastValue(table, 0, i), r.out[static_cast<std::size_t>(i)]) << i;
    }
}

}  // namespace
