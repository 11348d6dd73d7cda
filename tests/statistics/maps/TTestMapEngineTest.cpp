// The t-test and Kolmogorov-Smirnov maps' engine against scipy and its
// reference form, and the rules of the groups, the intensity measure and the
// second test.
#include "statistics/maps/TTestMapEngine.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks the t-test and Kolmogorov-Smirnov engine against scipy, against its own reference routine
// and on small courses worked by hand. Interval lists pass through MakeTTestGroups into point
// indices, the engine is built from these groups and the settings, and Evaluate takes one course
// with a scratch that the caller reuses. The script reads the size of the first group and then
// both groups' indices from one float file, and writes all t values before all D values.
const char* const kTTestRefScript = R"PY(
import sys, numpy as np
from scipy import stats
d, P, N = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
g = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(int)
n1 = g[0]
g1, g2 = g[1:1 + n1], g[1 + n1:]
x = np.fromfile(d + '/courses.u16', dtype=np.uint16).reshape(P, N).astype(np.float64)
w = stats.ttest_ind(x[:, g1], x[:, g2], axis=1, equal_var=False)
# Welch's test as the t on N1 + N2 - 2 degrees of freedom with Welch's p.
t = np.sign(w.statistic) * stats.t.isf(w.pvalue / 2, len(g1) + len(g2) - 2)
ks = [stats.ks_2samp(x[p, g1], x[p, g2]).statistic for p in range(P)]
np.concatenate([t, ks]).astype(np.float64).tofile(d + '/out.f64')
)PY";

TEST(TTestMapEngine, WelchTestOnTheMapsDegreesAndKolmogorovSmirnovMatchScipy)
{
    const int P = 400, N = 50;
    std::vector<std::uint16_t> courses = stattest::NoisyCourses(P, N, 900.0, 25.0, 5);
    // Overlapping intervals count their points twice.
    const std::vector<std::string> lists[4] = {{"1 - 8", "21 - 30", "25 - 27"}, {"11 - 18", "35 - 50"}, {}, {}};
    // Raises points 1 - 8 and 21 - 23, all in the first group, by 0 to 29 depending on the course,
    // so the comparison covers courses with and without an added effect.
    for (int p = 0; p < P; ++p)
        for (int t : {0, 1, 2, 3, 4, 5, 6, 7, 20, 21, 22})
            courses[p * N + t] += static_cast<std::uint16_t>(p % 30);
    const gy::TTestGroups groups = gy::MakeTTestGroups(lists, N);
    // 8 + 10 + 3 = 21 points, with 25 - 27 in twice, and 8 + 16 = 24 in the second group.
    ASSERT_EQ(groups.g[0][0].size(), 21u);
    ASSERT_EQ(groups.g[0][1].size(), 24u);
    ASSERT_EQ(groups.Tests(), 1);
    std::vector<float> extra{static_cast<float>(groups.g[0][0].size())};
    for (int i : groups.g[0][0])
        extra.push_back(static_cast<float>(i));
    for (int i : groups.g[0][1])
        extra.push_back(static_cast<float>(i));
    const std::vector<double> py =
        stattest::RunReference(kTTestRefScript, "ttest", courses, extra, {std::to_string(P), std::to_string(N)});
    if (py.empty())
        GTEST_SKIP() << "python3 with scipy is missing";
    ASSERT_EQ(py.size(), static_cast<std::size_t>(2 * P));

    for (bool ks : {false, true}) {
        gy::TTestMapSettings s;
        s.ks = ks;
        const gy::TTestMapEngine engine(groups, s);
        gy::TTestMapEngine::Scratch scratch;
        for (int p = 0; p < P; ++p) {
            const gy::TTestPointResult r = engine.Evaluate(&courses[p * N], scratch);
            // The D values start at P, so course 3 has its t at 3 and its D at 403.
            const double want = py[(ks ? P : 0) + p];
            ASSERT_TRUE(stattest::NearStat(r.s1, want)) << (ks ? "D" : "t") << " of course " << p << ": " << r.s1
                                                         << " vs " << want;
            // The tolerance is 1e-5 up to |t| = 1 and grows with t beyond, so t = 20 allows 2e-4.
            // D meets the reference routine in the next test, on a course without ties.
            if (!ks) {
                const gy::TTestPointResult ref = engine.EvaluateReference(&courses[p * N]);
                EXPECT_NEAR(ref.s1, r.s1, 1e-5f * std::max(1.0f, std::fabs(r.s1)));
            }
            if (ks) {
                EXPECT_GE(r.value, 0.0f);
            }
        }
    }
}

