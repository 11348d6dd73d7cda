// The 3D volume tools window on a volume document and its 2D view: the copy of
// every page value into the document, the refresh the other way after a draw,
// the first 100 ms, the corrections of the pages, the AC-relative coordinates,
// F2 and the keys handed to the view, hiding and showing, and the commands.

#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "VolumeToolsFixture.h"
#include "common/TestFonts.h"
#include "app/Registry.h"
#include "document/DocumentHooks.h"
#include "volume/VolumeRegistration.h"
#include "platform/CmdTarget.h"
#include "view2d/ViewToolHooks.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "volume/tools/3DPropertyPage1.h"
#include "volume/tools/3DPropertyPage2.h"
#include "volume/tools/VolumeToolsControls.h"

namespace {

using namespace gy;
using toolstest::ToolsFixture;

// ---- ApplyToDocument ----------------------------------------------------------------

struct ApplyRow {
    // Printed with a failed expectation, since all rows share the same two check lines.
    const char* name;
    // Changes the page values before the copy, so a row states only what differs from the common
    // start values.
    std::function<void(VolumeToolsValues&)> set;
    // Gets the page values as well as the document, because the copy writes a clamped cursor back
    // into them: after 300.7 both sides must hold 255.
    std::function<bool(const CGyroluxDoc&, const VolumeToolsValues&)> check;
};

// Every row of the table of copied page values, each with a value the
// document does not hold before, and the clamps of the cursor.
TEST(ApplyToDocument, CopiesEveryRowOfTheTable)
{
    // The cursor rows are named after the page's labels, not the document's members: index 0 is
    // "y:" and goes to m_fCursorX, index 1 is "z:" and goes to m_fCursorY, index 2 is "x:" and
    // goes to m_fCursorZ. The last row writes 0x1F3 (499), of which the document keeps 0xF3 (243).
    const ApplyRow rows[] = {
        {"cursor y: 300.7 becomes 255", [](auto& v) { v.coords.fCursor[0] = 300.7f; },
         [](auto& d, auto& v) { return d.m_fCursorX == 255.0f && v.coords.fCursor[0] == 255.0f; }},
        {"cursor z: -3 becomes 0", [](auto& v) { v.coords.fCursor[1] = -3.0f; },
         [](auto& d, auto& v) { return d.m_fCursorY == 0.0f && v.coords.fCursor[1] == 0.0f; }},
        {"cursor x: 12.25 stays", [](auto& v) { v.coords.fCursor[2] = 12.25f; },
         [](auto& d, auto&) { return d.m_fCursorZ == 12.25f; }},
        {"cursor x: 150 limited by the third size", [](auto& v) { v.coords.fCursor[2] = 150.0f; },
         [](auto& d, auto&) { return d.m_fCursorZ == 99.0f; }},
        {"arrangement", [](auto& v) { v.coords.bArrangement = 1; },
         [](auto&, auto&) { return g_bTarvixArrangement == 1; }},
        {"show cross", [](auto& v) { v.coords.bShowCross = 0; }, [](auto& d, auto&) { return d.m_bShowCross == 0; }},
        {"show slice lines", [](auto& v) { v.coords.bShowSliceLines = 0; },
         [](auto& d, auto&) { return d.m_bShowSliceLines == 0; }},
        {"reference labels", [](auto& v) { v.coords.bShowRefLabels = 0; },
         [](auto& d, auto&) { return d.m_bShowRefLabels == 0; }},
        {"cross length", [](auto& v) { v.coords.nCrossLength = 77; },
         [](auto& d, auto&) { return d.m_nCrossLength == 77; }},
        {"gap size", [](auto& v) { v.coords.nCrossGap = 5; }, [](auto& d, auto&) { return d.m_nCrossGap == 5; }},
        {"cross thickness", [](auto& v) { v.coords.nCrossThickness = 3; },
         [](auto& d, auto&) { return d.m_nCrossThickness == 3; }},
        {"line thickness", [](auto& v) { v.coords.nLineThickness = 4; },
         [](auto& d, auto&) { return d.m_nLineThickness == 4; }},
        {"slicing mode", [](auto& v) { v.reslicing.nSlicingMode = 2; },
         [](auto& d, auto&) { return d.m_nSlicingMode == 2; }},
        {"angles",
         [](auto& v) {
             // Like the other fractions kept by this table, these have an exact binary form, so
             // the checks can compare with == and need no tolerance.
             v.reslicing.fAngleTraCor = 1.5f;
             v.reslicing.fAngleTraSag = -2.5f;
             v.reslicing.fAngleSagCor = 3.5f;
         },
         [](auto& d, auto&) { return d.m_fAngleTraCor == 1.5f && d.m_fAngleTraSag == -2.5f && d.m_fAngleSagCor == 3.5f; }},
        {"fields of view",
         [](auto& v) {
             v.reslicing.fFOVX = 100.0f;
             v.reslicing.fFOVY = 200.0f;
             v.reslicing.fFOVZ = 300.0f;
         },
         [](auto& d, auto&) { return d.m_fFOVX == 100.0f && d.m_fFOVY == 200.0f && d.m_fFOVZ == 300.0f; }},
        {"slab thickness", [](auto& v) { v.reslicing.fSlabThickness = 2.5f; },
         [](auto& d, auto&) { return d.m_fSlabThickness == 2.5f; }},
        {"slab gap", [](auto& v) { v.reslicing.fSlabGap = 0.75f; }, [](auto& d, auto&) { return d.m_fSlabGap == 0.75f; }},
        {"slab slices", [](auto& v) { v.reslicing.nSlabSlices = 12; },
         [](auto& d, auto&) { return d.m_nSlabSlices == 12; }},
        {"shown slice", [](auto& v) { v.reslicing.nShownSlice = 7; },
         [](auto& d, auto&) { return d.m_nSlabShownSlice == 7; }},
        {"trilinear", [](auto& v) { v.reslicing.bTrilinear = 0; },
         [](auto& d, auto&) { return d.m_bTrilinearInterpolation == 0; }},
        {"sinc", [](auto& v) { v.reslicing.bSinc = 1; }, [](auto& d, auto&) { return d.m_bSincInterpolation == 1; }},
        {"sinc radius", [](auto& v) { v.reslicing.nSincRadius = 5; },
         [](auto& d, auto&) { return d.m_nSincRadius == 5; }},
        {"average slice thickness", [](auto& v) { v.reslicing.bAverageSlab = 1; },
         [](auto& d, auto&) { return d.m_bAverageSlabThickness == 1; }},
        {"show FMR slice", [](auto& v) { v.reslicing.bShowFMRSlice = 1; },
         [](auto& d, auto&) { return d.m_bShowFMRSlice == 1; }},
        {"full grid", [](auto& v) { v.talairach.bShowFullTalGrid = 1; },
         [](auto& d, auto&) { return d.m_bShowFullTalGrid == 1; }},
        {"partial grid", [](auto& v) { v.talairach.bShowPartialTalGrid = 1; },
         [](auto& d, auto&) { return d.m_bShowPartialTalGrid == 1; }},
        {"look-at point",
         [](auto& v) {
             v.volRend.nLookAtX = 10;
             v.volRend.nLookAtY = 20;
             v.volRend.nLookAtZ = 30;
         },
         [](auto& d, auto&) { return d.m_nLookAtX == 10 && d.m_nLookAtY == 20 && d.m_nLookAtZ == 30; }},
        {"extra rotation", [](auto& v) { v.volRend.fRenderRotation = 12.5f; },
         [](auto& d, auto&) { return d.m_fRenderRotation == 12.5f; }},
        {"smooth gradients", [](auto& v) { v.volRend.bSmoothGradients = 0; },
         [](auto& d, auto&) { return d.m_bSmoothGradients == 0; }},
        {"show 3D map", [](auto& v) { v.spatialTransf.bShow3DMap = 1; },
         [](auto& d, auto&) { return d.m_bShow3DMap == 1; }},
        {"overlay 3D map", [](auto& v) { v.spatialTransf.bOverlay3DMap = 1; },
         [](auto& d, auto&) { return d.m_bOverlay3DMap == 1; }},
        {"map intersection", [](auto& v) { v.spatialTransf.bMapIntersection = 1; },
         [](auto& d, auto&) { return d.m_bMapIntersection == 1; }},
        {"show 3D ref", [](auto& v) { v.spatialTransf.bShow3DRef = 1; },
         [](auto& d, auto&) { return d.m_bShow3DRef == 1; }},
        {"SAG, TRA, COR",
         [](auto& v) {
             v.spatialTransf.bSag = 0;
             v.spatialTransf.bTra = 1;
             v.spatialTransf.bCor = 1;
         },
         [](auto& d, auto&) { return d.m_bShowSag == 0 && d.m_bShowTra == 1 && d.m_bShowCor == 1; }},
        {"new value, its low byte", [](auto& v) { v.segmentation.nNewValue = 0x1F3; },
         [](auto& d, auto&) { return d.m_nDrawValue == 0xF3; }},
    };
    // Each row gets its own document and its own values, so no row can pass on what an earlier one
    // left behind.
    for (const ApplyRow& row : rows) {
        // The arrangement is a global and not a member of the document, so a new document does not
        // reset it. It is cleared before each row and once more after the loop for the tests that
        // follow.
        g_bTarvixArrangement = 0;
        CGyroluxDoc doc;
        // The document is a local variable here and must not be deleted by its own closing code.
        doc.m_bAutoDelete = false;
        doc.m_strDataType = ".vmr";
        // Three different sizes show which one limits which coordinate. The highest index is size
        // - 1, so 300.7 in the first coordinate ends at 255 and 150 in the third at 99; a mixed-up
        // size would give another number.
        doc.m_nDimX = 256;
        doc.m_nDimY = 200;
        doc.m_nDimZ = 100;
        VolumeToolsValues values;
        // A start inside the volume on every axis, so the clamps act only in the rows that set the
        // cursor themselves.
        values.coords.fCursor[0] = 1.0f;
        values.coords.fCursor[1] = 2.0f;
        values.coords.fCursor[2] = 3.0f;
        row.set(values);
        // The last argument leaves out the repaint. That makes the plain copy testable without a
        // view, and it is why the refresh flag must still be 1 afterwards.
        ApplyVolumeToolsToDocument(values, doc, false);
        EXPECT_TRUE(row.check(doc, values)) << row.name;
        EXPECT_EQ(doc.m_bRefreshToolsOnDraw, 1) << row.name;  // only a repaint clears it
    }
    g_bTarvixArrangement = 0;
}

// Follows one typed value round the loop: edit, page values, document, draw. The apply clears
// m_bRefreshToolsOnDraw before its own draw, so that draw skips the refresh of the pages and sets
// the flag to 1 again for the next one. Without this the user's "12.7" would turn into "13" while
// it is being typed.
TEST_F(ToolsFixture, ApplyWithRepaintRendersWithoutEchoingIntoThePages)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    // Typing has no effect until the start delay is over, so a test that expects a typed value in
    // the document has to wait here first.
    ASSERT_TRUE(WaitUntilApplying());
    // Only a rise of this counter is checked, not by how much, so the test does not depend on how
    // many renders one change causes.
    const int renders = view->volumeRenders;
    // 12.7 typed into "y:" reaches the document; the draw it causes leaves the edit alone.
    Type(CoordsPageId::kCursorFirst, QStringLiteral("12.7"));
    EXPECT_EQ(doc->m_fCursorX, 12.7f);
    EXPECT_GT(view->volumeRenders, renders);
    EXPECT_EQ(Control(CoordsPageId::kCursorFirst)->text(), QStringLiteral("12.7"));
    EXPECT_EQ(doc->m_bRefreshToolsOnDraw, 1);  // every draw sets it again
    // A draw of the view's own shows the cursor rounded (halves up).
    view->RenderAndDraw();
    EXPECT_EQ(Control(CoordsPageId::kCursorFirst)->text(), QStringLiteral("13"));
    // Only the text is rounded. The page value stays at 12.7, otherwise the next apply of any
    // other control would move the cursor to 13.
    EXPECT_EQ(sheet->m_values.coords.fCursor[0], 12.7f);
}

