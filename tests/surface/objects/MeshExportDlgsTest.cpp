// The volume tools' mesh export dialogs reached through the hooks that the
// surface registration fills: the values shown, the values taken on OK, a
// refused value keeping the dialog open with its message, Cancel keeping the
// caller's values.

#include "app/DialogControls.h"
#include "app/Registry.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "surface/SurfaceRegistration.h"
#include "surface/objects/MeshExportDlgs.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Drives two modal export dialogs from the inside. Each test arms gytest::OnModal with a dialog id
// and a script, then calls the hook that opens the dialog, and the script fills the controls and
// closes it before the hook returns. The caller's value struct is checked only after that,
// together with the hook's bool result. The hooks are globals, so SetUp has RegisterSurface fill
// them and TearDown empties them again.
class MeshExportDlgsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GyRegistry().Clear();
        RegisterSurface();
    }
    void TearDown() override
    {
        GyRegistry().Clear();
        // The hooks outlive the fixture, so without these resets a later test could find them
        // still set.
        g_hookRunExportSurfaceMeshDialog.Reset();
        g_hookRunExportMeshRotationDialog.Reset();
    }
    // The control is used without a check, so id must name a QLineEdit of dlg; text is read as
    // Latin-1.
    static void Set(QWidget* dlg, int id, const char* text)
    {
        gyui::FindControl<QLineEdit>(dlg, id)->setText(QString::fromLatin1(text));
    }
    static std::string Text(QWidget* dlg, int id) { return gyui::EditText(gyui::FindControl<QLineEdit>(dlg, id)); }

    CGyroluxDoc m_doc;
};

}  // namespace

TEST_F(MeshExportDlgsTest, SurfaceMeshDialogShowsAndTakesItsValues)
{
    ASSERT_TRUE(g_hookRunExportSurfaceMeshDialog.IsSet());
    gy::ExportSurfaceMeshValues values;
    values.origFile = "/data/smooth.vmr";
    MessageRecorder messages;
    // Stays -1 if the script never runs, so a dialog that does not open cannot pass the later
    // check for 2.
    int refusals = -1;
    gytest::OnModal("160", [&](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Export surface triangle mesh"));
        EXPECT_EQ(Text(dlg, CExportSurfaceMeshDlg::kResolution), "1");
        EXPECT_EQ(Text(dlg, CExportSurfaceMeshDlg::kScaleSize), "20");
        EXPECT_EQ(Text(dlg, CExportSurfaceMeshDlg::kOrigFile), "/data/smooth.vmr");
        EXPECT_EQ(Text(dlg, CExportSurfaceMeshDlg::kCubeDepth), "7");
        EXPECT_EQ(Text(dlg, CExportSurfaceMeshDlg::kIsoValue), "235");
        EXPECT_EQ(Text(dlg, CExportSurfaceMeshDlg::kSmoothIterations), "40");
        EXPECT_EQ(Text(dlg, CExportSurfaceMeshDlg::kSmoothTau), "0.1");
        EXPECT_FALSE(gyui::FindControl<QCheckBox>(dlg, CExportSurfaceMeshDlg::kDecimate)->isChecked());
        // A refused value keeps the dialog open.
        Set(dlg, CExportSurfaceMeshDlg::kIsoValue, "300");
        static_cast<QDialog*>(dlg)->accept();
        // IsoValue still holds 300 here, so two fields are wrong at the second OK. The count must
        // still end at 2, one message for each OK, and the one added now is about "abc": the scale
        // size is reported ahead of the iso value.
        Set(dlg, CExportSurfaceMeshDlg::kScaleSize, "abc");
        static_cast<QDialog*>(dlg)->accept();
        // Counted before the last OK, so the number covers just the two refused attempts.
        refusals = static_cast<int>(messages.Count());
        EXPECT_TRUE(dlg->isVisible());
        Set(dlg, CExportSurfaceMeshDlg::kScaleSize, "12.5");
        Set(dlg, CExportSurfaceMeshDlg::kIsoValue, "128");
        Set(dlg, CExportSurfaceMeshDlg::kOrigFile, "/data/other.vmr");
        gyui::FindControl<QCheckBox>(dlg, CExportSurfaceMeshDlg::kSubGridPrecision)->setChecked(true);
        gyui::FindControl<QCheckBox>(dlg, CExportSurfaceMeshDlg::kDecimate)->setChecked(true);
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_TRUE(g_hookRunExportSurfaceMeshDialog(m_doc, values));
    EXPECT_EQ(refusals, 2);
    EXPECT_TRUE(messages.Has("ERROR: IsoValue must lie between 0 and 255."));
    EXPECT_TRUE(messages.Has("\"abc\" is not a number. Please enter a number, with a point before the decimals (as in 2.5)."));
    EXPECT_FLOAT_EQ(values.scaleSize, 12.5f);
    EXPECT_EQ(values.isoValue, 128);
    EXPECT_EQ(values.origFile, "/data/other.vmr");
    EXPECT_TRUE(values.subGridPrecision);
    EXPECT_TRUE(values.decimatePolygons);
    // The script left this field alone, so OK hands back the 7 that was shown.
    EXPECT_EQ(values.cubeDepth, 7);

    // The same struct goes in again, now holding the values taken above. The 3 typed before Cancel
    // must be dropped and cubeDepth stay 7.
    gytest::OnModal("160", [](QWidget* dlg) {
        Set(dlg, CExportSurfaceMeshDlg::kCubeDepth, "3");
        static_cast<QDialog*>(dlg)->reject();
    });
    EXPECT_FALSE(g_hookRunExportSurfaceMeshDialog(m_doc, values));
    EXPECT_EQ(values.cubeDepth, 7);
}

TEST_F(MeshExportDlgsTest, RotationDialogTakesItsRanges)
{
    ASSERT_TRUE(g_hookRunExportMeshRotationDialog.IsSet());
    gy::ExportMeshRotationValues values;
    gytest::OnModal("188", [](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Export mesh: Rotation method"));
        for (int id : {CExportMeshRotationDlg::kIterations, CExportMeshRotationDlg::kTau,
                       CExportMeshRotationDlg::kAlpha1From, CExportMeshRotationDlg::kAlpha1To,
                       CExportMeshRotationDlg::kAlpha2From, CExportMeshRotationDlg::kAlpha2To})
            EXPECT_EQ(Text(dlg, id), "0") << id;
        // Six different values, so two fields swapped between dialog and struct would show up
        // below; -30 also checks that a negative angle is accepted.
        Set(dlg, CExportMeshRotationDlg::kIterations, "15");
        Set(dlg, CExportMeshRotationDlg::kTau, "0.25");
        Set(dlg, CExportMeshRotationDlg::kAlpha1From, "-30");
        Set(dlg, CExportMeshRotationDlg::kAlpha1To, "30");
        Set(dlg, CExportMeshRotationDlg::kAlpha2From, "10");
        Set(dlg, CExportMeshRotationDlg::kAlpha2To, "80");
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_TRUE(g_hookRunExportMeshRotationDialog(m_doc, values));
    EXPECT_EQ(values.nrOfIterations, 15);
    EXPECT_FLOAT_EQ(values.tau, 0.25f);
    EXPECT_EQ(values.alpha1From, -30);
    EXPECT_EQ(values.alpha1To, 30);
    EXPECT_EQ(values.alpha2From, 10);
    EXPECT_EQ(values.alpha2To, 80);
}
