// The document's script methods of the ROI time-course windows on a shown
// volume with a VTC in memory: a voxel's course into a window of a name (a
// new window also when none was asked for), placed, added to, moved and
// closed by name; the averaging plot of an .avg definition placed beside its
// window, moved, and refused for a broken definition; other documents and
// unknown names change nothing.
#include "ViewToolsFixture.h"

#include "platform/MessageBox.h"
#include "view2d/ViewDrawingHooks.h"
#include "view2d/ViewToolHooks.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/AvgFile.h"
#include "view2d/timecourses/DocumentTimeCourseMethods.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <algorithm>

using namespace viewtools;

namespace {

// The view's hooks filled by the time-course windows while it lives.
struct TcmtWindowHooks {
    GyHook<ROIWindowState(const CGyroluxDoc&)>::Function last = g_hookLastROIWindow.Set(nullptr);
    GyHook<void(CGyroluxDoc&, const ROITimeCourse&, QWidget*)>::Function put = g_hookPutROITimeCourse.Set(nullptr);
    GyHook<std::vector<gy::ROIRect>(const CGyroluxDoc*)>::Function rects = g_hookROIRectangles.Set(nullptr);
    TcmtWindowHooks() { RegisterRegionTimeCourses(); }
    ~TcmtWindowHooks()
    {
        g_hookLastROIWindow.Set(std::move(last));
        g_hookPutROITimeCourse.Set(std::move(put));
        g_hookROIRectangles.Set(std::move(rects));
    }
};

constexpr int kTcmtVolumes = 8;
// The VTC: box 2..38, 2..28, 2..18 at resolution 2 (18 x 13 x 8 voxels).
std::uint16_t TcmtValue(int voxel, int t)
{
    return static_cast<std::uint16_t>(100 + voxel % 500 + 20 * t + (t % 3 == 1 ? 300 : 0));
}

// The shown volume with its VTC in memory; its windows close with it.
struct TcmtVolume : ShownVolume {
    TcmtWindowHooks hooks;
    TcmtVolume()
    {
        CGyroluxDoc& d = *doc;
        d.m_nVTCXStart = 2, d.m_nVTCXEnd = 38, d.m_nVTCYStart = 2, d.m_nVTCYEnd = 28, d.m_nVTCZStart = 2,
        d.m_nVTCZEnd = 18;
        d.m_nVTCResolution = 2;
        d.m_nVTCVolumes = kTcmtVolumes;
        d.m_pVTCData = GyAlloc<std::uint16_t>(std::size_t(18) * 13 * 8 * kTcmtVolumes);
        for (int i = 0; i < 18 * 13 * 8; ++i)
            for (int t = 0; t < kTcmtVolumes; ++t)
                d.m_pVTCData[static_cast<std::size_t>(kTcmtVolumes * i + t)] = TcmtValue(i, t);
    }
    ~TcmtVolume() { DocCloseAllTimeCoursePlots(*doc); }
    std::vector<CROITimeCourseDlg*> Windows() { return TimeCourseWindowsOf(*doc); }
};

std::vector<std::string> TcmtNames(const std::vector<CROITimeCourseDlg*>& windows)
{
    std::vector<std::string> names;
    for (const CROITimeCourseDlg* w : windows)
        names.push_back(w->m_strWindowName);
    return names;
}

} // namespace

