// The Scripts dialog: the list of the current folder's scripts, Run, Close,
// Delete, New and the way back to a failing script (the dialog opens the
// editor at the failing line by itself).
#include "ScriptingFixture.h"

#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "scripting/editor/ScriptEdit.h"
#include "scripting/editor/ScriptEditorDlg.h"
#include "scripting/host/ScriptsDlg.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using scripttest::ReadText;
using scripttest::WriteText;
using gytest::OnModal;

// The texts in the order shown, so comparing them checks the sorting as well as the contents.
QStringList Entries(const CScriptsDlg& dlg)
{
    QStringList names;
    for (int i = 0; i < dlg.ScriptList()->count(); ++i)
        names << dlg.ScriptList()->item(i)->text();
    return names;
}

// Controls are found by their number as object name. The result is null for an unknown number, and
// the callers use it unchecked, so a changed number ends the test in a crash.
QPushButton* Button(QWidget* dlg, const char* id)
{
    return dlg->findChild<QPushButton*>(QString::fromLatin1(id));
}

// The file dialog of Browse: chooses s_browseChoice.
QString s_browseChoice;
// Copied while the file dialog exists, to be checked after it has closed.
QStringList s_browseFilters;
// Installed as a plain function without captures, which is why its choice and its findings pass
// through statics.
void ChooseBrowsedScript(QFileDialog* dialog)
{
    s_browseFilters = dialog->nameFilters();
    // The zero timer puts the choice off until the dialog's event loop runs. With the dialog as
    // context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_browseChoice);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

class ScriptsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterScripting();
        // The dialog lists the current folder of the process, so the test must stand in its own
        // folder before it creates one.
        std::filesystem::current_path(m_dir.path().toStdString());
        m_folder = m_dir.path().toStdString() + "/";
        // Both globals steer a new dialog: one picks the selected entry, the other makes it open
        // the editor. A value left by another test would change this one.
        g_strLastScript.clear();
        g_nScriptErrorLine = -1;
    }
    void TearDown() override
    {
        g_strLastScript.clear();
        g_nScriptErrorLine = -1;
    }
    QTemporaryDir m_dir;
    std::string m_folder;
};

} // namespace

TEST_F(ScriptsDlgTest, TheListShowsTheFoldersScriptsAndTheButtonsFollowTheSelection)
{
    {
        CScriptsDlg empty;
        EXPECT_EQ(empty.ScriptList()->count(), 0);
        // "1" and "3" are disabled while nothing is selected; the buttons checked below also work
        // with an empty list.
        EXPECT_FALSE(Button(&empty, "1")->isEnabled());
        EXPECT_FALSE(Button(&empty, "3")->isEnabled());
        for (const char* id : {"2205", "2207", "2208", "2"})
            EXPECT_TRUE(Button(&empty, id)->isEnabled()) << id;
        EXPECT_EQ(empty.windowTitle().toStdString(),
                  " Scripts in  " + std::filesystem::current_path().string());
    }
    for (const char* name : {"b.vbs", "A.VBS", "c.Js", "d.pl", "notes.txt", "e.js"})
        WriteText(m_folder + name, "x");
    // Set before the dialog is created, because the selection is already expected right after
    // construction.
    g_strLastScript = "c.Js";
    CScriptsDlg dlg;
    // The dialog sorts by name without case: d.pl comes before e.js, whereas ListScriptFiles()
    // puts .js files before .pl.
    EXPECT_EQ(Entries(dlg), (QStringList{"A.VBS", "b.vbs", "c.Js", "d.pl", "e.js"}));
    EXPECT_EQ(dlg.SelectedEntry(), "c.Js");
    EXPECT_TRUE(Button(&dlg, "1")->isEnabled());
    EXPECT_EQ(Button(&dlg, "1")->text(), QStringLiteral("&Run  "));

    // Delete: at once, no question; the list is filled again.
    MessageRecorder rec;
    Button(&dlg, "2208")->click();
    EXPECT_FALSE(std::filesystem::exists(m_folder + "c.Js"));
    EXPECT_EQ(Entries(dlg), (QStringList{"A.VBS", "b.vbs", "d.pl", "e.js"}));
    EXPECT_EQ(dlg.SelectedEntry(), "A.VBS"); // the remembered one is gone: the first
    EXPECT_EQ(rec.Count(), 0u);

    // Close remembers the selection.
    dlg.ScriptList()->setCurrentRow(1);
    // After the deletion row 1 is b.vbs.
    Button(&dlg, "2")->click();
    EXPECT_EQ(g_strLastScript, "b.vbs");
}