// The refresh from the document to the pages, with no typing involved. Halves go up, towards plus
// infinity: 20.5 shows as 21, but -3.5 shows as -3 and not as -4, which rounding away from zero
// would give.
TEST_F(ToolsFixture, ViewDrawShowsCursorAndAnglesRounded)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    doc->m_fCursorX = 33.6f;
    doc->m_fCursorY = 20.5f;
    doc->m_fCursorZ = 10.2f;
    doc->m_fAngleTraCor = 10.4f;
    doc->m_fAngleTraSag = -3.5f;
    doc->m_fAngleSagCor = 0.6f;
    view->RenderAndDraw();
    EXPECT_EQ(Control(CoordsPageId::kCursorFirst)->text(), QStringLiteral("34"));
    EXPECT_EQ(Control(CoordsPageId::kCursorSecond)->text(), QStringLiteral("21"));
    EXPECT_EQ(Control(CoordsPageId::kCursorThird)->text(), QStringLiteral("10"));
    EXPECT_EQ(Control(ReslicingPageId::kAngleTraCor)->text(), QStringLiteral("10"));
    EXPECT_EQ(Control(ReslicingPageId::kAngleTraSag)->text(), QStringLiteral("-3"));
    EXPECT_EQ(Control(ReslicingPageId::kAngleSagCor)->text(), QStringLiteral("1"));
    // The page values take the unrounded numbers, so a later apply gives the document back exactly
    // what it held.
    EXPECT_EQ(sheet->m_values.coords.fCursor[1], 20.5f);
    EXPECT_EQ(sheet->m_values.reslicing.fAngleTraSag, -3.5f);
    // The up-down control follows the number shown in the edit, 34, and not the 33.6 of the
    // document.
    EXPECT_EQ(sheet->m_Page1->m_pCursorUpDown[0]->Pos(), 34);
    // Without landmarks the Talairach edits stay disabled.
    EXPECT_FALSE(Control(CoordsPageId::kTalX)->isEnabled());
}