TEST(DocumentTimeCourseMethods, WindowsOpenByNameAndAreMovedAndClosedByName)
{
    // Why: a script finds its windows again by their names; the short form
    // opens a window even though it asks for none when none is open.
    TcmtVolume v;
    CGyroluxDoc& doc = *v.doc;
    DocShowTimeCourseOfVoxel(doc, 10, 25, 12, "left", false, nullptr, false, false);
    // The cursor: script x is the slice, y the column, z the row.
    EXPECT_EQ(doc.m_fCursorX * 10000 + doc.m_fCursorY * 100 + doc.m_fCursorZ, 251210);
    ASSERT_EQ(TcmtNames(v.Windows()), (std::vector<std::string>{"left"}));
    CROITimeCourseDlg* left = v.Windows()[0];
    // Voxel (25, 12, 10) is VTC voxel 11 + 5 x 18 + 4 x 18 x 13 = 1037.
    ASSERT_EQ(left->CurveCount(), 1);
    for (int t = 0; t < kTcmtVolumes; ++t)
        EXPECT_EQ(left->m_Plot.courses[0][static_cast<std::size_t>(t)], TcmtValue(1037, t)) << t;
    EXPECT_EQ(doc.m_bROINewWindow + doc.m_bROIAddToWindow, 0);  // the modes held for the course only

    // A new window placed from the view's corner, then a course added to it.
    const TimeCourseWindowGeometry at{30, 40, 320, 200};
    DocShowTimeCourseOfVoxel(doc, 10, 25, 12, "right", true, &at, true, false);
    DocShowTimeCourseOfVoxel(doc, 11, 27, 14, "ignored", true, &at, false, true);
    ASSERT_EQ(TcmtNames(v.Windows()), (std::vector<std::string>{"left", "right"}));
    CROITimeCourseDlg* right = v.Windows()[1];
    EXPECT_EQ(right->CurveCount(), 2);
    EXPECT_EQ(left->CurveCount(), 1);
    const QPoint viewOrigin = v.view.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(right->pos(), viewOrigin + QPoint(30, 40));
    EXPECT_EQ(right->size(), QSize(320, 200));

    // Moved from the corner of the view's frame (here its own window).
    const QPoint frame = v.view.window()->frameGeometry().topLeft();
    DocMoveTimeCoursePlot(doc, "left", {5, 6, 340, 210});
    EXPECT_EQ(left->pos(), frame + QPoint(5, 6));
    EXPECT_EQ(left->size(), QSize(340, 210));
    EXPECT_EQ(right->pos(), viewOrigin + QPoint(30, 40));
    DocMoveTimeCoursePlot(doc, "Left", {50, 60, 100, 100});  // names are case-sensitive
    EXPECT_EQ(left->pos(), frame + QPoint(5, 6));

    // Other documents and unknown names change nothing.
    doc.m_nVTCVolumes = 0;
    DocCloseTimeCoursePlot(doc, "left");
    DocCloseAllTimeCoursePlots(doc);
    DocShowTimeCourseOfVoxel(doc, 10, 25, 12, "third", false, nullptr, true, false);
    EXPECT_EQ(v.Windows().size(), 2u);
    doc.m_nVTCVolumes = kTcmtVolumes;
    DocCloseTimeCoursePlot(doc, "nobody");
    EXPECT_EQ(v.Windows().size(), 2u);

    DocCloseTimeCoursePlot(doc, "left");
    EXPECT_EQ(TcmtNames(v.Windows()), (std::vector<std::string>{"right"}));
    DocShowTimeCourseOfVoxel(doc, 10, 25, 12, "", true, nullptr, true, false);
    EXPECT_EQ(TcmtNames(v.Windows()), (std::vector<std::string>{"right", "2"}));  // unnamed: its number
    DocCloseAllTimeCoursePlots(doc);
    EXPECT_TRUE(v.Windows().empty());
    EXPECT_TRUE(doc.m_apTimeCourseWindows.empty());
}

