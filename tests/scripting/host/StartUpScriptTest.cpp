// The program itself, headless (offscreen platform, settings in a temporary
// folder), with a start-up script (JScript, then VBScript) that opens a
// volume, writes what it reads to a file and ends the program; start-up
// scripts that stop with an error in an unattended run (no display), which
// end the program with their file, line and reason on standard error, unless
// a bus client started it; an unattended run or a bus client that meets a
// dialog nobody can answer, which fails at once with its reason; a failing
// surface member on a virtual X server without a window manager, which ends
// the run with its reason. Each run sets the display it runs with itself
// (none, a virtual X server beside the offscreen platform, or one that shows
// the windows), whatever the test's own environment holds.
#include "ScriptingFixture.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "platform/AddressSanitizer.h"
#include "view2d/VolumeFixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// A folder with the settings and the scripts' folder holding head.vmr.
std::string StartUpTestFolder(const QTemporaryDir& dir)
{
    const std::string folder = dir.path().toStdString();
    std::filesystem::create_directories(folder + "/config/Sulcanet");
    std::filesystem::create_directories(folder + "/scripts");
    scripttest::WriteVolume(folder + "/scripts/head.vmr");
    return folder;
}

// The program's environment with its settings in the folder, the start-up
// script setting (a path or "<none>") written there.
QProcessEnvironment StartUpTestEnvironment(const std::string& folder, const std::string& setting)
{
    scripttest::WriteText(folder + "/config/Sulcanet/Gyrolux.conf", "[Settings]\nStartUpScript=" + setting + "\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder + "/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(folder + "/data"));
    return env;
}

// Offscreen: QT_QPA_PLATFORM=offscreen and no display server; Beside: the
// same on a machine with a display (DISPLAY names a virtual X server, as when
// a batch is started from a desktop terminal); None: neither a platform asked
// for nor a display server (the program runs offscreen by itself); Minimal:
// Qt's "minimal" platform, which shows windows on no screen either; Virtual:
// the windows on a virtual X server without a window manager (xvfb-run, as
// the guide runs unattended surface work).
enum class StartUpDisplay { Offscreen, Beside, None, Minimal, Virtual };

// The program's command: itself, or under xvfb-run for Beside and Virtual.
void StartUpTestStart(QProcess& program, StartUpDisplay display, const QStringList& args = {})
{
    if (display != StartUpDisplay::Beside && display != StartUpDisplay::Virtual) {
        program.start(QStringLiteral(GY_PROGRAM_PATH), args);
        return;
    }
    program.start(QStringLiteral("xvfb-run"), QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                                          QStringLiteral("-screen 0 640x480x24"),
                                                          QStringLiteral(GY_PROGRAM_PATH)} +
                                                  args);
}

// The environment's display variables for the run.
void StartUpTestDisplay(QProcessEnvironment& env, StartUpDisplay display)
{
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display == StartUpDisplay::Minimal)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    else if (display != StartUpDisplay::None && display != StartUpDisplay::Virtual)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

struct StartUpEnd {
    bool ended = false;
    int exitCode = -1;
    std::string errors;  // standard error
};

// Runs the program with the start-up script setting (a path or "<none>") on
// the offscreen platform or with no display server at all; how it ended (a
// program still running after timeoutMs is ended and counts as not ended).
StartUpEnd StartUpTestEnd(const std::string& folder, const std::string& setting, StartUpDisplay display,
                          int timeoutMs = 60000, const std::function<void()>& inChild = {})
{
    QProcess program;
    // A group of its own: a run that does not end is ended with whatever it
    // started (the program under xvfb-run, and the server).
    program.setChildProcessModifier([inChild] {
        ::setpgid(0, 0);
        if (inChild)
            inChild();
    });
    QProcessEnvironment env = StartUpTestEnvironment(folder, setting);
    StartUpTestDisplay(env, display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folder));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(env);
    StartUpTestStart(program, display);
    StartUpEnd end;
    EXPECT_TRUE(program.waitForStarted(10000));
    end.ended = program.waitForFinished(timeoutMs);
    if (!end.ended) {
        ::kill(-static_cast<pid_t>(program.processId()), SIGKILL);
        program.waitForFinished(5000);
    }
    end.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    end.errors = program.readAllStandardError().toStdString();
    return end;
}

