// The statistics to the textbook, one row per rule, each against an
// independent reference on small synthetic data of known truth: numpy, scipy
// and statsmodels in the row's Python reference, or a value worked out by
// hand. The p of a t-test map is Welch's; event-related averages put the
// onset volume at time 0 at every resolution and say what their bars divide
// by; a signed predictor is convolved as np.convolve does; the AR(1)-corrected
// GLM has the prewhitened rows less the predictors as degrees of freedom and
// prewhitens each run on its own; a design of dependent predictors is
// refused; a typed contrast weight is kept exactly or refused; a p below
// single precision, the Bonferroni count, the z-transformation's divisor and
// the guide's statistics page; the t, F and two-set maps of a group whose
// studies lie at far apart signal levels, also after the AR(1) refit; a
// random-effects conjunction is the smallest of its contrasts' one-sample t;
// the p of a lag map's best correlation is corrected for the lags searched.
#include "MultiStudyFixture.h"
#include "StatisticsDocFixture.h"
#include "StatisticsTestSupport.h"
#include "GlmFittedVolume.h"
#include "common/PythonScript.h"
#include "document/maps/StatMapRecord.h"
#include "math/Statistics.h"
#include "platform/MessageBox.h"
#include "statistics/averaging/EventAveraging.h"
#include "statistics/designs/PredictorBuilders.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDesign.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmFileDocument.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/MultiStudyFit.h"
#include "statistics/glm/MultiStudyGlm.h"
#include "statistics/glm/OverlayGLMDlg.h"
#include "statistics/glm/OverlayGlm.h"
#include "statistics/maps/CorrelationMaps.h"
#include "statistics/maps/TTestMaps.h"
#include "statistics/roi/ROIDetails.h"
#include "statistics/roi/ROIGLMSpecificationsDlg.h"
#include "statistics/roi/RoiGlmDesign.h"
#include "statistics/roi/RoiGlmFit.h"
#include "view2d/input/ViewReadout.h"
#include "view2d/render/MapLegend.h"
#include "view2d/timecourses/AvgFile.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool HaveScientificPython()
{
    return !gytest::FindScientificPython().empty();
}

bool HaveStatsmodels()
{
    static const bool have = HaveScientificPython() && gytest::RunPython("import statsmodels.api", {});
    return have;
}

// ---- 1. the t-test map's p ------------------------------------------------------------------

// 4 + 4 volumes of 8,000 null pixels: two slices with equal spreads (10),
// two with G2 three times as spread (30), so that Welch's degrees of freedom
// differ from pixel to pixel.
constexpr int kWelchSlices = 4, kWelchRows = 40, kWelchColumns = 50, kWelchVolumes = 8;

std::uint16_t WelchNullValue(int s, int y, int x, int v)
{
    std::mt19937 rng(static_cast<unsigned>(((s * 131 + y) * 137 + x) * 16 + v));
    std::normal_distribution<double> noise(0.0, v >= 4 && s >= 2 ? 30.0 : 10.0);
    return static_cast<std::uint16_t>(std::lround(1000.0 + noise(rng)));
}

const char* const kWelchScript = R"PY(
import sys, numpy as np
from scipy import stats
d, df = sys.argv[1], int(sys.argv[2])
x = np.fromfile(d + '/courses.u16', dtype=np.uint16).reshape(-1, 8).astype(np.float64)
p = stats.ttest_ind(x[:, :4], x[:, 4:], axis=1, equal_var=False).pvalue
# The thresholds a legend of the map's degrees of freedom shows as p < 0.05 and p < 0.001.
thr = [stats.t.isf(0.025, df), stats.t.isf(0.0005, df)]
np.concatenate([p, thr, [(p < 0.05).sum(), (p < 0.001).sum()]]).astype(np.float64).tofile(d + '/out.f64')
)PY";

void WelchPOfTheTTestMap()
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(
        stattest::MakeStatFmr(doc, dir, kWelchSlices, kWelchRows, kWelchColumns, kWelchVolumes, WelchNullValue));
    doc.m_bKSTest = 0;
    doc.m_aTTestIntervals[0] = {"1 - 4"};
    doc.m_aTTestIntervals[1] = {"5 - 8"};
    doc.m_fTTestThreshold1 = 0.0f;
    ASSERT_TRUE(ComputeTTestMaps(doc));
    const std::vector<std::uint16_t> courses =
        stattest::StatFmrCourses(kWelchSlices, kWelchRows, kWelchColumns, kWelchVolumes, WelchNullValue);
    const std::vector<double> ref =
        stattest::RunReference(kWelchScript, "welch", courses, {}, {std::to_string(doc.m_nMapDF1)});
    if (ref.empty())
        GTEST_SKIP() << "no python3 with scipy";
    const std::size_t P = courses.size() / kWelchVolumes;
    ASSERT_EQ(ref.size(), P + 4);
    // The p the readout shows for every pixel is Welch's.
    gy::MapReadoutInput in;
    in.mapType = doc.m_nMapType;
    in.df1 = doc.m_nMapDF1;
    in.df2 = doc.m_nMapDF2;
    double worst = 0.0;
    std::size_t shown05 = 0, shown001 = 0;
    for (std::size_t p = 0; p < P; ++p) {
        const float value = doc.m_apMap2D1[p / (kWelchRows * kWelchColumns)][p % (kWelchRows * kWelchColumns)];
        const double got = gy::DecodeMapElement(in, value, true).p;
        worst = std::max(worst, std::fabs(got - ref[p]) / (ref[p] + 1e-3));
        shown05 += std::fabs(value) >= ref[P];
        shown001 += std::fabs(value) >= ref[P + 1];
    }
    EXPECT_LT(worst, 1e-4) << "the largest difference of the readout's p from Welch's";
    // A map thresholded where the legend shows p < 0.05 (p < 0.001) shows the
    // pixels whose Welch p is below it: Welch's false-positive rate.
    EXPECT_NEAR(static_cast<double>(shown05), ref[P + 2], 3.0) << "pixels shown at p < 0.05";
    EXPECT_NEAR(static_cast<double>(shown001), ref[P + 3], 1.0) << "pixels shown at p < 0.001";
}

// ---- 2, 3. event-related averages ------------------------------------------------------------

// A spike of 100 at the onset volumes 10 and 25 of a run at TR 2 s, 0
// elsewhere: at every resolution the average shows it at time 0.
void AverageOnsetAtEveryResolution()
{
    gy::EventAveragingFile file;
    file.trMs = 2000.0f;
    file.course.assign(40, 0.0f);
    file.course[9] = file.course[24] = 100.0f;
    gy::EventAveragingCurve curve;
    curve.files = {0};
    curve.onsets = {{10, 25}};
    curve.timePoints = 6;
    const struct {
        const char* what;
        int resolution;
        std::vector<float> mean;  // by hand: np.interp at (onset - 1) x TR + d x step
    } cases[] = {
        {"volumes", -1, {0, 0, 100, 0, 0, 0}},
        {"seconds", -2, {0, 50, 100, 50, 0, 0}},       // 16 .. 21 s around 18 s
        {"500 ms", 500, {50, 75, 100, 75, 50, 25}},     // 17 .. 19.5 s
    };
    for (const auto& c : cases) {
        gy::EventAveragingSettings s;
        s.dataResolution = c.resolution;
        s.preInterval = 2;
        const std::vector<gy::EventAverage> out = gy::AverageEventRelatedCourses({file}, {curve}, s);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].mean, c.mean) << c.what;
    }
}

// Three epochs whose onset points are 1, 2 and 6: numpy's std with ddof 0
// (the Part's divisor N, kept) and std / sqrt(N); the plot's title says so.
void AverageErrorBarsDivideByTheEpochs()
{
    gy::EventAveragingFile file;
    file.trMs = 1000.0f;
    file.course.assign(30, 0.0f);
    file.course[4] = 1.0f, file.course[14] = 2.0f, file.course[24] = 6.0f;
    gy::EventAveragingCurve curve;
    curve.files = {0};
    curve.onsets = {{5, 15, 25}};
    curve.timePoints = 1;
    const double sd = std::sqrt((4.0 + 1.0 + 9.0) / 3.0);  // the deviations from the mean 3: -2, -1, 3
    for (bool se : {false, true}) {
        gy::EventAveragingSettings s;
        s.standardErrors = se;
        const gy::EventAverage a = gy::AverageEventRelatedCourses({file}, {curve}, s)[0];
        EXPECT_FLOAT_EQ(a.mean[0], 3.0f);
        EXPECT_FLOAT_EQ(a.error[0], static_cast<float>(se ? sd / std::sqrt(3.0) : sd)) << (se ? "SE" : "SD");
    }
    gy::AvgDefinition def;
    def.m_fAVGVersion = 3.0f;
    def.m_nStdErrOrStdDev = 1;
    EXPECT_EQ(def.ErrorBarsTitle(), "SE bars, SD divisor N");
    def.m_nStdErrOrStdDev = 0;
    EXPECT_EQ(def.ErrorBarsTitle(), "SD bars, divisor N");
}

