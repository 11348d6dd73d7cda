// The two-ring lists kept with a mesh: their rows, the digest of the rings
// they are checked against, and the curvature majority smoothing over them
// compared with a plain set-based count, pass after pass and after the
// mesh's rings change (refined, replaced, loaded, edited in place).
#include "surface/meshes/MeshNeighbourhoods.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/morphing/ColorFilters.h"
#include "surface/morphing/MeshRefinement.h"

#include "MorphTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// 0, 1 and every code of 10000 and above, packed colours among them.
bool MnhCurvatureType(std::int32_t c) { return c == 0 || c == 1 || c >= kPatchCodeBase; }

// The distinct valid members of v's ring.
std::vector<int> MnhRing(const SurfaceMesh& m, int v)
{
    std::vector<int> ring;
    const MeshVertexRing& r = m.Neighbors[std::size_t(v)];
    for (int i = 0; i < std::clamp(r.count, 0, 12); ++i) {
        const int q = r.neighbour[i];
        if (q >= 0 && q < m.NrOfVertices && std::find(ring.begin(), ring.end(), q) == ring.end())
            ring.push_back(q);
    }
    return ring;
}

// One pass of the majority smoothing written from its definition: the
// vertex's own class plus each vertex of its ring and of the rings of its
// classed ring members once; more concave than convex gives concave; a
// vertex without a classed ring member keeps its code.
std::vector<std::int32_t> MnhReferencePass(const SurfaceMesh& m)
{
    std::vector<std::int32_t> out = m.VertexColors;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const std::int32_t c = m.VertexColors[std::size_t(v)];
        if (!MnhCurvatureType(c))
            continue;
        std::set<int> seen;
        bool anyClassed = false;
        for (int q : MnhRing(m, v)) {
            seen.insert(q);
            if (MnhCurvatureType(m.VertexColors[std::size_t(q)])) {
                anyClassed = true;
                for (int p : MnhRing(m, q))
                    seen.insert(p);
            }
        }
        if (!anyClassed)
            continue;
        // The vertex's own vote is convex only for code 0.
        int convex = c == 0, concave = c != 0;
        for (int q : seen) {
            const std::int32_t d = m.VertexColors[std::size_t(q)];
            if (MnhCurvatureType(d))
                ((d & 1) ? concave : convex) += 1;
        }
        out[std::size_t(v)] = concave > convex ? (c | 1) : (c & ~1);
    }
    return out;
}

// Random curvature classes with a few patch, overlay, packed and hidden codes.
void MnhScatterCodes(SurfaceMesh& m, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 99);
    m.VertexColors.resize(std::size_t(m.NrOfVertices));
    for (std::int32_t& c : m.VertexColors) {
        const int k = pick(rng);
        c = k < 40 ? 0 : k < 80 ? 1 : k < 86 ? kPatchCodeBase + 4 + (k & 1) : k < 91 ? kOverlayCodeBase + 5
            : k < 95 ? PackedRGBCode(9, 9, 9) : -3;
    }
}

SurfaceMesh MnhSphere(unsigned seed)
{
    SurfaceMesh m = gytest::GeneratorSphere(3, 40.0f);
    MnhScatterCodes(m, seed);
    return m;
}

}  // namespace

TEST(MeshTwoRings, RowsHoldTheRingThenTheRingsOfItsMembers)
{
    // A path 0-1-2-3 with a repeated member and indices outside the mesh.
    SurfaceMesh m;
    m.NrOfVertices = 4;
    m.Neighbors.resize(4);
    const std::vector<std::vector<int>> rings = {{1, 1, 7}, {0, 2, -1}, {1, 3}, {2}};
    for (int v = 0; v < 4; ++v)
        for (int q : rings[std::size_t(v)])
            m.Neighbors[std::size_t(v)].neighbour[m.Neighbors[std::size_t(v)].count++] = q;
    const auto lists = BuildTwoRings(m);
    ASSERT_TRUE(lists);
    const std::vector<std::vector<int>> rows = {{1, 0, 2}, {0, 2, 1, 3}, {1, 3, 0, 2}, {2, 1, 3}};
    const std::vector<int> lead = {1, 2, 2, 1};
    ASSERT_EQ(lists->offsets.size(), 5u);
    for (int v = 0; v < 4; ++v) {
        const std::vector<int> row(lists->members.begin() + lists->offsets[std::size_t(v)],
                                   lists->members.begin() + lists->offsets[std::size_t(v) + 1]);
        EXPECT_EQ(row, rows[std::size_t(v)]) << v;
        EXPECT_EQ(lists->firstRing[std::size_t(v)], lead[std::size_t(v)]) << v;
    }
    SurfaceMesh none;
    EXPECT_FALSE(BuildTwoRings(none));
    m.Neighbors.pop_back();  // a ring short
    EXPECT_FALSE(TwoRingsOf(m));
}

