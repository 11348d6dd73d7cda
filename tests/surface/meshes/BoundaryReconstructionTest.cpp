// The boundary reconstruction: the cases worked by hand (one voxel, two
// voxels, faces towards the region, the outer layer, an empty volume, the
// limits), and phantoms prepared by the segmentation's preparation checked
// against VTK and numpy: closed 2-manifolds whose Euler characteristic and
// enclosed volume are those of the voxel region.

#include "MeshTestData.h"

#include "VtkMeshScript.h"
#include "common/PythonScript.h"
#include "surface/meshes/BoundaryReconstruction.h"
#include "surface/meshes/MeshBuilders.h"
#include "volume/segmentation/BorderFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace {

struct BrtBuild {
    SurfaceMesh mesh;
    BoundaryBuildStatus status = BoundaryBuildStatus::Ok;
    int over6 = -1;
};

BrtBuild BrtReconstruct(const gytest::ByteVolume& v, int maxTriangles = 400000)
{
    BrtBuild b;
    b.status = BuildBoundaryMesh(v.View(), maxTriangles, b.mesh, b.over6);
    return b;
}

std::vector<int> BrtRing(const SurfaceMesh& m, int v)
{
    const MeshVertexRing& r = m.Neighbors[std::size_t(v)];
    return std::vector<int>(r.neighbour, r.neighbour + r.count);
}

TEST(BoundaryReconstruction, OneVoxelGivesTheVerticesTrianglesAndRingsWorkedByHand)
{
    gytest::ByteVolume v(5, 6, 7, 20);
    v.At(2, 3, 4) = 235;
    const BrtBuild b = BrtReconstruct(v);
    ASSERT_EQ(b.status, BoundaryBuildStatus::Ok);
    const SurfaceMesh& m = b.mesh;
    ASSERT_EQ(m.NrOfVertices, 8);
    ASSERT_EQ(m.NrOfTriangles, 12);
    const float corners[8][3] = {{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {-.5f, -.5f, .5f}, {-.5f, .5f, .5f},
                                 {.5f, -.5f, -.5f},  {.5f, .5f, -.5f},  {.5f, -.5f, .5f},  {.5f, .5f, .5f}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m.VertexX[std::size_t(i)], 2 + corners[i][0]) << i;
        EXPECT_EQ(m.VertexY[std::size_t(i)], 3 + corners[i][1]) << i;
        EXPECT_EQ(m.VertexZ[std::size_t(i)], 4 + corners[i][2]) << i;
    }
    const std::vector<std::int32_t> triangles = {0, 1, 3, 3, 2, 0, 4, 7, 5, 7, 4, 6, 0, 6, 4, 6, 0, 2,
                                                 1, 5, 3, 5, 7, 3, 0, 5, 1, 5, 0, 4, 6, 3, 7, 3, 6, 2};
    EXPECT_EQ(m.Triangles, triangles);
    const std::vector<std::vector<int>> rings = {{1, 2, 4}, {3, 0, 5}, {0, 3, 6}, {2, 1, 7},
                                                 {6, 5, 0}, {4, 7, 1}, {7, 4, 2}, {5, 6, 3}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BrtRing(m, i), rings[std::size_t(i)]) << i;
    EXPECT_EQ(b.over6, 0);
    EXPECT_EQ(m.VertexColors, std::vector<std::int32_t>(8, 0));

    // The normals from the rings point into the voxel.
    SurfaceMesh withNormals = m;
    ComputeMeshNormals(withNormals);
    for (std::size_t i = 0; i < 8; ++i) {
        const float len = std::sqrt(3.0f);
        EXPECT_NEAR(withNormals.NormalX[i], -2 * corners[i][0] / len, 1e-6f);
        EXPECT_NEAR(withNormals.NormalY[i], -2 * corners[i][1] / len, 1e-6f);
        EXPECT_NEAR(withNormals.NormalZ[i], -2 * corners[i][2] / len, 1e-6f);
    }
}

