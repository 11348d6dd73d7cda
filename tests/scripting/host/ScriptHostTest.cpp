// The script host: the engine by the file's name, the file boxes, the engine
// contract, script errors with their stored line, and what surrounds a run
// started by the program.
#include "ScriptingFixture.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "scripting/automation/AutomationGuard.h"
#include "scripting/host/ActiveScriptEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using scripttest::ReadText;
using scripttest::WriteText;

// An engine that records the host's calls, for the contract.
struct CallLog {
    std::vector<std::string> calls;
    std::string text;
    // -1 stands for "Start was not called", apart from the flag's own values 0 and 1.
    int launchedFlag = -1;
    bool busy = false;
};
// The host creates the engine through a factory, so the test never holds the object and reaches
// its record through this pointer. It must be set before a run starts, and the log must outlive
// that run.
CallLog* g_pHostTestLog = nullptr;

// Runs no script: each call is noted and answered with S_OK, so the host goes on to its next step.
class RecordingEngine : public CScriptEngine {
public:
    HRESULT SetScriptSite(CActiveScriptSite* site) override
    {
        // A null site gets its own entry, so that detaching the site would show up in the compared
        // list of calls.
        g_pHostTestLog->calls.push_back(site ? "SetScriptSite" : "SetScriptSite(null)");
        m_site = site;
        return S_OK;
    }
    HRESULT InitNew() override
    {
        g_pHostTestLog->calls.push_back("InitNew");
        return S_OK;
    }
    HRESULT ParseScriptText(const std::string& text) override
    {
        g_pHostTestLog->calls.push_back("ParseScriptText");
        g_pHostTestLog->text = text;
        return S_OK;
    }
    HRESULT Start() override
    {
        g_pHostTestLog->calls.push_back("Start");
        // The flag and the busy state hold only while a script runs, so they are sampled here and
        // checked by the test after the run.
        g_pHostTestLog->launchedFlag = g_bScriptLaunchedByGY;
        g_pHostTestLog->busy = IsAutomationBusy();
        if (g_pHostTestLog->text.find("fail") != std::string::npos)
            m_site->OnScriptError({"fail here", 0, 2, 5, ""});
        return S_OK;
    }

private:
    CActiveScriptSite* m_site = nullptr;
};

// Gives each test the registered engines, no pending script error and a temporary folder of its
// own.
class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterScripting();
        // -1 means no error is stored; a stored line counts from 0.
        g_nScriptErrorLine = -1;
        m_folder = m_dir.path().toStdString() + "/";
    }
    void TearDown() override
    {
        // Takes away the factory that the contract test registers. Its engine writes through
        // g_pHostTestLog, which is null again after that test.
        RegisterScriptEngine("VBScript", {});
        g_nScriptErrorLine = -1;
    }
    std::string File(const std::string& name, const std::string& text)
    {
        WriteText(m_folder + name, text);
        return m_folder + name;
    }
    QTemporaryDir m_dir;
    std::string m_folder;
};

} // namespace

TEST_F(ScriptHostTest, TheFileNameChoosesTheEngineAndFileFailuresAreBoxes)
{
    const std::string out = m_folder + "ran.txt";
    // Both scripts prove that they ran by leaving the line "ran" in the same file, so one check
    // serves either language.
    const std::string js = "var f = new ActiveXObject('Scripting.FileSystemObject').CreateTextFile('" + out +
                           "');\nf.WriteLine('ran');\nf.Close();\n";
    const std::string vbs = "Set f = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + out +
                            "\")\nf.WriteLine \"ran\"\nf.Close\n";
    struct Case {
        std::string name;
        std::string text;
        std::string box;  // the one box the run shows ("" none)
        bool runs;
    };
    // A name can fail at two stages: "test.Vbs" and "x.txt" lead to no language at all, while
    // "x.pl" leads to PerlScript, whose engine can not be created.
    const Case cases[] = {
        {"test.VBS", vbs, "", true},
        {"test.vbs", vbs, "", true},
        {"test.Vbs", "x = 1", "ERROR: Script type not supported!", false},
        {"myjs", js, "", true},
        {"x.JS", js, "", true},
        {"x.pl", "print 1;", "CreateInstance(\"PerlScript\") failed, hr=0x800401F3\n\nPerlScript is not available", false},
        {"x.txt", "x", "ERROR: Script type not supported!", false},
        {"empty.js", "", "[CActiveScriptEngine::ReadScriptFile(\"" + m_folder + "empty.js\")] read failed", false},
    };
    for (const Case& c : cases) {
        // Without this the file of an earlier case would make a script that did not run look as if
        // it had.
        std::remove(out.c_str());
        const std::string path = File(c.name, c.text);
        MessageRecorder rec;
        // Taken around each run, since the failing cases too must give back whatever they locked.
        const long locks = ModuleLockCount();
        RunScriptLaunchedByProgram(path);
        EXPECT_EQ(ModuleLockCount(), locks) << c.name;
        EXPECT_EQ(g_bScriptLaunchedByGY, 0);
        EXPECT_EQ(ReadText(out) == "ran\n", c.runs) << c.name;
        if (c.box.empty()) {
            EXPECT_EQ(rec.Count(), 0u) << c.name << ": " << rec.LastText();
        } else {
            ASSERT_EQ(rec.Count(), 1u) << c.name;
            // Only the start of the box is compared, so the table may leave out what follows.
            EXPECT_EQ(rec.LastText().substr(0, c.box.size()), c.box) << c.name;
        }
    }
    MessageRecorder rec;
    // Kept out of the table because File() would create the very file that has to be missing.
    RunScriptLaunchedByProgram(m_folder + "missing.js");
    EXPECT_EQ(rec.LastText(), "[CActiveScriptEngine::ReadScriptFile(\"" + m_folder + "missing.js\")] file does not exist");
}

