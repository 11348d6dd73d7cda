/*
 * Turns interval lists into index groups once, then reduces each time course to a single stored
 * float. EvaluateBlock hands ranges of courses to workers, and Evaluate gates a course on its
 * intensity before it computes one statistic per complete test and passes them to Combine, which
 * decides what is stored. EvaluateReference reaches the same Combine through the float routines.
 * The evaluating methods are const and write into the caller's or their own buffers, so workers
 * can share one engine. Indices are not checked against the course, so groups must be built with
 * the course's own length.
 */
#include "statistics/maps/TTestMapEngine.h"

#include "math/NumericArrays.h"
#include "math/Statistics.h"
#include "statistics/maps/CorrelationMapEngine.h"
#include "view2d/plots/PlotLayout.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <cmath>

namespace gy {

// With 10 volumes, "3 - 5" gives 2, 3, 4, and "9 - 14" is cut to 9 - 10 and gives 8, 9. An entry
// that does not parse or runs backwards is skipped, and the remaining entries still count.
std::vector<int> TTestGroupIndices(const std::vector<std::string>& intervals, int volumes)
{
    std::vector<int> out;
    for (const std::string& entry : intervals) {
        int a = 0, b = 0;
        if (!ParseIntervalEntry(entry, a, b) || a > b)
            continue;
        // Volumes outside the run never reach the data.
        a = std::max(a, 1);
        b = std::min(b, volumes);
        // The size test caps the whole group, not one entry: with 4 volumes, "1 - 3" listed twice
        // gives 0, 1, 2, 0. With 0 volumes, b is at most 0 and nothing is added.
        for (int v = a; v <= b && static_cast<int>(out.size()) < volumes; ++v)
            out.push_back(v - 1);
    }
    return out;
}

// Test 2 counts only on top of a complete test 1: with test 1 lacking a group the answer is 0,
// however full test 2 is.
int TTestGroups::Tests() const
{
    if (g[0][0].empty() || g[0][1].empty())
        return 0;
    if (g[1][0].empty() || g[1][1].empty())
        return 1;
    return 2;
}

TTestGroups MakeTTestGroups(const std::vector<std::string> (&lists)[4], int volumes)
{
    TTestGroups groups;
    // k / 2 picks the test and k % 2 the group, so list 2 lands in g[1][0], G1 of test 2.
    for (int k = 0; k < 4; ++k)
        groups.g[k / 2][k % 2] = TTestGroupIndices(lists[k], volumes);
    return groups;
}

WelchResult WelchTest(const double* a, std::size_t na, const double* b, std::size_t nb)
{
    if (na < 2 || nb < 2)
        return {};
    auto meanVar = [](const double* x, std::size_t n, double& mean, double& var) {
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            s += x[i];
        mean = s / static_cast<double>(n);
        // ep would be 0 in exact arithmetic; subtracting its square over n removes the rounding
        // error of the mean. For 1, 2, 3, 4 the mean is 2.5, ss is 5 and the variance 5 / 3.
        double ss = 0.0, ep = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = x[i] - mean;
            ep += d;
            ss += d * d;
        }
        var = (ss - ep * ep / static_cast<double>(n)) / (static_cast<double>(n) - 1.0);
    };
    double m1 = 0, v1 = 0, m2 = 0, v2 = 0;
    meanVar(a, na, m1, v1);
    meanVar(b, nb, m2, v2);
    // Two constant groups would divide by zero below, so they give t = 0 even when their means
    // differ. One constant group is fine, as the other keeps the root positive.
    if (v1 == 0.0 && v2 == 0.0)
        return {};
    const double n1 = static_cast<double>(na), n2 = static_cast<double>(nb);
    return {(m1 - m2) / std::sqrt(v1 / n1 + v2 / n2), WelchSatterthwaiteDF(v1, n1, v2, n2)};
}