// ---- 4. the response of a signed predictor ----------------------------------------------------

// Every value of a predictor is a value: -1 too, which a mean-centred
// parametric predictor (-3 .. 3) or an effect-coded block (+1 / -1) holds.
const char* const kSignedHrfScript = R"PY(
import sys, numpy as np
from scipy import stats
d, N = sys.argv[1], int(sys.argv[2])
rows = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(-1, N)
k = np.arange(23, dtype=np.float64)
h = stats.gamma.pdf(k, 3, loc=2.5 * 1000 / 2000, scale=1.25 * 1000 / 2000)
h /= h.sum()
vol = [np.convolve(r, h)[:N] for r in rows]
# The millisecond form: events of amplitude +1 and -1 on a 1 ms axis, the
# 18001-sample kernel, the response at every volume start.
T, TR = 20, 1000
axis = np.zeros(T * TR)
axis[2000:4000] = 1.0
axis[9000:12000] = -1.0
km = np.arange(18001, dtype=np.float64)
hm = stats.gamma.pdf(km, 3, loc=2500.0, scale=1250.0)
hm /= hm.sum()
ms = np.array([hm[1:min(len(hm), t * TR + 1)][::-1] @ axis[max(0, t * TR - 18000):t * TR] if t > 0 else 0.0 for t in range(T)])
np.concatenate(vol + [ms]).tofile(d + '/out.f64')
)PY";

void SignedPredictorConvolution()
{
    constexpr int N = 80;
    struct Row {
        const char* what;
        std::vector<float> values;
    };
    std::vector<Row> rows;
    for (int levels : {2, 3}) {
        // A parametric predictor -levels .. levels, mean-centred, one event
        // of each level every 8 volumes.
        std::vector<float> p(N, 0.0f);
        for (int t = 0; t < N; t += 8)
            p[static_cast<std::size_t>(t)] = static_cast<float>((t / 8) % (2 * levels + 1) - levels);
        rows.push_back({levels == 2 ? "parametric -2 .. 2" : "parametric -3 .. 3", p});
    }
    std::vector<float> block(N);
    for (int t = 0; t < N; ++t)
        block[static_cast<std::size_t>(t)] = (t / 10) % 2 ? 1.0f : -1.0f;  // effect-coded blocks
    rows.push_back({"effect-coded +1 / -1 blocks", block});
    std::vector<float> values;
    for (const Row& r : rows)
        values.insert(values.end(), r.values.begin(), r.values.end());
    const std::vector<double> ref = stattest::RunReference(kSignedHrfScript, "signed_hrf", {}, values, {std::to_string(N)});
    if (ref.empty())
        GTEST_SKIP() << "no python3 with scipy";
    ASSERT_EQ(ref.size(), rows.size() * N + 20);
    gy::PredictorResponse response;
    response.TR = 2000.0f;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        gy::PredictorTable table;
        table.timePoints = N;
        table.rows = {rows[i].values};
        table.names = {"P 1"};
        gy::ConvolvePredictorWithHRF(table, 0, gy::PlotProtocol{}, response);
        double worst = 0.0;
        for (std::size_t t = 0; t < N; ++t)
            worst = std::max(worst, std::fabs(table.rows[0][t] - ref[i * N + t]));
        EXPECT_LT(worst, 1e-6) << rows[i].what << ": the largest difference from np.convolve";
    }
    // Millisecond events of amplitude +1 and -1 (values 1000 and -1000).
    gy::PredictorTable table;
    table.timePoints = 20;
    table.rows = {std::vector<float>(20, 0.0f)};
    table.names = {"P 1"};
    table.events = {{"A", 2000, 4000, 1000, 0}, {"B", 9000, 12000, -1000, 0}};
    gy::PlotProtocol ms;
    ms.timeUnit = 2;
    ms.TR = 1000.0f;
    response.TR = 1000.0f;
    gy::ConvolvePredictorWithHRF(table, 0, ms, response);
    for (std::size_t t = 0; t < 20; ++t)
        EXPECT_NEAR(table.rows[0][t], ref[rows.size() * N + t], 1e-6) << "millisecond events, volume " << t;
    // A shifted predictor has no stimulus before the run: 0, never -1.
    response.convolve = false;
    response.shift = true;
    response.shiftVolumes = 2;
    gy::ConvolvePredictorWithHRF(table, 0, ms, response);
    EXPECT_EQ(table.rows[0][0], 0.0f);
    EXPECT_EQ(table.rows[0][1], 0.0f);
}

// ---- 5, 7. the AR(1)-corrected GLM -----------------------------------------------------------

// Runs of null data with AR(1) noise of coefficient phi around a level of
// their own, one block predictor shared by the runs and a constant per run,
// fitted with the AR(1) refit; the t map of the block predictor.
struct Ar1Fit {
    gy::GlmDesignMatrix x;
    std::vector<std::uint16_t> courses;  // voxel after voxel, T values
    gy::GlmMapResult map;
};

Ar1Fit FitAr1Runs(const std::vector<int>& runs, int voxels, double phi, unsigned seed)
{
    Ar1Fit f;
    std::vector<gy::RtcFile> rtcs;
    std::vector<std::string> files;
    for (std::size_t s = 0; s < runs.size(); ++s) {
        gy::RtcFile r;
        r.nTimePoints = runs[s];
        r.names = {"Block"};
        r.curves.assign(1, std::vector<float>(static_cast<std::size_t>(runs[s])));
        for (int t = 0; t < runs[s]; ++t)
            r.curves[0][static_cast<std::size_t>(t)] = stattest::SixVolumeBlock(t + 3 * static_cast<int>(s));
        rtcs.push_back(r);
        files.push_back("S1_run" + std::to_string(s));
    }
    gy::MultiStudyDesign design;
    std::string message;
    EXPECT_TRUE(gy::BuildMultiStudyDesignMatrix(0, files, runs, rtcs, design, message)) << message;
    f.x = design.x;
    const int T = f.x.rows, n = f.x.cols, S = static_cast<int>(runs.size());
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (int v = 0; v < voxels; ++v)
        for (std::size_t s = 0; s < runs.size(); ++s) {
            double e = noise(rng) / std::sqrt(1.0 - phi * phi);
            for (int t = 0; t < runs[s]; ++t) {
                if (t > 0)
                    e = phi * e + noise(rng);
                const double value = 1000.0 + 50.0 * static_cast<double>(s) + e;
                f.courses.push_back(static_cast<std::uint16_t>(std::lround(value)));
            }
        }
    gy::MultiStudyFitModel model;
    gy::MultiStudyAr1Model ar1;
    EXPECT_TRUE(gy::MakeMultiStudyFitModel(f.x, runs, model).ok);
    EXPECT_TRUE(gy::MakeMultiStudyAr1Model(model, ar1).ok);
    gy::MultiStudyFitSettings settings;
    settings.studyTimePoints = runs;
    settings.threshold = 100.0f;
    settings.estimateAR1 = settings.serialCorrection = true;
    std::vector<float> stack(static_cast<std::size_t>(2 * n + 4) * static_cast<std::size_t>(voxels), 0.0f);
    gy::FitMultiStudyCourses(model, &ar1, settings, gy::MultiStudyCourses::Interleaved(f.courses.data(), runs),
                             static_cast<std::size_t>(voxels), nullptr,
                             {stack.data(), static_cast<std::size_t>(voxels), nullptr, nullptr}, 0);
    gy::GlmState glm;
    glm.predictors = n;
    glm.studies = S;
    glm.timePoints = T;
    glm.studyTimePoints.assign(runs.begin(), runs.end());
    glm.designBlocks = f.x.blocks;  // the multi-study fit keeps its design study by study
    const Eigen::MatrixXd inverse = model.Inverse();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            glm.inverse.push_back(static_cast<float>(inverse(i, j)));
    glm.serialCorrection = true;
    glm.voxels = static_cast<std::size_t>(voxels);
    glm.predictorNames.assign(static_cast<std::size_t>(n), "Study signal level (confound)");
    glm.predictorNames[0] = "Block";
    gy::AddContrast(glm.contrasts, n, n - S);
    gy::SetContrastValue(glm.contrasts, 0, 0, 1);
    glm.overlay.positiveBetas = glm.overlay.negativeBetas = false;
    EXPECT_TRUE(gy::ComputeGlmMapValues(glm, stack.data(), f.map, message)) << message;
    return f;
}

// The textbook refit: OLS, rho the lag-1 correlation of its residuals within
// the runs (mapped to the grid's slot), each run prewhitened on its own, OLS
// of the prewhitened rows: t of the first predictor, its residual degrees of
// freedom and p (statsmodels for the first voxels, numpy's closed form for
// all).
const char* const kAr1RunsScript = R"PY(
import sys, numpy as np
from scipy import stats
import statsmodels.api as sm
d, T, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
runs = [int(r) for r in sys.argv[4].split(',')]
X = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(T, n)
Y = np.fromfile(d + '/courses.u16', dtype=np.uint16).astype(np.float64).reshape(-1, T)
ends = np.cumsum(runs); parts = list(zip(ends - runs, ends))
grid, acc = [], np.float32(0.05)
for k in range(19):
    grid.append(float(acc)); acc = np.float32(acc + np.float32(0.05))
