#include "common/FileBytes.h"
#include "shell/AboutDlg.h"
#include "shell/DisclaimerDlg.h"
#include "app/DocManagerEx.h"
#include "document/GyroluxDoc.h"
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "shell/SplashWnd.h"
#include "app/core/Registration.h"
#include "app/core/Settings.h"
#include "platform/DisplayPalette.h"
#include "platform/CommandActions.h"
#include "platform/MessageBox.h"
#include "platform/QtProfile.h"
#include "resources/CommandIds.h"
#include "scripting/editor/ScriptEdit.h"
#include "scripting/editor/ScriptEditorDlg.h"

#include "common/QtWait.h"
#include "view2d/VolumeFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The application with the disclaimer answered by the test and the Ctrl key
// state chosen by it.
class StartUpTestApp : public CGyroluxApp {
public:
    bool acceptDisclaimer = true;
    bool ctrlHeld = false;
    int disclaimerShown = 0;

protected:
    bool RunDisclaimer() override
    {
        ++disclaimerShown;
        return acceptDisclaimer;
    }
    bool IsControlKeyHeld() const override { return ctrlHeld; }
};

// Waits for the program to end; one that has not ended after a minute never
// will: it is ended, and the test fails.
void StartUpTestWaitForTheEnd(QProcess& program)
{
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(5000);
        ADD_FAILURE() << "the program did not end";
    }
}

class StartUpTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = fs::current_path();
        ResetSettingsToDefaults();
        m_home = fs::temp_directory_path() / ("gy_startup_" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    void TearDown() override
    {
        fs::current_path(m_cwd);
        fs::remove_all(m_home);
        GetAppProfile().WriteProfileString("Settings", "StartUpScript", "<none>");
        GetAppProfile().WriteProfileString("Settings", "WorkingDirectory", "");
        ResetSettingsToDefaults();
        g_strScriptFileName.clear();
        g_nScriptErrorLine = -1;
    }
    static int VisibleTopLevels()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                ++n;
        return n;
    }
    fs::path m_cwd, m_home;
};

} // namespace

TEST_F(StartUpTest, RegistrationRunWritesAndRemovesTheServiceFileWithoutAWindow)
{
    const RegistrationFiles files = GetRegistrationFiles(m_home.string());
    for (const char* arg : {"RegServer", "-regserver", "/REGSERVER"}) {
        StartUpTestApp app;
        app.m_strDataHome = m_home.string();
        EXPECT_FALSE(app.InitInstance({QString::fromLatin1(arg)})) << arg;
        EXPECT_EQ(app.m_bRegistrationRun, 1);
        EXPECT_EQ(GetMainFrame(), nullptr);
        EXPECT_EQ(VisibleTopLevels(), 0);
        EXPECT_EQ(app.disclaimerShown, 0);
        EXPECT_TRUE(fs::exists(files.serviceFile)) << arg;
        EXPECT_TRUE(fs::exists(files.desktopFile)) << arg;
        std::ifstream in(files.serviceFile);
        std::string text = gytest::StreamBytes(in);
        EXPECT_NE(text.find("Exec="), std::string::npos);
        EXPECT_NE(text.find(" -Embedding"), std::string::npos);
        app.ExitInstance();
    }
    StartUpTestApp app;
    app.m_strDataHome = m_home.string();
    EXPECT_FALSE(app.InitInstance({QStringLiteral("data.vmr"), QStringLiteral("UnregServer")}));
    EXPECT_EQ(VisibleTopLevels(), 0);
    EXPECT_FALSE(fs::exists(files.serviceFile));
    EXPECT_FALSE(fs::exists(files.desktopFile));
    app.ExitInstance();
}