TEST(BoundaryReconstruction, TwoFaceNeighboursShareFourCorners)
{
    gytest::ByteVolume v(6, 5, 5, 0);
    v.At(2, 2, 2) = 235;
    v.At(3, 2, 2) = 235;
    const BrtBuild b = BrtReconstruct(v);
    ASSERT_EQ(b.status, BoundaryBuildStatus::Ok);
    EXPECT_EQ(b.mesh.NrOfVertices, 12);
    EXPECT_EQ(b.mesh.NrOfTriangles, 20);
    int fours = 0, threes = 0;
    for (int i = 0; i < 12; ++i) {
        const int n = b.mesh.Neighbors[std::size_t(i)].count;
        fours += n == 4;
        threes += n == 3;
        // The shared corners lie on the plane x = 2.5.
        EXPECT_EQ(n == 4, b.mesh.VertexX[std::size_t(i)] == 2.5f) << i;
    }
    EXPECT_EQ(fours, 4);
    EXPECT_EQ(threes, 8);
}

TEST(BoundaryReconstruction, OnlyFacesTowardsTheOutsideOfBoundaryVoxelsInsideTheBorder)
{
    struct Case {
        const char* name;
        void (*fill)(gytest::ByteVolume&);
        int vertices, triangles;
    };
    const Case cases[] = {
        {"empty volume", [](gytest::ByteVolume&) {}, 0, 0},
        {"all neighbours inside", [](gytest::ByteVolume& v) {
             v.At(3, 3, 3) = 235;
             for (int d : {-1, 1}) {
                 v.At(3 + d, 3, 3) = 100;
                 v.At(3, 3 + d, 3) = 240;
                 v.At(3, 3, 3 + d) = 255;
             }
         }, 0, 0},
        {"one neighbour outside", [](gytest::ByteVolume& v) {
             v.At(3, 3, 3) = 235;
             for (int d : {-1, 1}) {
                 v.At(3 + d, 3, 3) = 150;
                 v.At(3, 3 + d, 3) = 150;
                 v.At(3, 3, 3 + d) = d < 0 ? 99 : 150;
             }
         }, 4, 2},
        {"outer layer", [](gytest::ByteVolume& v) {
             v.At(0, 3, 3) = v.At(6, 3, 3) = v.At(3, 0, 3) = v.At(3, 6, 3) = v.At(3, 3, 0) = v.At(3, 3, 6) = 235;
         }, 0, 0},
        {"inside the border", [](gytest::ByteVolume& v) { v.At(5, 5, 5) = 235; }, 8, 12},
        {"other labels", [](gytest::ByteVolume& v) { v.At(3, 3, 3) = 240; v.At(4, 4, 4) = 99; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gytest::ByteVolume v(7, 7, 7, 10);
        c.fill(v);
        const BrtBuild b = BrtReconstruct(v);
        ASSERT_EQ(b.status, BoundaryBuildStatus::Ok);
        EXPECT_EQ(b.mesh.NrOfVertices, c.vertices);
        EXPECT_EQ(b.mesh.NrOfTriangles, c.triangles);
        EXPECT_TRUE(b.mesh.ArraysMatchCounts());
        EXPECT_EQ(b.over6, 0);
    }
}

TEST(BoundaryReconstruction, LimitsEndTheBuildWithTheirMessage)
{
    gytest::ByteVolume corner = gytest::CornerOnlyVolume();
    BrtBuild b = BrtReconstruct(corner);
    EXPECT_EQ(b.status, BoundaryBuildStatus::TooManyNeighbors);
    EXPECT_STREQ(BoundaryBuildMessage(b.status), "Too many vertex neighbors!");
    EXPECT_EQ(b.mesh.NrOfVertices, 0);
    EXPECT_TRUE(b.mesh.VertexX.empty() && b.mesh.Triangles.empty());

    // Isolated voxels of 8 vertices and 12 triangles each: with a capacity of
    // 60 triangles (30 vertices) the fourth finds 24 vertices, more than 30 - 8.
    gytest::ByteVolume row(12, 4, 4, 0);
    for (int i = 1; i <= 9; i += 2)
        row.At(i, 2, 2) = 235;
    b = BrtReconstruct(row, 60);
    EXPECT_EQ(b.status, BoundaryBuildStatus::TooManyVertices);
    EXPECT_STREQ(BoundaryBuildMessage(b.status), "Too many vertices!");
    // Before the fifth voxel 32 vertices exist: a capacity of 81 triangles (40
    // vertices) is too small, one of 82 (41 vertices) holds all five.
    EXPECT_EQ(BrtReconstruct(row, 81).status, BoundaryBuildStatus::TooManyVertices);
    b = BrtReconstruct(row, 82);
    EXPECT_EQ(b.status, BoundaryBuildStatus::Ok);
    EXPECT_EQ(b.mesh.NrOfVertices, 40);

    // A lattice of bars has more triangles than twice its vertices: the
    // triangle limit comes first for a capacity that leaves vertex room.
    gytest::ByteVolume lattice(13, 13, 13, 0);
    for (int k = 1; k <= 11; ++k)
        for (int j = 1; j <= 11; ++j)
            for (int i = 1; i <= 11; ++i)
                if ((i % 2) + (j % 2) + (k % 2) >= 2)
                    lattice.At(i, j, k) = 235;
    const BrtBuild full = BrtReconstruct(lattice, 10000000);
    ASSERT_EQ(full.status, BoundaryBuildStatus::Ok);
    ASSERT_GT(full.mesh.NrOfTriangles, 2 * full.mesh.NrOfVertices + 24);
    EXPECT_EQ(BrtReconstruct(lattice, full.mesh.NrOfTriangles).status, BoundaryBuildStatus::TooManyTriangles);
}

// Why: a reconstruction over its limit said only "Too many vertices!", so
// neither how large the surface is nor what limit would hold it could be
// known: a script user could only guess. The message now names the size of
// the boundary, the room the capacity gives and the smallest capacity that
// holds it; that capacity builds the mesh, one less does not.
TEST(BoundaryReconstruction, ALimitMessageNamesTheSizeAndTheCapacityThatHoldsIt)
{
    gytest::ByteVolume row(12, 4, 4, 0);  // isolated voxels: the vertex limit
    for (int i = 1; i <= 9; i += 2)
        row.At(i, 2, 2) = 235;
    gytest::ByteVolume lattice(13, 13, 13, 0);  // bars: the triangle limit
    for (int k = 1; k <= 11; ++k)
        for (int j = 1; j <= 11; ++j)
            for (int i = 1; i <= 11; ++i)
                if ((i % 2) + (j % 2) + (k % 2) >= 2)
                    lattice.At(i, j, k) = 235;
    gytest::ByteVolume block(24, 24, 24, 0);  // one solid region
    for (int k = 3; k < 21; ++k)
        for (int j = 3; j < 21; ++j)
            for (int i = 3; i < 21; ++i)
                block.At(i, j, k) = 235;
    struct Case {
        const char* name;
        const gytest::ByteVolume& volume;
        BoundaryBuildStatus below;  // the limit one less capacity meets
    };
    const Case cases[] = {
        {"isolated voxels", row, BoundaryBuildStatus::TooManyVertices},
        {"a lattice of bars", lattice, BoundaryBuildStatus::TooManyTriangles},
        {"a solid block", block, BoundaryBuildStatus::TooManyVertices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundaryCounts counts = CountBoundary(c.volume.View());
        const auto capacity = static_cast<int>(counts.capacity);
        const BrtBuild held = BrtReconstruct(c.volume, capacity);
        ASSERT_EQ(held.status, BoundaryBuildStatus::Ok);
        EXPECT_EQ(held.mesh.NrOfVertices, counts.corners);
        EXPECT_EQ(held.mesh.NrOfTriangles, 2 * counts.squares);
        const BrtBuild over = BrtReconstruct(c.volume, capacity - 1);
        EXPECT_EQ(over.status, c.below);
        const std::string message = BoundaryLimitMessage(over.status, counts, capacity - 1);
        EXPECT_EQ(message.rfind(BoundaryBuildMessage(c.below), 0), 0u) << message;
        for (const std::string& part :
             {"has " + std::to_string(held.mesh.NrOfVertices) + " vertices and " +
                  std::to_string(held.mesh.NrOfTriangles) + " triangles",
              "room for " + std::to_string((capacity - 1) / 2) + " vertices and " + std::to_string(capacity - 1) +
                  " triangles",
              "MaxNrOfTriangles: of at least " + std::to_string(capacity) + " in the Create Mesh dialog"})
            EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    }
    // The other failure has no limit to name.
    EXPECT_EQ(BoundaryLimitMessage(BoundaryBuildStatus::TooManyNeighbors, {}, 400000), "Too many vertex neighbors!");
}

// ---- phantoms prepared for reconstruction --------------------------------------------------

// Every directed edge once and its reverse once: closed and consistently oriented.
void BrtExpectClosedAndOriented(const SurfaceMesh& m)
{
    std::map<std::pair<int, int>, int> directed;
    for (std::size_t t = 0; t < m.Triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            ++directed[{m.Triangles[t + std::size_t(k)], m.Triangles[t + std::size_t((k + 1) % 3)]}];
    int bad = 0;
    for (const auto& [edge, count] : directed)
        if (count != 1 || directed.count({edge.second, edge.first}) == 0)
            ++bad;
    EXPECT_EQ(bad, 0);
}

// Writes a mesh's positions (float32 x, y, z per vertex) and triangles (int32)
// for a checking script: <prefix>_points<i>.f32 and <prefix>_triangles<i>.i32.
std::pair<std::filesystem::path, std::filesystem::path> BrtWriteMesh(const SurfaceMesh& m, const std::string& prefix,
                                                                     std::size_t i)
{
    const auto points = gytest::TempPath(prefix + "_points" + std::to_string(i) + ".f32");
    const auto triangles = gytest::TempPath(prefix + "_triangles" + std::to_string(i) + ".i32");
    std::ofstream p(points, std::ios::binary);
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const float xyz[3] = {m.VertexX[std::size_t(v)], m.VertexY[std::size_t(v)], m.VertexZ[std::size_t(v)]};
        p.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
    }
    std::ofstream t(triangles, std::ios::binary);
    t.write(reinterpret_cast<const char*>(m.Triangles.data()), std::streamsize(4 * m.Triangles.size()));
    return {points, triangles};
}

// One phantom's mesh as the checking script reads it, with what it must show.
struct BrtChecked {
    const SurfaceMesh* mesh;
    int euler;  // V - E + F; any when -1000
    std::int64_t voxels;
};

// Runs VTK's feature edges and numpy's divergence theorem on every mesh, in
// one run of the interpreter: no boundary or non-manifold edge, V - E + F as
// expected, enclosed volume (inward triangles) = voxels.
bool BrtCheckWithVtk(const std::vector<BrtChecked>& meshes)
{
    std::vector<std::string> args;
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const SurfaceMesh& m = *meshes[i].mesh;
        const auto [points, triangles] = BrtWriteMesh(m, "brt", i);
        files.push_back(points);
        files.push_back(triangles);
        args.insert(args.end(), {points.string(), triangles.string(), std::to_string(meshes[i].euler),
                                 std::to_string(meshes[i].voxels)});
    }
    const std::string script = gytest::VtkMeshScript(R"PY(
all_ok = True
for k in range(1, len(sys.argv), 4):
    p = np.fromfile(sys.argv[k], dtype='<f4').reshape(-1, 3).astype(np.float64)
    t = np.fromfile(sys.argv[k + 1], dtype='<i4').reshape(-1, 3).astype(np.int64)
    euler, voxels = int(sys.argv[k + 2]), int(sys.argv[k + 3])
    bad = vtk_bad_edges(vtk_poly(p, t))
    edges = np.unique(np.sort(np.vstack([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]]), axis=1), axis=0)
    chi = len(p) - len(edges) + len(t)
    a, b, c = p[t[:, 0]], p[t[:, 1]], p[t[:, 2]]
    volume = -np.einsum('ij,ij->i', a, np.cross(b, c)).sum() / 6.0
    print('bad edges', bad, 'euler', chi, 'volume', volume, 'voxels', voxels)
    all_ok = all_ok and bad == 0 and (euler == -1000 or chi == euler) and abs(volume - voxels) < 1e-6 * max(voxels, 1)
sys.exit(0 if all_ok else 1)
)PY");
    const bool ok = gytest::RunPython(script, args);
    for (const auto& f : files)
        std::filesystem::remove(f);
    return ok;
}

// Region voxels: value 100 or more.
std::int64_t BrtRegionVoxels(const gytest::ByteVolume& v)
{
    std::int64_t n = 0;
    for (std::uint8_t value : v.data)
        n += value >= 100;
    return n;
}

void BrtPrepare(gytest::ByteVolume& v)
{
    gy::PrepareSegmentationBoundary({v.data.data(), v.dimX, v.dimY, v.dimZ}, 100, 240, 3000000);
}

TEST(BoundaryReconstruction, PreparedPhantomsGiveClosedManifoldsOfTheirVolume)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    struct Phantom {
        const char* name;
        double outer[3];
        double inner[3];  // 0: solid
        double noise;
        int euler;
    };
    const Phantom phantoms[] = {
        {"solid ellipsoid", {21, 15, 18}, {0, 0, 0}, 0.0, 2},
        {"ellipsoid shell", {24, 20, 22}, {15, 11, 13}, 0.0, 4},
        {"noisy blob", {22, 18, 20}, {0, 0, 0}, 0.18, -1000},
    };
    std::vector<BrtBuild> builds;
    std::vector<BrtChecked> checks;
    builds.reserve(std::size(phantoms));
    for (const Phantom& ph : phantoms) {
        SCOPED_TRACE(ph.name);
        gytest::ByteVolume v(64, 60, 62, 30);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> jitter(-ph.noise, ph.noise);
        for (int k = 0; k < v.dimZ; ++k)
            for (int j = 0; j < v.dimY; ++j)
                for (int i = 0; i < v.dimX; ++i) {
                    auto r = [&](const double* axes) {
                        const double x = (i - 31.5) / axes[0], y = (j - 29.5) / axes[1], z = (k - 30.5) / axes[2];
                        return x * x + y * y + z * z;
                    };
                    const double e = jitter(rng);
                    if (r(ph.outer) <= 1.0 + e && (ph.inner[0] == 0 || r(ph.inner) > 1.0))
                        v.At(i, j, k) = 160;
                }
        BrtPrepare(v);
        const BrtBuild& b = builds.emplace_back(BrtReconstruct(v, 1000000));
        ASSERT_EQ(b.status, BoundaryBuildStatus::Ok);
        ASSERT_GT(b.mesh.NrOfTriangles, 1000);
        BrtExpectClosedAndOriented(b.mesh);
        checks.push_back({&b.mesh, ph.euler, BrtRegionVoxels(v)});
    }
    EXPECT_TRUE(BrtCheckWithVtk(checks));
}


