// The script editor dialog: opening at a pending error's line with a
// bookmark, the caret fields, saving with CR LF line ends (and keeping the
// text when the folder cannot be written), Save As into another folder, the
// formatter by extension, Escape in the text, and the options dialog with its
// round trip through the program's settings.
#include "scripting/editor/ScriptEditorDlg.h"

#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "common/FileBytes.h"
#include "platform/MessageBox.h"
#include "platform/QtProfile.h"
#include "scripting/editor/EditOptionsDlg.h"
#include "scripting/editor/ScriptEdit.h"
#include "scripting/editor/ScriptEditIds.h"

#include "common/QtWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Reads in binary mode, so the line ends reach the comparisons as they are on disk. Text mode
// would turn CR LF into LF on Windows and hide what the save tests check.
std::string EditorDlgReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

void EditorDlgWriteFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before the editor opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Finds a dialog's control by its object name, the control's id in decimal, and by its type. It
// gives null when either does not match: a QLineEdit with the id 2297 is not found as a
// QPushButton, the default.
template <class Control = QPushButton>
Control* EditorDlgControl(QWidget* dlg, int id)
{
    return dlg->findChild<Control*>(QString::number(id));
}

// The path that ChooseSaveAsFile picks. The hook receives just the dialog, so a test sets this
// before it clicks Save As.
QString s_saveAsChoice;
void ChooseSaveAsFile(QFileDialog* dialog)
{
    // The zero timer fires once the event loop runs again, after the hook has returned. With the
    // dialog as its context the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_saveAsChoice);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Gives each test a temporary folder as the current directory, a settings file of its own and no
// pending script error. All three are process-wide state, so SetUp sets them anew, whatever the
// test before left behind.
class ScriptEditorDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path().toStdString() + "/";
        // The tests open files by bare names such as "broken.vbs", which resolve against the
        // current directory. Saving under another folder changes it, so it cannot be set once for
        // all tests.
        std::filesystem::current_path(m_folder);
        // The editor's settings go to a file of this test.
        m_profile = std::make_unique<CQtProfileStore>(m_folder + "profile.ini");
        // Must come before the first editor is made, because an editor takes its saved options
        // from the profile when it is initialised.
        SetAppProfileOverride(m_profile.get());
        g_nScriptErrorLine = -1;
    }
    void TearDown() override
    {
        // The override is a bare pointer to m_profile. It is taken back here, before the fixture's
        // members are destroyed, so nothing can reach a dead store through it.
        SetAppProfileOverride(nullptr);
        g_nScriptErrorLine = -1;
    }

    // An editor on the file, initialised and shown (not modal).
    std::unique_ptr<CScriptEditorDlg> Open(const std::string& name, bool newFile = false)
    {
        // The file name and the new-file flag are set before OnInitDialog, which loads the text by
        // them. The caller owns the dialog; as a local of the test body it is gone before TearDown
        // takes the profile away.
        auto dlg = std::make_unique<CScriptEditorDlg>();
        dlg->m_strFileToOpen = name;
        dlg->m_bNewFile = newFile;
        EXPECT_TRUE(dlg->OnInitDialog());
        dlg->show();
        return dlg;
    }

    // Declared first and so destroyed last: the profile store goes before the folder that holds
    // its file.
    QTemporaryDir m_dir;
    std::string m_folder;
    std::unique_ptr<CQtProfileStore> m_profile;
};

} // namespace

