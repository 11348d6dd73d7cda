// The job bodies over vertex ranges: a mesh-morph step moves the vertices of
// its range in index order, and each vertex sees the moves made before it in
// its range and the other range where it stood before the step; so one job
// and two give different meshes, each as the order says, and the order of the
// two halves does not matter. The vertex normals are the same on any split.
#include "surface/meshes/MeshJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// An icosphere with cyclic neighbour rings, centred at c with radius r.
struct TestMesh {
    std::vector<float> x, y, z, nx, ny, nz, mapValues, refLengths;
    std::vector<int> codes;
    std::vector<MeshVertexRing> rings;

    int Count() const { return int(x.size()); }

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
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        faces = next;
    }
    TestMesh m;
    const int n = int(p.size());
    for (const auto& q : p) {
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        m.x.push_back(cx + r * q[0] / len);
        m.y.push_back(cy + r * q[1] / len);
        m.z.push_back(cz + r * q[2] / len);
    }
    // Rings: chain the edges (a -> b) of the faces (v, a, b) around each vertex.
    std::vector<std::map<int, int>> next(n);
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k)
            next[f[k]][f[(k + 1) % 3]] = f[(k + 2) % 3];
    m.rings.resize(n);
    for (int v = 0; v < n; ++v) {
        int a = next[v].begin()->first;
        for (std::size_t k = 0; k < next[v].size(); ++k) {
            m.rings[v].neighbour[m.rings[v].count++] = a;
            a = next[v][a];
        }
    }
    m.nx.assign(n, 0.0f);
    m.ny.assign(n, 0.0f);
    m.nz.assign(n, 0.0f);
    m.codes.assign(n, 0);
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
                const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32) + (z - 32) * (z - 32)));
                v[z * 4096 + y * 64 + x] = std::uint8_t(d < 20.0f ? 150 : 20 + x % 7);
            }
    return v;
}

std::vector<float> SphereMap()
{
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
    MorphMeshView view = mesh.View();
    RunVertexNormals(nWorkerThreads, view);
    const MorphVolumeView vol{volume.data(), 64, 64, 64};
    MeshMorphSums total;
    for (int i = 0; i < iterations; ++i) {
        const std::vector<float> ox = mesh.x, oy = mesh.y, oz = mesh.z;
        const MorphOldPositions old{ox.data(), oy.data(), oz.data()};
        const MeshMorphSums sums = RunMeshMorphStep(nWorkerThreads, s, view, old, vol, box, i);
        total.Add(sums);
        RunVertexNormals(nWorkerThreads, view);
    }
    return total;
}

bool BitEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct MorphCase {
    const char* name;
    MeshMorphSettings settings;
    MorphBox box;
};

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
    reference.useAvgLength = false;
    cases.push_back({"distortion against reference lengths", reference, {}});

    MeshMorphSettings sphere;
    sphere.morphTowardsSphere = true;
    sphere.toSphereForce = 0.5f;
    sphere.sphereRadius = 30.0f;
    sphere.sphereCenter[0] = sphere.sphereCenter[1] = sphere.sphereCenter[2] = 32.0f;
    sphere.keepVerticesOnSphere = true;
    cases.push_back({"to sphere", sphere, {}});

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

namespace {

// The order of a step spelt out one vertex at a time. A step over a range of
// one vertex reads every other position from the positions it is handed; each
// vertex of a job is handed the mesh as its job sees it at that moment: the
// vertices of its own range moved so far, the other range as before the step.
// Each job puts its own vertices on the sphere after all its moves.
MeshMorphSums OneVertexAtATime(TestMesh& mesh, const MeshMorphSettings& s, int jobs, const MorphBox& box,
                               int iteration, const MorphVolumeView& vol)
{
    const TestMesh start = mesh;
    MeshMorphSettings moveOnly = s;
    moveOnly.keepVerticesOnSphere = false;
    const int n = mesh.Count();
    std::vector<std::pair<int, int>> ranges = {{0, n}};
    if (jobs == 2)
        ranges = {{0, n / 2}, {n / 2, n}};
    MeshMorphSums sums;
    for (const auto& [first, end] : ranges) {
        TestMesh seen = start;
        for (int v = first; v < end; ++v) {
            const std::vector<float> ox = seen.x, oy = seen.y, oz = seen.z;
            MorphMeshView view = seen.View();
            MeshMorphStep(moveOnly, view, MorphOldPositions{ox.data(), oy.data(), oz.data()}, vol, box, iteration, v,
                          v + 1, sums);
        }
        for (int v = first; v < end; ++v) {
            float p[3] = {seen.x[v], seen.y[v], seen.z[v]};
            if (s.keepVerticesOnSphere) {
                const float d[3] = {p[0] - s.sphereCenter[0], p[1] - s.sphereCenter[1], p[2] - s.sphereCenter[2]};
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                if (len != 0.0f)
                    for (int a = 0; a < 3; ++a)
                        p[a] = s.sphereCenter[a] + d[a] * (s.sphereRadius / len);
            }
            mesh.x[v] = p[0];
            mesh.y[v] = p[1];
            mesh.z[v] = p[2];
        }
    }
    return sums;
}

// One step of the whole mesh on the pool (RunMeshMorphStepOnPool) into second
// buffers, which then become the mesh's; with packed, from and into packed
// copies of the mesh.
MeshMorphSums PoolStep(TestMesh& mesh, const MeshMorphSettings& s, int nWorkerThreads, bool packed,
                       const MorphBox& box, int iteration, const MorphVolumeView& vol)
{
    MorphMeshView view = mesh.View();
    const std::size_t n = std::size_t(mesh.Count());
    std::vector<float> x(n, 7.0f), y(n, 7.0f), z(n, 7.0f);
    std::vector<MeshPackedVertex> before, after(n);
    if (packed)
        PackMeshOnPool(nWorkerThreads, view, before);
    const MeshMorphSums sums =
        RunMeshMorphStepOnPool(nWorkerThreads, s, view, vol, box, iteration, x.data(), y.data(), z.data(),
                               packed ? before.data() : nullptr, packed ? after.data() : nullptr);
    if (packed) {
        for (std::size_t v = 0; v < n; ++v)
            EXPECT_TRUE(after[v].x == x[v] && after[v].y == y[v] && after[v].z == z[v] &&
                        after[v].state == before[v].state)
                << "packed copy of vertex " << v;
    }
    mesh.x.swap(x);
    mesh.y.swap(y);
    mesh.z.swap(z);
    return sums;
}

} // namespace

