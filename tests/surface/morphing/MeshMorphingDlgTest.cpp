// The morphing dialogs on a surface window: command 32848 and its refusal,
// every field of both dialogs through its controls, Go with the capped
// "Length tau:", the mode presets, Quit and Cancel, "Inflation mode" with a
// mesh that has no file, the colouring buttons with Set undo and Undo, the
// mapping files and "Surf stat".

#include "MeshTestData.h"
#include "SurfaceGLFixture.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "common/QtWait.h"
#include "platform/MessageBox.h"
#include "surface/morphing/MeshMorphingDlg.h"
#include "surface/morphing/MorphingOptionsDlg.h"
#include "surface/morphing/SmmFile.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The path the next file prompt will pick. It sits at file scope because the hook is a plain
// function and cannot carry data, so a test must set it before it opens a prompt.
QString s_mmdtPromptFile;
void MmdtChooseFile(QFileDialog* dialog)
{
    // The delay of 0 lets the choice run from the event loop once the prompt is up. Passing dialog
    // as context drops the call if the prompt is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_mmdtPromptFile);
        // QFileDialog declares accept as protected, while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Finds a control by the object name made from its id. A missing control is recorded as a failure
// and returned as null, since a gtest ASSERT cannot be used in a function that returns a value.
template <class T>
T* MmdtChild(QWidget* parent, int id)
{
    T* w = parent->findChild<T*>(gyui::IdName(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

void MmdtClick(QWidget* parent, int id)
{
    // click() toggles a check box and emits its signals as a user's click would, but Qt ignores it
    // on a disabled button.
    if (auto* b = MmdtChild<QAbstractButton>(parent, id))
        b->click();
}

std::string MmdtText(QWidget* parent, int id)
{
    auto* e = MmdtChild<QLineEdit>(parent, id);
    // A missing field gives an empty string, on top of the failure MmdtChild has recorded.
    return e ? e->text().toStdString() : std::string();
}

void MmdtSetText(QWidget* parent, int id, const char* text)
{
    if (auto* e = MmdtChild<QLineEdit>(parent, id))
        e->setText(QString::fromLatin1(text));
}

// Sets up a surface window with one sphere mesh, as well as a hook that answers file prompts with
// s_mmdtPromptFile. Tests either build a dialog directly on m_view or run the menu command and
// work the modal dialog from an OnModal callback.
class MeshMorphingDialogs : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        // The previous hook is kept, so TearDown can put it back for tests that do not want their
        // prompts answered.
        m_previousPrompt = CFileDialogEx::SetShowHook(&MmdtChooseFile);
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 64;
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        // Limited to the set-up, so a recorder made by a test starts without messages from the
        // mesh's creation.
        MessageRecorder quiet;
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 20.0f, 0));
    }
    void TearDown() override
    {
        CFileDialogEx::SetShowHook(m_previousPrompt);
        SurfaceWindowFixture::TearDown();
    }
    // Runs a menu command through the registry. A command that opens a modal dialog returns after
    // the dialog has closed, so its OnModal callback must be registered beforehand.
    void Run(int id) { EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, id)) << id; }

    COpenGLView* m_view = nullptr;
    CFileDialogEx::ShowHook m_previousPrompt = nullptr;
    // Gives the files written by these tests a folder of their own.
    gytest::MeshTestFolder m_folder{"morphing-dialogs"};
};

TEST_F(MeshMorphingDialogs, CommandWithoutMeshIsRefused)
{
    // The fixture has created a mesh, which has to go before the refusal can occur.
    m_view->FreeAllMeshes();
    MessageRecorder messages;
    Run(ID_MESHES_MESH_MORPHING);
    EXPECT_EQ(messages.LastText(), "No mesh available!");
}

