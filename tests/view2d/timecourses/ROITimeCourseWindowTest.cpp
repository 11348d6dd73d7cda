// The ROI time-course windows under a window system: a right-button drag over
// a volume with a linked VTC opens a window that shows the region's mean
// course; a band on a functional project does the same; added, replaced and
// refused curves; the reference function and the event-related averaging
// window of the plot; the window's "&Apply".
#include "ViewToolsFixture.h"

#include "document/DocumentGlobals.h"
#include "document/formats/VtcFile.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/AutoCrossCorrelationDlg.h"
#include "view2d/timecourses/AvgFile.h"
#include "view2d/timecourses/ROITimeCourseFiles.h"
#include "app/DialogControls.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"
#include "view2d/ViewDrawingHooks.h"
#include "view2d/ViewToolHooks.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QPushButton>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <set>

using namespace viewtools;

namespace {

// The view's hooks filled by the time-course windows while it lives.
struct RegionHooks {
    GyHook<ROIWindowState(const CGyroluxDoc&)>::Function last = g_hookLastROIWindow.Set(nullptr);
    GyHook<void(CGyroluxDoc&, const ROITimeCourse&, QWidget*)>::Function put = g_hookPutROITimeCourse.Set(nullptr);
    GyHook<std::vector<gy::ROIRect>(const CGyroluxDoc*)>::Function rects = g_hookROIRectangles.Set(nullptr);
    RegionHooks() { RegisterRegionTimeCourses(); }
    ~RegionHooks()
    {
        g_hookLastROIWindow.Set(std::move(last));
        g_hookPutROITimeCourse.Set(std::move(put));
        g_hookROIRectangles.Set(std::move(rects));
    }
};

constexpr int kVtcVolumes = 8;
// The VTC: box 2..38, 2..28, 2..18 at resolution 2 (18 x 13 x 8 voxels).
constexpr int kNX = 18, kNY = 13, kNZ = 8;
std::uint16_t VtcValue(std::size_t voxel, int t)
{
    return static_cast<std::uint16_t>((voxel * 37 + static_cast<std::size_t>(t) * 101) % 3000 + 100);
}
std::size_t VtcVoxel(int x, int y, int z)
{
    return static_cast<std::size_t>((y - 2) / 2 * kNX + (x - 2) / 2 + (z - 2) / 2 * kNX * kNY);
}

// The shown volume with a t map blob and a VTC linked from its file.
struct VolumeWithVtc : ShownVolume {
    QTemporaryDir vtcDir;
    std::string vtcPath;
    VolumeWithVtc()
    {
        CGyroluxDoc& d = *doc;
        d.m_nMapXStart = d.m_nMapYStart = d.m_nMapZStart = 0;
        d.m_nMapXEnd = kX - 1;
        d.m_nMapYEnd = kY - 1;
        d.m_nMapZEnd = kZ - 1;
        d.m_pMap3D = GyAlloc<float>(static_cast<std::size_t>(kX) * kY * kZ);
        d.m_nMapType = 1;
        for (int z = 9; z <= 11; ++z)
            for (int y = 11; y <= 13; ++y)
                for (int x = 19; x <= 21; ++x)
                    d.m_pMap3D[(static_cast<std::size_t>(z) * kY + y) * kX + x] = 3.0f;
        d.m_fMapThresholdMin = 2.0f;
        d.m_nClusterSize = 1;
        d.m_bOverlay3DMap = 1;

        vtcPath = vtcDir.path().toStdString() + "/linked.vtc";
        gy::VtcHeader h;
        h.volumes = kVtcVolumes;
        h.resolution = 2;
        h.xStart = 2, h.xEnd = 38, h.yStart = 2, h.yEnd = 28, h.zStart = 2, h.zEnd = 18;
        std::vector<uint16_t> data(static_cast<std::size_t>(kNX) * kNY * kNZ * kVtcVolumes);
        for (std::size_t v = 0; v < static_cast<std::size_t>(kNX) * kNY * kNZ; ++v)
            for (int t = 0; t < kVtcVolumes; ++t)
                data[v * kVtcVolumes + static_cast<std::size_t>(t)] = VtcValue(v, t);
        std::string message;
        EXPECT_TRUE(gy::WriteVtc(vtcPath, h, data.data(), nullptr, message)) << message;
        d.m_pVTCFile = std::make_unique<gy::VtcLinkedFile>();
        EXPECT_EQ(d.m_pVTCFile->Open(vtcPath, message), gy::VtcResult::Ok) << message;
        d.m_bVTCLinked = 1;
        d.m_strVTCFile = vtcPath;
        d.m_nVTCVolumes = kVtcVolumes;
        d.m_nVTCResolution = 2;
        d.m_nVTCXStart = 2, d.m_nVTCXEnd = 38, d.m_nVTCYStart = 2, d.m_nVTCYEnd = 28, d.m_nVTCZStart = 2,
        d.m_nVTCZEnd = 18;
        d.m_fCursorZ = 10;
        view.RenderAndDraw();
    }
    // The mean course over the voxels, straight from the values written.
    static std::vector<float> MeanOf(const std::vector<std::array<int, 3>>& voxels)
    {
        std::vector<float> mean(kVtcVolumes, 0.0f);
        for (int t = 0; t < kVtcVolumes; ++t) {
            double s = 0;
            for (const auto& v : voxels)
                s += VtcValue(VtcVoxel(v[0], v[1], v[2]), t);
            mean[static_cast<std::size_t>(t)] = static_cast<float>(s / voxels.size());
        }
        return mean;
    }
};

void ExpectCourseNear(const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-3) << i;
}

void CloseAll(CGyroluxDoc& doc)
{
    for (CROITimeCourseDlg* w : TimeCourseWindowsOf(doc))
        delete w;
}

} // namespace