// The number of fans of triangles around each vertex: triangles sharing an
// edge at the vertex belong to one fan.
std::vector<int> BrtFansPerVertex(const SurfaceMesh& m)
{
    std::vector<std::vector<int>> around(std::size_t(m.NrOfVertices));
    const int nt = m.NrOfTriangles;
    for (int t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k)
            around[std::size_t(m.Triangles[std::size_t(3 * t + k)])].push_back(t);
    std::vector<int> fans(std::size_t(m.NrOfVertices), 0);
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const std::vector<int>& ts = around[std::size_t(v)];
        std::vector<int> root(ts.size());
        for (std::size_t a = 0; a < ts.size(); ++a)
            root[a] = int(a);
        const auto find = [&](int a) {
            while (root[std::size_t(a)] != a)
                a = root[std::size_t(a)] = root[std::size_t(root[std::size_t(a)])];
            return a;
        };
        std::map<int, int> firstWith;  // the other corner of an edge at v -> a triangle with it
        for (std::size_t a = 0; a < ts.size(); ++a)
            for (int k = 0; k < 3; ++k) {
                const int other = m.Triangles[std::size_t(3 * ts[a] + k)];
                if (other == v)
                    continue;
                const auto [it, fresh] = firstWith.emplace(other, int(a));
                if (!fresh)
                    root[std::size_t(find(int(a)))] = find(it->second);
            }
        for (std::size_t a = 0; a < ts.size(); ++a)
            fans[std::size_t(v)] += find(int(a)) == int(a);
    }
    return fans;
}

