/*
 * Checks the searches for the mesh vertex nearest to a point, and the mapping that gives each
 * vertex of one sphere its nearest vertex on another. Two tests take their expected indices from
 * scipy: points and queries go out as raw float files, a Python script queries a kd-tree, and the
 * indices come back as raw integers; without numpy and scipy these tests skip. The others use a
 * small octahedron, where the right vertex can be worked out by hand. The whole-mesh searches need
 * a VertexPositions taken from the mesh first; the local search also needs the mesh itself and a
 * region object that later calls can reuse.
 */
#include "surface/morphing/LinkedMeshes.h"
#include "surface/morphing/NearestVertices.h"
#include "surface/window/SurfaceModel.h"

#include "MorphTestData.h"
#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// The bytes go out as they lie in memory, with no header, which is what np.fromfile expects; the
// script gets the number of points from the file's size alone.
void NvtWriteFloats(const std::filesystem::path& path, const std::vector<float>& v)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
}

// A file that can not be opened gives an empty vector, because the first read fails; the tests
// notice this by the size they assert.
std::vector<std::int32_t> NvtReadInts(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int32_t> v;
    std::int32_t x = 0;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x))
        v.push_back(x);
    return v;
}

// Vertex v starts at element 3 * v, so a row number in the script's tree is also the vertex index
// in the mesh.
std::vector<float> NvtInterleaved(const SurfaceMesh& m)
{
    std::vector<float> p;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        p.push_back(m.VertexX[std::size_t(v)]);
        p.push_back(m.VertexY[std::size_t(v)]);
        p.push_back(m.VertexZ[std::size_t(v)]);
    }
    return p;
}

// The k nearest indices of every query point by scipy's cKDTree.
std::vector<std::int32_t> NvtKdTree(const std::vector<float>& points, const std::vector<float>& queries, int k)
{
    // The process id keeps test processes that run at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("nvt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    NvtWriteFloats(dir / "p.bin", points);
    NvtWriteFloats(dir / "q.bin", queries);
    // The arguments are the points, the queries, the output file and k. Coordinates are widened to
    // double before the tree is built. The output holds k indices per query, nearest first; for k
    // = 1 scipy returns a flat array, and the reshape gives both shapes the same layout.
    const std::string script = R"(
import sys, numpy as np
from scipy.spatial import cKDTree
p = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3).astype(np.float64)
q = np.fromfile(sys.argv[2], dtype=np.float32).reshape(-1, 3).astype(np.float64)
k = int(sys.argv[4])
d, i = cKDTree(p).query(q, k=k)
np.asarray(i, dtype=np.int32).reshape(-1).tofile(sys.argv[3])
)";
    // Stays empty when the script fails, so that the size check in the calling test reports it.
    std::vector<std::int32_t> result;
    if (gytest::RunPython(script, {(dir / "p.bin").string(), (dir / "q.bin").string(), (dir / "i.bin").string(),
                                   std::to_string(k)}))
        result = NvtReadInts(dir / "i.bin");
    std::filesystem::remove_all(dir);
    return result;
}