TEST(ROITimeCourseWindow, RightButtonDragOverAVolumeOpensTheRegionsMeanCourse)
{
    // Why: releasing the right button over a supra-threshold voxel of a volume
    // with a linked VTC opens a time-course window that shows the mean course
    // of the region's voxels.
    VolumeWithVtc v;
    RegionHooks hooks;
    CGyroluxDoc& doc = *v.doc;
    Press(v.view, QPoint(18, 11), Qt::RightButton);
    Move(v.view, QPoint(19, 12), Qt::RightButton);
    Release(v.view, QPoint(20, 12), Qt::RightButton);

    std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(doc);
    ASSERT_EQ(windows.size(), 1u);
    CROITimeCourseDlg* w = windows[0];
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "ROI Signal Time Course  <linked.vtc>");
    std::vector<std::array<int, 3>> blob;
    for (int z = 9; z <= 11; ++z)
        for (int y = 11; y <= 13; ++y)
            for (int x = 19; x <= 21; ++x)
                blob.push_back({x, y, z});
    const std::vector<float> expected = VolumeWithVtc::MeanOf(blob);
    ASSERT_EQ(w->CurveCount(), 1);
    ExpectCourseNear(w->m_Plot.courses[0], expected);
    EXPECT_EQ(w->m_Plot.info.pixels[0], 27);
    EXPECT_EQ(w->m_nPositionSlot, 0);
    EXPECT_EQ(doc.m_nClusters, 1);
    EXPECT_EQ(doc.m_anClusterSize[0], 27);

    // The window's plot shows that course.
    ASSERT_TRUE(gytest::WaitForExposed(w));
    ASSERT_TRUE(gytest::WaitFor([&] { return w->m_Plot.shownValues.size() == expected.size(); }));
    ExpectCourseNear(w->m_Plot.shownValues, expected);
    EXPECT_EQ(w->m_nScaleMin, static_cast<int>(*std::min_element(expected.begin(), expected.end())) / 10 * 10);

    // With the map overlay on, a voxel outside any region gives nothing.
    Click(v.view, QPoint(30, 20), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(w->CurveCount(), 1);
    // Without the overlay, Shift adds the single voxel's course.
    doc.m_bOverlay3DMap = 0;
    Click(v.view, QPoint(30, 20), Qt::RightButton, Qt::ShiftModifier);
    windows = TimeCourseWindowsOf(doc);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(w->CurveCount(), 2);
    EXPECT_EQ(w->m_strCurveCount, "/2");
    ExpectCourseNear(w->m_Plot.courses[1], VolumeWithVtc::MeanOf({{30, 20, 10}}));
    // Ctrl opens a second window in the next position slot.
    Click(v.view, QPoint(25, 15), Qt::RightButton, Qt::ControlModifier);
    windows = TimeCourseWindowsOf(doc);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1]->m_nPositionSlot, 1);
    ExpectCourseNear(windows[1]->m_Plot.courses[0], VolumeWithVtc::MeanOf({{25, 15, 10}}));
    // No modifier replaces the newest window's last curve.
    Click(v.view, QPoint(30, 20), Qt::RightButton);
    EXPECT_EQ(windows[1]->CurveCount(), 1);
    ExpectCourseNear(windows[1]->m_Plot.courses[0], VolumeWithVtc::MeanOf({{30, 20, 10}}));
    EXPECT_EQ(w->CurveCount(), 2);
    CloseAll(doc);
    EXPECT_TRUE(doc.m_apTimeCourseWindows.empty());
}

TEST(ROITimeCourseWindow, SingleVoxelOnTheBoxMarginGivesNothing)
{
    // Why: a voxel exactly one voxel inside the VTC box gives no course; two voxels inside gives one.
    VolumeWithVtc v;
    RegionHooks hooks;
    v.doc->m_bOverlay3DMap = 0;
    Click(v.view, QPoint(3, 12), Qt::RightButton);  // x = XStart + 1
    EXPECT_TRUE(TimeCourseWindowsOf(*v.doc).empty());
    Click(v.view, QPoint(4, 12), Qt::RightButton);  // x = XStart + 2
    const std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(*v.doc);
    ASSERT_EQ(windows.size(), 1u);
    ExpectCourseNear(windows[0]->m_Plot.courses[0], VolumeWithVtc::MeanOf({{4, 12, 10}}));
    CloseAll(*v.doc);
}

TEST(ROITimeCourseWindow, BandOnAFunctionalProjectOpensItsMeanCourse)
{
    // Why: the left-button band's pixels make a curve of a new window, whose
    // rectangle the view frames over the slice.
    ShownProject p;
    RegionHooks hooks;
    // Tile 0 at zoom 2: pixels (1..4, 1..2) of slice 0.
    Press(p.view, QPoint(2, 2));
    Move(p.view, QPoint(6, 4), Qt::LeftButton);
    Release(p.view, QPoint(9, 5));
    const std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(*p.doc);
    ASSERT_EQ(windows.size(), 1u);
    CROITimeCourseDlg* w = windows[0];
    std::vector<float> mean(viewtools::kVolumes, 0.0f);
    for (int v = 0; v < viewtools::kVolumes; ++v) {
        double s = 0;
        for (int y = 1; y <= 2; ++y)
            for (int x = 1; x <= 4; ++x)
                s += Signal(v, 0, x, y);
        mean[static_cast<std::size_t>(v)] = static_cast<float>(s / 8);
    }
    ExpectCourseNear(w->m_Plot.courses[0], mean);
    EXPECT_EQ(w->m_aPixels.size(), 8u);
    EXPECT_EQ(w->m_Plot.info.slice[0], 1);
    EXPECT_EQ(w->m_Plot.info.x1[0], 2);
    EXPECT_EQ(w->m_Plot.info.x2[0], 5);
    EXPECT_EQ(w->m_Plot.info.y1[0], 2);
    EXPECT_EQ(w->m_Plot.info.y2[0], 3);
    EXPECT_EQ(w->m_nPositionSlot, -1);  // slice windows have no position slot
    const std::vector<gy::ROIRect> rects = g_hookROIRectangles(p.doc);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].slice, 1);
    EXPECT_EQ(rects[0].x2, 5);
    CloseAll(*p.doc);
}

