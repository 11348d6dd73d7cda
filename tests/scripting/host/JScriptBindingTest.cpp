// JScript on the automation objects: creating the application, members found
// without letter case, object identity, the default member, Enumerator,
// failures as exceptions with their numbers, the text files of scripts; and
// that a run releases every object it held, sees no globals of an earlier
// run, and survives endless recursion.
#include "ScriptingFixture.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "scripting/host/JScriptEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using scripttest::AutomationWorld;
using scripttest::ReadText;
using scripttest::WriteText;

// Runs the script's lines with an "out" stream of the file system object
// open and returns what the script wrote; the run must show no box.
std::string RunJs(const AutomationWorld& world, const std::string& body)
{
    const std::string out = world.folder + "out.txt";
    const std::string script = world.folder + "test.js";
    WriteText(script, "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                      "var out = fso.CreateTextFile('" + out + "', true);\n" + body + "\nout.Close();\n");
    MessageRecorder rec;
    RunScriptLaunchedByProgram(script);
    EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    return ReadText(out);
}

} // namespace

TEST(JScriptBindingTest, ObjectsMembersAndIdentity)
{
    AutomationWorld world;
    world.Open(world.Volume("a.vmr"));
    world.Open(world.Volume("b.vmr"));
    const long locks = ModuleLockCount();
    const std::string text = RunJs(world, R"(
var app = new ActiveXObject("Gyrolux.1");
var other = new ActiveXObject("gyrolux");
out.WriteLine(app === other);                                   // a new object per activation
var docs = app.Documents;
out.WriteLine(docs.Count + " " + app.documents.COUNT);          // names without letter case
var d1 = app.ActiveDocument, d2 = app.activedocument;
out.WriteLine(d1 === d2);                                        // one object per document
out.WriteLine(docs(1) === docs.Item(1));                         // the default member
out.WriteLine(docs.Item(2) === d1);                              // b.vmr is active
var names = [];
for (var e = new Enumerator(docs); !e.atEnd(); e.moveNext()) names.push(e.item() === docs.item(names.length + 1));
out.WriteLine(names.join(","));
var empty = new Enumerator();
out.WriteLine(empty.atEnd() + " " + (empty.item() === undefined));
out.WriteLine(app.ScriptLaunchedByGY() + " " + typeof app.GetTime());
out.WriteLine(app.GetCurrentFolder().slice(-1));
out.WriteLine("Count" in docs ? "has" : "lacks");
)");
    EXPECT_EQ(text, "false\n2 2\ntrue\ntrue\ntrue\ntrue,true\ntrue true\n1 number\n/\nhas\n");
    // Everything the run held is released with it.
    EXPECT_EQ(ModuleLockCount(), locks);
}

