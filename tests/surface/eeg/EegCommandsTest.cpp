// The surface window's EEG/MEG commands without a window system: surface
// points into a window with one mesh (and the refusal with two), the fits
// behind "Fit fiducials..." writing the frame into the .sfh, the dipole model
// of command 3000 from the exchange folder with its messages, the 2D view's
// hooks (dipole state, seed to head frame), the voxel balls and lent map
// colours, and the two dialogs bound to their records.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "platform/MessageBox.h"
#include "platform/QtProfile.h"
#include "surface/eeg/EegCommands.h"
#include "surface/eeg/EegDialogs.h"
#include "surface/eeg/HeadFrame.h"
#include "surface/window/OpenGLView.h"
#include "view2d/SurfaceLinkHooks.h"
#include "view2d/ViewToolHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

std::string s_eegChosenFile;

void EctChooseFile(QFileDialog* dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(QString::fromStdString(s_eegChosenFile));
        static_cast<QDialog*>(dialog)->accept();
    });
}

class EegCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
        m_previousPrompt = CFileDialogEx::SetShowHook(&EctChooseFile);
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        MessageRecorder quiet;
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 60.0f, 0));
        GetAppProfile().WriteProfileString(kSettingsSection, "BESAExchangeFolder", m_folder.File(""));
    }
    void TearDown() override
    {
        CFileDialogEx::SetShowHook(m_previousPrompt);
        SurfaceWindowFixture::TearDown();
    }
    void Run(int id) { EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, id)) << id; }

    COpenGLView* m_view = nullptr;
    gytest::MeshTestFolder m_folder{"eeg-commands"};
    CFileDialogEx::ShowHook m_previousPrompt = nullptr;
};

const char* const kEctPoints = "SFH 3\nFidNz 90 0 0 3 255 0 0\nFidT9 0 70 0 3 0 255 0\nFidT10 0 -70 0 3 0 0 255\n";

}  // namespace

TEST_F(EegCommands, SurfacePointsNeedExactlyOneMeshAndFillTheTable)
{
    s_eegChosenFile = m_folder.Write("head.sfh", std::string(kEctPoints) + "#\n0 0 0 0 0 0 1 1 1\n");
    Run(ID_EEG_LOAD_SURFACE_POINTS);
    EXPECT_EQ(m_view->m_nDipoles, 3);
    EXPECT_EQ(m_view->m_bMEGFrameValid, 1);
    EXPECT_EQ(m_view->m_strSurfacePointsFile, s_eegChosenFile);
    // (90, 0, 0) in the head frame lies at (-0, -0, -90) from the centre.
    EXPECT_FLOAT_EQ(m_view->m_Dipoles[0].z, -90.0f);
    EXPECT_GT(m_view->m_PointGlyph.nTriangles, 0);

    // The seed of the 2D view goes back into the head frame.
    const float* c = m_view->CurrentMesh()->MeshCenter;
    const float seed[3] = {c[0] - 70.0f, c[1], c[2]};
    float head[3] = {};
    EXPECT_EQ(g_hookSeedToHeadFrame(*m_doc, seed, head), SeedFrame::Transformed);
    EXPECT_NEAR(head[1], 70.0f, 1e-4);
    const SurfaceDipoleState state = g_hookSurfaceDipoleState(*m_doc);
    EXPECT_TRUE(state.window);
    EXPECT_EQ(state.meshes, 1);
    EXPECT_TRUE(state.fittedPoints);

    Run(ID_EEG_DELETE_POINTS);
    EXPECT_EQ(m_view->m_nDipoles, 0);
    EXPECT_EQ(g_hookSeedToHeadFrame(*m_doc, seed, head), SeedFrame::FrameUndefined);

    // Two meshes: refused, the table left alone.
    MessageRecorder messages;
    ASSERT_EQ(m_view->AppendMesh(), 1);
    ASSERT_EQ(m_view->m_nMeshes, 2);
    m_view->m_nDipoles = 1;
    Run(ID_EEG_LOAD_SURFACE_POINTS);
    EXPECT_EQ(messages.LastText(), "You must have loaded exactly one mesh !");
    EXPECT_EQ(m_view->m_nDipoles, 1);
}

