// Mouse positions and edits of the plot control: the segment and the protocol
// interval under the pointer, the click rules on the reference, predictor rows
// and millisecond events, the t-test intervals of a condition, and the 24-bit
// snapshot bitmap.
#include <gtest/gtest.h>

#include <cmath>

#include "view2d/plots/PlotEditing.h"
#include "document/ReferenceCourse.h"
#include "view2d/plots/PlotLayout.h"
#include "view2d/plots/PlotSnapshot.h"

namespace {

using namespace gy;

TEST(PlotPointer, SegmentUnderThePointer)
{
    const PlotTimeAxis axis{100, 4};
    struct Case {
        int volume;  // the column the pointer is in
        int S, O;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {25, 10, 0, {21, 30}},  // the third segment
        {1, 10, 0, {1, 10}},
        {10, 10, 0, {1, 10}},
        {11, 10, 0, {11, 20}},
        {1, 10, 4, {-5, 4}},   // limited later to 1..4
        {4, 10, 4, {-5, 4}},
        {5, 10, 4, {5, 14}},
        {15, 10, 4, {15, 24}},
        {3, 0, 0, {3, 3}},     // a size of 0 counts as 1
    };
    for (const Case& c : cases) {
        const int x = axis.a + (c.volume - 1) * axis.step + 1;
        EXPECT_EQ(SegmentUnderPointer(x, axis, c.S, c.O), c.expected) << "volume " << c.volume << " O " << c.O;
    }
}

TEST(PlotPointer, VolumeIntervalIsHitOverItsWholeColumnSpan)
{
    // Why: the hover and click of kinds 2 (hover), 4, 5 and 7 hit the interval
    // whose band is drawn under the pointer: the painters draw volume v over
    // a + (v - 1) step .. a + v step - 1, so the pointer's volume is
    // (x - a) / step + 1. The plain (x - a) / step, 0-based against 1-based
    // intervals, would take x = 90 for volume 4 and hit the band one to the
    // left of the pointer.
    PlotProtocol p;
    p.conditions.push_back({"Rest", {1}, {2}, {}});
    p.conditions.push_back({"Stim", {5, 12}, {8, 14}, {}});
    const PlotTimeAxis axis{50, 10};
    struct Case {
        int x;
        int condition, interval;
    };
    const Case cases[] = {
        {89, -1, -1},   // volume 4
        {90, 1, 0},     // first pixel of volume 5
        {129, 1, 0},    // last pixel of volume 8
        {130, -1, -1},  // volume 9
        {50, 0, 0},     // volume 1
        {49, -1, -1},   // left of the axis
        {165, 1, 1},    // volume 12
    };
    for (const Case& c : cases) {
        const PlotIntervalHit hit = FindIntervalAt(p, c.x, axis);
        EXPECT_EQ(hit.condition, c.condition) << "x " << c.x;
        EXPECT_EQ(hit.interval, c.interval) << "x " << c.x;
    }
}

TEST(PlotPointer, MillisecondIntervalComparesPixels)
{
    PlotProtocol p;
    p.timeUnit = 2;
    p.TR = 2000.0f;
    p.conditions.push_back({"Stim", {2000}, {6000}, {}});
    const PlotTimeAxis axis{50, 10};  // 2000 ms -> 10 pixels, 6000 ms -> 30 pixels
    EXPECT_FALSE(FindIntervalAt(p, 59, axis).Found());
    EXPECT_TRUE(FindIntervalAt(p, 60, axis).Found());
    EXPECT_TRUE(FindIntervalAt(p, 80, axis).Found());
    EXPECT_FALSE(FindIntervalAt(p, 81, axis).Found());
    // The t-test click takes the bounds as volumes 2..3.
    EXPECT_FALSE(FindIntervalInVolumes(p, 1).Found());
    EXPECT_TRUE(FindIntervalInVolumes(p, 2).Found());
    EXPECT_TRUE(FindIntervalInVolumes(p, 3).Found());
    EXPECT_FALSE(FindIntervalInVolumes(p, 4).Found());
}

TEST(PlotPointer, TimeAxisOfEachKind)
{
    const AxisGeometry t = ComputeAxisGeometry(400, 40);
    const PlotTimeAxis a2 = PlotTimeAxisOf(2, 400, 200, 40);
    EXPECT_EQ(a2.a, t.K + 25);
    EXPECT_EQ(a2.step, t.step);
    const ReferencePlotGeometry g4 = ComputeReferencePlotGeometry(4, 400, 200, 40);
    EXPECT_EQ(PlotTimeAxisOf(4, 400, 200, 40).a, g4.free / 2 + g4.L);
    const ReferencePlotGeometry g7 = ComputeReferencePlotGeometry(7, 400, 200, 40);
    EXPECT_EQ(PlotTimeAxisOf(7, 400, 200, 40).a, g7.free / 2);
    // The t-test click lies one pixel to the right of the move position.
    EXPECT_EQ(TTestClickVolume(a2.a, a2), 0);
    EXPECT_EQ(TTestClickVolume(a2.a + 1, a2), 1);
}

class ConditionValueTest : public ::testing::Test {
protected:
    void SetUp() override { p.conditions.push_back({"Stim", {2, 6}, {3, 12}, {}}); }
    PlotProtocol p;
    std::vector<float> data = std::vector<float>(8, 0.5f);
};

TEST_F(ConditionValueTest, PlainValueOverEveryIntervalLimitedToThePoints)
{
    ApplyConditionValue(p, 0, 1.0f, false, data.data(), 8);
    EXPECT_EQ(data, (std::vector<float>{0.5f, 1, 1, 0.5f, 0.5f, 1, 1, 1}));
}

TEST_F(ConditionValueTest, ShiftWithZeroLeavesReferencePointsWithoutAValueAndPredictorPointsAt0)
{
    ReferenceCourse reference = ReferenceOfValues(data);
    ApplyConditionValue(p, 0, 0.0f, true, reference.data(), 8);
    EXPECT_FALSE(reference[1].has_value());
    EXPECT_EQ(reference[0], 0.5f);
    ApplyConditionValue(p, 0, 0.0f, true, data.data(), 8);
    EXPECT_EQ(data[1], 0.0f);
}

TEST_F(ConditionValueTest, ShiftWithOneRaisesByATenth)
{
    // A predictor's -1 is a value like any other and grows too.
    data[1] = 1.0f;
    data[2] = -1.0f;
    for (int i = 0; i < 3; ++i)
        ApplyConditionValue(p, 0, 1.0f, true, data.data(), 8);
    EXPECT_NEAR(data[1], 1.3f, 1e-6f);
    EXPECT_NEAR(data[2], -0.7f, 1e-6f);
    // A reference point without a value becomes 1, then grows.
    ReferenceCourse reference{1.0f, std::nullopt, -1.0f};
    for (int i = 0; i < 3; ++i)
        ApplyConditionValue(p, 0, 1.0f, true, reference.data(), 3);
    EXPECT_NEAR(*reference[1], 1.2f, 1e-6f);
    EXPECT_NEAR(*reference[2], -0.7f, 1e-6f);
}

TEST_F(ConditionValueTest, UnknownConditionChangesNothing)
{
    const std::vector<float> before = data;
    ApplyConditionValue(p, 3, 1.0f, false, data.data(), 8);
    ApplyConditionValue(p, -1, 1.0f, false, data.data(), 8);
    EXPECT_EQ(data, before);
}

TEST(PlotSegments, RightClickRule)
{
    // A reference: Shift grows a value by 0.1, a volume without one becomes 1.
    ReferenceCourse r{1.0f, std::nullopt, 0.0f, 0.3f};
    for (int i = 0; i < 3; ++i)
        RaisePoints(r.data(), 4, 1, 2, true);
    EXPECT_NEAR(*r[0], 1.3f, 1e-6f);
    EXPECT_NEAR(*r[1], 1.2f, 1e-6f);
    RaisePoints(r.data(), 4, 2, 9, false);
    EXPECT_EQ(r[1], 1.0f);
    EXPECT_EQ(r[3], 1.0f);
    SetPoints(r.data(), 4, -5, 2, std::nullopt);
    EXPECT_FALSE(r[0].has_value());
    EXPECT_FALSE(r[1].has_value());
    EXPECT_EQ(r[2], 1.0f);
    // A predictor: every point a value, -1 grows as any other.
    std::vector<float> d{1.0f, -1.0f, 0.0f, 0.3f};
    for (int i = 0; i < 3; ++i)
        RaisePoints(d.data(), 4, 1, 2, true);
    EXPECT_NEAR(d[0], 1.3f, 1e-6f);
    EXPECT_NEAR(d[1], -0.7f, 1e-6f);
    SetPoints(d.data(), 4, -5, 2, 0.0f);
    EXPECT_EQ(d, (std::vector<float>{0, 0, 0, 0.3f}));
}

TEST(PlotEvents, IntervalClickedTwiceKeepsOneEventWithTheSecondValue)
{
    PlotProtocol p;
    p.timeUnit = 2;
    p.conditions.push_back({"Stim", {0}, {4000}, {}});
    std::vector<PlotEvent> events;
    ApplyConditionEvents(p, 0, 0.0f, -1, events);
    ApplyConditionEvents(p, 0, 1.0f, -1, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (PlotEvent{"Stim", 0, 4000, 1000, kPlotEventReferenceRow}));
    ApplyConditionEvents(p, 0, 0.25f, 2, events);  // another row
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].nValue, 250);
    EXPECT_EQ(events[1].nRow, 2);
}

