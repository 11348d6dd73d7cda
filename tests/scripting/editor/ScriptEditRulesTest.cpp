// The rules of the script edit control: colour entries of the classes, line
// classes with the block-comment state carried from line to line (against a
// scan of the whole text, also after random edits), the caret column, the
// undo merge rules, the line-start edits of indent and comment, the editable
// range and the page margins.
#include "scripting/editor/ScriptEditRules.h"

#include "scripting/languages/JScriptFormater.h"
#include "scripting/languages/VBScriptFormater.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

std::u16string RulesTestText(const char* utf8)
{
    return FormaterUtf16(utf8);
}

// The file is read in binary so that its line ends reach the classifiers exactly as stored. A file
// that cannot be opened raises no failure here; it just reads as an empty string.
std::u16string RulesTestFixture(const char* name)
{
    std::ifstream in(std::string(GY_TEST_DATA_DIR) + "/lexing/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return FormaterUtf16(s.str());
}

// Compares everything but the line ends (which have no colour).
void RulesTestExpectSame(const std::u16string& text, const std::vector<std::uint16_t>& a,
                       const std::vector<std::uint16_t>& b, const std::string& what)
{
    // The loop indexes both vectors by text position, so they must have equal sizes first. A
    // failed ASSERT leaves only this helper, and the calling test goes on with its next text or
    // step.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            continue;
        ASSERT_EQ(a[i], b[i]) << what << ": character " << i << " of\n" << FormaterUtf8(text);
    }
}

} // namespace

TEST(ScriptEditRules, ColourEntriesOfClasses)
{
    // Apart from single bits, the cases fix which bit wins when several are set: 0x0003 holds
    // 0x0001 and 0x0002 and gives entry 1, while 0x0028 holds 0x0020 and 0x0008 and gives 5, not
    // 3. Bits without an entry, such as 0x0004, fall back to 0.
    const std::pair<std::uint16_t, int> cases[] = {
        {0, 0},      {0x0001, 1}, {0x0002, 2}, {0x0020, 3}, {0x0010, 4}, {0x0008, 5},  {0x0100, 6},
        {0x0200, 7}, {0x0400, 8}, {0x0800, 9}, {0x1000, 10}, {0x0003, 1}, {0x0028, 5}, {0x0004, 0},
        {0x4000, 0},
    };
    for (const auto& [cls, index] : cases)
        EXPECT_EQ(ScriptColourIndex(cls), index) << cls;
    const ScriptColourTable t = DefaultScriptColours();
    EXPECT_EQ(t[1].rgb, 0x0000FFu);
    EXPECT_EQ(t[2].rgb, 0x008000u);
    EXPECT_EQ(t[5].bold, 1);
    for (const ScriptColourEntry& e : t)
        EXPECT_EQ(e.italic, 0);
    EXPECT_STREQ(ScriptColourName(0), "Default");
    EXPECT_STREQ(ScriptColourName(10), "User Defined 2");
    // An index past the last entry must give an empty string and not null, since EXPECT_STREQ
    // treats the two as different.
    EXPECT_STREQ(ScriptColourName(11), "");
    EXPECT_TRUE(IsScriptCaseClass(kFormatKeyword));
    EXPECT_TRUE(IsScriptCaseClass(kFormatConstant));
    EXPECT_FALSE(IsScriptCaseClass(kFormatComment));
    EXPECT_FALSE(IsScriptCaseClass(kFormatString));
}

TEST(ScriptEditRules, LinesCarryTheBlockCommentState)
{
    CHHJScriptFormater js;
    const char* texts[] = {
        "a = 1; /* open\nstill */ b = 2;\nc",
        "/*/\nx */ y",
        "x = \"/* not a comment\";\ny /* a\n\n*/ z // tail */",
        "/* a *//* b\nc */ d",
        "/* never closed\nvar x = 1;\n// line",
        "s = '*/' /*\n*/",
    };
    for (const char* t : texts) {
        const std::u16string text = RulesTestText(t);
        // The scan of the whole text serves as the reference; the classes built line by line have
        // to match it.
        RulesTestExpectSame(text, ClassifyScriptTextByLines(js, text), ClassifyScriptText(js, text), t);
    }
    CHHVBScriptFormater vbs;
    const std::u16string vb = RulesTestFixture("sample.vbs");
    RulesTestExpectSame(vb, ClassifyScriptTextByLines(vbs, vb), ClassifyScriptText(vbs, vb), "sample.vbs");
}

