// CFileDialogEx: filter strings in Qt's form, and the dialog driven as a user
// would (choose, type a name without extension, cancel).
#include "app/DocManagerEx.h"
#include "app/BrowseForFolder.h"
#include <QGuiApplication>
#include "app/ApplicationPrinter.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// What the next dialog does, set by each test.
QString s_typedName;
bool s_cancel = false;
// The four s_seen values are filled anew for each dialog and outlive it, so a test can read them
// after DoModal has returned. A test that wants to know whether a dialog came up at all must clear
// one of them first.
QStringList s_seenFilters;
QString s_seenSuffix;
QString s_seenTitle;
QFileDialog::AcceptMode s_seenMode = QFileDialog::AcceptOpen;

QString s_refusal;  // the text of a message the dialog showed instead of accepting

// Installed as the show hook, so it runs for each dialog before the user could act. It notes how
// the dialog was set up and queues the user's part with a zero timer, which can fire only from an
// event loop, after this function has returned. With the dialog as context object, the queued call
// is dropped if the dialog is destroyed first.
void DriveDialog(QFileDialog* dialog)
{
    s_seenFilters = dialog->nameFilters();
    s_seenSuffix = dialog->defaultSuffix();
    s_seenTitle = dialog->windowTitle();
    s_seenMode = dialog->acceptMode();
    // Cleared for each dialog, so a refusal left from an earlier one is not taken for this one's.
    s_refusal.clear();
    QTimer::singleShot(0, dialog, [dialog] {
        if (s_cancel) {
            dialog->reject();
            return;
        }
        dialog->selectFile(s_typedName);
        // A dialog that refuses the name tells the user in a message box of
        // its own; note its text and close it, then give up on the dialog.
        QTimer::singleShot(0, dialog, [] {
            // accept() does not return while a message box of its own is open, so this was queued
            // beforehand and runs in the box's event loop. Without a box the cast gives null and
            // nothing happens.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                s_refusal = box->text();
                box->reject();
            }
        });
        // QFileDialog declares accept() protected, while QDialog has it public. The call through
        // the base class is virtual and still runs the file dialog's own checks.
        static_cast<QDialog*>(dialog)->accept();
        // A refused name leaves the dialog open. Closing it here lets DoModal return with a
        // cancel, so the test fails instead of hanging.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Puts DriveDialog in place for the length of one test. The answers it reads are static and shared
// by the tests, so they are set back to "choose, no name" before each one.
class FileDialogExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetShowHook hands back the hook it replaces, which TearDown installs again.
        m_previous = CFileDialogEx::SetShowHook(&DriveDialog);
        s_cancel = false;
        s_typedName.clear();
    }
    void TearDown() override { CFileDialogEx::SetShowHook(m_previous); }
    CFileDialogEx::ShowHook m_previous = nullptr;
};

