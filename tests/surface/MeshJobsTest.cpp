// The job bodies over vertex ranges: a mesh-morph step reads only the positions
// from before the step, so one job, two jobs and any order of the halves give
// the same mesh; the vertex normals likewise.
#include "surface/MeshJobs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// An icosphere with cyclic neighbour rings, centred at c with radius r.
struct TestMesh {
    // Per-vertex arrays, all indexed by vertex, except refLengths, which holds twelve slots for
    // each vertex, however many neighbours its ring has.
    std::vector<float> x, y, z, nx, ny, nz, mapValues, refLengths;
    std::vector<int> codes;
    std::vector<MeshVertexRing> rings;

    int Count() const { return int(x.size()); }

    // The view holds raw pointers into this mesh's vectors, so what a job writes through it lands
    // in the mesh. It goes stale once a vector is resized or the mesh is destroyed, and a copied
    // mesh needs a view of its own.
    MorphMeshView View()
    {
        MorphMeshView v;
        v.nVertices = Count();
        v.x = x.data();
        v.y = y.data();
        v.z = z.data();
        v.nx = nx.data();
        v.ny = ny.data();
        v.nz = nz.data();
        v.codes = codes.data();
        v.rings = rings.data();
        v.mapValues = mapValues.data();
        v.refEdgeLengths = refLengths.data();
        return v;
    }
};

// Starts from the 12 corners and 20 faces of an icosahedron and splits each face into four per
// subdivision, giving 42, 162 and 642 vertices for levels 1, 2 and 3. The points go onto the
// sphere, the rings are chained from the faces, and a jitter then moves the vertices off it again,
// so callers that need an exact sphere must project them back.
TestMesh MakeIcosphere(int subdivisions, float cx, float cy, float cz, float r)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<std::array<float, 3>> p = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> middle;
        // Gives the index of an edge's midpoint, creating it on first use. The two faces at an
        // edge name its ends in opposite order, so the key is sorted; otherwise each would add its
        // own vertex and the mesh would come apart along the edge.
        auto mid = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            if (auto it = middle.find(key); it != middle.end())
                return it->second;
            p.push_back({(p[a][0] + p[b][0]) / 2, (p[a][1] + p[b][1]) / 2, (p[a][2] + p[b][2]) / 2});
            return middle[key] = int(p.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& f : faces) {
            const int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
            // The four children keep the turning direction of their parent face. The ring building
            // below relies on this, as it follows directed edges.
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        faces = next;
    }
    TestMesh m;
    const int n = int(p.size());
    // Midpoints were taken on the flat faces, so this one projection brings old and new points
    // alike to radius r around the centre.
    for (const auto& q : p) {
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        m.x.push_back(cx + r * q[0] / len);
        m.y.push_back(cy + r * q[1] / len);
        m.z.push_back(cz + r * q[2] / len);
    }
    // Rings: chain the edges (a -> b) of the faces (v, a, b) around each vertex.
    std::vector<std::map<int, int>> next(n);
    // A face (v, a, b) records that b follows a around v, for each of its three corners in turn.
    // On a closed, consistently oriented mesh each neighbour has exactly one successor.
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k)
            next[f[k]][f[(k + 1) % 3]] = f[(k + 2) % 3];
    m.rings.resize(n);
    // Walks the successors once around, starting from the lowest neighbour index. The 12 original
    // corners get five neighbours, every later vertex six.
    for (int v = 0; v < n; ++v) {
        int a = next[v].begin()->first;
        for (std::size_t k = 0; k < next[v].size(); ++k) {
            m.rings[v].neighbour[m.rings[v].count++] = a;
            a = next[v][a];
        }
    }
    // The normals stay zero here, so RunVertexNormals has to run before a step that uses them.
    m.nx.assign(n, 0.0f);
    m.ny.assign(n, 0.0f);
    m.nz.assign(n, 0.0f);
    m.codes.assign(n, 0);
    // The fixed seed makes every call with the same arguments build the same mesh. Each vertex
    // takes 16 draws in a set order (three offsets, one map value, twelve lengths), so an added
    // draw changes all that follow.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int v = 0; v < n; ++v) {
        // Jitter so that every force has something to do.
        m.x[v] += 0.8f * dist(rng);
        m.y[v] += 0.8f * dist(rng);
        m.z[v] += 0.8f * dist(rng);
        m.codes[v] = v % 7 == 0 ? 1 : 0;
        m.mapValues.push_back(dist(rng));
        for (int k = 0; k < 12; ++k)
            m.refLengths.push_back(3.0f + dist(rng));
    }
    return m;
}