TEST(JScriptBindingTest, FailuresAreExceptionsWithTheirNumbers)
{
    AutomationWorld world;
    const std::string text = RunJs(world, R"(
var app = new ActiveXObject("Gyrolux.1");
function number(f) { try { f(); return "none"; } catch (e) { return e.number; } }
out.WriteLine(number(function () { app.Documents.Item(0); }));         // E_INVALIDARG
out.WriteLine(number(function () { app.ActiveDocument; }));            // E_UNEXPECTED: none open
out.WriteLine(number(function () { app.Nothing; }));                   // not a member
out.WriteLine(number(function () { app.Documents.Count = 3; }));       // read-only
out.WriteLine(number(function () { app.Sleep(); }));                   // argument missing
out.WriteLine(number(function () { app.Sleep(1, 2); }));               // one too many
out.WriteLine(number(function () { app.Sleep("soon"); }));             // not a number
out.WriteLine(number(function () { app.OpenDocument({}); }));          // not a text
out.WriteLine(number(function () { new ActiveXObject("Word.Application"); }));
out.WriteLine(number(function () { app.CreateProjectAMR("DICOM", "x", 1, 0, 2, 2); })); // one missing
out.WriteLine(number(function () { new Enumerator(app); }));
try { app.Documents.Item(5); } catch (e) { out.WriteLine(e.message); }
// Called, an unknown member still fails with its text (the engine reports a
// getter's exception in a call as "is not a function", without the number).
try { app.Nothing(); } catch (e) { out.WriteLine(/doesn't support this property or method: Nothing/.test(e.message)); }
out.WriteLine(app.OpenDocument === app.opendocument ? "same" : "bound");
// A member's own name behaves the same on its first use as later on.
var fresh = new ActiveXObject("Gyrolux.1");
fresh.GetTime = 1; fresh.GetTime = 2;
out.WriteLine(typeof fresh.GetTime + " " + (fresh.GetTime === app.GetTime));
out.WriteLine(number(function () { fresh.ScriptLaunchedByGY = 1; }) + " " + number(function () { fresh.scriptlaunchedbygy = 1; }));
)");
    EXPECT_EQ(text,
              "-2147024809\n-2147418113\n-2146827850\n-2146827850\n-2147352561\n-2147352562\n-2147352571\n"
              "-2147352571\n-2146827859\n-2147352561\n-2146827850\n"
              "Item: index 5 is not between 1 and 0.\ntrue\nbound\nfunction true\nnone -2146827850\n");
}

TEST(JScriptBindingTest, ScriptsReadAndWriteTextFiles)
{
    AutomationWorld world;
    std::filesystem::current_path(world.folder);
    WriteText(world.folder + "list.txt", "first\r\nsecond\nthird");
    const std::string text = RunJs(world, R"(
var fso2 = new ActiveXObject("Scripting.FileSystemObject");
var f = fso2.OpenTextFile("list.txt", 1);
var lines = [];
while (!f.AtEndOfStream) lines.push(f.ReadLine());
f.Close();
out.WriteLine(lines.join("|"));
var a = fso2.OpenTextFile("log.txt", 8, true); a.Write("one"); a.Close();
a = fso2.opentextfile("log.txt", 8); a.writeline(" two"); a.WriteBlankLines(2); a.close();
out.WriteLine(fso2.OpenTextFile("log.txt").ReadAll().length);
out.WriteLine(fso2.FileExists("log.txt") + " " + fso2.FolderExists(".") + " " + fso2.FileExists("none.txt"));
function number(g) { try { g(); return "none"; } catch (e) { return e.number; } }
out.WriteLine(number(function () { fso2.OpenTextFile("none.txt"); }));
out.WriteLine(number(function () { fso2.CreateTextFile("log.txt", false); }));
out.WriteLine(number(function () { fso2.CreateTextFile("no/such/folder/x.txt"); }));
out.WriteLine(number(function () { var r = fso2.OpenTextFile("list.txt"); r.ReadAll(); r.ReadLine(); }));
out.WriteLine(number(function () { var w = fso2.CreateTextFile("w.txt"); w.ReadLine(); }));
var left = fso2.CreateTextFile("left-open.txt"); left.Write("kept");
)");
    EXPECT_EQ(text, "first|second|third\n10\ntrue true false\n-2146828235\n-2146828230\n-2146828212\n"
                    "-2146828226\n-2146828234\n");
    EXPECT_EQ(ReadText(world.folder + "log.txt"), "one two\n\n\n");
    // A stream the script left open is saved when the run ends.
    EXPECT_EQ(ReadText(world.folder + "left-open.txt"), "kept");
}

TEST(JScriptBindingTest, AFileOpenedForWritingIsEmptyAtOnceAndHoldsItsTextWhenClosed)
{
    AutomationWorld world;
    const std::string f = world.folder;
    WriteText(f + "old.txt", "old contents");
    const std::string text = RunJs(world, R"(
var fso2 = new ActiveXObject("Scripting.FileSystemObject");
var w = fso2.CreateTextFile(")" + f + R"(old.txt", true);
out.WriteLine(fso2.FileExists(")" + f + R"(old.txt") + " " + fso2.OpenTextFile(")" + f + R"(old.txt").AtEndOfStream);
w.Write("new"); w.Close();
fso2.CreateTextFile(")" + f + R"(empty.txt").Close();
var o = fso2.OpenTextFile(")" + f + R"(made.txt", 2, true);
out.WriteLine(fso2.FileExists(")" + f + R"(made.txt"));
o.Close();
)");
    EXPECT_EQ(text, "true true\ntrue\n");
    // Each file as the script left it, with no temporary file beside it.
    const std::pair<const char*, const char*> files[] = {{"old.txt", "new"}, {"empty.txt", ""}, {"made.txt", ""}};
    for (const auto& [name, contents] : files) {
        EXPECT_TRUE(std::filesystem::exists(f + name)) << name;
        EXPECT_EQ(ReadText(f + name), contents) << name;
    }
    for (const auto& e : std::filesystem::directory_iterator(f))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(JScriptBindingTest, EachRunHasItsOwnGlobalsAndItsEngineIsDestroyedAfterwards)
{
    AutomationWorld world;
    const std::size_t retired = RetiredScriptEngineCount();
    // The first run leaves globals of every kind behind; the second sees none
    // of them, nor changes to the built-in objects.
    EXPECT_EQ(RunJs(world, R"(
var left = 1;
this.alsoLeft = 2;
function leftFunction() {}
Array.prototype.leftMember = 3;
ActiveXObject = null;
out.WriteLine(typeof left + " " + typeof alsoLeft + " " + typeof leftFunction + " " + [].leftMember);
)"),
              "number number function 3\n");
    EXPECT_EQ(RunJs(world, R"(
out.WriteLine(typeof left + " " + typeof alsoLeft + " " + typeof leftFunction + " " + [].leftMember + " " +
              typeof ActiveXObject);
)"),
              "undefined undefined undefined undefined function\n");
    // Every engine handed over is destroyed, each once.
    WaitForRetiredScriptEngines();
    EXPECT_EQ(RetiredScriptEngineCount(), retired + 2);
    EXPECT_EQ(DestroyedScriptEngineCount(), RetiredScriptEngineCount());
    WaitForRetiredScriptEngines();
}

TEST(JScriptBindingTest, EndlessRecursionEndsInAnErrorNotACrash)
{
    AutomationWorld world;
    // Caught by the script: a RangeError, also once the function runs as
    // compiled code (it is called far more often than the compile threshold).
    EXPECT_EQ(RunJs(world, R"(
function down(n) { return down(n + 1) + 1; }
for (var i = 0; i < 3; ++i) {
    try { down(0); out.WriteLine("returned"); } catch (e) { out.WriteLine(e instanceof RangeError); }
}
var app = new ActiveXObject("Gyrolux.1");
out.WriteLine(app.Documents.Count);
)"),
              "true\ntrue\ntrue\n0\n");
    // Uncaught: one error box (the engine places the overflow at the entry
    // of the function, not at a line of the script), and the next run goes
    // as usual.
    const std::string script = world.folder + "deep.js";
    WriteText(script, "var depth = 0;\nfunction down() {\n  ++depth; return down() + 1;\n}\ndown();\n");
    {
        MessageRecorder rec;
        RunScriptLaunchedByProgram(script);
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_NE(rec.LastText().find("[CActiveScriptSite::OnScriptError()]"), std::string::npos) << rec.LastText();
    }
    EXPECT_EQ(RunJs(world, "out.WriteLine(typeof depth);"), "undefined\n");
    WaitForRetiredScriptEngines();
}
