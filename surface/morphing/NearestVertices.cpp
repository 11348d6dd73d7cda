/*
 * Finds the vertex, or the three vertices, closest to a point by a linear scan over a whole mesh
 * or over a small connected region. The searches work on a VertexPositions view, so the same code
 * serves a mesh's own coordinates and the reference ones. Distances stay squared during a scan,
 * and only the three-vertex results are converted to real distances at the end. The local searches
 * first let LocalVertexRegion collect candidates, then measure just those.
 */
#include "surface/morphing/NearestVertices.h"

#include "surface/meshes/SurfaceMesh.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>

const char* const kNoLinkedMeshMessage =
    "ERROR: No mesh linked\n Load inflated mesh and establish a link to the folded version.";

namespace {

// Squared reach, 1000 * 1000 = 1000000, compared with squared distances so that no square root is
// needed per vertex.
constexpr float kNvxReach2 = kNearestVertexReach * kNearestVertexReach;

inline float NvxDistance2(const VertexPositions& p, std::size_t v, float x, float y, float z)
{
    const float dx = p.x[v] - x, dy = p.y[v] - y, dz = p.z[v] - z;
    return dx * dx + dy * dy + dz * dz;
}

// Inserts candidate v at squared distance d2 into the three nearest (kept as
// squared distances while searching).
inline void NvxInsert(ThreeNearestVertices& t, std::int32_t v, float d2)
{
    // Written as a negated less-than so that a NaN distance is rejected along with equal and
    // larger ones. On a tie the vertex met earlier keeps its place.
    if (!(d2 < t.distance[2]))
        return;
    int k = 2;
    // Shifts farther entries down until the slot for d2 is free. With 4, 9 and 1000000 held, a
    // candidate of 5 moves 9 to the last slot and gives 4, 5, 9.
    while (k > 0 && d2 < t.distance[k - 1]) {
        t.distance[k] = t.distance[k - 1];
        t.index[k] = t.index[k - 1];
        --k;
    }
    t.distance[k] = d2;
    t.index[k] = v;
}

// Starting each slot at the squared reach makes NvxInsert refuse vertices at 1000 or beyond
// without a separate test.
ThreeNearestVertices NvxStartThree()
{
    ThreeNearestVertices t;
    for (float& d : t.distance)
        d = kNvxReach2;
    return t;
}

// Must run once, after the last insertion, because NvxInsert compares squared values. Slots still
// at index -1 get the plain reach of 1000.
void NvxFinishThree(ThreeNearestVertices& t)
{
    for (int k = 0; k < 3; ++k)
        t.distance[k] = t.index[k] < 0 ? kNearestVertexReach : std::sqrt(t.distance[k]);
}

}  // namespace

// The view borrows the mesh's arrays and owns nothing, so it must not outlive them or a resize.
// Arrays shorter than the vertex count give an empty view, in which a search finds nothing.
VertexPositions VertexPositions::Of(const SurfaceMesh& mesh)
{
    VertexPositions p;
    const auto n = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    if (mesh.VertexX.size() < n || mesh.VertexY.size() < n || mesh.VertexZ.size() < n)
        return p;
    p.x = mesh.VertexX.data();
    p.y = mesh.VertexY.data();
    p.z = mesh.VertexZ.data();
    p.count = static_cast<int>(n);
    return p;
}

VertexPositions VertexPositions::ReferenceOf(const SurfaceModel& model, const SurfaceMesh& mesh)
{
    VertexPositions p;
    const auto n = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    if (model.m_afRefX.size() < n || model.m_afRefY.size() < n || model.m_afRefZ.size() < n)
        return p;
    p.x = model.m_afRefX.data();
    p.y = model.m_afRefY.data();
    p.z = model.m_afRefZ.data();
    p.count = static_cast<int>(n);
    return p;
}

int FindNearestVertexInMesh(const VertexPositions& positions, float x, float y, float z)
{
    float best = kNvxReach2;
    int found = -1;
    const auto n = static_cast<std::size_t>(std::max(positions.count, 0));
    for (std::size_t v = 0; v < n; ++v) {
        const float d2 = NvxDistance2(positions, v, x, y, z);
        if (d2 < best) {
            best = d2;
            found = static_cast<int>(v);
        }
    }
    return found;
}

ThreeNearestVertices FindThreeNearestVertices(const VertexPositions& positions, float x, float y, float z)
{
    ThreeNearestVertices t = NvxStartThree();
    const auto n = static_cast<std::size_t>(std::max(positions.count, 0));
    for (std::size_t v = 0; v < n; ++v)
        NvxInsert(t, static_cast<std::int32_t>(v), NvxDistance2(positions, v, x, y, z));
    NvxFinishThree(t);
    return t;
}