// Within the first 100 ms typing into the coordinate edits changes nothing.
TEST_F(ToolsFixture, FirstHundredMillisecondsAreInert)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    // Makes sure that the delay is still running. If it were over, the typing below would be
    // applied and the test would fail for the wrong reason, so it stops here.
    ASSERT_EQ(sheet->m_values.coords.bApplyImmediately, 0);
    // The start position is read and not assumed, since the test is about no change and not about
    // a certain value.
    const float before = doc->m_fCursorX;
    Type(CoordsPageId::kCursorFirst, QStringLiteral("7"));
    EXPECT_EQ(doc->m_fCursorX, before);
    // The end of the delay also ticks the "apply immediately" box, so what the user sees agrees
    // with how the edits now behave.
    ASSERT_TRUE(WaitUntilApplying());
    EXPECT_TRUE(Control<QCheckBox>(CoordsPageId::kApplyImmediately)->isChecked());
    Type(CoordsPageId::kCursorFirst, QStringLiteral("8"));
    EXPECT_EQ(doc->m_fCursorX, 8.0f);
}

// "&Surf module" is enabled when the page starts and asks for the document's
// surface window through the 2D view's hook.
TEST_F(ToolsFixture, SurfModuleButtonSwitchesToTheSurfaceWindow)
{
    // There is no wait for the start delay in this test: the button has to work as soon as the
    // window is open.
    MakeDocument(40, 32, 24);
    OpenTools();
    QPushButton* button = Control<QPushButton>(CoordsPageId::kSurfModule);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    CGyroluxDoc* asked = nullptr;
    // The hook holds a lambda that refers to a local variable, so it has to be reset before the
    // test returns; a later call would write to a dead stack frame.
    g_hookSwitchToSurfaceWindow.Set([&](CGyroluxDoc& d) { asked = &d; });
    button->click();
    g_hookSwitchToSurfaceWindow.Reset();
    // Comparing the address shows that the hook gets the document of this window and not just any
    // document.
    EXPECT_EQ(asked, doc);
}