namespace {

// A window of one curve (n points, value t * t) over a volume document.
struct OneCurveWindow {
    QTemporaryDir dir;
    CGyroluxDoc* doc = new CGyroluxDoc;
    CGyroluxView view;
    RegionHooks hooks;
    CROITimeCourseDlg* w = nullptr;
    explicit OneCurveWindow(int n = 40)
    {
        doc->m_bAutoDelete = false;
        doc->m_strDataType = ".vmr";
        doc->m_nVTCVolumes = n;
        view.SetDocument(doc);
        doc->AddView(&view);
        view.resize(200, 200);
        view.show();
        ROITimeCourse c;
        c.mode = gy::ROIWindowMode::NewWindow;
        for (int t = 0; t < n; ++t)
            c.course.push_back(static_cast<float>(t * t));
        c.pixelCount = 1;
        c.meanX = c.meanY = c.meanZ = 100;
        w = PutTimeCourseIntoWindow(*doc, c, &view);
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(gytest::WaitForExposed(w));
    }
    ~OneCurveWindow()
    {
        CloseAll(*doc);
        doc->RemoveView(&view);
        view.SetDocument(nullptr);
        delete doc;
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void Paint() { w->m_plot.repaint(); }
};

} // namespace

TEST(ROITimeCourseWindow, TheRegionPlotDrawsTheWindowsCurves)
{
    // Why: the window's plot (kind 1) draws the curve the window holds, point
    // for point, and nothing for a course of fewer than 3 time points.
    OneCurveWindow one(12);
    CTimeCoursePlot& plot = one.w->m_plot;
    ASSERT_EQ(plot.m_nPlotKind, 1);
    const gy::PlotScene scene = plot.BuildScene(300, 200);
    ASSERT_TRUE(scene.drawn);
    EXPECT_EQ(plot.m_nTimePoints, 12);
    std::vector<float> squares;
    for (int t = 0; t < 12; ++t)
        squares.push_back(static_cast<float>(t * t));
    EXPECT_EQ(one.w->m_Plot.shownValues, squares);
    const auto lines = std::count_if(scene.items.begin(), scene.items.end(),
                                     [](const gy::PlotItem& i) { return i.kind == gy::PlotItem::Kind::Line; });
    EXPECT_GE(lines, 11) << "one segment between each two time points at least";

    OneCurveWindow two(2);
    EXPECT_FALSE(two.w->m_plot.BuildScene(300, 200).drawn);
}

TEST(ROITimeCourseWindow, AddingACourseOfAnotherLengthIsRefused)
{
    // Why: a curve of another number of time points cannot join a window by
    // Shift; the user is told and the window keeps its curves.
    OneCurveWindow one(10);
    MessageRecorder messages;
    ROITimeCourse c;
    c.mode = gy::ROIWindowMode::AddCourse;
    c.course = {1, 2, 3};
    c.pixelCount = 1;
    g_hookPutROITimeCourse(*one.doc, c, &one.view);
    EXPECT_EQ(messages.LastText(), "ERROR: RTCs have different number of time points!");
    EXPECT_EQ(one.w->CurveCount(), 1);
    // Replacing in a one-curve window adopts the new length with a status warning.
    StatusRecorder status;
    c.mode = gy::ROIWindowMode::ReplaceLastCourse;
    g_hookPutROITimeCourse(*one.doc, c, &one.view);
    EXPECT_EQ(status.Last(), "WARNING: RTC now has a different number of time points!");
    EXPECT_EQ(one.w->m_Plot.nTimePoints, 3);
    EXPECT_EQ(g_hookLastROIWindow(*one.doc).timePoints, 3);
}

TEST(ROITimeCourseWindow, EventRelatedAveragingWindowOfAVersion1Definition)
{
    // Why: "Event-related avg" opens the second window beside the collapsed
    // time-course window with the average of the shown curve at trigger + i - 1;
    // switching it off closes that window.
    OneCurveWindow one;
    CROITimeCourseDlg* w = one.w;
    w->m_strAVGFile = one.Write("v1.avg", "NrOfTimePoints: 5\nNrOfTriggerPoints: 2\n10\n30\n");
    w->m_bEventRelatedAvg = 1;
    w->UpdateData(false);
    one.Paint();
    C2DPlotDlg* avg = w->AveragingWindow();
    ASSERT_NE(avg, nullptr);
    EXPECT_TRUE(avg->isVisible());
    EXPECT_EQ(avg->windowTitle().toStdString(), "Event-Related Averaging Plot");
    EXPECT_EQ(avg->m_strXAxisLabel, "Time (scans)");
    EXPECT_EQ(avg->m_strYAxisLabel, "fMRI response (arbitrary units)");
    ASSERT_EQ(avg->m_nCurves, 1);
    std::vector<float> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(static_cast<float>(((9 + i) * (9 + i) + (29 + i) * (29 + i)) / 2.0));
    EXPECT_EQ(avg->m_ppCurveValues[0], expected);
    EXPECT_EQ(w->m_bAvgWindowOpen, 1);
    EXPECT_EQ(w->m_bExpanded, 0);  // the control panel collapsed
    // A new curve refills the open window.
    ROITimeCourse c;
    c.mode = gy::ROIWindowMode::ReplaceLastCourse;
    c.course.assign(40, 7.0f);
    c.pixelCount = 1;
    PutTimeCourseIntoWindow(*one.doc, c, &one.view);
    one.Paint();
    EXPECT_EQ(avg->m_ppCurveValues[0], std::vector<float>(5, 7.0f));
    // Off: the window goes.
    w->m_bEventRelatedAvg = 0;
    w->UpdateData(false);
    one.Paint();
    EXPECT_EQ(w->AveragingWindow(), nullptr);
    EXPECT_EQ(w->m_bAvgWindowOpen, 0);
}

TEST(ROITimeCourseWindow, AnAveragingFileThatCannotBeReadSwitchesAveragingOff)
{
    // Why: a bad definition shows its message, clears "Event-related avg" and its file name, and opens no window.
    OneCurveWindow one;
    MessageRecorder messages;
    CROITimeCourseDlg* w = one.w;
    w->m_strAVGFile = one.Write("bad.avg", "NrOfTimePoints: 5\nNrOfTriggerPoints: 2001\n");
    w->m_bEventRelatedAvg = 1;
    w->UpdateData(false);
    one.Paint();
    EXPECT_EQ(w->AveragingWindow(), nullptr);
    EXPECT_EQ(w->m_bEventRelatedAvg, 0);
    EXPECT_EQ(w->m_strAVGFile, "");
    ASSERT_TRUE(gytest::WaitFor([&] { return messages.Count() > 0; }));
    EXPECT_EQ(messages.LastText(), gy::kAvgTooManyTriggers);
}

TEST(ROITimeCourseWindow, ABadAveragingFileAskedForOutsideAPaintSurvivesTheRepaintUnderItsMessage)
{
    // Why: a script (or any caller outside a paint) that shows a bad
    // definition gets its message in a modal box, and the plot repaints under
    // the box; that repaint must not read the file again and throw the
    // averaging window away a second time.
    OneCurveWindow one;
    CROITimeCourseDlg* w = one.w;
    std::vector<std::string> shown;
    // The box's own event loop paints the exposed plot while the box is up.
    MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text, unsigned type) {
        shown.push_back(text);
        w->m_plot.repaint();
        return MessageBoxDefaultAnswer(type);
    });
    w->m_strAVGFile = one.Write("bad.avg", "NrOfTimePoints: 5\nNrOfTriggerPoints: 2001\n");
    w->m_bEventRelatedAvg = 1;
    w->UpdateData(false);
    const bool shownAverage = w->m_plot.EventRelatedAveragingStep(*w);
    QCoreApplication::processEvents();
    SetMessageBoxHandler(std::move(previous));
    EXPECT_FALSE(shownAverage);
    EXPECT_EQ(shown, std::vector<std::string>{gy::kAvgTooManyTriggers});
    EXPECT_EQ(w->AveragingWindow(), nullptr);
    EXPECT_EQ(w->m_bEventRelatedAvg, 0);
    EXPECT_EQ(w->m_strAVGFile, "");
}

