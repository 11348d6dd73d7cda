/*
 * Fits a region's course by least squares, once as it is and once after AR(1) prewhitening, and
 * forms the names of predictors and deconvolution curves. ZTransformRoiCourse prepares the course
 * beforehand; FitRoiGlm then calls FitRoiGlmModel, takes rho from the lag-1 autocorrelation of the
 * residuals and calls it again on the whitened data. The code relies on the column order of the
 * design: model predictors first, then one level column per study. The functions keep no state
 * between calls.
 */
#include "statistics/roi/RoiGlmFit.h"

#include "math/Statistics.h"
#include "statistics/glm/GlmMatrix.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/SerialCorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gy {

const char* const kRoiFlatCourseWarning =
    "WARNING: Standard dev of voxel time course < 0.01 !\nChanged to 1.0 to avoid division by (close-to-) zero value.";
const char* const kRoiNoVarianceWarning = "WARNING: no variance in time series !";

namespace {

// Mean and standard deviation (divisor n) of the points of y where use is set.
void RoiStudyMoments(const Eigen::VectorXd& y, int from, int count, const std::vector<std::uint8_t>* use, double& mean,
                     double& sd)
{
    double s1 = 0.0, s2 = 0.0;
    int m = 0;
    // t counts through the whole concatenated course, so the flags must cover all studies and not
    // just this one.
    for (int t = from; t < from + count; ++t) {
        if (use && !(*use)[static_cast<std::size_t>(t)])
            continue;
        s1 += y[t];
        s2 += y[t] * y[t];
        ++m;
    }
    mean = m > 0 ? s1 / m : 0.0;
    // For the points 1, 2, 3 the sums are 6 and 14, so the variance is (14 - 36 / 3) / 3 = 0.667.
    // Rounding can push a constant course slightly below 0, which the next line turns into 0; with
    // no points used, mean and deviation are both 0.
    const double var = m > 0 ? (s2 - s1 * s1 / m) / m : 0.0;
    sd = var > 0.0 ? std::sqrt(var) : 0.0;
}

// R corrected for the number of predictors. With r = 0.6, n = 21 and p = 5 the radicand is 1 -
// 0.64 * 20 / 16 = 0.2, giving 0.447; with p = 11 it would be -0.28, and the result is 0.
double RoiAdjustedR(double r, int n, int p)
{
    if (n - p <= 0)
        return 0.0;
    const double radicand = 1.0 - (1.0 - r * r) * (n - 1) / static_cast<double>(n - p);
    return radicand > 0.0 ? std::sqrt(radicand) : 0.0;
}

double RoiContrastWeight(const ContrastTable& table, int k, int i)
{
    // Weights lie contrast after contrast, nValues each: with nValues = 5, weight 1 of contrast 2
    // is at 11. A weight the table does not hold counts as 0, so a table narrower than the design
    // can be used.
    const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(table.nValues) * k;
    return i < table.nValues && at < table.values.size() ? static_cast<double>(table.values[at]) : 0.0;
}

}  // namespace

RoiZTransformOutcome ZTransformRoiCourse(Eigen::VectorXd& y, const std::vector<int>& studyTimePoints, int mode,
                                         const GlmDesignMatrix& x, int studies, float threshold)
{
    RoiZTransformOutcome out;
    out.mode = mode;
    if (mode == 0)
        return out;
    MultiStudyBaseline baseline;
    if (mode == 2) {
        baseline = CountMultiStudyBaseline(x, studyTimePoints, studies, threshold);
        // If some study has fewer than 10 baseline points, or the flags do not fit the course, all
        // studies fall back to the full course. out.mode then tells the mode used, not the one
        // asked for.
        if (baseline.minimumPerStudy < 10 || baseline.flags.size() != static_cast<std::size_t>(y.size()))
            out.mode = 1;
    }
    int offset = 0;
    for (std::size_t s = 0; s < studyTimePoints.size(); ++s) {
        // Limits the last study to the points left: counts of 100 and 100 on a course of 150 give
        // 100 and 50.
        const int count = std::min(studyTimePoints[s], static_cast<int>(y.size()) - offset);
        if (count <= 0)
            break;
        double mean = 0.0, sd = 0.0;
        RoiStudyMoments(y, offset, count, out.mode == 2 ? &baseline.flags : nullptr, mean, sd);
        // A nearly constant study is only centred, since dividing by so small a deviation would
        // blow up its noise. Its index, counted from 0, is kept for the warning.
        if (sd < 0.01) {
            out.flatStudies.push_back(static_cast<int>(s));
            sd = 1.0;
        }
        // All points of the study are transformed, also those outside the baseline that gave the
        // mean and deviation.
        for (int t = offset; t < offset + count; ++t)
            y[t] = (y[t] - mean) / sd;
        offset += count;
    }
    return out;
}