// Checks the meshes of prepared masks against the masks with numpy, VTK and
// scikit-image, in one run of the interpreter: no boundary or non-manifold
// edge, V - E + F twice the Euler characteristic of the region (the union of
// its closed voxel cubes) and that of scikit-image's marching cubes of the
// mask, the enclosed volume the voxel count.
bool BrtCheckRegionsWithSkimage(const std::vector<std::pair<const SurfaceMesh*, const gytest::ByteVolume*>>& cases)
{
    std::vector<std::string> args;
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SurfaceMesh& m = *cases[i].first;
        const gytest::ByteVolume& v = *cases[i].second;
        const auto [points, triangles] = BrtWriteMesh(m, "brf", i);
        const auto mask = gytest::TempPath("brf_mask" + std::to_string(i) + ".u8");
        std::ofstream b(mask, std::ios::binary);
        b.write(reinterpret_cast<const char*>(v.data.data()), std::streamsize(v.data.size()));
        files.insert(files.end(), {points, triangles, mask});
        args.insert(args.end(), {points.string(), triangles.string(), mask.string(), std::to_string(v.dimX),
                                 std::to_string(v.dimY), std::to_string(v.dimZ)});
    }
    const std::string script = gytest::VtkMeshScript(R"PY(
from skimage.measure import marching_cubes

def euler_of_mesh(p, t):
    edges = np.unique(np.sort(np.vstack([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]]), axis=1), axis=0)
    return len(p) - len(edges) + len(t)

