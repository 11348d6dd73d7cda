// The linked-mesh commands on a surface window: "Merge meshes", the morph
// towards the linked mesh, the sphere and cutting buttons of the morphing
// options, the calcarine cut's opener, the 2D view's vertex pick, and the
// sphere maps options dialog with its .shm files.

#include "MeshTestData.h"
#include "MorphTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "common/QtWait.h"
#include "platform/MessageBox.h"
#include "surface/meshes/VertexColors.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "surface/morphing/LinkedMeshes.h"
#include "surface/morphing/MorphingOptionsDlg.h"
#include "surface/morphing/NearestVertices.h"
#include "surface/morphing/SphereMaps.h"
#include "surface/morphing/SphereMapsOptionsDlg.h"
#include "surface/window/OpenGLView.h"
#include "volume/cortex/CalcarineCutDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

template <class T>
T* LmctChild(QWidget* parent, int id)
{
    T* w = parent->findChild<T*>(gyui::IdName(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

class LinkedMeshCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 64;
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
    }
    // The only mesh of the window: a sphere of the level about (100, 120, 90).
    void UseSphere(int level, float radius = 30.0f)
    {
        m_view->FreeAllMeshes();
        m_view->m_pMeshes[0] = gytest::GeneratorSphere(level, radius, 100, 120, 90);
        m_view->m_pMeshes[0].HasGeometry = 1;
        m_view->m_nMeshes = 1;
        m_view->m_nCurrentMesh = 0;
    }
    void Run(int id) { EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, id)) << id; }

    COpenGLView* m_view = nullptr;
    gytest::MeshTestFolder m_folder{"linked-mesh-commands"};
};

}  // namespace

TEST_F(LinkedMeshCommands, MergeMeshesCommandJoinsTheMeshes)
{
    UseSphere(2);
    CCmdUI ui(ID_MESHES_MERGE_MESHES);
    EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, ui));
    EXPECT_FALSE(ui.m_bEnabled);
    m_view->m_pMeshes[1] = gytest::GeneratorSphere(1, 10.0f);
    m_view->m_nMeshes = 2;
    m_view->m_strMeshFile = "two.srf";
    EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, ui));
    EXPECT_TRUE(ui.m_bEnabled);
    Run(ID_MESHES_MERGE_MESHES);
    EXPECT_EQ(m_view->m_nMeshes, 1);
    EXPECT_EQ(m_view->CurrentMesh()->NrOfVertices, 162 + 42);
    EXPECT_TRUE(m_view->m_strMeshFile.empty());
}

TEST_F(LinkedMeshCommands, MorphToLinkedMeshGoesThereAndBack)
{
    UseSphere(2);
    {
        MessageRecorder messages;
        Run(ID_MESHES_MORPH_TO_LINKED);
        EXPECT_EQ(messages.LastText(), kNoLinkedMorphMessage);
    }
    const SurfaceMesh start = *m_view->CurrentMesh();
    m_view->m_afRefX = start.VertexX;
    m_view->m_afRefY = start.VertexY;
    m_view->m_afRefZ = start.VertexZ;
    for (float& z : m_view->m_afRefZ)
        z += 20.0f;
    m_view->m_nRefVertices = start.NrOfVertices;
    m_view->UseInfoFromFile = 1;
    MessageRecorder messages;
    ASSERT_TRUE(MorphToLinkedMesh(*m_view));
    EXPECT_EQ(messages.Count(), 0u);
    // The last frame lies at t = 2 within the single-precision steps: back at the start.
    EXPECT_NEAR(m_view->CurrentMesh()->VertexZ[5], start.VertexZ[5], 0.2f);
    EXPECT_GE(m_view->CurrentMesh()->VertexColors[5], kPackedRGBBase);
}