TEST(ScriptEditRules, LineClassesEqualTheWholeScanAfterRandomEdits)
{
    CHHJScriptFormater js;
    CHHVBScriptFormater vbs;
    // The fragments open, close or split comments, strings, numbers and keywords of both
    // languages. A lone star or slash can complete or break a marker together with the characters
    // beside it.
    const std::u16string pieces[] = {u"/*", u"*/", u"\n", u"\"", u"//", u"'", u" ", u"dim", u"REM ", u"x",
                                     u"0x1F", u"&H", u"\\", u"*", u"/", u"while"};
    // The fixed seed makes a failing step repeatable with the same standard library; the
    // distribution's results may differ between libraries. The generator runs on from the first
    // language into the second, so changing the step count also changes the edits of the second.
    std::mt19937 random(74);
    for (auto [f, name] : {std::pair<CHHFormater*, const char*>{&js, "sample.js"}, {&vbs, "sample.vbs"}}) {
        std::u16string text = RulesTestFixture(name);
        ASSERT_FALSE(text.empty());
        for (int step = 0; step < 300; ++step) {
            // The upper bound includes the text's size, so pieces can also land at the very end,
            // and an emptied text still gives a valid range.
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
            if (random() % 3 == 0 && at < text.size()) {
                // Removes one to four characters, cut off at the end of the text: at position 9 of
                // 10, a draw of four erases one.
                text.erase(at, std::min<std::size_t>(random() % 4 + 1, text.size() - at));
            } else {
                text.insert(at, pieces[random() % std::size(pieces)]);
            }
            // Edits pile up from step to step, so a reported step can only be reproduced by
            // running the ones before it.
            RulesTestExpectSame(text, ClassifyScriptTextByLines(*f, text), ClassifyScriptText(*f, text),
                              std::string(name) + " step " + std::to_string(step));
        }
    }
}

TEST(ScriptEditRules, VeryLongLinesAndOpenCommentsStayLinear)
{
    CHHJScriptFormater js;
    std::u16string line(200000, u'a');
    line += u"/*";
    // Every star could begin a closer and none does, so a scan that looked ahead to the end from
    // each one would take quadratic time. No time is checked; such a scan would show only as a
    // very slow test.
    line += std::u16string(200000, u'*');
    std::vector<std::uint16_t> classes(line.size());
    ScriptLineClassifier classifier;
    // The bool passed in says whether the line starts inside a block comment, and the result says
    // whether it ends inside one. The output needs room for one class per character.
    EXPECT_TRUE(classifier.Classify(js, line.data(), static_cast<int>(line.size()), false, classes.data()));
    EXPECT_EQ(classes.back(), kFormatComment);
    EXPECT_EQ(classes.front(), 0);  // a word of 512 or more letters stays plain
    EXPECT_TRUE(classifier.Classify(js, line.data(), static_cast<int>(line.size()), true, classes.data()));
}

TEST(ScriptEditRules, CaretColumnCountsATabAsTheTabSize)
{
    // Columns count from 1, so a tab of size 4 before the caret gives 1 + 4 = 5.
    EXPECT_EQ(ScriptCaretColumn(u"\tx", 1, 4), 5);
    EXPECT_EQ(ScriptCaretColumn(u"ab\tx", 3, 4), 7);  // a tab counts its size, not to the next stop
    EXPECT_EQ(ScriptCaretColumn(u"abc", 0, 4), 1);
    // The count stops at 2048, so the result is 2049 instead of 3001.
    EXPECT_EQ(ScriptCaretColumn(std::u16string(3000, u'a'), 3000, 4), 2049);
}