TEST_F(ScriptEditorDlgTest, OpensAtThePendingErrorLineWithABookmarkAndShowsTheCaret)
{
    EditorDlgWriteFile(m_folder + "broken.vbs", "a = 1\r\nb = 2\r\nc = 3\r\nd = 4\r\ne = \r\nf = 6\r\n");
    // The pending line counts from zero: 4 is the fifth line, "e = ", which the line field shows
    // as 5.
    g_nScriptErrorLine = 4;
    auto dlg = Open("broken.vbs");
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral(" Script Editor - broken.vbs"));
    EXPECT_EQ(dlg->objectName(), QStringLiteral("102"));
    // Opening uses up the pending error. If it stayed set, the next editor would jump to a line
    // that belongs to another script.
    EXPECT_EQ(g_nScriptErrorLine, -1);
    CHHScriptEdit* edit = dlg->Editor();
    EXPECT_EQ(edit->textCursor().blockNumber(), 4);
    EXPECT_EQ(edit->textCursor().positionInBlock(), 0);
    EXPECT_TRUE(edit->HasBookmark(4));
    EXPECT_FALSE(edit->HasBookmark(3));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("a = 1\nb = 2\nc = 3\nd = 4\ne = \nf = 6\n"));
    // The fields follow the caret with the timer.
    auto* line = EditorDlgControl<QLineEdit>(dlg.get(), 2297);
    auto* column = EditorDlgControl<QLineEdit>(dlg.get(), 2298);
    ASSERT_TRUE(line && column);
    EXPECT_TRUE(line->isReadOnly());
    // The fields are filled by a timer and not by the caret's move itself, so the test has to let
    // events run until the text appears.
    EXPECT_TRUE(gytest::WaitFor([&] { return line->text() == QStringLiteral("5"); }));
    EXPECT_EQ(column->text(), QStringLiteral("1"));
    // GoTo counts line and column from zero, the fields and CaretLine and CaretColumn from one:
    // (1, 3) is shown as 2 and 4.
    edit->GoTo(1, 3);
    EXPECT_TRUE(gytest::WaitFor([&] { return line->text() == QStringLiteral("2") && column->text() == "4"; }));
    EXPECT_EQ(dlg->CaretLine(), 2);
    EXPECT_EQ(dlg->CaretColumn(), 4);

    // A line beyond the text sets no bookmark and puts the caret at the end.
    g_nScriptErrorLine = 40;
    auto past = Open("broken.vbs");
    EXPECT_FALSE(past->Editor()->HasBookmark(40));
    EXPECT_EQ(g_nScriptErrorLine, -1);
}

TEST_F(ScriptEditorDlgTest, SaveWritesCrLfAndAFailedSaveKeepsTheText)
{
    EditorDlgWriteFile(m_folder + "s.vbs", "x = 1\ny = 2\n");
    auto dlg = Open("s.vbs");
    // Mixed line ends go in, and the file must come out with CR LF throughout, although it had LF
    // on disk. The last line has no end and gets none.
    dlg->Editor()->SetText(QStringLiteral("x = 1\r\ny = 2\nz = 3"));
    MessageRecorder rec;
    EditorDlgControl(dlg.get(), 2296)->click();
    EXPECT_EQ(EditorDlgReadFile(m_folder + "s.vbs"), "x = 1\r\ny = 2\r\nz = 3");
    EXPECT_EQ(rec.Count(), 0u);

    // A file in a folder that cannot be written: a message; the dialog stays
    // with the text (Save & Run does not end it).
    EditorDlgWriteFile(m_folder + "plain", "a file, not a folder");
    // "plain" is a regular file, so a path below it cannot be created whatever rights the test
    // runs with. A write-protected folder would not stop an administrator.
    auto blocked = Open(m_folder + "plain/new.vbs", true);
    blocked->Editor()->SetText(QStringLiteral("MsgBox 1\n"));
    // Button 1 is Save & Run, which ends the dialog with Accepted when the save works. Here the
    // result must stay different and the text untouched, or the user's script would be lost.
    EditorDlgControl(blocked.get(), 1)->click();
    EXPECT_TRUE(rec.Has("ERROR: Could not save the script file"));
    EXPECT_TRUE(blocked->isVisible());
    EXPECT_NE(blocked->result(), QDialog::Accepted);
    EXPECT_EQ(blocked->Editor()->toPlainText(), QStringLiteral("MsgBox 1\n"));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "plain/new.vbs"));
}

