// The search without a control: matches inside a range with whole word and
// match case, the Find Next steps with the wrap origin (the wrap-then-stop
// case and F3 on the only match), Mark All's lines checked against a plain
// scan, and the shared histories.
#include "scripting/editor/FindReplaceSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

std::u16string FindReplaceSearchU16(const char* s)
{
    std::u16string out;
    for (; *s; ++s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    return out;
}

}  // namespace

TEST(FindReplaceSearch, FindsInsideTheRangeWithTheOptions)
{
    const std::u16string text = FindReplaceSearchU16("Dim doc_x, Doc\ndoc = DOC.Name\n' docs");
    struct Case {
        const char* what;
        int from, to;
        bool matchCase, wholeWord;
        int expected;
    };
    const Case cases[] = {
        {"doc", 0, 100, false, false, 4},   {"doc", 0, 100, true, false, 4},
        {"Doc", 0, 100, true, false, 11},   {"doc", 0, 100, false, true, 11},
        {"doc", 12, 100, false, true, 15},  {"DOC", 16, 100, true, true, 21},
        {"doc", 22, 100, false, true, -1},  {"doc", 0, 6, false, false, -1},
        {"doc", 0, 7, false, false, 4},     {"doc", 5, 7, false, false, -1},
        {"", 0, 100, false, false, -1},     {"docs", 30, 35, false, true, -1},
        {"docs", 30, 36, false, true, 32},  {"c_x", 0, 100, false, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindReplaceFind(text, c.from, c.to, FindReplaceSearchU16(c.what), c.matchCase, c.wholeWord),
                  c.expected)
            << c.what << " " << c.from << ".." << c.to;
}

TEST(FindReplaceSearch, FindNextWrapsOnceAndThenStopsAtItsStart)
{
    // "needle" once, at 4; the search starts after it.
    const std::u16string text = FindReplaceSearchU16("abc needle xyz\nmore text\n");
    CHHFindState state;
    state.findText = u"needle";
    FindReplaceWrap wrap;
    const int start = 20;
    FindReplaceMatch m = FindReplaceNext(text, start, start, state, wrap);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.start, 4);
    EXPECT_EQ(m.end, 10);
    EXPECT_LT(wrap.wrapOrigin, 0);
    // The next Find Next from the match returns to the start: nothing.
    m = FindReplaceNext(text, 4, 10, state, wrap);
    EXPECT_FALSE(m.found);
    // A new search from elsewhere finds it again.
    wrap.newSearch = 1;
    m = FindReplaceNext(text, 0, 0, state, wrap);
    EXPECT_TRUE(m.found);
    EXPECT_EQ(m.start, 4);
}

TEST(FindReplaceSearch, RepeatOnTheOnlySelectedMatchFindsNothing)
{
    const std::u16string text = FindReplaceSearchU16("one two three\n");
    CHHFindState state;
    state.findText = u"two";
    FindReplaceWrap wrap;
    // The selected match is stepped over and the wrap stops before it; F3
    // tries once more as a new search, with the same answer.
    EXPECT_FALSE(FindReplaceNext(text, 4, 7, state, wrap).found);
    wrap.newSearch = 1;
    EXPECT_FALSE(FindReplaceNext(text, 4, 7, state, wrap).found);
    // Two matches: the other one is found, forward and after the wrap.
    const std::u16string two = FindReplaceSearchU16("two one two\n");
    FindReplaceWrap w2;
    FindReplaceMatch m = FindReplaceNext(two, 8, 11, state, w2);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.start, 0);
}

TEST(FindReplaceSearch, MarkAllLinesEqualAPlainScan)
{
    std::string plain;
    for (int i = 0; i < 300; ++i)
        plain += (i % 7 == 0 ? "call Foo(foo, FOO)\n" : (i % 5 == 0 ? "x = food\n" : "y = 1\n"));
    const std::u16string text = FindReplaceSearchU16(plain.c_str());
    for (const bool matchCase : {false, true}) {
        for (const bool wholeWord : {false, true}) {
            std::set<int> expected;
            int line = 0;
            std::size_t lineStart = 0;
            for (std::size_t i = 0; i <= plain.size(); ++i) {
                if (i == plain.size() || plain[i] == '\n') {
                    const std::string l = plain.substr(lineStart, i - lineStart);
                    for (std::size_t p = 0; p + 3 <= l.size(); ++p) {
                        std::string w = l.substr(p, 3);
                        bool eq = true;
                        for (int k = 0; k < 3; ++k)
                            eq = eq && (matchCase ? w[k] == "foo"[k] : std::tolower(w[k]) == "foo"[k]);
                        const bool before = p > 0 && (std::isalnum(l[p - 1]) || l[p - 1] == '_');
                        const bool after = p + 3 < l.size() && (std::isalnum(l[p + 3]) || l[p + 3] == '_');
                        if (eq && (!wholeWord || (!before && !after)))
                            expected.insert(line);
                    }
                    ++line;
                    lineStart = i + 1;
                }
            }
            const FindReplaceLines got = FindReplaceMatchLines(text, u"foo", matchCase, wholeWord);
            EXPECT_EQ(std::set<int>(got.lines.begin(), got.lines.end()), expected)
                << matchCase << wholeWord;
            for (std::size_t i = 0; i < got.lines.size(); ++i) {
                const int at = got.lineStarts[i];
                EXPECT_TRUE(at == 0 || plain[static_cast<std::size_t>(at - 1)] == '\n');
                EXPECT_EQ(std::count(plain.begin(), plain.begin() + at, '\n'), got.lines[i]);
            }
        }
    }
    // Three matches on two lines give two lines.
    const FindReplaceLines two = FindReplaceMatchLines(u"ab ab\nxx\nab\n", u"ab", false, false);
    EXPECT_EQ(two.lines, (std::vector<int>{0, 2}));
    EXPECT_EQ(two.lineStarts, (std::vector<int>{0, 9}));
}

TEST(FindReplaceSearch, SelectionMatchAndHistories)
{
    EXPECT_TRUE(FindReplaceIsSelectionMatch(u"MsgBox", u"msgbox", false));
    EXPECT_FALSE(FindReplaceIsSelectionMatch(u"MsgBox", u"msgbox", true));
    EXPECT_FALSE(FindReplaceIsSelectionMatch(u"MsgBox ", u"MsgBox", false));

    std::vector<std::u16string> history;
    FindReplacePushHistory(history, u"a");
    FindReplacePushHistory(history, u"b");
    FindReplacePushHistory(history, u"A");
    FindReplacePushHistory(history, u"a");
    EXPECT_EQ(history, (std::vector<std::u16string>{u"a", u"A", u"b"}));
    EXPECT_EQ(&FindReplaceFindHistory(), &FindReplaceFindHistory());
    EXPECT_NE(&FindReplaceFindHistory(), &FindReplaceReplaceHistory());
}