out = []
for i, y in enumerate(Y):
    e = y - X @ np.linalg.lstsq(X, y, rcond=None)[0]
    r = np.corrcoef(np.concatenate([e[a:b - 1] for a, b in parts]),
                    np.concatenate([e[a + 1:b] for a, b in parts]))[0, 1]
    rho = grid[min(18, max(0, int(np.trunc(20 * np.float32(r) + 0.5)) - 1))]
    ys = np.concatenate([y[a + 1:b] - rho * y[a:b - 1] for a, b in parts])
    Xs = np.vstack([X[a + 1:b] - rho * X[a:b - 1] for a, b in parts])
    C = np.linalg.inv(Xs.T @ Xs); b = C @ Xs.T @ ys
    df = len(ys) - n
    t = b[0] / np.sqrt(((ys - Xs @ b) ** 2).sum() / df * C[0, 0])
    if i < 5:
        fit = sm.OLS(ys, Xs).fit()
        assert abs(fit.tvalues[0] - t) < 1e-8 * max(1, abs(t)) and fit.df_resid == df
    out += [t, df, 2 * stats.t.sf(abs(t), df)]
np.array(out).tofile(d + '/out.f64')
)PY";

void CheckAr1Runs(const std::vector<int>& runs, int voxels, double phi, unsigned seed)
{
    if (!HaveStatsmodels())
        GTEST_SKIP() << "no python3 with statsmodels";
    const Ar1Fit f = FitAr1Runs(runs, voxels, phi, seed);
    std::string list;
    for (int r : runs)
        list += (list.empty() ? "" : ",") + std::to_string(r);
    const std::vector<double> ref = stattest::RunReference(
        kAr1RunsScript, "ar1_runs", f.courses, f.x.Dense().values, {std::to_string(f.x.rows), std::to_string(f.x.cols), list});
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(voxels) * 3);
    EXPECT_EQ(f.map.df1, static_cast<int>(ref[1])) << "the t map's degrees of freedom";
    int falsePositives = 0, referencePositives = 0;
    for (int v = 0; v < voxels; ++v) {
        const double t = f.map.values[static_cast<std::size_t>(v)], want = ref[static_cast<std::size_t>(v) * 3];
        ASSERT_NEAR(t, want, 1e-3 * std::max(1.0, std::fabs(want))) << "voxel " << v;
        falsePositives += PValueFromT(static_cast<float>(t), static_cast<float>(f.map.df1)) < 0.05f;
        referencePositives += ref[static_cast<std::size_t>(v) * 3 + 2] < 0.05;
    }
    // The null data's false positives at the shown p < 0.05 are the textbook's.
    EXPECT_NEAR(falsePositives, referencePositives, 1.0 + 0.002 * voxels);
}

// One run of 30 volumes: df 27 (30 - 1 prewhitened rows less 2 predictors).
void Ar1CorrectedDegreesOfOneRun() { CheckAr1Runs({30}, 200, 0.4, 7u); }

// Three runs of 80 volumes with rho 0.6: each run prewhitened on its own.
void Ar1RefitOfRunsPrewhitensEachRun() { CheckAr1Runs({80, 80, 80}, 600, 0.6, 11u); }

// ---- 6. dependent predictors ---------------------------------------------------------------

const char* const kRankScript = R"PY(
import sys, numpy as np
d, T = sys.argv[1], int(sys.argv[2])
x = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(-1, T).T
X = np.column_stack([x, np.ones(T)])
np.array([np.linalg.matrix_rank(X), X.shape[1]], dtype=np.float64).tofile(d + '/out.f64')
)PY";

void DependentPredictorsAreRefused()
{
    constexpr int T = 40;
    std::vector<float> a(T), b(T);
    for (int t = 0; t < T; ++t) {
        a[static_cast<std::size_t>(t)] = (t / 5) % 2 ? 1.0f : 0.0f;
        b[static_cast<std::size_t>(t)] = (t / 7) % 3 == 1 ? 1.0f : 0.0f;
    }
    std::vector<float> sum(T);
    for (int t = 0; t < T; ++t)
        sum[static_cast<std::size_t>(t)] = a[static_cast<std::size_t>(t)] + b[static_cast<std::size_t>(t)];
    const struct {
        const char* what;
        std::vector<std::vector<float>> predictors;
        std::vector<std::string> names;
    } designs[] = {{"independent", {a, b}, {"A", "B"}}, {"A + B beside A and B", {a, b, sum}, {"A", "B", "A+B"}}};
    for (const auto& c : designs) {
        std::vector<float> values;
        for (const auto& p : c.predictors)
            values.insert(values.end(), p.begin(), p.end());
        const std::vector<double> rank = stattest::RunReference(kRankScript, "rank", {}, values, {std::to_string(T)});
        if (rank.empty())
            GTEST_SKIP() << "no python3 with numpy";
        ASSERT_EQ(rank.size(), 2u);
        const bool full = rank[0] == rank[1];
        stattest::StatTempFolder dir;
        CGyroluxDoc doc;
        ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 1, 3, 4, T, [](int, int y, int x, int v) {
            return static_cast<std::uint16_t>(900 + 7 * y + 3 * x + (v * 13) % 17);
        }));
        gy::GlmDesignState& d = doc.m_GLMDesign;
        d.designPredictors = static_cast<int>(c.predictors.size());
        d.designTimePoints = T;
        d.designValues = values;
        d.designNames = c.names;
        MessageRecorder messages;
        EXPECT_EQ(gy::ComputeSingleStudyGLM(doc), full) << c.what;
        EXPECT_EQ(std::filesystem::exists(dir.File("DesignMatrix.txt")), full) << c.what;
        EXPECT_EQ(doc.m_pGLMMaps != nullptr, full) << c.what;
        if (!full) {
            EXPECT_TRUE(messages.Has("ERROR: The predictors \"A\", \"B\" and \"A+B\" are linearly dependent"))
                << messages.LastText();
        }
    }
}

// ---- 8. typed contrast weights -------------------------------------------------------------

void TypedContrastWeightsAreKeptOrRefused()
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    stattest::MakeFittedVolume(doc, dir, {0, 3, 5}, {"block", "early", "late"});
    COverlayGLMDlg overlay(doc);
    overlay.m_values = gy::OverlayGlmValuesOfDocument(doc);
    overlay.OnInitDialog();
    const struct {
        const char* typed;
        int value;  // the weight the box holds afterwards
        bool refused;
    } typed[] = {{"2", 2, false},   {"0.5", 2, true}, {"-0.5", 2, true},
                 {"1.5", 2, true},  {"abc", 2, true}, {"-1", -1, false}};
    for (const auto& t : typed) {
        overlay.m_askValue = [&](const QString&, QString& value, int) {
            value = QString::fromLatin1(t.typed);
            return true;
        };
        MessageRecorder messages;
        overlay.OnListClick(0, 5, Qt::ShiftModifier);
        EXPECT_EQ(gy::ContrastValue(doc.m_GLM.contrasts, 0, 0), t.value) << "Overlay GLM: " << t.typed;
        EXPECT_EQ(messages.Count(), t.refused ? 1u : 0u) << "Overlay GLM: " << t.typed;
    }

    gy::RoiGlmDesign d;
    const std::string rtc = dir.File("task.rtc");
    ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(rtc, stattest::kPlantVolumes, "Task"));
    d.def = gy::OneStudyDefinition(dir.File("run.vtc"), rtc);
    d.studyTimePoints = {stattest::kPlantVolumes};
    std::string message;
    ASSERT_TRUE(gy::ReadRoiGlmDesignFiles(d, message)) << message;
    CROIGLMSpecificationsDlg roi(d);
    for (const auto& t : typed) {
        roi.m_askValue = [&](const QString&, QString& value) {
            value = QString::fromLatin1(t.typed);
            return true;
        };
        MessageRecorder messages;
        roi.OnClickPredictorList(0, 5, Qt::ShiftModifier);
        EXPECT_EQ(gy::ContrastValue(d.contrasts, 0, 0), t.value) << "ROI GLM: " << t.typed;
        EXPECT_EQ(messages.Count(), t.refused ? 1u : 0u) << "ROI GLM: " << t.typed;
    }
}

// ---- 9. p below single precision, the Bonferroni count, the z-transformation, the guide ----------

const char* const kTinyPScript = R"PY(
import sys, numpy as np
from scipy import stats
d = sys.argv[1]
np.array([2 * stats.t.sf(60.0, 100)]).tofile(d + '/out.f64')
)PY";

std::vector<std::string> LegendStrings(const gy::MapLegendInput& in)
{
    std::vector<std::string> texts;
    for (const gy::LegendText& t : gy::VolumeMapLegend(in, 1))
        texts.push_back(t.text);
    return texts;
}