// After Exit: the program ends, with exit code 0.
void StartUpTestExitEnds(QProcess& program)
{
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(5000);
        ADD_FAILURE() << "Exit did not end the program";
    }
    EXPECT_EQ(program.exitCode(), 0);
}

// The program as a bus client starts it (-Embedding), on the offscreen
// platform, on a session bus of its own, with its settings in the folder; or
// started as a batch is, without -Embedding, on that bus.
struct StartUpBusProgram {
    QProcessEnvironment env;
    scripttest::PrivateBus bus;
    QProcess program;

    StartUpBusProgram(const std::string& folder, const std::string& setting, bool byTheBus = true)
        : env(OffscreenEnvironment(folder, setting)), bus(QString(), env)
    {
        if (bus.Address().isEmpty())
            return;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        program.setProcessEnvironment(env);
        StartUpTestStart(program, StartUpDisplay::Offscreen,
                         byTheBus ? QStringList{QStringLiteral("-Embedding")} : QStringList{});
    }

    static QProcessEnvironment OffscreenEnvironment(const std::string& folder, const std::string& setting)
    {
        QProcessEnvironment env = StartUpTestEnvironment(folder, setting);
        StartUpTestDisplay(env, StartUpDisplay::Offscreen);
        return env;
    }
};

// Runs the program with the script as its start-up script, offscreen, to its
// end with exit code 0; what the script wrote to result.txt beside itself.
std::string StartUpTestRun(const std::string& folder, const std::string& script,
                           StartUpDisplay display = StartUpDisplay::Offscreen)
{
    const StartUpEnd end = StartUpTestEnd(folder, script, display);
    EXPECT_TRUE(end.ended) << "the program did not end";
    EXPECT_EQ(end.exitCode, 0) << end.errors;
    return scripttest::ReadText(folder + "/scripts/result.txt");
}

} // namespace

TEST(StartUpScriptTest, AHeadlessStartUpScriptOpensAVolumeWritesAndExits)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    const std::string script = folder + "/scripts/start.js";
    scripttest::WriteText(script, R"(var app = new ActiveXObject("Gyrolux.1");
var doc = app.OpenDocument("head.vmr");                // the script's folder is the current one
var out = new ActiveXObject("Scripting.FileSystemObject").CreateTextFile("result.txt");
out.WriteLine(app.Documents.Count);
out.WriteLine(app.ActiveDocument === app.ActiveDocument);
out.WriteLine(app.ActiveDocument === doc);
out.WriteLine(app.ScriptLaunchedByGY());
out.Close();
app.Exit();
)");
    EXPECT_EQ(StartUpTestRun(folder, script), "1\ntrue\ntrue\n1\n");
}

// The typical VBScript start-up script up to its first method of the document
// (the surface reconstruction), then the program's end; on the way it walks
// the documents with For Each and asks a MsgBox, which gets the message
// outlet's default answer headless.
TEST(StartUpScriptTest, AHeadlessVBScriptStartUpScriptRunsTheTypicalScript)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    std::string text = scripttest::ReadText(std::string(GY_TEST_DATA_DIR) + "/vbs/typical.vbs");
    const std::size_t methods = text.find("doc.PrepareBoundaryReconstruction");
    ASSERT_NE(methods, std::string::npos);
    text = text.substr(0, methods) + R"(Dim d, n, answer
Set report = CreateObject("Scripting.FileSystemObject").OpenTextFile("result.txt", 8)
For Each d In app.Documents
    n = n + 1
