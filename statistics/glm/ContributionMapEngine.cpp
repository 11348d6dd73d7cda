/*
 * Makes a contribution map from the current contrast of a GLM or of ICA components. A first pass
 * over the stack's voxels stores one contribution value and one set difference each, spread over
 * the worker pool. The second pass either samples these for the points of a volume or converts
 * them voxel by voxel for a project. In a two-set map each result holds two things in one float: a
 * colour bin from 0 to 19 as its whole part and the value as its fraction. The default thresholds
 * and the degrees of freedom then follow from the map type.
 */
#include "statistics/glm/ContributionMapEngine.h"

#include "app/core/WorkerPool.h"
#include "math/Statistics.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDesign.h"
#include "statistics/glm/GlmMatrix.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <new>

namespace gy {

namespace {

// The largest value a two-set map keeps beside its bin, so that value + bin
// never reaches the next bin.
constexpr float kContribBinFraction = 0.99999899f;

// The stack voxels one point of the volume samples, with their weights: the
// nearest voxel alone, or the eight around the point (lower corner first).
struct ContribSample {
    std::size_t at[8] = {};
    double w[8] = {};
    int count = 0;

    // The weights are used as they are, without dividing by their sum, so whoever fills a sample
    // must make them add up to 1.
    double Of(const float* map) const
    {
        double s = 0.0;
        for (int c = 0; c < count; ++c)
            s += w[c] * map[at[c]];
        return s;
    }
};

// What the bins of a two-set map need at one point.
struct ContribBinInput {
    double R = 0.0, sst = 0.0;
    double s12 = 0.0;           // set 1's sum less set 2's
    double m1 = 0.0, m2 = 0.0;  // the sets' mean weighted values
    std::size_t colourAt = 0;   // the stack voxel a colour value is read at
};

int ClampContribBin(double b)
{
    // A NaN fails the comparison with itself and gets bin 0, since converting it to int would be
    // undefined. The upper end is closed: 20.0, all weight on set 1, falls into bin 19.
    if (!(b == b))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(b), 0.0, 19.0));
}

}  // namespace

std::size_t ContributionGrid::StackVoxels() const
{
    // The conversion of the first factor makes the whole product run in size_t, so a large grid
    // does not overflow int. Negative sizes count as 0.
    if (volume)
        return static_cast<std::size_t>(std::max(0, SX())) * std::max(0, SY()) * std::max(0, SZ());
    return static_cast<std::size_t>(std::max(0, dimX)) * std::max(0, dimY) * std::max(0, slices);
}

std::size_t ContributionGrid::MapVoxels() const
{
    if (!volume)
        return StackVoxels();
    if (xEnd < xStart || yEnd < yStart || zEnd < zStart)
        return 0;
    // The end positions belong to the box, hence the + 1: a start of 10 and an end of 12 are 3
    // points.
    return static_cast<std::size_t>(xEnd - xStart + 1) * (yEnd - yStart + 1) * (zEnd - zStart + 1);
}

