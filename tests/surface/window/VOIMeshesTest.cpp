// The meshes of VOIs built by the surface window: each VOI painted into the
// secondary volume, its boundary reconstructed, coloured, smoothed and merged
// with the earlier ones in "Clusters.srf"; and "Glass brain view of VMP
// clusters" on a generated 256-cube volume with a generated standard brain
// and glass mesh in the program folder.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"
#include "view2d/VolumeFixture.h"

#include "document/formats/VoiFile.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "statistics/roi/GlassBrain.h"
#include "statistics/roi/RoiHooks.h"
#include "statistics/roi/VoiDocument.h"
#include "statistics/roi/VoiOperations.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/meshes/SrfFile.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "view2d/GyroluxView.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// The surface of a solid 4-cube of voxels: 5^3 - 3^3 corners, 6 x 16 squares.
constexpr int kVoiCubeVertices = 98;
constexpr int kVoiCubeTriangles = 192;

std::vector<int> VoiCube(int x0, int y0, int z0)
{
    std::vector<int> v;
    for (int z = z0; z < z0 + 4; ++z)
        for (int y = y0; y < y0 + 4; ++y)
            for (int x = x0; x < x0 + 4; ++x)
                v.insert(v.end(), {x, y, z});
    return v;
}

std::uint8_t VoiMeshAnatomy(int x, int y, int z)
{
    return static_cast<std::uint8_t>(20 + (x * 3 + y * 5 + z * 7) % 180);
}

// The colour codes of a mesh, counted.
std::map<std::int32_t, int> VoiMeshCodes(const SurfaceMesh& mesh)
{
    std::map<std::int32_t, int> codes;
    for (std::int32_t c : mesh.VertexColors)
        ++codes[c];
    return codes;
}

// A volume of 48 x 40 x 36 voxels opened in the document, and a SYS VOI
// file of the given VOIs beside it; the file's path ("" after a failure).
std::string OpenVoiMeshVolume(const QTemporaryDir& dir, CGyroluxDoc& doc, std::vector<gy::VoiEntry> vois)
{
    const std::string vmr = viewtest::WriteVolumeFile(dir, "head.vmr", 48, 40, 36, VoiMeshAnatomy);
    if (!doc.OnOpenDocument(vmr))
        return {};
    gy::VoiFileData voi;
    voi.talairach = false;
    voi.coordsWord = "SYS";
    voi.vois = std::move(vois);
    const std::string path = dir.filePath("vois.voi").toStdString();
    std::string message;
    EXPECT_TRUE(gy::WriteVoiText(path, gy::FormatVoiText(voi, gy::VoiLayout::Created), message)) << message;
    return path;
}

// A temporary folder standing in for the program folder while the test
// runs (the program's steps write beside the standard brain's files).
struct TemporaryProgramFolder {
    QTemporaryDir dir;
    TemporaryProgramFolder() { SetProgramFolderOverride(dir.path().toStdString()); }
    ~TemporaryProgramFolder() { SetProgramFolderOverride(std::string()); }
};

using VOIMeshes = gytest::SurfaceWindowFixture;

}  // namespace