// Both sizes must be above 1, which the callers here check first. Variances of 4 in two groups of
// 8 give e1 = e2 = 0.5, so df = 1 / (0.5 / 7) = 14, the full N1 + N2 - 2.
double WelchSatterthwaiteDF(double v1, double n1, double v2, double n2)
{
    const double e1 = v1 / n1, e2 = v2 / n2;
    const double below = e1 * e1 / (n1 - 1.0) + e2 * e2 / (n2 - 1.0);
    return below > 0.0 ? (e1 + e2) * (e1 + e2) / below : 0.0;
}

double TOnMapDegrees(double t, double df, double dfMap)
{
    // The negated comparisons also catch NaN, which then leaves t as it is.
    if (t == 0.0 || !(df > 0.0) || !(dfMap > 0.0) || df >= dfMap)
        return t;
    const double p = TwoSidedPFromT(t, df);
    if (!(p > 0.0))
        return t;
    const double u = TFromTwoSidedP(p, dfMap);
    if (!std::isfinite(u))
        return t;
    // A two-sided p has lost the sign of t, so it is put back here.
    return t < 0.0 ? -u : u;
}

int TTestMapDegrees(std::size_t n1, std::size_t n2)
{
    return std::max(0, static_cast<int>(n1 + n2) - 2);
}

// For 1, 2, 2 against 2, 3: after value 1 the fractions are 1/3 and 0, after value 2 they are 1
// and 1/2, so D is 0.5. The loop may stop when one sample is used up, because the other's fraction
// then only climbs towards 1 and the distance shrinks.
double KolmogorovSmirnovD(double* a, std::size_t na, double* b, std::size_t nb)
{
    if (na == 0 || nb == 0)
        return 0.0;
    std::sort(a, a + na);
    std::sort(b, b + nb);
    // The distance of the two empirical distributions is measured after all
    // values equal to the current one have been passed in both samples, so
    // that tied values (16-bit data has many) give the exact statistic.
    double dmax = 0.0;
    std::size_t j1 = 0, j2 = 0;
    while (j1 < na && j2 < nb) {
        const double v = std::min(a[j1], b[j2]);
        while (j1 < na && a[j1] == v)
            ++j1;
        while (j2 < nb && b[j2] == v)
            ++j2;
        dmax = std::max(dmax, std::fabs(static_cast<double>(j1) / static_cast<double>(na) -
                                        static_cast<double>(j2) / static_cast<double>(nb)));
    }
    return dmax;
}

// m_tests is computed from m_groups, not from the moved-from parameter, and relies on m_groups
// being declared before it.
TTestMapEngine::TTestMapEngine(TTestGroups groups, const TTestMapSettings& settings)
    : m_groups(std::move(groups)), m_settings(settings), m_tests(m_groups.Tests())
{
}

// The mean of two samples: the middle entry of each group of test 1. Both groups must be
// non-empty, so the evaluating methods return on m_tests == 0 before they call this.
float TTestMapEngine::Measure(const std::uint16_t* course) const
{
    const std::vector<int>& g1 = m_groups.g[0][0];
    const std::vector<int>& g2 = m_groups.g[0][1];
    return (static_cast<float>(course[g2[g2.size() / 2]]) + static_cast<float>(course[g1[g1.size() / 2]])) / 2.0f;
}

TTestPointResult TTestMapEngine::Combine(float s1, float s2, float measure) const
{
    TTestPointResult r;
    r.s1 = s1;
    r.s2 = s2;
    // A measure equal to the threshold is not kept.
    r.kept = measure > static_cast<float>(m_settings.intensityThreshold);
    if (!r.kept)
        return r;
    if (m_tests == 1) {
        if (std::fabs(s1) >= m_settings.threshold1)
            r.value = s1;
    } else if (m_tests == 2) {
        // A statistic of 0 agrees with neither sign. With thresholds 0 and 0.1, the pair 3 and 2.5
        // stores 2.5, while 3 and -2.5 stores 0.
        const bool agree = (s1 > 0.0f && s2 > 0.0f) || (s1 < 0.0f && s2 < 0.0f);
        if (std::fabs(s1) >= m_settings.threshold1 && agree && std::fabs(s2) >= m_settings.threshold2)
            r.value = s2;
    }
    return r;
}

