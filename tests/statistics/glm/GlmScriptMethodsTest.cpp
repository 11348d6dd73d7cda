// The GLM as scripts drive it: the design built from the stimulation
// protocol (box-car and response checked against scipy's gamma density), its
// fit checked against numpy's least squares, the volume document's own
// time-point count, millisecond protocols, refusals that keep the previous
// GLM, and the contrast methods.
#include "statistics/glm/GlmScriptMethods.h"

#include "StatisticsDocFixture.h"
#include "StatisticsTestSupport.h"
#include "document/DocumentGlobals.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

constexpr int kGsmVolumes = 80;
constexpr int kGsmNx = 6, kGsmNy = 5, kGsmNz = 4;

// Rest, then Task at volumes 11-20 and 41-50, then Other at 25-32 and 79-90
// (past the end of the run).
void GsmProtocol(CGyroluxDoc& doc)
{
    doc.ClearProtocol();
    doc.m_nProtocolResolution = 1;
    doc.AddProtocolCondition("Rest");
    const int task = doc.AddProtocolCondition("Task");
    doc.AddProtocolInterval(task, 11, 20);
    doc.AddProtocolInterval(task, 41, 50);
    const int other = doc.AddProtocolCondition("Other");
    doc.AddProtocolInterval(other, 25, 32);
    doc.AddProtocolInterval(other, 79, 90);
}

stattest::StatCourseValue GsmCourses()
{
    return [](int z, int y, int x, int v) {
        std::mt19937 rng(static_cast<unsigned>(((z * 31 + y) * 37 + x) * 1000 + v));
        std::normal_distribution<double> noise(0.0, 8.0);
        const bool task = (v >= 12 && v < 24) || (v >= 42 && v < 54);
        return static_cast<std::uint16_t>(1000.0 + noise(rng) + (x < 3 && task ? 25.0 * (y + 1) : 0.0));
    };
}

// The volume document with its VTC; the FMR volume count is left at a value
// of its own, which the predictors must not follow.
void GsmVolume(CGyroluxDoc& doc, const stattest::StatTempFolder& dir, std::vector<std::uint16_t>* data = nullptr)
{
    ASSERT_TRUE(stattest::MakeStatVtc(doc, dir, kGsmNx, kGsmNy, kGsmNz, kGsmVolumes, GsmCourses(), true, data));
    doc.m_nVolumes = 30;
    doc.m_fTR = 2000.0f;
    GsmProtocol(doc);
}

// The reference: scipy's gamma density of shape 3 (scale tau, delayed by
// delta, both in samples) over 23 samples, normalised; box-cars of the
// volume intervals; np.convolve cut to the run; the constant last; lstsq.
// Writes the design (columns one after the other) and then the betas of
// every voxel.
const char* const kGsmReference = R"(
import sys, numpy as np
from scipy.stats import gamma
d = sys.argv[1]
T, voxels = int(sys.argv[2]), int(sys.argv[3])
tr, delta, tau = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
y = np.fromfile(d + '/courses.u16', dtype=np.uint16).astype(np.float64).reshape(voxels, T)
dt = tr
ds, ts = delta * 1000.0 / dt, tau * 1000.0 / dt
j = np.arange(2 * int(6.0 * 1.8 + 0.5) + 1, dtype=np.float64)
k = np.where(j >= ds, gamma.pdf(j - ds, a=3, scale=ts), 0.0)
k /= k.sum()
def box(intervals):
    b = np.zeros(T)
    for s, e in intervals:
        b[max(s, 1) - 1:min(e, T)] = 1.0
    return b
cols = [np.convolve(box([(11, 20), (41, 50)]), k)[:T], np.convolve(box([(25, 32), (79, 90)]), k)[:T], np.ones(T)]
X = np.stack(cols, axis=1)
beta = np.linalg.lstsq(X, y.T, rcond=None)[0].T
np.concatenate([X.T.ravel(), beta.ravel()]).astype(np.float64).tofile(d + '/out.f64')
)";

} // namespace

