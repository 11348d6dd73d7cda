// The mouse steering on the surface model without a window: plane drags,
// classic and trackball rotation, zoom and pan, mouse tool C, the pick tools
// and the right button.

#include "surface/window/MouseSteering.h"

#include "app/core/Settings.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The steering functions take the model and an event as plain arguments, so the tests play press,
// move and release by hand and read the outcome from the model's fields and the returned result.
class MouseSteeringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettingsToDefaults();
        m_model.m_bTrackball = 0;
        m_model.m_nViewWidth = 400;
        m_model.m_nViewHeight = 300;
        // The trackball is given the window size separately from the model's view size, so both
        // must be set to the same 400 x 300.
        m_model.m_Trackball.SetWindowSize(400, 300);
        // A nonzero mode is needed by the pick test, which checks that the axes are switched off
        // during a pick and then restored.
        m_model.m_nAxesMode = 1;
    }
    void TearDown() override { ResetSettingsToDefaults(); }

    SurfaceMesh& AddMsMesh()
    {
        m_model.AppendMesh();
        return *m_model.CurrentMesh();
    }
    // A press at (x0, y0), moves to the points, a release at the last one.
    SurfaceMouseResult Drag(int x0, int y0, const std::vector<std::pair<int, int>>& moves, bool shift = false,
                            bool ctrl = false)
    {
        // The modifiers stay the same from press to release. The last field, the right button, is
        // false here, and no pick function is passed. The result returned is that of the last
        // move, not of the release.
        SurfaceMouseEvent e{x0, y0, shift, ctrl, false};
        SurfaceLeftButtonDown(m_model, e, {});
        SurfaceMouseResult last;
        for (const auto& [x, y] : moves) {
            e.x = x;
            e.y = y;
            last = SurfaceMouseMove(m_model, e, {});
        }
        SurfaceButtonUp(m_model, e);
        return last;
    }

    SurfaceModel m_model;
};

TEST_F(MouseSteeringTest, PlaneDragStepsFollowTheLargerMotion)
{
    struct Case {
        int plane;
        int dx, dy;
        int expected;
    };
    // A mainly horizontal drag moves the plane by a third of dx, cut to a whole number: 10 gives 3
    // and -7 gives -2. A mainly vertical one moves it by the full dy with the sign turned, so 10
    // gives -10. The transversal plane reverses both signs.
    const Case cases[] = {
        {kPlaneSagittal, 10, 2, 3},     {kPlaneSagittal, 2, 10, -10},  {kPlaneCoronal, 10, 2, 3},
        {kPlaneCoronal, -7, 3, -2},     {kPlaneTransversal, 10, 2, -3}, {kPlaneTransversal, 2, 10, 10},
    };
    for (const Case& c : cases) {
        // A new mesh for each case puts the planes back at 128, the position the offsets below are
        // measured from.
        m_model.FreeAllMeshes();
        SurfaceMesh& mesh = AddMsMesh();
        mesh.SlicingOn = 1;
        // With all three planes shown, KeyboardPlane alone decides which one the drag moves.
        mesh.SagittalOn = mesh.CoronalOn = mesh.TransversalOn = 1;
        mesh.KeyboardPlane = c.plane;
        const float t0 = m_model.m_afTranslation[0];
        SurfaceMouseEvent e{100, 100, false, false, false};
        SurfaceLeftButtonDown(m_model, e, {});
        e.x += c.dx;
        e.y += c.dy;
        const SurfaceMouseResult r = SurfaceMouseMove(m_model, e, {});
        EXPECT_TRUE(r.refreshMesh);
        const int moved[3] = {mesh.SagittalPosition - 128, mesh.CoronalPosition - 128, mesh.TransversalPosition - 128};
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(moved[p - 1], p == c.plane ? c.expected : 0) << "plane " << c.plane << " dx " << c.dx;
        // The plane took the drag: no pan.
        EXPECT_FLOAT_EQ(m_model.m_afTranslation[0], t0);
        SurfaceButtonUp(m_model, e);
    }
    EXPECT_EQ(PlaneDragStep(-10, 2), -3);
}

