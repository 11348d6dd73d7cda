// The design matrix built by scripts: predictors over the document's time
// points with their clipping, values from protocol conditions in volumes and
// milliseconds, the response convolution against numpy, and the .rtc file
// round trip with a table of files that are refused.
#include "statistics/designs/DesignScriptMethods.h"

#include "StatisticsDocFixture.h"
#include "StatisticsTestSupport.h"
#include "document/DocumentGlobals.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// An FMR document of n volumes (no files: the design needs only its counts).
void DsmtFmr(CGyroluxDoc& doc, int volumes = 100)
{
    // The volume count becomes the design's number of time points, and the TR is in milliseconds.
    doc.m_strDataType = ".fmr";
    doc.m_nVolumes = volumes;
    doc.m_nSlices = 1;
    doc.m_fTR = 2000.0f;
}

// Copies predictor p out of the design, where the predictors lie one after the other: with 100
// time points, predictor 1 occupies values 100 to 199. Being a copy, the result keeps its values
// when the design is changed later. p must be an existing predictor.
std::vector<float> DsmtRow(const CGyroluxDoc& doc, int p)
{
    const int n = doc.m_GLMDesign.designTimePoints;
    const auto first = doc.m_GLMDesign.designValues.begin() + static_cast<std::ptrdiff_t>(p) * n;
    return std::vector<float>(first, first + n);
}

