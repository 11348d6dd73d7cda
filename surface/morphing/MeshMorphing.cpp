#include "surface/morphing/MeshMorphing.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/meshes/MeshNeighbourhoods.h"
#include "surface/morphing/MeshRefinement.h"
#include "surface/morphing/ReferenceMesh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <span>

GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookColorMeshByCurvature;
GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookUpdateMeshColorsFromMaps;
GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookAdjustSurfaceArea;
GyHook<const float*(SurfaceModel& model)> g_hookFirstSphereMap;
GyHook<const float*(SurfaceMesh& mesh, int nVertices)> g_hookFirstSurfaceMap;

MorphBox MorphRunBox(bool restrict, const int start[3], const int end[3], const int dims[3])
{
    MorphBox box;
    if (!restrict)
        return box;
    int* lower[3] = {&box.xStart, &box.yStart, &box.zStart};
    int* upper[3] = {&box.xEnd, &box.yEnd, &box.zEnd};
    for (int a = 0; a < 3; ++a) {
        if (start[a] != 0)
            *lower[a] = std::max(start[a], 0);
        if (end[a] != 256)
            *upper[a] = std::min(end[a], dims[a] - 1);
    }
    return box;
}

namespace {

// Edge (i, l) of length d as a candidate for the longest and the shortest edge.
inline void MmgNoteEdge(MeshEdgeExtremes& extremes, float d, int i, int l)
{
    if (d > extremes.longest) {
        extremes.longest = d;
        extremes.p = i;
        extremes.q = l;
    }
    if (d < extremes.shortest) {
        extremes.shortest = d;
        extremes.f = i;
        extremes.o = l;
    }
}

// The same over the packed vertices (the same operations).
void MmgEdgesOfRangePacked(const MorphMeshView& mesh, const MeshPackedVertex* packed, const MorphBox& box, int first,
                           int end, MeshEdgeLengthPart& part)
{
    part = MeshEdgeLengthPart();
    double sum = 0.0;
    long long count = 0;
    MeshEdgeExtremes& extremes = part.extremes;
    for (int i = first; i < end; ++i) {
        const MeshPackedVertex P = packed[i];
        if (P.state < 0)
            continue;
        const MeshVertexRing& ring = mesh.rings[i];
        const int n = std::clamp<int>(ring.count, 0, 12);
        bool eligible = n < 10 && VertexInMorphBox(box, P.x, P.y, P.z);
        for (int k = 0; k < n; ++k) {
            const int l = ring.neighbour[k];
            const MeshPackedVertex L = packed[l];
            if (L.state < 0)
                continue;
            const float dx = L.x - P.x, dy = L.y - P.y, dz = L.z - P.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            sum += d;
            ++count;
            if (eligible && L.state == 1)
                eligible = false;
            if (eligible)
                MmgNoteEdge(extremes, d, i, l);
        }
    }
    part.sum = sum;
    part.count = count;
}

void MmgEdgesOfRange(const MorphMeshView& mesh, const MorphBox& box, int first, int end, MeshEdgeLengthPart& part)
{
    part = MeshEdgeLengthPart();
    double sum = 0.0;
    long long count = 0;
    MeshEdgeExtremes& extremes = part.extremes;
    for (int i = first; i < end; ++i) {
        if (mesh.codes[i] < 0)
            continue;
        const MeshVertexRing& ring = mesh.rings[i];
        const int n = std::clamp<int>(ring.count, 0, 12);
        const float X = mesh.x[i], Y = mesh.y[i], Z = mesh.z[i];
        bool eligible = n < 10 && VertexInMorphBox(box, X, Y, Z);
        for (int k = 0; k < n; ++k) {
            const int l = ring.neighbour[k];
            if (mesh.codes[l] < 0)
                continue;
            const float dx = mesh.x[l] - X, dy = mesh.y[l] - Y, dz = mesh.z[l] - Z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            sum += d;
            ++count;
            if (eligible && mesh.rings[l].count >= 10)
                eligible = false;
            if (eligible)
                MmgNoteEdge(extremes, d, i, l);
        }
    }
    part.sum = sum;
    part.count = count;
}

}  // namespace

float ComputeMeanEdgeLength(const MorphMeshView& mesh, const MorphBox& box, MeshEdgeExtremes& extremes)
{
    std::vector<MeshEdgeLengthPart> parts;
    return ComputeMeanEdgeLength(mesh, box, extremes, parts, nullptr, g_nWorkerThreads);
}

float ComputeMeanEdgeLength(const MorphMeshView& mesh, const MorphBox& box, MeshEdgeExtremes& extremes,
                            std::vector<MeshEdgeLengthPart>& parts, const MeshPackedVertex* packed,
                            int nWorkerThreads)
{
    extremes = MeshEdgeExtremes();
    if (mesh.indirectMesh != 0 || !mesh.rings)
        return 0.0f;
    parts.resize(std::size_t(MeshBlockCount(mesh.nVertices)));
    ForMeshBlocks(nWorkerThreads, mesh.nVertices, [&](int block, int first, int end) {
        // Found on this thread's stack: the blocks' entries share cache lines.
        MeshEdgeLengthPart part;
        if (packed)
            MmgEdgesOfRangePacked(mesh, packed, box, first, end, part);
        else
            MmgEdgesOfRange(mesh, box, first, end, part);
        parts[std::size_t(block)] = part;
    });
    // In block order, as one pass over the vertices would meet them: the
    // first strictly longest and strictly shortest edges win.
    double sum = 0.0;
    long long count = 0;
    for (const MeshEdgeLengthPart& part : parts) {
        sum += part.sum;
        count += part.count;
        const MeshEdgeExtremes& e = part.extremes;
        if (e.p >= 0 && e.longest > extremes.longest) {
            extremes.longest = e.longest;
            extremes.p = e.p;
            extremes.q = e.q;
        }
        if (e.f >= 0 && e.shortest < extremes.shortest) {
            extremes.shortest = e.shortest;
            extremes.f = e.f;
            extremes.o = e.o;
        }
    }
    // No edge qualifies: no mean length (the forces that use it then pull to 0).
    return count > 0 ? static_cast<float>(sum / double(count)) : 0.0f;
}