bool LegendHas(const gy::MapLegendInput& in, const std::string& text)
{
    const std::vector<std::string> texts = LegendStrings(in);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void TinyPIsShownAsItsBound()
{
    const std::vector<double> ref = stattest::RunReference(kTinyPScript, "tiny_p", {}, {}, {});
    if (ref.empty())
        GTEST_SKIP() << "no python3 with scipy";
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_LT(ref[0], 1e-38);  // below what a float holds
    gy::MapLegendInput in;
    in.mapType = gy::MapTypeT;
    in.df1 = 100;
    in.thresholdMin = 60.0f;
    EXPECT_TRUE(LegendHas(in, "p < 1.0000e-38"));
    gy::MapReadoutInput readout;
    readout.df1 = 100;
    EXPECT_EQ(gy::MapReadoutText3D(readout, 60.0f), "   VMP:  t(100) = 60.0000  p < 1.0000e-38");
}

void BonferroniCountOfAVolumeMap()
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    stattest::MakeFittedVolume(doc, dir, {0}, {"block"});
    const int fitted = doc.m_GLM.fittedVoxels;
    ASSERT_GT(fitted, 0);
    EXPECT_EQ(doc.m_nMapComparisons, fitted);
    gy::MapLegendInput in;
    in.mapType = doc.m_nMapType;
    in.df1 = doc.m_nMapDF1;
    in.df2 = doc.m_nMapDF2;
    in.thresholdMin = 3.0f;
    in.comparisons = doc.m_nMapComparisons;
    // By hand: min(N x p, 1) of the threshold's two-sided p.
    const double p = PValueFromT(3.0f, static_cast<float>(doc.m_nMapDF1));
    char want[64];
    std::snprintf(want, sizeof want, "p (cor.) < %4.3f", std::min(1.0, fitted * p));
    EXPECT_TRUE(LegendHas(in, want)) << want;
    // The options dialog names the correction rightly.
    COverlayGLMOptionsDlg options;
    bool named = false;
    for (const QLabel* label : options.findChildren<QLabel*>())
        named = named || label->text() == QStringLiteral("NrOfVoxels for Bonferroni correction:");
    EXPECT_TRUE(named);
}

// The same courses as two FMR studies and as two VTC studies: one divisor,
// the number of points, in numpy's z-score (std with ddof 0) of each study.
void ZTransformationDividesAlike()
{
    if (!HaveScientificPython())
        GTEST_SKIP() << "no python3 with numpy";
    stattest::StatTempFolder dir;
    CGyroluxDoc fmr;
    stattest::MakeMsgFmrDocument(fmr, dir);
    gy::MultiStudyGlmRequest fmrReq, vtcReq;
    std::vector<stattest::MsgFmrStudy> studies;
    for (int s = 0; s < 2; ++s) {
        studies.push_back(stattest::WriteMsgFmrStudy(dir, s, 2));
        fmrReq.def.studyFiles.push_back(studies.back().fmr);
        fmrReq.def.designFiles.push_back(studies.back().design);
        stattest::StatTempFolder vtcDir;
        const std::string vtc =
            stattest::WriteStatVtc(vtcDir, 4, 3, 2, studies.back().volumes,
                                   [s](int z, int y, int x, int v) { return stattest::MsgFmrValue(s, z, y, x, v); });
        const std::string name = dir.File("S" + std::to_string(s + 1) + "_vtc.vtc");
        std::filesystem::copy_file(vtc, name);
        vtcReq.def.studyFiles.push_back(name);
        vtcReq.def.designFiles.push_back(studies.back().design);
    }
    for (gy::MultiStudyGlmRequest* r : {&fmrReq, &vtcReq}) {
        r->def.zTransformation = 1;
        r->glmFile = dir.File(r == &fmrReq ? "fmr.glm" : "vtc.glm");
    }
    MessageRecorder messages;
    ASSERT_TRUE(gy::ComputeGLMMultiStudy(fmr, fmrReq)) << messages.LastText();
    CGyroluxDoc vtc;
    vtc.m_strDataType = ".vmr";
    vtc.m_nDimX = vtc.m_nDimY = vtc.m_nDimZ = 256;
    ASSERT_TRUE(gy::ComputeGLMMultiStudy(vtc, vtcReq)) << messages.LastText();
    const int n = fmr.m_GLM.predictors;
    ASSERT_EQ(n, 3);
    ASSERT_EQ(vtc.m_GLM.voxels, 24u);
    std::vector<double> y;
    for (int v = 0; v < 24; ++v)
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < studies[static_cast<std::size_t>(s)].volumes; ++t)
                y.push_back(stattest::MsgFmrValue(s, v / 12, (v % 12) / 4, v % 4, t));
    const auto xPath = gytest::TempPath("tb_z_x"), yPath = gytest::TempPath("tb_z_y"),
               oPath = gytest::TempPath("tb_z_o");
    const Eigen::MatrixXd x = gy::GlmDesignInDouble(fmr.m_GLM).transpose();  // row by row
    gytest::WriteRaw(xPath, std::vector<double>(x.data(), x.data() + x.size()));
    gytest::WriteRaw(yPath, y);
    ASSERT_TRUE(gytest::RunPython(R"PY(
import sys, numpy as np
X = np.fromfile(sys.argv[1]).reshape(-1, 3)
Y = np.fromfile(sys.argv[2]).reshape(-1, X.shape[0])
for a, b in [(0, 30), (30, 66)]:
    seg = Y[:, a:b]
    Y[:, a:b] = (seg - seg.mean(1, keepdims=True)) / seg.std(1, keepdims=True)
np.array([np.linalg.lstsq(X, y, rcond=None)[0] for y in Y]).tofile(sys.argv[3])
)PY",
                                  {xPath.string(), yPath.string(), oPath.string()}));
    const std::vector<double> ref = gytest::ReadRaw<double>(oPath);
    ASSERT_EQ(ref.size(), 24u * 3u);
    for (std::size_t v = 0; v < 24; ++v)
        for (int j = 0; j < n; ++j) {
            const std::size_t at = static_cast<std::size_t>(2 + j) * 24 + v;
            EXPECT_NEAR(fmr.m_pGLMMaps[at], ref[v * 3 + static_cast<std::size_t>(j)], 1e-4) << "FMR voxel " << v;
            EXPECT_NEAR(vtc.m_pGLMMaps[at], ref[v * 3 + static_cast<std::size_t>(j)], 1e-4) << "VTC voxel " << v;
        }
}

// The guide's statistics page says which degrees of freedom, which side and
// which divisor every number it shows uses, and what a GLM file keeps of the
// residual variance.
void GuideSaysDegreesSidesAndDivisors()
{
    std::ifstream in(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/Maps.htm");
    ASSERT_TRUE(in) << "the guide's page of statistical maps";
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    for (char& c : page)
        if (c == '\n')
            c = ' ';
    for (const char* said : {"Welch-Satterthwaite", "t on N1 + N2 - 2 degrees of freedom",
                             "in the status readout is two-sided", "p shown is still two-sided", "less the number of predictors",
                             "each run is prewhitened on its own", "divided by the number of epochs N",
                             "min(N x p, 1)", "divided by its number of points", "(v - 1) x TR",
                             "Loading such a file warns", "min(L x p, 1)", "wraps round",
                             "over the subjects the contrast weighs"})
        EXPECT_NE(page.find(said), std::string::npos) << said;
}

// ---- 10. maps of a group whose studies lie at far apart signal levels ------------------------

// Null studies of one or two block predictors, each around a signal level of
// its own (level0 + step x s) with noise of 10 (AR(1) noise of coefficient
// phi), written as VTC studies and fitted by the multi-study task without
// z-transformation: a group whose fit explains all but a millionth of SST.
struct NullGroup {
    int studies = 0;
    int volumes = 60;
    double level0 = 1000.0, step = 100.0;
    int nx = 8, ny = 8, nz = 8;
    double phi = 0.0;
    bool serialCorrection = false;
    bool twoPredictors = false;
};

const char* const kResidualPrecisionWarning =
    "WARNING: The GLM file keeps each voxel's multiple correlation R in single precision.";

// The second predictor of a two-predictor group: 1 in the last four of every
// ten volumes.
float TenVolumeBlock(int v)
{
    return v % 10 >= 6 ? 1.0f : 0.0f;
}

struct FittedGroup {
    CGyroluxDoc doc;
    std::vector<std::uint16_t> courses;  // voxel after voxel, the studies' parts in order
    std::vector<int> runs;
    std::string glmFile;
};

bool FitNullGroup(const NullGroup& g, const stattest::StatTempFolder& dir, FittedGroup& f, unsigned seed)
{
    const int V = g.nx * g.ny * g.nz, T = g.studies * g.volumes;
    f.courses.assign(static_cast<std::size_t>(V) * T, 0);
    f.runs.assign(static_cast<std::size_t>(g.studies), g.volumes);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 10.0);
    gy::MultiStudyGlmRequest req;
    for (int s = 0; s < g.studies; ++s) {
        std::vector<std::uint16_t> data(static_cast<std::size_t>(V) * g.volumes);
        for (int v = 0; v < V; ++v) {
            double e = noise(rng) / std::sqrt(1.0 - g.phi * g.phi);
            for (int t = 0; t < g.volumes; ++t) {
                if (t > 0)
                    e = g.phi * e + noise(rng);
                const auto value = static_cast<std::uint16_t>(std::lround(g.level0 + g.step * s + e));
                data[static_cast<std::size_t>(v) * g.volumes + t] = value;
                f.courses[static_cast<std::size_t>(v) * T + static_cast<std::size_t>(s) * g.volumes + t] = value;
            }
        }
        gy::VtcHeader h;
        h.volumes = g.volumes;
        h.resolution = 3;
        h.xStart = h.yStart = h.zStart = 60;
        h.xEnd = 60 + 3 * g.nx, h.yEnd = 60 + 3 * g.ny, h.zEnd = 60 + 3 * g.nz;
        const std::string study = dir.File("S" + std::to_string(s + 1) + "_run.vtc");
        std::string message;
        if (!gy::WriteVtc(study, h, data.data(), nullptr, message))
            return false;
        gy::RtcFile rtc;
        rtc.type = gy::RtcType::DesignMatrix;
        rtc.nTimePoints = g.volumes;
        rtc.names = {"A"};
        rtc.curves.assign(1, std::vector<float>(static_cast<std::size_t>(g.volumes)));
        if (g.twoPredictors) {
            rtc.names.push_back("B");
            rtc.curves.emplace_back(static_cast<std::size_t>(g.volumes));
        }
        for (int t = 0; t < g.volumes; ++t) {
            rtc.curves[0][static_cast<std::size_t>(t)] = stattest::SixVolumeBlock(t + 3 * s);
            if (g.twoPredictors)
                rtc.curves[1][static_cast<std::size_t>(t)] = TenVolumeBlock(t + s);
        }
        rtc.nCount = static_cast<int>(rtc.curves.size());
        const std::string design = dir.File("S" + std::to_string(s + 1) + "_design.rtc");
        if (!gy::WriteRtcFile(design, rtc, message))
            return false;
        req.def.studyFiles.push_back(study);
        req.def.designFiles.push_back(design);
    }
    req.serialCorrection = g.serialCorrection;
    req.glmFile = f.glmFile = dir.File("group.glm");
    f.doc.m_strDataType = ".vmr";
    f.doc.m_nDimX = f.doc.m_nDimY = f.doc.m_nDimZ = 256;
    return gy::ComputeGLMMultiStudy(f.doc, req);
}

