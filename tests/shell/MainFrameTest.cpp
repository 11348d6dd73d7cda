#include "shell/MainFrame.h"
#include "shell/MyMDIChildWnd.h"
#include "shell/SplashWnd.h"
#include "app/core/Settings.h"
#include "platform/CommandActions.h"
#include "platform/QtProfile.h"
#include "platform/StatusText.h"
#include "resources/CommandIds.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "common/QtWait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

using gytest::WaitFor;


class MainFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = std::filesystem::current_path();
        ResetSettingsToDefaults();
        CSplashWnd::EnableSplash(false);
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_cwd);
        ResetSettingsToDefaults();
    }
    std::filesystem::path m_cwd;
};

QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    return titles;
}

QStringList MenuTexts(QMenuBar* bar, int index)
{
    QStringList texts;
    for (QAction* a : bar->actions()[index]->menu()->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

// Notes the order in which watched windows are raised.
class RaiseLog : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            order << watched->objectName();
        return false;
    }
    QStringList order;
};

} // namespace

TEST_F(MainFrameTest, FrameMadeAnewPutsItsDialogsBackOnTopModalLast)
{
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QDialog tool(&frame);
    tool.setObjectName(QStringLiteral("tool"));
    QWidget stranger;
    stranger.setObjectName(QStringLiteral("stranger"));
    QDialog hidden(&frame);
    hidden.setObjectName(QStringLiteral("hidden"));
    QDialog modal(&frame);
    modal.setObjectName(QStringLiteral("modal"));
    modal.setWindowModality(Qt::ApplicationModal);
    for (QWidget* w : std::vector<QWidget*>{&tool, &stranger, &modal}) {
        w->resize(120, 80);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    RaiseLog log;
    for (QWidget* w : std::vector<QWidget*>{&tool, &stranger, &hidden, &modal})
        w->installEventFilter(&log);

    // The window system gives the shown frame a new native window (as when
    // the first surface view comes): the frame's dialog and the modal one
    // come back above it, the modal one last; a window of no concern to the
    // frame and a hidden dialog stay as they are.
    QEvent changed(QEvent::WinIdChange);
    QApplication::sendEvent(&frame, &changed);
    EXPECT_TRUE(log.order.isEmpty()); // once the new window is shown
    EXPECT_TRUE(WaitFor([&] { return log.order.size() >= 2; }));
    QTest::qWait(50);
    EXPECT_EQ(log.order, (QStringList{"tool", "modal"}));

    // A hidden frame (being made or torn down) puts nothing on top.
    log.order.clear();
    frame.hide();
    QApplication::sendEvent(&frame, &changed);
    QTest::qWait(50);
    EXPECT_TRUE(log.order.isEmpty());
    modal.hide();
}

TEST_F(MainFrameTest, BarsMenuAndStatusBarAsBuilt)
{
    CMainFrame frame;
    EXPECT_EQ(GetMainFrame(), &frame);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    // Tool bar: 11 entries with three separators.
    EXPECT_EQ(frame.GetToolBar()->actions().size(), 11);
    EXPECT_EQ(CommandIdOf(frame.GetToolBar()->actions()[0]), ID_FILE_NEW);
    EXPECT_EQ(CommandIdOf(frame.GetToolBar()->actions()[10]), ID_FILE_WIZARDS);
    // Palette bars: two columns, the Toolbox shown, the Meshbox hidden.
    EXPECT_EQ(frame.GetToolBox()->windowTitle(), QStringLiteral("Toolbox"));
    EXPECT_EQ(frame.GetMeshBox()->windowTitle(), QStringLiteral("Meshbox"));
    EXPECT_EQ(frame.GetToolBox()->Buttons().size(), 12u);
    EXPECT_EQ(frame.GetMeshBox()->Buttons().size(), 16u);
    EXPECT_EQ(frame.GetToolBox()->GetColumns(), 2);
    EXPECT_EQ(frame.toolBarArea(frame.GetToolBox()), Qt::LeftToolBarArea);
    EXPECT_EQ(frame.toolBarArea(frame.GetMeshBox()), Qt::RightToolBarArea);
    EXPECT_TRUE(frame.GetToolBox()->isVisible());
    EXPECT_FALSE(frame.GetMeshBox()->isVisible());
    const auto& buttons = frame.GetToolBox()->Buttons();
    EXPECT_EQ(buttons[0]->size(), QSize(28, 27));
    EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
    EXPECT_GT(buttons[2]->y(), buttons[1]->y()); // wraps after every second button
    EXPECT_EQ(buttons[2]->x(), buttons[0]->x());
    frame.GetToolBox()->SetColumns(3);
    EXPECT_EQ(buttons[2]->y(), buttons[0]->y());
    EXPECT_GT(buttons[3]->y(), buttons[0]->y());

    // Menu 126.
    QMenuBar* bar = frame.menuBar();
    EXPECT_EQ(MenuTitles(bar), (QStringList{"&File", "&View", "&Options", "&Help"}));
    EXPECT_EQ(MenuTexts(bar, 0), (QStringList{"&New...", "&Open...", "Scripts...", "Wizards...",
                                              "Register new file format...", "Re&name DICOM files...",
                                              "P&rint Setup...", "&Global Options...", "Recent File", "E&xit"}));
    EXPECT_EQ(MenuTexts(bar, 1), (QStringList{"&Toolbar", "&Status Bar"}));
    EXPECT_EQ(MenuTexts(bar, 2), (QStringList{"Layout...", "Full screen"}));
    EXPECT_EQ(MenuTexts(bar, 3), (QStringList{"User's Guide...", "Automatic Web update...", "&About Gyrolux...",
                                              "System informations..."}));
    EXPECT_EQ(frame.Commands().FindAction(ID_OPTIONS_FULLSCREEN)->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));

    // Commands whose code is not there yet stay disabled; the frame's own work.
    frame.Commands().UpdateAll();
    EXPECT_FALSE(frame.Commands().FindAction(ID_FILE_REGISTER_FILE_FORMAT)->isEnabled());
    EXPECT_FALSE(frame.Commands().FindAction(ID_FILE_SCRIPTS)->isEnabled());
    EXPECT_FALSE(frame.Commands().FindAction(ID_OPTIONS_LAYOUT)->isEnabled()); // the document's
    EXPECT_TRUE(frame.Commands().FindAction(ID_OPTIONS_FULLSCREEN)->isEnabled());
    EXPECT_TRUE(frame.Commands().FindAction(ID_VIEW_TOOLBAR)->isChecked());

    // The status bar's one pane.
    frame.SetStatusText("Reading slice 3");
    EXPECT_EQ(frame.GetStatusText(), "Reading slice 3");
    GySetStatusText("through the outlet");
    EXPECT_EQ(frame.GetStatusText(), "through the outlet");
    std::thread worker([] { GySetStatusText("from a worker"); });
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return frame.GetStatusText() == "from a worker"; }));
}

