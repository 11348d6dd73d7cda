// The Fibers table dialog on a surface window with three fibres: the list in
// store order, the caret fibre's values shown without changing the others,
// the edits applied to every selected fibre at once, the buttons, and the
// dialog's File menu saving and loading .fbr files.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "common/QtWait.h"
#include "platform/MessageBox.h"
#include "surface/objects/FiberFiles.h"
#include "surface/objects/FibersTableDlg.h"
#include "surface/window/OpenGLView.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Path the hook below picks. Set it before triggering a load or save, because it is read while the
// file dialog is open.
std::string s_ftdChosenFile;

void FtdChooseFile(QFileDialog* dialog)
{
    // The zero timer fires only once an event loop runs, so the choice is made inside the dialog's
    // own loop and not before it has started. Passing the dialog as context drops the call if the
    // dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(QString::fromStdString(s_ftdChosenFile));
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// The colours are nine different numbers, so a mixed-up fibre or component cannot pass unnoticed.
// Cingulum starts hidden, and Fornix starts with its animation at 3.
const char* const kFtdFibres = "FileVersion: 2\nCoordsType:  TAL\nNrofFibers:  3\n\n"
                               "Name: Arcuate\nVisible: 1\nAnimate: -1\nThickness: 0.5\nColor: 10 20 30\n"
                               "NrOfPoints: 2\n0 0 0\n1 1 1\n\n"
                               "Name: Cingulum\nVisible: 0\nAnimate: -1\nThickness: 2\nColor: 40 50 60\n"
                               "NrOfPoints: 2\n0 0 0\n2 2 2\n\n"
                               "Name: Fornix\nVisible: 1\nAnimate: 3\nThickness: 1\nColor: 70 80 90\n"
                               "NrOfPoints: 2\n0 0 0\n3 3 3\n";

class FibersTableDlgTest : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
        // The earlier hook is kept so that TearDown can put it back for the tests that follow.
        m_previousPrompt = CFileDialogEx::SetShowHook(&FtdChooseFile);
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        MessageRecorder quiet;
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 60.0f, 0));
        std::string message;
        ASSERT_TRUE(gy::LoadFibers(*m_view, m_folder.Write("tracks.fbr", kFtdFibres), message)) << message;
        // Built after the fibres are loaded, as the tests expect a filled list from the start. The
        // dialog is given the view by reference, so the view has to outlive it.
        m_dlg = std::make_unique<CFibersTableDlg>(*m_view);
        // The list belongs to the dialog; this pointer is valid only while m_dlg holds it.
        m_list = gyui::FindControl<QListWidget>(m_dlg.get(), CFibersTableDlg::kFibers);
        ASSERT_NE(m_list, nullptr);
    }
    void TearDown() override
    {
        // The dialog goes first, before the base fixture takes down the window whose view it was
        // built on.
        m_dlg.reset();
        CFileDialogEx::SetShowHook(m_previousPrompt);
        SurfaceWindowFixture::TearDown();
    }
    template <class Control>
    Control* Find(int id) const
    {
        // A fatal ASSERT cannot be used in a function that returns a value, so a wrong id is
        // recorded as a failure and null is still returned to the caller.
        Control* c = gyui::FindControl<Control>(m_dlg.get(), id);
        EXPECT_NE(c, nullptr) << id;
        return c;
    }
    // Selects the rows, the last one as the caret item.
    void Select(std::initializer_list<int> rows)
    {
        // clearSelection() drops the selected rows but not the current one. Each setCurrentRow()
        // with Select then adds its row and moves the caret there: Select({2, 1}) leaves rows 1
        // and 2 selected with the caret on 1.
        m_list->clearSelection();
        for (int r : rows) {
            m_list->setCurrentRow(r, QItemSelectionModel::Select);
        }
    }
    void Type(int id, const char* text)
    {
        QLineEdit* edit = Find<QLineEdit>(id);
        // With the whole text selected, insert() replaces it, and an empty text just deletes it.
        // setText() would not do here, since it emits textChanged but not textEdited.
        edit->selectAll();
        edit->insert(QString::fromLatin1(text));  // as typed: textEdited
    }
    // Reads the view's own store and not the dialog's fields, so the checks see what an edit
    // really changed.
    const FiberRecord& Fibre(int i) const { return m_view->m_pFibers[static_cast<std::size_t>(i)]; }

    COpenGLView* m_view = nullptr;
    std::unique_ptr<CFibersTableDlg> m_dlg;
    QListWidget* m_list = nullptr;
    gytest::MeshTestFolder m_folder{"fibers-table"};
    CFileDialogEx::ShowHook m_previousPrompt = nullptr;
};

}  // namespace

