// The script edit control driven by keys: colours after random edits equal a
// colouring of the whole text, deferred keyword casing, Ctrl+Backspace,
// block comments typed and removed, the caret column, auto-indent, undo
// steps and their merging, block indent, outdent and comment, the editable
// range, the context menu, the page margins and hostile texts.
#include "scripting/editor/ScriptEdit.h"

#include "document/GyroluxDoc.h"
#include "scripting/editor/ScriptEditIds.h"
#include "scripting/editor/ScriptEditText.h"
#include "scripting/languages/JScriptFormater.h"
#include "scripting/languages/VBScriptFormater.h"
#include "view2d/GyroluxView.h"

#include "common/QtWait.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QPrinter>
#include <QTextBlock>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace {

// Reads a script from the lexing test data in binary mode and takes it as UTF-8. SetText then
// deals with whatever line ends the file has.
QString SyntaxEditTestFixture(const char* name)
{
    std::ifstream in(std::string(GY_TEST_DATA_DIR) + "/lexing/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return QString::fromStdString(s.str());
}

// Holds one control with the focus and both formatters. The helpers work on document positions,
// where a line end counts as one character, and Key and Type send key events, so the control's own
// key handling is what gets tested.
class SyntaxEditTest : public ::testing::Test {
protected:
    void SetUp() override { Make<CHHScriptEdit>(); }

    template <class Edit>
    void Make()
    {
        // A second call replaces the control. The formatter is set before any text comes in, and
        // the focus is waited for because the status pane depends on it.
        edit = std::make_unique<Edit>();
        edit->Initialize(true);
        edit->SetFormatter(&vbs);
        edit->resize(600, 400);
        edit->show();
        edit->activateWindow();
        edit->setFocus();
        gytest::WaitFor([this] { return edit->hasFocus(); }, 2000);
    }

    void Load(const QString& text, CHHFormater* formatter = nullptr)
    {
        // The formatter is set before the text, so the text is coloured by it from the start.
        // Without one the formatter of the last Load stays: after a Load with js, pass vbs to go
        // back.
        if (formatter)
            edit->SetFormatter(formatter);
        edit->SetText(text);
    }

    void Caret(int position)
    {
        // textCursor() gives a copy, so the move takes effect with setTextCursor. Moving the caret
        // away from a typed keyword also cases that keyword.
        QTextCursor c = edit->textCursor();
        c.setPosition(position);
        edit->setTextCursor(c);
    }

    void Select(int start, int end)
    {
        QTextCursor c = edit->textCursor();
        c.setPosition(start);
        // KeepAnchor leaves the anchor at the start and the caret at the end of the selection.
        c.setPosition(end, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(edit.get(), key, mods); }
    void Type(const char* text) { QTest::keyClicks(edit.get(), QString::fromUtf8(text)); }
    QString Text() const { return edit->GetText(); }

    // The first character whose colour differs from a colouring of the whole
    // text by the formatter, -1 when none does.
    int FirstWrongColour()
    {
        const QString text = Text();
        const std::u16string u(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
        // The reference result: one class for each UTF-16 unit of the whole text, worked out
        // afresh. The control recolours what an edit touches, so a difference means that it
        // stopped too early or began from a wrong state.
        const std::vector<std::uint16_t> classes = ClassifyScriptText(*edit->GetFormatter(), u);
        // Line ends are skipped, as they separate the blocks and have no colour of their own to
        // compare.
        for (int i = 0; i < text.size(); ++i)
            if (text.at(i) != QLatin1Char('\n') &&
                edit->ColourIndexAt(i) != ScriptColourIndex(classes[static_cast<std::size_t>(i)]))
                return i;
        return -1;
    }

    // The control keeps a pointer to its formatter. Both formatters are declared before it, so
    // they are destroyed after it.
    CHHVBScriptFormater vbs;
    CHHJScriptFormater js;
    std::unique_ptr<CHHSyntaxEdit> edit;
};

} // namespace

TEST_F(SyntaxEditTest, ColoursAfterRandomEditsEqualAWholeColouring)
{
    // Pieces that open, close or break comments, strings and keywords. An edit with one of them
    // can change the colours of lines far below it.
    const char* pieces[] = {"/*", "*/", "\"", "//", "'", " ", "dim ", "rem ", "x", "0x1F", "&H1", "\\", "*",
                            "/", "while", "End If", "vbred", "MsgBox("};
    // A fixed seed, so that a failing step comes up again at the next run with the same standard
    // library.
    std::mt19937 random(74);
    for (auto [formatter, name] : {std::pair<CHHFormater*, const char*>{&js, "sample.js"}, {&vbs, "sample.vbs"}}) {
        Load(SyntaxEditTestFixture(name), formatter);
        // The loaded text must be coloured right before the first edit, or a later failure would
        // be blamed on the wrong step.
        ASSERT_EQ(FirstWrongColour(), -1) << name;
        for (int step = 0; step < 250; ++step) {
            const int length = static_cast<int>(Text().size());
            const int at = std::uniform_int_distribution<int>(0, length)(random);
            // Ten equally likely values: 0 to 3 type a piece, and each of the others stands for
            // one kind of edit, with undo and redo sharing 9.
            const int action = static_cast<int>(random() % 10);
            std::string what;
            if (action < 4) {
                Caret(at);
                what = std::string("type ") + pieces[random() % std::size(pieces)];
                // Skips the five characters of "type ", so the message for a failure and the typed
                // piece come from one string.
                Type(what.c_str() + 5);
            } else if (action == 4) {
                Caret(at);
                Key(Qt::Key_Return);
                what = "enter";
            } else if (action == 5) {
                // One character, or a selection over lines (or cut).
                const int span = random() % 2 ? 0 : static_cast<int>(random() % 60);
                // Half of the time the span is 0 and the key removes one character. Otherwise up
                // to 59 characters go, cut off at the end of the text, which often joins lines.
                Select(at, std::min(length, at + span));
                const int how = static_cast<int>(random() % 3);
                if (how == 2)
                    Key(Qt::Key_X, Qt::ControlModifier);
                else
                    Key(how ? Qt::Key_Backspace : Qt::Key_Delete);
                what = "delete";
            } else if (action == 6) {
                Select(at, std::min(length, at + static_cast<int>(random() % 40)));
                // The pasted text brings a comment over two lines, a string and a keyword at once,
                // so the state at the line's end changes within a single edit.
                QApplication::clipboard()->setText(QStringLiteral("/* pasted\nline */ \"s\" dim\n"));
                Key(Qt::Key_V, Qt::ControlModifier);
                what = "paste";
            } else if (action == 7) {
                Select(at, std::min(length, at + static_cast<int>(random() % 80)));
                random() % 2 ? edit->CommentSelection() : edit->UncommentSelection();
                what = "comment";
            } else if (action == 8) {
                Select(at, std::min(length, at + static_cast<int>(random() % 80)));
                random() % 2 ? edit->IndentSelection() : edit->OutdentSelection();
                what = "indent";
            } else {
                // Undo comes twice as often as redo, for two of the three remainders. Either may
                // have nothing to do; the colours must be right in that case too.
                random() % 3 ? edit->Undo() : edit->Redo();
                what = "undo";
            }
            // Moving the caret settles a pending keyword casing.
            Caret(0);
            // Checked after each step and not at the end, so the message names the edit that went
            // wrong and shows the text it left.
            const int wrong = FirstWrongColour();
            ASSERT_EQ(wrong, -1) << name << " step " << step << " (" << what << ") at " << wrong << ":\n"
                                 << Text().toStdString();
        }
    }
}

TEST_F(SyntaxEditTest, KeywordIsCasedWhenTheCaretLeavesIt)
{
    Load(QString());
    Type("dim");
    EXPECT_EQ(Text(), QStringLiteral("dim"));
    // The caret still touches the word, which could go on as a longer name, so the change is held
    // back and merely noted.
    ASSERT_TRUE(edit->PendingCaseWord().has_value());
    Type(" ");
    EXPECT_EQ(Text(), QStringLiteral("Dim "));
    Type("x as vbred");
    // "as" was cased by the blank typed after it. "vbred" has nothing after it, so leaving it with
    // Home is what turns it into "vbRed".
    Key(Qt::Key_Home);
    EXPECT_EQ(Text(), QStringLiteral("Dim x As vbRed"));
    // Loaded and pasted text keep their case.
    Load(QStringLiteral("dim y\n"));
    EXPECT_EQ(Text(), QStringLiteral("dim y\n"));
    QApplication::clipboard()->setText(QStringLiteral("redim z "));
    // Position 6 is the start of the second line, after the six characters of "dim y" and its line
    // end.
    Caret(6);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Home);
    EXPECT_EQ(Text(), QStringLiteral("dim y\nredim z "));
    // JScript keywords are not recased.
    Load(QString(), &js);
    // "While" is a keyword in lower case for JScript, where case matters. Changing it would alter
    // the script's meaning, so it stays as typed.
    Type("While ");
    EXPECT_EQ(Text(), QStringLiteral("While "));
}

TEST_F(SyntaxEditTest, CtrlBackspaceAndCtrlDeleteRemoveOneCharacter)
{
    Load(QStringLiteral("hello world"));
    Caret(5);
    // Qt's text controls remove a whole word with Ctrl+Backspace and Ctrl+Delete. Here the "o"
    // goes first and then the blank, one character for each key.
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("hell world"));
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("hellworld"));
    // With a selection the key removes just that: "hell" goes from "hellworld" and "world" stays.
    Select(0, 4);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("world"));
}