TEST(MeshTwoRings, LongRowsOfManyPartsAndTheirFirstPass)
{
    // Why: rows longer than the room set aside for a usual vertex, built in
    // several parts at once, must come out as the plain definition gives
    // them, and the smoothing pass run over them while they are built must
    // equal the pass written from its definition.
    SurfaceMesh m;
    m.NrOfVertices = 30000;
    m.Neighbors.resize(std::size_t(m.NrOfVertices));
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> near(-60, 60), valence(0, 12);
    for (int v = 0; v < m.NrOfVertices; ++v) {
        MeshVertexRing& r = m.Neighbors[std::size_t(v)];
        r.count = v % 97 == 0 ? 0 : (v < 15000 ? 12 : valence(rng));  // long rows first, then mixed
        for (int i = 0; i < r.count; ++i)
            r.neighbour[i] = v % 89 == 0 && i == 1 ? m.NrOfVertices + 5 : (v + near(rng) + m.NrOfVertices) % m.NrOfVertices;
    }
    const auto lists = BuildTwoRings(m);
    ASSERT_TRUE(lists);
    std::size_t longRows = 0;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        std::vector<int> row = MnhRing(m, v);
        const std::size_t lead = row.size();
        for (std::size_t k = 0; k < lead; ++k)
            for (int q : MnhRing(m, row[k]))
                if (std::find(row.begin(), row.end(), q) == row.end())
                    row.push_back(q);
        const std::vector<int> built(lists->members.begin() + lists->offsets[std::size_t(v)],
                                     lists->members.begin() + lists->offsets[std::size_t(v) + 1]);
        ASSERT_EQ(built, row) << v;
        ASSERT_EQ(lists->firstRing[std::size_t(v)], lead) << v;
        longRows += row.size() > 20;
    }
    EXPECT_GT(longRows, 10000u);

    MnhScatterCodes(m, 8);
    std::vector<std::int32_t> expected = m.VertexColors;
    for (int pass = 0; pass < 2; ++pass) {  // built with the first pass, then kept
        SurfaceMesh plain = m;
        plain.VertexColors = expected;
        expected = MnhReferencePass(plain);
        SmoothCurvatureClasses(m);
        ASSERT_EQ(m.VertexColors, expected) << "pass " << pass;
    }
}

TEST(MeshTwoRings, DigestSeesEveryChangeOfTheRings)
{
    const SurfaceMesh sphere = gytest::GeneratorSphere(5, 40.0f);  // more rings than one digest piece
    const std::uint64_t base = DigestOfRings(sphere.Neighbors);
    EXPECT_EQ(DigestOfRings(sphere.Neighbors), base);
    const std::size_t n = sphere.Neighbors.size();
    for (std::size_t v : {std::size_t(0), n / 2, n - 1}) {
        for (int slot : {-1, 0, 11}) {
            std::vector<MeshVertexRing> rings = sphere.Neighbors;
            int& field = slot < 0 ? rings[v].count : rings[v].neighbour[slot];
            field ^= 1 << 20;
            EXPECT_NE(DigestOfRings(rings), base) << v << " " << slot;
        }
    }
    std::vector<MeshVertexRing> shorter(sphere.Neighbors.begin(), sphere.Neighbors.end() - 1);
    EXPECT_NE(DigestOfRings(shorter), base);
    std::vector<MeshVertexRing> swapped = sphere.Neighbors;
    std::swap(swapped[3], swapped[4]);
    EXPECT_NE(DigestOfRings(swapped), base);
}