MeshMorphSettings MorphSettingsFromModel(const SurfaceModel& m)
{
    MeshMorphSettings s;
    s.nrOfIterations = m.NrOfIterations;
    s.smoothTau = m.SmoothTau;
    s.findSurfTau = m.VMRFindSurfTau;
    s.findSurfValue = m.VMRFindSurfValue;
    s.lengthTau = m.LengthTau;
    s.useAvgLength = m.UseAvgLength != 0;
    s.trilinearInterpolation = m.TrilinearInterpolation != 0;
    s.safeLengthChange = m.SafeLengthChange != 0;
    s.borderControl = m.BorderControl;
    s.smoothingMode = m.SmoothingMode != 0;
    s.inflationMode = m.InflationMode != 0;
    s.unfoldingMode = m.UnfoldingMode != 0;
    s.distortionCorrection = m.DistortionCorrection != 0;
    s.morphTowardsSphere = m.MorphTowardsSphere != 0;
    s.toSphereForce = m.ToSphereForce;
    s.keepVerticesOnSphere = m.KeepVerticesOnSphere != 0;
    s.sphereRadius = m.SphereRadius;
    std::copy(m.SphereCenter, m.SphereCenter + 3, s.sphereCenter);
    s.sphereMapRadius = m.SphereMapRadius;
    s.align = m.Align != 0;
    s.alignForce = m.AlignForce;
    s.excludeConvex = m.ExcludeConvex != 0;
    s.excludeConcave = m.ExcludeConcave != 0;
    s.unfoldingSpeed = m.UnfoldingSpeed;
    std::copy(m.UnfoldingCenter, m.UnfoldingCenter + 3, s.unfoldingCenter);
    s.leftHemisphere = m.LeftHemisphere != 0;
    s.colorIndexVectorsEnabled = m.ColorIndexVectorsEnabled != 0;
    for (int j = 0; j < 10; ++j)
        std::copy(m.ColorIndexVectors[j], m.ColorIndexVectors[j] + 3, s.colorIndexVectors[j]);
    s.meanEdgeLength = m.MeanEdgeLength;
    return s;
}

std::string MorphStatusText(int iteration, int nrOfIterations, int nWorkerThreads, const std::string& first,
                            const std::string& second)
{
    char buffer[512];
    if (nWorkerThreads >= 2)
        std::snprintf(buffer, sizeof buffer, "Iteration: %i / %i  (%i worker threads)   %s    %s", iteration,
                      nrOfIterations, nWorkerThreads, first.c_str(), second.c_str());
    else
        std::snprintf(buffer, sizeof buffer, "Iteration: %i / %i    %s    %s", iteration, nrOfIterations,
                      first.c_str(), second.c_str());
    return buffer;
}

