// Fonts, geometry, value ranges and scenes of the reference and predictor plots
// (kinds 4, 5, 7), the t-test plot (kind 2) and the correlogram (kind 3), with
// the correlogram values checked against numpy.
#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "document/ReferenceCourse.h"
#include "view2d/plots/PlotLayout.h"

namespace {

using namespace gy;

std::vector<PlotItem> ItemsOf(const PlotScene& s, PlotItem::Kind kind, PlotRGB color)
{
    std::vector<PlotItem> out;
    for (const PlotItem& i : s.items)
        if (i.kind == kind && i.color == color)
            out.push_back(i);
    return out;
}

const PlotItem* FindText(const PlotScene& s, const std::string& text)
{
    for (const PlotItem& i : s.items)
        if (i.kind == PlotItem::Kind::Text && i.text == text)
            return &i;
    return nullptr;
}

// ---- fonts ---------------------------------------------------------------------

struct FontCase {
    int kind;
    int W, H;
    float f1, f2, f3;
    PlotFontHeights expected;
};

TEST(PlotFonts, HeightsFollowTheLargerSideAndTheFactors)
{
    const FontCase cases[] = {
        {4, 600, 300, 8, 10, 8, {18, 21, 18}},   // the default factors
        {2, 300, 600, 8, 10, 8, {18, 21, 18}},   // the larger side counts, not the width
        {1, 449, 100, 8, 10, 8, {15, 17, 15}},   // truncated: 449 x 8 / 450 = 7.98
        {7, 600, 300, 8, 10, 8, {16, 21, 18}},   // kind 7: font A is 8 x 10 / 9 + 8 whatever the size
        {7, 2000, 1500, 8, 10, 8, {16, 52, 43}},
        {6, 450, 450, 2.9f, 73.5f, 12, {12, 58, 20}},  // kind 6: factors truncated, limited to 4..50
    };
    for (const FontCase& c : cases) {
        const int f1 = c.kind == 6 ? PlotFontFactor(c.f1) : static_cast<int>(c.f1);
        const int f2 = c.kind == 6 ? PlotFontFactor(c.f2) : static_cast<int>(c.f2);
        const int f3 = c.kind == 6 ? PlotFontFactor(c.f3) : static_cast<int>(c.f3);
        EXPECT_EQ(ComputePlotFontHeights(c.kind, c.W, c.H, f1, f2, f3), c.expected)
            << "kind " << c.kind << " " << c.W << " x " << c.H;
    }
}

TEST(PlotFonts, FactorIsTruncatedAndLimited)
{
    EXPECT_EQ(PlotFontFactor(2.9f), 4);
    EXPECT_EQ(PlotFontFactor(73.5f), 50);
    EXPECT_EQ(PlotFontFactor(8.9f), 8);
    EXPECT_EQ(PlotFontFactor(std::nanf("")), 4);
    EXPECT_EQ(PlotFontFactor(-1e30f), 4);
    EXPECT_EQ(PlotFontFactor(1e30f), 50);
}

// ---- geometry and ranges --------------------------------------------------------

TEST(ReferencePlotGeometry, ThreeHundredPointsInTwoHundredPixels)
{
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(7, 200, 150, 300);
    EXPECT_EQ(g.step, 1);
    EXPECT_EQ(g.free, 10);
    EXPECT_EQ(g.x0, 5);
    EXPECT_EQ(g.L, 0);
}

TEST(ReferencePlotGeometry, NoPointsDividesByNothing)
{
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(4, 400, 300, 0);
    EXPECT_EQ(g.step, 1);
    PlotProtocol protocol;
    ReferencePlotInput in;
    in.kind = 4;
    in.W = 400;
    in.H = 300;
    in.n = 0;
    in.protocol = &protocol;
    in.segmentSize = 0;  // a size of 0 must not loop forever
    const PlotScene s = ReferencePlotScene(in);
    EXPECT_TRUE(s.drawn);
}

struct RangeCase {
    std::vector<float> values;
    float lo, hi;
};

TEST(ReferencePlotRange, ReferenceFunctionKind4)
{
    struct Case {
        ReferenceCourse values;
        float lo, hi;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f, 1.0f}, -0.5f, 1.5f},
        {{0.0f, 0.0f, 0.0f}, -0.5f, 1.5f},
        {{0.0f, 1.0f, std::nullopt, 1.0f}, -0.5f, 1.5f},  // a volume without a value does not widen the range
        {{2.0f, std::nullopt, 4.0f}, -0.5f, 4.5f},        // but the range starts at 0
        {{std::nullopt, std::nullopt}, -0.5f, 1.5f},
        {{2.0f, 4.0f}, 2.0f, 4.5f},
        {{0.0f, 3.0f}, -0.5f, 3.5f},
        {{-1.0f, 1.0f, 0.0f}, -1.5f, 1.5f},  // negative values are values, scaled as a predictor's
        {{-3.0f, 1.0f, std::nullopt}, -3.5f, 1.5f},
    };
    for (const Case& c : cases) {
        const PlotValueRange r = ReferenceValueRange(c.values.data(), static_cast<int>(c.values.size()));
        EXPECT_FLOAT_EQ(r.lo, c.lo);
        EXPECT_FLOAT_EQ(r.hi, c.hi);
    }
}