TEST_F(EegCommands, FiducialFitWritesTheFrameIntoTheFile)
{
    MessageRecorder messages;
    const std::string sfh = m_folder.Write("fid.sfh", kEctPoints);
    m_view->m_strSurfacePointsFile = sfh;
    // Unsaved mesh first, then the fiducials missing.
    m_view->m_strMeshFile.clear();
    Run(ID_EEG_FIT_FIDUCIALS);
    EXPECT_EQ(messages.LastText(), "The surface created must first be saved in order to use this function!");
    m_view->m_strMeshFile = m_folder.File("head.srf");
    m_view->m_bFiducialSet[0] = m_view->m_bFiducialSet[2] = 1;
    Run(ID_EEG_FIT_FIDUCIALS);
    EXPECT_EQ(messages.LastText(), "ERROR: You have not specified all three fiducials!");

    // Left, right, nasion on the mesh (volume coordinates).
    const float* c = m_view->CurrentMesh()->MeshCenter;
    const float fid[9] = {c[0] + 70, c[1], c[2], c[0] - 70, c[1], c[2], c[0], c[1], c[2] - 90};
    std::copy(fid, fid + 9, m_view->m_afFiducials);
    m_view->m_bFiducialSet[1] = 1;
    const std::size_t before = messages.Count();
    Run(ID_EEG_FIT_FIDUCIALS);
    EXPECT_EQ(messages.Count(), before) << messages.LastText();
    EXPECT_EQ(m_view->m_bMEGFrameValid, 1);
    EXPECT_NEAR(m_view->m_afMEGScale[0], 1.0f, 1e-4);
    // The points lie where the fiducials were marked (the left one on +x).
    EXPECT_NEAR(m_view->m_Dipoles[0].z, -90.0f, 1e-3);
    EXPECT_NEAR(m_view->m_Dipoles[1].x, 70.0f, 1e-3);
    EXPECT_NEAR(m_view->m_Dipoles[2].x, -70.0f, 1e-3);

    // Collinear fiducials: the fit is refused and the frame dropped.
    const float line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    std::copy(line, line + 9, m_view->m_afFiducials);
    Run(ID_EEG_FIT_FIDUCIALS);
    EXPECT_TRUE(messages.Has("Fit failed!"));
    EXPECT_EQ(m_view->m_bMEGFrameValid, 0);
}

TEST_F(EegCommands, DipoleModelOfCommand3000)
{
    MessageRecorder messages;
    // No fitted frame yet: the message, nothing read.
    EXPECT_TRUE(m_view->ExecuteCommand(ID_BESA_CALLED));
    EXPECT_EQ(messages.LastText(), "Gyrolux was called from BESA!\n\nPlease load .sfh file with fitted surface points "
                                   "prior to sending multiple dipole models from BESA.");
    LoadSurfacePointsFile(*m_view, m_folder.Write("id.sfh", std::string(kEctPoints) + "#\n0 0 0 0 0 0 1 1 1\n"), 1);
    ASSERT_EQ(m_view->m_bMEGFrameValid, 1);
    // Missing CURR_SA.FSA: the message, the table unchanged.
    EXPECT_TRUE(m_view->ExecuteCommand(ID_BESA_CALLED));
    EXPECT_EQ(messages.LastText(), "Can not open BSA file !");
    EXPECT_EQ(m_view->m_nDipoles, 3);

    m_folder.Write("CURR_SA.FSA", "FSA_1.10\nheader\n====\nSngDip 10 20 30 1 0 0 65280 2 2.0\n"
                                  "SngDip -10 5 0 0 1 0 255 0 1.5\n");
    EXPECT_TRUE(m_view->ExecuteCommand(ID_BESA_CALLED));
    ASSERT_EQ(m_view->m_nDipoles, 2);
    EXPECT_EQ(m_view->m_Dipoles[0].green, 255);
    EXPECT_FLOAT_EQ(m_view->m_Dipoles[0].x, -20.0f);
    // The marked dipole is in focus; its colour is lent to map colour 10.
    EXPECT_EQ(m_view->m_afRotation[0], -90.0f);
    EXPECT_EQ(m_view->m_anDipoleVoxelCount[0], 27);
    EXPECT_EQ(m_view->m_anDipoleVoxelCount[1], 1);
    EXPECT_EQ(m_doc->m_OverlayLUT[10], 0);
    EXPECT_EQ(m_doc->m_OverlayLUT[30], 255);
    EXPECT_EQ(m_doc->m_OverlayLUT[11], 255);
    // The 2D view draws the same balls about the mesh centre.
    const gy::DipoleBallSet balls = g_hookSurfaceDipoleBalls(*m_doc);
    ASSERT_EQ(balls.balls.size(), 2u);
    EXPECT_EQ(balls.balls[0].size(), 27u * 3);
    EXPECT_FLOAT_EQ(balls.offset[1], m_view->CurrentMesh()->MeshCenter[1]);
    EXPECT_FLOAT_EQ(m_doc->m_fCursorZ, std::floor(m_view->CurrentMesh()->MeshCenter[2] - 10.0f + 0.5f));

    // The 2D view's own command 3000 asks the same window through its hooks.
    m_view->m_nDipoles = 0;
    g_hookLoadDipoles(*m_doc, m_folder.File("CURR_SA.FSA"));
    EXPECT_EQ(m_view->m_nDipoles, 2);
}

