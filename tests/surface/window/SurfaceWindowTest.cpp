// The surface window as the document's second view: opened through template
// 130, recorded in the document, activated again instead of doubled, closed
// and reopened without a dangling pointer; its keys, its Meshbox commands, a
// frame drawn by the widget itself, and windows opened and closed again and
// again without the process growing.

#include "SurfaceGLFixture.h"
#include "SurfaceWindowFixture.h"

#include "app/Registry.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "platform/AddressSanitizer.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"
#include "surface/window/MeshboxCommands.h"
#include "surface/window/OpenGLView.h"

#include <QKeyEvent>
#include <QOpenGLContext>
#include <QPointer>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#if GY_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {

class SurfaceWindow : public gytest::SurfaceWindowFixture {};

TEST_F(SurfaceWindow, OpenActivateCloseAndReopenLeaveNoDanglingPointer)
{
    QPointer<COpenGLView> view = SwitchToSurfaceModule(*m_doc);
    ASSERT_TRUE(view);
    EXPECT_EQ(m_doc->m_bSurfaceWindowLinked, 1);
    EXPECT_EQ(m_doc->m_pSurfaceView, view.data());
    EXPECT_EQ(SurfaceViewOf(*m_doc), view.data());
    EXPECT_TRUE(m_meshBoxShown);
    EXPECT_EQ(view->GetDocument(), m_doc);
    // A second switch activates the same window.
    EXPECT_EQ(SwitchToSurfaceModule(*m_doc), view.data());
    EXPECT_EQ(m_frames, 1);

    // Closing the window unlinks it and hides the Meshbox.
    QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    ASSERT_TRUE(frame);
    frame->close();
    ASSERT_TRUE(gytest::WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.isNull();
    }));
    EXPECT_EQ(m_doc->m_bSurfaceWindowLinked, 0);
    EXPECT_EQ(m_doc->m_pSurfaceView, nullptr);
    EXPECT_EQ(SurfaceViewOf(*m_doc), nullptr);
    EXPECT_FALSE(m_meshBoxShown);

    // Reopening through the 2D view's hook makes a new window.
    ASSERT_TRUE(g_hookSwitchToSurfaceWindow.IsSet());
    g_hookSwitchToSurfaceWindow(*m_doc);
    EXPECT_EQ(m_frames, 2);
    ASSERT_NE(m_doc->m_pSurfaceView, nullptr);
    EXPECT_EQ(m_doc->m_bSurfaceWindowLinked, 1);
    EXPECT_TRUE(m_meshBoxShown);
}

TEST_F(SurfaceWindow, KeysAndMeshboxCommandsReachTheWindow)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    const int mode = view->m_nAxesMode;
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view, &a);
    EXPECT_EQ(view->m_nAxesMode, NextAxesMode(mode));
    EXPECT_EQ(g_nShowAxesAsDefault, view->m_nAxesMode);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    view->m_afRotation[0] = 7.3f;
    QApplication::sendEvent(view, &down);
    EXPECT_FLOAT_EQ(view->m_afRotation[0], 15.0f);

    // The document forwards the Meshbox buttons to its window.
    CRegistry& r = GyRegistry();
    EXPECT_TRUE(r.ExecuteDocumentCommand(*m_doc, ID_MESHBOX_WIREFRAME));
    EXPECT_EQ(view->m_nPolygonMode, kGlLine);
    CCmdUI ui(ID_MESHBOX_PICK_VERTEX);
    EXPECT_TRUE(r.UpdateDocumentCommand(*m_doc, ui));
    EXPECT_FALSE(ui.m_bEnabled);  // no current mesh
    // The morphing and sphere buttons are there; morphing needs a mesh.
    CCmdUI morph(ID_MESHBOX_MORPH);
    EXPECT_TRUE(r.UpdateDocumentCommand(*m_doc, morph));
    EXPECT_FALSE(morph.m_bEnabled);
    EXPECT_TRUE(r.HasDocumentCommand(ID_MESHBOX_SPHERE));
    // Viewpoint settings have their dialog.
    CCmdUI vp(ID_SURFACE_VIEWPOINT_SETTINGS);
    EXPECT_TRUE(view->UpdateCommand(vp));
    EXPECT_TRUE(vp.m_bEnabled);
    // Trackball navigation only switches the trackball off and rounds the angles.
    view->m_bTrackball = 1;
    view->m_afRotation[1] = -54.6f;
    EXPECT_TRUE(view->ExecuteCommand(ID_SURFACE_TRACKBALL_NAVIGATION));
    EXPECT_EQ(view->m_bTrackball, 0);
    EXPECT_FLOAT_EQ(view->m_afRotation[1], -55.0f);
    EXPECT_EQ(g_bVirtualTrackBallNavigation, 0);
}

// Drawing into the widget's own frame needs OpenGL, which Qt's offscreen
// platform does not offer.
class SurfaceWindowOnDisplay : public SurfaceWindow {
protected:
    // The document's surface window shown with a valid OpenGL context, or
    // null after a failure.
    COpenGLView* ShownSurfaceWindow()
    {
        COpenGLView* view = SwitchToSurfaceModule(*m_doc);
        if (!view || !gytest::WaitForExposed(m_area.get())) {
            ADD_FAILURE() << "no surface window on the display";
            return nullptr;
        }
        if (!view->context() || !view->context()->isValid()) {
            ADD_FAILURE() << "no OpenGL context on the display";
            return nullptr;
        }
        return view;
    }