TEST_F(StartUpTest, NormalStartShowsTheFrameAndTheDisclaimerAndExitSavesTheSettings)
{
    GetAppProfile().WriteProfileString("Settings", "DefaultCreateType", "ANALYZE");
    StartUpTestApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("some.vmr")})); // a file name alone opens nothing
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(app.GetMainWnd(), frame);
    EXPECT_EQ(app.disclaimerShown, 1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(app.GetDocManager()->GetOpenDocumentCount(), 0);
    EXPECT_EQ(app.GetDocManager()->GetTemplates().size(), 2u);
    EXPECT_EQ(app.m_pTemplate2D, app.GetDocManager()->GetFirstTemplate());
    EXPECT_FALSE(app.m_strProgramFolder.empty());
    EXPECT_EQ(app.m_strProgramFolder.back(), '/');
    EXPECT_EQ(g_strDefaultCreateType, "ANALYZE"); // settings loaded
    EXPECT_EQ(g_MultiMapColorR[0], 254);
    EXPECT_GE(g_nWorkerThreads, 1);
    EXPECT_LE(g_nWorkerThreads, 2);
    EXPECT_NE(CSplashWnd::Current(), nullptr); // the splash of a normal start

    // The application's commands are on the route.
    frame->Commands().UpdateAll();
    EXPECT_TRUE(frame->Commands().FindAction(ID_APP_ABOUT)->isEnabled());
    EXPECT_TRUE(frame->Commands().FindAction(ID_VIEW_TOOLBOX)->isChecked());
    frame->Commands().Execute(ID_VIEW_TOOLBOX);
    EXPECT_FALSE(frame->GetToolBox()->isVisible());
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->Commands().FindAction(ID_VIEW_TOOLBOX)->isChecked());
    frame->Commands().Execute(ID_VIEW_MESHBOX);
    EXPECT_TRUE(frame->GetMeshBox()->isVisible());
    {
        MessageRecorder rec;
        frame->Commands().Execute(ID_BESA_CALLED);
        EXPECT_TRUE(rec.Has("Gyrolux was called from BESA!"));
        frame->Commands().Execute(ID_HELP_USERS_GUIDE_INDEX); // no guide beside the test program
        EXPECT_TRUE(rec.Has("ERROR: The user's guide was not found"));
        frame->Commands().Execute(ID_HELP_FINDER);
        EXPECT_EQ(rec.Count(), 3u);
    }

    // File > Exit closes the frame and writes the settings.
    g_fAnatDevScale = 3.25f;
    g_bTarvixArrangement = 0;
    bool closed = false;
    QObject::connect(frame, &CMainFrame::Closed, [&closed] { closed = true; });
    frame->Commands().FindAction(ID_APP_EXIT)->trigger();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(frame->isVisible());
    CQtProfileStore store;
    EXPECT_EQ(store.GetProfileInt("Settings", "GlobalAnatDevScale", 0), 3250);
    EXPECT_EQ(store.GetProfileInt("Settings", "TarvixQuadrantArrangement", -1), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(GetMainFrame(), nullptr);
    store.WriteProfileInt("Settings", "GlobalAnatDevScale", 2500);
    store.WriteProfileString("Settings", "DefaultCreateType", "DICOM");
    store.WriteProfileInt("Settings", "TarvixQuadrantArrangement", 1);
}

TEST_F(StartUpTest, RefusedDisclaimerEndsTheProgram)
{
    StartUpTestApp app;
    app.acceptDisclaimer = false;
    EXPECT_FALSE(app.InitInstance({}));
    EXPECT_EQ(app.disclaimerShown, 1);
    app.ExitInstance();
    EXPECT_EQ(GetMainFrame(), nullptr);
}

TEST_F(StartUpTest, StartedByABusClientShowsNeitherSplashNorDisclaimer)
{
    for (const char* arg : {"-Embedding", "/Automation"}) {
        StartUpTestApp app;
        ASSERT_TRUE(app.InitInstance({QString::fromLatin1(arg)})) << arg;
        EXPECT_TRUE(app.m_bStartedByCOM);
        EXPECT_EQ(app.disclaimerShown, 0) << arg;
        EXPECT_EQ(CSplashWnd::Current(), nullptr) << arg;
        app.ExitInstance();
    }
}

