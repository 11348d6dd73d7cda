// The values of the 3D volume tools' pages without a window: the cursor
// clamps, the AC-relative coordinates, what the pages make of typed text, the
// F2 cycle, the keys handed to the 2D view and the Spatial Transf box rules.

#include "volume/tools/VolumeToolsValues.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace gy;

struct ClampCase {
    float value;
    int dim;
    float expected;
};

class CursorClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(CursorClamp, LimitsToTheVolume)
{
    const ClampCase c = GetParam();
    EXPECT_EQ(ClampCursorCoordinate(c.value, c.dim), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorClamp,
                         ::testing::Values(ClampCase{300.7f, 256, 255.0f}, ClampCase{-3.0f, 256, 0.0f},
                                           ClampCase{12.25f, 256, 12.25f}, ClampCase{255.0f, 256, 255.0f},
                                           ClampCase{254.99f, 256, 254.99f}, ClampCase{-0.01f, 256, 0.0f},
                                           // no volume: nothing but 0
                                           ClampCase{5.0f, 0, 0.0f}, ClampCase{0.5f, 1, 0.0f}));

TEST(CursorClamp, EachFieldWithItsOwnSize)
{
    CoordsPageValues p;
    p.fCursor[0] = 300.7f;
    p.fCursor[1] = 300.7f;
    p.fCursor[2] = 300.7f;
    ClampCursorFields(p, 256, 200, 100);
    EXPECT_EQ(p.fCursor[0], 255.0f);
    EXPECT_EQ(p.fCursor[1], 199.0f);
    EXPECT_EQ(p.fCursor[2], 99.0f);
}

// AC at (120, 130, 125) with the cursor at (100, 140, 110): x = 15, y = 20, z = -10.
TEST(Talairach, ACRelativeCoordinatesOfTheExample)
{
    const int ac[3] = {120, 130, 125};
    const float cursor[3] = {100, 140, 110};
    float x = 0, y = 0, z = 0;
    TalairachFromCursor(ac, cursor, &x, &y, &z);
    EXPECT_EQ(x, 15.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_EQ(z, -10.0f);
    // Talairach x = 0 puts the third coordinate at AC3.
    EXPECT_EQ(CursorOfAxis(2, ac, 0.0f), 125.0f);
    // Each axis goes there and back.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(CursorOfAxis(axis, ac, TalairachOfAxis(axis, ac, cursor[axis])), cursor[axis]);
    // 12.7 typed into "y:" shows Talairach y as AC1 - 12.7 cut toward zero.
    EXPECT_EQ(TruncatedText(TalairachOfAxis(0, ac, 12.7f)), "107");
    EXPECT_EQ(TruncatedText(TalairachOfAxis(0, ac, 130.5f)), "-10");
}

TEST(EditText, ParsingAndShowing)
{
    EXPECT_EQ(ParseFloatText("12.7"), 12.7f);
    EXPECT_EQ(ParseFloatText("12abc"), 12.0f);
    EXPECT_EQ(ParseFloatText(""), 0.0f);
    EXPECT_EQ(ParseFloatText("abc"), 0.0f);
    EXPECT_EQ(ParseFloatText("-3"), -3.0f);
    // An angle turned back to zero shows as 0, never as -0 ("Tra->Cor: -0").
    EXPECT_EQ(FloatText(-0.0f), "0");
    EXPECT_EQ(FloatText(-1.5f), "-1.5");
    // values that are not finite read as 0
    EXPECT_EQ(ParseFloatText("nan"), 0.0f);
    EXPECT_EQ(ParseFloatText("inf"), 0.0f);
    EXPECT_EQ(ParseFloatText("1e300"), 0.0f);
    EXPECT_EQ(ParseIntText("12.7"), 12);
    EXPECT_EQ(ParseIntText(" 7"), 7);
    EXPECT_EQ(ParseIntText("x"), 0);
    EXPECT_EQ(ParseIntText("99999999999"), 2147483647);
    EXPECT_EQ(TruncatedText(-10.9f), "-10");
    EXPECT_EQ(TruncatedText(15.99f), "15");
    EXPECT_EQ(RoundHalfUp(12.5f), 13);
    EXPECT_EQ(RoundHalfUp(12.49f), 12);
    EXPECT_EQ(RoundHalfUp(-2.5f), -2);
    EXPECT_EQ(FloatText(12.7f), "12.7");
    EXPECT_EQ(FloatText(256.0f), "256");
}

struct TextCase {
    const char* text;
    int expected;
};

TEST(Corrections, CoordsPageOptions)
{
    // "Cross length:" 0 (and unreadable text) becomes 1; other values pass.
    for (const TextCase c : {TextCase{"0", 1}, TextCase{"", 1}, TextCase{"x", 1}, TextCase{"12", 12},
                             TextCase{"-4", -4}})
        EXPECT_EQ(CrossLengthFromText(c.text), c.expected) << c.text;
    // "Gap size:" set to 0 stays 0 (read without limits).
    EXPECT_EQ(ParseIntText("0"), 0);
}

TEST(Corrections, ReslicingSlab)
{
    for (const TextCase c : {TextCase{"0", 1}, TextCase{"-5", 1}, TextCase{"", 1}, TextCase{"7", 7}})
        EXPECT_EQ(SlabSlicesFromText(c.text), c.expected) << c.text;
    EXPECT_EQ(SlabThicknessFromText("0"), 0.05f);
    EXPECT_EQ(SlabThicknessFromText("0.049"), 0.05f);
    EXPECT_EQ(SlabThicknessFromText("3.5"), 3.5f);
    EXPECT_EQ(SlabGapFromText("-2"), 0.0f);
    EXPECT_EQ(SlabGapFromText("1.5"), 1.5f);
}

TEST(Corrections, ShownSlice)
{
    int shown = 0;
    bool showInEdit = false;
    // 9 with 5 slices becomes 5 and the edit shows it.
    ASSERT_TRUE(ShownSliceFromText("9", 5, &shown, &showInEdit));
    EXPECT_EQ(shown, 5);
    EXPECT_TRUE(showInEdit);
    // 0 or less becomes 1; the edit is not rewritten then.
    ASSERT_TRUE(ShownSliceFromText("0", 5, &shown, &showInEdit));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(showInEdit);
    ASSERT_TRUE(ShownSliceFromText("3", 5, &shown, &showInEdit));
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(showInEdit);
    // An empty text changes nothing.
    shown = 4;
    EXPECT_FALSE(ShownSliceFromText("", 5, &shown, &showInEdit));
    EXPECT_EQ(shown, 4);
}

TEST(Corrections, SincRadius)
{
    int radius = 3;
    bool showOne = false;
    EXPECT_FALSE(SincRadiusFromText("5", false, &radius, &showOne));  // sinc off: unchanged
    EXPECT_EQ(radius, 3);
    ASSERT_TRUE(SincRadiusFromText("5", true, &radius, &showOne));
    EXPECT_EQ(radius, 5);
    EXPECT_FALSE(showOne);
    ASSERT_TRUE(SincRadiusFromText("0", true, &radius, &showOne));
    EXPECT_EQ(radius, 1);
    EXPECT_TRUE(showOne);
    EXPECT_FALSE(SincRadiusFromText("", true, &radius, &showOne));
}

TEST(Corrections, ReslicingExchangeRange)
{
    EXPECT_EQ(ReslicingExchangeError(1, 1), "");
    EXPECT_EQ(ReslicingExchangeError(300, 300), "");
    EXPECT_EQ(ReslicingExchangeError(0, 1), kReslicingRangeMessage);
    EXPECT_EQ(ReslicingExchangeError(301, 1), kReslicingRangeMessage);
    EXPECT_EQ(ReslicingExchangeError(5, 0), kReslicingRangeMessage);
    EXPECT_EQ(ReslicingExchangeError(5, 301), kReslicingRangeMessage);
}

TEST(Reslicing, InterpolationBoxesExcludeEachOther)
{
    ReslicingPageValues r;
    EXPECT_EQ(r.bTrilinear, 1);
    EXPECT_EQ(r.bSinc, 0);
    r.SetSinc(true);
    EXPECT_EQ(r.bSinc, 1);
    EXPECT_EQ(r.bTrilinear, 0);
    r.SetTrilinear(true);
    EXPECT_EQ(r.bTrilinear, 1);
    EXPECT_EQ(r.bSinc, 0);
    r.SetTrilinear(false);  // both can be off
    EXPECT_EQ(r.bTrilinear, 0);
    EXPECT_EQ(r.bSinc, 0);
    EXPECT_FALSE(r.ObliqueEditsEnabled());
    r.nSlicingMode = 1;
    EXPECT_TRUE(r.ObliqueEditsEnabled());
}

TEST(Pages, Defaults)
{
    const ReslicingPageValues r;
    EXPECT_EQ(r.nSlicingMode, 0);
    EXPECT_EQ(r.fFOVX, 256.0f);
    EXPECT_EQ(r.nSlabSlices, 1);
    EXPECT_EQ(r.nShownSlice, 1);
    EXPECT_EQ(r.fSlabThickness, 5.0f);
    EXPECT_EQ(r.fSlabGap, 1.0f);
    EXPECT_EQ(r.nSincRadius, 3);
    const SpatialTransfPageValues s;
    EXPECT_EQ(s.bSag, 1);
    EXPECT_EQ(s.bTra, 0);
    EXPECT_EQ(s.bCor, 0);
    EXPECT_EQ(s.nVTCTimePoint, 1);
    EXPECT_EQ(SegmentationPageValues().nNewValue, 240);
    EXPECT_EQ(CoordsPageValues().bApplyImmediately, 0);
}

TEST(ArrangementBand, RowsBelowTheUpperQuadrants)
{
    const BitmapBand b = ArrangementBand(2, 256, 200);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.width, 2 * 2 * 256);
    EXPECT_EQ(b.y, 2 * 256);
    EXPECT_EQ(b.height, 2 * 200);
    const BitmapBand t = ArrangementBand(1, 180, 256);
    EXPECT_EQ(t.y, 256);
    EXPECT_EQ(t.width, 360);
}

// In a new window F2 shows "Reslicing", "Spatial Transf", "Vol Rend",
// "Talairach", "Segmentation", "3D Coords", then "Reslicing" again.
TEST(F2, CyclesTheTabs)
{
    int tab = VolumeToolsValues().nF2Tab;
    EXPECT_EQ(tab, 1);
    const char* expected[] = {"Reslicing", "Spatial Transf", "Vol Rend", "Talairach",
                              "Segmentation", "3D Coords", "Reslicing"};
    for (const char* title : expected) {
        tab = NextF2Tab(tab);
        EXPECT_STREQ(VolumeToolsTabTitle(tab), title);
    }
    EXPECT_EQ(NextF2Tab(0), 1);
    EXPECT_EQ(NextF2Tab(99), 1);
}

TEST(Keys, ExactlyThoseOfTheView)
{
    const std::set<unsigned> expected = {16, 17, 33, 34, 37, 38, 39, 40, 65, 79, 82, 83,
                                         97, 107, 109, 111, 114, 115, 118, 119, 120, 122, 123};
    std::set<unsigned> forwarded;
    for (unsigned vk = 0; vk < 256; ++vk)
        if (IsKeyForwardedToView(vk))
            forwarded.insert(vk);
    EXPECT_EQ(forwarded, expected);
    // Digits, Tab, F2 and the other letters stay with the sheet.
    for (unsigned vk : {unsigned('0'), unsigned('9'), 9u, kKeyF2, unsigned('B'), 96u, 13u})
        EXPECT_FALSE(IsKeyForwardedToView(vk)) << vk;
}

TEST(SpatialTransfBoxes, MapAndReferenceBoxes)
{
    SpatialTransfPageValues s;
    s.bShow3DMap = 1;
    OnShow3DMapBox(s, false);  // no map: cleared again
    EXPECT_EQ(s.bShow3DMap, 0);

    s.bShow3DMap = 1;
    s.bOverlay3DMap = 1;
    s.bShow3DRef = 1;
    OnShow3DMapBox(s, true);
    EXPECT_EQ(s.bShow3DMap, 1);
    EXPECT_EQ(s.bOverlay3DMap, 0);
    EXPECT_EQ(s.bShow3DRef, 0);

    s.bOverlay3DMap = 1;
    OnOverlay3DMapBox(s, true);
    EXPECT_EQ(s.bOverlay3DMap, 1);
    EXPECT_EQ(s.bShow3DMap, 0);
    OnOverlay3DMapBox(s, false);
    EXPECT_EQ(s.bOverlay3DMap, 0);

    s.bShow3DRef = 1;
    s.bOverlay3DMap = 1;
    s.bShow3DMap = 1;
    OnShow3DRefBox(s, true);
    EXPECT_EQ(s.bShow3DRef, 1);
    EXPECT_EQ(s.bOverlay3DMap, 0);
    EXPECT_EQ(s.bShow3DMap, 0);
    OnShow3DRefBox(s, false);
    EXPECT_EQ(s.bShow3DRef, 0);
}

TEST(SpatialTransfBoxes, MapIntersection)
{
    struct Case {
        bool both, shift;
        int box, docBefore;
        bool accepted;
        int docAfter, boxAfter;
    };
    const Case cases[] = {
        {false, true, 1, 1, false, 1, 0},  // both byte maps needed: box cleared, mode kept
        {true, false, 1, 1, true, 0, 0},   // without Shift always off, even with the box checked
        {true, true, 1, 0, true, 1, 1},    // Shift and box checked: on
        {true, true, 0, 1, true, 1, 1},    // Shift and box clear: unchanged
        {true, true, 0, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SpatialTransfPageValues s;
        s.bMapIntersection = c.box;
        s.bShow3DMap = 1;
        int doc = c.docBefore;
        EXPECT_EQ(OnMapIntersectionBox(s, c.both, c.shift, &doc), c.accepted);
        EXPECT_EQ(doc, c.docAfter);
        EXPECT_EQ(s.bMapIntersection, c.boxAfter);
        if (c.accepted) {
            EXPECT_EQ(s.bOverlay3DMap, 1);
            EXPECT_EQ(s.bShow3DMap, 0);
        }
    }
}

TEST(SpatialTransfBoxes, OrientationIsOneChoice)
{
    SpatialTransfPageValues s;
    ChooseSliceOrientation(s, 0);  // clicking the checked SAG keeps it checked
    EXPECT_EQ(s.bSag + s.bTra + s.bCor, 1);
    EXPECT_EQ(s.bSag, 1);
    ChooseSliceOrientation(s, 2);
    EXPECT_EQ(s.bCor, 1);
    EXPECT_EQ(s.bSag, 0);
    ChooseSliceOrientation(s, 1);
    EXPECT_EQ(s.bTra, 1);
    EXPECT_EQ(s.bCor, 0);
}

}  // namespace
