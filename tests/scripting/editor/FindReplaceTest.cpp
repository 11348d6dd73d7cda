// Find and replace on the script edit control: Find Next wrapping once and
// then beeping, F3 silent on the only match, Mark All bookmarking lines,
// Replace with the case rule, Replace All in a selection, the dialogs' data
// and buttons, and the histories two editors share.
#include "scripting/editor/FindReplace.h"

#include "app/DialogControls.h"
#include "scripting/editor/ScriptEditIds.h"

#include "ScriptEditToolsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

class FindReplaceTest : public ScriptEditToolsTest {
protected:
    void SetUp() override
    {
        ScriptEditToolsTest::SetUp();
        FindReplaceState() = CHHFindState();
        FindReplaceFindHistory().clear();
        FindReplaceReplaceHistory().clear();
        finder = AttachFindReplace(*edit);
        beeps = std::make_unique<QSignalSpy>(edit.get(), &CHHScriptEdit::SearchNotFound);
    }
    void Find(const QString& text, bool matchCase = false, bool wholeWord = false)
    {
        CHHFindData d;
        d.findText = text;
        d.matchCase = matchCase ? 1 : 0;
        d.wholeWord = wholeWord ? 1 : 0;
        finder->RunFindDialogResult(IDC_FIND_NEXT, d);
    }

    CHHFindReplace* finder = nullptr;
    std::unique_ptr<QSignalSpy> beeps;
};

}  // namespace

TEST_F(FindReplaceTest, FindWrapsToTheOnlyMatchThenBeeps)
{
    edit->SetText(QStringLiteral("Dim needle\nx = 1\ny = 2\n"));
    Caret(LineStart(2));
    Find(QStringLiteral("needle"));
    EXPECT_EQ(beeps->count(), 0);
    EXPECT_EQ(Selected(), QStringLiteral("needle"));
    EXPECT_EQ(edit->textCursor().selectionStart(), 4);
    // The search has come back to its start: the next one beeps.
    Find(QStringLiteral("needle"));
    EXPECT_EQ(beeps->count(), 1);
    EXPECT_EQ(beeps->at(0).at(0).toString(), QStringLiteral("needle"));
    // With the only match still selected a new search steps over it and
    // stops before it: a beep again. From elsewhere it is found.
    Find(QStringLiteral("needle"));
    EXPECT_EQ(beeps->count(), 2);
    Caret(LineStart(1));
    Find(QStringLiteral("needle"));
    EXPECT_EQ(beeps->count(), 2);
    EXPECT_EQ(Selected(), QStringLiteral("needle"));
}

