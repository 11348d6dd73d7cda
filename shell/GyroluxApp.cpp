#include "shell/GyroluxApp.h"

#include "shell/Artwork.h"

#include "shell/AboutDlg.h"
#include "shell/DesktopOpen.h"
#include "shell/DisclaimerDlg.h"
#include "app/AccessibleNames.h"
#include "app/ApplicationPrinter.h"
#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "app/Registry.h"
#include "app/FileDialogEx.h"
#include "shell/MainFrame.h"
#include "platform/ScreenPlacement.h"
#include "shell/MyMDIChildWnd.h"
#include "shell/SplashWnd.h"
#include "shell/Subsystems.h"
#include "shell/UsersGuide.h"
#include "app/core/FileHelpers.h"
#include "app/core/Registration.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/ByteReader.h"
#include "platform/CommandActions.h"
#include "platform/DrawnPicture.h"
#include "platform/Fatal.h"
#include "platform/MessageBox.h"
#include "platform/NumberLocale.h"
#include "platform/ProgramEnd.h"
#include "platform/ProgramFolder.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProfile.h"
#include "platform/QtUnansweredDialogs.h"
#include "platform/UnansweredDialogs.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"
#include "surface/window/SurfaceModule.h"
#include "scripting/automation/AutomationBus.h"
#include "scripting/automation/AutomationGuard.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "scripting/host/ScriptsDlg.h"
#include "view2d/GyroluxView.h"

#include <QApplication>

#include <QDBusConnection>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QSessionManager>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifndef GY_VERSION_STRING
#define GY_VERSION_STRING "0.0.0"
#endif

