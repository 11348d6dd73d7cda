// CTimeCoursePlot, plot kind 1: the ROI time course of the time-course
// window, the reference function it reads, and the event-related averaging
// window it opens beside the time-course window.
#include "view2d/plots/TimeCoursePlot.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/plots/ROIPlotLayout.h"
#include "view2d/timecourses/RegionTimeCourses.h"
#include "view2d/timecourses/RtcFile.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

using namespace gy;

class HostActions : public IROIPlotActions {
public:
    HostActions(CTimeCoursePlot& plot, IROITimeCoursePlotHost& host) : m_plot(plot), m_host(host) {}
    bool LoadReference(const std::string& fileName) override { return m_plot.LoadRTCReference(fileName); }
    void ComputeCorrelation() override { m_host.ComputeCorrelationWithReference(); }
    void EnableCurveNumber(bool enable) override { m_host.EnableCurveNumber(enable); }
    void EnableReferenceBoxes(bool enable) override { m_host.EnableReferenceBoxes(enable); }
    void UpdateControls() override { m_host.UpdateHostData(false); }
    bool EventRelatedAveraging() override { return m_plot.EventRelatedAveragingStep(m_host); }

private:
    CTimeCoursePlot& m_plot;
    IROITimeCoursePlotHost& m_host;
};

// The look of the averaging curves as the definition gives it.
void ApplyAvgStyles(const AvgDefinition& def, PlotWindowData& w)
{
    if (def.m_fAVGVersion == 1.0f)
        return;
    const int curves = std::min<int>(w.m_nCurves, static_cast<int>(def.styles.size()));
    for (int c = 0; c < curves && c < kMaxPlotCurves; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const AvgCurveStyle& s = def.styles[i];
        w.m_nLineColorR[i] = s.color.r;
        w.m_nLineColorG[i] = s.color.g;
        w.m_nLineColorB[i] = s.color.b;
        w.m_nLineThickness[i] = s.thickness;
        w.m_nBarColorR[i] = s.errorColor.r;
        w.m_nBarColorG[i] = s.errorColor.g;
        w.m_nBarColorB[i] = s.errorColor.b;
        w.m_nBarThickness[i] = s.errorThickness;
        PlotSegmentIntervals& seg = w.m_aSegments[i];
        seg.nCount = std::min(s.segments, kMaxPlotSegments);
        for (int k = 0; k < seg.nCount; ++k) {
            const auto j = static_cast<std::size_t>(k);
            seg.anStart[j] = s.start[j];
            seg.anEnd[j] = s.end[j];
            seg.anR[j] = s.segmentColor[j].r;
            seg.anG[j] = s.segmentColor[j].g;
            seg.anB[j] = s.segmentColor[j].b;
        }
        if (seg.nCount > 0)
            w.m_bSegmentationInfoAvailable = 1;
    }
    w.m_BackgroundColor = def.background;
    w.m_TextColor = def.text;
}

} // namespace

void CTimeCoursePlot::QueueMessage(const std::string& text)
{
    if (!m_bInPaint) {
        GyMessageBox(text);
        return;
    }
    m_queuedMessages.push_back(text);
    if (m_queuedMessages.size() == 1)
        QTimer::singleShot(0, this, [this] { ShowQueuedMessages(); });
}

void CTimeCoursePlot::ShowQueuedMessages()
{
    std::vector<std::string> messages;
    messages.swap(m_queuedMessages);
    for (const std::string& m : messages)
        GyMessageBox(m);
}

bool CTimeCoursePlot::LoadRTCReference(const std::string& fileName)
{
    auto* host = dynamic_cast<IROITimeCoursePlotHost*>(Host());
    if (!host)
        return false;
    ROIPlotCurves& curves = host->ROIWindowData().m_Plot;
    std::string message;
    ReferenceCourse reference;
    if (!LoadRTCReferenceFile(fileName, curves.nTimePoints, reference, message)) {
        if (!message.empty())
            QueueMessage(message);
        return false;
    }
    curves.rtcReference = std::move(reference);
    return true;
}