// The map of the contrast (weights of the first predictors, 0 for the rest)
// from the document's GLM as the fit left it: t, F ("As contribution (ESS)")
// or the two-set relative contribution.
gy::GlmMapResult GroupMap(CGyroluxDoc& doc, const std::vector<int>& weights, bool ess, bool twoSet)
{
    gy::GlmState& glm = doc.m_GLM;
    gy::ClearContrasts(glm.contrasts);
    gy::AddContrast(glm.contrasts, glm.predictors, glm.predictors - glm.studies);
    for (std::size_t i = 0; i < weights.size(); ++i)
        gy::SetContrastValue(glm.contrasts, 0, static_cast<int>(i), weights[i]);
    glm.overlay.contrastAsLinearFunction = !ess;
    glm.overlay.twoSetContribution = twoSet;
    glm.overlay.showSignificance = 0.0f;
    glm.overlay.extremeValuesThreshold = 0.0f;
    glm.overlay.positiveBetas = glm.overlay.negativeBetas = false;
    gy::GlmMapResult map;
    std::string message;
    EXPECT_TRUE(gy::ComputeGlmMapValues(glm, doc.m_pGLMMaps, map, message)) << message;
    return map;
}

// The textbook statistics of every voxel: OLS of the design (with the AR(1)
// refit: rho the lag-1 correlation of the OLS residuals within the runs,
// mapped to its grid slot, each run prewhitened on its own, OLS of the
// prewhitened rows), then, by kind, t of the first predictor, F of the first
// predictor from the residual sums of the nested fits, or the two-set value:
// bin trunc((r + 1) 10) of r = (pr1 - pr2) / (pr1 + pr2) plus pr, the partial
// correlations sqrt(ESS / (SSE + ESS)) of the first predictor, the second and
// both. Per voxel: the statistic, its p (r for the two-set value) and the
// residual degrees of freedom; statsmodels' t_test, f_test and
// compare_f_test say the same at the first voxel of each rho.
const char* const kGroupScript = R"PY(
import sys, numpy as np
from scipy import stats
import statsmodels.api as sm
d, T, n, kind, ar1 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[5], sys.argv[6] == '1'
runs = [int(r) for r in sys.argv[4].split(',')]
X = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(T, n)
Y = np.fromfile(d + '/courses.u16', dtype=np.uint16).astype(np.float64).reshape(-1, T)
ends = np.cumsum(runs); parts = list(zip(ends - runs, ends))
def sse(X, Y):  # residual sum of squares of each column of Y
    return ((Y - X @ np.linalg.lstsq(X, Y, rcond=None)[0]) ** 2).sum(0)
def white(A, rho):  # each run prewhitened on its own
    return np.vstack([A[a + 1:b] - rho * A[a:b - 1] for a, b in parts])
rhos = np.zeros(len(Y))
if ar1:
    grid, acc = [], np.float32(0.05)
    for k in range(19):
        grid.append(float(acc)); acc = np.float32(acc + np.float32(0.05))
    E = Y.T - X @ np.linalg.lstsq(X, Y.T, rcond=None)[0]
    for i in range(len(Y)):
        e = E[:, i]
        r = np.corrcoef(np.concatenate([e[a:b - 1] for a, b in parts]),
                        np.concatenate([e[a + 1:b] for a, b in parts]))[0, 1]
        rhos[i] = grid[min(18, max(0, int(np.trunc(20 * np.float32(r) + 0.5)) - 1))]
out = np.zeros((len(Y), 3))
L = np.zeros(n); L[0] = 1
for rho in np.unique(rhos):
    at = np.flatnonzero(rhos == rho)
    Xf, Yf = (white(X, rho), white(Y[at].T, rho)) if ar1 else (X, Y[at].T)
    df = Xf.shape[0] - n
    full = sse(Xf, Yf)
    if kind == 't':
        b = np.linalg.lstsq(Xf, Yf, rcond=None)[0][0]
        stat = b / np.sqrt(full / df * np.linalg.inv(Xf.T @ Xf)[0, 0])
        p = 2 * stats.t.sf(abs(stat), df)
        check = lambda fit: float(np.squeeze(fit.t_test(L).tvalue))
    elif kind == 'F':
        stat = (sse(Xf[:, 1:], Yf) - full) / (full / df)
        p = stats.f.sf(stat, 1, df)
        check = lambda fit: float(np.squeeze(fit.f_test(L[None, :]).fvalue))
    else:
        def pr(drop):
            reduced = sse(np.delete(Xf, drop, 1), Yf)
            return np.sqrt((reduced - full) / reduced)
        pr1, pr2, pr12 = pr([0]), pr([1]), pr([0, 1])
        p = (pr1 - pr2) / (pr1 + pr2)
        stat = np.clip(np.trunc((p + 1) * 10), 0, 19) + pr12
        def check(fit):
            F, _, q = fit.compare_f_test(sm.OLS(fit.model.endog, np.delete(Xf, [0, 1], 1)).fit())
            return np.trunc((p[0] + 1) * 10).clip(0, 19) + np.sqrt(F * q / (F * q + df))
    fit = sm.OLS(Yf[:, 0], Xf).fit()
    assert abs(check(fit) - stat[0]) < 1e-6 * max(1, abs(stat[0]))
    out[at] = np.column_stack([stat, p, np.full(len(at), df)])
out.ravel().tofile(d + '/out.f64')
)PY";

// The textbook's statistic, p (or r) and degrees of freedom of every voxel
// of the group (kind "t", "F" or "RC").
std::vector<double> GroupReference(const FittedGroup& f, const char* kind)
{
    const gy::GlmState& glm = f.doc.m_GLM;
    std::string runs;
    for (int r : f.runs)
        runs += (runs.empty() ? "" : ",") + std::to_string(r);
    const Eigen::MatrixXd x = gy::GlmDesignInDouble(glm);
    std::vector<float> rows;  // row by row
    for (Eigen::Index i = 0; i < x.rows(); ++i)
        for (Eigen::Index j = 0; j < x.cols(); ++j)
            rows.push_back(static_cast<float>(x(i, j)));
    return stattest::RunReference(kGroupScript, "group", f.courses, rows,
                                  {std::to_string(glm.timePoints), std::to_string(glm.predictors), runs, kind,
                                   glm.serialCorrection ? "1" : "0"});
}