TEST_F(MeshMorphingDialogs, EveryMorphingFieldGoesThroughItsControl)
{
    // The values are chosen to be told apart from one another, so that two swapped controls would
    // show up when they are read back.
    MeshMorphingDialogValues v;
    v.nrOfIterations = 123;
    v.screenUpdateIterations = 7;
    v.stepSizeStop = 0.25f;
    v.stepSizeStopEnabled = true;
    v.curvatureColoring = true;
    v.smoothTau = 0.375f;
    v.unfoldingMode = true;
    v.adjustSurfArea = true;
    v.borderControl = 2.5f;
    v.findSurfTau = 0.125f;
    v.findSurfValue = 77.0f;
    v.trilinearInterpolation = false;
    v.lengthTau = 0.2f;
    v.useAvgLength = false;
    v.useReferencedMesh = true;
    v.useInfoFromFile = true;
    v.linkedMeshFile = "/data/folded.srf";
    v.safeLengthChange = true;
    CMeshMorphingDlg dlg(*m_view, v);
    // The constructor has put v into the controls. Wiping the values here means that what
    // UpdateData reads back can come from nothing but the controls.
    dlg.m_values = MeshMorphingDialogValues();
    ASSERT_TRUE(dlg.UpdateData(true));
    const MeshMorphingDialogValues& r = dlg.m_values;
    EXPECT_EQ(r.nrOfIterations, 123);
    EXPECT_EQ(r.screenUpdateIterations, 7);
    EXPECT_EQ(r.stepSizeStop, 0.25f);
    EXPECT_TRUE(r.stepSizeStopEnabled);
    EXPECT_TRUE(r.curvatureColoring);
    EXPECT_EQ(r.smoothTau, 0.375f);
    // Unfolding was the one mode set in v, so the other three must come back off.
    EXPECT_FALSE(r.smoothingMode || r.inflationMode || r.distortionCorrection);
    EXPECT_TRUE(r.unfoldingMode);
    EXPECT_TRUE(r.adjustSurfArea);
    EXPECT_EQ(r.borderControl, 2.5f);
    EXPECT_EQ(r.findSurfTau, 0.125f);
    EXPECT_EQ(r.findSurfValue, 77.0f);
    EXPECT_FALSE(r.trilinearInterpolation);
    EXPECT_EQ(r.lengthTau, 0.2f);
    EXPECT_FALSE(r.useAvgLength);
    EXPECT_TRUE(r.useReferencedMesh);
    EXPECT_TRUE(r.useInfoFromFile);
    // The path is text in a field here and is compared as such; nothing in this test opens the
    // file.
    EXPECT_EQ(r.linkedMeshFile, "/data/folded.srf");
    EXPECT_TRUE(r.safeLengthChange);
    // The hidden box stays out of reach; the link's two controls follow the link.
    EXPECT_FALSE(MmdtChild<QCheckBox>(&dlg, CMeshMorphingDlg::kSafeLengthChange)->isEnabled());
    // These two are enabled because v has the link switched on. Without a reference mesh the
    // distortion box is disabled, as the preset test shows.
    EXPECT_TRUE(MmdtChild<QCheckBox>(&dlg, CMeshMorphingDlg::kAdjustSurfArea)->isEnabled());
    EXPECT_TRUE(MmdtChild<QCheckBox>(&dlg, CMeshMorphingDlg::kDistortionCorrection)->isEnabled());

    MessageRecorder messages;
    // Text that is no number makes UpdateData return false and name the text in its message.
    MmdtSetText(&dlg, CMeshMorphingDlg::kSmoothTau, "soft");
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(messages.LastText(), "\"soft\" is not a number. Please enter a number, with a point before the decimals (as in 2.5).");
}

TEST_F(MeshMorphingDialogs, GoStoresTheCappedLengthTauAndMorphsTheMesh)
{
    // Copied before the run, because morphing moves the vertices in place.
    const std::vector<float> before = m_view->CurrentMesh()->VertexX;
    // Shows that the callback ran. If the dialog did not appear, the checks on the view would have
    // nothing behind them.
    bool seen = false;
    gytest::OnModal("189", [&](QWidget* dlg) {
        seen = true;
        // The numbers are typed before the smoothing box is ticked, and the 20 iterations found in
        // the view afterwards show that this box leaves them alone.
        MmdtSetText(dlg, CMeshMorphingDlg::kNrOfIterations, "20");
        MmdtSetText(dlg, CMeshMorphingDlg::kUpdateEvery, "10");
        MmdtSetText(dlg, CMeshMorphingDlg::kSmoothTau, "0.5");
        MmdtSetText(dlg, CMeshMorphingDlg::kFindSurfTau, "0");
        // 0.5 is above the limit, so the view must end up with kMaxLengthTau.
        MmdtSetText(dlg, CMeshMorphingDlg::kLengthTau, "0.5");
        MmdtClick(dlg, CMeshMorphingDlg::kSmoothingMode);
        MmdtClick(dlg, IDOK);
    });
    m_view->m_bAnimate = 1;
    Run(ID_MESHES_MESH_MORPHING);
    ASSERT_TRUE(seen);
    EXPECT_EQ(m_view->LengthTau, kMaxLengthTau);
    EXPECT_EQ(m_view->NrOfIterations, 20);
    EXPECT_EQ(m_view->SmoothingMode, 1);
    EXPECT_EQ(m_view->m_bAnimate, 1);  // held off only while the dialog is open
    // The run has to go through its 20 iterations, and the changed positions below show that it
    // moved the mesh.
    EXPECT_EQ(m_view->m_LastMorphRun.stop, MeshMorphStop::Completed);
    EXPECT_NE(m_view->CurrentMesh()->VertexX, before);
}

