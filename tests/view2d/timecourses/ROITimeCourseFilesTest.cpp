// The files of the ROI time-course window: its curves saved and added back,
// the limits and refusals of adding, a design matrix added as curves, the
// text export in its plain, voxel and percent forms, and the auto/cross
// correlation function as text against numpy.
#include "common/PythonScript.h"
#include "view2d/plots/PlotLayout.h"
#include "view2d/timecourses/ROITimeCourseFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the ROI curve files, the text export and the correlation text through real files in a
// temporary folder, then compares them with literal text, with the source curves or with numpy. A
// typical test builds an in-memory window with MakeRoiFilesWindow, writes a file through
// RoiFilesFolder or the code under test, and checks the returned flag, the message and the
// window's state. The folder object owns its directory and removes it with its contents when the
// test ends, so paths it handed out must not outlive it.
struct RoiFilesFolder {
    std::filesystem::path dir = gytest::TempPath("gy_roifiles");
    RoiFilesFolder() { std::filesystem::create_directories(dir); }
    ~RoiFilesFolder() { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before the path is returned. Opening it truncates, which lets a loop reuse
        // one file name, and binary mode keeps "\n" as one byte.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison instead of an exception.
std::string RoiFilesRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A window of `curves` curves of n points with distinct details.
gy::ROITimeCourseWindowData MakeRoiFilesWindow(int curves, int n)
{
    gy::ROITimeCourseWindowData w;
    w.m_Plot.nTimePoints = n;
    // Each curve gets its own offset and phase, so swapped curves are noticed: curve 0 swings
    // around 100, curve 2 around 126.5.
    for (int k = 0; k < curves; ++k) {
        std::vector<float> c(static_cast<std::size_t>(n));
        for (int t = 0; t < n; ++t)
            c[static_cast<std::size_t>(t)] = 100.0f + 13.25f * k + std::sin(0.7f * t + k) * 20.123456f;
        w.m_Plot.courses.push_back(c);
        w.m_anPatch.push_back(-1);
        // Odd curves get a name with blanks and even ones a name without, so three curves cover
        // both ways of writing a name to the file.
        w.m_astrFromFiles.push_back(k % 2 ? "run " + std::to_string(k) + " with blanks.fmr" : "plain.fmr");
        const auto e = static_cast<std::size_t>(k);
        // The detail tables are written by index without growing them, so they must already have
        // room for `curves` entries.
        w.m_Plot.info.slice[e] = k + 1;
        w.m_Plot.info.pixels[e] = 10 + k;
        w.m_Plot.info.x1[e] = 3 + k;
        w.m_Plot.info.y1[e] = 4 + k;
        w.m_Plot.info.x2[e] = 30 + k;
        w.m_Plot.info.y2[e] = 40 + k;
    }
    w.m_nCurves = curves;
    // The shown curve is numbered from 1, so this selects the last one; with no curves it is 0.
    w.m_nCurve = curves;
    w.m_nLastTime = n;
    return w;
}

TEST(ROITimeCourseFiles, SavedCurvesAddBackWithValuesAndDetails)
{
    RoiFilesFolder folder;
    // The second pair narrows the shown range to points 3 to 7. The checks below are the same for
    // both pairs, because saving must write all 12 points whatever range is shown.
    for (const auto& [first, last] : {std::pair{1, 12}, std::pair{3, 7}}) {
        gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(3, 12);
        w.m_nFirstTime = first;
        w.m_nLastTime = last;
        const std::string path = folder.Path("curves.rtc");
        std::string message;
        ASSERT_TRUE(gy::SaveROICurvesRtc(w, path, message)) << message;
        const std::string text = RoiFilesRead(path);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the text begins with this header.
        EXPECT_EQ(text.rfind("NrOfRTCs:\n   3\nNrOfValues:\n 12\n\nFromFile:   plain.fmr\nFromSlice:  1\n"
                             "NrOfPixels: 10\nX1:   3   Y1: 4\nX2:  30   Y2: 40\n",
                             0),
                  0u)
            << text;
        // A name with blanks is put in quotes so that it reads back as one name, while plain.fmr
        // above stands without them.
        EXPECT_NE(text.find("FromFile:   \"run 1 with blanks.fmr\"\n"), std::string::npos);

        // The receiving window has no curves but already expects 12 time points, since a file with
        // another count is refused.
        gy::ROITimeCourseWindowData back = MakeRoiFilesWindow(0, 12);
        ASSERT_TRUE(gy::AddROICurvesFromRtcFile(back, path, message)) << message;
        // This must stop the test on failure, because the loops below index three curves.
        ASSERT_EQ(back.CurveCount(), 3);
        EXPECT_EQ(back.m_nCurve, 3);
        EXPECT_EQ(back.m_strCurveCount, "/3");
        EXPECT_EQ(back.m_astrFromFiles, w.m_astrFromFiles);
        for (std::size_t k = 0; k < 3; ++k) {
            // The tolerance is 5e-7 * 200 = 1e-4, which leaves room for rounding in the text; the
            // curves stay below 147.
            for (std::size_t t = 0; t < 12; ++t)
                EXPECT_NEAR(back.m_Plot.courses[k][t], w.m_Plot.courses[k][t], 5e-7f * 200);
            EXPECT_EQ(back.m_Plot.info.slice[k], w.m_Plot.info.slice[k]);
            EXPECT_EQ(back.m_Plot.info.pixels[k], w.m_Plot.info.pixels[k]);
            EXPECT_EQ(back.m_Plot.info.x1[k], w.m_Plot.info.x1[k]);
            EXPECT_EQ(back.m_Plot.info.y1[k], w.m_Plot.info.y1[k]);
            EXPECT_EQ(back.m_Plot.info.x2[k], w.m_Plot.info.x2[k]);
            EXPECT_EQ(back.m_Plot.info.y2[k], w.m_Plot.info.y2[k]);
        }
        // Saved again, the file is the same to the character.
        ASSERT_TRUE(gy::SaveROICurvesRtc(back, folder.Path("again.rtc"), message));
        // In the second round w ended at point 7 and back ends at 12, so equal text also shows
        // that the range leaves no trace in the file.
        EXPECT_EQ(RoiFilesRead(folder.Path("again.rtc")), text);
    }
}

TEST(ROITimeCourseFiles, AWindowHoldsAtMost101Curves)
{
    RoiFilesFolder folder;
    std::string message;
    ASSERT_TRUE(gy::SaveROICurvesRtc(MakeRoiFilesWindow(1, 6), folder.Path("one.rtc"), message));
    ASSERT_TRUE(gy::SaveROICurvesRtc(MakeRoiFilesWindow(2, 6), folder.Path("two.rtc"), message));

    // One place is left below the limit. The file of two would make 102 and is refused whole, not
    // cut to its first curve; the file of one makes exactly 101 and is accepted.
    gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(100, 6);
    EXPECT_FALSE(gy::AddROICurvesFromRtcFile(w, folder.Path("two.rtc"), message));
    EXPECT_EQ(message, "Error: Too many ROI time courses to read!");
    EXPECT_EQ(w.CurveCount(), 100);
    EXPECT_TRUE(gy::AddROICurvesFromRtcFile(w, folder.Path("one.rtc"), message)) << message;
    EXPECT_EQ(w.CurveCount(), 101);
    EXPECT_EQ(w.m_nCurve, 101);
    EXPECT_EQ(w.m_astrFromFiles.size(), 101u);
}

TEST(ROITimeCourseFiles, FilesThatDoNotFitAreRefusedAndChangeNothing)
{
    RoiFilesFolder folder;
    // A valid detail block, so that the cases using it fail for the one reason they name and not
    // for their details.
    const std::string curve = "FromFile: a.fmr\nFromSlice: 1\nNrOfPixels: 2\nX1: 1 Y1: 1\nX2: 2 Y2: 2\n";
    // Each case is a complete file text with one defect. The window expects 4 values per curve, so
    // apart from the first case the stated counts agree with that. In "values beyond the file",
    // for example, 3 predictors of 4 points need 12 numbers and only 3 follow.
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // exact, or "" for a message naming the file
    } cases[] = {
        {"other value count", "NrOfRTCs: 1\nNrOfValues: 5\n\n" + curve + "1\n2\n3\n4\n5\n",
         "ERROR: Different number of time course values expected!"},
        {"unknown layout", "Curves: 1\nNrOfValues: 4\n", "Error reading file: Unknown file format!"},
        {"version 3", "FileVersion: 3\nType: DesignMatrix\n", "Error reading file: Unknown file format!"},
        {"unknown type", "FileVersion: 2\nType: Something\nNrOfRTCs: 1\n", "Error reading file: Unknown file format!"},
        {"truncated values", "NrOfRTCs: 1\nNrOfValues: 4\n\n" + curve + "1\n2\n", ""},
        {"truncated details", "NrOfRTCs: 1\nNrOfValues: 4\n\nFromFile: a.fmr\nFromSlice: 1\n", ""},
        {"hostile count", "NrOfRTCs: 2000000000\nNrOfValues: 4\n\n" + curve + "1\n2\n3\n4\n", ""},
        {"negative count", "NrOfRTCs: -5\nNrOfValues: 4\n\n", ""},
        {"values beyond the file", "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 3\nNrOfDataPoints: 4\n\n"
                                   "\"a\" \"b\" \"c\"\n1 2 3\n",
         ""},
        {"unterminated name", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 4\n\n\"abc\n",
         ""},
        {"not a number", "NrOfRTCs: 1\nNrOfValues: 4\n\n" + curve + "1\nx\n3\n4\n", ""},
        {"empty", "", "Error reading file: Unknown file format!"},
    };
    for (const Case& c : cases) {
        gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(2, 4);
        // A copy, not a reference: it is what shows that a refusal halfway through a file left no
        // partly read curve behind.
        const auto before = w.m_Plot.courses;
        std::string message;
        EXPECT_FALSE(gy::AddROICurvesFromRtcFile(w, folder.Write("bad.rtc", c.text), message)) << c.what;
        // An empty expected message means that the exact wording is left open, but the text must
        // still name the file.
        if (*c.message)
            EXPECT_EQ(message, c.message) << c.what;
        else
            EXPECT_NE(message.find("bad.rtc"), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(w.m_Plot.courses, before) << c.what;
        EXPECT_EQ(w.m_astrFromFiles.size(), 2u) << c.what;
        EXPECT_EQ(w.m_nCurve, 2) << c.what;
    }
    // This file was never written, so the failure comes from opening it and has its own message,
    // unlike the format errors above.
    gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(1, 4);
    std::string message;
    EXPECT_FALSE(gy::AddROICurvesFromRtcFile(w, folder.Path("missing.rtc"), message));
    EXPECT_EQ(message, "Can not open file !");
}

TEST(ROITimeCourseFiles, DesignMatrixAndReferenceAddAsCurvesWithoutDetails)
{
    RoiFilesFolder folder;
    const std::string path = folder.Write("dm.rtc",
                                          "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 3\n"
                                          "NrOfDataPoints: 4\n\n\"one\" \"two words\" \"three\"\n"
                                          "1 10 100\n2 20 200\n3 30 300\n4 40 400\n");
    gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(1, 4);
    std::string message;
    ASSERT_TRUE(gy::AddROICurvesFromRtcFile(w, path, message)) << message;
    ASSERT_EQ(w.CurveCount(), 4);
    EXPECT_EQ(w.m_nCurve, 4);
    // Starts at 1 because curve 0 is the window's own. The predictor names are not kept: each
    // added curve has the file's type as its origin, and -1 in the tables marks details that are
    // not there.
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_EQ(w.m_astrFromFiles[k], "DesignMatrix");
        for (auto* table : {&w.m_Plot.info.slice, &w.m_Plot.info.pixels, &w.m_Plot.info.x1, &w.m_Plot.info.x2,
                            &w.m_Plot.info.y1, &w.m_Plot.info.y2})
            EXPECT_EQ((*table)[k], -1);
        // Columns become curves, one row per time point: for k = 3 the scale is 100, so the curve
        // is the third column, 100, 200, 300, 400. Such small whole numbers are exact as floats
        // and can be compared with ==.
        const float scale = static_cast<float>(std::pow(10.0, static_cast<double>(k - 1)));
        EXPECT_EQ(w.m_Plot.courses[k], (std::vector<float>{scale, 2 * scale, 3 * scale, 4 * scale}));
    }
    const std::string ref = folder.Write("ref.rtc", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\n"
                                                    "NrOfDataPoints: 4\n\n\"ref\"\n0\n1\n1\n0\n");
    // The window now holds 4 curves, so this single reference becomes the fifth, as the "/5" below
    // expects.
    ASSERT_TRUE(gy::AddROICurvesFromRtcFile(w, ref, message)) << message;
    EXPECT_EQ(w.m_astrFromFiles.back(), "CorrelationReference");
    EXPECT_EQ(w.m_Plot.courses.back(), (std::vector<float>{0, 1, 1, 0}));
    EXPECT_EQ(w.m_strCurveCount, "/5");
}

TEST(ROITimeCourseFiles, TextExportForms)
{
    gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(1, 3);
    // The values to export are passed in on their own; the window's generated curve is not what
    // gets written.
    const std::vector<float> values{100.0f, 150.5f, 200.0f};
    std::string text, message;
    ASSERT_TRUE(gy::FormatROIAscText(w, values, nullptr, text, message));
    EXPECT_EQ(text, "100.000000\n150.500000\n200.000000\n");

    // The voxel form starts with two line breaks, then gives the voxel count, one line per voxel
    // with coordinates padded to three places, the value count and the values. The map bytes 235
    // and 1 come out as 1 and -1.
    const std::vector<gy::ROIAscVoxel> voxels{{10, 20, 30, gy::ROIAscMapValue(235)},
                                              {101, 5, 7, gy::ROIAscMapValue(1)}};
    ASSERT_TRUE(gy::FormatROIAscText(w, values, &voxels, text, message));
    EXPECT_EQ(text, "\n\n2\n 10  20  30 1.000000\n101   5   7 -1.000000\n3\n100.000000\n150.500000\n200.000000\n");

    // Percent maps the scale 100..200 linearly onto -2..3, so 150.5 gives -2 + 50.5 / 100 * 5 =
    // 0.525.
    w.m_bPercentSignalChange = 1;
    w.m_nScaleMin = 100;
    w.m_nScaleMax = 200;
    w.m_fPercentMin = -2.0f;
    w.m_fPercentMax = 3.0f;
    ASSERT_TRUE(gy::FormatROIAscText(w, values, nullptr, text, message));
    EXPECT_EQ(text, "-2.000000\n0.525000\n3.000000\n");

    // A value axis of no extent has no percent form.
    w.m_nScaleMax = w.m_nScaleMin;
    EXPECT_FALSE(gy::FormatROIAscText(w, values, nullptr, text, message));
    EXPECT_NE(message.find("equal"), std::string::npos);
}

TEST(ROITimeCourseFiles, VoxelFormIsAppended)
{
    RoiFilesFolder folder;
    gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(1, 2);
    const std::string path = folder.Write("out.asc", "before\n");
    const std::vector<gy::ROIAscVoxel> voxels{{1, 2, 3, 0.5f}};
    std::string message;
    // With voxels the block goes after what the file already holds, so "before" survives; the
    // plain form further down replaces the whole file.
    ASSERT_TRUE(gy::SaveROIAscFile(w, {1.0f, 2.0f}, &voxels, path, message));
    EXPECT_EQ(RoiFilesRead(path), "before\n\n\n1\n  1   2   3 0.500000\n2\n1.000000\n2.000000\n");
    ASSERT_TRUE(gy::SaveROIAscFile(w, {1.0f}, nullptr, path, message));
    EXPECT_EQ(RoiFilesRead(path), "1.000000\n");
}

TEST(ROITimeCourseFiles, CorrelogramTextMatchesNumpy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    RoiFilesFolder folder;
    std::vector<float> a(40), b(40);
    for (int t = 0; t < 40; ++t) {
        a[static_cast<std::size_t>(t)] = std::sin(0.4f * t) * 10.0f + static_cast<float>((t * 7) % 5);
        b[static_cast<std::size_t>(t)] = std::cos(0.3f * t) * 4.0f + static_cast<float>((t * 3) % 4);
    }
    std::string series;
    for (int t = 0; t < 40; ++t)
        series += std::to_string(a[static_cast<std::size_t>(t)]) + " " + std::to_string(b[static_cast<std::size_t>(t)]) + "\n";
    const std::string in = folder.Write("series.txt", series);
    for (const auto& [lag, mode] : {std::pair{10, 0}, std::pair{100, 2}}) {
        // The lag is limited to one less than the number of points: 10 stays 10, while 100 becomes
        // 39, where a single pair still overlaps.
        const int L = gy::CorrelogramMaxLag(lag, 40);
        EXPECT_EQ(L, lag == 10 ? 10 : 39);
        const float* first = a.data();
        // Mode 0 correlates the course with itself, otherwise the second course is used; the
        // script makes the same choice from the mode it is given.
        const float* second = mode == 0 ? a.data() : b.data();
        const std::string text = gy::FormatCorrelogramAsc(gy::ComputeCorrelogram(first, second, 40, L), L);
        // One line per lag from -L to L, zero included: 21 lines for 10 and 79 for 39.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * L + 1);
        const std::string ours = folder.Write("ours.asc", text);
        // Pearson r of the overlapping parts at each lag, in the plot's "%5i  %4.3f".
        const std::string script = R"(
import sys, numpy as np
d = np.loadtxt(sys.argv[1]); L = int(sys.argv[2]); mode = int(sys.argv[3])
a = d[:, 0].astype(np.float32).astype(np.float64); b = (d[:, 0] if mode == 0 else d[:, 1]).astype(np.float32).astype(np.float64)
n = len(a); ok = True
rows = [l.split() for l in open(sys.argv[4]).read().splitlines()]
assert len(rows) == 2 * L + 1
for (row, lag) in zip(rows, range(-L, L + 1)):
    k = abs(lag)
    x, y = (a[k:], b[:n - k]) if lag >= 0 else (a[:n - k], b[k:])
    with np.errstate(all='ignore'):
        r = np.corrcoef(x, y)[0, 1] if len(x) > 1 else np.nan
    # One pair has no correlation: the plot shows 0 there.
    r = r if np.isfinite(r) else 0.0
    if int(row[0]) != lag or abs(float(row[1]) - r) > 0.0011:
        print(lag, row, r); ok = False
sys.exit(0 if ok else 1)
)";
        // The argument order must match sys.argv in the script. Its tolerance of 0.0011 leaves
        // room for the 0.0005 lost by printing three decimals.
        EXPECT_TRUE(gytest::RunPython(script, {in, std::to_string(L), std::to_string(mode), ours})) << text;
    }
}