// AC at (120, 130, 125), cursor at (100, 140, 110): Talairach 15, 20, -10;
// Talairach x = 0 moves the third coordinate and the "x:" edit to 125.
TEST_F(ToolsFixture, ACRelativeCoordinatesOfTheExample)
{
    // All sizes are 160, so that the landmark and both cursor positions lie inside the volume and
    // no clamp changes the arithmetic.
    MakeDocument(160, 160, 160);
    // Row 0 of the landmarks is the AC, stored in the same order as the cursor members. Each
    // Talairach value is AC minus cursor: x = 125 - 110 = 15 from the third member, y = 120 - 100
    // = 20 from the first, z = 130 - 140 = -10 from the second.
    doc->m_aLandmarks[0][0] = 120;
    doc->m_aLandmarks[0][1] = 130;
    doc->m_aLandmarks[0][2] = 125;
    doc->m_bTalLandmarksSet = 1;
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    doc->m_fCursorX = 100;
    doc->m_fCursorY = 140;
    doc->m_fCursorZ = 110;
    // The members were set directly, so nothing has told the pages yet. This draw brings the
    // cursor and the flag for the landmarks into the edits.
    view->RenderAndDraw();
    EXPECT_EQ(Control(CoordsPageId::kTalX)->text(), QStringLiteral("15"));
    EXPECT_EQ(Control(CoordsPageId::kTalY)->text(), QStringLiteral("20"));
    EXPECT_EQ(Control(CoordsPageId::kTalZ)->text(), QStringLiteral("-10"));
    EXPECT_TRUE(Control(CoordsPageId::kTalX)->isEnabled());

    // The way back solves the same equation: third coordinate = 125 - 0 = 125. The other two
    // coordinates and their edits must stay as they are.
    Type(CoordsPageId::kTalX, QStringLiteral("0"));
    EXPECT_EQ(doc->m_fCursorZ, 125.0f);
    EXPECT_EQ(Control(CoordsPageId::kCursorThird)->text(), QStringLiteral("125"));
    EXPECT_EQ(doc->m_fCursorX, 100.0f);
    EXPECT_EQ(doc->m_fCursorY, 140.0f);
    EXPECT_EQ(Control(CoordsPageId::kCursorFirst)->text(), QStringLiteral("100"));

    // 12.7 into "y:": the document gets 12.7, Talairach y shows 120 - 12.7 cut: 107.
    Type(CoordsPageId::kCursorFirst, QStringLiteral("12.7"));
    EXPECT_EQ(doc->m_fCursorX, 12.7f);
    EXPECT_EQ(Control(CoordsPageId::kTalY)->text(), QStringLiteral("107"));
}

