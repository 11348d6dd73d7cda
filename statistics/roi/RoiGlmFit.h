#pragma once
// The general linear model of a region's time course: the course of every
// study z-transformed as asked, the ordinary least-squares fit of the design
// with its ANOVA, multiple correlation, t tests of the predictors and of the
// contrasts, F tests of predictor sets, the statistics of the model beyond the
// study confounds, the autocorrelation of the residuals and the refit after
// removing a first-order autoregressive component. Also the predictors' names
// and the grouping of deconvolution designs into curves. Qt-free.

#include "document/GlmState.h"
#include "statistics/glm/GlmDesign.h"

#include <Eigen/Dense>

#include <string>
#include <vector>

namespace gy {

// ---- z-transformation ------------------------------------------------------------------

// What the z-transformation did: the mode used (a baseline-only request
// falls back to 1 when a study has fewer than 10 baseline points) and the
// studies (0-based) whose standard deviation was below 0.01 (taken as 1).
struct RoiZTransformOutcome {
    int mode = 0;
    std::vector<int> flatStudies;
};

// Transforms y study by study (the counts in studyTimePoints, in order):
// mode 1 over all of a study's points, mode 2 with the mean and standard
// deviation of its baseline points (no model predictor of the design above
// `threshold` in absolute value), both with divisor n; mode 0 leaves y.
RoiZTransformOutcome ZTransformRoiCourse(Eigen::VectorXd& y, const std::vector<int>& studyTimePoints, int mode,
                                         const GlmDesignMatrix& x, int studies, float threshold);

extern const char* const kRoiFlatCourseWarning;  // sd < 0.01 of a study
extern const char* const kRoiNoVarianceWarning;  // "WARNING: no variance in time series !"

// ---- the fit -----------------------------------------------------------------------------

struct RoiGlmContrastTest {
    double value = 0.0, se = 0.0, t = 0.0, p = 0.0;
};

// The F test of a contrast whose weights are all >= 0 with one positive: the
// model against the model without the weighted predictors. skipped: no
// predictor would remain in the reduced model.
struct RoiGlmContribution {
    int contrast = 0;
    bool skipped = false;
    int q = 0;
    double extraSS = 0.0, ms = 0.0, f = 0.0, p = 0.0;
};

// The model beyond the study confounds (more than one study).
struct RoiGlmBeyondConfounds {
    bool valid = false;
    int df = 0;
    double ssConfounds = 0.0;  // SSconf
    double ss = 0.0;           // SSmodel|conf
    double f = 0.0, p = 0.0, r = 0.0, adjustedR = 0.0;
};

struct RoiGlmStatistics {
    int n = 0, p = 0;
    Eigen::VectorXd b, se, t, pT;  // per predictor
    Eigen::MatrixXd inverse;       // (X'X)^-1
    Eigen::VectorXd y, yhat, e;
    double mean = 0.0, ssTot = 0.0, ssReg = 0.0, ssRes = 0.0, msRes = 0.0;
    double r = 0.0, adjustedR = 0.0, f = 0.0, pF = 0.0;
    bool noVariance = false;  // SStot not positive: R and adjusted R are 0
    std::vector<RoiGlmContrastTest> contrasts;
    std::vector<RoiGlmContribution> contributions;  // in contrast order, qualifying contrasts only
    RoiGlmBeyondConfounds beyond;
    std::vector<double> acf;  // lags 0 .. L of the residuals
};

struct RoiGlmProblem {
    Eigen::MatrixXd x;  // n time points x p predictors, the last `studies` the confounds
    Eigen::VectorXd y;
    int studies = 1;
    ContrastTable contrasts;  // weights over the p predictors
    std::vector<int> studyTimePoints;  // the studies' points, in order (none: one study of n)
};

struct RoiGlmResult {
    RoiGlmStatistics plain;      // ordinary least squares
    RoiGlmStatistics corrected;  // after the AR(1) correction (n - studies points)
    double rho = 0.0;            // lag-1 autocorrelation of the plain residuals
    int lags = 0;                // L
    Eigen::VectorXd y3pred;      // X b* on the uncorrected design
};

// L = min(n / 4, 40).
int RoiGlmAcfLags(int n);
// The autocorrelation of e at l = 0 .. lags: the Pearson correlation of the
// pairs (e[t + l], e[t]) within each run (`runs` consecutive lengths; none:
// one run of all points), 0 for a lag with fewer than two pairs or no spread.
// With one run, of e[l..n-1] with e[0..n-1-l].
std::vector<double> ResidualAutocorrelation(const Eigen::VectorXd& e, int lags, const std::vector<int>& runs = {});

// Fits y on X as above (statistics, contrasts, contribution tests, the model
// beyond the confounds, the residual autocorrelation within the runs) with
// the lag count given. False with the message when X'X or a reduced
// cross-product matrix cannot be inverted or the model leaves no residual
// degrees of freedom.
bool FitRoiGlmModel(const Eigen::MatrixXd& x, const Eigen::VectorXd& y, int studies, const ContrastTable& contrasts,
                    int lags, RoiGlmStatistics& out, std::string& message, const std::vector<int>& runs = {});

// The whole fit: the plain model, rho (the lag-1 autocorrelation of its
// residuals within the studies), the AR(1) corrected model (each study
// prewhitened on its own: its first point has none before it in the study)
// and X b*.
bool FitRoiGlm(const RoiGlmProblem& problem, RoiGlmResult& result, std::string& message);

// Whether contrast k qualifies for a contribution test.
bool IsPredictorSetContrast(const ContrastTable& table, int k, int p);

// ---- predictors' names -------------------------------------------------------------------

// What the names are made of: the multi-study design's base names (P of
// them, 0 when the design files held none), its subjects, the separation.
struct RoiGlmNaming {
    int separation = 0;
    int basePredictors = 0;
    std::vector<std::string> baseNames;
    std::vector<std::string> subjects;
    int studies = 1;
};

// The full and short name of column k (0-based) of a design of `columns`
// columns: "Subject %s: " or "Study %i: " + base name for a model
// predictor, "%i" (k + 1) without base names, "Level of study %i" for a
// confound.
void RoiGlmPredictorName(const RoiGlmNaming& naming, int columns, int k, std::string& full, std::string& shortName);

// The names of the columns left after columns were dropped (positions as
// DropZeroPredictors recorded them).
void RoiGlmPredictorNames(const RoiGlmNaming& naming, int columns, const std::vector<int>& droppedColumns,
                          std::vector<std::string>& full, std::vector<std::string>& shortNames);

// ---- deconvolution designs ---------------------------------------------------------------

// A deconvolution design: every model predictor's full name ends in "_D..."
// (at least two characters after the last '_', the first 'D'). Groups by
// the text before the last '_' (a new group where it changes); every curve
// has the size of the last group. Empty when a predictor does not qualify.
struct RoiDeconvolutionCurves {
    int points = 0;                       // per curve
    std::vector<std::string> names;       // the text before the last '_' of each group's short name
    std::vector<std::vector<int>> columns;  // per curve, the predictor of each point
};
RoiDeconvolutionCurves GroupDeconvolutionPredictors(const std::vector<std::string>& fullNames,
                                                    const std::vector<std::string>& shortNames, int modelPredictors);

// The protocol colour of each curve: the condition named as the curve when
// the protocol has enough conditions for the separation; -1 where none.
// conditions: the protocol's names; returns one condition index per curve.
std::vector<int> DeconvolutionCurveConditions(const std::vector<std::string>& curveNames,
                                              const std::vector<std::string>& conditions, int separation, int subjects,
                                              int studies);

}  // namespace gy