// The document's map of the first predictor (t, F) or of +A -B (RC) against
// the textbook, voxel by voxel within `tolerance` (relative to the statistic,
// at least 1), and (counts) the voxels shown at p < 0.05 and p < 0.001 (t
// and F maps) as many as the textbook's p gives.
void CheckGroupMap(CGyroluxDoc& doc, const std::vector<double>& ref, const char* kind, double tolerance,
                   const std::string& what, bool counts = true)
{
    const bool t = kind[0] == 't', F = kind[0] == 'F';
    const gy::GlmMapResult map = t ? GroupMap(doc, {1}, false, false)
                                   : F ? GroupMap(doc, {1}, true, false) : GroupMap(doc, {1, -1}, true, true);
    const std::size_t V = doc.m_GLM.voxels;
    ASSERT_EQ(ref.size(), 3 * V) << what;
    ASSERT_EQ(map.values.size(), V) << what;
    EXPECT_EQ(t ? map.df1 : map.df2, static_cast<int>(ref[2])) << what;
    double worst = 0.0;
    int shown05 = 0, shown001 = 0, want05 = 0, want001 = 0, binsApart = 0;
    for (std::size_t v = 0; v < V; ++v) {
        const double got = map.values[v], want = ref[3 * v], p = ref[3 * v + 1];
        if (t || F) {
            worst = std::max(worst, std::fabs(got - want) / std::max(1.0, std::fabs(want)));
            const float shownP = t ? PValueFromT(static_cast<float>(got), static_cast<float>(map.df1))
                                   : PValueFromF(static_cast<float>(got), static_cast<float>(map.df1),
                                                 static_cast<float>(map.df2));
            shown05 += shownP < 0.05f;
            shown001 += shownP < 0.001f;
            want05 += p < 0.05;
            want001 += p < 0.001;
        } else if (std::floor(got) != std::floor(want)) {
            // A bin may differ only where r lies on a bin's edge.
            const double edge = (p + 1.0) * 10.0;
            binsApart += std::fabs(edge - std::round(edge)) > 1e-4;
        } else {
            worst = std::max(worst, std::fabs(got - want));
        }
    }
    EXPECT_LT(worst, tolerance) << what << ": the largest difference from the textbook";
    EXPECT_EQ(binsApart, 0) << what << ": voxels whose bin is not the textbook's";
    if ((t || F) && counts) {
        EXPECT_NEAR(shown05, want05, 1.0) << what << ": voxels shown at p < 0.05 (textbook " << want05 << " of " << V << ")";
        EXPECT_NEAR(shown001, want001, 1.0) << what << ": voxels shown at p < 0.001 (textbook " << want001 << " of " << V << ")";
    }
}

// A null group fitted and its map checked (kind as above).
void CheckNullGroup(const NullGroup& g, unsigned seed, const char* kind, const std::string& what)
{
    if (!HaveStatsmodels())
        GTEST_SKIP() << "no python3 with statsmodels";
    stattest::StatTempFolder dir;
    FittedGroup f;
    MessageRecorder messages;
    ASSERT_TRUE(FitNullGroup(g, dir, f, seed)) << messages.LastText();
    const std::vector<double> ref = GroupReference(f, kind);
    CheckGroupMap(f.doc, ref, kind, 1e-4, what);
}

// The F map of one predictor of null studies at levels 1000 + 100 s: 12
// studies over 2000 voxels and 40 studies over 512, against statsmodels'
// f_test; and the same map of the group read from its GLM file, which keeps
// R and SST in single precision: as right as they are, which here is right
// enough to need no warning.
void GroupFMapOfNullStudies()
{
    if (!HaveStatsmodels())
        GTEST_SKIP() << "no python3 with statsmodels";
    const struct {
        const char* what;
        NullGroup g;
    } groups[] = {{"12 studies", {12, 60, 1000.0, 100.0, 10, 10, 20}}, {"40 studies", {40, 60, 1000.0, 100.0, 8, 8, 8}}};
    for (const auto& c : groups) {
        stattest::StatTempFolder dir;
        FittedGroup f;
        MessageRecorder messages;
        ASSERT_TRUE(FitNullGroup(c.g, dir, f, 5u)) << messages.LastText();
        const std::vector<double> ref = GroupReference(f, "F");
        CheckGroupMap(f.doc, ref, "F", 1e-4, c.what);
        CGyroluxDoc read;
        read.m_strDataType = ".vmr";
        read.m_nDimX = read.m_nDimY = read.m_nDimZ = 256;
        ASSERT_TRUE(gy::ReadGLMFile(read, f.glmFile)) << messages.LastText();
        EXPECT_FALSE(messages.Has(kResidualPrecisionWarning)) << messages.LastText();
        CheckGroupMap(read, ref, "F", 1e-2, std::string(c.what) + " read from the GLM file");
    }
}

// The same F map of 40 studies with AR(1) noise after the AR(1) refit,
// against the prewhitened fit.
void GroupFMapAfterAr1Refit()
{
    NullGroup g;
    g.studies = 40;
    g.phi = 0.3;
    g.serialCorrection = true;
    CheckNullGroup(g, 9u, "F", "40 studies, AR(1) refit");
}

// The two-set map (+1 on predictor A, -1 on B) of 40 null studies: the bin of
// the sets' partial correlations and the partial correlation of both.
void GroupTwoSetMapOfNullStudies()
{
    NullGroup g;
    g.studies = 40;
    g.twoPredictors = true;
    CheckNullGroup(g, 13u, "RC", "40 studies, two sets");
}

// The t map of 25 null studies at levels 1000 + 2400 s, against statsmodels'
// t_test: the model explains all but about a 3e-7 of SST. Read from its GLM
// file, whose R in single precision no longer fixes the residual variance,
// the map is as uncertain as the reading warns.
void GroupTMapAtFarApartLevels()
{
    if (!HaveStatsmodels())
        GTEST_SKIP() << "no python3 with statsmodels";
    NullGroup g;
    g.studies = 25;
    g.step = 2400.0;
    g.nx = g.ny = 10;
    g.nz = 20;
    stattest::StatTempFolder dir;
    FittedGroup f;
    MessageRecorder messages;
    ASSERT_TRUE(FitNullGroup(g, dir, f, 17u)) << messages.LastText();
    const std::vector<double> ref = GroupReference(f, "t");
    CheckGroupMap(f.doc, ref, "t", 1e-4, "25 studies at 1000 + 2400 s");
    CGyroluxDoc read;
    read.m_strDataType = ".vmr";
    read.m_nDimX = read.m_nDimY = read.m_nDimZ = 256;
    ASSERT_TRUE(gy::ReadGLMFile(read, f.glmFile)) << messages.LastText();
    EXPECT_TRUE(messages.Has(std::string(kResidualPrecisionWarning) + " In 2000 of its 2000 fitted voxels"))
        << messages.LastText();
    const gy::GlmResidualPrecision precision =
        gy::GlmStackResidualPrecision(read.m_GLM, read.m_pGLMMaps, gy::kGlmResidualTolerance);
    EXPECT_GT(precision.worst, 0.1);
    // t goes with the inverse square root of the residual variance.
    CheckGroupMap(read, ref, "t", precision.worst / 2.0, "25 studies read from the GLM file", false);
}

// The single-study fit of null courses at a level of 30000 (noise 2) with
// blocks A and B beside the constant: the F of A (B stays in the model) and
// the t of A, against statsmodels.
void SingleStudyMapsAtAHighSignalLevel()
{
    if (!HaveStatsmodels())
        GTEST_SKIP() << "no python3 with statsmodels";
    stattest::StatTempFolder dir;
    FittedGroup f;
    const auto value = [](int z, int y, int x, int v) {
        std::mt19937 rng(static_cast<unsigned>(((z * 31 + y) * 37 + x) * 1000 + v));
        std::normal_distribution<double> noise(0.0, 2.0);
        return static_cast<std::uint16_t>(std::lround(30000.0 + noise(rng)));
    };
    ASSERT_TRUE(stattest::MakeStatVtc(f.doc, dir, 10, 10, 10, stattest::kPlantVolumes, value, false, &f.courses));
    stattest::SetShiftedBlockDesign(f.doc, {0, 3}, {"A", "B"});
    MessageRecorder messages;
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(f.doc)) << messages.LastText();
    f.runs = {stattest::kPlantVolumes};
    for (const char* kind : {"F", "t"})
        CheckGroupMap(f.doc, GroupReference(f, kind), kind, 1e-4, std::string("single study, ") + kind);
}

// A region's course over 40 studies at levels 1000 + 1500 s (noise 0.5, an
// average of many voxels), blocks A and B and the studies' constants: the
// region GLM's residual sum of squares, t of A, the F tests of A and of A
// with B against the models without them, and of the model beyond the
// confounds, before and after the AR(1) correction, against statsmodels (the
// corrected fit: each run prewhitened on its own with the lag-1 correlation
// of the residuals within the runs).
const char* const kRoiGroupScript = R"PY(
import sys, numpy as np
import statsmodels.api as sm
d, T, p, S = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
runs = [T // S] * S
data = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64)
X, y = data[:T * p].reshape(T, p), data[T * p:]
ends = np.cumsum(runs); parts = list(zip(ends - runs, ends))
def stats_of(X, y):
    fit = sm.OLS(y, X).fit()
    conf = sm.OLS(y, X[:, 2:]).fit()
    return fit, [fit.ssr, float(np.squeeze(fit.t_test(np.eye(p)[0]).tvalue)),
                 float(np.squeeze(fit.f_test(np.eye(p)[:1]).fvalue)), float(np.squeeze(fit.f_test(np.eye(p)[:2]).fvalue)),
                 fit.compare_f_test(conf)[0]]