// Each page corrects bad input before it reaches the document. The steps build on each other, so
// their order matters: the slab count limits the shown slice, and the sinc and slicing states
// carry over from one block to the next.
TEST_F(ToolsFixture, PageCorrections)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    // The cross length has a lower limit of 1, while the gap below may really be 0.
    Type(CoordsPageId::kCrossLength, QStringLiteral("0"));
    EXPECT_EQ(doc->m_nCrossLength, 1);
    Type(CoordsPageId::kGapSize, QStringLiteral("0"));
    EXPECT_EQ(doc->m_nCrossGap, 0);

    Type(ReslicingPageId::kSlabSlices, QStringLiteral("5"));
    EXPECT_EQ(doc->m_nSlabSlices, 5);
    // The shown slice cannot exceed the slab count typed just before: 9 with 5 slices becomes 5,
    // in the edit as well as in the document.
    Type(ReslicingPageId::kShownSlice, QStringLiteral("9"));
    EXPECT_EQ(doc->m_nSlabShownSlice, 5);
    EXPECT_EQ(Control(ReslicingPageId::kShownSlice)->text(), QStringLiteral("5"));
    // A thickness of 0 is raised to 0.05, so a slab never has zero thickness; the gap is only kept
    // from going below 0.
    Type(ReslicingPageId::kSlabThickness, QStringLiteral("0"));
    EXPECT_EQ(doc->m_fSlabThickness, 0.05f);
    Type(ReslicingPageId::kSlabGap, QStringLiteral("-2"));
    EXPECT_EQ(doc->m_fSlabGap, 0.0f);

    // Sinc and trilinear exclude each other; both can be off.
    auto* trilinear = Control<QCheckBox>(ReslicingPageId::kTrilinear);
    auto* sinc = Control<QCheckBox>(ReslicingPageId::kSinc);
    // The clicks below toggle, so their meaning depends on this start state: trilinear on and sinc
    // off.
    ASSERT_TRUE(trilinear->isChecked());
    sinc->click();
    EXPECT_TRUE(sinc->isChecked());
    EXPECT_FALSE(trilinear->isChecked());
    EXPECT_EQ(doc->m_bSincInterpolation, 1);
    EXPECT_EQ(doc->m_bTrilinearInterpolation, 0);
    Type(ReslicingPageId::kSincRadius, QStringLiteral("0"));
    EXPECT_EQ(doc->m_nSincRadius, 1);
    EXPECT_EQ(Control(ReslicingPageId::kSincRadius)->text(), QStringLiteral("1"));
    // From sinc on and trilinear off, the first click turns trilinear on and sinc off. The second
    // turns trilinear off again, and sinc must not come back in its place.
    trilinear->click();
    EXPECT_FALSE(sinc->isChecked());
    trilinear->click();
    EXPECT_FALSE(trilinear->isChecked());
    EXPECT_FALSE(sinc->isChecked());

    // The oblique edits are usable only in an oblique mode and keep their values.
    QLineEdit* angle = Control(ReslicingPageId::kAngleTraCor);
    EXPECT_FALSE(angle->isEnabled());
    // The radio button switches the mode to 1 and enables the angle edits in the same step, so the
    // angle can be typed right after it.
    Control<QRadioButton>(ReslicingPageId::kOblique2D)->click();
    EXPECT_EQ(doc->m_nSlicingMode, 1);
    EXPECT_TRUE(angle->isEnabled());
    Type(ReslicingPageId::kAngleTraCor, QStringLiteral("12.5"));
    EXPECT_EQ(doc->m_fAngleTraCor, 12.5f);
    // Going back to orthogonal only disables the edit. The angle stays in the edit and in the
    // document, so it is there again when the user returns to an oblique mode.
    Control<QRadioButton>(ReslicingPageId::kOrthogonal)->click();
    EXPECT_EQ(doc->m_nSlicingMode, 0);
    EXPECT_FALSE(angle->isEnabled());
    EXPECT_EQ(angle->text(), QStringLiteral("12.5"));
    EXPECT_EQ(doc->m_fAngleTraCor, 12.5f);

    // Reading the page refuses a slab outside 1 .. 300.
    MessageRecorder messages;
    // 301 is the first value above the upper limit. UpdateData(true) reads the controls into the
    // page values; here it has to return false and report the range, and the recorder catches that
    // message for the check.
    Control(ReslicingPageId::kSlabSlices)->setText(QStringLiteral("301"));
    EXPECT_FALSE(sheet->m_Page2->UpdateData(true));
    EXPECT_TRUE(messages.Has(kReslicingRangeMessage));
}

// The box acts on the global and not on the document. The second click leaves the global at 0, so
// the next test starts from a known state.
TEST_F(ToolsFixture, ArrangementBoxSetsTheProgramsArrangement)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    auto* box = Control<QCheckBox>(CoordsPageId::kArrangement);
    box->click();
    EXPECT_EQ(g_bTarvixArrangement, 1);
    box->click();
    EXPECT_EQ(g_bTarvixArrangement, 0);
}

