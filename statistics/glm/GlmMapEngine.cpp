#include "statistics/glm/GlmMapEngine.h"

#include "app/core/WorkerPool.h"
#include "math/Statistics.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDesign.h"
#include "statistics/glm/GlmMatrix.h"
#include "statistics/glm/SerialCorrelation.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// The inverses one voxel uses: of the whole GLM, or of its AR(1) slot.
struct GlmMapModels {
    Eigen::MatrixXd M, M0, M1, M2;
    Eigen::VectorXd xbar;
};

std::vector<int> KeptColumns(const std::vector<float>& c, int kind)
{
    std::vector<int> keep;
    for (std::size_t j = 0; j < c.size(); ++j)
        if ((kind == 0 && c[j] == 0.0f) || (kind < 0 && c[j] <= 0.0f) || (kind > 0 && c[j] >= 0.0f))
            keep.push_back(static_cast<int>(j));
    return keep;
}

// pr and SSE0 of a reduced model (its columns, inverse and means).
double GlmReducedPartialR(const std::vector<int>& cols, const std::vector<bool>& constant, const Eigen::MatrixXd& Mr, const Eigen::VectorXd& xbar,
                          const Eigen::VectorXd& q, double ybar, double Tn, double sst, double ssm, double* essOut,
                          double* sse0Out)
{
    const Eigen::Index k = static_cast<Eigen::Index>(cols.size());
    Eigen::VectorXd q0(k);
    for (Eigen::Index i = 0; i < k; ++i)
        q0[i] = q[cols[static_cast<std::size_t>(i)]];
    const Eigen::VectorXd b0 = Mr * q0;
    double e = 0.0;
    // A constant column's centred cross-product (q / Tn - ybar * xbar) is 0;
    // its term is left out rather than formed as the difference of two large
    // numbers read from single-precision maps.
    for (Eigen::Index i = 0; i < k; ++i)
        if (!constant[static_cast<std::size_t>(cols[static_cast<std::size_t>(i)])])
            e += (q0[i] / Tn - ybar * xbar[cols[static_cast<std::size_t>(i)]]) * b0[i];
    const double ssm0 = e * Tn;
    const double sse0 = sst - ssm0;
    const double ess = ssm - ssm0;
    if (essOut)
        *essOut = ess;
    if (sse0Out)
        *sse0Out = sse0;
    return ess >= 0.0 && sse0 > 0.0 ? std::sqrt(ess / sse0) : 0.0;
}

// One subject of a random-effects map: its name prefix, its non-confound
// columns and the condition of each.
struct RandomEffectsSubject {
    std::string prefix;
    std::vector<int> columns;
    std::vector<std::string> conditions;
};

// The subjects in the order their prefixes first appear.
std::vector<RandomEffectsSubject> RandomEffectsSubjects(const std::vector<std::string>& names, int nonConfound)
{
    std::vector<RandomEffectsSubject> subjects;
    const int count = std::min<int>(nonConfound, static_cast<int>(names.size()));
    for (int i = 0; i < count; ++i) {
        std::string prefix, condition;
        if (!SplitPredictorName(names[static_cast<std::size_t>(i)], prefix, condition))
            continue;
        auto it = std::find_if(subjects.begin(), subjects.end(),
                               [&](const RandomEffectsSubject& s) { return s.prefix == prefix; });
        if (it == subjects.end()) {
            subjects.push_back({prefix, {}, {}});
            it = subjects.end() - 1;
        }
        it->columns.push_back(i);
        it->conditions.push_back(condition);
    }
    return subjects;
}

// Every subject must have a predictor of each condition the contrast weighs
// in any subject: a subject without one (a study with no events of that
// condition, whose column the fit left out) would give a value of another
// contrast. False with the message.
bool RandomEffectsContrastFits(const std::vector<RandomEffectsSubject>& subjects, const Eigen::VectorXd& c,
                               std::string& message)
{
    std::vector<std::string> weighed;
    for (const RandomEffectsSubject& s : subjects)
        for (std::size_t k = 0; k < s.columns.size(); ++k)
            if (c[s.columns[k]] != 0.0 &&
                std::find(weighed.begin(), weighed.end(), s.conditions[k]) == weighed.end())
                weighed.push_back(s.conditions[k]);
    for (const RandomEffectsSubject& s : subjects)
        for (const std::string& condition : weighed)
            if (std::find(s.conditions.begin(), s.conditions.end(), condition) == s.conditions.end()) {
                message = "ERROR: No random-effects map: \"" + s.prefix + "\" has no predictor \"" + condition +
                          "\", which the contrast weighs (its protocol has no events of that condition, and the "
                          "fit left the empty predictor out).\nGive \"" + condition +
                          "\" the value 0 in the contrast, or fit the GLM without that study.";
                return false;
            }
    return true;
}

