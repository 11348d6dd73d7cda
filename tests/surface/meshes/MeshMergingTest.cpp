// Merging a window's meshes into one: appended arrays with offset indices,
// strips only when every mesh has them, the first mesh's centre and colours,
// and the refusals that leave the meshes alone.

#include "surface/meshes/MeshMerging.h"

#include "MeshTestData.h"

#include <gtest/gtest.h>

namespace {

// A list holding the given meshes, the last one current.
SurfaceMeshList MergeTestList(std::vector<SurfaceMesh> meshes)
{
    SurfaceMeshList list;
    for (SurfaceMesh& m : meshes) {
        // AppendMesh only makes the slot here; the move then replaces its whole content, so each
        // mesh keeps exactly the values the test gave it.
        const int i = list.AppendMesh();
        list.m_pMeshes[static_cast<std::size_t>(i)] = std::move(m);
    }
    // A name that is not empty, so that its clearing by InstallMergedMesh can be seen.
    list.m_strMeshFile = "last.srf";
    return list;
}

// The tetrahedron moved by dx with codes shifted by dc.
SurfaceMesh MovedTetrahedron(float dx, std::int32_t dc)
{
    SurfaceMesh m = gytest::Tetrahedron();
    for (float& x : m.VertexX)
        x += dx;
    for (std::int32_t& c : m.VertexColors)
        c += dc;
    // Centre and colour differ from the plain tetrahedron's, so a merge that took them from a
    // later mesh would fail the checks.
    m.MeshCenter[0] = 10;
    m.Color1[0] = 0.9f;
    return m;
}

}  // namespace

TEST(MeshMerging, AppendsMeshesWithOffsetIndices)
{
    SurfaceMesh a = gytest::Tetrahedron();
    // Every slicing value set here differs from the one expected after the merge (0, 0, 128, 1),
    // so copying the first mesh's settings would show.
    a.SlicingOn = 1;
    a.SagittalOn = 1;
    a.SagittalPosition = 40;
    a.SagittalSide = 0;
    a.RenderMode = kRenderWireframe + kRenderTransparent;
    // The shifts grow evenly with the mesh number m, which lets the loop below expect 100 * m in X
    // and 2 * m in the codes.
    SurfaceMeshList list = MergeTestList({a, MovedTetrahedron(100, 2), MovedTetrahedron(200, 4)});
    SurfaceMesh merged;
    std::string message;
    ASSERT_TRUE(BuildMergedMesh(list, merged, message)) << message;
    EXPECT_EQ(message, "");
    // Must hold before the loops below index the arrays by these counts.
    ASSERT_TRUE(merged.ArraysMatchCounts());
    EXPECT_EQ(merged.NrOfVertices, 12);
    EXPECT_EQ(merged.NrOfTriangles, 12);
    const SurfaceMesh t = gytest::Tetrahedron();
    for (int m = 0; m < 3; ++m)
        for (int v = 0; v < 4; ++v) {
            // Vertex 2 of mesh 1 lands at 4 * 1 + 2 = 6, and its ring members move up by the same
            // 4.
            const std::size_t i = static_cast<std::size_t>(4 * m + v);
            EXPECT_FLOAT_EQ(merged.VertexX[i], t.VertexX[std::size_t(v)] + 100.0f * m);
            EXPECT_FLOAT_EQ(merged.NormalZ[i], t.NormalZ[std::size_t(v)]);
            EXPECT_EQ(merged.VertexColors[i], t.VertexColors[std::size_t(v)] + 2 * m);
            ASSERT_EQ(merged.Neighbors[i].count, 3);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(merged.Neighbors[i].neighbour[k], t.Neighbors[std::size_t(v)].neighbour[k] + 4 * m);
        }
    // 3 meshes of 4 triangles with 3 corners give 36 entries; entry 17 is corner 17 % 12 = 5 of
    // mesh 17 / 12 = 1, so its index is raised by 4.
    for (std::size_t c = 0; c < 36; ++c)
        EXPECT_EQ(merged.Triangles[c], t.Triangles[c % 12] + 4 * static_cast<int>(c / 12));
    // The first mesh's centre and colours; slicing off at 128 with sides 1.
    EXPECT_FLOAT_EQ(merged.MeshCenter[0], 128.0f);
    EXPECT_FLOAT_EQ(merged.Color1[0], 0.1f);
    EXPECT_FLOAT_EQ(merged.Color2[3], 0.5f);
    EXPECT_EQ(merged.SlicingOn, 0);
    EXPECT_EQ(merged.SagittalOn, 0);
    EXPECT_EQ(merged.SagittalPosition, 128);
    EXPECT_EQ(merged.SagittalSide, 1);
    EXPECT_EQ(merged.IndirectMesh, 0);
    EXPECT_EQ(merged.HasGeometry, 1);
    EXPECT_EQ(merged.HasStrips, 0);
    EXPECT_EQ(merged.NoCutVertices, 1);

    // Comes after the checks on merged, which is moved from here; the list then holds the result
    // alone, as its current mesh.
    InstallMergedMesh(list, std::move(merged));
    EXPECT_EQ(list.m_nMeshes, 1);
    EXPECT_EQ(list.m_nCurrentMesh, 0);
    EXPECT_EQ(list.m_strMeshFile, "");
    EXPECT_EQ(list.CurrentMesh()->NrOfVertices, 12);
}