TEST_F(ToolsFixture, OpenedBesideTheViewWithItsCaption)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    QWidget* frame = doc->m_p3DToolsFrame;
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("3D Volume Tools - head.vmr"));
    // The tab order and the pages' dialog ids.
    const char* titles[6] = {"3D Coords", "Reslicing", "Spatial Transf", "Vol Rend", "Talairach", "Segmentation"};
    // The dialog ids do not rise with the tab order: Spatial Transf is third with 107, Talairach
    // fifth with 105.
    const char* ids[6] = {"103", "104", "107", "106", "105", "154"};
    // Tabs are counted from 1 by PageOfTab and ActiveTab but from 0 by Qt's tabText, hence the t -
    // 1.
    for (int t = 1; t <= 6; ++t) {
        EXPECT_EQ(sheet->tabText(t - 1), QString::fromLatin1(titles[t - 1]));
        EXPECT_EQ(sheet->PageOfTab(t)->objectName(), QString::fromLatin1(ids[t - 1]));
    }
    // Filling activated Spatial Transf and Reslicing, and shows 3D Coords.
    EXPECT_EQ(sheet->ActiveTab(), 1);
    // A page is initialised when it is first activated, so after opening only the pages that the
    // filling went through are ready; Vol Rend is not yet.
    EXPECT_TRUE(sheet->PageOfTab(kTabSpatialTransf)->IsInitialised());
    EXPECT_TRUE(sheet->PageOfTab(kTabReslicing)->IsInitialised());
    EXPECT_FALSE(sheet->PageOfTab(kTabVolRend)->IsInitialised());
    // The Vol Rend page centres its look-at point when it is first shown.
    EXPECT_EQ(sheet->m_values.volRend.nLookAtX, 0);
    // The first activation sets the centre from the sizes: 40 / 2 = 20 for x and 24 / 2 = 12 for
    // z. Before it the look-at point is still 0.
    sheet->ActivateTab(kTabVolRend);
    EXPECT_EQ(sheet->m_values.volRend.nLookAtX, 20);
    EXPECT_EQ(sheet->m_values.volRend.nLookAtZ, 12);
}

// All six tabs stand in the strip of the window as it opens, whatever the
// font, its size and the style: no scroll arrows, no elided title, and the
// last tab ("Segmentation") inside the strip.
TEST_F(ToolsFixture, AllSixTabsShowAtEveryFontAndStyle)
{
    // Font and style belong to the whole application, so they are kept here and put back at the
    // end; other tests would otherwise run with the last setting of the loop.
    const QFont appFont = QApplication::font();
    const QString appStyle = QApplication::style()->name();
    const QString family = gytest::TestSansFamily();
    ASSERT_FALSE(family.isEmpty());
    struct Setting {
        const char* style;
        int pointSize;
    };
    const Setting settings[] = {{"Fusion", 8}, {"Fusion", 10}, {"Fusion", 13}, {"Fusion", 16},
                                {"Windows", 9}, {"Windows", 14}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(std::string(s.style) + " " + std::to_string(s.pointSize) + " pt");
        QFont font(family);
        font.setPointSize(s.pointSize);
        QApplication::setFont(font);
        QApplication::setStyle(QString::fromLatin1(s.style));
        // The window is built anew for each setting, after font and style are in place, since the
        // test is about the strip as it first opens and not about a later font change.
        MakeDocument(40, 32, 24);
        OpenTools();
        QWidget* frame = doc->m_p3DToolsFrame;
        // Sizes the frame to its contents and lets the pending layout events run; tab rectangles
        // read before that could be those of an earlier layout.
        frame->adjustSize();
        QApplication::processEvents();
        QTabBar* bar = sheet->tabBar();
        ASSERT_EQ(bar->count(), 6);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect r = bar->tabRect(i);
            EXPECT_GE(r.left(), 0) << i;
            // QRect::right() is left + width - 1, so the last usable column of the strip is
            // width() - 1.
            EXPECT_LE(r.right(), bar->width() - 1) << i;
            // The whole title fits its tab.
            EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->tabText(i)), r.width()) << i;
        }
        EXPECT_LE(bar->tabRect(5).right(), sheet->width() - 1);
        // QTabBar builds its scroll arrows as tool buttons and shows them when the tabs do not
        // fit, so a visible one means that the strip is too narrow.
        for (QToolButton* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible());
        // The window cannot be made narrower than its tabs.
        EXPECT_GE(frame->minimumSizeHint().width(), bar->tabRect(5).right() + 1);
        // Ends this round's window and document before the next MakeDocument. gtest calls TearDown
        // once more after the test body, and doc and view are null by then.
        TearDown();
        doc = nullptr;
        view = nullptr;
    }
    QApplication::setFont(appFont);
    QApplication::setStyle(appStyle);
}

// ---- keys ----------------------------------------------------------------------------

TEST_F(ToolsFixture, F2CyclesTheTabsFromTheSheetAndFromTheView)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    // The sheet counts its own F2 presses from tab 1: five presses lead to tab 6, the sixth wraps
    // to 1, the seventh gives 2.
    const int expected[] = {2, 3, 4, 5, 6, 1, 2};
    QLineEdit* edit = Control(CoordsPageId::kCursorFirst);
    for (int i = 0; i < 7; ++i) {
        if (i == 3)
            sheet->setCurrentIndex(0);  // a tab chosen with the mouse does not move the counter
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        // Even rounds send the key to an edit and odd rounds to the sheet itself, since F2 has to
        // work wherever the focus is within the window.
        QApplication::sendEvent(i % 2 ? static_cast<QWidget*>(sheet) : edit, &f2);
        EXPECT_EQ(sheet->ActiveTab(), expected[i]) << i;
    }
    // The view passes its own F2 to the sheet.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    // The loop left the counter at 2, so this press leads to tab 3. The test waits for the change
    // and does not expect it at once, and the view must not also record F2 as a key of its own.
    QApplication::sendEvent(view, &f2);
    ASSERT_TRUE(gytest::WaitFor([&] { return sheet->ActiveTab() == 3; }));
    EXPECT_TRUE(view->keys.empty());
}

