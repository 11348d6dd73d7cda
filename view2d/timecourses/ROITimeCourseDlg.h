#pragma once
// CROITimeCourseDlg: the modeless window "ROI Signal Time Course" (dialog
// 132) that shows the mean signal time courses of regions of interest (slice
// rectangles of a functional project, or voxel regions and VOIs of a volume
// time course) in its plot control (control "CTimeCoursePlot", plot kind 1).
//
// It opens collapsed (the plot and the "<<"/">>" button); expanded it shows
// the control panel: "Scaling" ("First time:", "Last time:", "Min:",
// "Max:"), "Time course segmentation" ("Size:", "Offset:", "Use protocol",
// "Show grid"), "Statistic infos" ("% signal change", "corr, p"), "Multi ROI
// time courses" ("Average", "Nr.:" and the count), "Segment mean", "Shift:",
// "Event-related avg" with its .avg file and "Display reference" with its
// .rtc file, "&Apply" and "&Quit". Controls are named after the members they
// show.
//
// The settings, curves and records are the members of
// gy::ROITimeCourseWindowData, which the creators fill directly. The window
// keeps its document weakly; it closes with it.

#include "view2d/plots/PlotHosts.h"
#include "view2d/timecourses/RegionTimeCourses.h"
#include "view2d/plots/TimeCoursePlot.h"

#include "app/core/Settings.h"
#include "platform/Hook.h"

#include <QDialog>
#include <QPointer>

#include <map>
#include <string>

class CGyroluxDoc;
class C2DPlotDlg;
class CAutoCrossCorrelationDlg;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QRect;

// The share of the plot height of the reference function a new window starts
// with; "&Apply" stores the window's value.
extern float g_fReferenceFunctionScale;

class CROITimeCourseDlg : public QDialog, public gy::ROITimeCourseWindowData, public gy::IROITimeCoursePlotHost {
    Q_OBJECT

public:
    explicit CROITimeCourseDlg(QWidget* pParent = nullptr);
    ~CROITimeCourseDlg() override;

    // Builds the modeless window under the parent (deleted when closed) and
    // shows it collapsed. Returns true.
    bool Create(QWidget* pParent);

    CTimeCoursePlot m_plot;
    QPointer<CGyroluxDoc> m_pDoc;
    GyWindowRect m_rcWindow;  // the window's rectangle while collapsed
    int m_bTrackPosition = 0;

    // Copies the document's protocol (conditions, colours, file name).
    void CopyProtocol();
    // Data exchange: reads the controls into the members (true; a value out
    // of range is reported, unless bReport is false, and it and the values
    // after it keep their previous values) or shows the members (false).
    void UpdateData(bool bSaveAndValidate, bool bReport = true);
    // The window shows new curves: redraw flag, protocol, controls, repaint.
    void Refresh();
    // Stores the collapsed window's rectangle in its position slot.
    void StoreWindowPosition();

    // IROITimeCoursePlotHost
    gy::ROITimeCourseWindowData& ROIWindowData() override { return *this; }
    gy::ROIPlotDocument ROIDocument() const override;
    // The plot's reads at each paint report nothing.
    void UpdateHostData(bool bSaveAndValidate) override { UpdateData(bSaveAndValidate, false); }
    // The document's open stimulation protocol window, while the document's
    // protocol is the one this window copied; otherwise null.
    gy::IPlotProtocolWindow* ProtocolWindow() override;
    void OnApply() override;
    void OnToggleControlPanel() override;
    void ComputeCorrelationWithReference() override;
    void EnableCurveNumber(bool enable) override;
    void EnableReferenceBoxes(bool enable) override;
    C2DPlotDlg* AveragingWindow() const override;
    void SetAveragingWindow(C2DPlotDlg* pWindow) override;
    int ExtractEventRelatedTimeCourses(const gy::AvgDefinition& def, gy::PlotWindowData& window) override;

    // The control of a member (by the member's name), for tests and scripts.
    QWidget* Control(const std::string& member) const;

