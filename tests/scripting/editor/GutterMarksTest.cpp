// Line marks without a control: set, toggle and clear, the search for the
// next bookmark with its wrap, and marks following edits of a text (inserts
// and deletions above them, joins of marked lines, deleted marked lines).
#include "scripting/editor/GutterMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The line of a position in a text whose lines end in '\n'.
struct GutterMarksText {
    std::string text;
    int LineOf(int position) const
    {
        position = std::clamp(position, 0, static_cast<int>(text.size()));
        return static_cast<int>(std::count(text.begin(), text.begin() + position, '\n'));
    }
    int LineStart(int line) const
    {
        int start = 0;
        for (int l = 0; l < line; ++l)
            start = static_cast<int>(text.find('\n', static_cast<std::size_t>(start))) + 1;
        return start;
    }
    // Applies an edit to the text and lets the marks follow it.
    void Insert(CHHLineMarks& marks, int at, const std::string& s)
    {
        text.insert(static_cast<std::size_t>(at), s);
        marks.FollowEdit(false, at, at + static_cast<int>(s.size()), [this](int p) { return LineOf(p); });
    }
    void Erase(CHHLineMarks& marks, int a, int b)
    {
        text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        marks.FollowEdit(true, a, b, [this](int p) { return LineOf(p); });
    }
};

}  // namespace

TEST(GutterMarks, SetToggleAndClearKeepOneRecordPerLine)
{
    CHHLineMarks marks;
    EXPECT_TRUE(marks.Apply(3, 30, kLineMarkBookmark, LineMarkOperation::Toggle));
    EXPECT_EQ(marks.Get(3), kLineMarkBookmark);
    EXPECT_TRUE(marks.Apply(3, 30, kLineMarkBreakpoint, LineMarkOperation::Set));
    EXPECT_EQ(marks.Get(3), kLineMarkBookmark | kLineMarkBreakpoint);
    EXPECT_EQ(marks.Records().size(), 1u);
    // Toggling twice removes the record once no bit is left.
    EXPECT_TRUE(marks.Apply(3, 30, kLineMarkBookmark, LineMarkOperation::Toggle));
    EXPECT_TRUE(marks.Apply(3, 30, kLineMarkBreakpoint, LineMarkOperation::Toggle));
    EXPECT_TRUE(marks.Empty());
    // Clearing a line without record changes nothing.
    EXPECT_FALSE(marks.Apply(5, 50, kLineMarkBookmark, LineMarkOperation::Clear));
    EXPECT_TRUE(marks.Empty());

    marks.Apply(1, 10, kLineMarkBookmark | kLineMarkBreakpoint, LineMarkOperation::Set);
    marks.Apply(2, 20, kLineMarkBookmark, LineMarkOperation::Set);
    EXPECT_TRUE(marks.Clear(kLineMarkBookmark));
    ASSERT_EQ(marks.Records().size(), 1u);
    EXPECT_EQ(marks.Get(1), kLineMarkBreakpoint);
    EXPECT_FALSE(marks.Clear(kLineMarkBookmark));
}

TEST(GutterMarks, SetManyAddsEachLineOnceInOrder)
{
    CHHLineMarks marks;
    marks.Apply(4, 40, kLineMarkBreakpoint, LineMarkOperation::Set);
    EXPECT_TRUE(marks.SetMany({1, 4, 1, 7}, {10, 40, 10, 70}, kLineMarkBookmark));
    ASSERT_EQ(marks.Records().size(), 3u);
    EXPECT_EQ(marks.Get(4), kLineMarkBreakpoint | kLineMarkBookmark);
    EXPECT_EQ(marks.Records()[1].line, 1);
    EXPECT_EQ(marks.Records()[2].line, 7);
    EXPECT_FALSE(marks.SetMany({1, 7}, {10, 70}, kLineMarkBookmark));
    EXPECT_EQ(marks.LinesWith(kLineMarkBookmark), (std::vector<int>{1, 4, 7}));
}

