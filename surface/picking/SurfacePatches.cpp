/*
 * Grows patches of connected vertices with related colour codes, recolours their borders, undoes
 * that again, and lists the voxels along a patch's normals. Growth writes temporary marks into the
 * mesh's VertexColors and replaces them before it returns. Each patch keeps the previous code of
 * its vertices, which is what RestorePatchColors, and through it both removal functions, puts
 * back.
 */
#include "surface/picking/SurfacePatches.h"

#include "surface/maps/SurfaceMapColoring.h"
#include "surface/maps/SurfaceMaps.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

GyHook<void(SurfaceModel& model)> g_hookSurfacePatchesRemoved;

namespace {

// Both marks live in VertexColors only while GrowSurfacePatch runs: the first means taken, the
// second taken and on the border.
constexpr std::int32_t kPatchGrowMark = -10;
constexpr std::int32_t kPatchBorderMark = -11;

// Whether code e is in the colour class of the start code c.
bool SptSameClass(std::int32_t c, std::int32_t e)
{
    // Codes in these ranges come in pairs that differ in the lowest bit, so clearing it compares
    // the pair: a start code of 1 accepts 0 and 1.
    if ((c == 0 || c == 1) || (c >= kPatchCodeBase && c < kPatchCodeBase + 1000))
        return (e & ~1) == (c & ~1);
    if (c >= kOverlayCodeBase && c < kOverlayCodeBase + kOverlayColors)
        return e >= kOverlayCodeBase && e < kOverlayCodeBase + kOverlayColors;
    if (c >= kPackedRGBBase)
        return e >= kPackedRGBBase;
    // Other start codes, negative ones included, match nothing, so the patch stays at its start
    // vertex.
    return false;
}

// Half the length of the cross product of two edges; a degenerate triangle gives 0. The corners
// must be valid vertex indices.
double SptTriangleArea(const SurfaceMesh& m, int t)
{
    const std::int32_t* c = &m.Triangles[3 * static_cast<std::size_t>(t)];
    const auto a = static_cast<std::size_t>(c[0]), b = static_cast<std::size_t>(c[1]),
               d = static_cast<std::size_t>(c[2]);
    const double e1[3] = {m.VertexX[b] - m.VertexX[a], m.VertexY[b] - m.VertexY[a], m.VertexZ[b] - m.VertexZ[a]};
    const double e2[3] = {m.VertexX[d] - m.VertexX[a], m.VertexY[d] - m.VertexY[a], m.VertexZ[d] - m.VertexZ[a]};
    const double x = e1[1] * e2[2] - e1[2] * e2[1], y = e1[2] * e2[0] - e1[0] * e2[2],
                 z = e1[0] * e2[1] - e1[1] * e2[0];
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

bool SptMeshUsable(const SurfaceMesh* m)
{
    return m && m->HasGeometry && m->ArraysMatchCounts() &&
           m->Neighbors.size() >= static_cast<std::size_t>(m->NrOfVertices);
}

}  // namespace

// Puts back the codes saved when patch k was grown. The patch stays in the list; an index out of
// range or a missing mesh does nothing.
void RestorePatchColors(SurfaceModel& model, int k)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || k < 0 || k >= model.m_Patches.Count())
        return;
    for (const PatchVertex& p : model.m_Patches.patches[static_cast<std::size_t>(k)].vertices)
        if (p.vertex >= 0 && p.vertex < mesh->NrOfVertices)
            mesh->VertexColors[static_cast<std::size_t>(p.vertex)] = p.previousCode;
}

bool RemovePatch(SurfaceModel& model, int k)
{
    if (!model.CurrentMesh() || k < 0 || k >= model.m_Patches.Count())
        return false;
    RestorePatchColors(model, k);
    // Later patches move down by one, so an index kept across this call may mean another patch.
    model.m_Patches.patches.erase(model.m_Patches.patches.begin() + k);
    return true;
}

void RemoveAllPatches(SurfaceModel& model)
{
    if (model.m_Patches.Count() == 0)
        return;
    // Newest first, so that a vertex shared by two patches gets its first code back.
    for (int k = model.m_Patches.Count() - 1; k >= 0; --k)
        RestorePatchColors(model, k);
    model.m_Patches.patches.clear();
    model.m_nCurrentPatch = -1;
    // Called after the list is cleared, so the hook finds no patches; with an empty list from the
    // start it is not called.
    g_hookSurfacePatchesRemoved(model);
}

