#include "view2d/timecourses/DocumentTimeCourseMethods.h"

#include "document/GyroluxDoc.h"
#include "platform/ScreenPlacement.h"
#include "view2d/GyroluxView.h"
#include "view2d/ViewToolHooks.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <QMdiSubWindow>

#include <algorithm>
#include <cstdint>

namespace {

// The screen position of the top-left corner of the 2D view's frame (its MDI
// child frame, or its own window outside an MDI area).
QPoint TcmViewFrameOrigin(CGyroluxDoc& doc)
{
    IDocumentView* view = doc.GetView();
    QWidget* w = view ? view->ViewWidget() : nullptr;
    if (!w)
        return {0, 0};
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(p))
            return frame->mapToGlobal(QPoint(0, 0));
    return w->window()->frameGeometry().topLeft();
}

// Moves a top-level window to origin + offsets with the size (a size below 1
// keeps the window's) and repaints it; the corner stays on the screens and
// the size within them.
void TcmPlace(QWidget& w, QPoint origin, const TimeCourseWindowGeometry& g)
{
    w.move(PointOnScreen(origin, g.x, g.y));
    if (g.width > 0 && g.height > 0)
        w.resize(SizeOnScreen(QSize(g.width, g.height)));
    w.repaint();
}

}  // namespace

bool DocHasVolumeTimeCourse(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_nVTCVolumes > 0;
}

std::vector<CROITimeCourseDlg*> TimeCourseWindowsNamed(CGyroluxDoc& doc, const std::string& name)
{
    std::vector<CROITimeCourseDlg*> named = TimeCourseWindowsOf(doc);
    named.erase(std::remove_if(named.begin(), named.end(),
                               [&name](const CROITimeCourseDlg* w) { return w->m_strWindowName != name; }),
                named.end());
    return named;
}

void DocShowTimeCourseOfVoxel(CGyroluxDoc& doc, int x, int y, int z, const std::string& name, bool singleVoxel,
                              const TimeCourseWindowGeometry* geometry, bool newWindow, bool addToWindow)
{
    if (!DocHasVolumeTimeCourse(doc))
        return;
    // The cursor as SetCrossPosition puts it: x the slice, y the column, z the row.
    doc.m_fCursorX = static_cast<float>(std::clamp(y, 0, std::max(0, doc.m_nDimX - 1)));
    doc.m_fCursorY = static_cast<float>(std::clamp(z, 0, std::max(0, doc.m_nDimY - 1)));
    doc.m_fCursorZ = static_cast<float>(std::clamp(x, 0, std::max(0, doc.m_nDimZ - 1)));
    doc.RenderAndDrawView();

    // The window modes, as the view's right button sets them.
    const ROIWindowState window = g_hookLastROIWindow(doc);
    doc.m_bROINewWindow = newWindow ? 1 : 0;
    doc.m_bROIAddToWindow = addToWindow ? 1 : 0;
    if (!window.open) {
        doc.m_bROINewWindow = 1;
        doc.m_bROIAddToWindow = 0;
    }
    if (!doc.m_bROINewWindow)
        doc.m_nROILastCourse = window.currentCourse;

    if (auto* view = dynamic_cast<CGyroluxView*>(doc.GetView())) {
        const TimeCourseWindowGeometry none;
        const TimeCourseWindowGeometry& g = geometry ? *geometry : none;
        view->ShowTimeCourseOfVoxel(static_cast<int>(doc.m_fCursorX), static_cast<int>(doc.m_fCursorY),
                                    static_cast<int>(doc.m_fCursorZ), singleVoxel ? 1 : 0, g.x, g.y, g.width,
                                    g.height, name);
    }
    // The modes hold for this course only (the cluster tools read them too).
    doc.m_bROINewWindow = 0;
    doc.m_bROIAddToWindow = 0;
}

void DocMoveTimeCoursePlot(CGyroluxDoc& doc, const std::string& name, const TimeCourseWindowGeometry& geometry)
{
    if (!DocHasVolumeTimeCourse(doc))
        return;
    const QPoint origin = TcmViewFrameOrigin(doc);
    for (CROITimeCourseDlg* w : TimeCourseWindowsNamed(doc, name))
        TcmPlace(*w, origin, geometry);
}

void DocCloseTimeCoursePlot(CGyroluxDoc& doc, const std::string& name)
{
    if (!DocHasVolumeTimeCourse(doc))
        return;
    // Each window takes itself off the document's list as it goes.
    for (CROITimeCourseDlg* w : TimeCourseWindowsNamed(doc, name))
        delete w;
}

void DocCloseAllTimeCoursePlots(CGyroluxDoc& doc)
{
    if (!DocHasVolumeTimeCourse(doc))
        return;
    for (CROITimeCourseDlg* w : TimeCourseWindowsOf(doc))
        delete w;
    doc.m_apTimeCourseWindows.clear();
}

bool DocShowEventRelatedAverage(CGyroluxDoc& doc, const std::string& name, const std::string& avgFile,
                                const TimeCourseWindowGeometry* geometry)
{
    if (!DocHasVolumeTimeCourse(doc))
        return true;
    const std::vector<CROITimeCourseDlg*> named = TimeCourseWindowsNamed(doc, name);
    if (named.empty())
        return true;
    CROITimeCourseDlg& w = *named.front();
    if (!w.m_bExpanded)
        w.OnToggleControlPanel();
    w.UpdateData(true);
    w.TakeAvgFile(avgFile);
    // The plot reads the definition and opens the averaging plot; at once
    // here, as its painting would do it only once the window is on the screen.
    const bool averaged = w.m_Plot.nTimePoints >= 3;
    if (averaged)
        w.m_plot.EventRelatedAveragingStep(w);
    w.m_plot.repaint();
    if (!w.m_bEventRelatedAvg)
        return false;
    // A file the definition names that could not be read leaves the plot
    // without curves (the reason was shown): nothing was averaged.
    if (averaged) {
        const C2DPlotDlg* plot = w.AveragingWindow();
        if (!plot || plot->UsableCurves() == 0)
            return false;
    }
    if (geometry) {
        if (C2DPlotDlg* plot = w.AveragingWindow()) {
            std::fill(plot->m_abShowCurve.begin(), plot->m_abShowCurve.end(), std::uint8_t{1});
            plot->RebuildShownCurves();
            plot->RefreshPlot();
            TcmPlace(*plot, w.frameGeometry().topLeft(), *geometry);
        }
    }
    return true;
}

void DocMoveEventRelatedAveragePlot(CGyroluxDoc& doc, const std::string& name,
                                    const TimeCourseWindowGeometry& geometry)
{
    if (!DocHasVolumeTimeCourse(doc))
        return;
    for (CROITimeCourseDlg* w : TimeCourseWindowsNamed(doc, name))
        if (C2DPlotDlg* plot = w->AveragingWindow())
            TcmPlace(*plot, w->frameGeometry().topLeft(), geometry);
}