// Every kind of step, run as the surface window runs it (the jobs of
// RunMeshMorphStep in place, or the pool's step into second buffers, with and
// without packed copies, with the smoothing-only step where it applies), for
// six iterations with the normals between them, ends with the mesh of the
// order spelt out one vertex at a time: one job for one worker thread, two
// jobs over the halves for two and for four.
TEST(WorkerJobsMeshTest, OneJobAndTwoJobsMoveTheVerticesInTheirOrder)
{
    const std::vector<std::uint8_t> volume = BallVolume();
    const MorphVolumeView vol{volume.data(), 64, 64, 64};
    const std::vector<float> sphereMap = SphereMap();
    enum class Way { Jobs, Pool, PoolPacked, PoolPackedGeneral };
    const std::pair<Way, const char*> ways[] = {{Way::Jobs, "jobs in place"},
                                                {Way::Pool, "pool"},
                                                {Way::PoolPacked, "pool, packed"},
                                                {Way::PoolPackedGeneral, "pool, packed, general step"}};
    for (const MorphCase& c : MorphCases(sphereMap)) {
        TestMesh start = MakeIcosphere(3, 32.0f, 32.0f, 32.0f, 25.0f);
        // Hidden vertices and patch codes (some beyond the ten direction vectors).
        for (int v = 0; v < start.Count(); v += 23)
            start.codes[v] = -1;
        for (int v = 5; v < start.Count(); v += 31)
            start.codes[v] = 10000 + 2 * (v % 14);
        for (int threads : {1, 2, 4}) {
            const int jobs = threads < 2 ? 1 : 2;
            TestMesh expected = start;
            MeshMorphSums expectedSums;
            {
                MorphMeshView view = expected.View();
                RunVertexNormals(1, view);
                for (int i = 0; i < 6; ++i) {
                    expectedSums.Add(OneVertexAtATime(expected, c.settings, jobs, c.box, i, vol));
                    view = expected.View();
                    RunVertexNormals(1, view);
                }
            }
            for (const auto& [way, wayName] : ways) {
                SCOPED_TRACE(std::string(c.name) + ", " + wayName + ", " + std::to_string(threads) + " threads");
                TestMesh mesh = start;
                MeshMorphSums sums;
                if (way == Way::Jobs) {
                    sums = Morph(mesh, c.settings, threads, c.box, 6, volume);
                } else {
                    g_bMeshMorphLeanStep = way != Way::PoolPackedGeneral;
                    MorphMeshView view = mesh.View();
                    RunVertexNormals(threads, view);
                    for (int i = 0; i < 6; ++i) {
                        sums.Add(PoolStep(mesh, c.settings, threads, way != Way::Pool, c.box, i, vol));
                        view = mesh.View();
                        RunVertexNormals(threads, view);
                    }
                    g_bMeshMorphLeanStep = true;
                }
                EXPECT_TRUE(BitEqual(mesh.x, expected.x) && BitEqual(mesh.y, expected.y) &&
                            BitEqual(mesh.z, expected.z));
                EXPECT_TRUE(BitEqual(mesh.nx, expected.nx) && BitEqual(mesh.ny, expected.ny) &&
                            BitEqual(mesh.nz, expected.nz));
                EXPECT_EQ(mesh.codes, expected.codes);
                EXPECT_EQ(sums.largestStep, expectedSums.largestStep);
                EXPECT_EQ(sums.edgeCount, expectedSums.edgeCount);
                EXPECT_NEAR(sums.distortionSum, expectedSums.distortionSum, 1e-9 * (1.0 + expectedSums.distortionSum));
                EXPECT_NEAR(sums.alignErrorSum, expectedSums.alignErrorSum, 1e-3f * (1.0f + expectedSums.alignErrorSum));
                // The step did move the mesh.
                EXPECT_GT(sums.largestStep, 0.0f);
                EXPECT_FALSE(BitEqual(mesh.x, start.x));
            }
        }
    }
}

