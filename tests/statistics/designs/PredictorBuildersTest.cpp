// The predictor table operations and builders of the single-study GLM design,
// and the response of a predictor row against scipy's gamma density.
#include "statistics/designs/PredictorBuilders.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Interval i runs from starts[i] to ends[i], so both vectors need the same length. In a volume
// protocol these are volumes counted from 1, with both ends included.
gy::PlotCondition PbCondition(const std::string& name, std::vector<int> starts, std::vector<int> ends)
{
    gy::PlotCondition c;
    c.name = name;
    c.starts = std::move(starts);
    c.ends = std::move(ends);
    return c;
}

// The time points are set before the clearing, which leaves a table with one predictor, "P 1". The
// tests then write directly into its row at indices 0 to N - 1.
gy::PredictorTable PbTable(int N)
{
    gy::PredictorTable t;
    t.timePoints = N;
    gy::ClearAllPredictors(t);
    return t;
}

// Rest 1-4, 13-16; A 5-8; B 9-12 (volumes, 1-based) over 16 volumes.
gy::PlotProtocol PbRestAB()
{
    // The intervals follow each other without gaps or overlaps, so each of the 16 volumes belongs
    // to exactly one condition.
    gy::PlotProtocol p;
    p.conditions = {PbCondition("Rest", {1, 13}, {4, 16}), PbCondition("A", {5}, {8}), PbCondition("B", {9}, {12})};
    return p;
}

// Works out the coded value at time point t, counted from 0: 1 inside the own condition, -1 inside
// the excluded one, otherwise 0. An excluded index of -1 means that nothing is subtracted. With A
// as own and Rest as excluded, t = 4 gives 1, t = 0 gives -1 and t = 8 gives 0.
float PbExpected(int t, int own, const gy::PlotProtocol& p, int excluded)
{
    auto in = [&](int c) {
        const gy::PlotCondition& k = p.conditions[static_cast<std::size_t>(c)];
        // The protocol counts volumes from 1 and t counts from 0, hence t + 1.
        for (int i = 0; i < k.IntervalCount(); ++i)
            if (t + 1 >= k.starts[i] && t + 1 <= k.ends[i])
                return true;
        return false;
    };
    return (in(own) ? 1.0f : 0.0f) - (excluded >= 0 && in(excluded) ? 1.0f : 0.0f);
}

// Checks the shape of the response without Python, from the kernel's support alone: it is 0 at
// lags 0 and 1 and ends at lag 22.
TEST(PredictorResponse, BoxcarOfTenVolumesAtTR2000)
{
    gy::PredictorTable t = PbTable(60);
    for (int v = 10; v <= 19; ++v)
        t.rows[0][v] = 1.0f;
    gy::PlotProtocol protocol;
    gy::PredictorResponse response;
    gy::ConvolvePredictorWithHRF(t, 0, protocol, response);
    const std::vector<float>& r = t.rows[0];
    EXPECT_EQ(r[10], 0.0f);
    EXPECT_EQ(r[11], 0.0f);
    // The box-car starts at point 10 and the first lag with a weight is 2, so the response starts
    // at 12.
    EXPECT_GT(r[12], 0.0f);
    for (int v = 12; v < 20; ++v)
        EXPECT_GT(r[v + 1], r[v]) << v;  // rising while the box-car lasts
    // The last stimulus point, 19, plus the last lag, 22, gives 41. From 42 on the sum has no
    // terms left and must be exactly 0.
    EXPECT_GT(r[41], 0.0f);
    for (int v = 42; v < 60; ++v)
        EXPECT_EQ(r[v], 0.0f) << v;
    EXPECT_EQ(gy::VolumeHemodynamicKernel(2000.0f, 2.5f, 1.25f).size(), 23u);
    EXPECT_EQ(gy::VolumeHemodynamicKernel(3000.0f, 2.5f, 1.25f).size(), 23u);  // 66 s at TR 3000
}

