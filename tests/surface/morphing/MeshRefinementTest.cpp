// Dynamic refinement: splits keep the orientation and give the new vertex
// four neighbours, collapses keep a closed 2-manifold, every ring stays
// cyclic, the survivor codes cycle, refused changes leave the mesh as it was,
// and the vertex-to-triangle index finds what a scan of the triangles finds.
#include "surface/morphing/MeshRefinement.h"

#include "surface/meshes/BoundaryReconstruction.h"

#include "MeshTestData.h"
#include "MorphTestData.h"
#include "VtkMeshScript.h"
#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The first two triangles holding both a and b, by a scan of the list.
std::pair<int, int> MrtScan(const SurfaceMesh& m, int a, int b)
{
    // A slot that stays -1 means no such triangle, so a border edge gives {t, -1}.
    int found[2] = {-1, -1};
    int n = 0;
    // The scan goes upwards and stops at the second hit, so the lower triangle index comes first;
    // the index is later compared with this order too.
    for (int t = 0; t < m.NrOfTriangles && n < 2; ++t) {
        const std::int32_t* c = &m.Triangles[3 * std::size_t(t)];
        const bool hasA = c[0] == a || c[1] == a || c[2] == a;
        const bool hasB = c[0] == b || c[1] == b || c[2] == b;
        if (hasA && hasB)
            found[n++] = t;
    }
    return {found[0], found[1]};
}

// The longest edge of a closed mesh as (p, q).
std::pair<int, int> MrtLongestEdge(const SurfaceMesh& m)
{
    // Starting below every squared length lets the first edge win even at length zero; a mesh
    // without neighbours returns {-1, -1}.
    float best = -1;
    std::pair<int, int> e{-1, -1};
    for (int v = 0; v < m.NrOfVertices; ++v)
        for (int k = 0; k < m.Neighbors[std::size_t(v)].count; ++k) {
            const int n = m.Neighbors[std::size_t(v)].neighbour[k];
            const float dx = m.VertexX[std::size_t(v)] - m.VertexX[std::size_t(n)];
            const float dy = m.VertexY[std::size_t(v)] - m.VertexY[std::size_t(n)];
            const float dz = m.VertexZ[std::size_t(v)] - m.VertexZ[std::size_t(n)];
            // The squared length ranks edges just as the length does, so no root is needed.
            const float d = dx * dx + dy * dy + dz * dz;
            // An edge listed in both end rings is met twice with the same length; the strict
            // comparison keeps the first sighting, and so the first of several equally long edges.
            if (d > best) {
                best = d;
                e = {v, n};
            }
        }
    return e;
}

TEST(MeshRefinement, SplitGivesTheNewVertexFourNeighboursAndKeepsTheOrientation)
{
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        SurfaceMesh m = level == 0 ? gytest::Octahedron() : gytest::GeneratorSphere(level, 20);
        const int nv = m.NrOfVertices, nt = m.NrOfTriangles;
        const int p = 0, q = m.Neighbors[0].neighbour[0];
        // The two triangles are looked up before the split, because the split rewrites their
        // corners.
        const auto [t1, t2] = MrtScan(m, p, q);
        MeshTriangleIndex index;
        std::string message;
        // The index has not been built at this point, so the split has to bring it up to date with
        // the mesh by itself.
        ASSERT_TRUE(SplitMeshEdge(m, index, p, q, message));
        EXPECT_EQ(message, "");
        // Each of the two triangles at the edge is cut in two, which adds one vertex, three edges
        // and two triangles and so keeps the Euler number.
        EXPECT_EQ(m.NrOfVertices, nv + 1);
        EXPECT_EQ(m.NrOfTriangles, nt + 2);
        EXPECT_TRUE(m.ArraysMatchCounts());
        EXPECT_EQ(m.VertexColors.back(), kSplitVertexCode);
        EXPECT_FLOAT_EQ(m.VertexX.back(), 0.5f * (m.VertexX[std::size_t(p)] + m.VertexX[std::size_t(q)]));
        // The four neighbours are p, q and the corner opposite the edge in each of the two old
        // triangles.
        EXPECT_EQ(m.Neighbors.back().count, 4);
        // The new triangles are the old ones with q replaced by m, at the end.
        for (int k = 0; k < 3; ++k) {
            // The old slots t1 and t2 keep the q half, with p replaced by the new vertex, while
            // the triangle appended at nt keeps the p half and must not contain q.
            EXPECT_NE(m.Triangles[3 * std::size_t(t1) + std::size_t(k)], p);
            EXPECT_NE(m.Triangles[3 * std::size_t(t2) + std::size_t(k)], p);
            EXPECT_NE(m.Triangles[3 * std::size_t(nt) + std::size_t(k)], q);
        }
        EXPECT_EQ(gytest::RingProblem(m), "");
        EXPECT_EQ(gytest::ManifoldProblem(m), "");
        // The direction in which rings run relative to the triangle corners must match that of an
        // untouched generated sphere; a split that reversed either one would differ here.
        EXPECT_EQ(gytest::RingFollowsCornerOrder(m), gytest::RingFollowsCornerOrder(gytest::GeneratorSphere(1, 10)));
    }
}