TEST_F(MeshMorphingDialogs, ModePresetsAndQuitKeepsTheWindow)
{
    // Values unlike the presets, so the checks after Quit can tell whether the dialog wrote
    // anything to the view.
    m_view->SmoothTau = 0.05f;
    m_view->NrOfIterations = 500;
    bool seen = false;
    gytest::OnModal("189", [&](QWidget* dlg) {
        seen = true;
        MmdtClick(dlg, CMeshMorphingDlg::kSmoothingMode);
        // Typed before the preset is chosen, to show that the preset leaves this field alone.
        MmdtSetText(dlg, CMeshMorphingDlg::kFindSurfValue, "99");
        // The link's controls are off without a reference mesh.
        auto* distortion = MmdtChild<QCheckBox>(dlg, CMeshMorphingDlg::kDistortionCorrection);
        EXPECT_FALSE(distortion->isEnabled());
        // Qt ignores click() on a disabled box, so the box is enabled by hand to reach its preset
        // without a linked mesh.
        distortion->setEnabled(true);
        distortion->click();
        // Ticking distortion correction writes this group of settings into the fields at once,
        // while the view keeps its own until the dialog is accepted.
        EXPECT_EQ(MmdtText(dlg, CMeshMorphingDlg::kNrOfIterations), "2000");
        EXPECT_EQ(MmdtText(dlg, CMeshMorphingDlg::kUpdateEvery), "50");
        EXPECT_EQ(MmdtText(dlg, CMeshMorphingDlg::kLengthTau), "0.35");
        EXPECT_EQ(MmdtText(dlg, CMeshMorphingDlg::kBorderControl), "1");
        EXPECT_EQ(MmdtText(dlg, CMeshMorphingDlg::kSmoothTau), "0.8");
        EXPECT_EQ(MmdtText(dlg, CMeshMorphingDlg::kFindSurfValue), "99");  // the typed value stays
        // The modes exclude one another: distortion correction has unticked smoothing, and
        // unfolding in turn unticks distortion correction below.
        EXPECT_FALSE(MmdtChild<QCheckBox>(dlg, CMeshMorphingDlg::kSmoothingMode)->isChecked());
        EXPECT_FALSE(MmdtChild<QCheckBox>(dlg, CMeshMorphingDlg::kStepSizeStopEnabled)->isChecked());
        EXPECT_TRUE(MmdtChild<QCheckBox>(dlg, CMeshMorphingDlg::kAdjustSurfArea)->isChecked());
        MmdtClick(dlg, CMeshMorphingDlg::kUnfoldingMode);
        EXPECT_FALSE(distortion->isChecked());
        MmdtClick(dlg, IDCANCEL);
    });
    Run(ID_MESHES_MESH_MORPHING);
    ASSERT_TRUE(seen);
    EXPECT_EQ(m_view->SmoothTau, 0.05f);
    EXPECT_EQ(m_view->NrOfIterations, 500);
    // The 99 typed into the dialog must be lost with Quit, and the view still holds 50.
    EXPECT_EQ(m_view->VMRFindSurfValue, 50.0f);
    EXPECT_EQ(m_view->DistortionCorrection, 0);
    EXPECT_EQ(m_view->UnfoldingMode, 0);
}

