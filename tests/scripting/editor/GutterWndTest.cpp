// The script edit control's line marks with its gutter: keys and commands
// for breakpoints and bookmarks (subject to the enabled kinds), clicks in the
// gutter, Next/Previous Bookmark with the wrap, marks kept on their lines
// through typed edits, and the gutter's room beside the text.
#include "scripting/editor/GutterWnd.h"

#include "scripting/editor/ScriptEditIds.h"

#include "ScriptEditToolsFixture.h"
#include "common/TestFonts.h"

#include <QMenu>
#include <QtTest/QTest>

namespace {

class GutterWndTest : public ScriptEditToolsTest {
protected:
    void SetUp() override
    {
        ScriptEditToolsTest::SetUp();
        gutter = AttachGutter(*edit);
        // The lines are laid out in the tests' own font: where the gutter
        // draws a line's mark does not then depend on the machine's fonts.
        edit->SetFont(gytest::TestMonoFamily(), -13);
        edit->SetText(QStringLiteral("line0\nline1\nline2\nline3\nline4\nline5\nline6\nline7\nline8\n"));
    }
    // The y of a line's middle in the gutter.
    int GutterY(int line) const { return static_cast<int>(edit->LineRect(line).center().y()); }

    CHHGutterWnd* gutter = nullptr;
};

}  // namespace

TEST_F(GutterWndTest, KeysToggleMarksOnlyForEnabledKinds)
{
    Caret(LineStart(3) + 2);
    Key(Qt::Key_F9);
    EXPECT_EQ(edit->GetLineMarks(3), kLineMarkBreakpoint);
    Key(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(edit->GetLineMarks(3), kLineMarkBreakpoint | kLineMarkBookmark);
    Key(Qt::Key_F2, Qt::ControlModifier);
    Key(Qt::Key_F9);
    EXPECT_EQ(edit->GetLineMarks(3), 0);
    EXPECT_TRUE(edit->LineMarks().Empty());

    // As the script editor sets it: breakpoints off, bookmarks on.
    edit->EnableBreakpoints(false);
    Key(Qt::Key_F9);
    EXPECT_EQ(edit->GetLineMarks(3), 0);
    CCmdUI ui(ID_SCRIPTEDIT_TOGGLE_BREAKPOINT);
    ASSERT_TRUE(edit->UpdateCommand(ui));
    EXPECT_FALSE(ui.m_bEnabled);
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(5, GutterY(3)));
    EXPECT_EQ(edit->GetLineMarks(3), 0);
    QTest::mouseClick(gutter, Qt::RightButton, {}, QPoint(5, GutterY(5)));
    EXPECT_EQ(edit->GetLineMarks(5), kLineMarkBookmark);
    edit->EnableBreakpoints(true);
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(5, GutterY(4)));
    EXPECT_EQ(edit->GetLineMarks(4), kLineMarkBreakpoint);

    edit->EnableBookmarks(false);
    edit->SetBookmark(6);
    edit->ClearBookmarks();
    EXPECT_EQ(edit->GetLineMarks(6), 0);
    EXPECT_EQ(edit->GetLineMarks(5), kLineMarkBookmark);
    edit->EnableBookmarks(true);
    edit->ClearBookmarks();
    edit->ClearBreakpoints();
    EXPECT_TRUE(edit->LineMarks().Empty());
    // Lines at or beyond the line count are ignored.
    edit->SetBookmark(edit->LineCount());
    edit->SetBookmark(-5);
    EXPECT_TRUE(edit->LineMarks().Empty());
}

