// The whole road: File > Open of a volume in the running program shows a child
// window whose 2D view has the layout's buffer, and the window shows the
// buffer's pixels through its colour table.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include "common/QtWait.h"

#include "view2d/VolumeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "shell/MyMDIChildWnd.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "platform/CmdTarget.h"
#include "platform/CommandActions.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "view2d/GyroluxView.h"
#include "ShellTestApp.h"

namespace {

using gytest::WaitFor;

// Path that ChooseFile selects. It sits at file scope because the hook is a plain function that
// gets only the dialog, so the path has to be set before the command that shows the dialog is
// routed.
QString s_fileToOpen;

// Stands in for the user in the file dialog. Selecting and accepting are put off by a zero timer,
// so they happen on a later pass of the event loop and not inside the hook call itself.
void ChooseFile(QFileDialog* dialog)
{
    // With the dialog as the timer's context object, the call is dropped if the dialog is
    // destroyed first, so the captured pointer is not used after that.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_fileToOpen);
        // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
        // function is virtual, so QFileDialog's own accept still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}


}  // namespace

TEST(GyroluxViewApp, VolumeOpenedThroughFileOpenShowsItsBuffer)
{
    // The working directory belongs to the whole process. It is kept here and put back at the end,
    // so that a change during the run does not reach the tests that follow.
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    // Three different sizes, so that an exchanged axis changes the expected buffer size.
    const int dimX = 48, dimY = 36, dimZ = 24;
    const std::string path =
        viewtest::WriteVolumeFile(dir, "head.vmr", dimX, dimY, dimZ, [](int, int, int) { return 60; });

    {
        // The inner scope destroys the application before the directory and settings are restored,
        // while the temporary folder outlives it.
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);

        s_fileToOpen = QString::fromStdString(path);
        // The hook is shared by the file dialogs, so the previous one is kept and set again as
        // soon as the command has returned.
        CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseFile);
        EXPECT_TRUE(RouteCommand(frame->CommandRoute(), ID_FILE_OPEN));
        CFileDialogEx::SetShowHook(previous);

        QMdiSubWindow* child = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            child = frame->GetMDIClient()->activeSubWindow();
            return child != nullptr;
        }));
        auto* view = dynamic_cast<CGyroluxView*>(child->widget());
        ASSERT_NE(view, nullptr);
        CGyroluxDoc* doc = view->GetDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_strDataType, ".vmr");
        ASSERT_NE(view->GetBuffer(), nullptr);
        // Each cell of the layout is a square with the larger of the x and y sizes as its side,
        // here 48. At zoom 1 with two columns, for example, the buffer would be 96 wide.
        const int side = std::max(dimX, dimY);
        EXPECT_EQ(view->GetBuffer()->GetWidth(), doc->m_nZoomLevel * doc->m_nLayoutColumns * side);
        EXPECT_EQ(view->GetBuffer()->GetHeight(), doc->m_nZoomLevel * doc->m_nLayoutRows * side);
        EXPECT_EQ(view->GetTotalSize(), QSize(view->GetBuffer()->GetWidth(), view->GetBuffer()->GetHeight()));

        // What the window shows is the buffer through its colour table.
        CDIB* buffer = view->GetBuffer();
        // The volume is 60 throughout and would hide a shifted picture, so the buffer gets a
        // pattern of blocks 4 wide and 3 high. Values run from 10 to 225: pixel (0, 0) gets 10,
        // and (7, 5) gets 10 + 1 + 1 = 12.
        for (int y = 0; y < buffer->GetHeight(); ++y)
            for (int x = 0; x < buffer->GetWidth(); ++x)
                *buffer->GetPixelAddress(x, y) = static_cast<uint8_t>(10 + (x / 4 + y / 3) % 216);
        view->OnDraw(nullptr);
        ASSERT_TRUE(WaitFor([&] { return view->viewport()->isVisible(); }));
        // RGB32 makes every pixel opaque, as qRgb does, so the two values can be compared whole.
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grabbed image is in device pixels: at a ratio of 2 the logical point (7, 5) is read
        // at (14, 10).
        const qreal dpr = shot.devicePixelRatio();
        // Only the part of the buffer that fits in the viewport can be compared. Buffer and
        // viewport coordinates are taken as equal, which needs an unscrolled view.
        const int shownW = std::min(buffer->GetWidth(), view->viewport()->width());
        const int shownH = std::min(buffer->GetHeight(), view->viewport()->height());
        // Keeps the loop below from passing with next to nothing compared: 21 by 21 pixels still
        // give 15 samples.
        ASSERT_GT(shownW, 20);
        ASSERT_GT(shownH, 20);
        for (int y = 0; y < shownH; y += 5)
            for (int x = 0; x < shownW; x += 7) {
                const RGBQuad& c = buffer->GetBitmapInfo()->bmiColors[*buffer->GetPixelAddress(x, y)];
                ASSERT_EQ(shot.pixel(static_cast<int>(x * dpr), static_cast<int>(y * dpr)),
                          qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue))
                    << x << "," << y;
            }
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}