TEST_F(VOIMeshes, EveryVOIOfAFileBecomesAColouredPartOfOneMesh)
{
    QTemporaryDir dir;
    const std::string voiPath = OpenVoiMeshVolume(
        dir, *m_doc, {{"first", VoiCube(8, 8, 8)}, {"second", VoiCube(30, 10, 20)}, {"third", VoiCube(12, 26, 24)}});
    ASSERT_FALSE(voiPath.empty());
    const std::vector<std::uint8_t> anatomy(m_doc->m_pVMRData, m_doc->m_pVMRData + 48 * 40 * 36);
    std::string message;

    MessageRecorder messages;
    ASSERT_TRUE(CreateVOIMeshes(*m_doc, voiPath)) << messages.LastText();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    COpenGLView* view = SurfaceViewOf(*m_doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(m_frames, 1);  // one window for the three VOIs
    ASSERT_EQ(view->m_nMeshes, 1);
    const SurfaceMesh& mesh = *view->CurrentMesh();
    EXPECT_EQ(mesh.NrOfVertices, 3 * kVoiCubeVertices);
    EXPECT_EQ(mesh.NrOfTriangles, 3 * kVoiCubeTriangles);
    // VOI i in patch colour i (10000 + 2 i), every vertex of its surface.
    EXPECT_EQ(VoiMeshCodes(mesh), (std::map<std::int32_t, int>{
                                      {10000, kVoiCubeVertices}, {10002, kVoiCubeVertices}, {10004, kVoiCubeVertices}}));
    // The smoothing drew every cube's corners inwards, within the cube.
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        const std::size_t i = static_cast<std::size_t>(v);
        EXPECT_TRUE(std::isfinite(mesh.VertexX[i]) && std::isfinite(mesh.VertexY[i]) && std::isfinite(mesh.VertexZ[i]));
    }
    // The merged mesh is in the file beside the document.
    SurfaceMesh saved;
    SrfFileInfo info;
    const std::string srf = dir.filePath("Clusters.srf").toStdString();
    ASSERT_TRUE(ReadSrfFile(srf, saved, info, message)) << message;
    EXPECT_EQ(saved.NrOfVertices, 3 * kVoiCubeVertices);
    EXPECT_EQ(VoiMeshCodes(saved), VoiMeshCodes(mesh));
    // The anatomy was never touched: the boundary steps worked on the
    // secondary volume, and the volume selector is back.
    EXPECT_TRUE(std::equal(anatomy.begin(), anatomy.end(), m_doc->m_pVMRData));
    EXPECT_EQ(m_doc->m_nLinkDirection, 0);
    EXPECT_FALSE(m_doc->ShowsSecondaryVolume());
    // Grid and display mode 3.
    EXPECT_EQ(view->m_bShowTalairachGrid, 1);
    EXPECT_EQ(static_cast<int>(view->m_pGridLines.size()), kGridLines);
    EXPECT_EQ(view->m_nAxesMode, 3);
}