TEST_F(LinkedMeshCommands, SphereButtonsOfTheMorphingOptions)
{
    UseSphere(3, 50.0f);
    CMorphingOptionsDlg dlg(*m_view, MorphingOptionsValues::Initial(*m_view));
    for (int id : {CMorphingOptionsDlg::kMapSphereToSphere, CMorphingOptionsDlg::kSetSphereToHemisphere,
                   CMorphingOptionsDlg::kSetRadius, CMorphingOptionsDlg::kCenterMesh,
                   CMorphingOptionsDlg::kCreateCoordSys, CMorphingOptionsDlg::kAutoDetect,
                   CMorphingOptionsDlg::kAutoCut, CMorphingOptionsDlg::kAutoUnfold,
                   CMorphingOptionsDlg::kCalcarineCut})
        EXPECT_TRUE(LmctChild<QPushButton>(&dlg, id)->isEnabled()) << id;
    LmctChild<QPushButton>(&dlg, CMorphingOptionsDlg::kCenterMesh)->click();
    EXPECT_EQ(m_view->SphereCenter[1], 128.0f);
    EXPECT_NEAR(LmctChild<QLineEdit>(&dlg, CMorphingOptionsDlg::kSphereRadius)->text().toFloat(), 50.0f, 0.01f);
    EXPECT_NEAR(m_view->CurrentMesh()->VertexX[0] - 28.0f, gytest::GeneratorSphere(3, 50.0f, 100, 120, 90).VertexX[0],
                1e-3f);
    // Mean VertexZ 128: a left hemisphere, shown as right when mirrored.
    LmctChild<QPushButton>(&dlg, CMorphingOptionsDlg::kAutoDetect)->click();
    EXPECT_TRUE(LmctChild<QCheckBox>(&dlg, CMorphingOptionsDlg::kLeft)->isChecked());
    m_view->m_bMirrored = 1;
    LmctChild<QPushButton>(&dlg, CMorphingOptionsDlg::kAutoDetect)->click();
    EXPECT_TRUE(LmctChild<QCheckBox>(&dlg, CMorphingOptionsDlg::kRight)->isChecked());
    EXPECT_FALSE(LmctChild<QCheckBox>(&dlg, CMorphingOptionsDlg::kLeft)->isChecked());
    // The coordinate lines.
    LmctChild<QPushButton>(&dlg, CMorphingOptionsDlg::kCreateCoordSys)->click();
    EXPECT_EQ(m_view->m_nFibers, 17);
    // Map sph-sph needs two spheres, Auto cut a linked mesh.
    MessageRecorder messages;
    LmctChild<QPushButton>(&dlg, CMorphingOptionsDlg::kMapSphereToSphere)->click();
    EXPECT_EQ(messages.LastText(), kNeedTwoSpheresMessage);
    LmctChild<QPushButton>(&dlg, CMorphingOptionsDlg::kAutoCut)->click();
    EXPECT_EQ(messages.LastText(), kNoLinkedMeshMessage);
}