TEST(PlotPredictors, ValueAtAnOffsetIntoEveryInterval)
{
    PlotProtocol p;
    p.conditions.push_back({"Stim", {3, 8}, {5, 9}, {}});
    std::vector<float> row(9, 0.0f);
    ApplyPredictorValueInIntervals(p, 0, 2, 7.0f, row.data(), 9);
    EXPECT_EQ(row[4], 7.0f);   // volume 3 + 2 - 1
    EXPECT_EQ(std::count(row.begin(), row.end(), 7.0f), 1);  // index 9 lies beyond the row
}

TEST(PlotTTest, IntervalsOfAConditionShiftedAndLimited)
{
    PlotProtocol p;
    p.conditions.push_back({"Stim", {3, 18}, {10, 22}, {}});
    EXPECT_EQ(TTestIntervalsOfCondition(p, 0, 2, 20), (std::vector<std::pair<int, int>>{{5, 12}, {20, 20}}));
    EXPECT_EQ(TTestIntervalsOfCondition(p, 0, -5, 20), (std::vector<std::pair<int, int>>{{1, 5}, {13, 17}}));
    // Intervals shifted wholly out of the run are dropped, not listed as "25 - 20" or "1 - 0", which a
    // saved t-test file could not hold.
    p.conditions.push_back({"Late", {3, 25}, {5, 30}, {}});
    EXPECT_EQ(TTestIntervalsOfCondition(p, 1, 0, 20), (std::vector<std::pair<int, int>>{{3, 5}}));
    EXPECT_EQ(TTestIntervalsOfCondition(p, 1, -6, 20), (std::vector<std::pair<int, int>>{{19, 20}}));
    p.timeUnit = 2;
    p.TR = 2000.0f;
    p.conditions[0] = {"Stim", {4000}, {9000}, {}};
    EXPECT_EQ(TTestIntervalsOfCondition(p, 0, 0, 20), (std::vector<std::pair<int, int>>{{3, 5}}));
}

