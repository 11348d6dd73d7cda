/*
 * Checks that BuildTriangleStrips covers a mesh's triangles with strips held in one array, each
 * strip closed by -1. Small hand-made meshes pin the exact element order. For larger meshes the
 * strips are decoded back into triangles and compared with the mesh's own list, so the test does
 * not depend on how the strips were cut.
 */
#include "MeshTestData.h"
#include "PickTestData.h"

#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/picking/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

// The triangles of a strip array as sorted corner triples.
std::multiset<std::array<int, 3>> TstDecode(const std::vector<std::int32_t>& el)
{
    // A multiset, so that a triangle drawn twice does not pass as one. Sorting the corners drops
    // the winding, which alternates along a strip.
    std::multiset<std::array<int, 3>> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < el.size(); ++i) {
        if (el[i] >= 0)
            continue;
        // Each element from the third on closes a triangle with the two before it: 0, 1, 2, 3, -1
        // gives (0, 1, 2) and (1, 2, 3).
        for (std::size_t k = start + 2; k < i; ++k) {
            std::array<int, 3> t = {el[k - 2], el[k - 1], el[k]};
            std::sort(t.begin(), t.end());
            out.insert(t);
        }
        start = i + 1;
    }
    return out;
}

// The expected triangles. With skipCut, those with a corner of negative colour code are left out,
// except triangle 0, which is kept whatever its codes.
std::multiset<std::array<int, 3>> TstTriangleSet(const SurfaceMesh& m, bool skipCut)
{
    std::multiset<std::array<int, 3>> out;
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        std::array<int, 3> c = {m.Triangles[std::size_t(3 * t)], m.Triangles[std::size_t(3 * t + 1)],
                                m.Triangles[std::size_t(3 * t + 2)]};
        if (skipCut && t > 0 &&
            std::any_of(c.begin(), c.end(), [&m](int v) { return m.VertexColors[std::size_t(v)] < 0; }))
            continue;
        std::sort(c.begin(), c.end());
        out.insert(c);
    }
    return out;
}

// All vertices lie at the origin and the neighbour lists stay empty, so the expected strips follow
// from the triangle indices alone.
SurfaceMesh TstMesh(std::vector<std::int32_t> triangles, int nv)
{
    SurfaceMesh m;
    m.NrOfVertices = nv;
    m.NrOfTriangles = static_cast<int>(triangles.size() / 3);
    m.Triangles = std::move(triangles);
    m.VertexX.assign(std::size_t(nv), 0.0f);
    m.VertexY = m.VertexZ = m.NormalX = m.NormalY = m.NormalZ = m.VertexX;
    m.VertexColors.assign(std::size_t(nv), 0);
    m.Neighbors.resize(std::size_t(nv));
    m.HasGeometry = 1;
    m.IndirectMesh = 0;
    return m;
}

}  // namespace

TEST(TriangleStrips, TwoTrianglesSharingAnEdgeMakeOneStrip)
{
    SurfaceMesh m = TstMesh({0, 1, 2, 2, 1, 3}, 4);
    const TriangleStripResult r = BuildTriangleStrips(m);
    ASSERT_TRUE(r.built);
    EXPECT_EQ(m.TriangleStrips, (std::vector<std::int32_t>{0, 1, 2, 3, -1}));
    // The element count includes the closing -1, while the 4 in the status text does not.
    EXPECT_EQ(m.NrOfTriangleStripElements, 5);
    EXPECT_EQ(m.HasStrips, 1);
    EXPECT_EQ(r.statusText,
              "NrOfTriangles: 2  NrOfVertices: 4  -->  Nr of triangle strips: 1  Total number of strip elements: 4");
    DeleteTriangleStrips(m);
    EXPECT_TRUE(m.TriangleStrips.empty());
    EXPECT_EQ(m.NrOfTriangleStripElements, 0);
    EXPECT_EQ(m.HasStrips, 0);
}

TEST(TriangleStrips, TrianglesWithoutSharedEdgesMakeOneStripEach)
{
    // A lone triangle (c0, c1, c2) starts with the edge (c2, c0).
    SurfaceMesh m = TstMesh({0, 1, 2, 3, 4, 5, 6, 7, 8}, 9);
    const TriangleStripResult r = BuildTriangleStrips(m);
    EXPECT_EQ(r.strips, 3);
    // Triangle 0 keeps its own order. The later ones are turned cyclically, (3, 4, 5) to 5, 3, 4,
    // which keeps their winding.
    EXPECT_EQ(m.TriangleStrips, (std::vector<std::int32_t>{0, 1, 2, -1, 5, 3, 4, -1, 8, 6, 7, -1}));
}

TEST(TriangleStrips, SphereAndGridStripsDecodeToTheirTriangles)
{
    SurfaceMesh sphere;
    const float centre[3] = {0, 0, 0};
    ASSERT_TRUE(MakeSphereMesh(3, 50.0f, centre, sphere));
    BuildTriangleStrips(sphere);
    EXPECT_EQ(TstDecode(sphere.TriangleStrips), TstTriangleSet(sphere, false));
    // Separate triangles would need three elements each; the strips must take fewer, closing marks
    // included.
    EXPECT_LT(sphere.NrOfTriangleStripElements, 3 * sphere.NrOfTriangles);

    SurfaceMesh grid = gytest::PlanarGridMesh(30, 1.0f);
    for (int v = 100; v < 160; ++v)
        grid.VertexColors[std::size_t(v)] = -1000;
    BuildTriangleStrips(grid);
    EXPECT_EQ(TstDecode(grid.TriangleStrips), TstTriangleSet(grid, true));
}

TEST(TriangleStrips, AMeshWithoutTrianglesOrWithBadIndicesIsLeftAlone)
{
    SurfaceMesh empty;
    EXPECT_FALSE(BuildTriangleStrips(empty).built);
    // Corner 7 does not exist in a mesh of 3 vertices.
    SurfaceMesh bad = TstMesh({0, 1, 7}, 3);
    EXPECT_FALSE(BuildTriangleStrips(bad).built);
    EXPECT_EQ(bad.HasStrips, 0);
}