TEST(ScriptEditRules, UndoMergeRules)
{
    struct Case {
        ScriptUndoStep last;
        int kind, start, end;
        bool continues;
    };
    // Positions are those before each edit. Typing continues when both ranges are empty and the
    // new start is one further on. Deletions continue when each takes one character and the new
    // range starts at the old start or ends there. A replace step does not continue even an
    // identical one.
    const Case cases[] = {
        {{kScriptEditTyping, 5, 5}, kScriptEditTyping, 6, 6, true},
        {{kScriptEditTyping, 5, 5}, kScriptEditTyping, 7, 7, false},   // caret moved
        {{kScriptEditTyping, 5, 6}, kScriptEditTyping, 6, 6, false},   // last replaced a selection
        {{kScriptEditTyping, 5, 5}, kScriptEditTyping, 6, 8, false},   // typing over a selection
        {{kScriptEditNone, 5, 5}, kScriptEditTyping, 6, 6, false},     // after Space, Tab or Enter
        {{kScriptEditDelete, 5, 6}, kScriptEditDelete, 5, 6, true},    // Delete held
        {{kScriptEditDelete, 5, 6}, kScriptEditDelete, 4, 5, true},    // Backspace held
        {{kScriptEditDelete, 5, 6}, kScriptEditDelete, 3, 4, false},
        {{kScriptEditDelete, 5, 7}, kScriptEditDelete, 5, 6, false},
        {{kScriptEditTyping, 5, 5}, kScriptEditDelete, 5, 6, false},
        {{kScriptEditReplace, 5, 5}, kScriptEditReplace, 5, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContinuesScriptUndoStep(c.last, c.kind, c.start, c.end), c.continues)
            << c.last.kind << " " << c.last.start << " " << c.last.end << " -> " << c.kind << " " << c.start;
}

TEST(ScriptEditRules, LineStartEdits)
{
    using Op = ScriptLineStartOp;
    using R = std::optional<std::pair<int, int>>;
    struct Case {
        Op op;
        const char16_t* line;
        const char16_t* prefix;
        // For Indent and Comment this is an empty range marking where the prefix goes in; for
        // Uncomment and Outdent it covers the characters to remove. No value means the line stays
        // as it is.
        R range;
    };
    const Case cases[] = {
        {Op::Indent, u"x", u"'", R({0, 0})},
        {Op::Indent, u"", u"'", R({0, 0})},
        {Op::Comment, u"    x = 1", u"'", R({0, 0})},  // column 0, before the indentation
        {Op::Comment, u"    ' done", u"'", R()},      // already commented after the indentation
        {Op::Comment, u"x", u"", R()},
        {Op::Uncomment, u"  \t' x ' y", u"'", R({3, 4})},  // the first marker only
        {Op::Uncomment, u"x ' y", u"'", R()},
        {Op::Uncomment, u"// x", u"//", R({0, 2})},
        {Op::Outdent, u"\t\tx", u"", R({0, 1})},
        {Op::Outdent, u"  \tx", u"", R({0, 3})},   // two spaces and a tab, tab size 4
        {Op::Outdent, u"      x", u"", R({0, 4})}, // six spaces lose four
        {Op::Outdent, u"    \tx", u"", R({0, 4})}, // four spaces: the tab stays
        {Op::Outdent, u"x", u"", R()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptLineStartRange(c.op, c.line, c.prefix, 4), c.range) << FormaterUtf8(c.line);
}

TEST(ScriptEditRules, EditableRange)
{
    // The first two arguments are the lengths of the protected head and tail. With neither, the
    // start is -1, which stands for no protection; with 10 and 5 in 100 characters, the editable
    // part runs from 10 to 100 - 5 = 95.
    EXPECT_EQ(ScriptEditableRange(-1, -1, 100), std::make_pair(-1, 0));
    EXPECT_EQ(ScriptEditableRange(0, 0, 100), std::make_pair(-1, 0));
    EXPECT_EQ(ScriptEditableRange(10, 5, 100), std::make_pair(10, 95));

    ScriptProtectedEditQuery q;
    q.editableStart = 10;
    q.editableEnd = 95;
    // Only the action, the range and the line start are set per call; the editable range stays in
    // q, so changing editableStart below affects the calls after it.
    const auto refused = [&](ScriptEditAction action, int a, int b, int lineStart = 0) {
        q.action = action;
        q.a = a;
        q.b = b;
        q.lineStart = lineStart;
        return IsProtectedScriptEdit(q);
    };
    EXPECT_TRUE(refused(ScriptEditAction::Typing, 5, 5));    // inside the head
    EXPECT_FALSE(refused(ScriptEditAction::Typing, 10, 10));
    EXPECT_FALSE(refused(ScriptEditAction::Typing, 50, 60));
    EXPECT_TRUE(refused(ScriptEditAction::Typing, 50, 95));  // would take the editable text's last line break
    EXPECT_TRUE(refused(ScriptEditAction::Typing, 96, 96));  // inside the tail
    EXPECT_FALSE(refused(ScriptEditAction::Enter, 95, 95));
    EXPECT_FALSE(refused(ScriptEditAction::Enter, 9, 9));
    EXPECT_FALSE(refused(ScriptEditAction::DeleteKey, 94, 95, 94));  // an empty last line
    q.editableStart = -1;
    EXPECT_FALSE(refused(ScriptEditAction::Typing, 0, 0));

    EXPECT_EQ(ClampScriptSelection(10, 95, 3, 40), std::make_pair(10, 40));
    // The end is held at 94, one before the editable end, which keeps the last line break out of
    // the selection.
    EXPECT_EQ(ClampScriptSelection(10, 95, 50, 99), std::make_pair(50, 94));
    EXPECT_EQ(ClampScriptSelection(10, 95, 2, 5), std::make_pair(2, 5));  // wholly outside
    EXPECT_EQ(ClampScriptSelection(10, 95, 5, 5), std::make_pair(5, 5));
    EXPECT_EQ(ClampScriptSelection(-1, 0, 3, 40), std::make_pair(3, 40));
}

TEST(ScriptEditRules, PageMargins)
{
    EXPECT_EQ(ScriptDefaultPageMargins().left, 720);
    // A twip is 1/1440 inch, so 720 twips are 500 thousandths.
    EXPECT_EQ(ScriptMarginToThousandths(720), 500);
    EXPECT_EQ(ScriptMarginToTwips(500), 720);
    EXPECT_EQ(ScriptMarginToThousandths(1000), 690);  // 694.4 to the nearest ten
    EXPECT_EQ(ScriptMarginToThousandths(1010), 700);  // 701.4
    // The thousandths are rounded to tens before converting: 1230 * 1.44 = 1771.2, whereas 1234
    // unrounded would give 1777.
    EXPECT_EQ(ScriptMarginToTwips(1234), 1771);       // 1230 thousandths
    // -5 becomes -10, and -10 * 1.44 = -14.4 gives -14; rounding the half towards zero would give
    // 0.
    EXPECT_EQ(ScriptMarginToTwips(-5), -14);          // halves away from zero
}