namespace {

// A mesh the morphing can work on: arrays as long as the counts claim, rings
// for an ordinary mesh, every neighbour index within the mesh.
bool MmgUsable(const SurfaceMesh& mesh)
{
    if (mesh.NrOfVertices <= 0 || !mesh.ArraysMatchCounts())
        return false;
    if (mesh.IndirectMesh > 0)
        return true;
    if (mesh.Neighbors.size() != static_cast<std::size_t>(mesh.NrOfVertices))
        return false;
    for (const MeshVertexRing& r : mesh.Neighbors) {
        if (r.count < 0 || r.count > 12)
            return false;
        for (int k = 0; k < r.count; ++k)
            if (r.neighbour[k] < 0 || r.neighbour[k] >= mesh.NrOfVertices)
                return false;
    }
    return true;
}

std::string MmgFormat(const char* format, double value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The mesh's arrays for the step, with the reference lengths and the first
// surface map only when they have one entry per vertex of the mesh as it is.
MorphMeshView MmgView(SurfaceModel& model, SurfaceMesh& mesh)
{
    MorphMeshView view = mesh.MorphView();
    const auto nv = static_cast<std::size_t>(mesh.NrOfVertices);
    view.refEdgeLengths = model.m_pRefEdgeLengths.size() == nv * 12 ? model.m_pRefEdgeLengths.data() : nullptr;
    view.mapValues = g_hookFirstSurfaceMap(mesh, mesh.NrOfVertices);
    return view;
}

// Moves vertex v in the mesh's coordinate arrays, and in the packed copy
// where there is one.
inline void MmgPlace(float* X, float* Y, float* Z, MeshPackedVertex* packed, int v, float x, float y, float z)
{
    X[v] = x;
    Y[v] = y;
    Z[v] = z;
    if (packed) {
        packed[v].x = x;
        packed[v].y = y;
        packed[v].z = z;
    }
}

}  // namespace

void TriangleGuard::Build(const SurfaceMesh& mesh)
{
    m_trianglesKnown = mesh.NrOfTriangles;
    m_readable = BuildTriangleNeighbours(mesh, m_firstOf, m_trianglesOf, m_across);
    if (!m_readable)
        return;
    const int nv = mesh.NrOfVertices;
    const int nt = mesh.NrOfTriangles;
    m_closed = std::all_of(m_across.begin(), m_across.end(), [](int u) { return u >= 0; });
    // Closed, it has 3 nt / 2 edges: the Euler characteristic is nv - nt / 2.
    m_sphere = m_closed && 2 * std::int64_t(nv) - std::int64_t(nt) == 4;
}

template <class Measure, class Wrong, class Moved>
void TriangleGuard::RepairHeldVertices(SurfaceMesh& mesh, MeshPackedVertex* packed, const Measure& measure,
                                       const Wrong& wrong, const Moved& moved, float standOut,
                                       int nWorkerThreads)
{
    const auto nv = std::size_t(mesh.NrOfVertices);
    m_heldSteps.resize(nv, 0);
    m_failedRepairs.resize(nv, 0);
    m_distance.resize(nv, -1);
    m_triangleMark.resize(std::size_t(mesh.NrOfTriangles), 0);
    float* X = mesh.VertexX.data();
    float* Y = mesh.VertexY.data();
    float* Z = mesh.VertexZ.data();
    const MeshVertexRing* rings = mesh.Neighbors.size() == nv ? mesh.Neighbors.data() : nullptr;
    for (std::size_t v = 0; v < nv; ++v)
        m_heldSteps[v] = m_back[v] ? m_heldSteps[v] + 1 : 0;
    if (!rings)
        return;
    const auto place = [&](int u, float x, float y, float z) { MmgPlace(X, Y, Z, packed, u, x, y, z); };
    // Calls f(w) for each neighbour w of u.
    const auto forRing = [&](int u, const auto& f) {
        const MeshVertexRing& r = rings[u];
        for (int k = 0; k < std::clamp(r.count, 0, 12); ++k)
            f(r.neighbour[k]);
    };
    // The ring of a reconstructed mesh holds the voxel edges only, not the
    // corners across the squares' diagonals. Where u stood far out, a
    // triangle across a diagonal can stay turned over at the mean of its
    // ring, or the corner across the diagonal, held, pins a triangle of u
    // that faces against a neighbour. So a repair that fails on the ring
    // tries the corners of u's triangles instead.
    const std::int32_t* const tri = mesh.Triangles.data();
    // Calls f(w) for each other corner of each triangle of u (a corner of
    // two of them twice).
    const auto forCorners = [&](int u, const auto& f) {
        for (int i = m_firstOf[std::size_t(u)]; i < m_firstOf[std::size_t(u) + 1]; ++i) {
            const std::int32_t* corners = tri + 3 * std::size_t(m_trianglesOf[std::size_t(i)]);
            for (int k = 0; k < 3; ++k)
                if (corners[k] != u)
                    f(int(corners[k]));
        }
    };
    // The mean of the vertices forEach(u, f) hands to f; false for none.
    const auto meanOf = [&](int u, const auto& forEach, float c[3]) {
        double sum[3] = {0.0, 0.0, 0.0};
        int n = 0;
        forEach(u, [&](int w) {
            sum[0] += X[w];
            sum[1] += Y[w];
            sum[2] += Z[w];
            ++n;
        });
        if (n == 0)
            return false;
        for (int a = 0; a < 3; ++a)
            c[a] = static_cast<float>(sum[a] / n);
        return true;
    };
    // The mean of the neighbours of u, false for a vertex without any.
    const auto ringMean = [&](int u, float c[3]) { return meanOf(u, forRing, c); };
    // The mean of the other corners of u's triangles, false without any.
    const auto cornerMean = [&](int u, float c[3]) { return meanOf(u, forCorners, c); };
    // How far u lies from the mean of its neighbours (0 without any).
    const auto offset = [&](int u) {
        float c[3];
        if (!ringMean(u, c))
            return 0.0f;
        const float dx = c[0] - X[u], dy = c[1] - Y[u], dz = c[2] - Z[u];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    // A spike: u stands out of its ring (offsetOf(u)) by more than the bound
    // and by more than kGuardSpikeRatio times as far as its neighbours stand
    // out of theirs on average (on a coarse convex mesh every vertex stands
    // out alike, and none is a spike).
    const auto spike = [&](int u, const auto& offsetOf) {
        const float own = offsetOf(u);
        if (own <= standOut)
            return false;
        const MeshVertexRing& r = rings[u];
        const int n = std::clamp(r.count, 0, 12);
        double around = 0.0;
        for (int k = 0; k < n; ++k)
            around += offsetOf(r.neighbour[k]);
        return double(own) * n > kGuardSpikeRatio * around;
    };
    // Spikes are looked for in the first step and every kGuardRepairAfter
    // steps after it, as often as the vertices held back are repaired: first
    // where the vertices stand after the rounds (on the pool), then again
    // when a vertex's turn comes, after the repairs before it.
    if (standOut > 0.0f && m_spikeSteps++ % kGuardRepairAfter != 0)
        standOut = 0.0f;
    if (standOut > 0.0f) {
        m_offsets.resize(nv);
        ForMeshBlocks(nWorkerThreads, int(nv), [&](int, int first, int end) {
            for (int u = first; u < end; ++u)
                m_offsets[std::size_t(u)] = offset(u);
        });
    }
    const auto offsetAfterRounds = [this](int u) { return m_offsets[std::size_t(u)]; };
    // The triangles of vertex u and their edge neighbours, each once.
    const auto noteAround = [this](int u) {
        const auto note = [this](int t) {
            if (!m_triangleMark[std::size_t(t)]) {
                m_triangleMark[std::size_t(t)] = 1;
                m_patchTriangles.push_back(t);
            }
        };
        for (int i = m_firstOf[std::size_t(u)]; i < m_firstOf[std::size_t(u) + 1]; ++i) {
            const int t = m_trianglesOf[std::size_t(i)];
            note(t);
            for (int k = 0; k < 3; ++k)
                if (const int a = m_across[3 * std::size_t(t) + std::size_t(k)]; a >= 0)
                    note(a);
        }
    };
    // The harmonic repair of v0: the vertex and its first ring (or the other
    // corners of its triangles: viaCorners), where they are meant to move,
    // the second ring (or the corners of those) holding them. True when it
    // stands; else the patch is left as it was.
    const auto repairPatch = [&](int v0, bool viaCorners) {
        m_patch.assign(1, v0);
        m_distance[std::size_t(v0)] = 0;
        for (std::size_t q = 0; q < m_patch.size(); ++q) {
            const int u = m_patch[q];
            if (m_distance[std::size_t(u)] >= 2)
                continue;
            const auto reach = [&](int w) {
                if (m_distance[std::size_t(w)] < 0) {
                    m_distance[std::size_t(w)] = m_distance[std::size_t(u)] + 1;
                    m_patch.push_back(w);
                }
            };
            if (viaCorners)
                forCorners(u, reach);
            else
                forRing(u, reach);
        }
        m_inner.clear();
        for (const int u : m_patch)
            if (m_distance[std::size_t(u)] < 2 && (m_back[std::size_t(u)] || moved(u)))
                m_inner.push_back(u);
        for (const int u : m_patch)
            m_distance[std::size_t(u)] = -1;
        m_saved.clear();
        for (const int u : m_inner)
            m_saved.insert(m_saved.end(), {X[u], Y[u], Z[u]});
        for (int sweep = 0; sweep < kGuardRepairSweeps; ++sweep)
            for (const int u : m_inner)
                if (float c[3]; ringMean(u, c))
                    place(u, c[0], c[1], c[2]);
        m_harmonic.clear();
        for (const int u : m_inner)
            m_harmonic.insert(m_harmonic.end(), {X[u], Y[u], Z[u]});
        // The triangles the moves touch, and their edge neighbours, whose
        // standing among their own neighbours they change.
        m_patchTriangles.clear();
        for (const int u : m_inner)
            noteAround(u);
        for (const int t : m_patchTriangles)
            m_triangleMark[std::size_t(t)] = 0;
        for (float part = 1.0f; part >= 0.25f; part *= 0.5f) {
            for (std::size_t i = 0; i < m_inner.size(); ++i) {
                const float* a = &m_saved[3 * i];
                const float* b = &m_harmonic[3 * i];
                place(m_inner[i], a[0] + part * (b[0] - a[0]), a[1] + part * (b[1] - a[1]),
                      a[2] + part * (b[2] - a[2]));
            }
            for (const int t : m_patchTriangles)
                measure(t);
            if (std::none_of(m_patchTriangles.begin(), m_patchTriangles.end(), wrong)) {
                for (const int u : m_inner)
                    m_heldSteps[std::size_t(u)] = 0;
                return true;
            }
        }
        for (std::size_t i = 0; i < m_inner.size(); ++i)
            place(m_inner[i], m_saved[3 * i], m_saved[3 * i + 1], m_saved[3 * i + 2]);
        for (const int t : m_patchTriangles)
            measure(t);
        return false;
    };
    // The vertex alone, with its triangles and their neighbours checked: to
    // the mean of its neighbours, else (withCorners) to that of the other
    // corners of its triangles. True when it stands.
    const auto repairVertex = [&](int v0, bool withCorners) {
        m_patchTriangles.clear();
        noteAround(v0);
        for (const int t : m_patchTriangles)
            m_triangleMark[std::size_t(t)] = 0;
        const float start[3] = {X[v0], Y[v0], Z[v0]};
        for (const bool viaCorners : {false, true}) {
            float c[3];
            if (viaCorners && !withCorners)
                continue;
            if (!(viaCorners ? cornerMean(v0, c) : ringMean(v0, c)))
                continue;
            for (float part = 1.0f; part >= 0.25f; part *= 0.5f) {
                place(v0, start[0] + part * (c[0] - start[0]), start[1] + part * (c[1] - start[1]),
                      start[2] + part * (c[2] - start[2]));
                for (const int t : m_patchTriangles)
                    measure(t);
                if (std::none_of(m_patchTriangles.begin(), m_patchTriangles.end(), wrong))
                    return true;
            }
        }
        place(v0, start[0], start[1], start[2]);
        for (const int t : m_patchTriangles)
            measure(t);
        return false;
    };
    for (int v0 = 0; v0 < int(nv); ++v0) {
        if (m_heldSteps[std::size_t(v0)] < kGuardRepairAfter &&
            !(standOut > 0.0f && spike(v0, offsetAfterRounds) && spike(v0, offset)))
            continue;
        // A vertex that could not be repaired is tried again after as many
        // steps as the first time.
        m_heldSteps[std::size_t(v0)] = 0;
        // The corners' repairs act on a balloon's sheet only, the harmonic
        // one over the corners after kGuardCornerRepairAfter failed repairs
        // in a row (see there).
        int& failed = m_failedRepairs[std::size_t(v0)];
        if (repairPatch(v0, false) || repairVertex(v0, m_sphere) ||
            (m_sphere && failed >= kGuardCornerRepairAfter && repairPatch(v0, true)))
            failed = 0;
        else
            ++failed;
    }
}

int TriangleGuard::Apply(SurfaceMesh& mesh, const float* oldX, const float* oldY, const float* oldZ,
                         MeshPackedVertex* packed, int nWorkerThreads)
{
    // The positions before this step are those the last step left, whose
    // triangles are known from then, unless the mesh changed since.
    bool beforeKnown = m_afterKnown;
    m_afterKnown = false;
    if (mesh.IndirectMesh > 0 || mesh.NrOfTriangles <= 0 || mesh.NrOfVertices <= 0)
        return 0;
    const int nv = mesh.NrOfVertices;
    const int nt = mesh.NrOfTriangles;
    if (mesh.Triangles.size() < 3 * std::size_t(nt) || mesh.VertexX.size() < std::size_t(nv))
        return 0;
    const std::int32_t* tri = mesh.Triangles.data();
    if (m_trianglesKnown != nt || m_firstOf.size() != std::size_t(nv) + 1) {
        Build(mesh);
        beforeKnown = false;
    }
    if (!m_readable)
        return 0;  // not a mesh the guard can read
    float* X = mesh.VertexX.data();
    float* Y = mesh.VertexY.data();
    float* Z = mesh.VertexZ.data();
    // The unit normal of triangle t and twice its area (the length of the
    // cross product of two of its sides); a triangle without area has the
    // zero normal. The corners as they stand are read from the packed copy
    // where there is one (one cache line a corner).
    const auto normal = [](const float u[3], const float w[3], float* out) {
        const float c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float s = length > 0.0f ? 1.0f / length : 0.0f;
        out[0] = c[0] * s;
        out[1] = c[1] * s;
        out[2] = c[2] * s;
        out[3] = length;
    };
    const auto cross = [tri, &normal](int t, const float* x, const float* y, const float* z, float* out) {
        const int a = tri[3 * t], b = tri[3 * t + 1], d = tri[3 * t + 2];
        const float u[3] = {x[b] - x[a], y[b] - y[a], z[b] - z[a]};
        const float w[3] = {x[d] - x[a], y[d] - y[a], z[d] - z[a]};
        normal(u, w, out);
    };
    const auto crossPacked = [tri, &normal](int t, const MeshPackedVertex* p, float* out) {
        const MeshPackedVertex& a = p[tri[3 * t]];
        const MeshPackedVertex& b = p[tri[3 * t + 1]];
        const MeshPackedVertex& d = p[tri[3 * t + 2]];
        const float u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float w[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
        normal(u, w, out);
    };
    if (beforeKnown)
        m_before.swap(m_after);
    m_before.resize(4 * std::size_t(nt));
    m_after.resize(4 * std::size_t(nt));
    // Raw arrays: the passes below store through float pointers, which the
    // compiler could not tell from the vectors' own.
    float* const before = m_before.data();
    float* const after = m_after.data();
    const int* const across = m_across.data();
    // The blocks' sums of the areas before the step, added in block order.
    // With them, in an inflation of a closed mesh, the sums of the triangles'
    // signed volumes over the origin (times 6), whose sign tells which side
    // of the surface is outside.
    const bool push = m_inflating && m_closed;
    const int blocks = MeshBlockCount(nt);
    m_blockSums.resize(2 * std::size_t(blocks));  // every block writes its own
    double* const blockSums = m_blockSums.data();
    ForMeshBlocks(nWorkerThreads, nt, [&](int block, int first, int end) {
        double sum = 0.0, volume = 0.0;
        for (int t = first; t < end; ++t) {
            float* const b = before + 4 * std::size_t(t);
            if (!beforeKnown)
                cross(t, oldX, oldY, oldZ, b);
            sum += b[3];
            float* const a = after + 4 * std::size_t(t);
            if (packed)
                crossPacked(t, packed, a);
            else
                cross(t, X, Y, Z, a);
            if (push) {
                const int c = tri[3 * t];
                volume += double(a[3]) * (double(a[0]) * X[c] + double(a[1]) * Y[c] + double(a[2]) * Z[c]);
            }
        }
        blockSums[2 * block] = sum;
        blockSums[2 * block + 1] = volume;
    });
    double sum = 0.0, volume = 0.0;
    for (int block = 0; block < blocks; ++block) {
        sum += m_blockSums[2 * std::size_t(block)];
        volume += m_blockSums[2 * std::size_t(block) + 1];
    }
    const float floor2 = static_cast<float>(kGuardAreaFloor * sum / double(nt));  // twice the smallest area
    // The floor of triangle t (twice the area): from its own neighbourhood,
    // see kGuardLocalFloorMin.
    const auto floorOf = [&](int t) {
        const int* u = across + 3 * std::size_t(t);
        float local = before[4 * std::size_t(t) + 3];
        int n = 1;
        for (int j = 0; j < 3; ++j)
            if (u[j] >= 0) {
                local += before[4 * std::size_t(u[j]) + 3];
                ++n;
            }
        local *= static_cast<float>(kGuardAreaFloor) / float(n);
        return std::max(static_cast<float>(kGuardLocalFloorMin) * floor2, std::min(floor2, local));
    };
    // The rounding of a rescale, as a length: kGuardRoundingMargin times the
    // last bit of the largest coordinate.
    float largest = 0.0f;
    for (int v = 0; v < nv; ++v)
        largest = std::max({largest, std::fabs(X[v]), std::fabs(Y[v]), std::fabs(Z[v])});
    const float rounding =
        static_cast<float>(kGuardRoundingMargin * std::numeric_limits<float>::epsilon() * largest);
    // Twice the area of triangle t (area2) over its longest side: its height.
    const auto height = [&](int t, float area2) {
        float longest = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const int p = tri[3 * t + k], q = tri[3 * t + (k + 1) % 3];
            const float dx = packed ? packed[p].x - packed[q].x : X[p] - X[q];
            const float dy = packed ? packed[p].y - packed[q].y : Y[p] - Y[q];
            const float dz = packed ? packed[p].z - packed[q].z : Z[p] - Z[q];
            longest = std::max(longest, dx * dx + dy * dy + dz * dz);
        }
        return longest > 0.0f ? area2 / std::sqrt(longest) : 0.0f;
    };

    // How upright triangle t stands among its neighbours in n (before or
    // after): the middle of the three cosines between its normal and theirs.
    // Below zero it faces against two of them or all three; a missing
    // neighbour counts as one that agrees. Where two cosines reach kStands
    // (above any bound of the rule below) the triangle stands, whatever the
    // third: kStands then.
    constexpr float kStands = kGuardUprightCosine + 0.5f;
    const auto middle = [across](const float* n, int t) {
        const int* u = across + 3 * std::size_t(t);
        const float* p = n + 4 * std::size_t(t);
        float c[3];
        int standing = 0;
        for (int j = 0; j < 3; ++j) {
            c[j] = 1.0f;
            if (u[j] >= 0) {
                const float* q = n + 4 * std::size_t(u[j]);
                c[j] = p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
            }
            if (c[j] >= kStands && ++standing == 2)
                return kStands;
        }
        return std::max(std::min(c[0], c[1]), std::min(std::max(c[0], c[1]), c[2]));
    };
    // The smallest of the cosines between the normal of triangle t and those
    // of its edge neighbours in n (before or after); 1 without any.
    const auto least = [across](const float* n, int t) {
        const int* u = across + 3 * std::size_t(t);
        const float* p = n + 4 * std::size_t(t);
        float c = 1.0f;
        for (int j = 0; j < 3; ++j)
            if (u[j] >= 0) {
                const float* q = n + 4 * std::size_t(u[j]);
                c = std::min(c, p[0] * q[0] + p[1] * q[1] + p[2] * q[2]);
            }
        return c;
    };
    const auto wrong = [&](int t) {
        const float* b = before + 4 * std::size_t(t);
        const float* a = after + 4 * std::size_t(t);
        if (a[3] < std::min(floor2, b[3]) && a[3] < floorOf(t))
            return true;
        // Turned over within the step, unless that undid a fold: it faced
        // against a neighbour before and faces none now.
        if (b[3] > 0.0f && a[0] * b[0] + a[1] * b[1] + a[2] * b[2] <= 0.0f &&
            !(least(before, t) < 0.0f && least(after, t) > kGuardUprightCosine))
            return true;
        const float now = middle(after, t);
        if (now >= kStands || now >= middle(before, t))
            return false;
        if (now < kGuardUprightCosine)
            return true;
        // Turning away from its neighbours: the bound of the upright rule,
        // raised for thin triangles (kGuardRoundingMargin).
        float h = height(t, a[3]);
        for (int j = 0; j < 3; ++j)
            if (const int u = across[3 * std::size_t(t) + std::size_t(j)]; u >= 0)
                h = std::min(h, height(u, after[4 * std::size_t(u) + 3]));
        const float bound = kGuardUprightCosine + (h > 0.0f ? std::min(0.5f, rounding / h) : 0.5f);
        return now < bound;
    };
    const auto moved = [&](int v) { return X[v] != oldX[v] || Y[v] != oldY[v] || Z[v] != oldZ[v]; };

    // Per vertex: taken back; per triangle: in the next round's list. Both
    // are all clear between calls.
    m_back.resize(std::size_t(nv), 0);
    m_queued.resize(std::size_t(nt), 0);
    // The first round reads every triangle (on the pool), each block listing
    // its wrong ones; later rounds only those around the vertices taken back
    // and their neighbours.
    m_blockWrong.resize(std::size_t(blocks));
    ForMeshBlocks(nWorkerThreads, nt, [&](int block, int first, int end) {
        std::vector<int>& found = m_blockWrong[std::size_t(block)];
        found.clear();
        for (int t = first; t < end; ++t)
            if (wrong(t))
                found.push_back(t);
    });
    // The lists of the rounds keep their memory from call to call. The
    // vertices taken back are appended to m_takenBack, a round's own at its end.
    m_check.clear();
    for (const std::vector<int>& found : m_blockWrong)
        m_check.insert(m_check.end(), found.begin(), found.end());
    m_takenBack.clear();
    const auto takeBack = [&](int t) {
        int taken = 0;
        for (int k = 0; k < 3; ++k) {
            const int v = tri[3 * t + k];
            if (m_back[std::size_t(v)] || !moved(v))
                continue;
            m_back[std::size_t(v)] = 1;
            m_takenBack.push_back(v);
            ++taken;
        }
        return taken;
    };
    const auto queue = [&](int t) {
        if (!m_queued[std::size_t(t)]) {
            m_queued[std::size_t(t)] = 1;
            m_next.push_back(t);
        }
    };
    while (!m_check.empty()) {
        const std::size_t roundFirst = m_takenBack.size();
        for (const int t : m_check) {
            m_queued[std::size_t(t)] = 0;
            if (!wrong(t))
                continue;
            // A triangle that stood still was turned over by its neighbours.
            if (takeBack(t) == 0 && !moved(tri[3 * t]) && !moved(tri[3 * t + 1]) && !moved(tri[3 * t + 2]))
                for (int k = 0; k < 3; ++k)
                    if (const int u = across[3 * std::size_t(t) + std::size_t(k)]; u >= 0)
                        takeBack(u);
        }
        // Take the moves back and check again the triangles at those vertices
        // and their neighbours, which they may have turned.
        const std::span<const int> now(m_takenBack.data() + roundFirst, m_takenBack.size() - roundFirst);
        m_next.clear();
        for (const int v : now)
            MmgPlace(X, Y, Z, packed, v, oldX[v], oldY[v], oldZ[v]);
        for (const int v : now)
            for (int i = m_firstOf[std::size_t(v)]; i < m_firstOf[std::size_t(v) + 1]; ++i) {
                const int t = m_trianglesOf[std::size_t(i)];
                cross(t, X, Y, Z, after + 4 * std::size_t(t));
            }
        for (const int v : now)
            for (int i = m_firstOf[std::size_t(v)]; i < m_firstOf[std::size_t(v) + 1]; ++i) {
                const int t = m_trianglesOf[std::size_t(i)];
                queue(t);
                for (int k = 0; k < 3; ++k)
                    if (const int u = across[3 * std::size_t(t) + std::size_t(k)]; u >= 0)
                        queue(u);
            }
        m_check.swap(m_next);
    }
    // The edge of an equilateral triangle of the mean area before the step
    // (the sum is of twice the areas).
    const double edge = std::sqrt(2.0 * sum / double(nt) / std::sqrt(3.0));
    RepairHeldVertices(mesh, packed, [&](int t) { cross(t, X, Y, Z, after + 4 * std::size_t(t)); }, wrong, moved,
                       m_inflating ? static_cast<float>(kGuardStandOut * edge) : 0.0f, nWorkerThreads);
    // In an inflation each vertex taken back goes out along its normal (the
    // area-weighted sum of its triangles' normals, turned outwards) by
    // kGuardPush edges, unless that makes a triangle of it or a neighbour of
    // one wrong; in the order the rounds took them back, on any number of
    // threads the same.
    if (push && volume != 0.0) {
        const float length = static_cast<float>(kGuardPush * edge) * (volume > 0.0 ? 1.0f : -1.0f);
        const auto remeasure = [&](int v) {
            for (int i = m_firstOf[std::size_t(v)]; i < m_firstOf[std::size_t(v) + 1]; ++i) {
                const int t = m_trianglesOf[std::size_t(i)];
                cross(t, X, Y, Z, after + 4 * std::size_t(t));
            }
        };
        const auto place = [&](int v, float x, float y, float z) { MmgPlace(X, Y, Z, packed, v, x, y, z); };
        for (const int v : m_takenBack) {
            float n[3] = {0.0f, 0.0f, 0.0f};
            for (int i = m_firstOf[std::size_t(v)]; i < m_firstOf[std::size_t(v) + 1]; ++i) {
                const float* a = after + 4 * std::size_t(m_trianglesOf[std::size_t(i)]);
                for (int k = 0; k < 3; ++k)
                    n[k] += a[k] * a[3];
            }
            const float norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (!(norm > 0.0f))
                continue;
            const float s = length / norm;
            const float start[3] = {X[v], Y[v], Z[v]};
            place(v, start[0] + s * n[0], start[1] + s * n[1], start[2] + s * n[2]);
            remeasure(v);
            bool fine = true;
            for (int i = m_firstOf[std::size_t(v)]; i < m_firstOf[std::size_t(v) + 1] && fine; ++i) {
                const int t = m_trianglesOf[std::size_t(i)];
                fine = !wrong(t);
                for (int k = 0; k < 3 && fine; ++k)
                    if (const int u = across[3 * std::size_t(t) + std::size_t(k)]; u >= 0)
                        fine = !wrong(u);
            }
            if (!fine) {
                place(v, start[0], start[1], start[2]);
                remeasure(v);
            }
        }
    }
    for (const int v : m_takenBack)
        m_back[std::size_t(v)] = 0;
    m_afterKnown = true;
    return static_cast<int>(m_takenBack.size());
}

bool MorphStepsGuarded(const SurfaceModel& model, const SurfaceMesh& mesh)
{
    if (mesh.IndirectMesh > 0 || model.UnfoldingMode)
        return false;
    return model.InflationMode || MorphStepSmoothingForceOnly(MorphSettingsFromModel(model));
}

MeshMorphRunResult MorphMeshInModel(SurfaceModel& model, const MeshMorphRunContext& context)
{
    MeshMorphRunResult result;
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || !MmgUsable(*mesh))
        return result;
    const bool refine = model.MeshGrowth || model.MeshDecimation;
    if (refine)
        std::vector<std::int32_t>().swap(mesh->ColorUndo);  // the vertex count may change
    const int nThreads = context.nWorkerThreads;
    const MorphBox& box = context.box;

    // The work data of the run, kept between its iterations: the positions a
    // step writes (which then change places with the mesh's), the blocks'
    // measures and lists.
    std::vector<float> newX, newY, newZ;
    // The mesh's vertices packed as they stand (ordinary meshes), and the
    // second copy the step writes; repacked after anything but the step and
    // the normals changed the mesh (refinement, repaints).
    std::vector<MeshPackedVertex> packed, newPacked;
    bool repack = true;
    std::vector<MeshEdgeLengthPart> edgeParts;
    MeshNormalsWork normalsWork;
    if (model.MorphTowardsSphere) {
        double c[3] = {0.0, 0.0, 0.0};
        for (int v = 0; v < mesh->NrOfVertices; ++v) {
            c[0] += mesh->VertexX[std::size_t(v)];
            c[1] += mesh->VertexY[std::size_t(v)];
            c[2] += mesh->VertexZ[std::size_t(v)];
        }
        for (int a = 0; a < 3; ++a)
            model.SphereCenter[a] = static_cast<float>(c[a] / double(mesh->NrOfVertices));
    }
    if (model.AdjustSurfArea && model.UseInfoFromFile)
        g_hookAdjustSurfaceArea(model, *mesh);
    if (!g_hookFirstSphereMap(model) || !g_hookFirstSurfaceMap(*mesh, mesh->NrOfVertices))
        model.Align = 0;
    GySetStatusText(MorphStatusText(1, model.NrOfIterations, nThreads, "", ""));

    // The repaint after `done` iterations; the last one at the end of the run.
    auto repaint = [&](int done, bool last) {
        std::string first, second;
        const bool grid = mesh->IndirectMesh == 1;
        if (!grid) {
            if (model.CurvatureColoring)
                g_hookColorMeshByCurvature(model, *mesh);
            if (mesh->DisplayListExists) {
                if (context.deleteList)
                    context.deleteList(mesh->DisplayList);
                mesh->DisplayListExists = 0;
                mesh->DisplayListCompiled = 0;
            }
            if (model.UseReferencedMesh && model.LengthTau != 0.0f && !model.SmoothingMode)
                first = MmgFormat("Linear distortion: %5.2f", model.m_dLinearDistortion);
            if ((model.Align && model.AlignForce != 0.0f && !model.SmoothingMode) || (last && model.Align)) {
                second = MmgFormat("Alignment Error: %8.6f", model.m_fAlignmentError);
                g_hookUpdateMeshColorsFromMaps(model, *mesh);
            }
        }
        if (!last && model.AdjustSurfArea && model.UseInfoFromFile)
            g_hookAdjustSurfaceArea(model, *mesh);
        GySetStatusText(MorphStatusText(done, model.NrOfIterations, nThreads, first, second));
        result.repaintsAfter.push_back(done);
        if (context.repaint)
            context.repaint();
    };

    MeshMorphStop stop = MeshMorphStop::Completed;
    int done = 0;
    bool growing = model.MeshGrowth != 0, decimating = model.MeshDecimation != 0;
    MeshTriangleIndex triangleIndex;
    TriangleGuard triangleGuard;
    triangleGuard.Inflating(model.InflationMode != 0);
    const bool guarded = MorphStepsGuarded(model, *mesh);

    // Work nobody sees is left out. The normals of an iteration are read only
    // by the next step's surface-finding, unfolding and distortion terms, by
    // the refinement, by repaints and at the end; the step of a run without
    // these terms moves every vertex the same whatever the normals hold. A
    // normals pass also hides the vertices left without a triangle, which
    // depends only on the codes and rings: once a pass hid none and nothing
    // else changed them, the next would hide none either. Likewise the mean
    // edge length (and the extreme edges) is read only by the smoothing of a
    // vertex beside a hidden one, the distortion term, the refinement, the
    // stop criteria, repaints and at the end. Skipped work is done as soon as
    // it could be seen (the last iteration, a repaint, a stop), from the same
    // positions and codes, so the run ends with the same mesh and measures.
    const bool findSurface = model.VMRFindSurfTau != 0.0f && !model.InflationMode && !model.MorphTowardsSphere &&
                             !model.Align && !model.SmoothingMode && !model.UnfoldingMode &&
                             !model.DistortionCorrection;
    const bool distortion = model.LengthTau != 0.0f && !model.SmoothingMode;
    const bool refining = growing || decimating;
    const bool ordinary = mesh->IndirectMesh <= 0;
    const bool normalsEveryIteration = !ordinary || refining || findSurface || distortion || model.UnfoldingMode;
    const bool meanEveryIteration =
        !ordinary || refining || distortion || model.StepSizeStopEnabled || model.DistortionCorrection;
    bool codesSettled = false;   // the last normals pass hid none, and nothing changed codes or rings since
    bool hiddenVertices = true;  // some vertex is hidden (known after packing)
    bool normalsPending = false; // the normals of the positions as they stand were left out
    bool meanPending = false;    // the mean edge length of the last iteration's start was left out
    // The mean edge length of the last iteration's start, from the positions
    // the step left behind (the second buffers).
    const auto catchUpMean = [&] {
        if (!meanPending)
            return;
        meanPending = false;
        MorphMeshView before = MmgView(model, *mesh);
        before.x = newX.data();
        before.y = newY.data();
        before.z = newZ.data();
        model.MeanEdgeLength = ComputeMeanEdgeLength(before, box, model.m_EdgeExtremes, edgeParts, newPacked.data(),
                                                     nThreads);
    };
    for (int i = 0; i < model.NrOfIterations; ++i) {
        if (context.escapePressed && context.escapePressed()) {
            stop = MeshMorphStop::Escape;
            break;
        }
        if (model.DistortionCorrection && i > 0 && model.DistortionStopError > model.m_dLinearDistortion) {
            stop = MeshMorphStop::DistortionTarget;
            break;
        }
        const int k = i + 1;
        const bool repaintAfter = model.ScreenUpdateIterations > 0 && k % model.ScreenUpdateIterations == 0;
        const bool lastIteration = k >= model.NrOfIterations;
        MorphMeshView view = MmgView(model, *mesh);
        const bool usePacked = view.indirectMesh == 0 && view.rings;
        const auto nv = static_cast<std::size_t>(mesh->NrOfVertices);
        try {
            if (usePacked && repack) {
                PackMeshOnPool(nThreads, view, packed);
                repack = false;
                hiddenVertices = std::any_of(mesh->VertexColors.begin(), mesh->VertexColors.end(),
                                             [](std::int32_t c) { return c < 0; });
            }
            newPacked.resize(usePacked ? nv : 0);
            newX.resize(nv);
            newY.resize(nv);
            newZ.resize(nv);
        } catch (const std::bad_alloc&) {
            GyMessageBox("Insufficient memory!");
            stop = MeshMorphStop::Escape;
            break;
        }
        if (meanEveryIteration || !usePacked || hiddenVertices || !codesSettled || repaintAfter || lastIteration) {
            model.MeanEdgeLength = ComputeMeanEdgeLength(view, box, model.m_EdgeExtremes, edgeParts,
                                                         usePacked ? packed.data() : nullptr, nThreads);
            meanPending = false;
        } else {
            meanPending = true;
        }
        MeshMorphSettings settings = MorphSettingsFromModel(model);
        // The alignment force reads the window's first sphere map.
        settings.sphereMap = model.Align ? g_hookFirstSphereMap(model) : nullptr;
        // The step takes the vertices in index order, as one job or as two over
        // the halves; each new position goes to the second buffer at once,
        // where the vertices after it in its job read it, and everything else
        // is read from the mesh, which keeps the positions from the start of
        // the iteration. The second buffer then becomes the mesh's, and the
        // first holds the start of the iteration for the inflation guard.
        const MeshMorphSums sums = RunMeshMorphStepOnPool(
            nThreads, settings, view, context.volume, box, i, newX.data(), newY.data(), newZ.data(),
            usePacked ? packed.data() : nullptr, usePacked ? newPacked.data() : nullptr);
        mesh->VertexX.swap(newX);
        mesh->VertexY.swap(newY);
        mesh->VertexZ.swap(newZ);
        packed.swap(newPacked);
        MeshPackedVertex* const packedNow = usePacked ? packed.data() : nullptr;
        MeshMorphSums stepSums = sums;
        if (guarded && triangleGuard.Apply(*mesh, newX.data(), newY.data(), newZ.data(), packedNow, nThreads) > 0) {
            // The largest step of the moves that stand.
            stepSums.largestStep = 0.0f;
            for (std::size_t v = 0; v < nv; ++v)
                stepSums.largestStep =
                    std::max(stepSums.largestStep, std::fabs(mesh->VertexX[v] - newX[v]) +
                                                       std::fabs(mesh->VertexY[v] - newY[v]) +
                                                       std::fabs(mesh->VertexZ[v] - newZ[v]));
        }
        view = MmgView(model, *mesh);
        normalsPending = false;

        if (model.StepSizeStopEnabled && stepSums.largestStep < model.StepSizeStop) {
            RunVertexNormalsOnPool(nThreads, view, normalsWork, packedNow);
            done = i + 1;
            stop = MeshMorphStop::StepSize;
            break;
        }
        if ((growing || decimating) && model.DynamicMeshUpdate > 0 && k % model.DynamicMeshUpdate == 0) {
            const auto refineStart = std::chrono::steady_clock::now();
            const MeshRefinementOutcome outcome = RefineMesh(*mesh, triangleIndex, model, model.m_EdgeExtremes,
                                                             model.MeanEdgeLength, growing, decimating);
            if (!outcome.message.empty()) {
                // A refused split or collapse leaves the mesh as it was; the
                // run goes on, without the kind of change that failed.
                GyMessageBox(outcome.message);
                result.refinementMessage = outcome.message;
                growing = growing && !outcome.stopGrowth;
                decimating = decimating && !outcome.stopDecimation;
            }
            view = MmgView(model, *mesh);
            repack = true;
            triangleGuard.Invalidate();
            result.refinementSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - refineStart).count();
        }
        if (normalsEveryIteration || repack || !codesSettled || repaintAfter || lastIteration) {
            const int hidden = RunVertexNormalsOnPool(nThreads, view, normalsWork, repack ? nullptr : packedNow);
            codesSettled = hidden == 0 && !repack;
            hiddenVertices = hiddenVertices || hidden > 0;
        } else {
            normalsPending = true;
        }
        model.m_nDistortionEdges = sums.edgeCount;
        model.m_dLinearDistortion = sums.edgeCount > 0 ? sums.distortionSum / double(sums.edgeCount) * 100.0 : 0.0;
        model.m_fAlignmentError = sums.alignErrorSum / float(mesh->NrOfVertices);
        done = k;
        if (repaintAfter) {
            repaint(k, false);
            repack = true;  // the repaint's recolouring or area adjustment may have changed the mesh
            codesSettled = false;
            triangleGuard.PositionsChanged();
        }
    }
    // A run that stopped before its last iteration: what was left out of the
    // iteration before.
    catchUpMean();
    if (normalsPending) {
        MorphMeshView view = MmgView(model, *mesh);
        RunVertexNormalsOnPool(nThreads, view, normalsWork);
    }
    const bool onMultiple = model.ScreenUpdateIterations > 0 && done > 0 && done % model.ScreenUpdateIterations == 0;
    if (stop != MeshMorphStop::Completed || !onMultiple)
        repaint(done, true);
    result.stop = stop;
    result.iterationsDone = done;
    return result;
}