TEST(ReferencePlotRange, PredictorRowsKind5)
{
    const RangeCase cases[] = {
        {{-0.3f, 0.9f}, -1.5f, 1.5f},
        {{2, 4}, 2.0f, 4.5f},
        {{0, 1}, -0.5f, 1.5f},
        {{-3, 1}, -3.5f, 1.5f},
        {{-1, 0}, -1.5f, 1.5f},
    };
    for (const RangeCase& c : cases) {
        const PlotValueRange r = PredictorValueRange({c.values.data()}, static_cast<int>(c.values.size()));
        EXPECT_FLOAT_EQ(r.lo, c.lo);
        EXPECT_FLOAT_EQ(r.hi, c.hi);
    }
    const PlotValueRange none = PredictorValueRange({}, 10);
    EXPECT_FLOAT_EQ(none.lo, 30000.0f);
    EXPECT_FLOAT_EQ(none.hi, 1.5f);
}

// ---- reference plot scenes ----------------------------------------------------

class ReferencePlotSceneTest : public ::testing::Test {
protected:
    ReferencePlotInput Input(int kind, const ReferenceCourse& values)
    {
        m_values = values;
        ReferencePlotInput in;
        in.kind = kind;
        in.W = 400;
        in.H = 300;
        in.n = static_cast<int>(m_values.size());
        in.protocol = &m_protocol;
        in.reference = m_values.data();
        return in;
    }
    std::vector<PlotItem> CurveLines(const PlotScene& s)
    {
        return ItemsOf(s, PlotItem::Kind::Line, m_protocol.timeCourseColor);
    }

    PlotProtocol m_protocol;
    ReferenceCourse m_values;
};

TEST_F(ReferencePlotSceneTest, OneLevelOfAZeroOneReferenceLiesAtThreeQuartersOfThePlotHeight)
{
    const ReferencePlotInput in = Input(4, ReferenceOfValues({0, 0, 1, 1, 0, 1}));
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(4, in.W, in.H, in.n);
    const PlotScene s = ReferencePlotScene(in);
    const auto lines = CurveLines(s);
    ASSERT_EQ(lines.size(), 6u);
    const int yOne = in.H - g.B - static_cast<int>(0.75 * g.plotHeight);
    const int yZero = in.H - g.B - static_cast<int>(0.25 * g.plotHeight);
    const int hs = std::max(1, g.step / 2);
    for (int j = 0; j < 6; ++j) {
        // Each point ends its line at the right half of its step.
        EXPECT_EQ(lines[j].x2, g.x0 + j * g.step + 1 + hs);
        EXPECT_EQ(lines[j].y2, m_values[j] == 1.0f ? yOne : yZero) << "point " << j;
    }
    // The first point is a horizontal stub.
    EXPECT_EQ(lines[0].y1, lines[0].y2);
}