TEST(ROITimeCourseWindow, ReferenceFunctionAndItsRefusal)
{
    // Why: "Display reference" reads the .rtc each paint; one of another
    // length is refused with its message and switches the reference off.
    OneCurveWindow one(6);
    MessageRecorder messages;
    CROITimeCourseDlg* w = one.w;
    w->m_strReferenceFile = one.Write("ref.rtc", "NrOfRTCs: 1\nNrOfDataPoints: 6\nFromFile: x\nFromSlice: 1\n"
                                                 "NrOfPixels: 1\nX1: 1\nY1: 1\nX2: 1\nY2: 1\n0 0 1 1 0 0\n");
    w->m_bDisplayReference = 1;
    w->m_bShowCorrelation = 1;
    w->UpdateData(false);
    w->EnableReferenceBoxes(true);
    one.Paint();
    EXPECT_EQ(w->m_Plot.rtcReference, gy::ReferenceOfValues({0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(w->m_bDisplayReference, 1);
    // r of t * t against the box car over 6 points (all reference values count).
    float r = 0, p = 0;
    gy::ROICorrelationWithReference(w->m_Plot.courses[0], w->m_Plot.rtcReference, 6, r, p);
    EXPECT_FLOAT_EQ(w->m_fCorrR, r);

    w->m_strReferenceFile = one.Write("short.rtc", "NrOfRTCs: 1\nNrOfDataPoints: 5\n");
    w->UpdateData(false);
    one.Paint();
    EXPECT_EQ(w->m_bDisplayReference, 0);
    EXPECT_EQ(w->m_bShowCorrelation, 0);
    EXPECT_FALSE(static_cast<QCheckBox*>(w->Control("m_bShowCorrelation"))->isEnabled());
    ASSERT_TRUE(gytest::WaitFor([&] { return messages.Count() > 0; }));
    EXPECT_EQ(messages.LastText(), "ERROR: Different number of time course values expected!");
}

TEST(ROITimeCourseWindow, ApplyStoresTheProgramWideValuesAndTheNames)
{
    // Why: "&Apply" takes the controls, stores segmentation, shift and the file
    // names for the next windows, and clears the reference boxes without a reference.
    OneCurveWindow one;
    CROITimeCourseDlg* w = one.w;
    const int savedSize = g_nSegmentSize, savedOffset = g_nSegmentOffset, savedShift = g_nHRFShift;
    static_cast<QLineEdit*>(w->Control("m_nSegmentSize"))->setText("12");
    static_cast<QLineEdit*>(w->Control("m_nSegmentOffset"))->setText("3");
    static_cast<QLineEdit*>(w->Control("m_nShift"))->setText("2");
    static_cast<QLineEdit*>(w->Control("m_strAVGFile"))->setText("events.avg");
    static_cast<QLineEdit*>(w->Control("m_strReferenceFile"))->setText("ref.rtc");
    static_cast<QCheckBox*>(w->Control("m_bPercentSignalChange"))->setChecked(true);
    w->OnApply();
    EXPECT_EQ(g_nSegmentSize, 12);
    EXPECT_EQ(g_nSegmentOffset, 3);
    EXPECT_EQ(g_nHRFShift, 2);
    // Typed names are kept whole, as they meant when they were typed.
    const std::string here = std::filesystem::current_path().string() + "/";
    EXPECT_EQ(one.doc->m_strROIAvgFile, here + "events.avg");
    EXPECT_EQ(one.doc->m_strROIReferenceFile, here + "ref.rtc");
    EXPECT_EQ(w->m_bPercentSignalChange, 0);  // no "Display reference"
    // A size out of its range is reported and keeps the previous value.
    MessageRecorder messages;
    static_cast<QLineEdit*>(w->Control("m_nSegmentSize"))->setText("1");
    w->OnApply();
    EXPECT_EQ(messages.LastText(), "Please enter an integer between 2 and 10000.");
    EXPECT_EQ(w->m_nSegmentSize, 12);
    g_nSegmentSize = savedSize;
    g_nSegmentOffset = savedOffset;
    g_nHRFShift = savedShift;
}

TEST(ROITimeCourseWindow, SpinButtonsStepTheirEditsWithinTheirRanges)
{
    // Why: each numeric edit has its spin; a click steps the number by one and
    // stops at the control's range; an edit without a number starts at its lowest.
    OneCurveWindow one;
    CROITimeCourseDlg* w = one.w;
    struct Step {
        const char* edit;
        const char* before;
        bool up;
        const char* after;
    };
    const Step steps[] = {
        {"m_nFirstTime", "5", true, "6"},          {"m_nLastTime", "32000", true, "32000"},
        {"m_nScaleMin", "-32000", false, "-32000"}, {"m_nScaleMax", "0", false, "-1"},
        {"m_nSegmentSize", "1", false, "1"},       {"m_nSegmentOffset", "", true, "0"},
        {"m_nShift", "x", false, "0"},            {"m_nShift", "7", true, "8"},
        // The window holds one curve: a stepped number is put back to it.
        {"m_nCurve", "1", true, "1"},
    };
    for (const Step& st : steps) {
        auto* edit = static_cast<QLineEdit*>(w->Control(st.edit));
        ASSERT_NE(edit, nullptr) << st.edit;
        auto* button = w->findChild<QToolButton*>(QString::fromLatin1(st.edit) + (st.up ? "Up" : "Down"));
        ASSERT_NE(button, nullptr) << st.edit;
        edit->setText(QString::fromLatin1(st.before));
        button->click();
        EXPECT_EQ(edit->text().toStdString(), st.after) << st.edit << " from " << st.before;
    }
}

TEST(ROITimeCourseWindow, ToggleCollapsesAndExpandsThePanel)
{
    // Why: the window opens collapsed; ">>" shows the control panel and "<<" hides it again.
    OneCurveWindow one;
    CROITimeCourseDlg* w = one.w;
    QWidget* apply = w->findChild<QWidget*>("OnApply");
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->isVisible());
    w->OnToggleControlPanel();
    EXPECT_EQ(w->m_bExpanded, 1);
    EXPECT_TRUE(apply->isVisible());
    EXPECT_EQ(static_cast<QPushButton*>(w->Control("m_bExpanded"))->text().toStdString(), "<<");
    w->OnToggleControlPanel();
    EXPECT_EQ(w->m_bExpanded, 0);
    EXPECT_FALSE(apply->isVisible());
}

TEST(ROITimeCourseWindow, CollapsingThePanelGivesBackTheWindowsHeight)
{
    // Why: "<<" returns the window to the size it had before ">>", so that
    // showing and hiding the panel again and again (a script that shows one
    // averaging file after another does) does not grow the window past the screen.
    OneCurveWindow one;
    CROITimeCourseDlg* w = one.w;
    w->resize(600, 400);
    QCoreApplication::processEvents();
    const QSize collapsed = w->size();
    for (int round = 0; round < 3; ++round) {
        w->OnToggleControlPanel();
        QCoreApplication::processEvents();
        EXPECT_GT(w->height(), collapsed.height()) << round;
        w->OnToggleControlPanel();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->size(), collapsed) << round;
    }
}

TEST(ROITimeCourseWindow, VOITimeCourseInTalairachCoordinates)
{
    // Why: a VOI in Talairach coordinates is read at AC - (t2, t3, t1) and the cursor moves to its centre.
    VolumeWithVtc v;
    RegionHooks hooks;
    CGyroluxDoc& doc = *v.doc;
    doc.m_aLandmarks[0][0] = 20;
    doc.m_aLandmarks[0][1] = 12;
    doc.m_aLandmarks[0][2] = 10;
    VOISelection voi;
    voi.talairach = true;
    // Talairach (0, 0, 0) and (-2, 0, 0): anatomical (20, 12, 10) and (20, 12, 12).
    voi.voxels = {0, 0, 0, -2, 0, 0};
    ShowVOITimeCourse(v.view, voi, -1, -1, -1, -1, "", true, false);
    const std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(doc);
    ASSERT_EQ(windows.size(), 1u);
    ExpectCourseNear(windows[0]->m_Plot.courses[0], VolumeWithVtc::MeanOf({{20, 12, 10}, {20, 12, 12}}));
    EXPECT_EQ(doc.m_fCursorZ, 11.0f);
    EXPECT_EQ(doc.m_anClusterSize[static_cast<std::size_t>(doc.m_nCurrentCluster)], 2);
    CloseAll(doc);
}

namespace {

// The document's stimulation protocol window, recording what it is asked to highlight.
class RecordingProtocolWindow : public QWidget, public gy::IPlotProtocolWindow {
public:
    void HighlightConditionInterval(int condition, int interval) override
    {
        lastCondition = condition;
        lastInterval = interval;
        ++calls;
    }
    int lastCondition = -1, lastInterval = -1, calls = 0;
};

} // namespace

TEST(ROITimeCourseWindow, CurveTakesTheProtocolsDisplayColoursAndThickness)
{
    // Why: the window took the protocol's conditions but never its display
    // colours and line thicknesses, so every curve was drawn in the default
    // red whatever the protocol said. A protocol with conditions gives them;
    // an empty one leaves the window's own.
    OneCurveWindow one(20);
    CGyroluxDoc& doc = *one.doc;
    CROITimeCourseDlg* w = one.w;
    const gy::PlotProtocol own = w->m_Protocol;
    w->CopyProtocol();  // no conditions yet
    EXPECT_EQ(w->m_Protocol.timeCourseColor, own.timeCourseColor);
    EXPECT_EQ(w->m_Protocol.timeCourseThick, own.timeCourseThick);

    doc.m_strProtocolFile = "run1.prt";
    doc.m_aConditions.resize(1);
    doc.m_aConditions[0].strName = "Stim";
    doc.m_aConditions[0].nIntervals = 1;
    doc.m_aConditions[0].anStart = {6};
    doc.m_aConditions[0].anEnd = {10};
    const int curve[3] = {0, 0, 255}, reference[3] = {0, 160, 0}, back[3] = {250, 250, 210}, text[3] = {90, 0, 90};
    std::copy(curve, curve + 3, doc.m_anTimeCourseColor);
    std::copy(reference, reference + 3, doc.m_anReferenceFuncColor);
    std::copy(back, back + 3, doc.m_anBackgroundColor);
    std::copy(text, text + 3, doc.m_anTextColor);
    doc.m_nTimeCourseThick = 4;
    doc.m_nReferenceFuncThick = 3;
    w->CopyProtocol();
    EXPECT_EQ(w->m_Protocol.timeCourseColor, (gy::PlotRGB{0, 0, 255}));
    EXPECT_EQ(w->m_Protocol.timeCourseThick, 4);
    EXPECT_EQ(w->m_Protocol.referenceFuncColor, (gy::PlotRGB{0, 160, 0}));
    EXPECT_EQ(w->m_Protocol.referenceFuncThick, 3);
    EXPECT_EQ(w->m_Protocol.backgroundColor, (gy::PlotRGB{250, 250, 210}));
    EXPECT_EQ(w->m_Protocol.textColor, (gy::PlotRGB{90, 0, 90}));

    // The painted curve is in the protocol's colour, not the default red.
    const QImage image = w->m_plot.grab().toImage();
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            blue += c == QColor(0, 0, 255);
            red += c == QColor(200, 30, 30);
        }
    EXPECT_GT(blue, 20);
    EXPECT_EQ(red, 0);
}