fit, out = stats_of(X, y)
e = fit.resid
rho = float(np.float32(np.corrcoef(np.concatenate([e[a:b - 1] for a, b in parts]),
                                   np.concatenate([e[a + 1:b] for a, b in parts]))[0, 1]))
white = lambda A: np.concatenate([A[a + 1:b] - rho * A[a:b - 1] for a, b in parts])
out += stats_of(white(X), white(y))[1]
np.array(out).tofile(d + '/out.f64')
)PY";

void RoiGlmAtFarApartLevels()
{
    if (!HaveStatsmodels())
        GTEST_SKIP() << "no python3 with statsmodels";
    constexpr int S = 40, Ts = 60, T = S * Ts, p = S + 2;
    gy::RoiGlmProblem problem;
    problem.x = Eigen::MatrixXd::Zero(T, p);
    problem.y.resize(T);
    problem.studies = S;
    problem.studyTimePoints.assign(S, Ts);
    std::mt19937 rng(21u);
    std::normal_distribution<double> noise(0.0, 0.5);
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < Ts; ++t) {
            const int row = s * Ts + t;
            problem.x(row, 0) = stattest::SixVolumeBlock(t + 3 * s);
            problem.x(row, 1) = TenVolumeBlock(t + s);
            problem.x(row, 2 + s) = 1.0;
            // Values a float holds, as the reference reads them.
            problem.y[row] = static_cast<float>(1000.0 + 1500.0 * s + noise(rng));
        }
    // A alone, A with B.
    gy::AddContrast(problem.contrasts, p, p - S);
    gy::AddContrast(problem.contrasts, p, p - S);
    gy::SetContrastValue(problem.contrasts, 0, 0, 1);
    gy::SetContrastValue(problem.contrasts, 1, 0, 1);
    gy::SetContrastValue(problem.contrasts, 1, 1, 1);
    gy::RoiGlmResult r;
    std::string message;
    ASSERT_TRUE(gy::FitRoiGlm(problem, r, message)) << message;
    std::vector<float> data;
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < p; ++j)
            data.push_back(static_cast<float>(problem.x(t, j)));
    for (int t = 0; t < T; ++t)
        data.push_back(static_cast<float>(problem.y[t]));
    const std::vector<double> ref = stattest::RunReference(kRoiGroupScript, "roi_group", {}, data,
                                                           {std::to_string(T), std::to_string(p), std::to_string(S)});
    ASSERT_EQ(ref.size(), 10u);
    const struct {
        const char* what;
        const gy::RoiGlmStatistics& s;
        const double* want;
    } fits[] = {{"plain", r.plain, ref.data()}, {"AR(1) corrected", r.corrected, ref.data() + 5}};
    for (const auto& f : fits) {
        ASSERT_EQ(f.s.contributions.size(), 2u);
        const double got[] = {f.s.ssRes, f.s.t[0], f.s.contributions[0].f, f.s.contributions[1].f, f.s.beyond.f};
        const char* names[] = {"SSres", "t of A", "F of A", "F of A and B", "F beyond the confounds"};
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(stattest::NearStat(got[k], f.want[k], 1e-6, 1e-6))
                << f.what << ", " << names[k] << ": " << got[k] << " against " << f.want[k];
    }
}

// ---- 11. the random-effects conjunction ----------------------------------------------------------

// G subjects with a run each ("S<k>_run"), block predictors A and B separated
// by subject, and voxels whose subject betas are drawn at the second level:
// A around `effectA`, B around 0 (no effect), each with a spread of 8 between
// subjects, over noise of 10 and a level of each run; fitted as the
// multi-study fit does.
struct SubjectGroupFit {
    gy::GlmDesignMatrix x;
    std::vector<std::uint16_t> courses;  // voxel after voxel, T values
    std::vector<float> stack;
    gy::GlmState glm;
};

SubjectGroupFit FitSubjectGroup(int subjects, int voxels, double effectA, unsigned seed)
{
    constexpr int kRun = 40;
    SubjectGroupFit f;
    std::vector<gy::RtcFile> rtcs;
    std::vector<std::string> files;
    std::vector<int> runs;
    for (int s = 0; s < subjects; ++s) {
        gy::RtcFile r;
        r.nTimePoints = kRun;
        r.names = {"A", "B"};
        r.curves.assign(2, std::vector<float>(kRun, 0.0f));
        for (int t = 0; t < kRun; ++t) {
            r.curves[0][static_cast<std::size_t>(t)] = t % 20 >= 4 && t % 20 < 10 ? 1.0f : 0.0f;
            r.curves[1][static_cast<std::size_t>(t)] = t % 20 >= 12 && t % 20 < 18 ? 1.0f : 0.0f;
        }
        rtcs.push_back(r);
        files.push_back("S" + std::to_string(s + 1) + "_run");
        runs.push_back(kRun);
    }
    gy::MultiStudyDesign design;
    std::string message;
    EXPECT_TRUE(gy::BuildMultiStudyDesignMatrix(2, files, runs, rtcs, design, message)) << message;
    f.x = design.x;
    const int T = f.x.rows, n = f.x.cols;
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 10.0), spread(0.0, 8.0);
    for (int v = 0; v < voxels; ++v)
        for (int s = 0; s < subjects; ++s) {
            const double a = effectA + spread(rng), b = spread(rng);
            for (int t = 0; t < kRun; ++t) {
                const std::size_t at = static_cast<std::size_t>(t);
                const double value = 1000.0 + 20.0 * s + a * rtcs[0].curves[0][at] + b * rtcs[0].curves[1][at] + noise(rng);
                f.courses.push_back(static_cast<std::uint16_t>(std::lround(value)));
            }
        }
    gy::MultiStudyFitModel model;
    EXPECT_TRUE(gy::MakeMultiStudyFitModel(f.x, runs, model).ok);
    gy::MultiStudyFitSettings settings;
    settings.studyTimePoints = runs;
    settings.threshold = 100.0f;
    f.stack.assign(static_cast<std::size_t>(2 * n + 3) * static_cast<std::size_t>(voxels), 0.0f);
    gy::FitMultiStudyCourses(model, nullptr, settings, gy::MultiStudyCourses::Interleaved(f.courses.data(), runs),
                             static_cast<std::size_t>(voxels), nullptr,
                             {f.stack.data(), static_cast<std::size_t>(voxels), nullptr, nullptr}, 0);
    gy::GlmState& glm = f.glm;
    glm.predictors = n;
    glm.studies = subjects;
    glm.timePoints = T;
    glm.studyTimePoints.assign(runs.begin(), runs.end());
    glm.designBlocks = f.x.blocks;
    const Eigen::MatrixXd inverse = model.Inverse();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            glm.inverse.push_back(static_cast<float>(inverse(i, j)));
    glm.voxels = static_cast<std::size_t>(voxels);
    glm.predictorNames = gy::MultiStudyPredictorNames(design, 2, n, subjects);
    glm.overlay.positiveBetas = glm.overlay.negativeBetas = false;
    glm.overlay.randomEffects = true;
    return f;
}

// The reference: the betas by least squares, each contrast's one-sample t
// over the subjects (scipy), the conjunction the t of smaller absolute value
// (A on a tie) on G - 1 degrees of freedom, and its two-sided p.
const char* const kRfxConjunctionScript = R"PY(
import sys, numpy as np
from scipy import stats
d, T, n, G = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
X = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(T, n)
Y = np.fromfile(d + '/courses.u16', dtype=np.uint16).astype(np.float64).reshape(-1, T).T
B = np.linalg.lstsq(X, Y, rcond=None)[0]
tA = stats.ttest_1samp(B[0:2 * G:2], 0.0, axis=0).statistic
tB = stats.ttest_1samp(B[1:2 * G:2], 0.0, axis=0).statistic
t = np.where(np.abs(tB) < np.abs(tA), tB, tA)
p = 2 * stats.t.sf(np.abs(t), G - 1)
np.concatenate([t, p]).tofile(d + '/out.f64')
)PY";

