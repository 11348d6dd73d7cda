// The mesh transformation dialogs on a surface window: every control of
// dialog 195 and its .trf load, the commands' routines (transformation,
// Talairach mapping with the document's landmarks, the mesh burnt into the
// volume), and dialog 205's columns with its .str files.

#include "MeshTestData.h"
#include "MorphTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "surface/meshes/MeshTransformationDlgs.h"
#include "surface/window/OpenGLView.h"
#include "volume/transforms/TrfFile.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

template <class T>
T* MtdtChild(QWidget* parent, int id)
{
    T* w = parent->findChild<T*>(gyui::IdName(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

class MeshTransformationDialogs : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 128;
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        m_view->m_pMeshes[0] = gytest::GeneratorSphere(3, 20.0f, 60, 64, 70);
        m_view->m_pMeshes[0].HasGeometry = 1;
        m_view->m_nMeshes = 1;
        m_view->m_nCurrentMesh = 0;
    }

    COpenGLView* m_view = nullptr;
    gytest::MeshTestFolder m_folder{"mesh-transformation-dialogs"};
};

}  // namespace

TEST_F(MeshTransformationDialogs, OptionsDialogReadsEveryControl)
{
    CMeshTransformationOptionsDlg dlg(*m_view, MeshTransformationValues());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Mesh Transformation Options"));
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kScaleY)->text().toFloat(), 1.0f);
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kAxisCoord)->text().toFloat(), 128.0f);
    MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kTranslationY)->setText("10");
    MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kRotationZ)->setText("-30.5");
    MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kScaleX)->setText("2");
    MtdtChild<QCheckBox>(&dlg, CMeshTransformationOptionsDlg::kApplyBackward)->setChecked(true);
    MtdtChild<QCheckBox>(&dlg, CMeshTransformationOptionsDlg::kProjectXY)->setChecked(true);
    MtdtChild<QCheckBox>(&dlg, CMeshTransformationOptionsDlg::kShowCurrentMesh)->setChecked(false);
    ASSERT_TRUE(dlg.UpdateData(true));
    const MeshTransformationValues& v = dlg.m_values;
    EXPECT_EQ(v.translation[1], 10.0f);
    EXPECT_EQ(v.rotation[2], -30.5f);
    EXPECT_EQ(v.scale[0], 2.0f);
    EXPECT_TRUE(v.applyBackward);
    EXPECT_TRUE(v.projectXY);
    EXPECT_FALSE(v.projectXZ || v.projectYZ);
    EXPECT_FALSE(v.showCurrentMesh);
    MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kScaleZ)->setText("x");
    MessageRecorder messages;
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(messages.LastText(), "\"x\" is not a number. Please enter a number, with a point before the decimals (as in 2.5).");
}

TEST_F(MeshTransformationDialogs, TrfFileFillsTheDialogAndTheCoordinateSystem)
{
    gy::TrfRecord r;
    r.position[0] = 60;
    r.position[1] = 50;
    r.position[2] = 120;
    r.angleTraCor = 4;
    r.fovX = 512;
    r.coordinateSystem = 1;
    std::string message;
    const std::string path = m_folder.File("slab.trf");
    ASSERT_TRUE(gy::WriteTrfFile(path, r, message));
    CMeshTransformationOptionsDlg dlg(*m_view, MeshTransformationValues());
    ASSERT_TRUE(dlg.OnLoadTrf(path));
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kTranslationY)->text().toFloat(), 4.0f);
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kTranslationZ)->text().toFloat(), 14.0f);
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kTranslationX)->text().toFloat(), 8.0f);
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kRotationX)->text().toFloat(), -4.0f);
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CMeshTransformationOptionsDlg::kScaleY)->text().toFloat(), 2.0f);
    EXPECT_EQ(m_doc->m_nCoordinateSystem, 1);
    MessageRecorder messages;
    EXPECT_FALSE(dlg.OnLoadTrf(m_folder.File("missing.trf")));
    EXPECT_EQ(messages.LastText(), "Can not open .trf file !");
}