TEST(MeshRefinement, CollapseKeepsAClosedManifoldAndCyclesTheSurvivorCode)
{
    SurfaceMesh m = gytest::GeneratorSphere(2, 20);
    MeshTriangleIndex index;
    std::string message;
    // Collapse edges into vertex 0 three times: 1010, 1019, 1010.
    const std::int32_t codes[3] = {kCollapsedVertexCode, kCollapsedTwiceCode, kCollapsedVertexCode};
    int o = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int nv = m.NrOfVertices, nt = m.NrOfTriangles;
        int f = -1;
        for (int k = 0; k < m.Neighbors[std::size_t(o)].count && f < 0; ++k) {
            const int n = m.Neighbors[std::size_t(o)].neighbour[k];
            // A collapse on a closed mesh leaves the survivor with the sum of both counts minus 4,
            // so 7 and 8 give 11. Requiring n > o keeps the removed vertex above the survivor, so
            // index 0 still names it in the checks below.
            if (m.Neighbors[std::size_t(n)].count + m.Neighbors[std::size_t(o)].count < 16 && n > o)
                f = n;
        }
        ASSERT_GE(f, 0);
        ASSERT_TRUE(CollapseMeshEdge(m, index, f, o, message)) << message;
        EXPECT_EQ(message, "");
        EXPECT_EQ(m.NrOfVertices, nv - 1);
        // The two triangles that shared the collapsed edge vanish with it.
        EXPECT_EQ(m.NrOfTriangles, nt - 2);
        EXPECT_TRUE(m.ArraysMatchCounts());
        EXPECT_EQ(m.VertexColors[std::size_t(o)], codes[round]);
        EXPECT_EQ(gytest::RingProblem(m), "");
        EXPECT_EQ(gytest::ManifoldProblem(m), "");
    }
}