TEST_F(ReferencePlotSceneTest, VolumeWithoutAValueBreaksTheLine)
{
    const ReferencePlotInput in = Input(4, {0.0f, 1.0f, std::nullopt, 1.0f, 0.0f});
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(4, in.W, in.H, in.n);
    const auto lines = CurveLines(ReferencePlotScene(in));
    ASSERT_EQ(lines.size(), 4u);  // points 0, 1, 3, 4
    const int hs = std::max(1, g.step / 2);
    const int x3 = g.x0 + 3 * g.step + 1;
    EXPECT_EQ(lines[2].x1, x3 - hs);  // a new stub after the break
    EXPECT_EQ(lines[2].y1, lines[2].y2);
}

TEST_F(ReferencePlotSceneTest, Kind7BreaksWithoutAValueOrBelow0AndScalesByThePlotHeight)
{
    EXPECT_EQ(CurveLines(ReferencePlotScene(Input(7, {0.5f, std::nullopt, 1.0f}))).size(), 2u);
    const ReferencePlotInput in = Input(7, {0.5f, -0.01f, 1.0f});
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(7, in.W, in.H, in.n);
    const auto lines = CurveLines(ReferencePlotScene(in));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y2, in.H - static_cast<int>(0.5 * g.plotHeight) - g.B);
    EXPECT_EQ(lines[1].y2, g.T);  // the full height
    EXPECT_EQ(lines[1].y1, lines[1].y2);
}

TEST_F(ReferencePlotSceneTest, ProtocolBandsOrGrid)
{
    m_protocol.conditions.push_back({"Stim", {3}, {5}, {255, 0, 0}});
    ReferencePlotInput in = Input(4, ReferenceOfValues(std::vector<float>(20, 0.0f)));
    in.useProtocol = true;
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(4, in.W, in.H, in.n);
    const auto bands = ItemsOf(ReferencePlotScene(in), PlotItem::Kind::FillRect, {255, 0, 0});
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].x1, g.x0 + 2 * g.step);
    EXPECT_EQ(bands[0].x2, g.x0 + 5 * g.step);
    EXPECT_EQ(bands[0].y1, g.T + 1);

    in.useProtocol = false;
    in.segmentSize = 5;
    in.segmentOffset = 2;
    const auto grid = ItemsOf(ReferencePlotScene(in), PlotItem::Kind::Line, kPlotGridColor);
    ASSERT_EQ(grid.size(), 4u);  // k = 2, 7, 12, 17
    EXPECT_EQ(grid[0].x1, g.x0 + 2 * g.step);
    EXPECT_EQ(grid[3].x1, g.x0 + 17 * g.step);
}

TEST_F(ReferencePlotSceneTest, TwoMillisecondEventsAreJoinedAtTheirCommonMillisecond)
{
    m_protocol.timeUnit = 2;
    m_protocol.TR = 2000.0f;
    m_protocol.conditions.push_back({"A", {0}, {4000}, {200, 200, 200}});
    m_protocol.conditions.push_back({"B", {4000}, {8000}, {100, 100, 100}});
    std::vector<PlotEvent> events{{"A", 0, 4000, 0, kPlotEventReferenceRow}, {"B", 4000, 8000, 1000, kPlotEventReferenceRow}};
    ReferencePlotInput in = Input(4, ReferenceOfValues(std::vector<float>(10, 0.0f)));
    in.useProtocol = true;
    in.events = &events;
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(4, in.W, in.H, in.n);
    const auto lines = ItemsOf(ReferencePlotScene(in), PlotItem::Kind::Line, m_protocol.referenceFuncColor);
    ASSERT_EQ(lines.size(), 3u);  // two segments and one joint
    const int yZero = in.H - g.B - static_cast<int>(0.25 * g.plotHeight);
    const int yOne = in.H - g.B - static_cast<int>(0.75 * g.plotHeight);
    EXPECT_EQ(lines[0].y1, yZero);
    EXPECT_EQ(lines[1].y1, yOne);
    const int x4000 = g.x0 + 2 * g.step;
    EXPECT_EQ(lines[2].x1, x4000);
    EXPECT_EQ(lines[2].x2, x4000);
    EXPECT_EQ(lines[2].y1, yZero);
    EXPECT_EQ(lines[2].y2, yOne);
}

