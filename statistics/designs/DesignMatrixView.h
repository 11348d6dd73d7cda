#pragma once
// What the design matrix dialog shows of a GLM design: the preview of the
// predictors being designed (a copy: a fitted GLM of the document is never
// touched), the cell values and grey levels of its grid, its zoom steps, the
// correlation matrix of the predictors and the HTML page that shows it.
//
// Qt-free.

#include "statistics/designs/PredictorBuilders.h"
#include "statistics/glm/GlmDesign.h"

#include <string>
#include <vector>

namespace gy {

// A design to show: X (rows = time points), the column names (empty: none)
// and how many of the last columns are confounds.
struct DesignMatrixView {
    GlmDesignMatrix x;
    std::vector<std::string> names;
    int confounds = 1;
};

// The design the predictor table makes over T time points: its rows, the
// constant last, all-zero predictors dropped with their names; the constant
// named "Constant".
DesignMatrixView PreviewDesignOfPredictors(const PredictorTable& table, int timePoints);

// The value a cell shows: v kept to 4 decimals ("%6.4f" read back).
float DesignCellValue(float v);
// Its text without "SPM style" ("%.7g").
std::string DesignCellText(float v);
// Its grey with "SPM style": trunc(v x 127 + 0.5) + 127 within 0 .. 255.
int DesignGreyLevel(float v);
// The column header: the name, or "Predictor %i" (1-based) without names.
std::string DesignColumnHeader(const DesignMatrixView& view, int column);

// "Zoom in": x 11 / 10 up to 299 %; "Zoom out": x 10 / 11 down to 2 %.
int DesignZoomIn(int percent);
int DesignZoomOut(int percent);

// r[i * n + j] for i <= j: the Pearson correlation of columns i and j (0 when
// a variance is 0); below the diagonal 0.
std::vector<float> PredictorCorrelationMatrix(const GlmDesignMatrix& x);

// The page "PredictorCorrelationMatrix.html" of the matrix (n x n as above).
std::string FormatPredictorCorrelationPage(const DesignMatrixView& view, const std::vector<float>& r);

inline constexpr const char* kPredictorCorrelationPageName = "PredictorCorrelationMatrix.html";

} // namespace gy