TEST(ROITimeCourseWindow, HoveringOverAProtocolIntervalHighlightsItsCondition)
{
    // Why: moving the pointer over the plot highlights the interval under it in
    // the document's protocol window, but only while the window shows the
    // protocol the time-course window copied.
    OneCurveWindow one(20);
    CGyroluxDoc& doc = *one.doc;
    doc.m_strProtocolFile = "run1.prt";
    doc.m_aConditions.resize(2);
    doc.m_aConditions[0].strName = "Rest";
    doc.m_aConditions[0].nIntervals = 2;
    doc.m_aConditions[0].anStart = {1, 11};
    doc.m_aConditions[0].anEnd = {5, 15};
    doc.m_aConditions[1].strName = "Stim";
    doc.m_aConditions[1].nIntervals = 1;
    doc.m_aConditions[1].anStart = {6};
    doc.m_aConditions[1].anEnd = {10};
    CROITimeCourseDlg* w = one.w;
    w->CopyProtocol();
    auto* window = new RecordingProtocolWindow;
    doc.m_pProtocolWindow = window;
    one.Paint();  // the paint writes the shown range and x scale back
    const float s = w->m_fXScale;
    ASSERT_GT(s, 0.0f);
    auto Hover = [&](int point) {
        // The middle of the point's column.
        const gy::ROIPlotGeometry g = gy::ComputeROIPlotGeometry(w->m_plot.width(), w->m_plot.height());
        const int npts = w->m_nLastTime - w->m_nFirstTime + 1;
        const int freeSpace = std::max(10, static_cast<int>((w->m_plot.width() - g.left - g.right) - npts * s));
        const QPoint at(freeSpace / 2 + g.left + static_cast<int>((point - w->m_nFirstTime + 0.5) * s),
                        w->m_plot.height() / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->m_plot.mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w->m_plot, &move);
    };
    Hover(8);
    EXPECT_EQ(window->calls, 1);
    EXPECT_EQ(window->lastCondition, 1);
    EXPECT_EQ(window->lastInterval, 1);
    Hover(12);
    EXPECT_EQ(window->lastCondition, 0);
    EXPECT_EQ(window->lastInterval, 2);
    Hover(18);  // no interval there
    EXPECT_EQ(window->calls, 2);
    // Another protocol in the document: the window is left alone.
    doc.m_strProtocolFile = "run2.prt";
    Hover(8);
    EXPECT_EQ(window->calls, 2);
    delete window;
}