TEST_F(MeshMorphingDialogs, InflationModeSavesAMeshWithoutFileIntoTheRunsFolder)
{
    // Precondition: a mesh that already had a file name would not need the temporary file tested
    // here.
    ASSERT_TRUE(m_view->m_strMeshFile.empty());
    CMeshMorphingDlg dlg(*m_view, MeshMorphingDialogValues::Initial(*m_view));
    // Ticking the box acts on the view at once. It saves the mesh, links the saved file as
    // reference and fills in the inflation presets, without waiting for Go.
    MmdtClick(&dlg, CMeshMorphingDlg::kInflationMode);
    const std::filesystem::path saved = m_view->m_strMeshFile;
    EXPECT_EQ(saved.filename(), "tmp_for_inflation.srf");
    EXPECT_EQ(saved.string(), InflationMeshPath());
    // The temporary mesh must not land in whatever folder the program was started from.
    EXPECT_NE(saved.parent_path(), std::filesystem::current_path());
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(MmdtText(&dlg, CMeshMorphingDlg::kNrOfIterations), "500");
    EXPECT_EQ(MmdtText(&dlg, CMeshMorphingDlg::kUpdateEvery), "30");
    EXPECT_EQ(MmdtText(&dlg, CMeshMorphingDlg::kSmoothTau), "0.8");
    // Inflation works against the saved folded shape, so the link and the reference are ticked,
    // and the use of an average length is unticked.
    EXPECT_TRUE(MmdtChild<QCheckBox>(&dlg, CMeshMorphingDlg::kUseInfoFromFile)->isChecked());
    EXPECT_TRUE(MmdtChild<QCheckBox>(&dlg, CMeshMorphingDlg::kUseReferencedMesh)->isChecked());
    EXPECT_FALSE(MmdtChild<QCheckBox>(&dlg, CMeshMorphingDlg::kUseAvgLength)->isChecked());
    EXPECT_EQ(MmdtText(&dlg, CMeshMorphingDlg::kLinkedMeshFile), saved.string());
    EXPECT_EQ(m_view->UseInfoFromFile, 1);
    EXPECT_EQ(m_view->UseReferencedMesh, 1);
    // The reference was saved from this very mesh, so it has one position per vertex.
    EXPECT_EQ(m_view->m_afRefX.size(), static_cast<std::size_t>(m_view->CurrentMesh()->NrOfVertices));

    // Unticking the link frees the reference at once.
    MmdtClick(&dlg, CMeshMorphingDlg::kUseInfoFromFile);
    EXPECT_EQ(m_view->UseInfoFromFile, 0);
    EXPECT_TRUE(m_view->m_afRefX.empty());
    EXPECT_EQ(MmdtText(&dlg, CMeshMorphingDlg::kLinkedMeshFile), "");
}

TEST_F(MeshMorphingDialogs, ColoringButtonsWithSetUndoAndUndo)
{
    SurfaceMesh& mesh = *m_view->CurrentMesh();
    // Saved colours enable the Undo button, so they are cleared to start from the disabled state.
    mesh.ColorUndo.clear();
    // Code 1 is what Set undo will save. It differs from the 0 that the curvature and reset
    // buttons write, so each step can be seen.
    std::fill(mesh.VertexColors.begin(), mesh.VertexColors.end(), 1);
    CMeshMorphingDlg dlg(*m_view, MeshMorphingDialogValues::Initial(*m_view));
    auto* undo = MmdtChild<QPushButton>(&dlg, CMeshMorphingDlg::kUndo);
    EXPECT_FALSE(undo->isEnabled());
    MmdtClick(&dlg, CMeshMorphingDlg::kSetUndo);
    EXPECT_TRUE(undo->isEnabled());
    MmdtClick(&dlg, CMeshMorphingDlg::kCurvature);  // a sphere is convex everywhere
    EXPECT_TRUE(std::all_of(mesh.VertexColors.begin(), mesh.VertexColors.end(), [](int c) { return c == 0; }));
    // Undo restores the codes from before the curvature colouring, with 1 at each vertex.
    undo->click();
    EXPECT_TRUE(std::all_of(mesh.VertexColors.begin(), mesh.VertexColors.end(), [](int c) { return c == 1; }));
    MmdtClick(&dlg, CMeshMorphingDlg::kResetColors);
    EXPECT_TRUE(std::all_of(mesh.VertexColors.begin(), mesh.VertexColors.end(), [](int c) { return c == 0; }));
    // A new dialog finds the saved colours.
    CMeshMorphingDlg again(*m_view, MeshMorphingDialogValues::Initial(*m_view));
    EXPECT_TRUE(MmdtChild<QPushButton>(&again, CMeshMorphingDlg::kUndo)->isEnabled());
}

