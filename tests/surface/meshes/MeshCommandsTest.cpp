// The surface window's mesh commands: the document's Load mesh opens the
// window and loads the chosen file (title, status text), a refused file keeps
// the window's meshes, Save and Add through their prompts, the Create Mesh
// dialog (sphere, grid settings, Cancel, Reconstruct) and the Meshbox sphere;
// on the virtual display the meshes they make are drawn.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "common/QtWait.h"
#include "document/DocumentHooks.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/meshes/CreateMeshDlg.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/meshes/SrfFile.h"
#include "surface/window/MeshboxCommands.h"
#include "surface/window/OpenGLView.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

QString s_meshCommandFile;
void MctChooseFile(QFileDialog* dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_meshCommandFile);
        static_cast<QDialog*>(dialog)->accept();
    });
}

template <class T>
T* MctChild(QWidget* parent, int id)
{
    T* w = parent->findChild<T*>(gyui::IdName(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

class MeshCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_previousPrompt = CFileDialogEx::SetShowHook(&MctChooseFile);
        m_previousStatus = SetStatusTextHandler([this](const std::string& t) { m_status.push_back(t); });
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 64;
        m_doc->m_strFMRPath = m_folder.File("head.vmr");
    }
    void TearDown() override
    {
        m_doc->m_pVMRData = nullptr;  // the test's own volume
        CFileDialogEx::SetShowHook(m_previousPrompt);
        SetStatusTextHandler(m_previousStatus);
        g_hookLoadMeshInSurfaceWindow.Reset();
        SurfaceWindowFixture::TearDown();
    }
    // Runs a command of the document as the menus do.
    void Run(int id) { EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, id)) << id; }
    // A volume with a reconstructable block of 4 x 3 x 2 boundary voxels.
    void GiveVolume()
    {
        m_volume.assign(64 * 64 * 64, 20);
        for (int z = 30; z < 32; ++z)
            for (int y = 30; y < 33; ++y)
                for (int x = 30; x < 34; ++x)
                    m_volume[std::size_t((z * 64 + y) * 64 + x)] = 235;
        m_doc->m_pVMRData = m_volume.data();
    }

    gytest::MeshTestFolder m_folder{"mesh-commands"};
    CFileDialogEx::ShowHook m_previousPrompt = nullptr;
    StatusTextHandler m_previousStatus;
    std::vector<std::string> m_status;
    std::vector<std::uint8_t> m_volume;

};

TEST_F(MeshCommands, DocumentLoadMeshOpensTheWindowAndLoadsTheChosenFile)
{
    ASSERT_TRUE(g_hookLoadMeshInSurfaceWindow.IsSet());
    const std::string path = m_folder.Write("brain.srf", gytest::SrfBytes(gytest::Tetrahedron(), 3.0f));
    s_meshCommandFile = QString::fromStdString(path);
    m_doc->OnLoadMesh();
    COpenGLView* view = SurfaceViewOf(*m_doc);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->CurrentMesh(), nullptr);
    EXPECT_EQ(view->CurrentMesh()->NrOfVertices, 4);
    EXPECT_EQ(view->m_strMeshFile, path);
    EXPECT_EQ(view->parentWidget()->windowTitle().toStdString(), MeshFileTitle(path) + "[*]");
    ASSERT_FALSE(m_status.empty());
    EXPECT_EQ(m_status.back(), " Mesh loaded successfully -> NrOfVertices: 4   NrOfTriangles: 4   TriangleStrips: no");
    EXPECT_FLOAT_EQ(view->m_afRotation[0], 180.0f);

    // A refused file: its message, the mesh and title kept, no success text.
    const std::string bad = m_folder.Write("bad.srf", gytest::SrfBytes(gytest::Tetrahedron(), 3.0f).substr(0, 100));
    s_meshCommandFile = QString::fromStdString(bad);
    m_status.clear();
    MessageRecorder messages;
    m_doc->OnLoadMesh();
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(view->CurrentMesh()->NrOfVertices, 4);
    EXPECT_EQ(view->m_strMeshFile, path);
    EXPECT_TRUE(m_status.empty());
    EXPECT_EQ(m_frames, 1);
}

