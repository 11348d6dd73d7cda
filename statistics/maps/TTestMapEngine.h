#pragma once
// The t-test and Kolmogorov-Smirnov maps: the groups of volumes that interval
// lists select, Welch's test or the two-sample D over the two groups of every
// pixel's or voxel's time course, the intensity rule and the agreement of a
// second test.
//
// Welch's t has its own degrees of freedom in every course (Welch-Satterthwaite,
// between the smaller group's size - 1 and N1 + N2 - 2). A map has one number
// of degrees of freedom, which the legend, the readout and the reports take
// the p of every value from: so a t-test map holds, per course, the t on
// N1 + N2 - 2 degrees of freedom whose two-sided p is the p of Welch's t on
// its own degrees of freedom (the same t where the two agree, smaller where
// Welch's are fewer), and carries N1 + N2 - 2 as its degrees of freedom.
//
// Qt-free. The per-course fast path equals TTestUnequalVariance and
// KolmogorovSmirnovTwoSample (math/Statistics.h), which EvaluateReference uses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gy {

// The 0-based volumes of one group: for each entry "a - b" with a <= b the
// volumes a - 1 .. b - 1 in order (overlaps count twice). At most `volumes`
// indices are kept; volumes outside 1 .. `volumes` are left out.
std::vector<int> TTestGroupIndices(const std::vector<std::string>& intervals, int volumes);

// The groups of the two tests: [test][group], group 0 is G1, 1 is G2.
struct TTestGroups {
    std::vector<int> g[2][2];
    // 0: test 1 incomplete; 1: test 1 only; 2: both tests complete.
    int Tests() const;
};
// From the four interval lists (test 1 G1, G2, test 2 G1, G2).
TTestGroups MakeTTestGroups(const std::vector<std::string> (&lists)[4], int volumes);

struct TTestMapSettings {
    bool ks = false;               // Kolmogorov-Smirnov D instead of t
    float threshold1 = 0.0f;       // on |statistic| of test 1
    float threshold2 = 0.1f;       // on |statistic| of test 2
    int intensityThreshold = 100;
};

struct TTestPointResult {
    float s1 = 0.0f;
    float s2 = 0.0f;
    float value = 0.0f;  // the stored value
    bool kept = false;   // above the intensity threshold
};

class TTestMapEngine {
public:
    TTestMapEngine(TTestGroups groups, const TTestMapSettings& settings);

    int Tests() const { return m_tests; }
    const TTestGroups& Groups() const { return m_groups; }

    struct Scratch {
        std::vector<double> a, b;
        std::vector<float> fa, fb;
    };

    // One time course (16-bit, unsigned; the indices must lie within it).
    TTestPointResult Evaluate(const std::uint16_t* course, Scratch& scratch) const;
    // The same through the reference routines of math/Statistics.h.
    TTestPointResult EvaluateReference(const std::uint16_t* course) const;
    // Every course of a block (time fastest) into out; `threads` workers (0: all cores).
    void EvaluateBlock(const std::uint16_t* courses, std::size_t points, int volumes, float* out,
                       int threads = 0) const;

private:
    TTestPointResult Combine(float s1, float s2, float measure) const;
    float Measure(const std::uint16_t* course) const;

    TTestGroups m_groups;
    TTestMapSettings m_settings;
    int m_tests = 0;
};

// Welch's t of two samples and its Welch-Satterthwaite degrees of freedom
// (t = 0 when both variances are 0, and when a group has fewer than two
// values; df = 0 then).
struct WelchResult {
    double t = 0.0;
    double df = 0.0;
};
WelchResult WelchTest(const double* a, std::size_t na, const double* b, std::size_t nb);
// df = (v1/n1 + v2/n2)^2 / ((v1/n1)^2 / (n1 - 1) + (v2/n2)^2 / (n2 - 1)) of the
// sample variances v1, v2; 0 when both are 0.
double WelchSatterthwaiteDF(double v1, double n1, double v2, double n2);
// The t on dfMap degrees of freedom with the two-sided p of t on df, with t's
// sign; t itself where df is not below dfMap, or where its p is below what a
// double holds.
double TOnMapDegrees(double t, double df, double dfMap);
// The degrees of freedom of a t-test map of groups of n1 and n2 values.
int TTestMapDegrees(std::size_t n1, std::size_t n2);

// The two-sample D, exact with ties (the samples are sorted in place; 0 for
// an empty sample).
double KolmogorovSmirnovD(double* a, std::size_t na, double* b, std::size_t nb);

} // namespace gy