TEST_F(MouseSteeringTest, ClassicRotationZoomAndPan)
{
    const float r0[3] = {m_model.m_afRotation[0], m_model.m_afRotation[1], m_model.m_afRotation[2]};
    // Shift: (5, 0) changes rotation y by -5 only.
    Drag(100, 100, {{105, 100}}, true, false);
    EXPECT_FLOAT_EQ(m_model.m_afRotation[0], r0[0]);
    EXPECT_FLOAT_EQ(m_model.m_afRotation[1], r0[1] - 5.0f);
    EXPECT_FLOAT_EQ(m_model.m_afRotation[2], r0[2]);
    // Ctrl: rotation z += dx.
    Drag(100, 100, {{93, 140}}, false, true);
    EXPECT_FLOAT_EQ(m_model.m_afRotation[2], r0[2] - 7.0f);
    // Neither: pan x += dx, y -= dy.
    const float t0 = m_model.m_afTranslation[0], t1 = m_model.m_afTranslation[1];
    const SurfaceMouseResult r = Drag(100, 100, {{110, 104}, {112, 110}});
    // Each move counts from the previous one, not from the press: 10 + 2 = 12 across and 4 + 6 =
    // 10 down. Window y grows downwards, hence the minus sign for the vertical pan.
    EXPECT_FLOAT_EQ(m_model.m_afTranslation[0], t0 + 12.0f);
    EXPECT_FLOAT_EQ(m_model.m_afTranslation[1], t1 - 10.0f);
    EXPECT_NE(r.statusText.find(" Viewpoint: x = "), std::string::npos);
    // Orthographic zoom: down by 30 from -1050 gives -1020 and half width 340.
    m_model.m_bPerspective = 0;
    m_model.m_afTranslation[2] = -1050.0f;
    // Shift and Ctrl together zoom by dy. The half width follows the distance, 1020 / 3 = 340, so
    // the caller is told to rebuild the projection.
    const SurfaceMouseResult z = Drag(100, 100, {{100, 130}}, true, true);
    EXPECT_FLOAT_EQ(m_model.m_afTranslation[2], -1020.0f);
    EXPECT_FLOAT_EQ(m_model.m_fOrthoHalfWidth, 340.0f);
    EXPECT_TRUE(z.updateProjection);
}

TEST_F(MouseSteeringTest, StatusReadoutNamesTheDepthAxisX)
{
    m_model.m_afTranslation[0] = 1.0f;
    m_model.m_afTranslation[1] = 2.0f;
    m_model.m_afTranslation[2] = -300.0f;
    m_model.m_afRotation[0] = 10.0f;
    m_model.m_afRotation[1] = 20.0f;
    m_model.m_afRotation[2] = 30.0f;
    // The move has no length, so the values set above reach the text unchanged. The labels are
    // rotated by one place against the arrays: x shows element 2, y element 0 and z element 1, for
    // translation and rotation alike.
    const SurfaceMouseResult r = Drag(50, 50, {{50, 50}}, true, false);
    EXPECT_EQ(r.statusText,
              " Viewpoint: x = -300.0  y =    1.0  z =    2.0    rot_x =   30.0  rot_y =   10.0  rot_z =   20.0");
}

TEST_F(MouseSteeringTest, PressDragReleaseLifecycle)
{
    SurfaceMouseEvent e{10, 20, false, false, false};
    const SurfaceMouseResult down = SurfaceLeftButtonDown(m_model, e, {});
    EXPECT_TRUE(down.capture);
    EXPECT_TRUE(down.repaint);
    EXPECT_EQ(m_model.m_bDragging, 1);
    EXPECT_EQ(m_model.m_bAnimate, 1);
    EXPECT_EQ(m_model.m_ptLastMouse[0], 10);
    // A second press during the drag is ignored.
    e.x = 50;
    // The ignored press must also leave the last mouse position at 10; taking over 50 would make
    // the next move start from the wrong point.
    EXPECT_FALSE(SurfaceLeftButtonDown(m_model, e, {}).capture);
    EXPECT_EQ(m_model.m_ptLastMouse[0], 10);
    const SurfaceMouseResult up = SurfaceButtonUp(m_model, e);
    EXPECT_TRUE(up.release);
    EXPECT_EQ(m_model.m_bDragging, 0);
    EXPECT_EQ(m_model.m_bAnimate, 0);
    // A release without a drag does nothing; a move without a drag neither.
    EXPECT_FALSE(SurfaceButtonUp(m_model, e).release);
    const float t0 = m_model.m_afTranslation[0];
    SurfaceMouseMove(m_model, SurfaceMouseEvent{90, 90, false, false, false}, {});
    EXPECT_FLOAT_EQ(m_model.m_afTranslation[0], t0);
}

