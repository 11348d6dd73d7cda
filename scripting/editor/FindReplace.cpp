/*
 * Runs find and replace for one script edit control. The two dialogs collect values and fill the
 * histories of earlier texts, while CHHFindReplace copies those values into the shared search
 * state and does the searching and selecting. The Find dialog closes first and its result code
 * says what to run; the Replace dialog stays open and emits FindMessage, whose answer picks its
 * next default button. How far a search has gone round the text is kept in m_wrap, which is told
 * to start afresh by setting newSearch. Offsets in CurrentText() are used directly as document
 * positions, so the two must stay in step.
 */
#include "scripting/editor/FindReplace.h"

#include "app/DialogControls.h"
#include "platform/WaitCursor.h"
#include "scripting/editor/ScriptEdit.h"
#include "scripting/editor/ScriptEditIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString FindReplaceQ(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

std::u16string FindReplaceU16(const QString& s)
{
    return s.toStdU16String();
}

// A view of a text without copying it.
std::u16string_view FindReplaceView(const QString& s)
{
    // The view borrows the string's UTF-16 buffer, so it holds only while that string lives
    // unchanged.
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}

// Builds an editable combo listing the history, newest first. Filling an empty combo makes its
// first entry current, so callers set their own edit text afterwards.
QComboBox* FindReplaceMakeCombo(QWidget* parent, int id, const std::vector<std::u16string>& history)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(gyui::IdName(id));
    combo->setEditable(true);
    // Enter must not add what was typed to the list; the entries come from the history, which the
    // dialogs update themselves.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(220);
    for (const std::u16string& entry : history)
        combo->addItem(FindReplaceQ(entry));
    return combo;
}

// The option check boxes both dialogs share (the regular-expression box
// carries its value but stays hidden).
struct FindReplaceChecks {
    QCheckBox* whole;
    QCheckBox* matchCase;
    QCheckBox* regular;
};

FindReplaceChecks FindReplaceMakeChecks(QWidget* dlg, int wholeWord, int matchCase, int regular)
{
    FindReplaceChecks c{gyui::MakeCheck(dlg, IDC_FIND_WHOLE_WORD, QStringLiteral("Match &whole word only")),
                        gyui::MakeCheck(dlg, IDC_FIND_MATCH_CASE, QStringLiteral("Match &case")),
                        gyui::MakeCheck(dlg, IDC_FIND_REGULAR_EXPRESSION, QStringLiteral("Regular &expression"))};
    c.whole->setChecked(wholeWord != 0);
    c.matchCase->setChecked(matchCase != 0);
    c.regular->setChecked(regular != 0);
    // Hidden, the box still holds its checked state, so FindReplaceReadChecks hands the option
    // back as it came in.
    c.regular->hide();
    return c;
}

// Finds the boxes by control id, so FindReplaceMakeChecks must have run for this dialog. The
// results are 0 or 1, whatever non-zero value went in.
void FindReplaceReadChecks(const QWidget* dlg, int& wholeWord, int& matchCase, int& regular)
{
    wholeWord = gyui::FindControl<QCheckBox>(dlg, IDC_FIND_WHOLE_WORD)->isChecked() ? 1 : 0;
    matchCase = gyui::FindControl<QCheckBox>(dlg, IDC_FIND_MATCH_CASE)->isChecked() ? 1 : 0;
    regular = gyui::FindControl<QCheckBox>(dlg, IDC_FIND_REGULAR_EXPRESSION)->isChecked() ? 1 : 0;
}

// Puts the find text (when not empty) on top of the find history.
void FindReplaceRememberFind(const QString& findText)
{
    if (!findText.isEmpty())
        FindReplacePushHistory(FindReplaceFindHistory(), FindReplaceU16(findText));
}

}  // namespace

// ---------------------------------------------------------------------------
// Find dialog