// The impulse responses: scipy.stats.gamma(3, loc=d, scale=tau), normalised,
// for each (TR, delta, tau) triple of the arguments.
const char* const kPbGammaScript = R"PY(
import sys, numpy as np
from scipy import stats
d = sys.argv[1]
v = [float(a) for a in sys.argv[2:]]
out = []
for TR, delta, tau in zip(v[0::3], v[1::3], v[2::3]):
    k = np.arange(23, dtype=np.float64)
    h = stats.gamma.pdf(k, 3, loc=delta * 1000 / TR, scale=tau * 1000 / TR)
    out.append(h / h.sum())
np.concatenate(out).tofile(d + '/out.f64')
)PY";

// A single 1 at point 0 turns the convolved row into the kernel itself, so the kernel can be
// compared sample by sample.
TEST(PredictorResponse, ImpulseResponseEqualsNormalisedGamma)
{
    struct Case {
        float TR, delta, tau;
    };
    const std::vector<Case> cases = {{2000, 2.5f, 1.25f}, {1000, 4.0f, 1.0f}, {3000, 6.0f, 2.0f}, {1500, 3.0f, 0.8f}};
    // The triples are passed flat, TR, delta, tau, TR and so on; the script takes them apart again
    // in steps of three.
    std::vector<std::string> args;
    for (const Case& c : cases)
        for (float v : {c.TR, c.delta, c.tau})
            args.push_back(std::to_string(v));
    const std::vector<double> py = stattest::RunReference(kPbGammaScript, "pbgamma", {}, {}, args);
    if (py.empty())
        GTEST_SKIP() << "python3 with scipy is missing";
    ASSERT_EQ(py.size(), 23u * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The row has 30 points, more than the 23 of the kernel, so no sample is cut off.
        gy::PredictorTable t = PbTable(30);
        t.rows[0][0] = 1.0f;
        gy::PredictorResponse response;
        // TR is in milliseconds while delta and tau are in seconds; mixing the units would shift
        // and stretch the kernel.
        response.TR = c.TR;
        response.deltaSeconds = c.delta;
        response.tauSeconds = c.tau;
        gy::ConvolvePredictorWithHRF(t, 0, gy::PlotProtocol{}, response);
        for (int k = 0; k < 23; ++k)
            EXPECT_NEAR(t.rows[0][k], py[i * 23 + k], 1e-6) << c.TR << " " << c.delta << " " << c.tau << " k " << k;
    }
}

// Rows of N values, one after the other, convolved the way the design's rows
// are: every value spreads, -1 like any other (np.convolve with the gamma
// kernel of delta 2.5 s, tau 1.25 s at the given TR).
const char* const kPbMarkedRowsScript = R"PY(
import sys, numpy as np
from scipy import stats
d, N, TR = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
rows = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(-1, N)
k = np.arange(23, dtype=np.float64)
h = stats.gamma.pdf(k, 3, loc=2.5 * 1000 / TR, scale=1.25 * 1000 / TR)
h /= h.sum()
np.concatenate([np.convolve(r, h)[:N] for r in rows]).tofile(d + '/out.f64')
)PY";

TEST(PredictorResponse, ValuesOfMinusOneSpreadLikeEveryOther)
{
    constexpr int N = 40;
    const float TR = 2000.0f;
    struct Case {
        const char* what;
        std::vector<int> marked;  // points set to the value -1 (0-based)
    };
    // The row under the marks is 1 at points 10 to 19 and 30 to 39, else 0. Marks at 12 or 19 and
    // 20 thus change a block or the edge of one, and a mark at 0 has nothing before it.
    const std::vector<Case> cases = {
        {"a mark inside a block", {12}},
        {"a mark in the tail of a block", {19, 20}},
        {"the first point marked", {0}},
        {"marks everywhere outside the blocks", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 31, 32, 33, 34}},
    };
    // The rows are kept twice: end to end for the script, which cuts them into rows of N again,
    // and separately as input for the table. One Python run then serves all cases.
    std::vector<float> all;
    std::vector<std::vector<float>> rows;
    for (const Case& c : cases) {
        std::vector<float> row(N, 0.0f);
        for (int t = 0; t < N; ++t)
            row[static_cast<std::size_t>(t)] = (t / 10) % 2 ? 1.0f : 0.0f;
        // Marks are written after the box-car so that they replace its values.
        for (int t : c.marked)
            row[static_cast<std::size_t>(t)] = -1.0f;
        all.insert(all.end(), row.begin(), row.end());
        rows.push_back(row);
    }
    const std::vector<double> py =
        stattest::RunReference(kPbMarkedRowsScript, "pbmarked", {}, all, {std::to_string(N), std::to_string(TR)});
    if (py.empty())
        GTEST_SKIP() << "python3 with scipy is missing";
    ASSERT_EQ(py.size(), static_cast<std::size_t>(N) * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        gy::PredictorTable t = PbTable(N);
        t.rows[0] = rows[i];
        gy::PredictorResponse response;
        response.TR = TR;
        gy::ConvolvePredictorWithHRF(t, 0, gy::PlotProtocol{}, response);
        // Case i starts at i * N in the script's output, in the order in which the rows were
        // appended.
        for (int k = 0; k < N; ++k)
            EXPECT_NEAR(t.rows[0][static_cast<std::size_t>(k)], py[i * N + static_cast<std::size_t>(k)], 1e-6)
                << cases[i].what << ", point " << k;
    }
}