TEST_F(StartUpTest, StartUpScriptRules)
{
    const fs::path script = m_home / "scripts" / "start.js";
    fs::create_directories(script.parent_path());
    std::ofstream(script) << "// start\n";

    struct Case {
        std::string setting;
        bool ctrl;
        int disclaimers;
        bool runs;
    };
    const Case cases[] = {
        {script.string(), false, 0, true},                         // exists: runs through the host
        {(m_home / "missing.js").string(), false, 0, false},       // missing: a box says so, no disclaimer
        {m_home.string(), false, 0, false},                        // a folder: the same
        {script.string(), true, 1, false},                         // Ctrl held: the disclaimer instead
        {"<none>", false, 1, false},
    };
    for (const Case& c : cases) {
        GetAppProfile().WriteProfileString("Settings", "StartUpScript", c.setting);
        fs::current_path(m_cwd);
        g_strScriptFileName.clear();
        MessageRecorder rec;
        StartUpTestApp app;
        app.ctrlHeld = c.ctrl;
        ASSERT_TRUE(app.InitInstance({})) << c.setting;
        EXPECT_EQ(app.disclaimerShown, c.disclaimers) << c.setting << c.ctrl;
        // Why: a start-up script that is not there was skipped without a word.
        const bool missing = !c.ctrl && c.setting != "<none>" && !fs::is_regular_file(c.setting);
        EXPECT_EQ(rec.Count(), missing ? 1u : 0u) << c.setting << ": " << rec.LastText();
        if (missing) {
            EXPECT_EQ(rec.LastText(), "ERROR: The start-up script\n" + c.setting + "\n" +
                                          (fs::is_directory(c.setting) ? "is a folder, not a script file"
                                                                       : "does not exist") +
                                          " (File > Global Options..., Start-up script).");
        }
        if (c.runs) {
            EXPECT_EQ(g_strScriptFileName, "start.js");
            EXPECT_EQ(fs::current_path(), fs::canonical(script.parent_path()));
            EXPECT_EQ(g_bScriptLaunchedByGY, 0);
        }
        app.ExitInstance();
    }
}

TEST_F(StartUpTest, AStartUpScriptErrorStartsTimerOne)
{
    // The script records the flag it runs with, then fails on its fifth line.
    const fs::path script = m_home / "start.js";
    std::ofstream(script) << "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                             "var out = fso.CreateTextFile('flag.txt');\n"
                             "out.Write(new ActiveXObject('Gyrolux.1').ScriptLaunchedByGY());\n"
                             "out.Close();\n"
                             "noSuchFunction();\n";
    GetAppProfile().WriteProfileString("Settings", "StartUpScript", script.string());
    MessageRecorder rec;
    StartUpTestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    std::ifstream flag(m_home / "flag.txt");
    std::string launched;
    flag >> launched;
    EXPECT_EQ(launched, "1");
    EXPECT_EQ(g_bScriptLaunchedByGY, 0);
    EXPECT_EQ(g_nScriptErrorLine, 4);
    EXPECT_TRUE(rec.Has("[CActiveScriptSite::OnScriptError()]\nbstrSourceLine=\"noSuchFunction();\""));
    EXPECT_EQ(GetMainFrame()->m_nTimer, 1u);
    EXPECT_TRUE(GetMainFrame()->IsTimerActive());
    app.ExitInstance();
}