TEST_F(ScriptEditorDlgTest, NewScriptStartsEmptyAndSaveCreatesIt)
{
    // A file of the same name is there already. With the new-file flag its "old text" is not
    // loaded, and the save replaces it.
    EditorDlgWriteFile(m_folder + "Untitled.vbs", "old text");
    auto dlg = Open("Untitled.vbs", true);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral(" Script Editor - Untitled.vbs"));
    EXPECT_TRUE(dlg->Editor()->toPlainText().isEmpty());
    // The blank after "dim" makes the caret leave the word, which cases it to "Dim". Return adds
    // the line end that is written as CR LF, giving "Dim a\r\n".
    QTest::keyClicks(dlg->Editor(), QStringLiteral("dim a"));
    QTest::keyClick(dlg->Editor(), Qt::Key_Return);
    EditorDlgControl(dlg.get(), 1)->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(EditorDlgReadFile(m_folder + "Untitled.vbs"), "Dim a\r\n");
}

TEST_F(ScriptEditorDlgTest, UnreadableFileOpensNoEditorAndClearsThePendingError)
{
    g_nScriptErrorLine = 2;
    MessageRecorder rec;
    CScriptEditorDlg dlg;
    dlg.m_strFileToOpen = "gone.vbs";
    // DoModal is called directly, since Open expects OnInitDialog to succeed. A file that cannot
    // be read ends it with IDCANCEL, so no event loop is left waiting for a user.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(rec.Has("ERROR: Could not read the script file"));
    EXPECT_EQ(g_nScriptErrorLine, -1);

    // An empty file is a script with no text.
    EditorDlgWriteFile(m_folder + "empty.js", "");
    // A file of zero bytes must be told apart from one that cannot be read: Open checks that
    // OnInitDialog accepts it.
    auto empty = Open("empty.js");
    EXPECT_TRUE(empty->Editor()->toPlainText().isEmpty());
}

TEST_F(ScriptEditorDlgTest, TheFormatterFollowsTheExtension)
{
    const std::pair<const char*, bool> cases[] = {
        {"a.vbs", true}, {"b.VBS", true}, {"c.Vbs", true}, {"d.js", false}, {"e.pl", false}, {"noext", false}};
    for (const auto& [name, vbs] : cases) {
        auto dlg = Open(name, true);
        EXPECT_EQ(dynamic_cast<CCFormaterVBS*>(dlg->Formatter()) != nullptr, vbs) << name;
        EXPECT_EQ(dlg->Editor()->GetFormatter(), dlg->Formatter()) << name;
        dlg->Editor()->SetText(QStringLiteral("x = app.activedocument\ny = app.ActiveDocument\n"));
        // Position 10 is the "t" of "activedocument" in the first line and 33 the same letter of
        // "ActiveDocument" in the second. The VBScript formatter ignores case and colours both
        // with 7; the other one colours just the exact spelling.
        EXPECT_EQ(dlg->Editor()->ColourIndexAt(10), vbs ? 7 : 0) << name;
        EXPECT_EQ(dlg->Editor()->ColourIndexAt(33), 7) << name;
    }
}

TEST_F(ScriptEditorDlgTest, EscapeInTheTextKeepsTheEditorOpen)
{
    auto dlg = Open("k.vbs", true);
    dlg->activateWindow();
    dlg->Editor()->setFocus();
    ASSERT_TRUE(gytest::WaitFor([&] { return dlg->Editor()->hasFocus(); }));
    QTest::keyClicks(dlg->Editor(), QStringLiteral("x"));
    // QDialog closes on an Escape that reaches it, so the text control has to keep the key to
    // itself.
    QTest::keyClick(dlg->Editor(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    // Cancel asks about the typed text; No ends without saving.
    MessageRecorder rec;
    // The answer is set before the click, because the question is asked and answered while click()
    // is still running.
    rec.Answer(IDNO);
    EditorDlgControl(dlg.get(), 2)->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.LastText(), "Save changes to k.vbs?");
    EXPECT_FALSE(std::filesystem::exists(m_folder + "k.vbs"));
}

TEST_F(ScriptEditorDlgTest, SaveAsSavesInTheChosenFolderAndMakesItCurrent)
{
    std::filesystem::create_directories(m_folder + "other");
    EditorDlgWriteFile(m_folder + "first.vbs", "MsgBox 1\n");
    auto dlg = Open("first.vbs");
    s_saveAsChoice = QString::fromStdString(m_folder + "other/second.vbs");
    // The hook is static and would act on the file dialogs of later tests, so the previous one is
    // kept and put back right after the click.
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseSaveAsFile);
    EditorDlgControl(dlg.get(), 2206)->click();
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(dlg->FileName(), "second.vbs");
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral(" Script Editor - second.vbs"));
    // Save As moves the current directory along with the file. FileName() holds the bare name,
    // which resolves to the right file just because of that.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m_folder + "other"));
    EXPECT_EQ(EditorDlgReadFile(m_folder + "other/second.vbs"), "MsgBox 1\r\n");
    // The first file still has its LF line end, which shows that Save As did not write to it.
    EXPECT_EQ(EditorDlgReadFile(m_folder + "first.vbs"), "MsgBox 1\n");
}

