// The mouse on the surface window: Qt's mouse events reach the steering,
// drags end cleanly also when their release is lost, the right button opens
// "Surf module options" with its states; on a display the picture turns,
// the slicing plane moves and mouse tool C moves the mesh as numpy projects.

#include "SurfaceGLFixture.h"
#include "SurfaceWindowFixture.h"

#include "common/PythonScript.h"
#include "common/QtWait.h"
#include "surface/window/OpenGLView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QOpenGLContext>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Gives the tests a surface view of known size and camera that works without an OpenGL context.
// Tests send Qt events to m_view and read its public state straight afterwards; the fixture below
// adds a real display and pictures.
class SurfaceSteering : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        // The base class has to run first, because m_doc, which the next line switches to the
        // surface module, is its member.
        SurfaceWindowFixture::SetUp();
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        gytest::SetTestCamera(*m_view);
        m_view->resize(kSstW, kSstH);
        // Without a context no resize reaches the window: its size by hand.
        m_view->m_nViewWidth = kSstW;
        m_view->m_nViewHeight = kSstH;
        // The trackball is told the window size separately from the view, so both must get the
        // same numbers when the size is changed here.
        m_view->m_Trackball.SetWindowSize(kSstW, kSstH);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its context menu open. It is closed here
        // before the base class takes down the window, so that the next test does not find it as
        // the active popup.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The hook is global and may hold a lambda that refers to a local variable of the finished
        // test, so it must not outlive the test.
        g_hookSurfacePickAt.Reset();
        SurfaceWindowFixture::TearDown();
    }

    // The tests derive positions from this size: the middle is (120, 100), and a y counted from
    // the bottom is 200 minus Qt's y.
    static constexpr int kSstW = 240;
    static constexpr int kSstH = 200;
    COpenGLView* m_view = nullptr;
};