// Why: a vertex moved earlier in an iteration is seen by the vertices after it
// in its job. A path of three vertices on the x axis (0, 2 and 10), each
// smoothed halfway towards the mean of its neighbours:
// - every vertex reading the positions from before the step would give
//   1, 3.5 and 6;
// - one job: vertex 1 sees vertex 0 at 1 and moves to 2 + 0.5 * ((1 - 2) +
//   (10 - 2)) / 2 = 3.75, vertex 2 sees it there and moves to 10 + 0.5 *
//   (3.75 - 10) = 6.875;
// - two jobs over [0, 1) and [1, 3): vertex 1 sees vertex 0 of the other job
//   where it stood (3.5), vertex 2 sees vertex 1 of its own job moved
//   (10 + 0.5 * (3.5 - 10) = 6.75).
// A fourth vertex, hidden and beside vertex 2, makes vertex 2 take the
// border-controlled smoothing (with border control 0 the mean over its visible
// neighbours, the same numbers) and moves the halves to [0, 2) and [2, 4):
// then vertex 2 sees vertex 1 of the other job where it stood (6).
TEST(WorkerJobsMeshTest, AVertexSeesTheMovesMadeBeforeItInItsJob)
{
    struct Case {
        const char* name;
        bool hiddenFourth;
        int threads;
        float expected[3];
    };
    const Case cases[] = {
        {"one job", false, 1, {1.0f, 3.75f, 6.875f}},
        {"two jobs, [0, 1) and [1, 3)", false, 2, {1.0f, 3.5f, 6.75f}},
        {"four worker threads: two jobs", false, 4, {1.0f, 3.5f, 6.75f}},
        {"one job, border control", true, 1, {1.0f, 3.75f, 6.875f}},
        {"two jobs, [0, 2) and [2, 4), border control", true, 2, {1.0f, 3.75f, 6.0f}},
    };
    enum class Way { Jobs, Pool, PoolPacked, PoolPackedGeneral };
    const std::pair<Way, const char*> ways[] = {{Way::Jobs, "jobs in place"},
                                                {Way::Pool, "pool"},
                                                {Way::PoolPacked, "pool, packed (smoothing-only step)"},
                                                {Way::PoolPackedGeneral, "pool, packed, general step"}};
    MeshMorphSettings s;
    s.smoothingMode = true;
    s.smoothTau = 0.5f;
    s.borderControl = 0.0f;
    s.meanEdgeLength = 4.0f;
    for (const Case& c : cases) {
        for (const auto& [way, wayName] : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + wayName);
            TestMesh path;
            path.x = {0.0f, 2.0f, 10.0f};
            if (c.hiddenFourth)
                path.x.push_back(50.0f);
            const std::size_t n = path.x.size();
            path.y.assign(n, 0.0f);
            path.z.assign(n, 0.0f);
            path.nx.assign(n, 0.0f);
            path.ny.assign(n, 0.0f);
            path.nz.assign(n, 1.0f);
            path.codes.assign(n, 0);
            path.mapValues.assign(n, 0.0f);
            path.refLengths.assign(n * 12, 0.0f);
            path.rings.resize(n);
            path.rings[0].count = 1;
            path.rings[0].neighbour[0] = 1;
            path.rings[1].count = 2;
            path.rings[1].neighbour[0] = 0;
            path.rings[1].neighbour[1] = 2;
            path.rings[2].count = 1;
            path.rings[2].neighbour[0] = 1;
            if (c.hiddenFourth) {
                path.codes[3] = -1;
                path.rings[2].count = 2;
                path.rings[2].neighbour[1] = 3;
                path.rings[3].count = 1;
                path.rings[3].neighbour[0] = 2;
            }
            MeshMorphSums sums;
            if (way == Way::Jobs) {
                const std::vector<float> ox = path.x, oy = path.y, oz = path.z;
                MorphMeshView view = path.View();
                sums = RunMeshMorphStep(c.threads, s, view, MorphOldPositions{ox.data(), oy.data(), oz.data()}, {},
                                        MorphBox{}, 0);
            } else {
                g_bMeshMorphLeanStep = way != Way::PoolPackedGeneral;
                sums = PoolStep(path, s, c.threads, way != Way::Pool, MorphBox{}, 0, {});
                g_bMeshMorphLeanStep = true;
            }
            for (int v = 0; v < 3; ++v)
                EXPECT_EQ(path.x[v], c.expected[v]) << "vertex " << v;
            if (c.hiddenFourth) {
                EXPECT_EQ(path.x[3], 50.0f);
            }
            EXPECT_EQ(path.y, std::vector<float>(n, 0.0f));
            EXPECT_EQ(sums.largestStep, std::max({1.0f, c.expected[1] - 2.0f, 10.0f - c.expected[2]}));
        }
    }
}