TEST(ROITimeCourseFiles, CorrelationWindowSecondCourse)
{
    RoiFilesFolder folder;
    std::string message;
    ASSERT_TRUE(gy::SaveROICurvesRtc(MakeRoiFilesWindow(2, 8), folder.Path("two.rtc"), message));
    std::vector<float> course;
    ASSERT_TRUE(gy::ReadCorrelogramSecondCourse(folder.Path("two.rtc"), 8, course, message)) << message;
    // Only the first curve of the file is taken. Exact equality holds only if the text carries
    // enough digits, as neighbouring floats just below 128 are about 7.6e-6 apart.
    EXPECT_EQ(course, MakeRoiFilesWindow(1, 8).m_Plot.courses[0]);
    // Filled beforehand to show that neither a wrong length nor an unknown layout touches the
    // caller's course.
    std::vector<float> kept{1, 2};
    EXPECT_FALSE(gy::ReadCorrelogramSecondCourse(folder.Path("two.rtc"), 9, kept, message));
    EXPECT_EQ(message, "ERROR: Different number of time course values expected!");
    EXPECT_EQ(kept, (std::vector<float>{1, 2}));
    EXPECT_FALSE(gy::ReadCorrelogramSecondCourse(folder.Write("x.rtc", "junk"), 8, kept, message));
    EXPECT_EQ(message, "Error reading file: Unknown file format!");
}