TEST_F(ReferencePlotSceneTest, Kind5DrawsTheCurrentRowOrAll)
{
    std::vector<float> a{0, 1, 0}, b{1, 0, 1};
    ReferencePlotInput in = Input(5, {});
    in.n = 3;
    in.reference = nullptr;
    in.predictors = {a.data(), b.data()};
    in.predictorNumber = 7;  // clamped to the last row
    EXPECT_EQ(CurveLines(ReferencePlotScene(in)).size(), 3u);
    in.showAll = true;
    EXPECT_EQ(CurveLines(ReferencePlotScene(in)).size(), 6u);
}

TEST(MillisecondMapping, PixelsAndVolumes)
{
    EXPECT_EQ(MillisecondsToPixels(0, 2000.0f, 10), 0);
    EXPECT_EQ(MillisecondsToPixels(4000, 2000.0f, 10), 20);
    EXPECT_EQ(MillisecondsToPixels(5000, 2000.0f, 10), 25);
    EXPECT_EQ(MillisecondsToPixels(1000, 0.0f, 10), 10000);  // a TR below 1 ms counts as 1 ms
    EXPECT_EQ(MillisecondStartToVolume(4000, 2000.0f), 3);
    EXPECT_EQ(MillisecondEndToVolume(8000, 2000.0f), 4);
}

// ---- t-test plot ----------------------------------------------------------------

TEST(TTestPlot, G1EntryDrawsALineAtTheTop)
{
    PlotProtocol protocol;
    TTestPlotInput in;
    in.W = 400;
    in.H = 200;
    in.n = 40;
    in.protocol = &protocol;
    in.g1 = {"3 - 10"};
    in.g2 = {"12 - 14"};
    const AxisGeometry g = ComputeAxisGeometry(in.W, in.n);
    const PlotScene s = TTestPlotScene(in);
    const auto lines = ItemsOf(s, PlotItem::Kind::Line, protocol.timeCourseColor);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y1, 15);
    EXPECT_EQ(lines[0].x1, g.K + 25 + 2 * g.step);
    EXPECT_EQ(lines[0].x2, g.K + 25 + 9 * g.step);
    EXPECT_EQ(lines[1].y1, in.H - 31);
    ASSERT_NE(FindText(s, "G1"), nullptr);
    EXPECT_EQ(FindText(s, "G1")->x1, g.K + 3);
}

TEST(TTestPlot, GridStartsAtTheSegmentSizeNotTheOffset)
{
    PlotProtocol protocol;
    TTestPlotInput in;
    in.W = 400;
    in.H = 200;
    in.n = 50;
    in.protocol = &protocol;
    in.segmentSize = 10;
    in.segmentOffset = 4;
    const AxisGeometry g = ComputeAxisGeometry(in.W, in.n);
    const auto grid = ItemsOf(TTestPlotScene(in), PlotItem::Kind::Line, kPlotGridColor);
    ASSERT_EQ(grid.size(), 4u);
    EXPECT_EQ(grid[0].x1, g.x0 + 10 * g.step);
    EXPECT_EQ(grid[3].x1, g.x0 + 40 * g.step);
}

TEST(TTestPlot, IntervalEntries)
{
    int a = 0, b = 0;
    EXPECT_TRUE(ParseIntervalEntry("3 - 10", a, b));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 10);
    EXPECT_FALSE(ParseIntervalEntry("", a, b));
    EXPECT_FALSE(ParseIntervalEntry("abc - def", a, b));
    EXPECT_FALSE(ParseIntervalEntry("12", a, b));
}

// ---- correlogram --------------------------------------------------------------

TEST(Correlogram, LagIsLimitedByThePoints)
{
    std::vector<float> x(100);
    for (int i = 0; i < 100; ++i)
        x[i] = std::sin(i * 0.3f) + 0.01f * i;
    CorrelogramInput in;
    in.W = 600;
    in.H = 300;
    in.n = 100;
    in.first = x.data();
    in.second = x.data();
    in.lag = 200;
    std::vector<float> values;
    const PlotScene s = CorrelogramScene(in, values);
    EXPECT_EQ(CorrelogramMaxLag(200, 100), 99);
    EXPECT_EQ(values.size(), 200u);  // 2L + 2
    EXPECT_EQ(ItemsOf(s, PlotItem::Kind::Line, kPlotCorrelogramColor).size(), 198u);  // 199 lags drawn
}