TEST_F(ScriptHostTest, AnEngineGetsTheContractsCallsAndTheTextAsUtf8)
{
    CallLog log;
    g_pHostTestLog = &log;
    // Registering under the name VBScript puts the recording engine in the place of the usual one,
    // so any .vbs file now reaches it.
    RegisterScriptEngine("VBScript", [] { return std::unique_ptr<CScriptEngine>(new RecordingEngine); });
    // Latin-1 bytes arrive as UTF-8.
    const std::string path = File("a.vbs", "MsgBox \"caf\xE9\"\n");
    MessageRecorder rec;
    RunScriptLaunchedByProgram(path);
    // Comparing the whole list checks the order and also rules out a repeated or additional call.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"SetScriptSite", "InitNew", "ParseScriptText", "Start"}));
    EXPECT_EQ(log.text, "MsgBox \"caf\xC3\xA9\"\n");
    EXPECT_EQ(log.launchedFlag, 1);
    EXPECT_TRUE(log.busy); // outside calls wait while the script runs
    EXPECT_FALSE(IsAutomationBusy());
    EXPECT_EQ(rec.Count(), 0u);

    // An error reported to the site: the box and the stored line.
    log = CallLog();
    RunScriptLaunchedByProgram(File("b.vbs", "fail\n"));
    EXPECT_EQ(g_nScriptErrorLine, 2);
    EXPECT_EQ(rec.LastText(), "[CActiveScriptSite::OnScriptError()]\nbstrSourceLine=\"fail here\", dwSourceContext=0, "
                              "ulLineNumber=3, ichCharPosition=6\n\nTry locating the error in script...");
    // The log is a local of this test, so the pointer must not outlive it.
    g_pHostTestLog = nullptr;
}

TEST_F(ScriptHostTest, ScriptErrorsStoreTheirZeroBasedLine)
{
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        int line;
        std::string sourceLine;
    };
    const Case cases[] = {
        {"syntax error on line 5", "error.js", "var a = 1;\nvar b = 2;\n\n// four\nvar c = ;\nvar d = 4;\n", 4,
         "var c = ;"},
        {"runtime error on line 3", "error.js", "var a = 1;\n\nnothing.here();\n", 2, "nothing.here();"},
        {"failure of a member on line 2", "error.js",
         "var app = new ActiveXObject('Gyrolux.1');\napp.Documents.Item(0);\n", 1, "app.Documents.Item(0);"},
        {"unknown member on line 2", "error.js", "var app = new ActiveXObject('Gyrolux.1');\napp.NoSuchMember;\n", 1,
         "app.NoSuchMember;"},
        {"thrown value in a function", "error.js", "function f() {\n  throw 42;\n}\nf();\n", 1, "  throw 42;"},
        {"unknown class", "error.js", "var x = new ActiveXObject('Excel.Application');\n", 0,
         "var x = new ActiveXObject('Excel.Application');"},
        {"VBScript syntax error on line 3", "error.vbs", "Dim a\na = 1\nIf a Then\n", 2, "If a Then"},
        {"VBScript failure of a member on line 2", "error.vbs",
         "Set app = CreateObject(\"Gyrolux.1\")\nx = app.Documents(0)\n", 1, "x = app.Documents(0)"},
        {"VBScript unknown member on line 2", "error.vbs", "Set app = CreateObject(\"Gyrolux.1\")\napp.NoSuchMember\n",
         1, "app.NoSuchMember"},
        {"VBScript undeclared name", "error.vbs", "Option Explicit\r\nDim a\r\nb = 1\r\n", 2, "b = 1"},
    };
    for (const Case& c : cases) {
        scripttest::AutomationWorld world;
        g_nScriptErrorLine = -1;
        MessageRecorder rec;
        RunScriptLaunchedByProgram(File(c.file, c.text));
        EXPECT_EQ(g_nScriptErrorLine, c.line) << c.what;
        ASSERT_EQ(rec.Count(), 1u) << c.what;
        EXPECT_NE(rec.LastText().find("bstrSourceLine=\"" + c.sourceLine + "\""), std::string::npos)
            << c.what << ": " << rec.LastText();
        // The comma closes the number, so that 3 does not also match 30.
        EXPECT_NE(rec.LastText().find("ulLineNumber=" + std::to_string(c.line + 1) + ","), std::string::npos)
            << c.what;
    }
}

