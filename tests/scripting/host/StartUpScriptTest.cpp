// The program itself, headless (offscreen platform, settings in a temporary
// folder), with a start-up script (JScript, then VBScript) that opens a
// volume, writes what it reads to a file and ends the program.
#include "ScriptingFixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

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

// Runs the program with the script as its start-up script; what the script
// wrote to result.txt beside itself.
std::string StartUpTestRun(const std::string& folder, const std::string& script)
{
    scripttest::WriteText(folder + "/config/Sulcanet/Gyrolux.conf", "[Settings]\nStartUpScript=" + script + "\n");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder + "/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(folder + "/data"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(GY_PROGRAM_PATH), {});
    EXPECT_TRUE(program.waitForStarted(10000));
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(5000);
        ADD_FAILURE() << "the program did not end";
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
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

// Why: on the offscreen platform (a batch run, a bus client's start without a
// desktop) no OpenGL context can be made; opening the surface window ended
// the program with a crash when the window was drawn. The call now fails with
// the reason, and the script and the program go on to their end.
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
    const std::string result = StartUpTestRun(folder, script);
    EXPECT_NE(result.find("no OpenGL context can be made on this display (platform \"offscreen\")"), std::string::npos)
        << result;
    EXPECT_NE(result.find("went on"), std::string::npos) << result;
}
