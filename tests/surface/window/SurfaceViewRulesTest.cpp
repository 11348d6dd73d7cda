// The surface window's rules without GL: arrow keys, axes modes, keys,
// mirror policy, partial drawing, cut vertices and the cut-away, the strip
// choice, the trackball orientation and the projection matrices (against
// numpy's formulas of the GL matrices).

#include "app/core/Settings.h"
#include "common/PythonScript.h"
#include "surface/window/MeshboxCommands.h"
#include "surface/window/SurfaceViewRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// The settings are global: a new SurfaceModel takes its start values from them and the key A
// writes to them. They are reset before and after a test so that the order of the tests does not
// matter.
class SurfaceRules : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override { ResetSettingsToDefaults(); }
};

// The new angle is the sum, first wrapped into -180 to 180 and then cut to a whole number r. If r
// is a multiple of 15 the angle stays as it is, with its fraction; otherwise it is snapped towards
// zero to the next multiple. Wrapping has to come first: snapping -190 before it would give -180
// and not 165.
TEST_F(SurfaceRules, ArrowKeyRounding)
{
    struct Case {
        float angle, delta, expected;
    } cases[] = {
        {-175.0f, -15.0f, 165.0f},  // Up: -190 wraps to 170, snapped to 165
        {7.3f, 15.0f, 15.0f},       // Down: 22.3, r = 22, snapped to 15
        {0.3f, 15.0f, 15.3f},       // 15.3 stays: r = 15 is a multiple of 15
        {175.0f, 15.0f, -165.0f},   // 190 wraps to -170, snapped towards zero
        {-7.3f, -15.0f, -15.0f},    // -22.3: r = -22, truncated towards zero
        {30.0f, -15.0f, 15.0f},
        {187.0f, 15.0f, -150.0f},   // 202 → -158, r = -158 → -150
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(ArrowKeyAngle(c.angle, c.delta), c.expected, 1e-4);
    }
}

TEST_F(SurfaceRules, AxesModeCyclesAndIsStoredAsTheSetting)
{
    SurfaceModel m;
    // Starting from 1, four key presses go through the whole cycle, including the wrap from 3 to
    // 0, and end where they began.
    const int expected[] = {2, 3, 0, 1};
    m.m_nAxesMode = 1;
    for (int e : expected) {
        const SurfaceKeyResult r = HandleSurfaceKey(m, SurfaceKey::A, false);
        EXPECT_EQ(m.m_nAxesMode, e);
        // The mode is also written to the global setting, from which later models take their first
        // axes mode.
        EXPECT_EQ(g_nShowAxesAsDefault, e);
        EXPECT_TRUE(r.redraw);
    }
    EXPECT_EQ(NextAxesMode(3), 0);
}

TEST_F(SurfaceRules, ArrowKeysZeroRotationZAndReportTheViewpoint)
{
    SurfaceModel m;
    m.m_afRotation[0] = -175.0f;
    m.m_afRotation[2] = 12.0f;
    const SurfaceKeyResult r = HandleSurfaceKey(m, SurfaceKey::Up, false);
    EXPECT_FLOAT_EQ(m.m_afRotation[0], 165.0f);
    EXPECT_FLOAT_EQ(m.m_afRotation[2], 0.0f);
    EXPECT_TRUE(r.applyViewpoint && r.redraw);
    // The names in the status text are not those of the array indices: rot_x shows
    // m_afRotation[2], rot_y shows m_afRotation[0] and rot_z shows m_afRotation[1]; x shows the
    // depth, m_afTranslation[2].
    EXPECT_EQ(r.statusText, " Viewpoint: x = -500.0  y =   40.0  z =    0.1    rot_x =    0.0  rot_y =  165.0  rot_z =  -55.0");
    HandleSurfaceKey(m, SurfaceKey::Left, false);
    EXPECT_FLOAT_EQ(m.m_afRotation[1], -30.0f);  // -55 + 15 = -40, r = -40 → -30
}

