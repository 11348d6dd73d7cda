// The curve plot of the 2D plot window (kind 6): the y range rules, the
// nothing-below-two-points rule, symbols, titles and labels, tick labels of
// both arrangements and where the curve points land.
#include <gtest/gtest.h>

#include "view2d/plots/CurvePlotLayout.h"
#include "view2d/plots/PlotWindowData.h"

namespace {

using namespace gy;

// Texts 7 pixels per character; font A 12, B 16, C and D 14 pixels high.
class FixedMetrics : public PlotTextMetrics {
public:
    int TextWidth(PlotFont, const std::string& text) const override { return 7 * static_cast<int>(text.size()); }
    int TextHeight(PlotFont font, const std::string&) const override
    {
        return font == PlotFont::A ? 12 : font == PlotFont::B ? 16 : 14;
    }
};

struct YRangeCase {
    int p, w;
    bool locked;
    int m;
    CurvePlotRange expected;
};

TEST(CurvePlotRange, RoundedExtremesGiveRangeAndTickCount)
{
    const YRangeCase cases[] = {
        {0, 8, false, 7, {-1, 9, 6}},     // 0.2..7.6: one more on each side, ticks at every unit
        {0, 50, true, 7, {0, 54, 7}},     // locked 0..50: hi = 0 + 6 x ceil(50 / 6)
        {-13, 25, false, 7, {-16, 26, 7}},// C remainder: -13 gives -16, not -20
        {3, 8, true, 6, {3, 8, 6}},       // locked and narrow: kept, tick per unit
        {0, 14, false, 7, {-1, 15, 9}},   // d = 16: every second unit
        {0, 16, false, 7, {-1, 17, 10}},  // d = 18 even, below 20
        {0, 17, false, 7, {-1, 18, 7}},   // d = 19 odd: the tick count stays
        {0, 0, true, 5, {0, 0, 2}},       // an empty range keeps two ticks
        {5, 2, false, 7, {0, 6, 7}},      // w < p: lo = 5 - 5, hi = 0 + 6 x ceil(2 / 6)
    };
    for (const YRangeCase& c : cases)
        EXPECT_EQ(CurvePlotYRange(c.p, c.w, c.locked, c.m), c.expected) << c.p << ".." << c.w;
}

class CurvePlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        d.m_bOverPlot = 1;
        d.m_bHorizontalArrangement = 0;
    }
    const PlotItem* FindText(const PlotScene& s, const std::string& text)
    {
        for (const PlotItem& i : s.items)
            if (i.kind == PlotItem::Kind::Text && i.text == text)
                return &i;
        return nullptr;
    }
    std::vector<PlotItem> Lines(const PlotScene& s, PlotRGB color)
    {
        std::vector<PlotItem> out;
        for (const PlotItem& i : s.items)
            if (i.kind == PlotItem::Kind::Line && i.color == color)
                out.push_back(i);
        return out;
    }

    PlotWindowData d;
    FixedMetrics metrics;
};

TEST_F(CurvePlotTest, AutomaticRangeOfTheVisibleCurvesIsWrittenBack)
{
    d.SetCurves({{0.2f, 3.0f, 7.6f}});
    const PlotScene s = CurvePlotScene(d, 400, 400, metrics);  // m = 400 x 0.0125 + 2.5 = 7
    EXPECT_TRUE(s.drawn);
    EXPECT_FLOAT_EQ(d.m_fYMin, -1.0f);
    EXPECT_FLOAT_EQ(d.m_fYMax, 9.0f);
    EXPECT_EQ(CurvePlotDataRange(d, 7).m, 6);
    // Six y labels, 9 down to -1 in steps of 2.
    for (const char* label : {"9", "7", "5", "3", "1", "-1"})
        EXPECT_NE(FindText(s, label), nullptr) << label;
}

TEST_F(CurvePlotTest, ErrorBarsWidenTheRangeAndHiddenCurvesDoNot)
{
    d.SetCurves({{2.0f, 3.0f}, {100.0f, 200.0f}}, {{1.6f, 1.0f}, {0.0f, 0.0f}});
    d.m_abShowErrorBars[0] = 1;
    d.m_abShowCurve[1] = 0;
    d.RebuildShownCurves();
    const CurvePlotRange r = CurvePlotDataRange(d, 7);  // 0.4 .. 4.0 -> p 0, w 4
    EXPECT_EQ(r.lo, -1);
    EXPECT_EQ(r.hi, 5);
}