TEST_F(SyntaxEditTest, ThreeLineBlockCommentIsColouredAndRestored)
{
    Load(QStringLiteral("var a = 1;\nwhile (a) a--;\nvar c = 2;\nvar d = 3;"), &js);
    const QString original = Text();
    const int whilePos = static_cast<int>(original.indexOf(QStringLiteral("while")));
    const int dPos = static_cast<int>(original.indexOf(QStringLiteral("var d")));
    EXPECT_EQ(edit->ColourIndexAt(whilePos), 1);
    Caret(0);
    Type("/*");
    // The typed opener moved the text by two characters, so the place is looked up again. It is
    // the end of the third line, which puts three lines inside the comment.
    Caret(static_cast<int>(Text().indexOf(QStringLiteral("\nvar d"))));
    Type("*/");
    for (int i = 0; i < Text().indexOf(QStringLiteral("\nvar d")); ++i)
        if (Text().at(i) != QLatin1Char('\n')) {
            ASSERT_EQ(edit->ColourIndexAt(i), 2) << i;
        }
    // dPos was taken from the original text; the opener and the closer before it add two
    // characters each, hence 4.
    EXPECT_EQ(edit->ColourIndexAt(dPos + 4), 1);  // "var" after the comment
    // Deleting the opener restores the lines' own colours.
    Caret(2);
    // Backspace takes the "*" and then the "/". The closer stays in the text but has nothing to
    // close, and whilePos is right again since the two characters before it are gone.
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(edit->ColourIndexAt(0), 1);
    EXPECT_EQ(edit->ColourIndexAt(whilePos), 1);
    EXPECT_EQ(edit->ColourIndexAt(static_cast<int>(Text().indexOf(QStringLiteral("2;")))), 4);
    EXPECT_EQ(FirstWrongColour(), -1);
    // An opener with no end colours the rest of the text, as a whole colouring does.
    Caret(static_cast<int>(Text().indexOf(QStringLiteral("var d"))));
    Type("/*");
    EXPECT_EQ(edit->ColourIndexAt(static_cast<int>(Text().size()) - 1), 2);
    EXPECT_EQ(FirstWrongColour(), -1);
}