TEST_F(SurfaceRules, ToolKeysHomeAndPlaneKeys)
{
    SurfaceModel m;
    m.m_bToolPickVertex = 1;
    // M chooses the move tool and clears the pick tool, so the two are not on together.
    HandleSurfaceKey(m, SurfaceKey::M, false);
    EXPECT_EQ(m.m_bToolMoveMesh, 1);
    EXPECT_EQ(m.m_bToolPickVertex, 0);
    // Set directly, past the key handling, so that two tools are on at once; R then clears the
    // path tool and leaves the move tool.
    m.m_bToolDrawPath = 1;
    HandleSurfaceKey(m, SurfaceKey::R, false);
    EXPECT_EQ(m.m_bToolDrawPath, 0);
    EXPECT_EQ(m.m_bToolMoveMesh, 1);

    m.m_afTranslation[2] = -900.0f;
    m.m_afRotation[1] = 10.0f;
    m.m_bAnimate = 1;
    m.m_afVelocity[0] = 3.0f;
    // Home restores the default camera and stops the animation. The third argument stands for
    // Shift.
    HandleSurfaceKey(m, SurfaceKey::Home, false);
    EXPECT_FLOAT_EQ(m.m_afTranslation[2], -500.0f);
    EXPECT_FLOAT_EQ(m.m_afRotation[1], -55.0f);
    EXPECT_EQ(m.m_bAnimate, 0);
    EXPECT_FLOAT_EQ(m.m_afVelocity[0], 3.0f);  // only Shift+Home also stops the motion
    HandleSurfaceKey(m, SurfaceKey::Home, true);
    EXPECT_FLOAT_EQ(m.m_afVelocity[0], 0.0f);

    // X moves nothing without a keyboard plane; with the sagittal plane it moves it.
    m.AppendMesh();
    SurfaceMesh& mesh = *m.CurrentMesh();
    mesh.SlicingOn = 1;
    mesh.SagittalOn = 1;
    // A plane that is switched on is not enough: without a keyboard plane the key asks for no mesh
    // refresh.
    EXPECT_EQ(HandleSurfaceKey(m, SurfaceKey::X, false).refreshMesh, 0);
    mesh.KeyboardPlane = kPlaneSagittal;
    EXPECT_EQ(HandleSurfaceKey(m, SurfaceKey::X, false).refreshMesh, 1);
    EXPECT_EQ(mesh.SagittalPosition, 129);
    // The sagittal plane is switched off and the keyboard plane changed together, so that Y meets
    // just the transversal plane. Both positions start at 128, and one key press is one step.
    mesh.SagittalOn = 0;
    mesh.TransversalOn = 1;
    mesh.KeyboardPlane = kPlaneTransversal;
    HandleSurfaceKey(m, SurfaceKey::Y, false);
    EXPECT_EQ(mesh.TransversalPosition, 129);  // transversal: the other way round
}

TEST_F(SurfaceRules, PageDownMovesTheDipoleMarkCyclically)
{
    SurfaceModel m;
    m.m_nDipoles = 3;
    // With no mark there is nothing to move on, so the result asks for no focus, although there
    // are three dipoles.
    EXPECT_FALSE(HandleSurfaceKey(m, SurfaceKey::PageDown, false).focusMarkedDipole);  // none marked
    m.m_Dipoles[2].flags = kMarkedDipoleFlag;
    // The mark goes from the last of the three to the first, (2 + 1) modulo 3 = 0. It is moved and
    // not copied: the old flags are cleared. PageUp below wraps the other way.
    EXPECT_TRUE(HandleSurfaceKey(m, SurfaceKey::PageDown, false).focusMarkedDipole);
    EXPECT_EQ(m.m_Dipoles[2].flags, 0);
    EXPECT_EQ(m.m_Dipoles[0].flags, kMarkedDipoleFlag);
    HandleSurfaceKey(m, SurfaceKey::PageUp, false);
    EXPECT_EQ(m.m_Dipoles[2].flags, kMarkedDipoleFlag);
}