def euler_of_cubes(fg):
    # The union of the closed unit cubes of the foreground voxels: its corners,
    # edges and faces are those of at least one foreground cube.
    f = np.pad(fg, 1)
    def any_of(shifts):
        out = np.zeros(tuple(n + 1 for n in fg.shape), bool)
        for s in shifts:
            out |= f[s[0]:s[0] + fg.shape[0] + 1, s[1]:s[1] + fg.shape[1] + 1, s[2]:s[2] + fg.shape[2] + 1]
        return out
    corners = any_of([(a, b, c) for a in (0, 1) for b in (0, 1) for c in (0, 1)]).sum()
    edges = sum(any_of([s for s in [(a, b, c) for a in (0, 1) for b in (0, 1) for c in (0, 1)] if s[axis] == 1]).sum()
                for axis in range(3))
    faces = sum(any_of([tuple(1 if d != axis else e for d in range(3)) for e in (0, 1)]).sum() for axis in range(3))
    return int(corners) - int(edges) + int(faces) - int(fg.sum())

all_ok = True
for k in range(1, len(sys.argv), 6):
    p = np.fromfile(sys.argv[k], dtype='<f4').reshape(-1, 3).astype(np.float64)
    t = np.fromfile(sys.argv[k + 1], dtype='<i4').reshape(-1, 3).astype(np.int64)
    nx, ny, nz = (int(a) for a in sys.argv[k + 3:k + 6])
    fg = np.fromfile(sys.argv[k + 2], dtype=np.uint8).reshape(nz, ny, nx) >= 100
    bad = vtk_bad_edges(vtk_poly(p, t))
    chi = euler_of_mesh(p, t)
    region = euler_of_cubes(fg)
    mv, mf, _, _ = marching_cubes(np.pad(fg, 1).astype(np.float32), 0.5)
    chi_mc = euler_of_mesh(mv, mf)
    a, b, c = p[t[:, 0]], p[t[:, 1]], p[t[:, 2]]
    volume = -np.einsum('ij,ij->i', a, np.cross(b, c)).sum() / 6.0
    ok = bad == 0 and chi == 2 * region and chi == chi_mc and abs(volume - fg.sum()) < 1e-6 * max(fg.sum(), 1)
    print('case', (k - 1) // 6, 'bad edges', bad, 'euler', chi, 'region', region, 'marching cubes', chi_mc,
          'volume', volume, 'voxels', fg.sum(), 'ok' if ok else 'FAILED')
    all_ok = all_ok and ok