Next
answer = MsgBox("Go on?", vbYesNo)
report.WriteLine n & " " & (app.ActiveDocument Is doc) & " " & answer & " " & app.ScriptLaunchedByGY()
report.Close
app.Exit
)";
    const std::string script = folder + "/scripts/start.vbs";
    scripttest::WriteText(script, text);
    EXPECT_EQ(StartUpTestRun(folder, script), "1\n1 True 6 1\n");
}

// An unattended run: a start-up script that stops, that cannot be read, that
// does not exist or is a folder, ends the program with exit code 1 and its
// file, line and reason on standard error, on the offscreen platform (also
// beside a display) and with no display server at all (where the program runs
// offscreen by itself); a script that ends the run with Exit ends it with 0,
// and a start with neither display nor script says so and ends.
TEST(StartUpScriptTest, AnUnattendedStartUpScriptThatStopsEndsTheProgramWithItsReason)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    const std::string scripts = folder + "/scripts/";
    scripttest::WriteText(scripts + "fail.js", "var app = new ActiveXObject('Gyrolux.1');\nvar x = 1;\nnoSuchFunction();\napp.Exit();\n");
    scripttest::WriteText(scripts + "class.vbs", "Set app = CreateObject(\"Gyrolux.1\")\r\nClass Subject\r\nEnd Class\r\n");
    scripttest::WriteText(scripts + "member.js", "var app = new ActiveXObject('Gyrolux.1');\nvar doc = app.ActiveDocument;\n");
    scripttest::WriteText(scripts + "empty.js", "");
    scripttest::WriteText(scripts + "done.js", "var app = new ActiveXObject('Gyrolux.1');\napp.OpenDocument('head.vmr');\n"
                                               "app.Exit();\n");
    ASSERT_EQ(::mkfifo((scripts + "pipe.js").c_str(), 0600), 0);
    struct Case {
        std::string setting;
        StartUpDisplay display;
        int exitCode;
        std::string says;  // a line of standard error
    };
    const Case cases[] = {
        {scripts + "fail.js", StartUpDisplay::Offscreen, 1,
         scripts + "fail.js:3: ReferenceError: noSuchFunction is not defined\n"},
        {scripts + "class.vbs", StartUpDisplay::None, 1,
         scripts + "class.vbs:2: Syntax error: 'Class ... End Class' is not supported\n"},
        {scripts + "member.js", StartUpDisplay::Offscreen, 1, scripts + "member.js:2: ActiveDocument: no document is active.\n"},
        // Why: the reason named the host's inner workings
        // ("[CActiveScriptEngine::ReadScriptFile(...)] read failed").
        {scripts + "empty.js", StartUpDisplay::Offscreen, 1, scripts + "empty.js: the script file is empty\n"},
        {scripts + "done.js", StartUpDisplay::None, 0, ""},
        {"<none>", StartUpDisplay::None, 1, "Gyrolux: there is no display to show the program on"},
        {"<none>", StartUpDisplay::Beside, 1,
         "Gyrolux: the program runs on Qt's offscreen platform, where nobody can answer its windows, and no "
         "start-up script to run"},
        // Why: a missing script, or a folder, left the run idle for ever with
        // nothing said.
        {scripts + "missing.js", StartUpDisplay::Offscreen, 1,
         scripts + "missing.js: the start-up script does not exist\nGyrolux: the start-up script " + scripts +
             "missing.js was not run; the program ends with exit code 1.\n"},
        {folder + "/scripts", StartUpDisplay::None, 1,
         folder + "/scripts: the start-up script is a folder, not a script file\n"},
        // Why: a named pipe was opened to see whether it exists, which waited
        // for a writer for ever.
        {scripts + "pipe.js", StartUpDisplay::Offscreen, 1,
         scripts + "pipe.js: the start-up script is a named pipe (FIFO), not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + (c.display == StartUpDisplay::None     ? " without a display"
                                  : c.display == StartUpDisplay::Beside ? " offscreen beside a display"
                                                                        : " offscreen"));
        const StartUpEnd end = StartUpTestEnd(folder, c.setting, c.display);
        EXPECT_TRUE(end.ended) << "the program did not end";
        EXPECT_EQ(end.exitCode, c.exitCode) << end.errors;
        EXPECT_NE(end.errors.find(c.says), std::string::npos) << end.errors;
    }
}