// Breadth-first growth from vertex r over neighbours in its colour class. An index within the list
// regrows that patch, another one appends a patch. An unusable mesh or r outside it returns an
// empty result and leaves the list alone. The returned area stays 0 unless restrictArea is set.
PatchGrowth GrowSurfacePatch(SurfaceModel& model, int r, int index, bool restrictArea, float maxArea)
{
    PatchGrowth g;
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!SptMeshUsable(mesh) || r < 0 || r >= mesh->NrOfVertices)
        return g;
    const std::int32_t c = mesh->VertexColors[static_cast<std::size_t>(r)];
    SurfacePatchList& list = model.m_Patches;
    if (index < 0 || index > list.Count())
        index = list.Count();
    if (index < list.Count()) {
        // The old patch's codes must go back before growth saves codes again, or its border code
        // would be recorded as a vertex's previous code.
        RestorePatchColors(model, index);
        list.patches[static_cast<std::size_t>(index)].vertices.clear();
    } else {
        list.patches.emplace_back();
    }
    const auto nv = mesh->NrOfVertices;
    std::vector<std::int32_t> previous;
    auto take = [&](std::int32_t v) {
        // The code is saved before the mark overwrites it, and both lists grow together, so
        // previous[i] belongs to g.vertices[i].
        previous.push_back(mesh->VertexColors[static_cast<std::size_t>(v)]);
        mesh->VertexColors[static_cast<std::size_t>(v)] = kPatchGrowMark;
        g.vertices.push_back(v);
    };
    if (restrictArea)
        model.m_VertexTriangles.Build(*mesh);
    std::vector<std::uint8_t> counted;
    if (restrictArea)
        counted.assign(static_cast<std::size_t>(mesh->NrOfTriangles), 0);
    // Adds the triangles around v whose three corners are all taken, so a triangle counts once its
    // last corner joins. It must therefore run after take(v); the counted flags prevent adding a
    // triangle twice.
    auto addArea = [&](std::int32_t v) {
        const VertexTriangleTable& tt = model.m_VertexTriangles;
        for (auto i = tt.start[static_cast<std::size_t>(v)]; i < tt.start[static_cast<std::size_t>(v) + 1]; ++i) {
            const int t = tt.triangle[static_cast<std::size_t>(i)];
            if (counted[static_cast<std::size_t>(t)])
                continue;
            const std::int32_t* k = &mesh->Triangles[3 * static_cast<std::size_t>(t)];
            if (mesh->VertexColors[static_cast<std::size_t>(k[0])] == kPatchGrowMark &&
                mesh->VertexColors[static_cast<std::size_t>(k[1])] == kPatchGrowMark &&
                mesh->VertexColors[static_cast<std::size_t>(k[2])] == kPatchGrowMark) {
                counted[static_cast<std::size_t>(t)] = 1;
                g.area += SptTriangleArea(*mesh, t);
            }
        }
    };
    take(r);
    if (restrictArea)
        addArea(r);
    // The limit is tested after adding, so the patch may exceed it: with maxArea 10 and triangles
    // of area 4 joining one by one, growth stops at 12.
    bool full = restrictArea && g.area > maxArea;
    // g.vertices doubles as the queue: take appends at the end while head moves on, and growth
    // ends when head catches up.
    for (std::size_t head = 0; head < g.vertices.size() && !full; ++head) {
        const MeshVertexRing& ring = mesh->Neighbors[static_cast<std::size_t>(g.vertices[head])];
        for (int i = 0; i < std::clamp(ring.count, 0, 12) && !full; ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u < 0 || u >= nv)
                continue;
            const std::int32_t e = mesh->VertexColors[static_cast<std::size_t>(u)];
            if (e == kPatchGrowMark || !SptSameClass(c, e))
                continue;
            take(u);
            if (restrictArea) {
                addArea(u);
                full = g.area > maxArea;
            }
        }
    }
    // Borders: a taken vertex with a neighbour outside the patch.
    for (std::int32_t v : g.vertices) {
        const MeshVertexRing& ring = mesh->Neighbors[static_cast<std::size_t>(v)];
        for (int i = 0; i < std::clamp(ring.count, 0, 12); ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u < 0 || u >= nv)
                continue;
            const std::int32_t e = mesh->VertexColors[static_cast<std::size_t>(u)];
            // Vertices already marked as border still belong to the patch. Without the second
            // test, their inner neighbours would be marked as border too.
            if (e != kPatchGrowMark && e != kPatchBorderMark) {
                mesh->VertexColors[static_cast<std::size_t>(v)] = kPatchBorderMark;
                break;
            }
        }
    }
    SurfacePatch& patch = list.patches[static_cast<std::size_t>(index)];
    patch.vertices.reserve(g.vertices.size());
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        const std::int32_t v = g.vertices[i];
        const bool border = mesh->VertexColors[static_cast<std::size_t>(v)] == kPatchBorderMark;
        patch.vertices.push_back({v, border ? 1 : 0, previous[i]});
        // Clears the last marks: border vertices show the patch's border code, inner ones get
        // their own code back.
        mesh->VertexColors[static_cast<std::size_t>(v)] = border ? patch.borderCode : previous[i];
    }
    return g;
}

// Samples each vertex at depths from, from + 1 and so on up to to, against the normal for positive
// depths. From -1 to 3 gives five samples. The result is a flat list of x, y, z triples without
// duplicates, in the order first met; missing coordinate or normal arrays give an empty list.
std::vector<int> PatchVoxels(const SurfaceSamplingGeometry& g, const std::vector<std::int32_t>& vertices, float from,
                             float to, const int dims[3])
{
    std::vector<int> out;
    if (!g.x || !g.y || !g.z || !g.nx || !g.ny || !g.nz)
        return out;
    std::unordered_set<long long> seen;
    for (std::int32_t v : vertices) {
        if (v < 0 || v >= g.nVertices)
            continue;
        const auto i = static_cast<std::size_t>(v);
        const float p[3] = {g.x[i], g.y[i], g.z[i]};
        const float n[3] = {g.nx[i], g.ny[i], g.nz[i]};
        for (float d = from; d <= to; d += 1.0f) {
            int q[3];
            // Adding 0.5 and truncating rounds to the nearest voxel: 10.2 - 1 + 0.5 = 9.7 gives 9.
            // Samples outside the volume are moved to its edge, not dropped.
            for (int k = 0; k < 3; ++k)
                q[k] = std::clamp(static_cast<int>(p[k] - d * n[k] + 0.5f), 0, std::max(dims[k] - 1, 0));
            // Each coordinate has its own range of 65536 in the key, so keys are unique as long as
            // no dimension is larger than that.
            const long long key = (static_cast<long long>(q[2]) * 65536 + q[1]) * 65536 + q[0];
            if (seen.insert(key).second)
                out.insert(out.end(), q, q + 3);
        }
    }
    return out;
}