void DsmtWrite(const std::string& path, const std::string& text)
{
    // Binary mode writes the line ends exactly as given. The temporary stream is closed at the end
    // of the statement, so the file is complete before a loader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

TEST(DesignScriptMethods, PredictorsSpanTheDocumentsTimePointsWithClipping)
{
    CGyroluxDoc doc;
    DsmtFmr(doc);
    std::string message;
    MessageRecorder rec;
    ASSERT_TRUE(gy::AddPredictor(doc, "A", message));
    ASSERT_TRUE(gy::AddPredictor(doc, "B", message));
    // A second "A" is refused, and the counts checked below show that the refusal adds no row.
    EXPECT_FALSE(gy::AddPredictor(doc, "A", message));
    EXPECT_EQ(message, "ERROR in \"AddPredictor\": Predictor with provided name exists already!");
    EXPECT_EQ(doc.m_GLMDesign.designPredictors, 2);
    EXPECT_EQ(doc.m_GLMDesign.designTimePoints, 100);

    struct Case {
        int start, end;
        float value;
        int first, last;  // the time points set, inclusive; first > last: none
    };
    // The range -3 to 1000 is clipped to 0 to 99. The reversed range 5 to 2 sets nothing but still
    // counts as success, and 99 to 99 reaches just the last point.
    const Case cases[] = {{-3, 1000, 1.0f, 0, 99}, {5, 2, 2.0f, 1, 0}, {10, 19, 0.5f, 10, 19}, {99, 99, 3.0f, 99, 99}};
    for (const Case& c : cases) {
        // The cases share predictor B, so it is set back to zero before each one; otherwise values
        // of an earlier case would remain outside the new range.
        gy::SetPredictorValues(doc, "B", 0, 99, 0.0f, message);
        ASSERT_TRUE(gy::SetPredictorValues(doc, "B", c.start, c.end, c.value, message));
        const std::vector<float> row = DsmtRow(doc, 1);
        for (int t = 0; t < 100; ++t)
            EXPECT_EQ(row[static_cast<std::size_t>(t)], t >= c.first && t <= c.last ? c.value : 0.0f)
                << c.start << ".." << c.end << " at " << t;
    }
    // Both predictors share one vector, so a clipping error at the start of B's row could spill
    // into A. A must still be zero.
    EXPECT_EQ(DsmtRow(doc, 0), std::vector<float>(100, 0.0f));
    EXPECT_FALSE(gy::SetPredictorValues(doc, "C", 0, 3, 1.0f, message));
    EXPECT_EQ(message, "ERROR in \"SetPredictorValues\": Unknown predictor name! Define predictor first using "
                       "\"AddPredictor\" command.");

    // An anatomical document without a VTC has no time course.
    CGyroluxDoc vmr;
    vmr.m_strDataType = ".vmr";
    vmr.m_nVolumes = 100;  // the FMR count does not count for a volume document
    EXPECT_FALSE(gy::AddPredictor(vmr, "A", message));
    EXPECT_EQ(message, "ERROR in \"AddPredictor\": No time course data available. Predictor will not be defined!");
    EXPECT_EQ(vmr.m_GLMDesign.designPredictors, 0);
    // One message for each refusal: the duplicate name, the unknown name and the document without
    // a time course.
    EXPECT_EQ(rec.Count(), 3u);
}

TEST(DesignScriptMethods, ConditionValuesInVolumesAndMilliseconds)
{
    CGyroluxDoc doc;
    DsmtFmr(doc);
    std::string message;
    MessageRecorder rec;
    ASSERT_TRUE(gy::AddPredictor(doc, "Task", message));
    EXPECT_FALSE(gy::SetPredictorValuesFromCondition(doc, "Task", "Faces", 1.0f, message));
    EXPECT_EQ(message, "ERROR in \"SetPredictorFromCondition\": No protocol defined!");
    doc.AddProtocolCondition("Rest");
    const int faces = doc.AddProtocolCondition("Faces");
    // Intervals are in volumes counted from 1 with both ends included, so 1 to 10 means time
    // points 0 to 9. The next two stick out of the run on purpose: 0 to 2 starts before it, and 95
    // to 130 ends after it and is cut to points 94 to 99.
    doc.AddProtocolInterval(faces, 1, 10);
    doc.AddProtocolInterval(faces, 0, 2);
    doc.AddProtocolInterval(faces, 95, 130);
    // The condition name is compared with regard to case: "faces" does not find "Faces".
    EXPECT_FALSE(gy::SetPredictorValuesFromCondition(doc, "Task", "faces", 1.0f, message));
    EXPECT_EQ(message, "ERROR in \"SetPredictorFromCondition\": Condition name not found in protocol!");
    ASSERT_TRUE(gy::SetPredictorValuesFromCondition(doc, "Task", "Faces", 2.5f, message));
    const std::vector<float> row = DsmtRow(doc, 0);
    for (int t = 0; t < 100; ++t)
        EXPECT_EQ(row[static_cast<std::size_t>(t)], t <= 9 || t >= 94 ? 2.5f : 0.0f) << t;
    // With a protocol in volumes the values go straight into the row, and no events are kept.
    EXPECT_TRUE(doc.m_GLMDesign.events.empty());

    // Milliseconds: events, updated by a second call.
    doc.m_nProtocolResolution = 2;
    ASSERT_TRUE(gy::SetPredictorValuesFromCondition(doc, "Task", "Faces", 1.0f, message));
    // The second call replaces the events of the first: three intervals still give three events,
    // not six.
    ASSERT_TRUE(gy::SetPredictorValuesFromCondition(doc, "Task", "Faces", 0.25f, message));
    ASSERT_EQ(doc.m_GLMDesign.events.size(), 3u);
    for (const gy::GlmDesignEvent& e : doc.m_GLMDesign.events) {
        // Events hold their value in whole thousandths, so 0.25 becomes 250.
        EXPECT_EQ(e.value, 250);
        EXPECT_EQ(e.predictor, 0);
        EXPECT_EQ(e.condition, "Faces");
    }
    EXPECT_EQ(DsmtRow(doc, 0), row);  // the values wait for the response function
    // The two refusals above, no protocol and an unknown condition, each raised one message.
    EXPECT_EQ(rec.Count(), 2u);
}

TEST(DesignScriptMethods, ResponseFunctionEqualsNumpyConvolution)
{
    // Why: the predictor's convolution is the gamma kernel of the volume
    // protocol, each point spreading its value forward, negative ones too and
    // -1 like any other (a predictor has no "no value" mark): np.convolve.
    CGyroluxDoc doc;
    DsmtFmr(doc, 60);
    std::string message;
    ASSERT_TRUE(gy::AddPredictor(doc, "P", message));
    // Each call overwrites just its own range, so the four blocks build up in one row with zeros
    // between them.
    ASSERT_TRUE(gy::SetPredictorValues(doc, "P", 5, 14, 1.0f, message));
    ASSERT_TRUE(gy::SetPredictorValues(doc, "P", 30, 33, 2.0f, message));
    ASSERT_TRUE(gy::SetPredictorValues(doc, "P", 40, 42, -1.5f, message));  // a negative value spreads
    ASSERT_TRUE(gy::SetPredictorValues(doc, "P", 50, 51, -1.0f, message));  // -1 spreads as well
    // The response function overwrites the row in place, so the input for the reference has to be
    // copied first.
    const std::vector<float> before = DsmtRow(doc, 0);
    ASSERT_TRUE(gy::ApplyHemodynamicResponseFunctionToPredictor(doc, "P", message));
    const std::vector<float> after = DsmtRow(doc, 0);
    // Delay and scale are turned into volumes: 2.5 s at TR 2000 is 1.25 volumes and 1.25 s is
    // 0.625. The kernel is therefore 0 at lags 0 and 1. It is divided by its sum, and the result
    // is cut to the length of the input.
    const char* script = R"(
import sys, numpy as np
from scipy.stats import gamma
d = sys.argv[1]
x = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64)
ds, ts = 2.5 * 1000 / 2000.0, 1.25 * 1000 / 2000.0
j = np.arange(23, dtype=np.float64)
k = np.where(j >= ds, gamma.pdf(j - ds, a=3, scale=ts), 0.0)
k /= k.sum()
np.convolve(x, k)[:len(x)].tofile(d + '/out.f64')
)";
    const std::vector<double> ref = stattest::RunReference(script, "dsm_hrf", {}, before, {});
    if (ref.empty())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    ASSERT_EQ(ref.size(), after.size());
    for (std::size_t t = 0; t < after.size(); ++t)
        EXPECT_NEAR(after[t], ref[t], 1e-6) << t;
}