// Why: a start-up script that returned without Exit() left an unattended
// run idle for ever (a timeout's status 124 after two minutes, nothing on
// standard error), on every platform that shows nobody its windows and in
// both languages, with no bus or window by which anything could reach the
// program. The run now ends once the script has returned, as after Exit(),
// with exit code 0 and a line on standard error that says so.
TEST(StartUpScriptTest, AnUnattendedStartUpScriptThatReturnsWithoutExitEndsTheProgram)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    const std::string scripts = folder + "/scripts/";
    scripttest::WriteText(scripts + "returns.js", R"(var app = new ActiveXObject("Gyrolux.1");
var doc = app.OpenDocument("head.vmr");
var out = new ActiveXObject("Scripting.FileSystemObject").CreateTextFile("result.txt");
out.WriteLine(app.Documents.Count);
out.Close();
)");
    scripttest::WriteText(scripts + "returns.vbs", "Set app = CreateObject(\"Gyrolux.1\")\r\n"
                                                   "Set doc = app.OpenDocument(\"head.vmr\")\r\n"
                                                   "Set out = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"result.txt\")\r\n"
                                                   "out.WriteLine app.Documents.Count\r\n"
                                                   "out.Close\r\n");
    for (const char* name : {"returns.js", "returns.vbs"}) {
        for (const StartUpDisplay display :
             {StartUpDisplay::Offscreen, StartUpDisplay::None, StartUpDisplay::Minimal, StartUpDisplay::Beside}) {
            SCOPED_TRACE(std::string(name) + (display == StartUpDisplay::None      ? " without a display"
                                              : display == StartUpDisplay::Beside  ? " offscreen beside a display"
                                              : display == StartUpDisplay::Minimal ? " on the minimal platform"
                                                                                   : " offscreen"));
            std::filesystem::remove(scripts + "result.txt");
            // (A run that has not ended half a minute after its script
            // returned never will.)
            const StartUpEnd end = StartUpTestEnd(folder, scripts + name, display, 30000);
            EXPECT_TRUE(end.ended) << "the program did not end";
            EXPECT_EQ(end.exitCode, 0) << end.errors;
            EXPECT_NE(end.errors.find("Gyrolux: the start-up script " + scripts + name +
                                      " has ended without Exit(); the program ends with exit code 0.\n"),
                      std::string::npos)
                << end.errors;
            EXPECT_EQ(scripttest::ReadText(scripts + "result.txt"), "1\n");
        }
    }
}

