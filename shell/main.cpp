// The program's entry: the application object starts the program, the event
// loop runs until the main frame is closed, the application object ends it.
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "shell/SplashWnd.h"
#include "shell/ThreadStartWatch.h"
#include "platform/MessageBox.h"
#include "platform/QtMessageBox.h"
#include "platform/QtUnansweredDialogs.h"

#include <QApplication>

#include <string>
#include <vector>

namespace {

// A registration run shows no window: it needs no display either.
bool IsRegistrationRun(int argc, char* argv[])
{
    CGyroluxCommandLineInfo info;
    ParseCommandLine(info, std::vector<std::string>(argv + 1, argv + argc));
    return info.m_bRegServer || info.m_bUnregServer;
}

// No platform asked for and no display server to connect to: the program runs
// on Qt's offscreen platform (a start-up script in an unattended run, a
// server for bus clients) instead of failing to start.
bool NoDisplayServer()
{
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    // A thread the system refuses to start (a limit on processes and
    // threads, ulimit -u) ends the start with the limit named, instead of a
    // start that waits for that thread for ever.
    WatchThreadStarts();
    const bool registration = IsRegistrationRun(argc, argv);
    const bool noDisplay = NoDisplayServer();
    if ((registration || noDisplay) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CGyroluxApp theApp;
    theApp.m_bNoDisplayServer = noDisplay && !registration;
    CSplashWnd::InstallMessageFilter();
    // Messages as boxes on screen (headless: on standard error). Where they
    // reach nobody, nobody answers a dialog either: the dialogs that wait for
    // an answer are refused, so that no script or bus client waits for ever.
    // A display that runs no window manager (the virtual X server of
    // xvfb-run, where unattended surface work runs) has nobody at its screen
    // either: the windows are drawn there, but nobody answers them.
    if (!NobodyAnswersTheWindows())
        InstallQtMessageBoxHandler();
    if (!MessageBoxesReachSomeone())
        RefuseUnansweredDialogs();
    // A termination signal taken during the start ends it: the work is kept
    // and the program ends with 128 + the signal.
    const bool started = theApp.InitInstance(QApplication::arguments().mid(1));
    EndStartUpThreadWatch();
    if (!started || theApp.EndSignal() != 0)
        return theApp.ExitInstance();
    if (CMainFrame* frame = theApp.GetMainWnd())
        QObject::connect(frame, &CMainFrame::Closed, &qtApp, &QCoreApplication::quit, Qt::QueuedConnection);
    const int loopResult = qtApp.exec();
    const int exitCode = theApp.ExitInstance();
    return exitCode ? exitCode : loopResult;
}
