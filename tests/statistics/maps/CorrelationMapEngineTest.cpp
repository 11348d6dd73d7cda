// The correlation maps' engine against scipy, its reference form, and the
// rules of the selected points, the intensity measure, lags and encodings.
#include "statistics/maps/CorrelationMapEngine.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pearson or Spearman r per course and lag, the best lag by the map's rule.
const char* const kCorrRefScript = R"PY(
import sys, numpy as np
from scipy import stats
d, P, N, lags, rank = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
x = np.fromfile(d + '/courses.u16', dtype=np.uint16).reshape(P, N).astype(np.float64)
extra = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64)
ref, has = extra[:N], extra[N:] > 0  # the values, and which volumes have one
sel = np.where(has)[0]
y = ref[sel]
out = []
for p in range(P):
    xs = x[p, sel]
    rs = []
    for L in range(lags):
        yl = np.roll(y, L)
        r = stats.spearmanr(xs, yl)[0] if rank else stats.pearsonr(xs, yl)[0]
        rs.append(0.0 if np.isnan(r) else r)
    best, lag = 0.0, 0
    for L, r in enumerate(rs):
        if r > best:
            best, lag = r, L
    out += [rs[0], best, lag]
np.array(out, dtype=np.float64).tofile(d + '/out.f64')
)PY";

// One run of the comparison. The name is handed to the reference script's runner and becomes the
// suffix of the test's name; lags counts the shifts tried from 0 up, so 3 means lags 0, 1 and 2.
struct CorrCase {
    const char* name;
    bool rank;
    int lags;
};

class CorrelationVersusScipy : public ::testing::TestWithParam<CorrCase> {};

