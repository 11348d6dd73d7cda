/*
 * Checks how averaging definitions are derived from stimulation protocols and written as text,
 * without any protocol files on disk. An in-memory map of protocols hands out a reader callback,
 * which the tests pass to the functions that add functional files and build a definition. Values
 * collected from the files, together with the chosen conditions and intervals, become a
 * definition, which is formatted, written and read back. The directory splitting that shortens the
 * file names is tested separately.
 */
#include "statistics/averaging/AvgDefinitionBuilder.h"
#include "statistics/averaging/AvgWriter.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Each pair is a first and last time point, both included, so {1, 9} lasts 9 points. Starts and
// ends go into parallel arrays, and nIntervals has to match their length.
GyProtocolCondition AvgTestCondition(const std::string& name, std::vector<std::pair<int, int>> intervals, int r, int g,
                                     int b)
{
    GyProtocolCondition c;
    c.strName = name;
    for (const auto& [s, e] : intervals) {
        c.anStart.push_back(s);
        c.anEnd.push_back(e);
    }
    c.nIntervals = static_cast<int>(intervals.size());
    c.color[0] = r;
    c.color[1] = g;
    c.color[2] = b;
    return c;
}

// Protocols by functional file, handed out by the reader the builder calls.
struct AvgTestProtocols {
    std::map<std::string, GyStimulationProtocol> byFile;
    // The returned callback captures this, so it must not outlive the AvgTestProtocols object it
    // came from. An unknown path sets message, returns false and leaves p untouched; a known one
    // copies the protocol into p and leaves message alone.
    gy::AveragingProtocolReader Reader() const
    {
        return [this](const std::string& path, GyStimulationProtocol& p, std::string& message) {
            const auto it = byFile.find(path);
            if (it == byFile.end()) {
                message = "ERROR: Unable to open protocol file!";
                return false;
            }
            p = it->second;
            return true;
        };
    }
};

// Two runs that share Task but not Rest, with different Task colours and durations, so that
// merging across files shows in the result.
AvgTestProtocols AvgWriterTwoRuns()
{
    AvgTestProtocols t;
    GyStimulationProtocol a;
    a.m_aConditions = {AvgTestCondition("Rest", {{1, 9}, {20, 29}}, 80, 80, 80),
                       AvgTestCondition("Task", {{10, 19}, {30, 39}}, 255, 0, 0)};
    a.m_nConditions = 2;
    a.m_anTimeCourseColor[0] = 10;
    a.m_nTimeCourseThick = 4;
    // Starting from a copy keeps run1's time course colour and thickness. The condition list is
    // replaced, so the count must be set again, and background and text colours are changed to
    // tell the two runs apart.
    GyStimulationProtocol b = a;
    b.m_aConditions = {AvgTestCondition("Task", {{5, 8}, {25, 28}, {45, 48}}, 200, 101, 0)};
    b.m_nConditions = 1;
    b.m_anBackgroundColor[2] = 30;
    b.m_anTextColor[1] = 200;
    t.byFile["/data/s1/run1.vtc"] = a;
    t.byFile["/data/s2/run2.vtc"] = b;
    return t;
}

}  // namespace

TEST(AvgBaseDirectory, SharedLeadingFoldersAndRelativeNames)
{
    // In every case base followed by relative[i] gives files[i] again, so base keeps its trailing
    // separator. Relative names stay in input order, and base is empty when no leading folder is
    // shared.
    struct BaseCase {
        std::vector<std::string> files;
        std::string base;
        std::vector<std::string> relative;
    };
    const BaseCase cases[] = {
        {{"C:\\a\\b\\x"}, "C:\\a\\b\\", {"x"}},
        {{"C:\\a\\b\\x", "C:\\a\\c\\y"}, "C:\\a\\", {"b\\x", "c\\y"}},
        {{"C:\\a\\c\\y", "C:\\a\\b\\x"}, "C:\\a\\", {"c\\y", "b\\x"}},
        {{"/data/s1/run1.vtc", "/data/s2/run2.vtc"}, "/data/", {"s1/run1.vtc", "s2/run2.vtc"}},
        {{"/data/s1/run1.vtc", "/data/s1/run2.vtc"}, "/data/s1/", {"run1.vtc", "run2.vtc"}},
        // A folder that only begins like another is not shared.
        {{"/data/ab/x.vtc", "/data/abc/y.vtc"}, "/data/", {"ab/x.vtc", "abc/y.vtc"}},
        {{"run1.vtc"}, "", {"run1.vtc"}},
        {{"/x.vtc", "D:\\y.vtc"}, "", {"/x.vtc", "D:\\y.vtc"}},
    };
    for (const BaseCase& c : cases) {
        const gy::AvgBaseDirectory d = gy::SplitAvgBaseDirectory(c.files);
        EXPECT_EQ(d.base, c.base) << c.files[0];
        EXPECT_EQ(d.relative, c.relative) << c.files[0];
    }
}