TEST(TTestMapEngine, KolmogorovSmirnovEqualsTheReferenceRoutineWithoutTies)
{
    // Distinct values: the reference routine's walk and the exact one agree.
    std::vector<std::uint16_t> course(40);
    // 101 is prime and t stays below it, so t * 37 leaves a different remainder each time: 500,
    // 537, 574, 510 and so on.
    for (int t = 0; t < 40; ++t)
        course[t] = static_cast<std::uint16_t>(500 + (t * 37) % 101);
    const std::vector<std::string> lists[4] = {{"1 - 15", "30 - 34"}, {"16 - 29", "35 - 40"}, {}, {}};
    gy::TTestMapSettings s;
    s.ks = true;
    const gy::TTestMapEngine engine(gy::MakeTTestGroups(lists, 40), s);
    gy::TTestMapEngine::Scratch scratch;
    EXPECT_FLOAT_EQ(engine.Evaluate(course.data(), scratch).s1, engine.EvaluateReference(course.data()).s1);
}

TEST(TTestMapEngine, GroupsFromIntervalLists)
{
    struct Row {
        std::vector<std::string> intervals;
        int volumes;
        // Indices count from 0, so "1 - 4" gives 0 to 3. In the fourth row the intervals hold nine
        // points within the run, 0 to 5 and then 3, 4, 5 again, and only the first six stay.
        std::vector<int> indices;
    } rows[] = {
        {{"1 - 4"}, 10, {0, 1, 2, 3}},
        {{"9 - 3"}, 10, {}},                         // first above last: no point
        {{"1 - 10"}, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // a group may hold every volume
        {{"1 - 6", "4 - 8"}, 6, {0, 1, 2, 3, 4, 5}},  // at most N points
        {{"0 - 3", "9 - 12"}, 10, {0, 1, 2, 8, 9}},   // volumes outside the run never count
        {{"junk", "2 - 2"}, 10, {1}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(gy::TTestGroupIndices(row.intervals, row.volumes), row.indices) << row.intervals.front();
}

TEST(TTestMapEngine, SignAndIntensityRules)
{
    // Volumes 1-4 higher than 5-8: positive t.
    std::vector<std::uint16_t> course{210, 212, 209, 211, 200, 201, 199, 202};
    std::vector<std::string> lists[4] = {{"1 - 4"}, {"5 - 8"}, {}, {}};
    gy::TTestMapSettings s;
    gy::TTestMapEngine::Scratch scratch;
    // The means are 210.5 and 200.5 and both variances 5 / 3, so t is 10 / sqrt(5 / 6), about
    // 10.95.
    const gy::TTestPointResult one = gy::TTestMapEngine(gy::MakeTTestGroups(lists, 8), s).Evaluate(course.data(), scratch);
    EXPECT_GT(one.value, 5.0f);

    // G2 empty: no test, 0.
    std::vector<std::string> noG2[4] = {{"1 - 4"}, {}, {}, {}};
    const gy::TTestMapEngine none(gy::MakeTTestGroups(noG2, 8), s);
    EXPECT_EQ(none.Tests(), 0);
    EXPECT_EQ(none.Evaluate(course.data(), scratch).value, 0.0f);

    // The measure (G2[q/2] + G1[p/2]) / 2 = (199 + 209) / 2 = 204 must exceed the threshold.
    s.intensityThreshold = 204;
    // 199 and 209 are each third in their interval, index 4 / 2 = 2 in time order and not in
    // sorted order. A measure equal to the threshold is not enough; 203 below lets the test
    // through.
    EXPECT_EQ(gy::TTestMapEngine(gy::MakeTTestGroups(lists, 8), s).Evaluate(course.data(), scratch).value, 0.0f);
    s.intensityThreshold = 203;
    EXPECT_NE(gy::TTestMapEngine(gy::MakeTTestGroups(lists, 8), s).Evaluate(course.data(), scratch).value, 0.0f);

    // Test 2 shows its own t only where both tests agree in sign.
    s.intensityThreshold = 100;
    std::vector<std::string> agree[4] = {{"1 - 4"}, {"5 - 8"}, {"1 - 2"}, {"7 - 8"}};
    std::vector<std::string> disagree[4] = {{"1 - 4"}, {"5 - 8"}, {"7 - 8"}, {"1 - 2"}};
    const gy::TTestMapEngine two(gy::MakeTTestGroups(agree, 8), s);
    EXPECT_EQ(two.Tests(), 2);
    const gy::TTestPointResult r2 = two.Evaluate(course.data(), scratch);
    EXPECT_EQ(r2.value, r2.s2);
    EXPECT_GT(r2.value, 0.0f);
    // Swapping the second pair turns its difference from +10.5 to -10.5 while the first stays at
    // +10, so the signs differ and the value is 0.
    EXPECT_EQ(gy::TTestMapEngine(gy::MakeTTestGroups(disagree, 8), s).Evaluate(course.data(), scratch).value, 0.0f);
}

TEST(TTestMapEngine, GroupsOfOnePointGiveZero)
{
    const double a[] = {5.0}, b[] = {1.0, 2.0, 3.0};
    EXPECT_EQ(gy::WelchTest(a, 1, b, 3).t, 0.0);
    const double c[] = {4.0, 4.0}, d[] = {2.0, 2.0};
    // Both variances are 0, so the difference of 2 has no error to be divided by; the result is 0
    // and not infinite.
    EXPECT_EQ(gy::WelchTest(c, 2, d, 2).t, 0.0);
}

}  // namespace