// Why: the Scripts dialog that an error in the start-up script brings back
// listed the folder of the last document the script opened, where the script
// is not, and opened no editor. It lists the script's folder and opens the
// script in the editor at the failing line, as for a script run from the
// dialog.
TEST_F(StartUpTest, AStartUpScriptErrorOpensTheScriptInTheEditorAtItsLine)
{
    QTemporaryDir data;
    const std::string volume =
        viewtest::WriteVolumeFile(data, "head.vmr", 16, 16, 16, [](int, int, int) { return 60; });
    const fs::path script = m_home / "scripts" / "start.js";
    fs::create_directories(script.parent_path());
    std::ofstream(script) << "var app = new ActiveXObject('Gyrolux.1');\n"
                             "app.OpenDocument('"
                          << volume
                          << "');\n"
                             "noSuchFunction();\n";
    GetAppProfile().WriteProfileString("Settings", "StartUpScript", script.string());
    MessageRecorder rec;
    StartUpTestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(g_nScriptErrorLine, 2);
    // A script's calls leave the current folder where the script is, whatever
    // documents they open.
    EXPECT_EQ(fs::current_path(), fs::canonical(script.parent_path()));

    // The main frame's timer 1 brings the Scripts dialog back, which opens the
    // editor by itself.
    std::string edited;
    int caretLine = 0;
    bool bookmarked = false;
    bool seen = false;
    gytest::OnModal("102", [&](QWidget* editor) {
        auto* dlg = static_cast<CScriptEditorDlg*>(editor);
        seen = true;
        edited = fs::weakly_canonical(fs::current_path() / dlg->FileName()).string();
        caretLine = dlg->Editor()->textCursor().blockNumber() + 1;
        bookmarked = dlg->Editor()->HasBookmark(2);
        static_cast<QDialog*>(editor)->reject();
        gytest::OnModal("290", [](QWidget* scripts) { static_cast<QDialog*>(scripts)->reject(); });
    });
    // Without an editor the Scripts dialog is closed after a while (from a
    // timer: the dialog runs inside the wait).
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        if (auto* scripts = qobject_cast<QDialog*>(QApplication::activeModalWidget()); scripts && !seen)
            scripts->reject();
    });
    closer.start(10000);
    EXPECT_TRUE(gytest::WaitFor([&seen] { return seen; }, 15000)) << "no editor";
    EXPECT_TRUE(gytest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(edited, fs::weakly_canonical(script).string());
    EXPECT_EQ(caretLine, 3);
    EXPECT_TRUE(bookmarked);
    app.ExitInstance();
}

TEST_F(StartUpTest, DisclaimerAndAboutBox)
{
    const std::string text = CDisclaimerDlg::DisclaimerText();
    EXPECT_EQ(text.substr(0, 2), "\r\n");
    EXPECT_NE(text.find(" This program is provided \"as is\" without warranty of any kind.\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 20), " risk and liability.");

    CDisclaimerDlg dlg;
    auto* accept = dlg.findChild<QPushButton*>(QStringLiteral("1"));
    auto* quit = dlg.findChild<QPushButton*>(QStringLiteral("1735"));
    ASSERT_TRUE(accept && quit);
    EXPECT_EQ(accept->text(), QStringLiteral("&Accept"));
    dlg.show();
    // Accept while Escape is held does nothing.
    // (the key goes to another window; the dialog follows the key everywhere)
    QWidget elsewhere;
    QKeyEvent escDown(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&elsewhere, &escDown);
    accept->click();
    EXPECT_TRUE(dlg.isVisible());
    quit->click();
    EXPECT_TRUE(dlg.isVisible());
    QKeyEvent escUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&elsewhere, &escUp);
    accept->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    CDisclaimerDlg dlg2;
    dlg2.show();
    QTest::keyClick(&dlg2, Qt::Key_Escape);
    EXPECT_EQ(dlg2.result(), QDialog::Rejected);

    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Gyrolux"));
    EXPECT_EQ(CAboutDlg::VersionText(), "Gyrolux, version " + GetProgramVersion());
    EXPECT_FALSE(GetProgramVersion().empty());
    const auto lines = CAboutDlg::CreditLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "");
}