TEST_F(CurvePlotTest, LockedRangeIsUsedOnlyWhenMinIsBelowMax)
{
    d.SetCurves({{0.2f, 7.6f}});
    d.m_bLockYRange = 1;
    d.m_fYMin = 0.0f;
    d.m_fYMax = 50.0f;
    EXPECT_EQ(CurvePlotDataRange(d, 7), (CurvePlotRange{0, 54, 7}));
    d.m_fYMin = 50.0f;
    d.m_fYMax = 0.0f;
    EXPECT_EQ(CurvePlotDataRange(d, 7), (CurvePlotRange{-1, 9, 6}));
}

TEST_F(CurvePlotTest, FewerThanTwoPointsDrawNothing)
{
    d.SetCurves({{4.0f}});
    d.m_fYMin = 1.5f;
    const PlotScene s = CurvePlotScene(d, 300, 200, metrics);
    EXPECT_FALSE(s.drawn);
    EXPECT_TRUE(s.items.empty());
    EXPECT_FLOAT_EQ(d.m_fYMin, 1.5f);  // nothing written back
}

TEST_F(CurvePlotTest, SinglePointCurveDrawsNoSymbol)
{
    d.SetCurves({{4.0f}, {1.0f, 2.0f, 3.0f}});
    d.m_abShowSymbol[0] = 1;
    PlotScene s = CurvePlotScene(d, 300, 200, metrics);
    auto ellipses = [](const PlotScene& sc) {
        return std::count_if(sc.items.begin(), sc.items.end(),
                             [](const PlotItem& i) { return i.kind == PlotItem::Kind::Ellipse; });
    };
    EXPECT_EQ(ellipses(s), 0);
    // Three points draw a circle around each: the first two at the following
    // points, the last on its own.
    d.m_abShowSymbol[1] = 1;
    s = CurvePlotScene(d, 300, 200, metrics);
    EXPECT_EQ(ellipses(s), 3);
}

TEST_F(CurvePlotTest, WideTitleStartsAtTenAndTooWideXLabelIsNotDrawn)
{
    d.SetCurves({{1.0f, 2.0f, 3.0f}});
    d.m_bShowTitle = 1;
    d.m_strTitle = std::string(60, 'T');  // 420 pixels in a 300-pixel window
    d.m_bShowXAxisLabel = 1;
    d.m_strXAxisLabel = std::string(43, 'x');  // 301 pixels
    const PlotScene s = CurvePlotScene(d, 300, 200, metrics);
    const PlotItem* title = FindText(s, d.m_strTitle);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x1, 10);
    EXPECT_EQ(title->font, PlotFont::B);
    EXPECT_EQ(FindText(s, d.m_strXAxisLabel), nullptr);

    d.m_strXAxisLabel = "Time";
    const PlotScene s2 = CurvePlotScene(d, 300, 200, metrics);
    const PlotItem* x = FindText(s2, "Time");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->y1, 200 - 14 - 3);
}

TEST_F(CurvePlotTest, YLabelIsRotatedFontD)
{
    d.SetCurves({{1.0f, 2.0f, 3.0f}});
    d.m_bShowYAxisLabel = 1;
    d.m_strYAxisLabel = "Signal";
    const PlotScene s = CurvePlotScene(d, 300, 200, metrics);
    const PlotItem* y = FindText(s, "Signal");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->font, PlotFont::D);
}

TEST_F(CurvePlotTest, HorizontalArrangementRestartsTheTickLabelsForEveryCurve)
{
    d.m_bOverPlot = 0;
    d.m_bHorizontalArrangement = 1;
    d.m_nXTickSeparation = 5;
    d.SetCurves({{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, {3, 2, 1, 0, 1, 2, 3}});
    d.m_bHorizontalLines = 0;
    const int W = 600, H = 300;
    const PlotScene s = CurvePlotScene(d, W, H, metrics);
    // X tick labels lie below the axis; each curve starts with "1" (0 - origin -1).
    int ones = 0;
    int sixes = 0;
    int lowestText = 0;
    for (const PlotItem& i : s.items)
        if (i.kind == PlotItem::Kind::Text)
            lowestText = std::max(lowestText, i.y1);
    for (const PlotItem& i : s.items)
        if (i.kind == PlotItem::Kind::Text && i.y1 == lowestText) {
            ones += i.text == "1";
            sixes += i.text == "6";
        }
    EXPECT_EQ(ones, 3);
    EXPECT_EQ(sixes, 3);
}

TEST_F(CurvePlotTest, SegmentsOfCurveZeroMoveTheLabelOrigin)
{
    d.m_nXTickSeparation = 5;
    d.SetCurves({std::vector<float>(12, 1.0f)});
    d.m_aSegments[0].nCount = 2;
    d.m_aSegments[0].anStart = {1, 6};
    d.m_aSegments[0].anEnd = {5, 12};
    d.m_bSegmentationInfo = 1;
    const PlotScene s = CurvePlotScene(d, 400, 300, metrics);
    EXPECT_NE(FindText(s, "-5"), nullptr);  // q = 0 minus the end of segment 1
    EXPECT_NE(FindText(s, "5"), nullptr);   // q = 10
    EXPECT_EQ(Lines(s, kPlotSegmentMarkColor).size(), 1u);  // the start of segment 2
}

TEST_F(CurvePlotTest, LockedRangeMapsItsEndsToTheAxisAndTheTopLine)
{
    d.SetCurves({{0.0f, 10.0f, 5.0f}});
    d.m_bLockYRange = 1;
    d.m_fYMin = 0.0f;
    d.m_fYMax = 10.0f;
    d.m_nLineColorR[0] = 250;
    d.m_nLineColorG[0] = 10;
    d.m_nLineColorB[0] = 10;
    const PlotScene s = CurvePlotScene(d, 400, 300, metrics);
    const auto axes = Lines(s, d.m_TextColor);
    ASSERT_GE(axes.size(), 2u);
    const int yAxis = axes[0].y1;  // the x axis
    const int yTop = axes[1].y1;   // the top line
    const auto curve = Lines(s, {250, 10, 10});
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[0].y1, yAxis);
    EXPECT_EQ(curve[0].y2, yTop);
    EXPECT_EQ(curve[1].y2, (yAxis + yTop + 1) / 2);
    // Points 1 and 2 lie one scale step apart.
    EXPECT_GT(curve[1].x2, curve[0].x2);
}

