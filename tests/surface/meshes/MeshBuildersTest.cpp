// The mesh builders on the surface window's model: the reconstruction and the
// sphere replace the meshes with their resets, and their failures keep the
// earlier meshes; the Create Mesh dialog's values and what they store.

#include "MeshTestData.h"

#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/meshes/CreateMeshValues.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/SphereMeshGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every setting checked here first gets a value away from its reset, so a builder that left it
// alone would fail. The starting sphere has 642 vertices, which also shows that the old mesh is
// gone.
TEST(MeshBuilders, ReconstructionReplacesTheMeshesAndResetsViewLightsAndMorphing)
{
    gytest::ByteVolume v(9, 8, 7, 0);
    // One lit voxel is the smallest body with a surface. Its cube has 8 corners, 6 faces and 12
    // triangles, and it is centred on the voxel's own coordinates, hence the mesh centre x = 4 and
    // z = 3 below.
    v.At(4, 4, 3) = 235;
    SurfaceModel model;
    gytest::SphereModel(model);
    model.m_bPerspective = 1;
    model.NrOfIterations = 900;
    model.SmoothTau = 0.5f;
    model.SmoothingMode = 0;
    model.m_afLight1Direction[0] = 3.0f;
    model.m_pMeshes[0].Color1[3] = 0.25f;
    std::vector<std::string> status;
    const StatusTextHandler previous = SetStatusTextHandler([&](const std::string& t) { status.push_back(t); });
    MessageRecorder messages;
    ASSERT_TRUE(ReconstructBoundaryInModel(model, v.View(), {}));
    SetStatusTextHandler(previous);
    EXPECT_EQ(messages.Count(), 0u);
    ASSERT_EQ(model.m_nMeshes, 1);
    const SurfaceMesh& m = *model.CurrentMesh();
    EXPECT_EQ(m.NrOfVertices, 8);
    EXPECT_FLOAT_EQ(m.MeshCenter[0], 4.0f);
    EXPECT_FLOAT_EQ(m.MeshCenter[2], 3.0f);
    EXPECT_EQ(m.GridWidth, model.XDim);
    EXPECT_FLOAT_EQ(m.Color1[0], 0.322f);
    EXPECT_FLOAT_EQ(m.Color2[2], 0.32f);
    // Only the first three components of the colour go back to the defaults; the fourth keeps the
    // 0.25 set on the earlier mesh.
    EXPECT_FLOAT_EQ(m.Color1[3], 0.25f);
    EXPECT_EQ(m.NoCutVertices, 1);
    // No corner of a cube cut into 12 triangles can have more than 6 neighbours, so the reported
    // count is 0.
    EXPECT_EQ(status, std::vector<std::string>{"Number of Vertices with more than 6 neighbors: 0"});
    EXPECT_EQ(model.m_bPerspective, 0);
    EXPECT_FLOAT_EQ(model.m_afRotation[0], 180.0f);
    EXPECT_FLOAT_EQ(model.m_afLight1Direction[0], -0.693978f);
    EXPECT_EQ(model.NrOfIterations, 150);
    EXPECT_FLOAT_EQ(model.SmoothTau, 0.07f);
    EXPECT_EQ(model.SmoothingMode, 1);
    EXPECT_EQ(model.ScreenUpdateIterations, 30);
}