// The subjects a contrast weighs (any of their predictors has a weight other
// than 0): the sample of its random-effects t. Fewer than two leave no
// degrees of freedom (a t over one subject is +-1 whatever the data), which
// is refused with the message.
bool WeighedSubjects(const std::vector<RandomEffectsSubject>& subjects, const Eigen::VectorXd& c,
                     const std::string& contrast, std::vector<int>& weighed, std::string& message)
{
    weighed.clear();
    for (std::size_t s = 0; s < subjects.size(); ++s)
        if (std::any_of(subjects[s].columns.begin(), subjects[s].columns.end(), [&](int i) { return c[i] != 0.0; }))
            weighed.push_back(static_cast<int>(s));
    if (weighed.size() >= 2)
        return true;
    message = "ERROR: No random-effects map: " + contrast + " weighs the predictors of " +
              (weighed.empty() ? std::string("no subject") : "one subject only (\"" + subjects[weighed[0]].prefix + "\")") +
              ", and a t over subjects needs at least two (its degrees of freedom are the subjects weighed less "
              "one).\nGive the condition its weight in every subject (Ctrl with a click on its box sets it for all "
              "of them).";
    return false;
}

// The one-sample t of the values value(0) .. value(count - 1): their mean
// over its standard error, from the deviations about the mean.
template <typename Value>
double OneSampleT(std::size_t count, Value value)
{
    double mean = 0.0;
    for (std::size_t s = 0; s < count; ++s)
        mean += value(s);
    mean /= static_cast<double>(count);
    double ss = 0.0;
    for (std::size_t s = 0; s < count; ++s)
        ss += (value(s) - mean) * (value(s) - mean);
    return mean / std::sqrt(ss / static_cast<double>(count - 1) / static_cast<double>(count));
}

// A conjunction keeps the t of smallest absolute value, its sign kept; the
// earlier contrast wins a tie.
void ConjoinT(double& kept, double t, bool first)
{
    if (first || std::fabs(t) < std::fabs(kept))
        kept = t;
}

}  // namespace

int TwoSetBin(double r)
{
    const double b = std::trunc((r + 1.0) * 10.0);
    if (!(b == b))
        return 0;
    return static_cast<int>(std::clamp(b, 0.0, 19.0));
}

bool TwoSetBinHidden(int bin, float extremeValuesThreshold)
{
    return std::fabs((static_cast<float>(bin) - 9.5f) * 0.10526316f) < extremeValuesThreshold;
}

float TwoSetSliceValue(float v)
{
    const float g = std::floor(v);
    return g + (1.0f - (v - g));
}