// A quarter of the points, at most 40: n = 100 gives 25, n = 400 gives 40, and n = 3 gives 0.
int RoiGlmAcfLags(int n)
{
    return std::max(0, std::min(n / 4, 40));
}

std::vector<double> ResidualAutocorrelation(const Eigen::VectorXd& e, int lags, const std::vector<int>& runs)
{
    const std::vector<int> own = Ar1Runs(runs, static_cast<int>(e.size()));
    std::vector<double> acf;
    // Starts at lag 0, so acf[l] is the value at lag l and the list has lags + 1 entries.
    for (int l = 0; l <= lags; ++l)
        acf.push_back(static_cast<double>(LagCorrelationWithinRuns(e.data(), own, l)));
    return acf;
}

// Such a contrast names a set of predictors whose joint contribution can be tested: {1, 1, 0}
// does, {1, -1, 0} and an all-zero one do not.
bool IsPredictorSetContrast(const ContrastTable& table, int k, int p)
{
    bool positive = false;
    for (int i = 0; i < p; ++i) {
        const double w = RoiContrastWeight(table, k, i);
        if (w < 0.0)
            return false;
        positive = positive || w > 0.0;
    }
    return positive;
}

// Solves the normal equations, then derives sums of squares, tests and autocorrelation from that
// one solution. Everything is gathered in s and handed over at the end, so a false return leaves
// out untouched.
bool FitRoiGlmModel(const Eigen::MatrixXd& x, const Eigen::VectorXd& y, int studies, const ContrastTable& contrasts,
                    int lags, RoiGlmStatistics& out, std::string& message, const std::vector<int>& runs)
{
    RoiGlmStatistics s;
    s.n = static_cast<int>(x.rows());
    s.p = static_cast<int>(x.cols());
    const int n = s.n, p = s.p;
    if (y.size() != n || p < 1) {
        message = "ERROR: The design matrix does not match the time course of the region.";
        return false;
    }
    // At least one residual degree of freedom must remain, because msRes divides by n - p; 10
    // predictors on 10 points are refused.
    if (n - p < 1) {
        message = "ERROR: The design has " + std::to_string(p) + " predictors for " + std::to_string(n) +
                  " time points; the fit needs more time points than predictors.";
        return false;
    }
    // The inverse is kept: besides the betas it yields the standard errors, the contrast tests and
    // the reduced models below, without a further fit.
    if (!InvertGlmMatrix(x.transpose() * x, s.inverse).ok) {
        message = GlmSingularMessage("ROI design's X'X");
        return false;
    }
    s.y = y;
    s.b = s.inverse * (x.transpose() * y);
    s.mean = y.mean();
    s.yhat = x * s.b;
    s.e = y - s.yhat;
    // The sums of squares about the mean and of the residuals themselves:
    // the uncentred sums of a course at a high level (or of studies at far
    // apart levels) lie many orders of magnitude above their differences.
    // The design holds every study's constant, so the fit's mean is the
    // course's.
    s.ssTot = (y.array() - s.mean).square().sum();
    s.ssReg = (s.yhat.array() - s.mean).square().sum();
    s.ssRes = s.e.squaredNorm();
    s.msRes = s.ssRes / (n - p);
    const double dfRes = std::max(n - p, 1);
    // A constant course has no variation to explain, so the ratio would divide by 0; the flag lets
    // the caller warn instead.
    if (s.ssTot > 0.0) {
        s.r = std::sqrt(std::max(0.0, s.ssReg / s.ssTot));
        s.adjustedR = RoiAdjustedR(s.r, n, p);
    } else {
        s.noVariance = true;
    }
    // One degree of freedom goes to the mean: n = 100 and p = 5 give F with 4 and 95. The maximum
    // keeps a single-predictor design from dividing by 0.
    const double df1 = std::max(p - 1, 1);
    s.f = (s.ssReg / df1) / (s.ssRes / dfRes);
    s.pF = PValueFromF(static_cast<float>(s.f), static_cast<float>(df1), static_cast<float>(dfRes));
    s.se.resize(p);
    s.t.resize(p);
    s.pT.resize(p);
    for (int k = 0; k < p; ++k) {
        // The maximum guards the root against a diagonal element that rounding has made negative.
        s.se[k] = std::sqrt(std::max(0.0, s.msRes * s.inverse(k, k)));
        s.t[k] = s.b[k] / s.se[k];
        s.pT[k] = PValueFromT(static_cast<float>(s.t[k]), static_cast<float>(n - p));
    }
    for (int c = 0; c < contrasts.nContrasts; ++c) {
        Eigen::VectorXd w(p);
        for (int i = 0; i < p; ++i)
            w[i] = RoiContrastWeight(contrasts, c, i);
        RoiGlmContrastTest ct;
        ct.value = w.dot(s.b);
        // The variance of the weighted sum of betas is msRes times w'(X'X)^-1 w, which takes in
        // the covariance between the predictors and not just their own errors.
        ct.se = std::sqrt(std::max(0.0, s.msRes * w.dot(s.inverse * w)));
        ct.t = ct.value / ct.se;
        ct.p = PValueFromT(static_cast<float>(ct.t), static_cast<float>(n - p));
        s.contrasts.push_back(ct);
        // Contributions can thus be fewer than contrasts; cb.contrast holds the index that links
        // the two lists.
        if (!IsPredictorSetContrast(contrasts, c, p))
            continue;
        RoiGlmContribution cb;
        cb.contrast = c;
        std::vector<int> tested;
        for (int i = 0; i < p; ++i)
            if (w[i] != 0.0)
                tested.push_back(i);
        // With p = 6 and weights on predictors 0 and 1, 4 predictors stay in the reduced model and
        // q is 2.
        const int kept = p - static_cast<int>(tested.size());
        cb.q = std::max(p - kept, 1);
        // With all predictors weighted there is no reduced model left to compare with; the entry
        // is still added, marked as skipped.
        if (kept == 0) {
            cb.skipped = true;
            s.contributions.push_back(cb);
            continue;
        }
        // What the reduced model (without the weighted predictors) leaves
        // more than the model, from their betas.
        Eigen::MatrixXd part;
        if (!InvertInversePart(s.inverse, tested, part).ok) {
            message = GlmSingularMessage("reduced ROI design's X'X");
            return false;
        }
        cb.extraSS = ExtraSumOfSquares(part, tested, s.b);
        cb.ms = cb.extraSS / cb.q;
        // The error term is the residual mean square of the whole model, not of the reduced one.
        cb.f = cb.ms / (s.ssRes / dfRes);
        cb.p = PValueFromF(static_cast<float>(cb.f), static_cast<float>(cb.q), static_cast<float>(dfRes));
        s.contributions.push_back(cb);
    }
    // With one study there is no separate level to set apart, and without model predictors there
    // is nothing beyond the levels. For p = 8 and 2 studies the model predictors are columns 0 to
    // 5 and df is 6.
    if (studies > 1 && studies < p) {
        // The model beyond the confounds: what the confound-only model
        // leaves more than the whole one, from the model predictors' betas.
        std::vector<int> model(static_cast<std::size_t>(p - studies));
        for (int i = 0; i < p - studies; ++i)
            model[static_cast<std::size_t>(i)] = i;
        RoiGlmBeyondConfounds& bc = s.beyond;
        Eigen::MatrixXd part;
        if (!InvertInversePart(s.inverse, model, part).ok) {
            message = GlmSingularMessage("confound-only ROI design's X'X");
            return false;
        }
        bc.valid = true;
        bc.df = p - studies;
        bc.ss = ExtraSumOfSquares(part, model, s.b);
        // For example ssReg = 80 with ss = 50 leaves 30 to the confounds; with ssRes = 20 the rest
        // below is 70 and R is sqrt(50 / 70) = 0.845.
        bc.ssConfounds = s.ssReg - bc.ss;
        const double dfm = std::max(p - studies, 1);
        bc.f = (bc.ss / dfm) / (s.ssRes / dfRes);
        bc.p = PValueFromF(static_cast<float>(bc.f), static_cast<float>(dfm), static_cast<float>(dfRes));
        // SStot - SSconf: the confound-only model's residual sum of squares.
        const double rest = s.ssRes + bc.ss;
        bc.r = rest > 0.0 ? std::sqrt(std::max(0.0, bc.ss / rest)) : 0.0;
        bc.adjustedR = RoiAdjustedR(bc.r, n, p);
    }
    s.acf = ResidualAutocorrelation(s.e, lags, runs);
    out = std::move(s);
    return true;
}

