#pragma once
// CTimeCoursePlot: the plot control that the analysis dialogs and the 2D plot
// window embed. Each host sets the plot kind once and fills the data arrays of
// the control; everything else the control asks of its host (the parent widget,
// or the host set with SetHost) through the host interface of its kind
// (view2d/plots/PlotHosts.h) when it paints or handles a mouse gesture.
//
// Kinds: 1 ROI time course (view2d/plots/ROIPlotLayout.h; its host is the ROI
// time-course window, which also opens the event-related averaging window
// through this control), 2 t-test intervals,
// 3 correlogram, 4 reference function, 5 predictor rows, 6 curves of the 2D
// plot window, 7 reference function of the protocol plot window.
//
// The painters are worked out Qt-free as scenes (view2d/plots/PlotLayout.h,
// view2d/plots/CurvePlotLayout.h); this widget measures texts in its four fonts and
// draws the scene. A Ctrl click with the left button saves a 24-bit bitmap of
// the plot in every kind.

#include "document/ReferenceCourse.h"
#include "view2d/timecourses/AvgFile.h"
#include "view2d/plots/PlotHosts.h"
#include "view2d/plots/PlotSnapshot.h"
#include "view2d/plots/PlotTypes.h"

#include <QFont>
#include <QWidget>

#include <string>
#include <vector>

class CTimeCoursePlot : public QWidget {
    Q_OBJECT

public:
    explicit CTimeCoursePlot(QWidget* parent = nullptr);
    ~CTimeCoursePlot() override;

    // ---- data of the control ----------------------------------------------
    int m_nPlotKind = 1;
    int m_bRescale = 1;                   // kinds 1 and 6 clear it after painting
    int m_nTimePoints = 0;                // n of every per-point array
    // Reference function (kinds 4, 7): a value per volume, or none (a volume
    // left out of the correlation, or not marked).
    gy::ReferenceCourse m_pReference;
    std::vector<float> m_pFirstSeries;    // first series (kind 3)
    std::vector<float> m_pSecondSeries;   // second series (kind 3)
    std::vector<float> m_pCorrelogram;    // 2L + 2 values written by the kind-3 painter
    std::vector<std::vector<float>> m_ppPredictors;  // predictor rows (kind 5)
    int m_nPredictors = 0;
    std::vector<std::string> m_aCurveNames;  // names of the predictors (kind 5)
    std::vector<gy::PlotEvent> m_aEvents;    // value events of millisecond protocols
    gy::AvgDefinition m_AVG;                 // the averaging definition read last (kind 1)

    // The host asked for the items of the kind; by default the parent widget.
    void SetHost(gy::IPlotHost* pHost) { m_pHost = pHost; }
    gy::IPlotHost* Host() const;

    void FreePredictors();

    // Kind 1: reads the reference function of an .rtc file into the host's
    // curves (messages shown); false when it cannot be used.
    bool LoadRTCReference(const std::string& fileName);
    // Kind 1: reads an averaging definition into m_AVG and the averaging
    // window's curve records (messages shown); false when it cannot be used.
    bool LoadAVGDefinition(const std::string& fileName, gy::PlotWindowData* pWindow);
    // Kind 1: the event-related averaging window of the host (opened, filled,
    // placed or closed), run by the painter; false when the paint ends there.
    bool EventRelatedAveragingStep(gy::IROITimeCoursePlotHost& host);

    // Edits called by the host dialogs and the stimulation protocol window.
    // They read Shift and Ctrl from the keyboard: with Ctrl SetConditionValue
    // asks for the value (" Get Value for Condition Intervals").
    // row -1 is the reference function, otherwise a predictor row.
    void SetConditionValue(int condition, float value, int row);
    void SetPredictorValueInIntervals(int condition, int offset, float value, int row);
    // Adds every interval of the condition (shifted, limited to 1 .. n) to G1
    // (group 1) or G2 (any other group) of the document's t-test dialog.
    void AddConditionIntervalsToTTest(int condition, int group, int shift);

    // The scene the control paints on a w x h area (the kind's painter), its
    // texts fitted to the area by their measured size.
    gy::PlotScene BuildScene(int w, int h);
    // The kind's painter alone.
    gy::PlotScene BuildSceneOfKind(int w, int h);
    // The fonts of a paint on a w x h area: A, B, C, D.
    std::vector<QFont> PaintFonts(int w, int h) const;

    // The client area as a 24-bit snapshot, and its save to a .bmp file
    // ("Could not save bitmap file" when it cannot be written).
    gy::PlotSnapshot TakeSnapshot();
    bool SaveSnapshot(const std::string& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    void OnPaint();
    void OnMouseMove(Qt::KeyboardModifiers mods, QPoint point);
    void OnLButtonDown(Qt::KeyboardModifiers mods, QPoint point);
    void OnRButtonDown(Qt::KeyboardModifiers mods, QPoint point);

private:
    // Kind 1: the ROI time-course painter (view2d/plots/TimeCoursePlotROI.cpp).
    gy::PlotScene PaintROITimeCourse(int w, int h);
    // Messages of a paint, shown after it (a modal box inside a paint would
    // paint again within the paint).
    void QueueMessage(const std::string& text);
    void ShowQueuedMessages();
    std::vector<std::string> m_queuedMessages;
    bool m_bInPaint = false;
    // Set while an averaging step runs: a message box it shows paints the
    // plot again, and that paint must not start a second step.
    bool m_bInAveragingStep = false;

    void SetConditionValueWith(int condition, float value, int row, Qt::KeyboardModifiers mods);
    void SaveSnapshotWithPrompt();
    void TTestClick(Qt::KeyboardModifiers mods, QPoint point, int group);
    // The protocol of a protocol host, or null.
    const gy::PlotProtocol* HostProtocol() const;
    // The row r - 1 of kind 5 (r the host's number clamped to 1 .. predictors),
    // or -1 without predictors.
    int CurrentPredictorRow() const;
    std::optional<float>* ReferenceData();
    float* PredictorData(int row);

    gy::IPlotHost* m_pHost = nullptr;
};