TEST_F(ScriptsDlgTest, RunEndsTheDialogThenRunsTheScript)
{
    scripttest::AutomationWorld world;
    // Set again once the world exists, so that the list and the script's relative "ran.txt" both
    // belong to this test's folder.
    std::filesystem::current_path(m_dir.path().toStdString());
    // The script writes the flag it sees, so the "1" read back shows both that it ran and that it
    // was launched by the program.
    WriteText(m_folder + "a.js", "var f = new ActiveXObject('Scripting.FileSystemObject').CreateTextFile('ran.txt');\n"
                                 "f.Write(new ActiveXObject('Gyrolux.1').ScriptLaunchedByGY()); f.Close();\n");
    WriteText(m_folder + "b.js", "// nothing\n");
    bool dialogGoneWhenRun = false;
    // Has to be in place before RunScriptsDialog(), which returns only after the dialog has
    // closed.
    OnModal("290", [&](QWidget* dlg) {
        auto* list = dlg->findChild<QListWidget*>(QStringLiteral("2201"));
        list->setCurrentRow(0);
        Button(dlg, "1")->click();
        // Read straight after the click, while the handler is still active: the dialog must be
        // hidden by then.
        dialogGoneWhenRun = !dlg->isVisible();
    });
    RunScriptsDialog(world.window);
    EXPECT_TRUE(dialogGoneWhenRun);
    EXPECT_EQ(ReadText(m_folder + "ran.txt"), "1");
    EXPECT_EQ(g_strLastScript, "a.js");
    EXPECT_EQ(g_bScriptLaunchedByGY, 0);

    // Reopened: the script last run is selected again.
    CScriptsDlg dlg;
    EXPECT_EQ(dlg.SelectedEntry(), "a.js");
}

TEST_F(ScriptsDlgTest, AnErrorBringsTheDialogBackWithTheEditorAtTheFailingLine)
{
    scripttest::AutomationWorld world;
    std::filesystem::current_path(m_dir.path().toStdString());
    WriteText(m_folder + "broken.js", "var a = 1;\nvar b = 2;\nvar c = 3;\nvar d = 4;\nvar e = ;\n");
    MessageRecorder rec;
    OnModal("290", [](QWidget* dlg) {
        dlg->findChild<QListWidget*>(QStringLiteral("2201"))->setCurrentRow(0);
        Button(dlg, "1")->click();
    });
    RunScriptsDialog(world.window);
    // The fifth line is broken, stored as 4. The value is still there after the dialog has gone,
    // and the second RunScriptsDialog() below depends on it.
    EXPECT_EQ(g_nScriptErrorLine, 4);
    EXPECT_TRUE(rec.Has("[CActiveScriptSite::OnScriptError()]"));
    EXPECT_EQ(g_strLastScript, "broken.js");

    // What the main frame's timer 1 does: the dialog again, which opens the
    // editor by itself at line 5 with a bookmark there; the editor clears the
    // pending error. The script is mended there and Save & Run runs the
    // edited text.
    int caretLine = 0;
    bool bookmarked = false;
    bool scriptsDialogUnderneath = false;
    // Only the editor needs a handler this time, as the Scripts dialog opens it without a click.
    OnModal("102", [&](QWidget* editor) {
        auto* dlg = static_cast<CScriptEditorDlg*>(editor);
        // Blocks count from 0, hence the added 1; HasBookmark() takes the number from 0, so 4 is
        // the same fifth line.
        caretLine = dlg->Editor()->textCursor().blockNumber() + 1;
        bookmarked = dlg->Editor()->HasBookmark(4);
        scriptsDialogUnderneath = editor->parentWidget() && editor->parentWidget()->objectName() == "290";
        // The mended script writes a + d, that is 1 + 4, so "ran 5" can only come from the edited
        // text.
        dlg->Editor()->SetText(QStringLiteral(
            "var a = 1;\nvar b = 2;\nvar c = 3;\nvar d = 4;\n"
            "var f = new ActiveXObject('Scripting.FileSystemObject').CreateTextFile('mended.txt');\n"
            "f.Write('ran ' + (a + d)); f.Close();\n"));
        Button(editor, "1")->click();
    });
    RunScriptsDialog(world.window);
    EXPECT_EQ(caretLine, 5);
    EXPECT_TRUE(bookmarked);
    EXPECT_TRUE(scriptsDialogUnderneath);
    EXPECT_EQ(g_nScriptErrorLine, -1);
    EXPECT_EQ(ReadText(m_folder + "mended.txt"), "ran 5");
    const std::string saved = ReadText(m_folder + "broken.js");
    // The text was set with bare line feeds and is saved with CR LF. The first two lines take 10 +
    // 2 characters each, 24 together.
    EXPECT_EQ(saved.substr(0, 24), "var a = 1;\r\nvar b = 2;\r\n");
    EXPECT_EQ(saved.find("\n"), saved.find("\r\n") + 1);
    std::size_t lfs = 0, crlfs = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // Each comparison adds 0 or 1. Equal totals mean that no line feed stands without its
        // carriage return, and 6 is the number of lines in the mended script. The test i > 0 keeps
        // the look back inside the string.
        lfs += saved[i] == '\n';
        crlfs += saved[i] == '\n' && i > 0 && saved[i - 1] == '\r';
    }
    EXPECT_EQ(lfs, 6u);
    EXPECT_EQ(crlfs, lfs);
    EXPECT_EQ(g_strLastScript, "broken.js");
}

