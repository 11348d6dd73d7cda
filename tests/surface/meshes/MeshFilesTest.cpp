// Mesh files on the surface window's model: a load replaces the meshes only
// when the whole file was read (bad files keep the earlier meshes), picks up
// the viewing parameters of the same name, an addition keeps the viewpoint; a
// save round trip gives the same bytes.

#include "MeshTestData.h"

#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/meshes/CreateMeshValues.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/meshes/SrfFile.h"
#include "surface/meshes/VwpFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(MeshFiles, LoadReplacesTheMeshesAndReadsTheViewingParametersOfTheSameName)
{
    gytest::MeshTestFolder folder("mesh-files-load");
    SurfaceModel model;
    gytest::SphereModel(model);
    // The second mesh makes replacing differ from appending: the model holds two meshes before the
    // load and must hold one after it.
    model.AppendMesh();
    model.m_nDipoles = 5;
    const std::string srf = folder.Write("brain.srf", gytest::SrfBytes(gytest::Tetrahedron(), 3.0f));
    SurfaceViewingParameters view = ViewingParametersOf(model);
    // Neither 33 nor -321 is what a load without a .vwp gives (180 and the default depth, checked
    // further down), so finding them in the model proves that the .vwp was read.
    view.rotation[0] = 33.0f;
    view.translation[2] = -321.0f;
    std::string message;
    ASSERT_TRUE(WriteVwpFile(folder.File("brain.vwp"), view, message)) << message;
    std::vector<std::uint32_t> deleted;
    // Only this mesh is marked as owning a display list, so the callback must receive exactly {9}:
    // the list is handed over for deletion once, and nothing is reported for the appended mesh.
    model.m_pMeshes[0].DisplayListExists = 1;
    model.m_pMeshes[0].DisplayList = 9;

    MessageRecorder messages;
    ASSERT_TRUE(ReadSrfIntoModel(model, srf, false, [&](std::uint32_t l) { deleted.push_back(l); }));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(deleted, std::vector<std::uint32_t>{9});
    EXPECT_EQ(model.m_nMeshes, 1);
    EXPECT_EQ(model.m_nCurrentMesh, 0);
    EXPECT_EQ(model.CurrentMesh()->NrOfVertices, 4);
    EXPECT_EQ(model.m_strMeshFile, srf);
    EXPECT_FLOAT_EQ(model.m_afRotation[0], 33.0f);
    EXPECT_FLOAT_EQ(model.m_afTranslation[2], -321.0f);
    EXPECT_EQ(model.m_nDipoles, 0);
    // The normals were recomputed from the rings: inward, unit length.
    const SurfaceMesh& m = *model.CurrentMesh();
    // For a unit vector the sum of the components is at most sqrt(3), about 1.73, so a sum above 1
    // means that the normal points well into the positive octant.
    EXPECT_GT(m.NormalX[0] + m.NormalY[0] + m.NormalZ[0], 1.0f);
    EXPECT_NEAR(std::hypot(m.NormalX[3], m.NormalY[3], m.NormalZ[3]), 1.0f, 1e-6f);
    EXPECT_EQ(MeshLoadedStatusText(m),
              " Mesh loaded successfully -> NrOfVertices: 4   NrOfTriangles: 4   TriangleStrips: no");

    // Without a .vwp the viewpoint of a new mesh.
    std::filesystem::remove(folder.File("brain.vwp"));
    ASSERT_TRUE(ReadSrfIntoModel(model, srf, false, {}));
    EXPECT_FLOAT_EQ(model.m_afRotation[0], 180.0f);
    EXPECT_FLOAT_EQ(model.m_afTranslation[2], model.m_fDefaultDepth);
    EXPECT_FLOAT_EQ(model.m_afTranslation[0], 0.0f);
}