// The stack holds 2 + n maps of S voxels each: R, the total sum of squares, then one map per
// predictor, so predictor i starts at (2 + i) * S. Its length is not checked here; the caller must
// supply all of it.
bool ComputeContributionMapValues(GlmState& glm, const float* stack, const ContributionGrid& grid, bool ica,
                                  bool interpolate, float& maxIcaValue, ContributionMapResult& result,
                                  std::string& message)
{
    const int n = glm.predictors, T = glm.timePoints;
    const std::size_t S = glm.voxels;
    // At least two time points are needed because the standard deviations below divide by T - 1.
    if (!stack || n <= 0 || T < 2 || !GlmDesignHeld(glm)) {
        message = "ERROR: The document holds no component maps to make a map from.";
        return false;
    }
    // Stack positions are computed from the grid and from S alike, so the two sizes must agree
    // before any voxel is read.
    if (S == 0 || S != grid.StackVoxels()) {
        message = "ERROR: The GLM was computed for data of another size than the document's.";
        return false;
    }
    const GlmOverlayOptions& opt = glm.overlay;

    // The design and (X'X)^-1, made anew in double precision.
    const Eigen::MatrixXd X = GlmDesignInDouble(glm);
    Eigen::MatrixXd M;
    // Linearly dependent predictors leave X'X without an inverse; the pseudoinverse lets the map
    // be made all the same.
    if (!InvertGlmMatrix(X.transpose() * X, M).ok)
        M = GlmPseudoInverseXtX(X);

    // The current contrast and its two sets.
    const ContrastTable& table = glm.contrasts;
    const int k = table.current;
    const bool haveContrast = k >= 0 && k < table.nContrasts;
    Eigen::VectorXd c = Eigen::VectorXd::Zero(n);
    std::vector<int> set1, set2;
    // Only the sign of a value decides its set: 2 -1 -1 gives P = 1 and N = 2. The size of the
    // weights matters only for the t values, through c. Without a current contrast both sets stay
    // empty.
    for (int i = 0; i < n; ++i) {
        const int v = haveContrast && i < table.nValues ? ContrastValue(table, k, i) : 0;
        c[i] = v;
        if (v > 0)
            set1.push_back(i);
        else if (v < 0)
            set2.push_back(i);
    }
    const int P = static_cast<int>(set1.size()), N = static_cast<int>(set2.size());
    const bool twoSetOn = opt.twoSetContribution;
    // With two-set coding on but one set empty, the map is not a two-set map, yet the first pass
    // still adds the set sums because it looks at twoSetOn.
    const bool twoSetMap = twoSetOn && P >= 1 && N >= 1;
    const bool relative = opt.showSignificance == 0.0f;

    // Per predictor: the sum of squares of its centred column, and (two-set
    // maps) its standard deviation over time.
    std::vector<double> ssx(static_cast<std::size_t>(n)), sd(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        ssx[static_cast<std::size_t>(j)] = (X.col(j).array() - X.col(j).mean()).square().sum();
        if (twoSetMap)
            sd[static_cast<std::size_t>(j)] = std::sqrt(std::max(0.0, ssx[static_cast<std::size_t>(j)]) / (T - 1));
    }

    // The sign filter of a predictor's value.
    const bool onlyPositive = opt.positiveBetas && !opt.negativeBetas;
    const bool onlyNegative = opt.negativeBetas && !opt.positiveBetas;
    // With both signs chosen, or neither, nothing is filtered. A value of exactly 0 is dropped by
    // the positive filter and kept by the negative one.
    auto filteredOut = [&](float b) { return (onlyPositive && b <= 0.0f) || (onlyNegative && b > 0.0f); };

    // First pass: the contribution value and the difference of the two set
    // sums per voxel (kept as such: the sums may lie far above it).
    std::vector<float> value, difference;
    try {
        value.assign(S, 0.0f);
        difference.assign(S, 0.0f);
    } catch (const std::bad_alloc&) {
        message = "ERROR: Insufficient memory for creating GLM-VTC map file!";
        return false;
    }
    CWorkerPool& pool = CWorkerPool::Instance();
    const int parts = static_cast<int>(std::max(1u, pool.Threads()));
    // Each part writes only the voxels of its own range, so the threads need no lock.
    pool.ParallelFor(parts, 0, static_cast<int>(S), [&](int first, int end) {
        for (int vi = first; vi < end; ++vi) {
            const std::size_t v = static_cast<std::size_t>(vi);
            auto setSum = [&](const std::vector<int>& set) {
                double s = 0.0;
                for (int i : set) {
                    const float b = stack[static_cast<std::size_t>(2 + i) * S + v];
                    if (filteredOut(b))
                        continue;
                    // For a GLM, the squared beta times the centred sum of squares of its column
                    // is the variation that predictor accounts for: beta 2 with 5 gives 20.
                    // Component values are added as they are, with their sign.
                    s += ica ? static_cast<double>(b) : static_cast<double>(b) * b * ssx[static_cast<std::size_t>(i)];
                }
                return s;
            };
            const double s1 = setSum(set1);
            double s2 = setSum(set2);
            // Sets of unequal size are put on the same footing: with P = 1, N = 2 and sums of 20
            // and 30, the second becomes 15.
            if (P >= 1 && N >= 1)
                s2 *= static_cast<double>(P) / N;
            difference[v] = static_cast<float>(s1 - s2);
            // Continuing with 20 and 15, two-set coding takes 35 and the plain contrast 5. With a
            // total of 100 the GLM value is the root of 0.35 or of 0.05, about 0.59 or 0.22.
            const double d = twoSetOn ? s1 + s2 : s1 - s2;
            const double sst = stack[S + v];
            double out = 0.0;
            // A negative component result is set to 0 only when the contrast has a minus set; with
            // a plus set alone the sign of the components is kept.
            if (ica)
                out = d < 0.0 && N > 0 ? 0.0 : d;
            else if (d >= 0.0 && sst > 0.0)
                out = std::sqrt(d / sst);
            value[v] = std::isfinite(out) ? static_cast<float>(out) : 0.0f;
        }
    });
    // The largest absolute component value, raised only.
    if (ica) {
        float largest = maxIcaValue;
        for (const std::vector<int>* set : {&set1, &set2})
            for (int i : *set) {
                const float* map = stack + static_cast<std::size_t>(2 + i) * S;
                for (std::size_t v = 0; v < S; ++v)
                    if (!filteredOut(map[v]) && std::isfinite(map[v]))
                        largest = std::max(largest, std::fabs(map[v]));
            }
        maxIcaValue = largest;
    }
    // The fallback of 1 keeps the divisions below defined when no component value has passed the
    // filter.
    const double icaScale = maxIcaValue > 0.0f ? maxIcaValue : 1.0;

    const std::vector<float>& colours = glm.colorValues;
    // The threshold hides the middle bins symmetrically: 0.5 gives t10 = 5, which hides 5 to 14
    // and shows 0 to 4 and 15 to 19. A threshold of 0 hides nothing and 1 hides all 20 bins.
    const double t10 = (1.0 - std::clamp(static_cast<double>(opt.extremeValuesThreshold), 0.0, 1.0)) * 10.0;
    auto hidden = [&](int bin) { return t10 <= bin && bin < 20.0 - t10; };
    // The bin by the sets' relative contribution; halfUp: a project's rounding.
    auto relativeBin = [&](const ContribBinInput& in, bool halfUp) {
        // A stored colour value takes precedence over the set means. It is mapped from -1..1 to
        // the bins: -1 gives 0, 0 gives 10 and 1 gives 19 after the clamp.
        if (in.colourAt < colours.size())
            return ClampContribBin((colours[in.colourAt] + 1.0) * 10.0);
        const double a1 = std::min(std::fabs(in.m1), 1.0), a2 = std::min(std::fabs(in.m2), 1.0);
        if (a1 + a2 == 0.0)
            return 0;
        // Means of 0.75 and 0.25 give (0.5 / 1 + 1) * 10 = 15, equal means give 10, and set 2
        // alone gives 0.
        return ClampContribBin(((a1 - a2) / (a1 + a2) + 1.0) * 10.0 + (halfUp ? 0.5 : 0.0));
    };
    // The bin by the significance of the sets' difference; r2 is R^2 (a
    // volume) or the squared value (a project).
    auto significanceBin = [&](const ContribBinInput& in, double r2) {
        // Bin 9 stands for no significant difference, also when too few time points are left for a
        // test.
        const double df = T - N - P - 1;
        if (df < 1.0)
            return 9;
        // With 53 time points, one predictor in each set, a difference of 20, a total of 100 and
        // r2 = 0.5, df is 50 and F is 0.2 / 0.01 = 20.
        const double F = (std::fabs(in.s12) / in.sst) / ((1.0 - r2) / df);
        const float p = PValueFromF(static_cast<float>(F), 1.0f, static_cast<float>(std::trunc(df)));
        // Written as a negation so that a p value of NaN also ends in bin 9.
        if (!(p < opt.significanceP))
            return 9;
        return in.s12 > 0.0 ? 19 : 0;
    };
    // The sets' mean weighted values at a point.
    auto setMeans = [&](const ContribSample& s, ContribBinInput& in) {
        auto mean = [&](const std::vector<int>& set) {
            double m = 0.0;
            // Multiplying by the predictor's standard deviation makes betas of differently scaled
            // columns comparable. sd is filled only for two-set maps, the one case in which this
            // is called.
            for (int i : set)
                m += s.Of(stack + static_cast<std::size_t>(2 + i) * S) * sd[static_cast<std::size_t>(i)];
            return set.size() > 1 ? m / static_cast<double>(set.size()) : m;
        };
        in.m1 = mean(set1);
        in.m2 = mean(set2);
    };

    // The map is built in a local result, so the caller's earlier map survives when memory runs
    // out.
    ContributionMapResult r;
    try {
        r.values.assign(grid.MapVoxels(), 0.0f);
    } catch (const std::bad_alloc&) {
        message = grid.volume ? "Insufficient memory for creating 3D map!"
                              : "ERROR: Insufficient memory for creating GLM-VTC map file!";
        return false;
    }

    if (grid.volume) {
        // For a GLM with two-set coding off, a contrast with both signs gives a t map (1) and one
        // with a single sign a contribution map (2). Components give type 1 in both cases.
        r.mapType = twoSetMap ? 3 : ica ? 1 : (P < 1 || N < 1) ? 2 : 1;
        const int W = grid.xEnd - grid.xStart + 1, H = grid.yEnd - grid.yStart + 1;
        const int SX = grid.SX(), SY = grid.SY(), SZ = grid.SZ();
        const double res = grid.resolution;
        const double cMc = c.dot(M * c);
        const double dfRes = T - n;
        auto stackIndex = [&](int i, int j, int kk) {
            return (static_cast<std::size_t>(kk) * SY + j) * SX + i;
        };
        auto point = [&](int x, int y, int z) -> float {
            // The first sampled point of the box, start + 1, falls on stack position 0, so no
            // coordinate is negative. With a start of 10 and a resolution of 2, x = 15 gives (15 -
            // 11) / 2 = 2.
            const double fx = (x - grid.xStart - 1) / res, fy = (y - grid.yStart - 1) / res,
                         fz = (z - grid.zStart - 1) / res;
            ContribSample s;
            if (!interpolate) {
                const int i = std::min(static_cast<int>(fx + 0.5), SX - 1);
                const int j = std::min(static_cast<int>(fy + 0.5), SY - 1);
                const int kk = std::min(static_cast<int>(fz + 0.5), SZ - 1);
                s.at[0] = stackIndex(i, j, kk);
                s.w[0] = 1.0;
                s.count = 1;
            } else {
                const int i0 = std::min(static_cast<int>(fx), SX - 1), j0 = std::min(static_cast<int>(fy), SY - 1),
                          k0 = std::min(static_cast<int>(fz), SZ - 1);
                // At the last voxel the upper neighbour is the voxel itself; the two weights still
                // add up to 1, so the edge value is simply repeated.
                const int i1 = std::min(i0 + 1, SX - 1), j1 = std::min(j0 + 1, SY - 1), k1 = std::min(k0 + 1, SZ - 1);
                const double ax = fx - i0, ay = fy - j0, az = fz - k0;
                for (int corner = 0; corner < 8; ++corner) {
                    // The bits of the corner number choose the upper neighbour in x, y and z:
                    // corner 5 is upper in x and z and lower in y. Corner 0 is therefore the lower
                    // corner that at[0] stands for below.
                    const int ci = corner & 1, cj = (corner >> 1) & 1, ck = (corner >> 2) & 1;
                    s.at[corner] = stackIndex(ci ? i1 : i0, cj ? j1 : j0, ck ? k1 : k0);
                    s.w[corner] = (ci ? ax : 1.0 - ax) * (cj ? ay : 1.0 - ay) * (ck ? az : 1.0 - az);
                }
                s.count = 8;
            }
            const double v = s.Of(value.data());
            // The t value is computed from the interpolated maps, not interpolated itself.
            if (r.mapType == 1 && !ica) {
                const double R = s.Of(stack), sst = s.Of(stack + S);
                if (!(sst > 0.0 && R > 0.0))
                    return 0.0f;
                double cb = 0.0;
                for (int i = 0; i < n; ++i)
                    if (c[i] != 0.0)
                        cb += c[i] * s.Of(stack + static_cast<std::size_t>(2 + i) * S);
                // The residual variance is the unexplained share of the total: sst 100 and R 0.6
                // leave 64, which over 64 degrees of freedom gives 1.
                const double s2 = (sst - R * R * sst) / dfRes;
                const double t = cb / std::sqrt(s2 * cMc);
                return std::isfinite(t) ? static_cast<float>(t) : 0.0f;
            }
            if (r.mapType == 1)
                return static_cast<float>(v);
            // A map without two sets has only bin 0, which is hidden only at a threshold of 1.
            if (r.mapType == 2)
                return relative && hidden(0) ? 0.0f : static_cast<float>(v);
            // A two-set map: the value beside its colour bin. Component
            // values are brought below 1 by the largest one so that the bin
            // and the value stay apart.
            double w = v;
            if (ica)
                w = w >= 0.0 ? std::min(w / icaScale, static_cast<double>(kContribBinFraction)) : 0.0;
            else
                w = std::min(w, static_cast<double>(kContribBinFraction));
            const bool binned = interpolate ? w > 0.0 : w != 0.0;
            if (!binned)
                return 0.0f;
            ContribBinInput in;
            // Colour values are not interpolated; the lower corner, or the nearest voxel, supplies
            // the one that is used.
            in.colourAt = s.at[0];
            int bin = 0;
            if (relative) {
                setMeans(s, in);
                bin = relativeBin(in, false);
                if (hidden(bin))
                    return 0.0f;
            } else {
                // R and SST of the lower-corner (or nearest) voxel.
                in.R = stack[s.at[0]];
                in.sst = stack[S + s.at[0]];
                in.s12 = s.Of(difference.data());
                if (in.sst > 0.0 && in.R > 0.0)
                    bin = significanceBin(in, in.R * in.R);
            }
            // A value of 0.35 in bin 19 becomes 19.35. Even the largest fraction kept in bin 19
            // still rounds to a float below 20.
            return static_cast<float>(w >= 0.0 ? w + bin : w - bin);
        };
        // The last slice done is zEnd - 3 of the grid: from 10 to 20 these are slices 11 to 17,
        // and y and x run likewise. The border keeps the 0 it was created with.
        const int zFirst = grid.zStart + 1, zEnd = grid.zEnd - 2;
        if (SX > 0 && SY > 0 && SZ > 0 && zEnd > zFirst)
            pool.ParallelFor(parts, zFirst, zEnd, [&](int first, int end) {
                for (int z = first; z < end; ++z)
                    for (int y = grid.yStart + 1; y < grid.yEnd - 2; ++y)
                        for (int x = grid.xStart + 1; x < grid.xEnd - 2; ++x)
                            r.values[(static_cast<std::size_t>(z - grid.zStart) * H + (y - grid.yStart)) * W +
                                     (x - grid.xStart)] = point(x, y, z);
            });
        if (r.mapType == 1 && !ica) {
            r.df1 = T - n;
            r.df2 = 0;
        }
    } else {
        r.mapType = twoSetMap ? 3 : 2;
        r.lagShowCorrelation = r.mapType == 2;
        pool.ParallelFor(parts, 0, static_cast<int>(S), [&](int first, int end) {
            for (int vi = first; vi < end; ++vi) {
                const std::size_t at = static_cast<std::size_t>(vi);
                double v = value[at];
                if (v == 0.0)
                    continue;  // no value: stays 0
                int bin = 0;
                if (r.mapType == 3) {
                    // The value is turned into 1 - v below, which must not become negative, or it
                    // would slip into the bin beneath.
                    v = std::min(v, 1.0);
                    ContribBinInput in;
                    in.colourAt = at;
                    if (relative) {
                        // A sample of one voxel with weight 1 lets setMeans serve this branch as
                        // well.
                        ContribSample s;
                        s.at[0] = at;
                        s.w[0] = 1.0;
                        s.count = 1;
                        setMeans(s, in);
                        bin = relativeBin(in, colours.size() <= at);
                    } else {
                        in.sst = stack[S + at];
                        in.s12 = difference[at];
                        if (in.sst > 0.0 && v > 0.0)
                            bin = significanceBin(in, v * v);
                    }
                }
                // Significance bins pass this test too, unlike in a volume: at a threshold of 0.5
                // the neutral bin 9 disappears while 0 and 19 stay.
                if (hidden(bin))
                    continue;
                // The fraction runs backwards here, so a strong value is a small one: 0.75 is
                // stored as 0.25, or as 19.25 in bin 19.
                double out = 0.0;
                if (r.mapType == 3)
                    out = v >= 0.0 ? bin + (1.0 - v) : v + 1.0 - bin;
                else
                    out = 1.0 - v;
                r.values[at] = static_cast<float>(out);
            }
        });
    }
    if (r.mapType == 3) {
        r.df1 = P + N;
        r.df2 = T - n;
        r.lags = 20;
        // The component threshold of 3 is put on the scale of the divided values: with a largest
        // value of 6 it becomes 0.5.
        r.lower = ica ? static_cast<float>(3.0 / icaScale) : 0.4f;
        r.upper = 0.8f;
    } else if (r.mapType == 2) {
        r.lower = 0.4f;
        r.upper = 0.8f;
    } else {
        r.lower = ica ? 3.0f : 4.0f;
        r.upper = 8.0f;
    }

    std::vector<float> inverse(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            inverse[static_cast<std::size_t>(i) * n + j] = static_cast<float>(M(i, j));
    // The GLM and the caller's result are changed only from here on, so every earlier return
    // leaves both as they were.
    glm.inverse = std::move(inverse);
    glm.set1Predictors = P;
    glm.set2Predictors = N;
    result = std::move(r);
    return true;
}

}  // namespace gy