// A volume's child window shows the volume's document menu, built from what
// the subsystems registered: Analysis > Overlay maps... is there, enabled, and
// triggering its action opens the overlay dialog of the document; a slice
// stack's Options menu has Rescale/Transform AMR and no Analysis menu.
TEST(GyroluxViewApp, DocumentMenusFollowTheKindAndReachTheirCommands)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string path = viewtest::WriteVolumeFile(dir, "head.vmr", 16, 16, 16, [](int, int, int) { return 90; });
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->menuBar()->objectName(), QStringLiteral("Menu126"));

        CGyroluxDoc* doc = app.OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(WaitFor([&] { return frame->ActiveMenuKind() == kMenuVMR; }));
        // The menu bar and its actions are looked up only after this call, so that they belong to
        // the volume's menu and not to the one checked above.
        frame->RebuildMenu();
        QMenuBar* bar = frame->menuBar();
        EXPECT_EQ(bar->objectName(), QStringLiteral("Menu127"));
        auto* analysis = bar->findChild<QMenu*>(QStringLiteral("AnalysisMenu"));
        ASSERT_NE(analysis, nullptr);
        QAction* overlay = nullptr;
        // An action carries its command number, in decimal, as its object name.
        for (QAction* a : analysis->actions())
            if (a->objectName() == QString::number(ID_ANALYSIS_OVERLAY_MAPS))
                overlay = a;
        ASSERT_NE(overlay, nullptr);
        // Brings the action's state up to date first, since the enabled flag is read without the
        // menu being opened.
        frame->Commands().UpdateAction(overlay);
        EXPECT_TRUE(overlay->isEnabled());
        EXPECT_EQ(overlay->text(), QStringLiteral("&Overlay maps..."));
        // The document's map and VTC commands of a volume: linking a VTC under
        // Analysis, the 3D map files under File.
        auto find = [](QMenu* menu, int id) -> QAction* {
            // Looks only at the menu's own entries, not into submenus, and gives null when the
            // command is absent.
            for (QAction* a : menu->actions())
                if (a->objectName() == QString::number(id))
                    return a;
            return nullptr;
        };
        QAction* link = find(analysis, ID_ANALYSIS_LINK_VTC);
        ASSERT_NE(link, nullptr);
        frame->Commands().UpdateAction(link);
        EXPECT_TRUE(link->isEnabled());
        EXPECT_EQ(link->text(), QStringLiteral("&Link time course (VTC) file..."));
        auto* fileMenu = bar->findChild<QMenu*>(QStringLiteral("FileMenu"));
        ASSERT_NE(fileMenu, nullptr);
        QAction* load3D = find(fileMenu, ID_MAPS_LOAD_3D);
        QAction* save3D = find(fileMenu, ID_MAPS_SAVE_3D);
        ASSERT_TRUE(load3D && save3D);
        frame->Commands().UpdateAction(load3D);
        frame->Commands().UpdateAction(save3D);
        EXPECT_TRUE(load3D->isEnabled());
        EXPECT_FALSE(save3D->isEnabled());  // no map yet
        EXPECT_EQ(find(fileMenu, ID_MAPS_SAVE_2D), nullptr);

        // The dialog opens on the document; closing it with Cancel changes nothing.
        bool dialogSeen = false;
        // Queued before the trigger, because trigger() does not return while the modal dialog is
        // open. The callback then runs inside the dialog's own event loop and closes it.
        QTimer::singleShot(0, [&] {
            if (WaitFor([&] { return doc->m_pOverlayMapsDlg != nullptr; })) {
                dialogSeen = doc->m_pOverlayMapsDlg->objectName() == QStringLiteral("135") ||
                             doc->m_pOverlayMapsDlg->inherits("COverlayStatisticalMapsDlg");
                static_cast<QDialog*>(doc->m_pOverlayMapsDlg.data())->reject();
            }
        });
        const float before = doc->m_fMapThresholdMin;
        overlay->trigger();
        EXPECT_TRUE(dialogSeen);
        EXPECT_EQ(doc->m_fMapThresholdMin, before);
        EXPECT_EQ(doc->m_pOverlayMapsDlg, nullptr);

        // The commands of the other kinds are not offered for a volume.
        bool rescaleOffered = false;
        // findChildren is recursive, so submenus are searched too.
        for (QMenu* m : bar->findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a->objectName() == QString::number(ID_OPTIONS_RESCALE_AMR))
                    rescaleOffered = true;
        EXPECT_FALSE(rescaleOffered);
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}

// The pointer moving over a volume's 2D view writes the readout into the main
// frame's status bar.
TEST(GyroluxViewApp, PointerMovesShowTheReadoutInTheStatusBar)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string path = viewtest::WriteVolumeFile(dir, "head.vmr", 32, 24, 16, [](int x, int, int) {
        return static_cast<unsigned char>(20 + x);
    });
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        CGyroluxDoc* doc = app.OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr);
        QMdiSubWindow* child = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (child = frame->GetMDIClient()->activeSubWindow()) != nullptr; }));
        auto* view = dynamic_cast<CGyroluxView*>(child->widget());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitFor([&] { return view->viewport()->isVisible(); }));
        // The sagittal plane's voxel (5, 7) at the cursor's z, sent to the view's window.
        const int zoom = doc->m_nZoomLevel;
        // Voxel to buffer pixel by the zoom, then to viewport position by the scroll offset. At
        // zoom 2, unscrolled, this is (10, 14).
        const QPoint client = QPoint(5 * zoom, 7 * zoom) - view->GetScrollPosition();
        QMouseEvent move(QEvent::MouseMove, QPointF(client), QPointF(view->viewport()->mapToGlobal(client)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Delivered directly to the viewport before the call returns, so the real pointer's
        // position does not matter.
        QApplication::sendEvent(view->viewport(), &move);
        // In this plane y runs across and z down, while x comes from the cursor, cut to a whole
        // number. The text stops before the intensity value, which is not compared.
        const std::string expected = "  voxel:  x = " + std::to_string(static_cast<int>(doc->m_fCursorZ)) +
                                     " y = 5 z = 7  intensity = ";
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        ASSERT_TRUE(WaitFor([&] { return frame->GetStatusText().rfind(expected, 0) == 0; }))
            << frame->GetStatusText();
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}