TEST(ROITimeCourseWindow, AFullClusterStoreReusesTheCurrentSlot)
{
    // Why: the voxel of a new window goes to a new slot of the cluster store
    // only while it has room; with all 100 slots kept the current slot is
    // replaced, never one beyond the store.
    VolumeWithVtc v;
    RegionHooks hooks;
    CGyroluxDoc& doc = *v.doc;
    doc.m_bOverlay3DMap = 0;
    Click(v.view, QPoint(25, 15), Qt::RightButton);  // the first window: slot 0
    EXPECT_EQ(doc.m_nClusters, 1);
    EXPECT_EQ(doc.m_nCurrentCluster, 0);
    Click(v.view, QPoint(26, 15), Qt::RightButton, Qt::ControlModifier);  // a new window: slot 1
    EXPECT_EQ(doc.m_nClusters, 2);
    EXPECT_EQ(doc.m_nCurrentCluster, 1);
    doc.m_aClusterVoxels.resize(100);
    doc.m_anClusterSize.resize(100, 0);
    doc.m_nClusters = 100;
    doc.m_nCurrentCluster = 5;
    Click(v.view, QPoint(27, 16), Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(doc.m_nClusters, 100);
    EXPECT_EQ(doc.m_nCurrentCluster, 5);
    EXPECT_EQ(doc.m_anClusterSize[5], 1);
    EXPECT_EQ(doc.m_aClusterVoxels[5][0], 27u);
    EXPECT_EQ(doc.m_aClusterVoxels[5][1], 16u);
    EXPECT_EQ(TimeCourseWindowsOf(doc).size(), 3u);
    CloseAll(doc);
}

TEST(ROITimeCourseWindow, ReplacingACurveShownOnTheSurfaceRemovesItsPatch)
{
    // Why: the region of a replaced curve leaves the linked surface window,
    // and the patches numbered after it in every window move up by one.
    OneCurveWindow one(10);
    CGyroluxDoc& doc = *one.doc;
    ROITimeCourse c;
    c.mode = gy::ROIWindowMode::NewWindow;
    c.course.assign(10, 1.0f);
    c.pixelCount = 1;
    CROITimeCourseDlg* second = PutTimeCourseIntoWindow(doc, c, &one.view);
    ASSERT_NE(second, nullptr);
    one.w->m_anPatch = {4};
    second->m_anPatch = {2};
    std::vector<int> removed;
    auto saved = g_hookRemoveSurfacePatch.Set([&](CGyroluxDoc&, int patch) {
        removed.push_back(patch);
        return true;
    });
    c.mode = gy::ROIWindowMode::ReplaceLastCourse;  // the newest window's curve (patch 2)
    PutTimeCourseIntoWindow(doc, c, &one.view);
    EXPECT_EQ(removed, (std::vector<int>{2}));
    EXPECT_EQ(second->m_anPatch, (std::vector<int>{-1}));
    EXPECT_EQ(one.w->m_anPatch, (std::vector<int>{3}));
    // No surface window linked: nothing else is renumbered.
    g_hookRemoveSurfacePatch.Set(nullptr);
    second->m_anPatch = {3};
    PutTimeCourseIntoWindow(doc, c, &one.view);
    EXPECT_EQ(second->m_anPatch, (std::vector<int>{-1}));
    EXPECT_EQ(one.w->m_anPatch, (std::vector<int>{3}));
    g_hookRemoveSurfacePatch.Set(std::move(saved));
}

TEST(ROITimeCourseWindow, FileButtonsSaveAndAddCurves)
{
    // Why: "&Save rtc's..." and "&Add..." round-trip the curves; a file that
    // does not fit is refused with its message and the curves stay.
    OneCurveWindow one(12);
    CROITimeCourseDlg* w = one.w;
    for (const char* name : {"OnSaveASC", "OnSaveRTCs", "OnAddRTCs", "OnACFCCF"})
        EXPECT_NE(w->findChild<QPushButton*>(name), nullptr) << name;
    const std::string path = one.dir.filePath("curves.rtc").toStdString();
    ASSERT_TRUE(w->SaveRTCsTo(path));
    ASSERT_TRUE(w->AddRTCsFrom(path));
    ASSERT_EQ(w->CurveCount(), 2);
    EXPECT_EQ(w->m_Plot.courses[1], w->m_Plot.courses[0]);
    EXPECT_EQ(w->m_nCurve, 2);
    EXPECT_EQ(static_cast<QLabel*>(w->Control("m_strCurveCount"))->text().toStdString(), "/2");
    EXPECT_EQ(static_cast<QLineEdit*>(w->Control("m_nCurve"))->text().toStdString(), "2");

    OneCurveWindow other(13);
    MessageRecorder messages;
    EXPECT_FALSE(other.w->AddRTCsFrom(path));
    EXPECT_EQ(messages.LastText(), "ERROR: Different number of time course values expected!");
    EXPECT_EQ(other.w->CurveCount(), 1);
}

TEST(ROITimeCourseWindow, TextExportOfTheDrawnValues)
{
    // Why: "Save..." writes what the plot drew; in percent signal change with
    // "Min:" equal to "Max:" it refuses instead of dividing by zero.
    OneCurveWindow one(6);
    CROITimeCourseDlg* w = one.w;
    ASSERT_TRUE(gytest::WaitFor([&] { return w->m_Plot.shownValues.size() == 6u; }));
    const std::string path = one.dir.filePath("drawn.asc").toStdString();
    ASSERT_TRUE(w->SaveASCTo(path, false));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "0.000000\n1.000000\n4.000000\n9.000000\n16.000000\n25.000000\n");
    w->m_bPercentSignalChange = 1;
    w->m_nScaleMax = w->m_nScaleMin = 5;
    MessageRecorder messages;
    EXPECT_FALSE(w->SaveASCTo(path, false));
    EXPECT_TRUE(messages.Has("ERROR: \"Min:\" and \"Max:\" are equal"));
}