// A program that a bus client can reach serves its clients after its
// start-up script, whether the script stopped or returned without Exit():
// started by a client (-Embedding), or on the session bus that the
// environment names (a batch started from a desktop). Standard error says
// why it goes on; the calls are answered, and Exit ends it.
TEST(StartUpScriptTest, AProgramABusClientCanReachServesOnAfterItsStartUpScript)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    const std::string fail = folder + "/scripts/fail.js";
    const std::string returns = folder + "/scripts/returns.js";
    scripttest::WriteText(fail, "var app = new ActiveXObject('Gyrolux.1');\nnoSuchFunction();\n");
    scripttest::WriteText(returns, "var app = new ActiveXObject('Gyrolux.1');\nvar n = app.Documents.Count;\n");
    struct Case {
        std::string script;
        bool byTheBus;
        std::vector<std::string> says;  // lines of standard error
    };
    const Case cases[] = {
        {fail, true,
         {fail + ":2: ReferenceError: noSuchFunction is not defined\n",
          "the program goes on serving its bus clients"}},
        {returns, true, {}},
        {returns, false,
         {"Gyrolux: the start-up script " + returns +
          " has ended without Exit(); the program goes on serving its bus clients (com.sulcanet.Gyrolux) until one "
          "calls Exit().\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + (c.byTheBus ? " started by the bus" : " started on a session bus"));
        StartUpBusProgram started(folder, c.script, c.byTheBus);
        scripttest::PrivateBus& bus = started.bus;
        QProcess& program = started.program;
        ASSERT_FALSE(bus.Address().isEmpty());
        ASSERT_TRUE(program.waitForStarted(10000));
        // The first call waits for the program to come onto the bus.
        scripttest::ClientResult r;
        const bool served = gytest::WaitFor(
            [&] {
                r = bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Application"),
                             QStringLiteral("com.sulcanet.Gyrolux.IApplication.OpenDocument"),
                             {QStringLiteral("'%1/scripts/head.vmr'").arg(QString::fromStdString(folder))});
                return r.code == 0 || program.state() == QProcess::NotRunning;
            },
            30000);
        EXPECT_TRUE(served && r.code == 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("(objectpath '/com/sulcanet/Gyrolux/Documents/1',)"));
        r = bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Application"),
                     QStringLiteral("com.sulcanet.Gyrolux.IApplication.Exit"));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        StartUpTestExitEnds(program);
        const std::string errors = program.readAllStandardError().toStdString();
        for (const std::string& line : c.says)
            EXPECT_NE(errors.find(line), std::string::npos) << errors;
        EXPECT_EQ(errors.find("the program ends"), std::string::npos) << errors;
    }
}

// Why: on the offscreen platform (a batch run, a bus client's start without a
// desktop) no OpenGL context can be made; opening the surface window ended
// the program with a crash when the window was drawn. Beside a display (a
// batch started from a desktop terminal) the platform makes OpenGL contexts
// but cannot show the OpenGL widget: the window opened without a picture and
// the program crashed at its end. The call now fails with the reason, and the
// script and the program go on to their end, with a display beside or not.
TEST(StartUpScriptTest, AHeadlessSurfaceWindowFailsWithItsReasonAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    const std::string script = folder + "/scripts/surface.js";
    scripttest::WriteText(script, R"(var app = new ActiveXObject("Gyrolux.1");
var doc = app.OpenDocument("head.vmr");
var out = new ActiveXObject("Scripting.FileSystemObject").CreateTextFile("result.txt");
try { doc.SwitchToSurfaceModule(); out.WriteLine("opened"); } catch (e) { out.WriteLine(e.message); }
doc.RefreshView();
out.WriteLine("went on");
out.Close();
app.Exit();
)");
    for (const StartUpDisplay display : {StartUpDisplay::Offscreen, StartUpDisplay::Beside}) {
        SCOPED_TRACE(display == StartUpDisplay::Beside ? "beside a display" : "without a display");
        std::filesystem::remove(folder + "/scripts/result.txt");
        const std::string result = StartUpTestRun(folder, script, display);
        EXPECT_NE(result.find("SwitchToSurfaceModule: ERROR: The surface window can not be opened: this display "
                              "(platform \"offscreen\") can not show OpenGL windows."),
                  std::string::npos)
            << result;
        EXPECT_NE(result.find("went on"), std::string::npos) << result;
    }
}