TEST(Correlogram, SelfCorrelationAtLagZeroIsDrawnOnTheLineOfOne)
{
    std::vector<float> x{1, 3, 2, 5, 4, 6, 8, 7, 9, 12};
    CorrelogramInput in;
    in.W = 300;
    in.H = 200;
    in.n = 10;
    in.first = x.data();
    in.second = x.data();
    in.lag = 3;
    std::vector<float> values;
    const PlotScene s = CorrelogramScene(in, values);
    EXPECT_NEAR(values[3], 1.0f, 1e-6f);
    const auto lines = ItemsOf(s, PlotItem::Kind::Line, kPlotCorrelogramColor);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].y2, 12);  // the end of the line to lag 0
    const PlotItem* one = FindText(s, "1.0");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->y1, 12 - 5);
    EXPECT_NE(FindText(s, "-1.0"), nullptr);
    EXPECT_NE(FindText(s, "0.0"), nullptr);
}

TEST(Correlogram, ModesPickTheSeries)
{
    std::vector<float> a{1, 2, 3, 4, 5, 6}, b{6, 1, 5, 2, 4, 3};
    const std::vector<float> ab = ComputeCorrelogram(a.data(), b.data(), 6, 2);
    CorrelogramInput in;
    in.W = 300;
    in.H = 200;
    in.n = 6;
    in.first = a.data();
    in.second = b.data();
    in.lag = 2;
    std::vector<float> values;
    in.mode = 2;
    CorrelogramScene(in, values);
    EXPECT_FLOAT_EQ(values[0], ab[0]);
    in.mode = 1;
    CorrelogramScene(in, values);
    EXPECT_NEAR(values[2], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(values[0], ComputeCorrelogram(b.data(), b.data(), 6, 2)[0]);
}

TEST(Correlogram, ValuesEqualNumpyCorrcoefPerLag)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is not installed";
    const int n = 80;
    const int L = 25;
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a[i] = std::sin(i * 0.4f) + 0.5f * noise(rng);
        b[i] = std::cos(i * 0.4f) + 0.5f * noise(rng);
    }
    const auto in = gytest::TempPath("gy_correlogram_in");
    const auto out = gytest::TempPath("gy_correlogram_out");
    std::vector<float> both = a;
    both.insert(both.end(), b.begin(), b.end());
    gytest::WriteRaw(in, both);
    static const char* const kScript = R"(
import sys, numpy as np
n, L = int(sys.argv[3]), int(sys.argv[4])
d = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
a, b = d[:n], d[n:]
r = []
for i in range(-L, L + 1):
    k = abs(i)
    x, y = (a[k:], b[:n - k]) if i >= 0 else (a[:n - k], b[k:])
    r.append(np.corrcoef(x, y)[0, 1])
np.array(r, dtype=np.float64).tofile(sys.argv[2])
)";
    ASSERT_TRUE(gytest::RunPython(kScript, {in.string(), out.string(), std::to_string(n), std::to_string(L)}));
    const std::vector<double> expected = gytest::ReadRaw<double>(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    const std::vector<float> got = ComputeCorrelogram(a.data(), b.data(), n, L);
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 2e-5) << "lag " << static_cast<int>(i) - L;
}

TEST(Correlogram, TooFewPointsDrawOnlyTheBackground)
{
    std::vector<float> values{1.0f};
    CorrelogramInput in;
    in.W = 300;
    in.H = 200;
    in.n = 0;
    in.first = in.second = values.data();
    in.lag = -5;
    std::vector<float> out;
    const PlotScene s = CorrelogramScene(in, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(s.items.size(), 1u);
}

} // namespace

// ---- nice ticks ------------------------------------------------------------------