TEST_F(FibersTableDlgTest, ListsTheFibresAndShowsTheCaretFibre)
{
    ASSERT_EQ(m_list->count(), 3);
    EXPECT_EQ(m_list->item(0)->text(), QStringLiteral("Arcuate"));
    EXPECT_EQ(m_list->item(2)->text(), QStringLiteral("Fornix"));
    EXPECT_EQ(m_list->selectionMode(), QAbstractItemView::ExtendedSelection);

    Select({2});
    EXPECT_TRUE(Find<QCheckBox>(CFibersTableDlg::kVisible)->isChecked());
    // The loaded position is 3, so the box is ticked for a fibre in mid-animation too, not just
    // for one at 0.
    EXPECT_TRUE(Find<QCheckBox>(CFibersTableDlg::kAnimate)->isChecked());
    EXPECT_EQ(gyui::EditText(Find<QLineEdit>(CFibersTableDlg::kRed)), "70");
    EXPECT_EQ(gyui::EditText(Find<QLineEdit>(CFibersTableDlg::kGreen)), "80");
    EXPECT_EQ(gyui::EditText(Find<QLineEdit>(CFibersTableDlg::kBlue)), "90");
    EXPECT_EQ(gyui::EditText(Find<QLineEdit>(CFibersTableDlg::kThickness)), "1");

    // Adding a fibre to the selection shows its values and changes no fibre.
    Select({2, 1});
    // The caret is on hidden fibre 1, so the box is clear although the visible fibre 2 is selected
    // as well.
    EXPECT_FALSE(Find<QCheckBox>(CFibersTableDlg::kVisible)->isChecked());
    EXPECT_EQ(gyui::EditText(Find<QLineEdit>(CFibersTableDlg::kRed)), "40");
    // Both fibres are selected at this point; if filling the fields counted as an edit, red 40
    // would have been written to fibre 2.
    EXPECT_EQ(Fibre(2).red, 70);
    EXPECT_EQ(Fibre(1).red, 40);
}

TEST_F(FibersTableDlgTest, EditsChangeEverySelectedFibreAtOnce)
{
    // Fibre 1 stays unselected as the control, and the caret is on fibre 2.
    Select({0, 2});
    Type(CFibersTableDlg::kRed, "300");
    Type(CFibersTableDlg::kGreen, "-5");
    Type(CFibersTableDlg::kThickness, "0");
    for (int i : {0, 2}) {
        EXPECT_EQ(Fibre(i).red, 255);
        EXPECT_EQ(Fibre(i).green, 0);
        EXPECT_FLOAT_EQ(Fibre(i).thickness, 0.001f);
    }
    EXPECT_EQ(Fibre(1).red, 40);
    // A field emptied while typing changes nothing.
    Type(CFibersTableDlg::kBlue, "");
    // Still the 30 from the file: an empty text yields no number, so nothing is written, not even
    // 0.
    EXPECT_EQ(Fibre(0).blue, 30);
    Type(CFibersTableDlg::kThickness, "250");
    EXPECT_FLOAT_EQ(Fibre(2).thickness, 100.0f);

    // "Visible" cleared hides the selection and stops its animation.
    Find<QCheckBox>(CFibersTableDlg::kVisible)->click();
    EXPECT_EQ(Fibre(0).visible, 0);
    EXPECT_EQ(Fibre(2).visible, 0);
    // A real change for this fibre, which was loaded with its animation at 3; fibre 0 was at -1
    // already.
    EXPECT_EQ(Fibre(2).animate, -1);
    // The other box has to follow, because one click changes both properties of the caret fibre.
    EXPECT_FALSE(Find<QCheckBox>(CFibersTableDlg::kAnimate)->isChecked());
    // "Animate" ticked shows and animates the selection from its first point.
    Find<QCheckBox>(CFibersTableDlg::kAnimate)->click();
    EXPECT_TRUE(Find<QCheckBox>(CFibersTableDlg::kVisible)->isChecked());
    EXPECT_EQ(Fibre(0).visible, 1);
    EXPECT_EQ(Fibre(0).animate, 0);
    // Hidden in the file and never selected, so neither click reaches it.
    EXPECT_EQ(Fibre(1).visible, 0);
}