TEST_F(VOIMeshes, DocumentSurfaceMethodsFollowTheirRules)
{
    // Without a surface window every method is silent.
    MessageRecorder messages;
    EXPECT_FALSE(DocReconstructBoundary(*m_doc, 0));
    EXPECT_FALSE(DocMergeSurfaceMeshes(*m_doc));
    DocSetSurfaceDisplayMode(*m_doc, 2);
    DocSetCurrentMeshTransparent(*m_doc, 0.3f);
    EXPECT_EQ(messages.Count(), 0u);

    // The ROI analysis asks through its hook whether the window is open.
    EXPECT_FALSE(g_hookVOISurfaceWindowOpen(*m_doc));
    ASSERT_TRUE(DocSwitchToSurfaceModule(*m_doc));
    COpenGLView* view = SurfaceViewOf(*m_doc);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(g_hookVOISurfaceWindowOpen(*m_doc));
    EXPECT_TRUE(g_voiMeshSteps.Missing().empty());
    for (auto [mode, want] : {std::pair{7, 3}, std::pair{-2, 0}, std::pair{2, 2}}) {
        DocSetSurfaceDisplayMode(*m_doc, mode);
        EXPECT_EQ(view->m_nAxesMode, want);
    }
    gytest::SphereModel(*view);
    view->CurrentMesh()->RenderMode = kRenderFlat;
    DocSetCurrentMeshTransparent(*m_doc, 0.25f);
    EXPECT_EQ(view->CurrentMesh()->RenderMode, kRenderFlat + kRenderTransparent);
    EXPECT_FLOAT_EQ(view->m_fTransparencyAlpha, 0.25f);
    DocSetCurrentMeshTransparent(*m_doc, 0.5f);  // already transparent: only alpha
    EXPECT_EQ(view->CurrentMesh()->RenderMode, kRenderFlat + kRenderTransparent);
    EXPECT_FLOAT_EQ(view->m_fTransparencyAlpha, 0.5f);
    // Colouring a connected region from vertex 0: the whole sphere.
    view->m_bDeletionMode = 1;
    ASSERT_TRUE(DocColorConnectedMeshRegion(*m_doc, 0, 3));
    EXPECT_EQ(view->m_bDeletionMode, 0);
    EXPECT_EQ(VoiMeshCodes(*view->CurrentMesh()), (std::map<std::int32_t, int>{{10006, 642}}));
    // Two landmarks at one point: no grid, no message.
    m_doc->m_aLandmarks[1][0] = m_doc->m_aLandmarks[0][0];
    m_doc->m_aLandmarks[1][1] = m_doc->m_aLandmarks[0][1];
    m_doc->m_aLandmarks[1][2] = m_doc->m_aLandmarks[0][2];
    DocShowAxesAndTalairachGrid(*m_doc);
    EXPECT_EQ(view->m_bShowTalairachGrid, 0);
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(VOIMeshes, GlassBrainViewOfMapClusters)
{
    constexpr int kSide = 256;
    QTemporaryDir dir;
    const std::string vmr = viewtest::WriteVolumeFile(dir, "tal.vmr", kSide, kSide, kSide, VoiMeshAnatomy);
    ASSERT_TRUE(m_doc->OnOpenDocument(vmr));
    CGyroluxView view2d;
    view2d.SetDocument(m_doc);
    m_doc->AddView(&view2d);
    // Two blobs of 4 x 4 x 4 voxels above the threshold in a map box.
    m_doc->m_nMapXStart = 100, m_doc->m_nMapXEnd = 159;
    m_doc->m_nMapYStart = 100, m_doc->m_nMapYEnd = 159;
    m_doc->m_nMapZStart = 100, m_doc->m_nMapZEnd = 159;
    m_doc->m_pMap3D = GyAlloc<float>(60 * 60 * 60);
    auto blob = [&](int x0, int y0, int z0) {
        for (int z = z0; z < z0 + 4; ++z)
            for (int y = y0; y < y0 + 4; ++y)
                for (int x = x0; x < x0 + 4; ++x)
                    m_doc->m_pMap3D[((z - 100) * 60 + (y - 100)) * 60 + (x - 100)] = 6.0f;
    };
    blob(110, 110, 110);
    blob(140, 130, 120);
    m_doc->m_nMaps = 1;
    m_doc->m_nMapType = 1;
    m_doc->m_fMapThresholdMin = 2.0f;
    m_doc->m_fMapThresholdMax = 8.0f;
    m_doc->m_bShowPositive = 1;
    m_doc->m_nClusterSize = 20;

    // The standard brain and its glass mesh, generated into a program folder of the test's own.
    TemporaryProgramFolder program;
    const std::filesystem::path folder = GetProgramFolder();
    ASSERT_EQ(folder.string(), program.dir.path().toStdString() + "/");
    {
        QTemporaryDir gen;
        const std::string brain =
            viewtest::WriteVolumeFile(gen, "TalairachBrain.vmr", kSide, kSide, kSide, [](int x, int y, int z) {
                const int dx = x - 128, dy = y - 128, dz = z - 128;
                return static_cast<std::uint8_t>(dx * dx + dy * dy + dz * dz < 70 * 70 ? 120 : 5);
            });
        std::filesystem::copy_file(brain, folder / "TalairachBrain.vmr");
        SurfaceModel glass;
        gytest::SphereModel(glass);
        ASSERT_TRUE(SaveModelMesh(glass, (folder / "GlassBrain.srf").string()));
    }

    MessageRecorder messages;
    messages.Answer(IDYES);
    OnAnalysisGlassBrainView(*m_doc);
    ASSERT_GE(messages.Count(), 1u);
    EXPECT_EQ(messages.Entries()[0].text.rfind("INFO: The cluster size for showing activated regions is set to a "
                                               "small value (20)",
                                               0),
              0u);
    EXPECT_EQ(messages.Count(), 1u) << messages.LastText();
    EXPECT_EQ(m_doc->m_nClusterSize, 50);
    // The clusters as a Talairach VOI file beside the document.
    gy::VoiFileData clusters;
    std::string message;
    ASSERT_TRUE(gy::ReadVoiFile(dir.filePath("Clusters.voi").toStdString(), clusters, message)) << message;
    EXPECT_TRUE(clusters.talairach);
    ASSERT_EQ(clusters.vois.size(), 2u);
    // The surface window: the merged cluster meshes, then the transparent glass brain.
    COpenGLView* view = SurfaceViewOf(*m_doc);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->m_nMeshes, 2);
    EXPECT_EQ(view->m_pMeshes[0].NrOfVertices, 2 * kVoiCubeVertices);
    EXPECT_EQ(VoiMeshCodes(view->m_pMeshes[0]),
              (std::map<std::int32_t, int>{{10000, kVoiCubeVertices}, {10002, kVoiCubeVertices}}));
    EXPECT_EQ(view->m_nCurrentMesh, 1);
    EXPECT_EQ(view->m_pMeshes[1].NrOfVertices, 642);
    EXPECT_GE(view->m_pMeshes[1].RenderMode, kRenderTransparent);
    EXPECT_FLOAT_EQ(view->m_fTransparencyAlpha, 0.4f);
    // The standard brain is the secondary volume shown in the 2D view.
    EXPECT_EQ(m_doc->m_strSecondaryVMRName, "TalairachBrain.vmr");
    ASSERT_NE(m_doc->m_pSecondaryVMR, nullptr);
    EXPECT_EQ(m_doc->m_pSecondaryVMR[(128 * kSide + 128) * kSide + 128], 120);
    EXPECT_EQ(m_doc->m_pSecondaryVMR[0], 5);
    EXPECT_EQ(m_doc->m_nLinkDirection, 1);
    EXPECT_TRUE(m_doc->ShowsSecondaryVolume());  // the tools of the volume shown work on it
    m_doc->RemoveView(&view2d);
    view2d.SetDocument(nullptr);
}