// A bright ball of radius 20 around (32, 32, 32) in a 64-cube.
std::vector<std::uint8_t> BallVolume()
{
    std::vector<std::uint8_t> v(64 * 64 * 64);
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // The limit is strict: voxel (51, 32, 32) at distance 19 is bright with 150, while
                // (52, 32, 32) at distance 20 is background with 20 + 52 % 7 = 23. The background
                // varies from 20 to 26 along x, so it is not flat.
                const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32) + (z - 32) * (z - 32)));
                v[z * 4096 + y * 64 + x] = std::uint8_t(d < 20.0f ? 150 : 20 + x % 7);
            }
    return v;
}

std::vector<float> SphereMap()
{
    // 180 rows of 360 values, stored row by row and lying between -1 and 1.
    std::vector<float> map(180 * 360);
    for (int i = 0; i < 180; ++i)
        for (int j = 0; j < 360; ++j)
            map[i * 360 + j] = std::sin(i * 0.05f) * std::cos(j * 0.03f);
    return map;
}

// Runs a few morphing iterations as the surface window does: copy of the
// positions, the step, then the normals.
MeshMorphSums Morph(TestMesh& mesh, const MeshMorphSettings& s, int nWorkerThreads, const MorphBox& box,
                    int iterations, const std::vector<std::uint8_t>& volume)
{
    // One view serves all iterations because the steps overwrite the arrays in place and never
    // resize them.
    MorphMeshView view = mesh.View();
    RunVertexNormals(nWorkerThreads, view);
    const MorphVolumeView vol{volume.data(), 64, 64, 64};
    MeshMorphSums total;
    for (int i = 0; i < iterations; ++i) {
        // A fresh copy for each iteration: the step writes new positions into the mesh while it
        // reads the old ones from here, which makes the result independent of how the vertices are
        // split among jobs.
        const std::vector<float> ox = mesh.x, oy = mesh.y, oz = mesh.z;
        const MorphOldPositions old{ox.data(), oy.data(), oz.data()};
        const MeshMorphSums sums = RunMeshMorphStep(nWorkerThreads, s, view, old, vol, box, i);
        total.Add(sums);
        // The next step needs normals of the moved surface. This pass can also change codes, as it
        // marks vertices without a visible triangle, so the codes belong to the compared result.
        RunVertexNormals(nWorkerThreads, view);
    }
    return total;
}

// Compares bytes, not values, so even 0.0 and -0.0 count as different. The size test comes first
// to keep memcmp inside both arrays.
bool BitEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct MorphCase {
    const char* name;
    MeshMorphSettings settings;
    MorphBox box;
};

