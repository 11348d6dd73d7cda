#pragma once
// The region time courses of the 2D view, Qt-free: what a ROI time-course
// window holds (its settings, curves and per-curve records), how a region's
// course joins a window (a new window, a further curve, the last curve
// replaced), the choice of a window's position slot, and the Talairach
// conversions of VOI voxels and mean positions.

#include "document/ReferenceCourse.h"
#include "view2d/plots/ROIPlotLayout.h"
#include "view2d/input/ViewROI.h"

#include <string>
#include <vector>

namespace gy {

// ---- Talairach coordinates -------------------------------------------------------------
// A VOI voxel in Talairach coordinates (t1, t2, t3) as an anatomical voxel:
// (AC1 - t2, AC2 - t3, AC3 - t1).
void TalairachToAnatomical(int t1, int t2, int t3, const int ac[3], int& x, int& y, int& z);
// The Talairach coordinates of an anatomical position: (AC3 - z, AC1 - x, AC2 - y).
void AnatomicalToTalairach(double x, double y, double z, const int ac[3], double& tx, double& ty, double& tz);

// ---- window position slots -------------------------------------------------------------
inline constexpr int kTimeCourseWindowSlots = 5;
// The first of the slots 0 .. 4 not used by the first five of the open
// windows (their slots, -1 for none); 4 when all are used.
int ChooseWindowPositionSlot(const std::vector<int>& openWindowSlots);

// ---- the window's content --------------------------------------------------------------
struct ROITimeCourseWindowData : ROIPlotSettings {
    ROIPlotCurves m_Plot;                     // the curves and info tables the plot draws
    std::vector<int> m_anPatch;               // per curve: patch of the surface window, -1 none
    std::vector<std::string> m_astrFromFiles; // the data files of the curves
    std::vector<ROIPixelRecord> m_aPixels;    // pixels of the slice ROIs (with their curve)
    std::string m_strCurveCount;              // "/%i" of the curve count
    std::string m_strAVGFile = "temp.avg";
    int m_bEventRelatedAvg = 0;
    std::string m_strTitle = "ROI Signal Time Course";
    std::string m_strWindowName;              // the name scripts address the window by
    std::string m_strInfoText;                // the free info text
    std::string m_strInfoNumber;              // "Nr." of the curve (the cluster's number)
    int m_nPositionSlot = -1;
    int m_bFMR = 0;                           // the document has volumes loaded
    int m_bRefresh = 0;                       // set by callers that load new curves
    int m_bRecomputeAverage = 0;              // the averaging window needs a refill
    // The event-related averaging window: created, closed by the user (the
    // window sets it), and what the definition said of its axis and errors.
    int m_bAvgWindowOpen = 0;
    int m_bAvgWindowClosed = 0;
    int m_nAvgPercent = 0;
    int m_nAvgBaselineFrom = 0;
    int m_nAvgBaselineTo = 0;
    int m_nAvgErrorKind = 0;
    int m_bExpanded = 0;                      // the control panel is shown
    std::string m_strProtocolFile = "<none>";

    int CurveCount() const { return static_cast<int>(m_Plot.courses.size()); }
};

// A region's course on its way into a window.
struct ROICourseRequest {
    ROIWindowMode mode = ROIWindowMode::NewWindow;
    bool volume = true;          // from the volume time course; else a band on a functional project
    std::vector<float> course;   // the mean course of the region
    int count = 0;               // voxels or pixels averaged
    // A volume region: its mean position (truncated) and cluster slot (-1 none).
    int meanX = 0, meanY = 0, meanZ = 0;
    int clusterSlot = -1;
    int ac[3] = {128, 128, 128};
    // A band: slice + 1 and its corners + 1, and its pixels.
    int slice = 0, firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    std::vector<ROIPixelRecord> pixels;
    std::string dataFile;        // appended to the window's data files
    std::string avgFile;         // the document's names for the window
    std::string rtcFile;
    bool rtcExists = false;
};

struct ROIPutOutcome {
    bool ok = false;
    int curve = -1;        // the curve written
    std::string error;     // shown in a message box (nothing changed)
    std::string warning;   // shown in the status bar
    int removedPatch = -1; // the surface patch of the replaced curve (-1 none)
};

// Puts the course into the window's data: a new window (fresh data) gets one
// curve; otherwise the curve is appended (AddCourse) or replaces the last one.
// A window whose number of time points differs refuses an added curve and a
// window of several curves ("ERROR: RTCs have different number of time
// points!"); a one-curve window takes the new length with a warning. A
// replaced curve loses its surface patch (given in removedPatch).
ROIPutOutcome PutCourseIntoWindowData(ROITimeCourseWindowData& w, bool newWindow, const ROICourseRequest& r);

// After patch m of the surface window was removed: every patch number above
// m in the list is lowered by one.
void LowerSurfacePatchesAbove(std::vector<int>& patches, int m);

// r and p (Pearson, two-sided) of the curve against the reference over the
// time points below n where the reference has a value; r 0 and p 1 with fewer
// than three such points.
void ROICorrelationWithReference(const std::vector<float>& curve, const ReferenceCourse& reference, int n, float& r,
                                 float& p);

// "ROI Signal Time Course  <name>" with the bare file name of the VTC.
std::string ROIWindowTitle(const std::string& vtcFile);

} // namespace gy
