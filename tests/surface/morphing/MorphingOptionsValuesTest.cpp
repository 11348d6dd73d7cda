// The morphing options record: every setting there and back, the hemisphere
// of a mirrored window, the patch number and pass count rules; the mapping
// files of the window's two meshes; the meshes a cortex mask samples.

#include "MorphTestData.h"

#include "surface/morphing/MorphingOptionsValues.h"
#include "surface/morphing/SmmFile.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A model with the given meshes, the first current.
void MovModelWith(SurfaceModel& model, std::initializer_list<SurfaceMesh> meshes)
{
    // The meshes go into slots that m_pMeshes already has, by index and without resizing, so the
    // list must not be longer than the array. The running index ends as the mesh count: three
    // meshes fill slots 0 to 2 and leave i at 3.
    int i = 0;
    for (const SurfaceMesh& m : meshes)
        model.m_pMeshes[static_cast<std::size_t>(i++)] = m;
    model.m_nMeshes = i;
    model.m_nCurrentMesh = 0;
}

// The process id keeps test processes running at the same time off each other's files. Within one
// process the same name gives the same path again, so a second writer would overwrite the first.
std::string MovTempFile(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
}

}  // namespace

// The values differ from a fresh model's, for instance a radius of 60 against 75 and 7 iterations
// against 3. A setting that Initial fails to read or ApplyTo fails to write therefore shows up as
// the default in the second model.
TEST(MorphingOptionsValues, EverySettingGoesThereAndBack)
{
    SurfaceModel model;
    model.m_fFuncAccessDepthFrom = -1.5f;
    model.m_fFuncAccessDepthTo = 3.25f;
    model.NbrIterations = 7;
    model.m_nConvexConcaveBias = 12;
    model.m_bSmoothFuncBgndBorder = 1;
    model.MorphTowardsSphere = 1;
    model.ToSphereForce = 0.4f;
    model.KeepVerticesOnSphere = 1;
    model.SphereRadius = 60.0f;
    model.Align = 1;
    model.AlignForce = 0.7f;
    model.LeftHemisphere = 0;
    model.UnfoldingCenter[0] = 1.0f, model.UnfoldingCenter[1] = 2.0f, model.UnfoldingCenter[2] = 3.0f;
    model.UnfoldingSpeed = 0.9f;
    model.ColorIndexVectorsEnabled = 1;
    model.ShowUnfoldingVectors = 1;
    model.m_nCurrentPatch = 6;
    // Each component gets its own number, since i stays below 10: patch 9, component 2 holds 92. A
    // swapped patch or axis index would bring back a different value.
    for (int k = 0; k < kUnfoldingPatches; ++k)
        for (int i = 0; i < 3; ++i)
            model.ColorIndexVectors[k][i] = static_cast<float>(k * 10 + i);
    model.RestrictRegion = 1;
    model.ExcludeConvex = 1;
    model.ExcludeConcave = 1;
    model.DistortionStopError = 5.5f;
    // These switches are on in a fresh model, so the test turns them off; a 1 here would pass even
    // if the setting were never carried over.
    model.ProjectOnPlane = 0;
    model.m_bPatchToVoxels = 0;
    model.m_bVertexToCluster = 1;
    model.m_bCopyFromRefBGOnly = 1;
    model.m_bRestrictSelectionArea = 0;
    model.m_fMaxSelectionArea = 77.0f;

    const MorphingOptionsValues v = MorphingOptionsValues::Initial(model);
    // The model counts patches from 0 and the record from 1, so index 6 reads as number 7 and has
    // to come back as 6.
    EXPECT_EQ(v.patchNumber, 7);
    EXPECT_FALSE(v.left);
    EXPECT_TRUE(v.right);
    EXPECT_STREQ(v.Validate(), "");
    SurfaceModel back;
    v.ApplyTo(back);
    // The floats are compared exactly, so a setting that lost digits on the way, through rounded
    // text for example, would fail here.
    EXPECT_EQ(back.m_fFuncAccessDepthFrom, -1.5f);
    EXPECT_EQ(back.m_fFuncAccessDepthTo, 3.25f);
    EXPECT_EQ(back.NbrIterations, 7);
    EXPECT_EQ(back.m_nConvexConcaveBias, 12);
    EXPECT_EQ(back.m_bSmoothFuncBgndBorder, 1);
    EXPECT_EQ(back.MorphTowardsSphere, 1);
    EXPECT_EQ(back.ToSphereForce, 0.4f);
    EXPECT_EQ(back.KeepVerticesOnSphere, 1);
    EXPECT_EQ(back.SphereRadius, 60.0f);
    EXPECT_EQ(back.Align, 1);
    EXPECT_EQ(back.AlignForce, 0.7f);
    EXPECT_EQ(back.LeftHemisphere, 0);
    EXPECT_EQ(back.UnfoldingCenter[2], 3.0f);
    EXPECT_EQ(back.UnfoldingSpeed, 0.9f);
    EXPECT_EQ(back.ColorIndexVectorsEnabled, 1);
    EXPECT_EQ(back.ShowUnfoldingVectors, 1);
    EXPECT_EQ(back.m_nCurrentPatch, 6);
    EXPECT_EQ(back.ColorIndexVectors[9][2], 92.0f);
    EXPECT_EQ(back.RestrictRegion, 1);
    EXPECT_EQ(back.ExcludeConvex, 1);
    EXPECT_EQ(back.ExcludeConcave, 1);
    EXPECT_EQ(back.DistortionStopError, 5.5f);
    EXPECT_EQ(back.ProjectOnPlane, 0);
    EXPECT_EQ(back.m_bPatchToVoxels, 0);
    EXPECT_EQ(back.m_bVertexToCluster, 1);
    EXPECT_EQ(back.m_bCopyFromRefBGOnly, 1);
    EXPECT_EQ(back.m_bRestrictSelectionArea, 0);
    EXPECT_EQ(back.m_fMaxSelectionArea, 77.0f);
}