bool FitRoiGlm(const RoiGlmProblem& problem, RoiGlmResult& result, std::string& message)
{
    RoiGlmResult r;
    const int n = static_cast<int>(problem.x.rows());
    r.lags = RoiGlmAcfLags(n);
    // The studies' points one after the other: lag-1 pairs and the
    // prewhitening stay within a study.
    const std::vector<int> runs = Ar1Runs(problem.studyTimePoints, n);
    if (!FitRoiGlmModel(problem.x, problem.y, problem.studies, problem.contrasts, r.lags, r.plain, message, runs))
        return false;
    // With fewer than 4 points the list holds lag 0 only, and rho is 0.
    r.rho = r.plain.acf.size() > 1 ? r.plain.acf[1] : 0.0;
    // Design and course must be whitened with the same rho and runs, or their rows would no longer
    // belong together.
    const Eigen::MatrixXd xs = PrewhitenDesign(problem.x, r.rho, runs);
    const Eigen::VectorXd ys = PrewhitenCourse(problem.y, r.rho, runs);
    std::vector<int> inner;
    // Prewhitening costs each study its first point: runs of 100 and 120 become 99 and 119. The
    // second fit therefore has fewer rows and can be refused for too few points where the first
    // was not.
    for (int count : runs)
        inner.push_back(std::max(0, count - 1));
    std::string corrected;
    if (!FitRoiGlmModel(xs, ys, problem.studies, problem.contrasts, r.lags, r.corrected, corrected, inner)) {
        // The singular case is recognised by the words of the message, so this text must stay in
        // step with what GlmSingularMessage writes.
        message = corrected.find("cannot be inverted") != std::string::npos
                      ? GlmSingularMessage("ROI design's X'X after the AR(1) correction")
                      : corrected;
        return false;
    }
    // The corrected betas are applied to the unwhitened design, so the prediction has all n points
    // and the scale of the course.
    r.y3pred = problem.x * r.corrected.b;
    result = std::move(r);
    return true;
}