TEST_F(MeshMorphingDialogs, EveryOptionGoesThroughItsControl)
{
    // Left hemisphere and mirrored display together, the combination in which the dialog has to
    // swap its two side boxes.
    m_view->m_bMirrored = 1;
    m_view->LeftHemisphere = 1;
    // The view counts patches from 0 and the dialog from 1, so 2 is shown as patch 3.
    m_view->m_nCurrentPatch = 2;
    for (int k = 0; k < kUnfoldingPatches; ++k)
        for (int i = 0; i < 3; ++i)
            m_view->ColorIndexVectors[k][i] = static_cast<float>(k) + 0.25f * static_cast<float>(i);
    // Takes over the view's state, so the fields above must be set before this line. The changes
    // below are made to the copy alone.
    MorphingOptionsValues v = MorphingOptionsValues::Initial(*m_view);
    v.funcDepthFrom = -1.0f;
    v.funcDepthTo = 4.5f;
    v.nbrIterations = 6;
    v.convexConcaveBias = 30;
    v.smoothFuncBgndBorder = true;
    v.morphTowardsSphere = true;
    v.toSphereForce = 0.3f;
    v.keepVerticesOnSphere = true;
    v.sphereRadius = 88.0f;
    v.align = true;
    v.alignForce = 0.6f;
    v.unfoldingCenter[1] = 12.5f;
    v.unfoldingSpeed = 0.75f;
    v.colorIndexVectorsEnabled = true;
    v.showUnfoldingVectors = true;
    v.restrictRegion = true;
    v.excludeConvex = true;
    v.excludeConcave = true;
    v.distortionStopError = 9.0f;
    v.projectOnPlane = false;
    v.patchToVoxels = false;
    // Set while patchToVoxels is off, so that ticking the partner later has something to untick.
    v.vertexToCluster = true;
    v.copyFromRefBGOnly = true;
    v.restrictSelectionArea = false;
    v.maxSelectionArea = 99.0f;
    CMorphingOptionsDlg dlg(*m_view, v);
    // A mirrored window shows its left hemisphere as "Right".
    EXPECT_FALSE(MmdtChild<QCheckBox>(&dlg, CMorphingOptionsDlg::kLeft)->isChecked());
    EXPECT_TRUE(MmdtChild<QCheckBox>(&dlg, CMorphingOptionsDlg::kRight)->isChecked());
    EXPECT_EQ(MmdtChild<QSpinBox>(&dlg, CMorphingOptionsDlg::kPatchNumber)->value(), 3);
    EXPECT_EQ(MmdtText(&dlg, CMorphingOptionsDlg::kVectorY), "2.25");
    // The area field follows its check box, which v leaves unticked.
    EXPECT_FALSE(MmdtChild<QLineEdit>(&dlg, CMorphingOptionsDlg::kMaxSelectionArea)->isEnabled());
    // Another patch shows its vector; an edit is kept for it.
    MmdtChild<QSpinBox>(&dlg, CMorphingOptionsDlg::kPatchNumber)->setValue(5);
    // Patch 5 is index 4, whose x component is 4.
    EXPECT_EQ(MmdtText(&dlg, CMorphingOptionsDlg::kVectorX), "4");
    auto* z = MmdtChild<QLineEdit>(&dlg, CMorphingOptionsDlg::kVectorZ);
    z->setText(QStringLiteral("-3.5"));
    // setText does not send textEdited, so it is sent here as typing would, to let the dialog keep
    // the new z for patch 5.
    emit z->textEdited(z->text());
    // Leaves patch 5, so its edited vector is no longer in the controls when the values are read
    // back.
    MmdtChild<QSpinBox>(&dlg, CMorphingOptionsDlg::kPatchNumber)->setValue(2);
    // The exclusive pairs.
    MmdtClick(&dlg, CMorphingOptionsDlg::kLeft);
    EXPECT_FALSE(MmdtChild<QCheckBox>(&dlg, CMorphingOptionsDlg::kRight)->isChecked());
    MmdtClick(&dlg, CMorphingOptionsDlg::kPatchToVoxels);
    EXPECT_FALSE(MmdtChild<QCheckBox>(&dlg, CMorphingOptionsDlg::kVertexToCluster)->isChecked());

    // Wipes the values as in the other dialog's test. The controls show one patch's vector at a
    // time, so the edited one for patch 5 is put back by hand and must come through UpdateData
    // untouched.
    dlg.m_values = MorphingOptionsValues();
    dlg.m_values.vectors[4][2] = -3.5f;  // the dialog's copy of the vectors
    ASSERT_TRUE(dlg.UpdateData(true));
    const MorphingOptionsValues& r = dlg.m_values;
    EXPECT_EQ(r.funcDepthFrom, -1.0f);
    EXPECT_EQ(r.funcDepthTo, 4.5f);
    EXPECT_EQ(r.nbrIterations, 6);
    EXPECT_EQ(r.convexConcaveBias, 30);
    EXPECT_TRUE(r.smoothFuncBgndBorder && r.morphTowardsSphere && r.keepVerticesOnSphere && r.align);
    EXPECT_EQ(r.toSphereForce, 0.3f);
    EXPECT_EQ(r.sphereRadius, 88.0f);
    EXPECT_EQ(r.alignForce, 0.6f);
    // The side boxes give what the dialog shows: Left was clicked, so left is true and right is
    // false.
    EXPECT_TRUE(r.left);
    EXPECT_FALSE(r.right);
    EXPECT_EQ(r.unfoldingCenter[1], 12.5f);
    EXPECT_EQ(r.unfoldingSpeed, 0.75f);
    EXPECT_TRUE(r.colorIndexVectorsEnabled && r.showUnfoldingVectors);
    EXPECT_EQ(r.patchNumber, 2);
    // Patch 2 is on display, so its x component of 1 is read from the controls into index 1.
    EXPECT_EQ(r.vectors[1][0], 1.0f);
    EXPECT_EQ(r.vectors[4][2], -3.5f);
    EXPECT_TRUE(r.restrictRegion && r.excludeConvex && r.excludeConcave);
    EXPECT_EQ(r.distortionStopError, 9.0f);
    EXPECT_FALSE(r.projectOnPlane);
    EXPECT_TRUE(r.patchToVoxels);
    EXPECT_FALSE(r.vertexToCluster);
    EXPECT_TRUE(r.copyFromRefBGOnly);
    EXPECT_FALSE(r.restrictSelectionArea);
    EXPECT_EQ(r.maxSelectionArea, 99.0f);
    // The sphere and cutting commands are offered.
    EXPECT_TRUE(MmdtChild<QPushButton>(&dlg, CMorphingOptionsDlg::kMapSphereToSphere)->isEnabled());
    EXPECT_TRUE(MmdtChild<QPushButton>(&dlg, CMorphingOptionsDlg::kAutoUnfold)->isEnabled());
}