TEST_F(MeshCommands, SaveAndAddThroughTheirPrompts)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    CCmdUI save(ID_MESHES_SAVE_MESH);
    EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, save));
    EXPECT_FALSE(save.m_bEnabled);
    {
        MessageRecorder quiet;
        ASSERT_TRUE(view->CreateSphereMesh(0, "1280", 20.0f, 0));
    }
    EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, save));
    EXPECT_TRUE(save.m_bEnabled);
    // Save proposes the document's name with .srf and writes the .vwp beside it.
    s_meshCommandFile = QString::fromStdString(m_folder.File("head.srf"));
    Run(ID_MESHES_SAVE_MESH);
    ASSERT_TRUE(std::filesystem::exists(m_folder.File("head.srf")));
    EXPECT_TRUE(std::filesystem::exists(m_folder.File("head.vwp")));
    EXPECT_EQ(view->parentWidget()->windowTitle().toStdString(), MeshFileTitle(m_folder.File("head.srf")) + "[*]");
    // Add appends the saved mesh as the current one and keeps the viewpoint.
    view->m_afRotation[0] = 25.0f;
    Run(ID_MESHES_ADD_MESH);
    EXPECT_EQ(view->m_nMeshes, 2);
    EXPECT_EQ(view->m_nCurrentMesh, 1);
    EXPECT_EQ(view->CurrentMesh()->NrOfVertices, 642);
    EXPECT_FLOAT_EQ(view->m_afRotation[0], 25.0f);
    // Viewing parameters through their own prompts.
    s_meshCommandFile = QString::fromStdString(m_folder.File("view.vwp"));
    Run(ID_SAVE_VIEWING_PARAMETERS);
    view->m_afRotation[0] = 90.0f;
    Run(ID_LOAD_VIEWING_PARAMETERS);
    EXPECT_FLOAT_EQ(view->m_afRotation[0], 25.0f);
}

TEST_F(MeshCommands, CreateMeshDialogMakesASphereOrAGridOrNothing)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    // Cancel: no mesh, the animation flag back as it was.
    view->m_bAnimate = 1;
    gytest::OnModal("190", [](QWidget* d) { MctChild<QPushButton>(d, IDCANCEL)->click(); });
    Run(ID_MESHES_CREATE_MESH);
    EXPECT_EQ(view->m_nMeshes, 0);
    EXPECT_EQ(view->m_bAnimate, 1);
    view->m_bAnimate = 0;

    // A sphere of 5120 triangles and radius 30; the grid entries are stored.
    QString shownXStart;
    gytest::OnModal("190", [&](QWidget* d) {
        shownXStart = MctChild<QLineEdit>(d, CCreateMeshDlg::kXStart)->text();
        MctChild<QComboBox>(d, CCreateMeshDlg::kNrOfTriangles)->setCurrentText(QStringLiteral("5120"));
        MctChild<QLineEdit>(d, CCreateMeshDlg::kRadius)->setText(QStringLiteral("30"));
        MctChild<QLineEdit>(d, CCreateMeshDlg::kXDim)->setText(QStringLiteral("20"));
        MctChild<QPushButton>(d, IDOK)->click();
    });
    Run(ID_MESHES_CREATE_MESH);
    EXPECT_EQ(shownXStart, QStringLiteral("-75"));
    ASSERT_EQ(view->m_nMeshes, 1);
    EXPECT_EQ(view->CurrentMesh()->NrOfVertices, 2562);
    EXPECT_FLOAT_EQ(view->CurrentMesh()->VertexX[0] - 32.0f, -30.0f * 0.525731086730957f);
    EXPECT_EQ(view->XDim, 20);

    // A size that is no sphere: refused in the dialog, which stays open.
    MessageRecorder messages;
    gytest::OnModal("190", [&](QWidget* d) {
        MctChild<QComboBox>(d, CCreateMeshDlg::kNrOfTriangles)->setCurrentText(QStringLiteral("3000"));
        MctChild<QPushButton>(d, IDOK)->click();
        EXPECT_TRUE(d->isVisible());
        MctChild<QPushButton>(d, IDCANCEL)->click();
    });
    Run(ID_MESHES_CREATE_MESH);
    EXPECT_EQ(messages.LastText(), kSphereSizeMessage);
    EXPECT_EQ(view->CurrentMesh()->NrOfVertices, 2562);

    // Reconstruct with a capacity typed in.
    GiveVolume();
    gytest::OnModal("190", [&](QWidget* d) {
        MctChild<QComboBox>(d, CCreateMeshDlg::kMaxTriangles)->setCurrentText(QStringLiteral("800000"));
        MctChild<QPushButton>(d, CCreateMeshDlg::kReconstruct)->click();
    });
    Run(ID_MESHES_CREATE_MESH);
    EXPECT_EQ(view->m_nMaxTriangles, 800000);
    EXPECT_EQ(view->CurrentMesh()->NrOfTriangles, 2 * (2 * 12 + 2 * 8 + 2 * 6));
    EXPECT_EQ(view->m_bPerspective, 0);
    EXPECT_EQ(view->NrOfIterations, 150);
}