TEST_F(SyntaxEditTest, CaretColumnAfterATab)
{
    Load(QStringLiteral("a\nb\n"));
    edit->GoTo(2, 0);
    Key(Qt::Key_Tab);
    // The pair is column first and then line, both counted from one. The tab at column 1 leads to
    // column 5 with a tab width of 4.
    EXPECT_EQ(edit->GetCaretPosition(), std::make_pair(5, 3));
    QString pane;
    QObject::connect(edit.get(), &CHHSyntaxEdit::StatusPaneText, [&](const QString& t) { pane = t; });
    Type("x");
    EXPECT_EQ(pane, QStringLiteral("Ln 3, Col 6"));
    edit->UpdateStatusPane();
    // A control without the focus reports an empty pane text, so it does not leave its position
    // standing while the user works elsewhere.
    edit->clearFocus();
    edit->UpdateStatusPane();
    EXPECT_TRUE(pane.isEmpty());
}

TEST_F(SyntaxEditTest, EnterKeepsThePreviousLinesIndent)
{
    Load(QStringLiteral("\t  x = 1"));
    Caret(static_cast<int>(Text().size()));
    Key(Qt::Key_Return);
    // The indent is copied character for character, a tab and two blanks, and not rebuilt from its
    // width.
    EXPECT_EQ(Text(), QStringLiteral("\t  x = 1\n\t  "));
    Type("y");
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("\t  x = 1\n\t  y\n\t  "));
    edit->SetAutoIndent(false);
    // With auto-indent off the new line starts empty. The blanks of the line that was left stay
    // where they are.
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("\t  x = 1\n\t  y\n\t  \n"));
}

