// The host's Qt-free rules: the engine a file name asks for, reading and
// decoding script files, the texts of the host's boxes, the Scripts dialog's
// files.
#include "scripting/host/ScriptHostRules.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A scratch folder for one test, removed with its contents by the destructor. The process id in
// the name keeps test processes that run at the same time apart. Two objects in one process would
// share the folder and empty it under each other, so a test holds one at a time.
class ScriptFolder {
public:
    ScriptFolder()
    {
        m_path = fs::temp_directory_path() / ("gy_host_rules_" + std::to_string(::getpid()));
        // An earlier process with the same id may have left files here, and they would upset the
        // count of listed scripts.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScriptFolder() { fs::remove_all(m_path); }
    // Binary mode keeps the bytes exactly as given. The stream is a temporary, closed at the end
    // of its statement, so the file is complete when its path is returned.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const fs::path p = m_path / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

TEST(ScriptHostRulesTest, TheEngineFollowsTheNamesLastCharactersWithTheirCase)
{
    struct Case {
        const char* name;
        const char* language;
    };
    // The last characters decide, not an extension: "myjs" and "vbs" match without a dot. All
    // lower or all upper case is taken, while a mix such as "Vbs" gives the empty string. "s" and
    // "" are shorter than any ending compared.
    const Case cases[] = {
        {"test.vbs", "VBScript"}, {"test.VBS", "VBScript"}, {"test.Vbs", ""},         {"dir/a.vbs", "VBScript"},
        {"x.js", "JScript"},      {"x.JS", "JScript"},      {"x.Js", ""},             {"myjs", "JScript"},
        {"x.pl", "PerlScript"},   {"x.PL", "PerlScript"},   {"x.Pl", ""},             {"x.txt", ""},
        {"", ""},                 {"vbs", "VBScript"},      {"s", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptLanguageForFile(c.name), c.language) << c.name;
}

TEST(ScriptHostRulesTest, ReadingAScriptFile)
{
    ScriptFolder folder;
    std::string bytes;
    EXPECT_EQ(ReadScriptBytes((folder.Path() / "missing.js").string(), bytes), ScriptReadStatus::Missing);
    // (An empty file is told apart from one that can not be read: the
    // report of an unattended run says which.)
    EXPECT_EQ(ReadScriptBytes(folder.Write("empty.js", ""), bytes), ScriptReadStatus::Empty);
    int error = 0;
    // A folder exists, so it is not Missing, but it has no script to read. The reason comes out
    // through the optional third argument, preset to 0 so that EISDIR can only stem from this
    // call.
    EXPECT_EQ(ReadScriptBytes(folder.Path().string(), bytes, &error), ScriptReadStatus::CannotOpen);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(ReadScriptBytes(folder.Write("a.js", "var x = 1;\n"), bytes), ScriptReadStatus::Ok);
    EXPECT_EQ(bytes, "var x = 1;\n");

    EXPECT_EQ(ScriptReadMessage(ScriptReadStatus::Missing, "/x/a.vbs"),
              "[CActiveScriptEngine::ReadScriptFile(\"/x/a.vbs\")] file does not exist");
    EXPECT_EQ(ScriptReadMessage(ScriptReadStatus::CannotOpen, "a.vbs"),
              "[CActiveScriptEngine::ReadScriptFile(\"a.vbs\")] could not open file");
    EXPECT_EQ(ScriptReadMessage(ScriptReadStatus::ReadFailed, "a.vbs"),
              "[CActiveScriptEngine::ReadScriptFile(\"a.vbs\")] read failed");
    // An empty file shares the box text of ReadFailed; the two part only in the status and in
    // ScriptReadReason().
    EXPECT_EQ(ScriptReadMessage(ScriptReadStatus::Empty, "a.vbs"),
              "[CActiveScriptEngine::ReadScriptFile(\"a.vbs\")] read failed");

    // The same in the user's words, for a report that names the file.
    EXPECT_EQ(ScriptReadReason(ScriptReadStatus::Missing, ENOENT), "the script file does not exist");
    EXPECT_EQ(ScriptReadReason(ScriptReadStatus::Empty, 0), "the script file is empty");
    EXPECT_EQ(ScriptReadReason(ScriptReadStatus::CannotOpen, 0), "the script file can not be opened");
    // rfind(..., 0) == 0 tests for a prefix, so the wording after the colon is left open.
    EXPECT_EQ(ScriptReadReason(ScriptReadStatus::ReadFailed, EFBIG).rfind("the script file can not be read: ", 0), 0u);
}

TEST(ScriptHostRulesTest, TextIsUtf8OrElseLatin1)
{
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // Bytes that are not valid UTF-8 are taken one by one as Latin-1. In the cut sequence, E2 82
    // lacks its third byte, so E2 becomes C3 A2 and 82 becomes C2 82.
    const Case cases[] = {
        {"ascii", "a = 1", "a = 1"},
        {"utf-8 kept", "s = \"caf\xC3\xA9\"", "s = \"caf\xC3\xA9\""},
        {"byte-order mark dropped", "\xEF\xBB\xBFx", "x"},
        {"latin-1", "s = \"caf\xE9\"", "s = \"caf\xC3\xA9\""},
        {"overlong form is not utf-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"cut sequence", "a\xE2\x82", "a\xC3\xA2\xC2\x82"},
        {"surrogate is not utf-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"four-byte kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptBytesToUtf8(c.in), c.out) << c.what;
}

TEST(ScriptHostRulesTest, BoxTextsAndSourceLines)
{
    EXPECT_EQ(CreateInstanceFailedStep("PerlScript", static_cast<int>(0x800401F3u)),
              "CreateInstance(\"PerlScript\") failed, hr=0x800401F3");
    // Line and character go in counted from 0 and are shown counted from 1: 4 becomes 5 and 0
    // becomes 1. The context is printed unchanged.
    EXPECT_EQ(ScriptErrorBoxText("x = ;", 0, 4, 0),
              "[CActiveScriptSite::OnScriptError()]\nbstrSourceLine=\"x = ;\", dwSourceContext=0, ulLineNumber=5, "
              "ichCharPosition=1\n\nTry locating the error in script...");
    // Mixed line ends, a blank line and a last line without an end. A number past the last line or
    // below zero gives the same empty text as the blank line.
    const std::string text = "line 1\r\nline 2\n\nline 4";
    EXPECT_EQ(ScriptSourceLine(text, 0), "line 1");
    EXPECT_EQ(ScriptSourceLine(text, 1), "line 2");
    EXPECT_EQ(ScriptSourceLine(text, 2), "");
    EXPECT_EQ(ScriptSourceLine(text, 3), "line 4");
    EXPECT_EQ(ScriptSourceLine(text, 4), "");
    EXPECT_EQ(ScriptSourceLine(text, -1), "");
}

TEST(ScriptHostRulesTest, TheDialogListsScriptsByExtensionWithoutCase)
{
    ScriptFolder folder;
    for (const char* name : {"b.vbs", "A.VBS", "c.Js", "d.pl", "e.txt", "f.vbs.bak", "gjs"})
        folder.Write(name, "x");
    // A folder with a script's name must not be listed. "gjs" is left out too, although
    // ScriptLanguageForFile() would accept such a name.
    fs::create_directories(folder.Path() / "dir.vbs");
    std::vector<std::string> names = ListScriptFiles(folder.Path().string());
    ASSERT_EQ(names.size(), 4u);
    // .vbs files first, then .js, then .pl.
    EXPECT_TRUE((names[0] == "b.vbs" && names[1] == "A.VBS") || (names[0] == "A.VBS" && names[1] == "b.vbs"));
    EXPECT_EQ(names[2], "c.Js");
    EXPECT_EQ(names[3], "d.pl");
    std::sort(names.begin(), names.end(), ScriptListLess);
    EXPECT_EQ(names, (std::vector<std::string>{"A.VBS", "b.vbs", "c.Js", "d.pl"}));
    // Names that differ only in case still need one fixed order, true one way and false the other,
    // or sorting could leave them in either order.
    EXPECT_TRUE(ScriptListLess("B.vbs", "b.vbs"));
    EXPECT_FALSE(ScriptListLess("b.vbs", "B.vbs"));
    EXPECT_TRUE(ListScriptFiles((folder.Path() / "none").string()).empty());
}