TEST(MeshMerging, StripsOnlyWhenEveryMeshHasThemAndCutVerticesCount)
{
    auto withStrips = [](SurfaceMesh m) {
        m.HasStrips = 1;
        // Two strips, each closed by -1; the element count of 8 includes both end marks.
        m.TriangleStrips = {0, 1, 2, -1, 3, 1, 0, -1};
        m.NrOfTriangleStripElements = 8;
        return m;
    };
    SurfaceMesh cut = MovedTetrahedron(50, 0);
    // The cut vertex sits in the second mesh, so NoCutVertices is right only if the merge looks
    // past the first one.
    cut.VertexColors[1] = -1000;
    {
        SurfaceMeshList list = MergeTestList({withStrips(gytest::Tetrahedron()), withStrips(cut)});
        SurfaceMesh merged;
        std::string message;
        ASSERT_TRUE(BuildMergedMesh(list, merged, message));
        EXPECT_EQ(merged.HasStrips, 1);
        EXPECT_EQ(merged.NrOfTriangleStripElements, 16);
        // Vertex indices of the second mesh are raised by 4, while its -1 end marks must stay -1:
        // raised too, they would become vertex 3 and join the strips.
        EXPECT_EQ(merged.TriangleStrips,
                  (std::vector<std::int32_t>{0, 1, 2, -1, 3, 1, 0, -1, 4, 5, 6, -1, 7, 5, 4, -1}));
        EXPECT_EQ(merged.NoCutVertices, 0);
    }
    // One mesh without strips is enough to drop those of the other, since partial strips would
    // leave some triangles out.
    SurfaceMeshList list = MergeTestList({withStrips(gytest::Tetrahedron()), gytest::Tetrahedron()});
    SurfaceMesh merged;
    std::string message;
    ASSERT_TRUE(BuildMergedMesh(list, merged, message));
    EXPECT_EQ(merged.HasStrips, 0);
    EXPECT_EQ(merged.NrOfTriangleStripElements, 0);
    EXPECT_TRUE(merged.TriangleStrips.empty());
    EXPECT_TRUE(merged.ArraysMatchCounts());
}

TEST(MeshMerging, RefusalsLeaveTheMeshesAlone)
{
    SurfaceMesh grid = gytest::Tetrahedron();
    grid.IndirectMesh = 1;
    // NrOfVertices keeps its value while VertexY is one entry short, so only a comparison of array
    // sizes with counts finds it.
    SurfaceMesh shortArrays = gytest::Tetrahedron();
    shortArrays.VertexY.pop_back();
    SurfaceMesh noRings = gytest::Tetrahedron();
    noRings.Neighbors.clear();
    struct Case {
        std::vector<SurfaceMesh> meshes;
        const char* messageStart;  // "" : refused without a message
    };
    // The incomplete mesh comes first in one case and second in the other, so checking a single
    // position would not be enough.
    const Case cases[] = {
        {{}, ""},
        {{gytest::Tetrahedron()}, ""},
        {{gytest::Tetrahedron(), grid}, "ERROR: Grid meshes"},
        {{shortArrays, gytest::Tetrahedron()}, "ERROR: A mesh is incomplete"},
        {{gytest::Tetrahedron(), noRings}, "ERROR: A mesh is incomplete"},
    };
    for (const Case& c : cases) {
        // MergeTestList takes its meshes by value, so c.meshes stays whole for the size comparison
        // below.
        SurfaceMeshList list = MergeTestList(c.meshes);
        SurfaceMesh merged;
        std::string message;
        EXPECT_FALSE(BuildMergedMesh(list, merged, message));
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
        EXPECT_EQ(list.m_nMeshes, static_cast<int>(c.meshes.size()));
        // A refusal must also leave the output mesh without vertices, not partly filled.
        EXPECT_EQ(merged.NrOfVertices, 0);
    }
}