// The input is pairs of description and pattern split by bars, and an empty part ends the list,
// which is why "ignored" does not appear. The pattern decides what stands in the parentheses:
// "(*.fmr)|*.FMR" gives "(*.FMR)", "*.bmp;*.dib" becomes "*.bmp *.dib", "*.*" becomes "*", and a
// description without parentheses gets them.
TEST(FileDialogExFilter, ConvertsFrameworkFiltersToQtNameFilters)
{
    struct Case {
        const char* in;
        QStringList out;
    } cases[] = {
        {"3D MRI volumes (*.vmr)|*.vmr|All files (*.*)|*.*||", {"3D MRI volumes (*.vmr)", "All files (*)"}},
        {"Bitmaps (*.bmp; *.dib)|*.bmp;*.dib||", {"Bitmaps (*.bmp *.dib)"}},
        {"Functional MRI data sets (*.fmr)|*.FMR|", {"Functional MRI data sets (*.FMR)"}},
        {"Text|*.txt||ignored|*.x||", {"Text (*.txt)"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileDialogEx::ConvertFilter(c.in), c.out) << c.in;
}

TEST_F(FileDialogExTest, OpenReturnsTheChosenFile)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/data.vmr";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the dialog looks for it.
    std::ofstream(file) << "x";
    s_typedName = QString::fromStdString(file);
    CFileDialogEx dlg(true, "vmr", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "3D MRI volumes (*.vmr)|*.vmr||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), file);
    EXPECT_EQ(dlg.GetFileName(), "data.vmr");
    EXPECT_EQ(dlg.GetFileExt(), "vmr");
    EXPECT_EQ(dlg.GetFileTitle(), "data");
    EXPECT_EQ(s_seenMode, QFileDialog::AcceptOpen);
}

TEST_F(FileDialogExTest, SaveAppendsTheDefaultExtensionToATypedName)
{
    QTemporaryDir dir;
    // Nothing of this name exists in the fresh folder, neither "volume" nor "volume.amr", so the
    // extension is added and there is no file to ask about overwriting.
    s_typedName = dir.path() + "/volume";
    CFileDialogEx dlg(false, "amr", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "Anatomical MRI volumes (*.amr)|*.amr||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), dir.path().toStdString() + "/volume.amr");
    EXPECT_EQ(s_seenMode, QFileDialog::AcceptSave);
}

TEST_F(FileDialogExTest, CancelGivesIdCancelAndNoName)
{
    s_cancel = true;
    CFileDialogEx dlg(true);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetPathName(), "");
}

// Each prompt is cancelled, since only the filters and suffix noted by the hook matter. The four
// filters stay and just the first place changes. ".amr" and ".AMR" find their kind, but the mixed
// ".Vmr" does not and is treated like an empty type: all files first and no default suffix.
TEST_F(FileDialogExTest, OpenPromptListsTheLastOpenedKindFirst)
{
    struct Case {
        const char* type;
        const char* first;
        const char* suffix;
    } cases[] = {{".amr", "Anatomical MRI volumes (*.amr)", "amr"},
                 {".AMR", "Anatomical MRI volumes (*.amr)", "amr"},
                 {".vmr", "3D MRI volumes (*.vmr)", "vmr"},
                 {".fmr", "Functional MRI data sets (*.fmr)", "fmr"},
                 {".Vmr", "All files (*)", ""},
                 {"", "All files (*)", ""}};
    s_cancel = true;
    for (const Case& c : cases) {
        std::string name;
        EXPECT_FALSE(DoOpenPrompt(c.type, name, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, true));
        // Fatal on purpose: front() on an empty list is undefined.
        ASSERT_EQ(s_seenFilters.size(), 4) << c.type;
        EXPECT_EQ(s_seenFilters.front(), QString(c.first)) << c.type;
        EXPECT_EQ(s_seenSuffix, QString(c.suffix)) << c.type;
    }
}

TEST_F(FileDialogExTest, OpenPromptTypedNameGetsTheDefaultExtension)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/brain.amr";
    std::ofstream(file) << "x";
    // Typed without extension, while only "brain.amr" is on the disk. The prompt must return the
    // completed name, not the typed one.
    s_typedName = dir.path() + "/brain";
    std::string name;
    ASSERT_TRUE(DoOpenPrompt(".amr", name, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, true));
    EXPECT_EQ(name, file);
}

TEST_F(FileDialogExTest, OpenPromptOpensAnExistingFileWithoutExtensionAsItIs)
{
    // Why: scanner exports often have no extension ("scan0001"); with a default
    // extension set, the prompt must not turn the chosen file into a missing
    // "scan0001.vmr".
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/scan0001";
    std::ofstream(file) << "x";
    // Each type brings its own default extension, so each could spoil the name in its own way.
    for (const char* type : {".vmr", ".amr", ".fmr"}) {
        s_typedName = QString::fromStdString(file);
        std::string name;
        EXPECT_TRUE(DoOpenPrompt(type, name, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, true)) << type;
        EXPECT_EQ(name, file) << type;
        // An empty text shows that the dialog accepted the file without first complaining in a
        // message box.
        EXPECT_EQ(s_refusal, QString()) << type;
    }
    // The same typed as a bare name in the prompt's folder.
    s_typedName = QStringLiteral("scan0001");
    CFileDialogEx dlg(true, "vmr", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "3D MRI volumes (*.vmr)|*.vmr||");
    // The typed name has no folder, so it can be found only if the dialog starts in this one; the
    // process's current directory is left alone.
    dlg.m_strInitialDir = dir.path().toStdString();
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), file);
}

// Calls the naming rule directly, without a dialog. What exists wins, be it file or folder; only a
// missing name without an extension of its own is completed, and no doubled dot arises when the
// default is given as ".vmr".
TEST(FileDialogExName, DefaultExtensionOnlyForNamesThatDoNotExist)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    std::ofstream(d + "/scan0001") << "x";
    std::ofstream(d + "/brain.amr") << "x";
    std::filesystem::create_directory(d + "/series");
    struct Case {
        std::string in, ext, out;
    } cases[] = {
        {d + "/scan0001", "vmr", d + "/scan0001"},     // exists as chosen
        {d + "/brain", "amr", d + "/brain.amr"},       // does not exist: extension added
        {d + "/new", ".vmr", d + "/new.vmr"},          // the extension may carry its dot
        {d + "/new.dat", "vmr", d + "/new.dat"},       // has an extension
        {d + "/series", "vmr", d + "/series"},         // a folder
        {d + "/new", "", d + "/new"},                  // no default extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileDialogEx::ApplyDefaultExtension(c.in, c.ext), c.out) << c.in;
}