TEST(ROITimeCourseWindow, AutoCrossCorrelationWindowOfTheShownCurve)
{
    // Why: the correlation window opens only for 8 points or more, with a
    // quarter of them as its lag; it saves the lags -L .. L; a second course
    // of another length is refused.
    {
        OneCurveWindow seven(7);
        EXPECT_EQ(seven.w->OpenAutoCrossCorrelation(), nullptr);
    }
    OneCurveWindow eight(8);
    CAutoCrossCorrelationDlg* eightAcf = eight.w->OpenAutoCrossCorrelation();
    ASSERT_NE(eightAcf, nullptr);
    EXPECT_EQ(eightAcf->m_nLag, 2);

    OneCurveWindow one(40);
    CAutoCrossCorrelationDlg* acf = one.w->OpenAutoCrossCorrelation();
    ASSERT_NE(acf, nullptr);
    EXPECT_EQ(acf->windowTitle().toStdString(), "Auto/Cross correlation function");
    EXPECT_EQ(static_cast<QLineEdit*>(acf->findChild<QLineEdit*>("1254"))->text().toStdString(), "10");
    const std::string path = one.dir.filePath("acf.asc").toStdString();
    ASSERT_TRUE(acf->SaveFunction(path));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 22);  // 21 lines and the empty rest
    EXPECT_EQ(lines[0].left(7).toStdString(), "  -10  ");
    EXPECT_EQ(lines[10].toStdString(), "    0  1.000");
    // The painter computes the same function.
    ASSERT_TRUE(gytest::WaitForExposed(acf));
    acf->m_plot.repaint();
    std::vector<float> painted = acf->m_plot.m_pCorrelogram;
    painted.resize(21);
    EXPECT_EQ(painted, acf->Function());
    // A lag of 100 saves -39 .. 39.
    gyui::SetEditTextQuietly(acf->findChild<QLineEdit*>("1254"), "100");
    acf->OnApply();
    EXPECT_EQ(acf->MaxLag(), 39);
    ASSERT_TRUE(acf->SaveFunction(path));
    QFile g(QString::fromStdString(path));
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll().count('\n'), 79);

    const std::string other = one.dir.filePath("other.rtc").toStdString();
    ASSERT_TRUE(eight.w->SaveRTCsTo(other));
    MessageRecorder messages;
    EXPECT_FALSE(acf->LoadSecondCourse(other));
    EXPECT_EQ(messages.LastText(), "ERROR: Different number of time course values expected!");
    EXPECT_EQ(acf->m_plot.m_pSecondSeries, std::vector<float>(40, 0.0f));
}

TEST(ROITimeCourseWindow, ShiftACFComputesMapsWithTheShownCurve)
{
    // Why: Shift + "A&CF/CCF..." hands the shown curve (the mean curve with
    // "Average") to the correlation maps.
    OneCurveWindow one(10);
    std::vector<float> reference;
    auto saved = g_hookCorrelationMapsWithReference.Set([&](CGyroluxDoc&, const std::vector<float>& r) {
        reference = r;
        return true;
    });
    EXPECT_TRUE(one.w->ComputeMapsWithShownCourse());
    EXPECT_EQ(reference, one.w->m_Plot.courses[0]);
    one.w->m_bAverage = 1;
    one.w->m_Plot.average.assign(10, 3.0f);
    EXPECT_TRUE(one.w->ComputeMapsWithShownCourse());
    EXPECT_EQ(reference, std::vector<float>(10, 3.0f));
    g_hookCorrelationMapsWithReference.Set(std::move(saved));
}