// Ten seconds of stimulus, from 10000 to 20000 ms, cover volumes 5 to 10 at TR 2000. Volume 6
// starts 2000 ms into the event, still inside the 2.5 s delay.
TEST(DesignScriptMethods, MillisecondResponseIsSampledAtEveryVolume)
{
    CGyroluxDoc doc;
    DsmtFmr(doc, 40);
    doc.m_nProtocolResolution = 2;
    doc.AddProtocolCondition("Rest");
    // The inner call adds the condition and returns its index, which the outer call needs for the
    // interval.
    doc.AddProtocolInterval(doc.AddProtocolCondition("Go"), 10000, 20000);
    std::string message;
    ASSERT_TRUE(gy::AddPredictor(doc, "Go", message));
    ASSERT_TRUE(gy::SetPredictorValuesFromCondition(doc, "Go", "Go", 1.0f, message));
    ASSERT_TRUE(gy::ApplyHemodynamicResponseFunctionToPredictor(doc, "Go", message));
    const std::vector<float> row = DsmtRow(doc, 0);
    // Before the event and in its first 2.5 s: nothing; later the response
    // climbs towards 1 and falls after the event ends.
    for (int t = 0; t <= 6; ++t)
        EXPECT_EQ(row[static_cast<std::size_t>(t)], 0.0f) << t;
    // Volume 10 starts at 20000 ms, as the event ends. After the delay 7.5 s have passed, six
    // scales of 1.25 s, and a gamma of shape 3 has then reached about 0.94.
    EXPECT_GT(row[10], 0.8f);
    EXPECT_LT(row[10], 1.0f);
    // Volume 25 starts 30 s after the end of the event, when the response has died away.
    EXPECT_LT(row[25], 0.01f);
}