// The box of a script error shows the engine's own reason under the line: the
// language's error, a construct the VBScript engine does not take (named), a
// thrown value, or a member's failure, which a bus client calling the member
// the same way gets as its error's text.
TEST_F(ScriptHostTest, ScriptErrorsShowTheEnginesReasonAndABusCallerGetsTheSame)
{
    scripttest::AutomationWorld world;
    // The document stays open for all the cases below, whose scripts reach it as ActiveDocument.
    CGyroluxDoc* doc = world.Open(world.Volume("head.vmr", 8));
    ASSERT_NE(doc, nullptr);
    scripttest::PrivateBusServer served(QStringLiteral("gytest-script-reason"));
    ASSERT_TRUE(served.error.empty()) << served.error;
    const scripttest::ClientResult bus =
        served.bus.Call(served.server.DocumentPath(*doc), QStringLiteral("com.sulcanet.Gyrolux.IDocument.GetVoxelIntensity"),
                        {QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("0")});
    // Keeps what follows the error's name. If that name is absent the result is empty, and the
    // check below prints the client's whole error output.
    const std::string busReason = bus.err.section(QStringLiteral("Error.InvalidArg: "), 1).trimmed().toStdString();
    EXPECT_EQ(busReason, "GetVoxelIntensity: (1000, 0, 0) lies outside the volume: x is 1000; it must be from 0 to 7 "
                         "(the volume's slices).")
        << bus.err.toStdString();

    struct Case {
        const char* file;
        std::string text;
        int line;
        std::string reason;
    };
    // The two member cases expect the text taken from the bus call, so script and bus can not
    // drift apart unnoticed. A thrown string is shown bare, while an error of the language carries
    // its type, as in "ReferenceError: ...".
    const Case cases[] = {
        {"class.vbs", "Dim a\r\nClass Foo\r\nEnd Class\r\n", 1, "Syntax error: 'Class ... End Class' is not supported"},
        {"with.vbs", "With x\nEnd With\n", 0, "Syntax error: 'With ... End With' is not supported"},
        {"goto.vbs", "a = 1\nGoTo done\n", 1, "Syntax error: 'GoTo' is not supported"},
        {"divide.vbs", "Dim a\na = 1 / 0\n", 1, "Division by zero"},
        {"member.vbs", "Set app = CreateObject(\"Gyrolux.1\")\nx = app.ActiveDocument.GetVoxelIntensity(1000, 0, 0)\n", 1,
         busReason},
        {"undefined.js", "var a = 1;\nnoSuchFunction();\n", 1, "ReferenceError: noSuchFunction is not defined"},
        {"thrown.js", "throw 'boom';\n", 0, "boom"},
        {"member.js", "var app = new ActiveXObject('Gyrolux.1');\napp.ActiveDocument.GetVoxelIntensity(1000, 0, 0);\n",
         1, busReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        g_nScriptErrorLine = -1;
        MessageRecorder rec;
        RunScriptLaunchedByProgram(File(c.file, c.text));
        EXPECT_EQ(g_nScriptErrorLine, c.line);
        ASSERT_EQ(rec.Count(), 1u) << rec.LastText();
        EXPECT_NE(rec.LastText().find("ulLineNumber=" + std::to_string(c.line + 1) + ", ichCharPosition="),
                  std::string::npos)
            << rec.LastText();
        // The blank lines on both sides make the reason a paragraph of its own; any text added
        // before or after it would fail here.
        EXPECT_NE(rec.LastText().find("\n\n" + c.reason + "\n\nTry locating the error in script..."), std::string::npos)
            << rec.LastText();
    }
}