    // The window, shown with a sphere of radius 60 before the test camera;
    // null (with the failure) without a context.
    COpenGLView* WindowWithSphere()
    {
        COpenGLView* view = ShownSurfaceWindow();
        if (!view)
            return nullptr;
        gytest::SetTestCamera(*view);
        view->AppendMesh();
        view->m_pMeshes[0] = gytest::MakeIcosphere(2, 60.0f);
        view->resize(300, 240);
        view->UpdateProjection();
        return view;
    }
};

TEST_F(SurfaceWindowOnDisplay, TheWidgetDrawsItsFrame)
{
    COpenGLView* view = WindowWithSphere();
    ASSERT_NE(view, nullptr);
    const QImage image = view->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(view->m_pszLastError, "No Error");
}

// The memory the process holds, in kB: its resident memory, or, under
// AddressSanitizer, whose quarantine keeps freed blocks resident for a while,
// the heap's live allocations (the driver's display lists are among them).
long SwtHeldKb()
{
#if GY_ADDRESS_SANITIZER
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
#endif
}

TEST_F(SurfaceWindowOnDisplay, RepeatedWindowsDoNotGrowTheProcess)
{
    // Why: the widget's OpenGL set-up runs in each context it is given (a
    // second one when the window is reparented into the MDI area), and each
    // run made the 2 x 256 display lists of the window's fonts; the window
    // freed only the last pair, so every window opened and closed kept about
    // 1.6 MB for good. A window is opened, drawn and closed again and again;
    // after the first 10 (caches and the driver's own set-up) the process may
    // not grow by more than 8 MB over the next 50 windows (20 under
    // AddressSanitizer, which counts the heap exactly and draws slowly).
    constexpr int kWarmUp = 10;
    constexpr int kMeasured = GY_ADDRESS_SANITIZER ? 20 : 50;
    long afterWarmUp = -1;
    for (int i = 0; i < kWarmUp + kMeasured; ++i) {
        QPointer<COpenGLView> view = SwitchToSurfaceModule(*m_doc);
        ASSERT_TRUE(view);
        ASSERT_TRUE(gytest::WaitForExposed(m_area.get()));
        if (!view->context() || !view->context()->isValid())
            FAIL() << "no OpenGL context on the display";
        ASSERT_FALSE(view->grabFramebuffer().isNull());
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        ASSERT_TRUE(frame);
        frame->close();
        ASSERT_TRUE(gytest::WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return view.isNull() && frame.isNull();
        }));
        if (i == kWarmUp - 1)
            afterWarmUp = SwtHeldKb();
    }
    const long after = SwtHeldKb();
    ASSERT_GT(afterWarmUp, 0);
    EXPECT_LT(after - afterWarmUp, 8 * 1024) << "the process's memory grew from " << afterWarmUp << " kB to " << after
                                             << " kB over " << kMeasured << " surface windows";
}

TEST_F(SurfaceWindowOnDisplay, AntialiasedFramesDrawAfterTheWindowMovesToAnotherArea)
{
    // Moved into another window, the widget gets a new context: what the old
    // one held (the font lists, the buffers of the antialiasing passes) is
    // freed with it and made anew in the new one, where the window goes on
    // drawing its antialiased frames.
    COpenGLView* view = WindowWithSphere();
    ASSERT_NE(view, nullptr);
    view->m_bAntialias = 1;
    const auto meshDrawn = [view] {
        const QImage image = view->grabFramebuffer();
        return !image.isNull() && (image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF) != 0u;
    };
    ASSERT_TRUE(meshDrawn());
    QMdiArea other;
    other.resize(640, 480);
    other.show();
    ASSERT_TRUE(gytest::WaitForExposed(&other));
    QMdiSubWindow* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    ASSERT_NE(frame, nullptr);
    m_area->removeSubWindow(frame);
    other.addSubWindow(frame);
    frame->show();
    ASSERT_TRUE(gytest::WaitFor([&] { return view->isVisible() && view->context() && view->context()->isValid(); }));
    view->resize(300, 240);
    EXPECT_TRUE(meshDrawn());
    EXPECT_EQ(view->m_pszLastError, "No Error");
    frame->setParent(nullptr);
    delete frame;
}

// The frame rate stands in the window's title while the window animates and
// goes when the animation ends, also when it ends without the Animate command
// (a movie's end or a tool switches the animation off and redraws).
TEST_F(SurfaceWindowOnDisplay, TheFrameRateLeavesTheTitleWhenTheAnimationEnds)
{
    COpenGLView* view = ShownSurfaceWindow();
    ASSERT_NE(view, nullptr);
    QWidget* frame = view->parentWidget();
    ASSERT_NE(frame, nullptr);
    const QString title = frame->windowTitle();
    ASSERT_EQ(view->m_strTitle, title.toStdString());
    view->OnAnimate();
    ASSERT_TRUE(gytest::WaitFor([&] {
        view->repaint();
        return frame->windowTitle().contains(QStringLiteral("Frames/sec"));
    }));
    view->m_bAnimate = 0;
    view->Redraw();
    EXPECT_TRUE(gytest::WaitFor([&] { return frame->windowTitle() == title; })) << frame->windowTitle().toStdString();
}

}  // namespace