TEST_F(CurvePlotTest, ErrorBarsHaveCapsFromXMinus4ToXPlus3)
{
    d.SetCurves({{2.0f, 3.0f}}, {{0.5f, 0.5f}});
    d.m_abShowErrorBars[0] = 1;
    const PlotScene s = CurvePlotScene(d, 400, 300, metrics);
    const auto bars = Lines(s, {30, 200, 30});
    ASSERT_EQ(bars.size(), 6u);
    EXPECT_EQ(bars[0].x1, bars[0].x2);  // the bar
    EXPECT_EQ(bars[1].x1, bars[0].x1 - 4);
    EXPECT_EQ(bars[1].x2, bars[0].x1 + 3);
    EXPECT_GT(bars[0].y1, bars[0].y2);  // from the lower end up
}

// Tick labels placed by their measured size: in a narrow window the labels
// of a 256-bin histogram with a tick every 25 bins stand every second (or
// more) tick instead of running together, and every label lies within the
// window; a y range of five-digit values widens the left margin so that its
// labels are not cut at the window's edge.
TEST_F(CurvePlotTest, TickLabelsNeitherRunTogetherNorLeaveTheWindow)
{
    struct Case {
        const char* name;
        int W, H;
        std::vector<float> values;
        int xTicks;
    };
    std::vector<float> histogram(256);
    for (int i = 0; i < 256; ++i)
        histogram[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 200);
    std::vector<float> large(40);
    for (int i = 0; i < 40; ++i)
        large[static_cast<std::size_t>(i)] = -12100.0f + 600.0f * static_cast<float>(i);
    const Case cases[] = {
        {"histogram, 300 wide", 300, 200, histogram, 25},
        {"histogram, 600 wide", 600, 300, histogram, 25},
        {"five-digit values", 300, 200, large, 10},
        {"121 points, ticks every 20", 260, 200, std::vector<float>(121, 3.0f), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.SetCurves({c.values});
        d.m_nXTickSeparation = c.xTicks;
        const PlotScene s = CurvePlotScene(d, c.W, c.H, metrics);
        std::vector<const PlotItem*> texts;
        for (const PlotItem& i : s.items)
            if (i.kind == PlotItem::Kind::Text)
                texts.push_back(&i);
        ASSERT_GE(texts.size(), 4u);
        for (std::size_t a = 0; a < texts.size(); ++a) {
            const PlotItem& t = *texts[a];
            const int w = metrics.TextWidth(t.font, t.text), h = metrics.TextHeight(t.font, t.text);
            EXPECT_GE(t.x1, 0) << t.text;
            EXPECT_LE(t.x1 + w, c.W) << t.text;
            for (std::size_t b = a + 1; b < texts.size(); ++b) {
                const PlotItem& u = *texts[b];
                const int uw = metrics.TextWidth(u.font, u.text), uh = metrics.TextHeight(u.font, u.text);
                const bool meet = t.x1 < u.x1 + uw && u.x1 < t.x1 + w && t.y1 < u.y1 + uh && u.y1 < t.y1 + h;
                EXPECT_FALSE(meet) << "\"" << t.text << "\" and \"" << u.text << "\"";
            }
        }
    }
}

} // namespace
