// A number typed with a decimal comma into a dialog field is never cut: under
// a German locale, "2,5" typed into a number field and the button that takes
// the fields pressed gives the refusal that names the text, the dialog stays
// open and the field keeps what was typed. An integer field refuses "2.5" as
// well. A number with a point is read whole ("1.5" is 1.5, not 1).
//
// One row per field: the dialog (a row of DialogTable.h), the field's
// resource id, the text and what the field takes.

#include "DialogTable.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "volume/transforms/SameSessionPosition.h"
#include "volume/transforms/StandardizeDialogValues.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using dialogtable::DialogRow;
using dialogtable::DialogTable;
using dialogtable::Owners;

// How a row's dialog is told to take its fields: its accept() (as its OK
// button and Enter call it), the OK of its button box, or a button by name.
enum class By { Accept, ButtonBoxOk, Button };

struct FieldRow {
    const char* dialog;  // the name of its row in DialogTable()
    int field;           // the edit's resource id
    bool integer;        // an integer field, else a number field
    By by;
    const char* button = "";  // the object name of the button for By::Button
};

// The German locale for Qt, and for the C library where the machine has it
// (the reading must not depend on either).
class DialogNumberFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
    }
};

std::unique_ptr<QWidget> MakeDialog(Owners& owners, const std::string& name)
{
    for (const DialogRow& row : DialogTable())
        if (name == row.name)
            return row.make(owners);
    return nullptr;
}

void Press(QWidget& dialog, const FieldRow& row)
{
    switch (row.by) {
    case By::Accept:
        static_cast<QDialog&>(dialog).accept();
        return;
    case By::ButtonBoxOk:
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return;
    case By::Button:
        dialog.findChild<QPushButton*>(QString::fromLatin1(row.button))->click();
        return;
    }
}

void AddFields(std::vector<FieldRow>& rows, const char* dialog, std::initializer_list<int> fields, bool integer,
               By by, const char* button = "")
{
    for (int field : fields)
        rows.push_back({dialog, field, integer, by, button});
}