TEST(MeshBuilders, FailedBuildsKeepTheEarlierMeshesAndSettings)
{
    gytest::ByteVolume corner = gytest::CornerOnlyVolume();
    // Voxels at x = 1, 3, ..., 37 give 19 separate cubes, as the gaps keep them from sharing
    // corners. That makes 152 vertices and 228 triangles, well over the capacity of 100 used
    // below.
    gytest::ByteVolume many(40, 4, 4, 0);
    // Filled with 120 instead of 0, so the case also shows that a grey value other than zero does
    // not by itself count as boundary.
    const gytest::ByteVolume empty(8, 8, 8, 120);
    for (int i = 1; i < 38; i += 2)
        many.At(i, 2, 2) = 235;
    struct Case {
        const char* name;
        BoundaryVolume volume;
        int capacity;
        const char* message;
    };
    const Case cases[] = {
        {"corner pattern", corner.View(), 400000, "Too many vertex neighbors!"},
        {"too many vertices", many.View(), 100, "Too many vertices!"},
        {"no volume", BoundaryVolume{}, 400000, kNoVolumeToReconstructMessage},
        // A volume without a boundary voxel: no empty mesh in place of the others.
        {"no boundary voxel", empty.View(), 400000, kNoBoundaryToReconstructMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, so that no failure can hide behind what an earlier case
        // left.
        SurfaceModel model;
        gytest::SphereModel(model);
        model.m_nMaxTriangles = c.capacity;
        model.NrOfIterations = 900;
        model.m_bPerspective = 1;
        MessageRecorder messages;
        EXPECT_FALSE(ReconstructBoundaryInModel(model, c.volume, {}));
        // (The limit's message goes on with the sizes and the capacity that
        // holds them: BoundaryReconstructionTest.)
        const std::string said = messages.LastText();
        const bool limit = std::string(c.name) == "too many vertices";
        // Only the limit's text is cut after its first exclamation mark. Without such a mark, npos
        // + 1 wraps to 0 and the comparison is with an empty string, which fails as it should.
        EXPECT_EQ(limit ? said.substr(0, said.find('!') + 1) : said, c.message);
        EXPECT_EQ(model.m_nMeshes, 1);
        EXPECT_EQ(model.CurrentMesh()->NrOfVertices, 642);
        EXPECT_EQ(model.NrOfIterations, 900);
        EXPECT_EQ(model.m_bPerspective, 1);
    }
    SurfaceModel model;
    gytest::SphereModel(model);
    const int dims[3] = {256, 256, 256};
    MessageRecorder messages;
    // Sphere sizes come from splitting each of an icosahedron's 20 faces into four again and
    // again: 20 * 4^5 = 20480 fits, 20000 does not.
    EXPECT_FALSE(CreateSphereMeshInModel(model, 0, "20000", 140.0f, dims, {}));
    EXPECT_EQ(messages.LastText(), kSphereSizeMessage);
    // The grid takes its size from the model and not from the arguments, so a zero here is enough
    // to have it refused.
    model.XDim = 0;
    EXPECT_FALSE(CreateSphereMeshInModel(model, 1, "", 0.0f, dims, {}));
    EXPECT_EQ(messages.LastText(), kBadGridMessage);
    EXPECT_EQ(model.CurrentMesh()->NrOfVertices, 642);
}

// Unlike the reconstruction, these two builders leave projection, lights, morphing and colours
// alone. The rotation is still reset, from 10 to 180 degrees.
TEST(MeshBuilders, SphereAndGridKeepProjectionLightsMorphingAndColours)
{
    SurfaceModel model;
    model.m_bPerspective = 1;
    model.NrOfIterations = 900;
    model.m_afLight1Direction[0] = 3.0f;
    model.m_pMeshes[0].Color1[0] = 0.5f;
    model.m_afRotation[0] = 10.0f;
    const int dims[3] = {200, 180, 160};
    MessageRecorder messages;
    ASSERT_TRUE(CreateSphereMeshInModel(model, 0, "20480", 140.0f, dims, {}));
    const SurfaceMesh& m = *model.CurrentMesh();
    // A closed sphere mesh has half as many vertices as triangles, plus two: 20480 / 2 + 2 =
    // 10242.
    EXPECT_EQ(m.NrOfVertices, 10242);
    // The sphere sits in the middle of the volume: 180 / 2 = 90.
    EXPECT_FLOAT_EQ(m.MeshCenter[1], 90.0f);
    EXPECT_FLOAT_EQ(m.Color1[0], 0.5f);
    EXPECT_EQ(model.m_bPerspective, 1);
    EXPECT_EQ(model.NrOfIterations, 900);
    EXPECT_FLOAT_EQ(model.m_afLight1Direction[0], 3.0f);
    EXPECT_FLOAT_EQ(model.m_afRotation[0], 180.0f);
    EXPECT_EQ(messages.Count(), 0u);

    // The grid of the dialog's start values, after its informational message.
    CreateMeshDialogValues values = CreateMeshDialogValues::Initial(model);
    EXPECT_FLOAT_EQ(values.xStart, -75.0f);
    values.meshType = 1;
    ASSERT_EQ(values.Validate(), "");
    // The values must reach the model before the build, because the grid reads its start and size
    // there; the size text and radius passed next are not needed for mesh type 1.
    values.ApplyTo(model);
    ASSERT_TRUE(CreateSphereMeshInModel(model, 1, "", 0.0f, dims, {}));
    ASSERT_EQ(messages.Count(), 1u);
    // Searching backwards from position 0 makes this a prefix test, so the rest of the message
    // stays open. The start is relative to the volume's centre: 100 - 75 = 25 in x and 90 - 75 =
    // 15 in y.
    EXPECT_EQ(messages.LastText().rfind("xFrom:  25.00  xC: 100.00 xTo: 175.00\nyFrom:  15.00", 0), 0u)
        << messages.LastText();
    EXPECT_EQ(model.CurrentMesh()->NrOfVertices, 10000);
    // 100 x 100 vertices enclose 99 x 99 cells of two triangles each: 2 * 99 * 99 = 19602.
    EXPECT_EQ(model.CurrentMesh()->NrOfTriangles, 19602);
    EXPECT_FLOAT_EQ(model.CurrentMesh()->VertexX[0], 25.0f);
}

TEST(CreateMeshValues, ChecksAndWhatIsStored)
{
    SurfaceModel model;
    model.XDim = 40;
    model.StepSize = 2.0f;
    const CreateMeshDialogValues initial = CreateMeshDialogValues::Initial(model);
    // The proposed start centres the grid: minus half of 40 columns times step 2 gives -40.
    EXPECT_FLOAT_EQ(initial.xStart, -40.0f);
    EXPECT_EQ(initial.maxTriangles, "400000");
    EXPECT_EQ(initial.nrOfTriangles, "20480");
    EXPECT_FLOAT_EQ(initial.radius, 140.0f);
    struct Case {
        const char* name;
        void (*edit)(CreateMeshDialogValues&);
        const char* expected;  // "" or a part of the message
    };
    // The grid entries are checked even while the sphere is chosen, since the cases that spoil
    // them never change the mesh type. The capacity may have blanks around it, but must be written
    // in plain digits.
    const Case cases[] = {
        {"sphere", [](CreateMeshDialogValues&) {}, ""},
        {"other size", [](CreateMeshDialogValues& v) { v.nrOfTriangles = "20000"; }, "NrOfTriangles must be"},
        {"zero radius", [](CreateMeshDialogValues& v) { v.radius = 0; }, "radius"},
        {"grid of no column", [](CreateMeshDialogValues& v) { v.xDim = 0; }, "grid needs"},
        {"grid too large", [](CreateMeshDialogValues& v) { v.xDim = v.yDim = 5000; }, "grid needs"},
        {"negative step", [](CreateMeshDialogValues& v) { v.stepSize = -1; }, "grid needs"},
        {"reconstruct", [](CreateMeshDialogValues& v) { v.reconstruct = true; v.maxTriangles = " 600000 "; }, ""},
        {"reconstruct any size", [](CreateMeshDialogValues& v) {
             // With Reconstruct the sphere's size is not used, so even text that is no number
             // passes.
             v.reconstruct = true;
             v.nrOfTriangles = "x";
         }, ""},
        {"capacity no number", [](CreateMeshDialogValues& v) { v.reconstruct = true; v.maxTriangles = "4e5"; },
         "MaxNrOfTriangles"},
        {"capacity too small", [](CreateMeshDialogValues& v) { v.reconstruct = true; v.maxTriangles = "20"; },
         "MaxNrOfTriangles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each edit works on its own copy, so the cases do not add up.
        CreateMeshDialogValues v = initial;
        c.edit(v);
        // An empty string means the values were accepted; otherwise it holds the message to show.
        const std::string refused = v.Validate();
        if (*c.expected == '\0')
            EXPECT_EQ(refused, "");
        else
            EXPECT_NE(refused.find(c.expected), std::string::npos) << refused;
    }
    CreateMeshDialogValues v = initial;
    v.maxTriangles = "600000";
    v.ApplyTo(model);
    EXPECT_EQ(model.m_nMaxTriangles, 400000);  // stored only with "Reconstruct"
    v.reconstruct = true;
    // The grid's start is stored along with the capacity, although a reconstruction builds no
    // grid.
    v.yStart = 7.0f;
    v.ApplyTo(model);
    EXPECT_EQ(model.m_nMaxTriangles, 600000);
    EXPECT_FLOAT_EQ(model.YStart, 7.0f);
}

}  // namespace