namespace {

CGyroluxApp* g_pApp = nullptr;
CGyroluxApp::ScriptRunner g_startUpScriptRunner;

// Document template strings.
const char* const kTemplate127 =
    "Gyrolux\nGyrolux\nGyrolux\nGyrolux Files (*.bmp)\n.bmp\nGyrolux.Document\nGyrolux Document";
const char* const kTemplate130 = "OpenGL\nGyrolux\n\nGyrolux Files (*.bmp)\n.bmp\nGyrolux.Document\nGyrolux Document";

std::vector<std::string> ToStd(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

std::string GetProgramVersion()
{
    return GY_VERSION_STRING;
}

CGyroluxApp::CGyroluxApp() : m_recentFiles(4)
{
    g_pApp = this;
    RegisterCommands();
    g_hookApplicationPrinter.Set([this] { return Printer(); });
}

CGyroluxApp::~CGyroluxApp()
{
    g_hookApplicationPrinter.Reset();
    if (m_pDocManager) {
        g_hookAddToRecentFileList.Reset();
        g_hookRemoveFromRecentFileList.Reset();
        g_hookActivateDocument.Reset();
        g_hookShowMeshBox.Reset();
    }
    if (m_pMainWnd)
        delete m_pMainWnd.data();
    m_pDocManager.reset();
    if (g_pApp == this)
        g_pApp = nullptr;
}

CGyroluxApp* CGyroluxApp::Instance()
{
    return g_pApp;
}

CMainFrame* CGyroluxApp::GetMainWnd() const
{
    return m_pMainWnd.data();
}

void CGyroluxApp::SetStartUpScriptRunner(ScriptRunner runner)
{
    g_startUpScriptRunner = std::move(runner);
}

void CGyroluxApp::RegisterCommands()
{
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnUpdate(ID_FILE_NEW, [this](CCmdUI& ui) { ui.Enable(m_pDocManager != nullptr); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    OnCommand(ID_VIEW_TOOLBOX, [this] { OnViewToolBox(); });
    OnUpdate(ID_VIEW_TOOLBOX, [this](CCmdUI& ui) {
        CMainFrame* f = GetMainWnd();
        ui.SetCheck(f && f->GetToolBox()->isVisibleTo(f) ? 1 : 0);
    });
    OnCommand(ID_VIEW_MESHBOX, [this] { OnViewMeshBox(); });
    OnUpdate(ID_VIEW_MESHBOX, [this](CCmdUI& ui) {
        CMainFrame* f = GetMainWnd();
        ui.SetCheck(f && f->GetMeshBox()->isVisibleTo(f) ? 1 : 0);
    });
    OnCommand(ID_HELP_USERS_GUIDE_INDEX, [this] { OnHelpUsersGuideIndex(); });
    OnCommand(ID_BESA_CALLED, [this] { OnBESACalled(); });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, [this](int id) { OnOpenRecentFile(id); });
    OnCommand(ID_APP_EXIT, [this] { OnAppExit(); });
}

void CGyroluxApp::CreateDocumentTemplates()
{
    auto frameFactory = [](CDocument* pDoc, QWidget* pView, CMultiDocTemplate* pTemplate) -> QWidget* {
        CMainFrame* frame = GetMainFrame();
        if (!frame)
            return nullptr;
        QWidget* child = frame->AddChildFrame(pView, static_cast<int>(pTemplate->GetResourceID()),
                                              QString::fromStdString(pDoc->GetTitle()));
        // The menu follows the document's kind, known once the file is read
        // (its path name, and so its title, is set then).
        QObject::connect(pDoc, &CDocument::TitleChanged, child, [] {
            if (CMainFrame* f = GetMainFrame())
                f->RebuildMenu();
        });
        return child;
    };
    // Template 127: the document with the 2D view. It is the first template and
    // opens every file.
    m_pTemplate2D = new CMultiDocTemplate(
        IDR_GYROLUXTYPE, kTemplate127,
        [](CDocument* pDoc) -> QWidget* {
            auto* view = new CGyroluxView();
            view->SetDocument(AsGyroluxDoc(pDoc));
            return view;
        },
        frameFactory);
    m_pDocManager->AddDocTemplate(m_pTemplate2D);
    // Template 130: the document with the surface window.
    m_pTemplate3D = new CMultiDocTemplate(IDR_OPENGLTYPE, kTemplate130, CreateSurfaceView, frameFactory);
    m_pDocManager->AddDocTemplate(m_pTemplate3D);
}

bool CGyroluxApp::InitInstance(const QStringList& args)
{
    // 0. Numbers in files and texts are written and read with a decimal
    // point: the application object takes the user's locale for everything
    // else.
    UseDecimalPointForNumbers();
    // A file that would grow beyond the file-size limit of the process
    // (ulimit -f) fails its write with a message naming the limit, instead of
    // the signal ending the program with the user's other documents.
    std::signal(SIGXFSZ, SIG_IGN);
    // 1. Common controls: nothing to initialise with Qt. The program's icon
    // goes to every window that does not set its own, and the style's
    // standard icons get forms for every screen density.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(MakeProgramIcon());
    InstallPictureStyle();
    // Every window's controls get the names a screen reader speaks as it is
    // shown.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        gyui::InstallAccessibleNaming(*app);
    // 2. The standard parse: a start by a bus client suppresses the splash.
    CCommandLineInfo standard;
    ParseCommandLine(standard, ToStd(args));
    CSplashWnd::EnableSplash(standard.m_bShowSplash);
    m_bStartedByCOM = !standard.m_bShowSplash;

    // 3. The program folder.
    m_strProgramFolder = GetProgramFolder();
    g_strProgramFolder = m_strProgramFolder;

    // 4. The profile (organisation "Sulcanet", application "Gyrolux") and the
    // recent-file list of 4 entries.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kProfileOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(kProfileApplication));
    m_recentFiles.ReadList(GetAppProfile());
    // An unrecoverable error anywhere ends the program in order from now on.
    SetFatalExitHandler([] { SaveSettingsAndExit(); });

    // 5.-6. The automation server: its objects act on the main window; they
    // go on the session bus below, unless this is a registration run.
    g_hookAutomationMainWindow.Set([this]() -> QMainWindow* { return GetMainWnd(); });
    // 7. The program's own parse.
    CGyroluxCommandLineInfo own;
    ParseCommandLine(own, ToStd(args));
    for (const std::string& unknown : own.m_unknownSwitches)
        std::fprintf(stderr, "Gyrolux: unknown switch \"%s\" ignored\n", unknown.c_str());

    // 8. A registration run writes or removes the per-user service file and
    // desktop entry and ends without a window.
    if (own.m_bRegServer || own.m_bUnregServer) {
        m_bRegistrationRun = 1;
        const std::string dataHome = DataHome();
        std::string error;
        const bool ok = own.m_bRegServer ? RegisterServer(dataHome, GetProgramPath(), &error)
                                         : UnregisterServer(dataHome, &error);
        if (!ok)
            GyMessageBox("ERROR: " + std::string(own.m_bRegServer ? "Registration" : "Unregistration") +
                             " failed: " + error,
                         MB_OK | MB_ICONERROR);
        RefreshDesktopDatabases(dataHome, true, true);
        return false;
    }

    // Files named on the command line (the desktop's %F) go to the copy of
    // the program that already runs, when there is one and it answers: this
    // start says what it could not hand over and ends. Otherwise they open
    // here once start-up is over.
    if (!m_bStartedByCOM && !own.m_fileNames.empty()) {
        const std::vector<std::string> files = AbsoluteFilePaths(own.m_fileNames);
        if (HandOverFiles(files))
            return false;
        m_pendingFiles = files;
    }

    // The objects on the session bus, before any script or client can call
    // (a second start of the program finds the name taken and goes on without).
    g_hookRouteProgramCommand.Set([this](int id) {
        CMainFrame* frame = GetMainWnd();
        return frame != nullptr && frame->Commands().Execute(id);
    });
    // A bus client's Exit while nobody can answer the questions of the close
    // keeps the unsaved work as a termination signal does; the program then
    // ends with exit code 0.
    g_hookEndKeepingUnsavedWork.Set([this](const std::string& why) {
        KeepUnsavedWorkAtEnd(why, true);
        QCoreApplication::exit(0);
    });
    m_bOnSessionBus = StartAutomationServer(QDBusConnection::sessionBus());
    m_pDesktopOpen = std::make_unique<CDesktopOpenService>(
        [this](const std::vector<std::string>& paths) { OpenFilesFromDesktop(paths); },
        [] { return IsAutomationComputing(); });
    m_pDesktopOpen->Register(QDBusConnection::sessionBus());

    // 9.-11. Every subsystem plugs its commands, tasks and hooks into the
    // registry; then the document manager and the two templates.
    RegisterSubsystems();
    m_pDocManager = std::make_unique<CDocManagerEx>();
    CreateDocumentTemplates();
    g_hookAddToRecentFileList.Set([this](const std::string& path) { AddToRecentFileList(path); });
    g_hookRemoveFromRecentFileList.Set([this](const std::string& path) { m_recentFiles.Remove(path); });
    g_hookShowMeshBox.Set([](bool show) {
        if (CMainFrame* frame = GetMainFrame())
            frame->GetMeshBox()->setVisible(show);
    });
    g_hookActivateDocument.Set([](CDocument* pDoc) {
        CMainFrame* frame = GetMainFrame();
        if (!frame || !pDoc)
            return;
        for (QMdiSubWindow* sub : frame->GetMDIClient()->subWindowList()) {
            auto* child = qobject_cast<CMyMDIChildWnd*>(sub);
            auto* view = child ? dynamic_cast<CGyroluxView*>(child->GetActiveView()) : nullptr;
            if (view && view->GetDocument() == AsGyroluxDoc(pDoc)) {
                frame->GetMDIClient()->setActiveSubWindow(child);
                return;
            }
        }
    });

    // Every window the program opens (dialogs, tool and plot windows) opens
    // inside the screen, wherever its opener puts it.
    KeepWindowsOnScreenWhenShown();

    // 12. The main frame: loads the settings, builds bars, menu and splash.
    auto* frame = new CMainFrame();
    frame->SetAppTarget(this);
    m_pMainWnd = frame;
    SetMessageBoxParent(frame);
    // A logout, a shutdown or a kill ends the program in order: what the
    // session manager asks is answered as at Exit, and SIGTERM or SIGHUP
    // keep the unsaved work and write the settings before the program ends.
    m_pTerminationSignals = std::make_unique<CTerminationSignals>([this](int signal) { OnTerminationSignal(signal); });
    // Where the event loop is not reached (a start-up script, a step on the
    // offscreen platform) the signal is acted on at the next checkpoint.
    SetProgramEndKeeper([this](int signal) { OnTerminationSignal(signal); });
    // The session manager gone (ended, or its connection lost): the work is
    // kept and the program ends in order, in place of an end without a word.
    WatchSessionManagerConnection([this] { OnSessionManagerLost(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [this](QSessionManager& manager) {
            const bool interaction = manager.allowsInteraction();
            if (!CommitSession(interaction))
                manager.cancel();
            if (interaction)
                manager.release();
        });
    // What the settings file or the end of the last session left to tell.
    ReportProfileProblems();
    if (const std::string kept = TakeKeptWorkMessage(GetAppProfile()); !kept.empty())
        GyMessageBox(kept, MB_OK | MB_ICONINFORMATION);

    // 13. Dropped files are opened (the frame accepts them); the desktop
    // learns the program's file types and opens them with it.
    RegisterDesktopTypesAtStart();
    // 14. Shown maximised. Where nobody sees the windows (the offscreen or
    // minimal platform) the frame, its bars and the documents' windows are
    // not painted.
    if (WindowsReachNobody())
        frame->setUpdatesEnabled(false);
    frame->showMaximized();
    frame->update();

    // 15. Rich edit: nothing. 16. The default multi-map colours.
    WriteDefaultMultiMapColors();
    // 17. Grid kit: nothing. 18. The worker-thread count.
    g_nWorkerThreads = WorkerThreadsForProcessors(QThread::idealThreadCount());
    // 19.-20. The script host behind File > Scripts... and the start-up script.
    frame->SetScriptsDialogRunner([frame] { RunScriptsDialog(frame); });
    SetStartUpScriptRunner([](const std::string& path) { return RunScriptLaunchedByProgram(path); });

    // 21. The start-up script, unless Ctrl is held. With nobody to see its
    // error (no display), a script that stops or is not there ends the
    // program with exit code 1, and one that ran to its end without Exit()
    // ends it with 0, so that an unattended run ends; a program a bus client
    // started goes on serving its clients.
    // A termination signal taken while a question of the start was open
    // ends the start here.
    if (m_nEndSignal != 0)
        return false;
    if (g_strStartUpScript != kNoneSetting && !IsControlKeyHeld()) {
        const bool completed = RunStartUpScript();
        // A signal taken while the script ran: what the script opened after
        // it is kept too, and the program ends.
        if (m_nEndSignal != 0) {
            KeepUnsavedWorkAtEnd(EndSignalReason(m_nEndSignal), true);
            return false;
        }
        if (!MessageBoxesReachSomeone() && !m_bStartedByCOM) {
            if (!completed) {
                m_nStartUpExitCode = 1;
                return false;
            }
            EndUnattendedRunAfterScript();
        }
        FinishStartUp();
        return true;
    }
    // 22. Otherwise the disclaimer, unless a bus client started the program.
    // Without a display nobody could answer it: the program says so and ends.
    if (!m_bStartedByCOM && (m_bNoDisplayServer || DialogsAreRefused())) {
        const std::string why =
            m_bNoDisplayServer ? std::string("there is no display to show the program on (DISPLAY and WAYLAND_DISPLAY "
                                             "are not set)")
            : WindowsReachNobody() ? "the program runs on Qt's " + QGuiApplication::platformName().toStdString() +
                                         " platform, where nobody can answer its windows,"
                                   : NobodyAnswersWhy() + ", where nobody answers its windows,";
        std::fprintf(stderr, "Gyrolux: %s and no start-up script to run (setting StartUpScript); the program ends.\n",
                     why.c_str());
        m_nStartUpExitCode = 1;
        return false;
    }
    if (!m_bStartedByCOM && !RunDisclaimer())
        return false;
    if (m_nEndSignal != 0)
        return false;
    FinishStartUp();
    return true;
}

bool CGyroluxApp::HandOverFiles(const std::vector<std::string>& files)
{
    // Under Qt's test mode many in-process starts share one session bus: the
    // name's owner is another test, not a copy of the program to hand to.
    if (QStandardPaths::isTestModeEnabled() || !IsAnotherCopyRunning())
        return false;
    std::vector<std::string> good, bad, reasons;
    for (const std::string& f : files) {
        const std::string why = DesktopOpenRefusal(f);
        if (why.empty()) {
            good.push_back(f);
        } else {
            bad.push_back(f);
            reasons.push_back(why);
        }
    }
    std::string refusal;
    if (!good.empty() && !HandFilesToRunningCopy(good, 1000, &refusal))
        return false; // no answer: this start opens them itself
    if (!refusal.empty()) {
        // The copy computes: it opened nothing, and this start does not open
        // a second window for them either.
        std::string list;
        for (const std::string& f : good)
            list += "\n" + f;
        GyMessageBox("ERROR: The running Gyrolux opened none of these files:" + list + "\n(" + refusal + ")",
                     MB_OK | MB_ICONERROR);
        m_bHandedOver = true;
        m_nHandOverExitCode = 1;
        return true;
    }
    for (std::size_t i = 0; i < bad.size(); ++i)
        GyMessageBox("ERROR: Can not open file\n" + bad[i] + "\n(" + reasons[i] + ").", MB_OK | MB_ICONERROR);
    m_bHandedOver = true;
    m_nHandOverExitCode = bad.empty() ? 0 : 1;
    return true;
}

std::string CGyroluxApp::DataHome() const
{
    if (!m_strDataHome.empty())
        return m_strDataHome;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

void CGyroluxApp::RegisterDesktopTypesAtStart()
{
    // Under Qt's test mode the standard folders are the tests' own: a test
    // that wants the registration names its folder.
    if (m_strDataHome.empty() && QStandardPaths::isTestModeEnabled())
        return;
    // A run whose windows reach nobody (a start-up script on the offscreen or
    // minimal platform, or with no display at all: a cluster job, a
    // container with a fresh home) has no desktop to tell, and the desktop's
    // cache tools would cost it more than its own start: "RegServer" or the
    // first start with a display registers the types.
    if (WindowsReachNobody())
        return;
    const std::string dataHome = DataHome();
    DesktopTypesChange changed;
    std::string error;
    if (!RegisterDesktopTypes(dataHome, GetProgramPath(), changed, &error)) {
        std::fprintf(stderr, "Gyrolux: the file types are not registered with the desktop: %s\n", error.c_str());
        return;
    }
    if (changed.desktopEntry || changed.mimePackage)
        RefreshDesktopDatabases(dataHome, changed.desktopEntry, changed.mimePackage);
}

void CGyroluxApp::FinishStartUp()
{
    QTimer::singleShot(0, &m_queuedCalls, [this] {
        m_bStartUpDone = true;
        OpenPendingFiles();
    });
}

void CGyroluxApp::OpenFilesFromDesktop(const std::vector<std::string>& paths)
{
    m_pendingFiles.insert(m_pendingFiles.end(), paths.begin(), paths.end());
    if (m_bStartUpDone)
        OpenPendingFiles();
}

void CGyroluxApp::OpenPendingFiles()
{
    if (m_pendingFiles.empty())
        return;
    // A main window that was closed (a start-up script's Exit()) opens no
    // more files: they stay listed, and the end of the program names them.
    if (CMainFrame* frame = GetMainWnd(); !frame || !frame->isVisible())
        return;
    // Not inside a computation's or a call's own loop: the files open when
    // it has ended.
    if (IsAutomationBusy()) {
        QTimer::singleShot(200, &m_queuedCalls, [this] { OpenPendingFiles(); });
        return;
    }
    // The files open over the main window, not under the splash.
    if (CSplashWnd* splash = CSplashWnd::Current()) {
        QObject::connect(splash, &QObject::destroyed, [this] { OpenPendingFiles(); });
        return;
    }
    // Files handed over while an earlier file's message is open (its box runs
    // an event loop) wait for the loop below: one box at a time, never a box
    // opened inside another.
    if (m_bOpeningPendingFiles)
        return;
    m_bOpeningPendingFiles = true;
    const auto opened = qScopeGuard([this] { m_bOpeningPendingFiles = false; });
    while (!m_pendingFiles.empty()) {
        const std::vector<std::string> files = std::move(m_pendingFiles);
        m_pendingFiles.clear();
        for (const std::string& path : files)
            OpenDocumentFile(path);
    }
    if (CMainFrame* frame = GetMainWnd()) {
        if (frame->isMinimized())
            frame->showMaximized();
        frame->raise();
        frame->activateWindow();
    }
}

bool CGyroluxApp::RunStartUpScript()
{
    const std::string path = g_strStartUpScript;
    const bool shown = MessageBoxesReachSomeone();
    // Without a display the reason goes to standard error with the file and
    // line, and what happens next.
    const auto report = [this, &path](const std::string& where, const std::string& reason, const char* what) {
        // A script stopped by a termination signal ends the program with the
        // signal's code, whoever started it.
        const std::string next =
            m_nEndSignal != 0 ? "the program ends with exit code " + std::to_string(128 + m_nEndSignal) + " (" +
                                    EndSignalReason(m_nEndSignal) + ")."
            : m_bStartedByCOM ? std::string("the program goes on serving its bus clients.")
                              : std::string("the program ends with exit code 1.");
        std::fprintf(stderr, "%s%s: %s\nGyrolux: the start-up script %s %s; %s\n", path.c_str(), where.c_str(),
                     reason.c_str(), path.c_str(), what, next.c_str());
        std::fflush(stderr);
    };
    // A script that is not there (a mistyped setting, a folder) is no script
    // to run: an unattended run would wait for nobody. Neither is the
    // disclaimer shown.
    // Nor is a named pipe or a device (looked at without opening it: an
    // open would wait for a writer).
    const ReadableFileState script = InspectReadableFile(path);
    if (script.kind != ReadableFileState::Regular) {
        std::error_code ec;
        const std::string why = script.kind == ReadableFileState::Missing ? std::string("does not exist")
                                : std::filesystem::is_directory(path, ec)  ? std::string("is a folder, not a script file")
                                                                           : script.reason;
        if (shown)
            GyMessageBox("ERROR: The start-up script\n" + path + "\n" + why +
                             " (File > Global Options..., Start-up script).",
                         MB_OK | MB_ICONERROR);
        else
            report("", "the start-up script " + why, "was not run");
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        g_strScriptFileName = path.substr(slash + 1);
        const std::string folder = path.substr(0, slash + 1);
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::current_path(folder, ec);
        }
    }
    CMainFrame* frame = GetMainWnd();
    if (frame)
        frame->repaint();
    g_bScriptLaunchedByGY = 1;
    ScriptRunResult result;
    // The script runs before the event loop: the menu follows its documents
    // once it has ended.
    QPointer<CMainFrame> held = frame;
    if (held)
        held->HoldMenuRebuilds(true);
    if (g_startUpScriptRunner) {
        result = g_startUpScriptRunner(path);
    } else {
        result.reason = "WARNING: The start-up script\n" + path + "\ncannot be run: this installation has no script host.";
        GyMessageBox(result.reason, MB_OK | MB_ICONWARNING);
    }
    if (held)
        held->HoldMenuRebuilds(false);
    g_bScriptLaunchedByGY = 0;
    if (!result.completed && !shown)
        report(result.line >= 0 ? ":" + std::to_string(result.line + 1) : std::string(), result.reason,
               "did not run to its end");
    // The Scripts dialog reopens at the error for someone who sees it.
    if (shown && frame && m_nEndSignal == 0 && g_nScriptErrorLine >= 0 && !g_strScriptFileName.empty()) {
        frame->activateWindow();
        frame->setFocus();
        frame->SetTimer(1, 100);
    }
    return result.completed;
}

void CGyroluxApp::EndUnattendedRunAfterScript()
{
    // The script's own Exit() ends the run as it asked, as soon as the event
    // loop runs: nobody waits for the reply of its call.
    if (IsAutomationExitPending()) {
        ExpediteAutomationExit();
        return;
    }
    const std::string& path = g_strStartUpScript;
    // A client on the session bus that the environment names (a desktop's,
    // the one a test or a batch set up for its clients) can still reach the
    // program: it serves on until a client calls Exit(). A bus made for this
    // program alone (none named, or the name taken by another copy) reaches
    // it no more than the screen does.
    if (m_bOnSessionBus && SessionBusNamedByEnvironment()) {
        std::fprintf(stderr,
                     "Gyrolux: the start-up script %s has ended without Exit(); the program goes on serving its bus "
                     "clients (%s) until one calls Exit().\n",
                     path.c_str(), kBusServiceName);
        std::fflush(stderr);
        return;
    }
    std::fprintf(stderr, "Gyrolux: the start-up script %s has ended without Exit(); the program ends with exit code 0.\n",
                 path.c_str());
    std::fflush(stderr);
    // As Exit() would: the documents close once the event loop runs, and a
    // question to save a changed one takes the answer No.
    RequestAutomationExit();
    ExpediteAutomationExit();
}

bool CGyroluxApp::RunDisclaimer()
{
    CDisclaimerDlg dlg(GetMainWnd());
    return dlg.exec() == QDialog::Accepted;
}

bool CGyroluxApp::IsControlKeyHeld() const
{
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

int CGyroluxApp::ExitInstance()
{
    // Files handed to the program that it had not opened yet (named on the
    // command line, or by the desktop while a start-up script ran) when the
    // program was ended (a start-up script's Exit()) are named, not dropped.
    if (!m_pendingFiles.empty() && !m_bHandedOver) {
        std::string list;
        for (const std::string& f : m_pendingFiles)
            list += "\n" + f;
        const std::string text = "WARNING: The program ended before it opened these files:" + list +
                                 "\n(The start-up script ended the program first.)";
        if (MessageBoxesReachSomeone() && m_pMainWnd)
            GyMessageBox(text, MB_OK | MB_ICONWARNING);
        else
            std::fprintf(stderr, "Gyrolux: %s\n", text.c_str());
        m_pendingFiles.clear();
    }
    SetProgramEndKeeper(nullptr);
    // An end where every question was answered: the copies kept at the
    // session's checkpoints hold nothing that is not saved or dropped now.
    if (m_nEndSignal == 0 && !m_bEndingWithoutQuestions && MessageBoxesReachSomeone() && !DialogsAreRefused())
        ForgetCheckpointCopies({});
    StopAutomationServer();
    g_hookAutomationMainWindow.Reset();
    g_hookRouteProgramCommand.Reset();
    g_hookEndKeepingUnsavedWork.Reset();
    // A start that only registered or handed its files over leaves the list
    // to the copy that uses it.
    if (!m_bRegistrationRun && !m_bHandedOver)
        SaveRecentFileList();
    if (m_pMainWnd) {
        // Destroying the frame saves the settings.
        delete m_pMainWnd.data();
        m_pMainWnd = nullptr;
        return m_nStartUpExitCode;
    }
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(true);
    return m_bHandedOver ? m_nHandOverExitCode : m_nStartUpExitCode;
}

CGyroluxDoc* CGyroluxApp::OpenDocumentFile(const std::string& path)
{
    if (!m_pDocManager)
        return nullptr;
    return AsGyroluxDoc(m_pDocManager->OpenDocumentFile(path));
}

void CGyroluxApp::AddToRecentFileList(const std::string& path)
{
    m_recentFiles.Add(path);
}

void CGyroluxApp::SaveRecentFileList()
{
    m_recentFiles.WriteList(GetAppProfile());
}

void CGyroluxApp::OnAppAbout()
{
    CAboutDlg dlg(GetMainWnd());
    dlg.exec();
}

bool CGyroluxApp::DoPromptFileName(std::string& fileName, unsigned /*nIDSTitle*/, unsigned lFlags,
                                   bool bOpenFileDialog, CMultiDocTemplate* /*pTemplate*/)
{
    // The filter and default extension follow DefaultOpenType; the dialog
    // keeps the system's title.
    return DoOpenPrompt(g_strDefaultOpenType, fileName, lFlags, bOpenFileDialog);
}

void CGyroluxApp::OnFileOpen()
{
    std::string fileName;
    if (!DoPromptFileName(fileName, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, true, nullptr))
        return;
    OpenDocumentFile(fileName);
}

void CGyroluxApp::OnFileNew()
{
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

QPrinter* CGyroluxApp::Printer()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>();
    return m_pPrinter.get();
}

void CGyroluxApp::OnFilePrintSetup()
{
    QPageSetupDialog dlg(Printer(), GetMainWnd());
    dlg.exec();
}

void CGyroluxApp::OnViewToolBox()
{
    if (CMainFrame* f = GetMainWnd())
        f->ToggleBar(f->GetToolBox());
}

void CGyroluxApp::OnViewMeshBox()
{
    if (CMainFrame* f = GetMainWnd())
        f->ToggleBar(f->GetMeshBox());
}

void CGyroluxApp::OnHelpUsersGuideIndex()
{
    OpenUsersGuideTopic(m_strProgramFolder, UsersGuideIndexTopic());
}

void CGyroluxApp::OnBESACalled()
{
    GyMessageBox("Gyrolux was called from BESA!\n\nPlease start/switch to the 3D Volume Tools or Surface Module "
                 "window before sending\n multiple dipole models from BESA.");
}

void CGyroluxApp::OnOpenRecentFile(int id)
{
    const std::size_t index = static_cast<std::size_t>(id - ID_FILE_MRU_FILE1);
    if (index >= m_recentFiles.Entries().size())
        return;
    const std::string path = m_recentFiles.Entries()[index];
    if (!OpenDocumentFile(path))
        m_recentFiles.Remove(index);
}

void CGyroluxApp::OnAppExit()
{
    if (CMainFrame* f = GetMainWnd())
        f->close();
}

std::vector<UnsavedWork> CGyroluxApp::GetUnsavedWork() const
{
    std::vector<UnsavedWork> work;
    if (m_pDocManager)
        for (CDocument* doc : m_pDocManager->GetDocuments()) {
            std::vector<UnsavedWork> held = doc->GetUnsavedWork();
            work.insert(work.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
        }
    GyRegistry().CollectProgramUnsavedWork(work);
    return work;
}

std::string CGyroluxApp::KeptWorkFolder() const
{
    return (std::filesystem::path(DataHome()) / kProfileOrganisation / kProfileApplication / "unsaved").string();
}

std::vector<KeptWork> CGyroluxApp::KeepUnsavedWorkAtEnd(const std::string& why, bool endNow)
{
    if (endNow) {
        m_bEndingWithoutQuestions = true;
        // Nobody is asked anything from here on: a question still open
        // answers as cancelled, and a new one goes to standard error.
        SetMessageBoxHandler([](const std::string& text, unsigned type) {
            std::fprintf(stderr, "%s\n", text.c_str());
            const std::vector<int> buttons = MessageBoxButtons(type);
            for (int answer : {IDCANCEL, IDNO})
                if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end())
                    return answer;
            return buttons.empty() ? IDOK : buttons.front();
        });
        SetDialogsRefused(true);
    }
    // Work kept once at this end is not kept again.
    std::vector<UnsavedWork> work = GetUnsavedWork();
    std::set<std::string> unsaved;
    for (const UnsavedWork& w : work)
        unsaved.insert(w.name);
    work.erase(std::remove_if(work.begin(), work.end(),
                              [this](const UnsavedWork& w) { return m_keptWork.count(w.name) != 0; }),
               work.end());
    const std::time_t now = std::time(nullptr);
    std::vector<KeptWork> kept = KeepUnsavedWork(work, now, KeptWorkFolder());
    // The copies of an earlier checkpoint are superseded: by this copy of
    // the same work, or by a save (the work is no longer unsaved).
    std::set<std::string> keptAgain;
    for (const KeptWork& k : kept)
        if (!k.path.empty())
            keptAgain.insert(k.what);
    ForgetCheckpointCopies([&](const std::string& what) { return keptAgain.count(what) || !unsaved.count(what); });
    if (!kept.empty())
        RecordKeptWork(GetAppProfile(), kept, why, now);
    for (const KeptWork& k : kept) {
        if (endNow)
            m_keptWork.insert(k.what);
        else if (!k.path.empty())
            m_checkpointCopies[k.what] = k.path;
        std::fprintf(stderr, "Gyrolux: %s: %s %s\n", why.c_str(), k.what.c_str(),
                     k.path.empty() ? "could not be kept" : ("kept in " + k.path).c_str());
    }
    if (CMainFrame* frame = GetMainWnd())
        frame->SaveSettings();
    if (!m_bRegistrationRun && !m_bHandedOver)
        SaveRecentFileList();
    GetAppProfile().Flush();
    std::fflush(stderr);
    return kept;
}

bool CGyroluxApp::CommitSession(bool allowsInteraction)
{
    if (allowsInteraction && MessageBoxesReachSomeone() && !DialogsAreRefused()) {
        // Someone is there: the questions of Exit, every one of them.
        if (m_pDocManager && !m_pDocManager->SaveAllModified())
            return false;
        std::vector<UnsavedWork> program;
        GyRegistry().CollectProgramUnsavedWork(program);
        if (!AskToSaveUnsavedWork(program))
            return false;
        if (CMainFrame* frame = GetMainWnd())
            frame->SaveSettings();
        SaveRecentFileList();
        GetAppProfile().Flush();
    } else {
        KeepUnsavedWorkAtEnd("the end of the desktop session", false);
    }
    // A termination that follows keeps what is unsaved then (an edit made
    // after this request included), and its copies supersede these.
    return true;
}

std::string EndSignalReason(int signal)
{
    return signal == SIGHUP ? "the signal SIGHUP: its terminal or session ended"
                            : "the signal SIGTERM: a logout, a shutdown or a kill";
}

void CGyroluxApp::OnTerminationSignal(int signal)
{
    if (m_nEndSignal != 0)
        return;
    m_nEndSignal = signal;
    m_nStartUpExitCode = 128 + signal;
    NoteProgramEndSignal(signal);
    KeepUnsavedWorkAtEnd(EndSignalReason(signal), true);
    // Every event loop ends (a dialog open now included); ExitInstance then
    // closes the windows and the documents without a question. A signal
    // taken during the start ends the start (InitInstance answers false).
    QCoreApplication::exit(128 + signal);
}

void CGyroluxApp::OnSessionManagerLost()
{
    if (m_nEndSignal != 0 || m_bEndingWithoutQuestions)
        return;
    std::fprintf(stderr, "Gyrolux: the connection to the desktop session manager was lost; the program keeps its "
                         "unsaved work and ends.\n");
    KeepUnsavedWorkAtEnd("the loss of the connection to the desktop session manager", true);
    m_nStartUpExitCode = 1;
    QCoreApplication::exit(1);
}

void CGyroluxApp::ForgetCheckpointCopies(const std::function<bool(const std::string& what)>& superseded)
{
    std::vector<std::string> gone;
    for (auto it = m_checkpointCopies.begin(); it != m_checkpointCopies.end();) {
        if (superseded && !superseded(it->first)) {
            ++it;
            continue;
        }
        std::error_code ec;
        std::filesystem::remove(it->second, ec);
        gone.push_back(it->second);
        it = m_checkpointCopies.erase(it);
    }
    if (!gone.empty())
        ForgetKeptWork(GetAppProfile(), gone);
}

void ReportProfileProblems()
{
    const std::string problems = GetAppProfile().TakeProblems();
    if (!problems.empty())
        GyMessageBox(problems, MB_OK | MB_ICONWARNING);
}

void SaveSettingsAndExit()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->SaveSettings();
    if (CGyroluxApp* app = CGyroluxApp::Instance())
        if (!app->m_bRegistrationRun)
            app->SaveRecentFileList();
    std::fflush(nullptr);
    // Ends at once: this may run on a worker thread while the user-interface
    // thread still uses the windows, so no static object is destroyed.
    std::_Exit(1);
}