TEST_F(MainFrameTest, FullScreenTwiceRestoresFrameAndBars)
{
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.GetMeshBox()->show(); // Meshbox shown, status bar hidden before
    frame.statusBar()->hide();
    const bool wasMaximized = frame.isMaximized();

    frame.Commands().Execute(ID_OPTIONS_FULLSCREEN);
    EXPECT_TRUE(frame.IsFullScreen());
    EXPECT_TRUE(WaitFor([&] { return frame.isFullScreen(); }));
    EXPECT_FALSE(frame.GetToolBar()->isVisible());
    EXPECT_FALSE(frame.GetToolBox()->isVisible());
    EXPECT_FALSE(frame.GetMeshBox()->isVisible());
    EXPECT_FALSE(frame.menuBar()->isVisible());
    frame.Commands().UpdateAll();
    EXPECT_TRUE(frame.Commands().FindAction(ID_OPTIONS_FULLSCREEN)->isChecked());

    frame.Commands().Execute(ID_OPTIONS_FULLSCREEN);
    EXPECT_FALSE(frame.IsFullScreen());
    EXPECT_TRUE(WaitFor([&] { return !frame.isFullScreen(); }));
    EXPECT_TRUE(frame.GetToolBar()->isVisible());
    EXPECT_TRUE(frame.GetToolBox()->isVisible());
    EXPECT_TRUE(frame.GetMeshBox()->isVisible());
    EXPECT_FALSE(frame.statusBar()->isVisible()); // hidden before: stays hidden
    EXPECT_TRUE(frame.menuBar()->isVisible());
    EXPECT_EQ(frame.isMaximized(), wasMaximized);
    frame.Commands().UpdateAll();
    EXPECT_FALSE(frame.Commands().FindAction(ID_OPTIONS_FULLSCREEN)->isChecked());

    // Alt+Esc outside full screen does nothing; inside it leaves.
    frame.Commands().Execute(ID_LEAVE_FULLSCREEN);
    EXPECT_FALSE(frame.IsFullScreen());
    EXPECT_TRUE(frame.GetToolBar()->isVisible());
    frame.OnFullScreen();
    frame.Commands().Execute(ID_LEAVE_FULLSCREEN);
    EXPECT_FALSE(frame.IsFullScreen());
    EXPECT_TRUE(frame.GetToolBar()->isVisible());
}