// One case for each kind of step. The alignment case keeps a bare pointer into sphereMap, so the
// caller must keep that vector alive and unresized while the cases are in use.
std::vector<MorphCase> MorphCases(const std::vector<float>& sphereMap)
{
    std::vector<MorphCase> cases;
    MeshMorphSettings s;
    s.nrOfIterations = 40; // the distortion weight ramps up over 2 iterations
    s.lengthTau = 0.2f;
    s.safeLengthChange = true;
    cases.push_back({"surface finding with distortion", s, {}});

    MeshMorphSettings nearest = s;
    nearest.trilinearInterpolation = false;
    nearest.excludeConcave = true;
    // The mesh spans about 7 to 57 on each axis, so the limits 10 and 40 cut through it, while
    // those of 2000 lie far outside.
    cases.push_back({"nearest-voxel surface finding", nearest, MorphBox{10, -2000, -2000, 40, 2000, 2000}});

    MeshMorphSettings smooth;
    smooth.smoothingMode = true;
    smooth.smoothTau = 0.3f;
    smooth.borderControl = 0.5f;
    smooth.meanEdgeLength = 3.0f;
    cases.push_back({"smoothing", smooth, {}});

    MeshMorphSettings reference;
    reference.inflationMode = true;
    reference.lengthTau = 0.3f;
    // With the average length off, the step has the mesh's own refLengths to compare with, random
    // values between 2 and 4.
    reference.useAvgLength = false;
    cases.push_back({"distortion against reference lengths", reference, {}});

    MeshMorphSettings sphere;
    sphere.morphTowardsSphere = true;
    sphere.toSphereForce = 0.5f;
    sphere.sphereRadius = 30.0f;
    sphere.sphereCenter[0] = sphere.sphereCenter[1] = sphere.sphereCenter[2] = 32.0f;
    sphere.keepVerticesOnSphere = true;
    cases.push_back({"to sphere", sphere, {}});

    // Copied from the sphere case, so the centre, the radius and keepVerticesOnSphere carry over;
    // only the pull towards the sphere is switched off.
    MeshMorphSettings align = sphere;
    align.morphTowardsSphere = false;
    align.align = true;
    align.alignForce = 0.4f;
    align.sphereMapRadius = 25.0f;
    align.sphereMap = sphereMap.data();
    align.lengthTau = 0.1f;
    cases.push_back({"sphere-map alignment", align, {}});

    MeshMorphSettings unfold;
    unfold.unfoldingMode = true;
    unfold.unfoldingCenter[1] = 30.0f;
    unfold.unfoldingCenter[2] = 33.0f;
    unfold.colorIndexVectorsEnabled = true;
    unfold.lengthTau = 0.1f;
    cases.push_back({"unfolding", unfold, {}});
    return cases;
}

} // namespace

TEST(WorkerJobsMeshTest, OneJobAndTwoJobsGiveTheSameMeshForEveryKindOfStep)
{
    const std::vector<std::uint8_t> volume = BallVolume();
    const std::vector<float> sphereMap = SphereMap();
    for (const MorphCase& c : MorphCases(sphereMap)) {
        TestMesh one = MakeIcosphere(3, 32.0f, 32.0f, 32.0f, 25.0f);
        // Hidden vertices and patch codes (some beyond the ten direction vectors).
        for (int v = 0; v < one.Count(); v += 23)
            one.codes[v] = -1;
        // Runs after the hiding loop and wins where both meet: vertex 253 (23 * 11 and 5 + 31 * 8)
        // is hidden first and then gets 10000 + 2 * (253 % 14) = 10002.
        for (int v = 5; v < one.Count(); v += 31)
            one.codes[v] = 10000 + 2 * (v % 14);
        // Copied only after the codes are set, so both runs start from identical meshes with
        // separate arrays.
        TestMesh two = one;
        const std::vector<float> startX = one.x;
        const MeshMorphSums s1 = Morph(one, c.settings, 1, c.box, 6, volume);
        const MeshMorphSums s2 = Morph(two, c.settings, 2, c.box, 6, volume);
        EXPECT_TRUE(BitEqual(one.x, two.x) && BitEqual(one.y, two.y) && BitEqual(one.z, two.z)) << c.name;
        EXPECT_TRUE(BitEqual(one.nx, two.nx) && BitEqual(one.ny, two.ny) && BitEqual(one.nz, two.nz)) << c.name;
        EXPECT_EQ(one.codes, two.codes) << c.name;
        // The largest step and the edge count do not depend on how the work is split, so they must
        // match exactly. The two sums below add floating-point terms in a different grouping for
        // two jobs and may differ by rounding, hence their relative tolerances.
        EXPECT_EQ(s1.largestStep, s2.largestStep) << c.name;
        EXPECT_EQ(s1.edgeCount, s2.edgeCount) << c.name;
        EXPECT_NEAR(s1.distortionSum, s2.distortionSum, 1e-9 * (1.0 + s1.distortionSum)) << c.name;
        EXPECT_NEAR(s1.alignErrorSum, s2.alignErrorSum, 1e-3f * (1.0f + s1.alignErrorSum)) << c.name;
        // The step did move the mesh.
        EXPECT_GT(s1.largestStep, 0.0f) << c.name;
        // Without these two checks a step that did nothing would pass every comparison above.
        EXPECT_FALSE(BitEqual(one.x, startX)) << c.name;
    }
}

