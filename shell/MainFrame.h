#pragma once
// CMainFrame: the program's MDI main window with the tool bar, the palette bars
// "Toolbox" and "Meshbox", the one-pane status bar and the MDI area with its
// background picture. It loads the settings before it builds itself and saves
// them when it is destroyed, runs timers 1 (reopen the Scripts dialog) and 2
// (end the program for a script), and handles the program-wide commands.
//
// Any code reaches the frame through GetMainFrame() (nullptr in headless runs
// and tests without a frame). Qt-free code writes the status bar through
// GySetStatusText (platform/StatusText.h), which lands in SetStatusText.

#include "app/core/Settings.h"
#include "platform/CmdTarget.h"

#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

class CCommandDispatcher;
class CMyMDIChildWnd;
class QGridLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolButton;

// A tool bar whose buttons stand in a grid of m_nColumns columns (28 x 27
// buttons, 20 x 19 images); docks on the left or the right.
class CPaletteBar : public QToolBar {
    Q_OBJECT
public:
    CPaletteBar(const QString& title, QWidget* parent = nullptr);

    void AddButton(QAction* action);
    // Stores n and places button i (from 0) so that the row wraps after every
    // (i + 1) that is a multiple of n; repaints.
    void SetColumns(int n);
    int GetColumns() const { return m_nColumns; }
    const std::vector<QToolButton*>& Buttons() const { return m_buttons; }

private:
    void Relayout();

    int m_nColumns = 2;
    QWidget* m_pGrid = nullptr;
    QGridLayout* m_pLayout = nullptr;
    std::vector<QToolButton*> m_buttons;
};

// The MDI area; draws the background as the frame's m_nBackgroundMode says:
// 0 the plain system colour, 2 the picture stretched over the whole area,
// anything else nothing.
class CMDIClientWnd : public QMdiArea {
    Q_OBJECT
public:
    explicit CMDIClientWnd(QWidget* parent = nullptr);
    void SetBackgroundMode(int mode);
    int GetBackgroundMode() const { return m_nBackgroundMode; }
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_picture;
    int m_nBackgroundMode = 2;
};

class CMainFrame : public QMainWindow, public CCmdTarget, public CFrameSettingMembers {
    Q_OBJECT
public:
    // Loads the settings (LoadSettings) and builds the window: bars, status
    // bar, menu 126, the MDI area; shows the splash when splashes are enabled.
    // The frame is not shown.
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Text of pane 0 of the status bar, shown at once. From another thread the
    // text is handed to the user-interface thread.
    void SetStatusText(std::string text);
    std::string GetStatusText() const;

    // Settings (section "Settings" of the profile): all options and the
    // frame's members; loading also enters the working directory.
    void LoadSettings();
    void SaveSettings();
    // Writes the settings and the recent-file list when they differ from what
    // was last written (after every command, and every two seconds), so that
    // a program that ends without its main window's destruction keeps them.
    // True when it wrote.
    bool SaveSettingsIfChanged();
    // After the global options' OK: shows the background mode and repaints.
    void OnGlobalOptionsApplied();

    // Timers on the frame: id 1 reopens the Scripts dialog, id 2 ends the
    // program through SaveSettingsAndExit. One-shot; m_nTimer is the id of the
    // timer last started.
    void SetTimer(unsigned id, int milliseconds);
    void OnTimer(unsigned id);
    bool IsTimerActive() const;

    // Full screen (command 32956) and leaving it (32957, Alt+Esc).
    void OnFullScreen();
    void OnLeaveFullScreen();
    bool IsFullScreen() const { return m_bFullScreen != 0; }

    // The MDI area and its children.
    CMDIClientWnd* GetMDIClient() const { return m_wndMDIClient; }
    CMyMDIChildWnd* MDIGetActive() const;
    // Puts a view into a new child frame of the MDI area and shows it; the
    // frame factory of the document templates calls it.
    CMyMDIChildWnd* AddChildFrame(QWidget* view, int templateId, const QString& title = QString());

    // The route of a command: active view, its document, active child frame,
    // this frame, the application.
    std::vector<CCmdTarget*> CommandRoute() const;
    void SetAppTarget(CCmdTarget* app) { m_pAppTarget = app; }
    CCommandDispatcher& Commands() const { return *m_pCommands; }

