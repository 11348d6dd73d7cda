#pragma once
// The t-test and Kolmogorov-Smirnov maps: the groups of volumes that interval
// lists select, Welch's t or the two-sample D over the two groups of every
// pixel's or voxel's time course, the intensity rule and the agreement of a
// second test.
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

// Welch's t of two samples (t = 0 when both variances are 0, and when a
// group has fewer than two values) and the two-sample D, exact with ties
// (the samples are sorted in place; 0 for an empty sample).
double WelchT(const double* a, std::size_t na, const double* b, std::size_t nb);
double KolmogorovSmirnovD(double* a, std::size_t na, double* b, std::size_t nb);

} // namespace gy