TEST_F(MeshTransformationDialogs, RoutinesTransformMapAndBurnTheMesh)
{
    SurfaceMesh& m = *m_view->CurrentMesh();
    const SurfaceMesh before = m;
    MeshTransformationValues v;
    v.translation[1] = 10;
    ASSERT_TRUE(ApplyMeshTransformationOptions(*m_view, v));
    EXPECT_FLOAT_EQ(m.VertexX[4], before.VertexX[4] + 10.0f);
    v.applyBackward = true;
    ASSERT_TRUE(ApplyMeshTransformationOptions(*m_view, v));
    EXPECT_FLOAT_EQ(m.VertexX[4], before.VertexX[4]);
    // A backward run with a scale of 0 is refused.
    v.scale[2] = 0;
    {
        MessageRecorder messages;
        EXPECT_FALSE(ApplyMeshTransformationOptions(*m_view, v));
        EXPECT_EQ(messages.Count(), 1u);
    }
    // AC-PC to Talairach with the document's landmarks and back.
    ASSERT_TRUE(MapMeshToTalairach(*m_view, false));
    ASSERT_TRUE(MapMeshToTalairach(*m_view, true));
    EXPECT_NEAR(m.VertexY[9], before.VertexY[9], 1e-3f);
    m_doc->m_aLandmarks[4][1] = m_doc->m_aLandmarks[0][1];  // SP on AC
    {
        MessageRecorder messages;
        EXPECT_FALSE(MapMeshToTalairach(*m_view, false));
        EXPECT_EQ(messages.Count(), 1u);
    }
    EXPECT_NEAR(m.VertexY[9], before.VertexY[9], 1e-3f);
    // The mesh into the volume as 235.
    std::vector<unsigned char> volume(128 * 128 * 128, 0);
    m_doc->m_pVMRData = volume.data();
    EXPECT_GT(BurnMeshIntoVolume(*m_view), 0);
    m_doc->m_pVMRData = nullptr;
    const auto at = [&](int x, int y, int z) { return volume[std::size_t(x + 128 * (y + 128 * z))]; };
    EXPECT_EQ(at(80, 64, 70), 235);
    EXPECT_EQ(at(60, 64, 70), 0);
}

TEST_F(MeshTransformationDialogs, DisplayTransformationsShowColumnsAndKeepStrFiles)
{
    SurfaceMesh& m = *m_view->CurrentMesh();
    m.MeshCenter[0] = 1;
    m.MeshCenter[1] = 2;
    m.MeshCenter[2] = 3;
    m.MeshRotation[2] = 45;
    CSurfaceMeshTransformationsDlg dlg(SurfaceTransformValuesOf(*m_view));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Surface Window Mesh Transformations"));
    // Column X shows the third component, Y the first, Z the second.
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CSurfaceMeshTransformationsDlg::kTranslationX)->text().toFloat(), 3.0f);
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CSurfaceMeshTransformationsDlg::kTranslationY)->text().toFloat(), 1.0f);
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CSurfaceMeshTransformationsDlg::kRotationX)->text().toFloat(), 45.0f);
    MtdtChild<QLineEdit>(&dlg, CSurfaceMeshTransformationsDlg::kTranslationZ)->setText("-7.5");
    const std::string path = m_folder.File("view.str");
    ASSERT_TRUE(dlg.OnSave(path));
    EXPECT_EQ(gytest::MeshTestFolder::Read(path), "1.000000 -7.500000 3.000000\n0.000000 0.000000 45.000000\n");
    MtdtChild<QLineEdit>(&dlg, CSurfaceMeshTransformationsDlg::kTranslationZ)->setText("0");
    ASSERT_TRUE(dlg.OnLoad(path));
    EXPECT_EQ(MtdtChild<QLineEdit>(&dlg, CSurfaceMeshTransformationsDlg::kTranslationZ)->text().toFloat(), -7.5f);
    {
        MessageRecorder messages;
        EXPECT_FALSE(dlg.OnLoad(m_folder.File("missing.str")));
        EXPECT_EQ(messages.LastText(), "Can not open file !");
        const std::string bad = m_folder.Write("bad.str", "1 2\n");
        EXPECT_FALSE(dlg.OnLoad(bad));
        EXPECT_EQ(messages.Count(), 2u);
    }
    ASSERT_TRUE(dlg.UpdateData(true));
    ASSERT_TRUE(ApplySurfaceTransformValues(*m_view, dlg.m_values));
    EXPECT_EQ(m.MeshCenter[1], -7.5f);
    EXPECT_EQ(m.MeshRotation[2], 45.0f);
}