TEST_F(FindReplaceTest, RepeatIsSilentAndWrapsFromTheCaret)
{
    edit->SetText(QStringLiteral("a two b\nc two d\n"));
    FindReplaceState().findText = u"two";
    CCmdUI ui(ID_SCRIPTEDIT_REPEAT);
    ASSERT_TRUE(edit->UpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    Caret(0);
    Key(Qt::Key_F3);
    EXPECT_EQ(edit->textCursor().selectionStart(), 2);
    Key(Qt::Key_F3);
    EXPECT_EQ(edit->textCursor().selectionStart(), 10);
    // The wrap ended at the start; F3 starts anew from the caret, wrapping.
    Key(Qt::Key_F3);
    EXPECT_EQ(edit->textCursor().selectionStart(), 2);
    EXPECT_EQ(beeps->count(), 0);

    // The only occurrence selected: nothing, silently.
    edit->SetText(QStringLiteral("one two three\n"));
    Select(4, 7);
    Key(Qt::Key_F3);
    EXPECT_EQ(beeps->count(), 0);
    EXPECT_EQ(Selected(), QStringLiteral("two"));
}

TEST_F(FindReplaceTest, MarkAllBookmarksEachMatchingLineOnce)
{
    edit->SetText(QStringLiteral("foo foo\nbar\nxfoo\nbaz foo\n"));
    CHHFindData d;
    d.findText = QStringLiteral("foo");
    d.wholeWord = 1;
    Caret(LineStart(1));
    finder->RunFindDialogResult(IDC_FIND_MARK_ALL, d);
    EXPECT_EQ(edit->LineMarks().LinesWith(kLineMarkBookmark), (std::vector<int>{0, 3}));
    EXPECT_EQ(edit->textCursor().position(), LineStart(1));
    EXPECT_FALSE(edit->textCursor().hasSelection());
    // No match: nothing marked, no beep.
    d.findText = QStringLiteral("nothing");
    finder->RunFindDialogResult(IDC_FIND_MARK_ALL, d);
    EXPECT_EQ(beeps->count(), 0);
    EXPECT_EQ(edit->LineMarks().Records().size(), 2u);
    // Bookmarks disabled: Mark All marks nothing.
    edit->ClearBookmarks();
    edit->EnableBookmarks(false);
    d.findText = QStringLiteral("bar");
    finder->RunFindDialogResult(IDC_FIND_MARK_ALL, d);
    EXPECT_TRUE(edit->LineMarks().Empty());
}

TEST_F(FindReplaceTest, ReplaceTakesTheSelectionByTheCaseRule)
{
    struct Case {
        bool matchCase;
        const char* expected;
    };
    const Case cases[] = {{false, "Dim OTHER, value\n"}, {true, "Dim Value, value\n"}};
    for (const Case& c : cases) {
        edit->SetText(QStringLiteral("Dim Value, value\n"));
        Select(4, 9);
        CHHReplaceData d;
        d.findText = QStringLiteral("value");
        d.replaceText = QStringLiteral("OTHER");
        d.matchCase = c.matchCase ? 1 : 0;
        const bool found = finder->OnFindMessage(IDC_REPLACE_ONE, d);
        EXPECT_EQ(edit->GetText(), QString::fromUtf8(c.expected)) << c.matchCase;
        // Either way the next match is selected.
        EXPECT_TRUE(found);
        EXPECT_EQ(Selected(), QStringLiteral("value"));
        EXPECT_EQ(edit->textCursor().selectionStart(), 11);
    }
    EXPECT_EQ(finder->OnFindMessage(12345, CHHReplaceData()), false);
}

TEST_F(FindReplaceTest, ReplaceAllInsideAMultiLineSelection)
{
    edit->SetText(QStringLiteral("ab\nab ab\nxab\nab\n"));
    // Lines 1 and 2 selected.
    const int start = LineStart(1), end = LineStart(3);
    Select(start, end);
    const CHHReplaceData opened = finder->ReplaceDialogData();
    EXPECT_EQ(opened.replaceIn, 1);
    EXPECT_EQ(opened.selectionSpansLines, 1);
    CHHReplaceData d = opened;
    d.findText = QStringLiteral("ab");
    d.replaceText = QStringLiteral("item");
    EXPECT_TRUE(finder->OnFindMessage(IDC_REPLACE_ALL, d));
    EXPECT_EQ(edit->GetText(), QStringLiteral("ab\nitem item\nxitem\nab\n"));
    // The selection surrounds the changed text.
    EXPECT_EQ(edit->textCursor().selectionStart(), start);
    EXPECT_EQ(edit->textCursor().selectionEnd(), end + 3 * 2);
    EXPECT_EQ(finder->Wrap().newSearch, 1);
    EXPECT_EQ(beeps->count(), 0);
    // Each replacement is an edit of its own that undo takes back.
    EXPECT_TRUE(edit->Undo());
    EXPECT_EQ(edit->GetText(), QStringLiteral("ab\nitem item\nxab\nab\n"));

    // The whole file, with the selection kept, and a replacement containing
    // the find text is not replaced again.
    edit->SetText(QStringLiteral("ab\nab\n"));
    Select(0, 1);
    d.replaceIn = 0;
    d.replaceText = QStringLiteral("abab");
    EXPECT_TRUE(finder->OnFindMessage(IDC_REPLACE_ALL, d));
    EXPECT_EQ(edit->GetText(), QStringLiteral("abab\nabab\n"));
    EXPECT_EQ(edit->textCursor().selectionStart(), 0);
    EXPECT_EQ(edit->textCursor().selectionEnd(), 1);
    // No match: a beep.
    d.findText = QStringLiteral("zzz");
    EXPECT_FALSE(finder->OnFindMessage(IDC_REPLACE_ALL, d));
    EXPECT_EQ(beeps->count(), 1);
}

TEST_F(FindReplaceTest, ReplaceDialogButtonsAndSelection)
{
    edit->SetText(QStringLiteral("a value here\nvalue\n"));
    // A selection inside one line: "Selection" disabled, "Whole file" on.
    Select(2, 7);
    CHHReplaceDlg dlg(finder->ReplaceDialogData(), edit.get());
    finder->ConnectReplaceDialog(dlg);
    auto* wholeFile = gyui::FindControl<QRadioButton>(&dlg, IDC_REPLACE_WHOLE_FILE);
    auto* selection = gyui::FindControl<QRadioButton>(&dlg, IDC_REPLACE_SELECTION);
    ASSERT_TRUE(wholeFile && selection);
    EXPECT_FALSE(selection->isEnabled());
    EXPECT_TRUE(wholeFile->isChecked());
    auto* next = gyui::FindControl<QPushButton>(&dlg, IDC_FIND_NEXT);
    auto* replace = gyui::FindControl<QPushButton>(&dlg, IDC_REPLACE_ONE);
    auto* all = gyui::FindControl<QPushButton>(&dlg, IDC_REPLACE_ALL);
    EXPECT_TRUE(next->isDefault());
    gyui::FindControl<QComboBox>(&dlg, IDC_FIND_WHAT)->setEditText(QStringLiteral("value"));
    gyui::FindControl<QComboBox>(&dlg, IDC_REPLACE_WITH)->setEditText(QStringLiteral("v"));
    next->click();
    EXPECT_EQ(edit->textCursor().selectionStart(), 13);
    EXPECT_TRUE(replace->isDefault());
    replace->click();
    EXPECT_EQ(edit->GetText(), QStringLiteral("a value here\nv\n"));
    // The only other match is where the search began: back at the start.
    EXPECT_EQ(beeps->count(), 1);
    EXPECT_TRUE(gyui::FindControl<QPushButton>(&dlg, IDC_FIND_CANCEL)->isDefault());
    next->click();
    EXPECT_EQ(Selected(), QStringLiteral("value"));
    EXPECT_EQ(beeps->count(), 1);
    all->click();
    EXPECT_EQ(edit->GetText(), QStringLiteral("a v here\nv\n"));
    EXPECT_TRUE(gyui::FindControl<QPushButton>(&dlg, IDC_FIND_CANCEL)->isDefault());
    EXPECT_EQ(FindReplaceFindHistory(), (std::vector<std::u16string>{u"value"}));
    EXPECT_EQ(FindReplaceReplaceHistory(), (std::vector<std::u16string>{u"v"}));

    // A selection over two lines: Replace All is the only way on.
    Select(0, 10);
    CHHReplaceDlg spans(finder->ReplaceDialogData(), edit.get());
    EXPECT_TRUE(gyui::FindControl<QRadioButton>(&spans, IDC_REPLACE_SELECTION)->isChecked());
    EXPECT_FALSE(gyui::FindControl<QPushButton>(&spans, IDC_FIND_NEXT)->isEnabled());
    EXPECT_FALSE(gyui::FindControl<QPushButton>(&spans, IDC_REPLACE_ONE)->isEnabled());
    EXPECT_TRUE(gyui::FindControl<QPushButton>(&spans, IDC_REPLACE_ALL)->isDefault());
    gyui::FindControl<QRadioButton>(&spans, IDC_REPLACE_WHOLE_FILE)->click();
    EXPECT_TRUE(gyui::FindControl<QPushButton>(&spans, IDC_FIND_NEXT)->isEnabled());
    EXPECT_TRUE(gyui::FindControl<QPushButton>(&spans, IDC_FIND_NEXT)->isDefault());
}

TEST_F(FindReplaceTest, TwoEditorsShareTheHistoriesAndTheState)
{
    edit->SetText(QStringLiteral("alpha beta\n"));
    auto other = MakeEdit();
    other->SetText(QStringLiteral("beta gamma beta\n"));
    CHHFindReplace* otherFinder = AttachFindReplace(*other);

    // The first editor's Find dialog, answered with Find Next.
    QTimer::singleShot(0, [] {
        auto* dlg = QApplication::activeModalWidget();
        ASSERT_TRUE(dlg && dlg->objectName() == gyui::IdName(IDD_FIND));
        gyui::FindControl<QComboBox>(dlg, IDC_FIND_WHAT)->setEditText(QStringLiteral("beta"));
        gyui::FindControl<QCheckBox>(dlg, IDC_FIND_MATCH_CASE)->setChecked(true);
        gyui::FindControl<QPushButton>(dlg, IDC_FIND_NEXT)->click();
    });
    Caret(0);
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Selected(), QStringLiteral("beta"));
    // Ctrl+H opens the Replace dialog.
    QString replaceOpened;
    QTimer::singleShot(0, [&replaceOpened] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_TRUE(dlg);
        replaceOpened = dlg->objectName();
        static_cast<QDialog*>(dlg)->reject();
    });
    Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(replaceOpened, gyui::IdName(IDD_REPLACE));
    EXPECT_EQ(FindReplaceFindHistory(), (std::vector<std::u16string>{u"beta"}));

    // The second editor's dialog opens with the same text, options and list.
    CHHFindData seen;
    int count = -1;
    QTimer::singleShot(0, [&seen, &count] {
        auto* dlg = qobject_cast<CHHFindDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        seen = dlg->Data();
        count = gyui::FindControl<QComboBox>(dlg, IDC_FIND_WHAT)->count();
        dlg->reject();
    });
    otherFinder->FindDialog();
    EXPECT_EQ(seen.findText, QStringLiteral("beta"));
    EXPECT_EQ(seen.matchCase, 1);
    EXPECT_EQ(count, 1);
    // F3 in the second editor searches for the shared text.
    QTextCursor c = other->textCursor();
    c.setPosition(1);
    other->setTextCursor(c);
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(other.get(), &f3);
    EXPECT_EQ(other->textCursor().selectionStart(), 11);
    // An empty find text closes the dialog like Cancel.
    QTimer::singleShot(0, [] {
        auto* dlg = QApplication::activeModalWidget();
        ASSERT_TRUE(dlg);
        gyui::FindControl<QComboBox>(dlg, IDC_FIND_WHAT)->setEditText(QString());
        gyui::FindControl<QPushButton>(dlg, IDC_FIND_NEXT)->click();
    });
    otherFinder->FindDialog();
    EXPECT_EQ(FindReplaceState().findText, u"beta");
}

TEST_F(FindReplaceTest, FoundMatchIsNotLeftUnderTheReplaceDialog)
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("line %1 word\n").arg(i);
    edit->SetText(text);
    Caret(LineStart(12));
    QDialog dlg;
    dlg.setGeometry(edit->mapToGlobal(QPoint(0, 0)).x(), edit->mapToGlobal(QPoint(0, 0)).y(), 300, 120);
    dlg.show();
    gytest::WaitForExposed(&dlg);
    Select(LineStart(12) + 8, LineStart(12) + 12);
    QTextCursor end(edit->document());
    end.setPosition(LineStart(12) + 12);
    const QPoint point = edit->viewport()->mapToGlobal(edit->cursorRect(end).bottomLeft());
    // Placed over the selection end, the dialog moves up above it.
    dlg.move(dlg.x(), point.y() - 60);
    ASSERT_TRUE(gytest::WaitFor([&] { return dlg.frameGeometry().contains(point); }, 2000));
    finder->MoveDialogAway(&dlg);
    ASSERT_TRUE(gytest::WaitFor([&] { return !dlg.frameGeometry().contains(point); }, 2000));
    EXPECT_EQ(dlg.frameGeometry().bottom() + 1, point.y() - 20);
}