TEST_F(ScriptsDlgTest, NewThenSaveAndRunListsTheScriptAndRunsNothing)
{
    CScriptsDlg dlg;
    OnModal("102", [](QWidget* editor) {
        EXPECT_EQ(editor->windowTitle(), QStringLiteral(" Script Editor - Untitled.vbs"));
        editor->findChild<QPlainTextEdit*>(QStringLiteral("1001"))->setPlainText(QStringLiteral("MsgBox \"new\""));
        Button(editor, "1")->click();
    });
    MessageRecorder rec;
    // Returns once the handler above has closed the editor. Saving from here only adds the file to
    // the list; FileToRun() stays empty.
    dlg.OnNew();
    EXPECT_EQ(Entries(dlg), QStringList{QStringLiteral("Untitled.vbs")});
    EXPECT_EQ(ReadText(m_folder + "Untitled.vbs"), "MsgBox \"new\"");
    EXPECT_TRUE(dlg.FileToRun().empty());
    EXPECT_EQ(rec.Count(), 0u);

    // Edit, then Save & Run: the edited script is saved and chosen to run.
    OnModal("102", [](QWidget* editor) {
        editor->findChild<QPlainTextEdit*>(QStringLiteral("1001"))->setPlainText(QStringLiteral("x = 1\n"));
        Button(editor, "1")->click();
    });
    // Works on the selected entry, here the only one. FileToRun() then just names the script, and
    // nothing is run by this call.
    dlg.OnEdit();
    EXPECT_EQ(ReadText(m_folder + "Untitled.vbs"), "x = 1\r\n");
    EXPECT_EQ(dlg.FileToRun(), "Untitled.vbs");
}

TEST_F(ScriptsDlgTest, BrowseListsTheFolderOfTheChosenScript)
{
    std::filesystem::create_directories(m_folder + "more");
    for (const char* name : {"more/x.vbs", "more/y.js", "here.js"})
        WriteText(m_folder + name, "x");
    CScriptsDlg dlg;
    // Scripts in the subfolder are not listed.
    EXPECT_EQ(Entries(dlg), QStringList{QStringLiteral("here.js")});
    s_browseChoice = QString::fromStdString(m_folder + "more/y.js");
    // The hook is set only around the click and the previous one put back, so that later file
    // dialogs are not answered by this test.
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseBrowsedScript);
    Button(&dlg, "2207")->click();
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(s_browseFilters, QStringList{QStringLiteral("Script files (*.vbs *.js *.pl)")});
    // The current path comes back with links resolved, and the temporary folder may lie behind
    // one, so the expected path is resolved too.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(m_folder + "more"));
    EXPECT_EQ(Entries(dlg), (QStringList{QStringLiteral("x.vbs"), QStringLiteral("y.js")}));
    // The chosen script is selected, not the first entry, x.vbs.
    EXPECT_EQ(dlg.SelectedEntry(), "y.js");
    EXPECT_TRUE(dlg.windowTitle().endsWith(QStringLiteral("/more")));
}

TEST_F(ScriptsDlgTest, SaveAsInTheEditorThenCancelListsAndSelectsTheNewName)
{
    // The new name m.vbs sorts between these two, so selecting it can not be confused with falling
    // back to the first or last entry.
    WriteText(m_folder + "a.vbs", "MsgBox 1\n");
    WriteText(m_folder + "z.vbs", "MsgBox 2\n");
    CScriptsDlg dlg;
    ASSERT_EQ(dlg.SelectedEntry(), "a.vbs");
    s_browseChoice = QString::fromStdString(m_folder + "m.vbs");
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseBrowsedScript);
    // The first click returns only after the file dialog has been answered with m.vbs; the second
    // then cancels the editor.
    OnModal("102", [](QWidget* editor) {
        Button(editor, "2206")->click();
        Button(editor, "2")->click();
    });
    dlg.OnEdit();
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(Entries(dlg), (QStringList{"a.vbs", "m.vbs", "z.vbs"}));
    EXPECT_EQ(dlg.SelectedEntry(), "m.vbs");
    // The unedited text of a.vbs under the new name, its line end now CR LF.
    EXPECT_EQ(ReadText(m_folder + "m.vbs"), "MsgBox 1\r\n");
    EXPECT_TRUE(dlg.FileToRun().empty());
}
