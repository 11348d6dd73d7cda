#pragma once
// CGyroluxApp: the application object. It starts the program (InitInstance),
// registers or unregisters it as a session-bus server on request, builds the
// document manager, the two document templates and the main frame, runs the
// start-up script or shows the disclaimer, ends the program (ExitInstance), and
// handles the program-wide commands that need no window of their own (Open,
// New, Print Setup, About, the tool boxes, the user's guide index).
//
// One instance per process: main() makes it after the QApplication; the rest
// of the program reaches it through CGyroluxApp::Instance().

#include "app/core/CommandLine.h"
#include "app/core/RecentFileList.h"
#include "platform/CmdTarget.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "shell/SessionEnd.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CDesktopOpenService;
class CDocManagerEx;
class CGyroluxDoc;
class CMainFrame;
class CMultiDocTemplate;
class QPrinter;

class CGyroluxApp : public CCmdTarget {
public:
    CGyroluxApp();
    ~CGyroluxApp() override;

    static CGyroluxApp* Instance();

    // Start-up. args: the command line without the program name. True: run
    // the event loop; false: end at once (registration run, refused
    // disclaimer, failed frame).
    bool InitInstance(const QStringList& args);
    // Shut-down; returns the process exit code.
    int ExitInstance();

    // Opens a file through the document manager (activates it when it is
    // already open); nullptr on failure.
    CGyroluxDoc* OpenDocumentFile(const std::string& path);
    // Opens files that came from the desktop (the command line or a later
    // start that handed them over), in order, each as File > Open would, and
    // raises the main window. Before start-up has ended (disclaimer, splash)
    // they wait and open afterwards.
    void OpenFilesFromDesktop(const std::vector<std::string>& paths);
    void AddToRecentFileList(const std::string& path);
    CRecentFileList& RecentFiles() { return m_recentFiles; }
    void SaveRecentFileList();

    CMainFrame* GetMainWnd() const;
    CDocManagerEx* GetDocManager() const { return m_pDocManager.get(); }

    // The runner of the start-up script (installed by the script host); with
    // none installed an existing start-up script is reported as not runnable.
    using ScriptRunner = std::function<ScriptRunResult(const std::string& path)>;
    static void SetStartUpScriptRunner(ScriptRunner runner);

    // The application's file prompt (its Open command): the filter ordered by
    // DefaultOpenType with its default extension. True with the chosen path.
    virtual bool DoPromptFileName(std::string& fileName, unsigned nIDSTitle, unsigned lFlags, bool bOpenFileDialog,
                                  CMultiDocTemplate* pTemplate);

    // Commands.
    void OnAppAbout();
    void OnFileOpen();
    void OnFileNew();
    void OnFilePrintSetup();
    // The application's printer, made on first use; shared by every page setup.
    QPrinter* Printer();
    void OnViewToolBox();
    void OnViewMeshBox();
    void OnHelpUsersGuideIndex();
    void OnBESACalled();
    void OnOpenRecentFile(int id);
    void OnAppExit();

    // ---- the end of a session ------------------------------------------------
    // Everything the program holds that a close would lose: the documents'
    // unsaved work, then the program's own (the script editor's text).
    std::vector<UnsavedWork> GetUnsavedWork() const;
    // An end where nobody can be asked (a termination signal, a logout that
    // lets nobody answer): the settings are written, and every piece of
    // unsaved work is kept in a copy beside its file (shell/SessionEnd.h);
    // the next start names them. No question is asked from here on. The
    // copies.
    // endNow: the program ends (no question is asked from here on).
    std::vector<KeptWork> KeepUnsavedWorkAtEnd(const std::string& why, bool endNow);
    // The session manager's request to save (logout, shutdown): with someone
    // to answer, the questions of Exit ("Save changes to ...?"); false when
    // the user cancels (the logout is then cancelled). Without, the unsaved
    // work is kept as at a signal. The settings are written either way.
    bool CommitSession(bool allowsInteraction);
    // SIGTERM or SIGHUP: the work kept, the settings written, the documents
    // closed without questions; the program ends with 128 + the signal.
    void OnTerminationSignal(int signal);
    // The connection to the session manager broke: the work is kept as at a
    // signal and the program ends in order with exit code 1.
    void OnSessionManagerLost();
    // The termination signal taken (0: none); the program ends with 128 + it.
    int EndSignal() const { return m_nEndSignal; }
    // The folder for kept copies of work without a file (or whose folder
    // takes no file): "Sulcanet/Gyrolux/unsaved" in the user's data folder.
    std::string KeptWorkFolder() const;