TEST(MeshFiles, AddKeepsTheViewpointAndTheListCapacity)
{
    gytest::MeshTestFolder folder("mesh-files-add");
    SurfaceModel model;
    gytest::SphereModel(model);
    const std::string srf = folder.Write("tet.srf", gytest::SrfText(gytest::Tetrahedron(), true));
    std::string message;
    SurfaceViewingParameters view = ViewingParametersOf(model);
    view.rotation[0] = 12.0f;
    // The .vwp lies next to the mesh with a rotation of 12, so the 45 set below survives only if
    // an addition leaves that file's viewpoint unused.
    ASSERT_TRUE(WriteVwpFile(folder.File("tet.vwp"), view, message));
    model.m_afRotation[0] = 45.0f;
    // The model starts with one sphere, so nine additions fill the list to ten; each added mesh
    // goes to the end and becomes the current one, at index 9 after the last round.
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(ReadSrfIntoModel(model, srf, true, {})) << i;
        EXPECT_EQ(model.m_nMeshes, i + 1);
        EXPECT_EQ(model.m_nCurrentMesh, i);
    }
    EXPECT_FLOAT_EQ(model.m_afRotation[0], 45.0f);
    MessageRecorder messages;
    EXPECT_FALSE(ReadSrfIntoModel(model, srf, true, {}));
    EXPECT_EQ(messages.LastText(), kTooManyMeshesMessage);
    EXPECT_EQ(model.m_nMeshes, 10);
    // 642 vertices are the sphere's and 4 the tetrahedron's, so the first slot still holds its own
    // mesh after nine additions and one refusal.
    EXPECT_EQ(model.m_pMeshes[0].NrOfVertices, 642);
}

TEST(MeshFiles, BadFilesKeepTheEarlierMeshes)
{
    gytest::MeshTestFolder folder("mesh-files-bad");
    const SurfaceMesh tet = gytest::Tetrahedron();
    std::string thirteen = gytest::SrfBytes(tet, 1.0f);
    const std::int32_t n13 = 13;
    // Four bytes at offset 28 + 96 + 32 + 16 = 172 are overwritten in place. The file keeps its
    // length, so a check of the size alone would not notice the change.
    std::memcpy(&thirteen[28 + 96 + 32 + 16], &n13, 4);
    std::string badIndex = gytest::SrfBytes(tet, 1.0f);
    const std::int32_t far = 1000;
    // The last four bytes become 1000, while a tetrahedron has only the vertices 0 to 3.
    std::memcpy(&badIndex[badIndex.size() - 4], &far, 4);
    std::string huge = gytest::SrfBytes(tet, 3.0f);
    const std::int32_t big = 500000000;
    // The count at offset 8 now claims 500 million in a file of a few hundred bytes at most, so
    // the reader has to refuse it instead of filling arrays of that size.
    std::memcpy(&huge[8], &big, 4);
    const std::pair<const char*, std::string> files[] = {
        {"truncated.srf", gytest::SrfBytes(tet, 3.0f).substr(0, 150)},
        {"huge-counts.srf", huge},
        {"bad-index.srf", badIndex},
        {"thirteen.srf", thirteen},
        // The indirect flag with a version no file has (the flag alone gives
        // a record without geometry, SrfFile's tests).
        {"grid-binary-unknown-version.srf", [] {
             // The lambda is called on the spot, which lets the bytes be patched inside the
             // initialiser: the flag at offset 4 and the version, a float, at offset 0.
             std::string b = gytest::SrfBytes(gytest::Tetrahedron(), 3.0f);
             const std::int32_t one = 1;
             const float seven = 7.0f;
             std::memcpy(&b[4], &one, 4);
             std::memcpy(&b[0], &seven, 4);
             return b;
         }()},
    };
    for (bool adding : {false, true}) {
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(std::string(name) + (adding ? " added" : " loaded"));
            // Each case gets a fresh model, so a mesh damaged by one bad file cannot hide or cause
            // a failure in the next. The path and rotation set below are marks that a refused load
            // must leave alone.
            SurfaceModel model;
            gytest::SphereModel(model);
            model.m_strMeshFile = "/data/earlier.srf";
            model.m_afRotation[0] = 45.0f;
            const std::string path = folder.Write(name, bytes);
            MessageRecorder messages;
            EXPECT_FALSE(ReadSrfIntoModel(model, path, adding, {}));
            // This is an ASSERT because the next line reads the last message, which needs one to
            // exist.
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_NE(messages.LastText().find(path), std::string::npos) << messages.LastText();
            EXPECT_EQ(model.m_nMeshes, 1);
            EXPECT_EQ(model.m_nCurrentMesh, 0);
            EXPECT_EQ(model.CurrentMesh()->NrOfVertices, 642);
            // The vertex count alone could be right while the arrays had already been resized for
            // the refused file, so the sizes are checked as well.
            EXPECT_TRUE(model.CurrentMesh()->ArraysMatchCounts());
            EXPECT_EQ(model.m_strMeshFile, "/data/earlier.srf");
            EXPECT_FLOAT_EQ(model.m_afRotation[0], 45.0f);
        }
    }
    // A file that does not exist.
    SurfaceModel model;
    gytest::SphereModel(model);
    MessageRecorder messages;
    EXPECT_FALSE(ReadSrfIntoModel(model, folder.File("none.srf"), false, {}));
    // rfind with position 0 is a prefix test: the wording up to the colon is fixed, and the reason
    // that follows it is not compared.
    EXPECT_EQ(messages.LastText().rfind("Can not open file !\n> " + folder.File("none.srf") + " <: ", 0), 0u)
        << messages.LastText();
    EXPECT_EQ(model.m_nMeshes, 1);
}