TEST_F(SyntaxEditTest, UndoKeepsFortyStepsOfFortyOneEdits)
{
    Load(QString());
    for (int i = 0; i < 41; ++i) {
        // Home moves the caret between the letters, so that they do not merge into one step as
        // letters typed in a row do.
        Key(Qt::Key_Home);
        Type("x");
    }
    EXPECT_EQ(edit->UndoHistory().RecordCount(), 40);
    int undone = 0;
    while (edit->Undo())
        ++undone;
    // The history holds 40 records, so the 41st pushes out the oldest. The first "x" can no longer
    // be undone, and the text ends at "x" and not empty.
    EXPECT_EQ(undone, 40);
    EXPECT_EQ(Text(), QStringLiteral("x"));
    EXPECT_TRUE(edit->Redo());
    EXPECT_EQ(Text(), QStringLiteral("xx"));
    Type("y");  // a new edit: redo is gone
    EXPECT_FALSE(edit->Redo());
    EXPECT_TRUE(edit->IsModified());
}

TEST_F(SyntaxEditTest, TypingAndDeletingMergeIntoSteps)
{
    Load(QString());
    Type("abc def");
    EXPECT_EQ(edit->UndoHistory().ToolTipText(ID_SCRIPTEDIT_UNDO), "Undo");  // snapshots have no name
    // The typed text makes two steps, split before the blank: the first Undo removes " def", the
    // second "abc". A third finds nothing, since loading a text leaves no step.
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(), QStringLiteral("abc"));
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(), QString());
    EXPECT_FALSE(edit->Undo());
    ASSERT_TRUE(edit->Redo());
    ASSERT_TRUE(edit->Redo());
    EXPECT_EQ(Text(), QStringLiteral("abc def"));
    // Backspace held: one step; the shortcuts Ctrl+Z, Alt+Backspace, Ctrl+Y.
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Text(), QStringLiteral("abc "));
    // The three Backspaces took "def" as one step, so a single Ctrl+Z brings back all of it.
    // Alt+Backspace does the same, and with Shift it redoes.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("abc def"));
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("abc "));
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(Text(), QStringLiteral("abc def"));
    Key(Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(Text(), QStringLiteral("abc "));
    // Delete held at one place: one step; undo restores the selection too.
    Caret(0);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Text(), QStringLiteral("c "));
    // Two Deletes at position 0 took "ab" in one step. The caret is back at 0 as well, where it
    // stood before the first of them.
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(), QStringLiteral("abc "));
    EXPECT_EQ(edit->textCursor().position(), 0);
}

TEST_F(SyntaxEditTest, CommentingFiveLinesIsOneUndoStep)
{
    const QString original = QStringLiteral("\tx = 1\n\ty = 2\n  ' note\nz = 3\nMsgBox z\nEnd");
    Load(original);
    // The selection ends right at the start of "End", and a line touched just at its start is not
    // part of it, so "End" stays as it is.
    Select(0, static_cast<int>(original.indexOf(QStringLiteral("End"))));
    ASSERT_TRUE(edit->CommentSelection());
    // The third line is a comment already and gets no second mark. The others get theirs at the
    // very start, before the indent.
    EXPECT_EQ(Text(), QStringLiteral("'\tx = 1\n'\ty = 2\n  ' note\n'z = 3\n'MsgBox z\nEnd"));
    // The new selection covers the whole lines.
    EXPECT_EQ(edit->textCursor().selectionStart(), 0);
    EXPECT_EQ(edit->textCursor().selectionEnd(), static_cast<int>(Text().indexOf(QStringLiteral("\nEnd"))));
    // The six characters of "'z = 3" must all have the comment colour, the new mark included.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(edit->ColourIndexAt(static_cast<int>(Text().indexOf(QStringLiteral("'z"))) + i), 2);
    // Uncommenting does not reverse the step before: it also takes the mark that the note line had
    // from the start. The original text comes back through the two Undos, one for each command.
    ASSERT_TRUE(edit->UncommentSelection());
    EXPECT_EQ(Text(), QStringLiteral("\tx = 1\n\ty = 2\n   note\nz = 3\nMsgBox z\nEnd"));
    ASSERT_TRUE(edit->Undo());
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(), original);
    EXPECT_FALSE(edit->Undo());
    // JScript comments with "//".
    Load(QStringLiteral("a();\nb();"), &js);
    Select(0, 3);
    edit->CommentSelection();
    EXPECT_EQ(Text(), QStringLiteral("//a();\nb();"));
}