TEST_F(GutterWndTest, NextAndPreviousBookmarkWrap)
{
    edit->SetBookmark(2);
    edit->SetBookmark(7);
    Caret(LineStart(7));
    Key(Qt::Key_F2);
    EXPECT_EQ(edit->CaretLine(), 2);
    Key(Qt::Key_F2);
    EXPECT_EQ(edit->CaretLine(), 7);
    Key(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(edit->CaretLine(), 2);
    Key(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(edit->CaretLine(), 7);
    EXPECT_EQ(edit->textCursor().position(), LineStart(7));
}

TEST_F(GutterWndTest, BookmarksStayOnTheirLinesThroughEdits)
{
    edit->SetBookmark(3);
    edit->SetBookmark(4);
    edit->SetBookmark(6);
    // A line typed above: all three move down.
    Caret(LineStart(1));
    Type(QStringLiteral("new"));
    Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(edit->LineMarks().LinesWith(kLineMarkBookmark), (std::vector<int>{4, 5, 7}));
    // Joining lines 4 and 5 (Delete at the end of line 4) leaves one mark.
    Caret(LineStart(5) - 1);
    Key(Qt::Key_Delete);
    EXPECT_EQ(edit->document()->findBlockByNumber(4).text(), QStringLiteral("line3line4"));
    EXPECT_EQ(edit->LineMarks().LinesWith(kLineMarkBookmark), (std::vector<int>{4, 6}));
    // Deleting the marked line 6 with the line before it removes its mark.
    Select(LineStart(5) - 1, LineStart(7) - 1);
    Key(Qt::Key_Delete);
    EXPECT_EQ(edit->LineMarks().LinesWith(kLineMarkBookmark), (std::vector<int>{4}));
    // Undo brings the text back; the marks follow as for any other edit.
    EXPECT_TRUE(edit->Undo());
    EXPECT_EQ(edit->GetLineMarks(4), kLineMarkBookmark);
}

TEST_F(GutterWndTest, GutterTakesItsRoomAndMenuOffersTheMarks)
{
    EXPECT_TRUE(gutter->isVisible());
    EXPECT_EQ(gutter->width(), CHHGutterWnd::kWidth);
    EXPECT_EQ(edit->viewport()->x(), edit->contentsRect().left() + CHHGutterWnd::kWidth + 1);
    EXPECT_EQ(gutter->height(), edit->contentsRect().height());
    edit->resize(500, 300);
    EXPECT_EQ(gutter->height(), edit->contentsRect().height());
    edit->ShowGutter(false);
    EXPECT_FALSE(gutter->isVisible());
    EXPECT_EQ(edit->viewport()->x(), edit->contentsRect().left());
    edit->ShowGutter(true);
    EXPECT_EQ(gutter->LineAt(GutterY(2)), 2);

    edit->EnableBreakpoints(false);
    std::unique_ptr<QMenu> menu(edit->CreateContextMenu());
    QAction* breakpoint = menu->findChild<QAction*>(QString::number(ID_SCRIPTEDIT_TOGGLE_BREAKPOINT));
    QAction* bookmark = menu->findChild<QAction*>(QString::number(ID_SCRIPTEDIT_TOGGLE_BOOKMARK));
    ASSERT_TRUE(breakpoint && bookmark);
    EXPECT_FALSE(breakpoint->isEnabled());
    EXPECT_TRUE(bookmark->isEnabled());
    EXPECT_EQ(bookmark->text(), QStringLiteral("Toggle &Bookmark\tF2"));
    Caret(LineStart(1));
    bookmark->trigger();
    EXPECT_EQ(edit->GetLineMarks(1), kLineMarkBookmark);

    // The image of each kind is drawn where its line is.
    edit->EnableBreakpoints(true);
    edit->ToggleBreakpoint(2);
    const QImage shot = gutter->grab().toImage();
    const int y1 = GutterY(1), y2 = GutterY(2);
    EXPECT_GT(qRed(shot.pixel(12, y1)), 200);  // yellow arrow
    EXPECT_GT(qGreen(shot.pixel(12, y1)), 180);
    EXPECT_GT(qRed(shot.pixel(9, y2)), 120);  // dark red disc
    EXPECT_LT(qGreen(shot.pixel(9, y2)), 60);
}