// Policy 0 gives no mirroring and policy 1 gives mirroring, whatever leftIsLeft says; policy 2
// mirrors when leftIsLeft is 0. The drawing step is 100 divided by the percentage.
TEST_F(SurfaceRules, MirrorPolicyAndPartialDrawing)
{
    struct Case {
        int policy, leftIsLeft, mirrored;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MeshMirrorFlag(c.policy, c.leftIsLeft), c.mirrored) << c.policy << " " << c.leftIsLeft;
    // A step of 4 for 25 percent means one in four. The texts may end in a blank, and "0" or an
    // empty text gives 1, the full drawing, which avoids a division by zero.
    struct Step {
        const char* text;
        int step;
    } steps[] = {{"100", 1}, {"50 ", 2}, {"25", 4}, {"10", 10}, {"5 ", 20}, {"1 ", 100}, {"0", 1}, {"", 1}};
    for (const Step& s : steps)
        EXPECT_EQ(PartialDrawingStep(s.text), s.step) << s.text;
}

// Which of the three switches counts depends on tool and mode. Without the path or fill tool it is
// the standard one, even in deletion mode; with such a tool it is the deletion or the colouring
// one, according to m_bDeletionMode. The cases give the other switches different values, so
// reading the wrong one shows up.
TEST_F(SurfaceRules, CutVerticesShownByToolAndMode)
{
    struct Case {
        int drawPath, fill, deletion, showDeletion, showColoring, showStandard;
        bool shown;
    } cases[] = {
        {0, 0, 1, 1, 1, 0, false}, {0, 0, 1, 0, 0, 1, true},  {1, 0, 1, 1, 0, 0, true},
        {0, 1, 1, 0, 1, 1, false}, {1, 0, 0, 1, 0, 1, false}, {0, 1, 0, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        SurfaceModel m;
        m.m_bToolDrawPath = c.drawPath;
        m.m_bToolFillRegion = c.fill;
        m.m_bDeletionMode = c.deletion;
        m.m_bShowDeletedInDeletionMode = static_cast<std::uint8_t>(c.showDeletion);
        m.m_bShowDeletedInColoringMode = static_cast<std::uint8_t>(c.showColoring);
        m.m_bShowDeletedInStandardMode = static_cast<std::uint8_t>(c.showStandard);
        EXPECT_EQ(CutVerticesShown(m), c.shown);
    }
}

// The sagittal plane compares z, the coronal x and the transversal y. Side A cuts away what is
// greater than the position, side B what is smaller. A triangle wholly beyond is dropped; of one
// partly beyond, the outlying corners are pulled onto the plane. With coronal and transversal
// together just the region beyond both is cut away.
TEST_F(SurfaceRules, CutAwayOfOneAndTwoPlanes)
{
    struct Case {
        const char* name;
        int sagittal, coronal, transversal;  // 0 off, 1 side A, 2 side B
        float corners[3][3];
        CutAwayResult result;
        // The expected corners, compared for Draw alone; the cases that drop the triangle leave
        // them zero.
        float moved[3][3];
    } cases[] = {
        {"sagittal A, two corners moved", 1, 0, 0, {{0, 0, 90}, {0, 0, 110}, {0, 0, 120}}, CutAwayResult::Draw,
         {{0, 0, 90}, {0, 0, 100}, {0, 0, 100}}},
        {"sagittal A, all beyond", 1, 0, 0, {{0, 0, 101}, {0, 0, 110}, {0, 0, 120}}, CutAwayResult::Drop, {}},
        {"sagittal A, on the plane is kept", 1, 0, 0, {{0, 0, 100}, {0, 0, 90}, {0, 0, 80}}, CutAwayResult::Draw,
         {{0, 0, 100}, {0, 0, 90}, {0, 0, 80}}},
        {"coronal B compares x", 0, 2, 0, {{90, 0, 0}, {110, 0, 0}, {120, 0, 0}}, CutAwayResult::Draw,
         {{100, 0, 0}, {110, 0, 0}, {120, 0, 0}}},
        {"coronal and transversal, all beyond both", 1, 1, 1, {{110, 110, 0}, {120, 120, 0}, {130, 130, 0}},
         CutAwayResult::Drop, {}},
        {"coronal beyond, transversal partly", 0, 1, 1, {{110, 90, 0}, {120, 110, 0}, {130, 120, 0}},
         CutAwayResult::Draw, {{110, 90, 0}, {120, 100, 0}, {130, 100, 0}}},
        {"transversal kept wholly: drawn as is", 0, 1, 1, {{110, 90, 0}, {90, 80, 0}, {130, 70, 0}},
         CutAwayResult::Draw, {{110, 90, 0}, {90, 80, 0}, {130, 70, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh mesh;
        mesh.SlicingOn = 1;
        // The three planes share the position 100, so in the table a coordinate above 100 is
        // beyond a plane with side A.
        mesh.SagittalPosition = mesh.CoronalPosition = mesh.TransversalPosition = 100;
        mesh.SagittalOn = c.sagittal != 0;
        mesh.SagittalSide = c.sagittal == 2 ? 1 : 0;
        mesh.CoronalOn = c.coronal != 0;
        mesh.CoronalSide = c.coronal == 2 ? 1 : 0;
        mesh.TransversalOn = c.transversal != 0;
        mesh.TransversalSide = c.transversal == 2 ? 1 : 0;
        // CutAwayTriangle() changes the corners in place and the table is const, so it works on a
        // copy.
        float corners[3][3];
        std::copy(&c.corners[0][0], &c.corners[0][0] + 9, &corners[0][0]);
        // With one plane the z values 90, 110, 120 become 90, 100, 100. With two, the case with x
        // at 110, 120, 130 has its y values 90, 110, 120 cut to 90, 100, 100 while x stays,
        // because the triangle lies wholly beyond the coronal plane.
        EXPECT_EQ(CutAwayTriangle(mesh, corners), c.result);
        if (c.result == CutAwayResult::Draw) {
            // The 3x3 arrays are read as nine floats in a row; i / 3 is the corner and i % 3 the
            // coordinate.
            for (int i = 0; i < 9; ++i)
                EXPECT_FLOAT_EQ((&corners[0][0])[i], (&c.moved[0][0])[i]) << i;
        }
    }
}

// Starts from a mesh that may be drawn with strips and breaks one condition at a time. Each is
// undone before the next is set, so that a false result has a single cause.
TEST_F(SurfaceRules, StripsOnlyWithoutPickingCutAwayOrHiddenCutVertices)
{
    SurfaceModel m;
    SurfaceMesh mesh;
    mesh.HasStrips = 1;
    mesh.TriangleStrips = {0, 1, 2, -1};
    EXPECT_TRUE(DrawWithStrips(m, mesh));
    mesh.NoCutVertices = 0;  // cut vertices hidden in standard mode
    EXPECT_FALSE(DrawWithStrips(m, mesh));
    mesh.NoCutVertices = 1;
    m.m_bToolPickVertex = 1;
    EXPECT_FALSE(DrawWithStrips(m, mesh));
    m.m_bToolPickVertex = 0;
    // The cut-away changes single triangles, which a strip with its shared corners cannot express,
    // so slicing requires separate triangles.
    mesh.SlicingOn = 1;
    EXPECT_FALSE(DrawWithStrips(m, mesh));
    m.m_bTransparent = 1;  // the transparency switch turns the cut-away off
    EXPECT_TRUE(DrawWithStrips(m, mesh));
}

TEST_F(SurfaceRules, RenderModesSetTheWindowModes)
{
    SurfaceModel m;
    SurfaceMesh mesh;
    // The same model goes through the three modes in turn. The flat shading set here is what the
    // wireframe step below must leave untouched, so the order matters.
    mesh.RenderMode = 103;
    ApplyRenderMode(m, mesh);
    EXPECT_EQ(m.m_nPolygonMode, kGlFill);
    EXPECT_EQ(m.m_nShadeModel, kGlFlat);
    mesh.RenderMode = 2;
    ApplyRenderMode(m, mesh);
    EXPECT_EQ(m.m_nPolygonMode, kGlLine);
    EXPECT_EQ(m.m_nShadeModel, kGlFlat);  // wireframe keeps the shade model
    mesh.RenderMode = 4;
    ApplyRenderMode(m, mesh);
    EXPECT_EQ(m.m_nPolygonMode, kGlPoint);
}

TEST_F(SurfaceRules, TrackballOrientationFollowsTheAnglesBothWays)
{
    const float angles[3] = {187.0f, -55.0f, 20.0f};
    // The three angles combined must still give a unit quaternion, even with one beyond 180
    // degrees.
    const C3dQuaternion q = TrackballOrientation(angles);
    EXPECT_NEAR(q.NormSquared(), 1.0f, 1e-5);
    // Of angles about one axis: the quaternion of the negated angle.
    const float about[3] = {0.0f, 90.0f, 0.0f};
    const C3dQuaternion qy = TrackballOrientation(about);
    // A quaternion holds half the angle: -90 degrees gives w = cos(-45°), about 0.707, and y =
    // sin(-45°), about -0.707.
    EXPECT_NEAR(qy.w, std::cos(-M_PI / 4), 1e-6);
    EXPECT_NEAR(qy.v.y, std::sin(-M_PI / 4), 1e-6);
    // The angles read back from the trackball's matrix.
    CArcball ball(0.5f, TrackballOrientation(about));
    float back[3];
    // A false result would leave the array without usable values, hence the ASSERT before it is
    // read.
    ASSERT_TRUE(RotationFromTrackball(ball, back));
    // Just y is compared: at 90 degrees about the middle axis the x and z turns fall together, and
    // their split is not unique. The small angles below avoid this, so there the three are
    // checked.
    EXPECT_NEAR(back[1], 90.0f, 1e-3);
    const float small[3] = {20.0f, -30.0f, 10.0f};
    // The orientation is put into the ball directly, without a mouse drag, and the next call must
    // give the angles of the new one.
    ball.m_qNow = TrackballOrientation(small);
    ASSERT_TRUE(RotationFromTrackball(ball, back));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], small[i], 1e-3) << i;
}

TEST_F(SurfaceRules, ModelDefaultsFollowTheSettings)
{
    // The settings must be changed before the model is made, since its constructor reads them; the
    // orthographic view has its own default depth and translation.
    g_bPerspectiveViewingAsDefault = 0;
    g_nShowAxesAsDefault = 3;
    SurfaceModel m;
    EXPECT_EQ(m.m_bPerspective, 0);
    EXPECT_FLOAT_EQ(m.m_fDefaultDepth, -700.0f);
    EXPECT_FLOAT_EQ(m.m_afTranslation[0], -80.0f);
    EXPECT_FLOAT_EQ(m.m_afTranslation[2], -1050.0f);
    EXPECT_FLOAT_EQ(m.m_afRotation[1], 0.0f);
    EXPECT_EQ(m.m_nAxesMode, 3);
    EXPECT_EQ(m.m_pszLastError, "No Error");
    // The first error is the one that is kept: 5 gives the text checked below, and 7 does not
    // replace it.
    m.SetError(5);
    m.SetError(7);
    EXPECT_EQ(m.m_pszLastError, "wglMakeCurrent failed");  // later failures are not recorded
}

TEST_F(SurfaceRules, FrameRateAndMotion)
{
    // Two equal times give 0 instead of a division by zero; 40 ms between frames give 1000 / 40 =
    // 25.
    EXPECT_EQ(GetFrameRate(100, 100), 0);
    EXPECT_EQ(GetFrameRate(100, 140), 25);
    SurfaceModel m;
    m.m_dwLastFrameTime = 0;
    // The time step is 500 ms, so speeds count for half a second: 4 * 0.5 = 2 for the translation
    // and 20 * 0.5 = 10 for the rotation.
    m.m_dwFrameTime = 500;
    m.m_afVelocity[0] = 50.0f;   // clamped to 10
    m.m_afVelocity[3] = 4.0f;    // translation speed x
    m.m_afVelocity[9] = 20.0f;   // rotation speed x
    // Both start values are read before the call, because IntegrateMotion() changes the model in
    // place.
    const float x0 = m.m_afTranslation[0], r0 = m.m_afRotation[0];
    IntegrateMotion(m);
    EXPECT_FLOAT_EQ(m.m_afVelocity[0], 10.0f);
    EXPECT_FLOAT_EQ(m.m_afTranslation[0], x0 + 2.0f);
    EXPECT_FLOAT_EQ(m.m_afRotation[0], r0 + 10.0f);
}

TEST_F(SurfaceRules, OrthographicHalfWidthFollowsTheDepth)
{
    SurfaceModel m;
    m.m_bPerspective = 0;
    m.m_afTranslation[2] = -900.0f;
    // SurfaceProjection() also stores the half width in the model. It is a third of the depth: 900
    // / 3 = 300. With aspect 2 the half height is 150, so p[0] is 1/300 and p[5] is 1/150.
    const GlMatrix p = SurfaceProjection(m, 2.0);
    EXPECT_NEAR(m.m_fOrthoHalfWidth, 300.0f, 1e-3);
    EXPECT_NEAR(p[0], 1.0 / 300.0, 1e-9);
    EXPECT_NEAR(p[5], 2.0 / 300.0, 1e-9);
    m.m_afTranslation[2] = 50.0f;  // in front of the camera: half width 0, GL refuses the volume
    // A volume without width would mean dividing by zero, so the result is the identity matrix.
    EXPECT_EQ(SurfaceProjection(m, 2.0), IdentityGlMatrix());
    EXPECT_FLOAT_EQ(m.m_fOrthoHalfWidth, 0.0f);
}

// The projection matrices against numpy's formulas of gluPerspective,
// glOrtho and the jittered glFrustum (column-major, as GL stores them).
TEST_F(SurfaceRules, ProjectionMatricesAgreeWithNumpy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is not available";
    const auto out = gytest::TempPath("surface_projection.txt");
    // The script builds the matrices row by row as in the textbooks and writes them transposed,
    // which gives the column order of GlMatrix. 17 digits are enough to read a double back
    // unchanged. The jitter turns an offset in pixels into one on the near plane by 2 * right / w
    // and 2 * top / h.
    const char* script = R"PY(
import sys, numpy as np
def persp(fovy, aspect, n, f):
    t = 1.0 / np.tan(np.radians(fovy) / 2)
    return np.array([[t/aspect,0,0,0],[0,t,0,0],[0,0,(f+n)/(n-f),2*f*n/(n-f)],[0,0,-1,0]])
def ortho(l, r, b, t, n, f):
    return np.array([[2/(r-l),0,0,-(r+l)/(r-l)],[0,2/(t-b),0,-(t+b)/(t-b)],[0,0,-2/(f-n),-(f+n)/(f-n)],[0,0,0,1]])
def frustum(l, r, b, t, n, f):
    return np.array([[2*n/(r-l),0,(r+l)/(r-l),0],[0,2*n/(t-b),(t+b)/(t-b),0],[0,0,-(f+n)/(f-n),-2*f*n/(f-n)],[0,0,-1,0]])
def jitter(fovy, aspect, n, f, pdx, pdy, w, h):
    top = n * np.tan(np.radians(fovy) / 2); right = top * aspect
    dx = -(pdx * 2 * right / w); dy = -(pdy * 2 * top / h)
    return frustum(-right + dx, right + dx, -top + dy, top + dy, n, f)
ms = [persp(30, 1024/768, 1, 1200), persp(45, 0.5, 2, 300),
      ortho(-300, 300, -150, 150, 1, 1200), jitter(30, 4/3, 1, 1200, -0.334818, 0.435331, 1024, 768)]
with open(sys.argv[1], 'w') as fh:
    for m in ms:
        fh.write(' '.join('%.17g' % v for v in m.T.flatten()) + '\n')
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {out.string()}));
    std::ifstream in(out);
    // The order and the arguments must match the list ms in the script, because the file is a
    // plain run of numbers without names.
    const GlMatrix mine[] = {
        PerspectiveGlMatrix(30, 1024.0 / 768.0, 1, 1200), PerspectiveGlMatrix(45, 0.5, 2, 300),
        OrthoGlMatrix(-300, 300, -150, 150, 1, 1200),
        JitteredPerspectiveGlMatrix(30, 4.0 / 3.0, 1, 1200, -0.334818, 0.435331, 0, 0, 1, 1024, 768)};
    for (const GlMatrix& m : mine)
        for (double v : m) {
            double ref = 0;
            ASSERT_TRUE(in >> ref);
            // The tolerance is relative for values above 1 and absolute below, so that the zeros
            // in the matrices can be compared as well.
            EXPECT_NEAR(v, ref, 1e-9 * std::max(1.0, std::fabs(ref)));
        }
    std::filesystem::remove(out);
}