TEST_F(MainFrameTest, BackgroundPictureFollowsTheSetting)
{
    GetAppProfile().WriteProfileInt("Settings", "ShowGYBackgroundBmp", 0);
    {
        CMainFrame frame;
        EXPECT_EQ(frame.m_nBackgroundMode, 0);
        EXPECT_EQ(frame.GetMDIClient()->GetBackgroundMode(), 0);
    }
    GetAppProfile().WriteProfileInt("Settings", "ShowGYBackgroundBmp", 1);
    CMainFrame frame;
    EXPECT_EQ(frame.m_nBackgroundMode, 2);
    frame.resize(640, 480);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QWidget* viewport = frame.GetMDIClient()->viewport();
    const QImage withPicture = viewport->grab().toImage();
    frame.GetMDIClient()->SetBackgroundMode(0);
    const QImage plain = viewport->grab().toImage();
    const QPoint centre(withPicture.width() / 2, withPicture.height() / 2);
    EXPECT_NE(withPicture.pixel(centre), plain.pixel(centre));
    EXPECT_EQ(plain.pixel(centre), plain.pixel(5, 5)); // one plain colour
    // After a resize the picture covers the whole area again.
    frame.GetMDIClient()->SetBackgroundMode(2);
    frame.resize(800, 600);
    QApplication::processEvents();
    const QImage bigger = viewport->grab().toImage();
    EXPECT_EQ(bigger.size(), viewport->size() * viewport->devicePixelRatio());
    EXPECT_NE(bigger.pixel(bigger.width() - 3, bigger.height() - 3), plain.pixel(5, 5));
}