TEST_F(FileDialogExTest, FrameworkPromptOffersOnlyAllFiles)
{
    s_cancel = true;
    CDocManagerEx manager;
    std::string name;
    // The third argument from the end is false, which gives a save dialog, and no document
    // template is passed, so there is no file kind to list beyond all files.
    EXPECT_FALSE(manager.DoPromptFileName(name, AFX_IDS_SAVEFILE, 0, false, nullptr));
    EXPECT_EQ(s_seenFilters, QStringList{"All Files (*)"});
    EXPECT_EQ(s_seenTitle, QString("Save As"));
    EXPECT_EQ(s_seenMode, QFileDialog::AcceptSave);
}

}  // namespace

// The folder chooser: a set answer is taken, Cancel and a non-zero flag leave
// the folder alone, and with no window to show the answer is Cancel.
TEST(BrowseForFolder, AnswersCancelAndFlag)
{
    std::string folder = "/start";
    std::string titleSeen;
    // The hook gets the folder by reference: it reads the starting folder from it and writes the
    // choice into it. The return value tells OK from Cancel.
    g_hookBrowseForFolder.Set([&](std::string& f, const std::string& title) {
        titleSeen = title;
        EXPECT_EQ(f, "/start");
        f = "/chosen/folder";
        return true;
    });
    // The hook would answer with "/chosen/folder", so a false result and an untouched folder show
    // that the non-zero flag decides.
    EXPECT_FALSE(BrowseForFolder(folder, nullptr, 1, "Choose"));
    EXPECT_EQ(folder, "/start");
    EXPECT_TRUE(BrowseForFolder(folder, nullptr, 0, "Choose a folder"));
    EXPECT_EQ(folder, "/chosen/folder");
    EXPECT_EQ(titleSeen, "Choose a folder");

    g_hookBrowseForFolder.Set([](std::string&, const std::string&) { return false; });
    EXPECT_FALSE(BrowseForFolder(folder, nullptr, 0, "Choose"));
    EXPECT_EQ(folder, "/chosen/folder");
    // The check below needs the chooser itself, without a set answer.
    g_hookBrowseForFolder.Reset();

    // Only the offscreen platform is sure to have no window to show. On a real display the call
    // would open a chooser and wait for somebody to answer it.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_FALSE(BrowseForFolder(folder, nullptr, 0, "Choose"));
        EXPECT_EQ(folder, "/chosen/folder");
    }
}

TEST_F(FileDialogExTest, PrintingIntoAFileAsksWhereItGoes)
{
    // Why: the print dialog's "Print to File (PDF)" wrote print.pdf into the
    // current folder without asking.
    QTemporaryDir dir;
    // prints is the expected return value, true when printing may go ahead; asked tells whether a
    // dialog must have appeared.
    const struct {
        const char* what;
        bool toFile;
        bool cancel;
        bool prints;
        bool asked;
    } cases[] = {
        {"a printer device: no question", false, false, true, false},
        {"into a file: asked, the chosen file", true, false, true, true},
        {"into a file: cancelled, nothing printed", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPrinter printer;
        const QString proposed = dir.filePath(QStringLiteral("print.pdf"));
        if (c.toFile) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(proposed);
        } else {
            printer.setOutputFormat(QPrinter::NativeFormat);
            if (printer.outputFormat() != QPrinter::NativeFormat)
                continue;  // a machine without a printer prints into files only
        }
        s_cancel = c.cancel;
        // Differs from the proposed "print.pdf", so the printer's file name afterwards shows which
        // of the two was taken.
        s_typedName = dir.filePath(QStringLiteral("figure.pdf"));
        // The hook fills the title whenever a dialog is shown, so a title that is still empty
        // after the call means that nothing was asked.
        s_seenTitle.clear();
        EXPECT_EQ(AskWherePrintFileGoes(printer, nullptr), c.prints);
        EXPECT_EQ(!s_seenTitle.isEmpty(), c.asked);
        if (c.toFile && c.prints) {
            EXPECT_EQ(printer.outputFileName(), s_typedName);
            EXPECT_EQ(s_seenTitle, QStringLiteral("Print to file"));
        }
        if (c.toFile && !c.prints) {
            // Cancelling must leave the printer as it was, with the proposed name.
            EXPECT_EQ(printer.outputFileName(), proposed);
        }
    }
}