TEST(MorphingOptionsValues, DefaultsHemisphereAndClamps)
{
    SurfaceModel model;
    MorphingOptionsValues v = MorphingOptionsValues::Initial(model);
    EXPECT_EQ(v.funcDepthFrom, 0.0f);
    EXPECT_EQ(v.funcDepthTo, 2.0f);
    EXPECT_EQ(v.nbrIterations, 3);
    EXPECT_TRUE(v.projectOnPlane);
    EXPECT_TRUE(v.patchToVoxels);
    EXPECT_FALSE(v.vertexToCluster);
    EXPECT_TRUE(v.restrictSelectionArea);
    EXPECT_EQ(v.maxSelectionArea, 150.0f);
    EXPECT_EQ(v.patchNumber, 1);

    // A mirrored window shows the left hemisphere as "Right" and stores it back as left.
    struct Case {
        int left, mirrored;
        bool shownLeft;
    };
    // The side shown is the stored side, swapped when the window is mirrored. The four rows cover
    // each combination, so both the swap and its absence are tested for either hemisphere.
    for (const Case c : {Case{1, 0, true}, Case{1, 1, false}, Case{0, 1, true}, Case{0, 0, false}}) {
        model.LeftHemisphere = c.left;
        model.m_bMirrored = c.mirrored;
        v = MorphingOptionsValues::Initial(model);
        EXPECT_EQ(v.left, c.shownLeft) << c.left << c.mirrored;
        EXPECT_EQ(v.right, !c.shownLeft) << c.left << c.mirrored;
        // 7 is no valid side, so the check below passes only if ApplyTo really writes the field.
        // ApplyTo has to undo the swap made by Initial: the row {1, 1} is shown as right and must
        // be stored as 1.
        model.LeftHemisphere = 7;
        v.ApplyTo(model);
        EXPECT_EQ(model.LeftHemisphere, c.left) << c.left << c.mirrored;
    }

    // ApplyTo brings numbers that are out of range back into it: -4 iterations become 0, patch 14
    // becomes number 10 and so index 9, and patch -3 becomes number 1 and so index 0.
    v.nbrIterations = -4;
    v.patchNumber = 14;
    v.ApplyTo(model);
    EXPECT_EQ(model.NbrIterations, 0);
    EXPECT_EQ(model.m_nCurrentPatch, 9);
    v.patchNumber = -3;
    v.ApplyTo(model);
    EXPECT_EQ(model.m_nCurrentPatch, 0);
    EXPECT_EQ(MorphingOptionsValues::ClampPatchNumber(0), 1);
    EXPECT_EQ(MorphingOptionsValues::ClampPatchNumber(11), 10);
    // The limit holds on reading as well: index 42 would be number 43 and is shown as 10.
    model.m_nCurrentPatch = 42;
    EXPECT_EQ(MorphingOptionsValues::Initial(model).patchNumber, 10);
    // One NaN among the vector components is enough for Validate to object.
    v.vectors[3][1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_STRNE(v.Validate(), "");
}

TEST(MorphingOptionsValues, UpdateCopiesOnlyTheVectors)
{
    SurfaceModel model;
    MorphingOptionsValues v = MorphingOptionsValues::Initial(model);
    v.vectors[4][0] = 9.0f;
    v.showUnfoldingVectors = true;
    // The radius is changed in the record only to show that it stays there: the model must keep
    // its default of 75, while the vectors and their display switch are copied.
    v.sphereRadius = 12.0f;
    v.ApplyVectorsTo(model);
    EXPECT_EQ(model.ColorIndexVectors[4][0], 9.0f);
    EXPECT_EQ(model.ShowUnfoldingVectors, 1);
    EXPECT_EQ(model.SphereRadius, 75.0f);
}

TEST(SphereMappingOfModel, NeedsTwoMeshesAndChecksTheFile)
{
    const std::string path = MovTempFile("mov_mapping.smm");
    std::string message;
    SurfaceModel one;
    MovModelWith(one, {gytest::Octahedron()});
    EXPECT_FALSE(SaveSphereMappingOfModel(one, path, message));
    EXPECT_EQ(message, kTwoSphereMeshesMessage);
    EXPECT_FALSE(LoadSphereMappingIntoModel(one, path, message));
    EXPECT_EQ(message, kTwoSphereMeshesMessage);

    SurfaceModel model;
    MovModelWith(model, {gytest::Octahedron(), gytest::GeneratorSphere(1, 20)});
    const int nFirst = model.m_pMeshes[0].NrOfVertices, nSecond = model.m_pMeshes[1].NrOfVertices;
    // The mappings and file texts below are written out for six vertices, so another count would
    // make them meaningless.
    ASSERT_EQ(nFirst, 6);
    // Without a mapping the file is made and stays empty.
    ASSERT_TRUE(SaveSphereMappingOfModel(model, path, message)) << message;
    EXPECT_EQ(std::filesystem::file_size(path), 0U);
    // The mapping has one entry per vertex of the first mesh, each an index into the second. The
    // list includes both ends of the accepted range, -1 and the second mesh's last vertex.
    model.SphereMapping = {0, 5, -1, nSecond - 1, 2, 3};
    ASSERT_TRUE(SaveSphereMappingOfModel(model, path, message)) << message;
    // Emptied first, so that the comparison sees what the file delivered and not the list just
    // saved.
    model.SphereMapping.clear();
    ASSERT_TRUE(LoadSphereMappingIntoModel(model, path, message)) << message;
    EXPECT_EQ(model.SphereMapping, (std::vector<std::int32_t>{0, 5, -1, nSecond - 1, 2, 3}));

    // A count that is not the first mesh's keeps the mapping; an index of the
    // second mesh's count drops it.
    struct Case {
        std::string text;
        const char* message;
        bool kept;
    };
    const Case cases[] = {
        {"5\n\n0\n1\n2\n3\n4\n", kSmmCountMessage, true},
        {"6\n\n0\n1\n2\n3\n4\n" + std::to_string(nSecond) + "\n", kSmmIndexMessage, false},
    };
    for (const Case& c : cases) {
        // Refilled for each case, because a refused file may have dropped the list. The size
        // afterwards, 6 or 0, tells the two outcomes apart.
        model.SphereMapping = {1, 1, 1, 1, 1, 1};
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the load opens it.
        std::ofstream(path) << c.text;
        EXPECT_FALSE(LoadSphereMappingIntoModel(model, path, message)) << c.text;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(model.SphereMapping.size(), c.kept ? 6U : 0U) << c.text;
    }
    std::filesystem::remove(path);
}

TEST(CortexMaskMeshes, TakesEveryMeshWithItsOwnOrTheReferenceGeometry)
{
    SurfaceModel model;
    SurfaceMesh a = gytest::Octahedron(10, 100, 100, 100);
    a.VertexColors.assign(6, 0);
    // One vertex gets a code unlike the others, so a shifted or altered colour array would be
    // noticed.
    a.VertexColors[2] = -1000;
    SurfaceMesh broken = gytest::Octahedron();
    broken.VertexColors.assign(6, 0);
    // Five x normals for six vertices make the arrays disagree.
    broken.NormalX.pop_back();
    SurfaceMesh b = gytest::Octahedron(5, 50, 60, 70);
    b.VertexColors.assign(6, 1);
    // The faulty mesh stands in the middle, so the result has to close the gap: meshes[1] is b,
    // the model's third mesh.
    MovModelWith(model, {a, broken, b});

    std::vector<gy::MaskSurfaceMesh> meshes = CortexMaskMeshesOf(model);
    ASSERT_EQ(meshes.size(), 2U);  // the mesh whose arrays disagree is left out
    // Positions and normals are stored as x, y, z per vertex, so six vertices give 18 values and
    // index 5 is the z of vertex 1.
    EXPECT_EQ(meshes[0].vertices.size(), 18U);
    EXPECT_EQ(meshes[0].vertices[0], a.VertexX[0]);
    EXPECT_EQ(meshes[0].normals[5], a.NormalZ[1]);
    EXPECT_EQ(meshes[0].colourCodes, a.VertexColors);
    EXPECT_EQ(meshes[1].vertices[2], b.VertexZ[0]);

    // While the reference mesh is read, its positions and normals are sampled.
    model.UseInfoFromFile = 1;
    // There is one set of reference arrays for all meshes; its six entries match the vertex count
    // of both a and b.
    model.m_afRefX.assign(6, 1.0f), model.m_afRefY.assign(6, 2.0f), model.m_afRefZ.assign(6, 3.0f);
    model.m_afRefNX.assign(6, 0.0f), model.m_afRefNY.assign(6, 0.0f), model.m_afRefNZ.assign(6, 1.0f);
    meshes = CortexMaskMeshesOf(model);
    ASSERT_EQ(meshes.size(), 2U);
    EXPECT_EQ(meshes[0].vertices, (std::vector<float>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(meshes[1].normals[2], 1.0f);
    // Only the geometry is replaced; the colour codes still come from the mesh itself.
    EXPECT_EQ(meshes[0].colourCodes[2], -1000);
}