// The step for settings that leave the smoothing force alone moves every
// vertex to the bits of the general step, packed copy included, whatever the
// step size, border control, box, hidden vertices, the normals it does not
// use (not a number included) or a position of -0.
TEST(WorkerJobsMeshTest, TheSmoothingOnlyStepMovesVerticesLikeTheGeneralStep)
{
    struct LeanCase {
        const char* name;
        float tau, borderControl, meanEdgeLength;
        MorphBox box;
    };
    const LeanCase cases[] = {
        {"small step", 0.05f, 1.0f, 3.0f, {}},
        {"large step, half border control", 0.9f, 0.5f, 3.0f, {}},
        {"step beyond one, no border control", 1.5f, 0.0f, 2.5f, {}},
        {"no step", 0.0f, 1.0f, 3.0f, {}},
        {"box", 0.3f, 1.0f, 0.0f, MorphBox{20, -2000, 10, 45, 40, 2000}},
    };
    const std::vector<std::uint8_t> volume = BallVolume();
    const MorphVolumeView vol{volume.data(), 64, 64, 64};
    for (const LeanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshMorphSettings s;
        s.smoothingMode = true; // surface finding stays set but is off
        s.smoothTau = c.tau;
        s.borderControl = c.borderControl;
        s.meanEdgeLength = c.meanEdgeLength;
        ASSERT_TRUE(MorphStepSmoothingOnly(s));
        TestMesh mesh = MakeIcosphere(4, 32.0f, 32.0f, 32.0f, 25.0f); // 2562 vertices
        for (int v = 0; v < mesh.Count(); v += 17)
            mesh.codes[v] = -1;
        mesh.codes[1] = mesh.codes[2] = -10000;
        MorphMeshView view = mesh.View();
        RunVertexNormals(1, view);
        mesh.nx[3] = std::nanf("");
        mesh.x[4] = -0.0f;
        std::vector<MeshPackedVertex> packed(std::size_t(mesh.Count()));
        PackMeshVertices(view, 0, mesh.Count(), packed.data());
        const std::size_t n = std::size_t(mesh.Count());
        std::vector<float> out[2][3];
        std::vector<MeshPackedVertex> packedOut[2];
        MeshMorphSums sums[2];
        for (int lean = 0; lean < 2; ++lean) {
            for (auto& o : out[lean])
                o.assign(n, 7.0f);
            packedOut[lean].assign(n, MeshPackedVertex{7.0f, 7.0f, 7.0f, 7});
            g_bMeshMorphLeanStep = lean == 1;
            // Two ranges that do not start on a block.
            MeshMorphStepInto(s, view, vol, c.box, 3, 0, 1000, out[lean][0].data(), out[lean][1].data(),
                              out[lean][2].data(), sums[lean], packed.data(), packedOut[lean].data());
            MeshMorphStepInto(s, view, vol, c.box, 3, 1000, mesh.Count(), out[lean][0].data(), out[lean][1].data(),
                              out[lean][2].data(), sums[lean], packed.data(), packedOut[lean].data());
            g_bMeshMorphLeanStep = true;
        }
        for (int a = 0; a < 3; ++a)
            EXPECT_TRUE(BitEqual(out[0][a], out[1][a])) << "axis " << a;
        EXPECT_EQ(std::memcmp(packedOut[0].data(), packedOut[1].data(), n * sizeof(MeshPackedVertex)), 0);
        EXPECT_EQ(std::memcmp(&sums[0].largestStep, &sums[1].largestStep, sizeof(float)), 0);
        EXPECT_EQ(sums[1].edgeCount, 0);
        EXPECT_EQ(sums[1].distortionSum, 0.0);
        EXPECT_EQ(sums[1].alignErrorSum, 0.0f);
        EXPECT_TRUE(std::isnan(out[1][0][3]) || c.tau == 0.0f || !VertexInMorphBox(c.box, mesh.x[3], mesh.y[3], mesh.z[3]));
        if (c.tau != 0.0f) {
            EXPECT_FALSE(BitEqual(out[1][1], mesh.y));
        }
    }

    // Settings with any other force on are not the smoothing-only step's.
    const std::vector<float> sphereMap = SphereMap();
    for (const MorphCase& c : MorphCases(sphereMap))
        EXPECT_EQ(MorphStepSmoothingOnly(c.settings), std::string(c.name) == "smoothing") << c.name;
    MeshMorphSettings s;
    s.findSurfTau = 0.0f;
    EXPECT_TRUE(MorphStepSmoothingOnly(s));
    for (const auto& set : std::vector<std::function<void(MeshMorphSettings&)>>{
             [](MeshMorphSettings& t) { t.findSurfTau = 0.1f; },
             [](MeshMorphSettings& t) { t.lengthTau = 0.1f; },
             [](MeshMorphSettings& t) { t.unfoldingMode = true; },
             [](MeshMorphSettings& t) { t.morphTowardsSphere = true; t.toSphereForce = 0.2f; },
             [](MeshMorphSettings& t) { t.align = true; },
             [](MeshMorphSettings& t) { t.keepVerticesOnSphere = true; },
             [](MeshMorphSettings& t) { t.excludeConvex = true; },
             [](MeshMorphSettings& t) { t.excludeConcave = true; },
         }) {
        MeshMorphSettings t = s;
        set(t);
        EXPECT_FALSE(MorphStepSmoothingOnly(t));
    }
}