// ---- names -------------------------------------------------------------------------------

void RoiGlmPredictorName(const RoiGlmNaming& naming, int columns, int k, std::string& full, std::string& shortName)
{
    char text[64];
    const int model = columns - naming.studies;
    // The last columns are the study levels: with 8 columns and 2 studies, k = 6 becomes "Level of
    // study 1".
    if (k >= model) {
        std::snprintf(text, sizeof text, "Level of study %i", k - model + 1);
        full = shortName = text;
        return;
    }
    const int P = naming.basePredictors;
    // Without a full set of base names the predictor is called by its number, counted from 1.
    if (P <= 0 || naming.baseNames.size() < static_cast<std::size_t>(P)) {
        std::snprintf(text, sizeof text, "%i", k + 1);
        full = shortName = text;
        return;
    }
    // Model columns come in groups of P, one per study or subject: with P = 3, k = 4 is base name
    // 1 of group 1, so separation 1 gives the prefix "Study 2: ". Without separation the full and
    // short names are equal.
    const int g = k / P;
    std::string prefix;
    if (naming.separation == 2 && g < static_cast<int>(naming.subjects.size())) {
        prefix = "Subject " + naming.subjects[static_cast<std::size_t>(g)] + ": ";
    } else if (naming.separation == 1) {
        std::snprintf(text, sizeof text, "Study %i: ", g + 1);
        prefix = text;
    }
    shortName = naming.baseNames[static_cast<std::size_t>(k % P)];
    full = prefix + shortName;
}