TEST_P(CorrelationVersusScipy, EveryCourseMatches)
{
    // Courses with a share of the reference; volumes without a value in the
    // reference, and a negative value, which is a value like any other.
    const int P = 300, N = 60;
    std::vector<std::uint16_t> courses = stattest::NoisyCourses(P, N, 1000.0, 30.0, 7);
    gy::ReferenceCourse ref(N);
    for (int t = 0; t < N; ++t)
        ref[t] = (t / 6) % 2 ? 1.0f : 0.0f;
    // Four volumes lose their value and so leave the selection. Lags count selected points, not
    // volumes, so these gaps also test that the shift runs over the shortened list, as np.roll
    // does on y in the script.
    for (int t : {0, 1, 17, 40})
        ref[t].reset();
    // Volume 23 held 1 (23 / 6 = 3, odd). As -1 it must stay selected, so that selection goes by
    // whether a value is present and not by its sign.
    ref[23] = -1.0f;
    // Course p takes the reference p % 3 volumes ahead, wrapping at the end, with a gain of p %
    // 40. Course 41 gets a shift of 2 and a gain of 1; courses 0, 40, 80 and so on get nothing
    // added and stay pure noise, so weak and strong correlations are both compared.
    for (int p = 0; p < P; ++p)
        for (int t = 0; t < N; ++t)
            courses[p * N + t] += static_cast<std::uint16_t>(ref[(t + p % 3) % N].value_or(0.0f) > 0 ? (p % 40) : 0);
    std::vector<float> extra(2 * N, 0.0f);  // the values, then 1 where a volume has one
    for (int t = 0; t < N; ++t) {
        extra[t] = ref[t].value_or(0.0f);
        // The flag is needed because a missing value and a real 0 both go into the first half as
        // 0.0; volumes 0 and 2 differ only here.
        extra[N + t] = ref[t] ? 1.0f : 0.0f;
    }

    const CorrCase c = GetParam();
    const std::vector<double> py = stattest::RunReference(
        kCorrRefScript, c.name, courses, extra,
        {std::to_string(P), std::to_string(N), std::to_string(c.lags), c.rank ? "1" : "0"});
    if (py.empty())
        GTEST_SKIP() << "python3 with scipy is missing";
    // Three doubles per course: r at lag 0, the best r over the lags, and the lag it was found at.
    ASSERT_EQ(py.size(), static_cast<std::size_t>(3 * P));

    gy::CorrelationMapSettings plainSettings;
    plainSettings.rankOrder = c.rank;
    // The script has no intensity rule, so the threshold must not blank a course that scipy gives
    // an r for.
    plainSettings.intensityThreshold = 0;
    gy::CorrelationMapSettings lagSettings = plainSettings;
    lagSettings.lagSearch = true;
    lagSettings.lags = c.lags;
    const gy::CorrelationMapEngine plain(gy::SelectReferencePoints(ref.data(), N), plainSettings);
    const gy::CorrelationMapEngine lagged(gy::SelectReferencePoints(ref.data(), N), lagSettings);
    // 56 of the 60 volumes: the four without a value are gone, while the -1 at volume 23 still
    // counts.
    EXPECT_EQ(plain.Reference().Count(), N - 4);
    // Shared by both engines and all courses, so a result that depended on what an earlier call
    // left in it would show up as a mismatch.
    gy::CorrelationMapEngine::Scratch scratch;
    for (int p = 0; p < P; ++p) {
        const std::uint16_t* course = &courses[p * N];
        const gy::CorrelationPointResult a = plain.Evaluate(course, scratch);
        const gy::CorrelationPointResult b = lagged.Evaluate(course, scratch);
        ASSERT_TRUE(stattest::NearStat(a.r, py[3 * p])) << "course " << p << ": " << a.r << " vs " << py[3 * p];
        ASSERT_TRUE(stattest::NearStat(b.r, py[3 * p + 1])) << "course " << p;
        // Lags are small whole numbers, which a double holds exactly, so they are compared without
        // tolerance. On equal r the script keeps the smaller lag, because only a strictly greater
        // r replaces the best.
        ASSERT_EQ(b.lag, static_cast<int>(py[3 * p + 2])) << "course " << p;
        // The fast path equals the reference routines.
        std::vector<float> gathered;
        // Evaluate takes the whole course and picks the selected volumes itself; EvaluateReference
        // expects them already picked, in the order of the selection. The first value gathered
        // here is course[2].
        for (int t : plain.Reference().volumes)
            gathered.push_back(course[t]);
        EXPECT_NEAR(plain.EvaluateReference(gathered.data()).r, a.r, 2e-6f);
        const gy::CorrelationPointResult bref = lagged.EvaluateReference(gathered.data());
        EXPECT_NEAR(bref.r, b.r, 2e-6f);
        EXPECT_EQ(bref.lag, b.lag);
    }
}