std::vector<FieldRow> NumberFields()
{
    std::vector<FieldRow> rows;
    AddFields(rows, "CFiducialsDlg",
              {CFiducialsDlg::kSelectedX, CFiducialsDlg::kSelectedY, CFiducialsDlg::kSelectedZ, CFiducialsDlg::kNasionX,
               CFiducialsDlg::kNasionY, CFiducialsDlg::kNasionZ, CFiducialsDlg::kLeftX, CFiducialsDlg::kLeftY,
               CFiducialsDlg::kLeftZ, CFiducialsDlg::kRightX, CFiducialsDlg::kRightY, CFiducialsDlg::kRightZ},
              false, By::Accept);
    const int colors = CRegionColoringOptionsDlg::kFirstColorEdit;
    AddFields(rows, "CRegionColoringOptionsDlg", {colors, colors + 1, colors + 2, colors + 3, colors + 4, colors + 5},
              true, By::ButtonBoxOk);
    // From, To, segment size, shift, offset, intensity threshold; the confidence.
    AddFields(rows, "CTTestDlg", {1146, 1147, 1153, 1157, 1839, 1319}, true, By::Button, "1");
    AddFields(rows, "CTTestDlg", {1170}, false, By::Button, "1");
    AddFields(rows, "CSingleStudyGLMDlg", {CSingleStudyGLMDlg::IDC_GLM_SIZE, CSingleStudyGLMDlg::IDC_GLM_OFFSET}, true,
              By::Button, "1");
    AddFields(rows, "CEEGMEGDisplayOptionsDlg", {CEEGMEGDisplayOptionsDlg::kResolution}, true, By::ButtonBoxOk);
    AddFields(rows, "CEEGMEGDisplayOptionsDlg", {CEEGMEGDisplayOptionsDlg::kBoardSize}, false, By::ButtonBoxOk);
    // "Delay time:", taken by Play.
    AddFields(rows, "CViewpointMovieDlg", {1733}, true, By::Button, "Play");
    AddFields(rows, "CSphereMapsOptionsDlg", {CSphereMapsOptionsDlg::kColorIndex}, true, By::Button, "1");
    AddFields(rows, "COverlayGLMOptionsDlg", {gy::IDC_OGO_EXTREME, gy::IDC_OGO_P}, false, By::Button, "1");
    AddFields(rows, "CGLMOptionsDlg", {CGLMOptionsDlg::IDC_GLMOPT_SHIFT, CGLMOptionsDlg::IDC_GLMOPT_THRESHOLD}, true,
              By::Button, "1");
    AddFields(rows, "CGLMOptionsDlg",
              {CGLMOptionsDlg::IDC_GLMOPT_DELTA, CGLMOptionsDlg::IDC_GLMOPT_TAU, CGLMOptionsDlg::IDC_GLMOPT_TR}, false,
              By::Button, "1");
    namespace ica = CortexBasedICAId;
    AddFields(rows, "CCortexBasedICADlg",
              {ica::kFirstEigenvalue, ica::kLastEigenvalue, ica::kNrOfComponents, ica::kMaxIterations}, true,
              By::ButtonBoxOk);
    AddFields(rows, "CCortexBasedICADlg", {ica::kEpsilon}, false, By::ButtonBoxOk);
    namespace iso = gy::IsoVoxelDlgId;
    AddFields(rows, "CIsovoxelTransformationDlg", {iso::kVoxelX, iso::kVoxelY, iso::kVoxelZ}, false, By::Button, "1");
    AddFields(rows, "CIsovoxelTransformationDlg", {iso::kSincRadius}, true, By::Button, "1");
    namespace align = gy::SameSessionAlignmentId;
    for (const int* triple : {align::kFuncTranslation, align::kFuncRowDir, align::kFuncColDir,
                              align::kAnatTranslation, align::kAnatRowDir, align::kAnatColDir})
        AddFields(rows, "CSameSessionAlignmentDlg", {triple[0], triple[1], triple[2]}, false, By::Button, "1");
    namespace position = gy::SameSessionPositionId;
    AddFields(rows, "CSameSessionPositionDlg",
              {position::kShift3D, position::kOffRead3D, position::kOffPhase3D, position::kShift2D,
               position::kOffRead2D, position::kOffPhase2D},
              false, By::Button, "1");

    // Other dialogs whose numbers went their own ways.
    AddFields(rows, "CMovieToolDlg", {1337, 1346, 1347, 1348}, true, By::Button, "Play");
    AddFields(rows, "CLinearCorrelationDlg", {1240, 1423, 1342}, true, By::Button, "1");
    AddFields(rows, "CAutoCortexSegmentationDlg", {2214, 2215, 2345, 2466}, true, By::Button, "1");
    AddFields(rows, "CAutoCortexSegmentationDlg", {2216}, false, By::Button, "1");
    AddFields(rows, "CBridgeRemovalDlg",
              {CBridgeRemovalDlg::kGrey, CBridgeRemovalDlg::kWhite, CBridgeRemovalDlg::kThreshold}, true, By::Button,
              "1");
    namespace vtc = CreateVTCOptionsDlgId;
    AddFields(rows, "CCreateVTCOptionsDlg", {vtc::kThreshold}, false, By::Button, "1");
    AddFields(rows, "CCreateVTCOptionsDlg",
              {vtc::kXStart, vtc::kXEnd, vtc::kYStart, vtc::kYEnd, vtc::kZStart, vtc::kZEnd}, true, By::Button, "1");
    AddFields(rows, "CCreateProjectDlg", {IDC_CP_SLICES, IDC_CP_FIRST_FILE, IDC_CP_RES_X, IDC_CP_RES_Y}, true,
              By::Button, "1");
    // "Try reading" takes the fields.
    AddFields(rows, "CRegisterFileFormatDlg", {IDC_UFF_HEADER_SIZE, IDC_UFF_COLUMNS, IDC_UFF_ROWS}, true, By::Button,
              "1");
    AddFields(rows, "COverlayStatisticalMapsDlg", {1155, 1156}, false, By::ButtonBoxOk);
    AddFields(rows, "COverlayStatisticalMapsDlg", {1158, 1343, 1344}, true, By::ButtonBoxOk);
    // "Set color of visibles" takes R, G and B.
    AddFields(rows, "CFibersTableDlg", {2617, 2619, 2618}, true, By::Button, "2616");
    // "Quit" of the live viewpoint panel: a text that was not taken is refused.
    AddFields(rows, "CViewpointSettingsDlg", {2332, 1005, 1007, 2336, 2337, 2338}, false, By::Button, "1");
    return rows;
}

