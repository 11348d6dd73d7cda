// The 3D volume tools in the running program: opening a volume shows its tools
// window beside the volume's child window; typing a cursor position on the
// "3D Coords" page moves the cursor of the 2D view; the AC-relative
// coordinates follow the typed cursor; the Options menu and the tool-bar
// toggle reach the tools.
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/Settings.h"
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "platform/CmdTarget.h"
#include "platform/CommandActions.h"
#include "resources/CommandIds.h"
#include "view2d/GyroluxView.h"
#include "view2d/VolumeFixture.h"
#include "volume/tools/3DPropertyFrame.h"
#include "volume/tools/3DPropertySheet.h"
#include "surface/window/SurfaceModule.h"
#include "ShellTestApp.h"

namespace {

using gytest::WaitFor;

QLineEdit* Edit(C3DPropertySheet* sheet, int id) { return sheet->findChild<QLineEdit*>(QString::number(id)); }

// Types text into an edit key by key, as the user does.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST(VolumeToolsApp, OpeningAVolumeShowsTheToolsAndTypingMovesTheCursor)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    // Every voxel shows its first coordinate: the plane through the cursor's
    // first coordinate (upper right quadrant) shows which one it is.
    const int dimX = 48, dimY = 36, dimZ = 24;
    const std::string path = viewtest::WriteVolumeFile(dir, "head.vmr", dimX, dimY, dimZ,
                                                       [](int x, int, int) { return static_cast<unsigned char>(10 + x); });
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        auto* doc = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(path));
        ASSERT_NE(doc, nullptr);
        auto* view = dynamic_cast<CGyroluxView*>(doc->GetView());
        ASSERT_NE(view, nullptr);

        // The tools window is there, beside the volume's child window.
        QWidget* tools = doc->m_p3DToolsFrame;
        ASSERT_NE(tools, nullptr);
        ASSERT_TRUE(WaitFor([&] { return tools->isVisible(); }));
        EXPECT_EQ(tools->windowTitle(), QStringLiteral("3D Volume Tools - head.vmr"));
        EXPECT_EQ(tools->parentWidget(), frame);
        QMdiSubWindow* child = frame->GetMDIClient()->activeSubWindow();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->widget(), view);
        C3DPropertySheet* sheet = VolumeToolsSheet(*doc);
        ASSERT_NE(sheet, nullptr);

        // The upper right quadrant shows the plane at the cursor's first coordinate.
        const int W = std::max(dimX, dimY);
        const int c = (W - dimZ) / 2;
        auto planeValue = [&] { return *view->GetBuffer()->GetPixelAddress(W + c + 2, 2); };
        EXPECT_EQ(planeValue(), 10 + dimX / 2);

        // Typing a position on page 1 moves the cursor.
        ASSERT_TRUE(WaitFor([&] { return sheet->m_values.coords.bApplyImmediately == 1; }));
        TypeInto(Edit(sheet, gy::CoordsPageId::kCursorFirst), QStringLiteral("20"));
        EXPECT_EQ(doc->m_fCursorX, 20.0f);
        EXPECT_EQ(planeValue(), 30);
        // A position beyond the volume is limited to it.
        TypeInto(Edit(sheet, gy::CoordsPageId::kCursorFirst), QStringLiteral("99"));
        EXPECT_EQ(doc->m_fCursorX, static_cast<float>(dimX - 1));
        EXPECT_EQ(planeValue(), 10 + dimX - 1);

        // The tool-bar toggle hides and shows the same window; the Options
        // command is enabled only while it is hidden.
        ASSERT_TRUE(RouteCommand(frame->CommandRoute(), ID_TOOL_SHOW_3D_TOOLS));
        EXPECT_FALSE(tools->isVisible());
        frame->RebuildMenu();
        QAction* open = nullptr;
        for (QMenu* m : frame->menuBar()->findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a->objectName() == QString::number(ID_OPTIONS_3D_VOLUME_TOOLS))
                    open = a;
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->text(), QStringLiteral("3D volume &tools..."));
        frame->Commands().UpdateAction(open);
        EXPECT_TRUE(open->isEnabled());
        open->trigger();
        EXPECT_TRUE(tools->isVisible());
        EXPECT_EQ(doc->m_p3DToolsFrame.data(), tools);
        frame->Commands().UpdateAction(open);
        EXPECT_FALSE(open->isEnabled());
        // The same window; the edit shows the limit the typed position took.
        EXPECT_EQ(Edit(sheet, gy::CoordsPageId::kCursorFirst)->text(), QString::number(dimX - 1));
        EXPECT_EQ(sheet->m_values.coords.fCursor[0], static_cast<float>(dimX - 1));
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}