// The real program, started for registration on a machine with no display,
// writes and removes its files and ends with exit code 0.
TEST_F(StartUpTest, RegistrationRunOfTheProgramNeedsNoDisplay)
{
    const RegistrationFiles files = GetRegistrationFiles(m_home.string());
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME='" + m_home.string() +
                            "' XDG_RUNTIME_DIR='" + m_home.string() + "' '" GY_PROGRAM_PATH "' ";
    EXPECT_EQ(std::system((env + "RegServer >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(fs::exists(files.serviceFile));
    EXPECT_TRUE(fs::exists(files.desktopFile));
    EXPECT_TRUE(fs::exists(files.mimeFile));
    // The desktop's own tools accept the entry and know the volume's type.
    EXPECT_EQ(std::system(("desktop-file-validate '" + files.desktopFile + "'").c_str()), 0);
    const fs::path volume = m_home / "head.vmr";
    std::ofstream(volume) << "vmr";
    const std::string query = "env XDG_DATA_HOME='" + m_home.string() +
                              "' XDG_CURRENT_DESKTOP= xdg-mime query filetype '" + volume.string() + "'";
    std::string type;
    if (FILE* pipe = ::popen(query.c_str(), "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, pipe))
            type = line;
        ::pclose(pipe);
    }
    EXPECT_EQ(type, "application/x-gyrolux-vmr\n");
    EXPECT_EQ(std::system((env + "-unregserver >/dev/null 2>&1").c_str()), 0);
    EXPECT_FALSE(fs::exists(files.serviceFile));
    EXPECT_FALSE(fs::exists(files.desktopFile));
    EXPECT_FALSE(fs::exists(files.mimeFile));
}

// Why: under a limit on processes and threads met at start-up (ulimit -u 2 to
// 8) the program waited for ever with nothing said: for its session bus's
// connection, or for the thread pool that paints its first pictures. The
// start now ends with exit code 1 and the limit named on standard error; a
// limit that is not met is not named. The limit does not hold for root: as
// root the run takes the user "nobody" (65534), for whom it does.
TEST_F(StartUpTest, AThreadLimitMetAtStartUpEndsTheProgramNamingIt)
{
    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    const fs::path home = m_home / "home";
    fs::create_directories(home / ".config" / "Sulcanet");
    std::ofstream(home / "start.js") << "new ActiveXObject('Gyrolux.1').Exit();\n";
    std::ofstream(home / ".config" / "Sulcanet" / "Gyrolux.conf")
        << "[Settings]\nStartUpScript=" << (home / "start.js").string() << "\n";
    fs::permissions(home, fs::perms::owner_all);
    if (root) {
        ASSERT_EQ(::chown(m_home.c_str(), kNobody, kNobody), 0);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(m_home)) {
            ASSERT_EQ(::chown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
        }
    }
    struct Case {
        rlim_t limit;
        bool met;
    };
    const Case cases[] = {{2, true}, {4, true}, {4096, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ulimit -u " + std::to_string(c.limit));
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(env);
        const rlim_t limit = c.limit;
        program.setChildProcessModifier([limit, root] {
            rlimit r{};
            ::getrlimit(RLIMIT_NPROC, &r);
            r.rlim_cur = root ? limit : std::min(limit, r.rlim_max);
            if (root)
                r.rlim_max = limit;
            if (::setrlimit(RLIMIT_NPROC, &r) != 0 ||
                (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)))
                ::_exit(127);
        });
        program.start(QStringLiteral(GY_PROGRAM_PATH), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        // (A hang guard: the run ends within seconds.)
        StartUpTestWaitForTheEnd(program);
        const std::string errors = program.readAllStandardError().toStdString();
        const std::string named = "this user may run at most " + std::to_string(c.limit) +
                                  " processes and threads at once, counted over all of the user's programs "
                                  "(ulimit -u " +
                                  std::to_string(c.limit) + ")";
        EXPECT_EQ(program.exitCode(), c.met ? 1 : 0) << errors;
        EXPECT_EQ(errors.find("Gyrolux: the program can not start: the system refused to start a thread (") !=
                      std::string::npos,
                  c.met)
            << errors;
        EXPECT_EQ(errors.find(named) != std::string::npos, c.met) << errors;
    }
}

// Why: every unattended start with a fresh home (a cluster job, a container)
// wrote the desktop entry and the file types and ran update-mime-database and
// update-desktop-database, which cost more than the program's own start and
// exit. A start whose windows reach nobody (a start-up script on the
// offscreen or minimal platform, or no display at all) leaves the desktop
// alone; a start with a display still registers the types and refreshes the
// desktop's caches.
TEST_F(StartUpTest, OnlyAStartWithADisplayRegistersTheFileTypes)
{
    // The desktop's cache tools stand in the path as scripts that record
    // their call.
    const fs::path tools = m_home / "tools";
    const fs::path calls = m_home / "tool-calls.txt";
    fs::create_directories(tools);
    for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
        std::ofstream(tools / tool) << "#!/bin/sh\necho " << tool << " >> '" << calls.string() << "'\n";
        fs::permissions(tools / tool, fs::perms::owner_all);
    }
    enum class Display { Offscreen, None, Minimal, Virtual };
    struct Case {
        Display display;
        bool registers;
    };
    const Case cases[] = {
        {Display::Offscreen, false}, {Display::None, false}, {Display::Minimal, false}, {Display::Virtual, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display == Display::Offscreen ? "offscreen"
                     : c.display == Display::None    ? "without a display"
                     : c.display == Display::Minimal ? "on the minimal platform"
                                                     : "on a virtual display");
        // A fresh home with nothing but the settings and a start-up script
        // that ends the run.
        const fs::path home = m_home / "home";
        fs::remove_all(home);
        fs::remove(calls);
        fs::create_directories(home / ".config" / "Sulcanet");
        std::ofstream(home / "start.js") << "new ActiveXObject('Gyrolux.1').Exit();\n";
        std::ofstream(home / ".config" / "Sulcanet" / "Gyrolux.conf")
            << "[Settings]\nStartUpScript=" << (home / "start.js").string() << "\n";
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QString::fromStdString(tools.string()) + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.string()));
        if (c.display == Display::Offscreen)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else if (c.display == Display::Minimal)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
        QProcess program;
        program.setProcessEnvironment(env);
        if (c.display == Display::Virtual)
            program.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"),
                                                       QStringLiteral("-screen 0 1024x768x24"),
                                                       QStringLiteral(GY_PROGRAM_PATH)});
        else
            program.start(QStringLiteral(GY_PROGRAM_PATH), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        StartUpTestWaitForTheEnd(program);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        const RegistrationFiles files = GetRegistrationFiles((home / ".local" / "share").string());
        EXPECT_EQ(fs::exists(files.desktopFile), c.registers);
        EXPECT_EQ(fs::exists(files.mimeFile), c.registers);
        std::string called;
        if (std::ifstream in{calls})
            called = gytest::StreamBytes(in);
        EXPECT_EQ(called, c.registers ? "update-mime-database\nupdate-desktop-database\n" : "");
    }
}

// Why: on the offscreen platform (an unattended run) the main window, its
// tool bars, the workspace's background and the documents' windows were
// painted, a few per cent of a run's processor time, although nobody sees
// them. Nothing inside the main window is painted there now, however many
// documents open and change.
TEST_F(StartUpTest, NothingIsPaintedWhereNobodySeesTheWindows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget && widget->window() == GetMainFrame())
                ++paints;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    QTemporaryDir data;
    const std::string volume =
        viewtest::WriteVolumeFile(data, "head.vmr", 16, 16, 16, [](int x, int, int) { return 40 + 5 * x; });
    StartUpTestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    CGyroluxDoc* doc = app.OpenDocumentFile(volume);
    ASSERT_NE(doc, nullptr);
    doc->RefreshView();
    for (QWidget* w : frame->findChildren<QWidget*>())
        w->repaint();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.paints, 0);
    app.ExitInstance();
}

// File > Open goes through the application's overridable prompt.
TEST(StartUp, FileOpenUsesTheApplicationsPrompt)
{
    struct PromptApp : CGyroluxApp {
        int prompts = 0;
        bool open = false;
        bool DoPromptFileName(std::string&, unsigned, unsigned, bool bOpen, CMultiDocTemplate*) override
        {
            ++prompts;
            open = bOpen;
            return false;  // cancelled: nothing opens
        }
    } app;
    app.OnFileOpen();
    EXPECT_EQ(app.prompts, 1);
    EXPECT_TRUE(app.open);
}