float NvtDistance(const SurfaceMesh& m, int v, float x, float y, float z)
{
    const float dx = m.VertexX[std::size_t(v)] - x, dy = m.VertexY[std::size_t(v)] - y, dz = m.VertexZ[std::size_t(v)] - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

TEST(NearestVertices, WholeMeshSearchesMatchTheKdTree)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy and scipy";
    const SurfaceMesh mesh = gytest::NoisySphere(4, 60.0f, 1.5f);
    // The fixed seed repeats the same queries from run to run. They fill a cube centred on 128
    // with a diagonal of about 305, well inside the searches' reach of 1000 for a mesh around that
    // centre.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(40.0f, 216.0f);
    std::vector<float> queries;
    for (int i = 0; i < 300; ++i)
        for (int c = 0; c < 3; ++c)
            queries.push_back(u(gen));
    const std::vector<std::int32_t> ref = NvtKdTree(NvtInterleaved(mesh), queries, 3);
    // 300 queries with 3 neighbours each. This must stop the test when the script gave nothing,
    // since the loop below indexes ref without a check.
    ASSERT_EQ(ref.size(), 900u);
    const VertexPositions positions = VertexPositions::Of(mesh);
    for (int i = 0; i < 300; ++i) {
        const float* q = &queries[3 * std::size_t(i)];
        EXPECT_EQ(FindNearestVertexInMesh(positions, q[0], q[1], q[2]), ref[3 * std::size_t(i)]) << i;
        const ThreeNearestVertices three = FindThreeNearestVertices(positions, q[0], q[1], q[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(three.index[k], ref[3 * std::size_t(i) + std::size_t(k)]) << i << " " << k;
            // The distance is worked out again from the returned index; the tolerance leaves room
            // for single precision rounding.
            EXPECT_NEAR(three.distance[k], NvtDistance(mesh, three.index[k], q[0], q[1], q[2]), 1e-3f);
        }
    }
}

TEST(NearestVertices, ReachAndEmptyCases)
{
    SurfaceMesh mesh = gytest::Octahedron(10, 100, 100, 100);
    const VertexPositions positions = VertexPositions::Of(mesh);
    // Only distances below 1000 count.
    EXPECT_EQ(FindNearestVertexInMesh(positions, 5000, 100, 100), -1);
    // Slots that found no vertex keep index -1 and the limit 1000 as their distance, so the index
    // tells whether a slot is filled.
    const ThreeNearestVertices none = FindThreeNearestVertices(positions, 5000, 100, 100);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(none.index[k], -1);
        EXPECT_EQ(none.distance[k], 1000.0f);
    }
    EXPECT_EQ(FindNearestVertexInMesh(VertexPositions{}, 0, 0, 0), -1);
    // The first of equally near vertices stays (a strictly nearer one replaces it).
    EXPECT_EQ(FindNearestVertexInMesh(positions, 100, 100, 100), 0);
    LocalVertexRegion region;
    // A start vertex outside the mesh (-1, or 99 with six vertices) gives -1, although the query
    // lies close to vertex 4.
    EXPECT_EQ(FindNearestVertexLocal(mesh, positions, 100, 100, 111, -1, 10, region), -1);
    EXPECT_EQ(FindNearestVertexLocal(mesh, positions, 100, 100, 111, 99, 10, region), -1);
}

TEST(NearestVertices, LocalRegionIsBreadthFirstOverVisibleVertices)
{
    SurfaceMesh mesh = gytest::Octahedron(10, 100, 100, 100);
    LocalVertexRegion region;
    // Vertex 0 at +x: its four neighbours are 2, 3, 4, 5 (1 is opposite).
    const std::vector<std::int32_t> one = region.Collect(mesh, 0, 1);
    // The limit counts the start vertex too: 1 gives the start alone, 5 gives it and its four
    // neighbours.
    EXPECT_EQ(one, (std::vector<std::int32_t>{0}));
    std::vector<std::int32_t> five = region.Collect(mesh, 0, 5);
    ASSERT_EQ(five.size(), 5u);
    // Vertex 1 is two steps away, so breadth first order must fill the five places before reaching
    // it.
    EXPECT_EQ(std::count(five.begin(), five.end(), 1), 0);
    // A hidden vertex is neither collected nor walked through; the start
    // vertex always is.
    mesh.VertexColors[4] = -1000;
    mesh.VertexColors[0] = -1000;
    // Six are asked for but five come back: the hidden start 0, then 2, 3 and 5, then 1, which is
    // still reached through them.
    five = region.Collect(mesh, 0, 6);
    EXPECT_EQ(five.size(), 5u);
    EXPECT_EQ(std::count(five.begin(), five.end(), 4), 0);
    // The local search then cannot reach vertex 4 at the top.
    const VertexPositions positions = VertexPositions::Of(mesh);
    // Vertex 4 is the nearest to this query, so only its absence from the region can lead to
    // another answer.
    EXPECT_NE(FindNearestVertexLocal(mesh, positions, 100, 100, 111, 0, 6, region), 4);
    // The codes are untouched by the walk.
    EXPECT_EQ(mesh.VertexColors[4], -1000);
    EXPECT_EQ(mesh.VertexColors[1], 0);
}