TEST(ROITimeCourseFiles, WindowFileNamesStayWholeWhenTheCurrentFolderChanges)
{
    // Why: a file chosen in the current folder was kept by its bare name, and
    // read again relative to whatever folder was current at the next redraw:
    // after another subject's document was opened, the window (and every new
    // window of the document) read that subject's file of the same name.
    RoiFilesFolder folder;
    std::filesystem::create_directories(folder.dir / "sub01");
    std::filesystem::create_directories(folder.dir / "sub02");
    // The current folder belongs to the whole process, so it is put back at the end, before the
    // temporary tree is removed. The checks in between are EXPECT, not ASSERT, so that a failure
    // still reaches that line.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.dir / "sub01");
    const std::string chosen = gy::ROIWindowFileName(folder.Path("sub01/a.avg"));
    const std::string typed = gy::ROIWindowFileName("a.avg");
    // The "." and ".." parts are resolved as well, so the kept name is sub02/b.rtc below the test
    // folder.
    const std::string typedBelow = gy::ROIWindowFileName("../sub02/./b.rtc");
    // The folder changes before the names are compared, so a name that still depended on the
    // current folder would now point into sub02.
    std::filesystem::current_path(folder.dir / "sub02");
    EXPECT_EQ(chosen, folder.Path("sub01/a.avg"));
    EXPECT_EQ(typed, folder.Path("sub01/a.avg"));
    EXPECT_EQ(typedBelow, folder.Path("sub02/b.rtc"));
    // No name stays no name; it must not turn into the path of the current folder.
    EXPECT_EQ(gy::ROIWindowFileName(""), "");
    std::filesystem::current_path(before);
}

TEST(ROITimeCourseFiles, ShownCurveIsClampedAndAverageWins)
{
    gy::ROITimeCourseWindowData w = MakeRoiFilesWindow(3, 4);
    // The number counts from 1 and the index from 0: 7 of 3 curves is held at index 2, and 0 at
    // index 0. Without curves there is no valid index and the result is -1.
    w.m_nCurve = 7;
    EXPECT_EQ(gy::ShownROICurveIndex(w), 2);
    w.m_nCurve = 0;
    EXPECT_EQ(gy::ShownROICurveIndex(w), 0);
    w.m_Plot.average = {1, 2, 3, 4};
    w.m_bAverage = 1;
    // Comparing addresses shows that the window's own average is returned by reference, so the
    // result is valid only as long as the window.
    EXPECT_EQ(&gy::ShownROICourse(w), &w.m_Plot.average);
    EXPECT_EQ(gy::ShownROICurveIndex(MakeRoiFilesWindow(0, 4)), -1);
}

} // namespace