// Why: on a virtual X server without a window manager (xvfb-run, where the
// guide sends unattended surface work) a surface member that failed in a
// start-up script showed its box, and the run waited for ever for a click
// (617 s until one came, and then the script was told only "did not
// succeed."). Nobody answers there: the box goes to standard error, the
// member fails at once with its reason, and the run ends with the script's
// file, line and that reason.
TEST(StartUpScriptTest, AFailingSurfaceMemberOnAVirtualDisplayEndsTheRunWithItsReason)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    const std::string scripts = folder + "/scripts/";
    // Voxels of the boundary value at every second place: 8 vertices each,
    // 238328 in all, more than the 200000 of 400000 triangles.
    viewtest::WriteVolumeFile(dir, "scripts/dots.vmr", 64, 64, 64, [](int x, int y, int z) {
        const bool inside = x > 0 && y > 0 && z > 0 && x < 63 && y < 63 && z < 63;
        return static_cast<unsigned char>(inside && x % 2 == 0 && y % 2 == 0 && z % 2 == 0 ? 235 : 0);
    });
    viewtest::WriteVolumeFile(dir, "scripts/blank.vmr", 16, 16, 16, [](int, int, int) { return 0; });
    struct Case {
        const char* what;
        const char* volume;
        const char* call;
        std::string reason;  // the member's reason after "<script>:4: "
    };
    const Case cases[] = {
        {"a reconstruction over its limit", "dots.vmr", "doc.ReconstructBoundary();",
         "ReconstructBoundary: did not succeed. Too many vertices! The boundary of the segmented region has 238328 "
         "vertices and 357492 triangles; the reconstruction has room for 200000 vertices and 400000 triangles "
         "(MaxNrOfTriangles 400000)."},
        {"a reconstruction of nothing segmented", "blank.vmr", "doc.ReconstructBoundary();",
         "ReconstructBoundary: did not succeed. ERROR: The volume holds no boundary to reconstruct"},
        {"a mesh file that is not there", "blank.vmr", "doc.LoadMesh(\"missing.srf\");",
         "LoadMesh: did not succeed. Can not open file !\n> missing.srf <: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = scripts + "surface.js";
        scripttest::WriteText(script, std::string("var app = new ActiveXObject(\"Gyrolux.1\");\n"
                                                  "var doc = app.OpenDocument(\"") +
                                          c.volume + "\");\ndoc.SwitchToSurfaceModule();\n" + c.call +
                                          "\napp.Exit();\n");
        // (A hang guard: the run ends within seconds.)
        const StartUpEnd end = StartUpTestEnd(folder, script, StartUpDisplay::Virtual);
        ASSERT_TRUE(end.ended) << "the program did not end";
        EXPECT_EQ(end.exitCode, 1) << end.errors;
        EXPECT_NE(end.errors.find(script + ":4: " + c.reason), std::string::npos) << end.errors;
        EXPECT_NE(end.errors.find("Gyrolux: the start-up script " + script +
                                  " did not run to its end; the program ends with exit code 1.\n"),
                  std::string::npos)
            << end.errors;
    }
}

// Why: with nobody to answer, NewDocument opened the Create Project dialog and
// the run waited for ever. An unattended run gets the reason at once and goes
// on; at its end (Exit) the question whether to save a changed document takes
// the answer No, which standard error names, and the file stays as it was.
// On Qt's minimal platform the run waited for ever in the Create Project
// dialog too: its windows reach nobody either.
TEST(StartUpScriptTest, AnUnattendedRunMeetsNoDialogAndEndsWithoutSaving)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    const std::string volume = folder + "/scripts/head.vmr";
    const std::string before = scripttest::ReadText(volume);
    const std::string script = folder + "/scripts/dialogs.js";
    scripttest::WriteText(script, R"(var app = new ActiveXObject("Gyrolux.1");
var doc = app.OpenDocument("head.vmr");
var out = new ActiveXObject("Scripting.FileSystemObject").CreateTextFile("result.txt");
try { app.NewDocument(); out.WriteLine("made"); } catch (e) { out.WriteLine(e.message); }
out.WriteLine(app.Documents.Count);
doc.PrepareBoundaryReconstruction();
out.Close();
app.Exit();
)");
    for (const StartUpDisplay display : {StartUpDisplay::None, StartUpDisplay::Beside, StartUpDisplay::Minimal}) {
        SCOPED_TRACE(display == StartUpDisplay::Beside    ? "beside a display"
                     : display == StartUpDisplay::Minimal ? "on the minimal platform"
                                                          : "without a display");
        const StartUpEnd end = StartUpTestEnd(folder, script, display);
        ASSERT_TRUE(end.ended) << "the program did not end";
        EXPECT_EQ(end.exitCode, 0) << end.errors;
        const std::string result = scripttest::ReadText(folder + "/scripts/result.txt");
        EXPECT_NE(result.find("NewDocument: a new project is made in the Create Project dialog, which nobody can "
                              "answer here"),
                  std::string::npos)
            << result;
        EXPECT_NE(result.find("CreateProjectFMR"), std::string::npos) << result;
        EXPECT_NE(result.find("\n1\n"), std::string::npos) << result;
        // The question names the file by its full path (the script opened it
        // by a name relative to its folder).
        EXPECT_NE(end.errors.find("Save changes to " + volume +
                                  "?\nGyrolux: nobody is there to answer; the answer is \"No\".\n"),
                  std::string::npos)
            << end.errors;
        EXPECT_EQ(scripttest::ReadText(volume), before);
    }
}