TEST_F(SurfaceRules, LightPositions)
{
    const float dir[3] = {-0.5f, -0.8f, 1.0f};
    const float zero[3] = {0, 0, 0};
    float p[4];
    // A light fixed in space takes its position from the direction as (-z, y, x): (-0.5, -0.8, 1)
    // gives (-1, -0.8, -0.5). The fourth value 0 makes it a directional light in OpenGL.
    LightPosition(dir, false, zero, p);
    EXPECT_FLOAT_EQ(p[0], -1.0f);
    EXPECT_FLOAT_EQ(p[1], -0.8f);
    EXPECT_FLOAT_EQ(p[2], -0.5f);
    EXPECT_FLOAT_EQ(p[3], 0.0f);
    LightPosition(dir, true, zero, p);  // following a camera without rotation: (-z, -y, -x)
    EXPECT_FLOAT_EQ(p[1], 0.8f);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
    const float turned[3] = {0, 0, 90};  // Rotate(0, 0, 90) maps (1, 0, 0) to (0, -1, 0)
    // Before the turn the position is (-1, 0.8, 0.5). The rotation maps (x, y) to (y, -x), which
    // gives 0.8 and 1.
    LightPosition(dir, true, turned, p);
    EXPECT_NEAR(p[0], 0.8f, 1e-6);
    EXPECT_NEAR(p[1], 1.0f, 1e-6);
}

