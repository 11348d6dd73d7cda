// The text definitions the ROI plot reads: the reference function (.rtc) and
// the event-related averaging definition (.avg), with their versions, limits,
// mismatches and a table of bad inputs; and the version-1.0 averaging.
#include "view2d/timecourses/AvgFile.h"
#include "view2d/timecourses/RtcFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

using namespace gy;

namespace {

struct TempFolder {
    std::filesystem::path dir;
    TempFolder()
    {
        dir = std::filesystem::temp_directory_path() /
              ("gy_plotdefs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    ~TempFolder() { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const auto p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

// A version-3.0 definition as the averaging dialog writes it.
std::string Version3(const std::string& base, const std::string& file1, const std::string& file2, int triggers = 3)
{
    std::string s = "\nFileVersion: 3.0\n\n"
                    "ProtocolResolutionOfTime:   Volumes\n"
                    "ResolutionOfDataPoints:     Volumes\n\n"
                    "NrOfTimePoints:       12\n"
                    "PreInterval:          2\n"
                    "PostInterval:         9\n\n"
                    "NrOfCurves:           1\n"
                    "\n\nCurveName: Task  one\n\n"
                    "NrOfTriggerPoints: " + std::to_string(triggers) + "\n"
                    "\nBaseDirectory: " + base + "\n\n"
                    "UseFile: " + file1 + "\n10\n30\n"
                    "UseFile: " + file2 + "\n20\n"
                    "EventDuration:     4\n"
                    "TimeCourseColor1:  200  30  30\n"
                    "TimeCourseColor2:   10  20  30\n"
                    "TimeCourseThick:   3\n"
                    "StdErrColor:       200  30  30\n"
                    "StdErrThick:       2\n"
                    "PreIntervalColor:  192 192 192\n"
                    "PostIntervalColor: 192 192 192\n"
                    "\n\nBackgroundColor:     0   0  50\n"
                    "TextColor:         255 255 240\n"
                    "\nFileBasedPSC:   3\n"
                    "  -2    0\n"
                    "\nStdErrOrStdDev: 1\n";
    return s;
}

std::string Version2(int curves, int segments = 2, int points = 12)
{
    std::string s = "FileVersion: 1\nNrOfCurves: " + std::to_string(curves) + "\n";
    for (int c = 0; c < curves; ++c) {
        s += "CurveName: Cond " + std::to_string(c) + "\n";
        s += "NrOfTimePoints: " + std::to_string(points + 3 * c) + "\n";
        s += "NrOfTriggerPoints: 2\n";
        s += "BaseDirectory: /data/study/\n";
        s += "UseFile: run1.vtc\n5\n25\n";
        s += "TimeCourseColor: 1 2 3\nTimeCourseThick: 4\nStdErrColor: 5 6 7\nStdErrThick: 8\n";
        s += "NrOfSegments: " + std::to_string(segments) + "\n";
        for (int k = 0; k < segments; ++k)
            s += std::to_string(k * 5) + " " + std::to_string(k * 5 + 4) + " SegmentColor: 9 9 9\n";
    }
    s += "BackgroundColor: 0 0 0\nTextColor: 255 255 255\nFileBasedPSC: 2\n 1 3\nStdErrOrStdDev: 0\n";
    return s;
}

} // namespace

// ---- .rtc ------------------------------------------------------------------------------

TEST(RtcFile, VersionsAndTypesTable)
{
    // Why: the reference comes from the first column of a design matrix, the
    // values of a correlation reference or the values of a version-1 file,
    // each read as its format says: only a correlation reference marks a
    // volume without a value (by a negative number); -1 of a design matrix or
    // of a version-1 curve is a value.
    TempFolder t;
    struct Case {
        const char* name;
        std::string text;
        ReferenceCourse expected;
    };
    const Case cases[] = {
        {"v1", "NrOfRTCs: 1\nNrOfDataPoints: 4\nFromFile: run.fmr\nFromSlice: 1\nNrOfPixels: 9\nX1: 1\nY1: 2\n"
               "X2: 3\nY2: 4\n0 1 -1 0\n",
         {0.0f, 1.0f, -1.0f, 0.0f}},
        {"v2dm", "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 2\nNrOfDataPoints: 3\n"
                 "\"Task A\" \"Constant\"\n1 1\n0.5 1\n-1 1\n",
         {1.0f, 0.5f, -1.0f}},
        {"v2cr", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 4\n\"Box car\"\n0 1 -1 -0.5\n",
         {0.0f, 1.0f, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        ReferenceCourse ref;
        std::string message;
        ASSERT_TRUE(LoadRTCReferenceFile(t.Write(std::string(c.name) + ".rtc", c.text),
                                         static_cast<int>(c.expected.size()), ref, message))
            << c.name << ": " << message;
        EXPECT_EQ(ref, c.expected) << c.name;
    }
}

TEST(RtcFile, RefusalsTable)
{
    // Why: every unusable reference gives its message (or none for an empty name) and no crash.
    TempFolder t;
    struct Case {
        const char* name;
        std::string text;  // empty: the file is not written
        int n;
        const char* message;
    };
    const Case cases[] = {
        {"missing", "", 3, kRtcOpenError},
        {"points", "NrOfRTCs: 1\nNrOfDataPoints: 4\n", 3, kRtcPointsMismatch},
        {"unknown", "Hello: 1\n", 3, kRtcUnknownFormat},
        {"empty", " ", 3, kRtcUnknownFormat},
        {"version3", "FileVersion: 3\nType: DesignMatrix\nNrOfPredictors: 1\nNrOfDataPoints: 3\n", 3,
         kRtcUnknownFormat},
        {"type", "FileVersion: 2\nType: Other\nNrOf: 1\nNrOfDataPoints: 3\n", 3, kRtcUnknownFormat},
        {"truncated", "NrOfRTCs:", 3, "ERROR: Can not read .rtc file > "},
        {"short", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 3\n\"R\"\n2\n", 3,
         "ERROR: Can not read .rtc file > "},
        {"hostile", "NrOfRTCs: 1\nNrOfDataPoints: 2147483647\n", 3, kRtcPointsMismatch},
        {"negative", "NrOfRTCs: 1\nNrOfDataPoints: -5\n", 3, kRtcPointsMismatch},
    };
    for (const Case& c : cases) {
        const std::string path =
            c.text.empty() ? (t.dir / "nothing.rtc").string() : t.Write(std::string(c.name) + ".rtc", c.text);
        ReferenceCourse ref;
        std::string message;
        EXPECT_FALSE(LoadRTCReferenceFile(path, c.n, ref, message)) << c.name;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
    }
    ReferenceCourse ref;
    std::string message = "x";
    EXPECT_FALSE(LoadRTCReferenceFile("", 3, ref, message));
    EXPECT_EQ(message, "");
}

TEST(RtcFile, HugeOrShortFilesAreRefusedWhole)
{
    // Why: a hostile predictor count neither allocates nor hangs, and a file
    // shorter than it announces is not half applied.
    TempFolder t;
    ReferenceCourse ref = {5.0f, 5.0f, 5.0f};
    std::string message;
    EXPECT_FALSE(LoadRTCReferenceFile(
        t.Write("dm.rtc", "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 2000000000\nNrOfDataPoints: 3\n\"a\"\n"),
        3, ref, message));
    EXPECT_NE(message.find("more than it holds"), std::string::npos) << message;
    EXPECT_EQ(ref, (ReferenceCourse{5.0f, 5.0f, 5.0f}));
}

// ---- .avg ------------------------------------------------------------------------------

TEST(AvgFile, Version1)
{
    // Why: a file beginning with "NrOfTimePoints:" is a version-1.0 definition of one curve.
    TempFolder t;
    AvgDefinition d;
    std::string message;
    ASSERT_TRUE(ReadAvgDefinition(t.Write("v1.avg", "NrOfTimePoints: 5\nNrOfTriggerPoints: 2\n10\n30\n"), ".vmr",
                                  AvgReader::Plot, d, message))
        << message;
    EXPECT_EQ(d.m_fAVGVersion, 1.0f);
    EXPECT_EQ(d.m_nCurves, 1);
    EXPECT_EQ(d.m_aCurveTimePoints[0], 5);
    EXPECT_EQ(d.m_aTriggerPoints[0], (std::vector<int>{10, 30}));
}

TEST(AvgFile, Version3AsTheAveragingDialogWritesIt)
{
    // Why: version 3.0 gives every curve the file's time points, cuts the base
    // directory after its last separator and builds three segments.
    TempFolder t;
    AvgDefinition d;
    std::string message;
    ASSERT_TRUE(ReadAvgDefinition(t.Write("v3.avg", Version3("/data/study/", "s1/run1.vtc", "s2/run2.vtc")), ".vmr",
                                  AvgReader::Plot, d, message))
        << message;
    EXPECT_EQ(d.m_fAVGVersion, 3.0f);
    EXPECT_EQ(d.m_nProtocolResolution, 1);
    EXPECT_EQ(d.m_nDataResolution, -1);
    EXPECT_EQ(d.m_nPreInterval, 2);
    EXPECT_EQ(d.m_nPostInterval, 9);
    ASSERT_EQ(d.m_nCurves, 1);
    EXPECT_EQ(d.m_aCurveNames[0], "Task  one");
    EXPECT_EQ(d.m_aCurveTimePoints[0], 12);
    EXPECT_EQ(d.m_aTriggerPoints[0], (std::vector<int>{10, 30, 20}));
    EXPECT_EQ(d.m_aCurveFiles[0], (std::vector<std::string>{"/data/study/s1/run1.vtc", "/data/study/s2/run2.vtc"}));
    EXPECT_EQ(d.m_aCurveFileStarts[0], (std::vector<unsigned>{0, 2}));
    const AvgCurveStyle& s = d.styles[0];
    EXPECT_EQ(s.color, (PlotRGB{200, 30, 30}));
    EXPECT_EQ(s.thickness, 3);
    ASSERT_EQ(s.segments, 3);
    EXPECT_EQ(s.start[0], -2);
    EXPECT_EQ(s.end[0], 2);
    EXPECT_EQ(s.start[1], 3);
    EXPECT_EQ(s.end[1], 4);
    EXPECT_EQ(s.start[2], 7);
    EXPECT_EQ(s.end[2], 9);
    EXPECT_EQ(d.PercentSwitch(), 3);
    EXPECT_EQ(d.m_nBaselineFrom, -2);
    EXPECT_EQ(d.m_nBaselineTo, 0);
    EXPECT_EQ(d.m_nStdErrOrStdDev, 1);
}

TEST(AvgFile, RunsAreFoundFromTheDefinitionAlone)
{
    // Why: a definition names its runs by a base directory and names below
    // it. A run is the stored one where it exists, else the one at the same
    // place beside the .avg file (a study folder moved or copied whole), and
    // never a file of that name in the process's current folder.
    TempFolder t;
    const std::filesystem::path study = t.dir / "study";
    const std::filesystem::path elsewhere = t.dir / "elsewhere";
    for (const auto& d : {study / "s1", study / "s2", elsewhere / "s1", elsewhere / "s2"})
        std::filesystem::create_directories(d);
    for (const auto& f : {study / "s1/run1.vtc", study / "s2/run2.vtc", elsewhere / "s1/run1.vtc",
                          elsewhere / "s2/run2.vtc", elsewhere / "run1.vtc", elsewhere / "run2.vtc"})
        std::ofstream(f, std::ios::binary) << "x";
    const std::string here = study.string() + "/";
    const struct {
        const char* what;
        std::string base;
        const char* file1;
        const char* file2;
        std::string run1, run2;
    } cases[] = {
        {"stored names that exist", elsewhere.string() + "/", "s1/run1.vtc", "s2/run2.vtc",
         elsewhere.string() + "/s1/run1.vtc", elsewhere.string() + "/s2/run2.vtc"},
        {"a base directory that is gone: beside the definition", "/gone/study/", "s1/run1.vtc", "s2/run2.vtc",
         here + "s1/run1.vtc", here + "s2/run2.vtc"},
        {"a base written on another system", "D:\\gone\\study\\", "s1\\run1.vtc", "s2\\run2.vtc",
         here + "s1/run1.vtc", here + "s2/run2.vtc"},
        {"no base directory: beside the definition, not in the current folder", "", "s1/run1.vtc", "s2/run2.vtc",
         here + "s1/run1.vtc", here + "s2/run2.vtc"},
        {"missing everywhere: the stored place, for the message", "/gone/study/", "s3/run3.vtc", "s2/run2.vtc",
         "/gone/study/s3/run3.vtc", here + "s2/run2.vtc"},
    };
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(study / "def.avg", std::ios::binary) << Version3(c.base, c.file1, c.file2);
        AvgDefinition d;
        std::string message;
        ASSERT_TRUE(ReadAvgDefinition((study / "def.avg").string(), ".vmr", AvgReader::Plot, d, message)) << message;
        EXPECT_EQ(d.m_aCurveFiles[0], (std::vector<std::string>{c.run1, c.run2}));
    }
    std::filesystem::current_path(cwd);
}

TEST(AvgFile, VersionTable)
{
    // Why: "FileVersion:" below 2 reads as 2.0; versions other than 1, 2 and 3
    // read nothing after the version; other first tokens are refused.
    TempFolder t;
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        float version;
    };
    const Case cases[] = {
        {"one", Version2(2), true, 2.0f},
        {"two", "FileVersion: 2.0" + Version2(1).substr(std::string("FileVersion: 1").size()), true, 2.0f},
        {"five", "FileVersion: 5.0\nwhatever follows\n", true, 5.0f},
        {"two5", "FileVersion: 2.5\n", true, 2.5f},
        {"other", "Version: 3\n", false, 0.0f},
    };
    for (const Case& c : cases) {
        AvgDefinition d;
        std::string message;
        EXPECT_EQ(ReadAvgDefinition(t.Write(std::string(c.name) + ".avg", c.text), ".vmr", AvgReader::Plot, d, message),
                  c.ok)
            << c.name << ": " << message;
        if (c.ok)
            EXPECT_EQ(d.m_fAVGVersion, c.version) << c.name;
        else
            EXPECT_EQ(message, kAvgUnknownFormat);
    }
}

TEST(AvgFile, TriggerLimitsAndKindMismatches)
{
    // Why: 2001 and 0 trigger points are refused with their messages; UseFile
    // names of the other project kind are refused, comparing extensions case-sensitively.
    TempFolder t;
    struct Case {
        const char* name;
        std::string text;
        const char* ext;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"t2001", "NrOfTimePoints: 5\nNrOfTriggerPoints: 2001\n", ".vmr", false, kAvgTooManyTriggers},
        {"t2000", "NrOfTimePoints: 5\nNrOfTriggerPoints: 2000\n" + [] {
             std::string s;
             for (int i = 0; i < 2000; ++i)
                 s += std::to_string(i) + "\n";
             return s;
         }(),
         ".vmr", true, ""},
        {"t0", "NrOfTimePoints: 5\nNrOfTriggerPoints: 0\n", ".vmr", false, kAvgTooFewTriggers},
        {"vtcForFmr", Version3("/d/", "a.vtc", "b.vtc"), ".fmr", false, kAvgForVMR},
        {"fmrForVmr", Version3("/d/", "a.fmr", "b.fmr"), ".vmr", false, kAvgForFMR},
        {"upperVTC", Version3("/d/", "a.VTC", "b.VTC"), ".fmr", true, ""},
        {"fmrForFmr", Version3("/d/", "a.fmr", "b.fmr"), ".fmr", true, ""},
    };
    for (const Case& c : cases) {
        AvgDefinition d;
        std::string message;
        EXPECT_EQ(ReadAvgDefinition(t.Write(std::string(c.name) + ".avg", c.text), c.ext, AvgReader::Plot, d, message),
                  c.ok)
            << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(AvgFile, BaseDirectoryIsCutAfterItsLastSeparator)
{
    // Why: a base directory ending in a separator is kept; one without any
    // separator gives an empty base. The run is the file the base and its
    // name mean, as a path of this system, an empty base meaning the folder
    // of the definition.
    TempFolder t;
    const std::string here = t.dir.string() + "/";
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"/data/study/", "/data/study/", "/data/study/r1.vtc"},
        {"nofolder", "", here + "r1.vtc"},
        {"C:\\a\\b\\", "C:\\a\\b\\", "/a/b/r1.vtc"},
        {"/data/x.y", "/data/", "/data/r1.vtc"}};
    for (const auto& [base, expected, run] : cases) {
        AvgDefinition d;
        std::string message;
        ASSERT_TRUE(ReadAvgDefinition(t.Write("b.avg", Version3(base, "r1.vtc", "r2.vtc")), ".vmr", AvgReader::Plot, d,
                                      message))
            << message;
        EXPECT_EQ(d.m_strBaseDirectory, expected) << base;
        EXPECT_EQ(d.m_aCurveFiles[0][0], run);
    }
}

TEST(AvgFile, MovieReaderTakesVersion2NamesAsSingleTokens)
{
    // Why: the activation movie reads a version-2.0 name and base directory as
    // single tokens, the base as written, and does not check the file names.
    TempFolder t;
    const std::string text = "FileVersion: 2\nNrOfCurves: 1\nCurveName: Task\nNrOfTimePoints: 4\n"
                             "NrOfTriggerPoints: 1\nBaseDirectory: /base\nUseFile: x.fmr\n7\n"
                             "C: 1 2 3\nT: 1\nE: 1 2 3\nET: 1\nNrOfSegments: 0\n"
                             "B: 0 0 0\nT: 1 1 1\nFileBasedPSC: 0\n1 2\nS: 1\n";
    AvgDefinition d;
    std::string message;
    ASSERT_TRUE(ReadAvgDefinition(t.Write("m.avg", text), ".vmr", AvgReader::Movie, d, message)) << message;
    EXPECT_EQ(d.m_aCurveNames[0], "Task");
    EXPECT_EQ(d.m_strBaseDirectory, "/base");
    EXPECT_EQ(d.m_aCurveFiles[0][0], "/basex.fmr");
    EXPECT_EQ(d.PercentSwitch(), 0);
    // The ROI plot refuses the same file for a volume document.
    AvgDefinition p;
    EXPECT_FALSE(ReadAvgDefinition(t.Write("m.avg", text), ".vmr", AvgReader::Plot, p, message));
}

TEST(AvgFile, CountsBeyondTheTablesAreRefused)
{
    // Why: counts the fixed tables of the plot cannot hold (102 curves, 11
    // segments) and hostile or missing fields are refused with a message naming the file and field.
    TempFolder t;
    struct Case {
        const char* name;
        std::string text;
        const char* field;
    };
    const Case cases[] = {
        {"curves102", Version2(102), "NrOfCurves"},
        {"curves0", Version2(0), "NrOfCurves"},
        {"curvesHuge", "FileVersion: 2\nNrOfCurves: 2147483647\n", "NrOfCurves"},
        {"segments11", Version2(1, 11), "NrOfSegments"},
        {"segmentsNeg", Version2(1, -1), "NrOfSegments"},
        {"points", Version2(1, 2, 20000), "NrOfTimePoints"},
        {"v1points", "NrOfTimePoints: -3\nNrOfTriggerPoints: 1\n4\n", "NrOfTimePoints"},
        {"truncatedTriggers", "NrOfTimePoints: 5\nNrOfTriggerPoints: 3\n10\n", "trigger point 2"},
        {"truncatedCurve", Version2(1).substr(0, 80), ""},
        {"noTail", Version2(1).substr(0, Version2(1).find("BackgroundColor")), "BackgroundColor"},
        // Four curves of 2000 trials and 10000 points: 8e7 samples to average.
        {"samples", [] {
             std::string s = "FileVersion: 2\nNrOfCurves: 4\n";
             for (int c = 0; c < 4; ++c) {
                 s += "CurveName: C\nNrOfTimePoints: 10000\nNrOfTriggerPoints: 2000\nBaseDirectory: /d/\n";
                 for (int j = 0; j < 2000; ++j)
                     s += std::to_string(j) + "\n";
                 s += "TimeCourseColor: 1 2 3\nTimeCourseThick: 4\nStdErrColor: 5 6 7\nStdErrThick: 8\n"
                      "NrOfSegments: 0\n";
             }
             return s + "BackgroundColor: 0 0 0\nTextColor: 1 1 1\nFileBasedPSC: 1\n 1 3\nStdErrOrStdDev: 0\n";
         }(),
         "NrOfTriggerPoints"},
        {"eventDuration", [] {
             std::string s = Version3("/d/", "a.vtc", "b.vtc");
             const std::size_t at = s.find("EventDuration:") + 14;
             s.replace(at, s.find('\n', at) - at, " 2147483647");
             return s;
         }(),
         "EventDuration"},
        {"dataResolution", [] {
             std::string s = Version3("/d/", "a.vtc", "b.vtc");
             s.replace(s.find("Volumes\n\n"), 7, "zero");
             return s;
         }(),
         "ResolutionOfDataPoints"},
    };
    for (const Case& c : cases) {
        const std::string path = t.Write(std::string(c.name) + ".avg", c.text);
        AvgDefinition d;
        std::string message;
        EXPECT_FALSE(ReadAvgDefinition(path, ".vmr", AvgReader::Plot, d, message)) << c.name;
        EXPECT_NE(message.find("ERROR:"), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(path), std::string::npos) << c.name;
        EXPECT_NE(message.find(c.field), std::string::npos) << c.name << ": " << message;
    }
    // 101 curves fit.
    AvgDefinition d;
    std::string message;
    EXPECT_TRUE(ReadAvgDefinition(t.Write("c101.avg", Version2(101)), ".vmr", AvgReader::Plot, d, message)) << message;
    EXPECT_EQ(d.m_nCurves, 101);
}

TEST(AvgFile, OpenAndEmptyName)
{
    // Why: an empty name returns false silently; a file that cannot be opened gives the open message.
    AvgDefinition d;
    std::string message = "x";
    EXPECT_FALSE(ReadAvgDefinition("", ".vmr", AvgReader::Plot, d, message));
    EXPECT_EQ(message, "");
    EXPECT_FALSE(ReadAvgDefinition("/nonexistent/file.avg", ".vmr", AvgReader::Plot, d, message));
    EXPECT_EQ(message, kAvgOpenError);
}

TEST(AvgFile, Version1AveragesTheShiftedIndexes)
{
    // Why: with NrOfTimePoints 5 and triggers 10 and 30 the average takes indexes 9..13 and 29..33.
    std::vector<float> course(40);
    for (int i = 0; i < 40; ++i)
        course[static_cast<std::size_t>(i)] = static_cast<float>(i * i);
    const std::vector<float> avg = AverageVersion1(course.data(), 40, {10, 30}, 5);
    ASSERT_EQ(avg.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(avg[static_cast<std::size_t>(i)],
                        (course[static_cast<std::size_t>(9 + i)] + course[static_cast<std::size_t>(29 + i)]) / 2);
    // Indexes outside the course drop out of the mean; a point no trigger reaches is 0.
    const std::vector<float> edge = AverageVersion1(course.data(), 40, {38, 0}, 4);
    EXPECT_FLOAT_EQ(edge[0], course[37]);             // 37 (and -1 dropped)
    EXPECT_FLOAT_EQ(edge[1], (course[38] + course[0]) / 2);
    EXPECT_FLOAT_EQ(edge[3], course[2]);              // 40 is beyond
    const std::vector<float> none = AverageVersion1(course.data(), 40, {100}, 2);
    EXPECT_EQ(none, (std::vector<float>{0, 0}));
}