TEST(ROITimeCourseWindow, StudySpinShowsTheVOICurvesOfEachStudy)
{
    // Why: with a multi-study GLM the spin steps through the studies' VTCs,
    // wrapping around; each VOI curve becomes the mean of its voxels in the
    // new VTC; a VTC that cannot be loaded leaves the window as it was.
    VolumeWithVtc v;
    RegionHooks hooks;
    CGyroluxDoc& doc = *v.doc;
    Press(v.view, QPoint(18, 11), Qt::RightButton);
    Move(v.view, QPoint(19, 12), Qt::RightButton);
    Release(v.view, QPoint(20, 12), Qt::RightButton);
    std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(doc);
    ASSERT_EQ(windows.size(), 1u);
    CROITimeCourseDlg* w = windows[0];

    // A second study: another box, 5 volumes, values by voxel and time.
    const std::string second = v.vtcDir.path().toStdString() + "/second.vtc";
    gy::VtcHeader h;
    h.volumes = 5;
    h.resolution = 3;
    h.xStart = 5, h.xEnd = 35, h.yStart = 5, h.yEnd = 26, h.zStart = 5, h.zEnd = 17;
    const int nx = 10, ny = 7, nz = 4;
    std::vector<uint16_t> data(static_cast<std::size_t>(nx) * ny * nz * 5);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint16_t>(i % 977 + 10);
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(second, h, data.data(), nullptr, message)) << message;
    auto saved = g_hookGLMStudyVTCFiles.Set(
        [&](const CGyroluxDoc&) { return std::vector<std::string>{v.vtcPath, second, "/no/such/study.vtc"}; });
    w->OnApply();
    EXPECT_FALSE(w->StudySpin()->isHidden());

    w->OnStudySpin(1);
    EXPECT_EQ(w->StudySpin()->value(), 1);
    ASSERT_EQ(w->m_Plot.nTimePoints, 5);
    EXPECT_EQ(w->m_nLastTime, 5);
    EXPECT_EQ(w->windowTitle().toStdString(), "ROI Signal Time Course  <second.vtc>");
    std::vector<float> expected(5, 0.0f);
    int used = 0;
    for (int z = 9; z <= 11; ++z)
        for (int y = 11; y <= 13; ++y)
            for (int x = 19; x <= 21; ++x) {
                const std::size_t voxel =
                    static_cast<std::size_t>((y - 5) / 3 * nx + (x - 5) / 3 + (z - 5) / 3 * nx * ny);
                ++used;
                for (int t = 0; t < 5; ++t)
                    expected[static_cast<std::size_t>(t)] += data[voxel * 5 + static_cast<std::size_t>(t)];
            }
    for (float& e : expected)
        e /= static_cast<float>(used);
    ExpectCourseNear(w->m_Plot.courses[0], expected);

    // Below the first study: the last one, which cannot be loaded.
    {
        MessageRecorder messages;
        w->OnStudySpin(-1);
        EXPECT_GE(messages.Count(), 1u);
    }
    EXPECT_EQ(w->m_Plot.nTimePoints, 5);
    ExpectCourseNear(w->m_Plot.courses[0], expected);
    // Beyond the last: the first one again.
    w->OnStudySpin(3);
    EXPECT_EQ(w->StudySpin()->value(), 0);
    EXPECT_EQ(w->m_Plot.nTimePoints, kVtcVolumes);
    g_hookGLMStudyVTCFiles.Set(std::move(saved));
    w->OnApply();
    EXPECT_TRUE(w->StudySpin()->isHidden());
    CloseAll(doc);
}

TEST(ROITimeCourseWindow, ClosingAVOIWindowRenumbersTheOthers)
{
    // Why: closing a window removes its VOIs from the document's shown VOIs
    // and the VOI curves of the other windows follow.
    VolumeWithVtc v;
    RegionHooks hooks;
    CGyroluxDoc& doc = *v.doc;
    v.doc->m_bOverlay3DMap = 0;
    Click(v.view, QPoint(25, 15), Qt::RightButton);
    Click(v.view, QPoint(26, 15), Qt::RightButton, Qt::ControlModifier);
    Click(v.view, QPoint(27, 15), Qt::RightButton, Qt::ShiftModifier);
    std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(doc);
    ASSERT_EQ(windows.size(), 2u);
    ASSERT_EQ(doc.m_nClusters, 3);
    EXPECT_EQ(windows[1]->m_Plot.info.slice[0], 1);
    EXPECT_EQ(windows[1]->m_Plot.info.slice[1], 2);
    windows[1]->m_anPatch = {-1, 5};
    windows[0]->m_anPatch = {0};
    std::vector<int> removed;
    auto saved = g_hookRemoveSurfacePatch.Set([&](CGyroluxDoc&, int patch) {
        removed.push_back(patch);
        return true;
    });
    delete windows[0];
    EXPECT_EQ(removed, (std::vector<int>{0}));
    EXPECT_EQ(doc.m_nClusters, 2);
    EXPECT_EQ(doc.m_nCurrentCluster, 1);
    EXPECT_EQ(doc.m_aClusterVoxels[0][0], 26u);
    EXPECT_EQ(windows[1]->m_Plot.info.slice[0], 0);
    EXPECT_EQ(windows[1]->m_Plot.info.slice[1], 1);
    EXPECT_EQ(windows[1]->m_anPatch, (std::vector<int>{-1, 4}));
    g_hookRemoveSurfacePatch.Set(std::move(saved));
    CloseAll(doc);
    EXPECT_EQ(doc.m_nClusters, 0);
}

TEST(ROITimeCourseWindow, OutlinesFlashTheSliceROIsOverTheView)
{
    // Why: "<>" frames the shown band (all bands with "Average") in the
    // view's tiles for a moment; the frames go again.
    OneCurveWindow one(10);
    CGyroluxDoc& doc = *one.doc;
    doc.m_strDataType = ".fmr";
    doc.m_nDimX = 20;
    doc.m_nDimY = 16;
    doc.m_nSlices = 4;
    doc.m_nLayoutColumns = 2;
    doc.m_nLayoutRows = 2;
    doc.m_nZoomLevel = 2;
    doc.m_nImageIndex = 0;
    CROITimeCourseDlg* w = one.w;
    w->m_Plot.courses.push_back(w->m_Plot.courses[0]);
    w->m_nCurves = 2;
    w->m_aPixels.push_back({});
    // Slice 2 (second tile), columns 3..6, rows 4..8; slice 4 (below-right tile).
    w->m_Plot.info.slice[0] = 2, w->m_Plot.info.x1[0] = 3, w->m_Plot.info.x2[0] = 6;
    w->m_Plot.info.y1[0] = 4, w->m_Plot.info.y2[0] = 8;
    w->m_Plot.info.slice[1] = 4, w->m_Plot.info.x1[1] = 1, w->m_Plot.info.x2[1] = 2;
    w->m_Plot.info.y1[1] = 1, w->m_Plot.info.y2[1] = 2;
    w->m_nCurve = 1;
    std::vector<QRect> frames = w->ROIOutlineFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], QRect(QPoint(2 * (3 + 20 - 1), 2 * (4 - 1)), QPoint(2 * (6 + 20 - 1), 2 * 8)));
    w->m_bAverage = 1;
    frames = w->ROIOutlineFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].topLeft(), QPoint(2 * (1 + 20 - 1), 2 * (16 + 1 - 1)));

    w->OnFlashROIOutlines();
    EXPECT_NE(one.view.findChild<QWidget*>("ROIOutlineFlash"), nullptr);
    EXPECT_TRUE(gytest::WaitFor([&] { return one.view.findChild<QWidget*>("ROIOutlineFlash") == nullptr; }));
}