sys.exit(0 if all_ok else 1)
)PY");
    const bool ok = gytest::RunPython(script, args);
    for (const auto& f : files)
        std::filesystem::remove(f);
    return ok;
}

TEST(BoundaryReconstruction, PreparedRegionsWithEdgeAndCornerContactsGiveOneFanPerVertex)
{
    // Why: a region whose parts, or whose background's parts, touch only
    // along an edge or at a point gave a mesh with vertices where two sheets
    // meet, which smoothing, inflation and sphere mapping cannot handle. After
    // the preparation every vertex has one fan and the mesh's Euler
    // characteristic is twice the prepared region's (marching cubes of the
    // same mask agrees).
    struct Phantom {
        const char* name;
        std::function<void(gytest::ByteVolume&)> make;
        int euler;  // V - E + F of the mesh; any when -1000
    };
    const auto block = [](gytest::ByteVolume& v, int x0, int x1, int y0, int y1, int z0, int z1, std::uint8_t value) {
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    v.At(x, y, z) = value;
    };
    const Phantom phantoms[] = {
        {"blocks touching along an edge",
         [&](gytest::ByteVolume& v) {
             block(v, 3, 6, 3, 6, 3, 8, 200);
             block(v, 7, 10, 7, 10, 3, 8, 200);
         },
         -1000},
        {"blocks touching at a corner",
         [&](gytest::ByteVolume& v) {
             block(v, 3, 6, 3, 6, 3, 6, 200);
             block(v, 7, 10, 7, 10, 7, 10, 200);
         },
         -1000},
        {"cavities touching at a corner",  // a point of the background: closed by one voxel
         [&](gytest::ByteVolume& v) {
             block(v, 2, 13, 2, 13, 2, 13, 200);
             block(v, 4, 7, 4, 7, 4, 7, 20);
             block(v, 8, 11, 8, 11, 8, 11, 20);
         },
         6},
        {"cavities touching along an edge",
         [&](gytest::ByteVolume& v) {
             block(v, 2, 13, 2, 13, 2, 13, 200);
             block(v, 4, 7, 4, 7, 4, 11, 20);
             block(v, 8, 11, 8, 11, 4, 11, 20);
         },
         -1000},
        {"tunnels crossing at a point",
         [&](gytest::ByteVolume& v) {
             block(v, 2, 13, 2, 13, 2, 13, 200);
             block(v, 2, 7, 6, 7, 6, 7, 20);   // from the -x face to the middle
             block(v, 8, 13, 8, 9, 8, 9, 20);  // from the middle to the +x face
         },
         -1000},
        {"diagonal chain", [&](gytest::ByteVolume& v) {
             for (int s = 0; s < 8; ++s)
                 v.At(3 + s, 3 + s, 3 + s) = 200;
         },
         -1000},
        {"random voxels in a ball",  // every kind of contact, many times
         [&](gytest::ByteVolume& v) {
             std::mt19937 rng(11);
             std::bernoulli_distribution on(0.55);
             for (int z = 2; z < v.dimZ - 2; ++z)
                 for (int y = 2; y < v.dimY - 2; ++y)
                     for (int x = 2; x < v.dimX - 2; ++x) {
                         const double r = std::hypot(x - 8.0, y - 8.0, z - 8.0);
                         if (r < 6.5 && on(rng))
                             v.At(x, y, z) = 200;
                     }
         },
         -1000},
    };
    std::vector<gytest::ByteVolume> volumes;
    std::vector<BrtBuild> builds;
    volumes.reserve(std::size(phantoms));
    builds.reserve(std::size(phantoms));
    for (const Phantom& ph : phantoms) {
        SCOPED_TRACE(ph.name);
        gytest::ByteVolume& v = volumes.emplace_back(17, 17, 17, 20);
        ph.make(v);
        BrtPrepare(v);
        const BrtBuild& b = builds.emplace_back(BrtReconstruct(v, 1000000));
        ASSERT_EQ(b.status, BoundaryBuildStatus::Ok);
        ASSERT_GT(b.mesh.NrOfTriangles, 0);
        const std::vector<int> fans = BrtFansPerVertex(b.mesh);
        EXPECT_EQ(std::count_if(fans.begin(), fans.end(), [](int n) { return n != 1; }), 0)
            << "vertices without exactly one fan";
        BrtExpectClosedAndOriented(b.mesh);
        if (ph.euler != -1000) {
            const std::int64_t edges = 3 * std::int64_t(b.mesh.NrOfTriangles) / 2;
            EXPECT_EQ(b.mesh.NrOfVertices - edges + b.mesh.NrOfTriangles, ph.euler);
        }
    }
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    std::vector<std::pair<const SurfaceMesh*, const gytest::ByteVolume*>> cases;
    for (std::size_t i = 0; i < builds.size(); ++i)
        cases.emplace_back(&builds[i].mesh, &volumes[i]);
    EXPECT_TRUE(BrtCheckRegionsWithSkimage(cases));
}

}  // namespace