bool ComputeGlmMapValues(GlmState& glm, const float* stack, GlmMapResult& result, std::string& message)
{
    const int n = glm.predictors, T = glm.timePoints;
    const std::size_t S = glm.voxels;
    GlmOverlayOptions& opt = glm.overlay;
    ContrastTable& table = glm.contrasts;
    if (!stack || n <= 0 || T <= n || !GlmDesignHeld(glm)) {
        message = "ERROR: The document holds no fitted GLM to make a map from.";
        return false;
    }
    if (glm.fileVersion == 1) {
        // A component stack holds n + 2 maps, not the 2n + 3 of a fit.
        message = "ERROR: The document holds ICA components, not a fitted GLM: no GLM map can be made from them.";
        return false;
    }
    const int nonConfound = n - glm.studies;

    // The column sums, and the columns that hold one value throughout (the
    // study constants, which stay constant when prewhitened), in one pass over
    // the design as it is stored. X in double only for the steps that need
    // it: the design of a group of many studies is large (T x n grows with
    // the square of the studies), and a plain map needs neither.
    std::vector<bool> constant;
    Eigen::VectorXd columnSums;
    GlmDesignColumnSums(glm, columnSums, constant);
    Eigen::MatrixXd designX;
    const auto X = [&]() -> const Eigen::MatrixXd& {
        if (designX.size() == 0)
            designX = GlmDesignInDouble(glm);
        return designX;
    };

    // A design whose predictors depend on one another (a GLM file made
    // elsewhere; the fits refuse such designs) has no unique betas: a t of
    // their difference would be a number without meaning.
    if (const std::vector<int> dependent = GlmDependentColumns(glm); !dependent.empty()) {
        message = GlmDependentColumnsMessage(dependent, glm.predictorNames, "no map is made from this GLM");
        return false;
    }

    // The contrast and its two sets.
    std::vector<float> c(static_cast<std::size_t>(n), 0.0f);
    int P = 0, N = 0;
    if (!opt.conjunction) {
        for (int i = 0; i < n; ++i) {
            const int v = ContrastValue(table, table.current, i);
            c[static_cast<std::size_t>(i)] = static_cast<float>(v);
            P += v > 0;
            N += v < 0;
        }
    }
    // Random effects: each subject (study) owns the non-confound predictors
    // whose names carry its prefix. A multi-study fit leaves out the columns of
    // a condition a study has no events of, so the subjects' predictors are
    // found by name, not as equal blocks.
    int G = 0;
    std::vector<RandomEffectsSubject> subjects;
    if (opt.randomEffects) {
        G = CountGLMSubjects(glm.predictorNames, nonConfound);
        glm.subjects = G;
        if (G < 3)
            opt.randomEffects = false;
        else
            subjects = RandomEffectsSubjects(glm.predictorNames, nonConfound);
    }
    const bool ess = (!opt.conjunction && !opt.randomEffects && !opt.contrastAsLinearFunction && P >= 1 && N == 0) ||
                     (opt.twoSetContribution && P >= 1 && N >= 1);
    const bool twoSet = !opt.conjunction && !opt.randomEffects && opt.twoSetContribution && P >= 1 && N >= 1;

    // The rows the stack's fit was made of: T, or under serial correction the
    // prewhitened rows, T less the first point of every study (each study is
    // prewhitened on its own). The residual degrees of freedom are these rows
    // less the n predictors.
    const bool ar1 = glm.serialCorrection && glm.MapCount() == 2 * n + 4;
    const std::vector<int> runs = Ar1Runs(glm.studyTimePoints, T);
    const int Tn = ar1 ? Ar1PrewhitenedRows(runs) : T;
    if (Tn <= n) {
        message = "ERROR: The GLM has no residual degrees of freedom (" + std::to_string(Tn) + " time points for " +
                  std::to_string(n) + " predictors): no map can be made from it.";
        return false;
    }
    const int dfRes = Tn - n;
    int df1 = dfRes, df2 = 0;
    if (ess) {
        df1 = P + N;
        df2 = dfRes;
    }

    // The inverses, once (per AR(1) slot under serial correction).
    const std::vector<int> cols0 = KeptColumns(c, 0), cols1 = KeptColumns(c, -1), cols2 = KeptColumns(c, 1);
    std::vector<GlmMapModels> models;
    if (!ar1) {
        GlmMapModels m;
        m.M.resize(n, n);
        if (glm.inverse.size() >= static_cast<std::size_t>(n) * n) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    m.M(i, j) = glm.inverse[static_cast<std::size_t>(i) * n + j];
        } else {
            m.M = GlmPseudoInverseXtX(X());
        }
        m.xbar = columnSums / static_cast<double>(T);
        std::vector<bool> keep0(static_cast<std::size_t>(n)), keep1(keep0), keep2(keep0);
        for (int j = 0; j < n; ++j) {
            keep0[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j)] == 0.0f;
            keep1[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j)] <= 0.0f;
            keep2[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j)] >= 0.0f;
        }
        // A design held by study gives its reduced models study by study, not
        // from the whole design in double.
        const auto reduced = [&](const std::vector<bool>& keep, Eigen::MatrixXd& inverse) {
            return glm.designBlocks.empty() ? InvertReducedXtX(X(), keep, inverse)
                                            : InvertReducedXtX(glm.designBlocks, n, keep, inverse);
        };
        if (ess && !reduced(keep0, m.M0).ok) {
            message = GlmSingularMessage("reduced model of the contrast");
            return false;
        }
        if (twoSet && (!reduced(keep1, m.M1).ok || !reduced(keep2, m.M2).ok)) {
            message = GlmSingularMessage("reduced model of one contrast set");
            return false;
        }
        models.push_back(std::move(m));
    } else {
        Ar1Request request;
        request.selection = &c;
        request.zero = ess;
        request.nonPos = request.nonNeg = twoSet;
        request.means = true;
        Ar1SlotTables tables;
        if (!ComputeAR1Inverses(X(), request, tables, runs).ok) {
            message = GlmSingularMessage("prewhitened design");
            return false;
        }
        for (int k = 0; k < kAr1Slots; ++k) {
            GlmMapModels m;
            const std::size_t s = static_cast<std::size_t>(k);
            m.M = tables.full[s];
            m.xbar = tables.means[s];
            if (ess)
                m.M0 = tables.zero[s];
            if (twoSet) {
                m.M1 = tables.nonPos[s];
                m.M2 = tables.nonNeg[s];
            }
            models.push_back(std::move(m));
        }
    }
    // The contrasts a conjunction runs through.
    std::vector<Eigen::VectorXd> contrasts;
    if (opt.conjunction)
        for (int k = 0; k < table.nContrasts; ++k) {
            Eigen::VectorXd cj(n);
            for (int i = 0; i < n; ++i)
                cj[i] = ContrastValue(table, k, i);
            contrasts.push_back(cj);
        }
    Eigen::VectorXd cv(n);
    for (int i = 0; i < n; ++i)
        cv[i] = c[static_cast<std::size_t>(i)];
    // Random effects: per contrast the subjects it weighs; the map's degrees
    // of freedom are the fewest of them less one (a conjunction's p then holds
    // for each of its contrasts).
    std::vector<std::vector<int>> weighed;
    int randomEffectsDF = 0;
    if (opt.randomEffects && !ess) {
        const std::vector<Eigen::VectorXd> tested = opt.conjunction ? contrasts : std::vector<Eigen::VectorXd>{cv};
        for (std::size_t j = 0; j < tested.size(); ++j) {
            const std::string name =
                opt.conjunction ? "contrast " + std::to_string(j + 1) : std::string("the contrast");
            weighed.emplace_back();
            if (!RandomEffectsContrastFits(subjects, tested[j], message) ||
                !WeighedSubjects(subjects, tested[j], name, weighed.back(), message))
                return false;
            const int df = static_cast<int>(weighed.back().size()) - 1;
            randomEffectsDF = j == 0 ? df : std::min(randomEffectsDF, df);
        }
    }
    // c'Mc per model, once.
    std::vector<double> cMc, cjMcj;
    for (const GlmMapModels& m : models) {
        cMc.push_back(cv.dot(m.M * cv));
        for (const Eigen::VectorXd& cj : contrasts)
            cjMcj.push_back(cj.dot(m.M * cj));
    }

    std::vector<float> values;
    try {
        values.assign(S, 0.0f);
    } catch (const std::bad_alloc&) {
        message = "ERROR: Insufficient memory for creating GLM-VTC map file!";
        return false;
    }
    const std::vector<float>& colours = glm.colorValues;

    // Voxel v's maps: map k at maps[k * stride].
    auto voxel = [&](const float* maps, std::size_t stride, std::size_t v) -> float {
        const float R = maps[0];
        const double sst = maps[stride];
        Eigen::VectorXd b(n), q(n);
        for (int i = 0; i < n; ++i) {
            b[i] = maps[static_cast<std::size_t>(2 + i) * stride];
            q[i] = maps[static_cast<std::size_t>(n + 2 + i) * stride];
        }
        const double ybar = maps[static_cast<std::size_t>(2 * n + 2) * stride];
        const int slot = ar1 ? Ar1Slot(maps[static_cast<std::size_t>(2 * n + 3) * stride]) : 0;
        const GlmMapModels& m = models[static_cast<std::size_t>(slot)];
        // Exclusion by the signs of the tested betas.
        bool excluded = false;
        if (opt.positiveBetas != opt.negativeBetas)
            for (int i = 0; i < n && !excluded; ++i) {
                if (c[static_cast<std::size_t>(i)] == 0.0f)
                    continue;
                excluded = opt.positiveBetas ? b[i] < 0.0 : b[i] > 0.0;
            }
        if (!(R > 0.0f) || excluded)
            return 0.0f;
        const double ssm = static_cast<double>(R) * R * sst;
        const double sse = sst - ssm;
        const double s2 = sse / static_cast<double>(dfRes);
        auto plainT = [&](const Eigen::VectorXd& cc, double cmc) {
            const double d = std::sqrt(s2 * cmc);
            const double t = cc.dot(b) / d;
            return std::isfinite(t) ? t : 0.0;
        };
        if (!ess) {
            if (opt.randomEffects) {
                // Per contrast the one-sample t over the subjects it weighs of
                // each subject's contrast value; a conjunction keeps the
                // smallest of these t, as the fixed-effects one does.
                double kept = 0.0;
                for (std::size_t j = 0; j < weighed.size(); ++j) {
                    const Eigen::VectorXd& cj = opt.conjunction ? contrasts[j] : cv;
                    const std::vector<int>& sample = weighed[j];
                    const auto subjectValue = [&](std::size_t k) {
                        double ws = 0.0;
                        for (int i : subjects[static_cast<std::size_t>(sample[k])].columns)
                            ws += cj[i] * b[i];
                        return ws;
                    };
                    const double t = OneSampleT(sample.size(), subjectValue);
                    ConjoinT(kept, std::isfinite(t) ? t : 0.0, j == 0);
                }
                return static_cast<float>(kept);
            }
            if (opt.conjunction) {
                double best = 0.0;
                for (std::size_t j = 0; j < contrasts.size(); ++j)
                    ConjoinT(best, plainT(contrasts[j], cjMcj[static_cast<std::size_t>(slot) * contrasts.size() + j]),
                             j == 0);
                return static_cast<float>(best);
            }
            return static_cast<float>(plainT(cv, cMc[static_cast<std::size_t>(slot)]));
        }
        double essValue = 0.0, sse0 = 0.0;
        double pr = GlmReducedPartialR(cols0, constant, m.M0, m.xbar, q, ybar, Tn, sst, ssm, &essValue, &sse0);
        double F = 0.0;
        if (essValue >= 0.0 && sse0 > 0.0)
            F = (essValue / df1) / (sse / df2);
        if (!std::isfinite(F))
            F = 0.0;
        if (!twoSet)
            return static_cast<float>(F);
        int bin = 0;
        if (opt.showSignificance == 0.0f) {
            const double pr1 = GlmReducedPartialR(cols1, constant, m.M1, m.xbar, q, ybar, Tn, sst, ssm, nullptr, nullptr);
            const double pr2 = GlmReducedPartialR(cols2, constant, m.M2, m.xbar, q, ybar, Tn, sst, ssm, nullptr, nullptr);
            const double r = pr1 + pr2 == 0.0 ? 0.0 : (pr1 - pr2) / (pr1 + pr2);
            bin = TwoSetBin(r);
            if (v < colours.size())
                bin = TwoSetBin(colours[v]);
            if (TwoSetBinHidden(bin, opt.extremeValuesThreshold)) {
                pr = 0.0;
                bin = 0;
            }
        } else {
            const double t = plainT(cv, cMc[static_cast<std::size_t>(slot)]);
            const float p = PValueFromT(static_cast<float>(t), static_cast<float>(dfRes));
            bin = !(p < opt.significanceP) ? 9 : t < 0.0 ? 0 : 19;
        }
        return static_cast<float>(bin + pr);
    };
    // A few voxels at a time, their maps copied side by side first: a voxel's
    // 2n + 3 maps lie S floats apart, so for a GLM of many predictors each
    // voxel read alone touches as many pages as the maps.
    constexpr std::size_t kVoxelsAtOnce = 16;
    const std::size_t mapCount = static_cast<std::size_t>(2 * n + 3 + (ar1 ? 1 : 0));
    CWorkerPool& pool = CWorkerPool::Instance();
    pool.ParallelFor(static_cast<int>(std::max(1u, pool.Threads())), 0, static_cast<int>(S), [&](int first, int end) {
        std::vector<float> maps(mapCount * kVoxelsAtOnce);
        for (std::size_t v0 = static_cast<std::size_t>(first); v0 < static_cast<std::size_t>(end); v0 += kVoxelsAtOnce) {
            const std::size_t count = std::min(kVoxelsAtOnce, static_cast<std::size_t>(end) - v0);
            for (std::size_t k = 0; k < mapCount; ++k)
                std::copy_n(stack + k * S + v0, count, maps.data() + k * kVoxelsAtOnce);
            for (std::size_t j = 0; j < count; ++j)
                values[v0 + j] = voxel(maps.data() + j, kVoxelsAtOnce, v0 + j);
        }
    });

    glm.set1Predictors = P;
    glm.set2Predictors = N;
    result = GlmMapResult();
    result.values = std::move(values);
    result.mapType = twoSet ? GlmMapContribution : ess ? GlmMapF : GlmMapT;
    result.name = twoSet ? "<GLM-RC>" : ess ? "<GLM-F>" : "<GLM-t>";
    result.df1 = df1;
    result.df2 = df2;
    if (opt.randomEffects && !ess) {
        // A one-sample t over the subjects weighed has their number less one
        // degrees of freedom.
        result.df1 = randomEffectsDF;
        result.randomEffectsDF = randomEffectsDF;
    }
    result.binInterpolation = !(twoSet && opt.showSignificance != 0.0f);
    if (result.mapType == GlmMapContribution) {
        result.lower = 0.4f;
        result.upper = 0.8f;
        result.lags = 20;
    } else if (result.mapType == GlmMapF || result.df2 > 0) {
        result.lower = 16.0f;
        result.upper = 64.0f;
    }
    glm.randomEffectsDF = result.randomEffectsDF;
    return true;
}

}  // namespace gy