// ---- Meshbox ------------------------------------------------------------------------

TEST_F(SurfaceRules, MeshboxWithoutAMeshChangesOnlyTheWindowModes)
{
    SurfaceModel m;
    for (int id : {ID_MESHBOX_FLIP_SIDE, ID_MESHBOX_TOGGLE_SAGITTAL, ID_MESHBOX_SELECT_CORONAL,
                   ID_MESHBOX_PICK_VERTEX, ID_MESHBOX_FILL_REGION}) {
        // The CCmdUI object records what the update sets. Its check mark is optional, so a command
        // that sets no mark can be told from one that sets 0; the default -1 keeps the two apart
        // for the tools.
        CCmdUI ui(id);
        UpdateMeshboxCommand(m, id, ui);
        EXPECT_FALSE(ui.m_bEnabled) << id;
        if (id == ID_MESHBOX_PICK_VERTEX || id == ID_MESHBOX_FILL_REGION)
            EXPECT_EQ(ui.m_nCheck.value_or(-1), 0) << id;
        else
            EXPECT_FALSE(ui.m_nCheck.has_value()) << id;
    }
    CCmdUI none(ID_MESHBOX_NO_PLANE);
    UpdateMeshboxCommand(m, ID_MESHBOX_NO_PLANE, none);
    EXPECT_TRUE(none.m_bEnabled);
    EXPECT_EQ(none.m_nCheck.value_or(0), 1);
    // Without a mesh the mode goes straight to m_nPolygonMode, and the update below reads the
    // check mark from there.
    EXPECT_EQ(RunMeshboxCommand(m, ID_MESHBOX_WIREFRAME, false, false), MeshboxEffect::Redraw);
    EXPECT_EQ(m.m_nPolygonMode, kGlLine);
    CCmdUI wire(ID_MESHBOX_WIREFRAME);
    UpdateMeshboxCommand(m, ID_MESHBOX_WIREFRAME, wire);
    EXPECT_TRUE(wire.m_bEnabled);
    EXPECT_EQ(wire.m_nCheck.value_or(0), 1);
    // With the third argument true the command asks the caller to open a dialog; the return value
    // is how this function passes such work on.
    EXPECT_EQ(RunMeshboxCommand(m, ID_MESHBOX_GOURAUD, true, false), MeshboxEffect::RenderQualityDialog);
}