TEST(WorkerJobsMeshTest, TheOrderOfTheHalvesDoesNotMatter)
{
    // Running the second half before the first gives the same mesh: each half
    // reads the other where it stood before the step, so two jobs at the same
    // time give one mesh however they are scheduled.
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
    const std::vector<float> ox = a.x, oy = a.y, oz = a.z;
    const MorphOldPositions old{ox.data(), oy.data(), oz.data()};
    MorphMeshView va = a.View(), vb = b.View();
    MeshMorphSums sa, sb;
    MeshMorphStep(s, va, old, vol, MorphBox{}, 3, 0, n / 2, sa);
    MeshMorphStep(s, va, old, vol, MorphBox{}, 3, n / 2, n, sa);
    MeshMorphStep(s, vb, old, vol, MorphBox{}, 3, n / 2, n, sb);
    MeshMorphStep(s, vb, old, vol, MorphBox{}, 3, 0, n / 2, sb);
    EXPECT_TRUE(BitEqual(a.x, b.x) && BitEqual(a.y, b.y) && BitEqual(a.z, b.z));
}

TEST(WorkerJobsMeshTest, NormalsOfASpherePointAlongTheRadius)
{
    TestMesh m = MakeIcosphere(2, 10.0f, -4.0f, 7.0f, 30.0f);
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
        ASSERT_GT(std::fabs(dot), 0.99f) << "vertex " << v;
        ASSERT_NEAR(m.nx[v] * m.nx[v] + m.ny[v] * m.ny[v] + m.nz[v] * m.nz[v], 1.0f, 1e-5f);
    }
}

TEST(WorkerJobsMeshTest, VertexWithoutNeighboursOrVisibleTrianglesGetsZeroNormalAndCode)
{
    TestMesh m = MakeIcosphere(1, 0.0f, 0.0f, 0.0f, 10.0f);
    const int lonely = 3;
    m.rings[lonely].count = 0;
    // Vertex 20 (six neighbours): every other neighbour hidden, so no triangle
    // has two visible corners.
    const int cut = 20;
    ASSERT_EQ(m.rings[cut].count, 6);
    for (int k = 0; k < m.rings[cut].count; k += 2)
        m.codes[m.rings[cut].neighbour[k]] = -5;
    const int hidden = m.rings[cut].neighbour[0];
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
        if (v <= 1 || ox[v] >= 32.0f) {
            EXPECT_TRUE(same) << "vertex " << v;
        }
        moved += !same;
    }
    EXPECT_GT(moved, 10);
}

// ---- Each force of a morph step against its formula --------------------------