bool CTimeCoursePlot::LoadAVGDefinition(const std::string& fileName, PlotWindowData* pWindow)
{
    auto* host = dynamic_cast<IROITimeCoursePlotHost*>(Host());
    const std::string extension = host ? host->ROIDocument().extension : std::string();
    std::string message;
    m_AVG = AvgDefinition{};
    if (!ReadAvgDefinition(fileName, extension, AvgReader::Plot, m_AVG, message)) {
        if (!message.empty())
            QueueMessage(message);
        return false;
    }
    if (pWindow) {
        pWindow->m_nCurves = std::clamp(m_AVG.m_nCurves, 0, kMaxPlotCurves);
        ApplyAvgStyles(m_AVG, *pWindow);
    }
    if (host && m_AVG.afterCurvesRead) {
        ROITimeCourseWindowData& w = host->ROIWindowData();
        w.m_nAvgPercent = m_AVG.PercentSwitch();
        w.m_nAvgBaselineFrom = m_AVG.m_nBaselineFrom;
        w.m_nAvgBaselineTo = m_AVG.m_nBaselineTo;
        w.m_nAvgErrorKind = m_AVG.m_nStdErrOrStdDev >= 1 ? 1 : 0;
    }
    return true;
}

gy::PlotScene CTimeCoursePlot::PaintROITimeCourse(int w, int h)
{
    auto* host = dynamic_cast<IROITimeCoursePlotHost*>(Host());
    if (!host)
        return {};
    ROITimeCourseWindowData& data = host->ROIWindowData();
    ROIPlotCurves& curves = data.m_Plot;
    m_nTimePoints = curves.nTimePoints;
    if (curves.nTimePoints < 3)
        return {};
    host->UpdateHostData(true);
    curves.rescale = (curves.rescale || m_bRescale) ? 1 : 0;
    const ROIPlotDocument doc = host->ROIDocument();
    HostActions actions(*this, *host);
    m_bInPaint = true;
    PlotScene scene = ROITimeCourseScene(data, doc, curves, actions, w, h);
    m_bInPaint = false;
    m_bRescale = curves.rescale;
    return scene;
}

