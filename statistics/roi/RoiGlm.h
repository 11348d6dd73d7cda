#pragma once
// "Fit GLM" of a ROI time-course window's Options: the design from a design
// matrix file (.rtc, as a one-study definition "$temp$.mdm") or a
// multi-study definition (.mdm), the specification by the user (dialog 363),
// the region's course from every study, the fit, and its output: the page
// "ROI_GLM_Info.html" in a Text Infos window, the plot windows,
// "DesignMatrixROI.txt" and "Y3pred.txt", all files in the user's data
// folder. The document's own GLM is not touched.

#include "statistics/roi/RoiGlmDesign.h"
#include "statistics/roi/RoiGlmPage.h"

#include <functional>
#include <string>
#include <vector>

class C2DPlotDlg;
class CGyroluxDoc;
class CROITimeCourseDlg;
class CTextInfosDlg;
class QWidget;

namespace gy {

struct RoiGlmRunOptions {
    std::string designFile;  // becomes the "$temp$.mdm" path for a design matrix file
    bool graphs = true;
    bool tables = true;
    bool serialCorrection = false;
    bool autocorrelationGraphs = false;
};

// Asks the user for the specification (separation, z-transformation,
// contrasts) on the design; false on Cancel.
using RoiGlmSpecify = std::function<bool(RoiGlmDesign& design, QWidget* parent)>;

// What a fit produced (for callers that look at it).
struct RoiGlmRunOutcome {
    RoiGlmDesign design;
    RoiGlmComputation computation;
    std::string pagePath;
    CTextInfosDlg* page = nullptr;
    std::vector<C2DPlotDlg*> plots;
};

// The folder the fit's files go to (with its trailing '/'), created when missing.
std::string RoiGlmOutputFolder();

// Runs the fit for the window's region. False after a message (or on
// Cancel of the specification); the windows then stay as they were.
// Without `specify` the definition's own modes are used and no contrast.
bool FitROIGLM(CGyroluxDoc& doc, CROITimeCourseDlg& window, RoiGlmRunOptions& options, const RoiGlmSpecify& specify,
               QWidget* dialogParent, RoiGlmRunOutcome* outcome = nullptr);

// Fills a plot window from a plot record.
void FillRoiGlmPlotWindow(C2DPlotDlg& dlg, const RoiGlmPlot& plot);

}  // namespace gy
