// The quick-info tip: the signature after a typed "(" or space below the
// word, hidden by the next typed character; the Quick Info command inside an
// argument list; nothing in comments or for object members; and the tip
// following its owner when the window moves.
#include "scripting/editor/QuickInfo.h"

#include "scripting/editor/ScriptEditIds.h"
#include "scripting/languages/ProgramFormaters.h"

#include "ScriptEditToolsFixture.h"

#include <QRegularExpression>

#include <fstream>
#include <sstream>

namespace {

const QString kQuickInfoMsgBox = QStringLiteral(
    "Function MsgBox(Prompt, [Buttons As VbMsgBoxStyle = vbOKOnly], [Title], [HelpFile], [Context]) As "
    "VbMsgBoxResult");

class QuickInfoTest : public ScriptEditToolsTest {
protected:
    void SetUp() override
    {
        ScriptEditToolsTest::SetUp();
        quick = AttachQuickInfo(*edit);
    }
    bool TipShows(const QString& text) const
    {
        return quick->Tip()->isVisible() && quick->Tip()->Text() == text;
    }

    CHHQuickInfo* quick = nullptr;
};

}  // namespace

TEST_F(QuickInfoTest, OpeningParenthesisShowsTheSignatureBelowTheWord)
{
    edit->SetText(QStringLiteral("Dim x\n"));
    Caret(LineStart(1));
    Type(QStringLiteral("x = MsgBox"));
    EXPECT_FALSE(quick->Tip()->isVisible());
    Type(QStringLiteral("("));
    ASSERT_TRUE(TipShows(kQuickInfoMsgBox));
    // Below the word's start, one line lower.
    QTextCursor wordStart(edit->document());
    wordStart.setPosition(LineStart(1) + 4);
    const QRect r = edit->cursorRect(wordStart);
    const QPoint word = edit->viewport()->mapToGlobal(r.topLeft());
    EXPECT_FALSE(quick->Tip()->IsAbove());
    EXPECT_EQ(quick->Tip()->Anchor(), QPoint(word.x(), word.y() + r.height() + 1));
    EXPECT_EQ(quick->Tip()->y(), word.y() + r.height() + 1);
    // The next typed character hides it.
    Type(QStringLiteral("\"a\""));
    EXPECT_FALSE(quick->Tip()->isVisible());
    EXPECT_EQ(edit->document()->findBlockByNumber(1).text(), QStringLiteral("x = MsgBox(\"a\""));
    // A space after a name asks as well; a name without signature hides.
    Type(QStringLiteral(" "));
    EXPECT_FALSE(quick->Tip()->isVisible());
}

TEST_F(QuickInfoTest, CommandFindsTheCallAroundTheCaret)
{
    edit->SetText(QStringLiteral("MsgBox \"Hello\", 1, \"Title\"\n' MsgBox in a comment\nSet o = obj.MsgBox\n"));
    struct Case {
        int line, column;
        bool shows;
    };
    const Case cases[] = {
        {0, 17, true},   // after the second argument
        {0, 3, true},    // inside the name
        {0, 26, false},  // after the closing quote: no word at the caret
        {1, 9, false},   // a comment
        {2, 18, false},  // a member of an object
        {2, 5, false},   // a name without signature, nothing to its left
    };
    for (const Case& c : cases) {
        quick->HideTip();
        Caret(LineStart(c.line) + c.column);
        edit->ExecuteCommand(ID_SCRIPTEDIT_QUICK_INFO);
        EXPECT_EQ(TipShows(kQuickInfoMsgBox), c.shows) << c.line << ":" << c.column;
        EXPECT_EQ(quick->Tip()->isVisible(), c.shows) << c.line << ":" << c.column;
    }
    // At the caret only (as typing asks) the argument does not count.
    Caret(LineStart(0) + 17);
    quick->QuickInfo(true);
    EXPECT_FALSE(quick->Tip()->isVisible());

    FormaterReference ref;
    Caret(LineStart(2) + 18);
    ASSERT_TRUE(quick->ParseAt(ref, false, -1));
    EXPECT_EQ(ref.object, u"obj");
    EXPECT_EQ(ref.member, u"MsgBox");
    EXPECT_TRUE(quick->GetQuickInfoText(ref).isEmpty());
    // Without a formatter there is nothing to parse.
    edit->SetFormatter(nullptr);
    EXPECT_FALSE(quick->ParseAt(ref, false, -1));
}

TEST_F(QuickInfoTest, TipFollowsItsOwnerWhenTheWindowMoves)
{
    edit->SetText(QStringLiteral("MsgBox 1\n"));
    Caret(3);
    edit->ExecuteCommand(ID_SCRIPTEDIT_QUICK_INFO);
    ASSERT_TRUE(quick->Tip()->isVisible());
    EXPECT_TRUE(quick->Tip()->IsFollowing());
    const QPoint tipBefore = quick->Tip()->pos();
    const QPoint anchorBefore = quick->Tip()->Anchor();
    const QPoint ownerBefore = edit->mapToGlobal(QPoint(0, 0));
    edit->move(edit->pos() + QPoint(40, 25));
    ASSERT_TRUE(gytest::WaitFor([&] { return edit->mapToGlobal(QPoint(0, 0)) != ownerBefore; }, 2000));
    const QPoint delta = edit->mapToGlobal(QPoint(0, 0)) - ownerBefore;
    // Within the 500 ms of the follow timer (with room for a slow machine).
    ASSERT_TRUE(gytest::WaitFor([&] { return quick->Tip()->pos() == tipBefore + delta; }, 3000));
    EXPECT_EQ(quick->Tip()->Anchor(), anchorBefore + delta);
    quick->HideTip();
    EXPECT_FALSE(quick->Tip()->IsFollowing());
}

// The user's guide names examples of what shows a tip when typed; each of
// them, typed in a VBScript of the script editor, shows one.
TEST_F(QuickInfoTest, TheUsersGuideExamplesShowATipWhenTyped)
{
    std::ifstream in(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/Scripts.htm");
    ASSERT_TRUE(in.good());
    std::stringstream page;
    page << in.rdbuf();
    const QString html = QString::fromStdString(page.str()).simplified();
    const int at = html.indexOf(QStringLiteral("Typing a blank or an opening bracket"));
    ASSERT_GE(at, 0);
    // The examples stand before "shows its parameters".
    const QString paragraph = html.mid(at, html.indexOf(QStringLiteral("shows its parameters"), at) - at);
    QStringList examples;
    const QRegularExpression code(QStringLiteral("<code>([^<]*)</code>"));
    for (auto it = code.globalMatch(paragraph); it.hasNext();)
        examples << it.next().captured(1);
    ASSERT_GE(examples.size(), 2) << paragraph.toStdString();

    CCFormaterVBS program;
    edit->SetFormatter(&program);
    for (QString example : examples) {
        // A blank at the end of the example is what is typed after the name.
        if (!example.endsWith(QLatin1Char(' ')) && !example.endsWith(QLatin1Char('(')))
            example += QLatin1Char(' ');
        quick->HideTip();
        edit->SetText(QStringLiteral("Dim doc\n"));
        Caret(LineStart(1));
        Type(example);
        EXPECT_TRUE(quick->Tip()->isVisible()) << example.toStdString();
    }
    edit->SetFormatter(&vbs);
}