namespace {

using V3 = std::array<double, 3>;

V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 Add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 Scale(double s, const V3& a) { return {s * a[0], s * a[1], s * a[2]}; }
double Norm(const V3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// A vertex (0) with a ring of six neighbours, in a volume whose intensity rises
// linearly (2x + y + z), so that trilinear sampling is exact.
struct StarMesh {
    TestMesh mesh;
    std::vector<std::uint8_t> volume;

    StarMesh()
    {
        const V3 p = {20.3, 21.7, 22.4};
        const double offsets[6][3] = {{2.9, 0.2, 0.4},   {1.3, 2.6, -0.3}, {-1.6, 2.4, 0.5},
                                      {-3.1, -0.1, -0.2}, {-1.2, -2.8, 0.6}, {1.7, -2.2, -0.4}};
        mesh.x = {float(p[0])};
        mesh.y = {float(p[1])};
        mesh.z = {float(p[2])};
        for (const auto& o : offsets) {
            mesh.x.push_back(float(p[0] + o[0]));
            mesh.y.push_back(float(p[1] + o[1]));
            mesh.z.push_back(float(p[2] + o[2]));
        }
        const int n = 7;
        mesh.nx.assign(n, 0.0f);
        mesh.ny.assign(n, 0.0f);
        mesh.nz.assign(n, 0.0f);
        mesh.nx[0] = 0.6f;  // the centre's normal, set by hand
        mesh.nz[0] = 0.8f;
        mesh.codes.assign(n, 0);
        mesh.rings.resize(n);
        mesh.rings[0].count = 6;
        for (int k = 0; k < 6; ++k)
            mesh.rings[0].neighbour[k] = k + 1;
        mesh.mapValues.assign(n, 0.7f);
        mesh.refLengths.assign(std::size_t(n) * 12, 0.0f);
        const float reference[6] = {2.0f, 3.5f, 2.5f, 3.0f, 4.0f, 2.2f};
        for (int k = 0; k < 6; ++k)
            mesh.refLengths[k] = reference[k];
        volume.resize(64 * 64 * 64);
        for (int z = 0; z < 64; ++z)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    volume[std::size_t(z) * 4096 + y * 64 + x] = std::uint8_t(2 * x + y + z);
    }
    V3 P(int v) const { return {mesh.x[v], mesh.y[v], mesh.z[v]}; }
    bool Visible(int v) const { return mesh.codes[v] >= 0; }
};

// The sphere map read as the step reads it: bilinear between whole degrees,
// rows modulo 180 and columns modulo 360.
double MapAt(const std::vector<float>& map, double theta, double phi)
{
    const int i = int(theta), j = int(phi);
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    const double fi = theta - i, fj = phi - j;
    const auto at = [&](int r, int c) { return double(map[wrap(r, 180) * 360 + wrap(c, 360)]); };
    const double a = at(i, j) * (1 - fj) + at(i, j + 1) * fj;
    const double b = at(i + 1, j) * (1 - fj) + at(i + 1, j + 1) * fj;
    return a * (1 - fi) + b * fi;
}

// The formulas of the step for vertex 0, in double precision.
struct Expected {
    V3 delta{0, 0, 0};
    double largestStep = 0.0;  // |dx| + |dy| + |dz| of the step before any projection
    double alignError = 0.0;
    double distortionSum = 0.0;
    int edgeCount = 0;
};

Expected ExpectedStep(const StarMesh& m, const MeshMorphSettings& s, int iteration)
{
    Expected r;
    const V3 P = m.P(0);
    const V3 N = {m.mesh.nx[0], m.mesh.ny[0], m.mesh.nz[0]};
    const V3 c = {s.sphereCenter[0], s.sphereCenter[1], s.sphereCenter[2]};
    const V3 d = Sub(P, c);

    double Fs = 0.0;
    if (s.findSurfTau != 0 && !s.inflationMode && !s.morphTowardsSphere && !s.align && !s.smoothingMode &&
        !s.unfoldingMode && !s.distortionCorrection) {
        double I;
        if (s.trilinearInterpolation)
            I = 2 * P[0] + P[1] + P[2];  // exact for a linear ramp
        else
            I = 2 * int(P[0] + 0.5) + int(P[1] + 0.5) + int(P[2] + 0.5);
        Fs = std::tanh((s.findSurfValue - I) * 0.01) * s.findSurfTau;
    }
    double Fi = 0.0;
    if (s.toSphereForce != 0 && s.morphTowardsSphere)
        Fi = std::tanh((s.sphereRadius - Norm(d)) * 0.01) * s.toSphereForce;

    double Fa = 0.0;
    V3 A = {0, 0, 0};
    if (s.alignForce != 0 && s.align) {
        const std::vector<float> map(s.sphereMap, s.sphereMap + 180 * 360);
        const double ct = std::clamp(d[2] / s.sphereMapRadius, -1.0, 1.0);
        const double theta = std::acos(ct) * 180.0 / M_PI;
        double phi = std::atan2(d[1], d[0]) * 180.0 / M_PI;
        if (phi < 0)
            phi += 360.0;
        const double e = m.mesh.mapValues[0] - MapAt(map, theta, phi);
        r.alignError = std::fabs(e);
        const double theta2 = theta + (MapAt(map, theta + 1, phi) - MapAt(map, theta - 1, phi));
        const double sn = std::sin(theta * M_PI / 180.0);
        const double phi2 =
            std::fabs(sn) > 0.0001 ? phi + (MapAt(map, theta, phi + 1) - MapAt(map, theta, phi - 1)) / sn : 0.0;
        if (theta2 >= 1 && theta2 <= 179) {
            const double t = theta2 * M_PI / 180.0, p = phi2 * M_PI / 180.0;
            A = Sub(Scale(s.sphereMapRadius, {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)}), d);
            Fa = std::tanh(e) * s.alignForce;
        }
    }

    // Smoothing.
    V3 S = {0, 0, 0};
    double wS = 0.0;
    if (s.smoothTau != 0) {
        bool anyHidden = false;
        for (int k = 1; k <= 6; ++k)
            anyHidden |= !m.Visible(k);
        int used = 0;
        for (int k = 1; k <= 6; ++k) {
            const V3 e = Sub(m.P(k), P);
            if (!anyHidden) {
                S = Add(S, e);
                ++used;
            } else if (m.Visible(k)) {
                const double dn = Norm(e);
                const double b = s.borderControl;
                S = Add(S, Add(Scale(b * (dn - s.meanEdgeLength) / dn, e), Scale(1 - b, e)));
                ++used;
            }
        }
        if (used > 0) {
            S = Scale(1.0 / used, S);
            wS = s.smoothTau;
        }
    }

    // Distortion.
    V3 D = {0, 0, 0};
    double wD = 0.0;
    if (s.lengthTau != 0 && !s.smoothingMode) {
        double measure = 0.0;
        int visible = 0;
        for (int k = 1; k <= 6; ++k) {
            if (!m.Visible(k))
                continue;
            ++visible;
            const V3 delta = Sub(P, m.P(k));
            const double dn = Norm(delta);
            measure += dn;
            if (!s.useAvgLength) {
                const double L = m.mesh.refLengths[std::size_t(k - 1)];
                D = Add(D, Scale((L - dn) / dn, delta));
                r.distortionSum += std::fabs(L - dn) / dn;
                ++r.edgeCount;
            } else {
                D = Add(D, Scale((s.meanEdgeLength - dn) / dn, delta));
            }
        }
        if (s.useAvgLength)
            measure /= visible;
        const double k = iteration + 1, ramp = s.nrOfIterations * 0.05;
        wD = k < ramp ? s.lengthTau * k / ramp : s.lengthTau;
        if (s.safeLengthChange) {
            const V3 trial = Add(P, Scale(s.lengthTau, D));
            double sum = 0.0;
            for (int n = 1; n <= 6; ++n)
                sum += Norm(Sub(trial, m.P(n)));
            if (!(measure > sum / 6))
                wD = 0.0;
        }
    }

    V3 delta = Add(Scale(wD, D), Scale(wS, S));
    if (s.unfoldingMode) {
        const bool kept = s.leftHemisphere ? N[2] >= 0.3 : N[2] <= -0.3;
        if (!kept) {
            const int code = m.mesh.codes[0];
            double a, b;
            bool move;
            if (s.colorIndexVectorsEnabled && code >= 10000) {
                a = s.colorIndexVectors[(code - 10000) / 2][1];
                b = -s.colorIndexVectors[(code - 10000) / 2][2];
                move = std::hypot(a, b) > 0;
            } else {
                a = P[0] - s.unfoldingCenter[1];
                b = P[1] - s.unfoldingCenter[2];
                move = std::hypot(a, b) > 1;
            }
            if (move) {
                delta[0] += s.unfoldingSpeed * a / std::hypot(a, b);
                delta[1] += s.unfoldingSpeed * b / std::hypot(a, b);
            }
        }
    } else if (s.align && s.alignForce != 0) {
        delta = Add(delta, Add(Scale(Fa, A), Scale(Fi, d)));
    } else if (s.morphTowardsSphere && s.toSphereForce != 0) {
        delta = Add(delta, Scale(Fi, d));
    } else {
        delta = Add(delta, Scale(Fs, N));
    }
    r.largestStep = std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]);
    if (s.keepVerticesOnSphere) {
        const V3 moved = Sub(Add(P, delta), c);
        delta = Sub(Add(c, Scale(s.sphereRadius / Norm(moved), moved)), P);
    }
    r.delta = delta;
    return r;
}