// Without modifiers a left drag shifts the camera by one unit per pixel. From (100, 100) to (120,
// 90) is 20 to the right and 10 up; Qt counts y downwards but the translation counts it upwards,
// hence +20 and +10.
TEST_F(SurfaceSteering, QtMouseEventsDragTheCamera)
{
    const float t0 = m_view->m_afTranslation[0], t1 = m_view->m_afTranslation[1];
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(m_view->m_bDragging, 1);
    EXPECT_EQ(m_view->m_bAnimate, 1);
    // A move has no button of its own, so the first button argument is NoButton; the second one
    // says that the left button is still held, which is what keeps the drag alive.
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 90), m_view->mapToGlobal(QPointF(120, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the results can be checked at once
    // without an event loop.
    QApplication::sendEvent(m_view, &move);
    EXPECT_FLOAT_EQ(m_view->m_afTranslation[0], t0 + 20.0f);
    EXPECT_FLOAT_EQ(m_view->m_afTranslation[1], t1 + 10.0f);
    // Released outside the window: the drag ends, nothing keeps the mouse.
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(-40, 500));
    EXPECT_EQ(m_view->m_bDragging, 0);
    EXPECT_EQ(m_view->m_bAnimate, 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// A release can get lost, for instance to another window. The view notices it when a move arrives
// with no button held, and must then end the drag without applying that move.
TEST_F(SurfaceSteering, ALostReleaseEndsTheDragAtTheNextMove)
{
    QTest::mousePress(m_view, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    ASSERT_EQ(m_view->m_bDragging, 1);
    const float r1 = m_view->m_afRotation[1];
    // The held buttons are NoButton here although the view still believes it is dragging. The 30
    // pixels to the right would otherwise turn the camera about y, since Shift+drag changes
    // m_afRotation[1].
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 50), m_view->mapToGlobal(QPointF(80, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(m_view, &move);
    EXPECT_EQ(m_view->m_bDragging, 0);
    EXPECT_EQ(m_view->m_bAnimate, 0);
    EXPECT_FLOAT_EQ(m_view->m_afRotation[1], r1);
    // Hiding the window in the middle of a drag ends it too.
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_EQ(m_view->m_bDragging, 1);
    QHideEvent hidden;
    // The event is sent by hand, so the handler runs although the widget itself is not hidden.
    QApplication::sendEvent(m_view, &hidden);
    EXPECT_EQ(m_view->m_bDragging, 0);
}

TEST_F(SurfaceSteering, RightClickOpensTheContextMenu)
{
    // One switch is set off and one on, so that the check marks below are seen in both states:
    // 32946 follows m_bLight2On and 32969 follows m_bTrackball.
    m_view->m_bLight2On = 0;
    m_view->m_bTrackball = 1;
    QTest::mouseClick(m_view, Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
    // The click is kept in Qt's coordinates with y from the top: 40 stays 40. The set light
    // commands depend on this stored point later.
    EXPECT_EQ(m_view->m_ptLastRightClick[0], 30);
    EXPECT_EQ(m_view->m_ptLastRightClick[1], 40);
    EXPECT_EQ(m_view->m_bDragging, 0);
    // The menu is waited for instead of being expected right after the click, so the test does not
    // depend on when it opens.
    ASSERT_TRUE(gytest::WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("287"));
    QStringList texts;
    int separators = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            ++separators;
        else
            texts << a->text();
    }
    EXPECT_EQ(texts, (QStringList{"Set fiducials", "Set light 1", "Set light 2", "Light 1", "Light 2",
                                  "Trackball navigation", "Viewpoint settings...", "Save colors for undo",
                                  "Undo: restore colors"}));
    EXPECT_EQ(separators, 3);
    // Actions are found by their object name, which is the command number in decimal. Changing a
    // menu text therefore breaks only the list comparison above, not these lookups.
    auto action = [menu](const char* id) { return menu->findChild<QAction*>(QString::fromLatin1(id)); };
    ASSERT_NE(action("32947"), nullptr);
    EXPECT_TRUE(action("32947")->isChecked());
    EXPECT_FALSE(action("32946")->isChecked());
    EXPECT_TRUE(action("32969")->isChecked());
    // The light items work at the click.
    EXPECT_TRUE(action("32947")->isEnabled());
    // trigger() runs the action as a click would, without the mouse; the flag goes from the 0 set
    // above to 1.
    action("32946")->trigger();
    EXPECT_EQ(m_view->m_bLight2On, 1);
    // Without a mesh the colour items are greyed.
    EXPECT_FALSE(action("32959")->isEnabled());
    EXPECT_FALSE(action("32960")->isEnabled());
    // The menu has to be gone before the next part, which expects that Shift+right button opens no
    // popup.
    menu->close();

    // With Shift the right button drags about the body axes instead.
    QTest::mousePress(m_view, Qt::RightButton, Qt::ShiftModifier, QPoint(60, 60));
    EXPECT_EQ(m_view->m_bDragging, 1);
    EXPECT_EQ(m_view->m_Trackball.m_nAxisSet, 2);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::mouseRelease(m_view, Qt::RightButton, Qt::ShiftModifier, QPoint(60, 60));
    EXPECT_EQ(m_view->m_bDragging, 0);
}

// With slicing on and a keyboard plane chosen, a plain left drag goes to the plane and not to the
// camera. The drag is 10 down, so the transversal position goes from 128 to 138; the 2 pixels
// sideways leave the camera's x translation as it was.
TEST_F(SurfaceSteering, DraggingMovesTheSelectedSlicingPlane)
{
    m_view->AppendMesh();
    SurfaceMesh& mesh = *m_view->CurrentMesh();
    mesh.SlicingOn = 1;
    mesh.TransversalOn = 1;
    mesh.KeyboardPlane = kPlaneTransversal;
    const float t0 = m_view->m_afTranslation[0];
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(102, 110), m_view->mapToGlobal(QPointF(102, 110)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &move);
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(102, 110));
    EXPECT_EQ(mesh.TransversalPosition, 138);
    EXPECT_FLOAT_EQ(m_view->m_afTranslation[0], t0);
}

TEST_F(SurfaceSteering, SetLightFromTheLastRightClick)
{
    // The middle of the window is the point whose light direction is easy to state: it gives
    // exactly (-1, 0, 0), with no sideways or vertical part.
    QTest::mouseClick(m_view, Qt::RightButton, Qt::NoModifier, QPoint(kSstW / 2, kSstH / 2));
    // The menu is not needed here: the click has already stored its position, and the command is
    // run directly.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    EXPECT_TRUE(m_view->ExecuteCommand(ID_SURFACE_SET_LIGHT1));
    EXPECT_FLOAT_EQ(m_view->m_afLight1Direction[0], -1.0f);
    EXPECT_FLOAT_EQ(m_view->m_afLight1Direction[1], 0.0f);
    EXPECT_FLOAT_EQ(m_view->m_afLight1Direction[2], 0.0f);
    EXPECT_TRUE(m_view->ExecuteCommand(ID_SURFACE_LIGHT1));
    EXPECT_EQ(m_view->m_bLight1On, 0);
}

TEST_F(SurfaceSteering, PickToolsReachTheirHook)
{
    std::vector<QPoint> picks;
    // The hook takes the place of the real picking and records the coordinates it is given. It
    // refers to the local list, which is why TearDown() resets it.
    g_hookSurfacePickAt.Set([&](COpenGLView&, int x, int y) { picks.emplace_back(x, y); });
    m_view->m_bToolSelectMesh = 1;
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 50));
    // Exactly one pick is expected for a press and release together, so the release must not pick
    // again. The ASSERT also protects the access to picks[0].
    ASSERT_EQ(picks.size(), 1u);
    // The hook gets y counted from the bottom edge, as OpenGL does: Qt's 50 becomes 200 - 50 =
    // 150.
    EXPECT_EQ(picks[0], QPoint(20, kSstH - 50));
    EXPECT_EQ(m_view->m_bDragging, 0);
}

// ---- on a display: the picture -------------------------------------------------------------

class SurfaceSteeringOnDisplay : public SurfaceSteering {
protected:
    // Extends the setup to a shown window with a working context. The order matters: the context
    // is checked after the window is exposed, and the projection is computed once the final size
    // is there.
    void SetUp() override
    {
        SurfaceSteering::SetUp();
        ASSERT_TRUE(gytest::WaitForExposed(m_area.get()));
        if (!m_view->context() || !m_view->context()->isValid())
            FAIL() << "no OpenGL context on the display";
        // Mirroring is switched off both in the setting and in the view, because the numpy
        // projection below knows no mirroring and would predict pixels on the wrong side.
        g_nMeshMirrorPolicy = 0;
        m_view->m_bMirrored = 0;
        m_area->resize(kSstW + 80, kSstH + 80);
        if (auto* frame = qobject_cast<QMdiSubWindow*>(m_view->parentWidget()))
            frame->showMaximized();
        ASSERT_TRUE(gytest::WaitFor([this] { return m_view->width() > 0; }));
        m_view->UpdateProjection();
    }
    // An asymmetric fixture: a cube of half size 12 at (90, 30, 0).
    void GiveOffsetCube()
    {
        // AppendMesh() makes the current mesh that the last line of this method overwrites. Being
        // off the middle in x and y, the cube exposes a wrong sign or a wrong order of rotations,
        // which a centred one would hide.
        m_view->AppendMesh();
        SurfaceMesh cube = gytest::MakeCube(12.0f, {0, 0, 0, 0, 0, 0});
        // The vertices themselves are moved and MeshCenter is left alone, so the offset is part of
        // the shape and not of its placing.
        for (int v = 0; v < cube.NrOfVertices; ++v) {
            cube.VertexX[std::size_t(v)] += 90.0f;
            cube.VertexY[std::size_t(v)] += 30.0f;
        }
        *m_view->CurrentMesh() = cube;
    }
    QImage Frame()
    {
        m_view->m_bAnimate = 0;
        // grabFramebuffer() renders again, so the image shows the present state. In RGB32 the top
        // byte carries no colour, and Lit() masks it out.
        return m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    // Tells whether something is drawn around a pixel on the black background. At least 5 of the 9
    // pixels in the 3x3 block must be non-black, which allows for a rounding error of one pixel at
    // an edge but rejects a line one pixel wide, which gives 3. The pixel must lie at least one
    // inside the image.
    static bool Lit(const QImage& image, int col, int row)
    {
        int lit = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                lit += (image.pixel(col + dx, row + dy) & 0xFFFFFF) != 0 ? 1 : 0;
        return lit >= 5;
    }
    // The pixels of points after the camera (translation, then rotations x, y, z
    // in degrees), projected by numpy for the window's size.
    std::vector<QPoint> Project(const std::vector<std::array<float, 3>>& points)
    {
        // Stays empty when the script fails. Callers notice this through at(0), which throws, or
        // by checking the size.
        std::vector<QPoint> out;
        const auto in = gytest::TempPath("steer_points.txt");
        const auto res = gytest::TempPath("steer_pixels.txt");
        {
            // The inner block closes the file, and so writes it out, before Python reads it. Its
            // first line holds window size, translation and rotation, the others one point each.
            std::ofstream f(in);
            f << m_view->width() << " " << m_view->height() << " " << m_view->m_afTranslation[0] << " "
              << m_view->m_afTranslation[1] << " " << m_view->m_afTranslation[2] << " " << m_view->m_afRotation[0]
              << " " << m_view->m_afRotation[1] << " " << m_view->m_afRotation[2] << "\n";
            for (const auto& p : points)
                f << p[0] << " " << p[1] << " " << p[2] << "\n";
        }
        // The script repeats the camera independently: a point is turned about z, then y, then x,
        // then translated and projected with an opening angle of 30 degrees. The last line turns y
        // over for Qt's rows: in a 240x200 window the middle falls on pixel (120, 200 - 1 - 100) =
        // (120, 99).
        const char* script = R"PY(
import sys, numpy as np
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
W, H, tx, ty, tz, rx, ry, rz = rows[0]
def rot(axis, deg):
    a = np.radians(deg); c, s = np.cos(a), np.sin(a); R = np.eye(4)
    i, j = [(1, 2), (2, 0), (0, 1)][axis]
    R[i, i] = c; R[i, j] = -s; R[j, i] = s; R[j, j] = c
    return R
T = np.eye(4); T[:3, 3] = [tx, ty, tz]
M = T @ rot(0, rx) @ rot(1, ry) @ rot(2, rz)
f = 1 / np.tan(np.radians(30) / 2); n, far = 1.0, 1200.0; aspect = W / H
P = np.array([[f/aspect,0,0,0],[0,f,0,0],[0,0,(far+n)/(n-far),2*far*n/(n-far)],[0,0,-1,0]])
with open(sys.argv[2], 'w') as out:
    for p in rows[1:]:
        c = P @ M @ np.array(p + [1.0]); ndc = c[:3] / c[3]
        x = (ndc[0] + 1) / 2 * W; y = (ndc[1] + 1) / 2 * H
        out.write('%d %d\n' % (int(np.floor(x)), int(H - 1 - np.floor(y))))
)PY";
        if (!gytest::RunPython(script, {in.string(), res.string()}))
            return out;
        std::ifstream f(res);
        int x = 0, y = 0;
        while (f >> x >> y)
            out.emplace_back(x, y);
        std::filesystem::remove(in);
        std::filesystem::remove(res);
        return out;
    }
    // Makes a whole drag out of press, one move and release with the same modifiers. The single
    // move carries the full distance, so the result does not depend on intermediate steps.
    void DragWith(QPoint from, QPoint to, Qt::KeyboardModifiers mods)
    {
        QTest::mousePress(m_view, Qt::LeftButton, mods, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), m_view->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, mods);
        QApplication::sendEvent(m_view, &move);
        QTest::mouseRelease(m_view, Qt::LeftButton, mods, to);
    }
};