    // A template's menu bar, shown while a child frame of that template is
    // active (menu 126 is shown when none is active or the template has none).
    // Template 127's menu is the document menu of the active document's kind
    // (BuildMenuBar) unless a builder is set for it.
    using MenuBuilder = std::function<void(QMenuBar* bar, CCommandDispatcher& commands)>;
    void SetTemplateMenuBuilder(int templateId, MenuBuilder builder);
    // Shows the menu of the active child frame and its document's kind (no
    // work when it is already shown). While a command chosen from the menu
    // runs, the menu is rebuilt when it ends.
    void RebuildMenu();
    // While held, the menu is rebuilt once when the hold ends, not at every
    // document a script opens or closes: a script run inside the program's
    // start runs before the event loop, which alone deletes replaced menu
    // bars (and finishes the tool bars' layout animations a new bar starts),
    // so each rebuild there stayed in memory until the script ended.
    void HoldMenuRebuilds(bool hold);
    // The menu kind (GyMenuKind, app/Registry.h) of the active child frame's
    // document; kMenuNoDocument when there is none.
    unsigned ActiveMenuKind() const;

    // The open child windows in the order they were opened.
    std::vector<CMyMDIChildWnd*> ChildFrames() const;
    // Puts the visible dialogs and tool windows that belong to the frame, and
    // every modal dialog, back above it, the active modal dialog last and
    // active. The frame calls it when its native window was made anew while
    // shown.
    void RaiseOwnedWindows();
    // After the frame got a new native window: the frame's top-level windows
    // (tool and plot windows, dialogs) are made its own again in the window
    // system, so that they stay above it.
    void KeepOwnedWindowsOwned();

    // Program-wide commands that subsystems added to the registry come after
    // the frame's own handlers.
    bool ExecuteCommand(int id) override;
    bool UpdateCommand(CCmdUI& ui) override;
    bool HasCommandHandler(int id) const override;

    // The Scripts dialog (command 32948); the command is disabled until the
    // scripting code installs the runner.
    void SetScriptsDialogRunner(std::function<void()> runner);
    void OnScripts();

    QToolBar* GetToolBar() const { return m_wndToolBar; }
    CPaletteBar* GetToolBox() const { return m_wndToolBox; }
    CPaletteBar* GetMeshBox() const { return m_wndMeshBox; }
    // Shows a bar when hidden, hides it when shown, then repaints it.
    void ToggleBar(QToolBar* bar);

    // The number of colours of the screen as it was read at creation: -1 for
    // more than 256, else the count.
    int GetScreenColours() const { return m_nScreenColours; }

    // Members of the frame's state.
    unsigned m_nTimer = 0;
    int m_bFullScreen = 0;
    int m_bWasZoomed = 0;
    int m_bMeshBoxWasVisible = 0;
    int m_bToolBoxWasVisible = 0;
    int m_bToolBarWasVisible = 0;
    int m_bStatusBarWasVisible = 0;

signals:
    // The frame was closed for good (settings saved); the program ends.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateBars();
    void CreateStatusBar();
    // Menu 126 (kind kMenuNoDocument) or the menus of a document of the kind:
    // File, View, Options and Help with the frame's commands (and the
    // document's File commands), and every registered entry of the kind.
    void BuildMenuBar(QMenuBar* bar, unsigned kind);
    // The registered entries of one top-level menu, appended to it.
    void AddRegisteredEntries(QMenu* menu, const std::string& title, unsigned kind);
    void FillRecentFiles(QMenu* menu);
    // The Window menu of a document's menu bar: Cascade, Tile and the list of
    // the open child windows (the active one checked), filled when it opens.
    void AddWindowMenu(QMenuBar* bar, unsigned kind);
    void FillWindowList(QMenu* menu);
    void RebuildPendingMenu();
    void RegisterCommands();
    void OnWizards();
    void OnDestroy();

    CCommandDispatcher* m_pCommands = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    CPaletteBar* m_wndToolBox = nullptr;
    CPaletteBar* m_wndMeshBox = nullptr;
    QStatusBar* m_wndStatusBar = nullptr;
    QLabel* m_pStatusPane = nullptr;
    CMDIClientWnd* m_wndMDIClient = nullptr;
    QTimer m_timer;
    CCmdTarget* m_pAppTarget = nullptr;
    std::map<int, MenuBuilder> m_menuBuilders;
    int m_nShownMenu = 0;
    bool m_bMenuRebuildPending = false;
    bool m_bMenuRebuildsHeld = false;
    std::function<void()> m_scriptsRunner;
    int m_nScreenColours = -1;
    bool m_bDestroyed = false;
    // The settings as last written (SaveSettingsIfChanged) and its timer.
    std::map<std::pair<std::string, std::string>, std::string> m_lastWrittenSettings;
    QTimer m_settingsTimer;
};

// The program's main frame, or nullptr when none exists.
CMainFrame* GetMainFrame();