TEST(GlmScriptMethods, ProtocolDesignAndBetasEqualScipyAndNumpy)
{
    // Why: the design must be the box-car convolved with the gamma response
    // over the VTC's volumes (not the FMR count), and the fit the least
    // squares solution of it.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    std::vector<std::uint16_t> data;
    GsmVolume(doc, dir, &data);
    MessageRecorder rec;
    std::string message;
    ASSERT_TRUE(gy::RunGLMFromProtocol(doc, message)) << message;
    EXPECT_EQ(rec.Count(), 0u);
    const gy::GlmDesignState& d = doc.m_GLMDesign;
    ASSERT_EQ(d.designPredictors, 2);
    ASSERT_EQ(d.designTimePoints, kGsmVolumes);
    EXPECT_EQ(std::vector<std::string>(d.designNames.begin(), d.designNames.begin() + 2),
              (std::vector<std::string>{"Task", "Other"}));
    const int voxels = kGsmNx * kGsmNy * kGsmNz;
    const std::vector<double> ref = stattest::RunReference(
        kGsmReference, "gsm", data, {},
        {std::to_string(kGsmVolumes), std::to_string(voxels), "2000", std::to_string(g_fHRFDelta),
         std::to_string(g_fHRFTau)});
    if (ref.empty())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(3 * kGsmVolumes + 3 * voxels));
    for (int p = 0; p < 2; ++p)
        for (int t = 0; t < kGsmVolumes; ++t)
            EXPECT_NEAR(d.designValues[static_cast<std::size_t>(p * kGsmVolumes + t)], ref[static_cast<std::size_t>(p * kGsmVolumes + t)],
                        1e-6)
                << p << " " << t;
    ASSERT_EQ(doc.m_GLM.predictors, 3);
    ASSERT_EQ(doc.m_GLM.voxels, static_cast<std::size_t>(voxels));
    const std::size_t S = doc.m_GLM.voxels;
    for (int v = 0; v < voxels; ++v)
        for (int b = 0; b < 3; ++b) {
            const double expected = ref[static_cast<std::size_t>(3 * kGsmVolumes + v * 3 + b)];
            const double got = doc.m_pGLMMaps[(2 + static_cast<std::size_t>(b)) * S + static_cast<std::size_t>(v)];
            EXPECT_TRUE(stattest::NearStat(got, expected, 1e-5, 1e-4)) << "voxel " << v << " beta " << b << ": " << got
                                                                          << " vs " << expected;
        }
}

TEST(GlmScriptMethods, BoxcarFollowsTheIntervalsFromVolumeOne)
{
    // The Task block of volumes 11-20 sets time points 10-19; an interval
    // from 0 counts from volume 1; nothing past the run.
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    doc.m_nVolumes = 100;
    doc.AddProtocolCondition("Rest");
    const int task = doc.AddProtocolCondition("Task");
    doc.AddProtocolInterval(task, 11, 20);
    doc.AddProtocolInterval(task, 0, 2);
    doc.AddProtocolInterval(task, 99, 140);
    const std::vector<float> box = gy::BuildConditionBoxcar(doc, task, 100);
    ASSERT_EQ(box.size(), 100u);
    for (int t = 0; t < 100; ++t)
        EXPECT_EQ(box[static_cast<std::size_t>(t)], (t >= 10 && t <= 19) || t <= 1 || t >= 98 ? 1.0f : 0.0f) << t;
    doc.m_nProtocolResolution = 2;
    const std::vector<float> none = gy::BuildConditionBoxcar(doc, task, 100);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0.0f; }));
}

TEST(GlmScriptMethods, MillisecondProtocolGivesTheResponseNotZeros)
{
    // Why: a protocol in milliseconds must not make a design of zeros that
    // is fitted as if it were a GLM of the protocol.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    GsmVolume(doc, dir);
    doc.ConvertProtocolToMsec();
    ASSERT_EQ(doc.m_nProtocolResolution, 2);
    MessageRecorder rec;
    std::string message;
    ASSERT_TRUE(gy::RunGLMFromProtocol(doc, message)) << message;
    const gy::GlmDesignState& d = doc.m_GLMDesign;
    ASSERT_EQ(d.designPredictors, 2);
    // Task is on from 20,000 ms: the response rises after it and peaks
    // inside the block.
    const float* task = d.designValues.data();
    EXPECT_EQ(task[5], 0.0f);
    EXPECT_GT(task[14], 0.5f);
    EXPECT_LT(task[14], 1.01f);
    EXPECT_EQ(doc.m_GLM.predictors, 3);
}