TEST_F(MeshMorphingDialogs, OptionsOkStoresAndCancelKeeps)
{
    CMeshMorphingDlg dlg(*m_view, MeshMorphingDialogValues::Initial(*m_view));
    // Cancel goes first, while the view still has its initial 0 and 3. After OK has stored new
    // values there would be nothing left to compare with.
    for (const bool ok : {false, true}) {
        bool seen = false;
        // The callback captures seen and ok by reference. That works because the click below does
        // not return before the options dialog has closed.
        gytest::OnModal("246", [&](QWidget* options) {
            seen = true;
            MmdtSetText(options, CMorphingOptionsDlg::kConvexConcaveBias, "25");
            MmdtSetText(options, CMorphingOptionsDlg::kNbrIterations, "-2");
            MmdtClick(options, ok ? IDOK : IDCANCEL);
        });
        MmdtClick(&dlg, CMeshMorphingDlg::kOptions);
        ASSERT_TRUE(seen);
        EXPECT_EQ(m_view->m_nConvexConcaveBias, ok ? 25 : 0);
        // A negative count typed into the field is stored as 0, whereas Cancel keeps the initial
        // 3.
        EXPECT_EQ(m_view->NbrIterations, ok ? 0 : 3);
    }
}

TEST_F(MeshMorphingDialogs, MappingButtonsNeedTwoMeshesAndCheckTheFile)
{
    CMorphingOptionsDlg dlg(*m_view, MorphingOptionsValues::Initial(*m_view));
    const std::string path = m_folder.File("spheres.smm");
    // Save and load both ask for a file, and the hook answers both prompts with this path.
    s_mmdtPromptFile = QString::fromStdString(path);
    {
        // Scoped, so the refusal's messages do not mix with those of the later steps.
        MessageRecorder messages;
        MmdtClick(&dlg, CMorphingOptionsDlg::kSaveMapping);
        EXPECT_EQ(messages.LastText(), kTwoSphereMeshesMessage);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A copy serves as the second sphere, so both meshes have n vertices and indices 0 to n - 1
    // are valid.
    m_view->m_pMeshes[1] = m_view->m_pMeshes[0];
    m_view->m_nMeshes = 2;
    const int n = m_view->m_pMeshes[0].NrOfVertices;
    m_view->SphereMapping.assign(static_cast<std::size_t>(n), 3);
    // One unmapped vertex, to show that -1 survives writing and reading.
    m_view->SphereMapping[5] = -1;
    MmdtClick(&dlg, CMorphingOptionsDlg::kSaveMapping);
    const std::vector<std::int32_t> saved = m_view->SphereMapping;
    // Emptied before loading, so equality below can come from the file alone.
    m_view->SphereMapping.clear();
    MmdtClick(&dlg, CMorphingOptionsDlg::kLoadMapping);
    EXPECT_EQ(m_view->SphereMapping, saved);

    // An index of the second mesh's vertex count drops the whole mapping.
    std::string text = std::to_string(n) + "\n\n";
    for (int v = 0; v < n; ++v)
        text += std::to_string(v + 1 == n ? n : v) + "\n";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(path) << text;
    MessageRecorder messages;
    MmdtClick(&dlg, CMorphingOptionsDlg::kLoadMapping);
    EXPECT_EQ(messages.LastText(), kSmmIndexMessage);
    // The mapping loaded earlier was still present, so being empty shows that a bad file drops it
    // and leaves no partly read one.
    EXPECT_TRUE(m_view->SphereMapping.empty());
}

TEST_F(MeshMorphingDialogs, SurfStatSamplesTheMeshesIntoACortexMask)
{
    // A VTC of 3 mm voxels over the box 2..32 in each direction.
    m_doc->m_nVTCVolumes = 1;
    m_doc->m_nVTCResolution = 3;
    m_doc->m_nVTCXStart = m_doc->m_nVTCYStart = m_doc->m_nVTCZStart = 2;
    m_doc->m_nVTCXEnd = m_doc->m_nVTCYEnd = m_doc->m_nVTCZEnd = 32;
    // (32 - 2) / 3 gives 10 voxels per axis, so one volume has 10 * 10 * 10 = 1000 values.
    m_doc->m_pVTCData = GyAlloc<std::uint16_t>(1000);
    std::fill(m_doc->m_pVTCData, m_doc->m_pVTCData + 1000, std::uint16_t(100));
    // The sphere of radius 20 around 32 reaches outside the box: move it in.
    SurfaceMesh& mesh = *m_view->CurrentMesh();
    for (std::size_t v = 0; v < mesh.VertexX.size(); ++v) {
        // Halves the distance from the centre 32 and moves the centre to 17, the middle of the
        // box. The sphere's extent of 12 to 52 becomes 7 to 27, inside 2 to 32.
        mesh.VertexX[v] = (mesh.VertexX[v] - 32.0f) * 0.5f + 17.0f;
        mesh.VertexY[v] = (mesh.VertexY[v] - 32.0f) * 0.5f + 17.0f;
        mesh.VertexZ[v] = (mesh.VertexZ[v] - 32.0f) * 0.5f + 17.0f;
    }
    // Code 0 makes every vertex visible, as vertices with a negative code would be left out of the
    // mask.
    std::fill(mesh.VertexColors.begin(), mesh.VertexColors.end(), 0);
    CMorphingOptionsDlg dlg(*m_view, MorphingOptionsValues::Initial(*m_view));
    // The button reads the depths from these fields as they stand, without OK, and stores them in
    // the view, as the check after the click shows.
    MmdtSetText(&dlg, CMorphingOptionsDlg::kFuncDepthFrom, "0");
    MmdtSetText(&dlg, CMorphingOptionsDlg::kFuncDepthTo, "1");
    const std::string path = m_folder.File("cortex.msk");
    s_mmdtPromptFile = QString::fromStdString(path);
    MessageRecorder messages;
    MmdtClick(&dlg, CMorphingOptionsDlg::kSurfStat);
    EXPECT_EQ(m_view->m_fFuncAccessDepthTo, 1.0f);
    ASSERT_TRUE(std::filesystem::exists(path));
    // 14 bytes of header, followed by one byte for each of the 1000 voxels.
    EXPECT_EQ(std::filesystem::file_size(path), 14U + 1000U);
    EXPECT_NE(messages.LastText().find("full Talairach-restricted 3D space voxels"), std::string::npos);
    EXPECT_TRUE(m_doc->ShowsSecondaryVolume());

    // Hidden vertices add nothing: with every code negative no voxel is marked.
    std::fill(mesh.VertexColors.begin(), mesh.VertexColors.end(), -1000);
    ASSERT_TRUE(BuildCortexMaskFromSurface(*m_view, 0.0f, 1.0f, path));
    // rfind with start position 0 can match just at the beginning, so this tests that the text
    // starts with "0 surface voxels".
    EXPECT_EQ(messages.LastText().rfind("0 surface voxels", 0), 0U) << messages.LastText();
}

// Drawing needs OpenGL, which the offscreen platform does not offer.
class MeshMorphingDialogsOnDisplay : public MeshMorphingDialogs {
protected:
    // The window's picture (kept under GY_TEST_SCREENSHOTS/<name>.png when set).
    QImage Picture(const char* name)
    {
        // Draws at once, so the grabbed picture shows the mesh as it is now.
        m_view->repaint();
        QImage image = m_view->grabFramebuffer();
        // Saving is optional and does not influence the returned image.
        if (const char* folder = std::getenv("GY_TEST_SCREENSHOTS"))
            image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
        return image;
    }
    // Counts the pixels whose colour differs within the area common to both images. The mask drops
    // the alpha byte, so transparency does not count.
    static int DifferentPixels(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
        return n;
    }
};

TEST_F(MeshMorphingDialogsOnDisplay, GoMorphsAndCurvatureColorsThePicture)
{
    // The OpenGL context comes into being when the window is shown, so the wait has to precede the
    // check below.
    ASSERT_TRUE(gytest::WaitForExposed(m_area.get()));
    if (!m_view->context() || !m_view->context()->isValid())
        FAIL() << "no OpenGL context on the display";
    // A bumpy sphere of radius 60 in the middle of a 256-cube.
    m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
    {
        // The sphere replaces the fixture's mesh, which is not to be saved.
        MessageRecorder quiet;
        // Answers the question about the old mesh with No, so that creating the new one is not
        // held up.
        quiet.AnswerEvery("Save changes to ", IDNO);
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "20480", 60.0f, 0));
    }
    // Taken after the new sphere exists, because the fixture's mesh has just been replaced.
    SurfaceMesh& mesh = *m_view->CurrentMesh();
    for (std::size_t v = 0; v < mesh.VertexX.size(); ++v) {
        const float dx = mesh.VertexX[v] - 128.0f, dy = mesh.VertexY[v] - 128.0f, dz = mesh.VertexZ[v] - 128.0f;
        // Scales the radius by 0.92 to 1.08, so 60 varies between about 55 and 65. The three sine
        // waves give bumps and dents, which means both curvature classes occur.
        const float bump = 1.0f + 0.08f * std::sin(dx * 0.2f) * std::sin(dy * 0.2f) * std::sin(dz * 0.2f + 1.0f);
        mesh.VertexX[v] = 128.0f + dx * bump;
        mesh.VertexY[v] = 128.0f + dy * bump;
        mesh.VertexZ[v] = 128.0f + dz * bump;
    }
    // The positions were changed by hand, so the normals used for shading and curvature have to be
    // worked out again.
    m_view->ComputeVertexNormals();
    // Fixes camera and window size before the first picture, so that later differences come from
    // the mesh.
    gytest::SetTestCamera(*m_view);
    m_view->resize(400, 320);
    m_view->UpdateProjection();
    const QImage bumpy = Picture("morph-1-bumpy");

    bool seen = false;
    gytest::OnModal("189", [&](QWidget* dlg) {
        seen = true;
        if (const char* folder = std::getenv("GY_TEST_SCREENSHOTS"))
            dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/morph-dialog-189.png"));
        // Colours are assigned before Go, so they describe the bumpy shape and stay on the mesh
        // while it is smoothed.
        MmdtClick(dlg, CMeshMorphingDlg::kCurvature);
        MmdtClick(dlg, CMeshMorphingDlg::kSmoothingMode);
        MmdtSetText(dlg, CMeshMorphingDlg::kNrOfIterations, "60");
        MmdtSetText(dlg, CMeshMorphingDlg::kUpdateEvery, "30");
        MmdtSetText(dlg, CMeshMorphingDlg::kSmoothTau, "0.5");
        MmdtSetText(dlg, CMeshMorphingDlg::kFindSurfTau, "0");
        MmdtClick(dlg, IDOK);
    });
    Run(ID_MESHES_MESH_MORPHING);
    ASSERT_TRUE(seen);
    const int concave = static_cast<int>(std::count(mesh.VertexColors.begin(), mesh.VertexColors.end(), 1));
    // Both classes must be present: a single one would mean that the bumps were not told from the
    // dents.
    EXPECT_GT(concave, 0);
    EXPECT_LT(concave, mesh.NrOfVertices);
    const QImage smoothed = Picture("morph-2-colored-smoothed");
    // The picture has 400 * 320 pixels, so 1000 is under one percent of it, yet enough to rule out
    // a few stray pixels.
    EXPECT_GT(DifferentPixels(bumpy, smoothed), 1000);

    // The colours go back; the smoothed shape stays.
    CMeshMorphingDlg dlg(*m_view, MeshMorphingDialogValues::Initial(*m_view));
    MmdtClick(&dlg, CMeshMorphingDlg::kResetColors);
    const QImage reset = Picture("morph-3-reset");
    // Shape and camera are the same in both pictures, so this difference comes from the colours.
    EXPECT_GT(DifferentPixels(smoothed, reset), 1000);
    EXPECT_EQ(m_view->m_pszLastError, "No Error");
    if (const char* folder = std::getenv("GY_TEST_SCREENSHOTS")) {
        // Built just to be photographed, when a folder for the pictures has been given.
        CMorphingOptionsDlg options(*m_view, MorphingOptionsValues::Initial(*m_view));
        options.show();
        options.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/morph-dialog-246.png"));
    }
}

}  // namespace