TEST(NearestVertices, WindowSearchUsesTheLinkedMeshAndZxyOrder)
{
    SurfaceModel model;
    model.m_pMeshes[0] = gytest::Octahedron(10, 100, 100, 100);
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    std::string message;
    // (z, x, y): z = 111 lies next to vertex 4 at +z.
    EXPECT_EQ(FindNearestVertex(model, 111, 100, 100, false, message), 4);
    // Here x = 111 leads to vertex 0 at +x; read as (x, y, z), the point would lie off the +y side
    // instead.
    EXPECT_EQ(FindNearestVertex(model, 100, 111, 100, false, message), 0);
    EXPECT_TRUE(message.empty());
    // The linked search has no reference positions yet, so it refuses with a message and does not
    // fall back on the current mesh.
    EXPECT_EQ(FindNearestVertex(model, 111, 100, 100, true, message), -1);
    EXPECT_EQ(message, kNoLinkedMeshMessage);
    // The folded positions: mirrored in z.
    const SurfaceMesh& m = model.m_pMeshes[0];
    model.m_afRefX = m.VertexX;
    model.m_afRefY = m.VertexY;
    model.m_afRefZ = m.VertexZ;
    // Vertices 4 and 5 are the top and the bottom one, so exchanging their z mirrors the
    // octahedron and the same query must now give 5.
    std::swap(model.m_afRefZ[4], model.m_afRefZ[5]);
    model.UseInfoFromFile = 1;
    // The text of the refusal above would otherwise still be there for the check that no message
    // was given.
    message.clear();
    EXPECT_EQ(FindNearestVertex(model, 111, 100, 100, true, message), 5);
    EXPECT_TRUE(message.empty());
}

TEST(SphereMapping, EveryVertexMapsToItsTrueNearest)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy and scipy";
    SurfaceModel model;
    model.m_pMeshes[0] = gytest::GeneratorSphere(4, 70.0f);
    // The second sphere finer and turned, so no vertex coincides.
    SurfaceMesh second = gytest::GeneratorSphere(5, 70.0f);
    // A turn by 0.3 radians about the z axis through (128, 128).
    const float a = 0.3f, c = std::cos(a), s = std::sin(a);
    for (std::size_t v = 0; v < second.VertexX.size(); ++v) {
        const float x = second.VertexX[v] - 128, y = second.VertexY[v] - 128;
        second.VertexX[v] = c * x - s * y + 128;
        second.VertexY[v] = s * x + c * y + 128;
    }
    model.m_pMeshes[1] = second;
    model.m_nMeshes = 2;
    model.m_nCurrentMesh = 1;
    std::string message;
    ASSERT_TRUE(MapSphereToSphere(model, message)) << message;
    const SurfaceMesh& first = model.m_pMeshes[0];
    ASSERT_EQ(model.SphereMapping.size(), std::size_t(first.NrOfVertices));
    // The tree holds the second sphere and the queries are the first one's vertices, so ref[v] is
    // an index into the second sphere, as SphereMapping[v] is.
    const std::vector<std::int32_t> ref = NvtKdTree(NvtInterleaved(second), NvtInterleaved(first), 1);
    ASSERT_EQ(ref.size(), model.SphereMapping.size());
    for (std::size_t v = 0; v < ref.size(); ++v) {
        const int got = model.SphereMapping[v];
        ASSERT_GE(got, 0) << v;
        // Another index is accepted when its vertex is as near as the reference one, since near
        // ties can be decided differently by rounding.
        if (got != ref[v]) {
            const float x = first.VertexX[v], y = first.VertexY[v], z = first.VertexZ[v];
            EXPECT_NEAR(NvtDistance(second, got, x, y, z), NvtDistance(second, ref[v], x, y, z), 1e-4f) << v;
        }
    }
    // Set sph to hemi: the first sphere takes the second's positions.
    ASSERT_TRUE(SetSphereToHemisphere(model, message)) << message;
    for (std::size_t v = 0; v < ref.size(); ++v) {
        const auto m = std::size_t(model.SphereMapping[v]);
        // Exact equality holds because positions are taken over, not interpolated. The local copy
        // is compared, as the model's second mesh has no geometry after the call.
        EXPECT_EQ(model.m_pMeshes[0].VertexX[v], second.VertexX[m]);
        EXPECT_EQ(model.m_pMeshes[0].VertexZ[v], second.VertexZ[m]);
    }
    EXPECT_EQ(model.m_nCurrentMesh, 0);
    EXPECT_EQ(model.m_pMeshes[1].HasGeometry, 0);
}