TEST(AvgWriter, GoldenFileOfTwoRunsReadsBack)
{
    const AvgTestProtocols protocols = AvgWriterTwoRuns();
    gy::EventAveragingValues v;
    std::string message;
    ASSERT_TRUE(gy::AddFunctionalFile(v, "/data/s1/run1.vtc", protocols.Reader(), message)) << message;
    ASSERT_TRUE(gy::AddFunctionalFile(v, "/data/s2/run2.vtc", protocols.Reader(), message)) << message;
    // Adding a file that is already listed succeeds but creates no second entry, hence two files
    // after three calls.
    ASSERT_TRUE(gy::AddFunctionalFile(v, "/data/s2/run2.vtc", protocols.Reader(), message)) << message;
    EXPECT_EQ(v.files.size(), 2u);
    EXPECT_EQ(v.conditions, (std::vector<std::string>{"Rest", "Task"}));
    // Holds indices into conditions, and their order becomes the curve order: Task is written
    // before Rest.
    v.selected = {1, 0};
    v.nPreInterval = 2;
    v.nPostInterval = 10;
    v.nBaselineFrom = -2;
    v.nBaselineTo = 0;
    gy::AvgDefinition def;
    ASSERT_TRUE(gy::BuildAvgDefinition(v, protocols.Reader(), def, message)) << message;
    std::string text;
    ASSERT_TRUE(gy::FormatAvgDefinition(def, text, message)) << message;
    // Time points are 2 + 10 + 1 = 13, the 1 being the onset itself. Task has 2 + 3 = 5 triggers,
    // and its colour is the mean of both runs rounded up at the half: (255 + 200) / 2 = 227.5
    // gives 228, and (0 + 101) / 2 = 50.5 gives 51. Its duration is 4, from 5 to 8 in run2,
    // although run1's intervals last 10. Rest occurs only in run1, so its base directory is that
    // run's own folder. The background and text colours changed in run2 do not appear.
    const std::string golden =
        "\nFileVersion: 3.0\n\n"
        "ProtocolResolutionOfTime:   Volumes\n"
        "ResolutionOfDataPoints:     Volumes\n\n"
        "NrOfTimePoints:       13\n"
        "PreInterval:          2\n"
        "PostInterval:         10\n\n"
        "NrOfCurves:           2\n"
        "\n\nCurveName: Task\n\n"
        "NrOfTriggerPoints: 5\n"
        "\nBaseDirectory: /data/\n\n"
        "UseFile: s1/run1.vtc\n10\n30\n"
        "UseFile: s2/run2.vtc\n5\n25\n45\n"
        "EventDuration:     4\n"
        "TimeCourseColor1:  228  51   0\n"
        "TimeCourseColor2:   10 255 255\n"
        "TimeCourseThick:   4\n"
        "StdErrColor:       228  51   0\n"
        "StdErrThick:       2\n"
        "PreIntervalColor:  192 192 192\n"
        "PostIntervalColor: 192 192 192\n"
        "\n\nCurveName: Rest\n\n"
        "NrOfTriggerPoints: 2\n"
        "\nBaseDirectory: /data/s1/\n\n"
        "UseFile: run1.vtc\n1\n20\n"
        "EventDuration:     9\n"
        "TimeCourseColor1:   80  80  80\n"
        "TimeCourseColor2:   10 255 255\n"
        "TimeCourseThick:   4\n"
        "StdErrColor:        80  80  80\n"
        "StdErrThick:       2\n"
        "PreIntervalColor:  192 192 192\n"
        "PostIntervalColor: 192 192 192\n"
        "\n\nBackgroundColor:     0   0   0\n"
        "TextColor:         255 255 255\n"
        "\nFileBasedPSC:   3\n"
        "  -2    0\n"
        "\nStdErrOrStdDev: 1\n";
    EXPECT_EQ(text, golden);

    // Written and read back as the ROI plot reads it.
    const std::filesystem::path path = gytest::TempPath("gy_avg_golden.avg");
    ASSERT_TRUE(gy::WriteAvgDefinition(path.string(), def, message)) << message;
    gy::AvgDefinition back;
    ASSERT_TRUE(gy::ReadAvgDefinition(path.string(), ".vmr", gy::AvgReader::Plot, back, message)) << message;
    // Removed before the comparisons, so a failing expectation does not leave the file behind.
    std::filesystem::remove(path);
    EXPECT_EQ(back.m_fAVGVersion, 3.0f);
    EXPECT_EQ(back.m_nCurves, 2);
    EXPECT_EQ(back.m_aCurveNames, def.m_aCurveNames);
    EXPECT_EQ(back.m_aCurveFiles, def.m_aCurveFiles);
    EXPECT_EQ(back.m_aCurveFileStarts, def.m_aCurveFileStarts);
    EXPECT_EQ(back.m_aTriggerPoints, def.m_aTriggerPoints);
    EXPECT_EQ(back.m_nPreInterval, 2);
    EXPECT_EQ(back.m_nFileBasedPSC, 3);
    EXPECT_EQ(back.m_nBaselineFrom, -2);
    EXPECT_EQ(back.styles[0].color, def.styles[0].color);
    EXPECT_EQ(back.styles[0].secondColor, def.styles[0].secondColor);
    EXPECT_EQ(back.styles[0].end[1], 4);
    // Written again, the text is the same.
    std::string again;
    // Formatting what was read shows that the reader keeps everything the writer needs, including
    // details not compared one by one above.
    ASSERT_TRUE(gy::FormatAvgDefinition(back, again, message)) << message;
    EXPECT_EQ(again, golden);
}