TEST_F(MainFrameTest, TimersAreOneShotAndRunTheirCommand)
{
    CMainFrame frame;
    int runs = 0;
    frame.SetScriptsDialogRunner([&runs] { ++runs; });
    frame.Commands().UpdateAll();
    EXPECT_TRUE(frame.Commands().FindAction(ID_FILE_SCRIPTS)->isEnabled());
    g_nScriptErrorLine = -1;
    frame.SetTimer(1, 10);
    EXPECT_EQ(frame.m_nTimer, 1u);
    EXPECT_TRUE(WaitFor([&] { return runs == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(frame.IsTimerActive());

    // A pending script error reopens the dialog through timer 1.
    g_strScriptFileName = "start.js";
    g_nScriptErrorLine = 3;
    frame.Commands().Execute(ID_FILE_SCRIPTS);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(frame.IsTimerActive());
    g_nScriptErrorLine = -1; // the dialog cleared it
    EXPECT_TRUE(WaitFor([&] { return runs == 3; }));
    g_strScriptFileName.clear();
}

TEST_F(MainFrameTest, TimerTwoEndsTheProgramSavingTheSettings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CMainFrame frame;
            g_bLeftIsLeft = 1;
            frame.SetTimer(2, 1);
            WaitFor([] { return false; }, 3000);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
    CQtProfileStore store;
    EXPECT_EQ(store.GetProfileInt("Settings", "LeftIsLeft", -1), 1);
    store.WriteProfileInt("Settings", "LeftIsLeft", 0);
}

TEST_F(MainFrameTest, CommandsGoThroughTheActiveViewAndChildFrame)
{
    // A view that handles one command and knows its document.
    struct Doc : CCmdTarget {
        int zooms = 0;
        Doc() { OnCommand(ID_TOOL_ZOOM_IN, [this] { ++zooms; }); }
    };
    struct View : QWidget, CCmdTarget {
        Doc* doc;
        int borders = 0;
        explicit View(Doc* d) : doc(d) { OnCommand(ID_TOOL_SHOW_BORDER, [this] { ++borders; }); }
        CCmdTarget* GetDocumentTarget() const override { return doc; }
    };
    CMainFrame frame;
    frame.show();
    Doc doc;
    auto* view = new View(&doc);
    frame.Commands().UpdateAll();
    EXPECT_FALSE(frame.Commands().FindAction(ID_TOOL_ZOOM_IN)->isEnabled());
    CMyMDIChildWnd* child = frame.AddChildFrame(view, IDR_GYROLUXTYPE, QStringLiteral("anat.vmr"));
    EXPECT_EQ(frame.MDIGetActive(), child);
    frame.Commands().UpdateAll();
    EXPECT_TRUE(frame.Commands().FindAction(ID_TOOL_ZOOM_IN)->isEnabled());
    frame.Commands().FindAction(ID_TOOL_ZOOM_IN)->trigger();
    frame.Commands().FindAction(ID_TOOL_SHOW_BORDER)->trigger();
    EXPECT_EQ(doc.zooms, 1);
    EXPECT_EQ(view->borders, 1);
    // A template with its own menu gets it while its frame is active.
    frame.SetTemplateMenuBuilder(IDR_GYROLUXTYPE, [](QMenuBar* bar, CCommandDispatcher& c) {
        bar->addMenu(QStringLiteral("&File"))->addAction(c.Action(ID_TOOL_ZOOM_IN, QStringLiteral("Zoom in")));
    });
    EXPECT_EQ(frame.menuBar()->objectName(), QStringLiteral("Menu127"));
    child->close();
    QApplication::processEvents();
    frame.RebuildMenu();
    EXPECT_EQ(frame.menuBar()->objectName(), QStringLiteral("Menu126"));
}

TEST_F(MainFrameTest, TheMenuOfARunningCommandStaysUntilTheCommandEnds)
{
    // Why: a command chosen from the menu that shows a modal dialog waits in
    // the dialog's event loop with the menu's own code below it on the stack.
    // A document opened meanwhile (by a script's bus client, or by the
    // command) changed the menu, and the old bar with that menu was deleted
    // in the dialog's loop: the menu's code then went on in freed memory and
    // the program ended later on a corrupted heap.
    struct Doc : CCmdTarget {
        std::function<void()> body;
        Doc() { OnCommand(ID_TOOL_ZOOM_IN, [this] { body(); }); }
    };
    struct View : QWidget, CCmdTarget {
        Doc* doc;
        explicit View(Doc* d) : doc(d) {}
        CCmdTarget* GetDocumentTarget() const override { return doc; }
    };
    CMainFrame frame;
    frame.show();
    Doc doc;
    frame.AddChildFrame(new View(&doc), IDR_GYROLUXTYPE, QStringLiteral("anat.vmr"));
    frame.SetTemplateMenuBuilder(IDR_GYROLUXTYPE, [](QMenuBar* bar, CCommandDispatcher& c) {
        bar->addMenu(QStringLiteral("&File"))->addAction(c.Action(ID_TOOL_ZOOM_IN, QStringLiteral("Zoom in")));
    });
    ASSERT_EQ(frame.menuBar()->objectName(), QStringLiteral("Menu127"));

    bool keptDuringTheDialog = false;
    doc.body = [&] {
        const QPointer<QMenuBar> bar = frame.menuBar();
        // Another kind of window becomes active while the "dialog" runs.
        frame.AddChildFrame(new QWidget, 999, QStringLiteral("other"));
        frame.RebuildMenu();
        QEventLoop dialog;
        QTimer::singleShot(50, &dialog, &QEventLoop::quit);
        dialog.exec();
        keptDuringTheDialog = !bar.isNull() && frame.menuBar() == bar;
    };
    frame.Commands().FindAction(ID_TOOL_ZOOM_IN)->trigger();
    EXPECT_TRUE(keptDuringTheDialog);
    // Once the command has ended the menu follows the active window.
    EXPECT_EQ(frame.menuBar()->objectName(), QStringLiteral("Menu126"));
    EXPECT_FALSE(frame.Commands().IsExecuting());
}

TEST_F(MainFrameTest, SplashHidesOnInputOnlyWithTheShortDuration)
{
    CMainFrame frame;
    frame.show();
    CSplashWnd::EnableSplash(true);
    EXPECT_FALSE(g_bStartedByCOM);
    CSplashWnd::ShowSplash(&frame, 2000);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    CSplashWnd::FilterMessage(&key);
    EXPECT_NE(CSplashWnd::Current(), nullptr); // the long splash stays
    CSplashWnd::HideSplash();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    CSplashWnd::ShowSplash(&frame, 1000);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    CSplashWnd::ShowSplash(&frame, 1000); // one at a time
    CSplashWnd::FilterMessage(&key);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    CSplashWnd::ShowSplash(&frame, 30);
    EXPECT_TRUE(WaitFor([] { return CSplashWnd::Current() == nullptr; }));

    CSplashWnd::EnableSplash(false);
    EXPECT_TRUE(g_bStartedByCOM);
    CSplashWnd::ShowSplash(&frame, 1000);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}