TEST(VolumeToolsApp, CoordinateEditsReplaceTheirSelectionAndAllClampAlike)
{
    // Why: a redraw of the view rewrote the edits and dropped the user's
    // selection, so typed digits were appended to the old position; and a
    // position beyond the volume showed in one edit as typed and in the
    // others as the limit.
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const int dims[3] = {48, 36, 24};
    const std::string path =
        viewtest::WriteVolumeFile(dir, "head.vmr", dims[0], dims[1], dims[2], [](int, int, int) { return 90; });
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        auto* doc = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(path));
        ASSERT_NE(doc, nullptr);
        auto* view = dynamic_cast<CGyroluxView*>(doc->GetView());
        ASSERT_NE(view, nullptr);
        C3DPropertySheet* sheet = VolumeToolsSheet(*doc);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(WaitFor([&] { return sheet->m_values.coords.bApplyImmediately == 1; }));
        const int ids[3] = {gy::CoordsPageId::kCursorFirst, gy::CoordsPageId::kCursorSecond,
                            gy::CoordsPageId::kCursorThird};
        float* cursor[3] = {&doc->m_fCursorX, &doc->m_fCursorY, &doc->m_fCursorZ};

        for (int a = 0; a < 3; ++a) {
            QLineEdit* edit = Edit(sheet, ids[a]);
            ASSERT_NE(edit, nullptr);
            view->OnDraw(nullptr);  // the tools show the document's cursor
            ASSERT_EQ(edit->text(), QString::number(dims[a] / 2));
            // The user selects the position; the view redraws (focus moves
            // to the tools); the typed digits replace the selection.
            edit->setFocus();
            edit->selectAll();
            view->OnDraw(nullptr);
            EXPECT_EQ(edit->selectedText(), edit->text()) << "axis " << a;
            QTest::keyClicks(edit, QStringLiteral("7"));
            EXPECT_EQ(edit->text(), QStringLiteral("7")) << "axis " << a;
            EXPECT_EQ(*cursor[a], 7.0f);

            // Beyond the volume: the edit shows the limit, on every axis.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("127127"));
            EXPECT_EQ(edit->text(), QString::number(dims[a] - 1)) << "axis " << a;
            EXPECT_EQ(*cursor[a], static_cast<float>(dims[a] - 1)) << "axis " << a;
            view->OnDraw(nullptr);
            EXPECT_EQ(edit->text(), QString::number(dims[a] - 1)) << "axis " << a;
        }
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}

// With AC at (120, 130, 125) and the cursor typed to (100, 140, 110), the
// Talairach group shows x = 15, y = 20, z = -10.
TEST(VolumeToolsApp, ACRelativeCoordinatesFollowTheTypedCursor)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string path = viewtest::WriteVolumeFile(dir, "brain.vmr", 160, 160, 160,
                                                       [](int x, int y, int) { return static_cast<unsigned char>(10 + (x + y) % 200); });
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        auto* doc = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(path));
        ASSERT_NE(doc, nullptr);
        doc->m_aLandmarks[0][0] = 120;
        doc->m_aLandmarks[0][1] = 130;
        doc->m_aLandmarks[0][2] = 125;
        doc->m_bTalLandmarksSet = 1;
        C3DPropertySheet* sheet = VolumeToolsSheet(*doc);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(WaitFor([&] { return sheet->m_values.coords.bApplyImmediately == 1; }));
        TypeInto(Edit(sheet, gy::CoordsPageId::kCursorFirst), QStringLiteral("100"));
        TypeInto(Edit(sheet, gy::CoordsPageId::kCursorSecond), QStringLiteral("140"));
        TypeInto(Edit(sheet, gy::CoordsPageId::kCursorThird), QStringLiteral("110"));
        EXPECT_EQ(doc->m_fCursorX, 100.0f);
        EXPECT_EQ(doc->m_fCursorY, 140.0f);
        EXPECT_EQ(doc->m_fCursorZ, 110.0f);
        EXPECT_EQ(Edit(sheet, gy::CoordsPageId::kTalX)->text(), QStringLiteral("15"));
        EXPECT_EQ(Edit(sheet, gy::CoordsPageId::kTalY)->text(), QStringLiteral("20"));
        EXPECT_EQ(Edit(sheet, gy::CoordsPageId::kTalZ)->text(), QStringLiteral("-10"));
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}