TEST(DesignScriptMethods, RtcRoundTripToSixDecimals)
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    DsmtFmr(doc, 12);
    std::string message;
    ASSERT_TRUE(gy::AddPredictor(doc, "Faces", message));
    // A name with spaces shows that names are read up to their closing quote and not split at
    // blanks.
    ASSERT_TRUE(gy::AddPredictor(doc, "Houses and more", message));
    for (int t = 0; t < 12; ++t) {
        // These values have more than six decimals, so the file has to round them.
        gy::SetPredictorValues(doc, "Faces", t, t, 0.1234567f * static_cast<float>(t), message);
        gy::SetPredictorValues(doc, "Houses and more", t, t, -1.0f / static_cast<float>(t + 3), message);
    }
    // The state is copied before the design is cleared, as it is the reference for what is loaded
    // back.
    const gy::GlmDesignState saved = doc.m_GLMDesign;
    const std::string path = dir.File("design.rtc");
    ASSERT_TRUE(gy::SaveSingleStudyGLMDesignMatrix(doc, path, message)) << message;
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "FileVersion:     2");

    // With the design emptied, whatever is found after loading must come from the file.
    gy::ClearDesignMatrix(doc);
    EXPECT_EQ(doc.m_GLMDesign.designPredictors, 0);
    ASSERT_TRUE(gy::LoadSingleStudyGLMDesignMatrix(doc, path, message)) << message;
    EXPECT_EQ(doc.m_GLMDesign.designPredictors, 2);
    EXPECT_EQ(doc.m_GLMDesign.designTimePoints, 12);
    EXPECT_EQ(doc.m_GLMDesign.designNames, saved.designNames);
    ASSERT_EQ(doc.m_GLMDesign.designValues.size(), 24u);
    // Six decimals leave a rounding error of up to half a unit in the last place, which is 5e-7.
    for (std::size_t i = 0; i < 24; ++i)
        EXPECT_NEAR(doc.m_GLMDesign.designValues[i], saved.designValues[i], 5e-7) << i;
}

TEST(DesignScriptMethods, BadDesignFilesAreRefusedAndLeaveTheDesign)
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    DsmtFmr(doc, 3);
    std::string message;
    // A design with a recognisable value, 7, stands in the document so that a refused load that
    // changes it is noticed.
    ASSERT_TRUE(gy::AddPredictor(doc, "Kept", message));
    gy::SetPredictorValues(doc, "Kept", 0, 2, 7.0f, message);
    const gy::GlmDesignState before = doc.m_GLMDesign;
    // The text stops right before the predictor count, so each case continues it with a count of
    // its own.
    const std::string header = "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: ";
    struct Case {
        const char* what;
        std::string text;  // empty: no file
    };
    // Apart from the length case, the files that state a number of points state 3, as the document
    // has, so that they are not refused for their length. In "truncated values" two predictors of
    // three points need six numbers, but only three follow.
    const Case cases[] = {
        {"missing file", ""},
        {"unknown format", "Hello world\n"},
        {"another time course length", header + "1\nNrOfDataPoints: 4\n\n\"A\"\n1\n2\n3\n4\n"},
        {"count beyond the file", header + "2000000000\nNrOfDataPoints: 3\n\n\"A\"\n1\n2\n3\n"},
        {"truncated values", header + "2\nNrOfDataPoints: 3\n\n\"A\" \"B\"\n1 2\n3\n"},
        {"negative count", header + "-4\nNrOfDataPoints: 3\n\n"},
        {"name without its end", header + "1\nNrOfDataPoints: 3\n\n\"A\n1\n2\n3\n"},
        {"a value that is no number", header + "1\nNrOfDataPoints: 3\n\n\"A\"\n1\nnan\n3\n"},
        {"a reference, not a design", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 3\n\n"
                                      "\"ref\"\n1\n2\n3\n"},
        {"old layout cut short", "NrOfRTCs: 3\nNrOfValues: 3\nFromFile: x\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("bad.rtc");
        // The cases reuse one path. Without the removal, "missing file" would depend on what an
        // earlier case or run left there.
        std::filesystem::remove(path);
        if (!c.text.empty())
            DsmtWrite(path, c.text);
        // A new recorder for each case starts its count at zero, so exactly one message per
        // refused file can be checked.
        MessageRecorder rec;
        EXPECT_FALSE(gy::LoadSingleStudyGLMDesignMatrix(doc, path, message)) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
        EXPECT_EQ(rec.Count(), 1u) << c.what;
        // A loader that stores names or values before it has checked the whole file would fail
        // here.
        EXPECT_EQ(doc.m_GLMDesign.designValues, before.designValues) << c.what;
        EXPECT_EQ(doc.m_GLMDesign.designNames, before.designNames) << c.what;
        EXPECT_EQ(doc.m_GLMDesign.designPredictors, 1) << c.what;
    }
    MessageRecorder rec;
    // The folder does not exist and saving does not create it, so opening the file fails.
    EXPECT_FALSE(gy::SaveSingleStudyGLMDesignMatrix(doc, dir.File("no/such/folder/x.rtc"), message));
    EXPECT_EQ(message, "Can not open .rtc file !");
}
