#pragma once
// Find and replace in the script edit control: the Find dialog (28170), a
// modal question that closes on Find Next or Mark All and then searches; F3
// to search again; Mark All, which bookmarks every line holding a match; and
// the Replace dialog (28171), which stays open and asks the control through
// its FindMessage signal. The search options and the lists of earlier texts
// are shared by every editor of the process (FindReplaceSearch.h).
//
// Wiring: AttachFindReplace(edit) gives the control its Find (57636, Ctrl+F),
// Replace (57641) and Repeat (57640, F3) commands.

#include "scripting/editor/FindReplaceSearch.h"

#include <QDialog>
#include <QObject>
#include <QString>

class CHHScriptEdit;
class QComboBox;

// The values of the Find dialog.
struct CHHFindData {
    QString findText;
    int matchCase = 0;
    int wholeWord = 0;
    int regularExpression = 0;
    int direction = 1;  // 0 up, 1 down
};

// The values of the Replace dialog.
struct CHHReplaceData {
    QString findText;
    QString replaceText;
    int matchCase = 0;
    int wholeWord = 0;
    int regularExpression = 0;
    int replaceIn = 0;  // 0 whole file, 1 selection
    int selectionSpansLines = 0;
};

enum FindReplaceDialogId : int {
    IDD_FIND = 28170,
    IDD_REPLACE = 28171,
    IDC_FIND_WHAT = 28194,
    IDC_FIND_WHOLE_WORD = 28196,
    IDC_FIND_MATCH_CASE = 28197,
    IDC_FIND_REGULAR_EXPRESSION = 28198,
    IDC_FIND_UP = 28199,
    IDC_FIND_DOWN = 28200,
    IDC_REPLACE_WITH = 28201,
    IDC_REPLACE_SELECTION = 28202,
    IDC_REPLACE_WHOLE_FILE = 28203,
    IDC_FIND_NEXT = 28204,
    IDC_FIND_MARK_ALL = 28205,
    IDC_REPLACE_ONE = 28206,
    IDC_REPLACE_ALL = 28207,
    IDC_FIND_CANCEL = 2,
};

// The Find dialog: closes with IDC_FIND_NEXT or IDC_FIND_MARK_ALL as its
// result, or rejected (Cancel, or an empty find text).
class CHHFindDlg : public QDialog {
    Q_OBJECT
public:
    CHHFindDlg(const CHHFindData& data, QWidget* parent);
    CHHFindData Data() const;

private:
    void Close(int id);

    QComboBox* m_pFind;
};

// The Replace dialog: its buttons ask the control through FindMessage and do
// not close it.
class CHHReplaceDlg : public QDialog {
    Q_OBJECT
public:
    CHHReplaceDlg(const CHHReplaceData& data, QWidget* parent);
    CHHReplaceData Data() const;
    // Enables the buttons for the next step; id is the default button.
    void SetButtons(int id);

signals:
    // A button (IDC_FIND_NEXT, IDC_REPLACE_ONE, IDC_REPLACE_ALL) asks the
    // control; it sets *found to its answer.
    void FindMessage(int id, bool* found);

private:
    void Press(int id);

    QComboBox* m_pFind;
    QComboBox* m_pReplace;
};

// Searching and replacing in one edit control.
class CHHFindReplace : public QObject {
    Q_OBJECT
public:
    explicit CHHFindReplace(CHHScriptEdit& edit);

    // Find Next with the process's state: selects the match; false when none.
    bool FindNext();
    // Nothing found: the next search starts anew, and the control beeps.
    void NotFound();
    // F3: Find Next, and once more from the caret after a miss; no beep.
    void FindAgain();
    // Bookmarks every line holding a match of the state's find text.
    void MarkAll();
    // Opens the Find dialog and runs what it closed with.
    void FindDialog();
    // What the Find dialog's result asks for (IDC_FIND_NEXT,
    // IDC_FIND_MARK_ALL; anything else is Cancel).
    void RunFindDialogResult(int result, const CHHFindData& data);
    // The Replace dialog's values for the control's selection.
    CHHReplaceData ReplaceDialogData() const;
    // Opens the Replace dialog (modal, until it is cancelled).
    void ReplaceDialog();
    // Connects a Replace dialog's questions to this control.
    void ConnectReplaceDialog(CHHReplaceDlg& dlg);
    // A Replace dialog's question: the answer is found (Find Next, Replace)
    // or anything replaced (Replace All).
    bool OnFindMessage(int id, const CHHReplaceData& data, QWidget* dialog = nullptr);
    // Moves a dialog off the selection end when it covers it.
    void MoveDialogAway(QWidget* dialog);

    const FindReplaceWrap& Wrap() const { return m_wrap; }

private:
    bool ReplaceAll(const CHHReplaceData& data);
    void TakeReplaceData(const CHHReplaceData& data);
    // After a search dialog: the control's window active, the control focused.
    void GiveKeysBackToText();

    CHHScriptEdit& m_edit;
    FindReplaceWrap m_wrap;
};

CHHFindReplace* AttachFindReplace(CHHScriptEdit& edit);