// Why: a bus client's NewDocument in a program without a display opened the
// Create Project dialog; the call got no reply and every later call, Exit
// included, was refused as busy. The call now fails at once with its reason
// and the next calls are answered.
TEST(StartUpScriptTest, ABusClientMeetsNoDialogAndTheProgramAnswersOn)
{
    QTemporaryDir dir;
    const std::string folder = StartUpTestFolder(dir);
    StartUpBusProgram started(folder, "<none>");
    scripttest::PrivateBus& bus = started.bus;
    QProcess& program = started.program;
    ASSERT_FALSE(bus.Address().isEmpty());
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString application = QStringLiteral("/com/sulcanet/Gyrolux/Application");
    const auto call = [&](const char* member) {
        return bus.Run(QStringLiteral("gdbus"),
                       {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                        QStringLiteral("com.sulcanet.Gyrolux"), QStringLiteral("--object-path"), application,
                        QStringLiteral("--timeout"), QStringLiteral("10"), QStringLiteral("--method"),
                        QStringLiteral("com.sulcanet.Gyrolux.IApplication.") + QLatin1String(member)},
                       15000);
    };
    // The first call waits for the program to come onto the bus.
    scripttest::ClientResult r;
    ASSERT_TRUE(gytest::WaitFor(
        [&] {
            r = call("GetTime");
            return r.code == 0 || program.state() == QProcess::NotRunning;
        },
        30000))
        << r.err.toStdString();
    // (A call still unanswered after 10 s fails with gdbus's time-out.)
    r = call("NewDocument");
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("NewDocument: a new project is made in the Create Project dialog, "
                                              "which nobody can answer here")))
        << r.err.toStdString();
    r = call("GetTime");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = call("Exit");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    StartUpTestExitEnds(program);
}

namespace {

// The address space the program gets below: room for the program (about
// 0.6 GB) and a few hundred MB of data, none for 4 GB more.
constexpr std::uint64_t kStartUpAddressLimit = 3ull << 30;

// A first-layout volume of 2048 x 2048 x 1024 voxels (4 GB) whose voxels the
// file system does not hold (a sparse file).
void StartUpWriteHugeVolume(const std::string& path)
{
    const unsigned char dims[6] = {0x00, 0x08, 0x00, 0x08, 0x00, 0x04};
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(dims), 6);
    std::filesystem::resize_file(path, 6 + (std::uintmax_t(2048) * 2048 * 1024));
}