TEST_F(MouseSteeringTest, RightButtonMenuOrBodyAxesDrag)
{
    // Without Shift the right button asks for the menu whether the trackball is on or off, and the
    // click position is kept in the model.
    for (int trackball : {0, 1}) {
        m_model.m_bTrackball = trackball;
        const SurfaceMouseResult menu = SurfaceRightButtonDown(m_model, SurfaceMouseEvent{30, 40, false, false, false});
        EXPECT_TRUE(menu.contextMenu);
        EXPECT_FALSE(menu.capture);
        EXPECT_EQ(m_model.m_bDragging, 0);
        EXPECT_EQ(m_model.m_ptLastRightClick[0], 30);
        EXPECT_EQ(m_model.m_ptLastRightClick[1], 40);
    }
    // The loop leaves the trackball switched on, so this press with Shift starts a turn about the
    // body axes, axis set 2, in place of the menu.
    const SurfaceMouseResult drag = SurfaceRightButtonDown(m_model, SurfaceMouseEvent{60, 70, true, false, false});
    EXPECT_FALSE(drag.contextMenu);
    EXPECT_TRUE(drag.capture);
    EXPECT_EQ(m_model.m_Trackball.m_nAxisSet, 2);
    EXPECT_EQ(m_model.m_Trackball.m_bBallDragging, 1);
    // Moving with the right button and Shift+Ctrl turns about body axis 2.
    SurfaceMouseMove(m_model, SurfaceMouseEvent{90, 70, true, true, true}, {});
    EXPECT_EQ(m_model.m_Trackball.m_nAxisIndex, 2);
    SurfaceButtonUp(m_model, SurfaceMouseEvent{90, 70, false, false, false});
    EXPECT_EQ(m_model.m_Trackball.m_bBallDragging, 0);
}

TEST_F(MouseSteeringTest, TrackballModesChooseTheirAxes)
{
    m_model.m_bTrackball = 1;
    const C3dQuaternion q0 = m_model.m_Trackball.m_qNow;
    // Shift, mostly vertical: camera axis 0.
    Drag(200, 150, {{203, 120}}, true, false);
    // The axis set and index are still readable after the release in Drag. The motion (3, -30) is
    // mostly vertical, which selects index 0 of set 1.
    EXPECT_EQ(m_model.m_Trackball.m_nAxisSet, 1);
    EXPECT_EQ(m_model.m_Trackball.m_nAxisIndex, 0);
    EXPECT_NE(m_model.m_Trackball.m_qNow.w, q0.w);
    // Ctrl: free rotation.
    Drag(200, 150, {{230, 120}}, false, true);
    EXPECT_EQ(m_model.m_Trackball.m_nAxisSet, 0);
    // Neither: pan, and the ball re-anchored so the orientation stays.
    const C3dQuaternion q1 = m_model.m_Trackball.m_qNow;
    const float t0 = m_model.m_afTranslation[0];
    // Two moves are used so that the orientation is checked after a pan of several steps, 20 + 20
    // = 40.
    Drag(200, 150, {{220, 150}, {240, 150}});
    EXPECT_FLOAT_EQ(m_model.m_afTranslation[0], t0 + 40.0f);
    EXPECT_FLOAT_EQ(m_model.m_Trackball.m_qNow.w, q1.w);
    EXPECT_FLOAT_EQ(m_model.m_Trackball.m_qNow.v.x, q1.v.x);
}