TEST(VolumeToolsAppOnDisplay, TheToolsStayAboveTheMainWindowAsTheSurfaceWindowComesAndGoes)
{
    // Why: the surface window's OpenGL gives the main window a new native
    // window; the tools window then lost its owner in the window system and
    // one click in the slice view put it behind the main window, where
    // clicks meant for the tools landed on the volume. The tools window must
    // stay the main window's tool window (the window manager keeps such
    // windows above their owner) however the surface window comes and goes.
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string path = viewtest::WriteVolumeFile(dir, "head.vmr", 64, 64, 64, [](int, int, int) { return 90; });
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        auto* doc = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(path));
        ASSERT_NE(doc, nullptr);
        auto* view = dynamic_cast<CGyroluxView*>(doc->GetView());
        QWidget* tools = doc->m_p3DToolsFrame;
        ASSERT_NE(tools, nullptr);
        ASSERT_TRUE(gytest::WaitForExposed(tools));
        const auto ownedByFrame = [&] {
            return tools->windowHandle() && frame->windowHandle() &&
                   tools->windowHandle()->transientParent() == frame->windowHandle();
        };
        EXPECT_TRUE(ownedByFrame());

        // The surface window opens (and hides the tools, as it always has).
        ASSERT_NE(SwitchToSurfaceModule(*doc), nullptr);
        EXPECT_FALSE(tools->isVisible());
        QCoreApplication::processEvents();
        OnOptions3DVolumeTools(*doc);
        ASSERT_TRUE(gytest::WaitForExposed(tools));
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
        QCoreApplication::processEvents();
        EXPECT_TRUE(tools->isVisible());
        EXPECT_TRUE(ownedByFrame()) << "after the surface window opened";

        // The surface window closes.
        for (QMdiSubWindow* sub : frame->GetMDIClient()->subWindowList())
            if (sub->widget() != view && sub->widget() && sub->widget()->inherits("COpenGLView"))
                sub->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ownedByFrame()) << "after the surface window closed";
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}

TEST(VolumeToolsApp, EveryWindowTheProgramShowsOpensInsideTheScreen)
{
    // Why: windows that their openers put beside another window (the
    // protocol's plot, the averaging plot, a time-course window) or that are
    // larger than the screen opened partly off it, their buttons out of
    // reach. The running program keeps every window it shows on the screen.
    ResetSettingsToDefaults();
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    const QRect area = GetMainFrame()->screen()->availableGeometry();
    {
        // (Gone before the frame, which would delete them as its children.)
        QDialog beside(GetMainFrame());
        beside.resize(640, 300);
        beside.move(area.right() - 200, area.top() + 50);
        beside.show();
        ASSERT_TRUE(WaitFor([&] { return beside.isVisible(); }));
        EXPECT_TRUE(area.contains(beside.frameGeometry()));
        QWidget large(GetMainFrame(), Qt::Tool);
        large.resize(area.size() + QSize(300, 300));
        large.show();
        ASSERT_TRUE(WaitFor([&] { return large.isVisible(); }));
        EXPECT_LE(large.frameGeometry().width(), area.width());
        EXPECT_LE(large.frameGeometry().height(), area.height());
        EXPECT_TRUE(area.contains(large.frameGeometry().topLeft()));
    }
    app.ExitInstance();
    ResetSettingsToDefaults();
}