TEST(PredictorResponse, NegativeValuesShiftsAndMilliseconds)
{
    gy::PredictorTable t = PbTable(12);
    // The kernel is about 0.34, 0.37, 0.19 and 0.07 at lags 2 to 5. Point 3 gets only the first 1
    // at lag 2. Point 6 gets 0.07 + 0.19 from the two 1s and -0.37 from the -1, which is below 0.
    t.rows[0] = {0, 1, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    gy::ConvolvePredictorWithHRF(t, 0, gy::PlotProtocol{}, gy::PredictorResponse{});
    EXPECT_GT(t.rows[0][3], 0.0f);  // the 1s' response (the kernel is 0 at lags 0 and 1)
    EXPECT_LT(t.rows[0][6], 0.0f);  // the -1 spreads too and outweighs them from point 6 on

    gy::PredictorResponse shift;
    // With the convolution off, only the shift acts on the row.
    shift.convolve = false;
    shift.shift = true;
    shift.shiftVolumes = 2;
    t.rows[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    gy::ConvolvePredictorWithHRF(t, 0, gy::PlotProtocol{}, shift);
    // The row moves two points later: zeros enter at the front, and 11 and 12 drop off the end.
    EXPECT_EQ(t.rows[0], (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    gy::PlotProtocol ms;
    ms.timeUnit = 2;
    ms.TR = 1000.0f;
    shift.TR = 1000.0f;
    // An event holds condition, start, end, value in thousandths and row. "B" belongs to row 1 and
    // must not show up in row 0.
    t.events = {{"A", 3000, 6000, 1000, 0}, {"B", 8000, 9000, 1000, 1}};
    // In a millisecond protocol the row is rebuilt from its events, so the numbers left by the
    // shift above do not survive.
    gy::ConvolvePredictorWithHRF(t, 0, ms, shift);
    // Volumes round(3000/1000) + 1 = 4 .. round(6000/1000) - 1 = 5 hold 1, then
    // the shift; before the shift there was no stimulus (0).
    EXPECT_EQ(t.rows[0], (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
}

// The millisecond convolution against numpy: the events on a 1 ms axis, the
// 18001-sample kernel, sampled at every volume start (k >= 1).
const char* const kPbMsScript = R"PY(
import sys, numpy as np
from scipy import stats
d = sys.argv[1]
N, TR = 20, 1000
axis = np.zeros(N * TR)
axis[2500:4200] = 1.0
axis[9000:9500] = 0.5
k = np.arange(18001, dtype=np.float64)
h = stats.gamma.pdf(k, 3, loc=2500.0, scale=1250.0)
h /= h.sum()
out = np.array([h[1:min(len(h), t * TR + 1)][::-1] @ axis[max(0, t * TR - 18000):t * TR] if t > 0 else 0.0 for t in range(N)])
out.tofile(d + '/out.f64')
)PY";

TEST(PredictorResponse, MillisecondConvolutionEqualsNumpy)
{
    const std::vector<double> py = stattest::RunReference(kPbMsScript, "pbms", {}, {}, {});
    if (py.empty())
        GTEST_SKIP() << "python3 with scipy is missing";
    gy::PredictorTable t = PbTable(20);
    // "A" and "B" both feed row 0 with 1.0 and 0.5, and their responses add up. "C" belongs to row
    // 1 and is absent from the script's axis, so the comparison fails if it leaks in.
    t.events = {{"A", 2500, 4200, 1000, 0}, {"B", 9000, 9500, 500, 0}, {"C", 100, 900, 1000, 1}};
    gy::PlotProtocol ms;
    ms.timeUnit = 2;
    ms.TR = 1000.0f;
    gy::PredictorResponse response;
    response.TR = 1000.0f;
    gy::ConvolvePredictorWithHRF(t, 0, ms, response);
    ASSERT_EQ(py.size(), 20u);
    // Value i is the response at i * 1000 ms. At volume 5 the first event lies 801 to 2500 ms
    // back, still within the delay, so the value is 0; volume 6 is the first to rise.
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(t.rows[0][i], py[i], 1e-6) << i;
}

TEST(PredictorBuilders, OneFactorDummyAndEffectCoding)
{
    const gy::PlotProtocol p = PbRestAB();
    // own lists the condition behind each resulting row, and subtracted is the condition coded -1,
    // or -1 for none. Both go to PbExpected.
    struct Case {
        gy::PredictorExclusion exclusion;
        bool effect;
        std::vector<std::string> names;
        std::vector<int> own;
        int subtracted;
    };
    // Dummy coding leaves the excluded condition at 0, effect coding sets it to -1 in each
    // remaining row.
    const std::vector<Case> cases = {
        {gy::PredictorExclusion::None, false, {"Rest", "A", "B"}, {0, 1, 2}, -1},
        {gy::PredictorExclusion::First, false, {"A", "B"}, {1, 2}, -1},
        {gy::PredictorExclusion::First, true, {"A", "B"}, {1, 2}, 0},
        {gy::PredictorExclusion::Last, true, {"Rest", "A"}, {0, 1}, 2},
        {gy::PredictorExclusion::None, true, {"Rest", "A", "B"}, {0, 1, 2}, -1},  // no effect coding without exclusion
    };
    for (const Case& c : cases) {
        gy::PredictorTable t = PbTable(16);
        gy::DefinePredictorsFromConditions(t, p, c.exclusion, c.effect, false, {});
        // Stops the test if the names differ, since the loop below indexes one row per expected
        // name.
        ASSERT_EQ(t.names, c.names);
        for (std::size_t r = 0; r < c.own.size(); ++r)
            for (int v = 0; v < 16; ++v)
                EXPECT_EQ(t.rows[r][v], PbExpected(v, c.own[r], p, c.subtracted)) << r << " " << v;
    }
    // Two conditions, the last excluded, effect coding: one predictor +1 / -1.
    gy::PlotProtocol two;
    two.conditions = {PbCondition("On", {1}, {3}), PbCondition("Off", {4}, {6})};
    gy::PredictorTable t = PbTable(6);
    // With "Off" excluded only "On" remains, and volumes 4 to 6 become -1 instead of 0.
    gy::DefinePredictorsFromConditions(t, two, gy::PredictorExclusion::Last, true, false, {});
    EXPECT_EQ(t.names, std::vector<std::string>{"On"});
    EXPECT_EQ(t.rows[0], (std::vector<float>{1, 1, 1, -1, -1, -1}));
}

TEST(PredictorBuilders, OneFactorWithResponseConvolvesEachPredictor)
{
    const gy::PlotProtocol p = PbRestAB();
    gy::PredictorTable t = PbTable(16);
    // Rest is excluded, so row 0 is condition A: volumes 5 to 8, which are points 4 to 7 in the
    // box-car built by hand below.
    gy::DefinePredictorsFromConditions(t, p, gy::PredictorExclusion::First, false, true, {});
    gy::PredictorTable ref = PbTable(16);
    for (int v = 4; v < 8; ++v)
        ref.rows[0][v] = 1.0f;
    gy::ConvolvePredictorWithHRF(ref, 0, p, {});
    // Exact equality is asked for, without a tolerance: the builder has to give the same floats as
    // a separate convolution of the same box-car.
    EXPECT_EQ(t.rows[0], ref.rows[0]);
}

TEST(PredictorBuilders, TwoByTwoFactorialWithInteraction)
{
    // Cells (a, b): c0 = a1b1, c1 = a2b1, c2 = a1b2, c3 = a2b2, two volumes each.
    gy::PlotProtocol p;
    p.conditions = {PbCondition("c0", {1}, {2}), PbCondition("c1", {3}, {4}), PbCondition("c2", {5}, {6}),
                    PbCondition("c3", {7}, {8})};
    gy::FactorialDesign d;
    d.levelsA = 2;
    d.levelsB = 2;
    // The cells list condition indices with the level of A running fastest: index 1 is a2 with b1,
    // index 2 is a1 with b2.
    d.cells = {0, 1, 2, 3};
    d.namesA = {"a1", "a2"};
    d.namesB = {"b1", "b2"};
    gy::PredictorTable t = PbTable(8);
    // Without an exclusion the main effects and interactions stay 0/1. The names run through A,
    // then B, then the pairs with B changing fastest.
    gy::DefineFactorialPredictors(t, p, d, gy::PredictorExclusion::None, true, false, {});
    EXPECT_EQ(t.names, (std::vector<std::string>{"a1", "a2", "b1", "b2", "a1 x b1", "a1 x b2", "a2 x b1", "a2 x b2"}));
    // Level a1 collects the conditions c0 and c2, volumes 1 to 2 and 5 to 6. Row 6, a2 x b1, is
    // the single cell c1.
    EXPECT_EQ(t.rows[0], (std::vector<float>{1, 1, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(t.rows[3], (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(t.rows[6], (std::vector<float>{0, 0, 1, 1, 0, 0, 0, 0}));

    // The first level excluded: effect-coded main effects and their product.
    gy::DefineFactorialPredictors(t, p, d, gy::PredictorExclusion::First, true, false, {});
    // Defining again replaces the table: the eight predictors of the first call are gone.
    EXPECT_EQ(t.names, (std::vector<std::string>{"a2", "b2", "a2 x b2"}));
    EXPECT_EQ(t.rows[0], (std::vector<float>{-1, -1, 1, 1, -1, -1, 1, 1}));
    EXPECT_EQ(t.rows[1], (std::vector<float>{-1, -1, -1, -1, 1, 1, 1, 1}));
    // The interaction is the product of the two rows above: volume 1 gives -1 * -1 = 1, volume 3
    // gives 1 * -1 = -1.
    EXPECT_EQ(t.rows[2], (std::vector<float>{1, 1, -1, -1, -1, -1, 1, 1}));

    // Unnamed levels are called "A%i" / "B%i"; cells outside the protocol are skipped.
    d.namesA = {"", ""};
    d.namesB.clear();
    // The third cell, a1 with b2, points to a condition that the protocol does not have, so
    // volumes 5 and 6 belong to no cell.
    d.cells = {0, 1, 999999, 3};
    gy::DefineFactorialPredictors(t, p, d, gy::PredictorExclusion::Last, false, false, {});
    // The interaction is switched off in this call, so only the two main effects are left.
    EXPECT_EQ(t.names, (std::vector<std::string>{"A1", "B1"}));
    // Volumes 1 and 2 are level A1, and 3, 4, 7 and 8 are the excluded level, coded -1. Volumes 5
    // and 6 stay 0 because their cell was skipped.
    EXPECT_EQ(t.rows[0], (std::vector<float>{1, 1, -1, -1, 0, 0, -1, -1}));
}

TEST(PredictorBuilders, DeconvolutionSticks)
{
    const gy::PlotProtocol p = PbRestAB();
    gy::PredictorTable t = PbTable(16);
    // An empty text means success; the refusals further down return their message instead. Rest is
    // excluded and gets no sticks.
    EXPECT_EQ(gy::DefineDeconvolutionPredictors(t, p, 3, gy::PredictorExclusion::First), "");
    EXPECT_EQ(t.names, (std::vector<std::string>{"A_D0", "A_D1", "A_D2", "B_D0", "B_D1", "B_D2"}));
    for (int r = 0; r < 6; ++r) {
        // Each stick is a single 1, at the start of its condition plus its delay. For r = 4, B_D1,
        // that is volume 9 + 1 = 10, index 9.
        const int start = (r < 3 ? 5 : 9) + r % 3;  // 1-based volume
        for (int v = 0; v < 16; ++v)
            EXPECT_EQ(t.rows[r][v], v == start - 1 ? 1.0f : 0.0f) << r << " " << v;
    }
    // Points beyond the run are skipped.
    gy::DefineDeconvolutionPredictors(t, p, 5, gy::PredictorExclusion::None);
    // Three conditions with five delays each give 15 rows. Rest_D4 would fall on volume 17 for the
    // second interval, beyond the run of 16.
    EXPECT_EQ(t.Count(), 15);
    EXPECT_EQ(t.rows[3][0], 0.0f);  // Rest_D3: volumes 1 + 3 and 13 + 3
    EXPECT_EQ(t.rows[3][3], 1.0f);
    EXPECT_EQ(t.rows[3][15], 1.0f);  // 13 + 3 = 16

    // Taken before the two refused calls, to show that they leave the predictor names as they
    // were.
    const gy::PredictorTable before = t;
    gy::PlotProtocol ms = p;
    ms.timeUnit = 2;
    // The sticks are placed by volume, so a protocol in milliseconds is refused.
    EXPECT_EQ(gy::DefineDeconvolutionPredictors(t, ms, 3, gy::PredictorExclusion::None), gy::kDeconvolutionMilliseconds);
    EXPECT_EQ(gy::DefineDeconvolutionPredictors(t, gy::PlotProtocol{}, 3, gy::PredictorExclusion::None),
              gy::kDeconvolutionNoProtocol);
    EXPECT_EQ(t.names, before.names);
}

TEST(PredictorBuilders, TableEdits)
{
    gy::PredictorTable t = PbTable(4);
    EXPECT_FALSE(gy::DeletePredictor(t, 0));  // the only predictor stays
    // The return value is the new number of predictors, not the index of the added one.
    EXPECT_EQ(gy::AddPredictor(t), 2);
    EXPECT_EQ(gy::AddPredictor(t), 3);
    EXPECT_EQ(t.names, (std::vector<std::string>{"P 1", "P 2", "P 3"}));
    t.rows = {{1, 2, 3, 4}, {1, 1, 1, 1}, {0, 2, 0, 2}};
    // Subtracts row 1 from rows 0 to 2, itself included. Row 2 must still be reduced by the
    // original ones although row 1 turns to zero on the way, and so becomes -1, 1, -1, 1.
    gy::SubtractPredictor(t, 0, 2, 1);
    EXPECT_EQ(t.rows[0], (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(t.rows[1], (std::vector<float>{0, 0, 0, 0}));  // itself too
    // Row 1 receives row 0 times row 2. The result 0, 1, -2, 3 also proves that row 2 was reduced
    // correctly by the subtraction.
    gy::MultiplyPredictors(t, 0, 2, 1);
    EXPECT_EQ(t.rows[1], (std::vector<float>{0, 1, -2, 3}));

    // Deleting a row takes its events and renumbers the later rows' events.
    t.events = {{"x", 0, 10, 1000, 0}, {"y", 0, 10, 1000, 1}, {"z", 0, 10, 1000, 2}};
    EXPECT_TRUE(gy::DeletePredictor(t, 1));
    EXPECT_EQ(t.names, (std::vector<std::string>{"P 1", "P 3"}));
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.events[1].strCondition, "z");
    // Event "z" pointed to row 2. With row 1 gone its predictor is now row 1, and a stale index
    // would feed the wrong row or none.
    EXPECT_EQ(t.events[1].nRow, 1);
    // Clearing removes the row's events along with its values, otherwise a later millisecond
    // convolution would bring them back. Event "x" of row 0 stays.
    gy::ClearPredictor(t, 1);
    EXPECT_EQ(t.events.size(), 1u);
    EXPECT_EQ(t.rows[1], (std::vector<float>{0, 0, 0, 0}));
    gy::ClearAllPredictors(t);
    // The table does not become empty: one zero predictor with the first default name remains,
    // matching the rule that the last one can't be deleted.
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.names, std::vector<std::string>{"P 1"});
    EXPECT_TRUE(t.events.empty());
}

}  // namespace