TEST(AvgWriter, PercentModesResolutionsAndRefusals)
{
    const AvgTestProtocols protocols = AvgWriterTwoRuns();
    gy::EventAveragingValues v;
    std::string message;
    ASSERT_TRUE(gy::AddFunctionalFile(v, "/data/s1/run1.vtc", protocols.Reader(), message));
    gy::AvgDefinition def;
    // No condition chosen.
    EXPECT_FALSE(gy::BuildAvgDefinition(v, protocols.Reader(), def, message));
    EXPECT_EQ(message, gy::kAvgNoConditionChosen);
    v.selected = {0};

    struct PercentCase {
        int percent;
        int baseline;  // 0 epoch, 1 file, 2 condition-per-file
        int expected;
    };
    // With percent change off the mode is 0 whatever the baseline, as {0, 1, 0} shows. The last
    // case leaves v with percent change on and baseline 2, which the later builds use.
    for (const PercentCase c : {PercentCase{0, 0, 0}, PercentCase{0, 1, 0}, PercentCase{1, 0, 3},
                                PercentCase{1, 1, 1}, PercentCase{1, 2, 2}}) {
        v.bPercentSignalChange = c.percent;
        v.SelectBaseline(c.baseline);
        EXPECT_EQ(v.PercentMode(), c.expected);
    }
    // Choice 2 makes the written resolution come from nFreeResolution, so the number 250 stands
    // where the golden text has Volumes.
    v.SelectResolution(2);
    v.nFreeResolution = 250;
    ASSERT_TRUE(gy::BuildAvgDefinition(v, protocols.Reader(), def, message)) << message;
    std::string text;
    ASSERT_TRUE(gy::FormatAvgDefinition(def, text, message));
    EXPECT_NE(text.find("ResolutionOfDataPoints:     250\n"), std::string::npos);

    // A protocol that became unreadable ends only this operation.
    AvgTestProtocols gone;
    EXPECT_FALSE(gy::BuildAvgDefinition(v, gone.Reader(), def, message));
    EXPECT_EQ(message, "ERROR: Unable to open protocol file!");

    // A file whose protocol counts in milliseconds after one in volumes.
    AvgTestProtocols mixed = protocols;
    mixed.byFile["/data/ms.fmr"] = protocols.byFile.at("/data/s1/run1.vtc");
    // Only the resolution differs from run1, so the refusal can come from nothing else. The
    // rejected file must not be added, which is why v still holds one file.
    mixed.byFile["/data/ms.fmr"].m_nProtocolResolution = 2;
    EXPECT_FALSE(gy::AddFunctionalFile(v, "/data/ms.fmr", mixed.Reader(), message));
    EXPECT_EQ(message, gy::kAvgMixedTimeUnits);
    EXPECT_EQ(v.files.size(), 1u);

    // A name with blanks below the base directory is the rest of its line.
    AvgTestProtocols blank;
    blank.byFile["/data/my run.vtc"] = protocols.byFile.at("/data/s1/run1.vtc");
    gy::EventAveragingValues w;
    ASSERT_TRUE(gy::AddFunctionalFile(w, "/data/my run.vtc", blank.Reader(), message));
    w.selected = {0};
    ASSERT_TRUE(gy::BuildAvgDefinition(w, blank.Reader(), def, message));
    // def stays valid after this, so the write below can fail only because of its path.
    ASSERT_TRUE(gy::FormatAvgDefinition(def, text, message)) << message;
    EXPECT_NE(text.find("\nUseFile: my run.vtc\n"), std::string::npos);

    // An unwritable target.
    EXPECT_FALSE(gy::WriteAvgDefinition("/nonexistent-folder/x.avg", def, message));
}