TTestPointResult TTestMapEngine::Evaluate(const std::uint16_t* course, Scratch& s) const
{
    if (m_tests == 0)
        return {};
    const float measure = Measure(course);
    // Dim courses skip the costly statistics; Combine repeats the comparison and returns them as
    // not kept, with s1 and s2 at 0.
    if (!(measure > static_cast<float>(m_settings.intensityThreshold)))
        return Combine(0.0f, 0.0f, measure);
    float stat[2] = {0.0f, 0.0f};
    for (int t = 0; t < m_tests; ++t) {
        const std::vector<int>& g1 = m_groups.g[t][0];
        const std::vector<int>& g2 = m_groups.g[t][1];
        s.a.resize(g1.size());
        s.b.resize(g2.size());
        for (std::size_t i = 0; i < g1.size(); ++i)
            s.a[i] = course[g1[i]];
        for (std::size_t i = 0; i < g2.size(); ++i)
            s.b[i] = course[g2[i]];
        double v = 0.0;
        if (m_settings.ks) {
            v = KolmogorovSmirnovD(s.a.data(), s.a.size(), s.b.data(), s.b.size());
        } else {
            const WelchResult w = WelchTest(s.a.data(), s.a.size(), s.b.data(), s.b.size());
            v = TOnMapDegrees(w.t, w.df, TTestMapDegrees(g1.size(), g2.size()));
        }
        stat[t] = static_cast<float>(v);
    }
    return Combine(stat[0], stat[1], measure);
}

TTestPointResult TTestMapEngine::EvaluateReference(const std::uint16_t* course) const
{
    if (m_tests == 0)
        return {};
    // The statistics are computed before the intensity rule, so s1 and s2 can be non-zero for a
    // course that is not kept, unlike in Evaluate; value is 0 in both.
    float stat[2] = {0.0f, 0.0f};
    for (int t = 0; t < m_tests; ++t) {
        std::vector<float> a, b;
        for (int i : m_groups.g[t][0])
            a.push_back(static_cast<float>(course[i]));
        for (int i : m_groups.g[t][1])
            b.push_back(static_cast<float>(course[i]));
        const auto na = static_cast<std::uint32_t>(a.size()), nb = static_cast<std::uint32_t>(b.size());
        if (m_settings.ks) {
            KolmogorovSmirnovTwoSample(FloatVector(a.data(), 1, na), na, FloatVector(b.data(), 1, nb), nb, &stat[t]);
        } else if (na >= 2 && nb >= 2) {
            float welch = 0.0f, mean = 0.0f, va = 0.0f, vb = 0.0f;
            TTestUnequalVariance(FloatVector(a.data(), 1, na), na, FloatVector(b.data(), 1, nb), nb, &welch);
            MeanAndVariance(FloatVector(a.data(), 1, na), na, &mean, &va);
            MeanAndVariance(FloatVector(b.data(), 1, nb), nb, &mean, &vb);
            stat[t] = static_cast<float>(TOnMapDegrees(welch, WelchSatterthwaiteDF(va, na, vb, nb),
                                                       TTestMapDegrees(na, nb)));
        }
    }
    return Combine(stat[0], stat[1], Measure(course));
}

void TTestMapEngine::EvaluateBlock(const std::uint16_t* courses, std::size_t points, int volumes, float* out,
                                   int threads) const
{
    // Each range has its own scratch, whose buffers are reused from course to course. The offset
    // is multiplied as size_t because 10,000,000 courses of 300 volumes already exceed an int.
    RunParallelRanges(static_cast<int>(points), MapWorkerCount(threads), [&](int first, int end) {
        Scratch scratch;
        for (int p = first; p < end; ++p)
            out[p] = Evaluate(courses + static_cast<std::size_t>(p) * static_cast<std::size_t>(volumes), scratch).value;
    });
}

} // namespace gy