bool CTimeCoursePlot::EventRelatedAveragingStep(IROITimeCoursePlotHost& host)
{
    // A paint under a message of this step (the box's event loop) ends there;
    // the step repaints the plot when it is done.
    if (m_bInAveragingStep)
        return false;
    const QScopedValueRollback<bool> inStep(m_bInAveragingStep, true);
    ROITimeCourseWindowData& w = host.ROIWindowData();
    QWidget* owner = dynamic_cast<QWidget*>(&host);
    auto discard = [&host](C2DPlotDlg* dlg) {
        if (dlg) {
            dlg->m_pnClosedFlag = nullptr;
            delete dlg;
        }
        host.SetAveragingWindow(nullptr);
    };

    // 1. Closed by the user.
    if (w.m_bAvgWindowClosed) {
        w.m_bEventRelatedAvg = 0;
        host.SetAveragingWindow(nullptr);
        w.m_bAvgWindowOpen = 0;
        w.m_bAvgWindowClosed = 0;
    }
    C2DPlotDlg* dlg = host.AveragingWindow();

    // 2. A new window and its definition.
    if (w.m_bEventRelatedAvg && !w.m_bAvgWindowOpen) {
        if (!dlg) {
            dlg = new C2DPlotDlg(owner);
            dlg->m_nCurrentCurve = 0;
            dlg->m_plot.m_nPlotKind = 6;
            dlg->m_plot.m_bRescale = 1;
            dlg->m_strCaption = "Event-Related Averaging Plot";
            host.SetAveragingWindow(dlg);
        }
        if (!LoadAVGDefinition(w.m_strAVGFile, dlg)) {
            w.m_bAvgWindowOpen = 0;
            w.m_bRecomputeAverage = 0;
            w.m_bEventRelatedAvg = 0;
            discard(dlg);
            w.m_bAvgWindowClosed = 0;
            w.m_strAVGFile.clear();
            // The window is gone and averaging is off: the repaint of the
            // apply may run a step of its own.
            m_bInAveragingStep = false;
            host.UpdateHostData(false);
            host.OnApply();
            return false;
        }
        w.m_bRecomputeAverage = 1;
    }

    // 3. A refill of the curves.
    if (dlg && w.m_bEventRelatedAvg && w.m_bRecomputeAverage) {
        w.m_bRecomputeAverage = 0;
        int points = 0;
        if (m_AVG.m_fAVGVersion == 1.0f) {
            const std::vector<float>* shown = &w.m_Plot.average;
            if (!w.m_bAverage && !w.m_Plot.courses.empty())
                shown = &w.m_Plot.courses[static_cast<std::size_t>(
                    std::clamp(w.m_nCurve - 1, 0, static_cast<int>(w.m_Plot.courses.size()) - 1))];
            points = m_AVG.m_aCurveTimePoints.empty() ? 0 : m_AVG.m_aCurveTimePoints[0];
            const int n = std::min<int>(w.m_Plot.nTimePoints, static_cast<int>(shown->size()));
            std::vector<float> values =
                AverageVersion1(shown->data(), n, m_AVG.m_aTriggerPoints.empty() ? std::vector<int>()
                                                                                  : m_AVG.m_aTriggerPoints[0],
                                points);
            dlg->SetCurves({std::move(values)});
        } else {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            points = host.ExtractEventRelatedTimeCourses(m_AVG, *dlg);
            QApplication::restoreOverrideCursor();
            dlg->m_nCurves = std::clamp(dlg->m_nCurves, 0, kMaxPlotCurves);
            dlg->InitCurveSwitches();
            for (std::size_t c = 0; c < dlg->m_abShowErrorBars.size(); ++c)
                dlg->m_abShowErrorBars[c] = 1;
        }
        ApplyAvgStyles(m_AVG, *dlg);

        // 4. The first display.
        if (!w.m_bAvgWindowOpen) {
            dlg->Create(owner);
            w.m_bAvgWindowClosed = 0;
            dlg->m_pnClosedFlag = &w.m_bAvgWindowClosed;
            w.m_bAvgWindowOpen = 1;
            std::string xLabel = "Time (scans)";
            if (m_AVG.m_fAVGVersion == 3.0f && m_AVG.m_nDataResolution == -2)
                xLabel = "Time (sec)";
            else if (m_AVG.m_fAVGVersion == 3.0f && m_AVG.m_nDataResolution > 0)
                xLabel = "Time (" + std::to_string(m_AVG.m_nDataResolution) + " msec)";
            dlg->m_strXAxisLabel = xLabel;
            dlg->m_bShowXAxisLabel = 1;
            dlg->m_strYAxisLabel =
                w.m_nAvgPercent >= 1 ? "fMRI response (% BOLD signal)" : "fMRI response (arbitrary units)";
            dlg->m_bShowYAxisLabel = 1;
            // The title says what the error bars are (the Plot Options can hide it).
            if (const std::string bars = m_AVG.ErrorBarsTitle(); !bars.empty()) {
                dlg->m_strTitle = bars;
                dlg->m_bShowTitle = 1;
            }
            // The x ticks every PreInterval points (the end of curve 0's first
            // segment); a step below 1 keeps the window's default.
            int step = m_AVG.m_fAVGVersion == 3.0f ? m_AVG.m_nPreInterval
                       : !m_AVG.styles.empty() && m_AVG.styles[0].segments > 0 ? m_AVG.styles[0].end[0]
                                                                               : 0;
            if (step >= 1)
                dlg->m_nXTickSeparation = step;
            w.m_bExpanded = 1;
            host.OnToggleControlPanel();
            if (g_bSaveErAVGWindowPositions && g_PlotWindowRect.left != -1) {
                const GyWindowRect& r = g_PlotWindowRect;
                dlg->move(r.left, r.top);
                dlg->resize(std::max(100, r.right - r.left), std::max(100, r.bottom - r.top));
            } else if (owner) {
                const QRect frame = owner->frameGeometry();
                dlg->move(frame.left() + frame.width(), frame.top());
                dlg->resize(std::max(100, 5 * std::max(0, points) + 100), std::max(100, owner->height()));
            }
            dlg->RefreshPlot();
            dlg->show();
            return false;
        }
        // 5. A refill of an open window.
        dlg->RefreshPlot();
    }

    // 6. Averaging switched off.
    if (!w.m_bEventRelatedAvg && dlg) {
        discard(dlg);
        w.m_bAvgWindowOpen = 0;
        w.m_bAvgWindowClosed = 0;
    }
    return true;
}
