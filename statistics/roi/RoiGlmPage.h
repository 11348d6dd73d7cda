#pragma once
// What the GLM fit of a region shows and leaves on disk: the result page
// "ROI_GLM_Info.html" (ANOVA, predictors, contrasts, contribution tests,
// before and after the AR(1) correction), the plots (data, model and
// residuals; the residual autocorrelation; the deconvolution curves) as plain
// records the plot windows are filled from, and "Y3pred.txt". Qt-free.

#include "statistics/roi/RoiGlmFit.h"

#include <array>
#include <string>
#include <vector>

namespace gy {

inline constexpr const char* kRoiGlmPageName = "ROI_GLM_Info.html";
inline constexpr const char* kRoiGlmDesignMatrixName = "DesignMatrixROI.txt";
inline constexpr const char* kRoiGlmPredictionName = "Y3pred.txt";
inline constexpr const char* kRoiGlmTempDefinitionName = "$temp$.mdm";

// What the page lists besides the fit.
struct RoiGlmPageInput {
    const RoiGlmResult* result = nullptr;
    int studies = 1;
    std::vector<std::string> listedNames;  // full names of the listed predictors (model, or all with confounds)
    std::vector<std::string> contrastNames;
    bool serialCorrection = false;
};

std::string FormatRoiGlmPage(const RoiGlmPageInput& in);

// "Y3pred.txt": each value "%g", a blank, CR LF; then one more CR LF.
std::string FormatRoiGlmPrediction(const Eigen::VectorXd& values);

// A plot window's content.
struct RoiGlmPlot {
    std::string title;
    std::vector<std::vector<float>> curves;
    std::vector<std::vector<float>> errors;
    std::vector<std::array<int, 3>> colours;  // {-1, -1, -1}: the plot's default
    std::vector<int> lineThickness;           // 0: the plot's default
    int symbolSize = 0;                       // > 0: every point drawn as a marker
    bool errorBars = false;
    std::string xLabel, yLabel;
    int xTickSeparation = 10;
    int xLabelOrigin = -1;  // subtracted from a point's position for its label (-1: the first point is 1)
    bool lockYRange = false;
    float yMin = 0.0f, yMax = 0.0f;
    // Placement relative to the time-course window's top left, and size.
    int dx = 0, dy = 0, width = 600, height = 300;
};

// Data, model and residuals ("II": the corrected fit, placed below).
RoiGlmPlot RoiGlmDataModelPlot(const RoiGlmStatistics& s, int nForTicks, bool corrected);
// The residual autocorrelation function ("II": of the corrected fit).
RoiGlmPlot RoiGlmAutocorrelationPlot(const std::vector<double>& acf, bool corrected);
// The deconvolution curves of a design; colours[c] the condition colour of
// curve c or {-1, -1, -1}.
RoiGlmPlot RoiGlmDeconvolutionPlot(const RoiDeconvolutionCurves& curves, const RoiGlmStatistics& s,
                                   const std::vector<std::array<int, 3>>& colours, bool corrected);

}  // namespace gy