void RoiGlmPredictorNames(const RoiGlmNaming& naming, int columns, const std::vector<int>& droppedColumns,
                          std::vector<std::string>& full, std::vector<std::string>& shortNames)
{
    full.assign(static_cast<std::size_t>(std::max(0, columns)), std::string());
    shortNames = full;
    for (int k = 0; k < columns; ++k)
        RoiGlmPredictorName(naming, columns, k, full[static_cast<std::size_t>(k)],
                            shortNames[static_cast<std::size_t>(k)]);
    // Each index is applied to the lists as already shortened by the ones before it: {2, 2}
    // removes the original columns 2 and 3. Both lists are cut alike so that they stay parallel.
    for (int at : droppedColumns) {
        if (at < 0 || at >= static_cast<int>(full.size()))
            continue;
        full.erase(full.begin() + at);
        shortNames.erase(shortNames.begin() + at);
    }
}

// ---- deconvolution -----------------------------------------------------------------------

RoiDeconvolutionCurves GroupDeconvolutionPredictors(const std::vector<std::string>& fullNames,
                                                    const std::vector<std::string>& shortNames, int modelPredictors)
{
    RoiDeconvolutionCurves out;
    const int count = std::min({modelPredictors, static_cast<int>(fullNames.size()),
                                static_cast<int>(shortNames.size())});
    if (count < 1)
        return out;
    std::vector<std::vector<int>> groups;
    std::vector<std::string> names;
    std::string current;
    for (int k = 0; k < count; ++k) {
        const std::string& name = fullNames[static_cast<std::size_t>(k)];
        const std::size_t bar = name.rfind('_');
        // The last underscore must be followed by 'D' and at least one more character: "Face_D0"
        // passes, "Face_D" and "Face" do not. A single name that fails makes the whole result
        // empty, so no curves are shown for a mixed design.
        if (bar == std::string::npos || name.size() - bar - 1 < 2 || name[bar + 1] != 'D')
            return RoiDeconvolutionCurves();
        const std::string prefix = name.substr(0, bar);
        // Groups are split on the full name, so "Study 1: Face" and "Study 2: Face" are separate
        // curves, while the curve's name comes from the short name and can equal a condition's
        // name. Only neighbouring predictors are joined.
        if (groups.empty() || prefix != current) {
            groups.emplace_back();
            const std::string& s = shortNames[static_cast<std::size_t>(k)];
            const std::size_t sb = s.rfind('_');
            names.push_back(sb == std::string::npos ? s : s.substr(0, sb));
            current = prefix;
        }
        groups.back().push_back(k);
    }
    // Every curve has the last group's number of points, taken in order.
    const int m = static_cast<int>(groups.back().size());
    out.points = m;
    for (std::size_t c = 0; c < groups.size(); ++c) {
        std::vector<int> cols;
        for (int j = 0; j < m; ++j) {
            // With 3 points per curve, curve 1 takes columns 3, 4 and 5.
            const int k = static_cast<int>(c) * m + j;
            if (k < count)
                cols.push_back(k);
        }
        if (cols.empty())
            break;
        out.columns.push_back(std::move(cols));
        out.names.push_back(names[c]);
    }
    return out;
}

std::vector<int> DeconvolutionCurveConditions(const std::vector<std::string>& curveNames,
                                              const std::vector<std::string>& conditions, int separation, int subjects,
                                              int studies)
{
    const int curves = static_cast<int>(curveNames.size());
    const int have = static_cast<int>(conditions.size());
    bool enough = have >= curves;
    // Separated predictors repeat the conditions, so fewer are needed: 8 curves of 2 subjects need
    // 4 conditions.
    if (separation == 2)
        enough = subjects > 0 && have >= curves / subjects;
    else if (separation == 1)
        enough = (studies > 0 && have >= curves / studies) || have >= curves;
    // Curves without a matching condition stay at -1, and so do all curves when there are too few
    // conditions.
    std::vector<int> out(static_cast<std::size_t>(curves), -1);
    if (!enough)
        return out;
    for (int c = 0; c < curves; ++c)
        for (int i = 0; i < have; ++i)
            if (conditions[static_cast<std::size_t>(i)] == curveNames[static_cast<std::size_t>(c)]) {
                // The first condition with exactly this name wins. Several curves may get the same
                // index, so one condition has the same colour in every study or subject.
                out[static_cast<std::size_t>(c)] = i;
                break;
            }
    return out;
}

}  // namespace gy