TEST_F(FibersTableDlgTest, ButtonsActOnAllFibres)
{
    // Nothing has been selected by the test; the button needs no selection. Fibre 1 is the one
    // that was hidden in the file.
    Find<QPushButton>(CFibersTableDlg::kAllVisible)->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Fibre(i).visible, 1) << i;

    Select({1});
    // Written straight into the store, past the dialog, so the colour button must look at the
    // visibility as it is when clicked.
    m_view->m_pFibers[0].visible = 0;
    Type(CFibersTableDlg::kRed, "1");  // fibre 1's colour becomes (1, 50, 60)
    gyui::SetEditTextQuietly(Find<QLineEdit>(CFibersTableDlg::kGreen), "2");
    gyui::SetEditTextQuietly(Find<QLineEdit>(CFibersTableDlg::kBlue), "3");
    // Fibre 2 is visible but not selected, so its change from (70, 80, 90) to (1, 2, 3) can only
    // come from this button, which takes the colour from the three fields.
    Find<QPushButton>(CFibersTableDlg::kColorVisibles)->click();
    EXPECT_EQ(Fibre(0).red, 10);  // hidden: kept
    for (int i : {1, 2}) {
        EXPECT_EQ(Fibre(i).red, 1);
        EXPECT_EQ(Fibre(i).green, 2);
        EXPECT_EQ(Fibre(i).blue, 3);
    }

    Find<QPushButton>(CFibersTableDlg::kAllUnvisible)->click();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Fibre(i).visible, 0) << i;
        EXPECT_EQ(Fibre(i).animate, -1) << i;
    }
}

TEST_F(FibersTableDlgTest, FileMenuSavesAndLoadsFibres)
{
    // Blue goes from 60 to 200, so the saved file must hold the edited store and not the values
    // first loaded.
    Select({1});
    Type(CFibersTableDlg::kBlue, "200");
    s_ftdChosenFile = m_folder.File("edited.fbr");
    m_dlg->findChild<QAction*>(gyui::IdName(ID_FIBERS_SAVE))->trigger();
    // The file is read back directly after the trigger, so the save has to be finished when
    // trigger() returns.
    gy::FiberFile saved;
    std::string message;
    ASSERT_TRUE(gy::ReadFiberFile(s_ftdChosenFile, saved, message)) << message;
    ASSERT_EQ(saved.fibers.size(), 3u);
    EXPECT_EQ(saved.fibers[1].blue, 200);
    // Hidden fibres are saved too, along with their state.
    EXPECT_EQ(saved.fibers[1].visible, 0);

    // A failed save is reported.
    {
        MessageRecorder messages;
        // The test never creates the folder "missing", so the file cannot be opened for writing.
        s_ftdChosenFile = m_folder.File("missing/edited.fbr");
        m_dlg->findChild<QAction*>(gyui::IdName(ID_FIBERS_SAVE))->trigger();
        EXPECT_EQ(messages.LastText(), "Can not open file !");
    }

    // A file with one fibre, without Visible and Animate lines and with SYS coordinates, to
    // contrast with the three TAL fibres loaded in SetUp.
    s_ftdChosenFile = m_folder.Write("one.fbr", "FileVersion: 1\nCoordsType: SYS\nNrofFibers: 1\n\nName: Single\n"
                                                "Thickness: 1\nColor: 1 2 3\nNrOfPoints: 1\n130 140 150\n");
    m_dlg->findChild<QAction*>(gyui::IdName(ID_FIBERS_LOAD))->trigger();
    // Loading replaces the store instead of adding to it: one row, not four.
    ASSERT_EQ(m_list->count(), 1);
    EXPECT_EQ(m_list->item(0)->text(), QStringLiteral("Single"));
    // The SYS coordinate 130 is stored as 2, that is 130 - 128.
    EXPECT_FLOAT_EQ(Fibre(0).X[0], 2.0f);
}

TEST_F(FibersTableDlgTest, CommandRunsTheDialogOnTheWindow)
{
    bool seen = false;
    // Has to be set up before the command, which runs a modal dialog and returns only after it
    // closes. If no dialog appears, seen stays false and the test fails.
    gytest::OnModal("371", [&seen](QWidget* dlg) {
        seen = gyui::FindControl<QListWidget>(dlg, CFibersTableDlg::kFibers)->count() == 3;
        // Closes the dialog; without it the command would keep waiting.
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, ID_MESHES_FIBERS_TABLE));
    EXPECT_TRUE(seen);
}