// A run of 16 slices of 8192 volumes of 128 x 128 (4 GB) in sparse slice
// files, as run.fmr.
void StartUpWriteHugeRun(const std::string& folder)
{
    constexpr int side = 128, slices = 16, volumes = 8192;
    const std::vector<std::uint16_t> image(std::size_t(side) * side, 500);
    const std::uint16_t* images[1] = {image.data()};
    for (int s = 1; s <= slices; ++s) {
        const std::string file = STCSliceFileName(folder, "run-", s);
        ASSERT_EQ(WriteSTCFile(file, side, side, 1, images), STCError::None);
        std::filesystem::resize_file(file, STCVolumeOffset(side, side, volumes));
    }
    FmrHeader h;
    h.nVolumes = volumes;
    h.nSlices = slices;
    h.strPrefix = "run-";
    h.fTR = 2000.0f;
    h.fInterSliceTime = 100.0f;
    h.nDimX = h.nDimY = side;
    h.fInplaneResolutionX = h.fInplaneResolutionY = 3.0f;
    h.fSliceThickness = 3.0f;
    scripttest::WriteText(folder + "run.fmr", FormatFmrHeader(h));
}

}  // namespace

// Why: a volume or a run larger than the memory left ended the whole program
// ("Insufficient memory!", status 1): a script that had changed one volume
// and then opened a large one inside try/catch never reached its catch, and
// the change was lost; a motion correction under a memory cap ended the same
// way. Now the open or the step fails with its message, the script's catch
// gets it, and the other document keeps its unsaved change. The program runs
// with its address space capped (ulimit -v) at 3 GB; the data are 4 GB.
TEST(StartUpScriptTest, MemoryThatRunsOutEndsTheStepNotTheProgram)
{
#if GY_ADDRESS_SANITIZER
    // The sanitizer reserves terabytes of address space for itself at start:
    // a cap on the address space stops it, not the program's allocations.
    GTEST_SKIP() << "the address sanitizer does not run under an address-space limit";
#endif
    struct Case {
        const char* what;
        const char* steps;   // JScript: what fails for memory
        const char* reason;  // in the message the script catches
        int documents;       // open after the failure
    } cases[] = {
        {"a volume larger than the memory left", "app.OpenDocument(\"huge.vmr\");", "Insufficient memory!", 1},
        {"a motion correction of a run larger than the memory left",
         "var run = app.OpenDocument(\"run.fmr\");\nrun.MotionCorrection3D();",
         "Insufficient memory for creating slice time courses!", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = StartUpTestFolder(dir);
        const std::string scripts = folder + "/scripts/";
        StartUpWriteHugeVolume(scripts + "huge.vmr");
        StartUpWriteHugeRun(scripts);
        scripttest::WriteText(scripts + "memory.js", std::string(R"(var app = new ActiveXObject("Gyrolux.1");
var out = new ActiveXObject("Scripting.FileSystemObject").CreateTextFile("result.txt");
var head = app.OpenDocument("head.vmr");
head.SetVoxelIntensity(1, 2, 3, 222);
try {
)") + c.steps + R"(
    out.WriteLine("no failure");
} catch (e) {
    out.WriteLine("caught: " + e.message);
}
out.WriteLine(head.GetVoxelIntensity(1, 2, 3));
out.WriteLine(app.Documents.Count);
out.Close();
head.Save();
app.Exit();
)");
        const StartUpEnd end =
            StartUpTestEnd(folder, scripts + "memory.js", StartUpDisplay::Offscreen, 120000, [] {
                const rlimit cap{kStartUpAddressLimit, kStartUpAddressLimit};
                ::setrlimit(RLIMIT_AS, &cap);
            });
        EXPECT_TRUE(end.ended) << "the program did not end";
        EXPECT_EQ(end.exitCode, 0) << end.errors;
        const std::string result = scripttest::ReadText(scripts + "result.txt");
        EXPECT_NE(result.find("caught: "), std::string::npos) << result;
        EXPECT_NE(result.find(c.reason), std::string::npos) << result;
        EXPECT_NE(result.find("\n222\n" + std::to_string(c.documents) + "\n"), std::string::npos)
            << "the changed voxel and the documents open: " << result;
    }
}