void SetUpMorphMesh(SurfaceModel& model, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                    float findSurfTau, int findSurfValue, int smoothingMode)
{
    model.NrOfIterations = nrOfIterations;
    model.ScreenUpdateIterations = screenUpdateIterations;
    model.SmoothTau = smoothTau;
    model.VMRFindSurfTau = findSurfTau;
    model.VMRFindSurfValue = static_cast<float>(findSurfValue);
    model.SmoothingMode = smoothingMode;
}

bool SetUpInflateMesh(SurfaceModel& model, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                      const std::string& refMesh)
{
    model.NrOfIterations = nrOfIterations;
    model.ScreenUpdateIterations = screenUpdateIterations;
    model.SmoothTau = smoothTau;
    model.VMRFindSurfTau = 0.0f;
    model.LengthTau = 0.0f;
    model.SmoothingMode = 0;
    model.UnfoldingMode = 0;
    model.DistortionCorrection = 0;
    model.InflationMode = 1;
    std::error_code ec;
    if (refMesh.empty() || !std::filesystem::is_regular_file(refMesh, ec))
        return false;
    model.m_strLinkedMeshFile = LoadReferenceMeshInModel(model, refMesh);
    model.UseInfoFromFile = 1;
    model.AdjustSurfArea = 1;
    if (!LoadLinkedMeshInModel(model, model.m_strLinkedMeshFile)) {
        // Without its reference the link is off again.
        model.UseInfoFromFile = 0;
        return false;
    }
    model.UseAvgLength = 0;
    model.UseReferencedMesh = 1;
    return true;
}