TEST_F(SyntaxEditTest, IndentAndOutdentSelectedLines)
{
    Load(QStringLiteral("  \tx\n      x\n\tx\nx\nlast"));
    Select(0, static_cast<int>(Text().indexOf(QStringLiteral("last"))));
    // Up to one tab width of 4 goes from each line: two blanks and a tab reach column 4 and all
    // go, six blanks leave two, and a line without an indent stays.
    ASSERT_TRUE(edit->OutdentSelection());
    EXPECT_EQ(Text(), QStringLiteral("x\n  x\nx\nx\nlast"));
    // From the middle of line 2 to the very start of line 5: lines 2, 3 and 4.
    Load(QStringLiteral("l1\nl2\nl3\nl4\nl5"));
    // Position 4 is between the "l" and the "2" of the second line, and 12 is the start of "l5".
    Select(4, 12);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Text(), QStringLiteral("l1\n\tl2\n\tl3\n\tl4\nl5"));
    // Tab left the same lines selected, so Shift+Tab acts on them again. It is a step of its own,
    // and the Undo below brings back the tabs and not the text before them.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Text(), QStringLiteral("l1\nl2\nl3\nl4\nl5"));
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(), QStringLiteral("l1\n\tl2\n\tl3\n\tl4\nl5"));
    // Many lines: still one step.
    QString many;
    for (int i = 0; i < 100; ++i)
        many += QStringLiteral("line\n");
    Load(many);
    Select(0, static_cast<int>(many.size()));
    edit->IndentSelection();
    // The selection ends in the empty line after the last line end, which gets no tab, so there
    // are 100 and not 101.
    EXPECT_EQ(Text().count(QLatin1Char('\t')), 100);
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(), many);
    // An empty selection: the commands are disabled and do nothing.
    Caret(0);
    EXPECT_FALSE(edit->IndentSelection());
    CCmdUI ui(ID_SCRIPTEDIT_INDENT);
    // True says that the control knows the command; whether it can run now is in m_bEnabled.
    ASSERT_TRUE(edit->UpdateCommand(ui));
    EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(SyntaxEditTest, EditableRangeRefusesEditsInTheHeadAndTail)
{
    // The range belongs to CHHScriptEdit. The cast holds because SetUp made the control as that
    // type.
    auto* script = static_cast<CHHScriptEdit*>(edit.get());
    Load(QStringLiteral("HEAD LINE\nbody text\nTAIL"));  // head: 10, tail: 5 ("\nTAIL")
    // The arguments are the lengths of the head and the tail, not positions. The text has 24
    // characters, so the editable part runs from 10 to 24 - 5 = 19.
    script->SetEditableRange(10, 5);
    EXPECT_EQ(script->GetEditableRange(), std::make_pair(10, 19));
    Caret(3);
    Type("x");
    EXPECT_EQ(Text(), QStringLiteral("HEAD LINE\nbody text\nTAIL"));
    // A refused key must not leave a record, or the next Undo would seem to do nothing.
    EXPECT_EQ(edit->UndoHistory().RecordCount(), 0);
    // A selection from the head into the body is cut down before typing.
    Select(5, 14);
    Type("Y");
    EXPECT_EQ(Text(), QStringLiteral("HEAD LINE\nY text\nTAIL"));
    Caret(static_cast<int>(Text().indexOf(QStringLiteral("TAIL"))) + 1);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Text(), QStringLiteral("HEAD LINE\nY text\nTAIL"));
    // Negative lengths lift the limit, and the head can be edited again.
    script->SetEditableRange(-1, -1);
    Caret(0);
    Type("z");
    EXPECT_EQ(Text(), QStringLiteral("zHEAD LINE\nY text\nTAIL"));
}