void RandomEffectsConjunctionIsTheSmallestT()
{
    constexpr int kVoxels = 2000;
    for (const int G : {6, 12}) {
        SubjectGroupFit f = FitSubjectGroup(G, kVoxels, 15.0, 100u + static_cast<unsigned>(G));
        const int n = f.glm.predictors;
        gy::AddContrast(f.glm.contrasts, n, n - G);
        gy::AddContrast(f.glm.contrasts, n, n - G);
        for (int s = 0; s < G; ++s) {
            gy::SetContrastValue(f.glm.contrasts, 0, 2 * s, 1);      // A, which has an effect
            gy::SetContrastValue(f.glm.contrasts, 1, 2 * s + 1, 1);  // B, which has none
        }
        f.glm.overlay.conjunction = true;
        const std::vector<double> ref = stattest::RunReference(
            kRfxConjunctionScript, "rfx_conj", f.courses, f.x.Dense().values,
            {std::to_string(f.x.rows), std::to_string(n), std::to_string(G)});
        if (ref.empty())
            GTEST_SKIP() << "no python3 with scipy";
        ASSERT_EQ(ref.size(), 2u * kVoxels);
        gy::GlmMapResult map;
        std::string message;
        ASSERT_TRUE(gy::ComputeGlmMapValues(f.glm, f.stack.data(), map, message)) << message;
        EXPECT_EQ(map.randomEffectsDF, G - 1);
        double worst = 0.0;
        int shown = 0, expected = 0;
        for (std::size_t v = 0; v < kVoxels; ++v) {
            worst = std::max(worst, std::fabs(map.values[v] - ref[v]) / std::max(1.0, std::fabs(ref[v])));
            shown += PValueFromT(map.values[v], static_cast<float>(map.randomEffectsDF)) < 0.05f;
            expected += ref[kVoxels + v] < 0.05;
        }
        EXPECT_LT(worst, 1e-3) << G << " subjects: the largest difference from the smaller one-sample t";
        // B has no effect: the conjunction's false positives at p < 0.05 are
        // the textbook's, at most the nominal rate.
        EXPECT_NEAR(shown, expected, 2) << G << " subjects: voxels at p < 0.05 of " << kVoxels;
        EXPECT_LE(expected, kVoxels * 6 / 100) << G << " subjects";
    }
}

// ---- 12. the p of the best of several lags ---------------------------------------------------

// Null courses (noise around 1000) of an FMR project, correlated with a block
// reference at every circular lag 0 .. L - 1 (the value at j is the one at
// j - L, wrapping over the run); the best positive r, its two-sided p and
// that p Bonferroni-corrected for the L lags, min(L x p, 1).
constexpr int kLagSlices = 4, kLagRows = 30, kLagColumns = 50, kLagVolumes = 60;

std::uint16_t LagNullValue(int s, int y, int x, int v)
{
    std::mt19937 rng(static_cast<unsigned>(((s * 97 + y) * 101 + x) * 64 + v));
    std::normal_distribution<double> noise(0.0, 20.0);
    return static_cast<std::uint16_t>(std::lround(1000.0 + noise(rng)));
}

float LagReference(int t) { return (t / 6) % 2 ? 1.0f : 0.0f; }

const char* const kLagScript = R"PY(
import sys, numpy as np
from scipy import stats
d, L, N = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
Y = np.fromfile(d + '/courses.u16', dtype=np.uint16).astype(np.float64).reshape(-1, N)
ref = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64)
Yc = Y - Y.mean(1, keepdims=True)
Yc /= np.linalg.norm(Yc, axis=1, keepdims=True)
r = np.empty((Y.shape[0], L))
for lag in range(L):
    x = np.roll(ref, lag)
    x = (x - x.mean()) / np.linalg.norm(x - x.mean())
    r[:, lag] = Yc @ x
best = r.max(1)
df = N - 2
p = 2 * stats.t.sf(np.abs(best) * np.sqrt(df / (1 - best ** 2)), df)
for i in range(5):
    assert abs(stats.pearsonr(Y[i], np.roll(ref, int(np.argmax(r[i]))))[1] - p[i]) < 1e-9
pc = np.minimum(1.0, L * p)
out = np.where(best > 0, pc, np.nan)
np.concatenate([out, [(out < 0.05).sum(), ((best > 0) & (p < 0.05)).sum()]]).tofile(d + '/out.f64')
)PY";

void LagSearchPIsCorrectedForTheLags()
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, kLagSlices, kLagRows, kLagColumns, kLagVolumes, LagNullValue));
    const std::vector<std::uint16_t> courses =
        stattest::StatFmrCourses(kLagSlices, kLagRows, kLagColumns, kLagVolumes, LagNullValue);
    const std::size_t P = courses.size() / kLagVolumes;
    std::vector<float> reference(kLagVolumes);
    for (int t = 0; t < kLagVolumes; ++t)
        reference[static_cast<std::size_t>(t)] = LagReference(t);
    for (const int L : {3, 6, 10}) {
        const std::vector<double> ref = stattest::RunReference(kLagScript, "lag_p", courses, reference,
                                                               {std::to_string(L), std::to_string(kLagVolumes)});
        if (ref.empty())
            GTEST_SKIP() << "no python3 with scipy";
        ASSERT_EQ(ref.size(), P + 2);
        LinearCorrelationValues values;
        values.bLagSearch = 1;
        values.nLags = L;
        values.nIntensityThreshold = 100;
        values.reference = gy::ReferenceOfValues(reference);
        MessageRecorder messages;
        ASSERT_TRUE(RunCorrelationMaps(doc, values)) << messages.LastText();
        // The p the region reports and scripts read for every pixel.
        int shown = 0;
        double worst = 0.0;
        for (std::size_t p = 0; p < P; ++p) {
            const int slice = static_cast<int>(p / (kLagRows * kLagColumns));
            const int pixel = static_cast<int>(p % (kLagRows * kLagColumns));
            float value = 0.0f, pv = 0.0f;
            ASSERT_TRUE(GetMapValueAtPixel(doc, pixel % kLagColumns, pixel / kLagColumns, slice, &value, &pv));
            if (std::isnan(ref[p]))
                continue;  // no positive correlation at any lag: no value
            shown += pv < 0.05f;
            worst = std::max(worst, std::fabs(pv - ref[p]));
        }
        EXPECT_LT(worst, 1e-3) << L << " lags: the largest difference from the Bonferroni-corrected p";
        EXPECT_NEAR(shown, ref[P], 2.0) << L << " lags: pixels at p < 0.05 of " << P << " (uncorrected: " << ref[P + 1]
                                        << ")";
        // On the positive side at most the rate of one lag: 2.5 %.
        EXPECT_LE(ref[P], 0.025 * static_cast<double>(P)) << L << " lags";
    }
}

// ---- the table ---------------------------------------------------------------------------

struct TextbookRow {
    const char* name;
    void (*check)();
};

const TextbookRow kTextbookRows[] = {
    {"TTestMapPIsWelchs", WelchPOfTheTTestMap},
    {"AverageOnsetIsTimeZeroAtEveryResolution", AverageOnsetAtEveryResolution},
    {"AverageErrorBarsDivideByTheEpochsAndSaySo", AverageErrorBarsDivideByTheEpochs},
    {"SignedPredictorConvolvesAsNpConvolve", SignedPredictorConvolution},
    {"Ar1CorrectedDegreesOfFreedomOfOneRun", Ar1CorrectedDegreesOfOneRun},
    {"DependentPredictorsAreRefused", DependentPredictorsAreRefused},
    {"Ar1RefitPrewhitensEachRunOnItsOwn", Ar1RefitOfRunsPrewhitensEachRun},
    {"TypedContrastWeightsAreKeptOrRefused", TypedContrastWeightsAreKeptOrRefused},
    {"PBelowSinglePrecisionIsShownAsItsBound", TinyPIsShownAsItsBound},
    {"BonferroniCountOfAVolumeMap", BonferroniCountOfAVolumeMap},
    {"ZTransformationDividesFmrAndVtcAlike", ZTransformationDividesAlike},
    {"GuideSaysDegreesSidesAndDivisors", GuideSaysDegreesSidesAndDivisors},
    {"GroupFMapOfNullStudiesIsStatsmodelsFTest", GroupFMapOfNullStudies},
    {"GroupFMapAfterAr1RefitIsThePrewhitenedFTest", GroupFMapAfterAr1Refit},
    {"GroupTwoSetMapIsTheSetsPartialCorrelations", GroupTwoSetMapOfNullStudies},
    {"GroupTMapAtFarApartLevelsIsStatsmodelsTTest", GroupTMapAtFarApartLevels},
    {"SingleStudyMapsAtAHighSignalLevelAreStatsmodels", SingleStudyMapsAtAHighSignalLevel},
    {"RoiGlmOfStudiesAtFarApartLevelsIsStatsmodels", RoiGlmAtFarApartLevels},
    {"RandomEffectsConjunctionIsTheSmallestT", RandomEffectsConjunctionIsTheSmallestT},
    {"LagSearchPIsCorrectedForTheLags", LagSearchPIsCorrectedForTheLags},
};

void PrintTo(const TextbookRow& row, std::ostream* os)
{
    *os << row.name;
}

class TextbookStatistics : public testing::TestWithParam<TextbookRow> {};

TEST_P(TextbookStatistics, EqualsTheReference)
{
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Rows, TextbookStatistics, testing::ValuesIn(kTextbookRows),
                         [](const testing::TestParamInfo<TextbookRow>& info) { return std::string(info.param.name); });

}  // namespace