TEST_F(LinkedMeshCommands, CalcarineCutOpenerTakesTheDialogsValues)
{
    UseSphere(2);
    // No vertices set yet: the dialog shows the last five picked ones.
    const int recent[5] = {3, 4, 5, 6, 7};
    std::copy(recent, recent + 5, m_view->m_anRecentVertices);
    gytest::OnModal("293", [](QWidget* modal) {
        auto* dlg = static_cast<CCalcarineCutDlg*>(modal);
        EXPECT_EQ(LmctChild<QLineEdit>(dlg, gy::CalcarineCutId::kVertices[0])->text(), QStringLiteral("3"));
        LmctChild<QCheckBox>(dlg, gy::CalcarineCutId::kUseVertices)->setChecked(true);
        LmctChild<QLineEdit>(dlg, gy::CalcarineCutId::kVertices[4])->setText(QStringLiteral("-1"));
        static_cast<QDialog*>(dlg)->accept();
    });
    ASSERT_TRUE(RunCalcarineCutDialog(*m_view));
    EXPECT_EQ(m_view->UseCalcarineVertices, 1);
    EXPECT_EQ(m_view->CalcarineVertices[0], 3);
    EXPECT_EQ(m_view->CalcarineVertices[4], -1);
    gytest::OnModal("293", [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(RunCalcarineCutDialog(*m_view));
    EXPECT_EQ(m_view->CalcarineVertices[0], 3);
}

TEST_F(LinkedMeshCommands, TwoDViewPicksTheNearestVertex)
{
    ASSERT_TRUE(g_hookPickMeshVertex.IsSet());
    m_view->FreeAllMeshes();
    MeshVertexPick none = g_hookPickMeshVertex(*m_doc, 100, 120, 90, false);
    EXPECT_FALSE(none.linked);
    UseSphere(3);
    SurfaceMesh& m = *m_view->CurrentMesh();
    const std::size_t v = 17;
    const MeshVertexPick pick =
        g_hookPickMeshVertex(*m_doc, m.VertexX[v] + 0.1f, m.VertexY[v] - 0.1f, m.VertexZ[v] + 0.05f, true);
    ASSERT_TRUE(pick.linked && pick.found);
    EXPECT_EQ(pick.x, m.VertexX[v]);
    EXPECT_EQ(pick.y, m.VertexY[v]);
    EXPECT_EQ(pick.z, m.VertexZ[v]);
    EXPECT_EQ(m.VertexColors[v], 0x3FFF3232);
    // Ctrl saved the colours first; the next Ctrl pick restores them before marking.
    ASSERT_EQ(m.ColorUndo.size(), m.VertexColors.size());
    EXPECT_EQ(m.ColorUndo[v], 0);
    g_hookPickMeshVertex(*m_doc, m.VertexX[3], m.VertexY[3], m.VertexZ[3], true);
    EXPECT_EQ(m.VertexColors[v], 0);
    EXPECT_EQ(m.VertexColors[3], 0x3FFF3232);
}

TEST_F(LinkedMeshCommands, SphereMapsOptionsDialogFillsSavesAndLoads)
{
    UseSphere(4, 40.0f);
    SurfaceMesh& m = *m_view->CurrentMesh();
    AllocateSurfaceMaps(m, 1);
    m.Maps.NrOfMaps = 1;
    for (std::size_t v = 0; v < m.VertexZ.size(); ++v)
        m.Maps.Maps[0].MapValues[v] = (m.VertexZ[v] - 90.0f) / 40.0f;
    SphereMapsOptionsValues values;
    values.overdraw = true;
    values.bilinear = false;
    CSphereMapsOptionsDlg dlg(*m_view, values);
    EXPECT_TRUE(LmctChild<QCheckBox>(&dlg, CSphereMapsOptionsDlg::kOverdraw)->isChecked());
    EXPECT_FALSE(LmctChild<QCheckBox>(&dlg, CSphereMapsOptionsDlg::kBilinear)->isChecked());
    // Ticking one sphere-map mode clears the other.
    LmctChild<QCheckBox>(&dlg, CSphereMapsOptionsDlg::kBlendSphereMaps)->click();
    LmctChild<QCheckBox>(&dlg, CSphereMapsOptionsDlg::kUseSphereMaps)->click();
    EXPECT_FALSE(LmctChild<QCheckBox>(&dlg, CSphereMapsOptionsDlg::kBlendSphereMaps)->isChecked());
    auto* all = LmctChild<QCheckBox>(&dlg, CSphereMapsOptionsDlg::kAllColors);
    all->click();
    EXPECT_TRUE(all->isChecked());
    {
        MessageRecorder messages;
        LmctChild<QPushButton>(&dlg, CSphereMapsOptionsDlg::kFillSphereMaps)->click();
        EXPECT_EQ(messages.LastText(), kSphereMapFilledMessage);
    }
    ASSERT_EQ(m_view->m_nSphereMaps, 1);
    const std::string path = m_folder.File("maps.SHM");
    ASSERT_TRUE(dlg.OnSaveSphereMaps(path));
    const auto grids = m_view->m_SphereMaps.grids;
    // A version-2 file is refused and the maps stay.
    std::string bytes = gytest::MeshTestFolder::Read(path);
    bytes[0] = 2;
    const std::string newer = m_folder.Write("newer.shm", bytes);
    {
        MessageRecorder messages;
        EXPECT_FALSE(dlg.OnLoadSphereMaps(newer));
        EXPECT_EQ(messages.LastText(), kShmVersionMessage);
    }
    EXPECT_EQ(m_view->m_SphereMaps.grids, grids);
    FreeSphereMaps(*m_view);
    ASSERT_TRUE(dlg.OnLoadSphereMaps(path));
    EXPECT_EQ(m_view->m_SphereMaps.grids, grids);
    // An unwritable file is reported.
    {
        MessageRecorder messages;
        EXPECT_FALSE(dlg.OnSaveSphereMaps("/nonexistent-dir/x.shm"));
        EXPECT_TRUE(messages.Has("ERROR: Can not write"));
    }
    // SHM -> SMP closes the dialog and adds the map.
    LmctChild<QPushButton>(&dlg, CSphereMapsOptionsDlg::kShmToSmp)->click();
    EXPECT_EQ(m.Maps.NrOfMaps, 2);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // The dialog on the window stores the five options on OK only.
    gytest::OnModal("373", [](QWidget* modal) {
        LmctChild<QCheckBox>(modal, CSphereMapsOptionsDlg::kOverdraw)->setChecked(true);
        LmctChild<QCheckBox>(modal, CSphereMapsOptionsDlg::kBilinear)->setChecked(false);
        LmctChild<QPushButton>(modal, IDOK)->click();
    });
    EXPECT_TRUE(RunSphereMapsOptionsDialog(*m_view));
    EXPECT_EQ(m_view->m_bOverdrawSMPMode, 1);
    EXPECT_EQ(m_view->m_bBilinearSphereMaps, 0);
    gytest::OnModal("373", [](QWidget* modal) {
        LmctChild<QCheckBox>(modal, CSphereMapsOptionsDlg::kOverdraw)->setChecked(false);
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(RunSphereMapsOptionsDialog(*m_view));
    EXPECT_EQ(m_view->m_bOverdrawSMPMode, 1);
}
