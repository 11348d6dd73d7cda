#include "MeshTestData.h"
#include "MorphTestData.h"
#include "PickTestData.h"

#include "platform/MessageBox.h"
#include "surface/maps/SurfaceMaps.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/meshes/VertexColors.h"
#include "surface/picking/SurfacePatches.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// A model whose current mesh is an n x n grid at spacing 1; the vertices with
// x < 5 have code 10003, the rest code 0.
void SptGridModel(SurfaceModel& model, int n)
{
    ASSERT_EQ(model.AppendMesh(), 0);
    SurfaceMesh& mesh = model.m_pMeshes[0] = gytest::PlanarGridMesh(n, 1.0f);
    for (int v = 0; v < mesh.NrOfVertices; ++v)
        mesh.VertexColors[std::size_t(v)] = v % n < 5 ? 10003 : 0;
}

}  // namespace

TEST(SurfacePatches, GrowthTakesTheColourPairAndMarksItsBorder)
{
    SurfaceModel model;
    SptGridModel(model, 10);
    SurfaceMesh& mesh = *model.CurrentMesh();
    mesh.VertexColors[22] = 10002;  // the other member of the pair
    const std::vector<std::int32_t> before = mesh.VertexColors;
    const PatchGrowth g = GrowSurfacePatch(model, 23, 0, true, 1e6f);
    EXPECT_EQ(g.vertices.size(), 50u);
    ASSERT_EQ(model.m_Patches.Count(), 1);
    const SurfacePatch& p = model.m_Patches.patches[0];
    ASSERT_EQ(p.vertices.size(), 50u);
    for (const PatchVertex& pv : p.vertices) {
        const int x = pv.vertex % 10, y = pv.vertex / 10;
        EXPECT_LT(x, 5);
        // The border: next to code 0 (x = 4); the grid's edge has no outside.
        const bool border = x == 4;
        EXPECT_EQ(pv.border, border ? 1 : 0) << pv.vertex << " " << y;
        EXPECT_EQ(pv.previousCode, before[std::size_t(pv.vertex)]);
        EXPECT_EQ(mesh.VertexColors[std::size_t(pv.vertex)], border ? 0x3FFFFFFF : before[std::size_t(pv.vertex)]);
    }
    EXPECT_NEAR(g.area, 4.0 * 9.0, 1e-9);  // 4 x 9 squares wholly inside
    RestorePatchColors(model, 0);
    EXPECT_EQ(mesh.VertexColors, before);
}

TEST(SurfacePatches, AreaLimitStopsTheGrowth)
{
    SurfaceModel model;
    SptGridModel(model, 20);
    const PatchGrowth g = GrowSurfacePatch(model, 0, 0, true, 3.0f);
    EXPECT_GT(g.area, 3.0);
    EXPECT_LT(g.area, 5.0);
    EXPECT_LT(g.vertices.size(), 12u);
}

TEST(SurfacePatches, RemoveAndRemoveAllGiveTheEarlierCodesBack)
{
    SurfaceModel model;
    SptGridModel(model, 10);
    SurfaceMesh& mesh = *model.CurrentMesh();
    const std::vector<std::int32_t> before = mesh.VertexColors;
    GrowSurfacePatch(model, 0, 0, false, 0.0f);   // the left band
    GrowSurfacePatch(model, 9, 1, false, 0.0f);   // the right band
    GrowSurfacePatch(model, 77, 2, true, 2.0f);   // inside the right band's patch
    ASSERT_EQ(model.m_Patches.Count(), 3);
    EXPECT_FALSE(RemovePatch(model, 3));
    ASSERT_TRUE(RemovePatch(model, 0));
    ASSERT_EQ(model.m_Patches.Count(), 2);
    for (int v = 0; v < 100; ++v) {
        if (v % 10 < 5) {
            EXPECT_EQ(mesh.VertexColors[std::size_t(v)], before[std::size_t(v)]);
        }
    }
    RemoveAllPatches(model);
    EXPECT_EQ(model.m_Patches.Count(), 0);
    EXPECT_EQ(mesh.VertexColors, before);
    // A patch index in the list is replaced: its colours restored first.
    GrowSurfacePatch(model, 0, 0, false, 0.0f);
    GrowSurfacePatch(model, 1, 0, true, 1.0f);
    EXPECT_EQ(model.m_Patches.Count(), 1);
    RemoveAllPatches(model);
    EXPECT_EQ(mesh.VertexColors, before);
}