TEST_F(MouseSteeringTest, ToolCMovesAndTurnsTheCurrentMesh)
{
    SurfaceMesh& mesh = AddMsMesh();
    m_model.m_bToolMoveMesh = 1;
    const float t0[3] = {m_model.m_afTranslation[0], m_model.m_afTranslation[1], m_model.m_afTranslation[2]};
    // Without modifiers the mesh centre takes dx and dy directly; unlike the pan of the view, y is
    // not turned round.
    const SurfaceMouseResult r = Drag(100, 100, {{104, 103}});
    EXPECT_FLOAT_EQ(mesh.MeshCenter[0], 4.0f);
    EXPECT_FLOAT_EQ(mesh.MeshCenter[1], 3.0f);
    EXPECT_TRUE(r.statusText.empty());
    // With Shift, dy turns the mesh about x and dx about y, both with their own sign.
    Drag(100, 100, {{102, 105}}, true, false);
    EXPECT_FLOAT_EQ(mesh.MeshRotation[0], 5.0f);
    EXPECT_FLOAT_EQ(mesh.MeshRotation[1], 2.0f);
    // With both modifiers, dx = 6 turns the mesh about z while dy = -3 shifts its centre along z.
    Drag(100, 100, {{106, 97}}, true, true);
    EXPECT_FLOAT_EQ(mesh.MeshRotation[2], 6.0f);
    EXPECT_FLOAT_EQ(mesh.MeshCenter[2], -3.0f);
    // The tool took all three drags, so the viewpoint has not moved.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(m_model.m_afTranslation[i], t0[i]);
    // Without a mesh the tool switches itself off.
    m_model.FreeAllMeshes();
    Drag(100, 100, {{110, 100}});
    EXPECT_EQ(m_model.m_bToolMoveMesh, 0);
}

TEST_F(MouseSteeringTest, PickToolsPickWithoutAxesAndPoints)
{
    std::vector<std::pair<int, int>> picks;
    int axesDuringPick = -1, pointsDuringPick = -1;
    // The callback notes the model's state while the pick runs, since the axes and points are
    // hidden just for that time and are back when the press returns.
    const SurfacePickFunction pick = [&](int x, int y) {
        picks.emplace_back(x, y);
        axesDuringPick = m_model.m_nAxesMode;
        pointsDuringPick = m_model.m_bDrawPoints;
    };
    // Tool B: a pick, no drag; moves and right clicks do nothing.
    m_model.m_bToolSelectMesh = 1;
    const SurfaceMouseResult b = SurfaceLeftButtonDown(m_model, SurfaceMouseEvent{30, 100, false, false, false}, pick);
    ASSERT_EQ(picks.size(), 1u);
    // The pick gets y counted from the bottom of the view: 300 - 100 = 200.
    EXPECT_EQ(picks[0], std::make_pair(30, 200));
    EXPECT_EQ(axesDuringPick, 0);
    EXPECT_EQ(pointsDuringPick, 0);
    EXPECT_EQ(m_model.m_nAxesMode, 1);
    EXPECT_EQ(m_model.m_bDrawPoints, 1);
    EXPECT_FALSE(b.capture);
    EXPECT_FALSE(SurfaceRightButtonDown(m_model, SurfaceMouseEvent{5, 5, false, false, false}).contextMenu);
    // Tool B is switched off so that the presses below reach tool A.
    m_model.m_bToolSelectMesh = 0;
    // Tool A: a pick at the press and one per move of the drag; with tool D only the press.
    m_model.m_bToolPickVertex = 1;
    SurfaceLeftButtonDown(m_model, SurfaceMouseEvent{10, 10, false, false, false}, pick);
    SurfaceMouseMove(m_model, SurfaceMouseEvent{12, 10, false, false, false}, pick);
    SurfaceButtonUp(m_model, SurfaceMouseEvent{12, 10, false, false, false});
    // One pick from tool B, one from this press and one from the move make three.
    EXPECT_EQ(picks.size(), 3u);
    // Tool A stays on beside tool D; the press adds the fourth pick and the move adds none.
    m_model.m_bToolDrawPath = 1;
    SurfaceLeftButtonDown(m_model, SurfaceMouseEvent{10, 10, false, false, false}, pick);
    SurfaceMouseMove(m_model, SurfaceMouseEvent{14, 10, false, false, false}, pick);
    SurfaceButtonUp(m_model, SurfaceMouseEvent{14, 10, false, false, false});
    EXPECT_EQ(picks.size(), 4u);
}

}  // namespace