TEST(MeshFiles, SaveWritesTheMeshAndItsViewingParametersAndReadsBackToTheSameBytes)
{
    gytest::MeshTestFolder folder("mesh-files-save");
    SurfaceModel model;
    gytest::SphereModel(model);
    // 12.5 is exact in binary, so it can pass through the text of the .vwp without rounding and
    // the second .vwp can match the first byte for byte.
    model.m_afRotation[1] = 12.5f;
    const std::string path = folder.File("sphere.srf");
    ASSERT_TRUE(SaveModelMesh(model, path));
    EXPECT_EQ(model.m_strMeshFile, path);
    const std::string bytes = gytest::MeshTestFolder::Read(path);
    const std::string vwp = gytest::MeshTestFolder::Read(folder.File("sphere.vwp"));
    EXPECT_EQ(bytes, FormatSrfBytes(model.m_pMeshes[0]));
    EXPECT_EQ(vwp, FormatVwpText(ViewingParametersOf(model)));

    // Reading into an empty model means that everything in the second save came from the two files
    // and not from the first model.
    SurfaceModel again;
    ASSERT_TRUE(ReadSrfIntoModel(again, path, false, {}));
    EXPECT_FLOAT_EQ(again.m_afRotation[1], 12.5f);
    const std::string second = folder.File("second.srf");
    ASSERT_TRUE(SaveModelMesh(again, second));
    EXPECT_EQ(gytest::MeshTestFolder::Read(second), bytes);
    EXPECT_EQ(gytest::MeshTestFolder::Read(folder.File("second.vwp")), vwp);

    // Nothing without a current mesh; a grid mesh is refused with a message.
    SurfaceModel empty;
    EXPECT_FALSE(SaveModelMesh(empty, folder.File("none.srf")));
    // A refusal has to come before the file is opened for writing, otherwise an empty file would
    // be left behind.
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.srf")));
    {
        // A mesh of no vertices is no mesh file.
        SurfaceModel hollow;
        gytest::SphereModel(hollow);
        // The model still counts one current mesh, but that mesh is default-constructed, so this
        // reaches a different refusal from the empty model above, one with its own message.
        hollow.m_pMeshes[0] = SurfaceMesh();
        MessageRecorder refused;
        EXPECT_FALSE(SaveModelMesh(hollow, folder.File("hollow.srf")));
        EXPECT_EQ(refused.LastText(), kEmptyMeshNotSavedMessage);
        EXPECT_FALSE(std::filesystem::exists(folder.File("hollow.srf")));
    }
    again.m_pMeshes[0].IndirectMesh = 1;
    MessageRecorder messages;
    // The target is the good file saved above, so the unchanged bytes checked below show that a
    // refused save does not truncate an existing file.
    EXPECT_FALSE(SaveModelMesh(again, second));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(gytest::MeshTestFolder::Read(second), bytes);
}

TEST(MeshFiles, GridTextMeshSetsTheStepAndNamesAreProposed)
{
    gytest::MeshTestFolder folder("mesh-files-grid");
    SurfaceModel model;
    ASSERT_TRUE(ReadSrfIntoModel(model, folder.Write("grid.srf", gytest::SrfGridText(12, 4, 3, 2.5f)), false, {}));
    // The step comes from the 2.5 written into the grid file; the load copies it to the model, not
    // only to the mesh.
    EXPECT_FLOAT_EQ(model.StepSize, 2.5f);
    EXPECT_EQ(model.CurrentMesh()->IndirectMesh, 1);
    EXPECT_FLOAT_EQ(model.CurrentMesh()->NormalY[5], 1.0f);

    SurfaceModel fresh;
    // Only the extension changes; the folder and its backslashes stay as they are. A name without
    // an extension, as in the next case, gives the plain default without a folder.
    EXPECT_EQ(ProposedMeshFileName(fresh, "C:\\data\\sub1.vmr"), "C:\\data\\sub1.srf");
    EXPECT_EQ(ProposedMeshFileName(fresh, "/data/sub1"), "untitled.srf");
    fresh.m_strMeshFile = "/data/last.srf";
    // Once the model remembers a mesh file, that path wins over the name derived from the
    // document.
    EXPECT_EQ(ProposedMeshFileName(fresh, "/data/sub1.vmr"), "/data/last.srf");
}

}  // namespace