TEST(PlotSnapshotBitmap, RowsArePaddedBottomUpBlueGreenRed)
{
    const int w = 101, h = 3;
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(w * h), 0);
    rgb[0] = 0x112233;                       // top-left
    rgb[static_cast<std::size_t>(2 * w + 100)] = 0xAABBCC;  // bottom-right
    const PlotSnapshot s = MakePlotSnapshot(w, h, rgb.data(), w);
    EXPECT_EQ(s.header.biSize, 40u);
    EXPECT_EQ(s.header.biWidth, 101);
    EXPECT_EQ(s.header.biHeight, 3);
    EXPECT_EQ(s.header.biPlanes, 1);
    EXPECT_EQ(s.header.biBitCount, 24);
    EXPECT_EQ(s.header.biCompression, 0u);
    EXPECT_EQ(s.header.biSizeImage, 304u * 3);
    EXPECT_EQ(s.header.biXPelsPerMeter, 2952);
    EXPECT_EQ(s.header.biYPelsPerMeter, 2952);
    EXPECT_EQ(s.header.biClrUsed, 0u);
    ASSERT_EQ(s.pixels.size(), 912u);
    // The top row is stored last.
    EXPECT_EQ(s.pixels[2 * 304 + 0], 0x33);
    EXPECT_EQ(s.pixels[2 * 304 + 1], 0x22);
    EXPECT_EQ(s.pixels[2 * 304 + 2], 0x11);
    EXPECT_EQ(s.pixels[300], 0xCC);
    EXPECT_EQ(s.pixels[301], 0xBB);
    EXPECT_EQ(s.pixels[302], 0xAA);
    EXPECT_EQ(s.pixels[303], 0x00);  // padding
}

} // namespace