    // The file buttons ("&Save rtc's...", "&Add...", "Save...", "A&CF/CCF...")
    // prompt for a file and run the routines below (Shift read at the click).
    void OnSaveRTCs();
    void OnAddRTCs();
    void OnSaveASC();
    void OnACFCCF();
    // "&Options": the options dialog of the window (statistics subsystem).
    void OnOptions();
    // The curves into an .rtc file; false with the message shown.
    bool SaveRTCsTo(const std::string& path);
    // Appends the curves of an .rtc file and shows the last one; a file that
    // does not fit is refused with a message and the curves stay as they are.
    bool AddRTCsFrom(const std::string& path);
    // The drawn values as text; voxelForm (Shift on a volume document) appends
    // the shown VOI's voxels with their map values before the values.
    bool SaveASCTo(const std::string& path, bool voxelForm);
    // The auto/cross correlation window of the shown course (null, nothing
    // opened, for fewer than 8 time points).
    CAutoCrossCorrelationDlg* OpenAutoCrossCorrelation();
    // The document's correlation maps with the shown course as reference
    // (false for fewer than 3 time points or no map made).
    bool ComputeMapsWithShownCourse();
    // "<>": frames the slice ROIs of the window (all while "Average" is on,
    // else the shown one) in magenta over the document's 2D view for 300 ms.
    // The frames in view pixels (empty for a window of no slice ROIs).
    void OnFlashROIOutlines();
    std::vector<QRect> ROIOutlineFrames() const;

    // The study spin: shown for a volume document whose GLM has several
    // studies; a step shows the next or previous study's VTC (wrapping
    // around). StudyCount is 0 without such a GLM.
    int StudyCount() const;
    void OnStudySpin(int position);
    // Loads the VTC and shows the VOI curves of its time courses; false, the
    // window unchanged, when the VTC cannot be loaded or read.
    bool ShowStudyTimeCourses(const std::string& vtcFile);
    QSpinBox* StudySpin() const { return m_pStudySpin; }

    // What the two Browse buttons do with a chosen file: the .avg definition
    // (event-related averaging on, a new averaging window) or the reference
    // function ("Display reference" on); both apply.
    void TakeAvgFile(const std::string& name);
    void TakeReferenceFile(const std::string& name);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void ShowControlPanel(bool show);
    void OnShowGrid();
    void OnUseProtocol();
    void OnRedrawSetting();
    void OnBrowseAvg();
    void OnBrowseReference();
    // Prompts for the .avg (avg) or reference file; the name to keep, empty
    // when cancelled.
    std::string BrowseFile(bool avg);
    void TrackPosition();
    void UpdateStudySpinVisibility();
    // Closing: the window's VOIs leave the document's shown VOIs (the other
    // windows' VOI curves are renumbered) with their surface patches; whether
    // any was removed.
    bool RemoveShownVOIsOfCurves();

    QWidget* m_pPanel = nullptr;
    QPushButton* m_pToggle = nullptr;
    std::map<std::string, QLineEdit*> m_edits;
    std::map<std::string, QCheckBox*> m_checks;
    QLabel* m_pCurveCount = nullptr;
    QSpinBox* m_pStudySpin = nullptr;
    int m_nStudy = 0;
    QPointer<C2DPlotDlg> m_pAveragingWindow;
    QSize m_collapsedSize;
    QSize m_expandedSize;
};

// The program-wide hook the statistics subsystem fills: the event-related
// averages of the files a definition of version 2.0 or 3.0 names, for the
// region of the time-course window (roi), per curve value and error, into the
// averaging window; the number of points per curve.
extern GyHook<int(CGyroluxDoc& doc, const gy::AvgDefinition& def, const gy::ROITimeCourseWindowData& roi,
                  gy::PlotWindowData& window)>
    g_hookExtractEventRelatedTimeCourses;

// Filled by the statistics subsystem: the window's "&Options" dialog.
extern GyHook<void(CROITimeCourseDlg& window)> g_hookROITimeCourseOptions;

// Filled by the statistics subsystem: the document's correlation maps (no lag
// search) with the given reference time course; false when no map was made.
extern GyHook<bool(CGyroluxDoc& doc, const std::vector<float>& reference)> g_hookCorrelationMapsWithReference;