TEST_F(ToolsFixture, TheViewsKeysGoToTheViewAndNoOthers)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    QLineEdit* edit = Control(CoordsPageId::kCrossLength);
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        // The forwarded numbers are Windows virtual-key codes, for example 65 for the A key with
        // or without Shift.
        unsigned forwardedAs;  // 0: stays with the sheet
    };
    // The keypad modifier decides for keys that exist twice: 1 and + from the keypad go to the
    // view as 97 and 107, while the same characters from the main keys stay with the edit, where
    // they may be part of a number.
    const Key keys[] = {
        {Qt::Key_PageUp, Qt::NoModifier, "", 33},   {Qt::Key_PageDown, Qt::NoModifier, "", 34},
        {Qt::Key_Left, Qt::NoModifier, "", 37},     {Qt::Key_Down, Qt::NoModifier, "", 40},
        {Qt::Key_A, Qt::NoModifier, "a", 65},       {Qt::Key_S, Qt::ShiftModifier, "S", 83},
        {Qt::Key_1, Qt::KeypadModifier, "1", 97},   {Qt::Key_Plus, Qt::KeypadModifier, "+", 107},
        {Qt::Key_Slash, Qt::KeypadModifier, "/", 111}, {Qt::Key_F3, Qt::NoModifier, "", 114},
        {Qt::Key_F12, Qt::NoModifier, "", 123},     {Qt::Key_Shift, Qt::NoModifier, "", 16},
        {Qt::Key_Control, Qt::NoModifier, "", 17},  {Qt::Key_1, Qt::NoModifier, "1", 0},
        {Qt::Key_9, Qt::NoModifier, "9", 0},        {Qt::Key_Tab, Qt::NoModifier, "\t", 0},
        {Qt::Key_B, Qt::NoModifier, "b", 0},        {Qt::Key_F5, Qt::NoModifier, "", 0},
        {Qt::Key_Plus, Qt::NoModifier, "+", 0},
    };
    for (const Key& k : keys) {
        view->keys.clear();
        edit->setFocus();
        // Puts the text back for each key, so that a forwarded character that was also typed would
        // show as a changed "5".
        edit->setText(QStringLiteral("5"));
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QString::fromLatin1(k.text));
        QApplication::sendEvent(edit, &press);
        // Lets a key that was posted to the view, rather than sent, arrive before the recorded
        // keys are looked at.
        QApplication::processEvents();
        if (k.forwardedAs) {
            // Exactly one entry: a key handed on twice would act twice in the view. The check is
            // fatal because the next line reads element 0.
            ASSERT_EQ(view->keys.size(), 1u) << k.key;
            EXPECT_EQ(view->keys[0], k.forwardedAs);
            EXPECT_EQ(edit->text(), QStringLiteral("5")) << k.key;  // not typed into the edit
        } else {
            EXPECT_TRUE(view->keys.empty()) << k.key;
        }
    }
    // A digit reaches the edit.
    edit->setText(QString());
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(edit, &digit);
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
}

// ---- hiding, showing and the commands --------------------------------------------------

TEST_F(ToolsFixture, ClosingHidesAndReopeningKeepsTheValues)
{
    MakeDocument(40, 32, 24);
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    // A QPointer becomes null when its widget is destroyed, which tells a hidden window from a
    // deleted one in the checks below.
    QPointer<QWidget> frame = doc->m_p3DToolsFrame.data();
    Type(CoordsPageId::kCrossLength, QStringLiteral("33"));
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(sheet, &f2);
    ASSERT_EQ(sheet->ActiveTab(), 2);

    // The tool-bar toggle hides, the system close hides, "&Quit" hides.
    OnToggle3DTools(*doc);
    EXPECT_FALSE(VolumeToolsVisible(*doc));
    ASSERT_FALSE(frame.isNull());
    OnToggle3DTools(*doc);
    EXPECT_TRUE(VolumeToolsVisible(*doc));
    EXPECT_EQ(doc->m_p3DToolsFrame.data(), frame.data());
    // close() stands for the close button of the window system. The frame must survive it, as the
    // document still points to it.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    ASSERT_FALSE(frame.isNull());
    OnOptions3DVolumeTools(*doc);
    EXPECT_TRUE(frame->isVisible());
    Control<QPushButton>(CoordsPageId::kQuit)->click();
    EXPECT_FALSE(frame->isVisible());
    Show3DVolumeTools(*doc);
    EXPECT_TRUE(frame->isVisible());

    // Same window, same values, not filled again.
    EXPECT_EQ(VolumeToolsSheet(*doc), sheet);
    EXPECT_EQ(Control(CoordsPageId::kCrossLength)->text(), QStringLiteral("33"));
    EXPECT_EQ(sheet->m_values.coords.nCrossLength, 33);
    // The counter stood at 2 before the window was hidden. A sheet that had been filled again
    // would start from 1 and show tab 2 here.
    sheet->HandleKey(&f2);
    EXPECT_EQ(sheet->ActiveTab(), 3);  // the F2 counter went on

    Hide3DVolumeTools(*doc);
    EXPECT_FALSE(frame->isVisible());
    // The window goes with the document.
    delete doc;
    // The pointer is dangling after the delete, so it is cleared before the fixture cleans up.
    doc = nullptr;
    EXPECT_TRUE(frame.isNull());
}