INSTANTIATE_TEST_SUITE_P(Statistics, CorrelationVersusScipy,
                         ::testing::Values(CorrCase{"pearson", false, 3}, CorrCase{"spearman", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CorrelationMapEngine, EncodingsOfSliceAndVolumeMaps)
{
    using gy::CorrelationEncoding;
    // Without a lag a slice map stores 1 - |r| with the sign of r, and a volume map stores r
    // itself. With a lag, the slice form is lag + (1 - r), so 0.75 at lag 2 gives 2.25, and the
    // volume form is lag + r, giving 2.75.
    struct Row {
        float r;
        int lag;
        bool lagged;
        CorrelationEncoding e;
        float stored;
    } rows[] = {
        {0.9f, 0, false, CorrelationEncoding::Slice2D, 0.1f},
        {-0.9f, 0, false, CorrelationEncoding::Slice2D, -0.1f},
        {0.9f, 0, false, CorrelationEncoding::Volume3D, 0.9f},
        {-0.4f, 0, false, CorrelationEncoding::Volume3D, -0.4f},
        {0.75f, 2, true, CorrelationEncoding::Volume3D, 2.75f},
        {0.75f, 2, true, CorrelationEncoding::Slice2D, 2.25f},
        {0.0f, 0, true, CorrelationEncoding::Slice2D, 0.0f},  // no positive correlation: no value
        {0.0f, 0, true, CorrelationEncoding::Volume3D, 0.0f},
    };
    for (const Row& row : rows) {
        const float v = row.lagged ? gy::EncodeLagCorrelation(row.r, row.lag, row.e) : gy::EncodeCorrelation(row.r, row.e);
        EXPECT_NEAR(v, row.stored, 1e-6f) << row.r << " lag " << row.lag;
    }
}

TEST(CorrelationMapEngine, LagSearchFindsTheDelayAndIgnoresNegativeCourses)
{
    // A box-car reference; a course that follows it two selected points late,
    // and one that only anti-correlates.
    const int N = 40;
    std::vector<float> box(N);
    for (int t = 0; t < N; ++t)
        box[t] = (t / 5) % 2 ? 1.0f : 0.0f;
    std::vector<std::uint16_t> late(N), anti(N);
    for (int t = 0; t < N; ++t) {
        // The wrap keeps the delay exact at the start: volume 0 reads box[38], which is 1. The
        // ripple of 0 to 2 is small against the step of 100, so r stays near 1 at lag 2.
        late[t] = static_cast<std::uint16_t>(1000 + 100 * box[(t - 2 + N) % N] + (t % 3));
        // The box has a period of 10 volumes, so shifts of 0, 1 and 2 give r near -1, -0.6 and
        // -0.2. None rises above the starting best of 0, which leaves lag 0 and a stored 0.
        anti[t] = static_cast<std::uint16_t>(1000 - 100 * box[t] + (t % 2));
    }
    const gy::ReferenceCourse ref = gy::ReferenceOfValues(box);
    gy::CorrelationMapSettings s;
    s.lagSearch = true;
    // Lags 0, 1 and 2; with 2 here the true delay would not be tried.
    s.lags = 3;
    const gy::CorrelationMapEngine engine(gy::SelectReferencePoints(ref.data(), N), s);
    gy::CorrelationMapEngine::Scratch scratch;
    const gy::CorrelationPointResult a = engine.Evaluate(late.data(), scratch);
    EXPECT_EQ(a.lag, 2);
    EXPECT_GT(a.r, 0.95f);
    EXPECT_NEAR(a.stored, 2.0f + a.r, 1e-6f);
    const gy::CorrelationPointResult b = engine.Evaluate(anti.data(), scratch);
    EXPECT_EQ(b.lag, 0);
    EXPECT_EQ(b.stored, 0.0f);
}

TEST(CorrelationMapEngine, SelectedPointsIntensityRuleAndConstantCourses)
{
    const int N = 10;
    gy::ReferenceCourse ref(N);
    // Volumes 2 to 4 hold 1 and 5 to 7 hold 0. The zeros are values and are selected; only volumes
    // 0, 1, 8 and 9 are left out.
    for (int t = 2; t < 8; ++t)
        ref[t] = t < 5 ? 1.0f : 0.0f;
    const gy::CorrelationReference sel = gy::SelectReferencePoints(ref.data(), N);
    EXPECT_EQ(sel.volumes, (std::vector<int>{2, 3, 4, 5, 6, 7}));

    // Measure (v[n/2] + v[n-1]) / 2 of the gathered values: here (v5 + v7) / 2.
    std::vector<std::uint16_t> course{0, 0, 150, 140, 130, 100, 90, 100, 0, 0};
    gy::CorrelationMapSettings s;
    // The gathered values are 150, 140, 130, 100, 90, 100, so n = 6 and the measure is (v[3] +
    // v[5]) / 2 = 100. A course is kept only when its measure is strictly above the threshold.
    s.intensityThreshold = 100;  // measure exactly 100: not kept
    gy::CorrelationMapEngine::Scratch scratch;
    EXPECT_FALSE(gy::CorrelationMapEngine(sel, s).Evaluate(course.data(), scratch).kept);
    s.intensityThreshold = 99;
    const gy::CorrelationPointResult kept = gy::CorrelationMapEngine(sel, s).Evaluate(course.data(), scratch);
    EXPECT_TRUE(kept.kept);
    EXPECT_GT(kept.r, 0.9f);

    // A constant course has no rank variance: 0, not NaN.
    std::vector<std::uint16_t> flat(N, 500);
    // With the threshold still at 99, the flat course at 500 passes the intensity rule, so the
    // zeros below come from its missing variance and not from being left out.
    for (bool rank : {false, true}) {
        s.rankOrder = rank;
        const gy::CorrelationMapEngine e(sel, s);
        const gy::CorrelationPointResult r = e.Evaluate(flat.data(), scratch);
        EXPECT_EQ(r.r, 0.0f);
        EXPECT_EQ(r.stored, 0.0f);
        std::vector<float> gathered(sel.volumes.size(), 500.0f);
        EXPECT_EQ(e.EvaluateReference(gathered.data()).r, 0.0f);
    }
}

TEST(CorrelationMapEngine, RankOrderIgnoresMonotoneTransformsLinearDoesNot)
{
    const int N = 30;
    gy::ReferenceCourse ref(N);
    for (int t = 0; t < N; ++t)
        ref[t] = static_cast<float>(t % 7);
    std::vector<std::uint16_t> a = stattest::NoisyCourses(1, N, 400.0, 60.0, 3), b(N);
    for (int t = 0; t < N; ++t) {
        a[t] = static_cast<std::uint16_t>(a[t] + 20 * *ref[t]);
        // Squaring keeps the order, and the cut to whole numbers creates no new ties while a[t] is
        // between 50 and 2559: neighbours then differ by at least (2 * 50 + 1) / 100, and the cap
        // at 65535 is not reached.
        b[t] = static_cast<std::uint16_t>(std::min(65535.0, a[t] * a[t] / 100.0));
    }
    gy::CorrelationMapSettings s;
    gy::CorrelationMapEngine::Scratch scratch;
    s.rankOrder = true;
    const gy::CorrelationMapEngine rank(gy::SelectReferencePoints(ref.data(), N), s);
    EXPECT_FLOAT_EQ(rank.Evaluate(a.data(), scratch).r, rank.Evaluate(b.data(), scratch).r);
    s.rankOrder = false;
    const gy::CorrelationMapEngine linear(gy::SelectReferencePoints(ref.data(), N), s);
    // The check that the transform really bends the course: without a visible change in the linear
    // r, the equality in rank order would prove little.
    EXPECT_GT(std::fabs(linear.Evaluate(a.data(), scratch).r - linear.Evaluate(b.data(), scratch).r), 1e-4f);
}

TEST(CorrelationMapEngine, BlockEqualsSingleCourses)
{
    const int P = 257, N = 24;
    const std::vector<std::uint16_t> courses = stattest::NoisyCourses(P, N, 800.0, 40.0, 11);
    gy::ReferenceCourse ref(N);
    for (int t = 0; t < N; ++t)
        ref[t] = static_cast<float>((t / 4) % 2);
    gy::CorrelationMapSettings s;
    s.lagSearch = true;
    s.lags = 2;
    s.encoding = gy::CorrelationEncoding::Slice2D;
    const gy::CorrelationMapEngine e(gy::SelectReferencePoints(ref.data(), N), s);
    // With two lags in the slice encoding no stored value can be negative, so a course the block
    // call skipped would keep -9 and fail the comparison.
    std::vector<float> out(P, -9.0f);
    e.EvaluateBlock(courses.data(), P, N, out.data(), 4);
    gy::CorrelationMapEngine::Scratch scratch;
    // Exact equality, not a tolerance: the block call must give the very same float as evaluating
    // the course alone.
    for (int p = 0; p < P; ++p)
        EXPECT_EQ(out[p], e.Evaluate(&courses[p * N], scratch).stored);
}

}  // namespace