TEST_F(SurfaceSteeringOnDisplay, DragsTurnAndMoveThePictureAsProjected)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    GiveOffsetCube();
    const std::vector<std::array<float, 3>> centre = {{90.0f, 30.0f, 0.0f}};
    // Project() reads the view's present camera, so it has to be called again after a drag that
    // turns the picture.
    const QPoint before = Project(centre).at(0);
    QImage image = Frame();
    EXPECT_TRUE(Lit(image, before.x(), before.y()));

    // Shift+drag 90 to the right: rotation y -90; the cube swings round to
    // the middle, towards the viewer.
    DragWith(QPoint(60, 100), QPoint(150, 100), Qt::ShiftModifier);
    // One pixel is one degree with the opposite sign: 150 - 60 = 90 gives -90. The cube's centre
    // (90, 30, 0) thereby goes to (0, 30, 90).
    EXPECT_FLOAT_EQ(m_view->m_afRotation[1], -90.0f);
    const QPoint turned = Project(centre).at(0);
    // The two places must be well apart, otherwise the check that the old place is dark would hit
    // the cube in its new place.
    ASSERT_GT(std::abs(turned.x() - before.x()), 30);
    image = Frame();
    EXPECT_TRUE(Lit(image, turned.x(), turned.y()));
    EXPECT_FALSE(Lit(image, before.x(), before.y()));

    // Mouse tool C: a drag down by 40 moves the mesh's centre, and the cube
    // is drawn 40 lower in its own frame.
    m_view->m_bToolMoveMesh = 1;
    // The centre is subtracted when the mesh is drawn: with MeshCenter[1] at 40 the cube's y of 30
    // appears at 30 - 40 = -10, the point projected below.
    DragWith(QPoint(100, 100), QPoint(100, 140), Qt::NoModifier);
    EXPECT_FLOAT_EQ(m_view->CurrentMesh()->MeshCenter[1], 40.0f);
    const QPoint moved = Project({{90.0f, -10.0f, 0.0f}}).at(0);
    image = Frame();
    EXPECT_TRUE(Lit(image, moved.x(), moved.y()));
    EXPECT_FALSE(Lit(image, turned.x(), turned.y()));
}