TEST(GlmScriptMethods, RefusalsKeepThePreviousGlm)
{
    struct Case {
        const char* what;
        std::function<void(CGyroluxDoc&)> change;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"no protocol", [](CGyroluxDoc& d) { d.ClearProtocol(); },
         "ERROR: Unable to run GLM from protocol, no protocol linked!"},
        {"no time courses", [](CGyroluxDoc& d) { d.m_strDataType = ".amr"; },
         "ERROR: Unable to run GLM, no time course data to process!"},
        {"conditions outside the run",
         [](CGyroluxDoc& d) {
             d.ClearProtocol();
             d.AddProtocolCondition("Rest");
             d.AddProtocolInterval(d.AddProtocolCondition("Late"), 200, 210);
         },
         "ERROR: Unable to run GLM from protocol, no condition after the first one has an interval inside the time "
         "course!"},
    };
    for (const Case& c : cases) {
        stattest::StatTempFolder dir;
        CGyroluxDoc doc;
        GsmVolume(doc, dir);
        std::string message;
        ASSERT_TRUE(gy::RunGLMFromProtocol(doc, message)) << message;
        const float* maps = doc.m_pGLMMaps;
        const std::vector<float> design = doc.m_GLMDesign.designValues;
        c.change(doc);
        MessageRecorder rec;
        EXPECT_FALSE(gy::RunGLMFromProtocol(doc, message)) << c.what;
        EXPECT_EQ(message, c.text) << c.what;
        ASSERT_EQ(rec.Count(), 1u) << c.what;
        EXPECT_EQ(rec.Entries()[0].text, c.text) << c.what;
        EXPECT_EQ(doc.m_pGLMMaps, maps) << c.what;
        EXPECT_EQ(doc.m_GLMDesign.designValues, design) << c.what;
        doc.m_strDataType = ".vmr";
    }
}

TEST(GlmScriptMethods, ContrastMethodsSetWeightsOfTheCurrentGlm)
{
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    gy::GlmState& glm = doc.m_GLM;
    glm.predictors = 5;
    glm.studies = 1;
    glm.predictorNames = {"A", "B", "C", "D", "Constant"};
    const auto weights = [&] {
        return std::vector<int>(glm.contrasts.values.begin(), glm.contrasts.values.begin() + 5);
    };

    gy::SelectAllPredictors(doc);
    EXPECT_EQ(weights(), (std::vector<int>{1, 1, 1, 1, 0}));
    EXPECT_EQ(glm.contrasts.nContrasts, 1);
    EXPECT_EQ(glm.contrasts.nValues, 5);
    EXPECT_EQ(glm.contrasts.current, 0);
    EXPECT_EQ(glm.contrasts.names[0], "  1  1  1  1");

    gy::ClearContrast(doc);
    EXPECT_EQ(weights(), (std::vector<int>(5, 0)));
    gy::SelectPredictorInSet(doc, 0, 1);     // 0 or less: the first
    gy::SelectPredictorInSet(doc, -4, 1);
    gy::SelectPredictorInSet(doc, 99, -1);   // beyond: the last
    gy::SelectPredictorInSet(doc, 3, -1);
    EXPECT_EQ(weights(), (std::vector<int>{1, 0, -1, 0, -1}));
    EXPECT_EQ(glm.contrasts.names[0], "  1  0 -1  0");

    std::string message;
    EXPECT_TRUE(gy::SetContrastValue(doc, "B", 2, message));
    EXPECT_EQ(weights()[1], 2);
    MessageRecorder rec;
    EXPECT_FALSE(gy::SetContrastValue(doc, "b", 3, message));
    EXPECT_EQ(message, "ERROR in \"SetContrastValue\": Unknown predictor name! Define predictor first using "
                       "\"AddPredictor\" command.");
    EXPECT_EQ(rec.Count(), 1u);
    EXPECT_EQ(weights(), (std::vector<int>{1, 2, -1, 0, -1}));

    gy::EnableTwoSetPredictors(doc, true);
    EXPECT_TRUE(glm.overlay.twoSetContribution);
    gy::EnableTwoSetPredictors(doc, false);
    EXPECT_FALSE(glm.overlay.twoSetContribution);

    // Other kinds change nothing.
    doc.m_strDataType = ".amr";
    gy::SelectAllPredictors(doc);
    gy::EnableTwoSetPredictors(doc, true);
    EXPECT_EQ(weights(), (std::vector<int>{1, 2, -1, 0, -1}));
    EXPECT_FALSE(glm.overlay.twoSetContribution);
}

TEST(GlmScriptMethods, AnEmptyDesignIsNotFitted)
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    GsmVolume(doc, dir);
    doc.m_GLMDesign.designPredictors = 1;
    doc.m_GLMDesign.designTimePoints = kGsmVolumes;
    doc.m_GLMDesign.designValues.assign(kGsmVolumes, 0.0f);
    MessageRecorder rec;
    std::string message;
    EXPECT_FALSE(gy::ComputeSingleStudyGLM(doc, message));
    EXPECT_NE(message.find("holds no predictor values"), std::string::npos) << message;
    EXPECT_EQ(doc.m_pGLMMaps, nullptr);
}