TEST(MeshRefinement, RefineMeshFollowsItsThresholds)
{
    SurfaceMorphState settings;
    // With a mean of 10 this puts the split limit at 12: a longest edge of 12.0 stays and one of
    // 12.5 is split. The comparison is strict at the lower limit too, where 8.0 stays and 7.5
    // collapses.
    settings.GrowThresh = 1.2f;
    struct Case {
        const char* name;
        float longest, shortest, mean;
        bool split, collapsed;
    };
    const Case cases[] = {
        {"longest exactly 1.2 x mean: no split", 12.0f, 9.0f, 10.0f, false, false},
        {"longer: split", 12.5f, 9.0f, 10.0f, true, false},
        {"shortest exactly 0.8 x mean: no collapse", 11.0f, 8.0f, 10.0f, false, false},
        {"shorter: collapse", 11.0f, 7.5f, 10.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh m = gytest::GeneratorSphere(2, 20);
        MeshEdgeExtremes e;
        // The edges are real ones of the mesh but the lengths are invented, so the outcome depends
        // on the values handed over and not on the geometry. p and q name the edge to split, f and
        // o the one to collapse.
        e.p = 0;
        e.q = m.Neighbors[0].neighbour[0];
        e.f = 5;
        e.o = m.Neighbors[5].neighbour[1];
        e.longest = c.longest;
        e.shortest = c.shortest;
        MeshTriangleIndex index;
        const MeshRefinementOutcome r = RefineMesh(m, index, settings, e, c.mean, true, true);
        EXPECT_EQ(r.split, c.split);
        EXPECT_EQ(r.collapsed, c.collapsed);
        EXPECT_EQ(r.message, "");
    }
}

TEST(MeshRefinement, NeighbourCountsBlockSplitAndCollapse)
{
    // A vertex with 12 neighbours blocks the split; 8 and 8 block the collapse.
    SurfaceMesh m = gytest::GeneratorSphere(2, 20);
    MeshTriangleIndex index;
    SurfaceMorphState settings;
    MeshEdgeExtremes e;
    e.p = 0;
    e.q = m.Neighbors[0].neighbour[0];
    // A length of 100 against a mean of 1 is far over the split limit, so only the neighbour count
    // can be what refuses it.
    e.longest = 100;
    m.Neighbors[std::size_t(e.q)].count = 12;  // only its count matters before the split
    MeshRefinementOutcome r = RefineMesh(m, index, settings, e, 1.0f, true, false);
    EXPECT_FALSE(r.split);

    SurfaceMesh n = gytest::GeneratorSphere(2, 20);
    MeshEdgeExtremes s;
    s.f = 0;
    s.o = n.Neighbors[0].neighbour[0];
    // The length is far under 0.8 x 10, which leaves the counts as the only ground for refusal: 8
    // + 8 reaches 16, and a collapse needs a sum below that.
    s.shortest = 0.001f;
    n.Neighbors[0].count = 8;
    n.Neighbors[std::size_t(s.o)].count = 8;
    r = RefineMesh(n, index, settings, s, 10.0f, false, true);
    EXPECT_FALSE(r.collapsed);
}

TEST(MeshRefinement, AReconstructedBoundaryMeshIsLeftAsItIs)
{
    // The rings of a boundary reconstruction run along the squares' edges,
    // not along the diagonals that split them: the third corner of a
    // triangle beside an edge never holds both of its ends, and the ends of
    // an edge share no neighbour. Neither a split nor a collapse can keep
    // such rings cyclic, so every edge is refused and the mesh stays as it
    // was, without a message (the run goes on).
    gytest::ByteVolume v(7, 7, 7, 20);
    // The bright block is 3 x 3 x 3 voxels in the middle of the volume, with two dark voxels on
    // every side, so its surface is closed and does not touch the volume's border.
    for (int z = 2; z <= 4; ++z)
        for (int y = 2; y <= 4; ++y)
            for (int x = 2; x <= 4; ++x)
                v.At(x, y, z) = 235;
    SurfaceMesh m;
    int over6 = -1;
    ASSERT_EQ(BuildBoundaryMesh(v.View(), 4000, m, over6), BoundaryBuildStatus::Ok);
    // The loops below walk this copy, so their bounds and neighbours stay fixed even if a call
    // were to alter m.
    const SurfaceMesh before = m;
    SurfaceMorphState settings;
    MeshTriangleIndex index;
    int edges = 0;
    for (int p = 0; p < before.NrOfVertices; ++p)
        for (int k = 0; k < before.Neighbors[std::size_t(p)].count; ++k) {
            const int q = before.Neighbors[std::size_t(p)].neighbour[k];
            MeshEdgeExtremes e;
            // The same edge is offered for both the split and the collapse, and as the rings are
            // walked from every vertex, an edge listed at both ends is tried in both directions.
            e.p = e.f = p;
            e.q = e.o = q;
            // Both lengths are well past their thresholds for a mean of 1, so a refusal has to
            // come from the rings.
            e.longest = 100.0f;
            e.shortest = 0.001f;
            const MeshRefinementOutcome r = RefineMesh(m, index, settings, e, 1.0f, true, true);
            EXPECT_FALSE(r.split) << p << "-" << q;
            EXPECT_FALSE(r.collapsed) << p << "-" << q;
            EXPECT_EQ(r.message, "") << p << "-" << q;
            ++edges;
        }
    // Without this check an empty mesh would pass, as the loops would never run.
    EXPECT_GT(edges, 0);
    EXPECT_EQ(m.NrOfVertices, before.NrOfVertices);
    EXPECT_EQ(m.Triangles, before.Triangles);
    EXPECT_EQ(m.VertexColors, before.VertexColors);
}

TEST(MeshRefinement, AnOpenMeshRefusesTheCollapseAndStaysValid)
{
    // A sphere with one triangle taken out: its border edges have one triangle.
    SurfaceMesh m = gytest::GeneratorSphere(2, 20);
    // These are two corners of the triangle removed next, so the edge between them is left with a
    // single triangle. The neighbour rings are not edited and still list a and b as neighbours.
    const int a = m.Triangles[0], b = m.Triangles[1];
    m.Triangles.erase(m.Triangles.begin(), m.Triangles.begin() + 3);
    --m.NrOfTriangles;
    const SurfaceMesh before = m;
    MeshTriangleIndex index;
    std::string message;
    EXPECT_FALSE(CollapseMeshEdge(m, index, a, b, message));
    EXPECT_EQ(message, kCollapseOneTriangleMessage);
    EXPECT_EQ(m.Triangles, before.Triangles);
    EXPECT_EQ(m.VertexX, before.VertexX);
    EXPECT_EQ(m.NrOfVertices, before.NrOfVertices);
    // The split of a border edge: its message, nothing changed.
    message.clear();
    EXPECT_FALSE(SplitMeshEdge(m, index, a, b, message));
    // Searching with rfind from position 0 tests for a prefix, so the triangle indices that follow
    // in the message are not pinned down.
    EXPECT_EQ(message.rfind("ERROR: Adding new triangle failed!\nindex of triangle1 = ", 0), 0u) << message;
    EXPECT_EQ(m.Triangles, before.Triangles);
    EXPECT_EQ(m.NrOfVertices, before.NrOfVertices);

    SurfaceMorphState settings;
    MeshEdgeExtremes e;
    e.f = a;
    e.o = b;
    e.shortest = 0.01f;
    const MeshRefinementOutcome r = RefineMesh(m, index, settings, e, 10.0f, false, true);
    EXPECT_FALSE(r.collapsed);
    // Through RefineMesh the refusal reaches the caller in two ways, as the message and as the
    // request to stop decimating.
    EXPECT_TRUE(r.stopDecimation);
    EXPECT_EQ(r.message, kCollapseOneTriangleMessage);
}

TEST(MeshRefinement, IndexFindsWhatAScanFindsThroughManyChanges)
{
    SurfaceMesh m = gytest::NoisySphere(3, 40, 1.0f);
    MeshTriangleIndex index;
    // The fixed seed makes the engine deliver the same sequence on every run, so a failing round
    // can be repeated.
    std::mt19937 gen(3);
    int changes = 0;
    for (int round = 0; round < 300; ++round) {
        const int v = std::uniform_int_distribution<int>(0, m.NrOfVertices - 1)(gen);
        // This reference points into the neighbour array, which a split may reallocate, so it must
        // not be read after the mesh has been changed in this round.
        const MeshVertexRing& r = m.Neighbors[std::size_t(v)];
        const int n = r.neighbour[std::uniform_int_distribution<int>(0, r.count - 1)(gen)];
        // In effect this builds the index in round 0 only: the check at the end of each round
        // demands that it still matches, so every split and collapse has to update it along with
        // the mesh.
        if (!index.Matches(m))
            index.Build(m);
        int t1, t2;
        index.EdgeTriangles(m, v, n, t1, t2);
        // The pairs must agree in order as well as in content, with -1 for a missing triangle.
        ASSERT_EQ(std::make_pair(t1, t2), MrtScan(m, v, n)) << "round " << round;
        std::string message;
        // Even rounds try a split and odd rounds a collapse, within the neighbour limits that
        // RefineMesh is tested for above. The returned bool adds 1 for a change made and 0 for a
        // refusal.
        if (round % 2 == 0 && r.count < 12 && m.Neighbors[std::size_t(n)].count < 12)
            changes += SplitMeshEdge(m, index, v, n, message);
        else if (round % 2 == 1 && r.count + m.Neighbors[std::size_t(n)].count < 16)
            changes += CollapseMeshEdge(m, index, v, n, message);
        ASSERT_EQ(message, "");
        ASSERT_TRUE(index.Matches(m));
    }
    // Refusals and skipped rounds are allowed, so this makes sure that enough of the 300 rounds
    // really altered the mesh for the comparison to mean something.
    EXPECT_GT(changes, 100);
    EXPECT_EQ(gytest::RingProblem(m), "");
    EXPECT_EQ(gytest::ManifoldProblem(m), "");
    // The longest edge of the result splits cleanly as well.
    const auto [p, q] = MrtLongestEdge(m);
    std::string message;
    // The random changes may have left an end with 12 or more neighbours, in which case the split
    // is not tried.
    if (m.Neighbors[std::size_t(p)].count < 12 && m.Neighbors[std::size_t(q)].count < 12) {
        EXPECT_TRUE(SplitMeshEdge(m, index, p, q, message));
    }
}

// VTK's feature edges find no boundary and no non-manifold edge.
TEST(MeshRefinement, RefinedMeshHasNoBoundaryOrNonManifoldEdgeForVtk)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    SurfaceMesh m = gytest::NoisySphere(3, 40, 1.0f);
    MeshTriangleIndex index;
    std::mt19937 gen(11);
    for (int round = 0; round < 200; ++round) {
        const int v = std::uniform_int_distribution<int>(0, m.NrOfVertices - 1)(gen);
        const MeshVertexRing& r = m.Neighbors[std::size_t(v)];
        const int n = r.neighbour[0];
        std::string message;
        // A third of the rounds aim at a split; when its limits are not met, the round falls
        // through to the collapse test, as with counts 12 and 3, whose sum is 15.
        if (round % 3 == 0 && r.count < 12 && m.Neighbors[std::size_t(n)].count < 12)
            SplitMeshEdge(m, index, v, n, message);
        else if (r.count + m.Neighbors[std::size_t(n)].count < 16)
            CollapseMeshEdge(m, index, v, n, message);
    }
    const auto triangles = gytest::TempPath("mrt_triangles.i32");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(triangles, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.Triangles.data()), std::streamsize(4 * m.Triangles.size()));
    // The script makes up its coordinates from the vertex number, as only connectivity matters
    // here; x = i keeps all points distinct. It exits with 0 only if VTK reports no bad edge and
    // every vertex is used by some triangle, so a vertex orphaned by a collapse fails as well.
    const std::string script = gytest::VtkMeshScript(R"PY(
t = np.fromfile(sys.argv[1], dtype='<i4').reshape(-1, 3).astype(np.int64)
nv = int(sys.argv[2])
p = np.array([[float(i), float(i * i % 7), float(i % 13)] for i in range(nv)]).reshape(-1, 3)
bad = vtk_bad_edges(vtk_poly(p, t))
used = len(np.unique(t))
sys.exit(0 if bad == 0 and used == nv else 1)
)PY");
    EXPECT_TRUE(gytest::RunPython(script, {triangles.string(), std::to_string(m.NrOfVertices)}));
    std::filesystem::remove(triangles);
}

}  // namespace