TEST_F(DialogNumberFields, EveryNumberFieldRefusesADecimalComma)
{
    Owners owners;
    for (const FieldRow& row : NumberFields())
        for (const char* typed : {"2,5", "2.5"}) {
            // A number field takes "2.5".
            if (!row.integer && std::string(typed) == "2.5")
                continue;
            SCOPED_TRACE(std::string(row.dialog) + " field " + std::to_string(row.field) + " \"" + typed + "\"");
            std::unique_ptr<QWidget> dialog = MakeDialog(owners, row.dialog);
            ASSERT_NE(dialog, nullptr);
            // A dialog filled when it runs modally shows its values first:
            // an empty field is given a number, so that only the row's is refused.
            for (QLineEdit* other : dialog->findChildren<QLineEdit*>())
                if (other->text().isEmpty())
                    other->setText(QStringLiteral("1"));
            auto* edit = gyui::FindControl<QLineEdit>(dialog.get(), row.field);
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromLatin1(typed));
            MessageRecorder messages;
            Press(*dialog, row);
            EXPECT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.LastText(), gyui::NumberRefusal(QString::fromLatin1(typed), row.integer));
            EXPECT_NE(static_cast<QDialog*>(dialog.get())->result(), QDialog::Accepted);
            EXPECT_EQ(edit->text().toStdString(), typed);
        }
}

// A number with a point is taken whole: the iso-voxel size 1.5 mm is 1.5
// (a decimal comma made 1 of it), the GLM overlay's p 0.05 is 0.05 (a
// decimal comma left 0.0001).
TEST_F(DialogNumberFields, ANumberWithAPointIsTakenWhole)
{
    {
        CIsovoxelTransformationDlg dlg;
        dlg.UpdateData(false);
        gyui::FindControl<QLineEdit>(&dlg, gy::IsoVoxelDlgId::kVoxelX)->setText(QStringLiteral("1,5"));
        MessageRecorder messages;
        dlg.accept();
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_FLOAT_EQ(dlg.m_values.voxelX, 1.0f);
        gyui::FindControl<QLineEdit>(&dlg, gy::IsoVoxelDlgId::kVoxelX)->setText(QStringLiteral("1.5"));
        dlg.accept();
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FLOAT_EQ(dlg.m_values.voxelX, 1.5f);
    }
    {
        COverlayGLMOptionsDlg dlg;
        dlg.m_values.significanceP = 0.0001f;
        dlg.UpdateData(false);
        gyui::FindControl<QLineEdit>(&dlg, gy::IDC_OGO_P)->setText(QStringLiteral("0,05"));
        MessageRecorder messages;
        static_cast<QDialog&>(dlg).accept();
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_FLOAT_EQ(dlg.m_values.significanceP, 0.0001f);
        gyui::FindControl<QLineEdit>(&dlg, gy::IDC_OGO_P)->setText(QStringLiteral("0.05"));
        static_cast<QDialog&>(dlg).accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FLOAT_EQ(dlg.m_values.significanceP, 0.05f);
    }
}

}  // namespace