CHHFindDlg::CHHFindDlg(const CHHFindData& data, QWidget* parent) : QDialog(parent)
{
    setObjectName(gyui::IdName(IDD_FIND));
    setWindowTitle(QStringLiteral("Find"));
    m_pFind = FindReplaceMakeCombo(this, IDC_FIND_WHAT, FindReplaceFindHistory());
    m_pFind->setEditText(data.findText);
    const auto [whole, matchCase, regular] =
        FindReplaceMakeChecks(this, data.wholeWord, data.matchCase, data.regularExpression);
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    QRadioButton* up = gyui::MakeRadio(direction, IDC_FIND_UP, QStringLiteral("&Up"));
    QRadioButton* down = gyui::MakeRadio(direction, IDC_FIND_DOWN, QStringLiteral("&Down"));
    (data.direction == 0 ? up : down)->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up);
    directionLayout->addWidget(down);
    // As with the regular-expression box, the hidden radio buttons keep the direction passed in,
    // and Data() reads it from them.
    direction->hide();
    QPushButton* next = gyui::MakeButton(this, IDC_FIND_NEXT, QStringLiteral("&Find Next"));
    QPushButton* markAll = gyui::MakeButton(this, IDC_FIND_MARK_ALL, QStringLiteral("&Mark All"));
    QPushButton* cancel = gyui::MakeButton(this, IDC_FIND_CANCEL, QStringLiteral("Cancel"));
    next->setDefault(true);

    auto* grid = new QGridLayout(this);
    auto* row = new QHBoxLayout;
    QLabel* findLabel = gyui::MakeLabel(this, QStringLiteral("Fi&nd what:"));
    findLabel->setBuddy(m_pFind);
    row->addWidget(findLabel);
    row->addWidget(m_pFind, 1);
    grid->addLayout(row, 0, 0);
    grid->addWidget(whole, 1, 0);
    grid->addWidget(matchCase, 2, 0);
    grid->addWidget(regular, 3, 0);
    grid->addWidget(direction, 4, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(markAll);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 1, 5, 1);

    connect(next, &QPushButton::clicked, this, [this] { Close(IDC_FIND_NEXT); });
    connect(markAll, &QPushButton::clicked, this, [this] { Close(IDC_FIND_MARK_ALL); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the live controls, so it also works after exec() has returned, as long as the dialog
// object exists; FindDialog relies on that.
CHHFindData CHHFindDlg::Data() const
{
    CHHFindData d;
    d.findText = m_pFind->currentText();
    FindReplaceReadChecks(this, d.wholeWord, d.matchCase, d.regularExpression);
    d.direction = gyui::FindControl<QRadioButton>(this, IDC_FIND_UP)->isChecked() ? 0 : 1;
    return d;
}

// Ends the dialog with the button's id as the result of exec(). An empty find text becomes a
// rejection, so neither the history nor the search state changes.
void CHHFindDlg::Close(int id)
{
    const QString text = m_pFind->currentText();
    if (text.isEmpty()) {
        reject();
        return;
    }
    FindReplaceRememberFind(text);
    // The ids (28204 and 28205) can't be confused with QDialog's own results, 0 for rejected and 1
    // for accepted.
    done(id);
}

// ---------------------------------------------------------------------------
// Replace dialog

CHHReplaceDlg::CHHReplaceDlg(const CHHReplaceData& data, QWidget* parent) : QDialog(parent)
{
    setObjectName(gyui::IdName(IDD_REPLACE));
    setWindowTitle(QStringLiteral("Replace"));
    m_pFind = FindReplaceMakeCombo(this, IDC_FIND_WHAT, FindReplaceFindHistory());
    m_pFind->setEditText(data.findText);
    m_pReplace = FindReplaceMakeCombo(this, IDC_REPLACE_WITH, FindReplaceReplaceHistory());
    // The newest replacement in the history wins over data.replaceText, which is shown only while
    // the history is still empty.
    if (m_pReplace->count() > 0)
        m_pReplace->setCurrentIndex(0);
    else
        m_pReplace->setEditText(data.replaceText);
    const auto [whole, matchCase, regular] =
        FindReplaceMakeChecks(this, data.wholeWord, data.matchCase, data.regularExpression);
    auto* replaceIn = new QGroupBox(QStringLiteral("Replace in"), this);
    QRadioButton* wholeFile = gyui::MakeRadio(replaceIn, IDC_REPLACE_WHOLE_FILE, QStringLiteral("&Whole file"));
    QRadioButton* selection = gyui::MakeRadio(replaceIn, IDC_REPLACE_SELECTION, QStringLiteral("&Selection"));
    auto* replaceInLayout = new QVBoxLayout(replaceIn);
    replaceInLayout->addWidget(wholeFile);
    replaceInLayout->addWidget(selection);
    // A selection within one line is no range to replace in.
    const bool spans = data.selectionSpansLines != 0;
    // ReplaceDialogData sets replaceIn to 1 for a selection of any length, so a selection within
    // one line arrives as 1 with spans false and falls back to the whole file.
    selection->setEnabled(spans);
    (spans && data.replaceIn == 1 ? selection : wholeFile)->setChecked(true);

    QPushButton* next = gyui::MakeButton(this, IDC_FIND_NEXT, QStringLiteral("&Find Next"));
    QPushButton* replace = gyui::MakeButton(this, IDC_REPLACE_ONE, QStringLiteral("&Replace"));
    QPushButton* all = gyui::MakeButton(this, IDC_REPLACE_ALL, QStringLiteral("Replace &All"));
    QPushButton* cancel = gyui::MakeButton(this, IDC_FIND_CANCEL, QStringLiteral("Cancel"));

    auto* grid = new QGridLayout(this);
    QLabel* findLabel = gyui::MakeLabel(this, QStringLiteral("Fi&nd what:"));
    findLabel->setBuddy(m_pFind);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_pFind, 0, 1);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Replace with:")), 1, 0);
    grid->addWidget(m_pReplace, 1, 1);
    grid->addWidget(whole, 2, 0, 1, 2);
    grid->addWidget(matchCase, 3, 0, 1, 2);
    grid->addWidget(regular, 4, 0, 1, 2);
    grid->addWidget(replaceIn, 5, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(replace);
    buttons->addWidget(all);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 6, 1);

    connect(next, &QPushButton::clicked, this, [this] { Press(IDC_FIND_NEXT); });
    connect(replace, &QPushButton::clicked, this, [this] { Press(IDC_REPLACE_ONE); });
    connect(all, &QPushButton::clicked, this, [this] { Press(IDC_REPLACE_ALL); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Choosing a range or editing the find text makes the selected match stale as the next step,
    // so Find Next becomes the default again; with the selection as range, SetButtons turns that
    // into Replace All.
    connect(wholeFile, &QRadioButton::clicked, this, [this] { SetButtons(IDC_FIND_NEXT); });
    connect(selection, &QRadioButton::clicked, this, [this] { SetButtons(IDC_FIND_NEXT); });
    connect(m_pFind, &QComboBox::editTextChanged, this, [this] { SetButtons(IDC_FIND_NEXT); });
    // Setting a radio button from code emits no clicked signal, so the first button state has to
    // be set here, once the buttons exist.
    SetButtons(IDC_FIND_NEXT);
}

CHHReplaceData CHHReplaceDlg::Data() const
{
    CHHReplaceData d;
    d.findText = m_pFind->currentText();
    d.replaceText = m_pReplace->currentText();
    FindReplaceReadChecks(this, d.wholeWord, d.matchCase, d.regularExpression);
    const auto* selection = gyui::FindControl<QRadioButton>(this, IDC_REPLACE_SELECTION);
    d.replaceIn = selection->isChecked() ? 1 : 0;
    // The Selection button is enabled only for a selection over several lines, so its enabled
    // state gives back the value the dialog was built with.
    d.selectionSpansLines = selection->isEnabled() ? 1 : 0;
    return d;
}

// Replacing in a selection works only as a whole: stepping with Find Next would replace the very
// selection that marks the range. So Find Next and Replace are disabled then, and Replace All is
// the default whatever id says.
void CHHReplaceDlg::SetButtons(int id)
{
    auto* next = gyui::FindControl<QPushButton>(this, IDC_FIND_NEXT);
    auto* replace = gyui::FindControl<QPushButton>(this, IDC_REPLACE_ONE);
    auto* all = gyui::FindControl<QPushButton>(this, IDC_REPLACE_ALL);
    auto* cancel = gyui::FindControl<QPushButton>(this, IDC_FIND_CANCEL);
    const bool inSelection = gyui::FindControl<QRadioButton>(this, IDC_REPLACE_SELECTION)->isChecked();
    next->setEnabled(!inSelection);
    replace->setEnabled(!inSelection);
    all->setEnabled(true);
    cancel->setEnabled(true);
    const int defaultId = inSelection ? IDC_REPLACE_ALL : id;
    for (QPushButton* b : {next, replace, all, cancel})
        b->setDefault(b->objectName() == gyui::IdName(defaultId));
}

// Records both texts, asks the control and prepares the next step. After a hit the match is
// selected, so Replace becomes the default and Enter replaces it; after a miss, or after Replace
// All, the default is Cancel.
void CHHReplaceDlg::Press(int id)
{
    const CHHReplaceData d = Data();
    FindReplaceRememberFind(d.findText);
    // Unlike the find text, an empty replacement is recorded too, so a deletion is offered again
    // the next time the dialog opens.
    FindReplacePushHistory(FindReplaceReplaceHistory(), FindReplaceU16(d.replaceText));
    bool found = false;
    // The slot writes through a pointer to this local, so it has to run before emit returns, which
    // needs a direct connection. With nothing connected the answer stays false.
    emit FindMessage(id, &found);
    if (id == IDC_REPLACE_ALL)
        SetButtons(IDC_FIND_CANCEL);
    else
        SetButtons(found ? IDC_REPLACE_ONE : IDC_FIND_CANCEL);
}

// ---------------------------------------------------------------------------
// The control's searching

CHHFindReplace::CHHFindReplace(CHHScriptEdit& edit) : QObject(&edit), m_edit(edit)
{
    // The edit control is the QObject parent and so deletes this object, which keeps m_edit valid
    // for as long as the commands use it.
    setObjectName(QStringLiteral("CHHFindReplace"));
    const auto hasText = [this](CCmdUI& ui) { ui.Enable(!m_edit.document()->isEmpty()); };
    edit.OnCommand(ID_SCRIPTEDIT_FIND, [this] { FindDialog(); });
    edit.OnUpdate(ID_SCRIPTEDIT_FIND, hasText);
    edit.OnCommand(ID_SCRIPTEDIT_REPLACE, [this] { ReplaceDialog(); });
    edit.OnUpdate(ID_SCRIPTEDIT_REPLACE, hasText);
    edit.OnCommand(ID_SCRIPTEDIT_REPEAT, [this] { FindAgain(); });
    // Repeat opens no dialog to ask for a text, so it also needs a find text in the shared state.
    edit.OnUpdate(ID_SCRIPTEDIT_REPEAT, [this](CCmdUI& ui) {
        ui.Enable(!m_edit.document()->isEmpty() && !FindReplaceState().findText.empty());
    });
}

// Searches from the control's selection and selects the hit with the caret at its end. A miss
// leaves the selection alone and reports nothing; callers choose between NotFound and another try.
bool CHHFindReplace::FindNext()
{
    const GyWaitCursor wait;
    const std::u16string_view text = FindReplaceView(m_edit.CurrentText());
    const QTextCursor c = m_edit.textCursor();
    const FindReplaceMatch match =
        FindReplaceNext(text, c.selectionStart(), c.selectionEnd(), FindReplaceState(), m_wrap);
    if (!match.found)
        return false;
    QTextCursor select(m_edit.document());
    select.setPosition(match.start);
    select.setPosition(match.end, QTextCursor::KeepAnchor);
    m_edit.setTextCursor(select);
    m_edit.ensureCursorVisible();
    return true;
}

void CHHFindReplace::NotFound()
{
    // Without this the old lap's limit would stay in force, and a later search would look only at
    // the stretch before the old starting point.
    m_wrap.newSearch = 1;
    m_edit.NotFound(FindReplaceQ(FindReplaceState().findText));
}

// A first miss may only mean that the lap has come back to its origin, so a fresh lap starts at
// the current selection. With origin 40 in 100 characters and the match at 30 selected, the first
// pass looks from 31 to 40 and misses; the second looks from 31 to the end and can find a match at
// 50.
void CHHFindReplace::FindAgain()
{
    if (FindNext())
        return;
    m_wrap.newSearch = 1;
    FindNext();
}

// Looks through the whole text whatever the caret or selection, and leaves m_wrap alone, so a
// search in progress can go on afterwards.
void CHHFindReplace::MarkAll()
{
    const GyWaitCursor wait;
    const CHHFindState& state = FindReplaceState();
    const std::u16string_view text = FindReplaceView(m_edit.CurrentText());
    const FindReplaceLines found =
        FindReplaceMatchLines(text, state.findText, state.matchCase != 0, state.wholeWord != 0);
    m_edit.SetBookmarks(found.lines);
}

void CHHFindReplace::FindDialog()
{
    const CHHFindState& state = FindReplaceState();
    CHHFindData data;
    data.findText = FindReplaceQ(state.findText);
    data.matchCase = state.matchCase;
    data.wholeWord = state.wholeWord;
    data.regularExpression = state.regularExpression;
    data.direction = state.searchDown ? 1 : 0;
    CHHFindDlg dlg(data, &m_edit);
    const int result = dlg.exec();
    // The focus goes back before the result is run, and also after Cancel.
    GiveKeysBackToText();
    RunFindDialogResult(result, dlg.Data());
}

// Any other result returns before the shared state is touched, so cancelling keeps the earlier
// text and options.
void CHHFindReplace::RunFindDialogResult(int result, const CHHFindData& data)
{
    if (result != IDC_FIND_NEXT && result != IDC_FIND_MARK_ALL)
        return;
    CHHFindState& state = FindReplaceState();
    state.findText = FindReplaceU16(data.findText);
    state.matchCase = data.matchCase;
    state.wholeWord = data.wholeWord;
    state.regularExpression = data.regularExpression;
    state.searchDown = data.direction == 1 ? 1 : 0;
    if (result == IDC_FIND_MARK_ALL)
        MarkAll();
    else if (!FindNext())
        NotFound();
}

CHHReplaceData CHHFindReplace::ReplaceDialogData() const
{
    const CHHFindState& state = FindReplaceState();
    CHHReplaceData data;
    data.findText = FindReplaceQ(state.findText);
    data.replaceText = FindReplaceQ(state.replaceText);
    data.matchCase = state.matchCase;
    data.wholeWord = state.wholeWord;
    data.regularExpression = state.regularExpression;
    const QTextCursor c = m_edit.textCursor();
    data.replaceIn = c.hasSelection() ? 1 : 0;
    const QTextDocument* doc = m_edit.document();
    // The end position decides, not the characters shown as selected: in "ab\ncd" a selection from
    // 0 to 3 ends at the start of the second line and so counts as spanning lines.
    data.selectionSpansLines =
        doc->findBlock(c.selectionStart()).blockNumber() != doc->findBlock(c.selectionEnd()).blockNumber() ? 1 : 0;
    return data;
}

void CHHFindReplace::ConnectReplaceDialog(CHHReplaceDlg& dlg)
{
    // The dialog's values are read anew for each question, so edits made while it is open take
    // effect. The pointer d stays good because only the dialog itself emits this signal.
    connect(&dlg, &CHHReplaceDlg::FindMessage, this, [this, d = &dlg](int id, bool* found) {
        const bool answer = OnFindMessage(id, d->Data(), d);
        if (found)
            *found = answer;
    });
}

void CHHFindReplace::ReplaceDialog()
{
    CHHReplaceDlg dlg(ReplaceDialogData(), &m_edit);
    ConnectReplaceDialog(dlg);
    // The result of exec() is not needed, since the work is done through FindMessage while the
    // dialog is open.
    dlg.exec();
    GiveKeysBackToText();
}

void CHHFindReplace::GiveKeysBackToText()
{
    // A closed modal dialog leaves no window active where no window manager
    // reactivates its owner; keys typed next (Escape among them) would then
    // reach the dialog around the text instead of the text.
    if (QWidget* window = m_edit.window())
        window->activateWindow();
    // Activating the window alone would return the focus to whichever of its widgets had it last.
    m_edit.setFocus(Qt::OtherFocusReason);
}

// The search direction in the shared state is left as it was, because the Replace dialog has no
// such choice.
void CHHFindReplace::TakeReplaceData(const CHHReplaceData& data)
{
    CHHFindState& state = FindReplaceState();
    state.findText = FindReplaceU16(data.findText);
    state.replaceText = FindReplaceU16(data.replaceText);
    state.matchCase = data.matchCase;
    state.wholeWord = data.wholeWord;
    state.regularExpression = data.regularExpression;
}

// Replace first swaps the selected text if it matches, then moves on to the next match. With no
// match selected, the first press therefore only finds one. The answer tells whether a further
// match was found, not whether something was replaced.
bool CHHFindReplace::OnFindMessage(int id, const CHHReplaceData& data, QWidget* dialog)
{
    if (id != IDC_FIND_NEXT && id != IDC_REPLACE_ONE && id != IDC_REPLACE_ALL)
        return false;
    // This must come before the search, because FindNext reads the shared state and not data.
    TakeReplaceData(data);
    if (id == IDC_REPLACE_ALL)
        return ReplaceAll(data);
    if (id == IDC_REPLACE_ONE) {
        const QString selected = m_edit.textCursor().selectedText();
        if (FindReplaceIsSelectionMatch(FindReplaceU16(selected), FindReplaceU16(data.findText),
                                        data.matchCase != 0))
            m_edit.ReplaceSelectionText(data.replaceText);
    }
    const bool found = FindNext();
    if (found) {
        // Needs the new match already selected, as the dialog is moved off the end of the
        // selection.
        if (dialog)
            MoveDialogAway(dialog);
    } else {
        NotFound();
    }
    return found;
}

// Replaces from front to back in the document and repeats each change in a local copy of the text,
// which is what gets searched. An empty find text matches nothing, so the loop ends at once and
// the result is false.
bool CHHFindReplace::ReplaceAll(const CHHReplaceData& data)
{
    const GyWaitCursor wait;
    const std::u16string find = FindReplaceU16(data.findText);
    const std::u16string replacement = FindReplaceU16(data.replaceText);
    // Positions, not a cursor: a cursor would move with the replacements.
    const int anchorBefore = m_edit.textCursor().anchor();
    const int positionBefore = m_edit.textCursor().position();
    std::u16string text = FindReplaceU16(m_edit.CurrentText());
    int start = 0, end = static_cast<int>(text.size());
    if (data.replaceIn == 1) {
        // A selection made backwards has its anchor behind its position, so the two are put in
        // order.
        start = std::min(anchorBefore, positionBefore);
        end = std::max(anchorBefore, positionBefore);
    }
    const int n = static_cast<int>(find.size());
    const int m = static_cast<int>(replacement.size());
    int count = 0;
    // Both exits from the loop lead to ResumeRedraw below; a return from inside it would leave
    // redrawing suspended.
    m_edit.SuspendRedraw();
    for (int position = start;;) {
        const int at = FindReplaceFind(text, position, end, find, data.matchCase != 0, data.wholeWord != 0);
        if (at < 0)
            break;
        QTextCursor select(m_edit.document());
        select.setPosition(at);
        select.setPosition(at + n, QTextCursor::KeepAnchor);
        m_edit.setTextCursor(select);
        // When the control reports failure the loop stops before the copy is changed, so copy and
        // document still agree and the earlier replacements count.
        if (!m_edit.ReplaceSelectionText(data.replaceText))
            break;
        text.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(n), replacement);
        // The range grows or shrinks with each replacement. Replacing "a" by "bb" in "a-a" moves
        // end from 3 to 4 and then 5, and position to 2 and then 5, where the search stops.
        end += m - n;
        // Going on behind the inserted text keeps a replacement that contains the find text, such
        // as "a" by "aa", from being matched again without end.
        position = at + m;
        ++count;
    }
    m_edit.ResumeRedraw();
    // The limit kept in m_wrap belongs to the text before the replacements.
    m_wrap.newSearch = 1;
    if (count == 0)
        NotFound();
    QTextCursor after(m_edit.document());
    const int length = static_cast<int>(text.size());
    if (data.replaceIn == 1) {
        // end has followed the change in length, so the selection again covers the whole replaced
        // range and Replace All can be run on it again.
        after.setPosition(std::clamp(start, 0, length));
        after.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
    } else {
        // The old offsets are set again, clamped in case the text became shorter. Anchor and
        // position keep their roles, so a backward selection stays backward.
        after.setPosition(std::clamp(anchorBefore, 0, length));
        after.setPosition(std::clamp(positionBefore, 0, length), QTextCursor::KeepAnchor);
    }
    m_edit.setTextCursor(after);
    return count > 0;
}

void CHHFindReplace::MoveDialogAway(QWidget* dialog)
{
    QTextCursor end(m_edit.document());
    end.setPosition(m_edit.textCursor().selectionEnd());
    // cursorRect is in viewport coordinates, so the viewport has to map it to the screen, not the
    // control itself.
    const QPoint point = m_edit.viewport()->mapToGlobal(m_edit.cursorRect(end).bottomLeft());
    const QRect frame = dialog->frameGeometry();
    if (!frame.contains(point))
        return;
    // Above the text is preferred, with a gap of 20: for a point at y 500 and a dialog 200 high
    // the new top is 280. Otherwise it goes 40 below the point if it fits on the screen, and if
    // not it stays where it is.
    if (frame.height() < point.y()) {
        dialog->move(frame.left(), point.y() - 20 - frame.height());
        return;
    }
    const QScreen* screen = dialog->screen();
    if (screen && point.y() + 40 + frame.height() <= screen->geometry().bottom())
        dialog->move(frame.left(), point.y() + 40);
}

// The edit control owns the result, so the caller must not delete it.
CHHFindReplace* AttachFindReplace(CHHScriptEdit& edit)
{
    return new CHHFindReplace(edit);
}

#include "moc_FindReplace.cpp"