const std::vector<std::int32_t>& LocalVertexRegion::Collect(const SurfaceMesh& mesh, int start, int n)
{
    m_region.clear();
    const int nv = mesh.NrOfVertices;
    if (start < 0 || start >= nv || n <= 0 || mesh.Neighbors.size() < static_cast<std::size_t>(nv) ||
        mesh.VertexColors.size() < static_cast<std::size_t>(nv))
        return m_region;
    // The marks only grow. A larger mesh gets a fresh zeroed array, and the generation restarts so
    // that the increment below makes it 1, a value no mark holds.
    if (m_stamp.size() < static_cast<std::size_t>(nv)) {
        m_stamp.assign(static_cast<std::size_t>(nv), 0);
        m_generation = 0;
    }
    // Raising the generation makes all old marks stale without clearing them. When the 32-bit
    // counter wraps to 0, old marks could match again, so they are wiped and counting restarts at
    // 1.
    if (++m_generation == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        m_generation = 1;
    }
    const std::uint32_t mark = m_generation;
    m_region.reserve(static_cast<std::size_t>(n));
    // The start vertex enters without the colour test, so a region can grow from a vertex with a
    // negative code.
    m_region.push_back(start);
    m_stamp[static_cast<std::size_t>(start)] = mark;
    // m_region is the queue as well: the walk reads it from the front.
    for (std::size_t head = 0; head < m_region.size() && m_region.size() < static_cast<std::size_t>(n); ++head) {
        const MeshVertexRing& ring = mesh.Neighbors[static_cast<std::size_t>(m_region[head])];
        // At most 12 ring entries are read, whatever count says.
        const int count = std::clamp(ring.count, 0, 12);
        for (int i = 0; i < count; ++i) {
            const std::int32_t u = ring.neighbour[i];
            // A vertex with a negative code is neither collected nor walked through, so the region
            // does not spread across such an area.
            if (u < 0 || u >= nv || m_stamp[static_cast<std::size_t>(u)] == mark ||
                mesh.VertexColors[static_cast<std::size_t>(u)] < 0)
                continue;
            m_stamp[static_cast<std::size_t>(u)] = mark;
            m_region.push_back(u);
            if (m_region.size() >= static_cast<std::size_t>(n))
                break;
        }
    }
    return m_region;
}

int FindNearestVertexLocal(const SurfaceMesh& mesh, const VertexPositions& positions, float x, float y, float z,
                           int start, int n, LocalVertexRegion& region)
{
    // The region yields indices of mesh, which are used directly in positions; a view that covers
    // fewer vertices is refused before any lookup.
    if (positions.count < mesh.NrOfVertices)
        return -1;
    float best = kNvxReach2;
    int found = -1;
    for (const std::int32_t v : region.Collect(mesh, start, n)) {
        const float d2 = NvxDistance2(positions, static_cast<std::size_t>(v), x, y, z);
        if (d2 < best) {
            best = d2;
            found = v;
        }
    }
    return found;
}

ThreeNearestVertices FindThreeNearestVerticesLocal(const SurfaceMesh& mesh, const VertexPositions& positions, float x,
                                                   float y, float z, int start, int n, LocalVertexRegion& region)
{
    ThreeNearestVertices t = NvxStartThree();
    // When the positions do not cover the mesh, nothing is inserted and the result stays at -1 and
    // 1000 in each slot.
    if (positions.count >= mesh.NrOfVertices)
        for (const std::int32_t v : region.Collect(mesh, start, n))
            NvxInsert(t, v, NvxDistance2(positions, static_cast<std::size_t>(v), x, y, z));
    NvxFinishThree(t);
    return t;
}

int FindNearestVertex(const SurfaceModel& model, float z, float x, float y, bool linked, std::string& message)
{
    const SurfaceMesh* mesh = model.CurrentMesh();
    // Tested before the mesh pointer, so the message appears even without a current mesh. The
    // other paths leave message untouched.
    if (linked && !model.UseInfoFromFile) {
        message = kNoLinkedMeshMessage;
        return -1;
    }
    if (!mesh)
        return -1;
    const VertexPositions positions = linked ? VertexPositions::ReferenceOf(model, *mesh) : VertexPositions::Of(*mesh);
    // The arguments arrive as z, x, y and are passed on as x, y, z. The index found fits the
    // current mesh in either mode, since reference positions are kept per vertex of that mesh.
    return FindNearestVertexInMesh(positions, x, y, z);
}