TEST(SurfacePatches, AVertexOfNoClassIsAPatchAlone)
{
    SurfaceModel model;
    SptGridModel(model, 6);
    model.CurrentMesh()->VertexColors[14] = 500;
    const PatchGrowth g = GrowSurfacePatch(model, 14, 0, false, 0.0f);
    EXPECT_EQ(g.vertices, std::vector<std::int32_t>{14});
}

TEST(SurfacePatches, VoxelsAlongTheInvertedNormalOnceEachWithinTheVolume)
{
    SurfaceMesh mesh = gytest::PlanarGridMesh(3, 1.0f);
    mesh.VertexZ.assign(9, 5.0f);
    const int dims[3] = {2, 10, 10};
    // Normals (0, 0, 1): depths 0, 1, 2 sample z = 5, 4, 3.
    const std::vector<int> vox = PatchVoxels(SamplingGeometryOf(mesh), {0, 1, 2, 2}, 0.0f, 2.0f, dims);
    // x of vertex 2 is 2: clamped to 1, the same voxels as vertex 1.
    const std::vector<int> want = {0, 0, 5, 0, 0, 4, 0, 0, 3, 1, 0, 5, 1, 0, 4, 1, 0, 3};
    EXPECT_EQ(vox, want);
}

TEST(SurfacePatches, PatchesGoWithTheMeshesTheyWereGrownOn)
{
    // Why: a patch keeps the codes its vertices had on the mesh it was grown
    // on. Loading, adding, creating or reconstructing a mesh kept the patches,
    // and the next selection click, the removal of a region's curve or the
    // next replacement of the patch wrote those codes into the new mesh.
    gytest::MeshTestFolder folder("spt-patches");
    SurfaceMesh b = gytest::GeneratorSphere(4, 60.0f);
    std::fill(b.VertexColors.begin(), b.VertexColors.end(), 1);
    const std::string meshB = folder.Write("b.srf", gytest::SrfBytes(b, 3.0f));
    gytest::ByteVolume volume(12, 12, 12, 20);
    volume.At(5, 5, 5) = 235;
    volume.At(6, 5, 5) = 235;
    const int dims[3] = {256, 256, 256};
    struct Replacement {
        const char* name;
        std::function<bool(SurfaceModel&)> run;
    } replacements[] = {
        {"load", [&](SurfaceModel& m) { return ReadSrfIntoModel(m, meshB, false, {}); }},
        {"add", [&](SurfaceModel& m) { return ReadSrfIntoModel(m, meshB, true, {}); }},
        {"sphere", [&](SurfaceModel& m) { return CreateSphereMeshInModel(m, 0, "5120", 60.0f, dims, {}); }},
        {"reconstruction", [&](SurfaceModel& m) { return ReconstructBoundaryInModel(m, volume.View(), {}); }},
    };
    struct Action {
        const char* name;
        std::function<void(SurfaceModel&)> run;
    } actions[] = {
        {"selection click", [](SurfaceModel& m) { RemoveAllPatches(m); }},
        {"curve removed", [](SurfaceModel& m) { RemovePatch(m, 0); }},
        {"patch replaced", [](SurfaceModel& m) { GrowSurfacePatch(m, 0, 0, true, 2.0f); }},
    };
    MessageRecorder quiet;
    for (const Replacement& rep : replacements)
        for (const Action& act : actions) {
            SCOPED_TRACE(std::string(rep.name) + ", " + act.name);
            SurfaceModel model;
            ASSERT_TRUE(CreateSphereMeshInModel(model, 0, "5120", 60.0f, dims, {}));
            const PatchGrowth grown = GrowSurfacePatch(model, 100, 0, true, 60.0f);
            ASSERT_GE(grown.vertices.size(), 8u);
            model.m_nCurrentPatch = 0;
            model.ShowUnfoldingVectors = 1;
            ASSERT_TRUE(rep.run(model));
            EXPECT_EQ(model.m_Patches.Count(), 0);
            EXPECT_EQ(model.m_nCurrentPatch, -1);
            if (std::string(rep.name) == "load") {
                EXPECT_EQ(model.ShowUnfoldingVectors, 0);
            }
            const std::vector<std::int32_t> before = model.CurrentMesh()->VertexColors;
            act.run(model);
            // Only a patch grown on this mesh changes its codes.
            std::set<int> mine;
            for (const SurfacePatch& p : model.m_Patches.patches)
                for (const PatchVertex& v : p.vertices)
                    mine.insert(v.vertex);
            const std::vector<std::int32_t>& after = model.CurrentMesh()->VertexColors;
            int changed = 0;
            for (std::size_t v = 0; v < after.size(); ++v)
                changed += !mine.count(int(v)) && after[v] != before[v];
            EXPECT_EQ(changed, 0);
        }
}