TEST(DocumentTimeCourseMethods, AveragingPlotShownBesideItsWindowMovedAndRefused)
{
    // Why: the averaging of a definition opens beside the window of that
    // name; the long form shows every curve at the given place; a refused
    // definition fails the call and leaves averaging off.
    TcmtVolume v;
    CGyroluxDoc& doc = *v.doc;
    DocShowTimeCourseOfVoxel(doc, 10, 25, 12, "roi", true, nullptr, true, false);
    ASSERT_EQ(v.Windows().size(), 1u);
    CROITimeCourseDlg* w = v.Windows()[0];
    ASSERT_TRUE(gytest::WaitForExposed(w));
    const std::string avg = v.dir.path().toStdString() + "/events.avg";
    std::ofstream(avg) << "NrOfTimePoints: 3\nNrOfTriggerPoints: 2\n1\n4\n";

    MessageRecorder messages;
    EXPECT_TRUE(DocShowEventRelatedAverage(doc, "nobody", avg, nullptr));
    EXPECT_EQ(w->AveragingWindow(), nullptr);
    const TimeCourseWindowGeometry at{10, 20, 260, 180};
    ASSERT_TRUE(DocShowEventRelatedAverage(doc, "roi", avg, &at)) << messages.LastText();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    C2DPlotDlg* plot = w->AveragingWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(w->m_strAVGFile, avg);
    EXPECT_EQ(w->m_bEventRelatedAvg, 1);
    ASSERT_EQ(plot->m_nCurves, 1);
    EXPECT_TRUE(std::all_of(plot->m_abShowCurve.begin(), plot->m_abShowCurve.end(), [](auto s) { return s == 1; }));
    EXPECT_EQ(plot->pos(), w->frameGeometry().topLeft() + QPoint(10, 20));
    EXPECT_EQ(plot->size(), QSize(260, 180));

    DocMoveEventRelatedAveragePlot(doc, "roi", {40, 0, 200, 150});
    EXPECT_EQ(plot->pos(), w->frameGeometry().topLeft() + QPoint(40, 0));
    EXPECT_EQ(plot->size(), QSize(200, 150));

    // Shown again: a new plot in place of the first.
    QPointer<C2DPlotDlg> first = plot;
    ASSERT_TRUE(DocShowEventRelatedAverage(doc, "roi", avg, nullptr));
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(w->AveragingWindow(), nullptr);

    // A definition beyond its limits: the message, averaging off, no plot.
    const std::string bad = v.dir.path().toStdString() + "/bad.avg";
    std::ofstream(bad) << "NrOfTimePoints: 3\nNrOfTriggerPoints: 2001\n";
    EXPECT_FALSE(DocShowEventRelatedAverage(doc, "roi", bad, nullptr));
    // The plot shows its message once its painting is done.
    EXPECT_TRUE(gytest::WaitFor([&] { return messages.Count() > 0; }));
    EXPECT_EQ(messages.LastText(), gy::kAvgTooManyTriggers);
    EXPECT_EQ(w->m_bEventRelatedAvg, 0);
    EXPECT_EQ(w->AveragingWindow(), nullptr);
    DocMoveEventRelatedAveragePlot(doc, "roi", {1, 1, 100, 100});  // no plot: nothing

    // A definition whose run file cannot be read: the reader's message, and
    // the call fails instead of leaving an empty plot behind as a success.
    const auto extract = g_hookExtractEventRelatedTimeCourses.Set(
        [](CGyroluxDoc&, const gy::AvgDefinition&, const gy::ROITimeCourseWindowData&, gy::PlotWindowData&) {
            GyErrorBox("Error: the run \"missing.vtc\" could not be read.");
            return 0;
        });
    const std::string missing = v.dir.path().toStdString() + "/missing.avg";
    std::ofstream(missing) << "FileVersion: 3.0\nProtocolResolutionOfTime: Volumes\nResolutionOfDataPoints: Volumes\n"
                              "NrOfTimePoints: 6\nPreInterval: 2\nPostInterval: 3\nNrOfCurves: 1\n"
                              "CurveName: Task\nNrOfTriggerPoints: 2\nBaseDirectory: "
                           << v.dir.path().toStdString()
                           << "/\nUseFile: missing.vtc\n5\n17\n"
                              "EventDuration: 2\nTimeCourseColor1: 1 1 1\nTimeCourseColor2: 1 1 1\nTimeCourseThick: 1\n"
                              "StdErrColor: 1 1 1\nStdErrThick: 1\nPreIntervalColor: 1 1 1\nPostIntervalColor: 1 1 1\n"
                              "BackgroundColor: 0 0 0\nTextColor: 1 1 1\nFileBasedPSC: 3\n-2 -1\nStdErrOrStdDev: 1\n";
    const std::size_t before = messages.Count();
    EXPECT_FALSE(DocShowEventRelatedAverage(doc, "roi", missing, nullptr));
    EXPECT_EQ(messages.Count(), before + 1);
    EXPECT_EQ(messages.LastText(), "Error: the run \"missing.vtc\" could not be read.");
    g_hookExtractEventRelatedTimeCourses.Set(extract);
}