    // Members of the application.
    CMultiDocTemplate* m_pTemplate2D = nullptr;
    CMultiDocTemplate* m_pTemplate3D = nullptr;
    std::string m_strProgramFolder;
    int m_bRegistrationRun = 0;
    bool m_bStartedByCOM = false;
    // Set (before InitInstance) when the program found no display server and
    // runs on Qt's offscreen platform.
    bool m_bNoDisplayServer = false;
    // Set when this start handed its files to a running copy and ended.
    bool m_bHandedOver = false;
    // Set when the automation objects are on the session bus under the
    // program's name.
    bool m_bOnSessionBus = false;

    // The per-user data folder of the registration ("" = the standard one,
    // normally ~/.local/share). Tests point it elsewhere; under Qt's test mode
    // a start registers the desktop types only when it is set.
    std::string m_strDataHome;

protected:
    // The research-use disclaimer, modal; true when accepted.
    virtual bool RunDisclaimer();
    // Whether Ctrl is held at start-up (skips the start-up script).
    virtual bool IsControlKeyHeld() const;
    // Runs the start-up script step; public behaviour in InitInstance. False
    // when the script did not run to its end (it stopped with an error, or
    // could not be read or run, or it does not exist or is a folder); the
    // reason then goes to standard error with the file and line, or, for
    // someone who sees the screen, into a box.
    bool RunStartUpScript();

private:
    void RegisterCommands();
    void CreateDocumentTemplates();
    std::string DataHome() const;
    // Hands the files to a running copy; true when this start is to end
    // (the exit code says whether every file could be handed over).
    bool HandOverFiles(const std::vector<std::string>& files);
    void RegisterDesktopTypesAtStart();
    // After a start-up script that ran to its end in a run whose windows
    // reach nobody: ends the program as Exit() would, unless the script asked
    // for that itself or a bus client can still reach the program; says on
    // standard error which.
    void EndUnattendedRunAfterScript();
    // Ends start-up on the next turn of the event loop (after the splash):
    // from then on files from the desktop open at once.
    void FinishStartUp();
    void OpenPendingFiles();

    std::unique_ptr<CDocManagerEx> m_pDocManager;
    QPointer<CMainFrame> m_pMainWnd;
    CRecentFileList m_recentFiles;
    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<CDesktopOpenService> m_pDesktopOpen;
    std::unique_ptr<CTerminationSignals> m_pTerminationSignals;
    bool m_bEndingWithoutQuestions = false;
    int m_nEndSignal = 0;
    std::set<std::string> m_keptWork;  // the work kept at this end (by name)
    // The copies kept at the session manager's checkpoints (by the work's
    // name): a later copy of the same work or its save supersedes them, and
    // an end where every question was answered removes them.
    std::map<std::string, std::string> m_checkpointCopies;
    // Removes the checkpoint copies of the work `superseded` names (all when
    // empty): their files and their record for the next start.
    void ForgetCheckpointCopies(const std::function<bool(const std::string& what)>& superseded);
    std::vector<std::string> m_pendingFiles;
    bool m_bOpeningPendingFiles = false;  // OpenPendingFiles is opening them
    bool m_bStartUpDone = false;
    // The context of the application's own queued calls: a call still queued
    // when the application object goes is dropped with it.
    QObject m_queuedCalls;
    int m_nHandOverExitCode = 0;
    // The exit code of a start that ended in InitInstance for want of
    // someone to answer (a failed start-up script, no display).
    int m_nStartUpExitCode = 0;
};

// The one orderly end after an unrecoverable error: saves the settings and the
// recent-file list and ends the process with exit code 1. Safe to call from a
// worker thread; does not return.
[[noreturn]] void SaveSettingsAndExit();

// The program's version text ("3.9.0").
std::string GetProgramVersion();

// Why the program ends at a termination signal ("the signal SIGTERM: ...").
std::string EndSignalReason(int signal);

// Tells what went wrong reading or writing the settings file (once for each
// problem): at start, and whenever the settings are written.
void ReportProfileProblems();
