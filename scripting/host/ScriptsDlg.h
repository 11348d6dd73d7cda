#pragma once
// "Scripts" (dialog 290): the script files of the current folder, run,
// edited, created and deleted from here (File > Scripts..., command 32948).
//
// The list shows the files ending in .vbs, .js and .pl (without letter case)
// of the current folder, sorted, with g_strLastScript selected (else the
// first). Run ends the dialog and the script runs once it is gone; Edit and New
// open the script editor; Browse makes the folder of a chosen script the
// current one; Delete deletes the selected file at once. When a script error
// is pending (g_nScriptErrorLine >= 0), the dialog makes the failing script's
// folder the current one (LastScriptFolder) and opens the editor at the
// failing line by itself (its timer 1, 100 ms).

#include "platform/Hook.h"

#include <QDialog>
#include <QTimer>

#include <string>

class QListWidget;
class QPushButton;

// What the script editor hands back: whether it ended with Save & Run, and
// the file name it ended with (changed by Save As).
struct ScriptEditorResult {
    bool saveAndRun = false;
    std::string fileName;
};

// Replaces the script editor (CScriptEditorDlg) while it is set.
extern GyHook<ScriptEditorResult(QWidget* parent, const std::string& fileName, bool newFile)> g_hookRunScriptEditor;
ScriptEditorResult RunScriptEditor(QWidget* parent, const std::string& fileName, bool newFile);

class CScriptsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScriptsDlg(QWidget* parent = nullptr);

    // The selected entry's text ("" when none).
    std::string SelectedEntry() const;
    // After the dialog ended with Run: the file to run.
    const std::string& FileToRun() const { return m_strRunFile; }

    void FillScriptList();
    void UpdateButtons();
    void OnRun();
    void OnEdit();
    void OnNew();
    void OnBrowse();
    void OnDelete();

    QListWidget* ScriptList() const { return m_pList; }

protected:
    void reject() override;  // Close: remembers the selected script

private:
    void OnTimer();
    void SelectEntry(const std::string& name);

    QListWidget* m_pList = nullptr;
    QPushButton* m_pRun = nullptr;
    QPushButton* m_pEdit = nullptr;
    QTimer m_timer;
    std::string m_strRunFile;
};

// The command: runs the Scripts dialog modally and, when it ended with Run,
// repaints the main window and runs the chosen script (RunScriptLaunchedByProgram);
// g_strLastScript is then the script's name.
void RunScriptsDialog(QWidget* parent);
