// The VBScript interpreter on a table of small scripts (tests/data/vbs/
// NAME.vbs): each script's MsgBox prompts, one per line, equal
// NAME.out, whose last line may instead name the error that stops it:
// "!syntax LINE COLUMN" (nothing ran) or "!runtime LINE COLUMN NUMBER"
// (0-based). Then the values and errors no fixture shows well.
#include "scripting/languages/VbsInterpreter.h"
#include "scripting/languages/VbsObjects.h"
#include "scripting/languages/VbsParser.h"

#include "common/PythonScript.h"
#include "platform/AddressSanitizer.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// The bytes the interpreter allocates while a test counts them (not under
// AddressSanitizer, whose own operator new stays in place there).
namespace {
std::size_t g_vbsTestAllocated = 0;
bool g_vbsTestCounting = false;
}  // namespace

#if !GY_ADDRESS_SANITIZER
void* operator new(std::size_t size)
{
    if (g_vbsTestCounting)
        g_vbsTestAllocated += size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Not inlined: the compiler would see free() meet memory of operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

std::string VbsTestReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the text; the MsgBox prompts and the stopping error, as a fixture's
// expected file writes them.
std::string VbsTestRun(const std::string& text)
{
    std::string out;
    VbsProgram program;
    VbsSyntaxError syntax;
    if (!VbsCompile(text, program, syntax))
        return "!syntax " + std::to_string(syntax.line) + " " + std::to_string(syntax.column) + "\n";
    VbsHostServices host;
    host.messageBox = [&out](const std::string& prompt, std::int32_t, const std::string&) {
        out += prompt + "\n";
        return 1;
    };
    // The text files; no application object without the program.
    host.createObject = [](const std::string& progId) {
        return VbsCreateObject(progId, [] { return std::shared_ptr<CAutomationObject>(); });
    };
    CVbsInterpreter interpreter(std::move(host));
    CVbsError error;
    if (!interpreter.Run(program, error))
        out += "!runtime " + std::to_string(error.line) + " " + std::to_string(error.column) + " " +
               std::to_string(error.number) + "\n";
    return out;
}

class VbsFixtureTest : public testing::TestWithParam<const char*> {};

TEST_P(VbsFixtureTest, GivesTheExpectedOutput)
{
    const std::string base = std::string(GY_TEST_DATA_DIR) + "/vbs/" + GetParam();
    const std::string text = VbsTestReadFile(base + ".vbs");
    ASSERT_FALSE(text.empty()) << base;
    EXPECT_EQ(VbsTestRun(text), VbsTestReadFile(base + ".out"));
}

INSTANTIATE_TEST_SUITE_P(Constructs, VbsFixtureTest,
                         testing::Values("byref", "select_case", "on_error", "concat_add", "for_step", "loops",
                                         "if_forms", "arrays", "continuation", "nothing", "functions",
                                         "explicit_undeclared", "unterminated_string", "unmatched_if",
                                         "unsupported_class", "runtime_error", "const_values", "typical"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

struct VbsInlineCase {
    const char* name;
    const char* script;
    const char* expected;
};

// A failing case is named by its name.
void PrintTo(const VbsInlineCase& c, std::ostream* os)
{
    *os << c.name;
}

class VbsInlineTest : public testing::TestWithParam<VbsInlineCase> {};

TEST_P(VbsInlineTest, GivesTheExpectedOutput)
{
    EXPECT_EQ(VbsTestRun(GetParam().script), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VbsInlineTest,
    testing::Values(
        // An error inside a procedure is located there; Resume Next of the caller passes over the call.
        VbsInlineCase{"ErrorInProcedure", "Sub Fail()\n  MsgBox \"in\"\n  x = CInt(\"abc\")\nEnd Sub\nFail\n",
                      "in\n!runtime 2 6 13\n"},
        VbsInlineCase{"ResumeNextOverCall",
                      "Sub Fail()\n  x = 1 / 0\n  MsgBox \"never\"\nEnd Sub\nOn Error Resume Next\nFail\n"
                      "MsgBox Err.Number\n",
                      "11\n"},
        // Deep recursion ends in "Out of stack space", not in a crash, however large each level.
        VbsInlineCase{"Recursion", "Function F(n)\n  F = F(n + 1)\nEnd Function\nF 0\n", "!runtime 1 6 28\n"},
        VbsInlineCase{"RecursionInDeepExpression",
                      "Function F(n)\n  F = 1 + (1 + (1 + (1 + (1 + (1 + (1 + (1 + F(n + 1))))))))\nEnd Function\nF 0\n",
                      "!runtime 1 45 28\n"},
        // Arrays nest no deeper than their copies can recurse; sizes are bounded.
        VbsInlineCase{"NestedArrays", "x = 0\nFor i = 1 To 5000\n  x = Array(x)\nNext\n", "!runtime 2 2 28\n"},
        VbsInlineCase{"HugeArray", "ReDim a(100000, 100000)\n", "!runtime 0 0 7\n"},
        VbsInlineCase{"HugeText", "s = \"x\"\ns = String(300000000, s)\n", "!runtime 1 4 7\n"},
        // Integer arithmetic overflows into Long, then Double; CInt refuses.
        VbsInlineCase{"IntegerOverflow",
                      "MsgBox TypeName(32767 + 1) & \" \" & TypeName(2147483647 + 1)\nx = CInt(40000)\n",
                      "Long Double\n!runtime 1 4 6\n"},
        VbsInlineCase{"NullPropagates", "MsgBox IsNull(Null + 1) & \" \" & (Null & \"a\")\n", "True a\n"},
        VbsInlineCase{"ExitFunctionKeepsResult",
                      "Function G()\n  G = 5\n  Exit Function\n  G = 6\nEnd Function\nMsgBox G()\n", "5\n"},
        VbsInlineCase{"ConstantIsReadOnly", "Const A = 1\nA = 2\n", "!syntax 1 0\n"},
        VbsInlineCase{"WrongArgumentCount", "Sub S(a)\nEnd Sub\nS 1, 2\n", "!runtime 2 0 450\n"},
        VbsInlineCase{"UnknownObject", "Set o = CreateObject(\"No.Such\")\n", "!runtime 0 8 429\n"},
        VbsInlineCase{"NothingHasNoMembers", "Dim o\nSet o = Nothing\nMsgBox o.Count\n", "!runtime 2 9 91\n"},
        VbsInlineCase{"EvalIsRefused", "MsgBox 1\nx = Eval(\"1\")\n", "!syntax 1 4\n"},
        VbsInlineCase{"DoubleDeclaration", "Dim a\nDim a\n", "!syntax 1 4\n"},
        VbsInlineCase{"StringFunctionsCountCharacters",
                      "s = \"Gr\xc3\xbc\xc3\x9f" "e\"\nMsgBox Len(s) & \" \" & Mid(s, 3, 2) & \" \" & UCase(s)\n",
                      "5 \xc3\xbc\xc3\x9f GR\xc3\x9c\xc3\x9f" "E\n"}),
    [](const testing::TestParamInfo<VbsInlineCase>& info) { return std::string(info.param.name); });

// Text compare (the last argument 1) ignores case but keeps every byte: a
// byte that is no UTF-8 character (a text from an automation call or from a
// Latin-1 file) is matched, cut and compared as itself.
INSTANTIATE_TEST_SUITE_P(
    TextCompareOnBytesThatAreNoCharacter, VbsInlineTest,
    testing::Values(
        VbsInlineCase{"Split",
                      "a = Split(\"\xff" "xbyBz\", \"B\", -1, 1)\n"
                      "MsgBox UBound(a) & \"|\" & a(0) & \"|\" & a(1) & \"|\" & a(2)\n",
                      "2|\xff" "x|y|z\n"},
        VbsInlineCase{"SplitLimited", "a = Split(\"\xfe\xff" "a\xff" "A\", \"a\", 2, 1)\nMsgBox a(0) & \"|\" & a(1)\n",
                      "\xfe\xff|\xff" "A\n"},
        VbsInlineCase{"Replace", "MsgBox Replace(\"\xff" "aXbx\xfe\", \"x\", \"-\", 1, -1, 1)\n", "\xff" "a-b-\xfe\n"},
        VbsInlineCase{"ReplaceFromStart", "MsgBox Replace(\"\xff\xff" "abAB\", \"ab\", \"+\", 2, -1, 1)\n",
                      "\xff++\n"},
        VbsInlineCase{"InStr", "MsgBox InStr(1, \"\xff\xfe" "ab\", \"B\", 1) & \" \" & InStr(2, \"a\xff" "a\", \"A\", 1)\n",
                      "4 3\n"},
        VbsInlineCase{"InStrRev", "MsgBox InStrRev(\"\xff" "bab\", \"B\", -1, 1)\n", "4\n"},
        // Two different bytes are two different texts, whatever the compare.
        VbsInlineCase{"StrComp", "MsgBox StrComp(\"\xfe\", \"\xff\", 1) & \" \" & StrComp(\"a\xff\", \"A\xff\", 1)\n",
                      "-1 0\n"},
        VbsInlineCase{"Filter",
                      "a = Filter(Array(\"\xfe" "a\", \"\xff" "A\"), \"\xff" "a\", True, 1)\n"
                      "MsgBox UBound(a) & \"|\" & a(0)\n",
                      "0|\xff" "A\n"},
        // Letters beyond ASCII still compare without case.
        VbsInlineCase{"Latin1Letters",
                      "MsgBox InStr(1, \"gr\xc3\x9c" "n\", \"\xc3\xbc" "N\", 1) & \" \" & "
                      "Replace(\"\xc3\xa4\xc3\x84\", \"\xc3\x84\", \"x\", 1, -1, 1)\n",
                      "3 xx\n"}),
    [](const testing::TestParamInfo<VbsInlineCase>& info) { return std::string(info.param.name); });

// An upper bound at the top of Long sizes no array and overflows nothing.
INSTANTIATE_TEST_SUITE_P(
    ReDimAtTheLimits, VbsInlineTest,
    testing::Values(VbsInlineCase{"LongMax", "ReDim a(2147483647)\n", "!runtime 0 0 7\n"},
                    VbsInlineCase{"LongMaxSecond", "ReDim a(1, 2147483647)\n", "!runtime 0 0 7\n"},
                    VbsInlineCase{"LongMaxAfterEmpty",
                                  "ReDim a(-1, 2147483647)\nMsgBox UBound(a, 2)\n", "2147483647\n"},
                    VbsInlineCase{"Preserved", "ReDim a(2)\na(0) = 5\nReDim Preserve a(2147483647)\n",
                                  "!runtime 2 0 7\n"}),
    [](const testing::TestParamInfo<VbsInlineCase>& info) { return std::string(info.param.name); });

TEST(VbsInterpreterTest, MsgBoxAndInputBoxUseTheHostsAnswers)
{
    VbsProgram program;
    VbsSyntaxError syntax;
    ASSERT_TRUE(VbsCompile("a = MsgBox(\"Go on?\", vbYesNo + vbQuestion, \"Ask\")\n"
                           "b = InputBox(\"Name\", \"Who\", \"anon\")\n"
                           "MsgBox a & \"/\" & b\n",
                           program, syntax))
        << syntax.description;
    std::vector<std::string> seen;
    VbsHostServices host;
    host.messageBox = [&](const std::string& prompt, std::int32_t buttons, const std::string& title) {
        seen.push_back(prompt + "|" + std::to_string(buttons) + "|" + title);
        return 7; // vbNo
    };
    host.inputBox = [&](const std::string& prompt, const std::string& title, std::string& value) {
        seen.push_back(prompt + "|" + title + "|" + value);
        value = "Ada";
        return true;
    };
    CVbsInterpreter interpreter(std::move(host));
    CVbsError error;
    ASSERT_TRUE(interpreter.Run(program, error)) << error.description;
    EXPECT_EQ(seen, (std::vector<std::string>{"Go on?|36|Ask", "Name|Who|anon", "7/Ada|0|"}));
}

TEST(VbsInterpreterTest, TheHostsStepStopsEndlessScriptsPastOnError)
{
    for (const char* text : {"On Error Resume Next\nDo\nLoop\n", "While True\nWend\n",
                             "On Error Resume Next\nSub S()\n  S\nEnd Sub\nFor i = 1 To 2 Step 0\n  S\nNext\n",
                             "x = 0\nDo While x < 10\n  x = x + 1\nLoop\nMsgBox x\n"}) {
        VbsProgram program;
        VbsSyntaxError syntax;
        ASSERT_TRUE(VbsCompile(text, program, syntax)) << text << syntax.description;
        int steps = 0;
        bool shown = false;
        VbsHostServices host;
        host.step = [&steps] { return ++steps <= 1000; };
        host.messageBox = [&shown](const std::string&, std::int32_t, const std::string&) {
            shown = true;
            return 1;
        };
        CVbsInterpreter interpreter(std::move(host));
        CVbsError error;
        const bool ended = interpreter.Run(program, error);
        if (shown) {  // the bounded loop ends before the limit
            EXPECT_TRUE(ended) << text;
            EXPECT_LT(steps, 1000) << text;
        } else {
            EXPECT_FALSE(ended) << text;
            EXPECT_EQ(error.description, kVbsStoppedDescription) << text;
            EXPECT_EQ(steps, 1001) << text;
        }
    }
}

TEST(VbsInterpreterTest, TextFilesWriteAndStopBeforeAnOverlongFile)
{
    const std::string path = gytest::TempPath("vbs_text_file.txt").string();
    const std::string text = "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                             "Set f = fso.CreateTextFile(\"" + path + "\")\n"
                             "f.WriteLine \"first\" : f.Write 2.5\n"
                             "f.Close\n"
                             "Set f = fso.OpenTextFile(\"" + path + "\", 1)\n"
                             "MsgBox f.ReadLine & \"|\" & f.ReadAll & \"|\" & f.AtEndOfStream\n"
                             "Set f = fso.OpenTextFile(\"" + path + "\", 8)\n"
                             "f.WriteBlankLines 300000000\n";
    EXPECT_EQ(VbsTestRun(text), "first|2.5|True\n!runtime 7 2 7\n");
    // The file keeps what it had: the stream that failed is written as it was.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "first\n2.5");
    std::remove(path.c_str());
}

TEST(VbsInterpreterTest, ConstructsOutsideTheSubsetAreNamedWhereTheyStand)
{
    const struct {
        const char* text;
        const char* named;
        int line;
        int column;
    } cases[] = {
        {"x = 1\nWith x\nEnd With\n", "With", 1, 0},
        {"Class C\nEnd Class\n", "Class", 0, 0},
        {"Set o = New Thing\n", "New", 0, 8},
        {"x = 1\n  GoTo there\n", "GoTo", 1, 2},
        {"Property Get P\nEnd Property\n", "Property", 0, 0},
        {"x = Eval(\"1 + 1\")\n", "Eval", 0, 4},
        {"On Error GoTo handler\n", "GoTo", 0, 14},
    };
    for (const auto& c : cases) {
        VbsProgram program;
        VbsSyntaxError error;
        ASSERT_FALSE(VbsCompile(c.text, program, error)) << c.text;
        EXPECT_NE(error.description.find(c.named), std::string::npos) << c.text << ": " << error.description;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text;
    }
}

} // namespace

// s = s & a & b ... appends to the variable's own text: the result is what
// the plain evaluation gives, left to right, with the value the variable had
// before the pieces ran, and a piece that fails leaves the variable as it was.
INSTANTIATE_TEST_SUITE_P(
    AppendingToAText, VbsInlineTest,
    testing::Values(
        VbsInlineCase{"Pieces", "s = \"\"\nFor i = 1 To 5\n  s = s & i & \",\"\nNext\nMsgBox s\n", "1,2,3,4,5,\n"},
        VbsInlineCase{"PiecesOfEveryKind",
                      "s = \"x\"\ns = s & True & 2.5 & Null & CSng(0.1) & CByte(7) & Empty & DateSerial(2024, 2, 29)\n"
                      "MsgBox s\n",
                      "xTrue2.50.172024-02-29\n"},
        VbsInlineCase{"ManyPieces",
                      "s = \"\"\nFor i = 1 To 40000\n  s = s & i & \",\"\nNext\n"
                      "MsgBox Len(s) & \" \" & Left(s, 6) & \" \" & Mid(s, 100000, 8) & \" \" & Right(s, 6)\n",
                      "228894 1,2,3, 18,18519 40000,\n"},
        // The variable's value before the call, as in any other expression.
        VbsInlineCase{"ProcedureChangesTheText",
                      "Function F()\n  s = \"changed\"\n  F = \"b\"\nEnd Function\ns = \"a\"\ns = s & F()\nMsgBox s\n"
                      "s = \"a\"\ns = s & \"-\" & F() & \"!\"\nMsgBox s\n",
                      "ab\na-b!\n"},
        VbsInlineCase{"CopiesStayApart", "s = \"a\"\nt = s\ns = s & \"b\" & \"c\"\nt = t & \"z\"\nMsgBox s & \" \" & t\n",
                      "abc az\n"},
        VbsInlineCase{"ItselfAsAPiece", "s = \"ab\"\ns = s & s & s\nMsgBox s\n", "ababab\n"},
        VbsInlineCase{"FailingPieceKeepsTheText",
                      "On Error Resume Next\ns = \"a\"\ns = s & \"b\" & CInt(\"x\") & \"c\"\nMsgBox s & \" \" & Err.Number\n"
                      "Err.Clear\ns = s & \"b\" & Array(1)\nMsgBox s & \" \" & Err.Number\n",
                      "a 13\na 13\n"},
        VbsInlineCase{"FailingPieceIsLocated", "s = \"a\"\ns = s & \"b\" & Array(1)\n", "!runtime 1 12 13\n"},
        VbsInlineCase{"NotYetAText", "n = 5\nn = n & 1 & 2\nDim e\ne = e & \"x\" & 1\nMsgBox n & \" \" & TypeName(n) & \" \" & e\n",
                      "512 String x1\n"},
        VbsInlineCase{"ByReference",
                      "Sub Add(t)\n  t = t & \"+\" & \"!\"\nEnd Sub\ns = \"a\"\nAdd s\nDim a(1)\na(0) = \"b\"\nAdd a(0)\n"
                      "MsgBox s & \" \" & a(0)\n",
                      "a+! b+!\n"}),
    [](const testing::TestParamInfo<VbsInlineCase>& info) { return std::string(info.param.name); });

// The in-place append against the ways one text is reached from several
// places: a text is a value, so a copy held by another variable, an array
// element, a loop variable or a function's result keeps its own text, while
// a parameter passed by reference is the caller's variable (two parameters
// may be the same one). The pieces are evaluated before anything is
// appended. Hand-computed as the plain evaluation gives them.
INSTANTIATE_TEST_SUITE_P(
    AppendingWithAliases, VbsInlineTest,
    testing::Values(
        VbsInlineCase{"TwoReferencesToOneVariable",
                      "Sub Twice(t, u)\n  t = t & u & u\nEnd Sub\ns = \"ab\"\nTwice s, s\nMsgBox s\n", "ababab\n"},
        VbsInlineCase{"ReferenceToTheGlobalItAppends",
                      "Sub AddG(t)\n  t = t & g & \"!\"\nEnd Sub\ng = \"x\"\nAddG g\nMsgBox g\n", "xx!\n"},
        VbsInlineCase{"CopyInAnArrayStaysApart",
                      "Dim a(1)\ns = \"a\"\na(0) = s\ns = s & \"b\"\nx = a(0)\nx = x & \"!\"\n"
                      "MsgBox a(0) & \" \" & s & \" \" & x\n",
                      "a ab a!\n"},
        VbsInlineCase{"LoopVariableIsACopy",
                      "a = Array(\"p\", \"q\")\ns = \"\"\nFor Each x In a\n  x = x & \"!\"\n  s = s & x & \",\"\nNext\n"
                      "MsgBox a(0) & a(1) & \" \" & s\n",
                      "pq p!,q!,\n"},
        VbsInlineCase{"ElementsByReferenceInALoop",
                      "Sub Bang(t)\n  t = t & \"!\"\nEnd Sub\na = Array(\"p\", \"q\")\nFor i = 0 To 1\n  Bang a(i)\nNext\n"
                      "b = a\nBang b(0)\nMsgBox Join(a, \",\") & \" \" & Join(b, \",\")\n",
                      "p!,q! p!!,q!\n"},
        VbsInlineCase{"FunctionResult",
                      "Function Build(n)\n  Build = \"\"\n  For i = 1 To n\n    Build = Build & i\n  Next\nEnd Function\n"
                      "r = Build(3)\nq = r\nr = r & \"x\"\nMsgBox Build(2) & \" \" & q & \" \" & r\n",
                      "12 123 123x\n"},
        VbsInlineCase{"ArgumentChangedByTheFunctionItIsPassedTo",
                      "Function F(t)\n  t = t & \"-\"\n  F = \"f\"\nEnd Function\ns = \"a\"\ns = s & F(s)\nMsgBox s\n",
                      "af\n"},
        VbsInlineCase{"DoublingInALoop", "s = \"a\"\nFor i = 1 To 3\n  s = s & s\nNext\nMsgBox s\n", "aaaaaaaa\n"},
        VbsInlineCase{"FailingPiecesInALoop",
                      "On Error Resume Next\na = Array(\"1\", \"x\", \"3\")\ns = \"\"\nFor Each v In a\n"
                      "  s = s & \"<\" & CInt(v) & \">\"\nNext\nMsgBox s & \" \" & Err.Number\n",
                      "<1><3> 13\n"}),
    [](const testing::TestParamInfo<VbsInlineCase>& info) { return std::string(info.param.name); });

// Texts grown by +, in array elements, by pieces that run procedures, and
// arrays grown by ReDim Preserve: the results the language gives (hand-
// computed), whatever a piece or a procedure it calls does to the variable,
// the element, the index or the array meanwhile; a failing piece or target
// leaves the variable as it was, and the error stands where it stood.
INSTANTIATE_TEST_SUITE_P(
    GrowingTextsAndArrays, VbsInlineTest,
    testing::Values(
        VbsInlineCase{"PlusJoinsTexts",
                      "s = \"a\"\ns = s + \"b\" + \"c\"\nt = \"1\"\nt = t + \"2\"\nu = \"x\"\nu = u + Empty + \"y\"\n"
                      "MsgBox s & \" \" & t & \" \" & TypeName(t) & \" \" & u\n",
                      "abc 12 String xy\n"},
        VbsInlineCase{"PlusAddsANumericTextToANumber",
                      "s = \"5\"\ns = s + 1\nt = \"2.5\"\nt = t + \"1\" + 3\n"
                      "MsgBox s & \" \" & TypeName(s) & \" \" & t & \" \" & TypeName(t)\n",
                      "6 Double 5.51 Double\n"},
        VbsInlineCase{"PlusBindsBeforeAmpersand", "s = \"a\"\ns = s + \"b\" & 1 + 2\nMsgBox s\n", "ab3\n"},
        VbsInlineCase{"PlusWithNullIsNull",
                      "s = \"a\"\ns = s + Null + \"b\"\nt = \"a\"\nt = t & Null & \"b\"\nMsgBox IsNull(s) & \" \" & t\n",
                      "True ab\n"},
        VbsInlineCase{"PlusOnATextThatIsNoNumberFails",
                      "On Error Resume Next\ns = \"a\"\ns = s + \"b\" + 1 + \"c\"\nMsgBox s & \" \" & Err.Number\n",
                      "a 13\n"},
        VbsInlineCase{"PlusFailureIsLocated", "s = \"a\"\ns = s + \"b\" + 1\n", "!runtime 1 12 13\n"},
        VbsInlineCase{"ObjectPieces",
                      "On Error Resume Next\ns = \"n\"\ns = s & Err & \".\"\nt = \"5\"\nt = t + Err\n"
                      "MsgBox s & \" \" & t & \" \" & TypeName(t) & \" \" & Err.Number\n",
                      "n0. 5 Double 0\n"},
        VbsInlineCase{"NotYetATextWithPlus",
                      "Dim e\ne = e + \"x\"\nn = 5\nn = n & 1 + 1\nMsgBox e & \" \" & TypeName(e) & \" \" & n & \" \" & "
                      "TypeName(n)\n",
                      "x String 52 String\n"},
        VbsInlineCase{"ProcedureChangesTheTextJoinedByPlus",
                      "Function F()\n  s = \"changed\"\n  F = \"b\"\nEnd Function\ns = \"a\"\ns = s + F()\nMsgBox s\n",
                      "ab\n"},
        VbsInlineCase{"ProcedureAppendsToTheTextItIsJoinedTo",
                      "Function F()\n  s = s & \"q\"\n  F = \"b\"\nEnd Function\ns = \"a\"\ns = s & F() & \"!\"\nMsgBox s\n",
                      "ab!\n"},
        VbsInlineCase{"ProcedureChangesTheElement",
                      "Dim a(1)\nFunction F()\n  a(0) = \"changed\"\n  F = \"b\"\nEnd Function\na(0) = \"a\"\n"
                      "a(0) = a(0) & F()\nMsgBox a(0)\n",
                      "ab\n"},
        VbsInlineCase{"ProcedureGrowsTheArray",
                      "ReDim a(0)\nFunction F()\n  ReDim Preserve a(3)\n  a(3) = \"z\"\n  F = \"b\"\nEnd Function\n"
                      "a(0) = \"a\"\na(0) = a(0) & F()\nMsgBox a(0) & UBound(a) & a(3)\n",
                      "ab3z\n"},
        VbsInlineCase{"ProcedureReplacesTheArray",
                      "ReDim a(0)\nFunction F()\n  ReDim a(0)\n  a(0) = \"new\"\n  F = \"b\"\nEnd Function\n"
                      "a(0) = \"a\"\na(0) = a(0) & F()\nMsgBox a(0)\n",
                      "ab\n"},
        // The value is read at the old index and stored at the new one.
        VbsInlineCase{"ProcedureChangesTheIndex",
                      "Dim a(2)\na(0) = \"p\"\na(1) = \"q\"\ni = 0\nFunction G()\n  i = 1\n  G = \"!\"\nEnd Function\n"
                      "a(i) = a(i) & G()\nMsgBox a(0) & \" \" & a(1)\n",
                      "p p!\n"},
        VbsInlineCase{"AnotherElement",
                      "Dim a(2)\na(0) = \"p\"\na(1) = a(0)\na(1) = a(0) & \"x\"\na(2) = a(1) + \"y\"\n"
                      "MsgBox a(0) & \" \" & a(1) & \" \" & a(2)\n",
                      "p px pxy\n"},
        VbsInlineCase{"FailingElementKeepsItsText",
                      "On Error Resume Next\nDim a(1)\na(0) = \"a\"\na(0) = a(0) & \"b\" & CInt(\"x\")\n"
                      "MsgBox a(0) & \" \" & Err.Number\nErr.Clear\na(5) = a(0) & \"b\"\nMsgBox a(0) & \" \" & Err.Number\n",
                      "a 13\na 9\n"},
        VbsInlineCase{"FailingTargetIsLocated", "Dim a(1)\na(0) = \"a\"\na(5) = a(0) & \"b\"\n", "!runtime 2 0 9\n"},
        VbsInlineCase{"ArraysAreCopies",
                      "a = Array(\"p\", \"q\")\nb = a\nb(0) = b(0) & \"x\"\nReDim Preserve b(2)\nb(2) = \"r\"\nc = b\n"
                      "ReDim Preserve c(0)\nc(0) = c(0) + \"y\"\n"
                      "MsgBox Join(a, \",\") & \" \" & Join(b, \",\") & \" \" & Join(c, \",\")\n",
                      "p,q px,q,r pxy\n"},
        VbsInlineCase{"ShrinkThenGrowGivesEmptyItems",
                      "ReDim a(3)\nFor i = 0 To 3\n  a(i) = i * 10\nNext\nReDim Preserve a(1)\nReDim Preserve a(3)\n"
                      "MsgBox a(0) & \",\" & a(1) & \",\" & IsEmpty(a(2)) & \",\" & IsEmpty(a(3)) & \",\" & UBound(a)\n",
                      "0,10,True,True,3\n"},
        VbsInlineCase{"PreserveKeepsTheLastDimension",
                      "ReDim a(1, 0)\na(0, 0) = \"a\"\na(1, 0) = \"b\"\nFor k = 1 To 3\n  ReDim Preserve a(1, k)\n"
                      "  a(0, k) = k\n  a(1, k) = -k\nNext\nMsgBox a(0, 0) & a(1, 0) & a(0, 3) & a(1, 3) & UBound(a, 2)\n"
                      "On Error Resume Next\nReDim Preserve a(2, 3)\nMsgBox Err.Number & \" \" & UBound(a, 1)\n",
                      "ab3-33\n9 1\n"},
        VbsInlineCase{"PreservingALockedArrayFails",
                      "Sub Grow(x)\n  ReDim Preserve a(5)\nEnd Sub\nReDim a(1)\nOn Error Resume Next\nGrow a(0)\n"
                      "MsgBox Err.Number & \" \" & UBound(a)\n",
                      "10 1\n"},
        VbsInlineCase{"ArrayGrownInAFunctionIsItsResult",
                      "Function Squares(n)\n  ReDim r(0)\n  For i = 1 To n\n    ReDim Preserve r(i)\n    r(i) = i * i\n"
                      "  Next\n  Squares = r\nEnd Function\nq = Squares(4)\nw = q\nReDim Preserve w(1)\n"
                      "MsgBox Join(q, \",\") & \" \" & Join(w, \",\")\n",
                      ",1,4,9,16 ,1\n"},
        VbsInlineCase{"ByReferenceWithPlus",
                      "Sub Add(t)\n  t = t + \"x\"\nEnd Sub\ns = \"a\"\nAdd s\nDim a(0)\na(0) = \"b\"\nAdd a(0)\nu = s\nAdd u\n"
                      "MsgBox s & \" \" & a(0) & \" \" & u\n",
                      "ax bx axx\n"},
        // Two arguments by reference to one variable see each other's appends.
        VbsInlineCase{"ByReferenceTwiceToOneVariable",
                      "Sub Add(t, u)\n  t = t & \"x\"\n  u = u + \"y\"\n  MsgBox t & \" \" & u\nEnd Sub\ns = \"a\"\nAdd s, s\n"
                      "MsgBox s\n",
                      "axy axy\naxy\n"},
        VbsInlineCase{"ForEachVisitsTheValueBeforeTheAppend",
                      "a = Array(\"p\", \"q\")\nFor Each x In a\n  a(0) = a(0) & \"z\"\n  MsgBox x & \" \" & a(0)\nNext\n",
                      "p pz\nq pzz\n"},
        VbsInlineCase{"CopiesOfAGrowingTextStayApart",
                      "Function Id(v)\n  Id = v\nEnd Function\ns = \"a\"\nt = CStr(s)\ns = s + \"b\"\nu = s\ns = s & \"c\"\n"
                      "w = Id(s)\ns = s & \"d\"\nMsgBox s & \" \" & t & \" \" & u & \" \" & w\n",
                      "abcd a ab abc\n"},
        // Characters of two bytes, more than 64 of them, counted again after an append.
        VbsInlineCase{"LengthAndPiecesOfAGrowingText",
                      "s = \"\"\nFor i = 1 To 100\n  s = s & \"\xc3\xbc\" & (i Mod 10)\nNext\n"
                      "MsgBox Len(s) & \" \" & Mid(s, 1, 3) & \" \" & Mid(s, 129, 4) & \" \" & Right(s, 3) & \" \" & "
                      "Left(s, 2)\n"
                      "s = s & \"end\"\nMsgBox Len(s) & \" \" & Mid(s, 199, 5) & \" \" & Mid(s, 203) & \"|\" & "
                      "Mid(s, 300) & \"|\" & InStr(150, s, \"\xc3\xbc" "5\") & \" \" & InStr(s, \"end\") & \" \" & "
                      "InStr(150, s, \"\xc3\x9c" "5\", 1)\n",
                      "200 \xc3\xbc" "1\xc3\xbc \xc3\xbc" "5\xc3\xbc" "6 9\xc3\xbc" "0 \xc3\xbc" "1\n"
                      "203 \xc3\xbc" "0end d||169 201 169\n"}),
    [](const testing::TestParamInfo<VbsInlineCase>& info) { return std::string(info.param.name); });

// A text or an array grown piece by piece, in each common way, costs memory
// in proportion to what is built: four times the pieces allocate about four
// times the bytes. A copy of the whole text per operator, argument or
// assignment, or of the whole array per ReDim Preserve, made it about
// sixteen times (and the loops quadratic in time).
TEST(VbsInterpreterTest, GrowingATextOrAnArrayAllocatesInProportionToIt)
{
#if GY_ADDRESS_SANITIZER
    GTEST_SKIP() << "the allocations are counted by the test's own operator new";
#endif
    const struct {
        const char* name;
        const char* script;  // @: the number of pieces
    } ways[] = {
        {"ampersand", "s = \"\"\nFor i = 1 To @\n  s = s & i & \",\"\nNext\n"},
        {"plus", "s = \"\"\nFor i = 1 To @\n  s = s + CStr(i) + \",\"\nNext\n"},
        {"element", "Dim a(0)\na(0) = \"\"\nFor i = 1 To @\n  a(0) = a(0) & i & \",\"\nNext\n"},
        {"function", "Function P(k)\n  P = k & \",\"\nEnd Function\ns = \"\"\nFor i = 1 To @\n  s = s & P(i)\nNext\n"},
        {"length", "s = \"\"\nFor i = 1 To @\n  s = s & i & \",\"\n  m = Len(s)\nNext\n"},
        {"mid", "s = String(@, \"\xc3\xbc\")\nFor k = 1 To Len(s)\n  c = Mid(s, k, 1)\nNext\n"},
        {"instr", "s = String(@, \",\")\nk = InStr(s, \",\")\nDo While k > 0\n  k = InStr(k + 1, s, \",\")\nLoop\n"},
        {"redim", "ReDim a(0)\nFor i = 1 To @\n  ReDim Preserve a(i)\n  a(i) = i\nNext\n"},
        {"result", "Function B(n)\n  For i = 1 To n\n    B = B & i & \",\"\n  Next\nEnd Function\ns = B(@)\n"},
        {"byref", "Sub Add(t, k)\n  t = t + CStr(k) + \",\"\nEnd Sub\ns = \"\"\nFor i = 1 To @\n  Add s, i\nNext\n"},
    };
    const auto allocated = [](std::string script, int pieces) {
        script.replace(script.find('@'), 1, std::to_string(pieces));
        VbsProgram program;
        VbsSyntaxError syntax;
        if (!VbsCompile(script, program, syntax))
            return std::size_t{0};
        CVbsInterpreter interpreter{VbsHostServices{}};
        CVbsError error;
        g_vbsTestAllocated = 0;
        g_vbsTestCounting = true;
        const bool ran = interpreter.Run(program, error);
        g_vbsTestCounting = false;
        return ran ? g_vbsTestAllocated : std::size_t{0};
    };
    for (const auto& way : ways) {
        const std::size_t few = allocated(way.script, 2000), many = allocated(way.script, 8000);
        ASSERT_GT(few, 0u) << way.name;
        EXPECT_LT(many, 6 * few) << way.name << ": " << few << " bytes for 2,000 pieces, " << many << " for 8,000";
    }
}