TEST_F(SurfaceRules, MeshboxPlanesModesAndTools)
{
    SurfaceModel m;
    m.AppendMesh();
    SurfaceMesh& mesh = *m.CurrentMesh();
    mesh.RenderMode = 103;
    // Changing the shading keeps the transparent group of modes: 103 becomes 101 and not 1.
    RunMeshboxCommand(m, ID_MESHBOX_GOURAUD, false, false);
    EXPECT_EQ(mesh.RenderMode, 101);  // transparent stays transparent

    // Selecting a plane does three things at once: it switches the plane and slicing on and makes
    // the plane the one that keys and drags move.
    EXPECT_EQ(RunMeshboxCommand(m, ID_MESHBOX_SELECT_SAGITTAL, false, false), MeshboxEffect::Refresh);
    EXPECT_EQ(mesh.SlicingOn, 1);
    EXPECT_EQ(mesh.KeyboardPlane, kPlaneSagittal);
    // Toggling is different from selecting: the plane is added, but with two planes on none of
    // them is left for the keyboard.
    RunMeshboxCommand(m, ID_MESHBOX_TOGGLE_CORONAL, false, true);  // Ctrl keeps the sagittal plane
    EXPECT_EQ(mesh.SagittalOn, 1);
    EXPECT_EQ(mesh.CoronalOn, 1);
    EXPECT_EQ(mesh.KeyboardPlane, kPlaneNone);
    RunMeshboxCommand(m, ID_MESHBOX_TOGGLE_TRANSVERSAL, false, false);  // without Ctrl the others go off
    EXPECT_EQ(mesh.SagittalOn, 0);
    EXPECT_EQ(mesh.CoronalOn, 0);
    EXPECT_EQ(mesh.TransversalOn, 1);
    // The transversal plane was the last one on, so switching it off ends slicing as a whole.
    RunMeshboxCommand(m, ID_MESHBOX_TOGGLE_TRANSVERSAL, false, false);
    EXPECT_EQ(mesh.SlicingOn, 0);
    EXPECT_EQ(RunMeshboxCommand(m, ID_MESHBOX_TOGGLE_TRANSVERSAL, true, false), MeshboxEffect::TextureSlicingDialog);

    // The flip acts on the selected plane, so the coronal plane has to be selected first.
    RunMeshboxCommand(m, ID_MESHBOX_SELECT_CORONAL, false, false);
    RunMeshboxCommand(m, ID_MESHBOX_FLIP_SIDE, false, false);
    EXPECT_EQ(mesh.CoronalSide, 0);
    CCmdUI select(ID_MESHBOX_SELECT_CORONAL);
    UpdateMeshboxCommand(m, ID_MESHBOX_SELECT_CORONAL, select);
    EXPECT_EQ(select.m_nCheck.value_or(0), 1);

    // The path tool needs picking and sets both flags. Choosing another tool must therefore clear
    // both, as the next command shows.
    RunMeshboxCommand(m, ID_MESHBOX_DRAW_PATH, false, false);
    EXPECT_EQ(m.m_bToolDrawPath, 1);
    EXPECT_EQ(m.m_bToolPickVertex, 1);
    RunMeshboxCommand(m, ID_MESHBOX_SELECT_MESH, false, false);
    EXPECT_EQ(m.m_bToolDrawPath, 0);
    EXPECT_EQ(m.m_bToolPickVertex, 0);
    EXPECT_EQ(m.m_bToolSelectMesh, 1);
    // A path vertex is left over although the path tool is off. The update of the menu item is not
    // a mere query: it changes the model and sets the vertex back to -1, so that a later path does
    // not start from it.
    m.m_nPathVertex = 12;
    CCmdUI path(ID_MESHBOX_DRAW_PATH);
    UpdateMeshboxCommand(m, ID_MESHBOX_DRAW_PATH, path);
    EXPECT_EQ(m.m_nPathVertex, -1);
}

}  // namespace