TEST_F(ToolsFixture, SliceMapsOfAVolumeSwitchTheOpenToolsToOblique2D)
{
    // Why: slice maps loaded into a volume with reference slices ask the open
    // volume tools for "Oblique 2D" reslicing through a hook that nothing
    // filled outside tests, so the tools stayed "Orthogonal". The hook the
    // volume subsystem registers sets the mode on the Reslicing page and
    // leaves the page the user had open.
    RegisterVolume();
    MakeDocument(40, 32, 24);
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    // Puts the user on 3D Coords, so the last check can tell whether the hook pulled the Reslicing
    // page to the front.
    sheet->ActivateTab(1);
    ASSERT_EQ(sheet->m_values.reslicing.nSlicingMode, 0);
    g_hookSelectOblique2DSlicing(*doc);
    EXPECT_EQ(sheet->m_values.reslicing.nSlicingMode, 1);
    QRadioButton* oblique = Control<QRadioButton>(ReslicingPageId::kOblique2D);
    ASSERT_NE(oblique, nullptr);
    // The radio button has to follow the value: if only the value changed, the next read of the
    // page would bring "Orthogonal" back.
    EXPECT_TRUE(oblique->isChecked());
    EXPECT_EQ(sheet->ActiveTab(), 1);
}

TEST_F(ToolsFixture, CommandsAndTheirUpdateHandlers)
{
    MakeDocument(40, 32, 24);
    CRegistry& r = GyRegistry();
    // Each query uses a new CCmdUI, so an enabled or checked state can only come from the handler
    // just called.
    CCmdUI open(ID_OPTIONS_3D_VOLUME_TOOLS);
    ASSERT_TRUE(r.UpdateDocumentCommand(*doc, open));
    EXPECT_TRUE(open.m_bEnabled);
    // The window is not opened through the fixture here, so the command itself has to create and
    // show it.
    ASSERT_TRUE(r.ExecuteDocumentCommand(*doc, ID_OPTIONS_3D_VOLUME_TOOLS));
    EXPECT_TRUE(VolumeToolsVisible(*doc));
    CCmdUI again(ID_OPTIONS_3D_VOLUME_TOOLS);
    r.UpdateDocumentCommand(*doc, again);
    EXPECT_FALSE(again.m_bEnabled);  // only while the window is not visible

    CCmdUI toggle(ID_TOOL_SHOW_3D_TOOLS);
    r.UpdateDocumentCommand(*doc, toggle);
    EXPECT_TRUE(toggle.m_bEnabled);
    // The check state is optional. The fallback of -1 keeps "the handler never set it" apart from
    // a real 0, which the same check after hiding expects.
    EXPECT_EQ(toggle.m_nCheck.value_or(-1), 1);
    ASSERT_TRUE(r.ExecuteDocumentCommand(*doc, ID_TOOL_SHOW_3D_TOOLS));
    EXPECT_FALSE(VolumeToolsVisible(*doc));
    CCmdUI toggled(ID_TOOL_SHOW_3D_TOOLS);
    r.UpdateDocumentCommand(*doc, toggled);
    EXPECT_EQ(toggled.m_nCheck.value_or(-1), 0);

    // Other kinds: disabled, and nothing opens.
    CGyroluxDoc fmr;
    // As in the table test, this document is a local variable and must not delete itself.
    fmr.m_bAutoDelete = false;
    fmr.m_strDataType = ".fmr";
    CCmdUI forFmr(ID_OPTIONS_3D_VOLUME_TOOLS);
    r.UpdateDocumentCommand(fmr, forFmr);
    EXPECT_FALSE(forFmr.m_bEnabled);
    CCmdUI toggleFmr(ID_TOOL_SHOW_3D_TOOLS);
    r.UpdateDocumentCommand(fmr, toggleFmr);
    EXPECT_FALSE(toggleFmr.m_bEnabled);
    // Calls the handler directly, past the disabled menu entry, so the handler itself has to
    // refuse a document that is not a volume; the frame pointer then stays null.
    OnOptions3DVolumeTools(fmr);
    EXPECT_EQ(fmr.m_p3DToolsFrame, nullptr);

    // The menu entry of volume documents.
    bool found = false;
    // Looks the entry up by its id and then compares menu and text, including the "&" that marks
    // the access key.
    for (const GyMenuEntry& e : r.MenuEntries(kMenuVMR))
        if (e.id == ID_OPTIONS_3D_VOLUME_TOOLS)
            found = e.menu == "&Options" && e.text == "3D volume &tools...";
    EXPECT_TRUE(found);
}

}  // namespace