MeshMorphSettings NoForces()
{
    MeshMorphSettings s;
    s.smoothTau = 0.0f;
    s.findSurfTau = 0.0f;
    s.lengthTau = 0.0f;
    s.alignForce = 0.0f;
    s.nrOfIterations = 100;  // the distortion weight ramps up over 5 iterations
    return s;
}

}  // namespace

TEST(WorkerJobsMeshTest, EachForceOfAStepFollowsItsFormula)
{
    // Why: comparing one job with two proves the split, not the forces; each
    // force alone is checked here on one vertex against its formula.
    const std::vector<float> sphereMap = SphereMap();
    struct Case {
        const char* name;
        MeshMorphSettings s;
        int iteration = 4;
        int hidden = 0;                 // a hidden neighbour (1..6), 0: none
        int code = 0;                   // the vertex's colour code
        float normalZ = 0.8f;
        bool expectStep = true;         // the force moves the vertex
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto edit) {
        Case c{name, NoForces()};
        edit(c);
        cases.push_back(c);
    };
    add("surface finding, trilinear", [](Case& c) {
        c.s.findSurfTau = 0.3f;
        c.s.findSurfValue = 50.0f;
    });
    add("surface finding, nearest voxel", [](Case& c) {
        c.s.findSurfTau = 0.3f;
        c.s.findSurfValue = 120.0f;
        c.s.trilinearInterpolation = false;
    });
    add("towards the sphere", [](Case& c) {
        c.s.morphTowardsSphere = true;
        c.s.toSphereForce = 0.5f;
        c.s.sphereRadius = 30.0f;
        c.s.sphereCenter[0] = c.s.sphereCenter[1] = c.s.sphereCenter[2] = 32.0f;
    });
    add("sphere-map alignment", [&](Case& c) {
        c.s.align = true;
        c.s.alignForce = 0.4f;
        c.s.sphereMapRadius = 25.0f;
        c.s.sphereMap = sphereMap.data();
        c.s.sphereCenter[0] = c.s.sphereCenter[1] = c.s.sphereCenter[2] = 32.0f;
    });
    add("smoothing", [](Case& c) { c.s.smoothTau = 0.3f; });
    add("smoothing at a border", [](Case& c) {
        c.s.smoothTau = 0.3f;
        c.s.borderControl = 0.5f;
        c.s.meanEdgeLength = 2.5f;
        c.hidden = 3;
    });
    add("distortion towards the mean edge length while ramping up", [](Case& c) {
        c.s.lengthTau = 0.2f;
        c.s.meanEdgeLength = 2.5f;
        c.iteration = 1;  // weight 0.2 * 2 / 5
    });
    add("distortion at full weight", [](Case& c) {
        c.s.lengthTau = 0.2f;
        c.s.meanEdgeLength = 3.6f;
        c.iteration = 7;
    });
    add("distortion against reference lengths", [](Case& c) {
        c.s.lengthTau = 0.2f;
        c.s.useAvgLength = false;
        c.hidden = 5;
    });
    add("distortion refused by the length check", [](Case& c) {
        c.s.lengthTau = 0.9f;
        c.s.meanEdgeLength = 10.0f;  // the trial step lengthens the edges
        c.s.safeLengthChange = true;
        c.expectStep = false;
    });
    add("distortion passed by the length check", [](Case& c) {
        c.s.lengthTau = 0.2f;
        c.s.useAvgLength = false;  // the measure is then the sum of the distances
        c.s.safeLengthChange = true;
    });
    add("unfolding away from the centre", [](Case& c) {
        c.s.unfoldingMode = true;
        c.s.unfoldingCenter[1] = 18.0f;
        c.s.unfoldingCenter[2] = 19.0f;
        c.normalZ = 0.1f;
    });
    add("unfolding keeps the near side", [](Case& c) {
        c.s.unfoldingMode = true;
        c.s.unfoldingCenter[1] = 18.0f;
        c.s.unfoldingCenter[2] = 19.0f;
        c.s.smoothTau = 0.2f;
        c.normalZ = 0.5f;
    });
    add("unfolding by the patch's direction", [](Case& c) {
        c.s.unfoldingMode = true;
        c.s.colorIndexVectorsEnabled = true;
        c.code = 10004;  // patch 2: (0, -0.1, 0.07)
        c.normalZ = -0.9f;
    });
    add("projection onto the sphere", [](Case& c) {
        c.s.smoothTau = 0.3f;
        c.s.keepVerticesOnSphere = true;
        c.s.sphereRadius = 12.0f;
        c.s.sphereCenter[0] = c.s.sphereCenter[1] = c.s.sphereCenter[2] = 30.0f;
    });

    for (const Case& c : cases) {
        StarMesh m;
        m.mesh.nz[0] = c.normalZ;
        m.mesh.nx[0] = std::sqrt(1.0f - c.normalZ * c.normalZ);
        m.mesh.codes[0] = c.code;
        if (c.hidden)
            m.mesh.codes[c.hidden] = -1;
        const Expected e = ExpectedStep(m, c.s, c.iteration);

        const std::vector<float> ox = m.mesh.x, oy = m.mesh.y, oz = m.mesh.z;
        MorphMeshView view = m.mesh.View();
        const MorphVolumeView vol{m.volume.data(), 64, 64, 64};
        MeshMorphSums sums;
        MeshMorphStep(c.s, view, MorphOldPositions{ox.data(), oy.data(), oz.data()}, vol, MorphBox{}, c.iteration, 0,
                      1, sums);
        const V3 moved = {double(m.mesh.x[0]) - ox[0], double(m.mesh.y[0]) - oy[0], double(m.mesh.z[0]) - oz[0]};
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(moved[a], e.delta[a], 2e-5 + 1e-4 * std::fabs(e.delta[a])) << c.name << ", axis " << a;
        EXPECT_EQ(Norm(e.delta) > 1e-3, c.expectStep) << c.name << ": the case does not test what it says";
        EXPECT_NEAR(sums.largestStep, e.largestStep, 2e-5 + 1e-4 * e.largestStep) << c.name;
        EXPECT_NEAR(sums.alignErrorSum, e.alignError, 1e-5) << c.name;
        EXPECT_NEAR(sums.distortionSum, e.distortionSum, 1e-5) << c.name;
        EXPECT_EQ(sums.edgeCount, e.edgeCount) << c.name;
        // The neighbours never move.
        for (int v = 1; v < 7; ++v)
            EXPECT_TRUE(m.mesh.x[v] == ox[v] && m.mesh.y[v] == oy[v] && m.mesh.z[v] == oz[v]) << c.name;
    }
}