TEST_F(MeshCommands, MeshboxSphereMakesTheStandardSphere)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    Run(ID_MESHBOX_SPHERE);
    ASSERT_EQ(view->m_nMeshes, 1);
    const SurfaceMesh& m = *view->CurrentMesh();
    EXPECT_EQ(m.NrOfVertices, 10242);
    EXPECT_EQ(m.NrOfTriangles, 20480);
    EXPECT_FLOAT_EQ(m.MeshCenter[0], 32.0f);
    EXPECT_NEAR(std::hypot(m.VertexX[7] - 32.0f, m.VertexY[7] - 32.0f, m.VertexZ[7] - 32.0f), 140.0f, 1e-3f);
}

// ---- drawn on the virtual display ----------------------------------------------------

class MeshCommandsOnDisplay : public MeshCommands {
protected:
    // The window's frame after the command, with the camera looking at the mesh.
    QImage Frame(COpenGLView* view)
    {
        view->resize(320, 240);
        view->UpdateProjection();
        return view->grabFramebuffer();
    }
    // The document's surface window, shown with an OpenGL context, without axes.
    void OpenShownWindow(COpenGLView*& view)
    {
        view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(gytest::WaitForExposed(m_area.get()));
        ASSERT_TRUE(view->context() && view->context()->isValid()) << "no OpenGL context on the display";
        view->m_nAxesMode = 0;
    }
    static int LitPixels(const QImage& image)
    {
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += (image.pixel(x, y) & 0xFFFFFF) != 0;
        return lit;
    }
};

TEST_F(MeshCommandsOnDisplay, TheCreateMeshDialogsSphereIsDrawn)
{
    COpenGLView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShownWindow(view));
    const QImage before = Frame(view);
    gytest::OnModal("190", [](QWidget* d) {
        MctChild<QLineEdit>(d, CCreateMeshDlg::kRadius)->setText(QStringLiteral("60"));
        MctChild<QPushButton>(d, IDOK)->click();
    });
    Run(ID_MESHES_CREATE_MESH);
    ASSERT_EQ(view->m_nMeshes, 1);
    const QImage image = Frame(view);
    EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF, 0u);
    // The empty window shows its title lettering; the sphere replaces it.
    int changed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            changed += image.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(changed, image.width() * image.height() / 20);
    EXPECT_GT(LitPixels(image), image.width() * image.height() / 20);
    EXPECT_EQ(view->m_pszLastError, "No Error");
}

TEST_F(MeshCommandsOnDisplay, LoadMeshShowsTheFile)
{
    // The file: a reconstructed block, written by the program's writer.
    GiveVolume();
    SurfaceModel maker;
    {
        MessageRecorder quiet;
        ASSERT_TRUE(ReconstructBoundaryInModel(maker, {m_volume.data(), 64, 64, 64}, {}));
    }
    std::string message;
    const std::string path = m_folder.File("block.srf");
    ASSERT_TRUE(WriteSrfFile(path, *maker.CurrentMesh(), message)) << message;

    COpenGLView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShownWindow(view));
    view->m_bPerspective = 1;
    s_meshCommandFile = QString::fromStdString(path);
    m_doc->OnLoadMesh();
    ASSERT_EQ(view->m_nMeshes, 1);
    // Move the camera close to the block at the volume's centre.
    view->m_afTranslation[2] = -40.0f;
    const QImage image = Frame(view);
    EXPECT_GT(LitPixels(image), 200);
    EXPECT_EQ(view->m_pszLastError, "No Error");
}

}  // namespace