TEST_F(ScriptEditorDlgTest, OptionsRoundTripThroughTheProgramsSettings)
{
    auto dlg = Open("o.vbs", true);
    CHHScriptEdit* edit = dlg->Editor();
    // The editor's own colours before any saved settings.
    EXPECT_EQ(edit->GetColor(7), (ScriptColourEntry{0x0000FF, 0, 0}));
    EXPECT_EQ(edit->GetColor(3), (ScriptColourEntry{0x00807F, 0, 1}));
    EXPECT_EQ(edit->GetTabSize(), 4);

    bool keywordCaseDisabled = false;
    // The handler is registered before the click on 1004, since that click does not return until
    // the options dialog has closed. It runs while the dialog is open and ends it with OK.
    gytest::OnModal("28169", [&](QWidget* options) {
        EditorDlgControl<QLineEdit>(options, 28184)->setText(QStringLiteral("6"));
        EditorDlgControl<QCheckBox>(options, 28188)->click(); // syntax colouring off
        keywordCaseDisabled = !EditorDlgControl<QCheckBox>(options, 28187)->isEnabled();
        EditorDlgControl<QCheckBox>(options, 28186)->click(); // auto-indent off
        EditorDlgControl<QListWidget>(options, 28191)->setCurrentRow(7);
        auto* colours = EditorDlgControl<QComboBox>(options, 28192);
        EXPECT_EQ(colours->currentIndex(), 16); // blue
        colours->setCurrentIndex(13);
        // setCurrentIndex does not emit activated, which Qt sends for a user's choice, so the test
        // emits it itself to have the dialog take the colour.
        emit colours->activated(13); // red
        EditorDlgControl<QCheckBox>(options, 28193)->click();
        EditorDlgControl(options, 1)->click();
    });
    EditorDlgControl(dlg.get(), 1004)->click();
    EXPECT_TRUE(keywordCaseDisabled);
    EXPECT_EQ(edit->GetTabSize(), 6);
    EXPECT_FALSE(edit->GetSyntaxColoring());
    EXPECT_FALSE(edit->GetAutoIndent());
    EXPECT_EQ(edit->GetColor(7), (ScriptColourEntry{0xFF0000, 1, 0}));

    // In the settings file as the profile keeps it.
    m_profile->Flush();
    QSettings ini(QString::fromStdString(m_folder + "profile.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("ScriptEditor/Saved")).toString(), QStringLiteral("1"));
    EXPECT_EQ(ini.value(QStringLiteral("ScriptEditor/TabSize")).toInt(), 6);
    EXPECT_EQ(ini.value(QStringLiteral("ScriptEditor/SyntaxColoring")).toInt(), 0);
    // The file keeps the colour with its red byte lowest, the control with red highest: 0xFF0000
    // becomes 0x000000ff. The two flags after it are the bold and the second style flag.
    EXPECT_EQ(ini.value(QStringLiteral("ScriptEditor/Color7")).toString(), QStringLiteral("0x000000ff,1,0"));
    EXPECT_TRUE(ini.value(QStringLiteral("ScriptEditor/Font")).toString().startsWith(QStringLiteral("Courier New,")));

    // The next editor opens with them.
    auto again = Open("p.vbs", true);
    EXPECT_EQ(again->Editor()->GetTabSize(), 6);
    EXPECT_FALSE(again->Editor()->GetSyntaxColoring());
    EXPECT_EQ(again->Editor()->GetColor(7), (ScriptColourEntry{0xFF0000, 1, 0}));
    EXPECT_EQ(again->Editor()->GetColor(3), (ScriptColourEntry{0x00807F, 0, 1}));
}

TEST_F(ScriptEditorDlgTest, OptionsCancelKeepsTheFontAndABadTabWidthIsRefused)
{
    auto dlg = Open("f.vbs", true);
    CHHScriptEdit* edit = dlg->Editor();
    const ScriptEditSettings before = edit->GetSettings();
    QString labelAfterFont;
    std::string refusal;
    bool stayedOpen = false;
    gytest::OnModal("28169", [&](QWidget* options) {
        auto* label = EditorDlgControl<QLabel>(options, 28208);
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Courier New, ")));
        EXPECT_TRUE(label->text().endsWith(QStringLiteral(" pt")));
        // The font dialog opens on top of the options dialog, so its handler is registered inside
        // the outer one, before the click on 28190 that blocks until the font is chosen.
        gytest::OnModal("FontDialog", [](QWidget* font) {
            auto* fd = static_cast<QFontDialog*>(font);
            EXPECT_TRUE(fd->testOption(QFontDialog::MonospacedFonts));
            QFont mono(QStringLiteral("DejaVu Sans Mono"));
            mono.setPointSize(14);
            fd->setCurrentFont(mono);
            fd->accept();
        });
        EditorDlgControl(options, 28190)->click();
        labelAfterFont = label->text();
        // A tab width out of range: the standard message, the dialog stays.
        EditorDlgControl<QLineEdit>(options, 28184)->setText(QStringLiteral("25"));
        MessageRecorder rec;
        EditorDlgControl(options, 1)->click();
        refusal = rec.LastText();
        // Read before Cancel is clicked in the next step, which closes the dialog in any case.
        stayedOpen = options->isVisible();
        EditorDlgControl(options, 2)->click();
    });
    EXPECT_FALSE(edit->OptionsDialog());
    EXPECT_TRUE(labelAfterFont.endsWith(QStringLiteral(", 14 pt"))) << labelAfterFont.toStdString();
    EXPECT_EQ(refusal, "Please enter an integer between 1 and 20.");
    EXPECT_TRUE(stayedOpen);
    // The font accepted in the inner dialog changed the label but not the control: cancelling the
    // options drops it with the rest.
    EXPECT_EQ(edit->GetSettings(), before);
}

TEST_F(ScriptEditorDlgTest, TheControlsOptionsCommandSavesOnlyAfterOk)
{
    CHHScriptEdit edit;
    edit.Initialize(true);
    gytest::OnModal("28169", [](QWidget* options) { EditorDlgControl(options, 2)->click(); });
    // The command counts as handled even though the dialog was cancelled. That nothing was saved
    // shows in the saved key, which still gives the default "".
    EXPECT_TRUE(edit.ExecuteCommand(ID_SCRIPTEDIT_OPTIONS));
    m_profile->Flush();
    EXPECT_EQ(m_profile->GetProfileString(kScriptEditorSection, kScriptEditSavedKey, ""), "");

    gytest::OnModal("28169", [](QWidget* options) {
        EditorDlgControl<QLineEdit>(options, 28184)->setText(QStringLiteral("3"));
        EditorDlgControl(options, 1)->click();
    });
    EXPECT_TRUE(edit.ExecuteCommand(ID_SCRIPTEDIT_OPTIONS));
    EXPECT_EQ(m_profile->GetProfileString(kScriptEditorSection, kScriptEditSavedKey, ""), "1");
    EXPECT_EQ(m_profile->GetProfileInt(kScriptEditorSection, "TabSize", 0), 3);

    // A control initialised with its settings takes them; without, the defaults.
    CHHScriptEdit withSettings, withoutSettings;
    withSettings.Initialize(true);
    withoutSettings.Initialize(false);
    EXPECT_EQ(withSettings.GetTabSize(), 3);
    EXPECT_EQ(withoutSettings.GetTabSize(), 4);
    EXPECT_EQ(withoutSettings.GetSettings(), ScriptEditSettings());
}

TEST_F(ScriptEditorDlgTest, ResizingStretchesTheTextAndKeepsTheButtonsOnTheRight)
{
    auto dlg = Open("r.vbs", true);
    QWidget* edit = dlg->Editor();
    QWidget* saveRun = EditorDlgControl(dlg.get(), 1);
    QWidget* column = EditorDlgControl<QLineEdit>(dlg.get(), 2298);
    const QRect editBefore = edit->geometry(), buttonBefore = saveRun->geometry(), columnBefore = column->geometry();
    const QSize before = dlg->size();
    EXPECT_LT(editBefore.right(), buttonBefore.left());
    dlg->resize(before + QSize(120, 80));
    // The width is waited for, as a resize may reach the controls through the event loop. The
    // wanted sizes are the old ones plus the growth of 120 by 80.
    EXPECT_TRUE(gytest::WaitFor([&] { return edit->width() == editBefore.width() + 120; }));
    EXPECT_EQ(edit->height(), editBefore.height() + 80);
    EXPECT_EQ(edit->pos(), editBefore.topLeft());
    // The buttons move by the added width and keep their size and their height in the dialog; the
    // text alone takes up the new space.
    EXPECT_EQ(saveRun->geometry(), buttonBefore.translated(120, 0));
    EXPECT_EQ(column->geometry(), columnBefore.translated(120, 0));
}

// After a search dialog closes the keys go to the text again: an Escape typed
// next must not end the editor and throw the script away.
TEST_F(ScriptEditorDlgTest, AClosedSearchDialogGivesTheKeysBackToTheText)
{
    struct Case {
        int command;       // the editor's command that opens the dialog
        const char* title; // the dialog's caption
        const char* button;
    };
    const Case cases[] = {
        {ID_SCRIPTEDIT_FIND, "Find", "28204"},    // Find Next
        {ID_SCRIPTEDIT_FIND, "Find", "28205"},    // Mark All
        {ID_SCRIPTEDIT_FIND, "Find", "2"},        // Cancel
        {ID_SCRIPTEDIT_REPLACE, "Replace", "2"},  // Cancel
    };
    for (const Case& c : cases) {
        auto dlg = Open("k.vbs", true);
        dlg->activateWindow();
        dlg->Editor()->setPlainText(QStringLiteral("var a\nvar b\n"));
        dlg->Editor()->setFocus();
        ASSERT_TRUE(gytest::WaitFor([&] { return dlg->Editor()->hasFocus(); }));
        bool clicked = false;
        // The timer is started before the command, which does not return until the search dialog
        // has closed. Its handler finds that dialog by caption among the top-level windows and
        // clicks the button of this case.
        QTimer::singleShot(200, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == QLatin1String(c.title))
                    if (auto* b = w->findChild<QPushButton*>(QLatin1String(c.button))) {
                        clicked = true;
                        b->click();
                    }
        });
        dlg->Editor()->ExecuteCommand(c.command);
        EXPECT_TRUE(clicked) << c.title << " " << c.button;
        EXPECT_TRUE(gytest::WaitFor([&] { return dlg->Editor()->hasFocus(); }, 2000)) << c.title << " " << c.button;
        // The key goes to the widget that has the focus, as a real key press would. With no focus
        // widget it goes to the dialog itself, where Escape would end the editor.
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
        QTest::keyClick(keys, Qt::Key_Escape);
        EXPECT_TRUE(dlg->isVisible()) << c.title << " " << c.button;
        // Closes this editor before the next case opens its own, so that two of them do not
        // compete for the focus.
        dlg->reject();
    }
}