TEST(NiceTicks, StepsOfOneTwoOrFiveTimesAPowerOfTen)
{
    struct Case {
        double lo, hi;
        int maxTicks;
        double first, step;
        int count;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0.1, 1.5, 6, 0.5, 0.5, 3, {"0.5", "1.0", "1.5"}},  // the GLM plot's range of the report
        {-0.5, 1.5, 7, -0.5, 0.5, 5, {"-0.5", "0.0", "0.5", "1.0", "1.5"}},
        {-1.5, 2.5, 6, -1.0, 1.0, 4, {"-1", "0", "1", "2"}},
        {0.0, 100.0, 6, 0.0, 20.0, 6, {"0", "20", "40", "60", "80", "100"}},
        {-0.03, 0.07, 5, -0.025, 0.025, 4, {}},
        {0.0, 1.0, 2, 0.0, 1.0, 2, {"0", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        const NiceTickSet t = NiceTicks(c.lo, c.hi, c.maxTicks);
        EXPECT_LE(t.count, c.maxTicks);
        if (c.labels.empty()) {
            // 0.025 is no nice step: 0.05 is.
            EXPECT_DOUBLE_EQ(t.step, 0.05);
            continue;
        }
        EXPECT_NEAR(t.first, c.first, 1e-12);
        EXPECT_NEAR(t.step, c.step, 1e-12);
        ASSERT_EQ(t.count, c.count);
        for (int k = 0; k < t.count; ++k)
            EXPECT_EQ(t.Label(k), c.labels[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(NiceTicks(1.0, 1.0, 5).count, 0);
    EXPECT_EQ(NiceTicks(0.0, std::nan(""), 5).count, 0);
}

// The predictor plot of the GLM dialog (kind 5) marks its value axis with
// evenly spaced values at the heights curves of those values are drawn at,
// the labels right-aligned before their ticks and centred on them.
TEST_F(ReferencePlotSceneTest, PredictorAxisHasEvenlySpacedNiceTicks)
{
    std::vector<float> row{0.1f, 0.4f, 1.0f, 0.7f, 0.2f, 0.1f};
    ReferencePlotInput in = Input(5, {});
    in.H = 160;  // the geometry's tick count: 160 x 0.0125 + 4 = 6
    in.n = static_cast<int>(row.size());
    in.reference = nullptr;
    in.predictors = {row.data()};
    struct Measures : PlotTextMetrics {
        int TextWidth(PlotFont, const std::string& t) const override { return 7 * static_cast<int>(t.size()); }
        int TextHeight(PlotFont, const std::string&) const override { return 12; }
    } measures;
    in.metrics = &measures;
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(5, in.W, in.H, in.n);
    const PlotValueRange range = PredictorValueRange(in.predictors, in.n);
    ASSERT_FLOAT_EQ(range.lo, 0.1f);
    ASSERT_FLOAT_EQ(range.hi, 1.5f);
    const PlotScene s = ReferencePlotScene(in);
    std::vector<std::pair<double, int>> labels;  // value, centre y
    for (const PlotItem& i : s.items)
        if (i.kind == PlotItem::Kind::Text && i.x1 + measures.TextWidth(PlotFont::A, i.text) <= g.x0 - g.R) {
            labels.emplace_back(std::stod(i.text), i.y1 + 6);
            EXPECT_EQ(i.x1 + measures.TextWidth(PlotFont::A, i.text), g.x0 - g.R - 3) << i.text;
        }
    ASSERT_GE(labels.size(), 3u);
    const double step = labels[1].first - labels[0].first;
    const int pitch = labels[1].second - labels[0].second;
    const double decade = std::pow(10.0, std::floor(std::log10(std::fabs(step))));
    const double mantissa = std::fabs(step) / decade;
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
        << step;
    for (std::size_t k = 1; k < labels.size(); ++k) {
        EXPECT_NEAR(labels[k].first - labels[k - 1].first, step, 1e-9) << k;
        EXPECT_NEAR(labels[k].second - labels[k - 1].second, pitch, 1) << k;
        // At the height of a curve of that value.
        const int y = in.H - g.B - static_cast<int>((labels[k].first - range.lo) / (range.hi - range.lo) * g.plotHeight);
        EXPECT_NEAR(labels[k].second, y, 1) << labels[k].first;
    }
}