TEST_F(SyntaxEditTest, SettingsOutOfRangeAreIgnored)
{
    EXPECT_EQ(edit->GetTabSize(), 4);
    edit->SetTabSize(21);
    edit->SetTabSize(-1);
    EXPECT_EQ(edit->GetTabSize(), 4);
    const ScriptColourTable before = DefaultScriptColours();
    edit->SetColor(11, 0x123456, true, true);
    edit->SetColor(-1, 0x123456, true, true);
    // The whole table is compared, so an index out of range that wrote into another entry would
    // show up too.
    for (int i = 0; i < kScriptColourCount; ++i)
        EXPECT_EQ(edit->GetColor(i), before[static_cast<std::size_t>(i)]);
    // A colour is applied by the next colouring.
    Load(QStringLiteral("Dim x"));
    edit->SetColor(1, 0x112233, true, false);
    // SetColor changes the table and leaves the shown text alone, so the new colour needs a fresh
    // colouring before it appears in the block's formats.
    edit->ReapplyText();
    const QTextBlock block = edit->document()->firstBlock();
    ASSERT_FALSE(block.layout()->formats().isEmpty());
    EXPECT_EQ(block.layout()->formats().first().format.foreground().color().rgb() & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(block.layout()->formats().first().format.fontWeight(), QFont::Bold);
    // Redraw suspension nests.
    edit->SuspendRedraw();
    edit->SuspendRedraw();
    EXPECT_FALSE(edit->viewport()->updatesEnabled());
    // Calls to SuspendRedraw are counted: the first resume of two keeps the control still, and the
    // second turns updates on again. Each suspend needs its own resume.
    edit->ResumeRedraw();
    EXPECT_FALSE(edit->viewport()->updatesEnabled());
    edit->ResumeRedraw();
    EXPECT_TRUE(edit->viewport()->updatesEnabled());
}

TEST_F(SyntaxEditTest, ContextMenuAndClipboardCommands)
{
    Load(QStringLiteral("abc def"));
    Caret(0);
    std::unique_ptr<QMenu> menu(edit->CreateContextMenu());
    const QList<QAction*> actions = menu->actions();
    // The clipboard items, then the script control's list, quick-info and
    // mark items after two separators.
    ASSERT_EQ(actions.size(), 11);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Cu&t\tCtrl-X"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Copy\tCtrl-C"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("&Paste\tCtrl-V"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    Select(0, 3);
    // The items are enabled or disabled when the menu is built, so the new selection needs a new
    // menu.
    menu.reset(edit->CreateContextMenu());
    ASSERT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(Text(), QStringLiteral(" def"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    EXPECT_TRUE(edit->ExecuteCommand(ID_SCRIPTEDIT_PASTE));
    EXPECT_EQ(Text(), QStringLiteral("abc def"));
    // The cut and the paste are separate steps: one Undo takes back the paste and leaves the text
    // as the cut had made it.
    EXPECT_TRUE(edit->ExecuteCommand(ID_SCRIPTEDIT_UNDO));
    EXPECT_EQ(Text(), QStringLiteral(" def"));
}

TEST_F(SyntaxEditTest, PageMarginsGoThroughThePrinter)
{
    // The default margins are shared by the whole process. They are reset here and again at the
    // end, so that neither an earlier test nor a later one depends on the values set in between.
    ScriptDefaultPageMargins() = ScriptPageMargins();
    Make<CHHSyntaxEdit>();
    EXPECT_EQ(edit->GetPageMargins().left, 720);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    edit->PutPageMargins(printer);
    // Margins are kept in units of 1440 to the inch, so 720 is half an inch. The inch values set
    // below become 1440 on the left, 360 at the top and 1080 at the bottom.
    EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Inch).left(), 0.5, 1e-6);
    printer.setPageMargins(QMarginsF(1.0, 0.25, 0.5, 0.75), QPageLayout::Inch);
    // Takes the margins into this control and into the process-wide defaults, from which the
    // control made below gets its own.
    edit->TakePageMargins(printer);
    EXPECT_EQ(edit->GetPageMargins().left, 1440);
    EXPECT_EQ(edit->GetPageMargins().top, 360);
    EXPECT_EQ(ScriptDefaultPageMargins().bottom, 1080);
    Make<CHHSyntaxEdit>();  // a new control copies the process-wide margins
    EXPECT_EQ(edit->GetPageMargins().left, 1440);
    ScriptDefaultPageMargins() = ScriptPageMargins();
}

TEST_F(SyntaxEditTest, HostileTextsNeverHang)
{
    // A Latin-1 file: shown through Latin-1 and saved back byte for byte.
    const std::string bytes = "' Gr\xFC\xDF" "e\r\nMsgBox \"\xE9t\xE9\"\r\n";
    ScriptFileText file = ScriptTextFromBytes(bytes);
    Load(QString::fromUtf16(file.text.data(), static_cast<qsizetype>(file.text.size())));
    const QString shown = Text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("' Gr\u00FC\u00DFe\n")));
    // A copy, since the conversion takes the encoding by reference and changes it to UTF-8 when a
    // character does not fit Latin-1.
    ScriptTextEncoding encoding = file.encoding;
    EXPECT_EQ(ScriptBytesFromText(std::u16string(reinterpret_cast<const char16_t*>(shown.utf16()),
                                                 static_cast<std::size_t>(shown.size())),
                                  encoding, file.crlf),
              bytes);
    // A very long line and an unterminated block comment over many lines.
    QString text = QString(100000, QLatin1Char('a')) + QStringLiteral("\n");
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("var x = \"s\"; // c\n");
    Load(text, &js);
    QElapsedTimer timer;
    // Started after Load, so the limit covers the edits alone: an opener that recolours 3000 lines
    // and a key in the middle of a line of 100000 characters.
    timer.start();
    Caret(100001);
    Type("/*");
    Caret(50000);
    Type("b");
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(edit->ColourIndexAt(static_cast<int>(Text().size()) - 2), 2);
    // The opener was typed at 100001, and the "b" typed before it moved it to 100002. Delete takes
    // its "/", and the "*" that stays opens nothing.
    Caret(100002);
    Key(Qt::Key_Delete);
    EXPECT_EQ(edit->ColourIndexAt(static_cast<int>(Text().size()) - 2), 2);  // still "// c"
    // The line now starts at 100002 with "*var x = ", so the quote is at 100011 and the "s" in the
    // string at 100012.
    EXPECT_EQ(edit->ColourIndexAt(100012), 3);                               // the string again
}