TEST(GutterMarks, NextBookmarkWrapsAroundTheCaretLine)
{
    CHHLineMarks marks;
    marks.Apply(2, 0, kLineMarkBookmark, LineMarkOperation::Set);
    marks.Apply(7, 0, kLineMarkBookmark, LineMarkOperation::Set);
    marks.Apply(5, 0, kLineMarkBreakpoint, LineMarkOperation::Set);
    struct Case {
        int caret;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {7, true, 2}, {7, false, 2}, {2, true, 7}, {2, false, 7}, {0, true, 2}, {0, false, 7}, {4, true, 7},
        {4, false, 2}, {9, true, 2}, {9, false, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marks.FindNext(c.caret, 10, c.forward, kLineMarkBookmark), c.expected)
            << "caret " << c.caret << (c.forward ? " forward" : " backward");
    CHHLineMarks single;
    single.Apply(3, 0, kLineMarkBookmark, LineMarkOperation::Set);
    EXPECT_EQ(single.FindNext(3, 10, true, kLineMarkBookmark), -1);
    EXPECT_EQ(CHHLineMarks().FindNext(0, 10, true, kLineMarkBookmark), -1);
}

TEST(GutterMarks, MarksFollowInsertsAndDeletionsAbove)
{
    GutterMarksText t{"l0\nl1\nl2\nl3\n"};
    CHHLineMarks marks;
    marks.Apply(2, t.LineStart(2), kLineMarkBookmark, LineMarkOperation::Set);
    // A line inserted above moves the mark down.
    t.Insert(marks, 0, "new\n");
    EXPECT_EQ(marks.Get(3), kLineMarkBookmark);
    EXPECT_EQ(marks.Get(2), 0);
    // Text typed inside the marked line leaves it where it is.
    t.Insert(marks, t.LineStart(3) + 1, "xyz");
    EXPECT_EQ(marks.Get(3), kLineMarkBookmark);
    // Deleting a whole line above moves it up again.
    t.Erase(marks, 0, 4);
    EXPECT_EQ(marks.Get(2), kLineMarkBookmark);
    EXPECT_EQ(marks.Records()[0].lineStart, t.LineStart(2));
    // An insertion at the line's start (a new line typed before it) moves it.
    t.Insert(marks, t.LineStart(2), "\n");
    EXPECT_EQ(marks.Get(3), kLineMarkBookmark);
}

TEST(GutterMarks, JoiningMarkedLinesMergesTheirBits)
{
    GutterMarksText t{"a0\nb1\nc2\n"};
    CHHLineMarks marks;
    marks.Apply(0, 0, kLineMarkBookmark, LineMarkOperation::Set);
    marks.Apply(1, 3, kLineMarkBreakpoint, LineMarkOperation::Set);
    marks.Apply(2, 6, kLineMarkBookmark, LineMarkOperation::Set);
    // Deleting the line break at the end of line 0 joins lines 0 and 1.
    t.Erase(marks, 2, 3);
    ASSERT_EQ(marks.Records().size(), 2u);
    EXPECT_EQ(marks.Get(0), kLineMarkBookmark | kLineMarkBreakpoint);
    EXPECT_EQ(marks.Get(1), kLineMarkBookmark);
    EXPECT_EQ(marks.Records()[0].line, 0);
}

TEST(GutterMarks, DeletingTheMarkedLineWithTheLineBeforeRemovesTheMark)
{
    GutterMarksText t{"l0\nl1\nl2\nl3\n"};
    CHHLineMarks marks;
    marks.Apply(2, 6, kLineMarkBookmark, LineMarkOperation::Set);
    marks.Apply(3, 9, kLineMarkBookmark, LineMarkOperation::Set);
    // From the end of line 0 to the end of line 2: lines 1 and 2 go.
    t.Erase(marks, 2, 8);
    EXPECT_EQ(t.text, "l0\nl3\n");
    ASSERT_EQ(marks.Records().size(), 1u);
    EXPECT_EQ(marks.Get(1), kLineMarkBookmark);
}