TEST(MeshTwoRings, KeptBetweenPassesWhileTheRingsStay)
{
    SurfaceMesh cached = MnhSphere(11);
    SurfaceMesh fresh = cached;
    std::vector<std::int32_t> expected = cached.VertexColors;
    SmoothCurvatureClasses(cached);
    const auto kept = cached.KeptTwoRings;
    ASSERT_TRUE(kept);
    for (int pass = 0; pass < 10; ++pass) {
        if (pass > 0)
            SmoothCurvatureClasses(cached);
        fresh.KeptTwoRings.reset();
        SmoothCurvatureClasses(fresh);
        SurfaceMesh plain = fresh;
        plain.VertexColors = expected;
        expected = MnhReferencePass(plain);
        ASSERT_EQ(cached.VertexColors, expected) << "pass " << pass;
        ASSERT_EQ(fresh.VertexColors, expected) << "pass " << pass;
        EXPECT_EQ(cached.KeptTwoRings, kept);  // the same lists, not built again
    }
    SurfaceMesh copy = cached;  // a copy shares the lists
    EXPECT_EQ(copy.KeptTwoRings, kept);
    cached.FreeArrays();
    EXPECT_FALSE(cached.KeptTwoRings);
}

TEST(MeshTwoRings, RingChangesBuildTheListsAgain)
{
    struct Change {
        const char* name;
        void (*apply)(SurfaceMesh&);
    };
    const Change changes[] = {
        {"refined",
         [](SurfaceMesh& m) {
             MeshTriangleIndex index;
             index.Build(m);
             std::string message;
             int splits = 0;
             for (int t = 0; t < m.NrOfTriangles && splits < 20; t += 7)
                 splits += SplitMeshEdge(m, index, m.Triangles[3 * std::size_t(t)],
                                         m.Triangles[3 * std::size_t(t) + 1], message);
             ASSERT_GT(splits, 0);
             MnhScatterCodes(m, 5);
         }},
        {"triangles replaced",
         [](SurfaceMesh& m) {
             // The same vertex count, the corners renumbered (the codes
             // stay where they are), the rings made from the new triangles.
             const bool forward = gytest::RingFollowsCornerOrder(m);
             std::vector<int> order(std::size_t(m.NrOfVertices));
             for (std::size_t v = 0; v < order.size(); ++v)
                 order[v] = static_cast<int>(v);
             std::shuffle(order.begin(), order.end(), std::mt19937(9));
             for (std::int32_t& c : m.Triangles)
                 c = order[std::size_t(c)];
             gytest::RingsFromTriangles(m, forward);
         }},
        {"loaded mesh",
         [](SurfaceMesh& m) {
             SurfaceMesh other = gytest::GeneratorSphere(4, 30.0f);
             MnhScatterCodes(other, 3);
             other.KeptTwoRings.reset();
             m.NrOfVertices = other.NrOfVertices;
             m.NrOfTriangles = other.NrOfTriangles;
             m.Triangles = other.Triangles;
             m.Neighbors = other.Neighbors;
             m.VertexColors = other.VertexColors;
         }},
        {"ring members edited in place",
         [](SurfaceMesh& m) {
             for (int v = 0; v < m.NrOfVertices; v += 3) {
                 MeshVertexRing& r = m.Neighbors[std::size_t(v)];
                 r.neighbour[1] = (r.neighbour[1] + m.NrOfVertices / 2) % m.NrOfVertices;
             }
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SurfaceMesh mesh = MnhSphere(23);
        for (int pass = 0; pass < 3; ++pass)
            SmoothCurvatureClasses(mesh);
        const auto before = mesh.KeptTwoRings;
        ASSERT_TRUE(before);
        change.apply(mesh);
        std::vector<std::int32_t> expected = mesh.VertexColors;
        for (int pass = 0; pass < 3; ++pass) {
            SurfaceMesh plain = mesh;
            plain.VertexColors = expected;
            expected = MnhReferencePass(plain);
            SmoothCurvatureClasses(mesh);
            EXPECT_EQ(mesh.VertexColors, expected) << "pass " << pass;
        }
        EXPECT_NE(mesh.KeptTwoRings, before);
        EXPECT_EQ(mesh.KeptTwoRings->nrOfVertices, mesh.NrOfVertices);
        EXPECT_EQ(mesh.KeptTwoRings->ringsDigest, DigestOfRings(mesh.Neighbors));
    }
}