TEST_F(SyntaxEditTest, EditsMarkTheDocumentOfTheViewAround)
{
    CGyroluxDoc doc;
    CGyroluxView view;
    view.SetDocument(&doc);
    // The view is the parent and owns the control. Through it an edit finds the document to mark,
    // so no pointer to the document is passed to the control.
    auto* inner = new CHHSyntaxEdit(&view);
    inner->Initialize(true);
    inner->SetText(QStringLiteral("x"));
    EXPECT_FALSE(doc.IsModified());  // loading is no change
    int flagged = 0;
    QObject::connect(inner, &CHHSyntaxEdit::ModifiedFlagSet, [&] { ++flagged; });
    QTextCursor c = inner->textCursor();
    // The text goes in through a cursor and not by a key, so this shows that the marking hangs on
    // the change of the text itself.
    c.insertText(QStringLiteral("y"));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(inner->IsModified());
    EXPECT_EQ(flagged, 1);
    // Takes the document off the view before both locals are destroyed.
    view.SetDocument(nullptr);
}

TEST_F(SyntaxEditTest, JoiningLinesRecoloursTheLineAfter)
{
    // The line after a join was coloured by the state of the line that went.
    Load(QStringLiteral("// x\n/* y\nz */ w\nvar q;"), &js);
    Caret(4);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Text(), QStringLiteral("// x/* y\nz */ w\nvar q;"));
    EXPECT_EQ(FirstWrongColour(), -1);
    EXPECT_EQ(edit->ColourIndexAt(static_cast<int>(Text().indexOf(QStringLiteral("*/")))), 5);
    // And the other way: a join that opens a comment over the next lines.
    Load(QStringLiteral("a = \"x\n/* y\nvar q;"), &js);
    Select(5, 7);
    Key(Qt::Key_Delete);
    EXPECT_EQ(FirstWrongColour(), -1);
}