TEST_F(EegCommands, MenuStates)
{
    const std::pair<int, bool> states[] = {{ID_EEG_LOAD_DATA, false},        {ID_EEG_ADD_DATA, false},
                                           {ID_EEG_LOAD_DIPOLE_WAVEFORMS, false}, {ID_EEG_DISPLAY_OPTIONS, true},
                                           {ID_EEG_LOAD_SURFACE_POINTS, true}, {ID_EEG_LOAD_DIPOLES, false},
                                           {ID_EEG_FIT_SURFACE_POINTS, true},  {ID_EEG_DELETE_POINTS, true}};
    for (auto [id, enabled] : states) {
        CCmdUI ui(id);
        ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, ui)) << id;
        EXPECT_EQ(ui.m_bEnabled, enabled) << id;
    }
    m_view->m_bMEGFrameValid = 1;
    CCmdUI ui(ID_EEG_LOAD_DIPOLES);
    GyRegistry().UpdateDocumentCommand(*m_doc, ui);
    EXPECT_TRUE(ui.m_bEnabled);
}

TEST_F(EegCommands, DisplayOptionsAndFiducialsDialogs)
{
    gytest::OnModal("186", [](QWidget* dlg) {
        gyui::FindControl<QLineEdit>(dlg, CEEGMEGDisplayOptionsDlg::kResolution)->setText("9");
        gyui::FindControl<QCheckBox>(dlg, CEEGMEGDisplayOptionsDlg::kShowOutline)->click();
        gyui::FindControl<QCheckBox>(dlg, CEEGMEGDisplayOptionsDlg::kShowFilled)->click();
        EXPECT_FALSE(gyui::FindControl<QCheckBox>(dlg, CEEGMEGDisplayOptionsDlg::kShowOutline)->isChecked());
        gyui::FindControl<QLineEdit>(dlg, CEEGMEGDisplayOptionsDlg::kBoardSize)->setText("33.5");
        static_cast<QDialog*>(dlg)->accept();
    });
    Run(ID_EEG_DISPLAY_OPTIONS);
    EXPECT_EQ(m_view->m_nGlyphResolution, 5);
    EXPECT_EQ(m_view->m_PointGlyph.nTriangles, 20480);
    EXPECT_EQ(m_view->m_bDipolesInVMR, 1);
    EXPECT_EQ(m_view->m_bDipolesInVMRFilled, 1);
    EXPECT_FLOAT_EQ(m_view->m_fBoardSize, 33.5f);

    // The Fiducials dialog of a picked vertex: "Set" copies the vertex.
    m_view->m_bFiducialSet[2] = 1;
    m_view->m_afFiducials[6] = 5.0f;
    gytest::OnModal("265", [](QWidget* dlg) {
        EXPECT_EQ(gyui::FindControl<QLineEdit>(dlg, CFiducialsDlg::kNasionX)->text(), "5");
        gyui::FindControl<QCheckBox>(dlg, CFiducialsDlg::kLeftSet)->click();
        EXPECT_EQ(gyui::FindControl<QLineEdit>(dlg, CFiducialsDlg::kLeftY)->text(), "-2.5");
        static_cast<QDialog*>(dlg)->accept();
    });
    const float vertex[3] = {10.25f, -2.5f, 7.0f};
    RunFiducialsForVertex(*m_view, vertex);
    EXPECT_EQ(m_view->m_bFiducialSet[0], 1);
    EXPECT_FLOAT_EQ(m_view->m_afFiducials[0], 10.25f);
    EXPECT_FLOAT_EQ(m_view->m_afFiducials[1], -2.5f);
    EXPECT_EQ(m_view->m_bFiducialSet[1], 0);
    EXPECT_EQ(m_view->m_bFiducialSet[2], 1);
}
