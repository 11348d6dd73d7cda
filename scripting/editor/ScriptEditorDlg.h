#pragma once
// "Script Editor" (dialog 102): one script file in the syntax-colouring edit
// control, with Save (lines end in CR LF), Save As, the editor options and
// Save & Run, which saves and ends the dialog with OK so that the Scripts
// dialog runs the script. The caret's line and column are shown beside the
// text. When a script error is pending (g_nScriptErrorLine >= 0) the editor
// opens with a bookmark and the caret on the failing line and clears it.
// Cancel and the window's close button end the editor; when the text was
// changed since it was read or saved they first ask "Save changes to
// <file>?" (Cancel there keeps the editor open). A save over the file read
// checks that it is still that file.

#include "app/ResizableDialog.h"
#include "app/core/HeldFileStamp.h"
#include "scripting/editor/ScriptEditText.h"
#include "scripting/languages/ProgramFormaters.h"

#include <QTimer>

#include <string>

class CHHScriptEdit;
class CHHFormater;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CScriptEditorDlg : public CResizableDialog {
    Q_OBJECT
public:
    explicit CScriptEditorDlg(QWidget* parent = nullptr);
    ~CScriptEditorDlg() override;

    // Set by the caller before DoModal: the file (relative to the current
    // folder or absolute) and whether it is a new one (the editor starts
    // empty instead of reading it).
    std::string m_strFileToOpen;
    bool m_bNewFile = false;

    // Reads the file and prepares the editor; false (after a message, and
    // with any pending script error cleared) when the file cannot be read.
    bool OnInitDialog() override;
    // OnInitDialog, then the modal run: IDOK after Save & Run, else IDCANCEL.
    int DoModal();

    // The name the save commands write to (changed by Save As).
    const std::string& FileName() const { return m_strFileName; }
    CHHScriptEdit* Editor() const { return m_pEdit; }
    // The formatter chosen by the file's extension.
    CHHFormater* Formatter();
    // The caret's line and column (1-based) as the fields show them.
    int CaretLine() const { return m_nLine; }
    int CaretColumn() const { return m_nColumn; }

    // Writes the text (line ends CR LF) to the file; false, after a message,
    // when it cannot be written (the text stays in the editor).
    bool Save();
    void OnSave() { Save(); }
    void OnSaveAs();
    void OnOptions();
    void OnSaveAndRun();
    // Marks a line (0-based) with a bookmark in the edit control.
    void SetBookmarkAtLine(int line);
    // Reads the caret position into the fields (the 200 ms timer).
    void OnTimer();

    void reject() override;

    // Whether the text differs from what was read or last saved.
    bool IsTextModified() const;
    // The text as it would be saved (line ends without CR).
    QString CurrentText() const;
    // The editor open now (it runs modally), or null.
    static CScriptEditorDlg* OpenEditor();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateCaption();
    void PlaceControls();

    QPushButton* m_pSaveRun = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pSaveAs = nullptr;
    QPushButton* m_pOptions = nullptr;
    QPushButton* m_pCancel = nullptr;
    QGroupBox* m_pCursorPos = nullptr;
    QLabel* m_pLineLabel = nullptr;
    QLabel* m_pColumnLabel = nullptr;
    QLineEdit* m_pLineField = nullptr;
    QLineEdit* m_pColumnField = nullptr;
    int m_nLine = 1;
    int m_nColumn = 1;
    std::string m_strFileName;
    QString m_strTextBuffer;
    QString m_strSavedText;  // the text as read or last saved
    gy::HeldFileStamp m_heldFile;
    ScriptTextEncoding m_encoding = ScriptTextEncoding::Utf8;
    QTimer m_timer;
    CHHScriptEdit* m_pEdit = nullptr;
    CCFormaterVBS m_formaterVBS;
    CCFormaterJS m_formaterJS;
    bool m_bUseVBS = true;
};