TEST_F(SurfaceSteeringOnDisplay, DraggingTheTransversalPlaneUncoversTheMesh)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    // A sphere of radius 60 in volume coordinates around (128, 128, 128),
    // cut below the transversal plane at 128 (its lower half is away).
    m_view->AppendMesh();
    // The sphere is shifted by 128 and MeshCenter is set to the same value, so it is drawn around
    // the origin while the plane positions still count in volume coordinates.
    SurfaceMesh sphere = gytest::MakeIcosphere(4, 60.0f);
    for (int v = 0; v < sphere.NrOfVertices; ++v) {
        sphere.VertexX[std::size_t(v)] += 128.0f;
        sphere.VertexY[std::size_t(v)] += 128.0f;
        sphere.VertexZ[std::size_t(v)] += 128.0f;
    }
    sphere.MeshCenter[0] = sphere.MeshCenter[1] = sphere.MeshCenter[2] = 128.0f;
    sphere.SlicingOn = 1;
    sphere.TransversalOn = 1;
    sphere.KeyboardPlane = kPlaneTransversal;
    *m_view->CurrentMesh() = sphere;
    // Gives the point of the sphere facing the viewer at height y, on x = 0: for y = 20, z is the
    // root of 3600 - 400, about 56.6. The three heights 20, -15 and -45 are 148, 113 and 83 in the
    // volume.
    const auto front = [](float y) { return std::array<float, 3>{0.0f, y, std::sqrt(3600.0f - y * y)}; };
    const std::vector<QPoint> px = Project({front(20.0f), front(-15.0f), front(-45.0f)});
    ASSERT_EQ(px.size(), 3u);
    // With the plane at 128 just the point at 148 is on the kept side; 113 and 83 are cut away.
    QImage image = Frame();
    EXPECT_TRUE(Lit(image, px[0].x(), px[0].y()));
    EXPECT_FALSE(Lit(image, px[1].x(), px[1].y()));
    EXPECT_FALSE(Lit(image, px[2].x(), px[2].y()));
    // Dragging up by 30 moves the plane down by 30: the band down to -30 shows.
    DragWith(QPoint(100, 100), QPoint(100, 70), Qt::NoModifier);
    // 128 - 30 = 98: the point at 113 now lies above the plane and appears, while 83 stays cut
    // away. This shows that the plane moved by the right amount and not merely in the right
    // direction.
    EXPECT_EQ(m_view->CurrentMesh()->TransversalPosition, 98);
    image = Frame();
    EXPECT_TRUE(Lit(image, px[0].x(), px[0].y()));
    EXPECT_TRUE(Lit(image, px[1].x(), px[1].y()));
    EXPECT_FALSE(Lit(image, px[2].x(), px[2].y()));
}

}  // namespace
