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

// The inverse of X'X one voxel's t uses (the whole GLM's, or that of its
// AR(1) slot), and in ESS mode the inverses of its parts over the tested
// predictors, set 1 and set 2, which give their extra sums of squares.
struct GlmMapModels {
    Eigen::MatrixXd M, W0, W1, W2;
};

// The columns where the contrast is not 0 (kind 0), > 0 (1) or < 0 (-1).
std::vector<int> TestedColumns(const std::vector<float>& c, int kind)
{
    std::vector<int> cols;
    for (std::size_t j = 0; j < c.size(); ++j)
        if ((kind == 0 && c[j] != 0.0f) || (kind > 0 && c[j] > 0.0f) || (kind < 0 && c[j] < 0.0f))
            cols.push_back(static_cast<int>(j));
    return cols;
}

// The partial correlation of an extra sum of squares beside the residual one.
double PartialR(double ess, double sse)
{
    const double sse0 = sse + ess;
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
    const std::string who =
        weighed.empty() ? std::string("no subject") : "one subject only (\"" + subjects[weighed[0]].prefix + "\")";
    message = "ERROR: No random-effects map: " + contrast + " weighs the predictors of " + who +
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

GlmResidualPrecision GlmStackResidualPrecision(const GlmState& glm, const float* stack, double relative)
{
    GlmResidualPrecision out;
    const std::size_t S = glm.voxels;
    if (!stack || glm.fileVersion == 1 || glm.residualSS.size() == S)
        return out;
    for (std::size_t v = 0; v < S; ++v) {
        const float R = stack[v], sst = stack[S + v];
        if (!(R > 0.0f) || !(sst > 0.0f))
            continue;
        ++out.fitted;
        const double r = R, ulp = static_cast<double>(std::nextafter(R, 2.0f)) - r;
        const double uncertainty = r * ulp / ((1.0 - r) * (1.0 + r));
        if (uncertainty > relative) {
            ++out.imprecise;
            out.worst = std::max(out.worst, uncertainty);
        }
    }
    return out;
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

    // X in double only for the steps that need it: the design of a group of
    // many studies is large (T x n grows with the square of the studies), and
    // a plain map does not.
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

    // The inverses, once (per AR(1) slot under serial correction). A plain t
    // map takes the fit's (X'X)^-1; the extra sums of squares take it anew
    // in double from the design, since they invert parts of it.
    const std::vector<int> tested = TestedColumns(c, 0), set1 = TestedColumns(c, 1), set2 = TestedColumns(c, -1);
    std::vector<GlmMapModels> models;
    if (!ar1) {
        GlmMapModels m;
        if (ess) {
            // A design held by study is summed study by study, not read whole.
            const std::vector<bool> all(static_cast<std::size_t>(n), true);
            const GlmInverseStatus st = glm.designBlocks.empty() ? InvertReducedXtX(X(), all, m.M)
                                                                 : InvertReducedXtX(glm.designBlocks, n, all, m.M);
            if (!st.ok) {
                message = GlmSingularMessage("design's X'X");
                return false;
            }
        } else if (glm.inverse.size() >= static_cast<std::size_t>(n) * n) {
            m.M.resize(n, n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    m.M(i, j) = glm.inverse[static_cast<std::size_t>(i) * n + j];
        } else {
            m.M = GlmPseudoInverseXtX(X());
        }
        models.push_back(std::move(m));
    } else {
        Ar1SlotTables tables;
        if (!ComputeAR1Inverses(X(), Ar1Request(), tables, runs).ok) {
            message = GlmSingularMessage("prewhitened design");
            return false;
        }
        for (int k = 0; k < kAr1Slots; ++k) {
            GlmMapModels m;
            m.M = std::move(tables.full[static_cast<std::size_t>(k)]);
            models.push_back(std::move(m));
        }
    }
    for (GlmMapModels& m : models) {
        if (ess && !InvertInversePart(m.M, tested, m.W0).ok) {
            message = GlmSingularMessage("covariance of the contrast's betas");
            return false;
        }
        if (twoSet && (!InvertInversePart(m.M, set1, m.W1).ok || !InvertInversePart(m.M, set2, m.W2).ok)) {
            message = GlmSingularMessage("covariance of one contrast set's betas");
            return false;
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

    // The residual sum of squares of voxel v: the fit's own, or SST (1 - R^2)
    // from the stack (read from a file).
    const bool fittedSSE = glm.residualSS.size() == S;
    const auto residualSS = [&](std::size_t v, double R, double sst) {
        return fittedSSE ? glm.residualSS[v] : sst * (1.0 - R) * (1.0 + R);
    };

    // Voxel v's R, SST and betas, then (under serial correction) its AR(1)
    // coefficient: map k at maps[k * stride].
    auto voxel = [&](const float* maps, std::size_t stride, std::size_t v) -> float {
        const float R = maps[0];
        const double sst = maps[stride];
        Eigen::VectorXd b(n);
        for (int i = 0; i < n; ++i)
            b[i] = maps[static_cast<std::size_t>(2 + i) * stride];
        const int slot = ar1 ? Ar1Slot(maps[static_cast<std::size_t>(n + 2) * stride]) : 0;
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
        const double sse = residualSS(v, R, sst);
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
        const double essValue = ExtraSumOfSquares(m.W0, tested, b);
        double pr = PartialR(essValue, sse);
        double F = 0.0;
        if (essValue >= 0.0 && sse + essValue > 0.0)
            F = (essValue / df1) / (sse / df2);
        if (!std::isfinite(F))
            F = 0.0;
        if (!twoSet)
            return static_cast<float>(F);
        int bin = 0;
        if (opt.showSignificance == 0.0f) {
            const double pr1 = PartialR(ExtraSumOfSquares(m.W1, set1, b), sse);
            const double pr2 = PartialR(ExtraSumOfSquares(m.W2, set2, b), sse);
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
    // A few voxels at a time, the maps they use copied side by side first: a
    // voxel's maps lie S floats apart, so for a GLM of many predictors each
    // voxel read alone touches as many pages as the maps.
    constexpr std::size_t kVoxelsAtOnce = 16;
    std::vector<std::size_t> used;  // R, SST, the betas, the AR(1) coefficient
    for (int k = 0; k < n + 2; ++k)
        used.push_back(static_cast<std::size_t>(k));
    if (ar1)
        used.push_back(static_cast<std::size_t>(2 * n + 3));
    // In runs of voxels that each thread takes in turn (about eight per
    // thread): one thread that the machine leaves waiting holds back one run.
    CWorkerPool& pool = CWorkerPool::Instance();
    const int threads = static_cast<int>(std::max(1u, pool.Threads()));
    const int run = static_cast<int>(std::max<std::size_t>(kVoxelsAtOnce, S / (8u * static_cast<std::size_t>(threads))));
    pool.ParallelForChunks(threads, 0, static_cast<int>(S), run, [&](int first, int end) {
        std::vector<float> maps(used.size() * kVoxelsAtOnce);
        for (std::size_t v0 = static_cast<std::size_t>(first); v0 < static_cast<std::size_t>(end); v0 += kVoxelsAtOnce) {
            const std::size_t count = std::min(kVoxelsAtOnce, static_cast<std::size_t>(end) - v0);
            for (std::size_t k = 0; k < used.size(); ++k)
                std::copy_n(stack + used[k] * S + v0, count, maps.data() + k * kVoxelsAtOnce);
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