TEST(WorkerJobsMeshTest, TheOrderOfTheHalvesDoesNotMatter)
{
    // Running the second half before the first gives the same mesh: no vertex
    // reads a position moved in the same step.
    const std::vector<std::uint8_t> volume = BallVolume();
    const MorphVolumeView vol{volume.data(), 64, 64, 64};
    MeshMorphSettings s;
    s.lengthTau = 0.2f;
    s.smoothTau = 0.4f;
    TestMesh a = MakeIcosphere(2, 32.0f, 32.0f, 32.0f, 22.0f);
    TestMesh b = a;
    const int n = a.Count();
    for (TestMesh* m : {&a, &b}) {
        MorphMeshView view = m->View();
        RunVertexNormals(1, view);
    }
    // One snapshot serves both meshes: b is a copy of a, and computing normals moves no vertex.
    const std::vector<float> ox = a.x, oy = a.y, oz = a.z;
    const MorphOldPositions old{ox.data(), oy.data(), oz.data()};
    MorphMeshView va = a.View(), vb = b.View();
    MeshMorphSums sa, sb;
    // The ranges are half open: with 162 vertices the halves are 0 to 80 and 81 to 161, so each
    // vertex is stepped exactly once in either order.
    MeshMorphStep(s, va, old, vol, MorphBox{}, 3, 0, n / 2, sa);
    MeshMorphStep(s, va, old, vol, MorphBox{}, 3, n / 2, n, sa);
    MeshMorphStep(s, vb, old, vol, MorphBox{}, 3, n / 2, n, sb);
    MeshMorphStep(s, vb, old, vol, MorphBox{}, 3, 0, n / 2, sb);
    EXPECT_TRUE(BitEqual(a.x, b.x) && BitEqual(a.y, b.y) && BitEqual(a.z, b.z));
}

TEST(WorkerJobsMeshTest, NormalsOfASpherePointAlongTheRadius)
{
    TestMesh m = MakeIcosphere(2, 10.0f, -4.0f, 7.0f, 30.0f);
    // Removes the jitter of MakeIcosphere; on the rough surface the normals would stray from the
    // radius.
    for (int v = 0; v < m.Count(); ++v) {
        const float q[3] = {m.x[v] - 10.0f, m.y[v] + 4.0f, m.z[v] - 7.0f};
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        m.x[v] = 10.0f + 30.0f * q[0] / len; // back onto the exact sphere
        m.y[v] = -4.0f + 30.0f * q[1] / len;
        m.z[v] = 7.0f + 30.0f * q[2] / len;
    }
    TestMesh two = m;
    MorphMeshView v1 = m.View(), v2 = two.View();
    RunVertexNormals(1, v1);
    RunVertexNormals(2, v2);
    EXPECT_TRUE(BitEqual(m.nx, two.nx) && BitEqual(m.ny, two.ny) && BitEqual(m.nz, two.nz));
    for (int v = 0; v < m.Count(); ++v) {
        const float r[3] = {(m.x[v] - 10.0f) / 30.0f, (m.y[v] + 4.0f) / 30.0f, (m.z[v] - 7.0f) / 30.0f};
        const float dot = r[0] * m.nx[v] + r[1] * m.ny[v] + r[2] * m.nz[v];
        // The absolute value accepts normals pointing inwards or outwards, as the test fixes only
        // the axis. A cosine of 0.99 allows about 8 degrees.
        ASSERT_GT(std::fabs(dot), 0.99f) << "vertex " << v;
        ASSERT_NEAR(m.nx[v] * m.nx[v] + m.ny[v] * m.ny[v] + m.nz[v] * m.nz[v], 1.0f, 1e-5f);
    }
}