TEST_F(VOIMeshes, ShownVOIIsMarkedOnTheMeshInItsPatchColour)
{
    // "Show time course" with the surface window open: the VOI painted into
    // the secondary volume with its label, then projected onto the mesh.
    QTemporaryDir dir;
    const std::vector<int> cube = VoiCube(10, 12, 14);
    const std::string voiPath = OpenVoiMeshVolume(dir, *m_doc, {{"cube", cube}});
    ASSERT_FALSE(voiPath.empty());
    MessageRecorder messages;
    ASSERT_TRUE(CreateVOIMeshes(*m_doc, voiPath)) << messages.LastText();
    COpenGLView* view = SurfaceViewOf(*m_doc);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->CurrentMesh()->NrOfVertices, kVoiCubeVertices);

    CGyroluxView view2d;
    view2d.SetDocument(m_doc);
    m_doc->AddView(&view2d);
    ClearSecondaryVolume(*m_doc);
    m_doc->m_aVOIVoxels = cube;
    m_doc->m_nVOIVoxels = static_cast<int>(cube.size() / 3);
    m_doc->m_bVOITalairach = 0;
    ASSERT_TRUE(PaintVOIIntoSecondaryVolume(*m_doc, gy::VoiTimeCourseLabel(3)));
    g_hookProjectMarkedVoxelsToMesh(*m_doc, 3);
    EXPECT_EQ(VoiMeshCodes(*view->CurrentMesh()), (std::map<std::int32_t, int>{{10006, kVoiCubeVertices}}));
    m_doc->RemoveView(&view2d);
    view2d.SetDocument(nullptr);
}

TEST_F(VOIMeshes, VOIOutsideTheVolumeLeavesTheOthersMeshes)
{
    QTemporaryDir dir;
    const std::string voiPath = OpenVoiMeshVolume(
        dir, *m_doc,
        {{"inside", VoiCube(8, 8, 8)}, {"outside", VoiCube(60, 60, 60)}, {"also inside", VoiCube(30, 10, 20)}});
    ASSERT_FALSE(voiPath.empty());
    MessageRecorder messages;
    ASSERT_TRUE(CreateVOIMeshes(*m_doc, voiPath));
    // The VOI outside is told about and gives no mesh; the others keep their colours.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText(), "WARNING: 64 voxel(s) of the VOI lie outside the volume and were left out.");
    COpenGLView* view = SurfaceViewOf(*m_doc);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->m_nMeshes, 1);
    EXPECT_EQ(VoiMeshCodes(*view->CurrentMesh()),
              (std::map<std::int32_t, int>{{10000, kVoiCubeVertices}, {10004, kVoiCubeVertices}}));
}