TEST(WorkerJobsMeshTest, VertexWithoutNeighboursOrVisibleTrianglesGetsZeroNormalAndCode)
{
    TestMesh m = MakeIcosphere(1, 0.0f, 0.0f, 0.0f, 10.0f);
    const int lonely = 3;
    // Only this vertex's own ring is emptied; its neighbours still list it.
    m.rings[lonely].count = 0;
    // Vertex 20 (six neighbours): every other neighbour hidden, so no triangle
    // has two visible corners.
    const int cut = 20;
    ASSERT_EQ(m.rings[cut].count, 6);
    // Hides neighbours 0, 2 and 4. Each of the six triangles around the vertex joins two
    // successive neighbours, so each has one hidden corner.
    for (int k = 0; k < m.rings[cut].count; k += 2)
        m.codes[m.rings[cut].neighbour[k]] = -5;
    const int hidden = m.rings[cut].neighbour[0];
    // A marker value that a normals pass would overwrite if it did not skip hidden vertices.
    m.nx[hidden] = 0.25f;
    TestMesh two = m;
    MorphMeshView v1 = m.View(), v2 = two.View();
    RunVertexNormals(1, v1);
    RunVertexNormals(2, v2);
    EXPECT_EQ(m.nx[lonely], 0.0f);
    EXPECT_EQ(m.ny[lonely], 0.0f);
    EXPECT_EQ(m.nz[lonely], 0.0f);
    EXPECT_EQ(m.codes[lonely], -10000);
    EXPECT_EQ(m.codes[cut], -10000);
    EXPECT_EQ(m.nx[cut], 0.0f);
    EXPECT_EQ(m.nx[hidden], 0.25f); // hidden vertices keep their normals
    EXPECT_EQ(m.codes, two.codes);
    EXPECT_TRUE(BitEqual(m.nx, two.nx));
}

TEST(WorkerJobsMeshTest, TriangleNormalIsTheNormalisedCrossProduct)
{
    const float p[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    float n[3];
    ComputeTriangleNormal(p, n);
    // u = P0 - P1 = (-1, 0, 0), w = P1 - P2 = (0, -1, 0): u x w = (0, 0, 1).
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[1], 0.0f);
    EXPECT_FLOAT_EQ(n[2], 1.0f);
    // The first two points coincide, so u is zero and the cross product has no length. The result
    // must be zero, not the NaN of a division by that length; n still holds 1 in its last place
    // from above, so the check also shows that it was written.
    const float degenerate[9] = {1, 1, 1, 1, 1, 1, 2, 2, 2};
    ComputeTriangleNormal(degenerate, n);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[2], 0.0f);
}

TEST(WorkerJobsMeshTest, FrozenAndOutOfBoxVerticesStay)
{
    const std::vector<std::uint8_t> volume = BallVolume();
    const MorphVolumeView vol{volume.data(), 64, 64, 64};
    TestMesh m = MakeIcosphere(2, 32.0f, 32.0f, 32.0f, 25.0f);
    MorphMeshView view = m.View();
    RunVertexNormals(1, view);
    // The codes change only after the normals are computed, so hiding vertex 0 does not affect the
    // normals used by the step. With excludeConvex set, vertex 1 must stay because of its code 0,
    // while code 1 leaves vertex 2 free to move.
    m.codes[0] = -1;
    m.codes[1] = 0;
    m.codes[2] = 1;
    MeshMorphSettings s;
    s.excludeConvex = true;
    const std::vector<float> ox = m.x, oy = m.y, oz = m.z;
    MorphBox box;
    box.xEnd = 32; // only vertices with x below 32 may move
    MeshMorphSums sums;
    MeshMorphStep(s, view, MorphOldPositions{ox.data(), oy.data(), oz.data()}, vol, box, 0, 0, m.Count(), sums);
    int moved = 0;
    for (int v = 0; v < m.Count(); ++v) {
        const bool same = m.x[v] == ox[v] && m.y[v] == oy[v] && m.z[v] == oz[v];
        // The end of the box is exclusive, so a vertex at exactly 32 must stay too. The old
        // position decides, not the new one.
        if (v <= 1 || ox[v] >= 32.0f) {
            EXPECT_TRUE(same) << "vertex " << v;
        }
        moved += !same;
    }
    // Guards against passing because nothing moved. The bound must stay low: code 1 sits only on
    // vertex 2 and the 23 multiples of seven from 7 to 161, and the box bars those with x of 32 or
    // more.
    EXPECT_GT(moved, 10);
}
