#include "surface/morphing/MeshRefinement.h"

#include <algorithm>
#include <cstdio>
#include <new>

const char* const kCollapseOneTriangleMessage = "ERROR: only one triangle containg MinEdge found!";

namespace {

constexpr int kRefMaxNeighbours = 12;

int RefFind(const MeshVertexRing& ring, int v)
{
    for (int k = 0; k < ring.count; ++k)
        if (ring.neighbour[k] == v)
            return k;
    return -1;
}

void RefInsert(MeshVertexRing& ring, int at, int v)
{
    for (int k = ring.count; k > at; --k)
        ring.neighbour[k] = ring.neighbour[k - 1];
    ring.neighbour[at] = v;
    ++ring.count;
}

void RefErase(MeshVertexRing& ring, int at)
{
    for (int k = at; k + 1 < ring.count; ++k)
        ring.neighbour[k] = ring.neighbour[k + 1];
    --ring.count;
}

bool RefHolds(const SurfaceMesh& mesh, int t, int v)
{
    const std::int32_t* c = &mesh.Triangles[3 * std::size_t(t)];
    return c[0] == v || c[1] == v || c[2] == v;
}

// The corner of triangle t that is neither a nor b; -1 when there is none.
int RefThirdCorner(const SurfaceMesh& mesh, int t, int a, int b)
{
    const std::int32_t* c = &mesh.Triangles[3 * std::size_t(t)];
    for (int k = 0; k < 3; ++k)
        if (c[k] != a && c[k] != b)
            return c[k];
    return -1;
}

// Room for n elements; grown by an eighth beyond, so that a run of splits
// does not move the arrays at every split.
template <class T>
void RefReserve(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() < n)
        v.reserve(n + n / 8 + 16);
}

bool RefValidRing(const MeshVertexRing& ring)
{
    return ring.count >= 0 && ring.count <= kRefMaxNeighbours;
}

}  // namespace

// ---- the index ----------------------------------------------------------------------

void MeshTriangleIndex::Build(const SurfaceMesh& mesh)
{
    m_slots.assign(static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0)), Slots());
    m_nTriangles = mesh.NrOfTriangles;
    for (int t = 0; t < mesh.NrOfTriangles; ++t) {
        const std::int32_t* c = &mesh.Triangles[3 * std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            if (c[k] < 0 || c[k] >= mesh.NrOfVertices)
                continue;
            if ((k > 0 && c[k] == c[0]) || (k > 1 && c[k] == c[1]))
                continue;  // a corner given twice counts once
            Add(c[k], t);
        }
    }
}

bool MeshTriangleIndex::Matches(const SurfaceMesh& mesh) const
{
    return m_slots.size() == static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0)) &&
           m_nTriangles == mesh.NrOfTriangles;
}

void MeshTriangleIndex::Add(int v, int t)
{
    Slots& s = m_slots[std::size_t(v)];
    if (s.count < 0)
        return;
    if (s.count == kSlots) {
        s.count = -1;  // found by a scan from now on
        return;
    }
    s.tri[s.count++] = t;
}

void MeshTriangleIndex::Remove(int v, int t)
{
    Slots& s = m_slots[std::size_t(v)];
    for (int k = 0; k < s.count; ++k) {
        if (s.tri[k] == t) {
            s.tri[k] = s.tri[--s.count];
            return;
        }
    }
}

void MeshTriangleIndex::EdgeTriangles(const SurfaceMesh& mesh, int a, int b, int& t1, int& t2) const
{
    t1 = t2 = -1;
    auto take = [&](int t) {
        if (t1 < 0 || t < t1) {
            t2 = t1;
            t1 = t;
        } else if (t2 < 0 || t < t2) {
            t2 = t;
        }
    };
    const Slots& sa = m_slots[std::size_t(a)];
    const Slots& sb = m_slots[std::size_t(b)];
    if (sa.count < 0 && sb.count < 0) {
        for (int t = 0; t < mesh.NrOfTriangles && t2 < 0; ++t)
            if (RefHolds(mesh, t, a) && RefHolds(mesh, t, b))
                take(t);
        return;
    }
    const Slots& s = sa.count >= 0 ? sa : sb;
    const int other = sa.count >= 0 ? b : a;
    for (int k = 0; k < s.count; ++k)
        if (RefHolds(mesh, s.tri[k], other))
            take(s.tri[k]);
}

void MeshTriangleIndex::AfterSplit(int p, int a, int b, int m, int t1, int t2, int n1, int n2)
{
    m_slots.resize(std::size_t(m) + 1);
    Remove(p, t1);
    Remove(p, t2);
    Add(p, n1);
    Add(p, n2);
    Add(a, n1);
    Add(b, n2);
    m_slots[std::size_t(m)] = Slots();
    for (int t : {t1, t2, n1, n2})
        Add(m, t);
    m_nTriangles += 2;
}

void MeshTriangleIndex::AfterCollapse(int f, int o, int t1, int t2)
{
    // o takes f's triangles.
    Slots& so = m_slots[std::size_t(o)];
    const Slots sf = m_slots[std::size_t(f)];
    if (sf.count < 0)
        so.count = -1;
    for (int k = 0; k < sf.count && so.count >= 0; ++k)
        if (std::find(so.tri, so.tri + so.count, sf.tri[k]) == so.tri + so.count)
            Add(o, sf.tri[k]);
    // f goes, t1 and t2 go, and every later index moves down.
    const int lo = std::min(t1, t2), hi = std::max(t1, t2);
    std::size_t out = 0;
    for (std::size_t v = 0; v < m_slots.size(); ++v) {
        if (v == std::size_t(f))
            continue;
        Slots s = m_slots[v];
        int kept = 0;
        for (int k = 0; k < s.count; ++k) {
            const int t = s.tri[k];
            if (t == lo || t == hi)
                continue;
            s.tri[kept++] = t - (t > lo ? 1 : 0) - (t > hi ? 1 : 0);
        }
        if (s.count >= 0)
            s.count = kept;
        m_slots[out++] = s;
    }
    m_slots.resize(out);
    m_nTriangles -= 2;
}

// ---- split and collapse -----------------------------------------------------------------

bool SplitMeshEdge(SurfaceMesh& mesh, MeshTriangleIndex& index, int p, int q, std::string& message)
{
    const int nv = mesh.NrOfVertices;
    if (p < 0 || q < 0 || p >= nv || q >= nv || p == q)
        return false;
    MeshVertexRing& rp = mesh.Neighbors[std::size_t(p)];
    MeshVertexRing& rq = mesh.Neighbors[std::size_t(q)];
    if (rp.count >= kRefMaxNeighbours || rq.count >= kRefMaxNeighbours)
        return false;
    if (!index.Matches(mesh))
        index.Build(mesh);
    int t1 = -1, t2 = -1;
    index.EdgeTriangles(mesh, p, q, t1, t2);
    if (t1 < 0 || t2 < 0) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "ERROR: Adding new triangle failed!\nindex of triangle1 = %i\nindex of triangle2 = %i",
                      t1, t2);
        message = buffer;
        return false;
    }
    const int a = RefThirdCorner(mesh, t1, p, q);
    const int b = RefThirdCorner(mesh, t2, p, q);
    if (a < 0 || b < 0 || a == b)
        return false;
    // Where m goes in the lists of a and b: between p and q, or at the end
    // when the pair stands at the two ends of the list.
    int at[2] = {0, 0};
    int before = -1;  // the one of p, q before m in a's list
    const int thirds[2] = {a, b};
    for (int s = 0; s < 2; ++s) {
        const MeshVertexRing& r = mesh.Neighbors[std::size_t(thirds[s])];
        if (!RefValidRing(r) || r.count >= kRefMaxNeighbours)
            return false;
        const int ip = RefFind(r, p), iq = RefFind(r, q);
        if (ip < 0 || iq < 0)
            return false;
        const int lo = std::min(ip, iq), hi = std::max(ip, iq);
        if (hi - lo == 1)
            at[s] = hi;
        else if (lo == 0 && hi == r.count - 1)
            at[s] = r.count;
        else
            return false;  // the pair is not side by side: the list cannot take m
        if (s == 0)
            before = r.neighbour[at[s] - 1];
    }
    const int ipq = RefFind(rp, q), iqp = RefFind(rq, p);
    if (ipq < 0 || iqp < 0)
        return false;

    const int m = nv;
    const int n1 = mesh.NrOfTriangles, n2 = mesh.NrOfTriangles + 1;
    try {
        const std::size_t grown = std::size_t(nv) + 1;
        for (std::vector<float>* v : {&mesh.VertexX, &mesh.VertexY, &mesh.VertexZ, &mesh.NormalX, &mesh.NormalY,
                                      &mesh.NormalZ})
            RefReserve(*v, grown);
        RefReserve(mesh.VertexColors, grown);
        RefReserve(mesh.Neighbors, grown);
        RefReserve(mesh.Triangles, mesh.Triangles.size() + 6);
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
    const auto P = std::size_t(p), Q = std::size_t(q);
    mesh.VertexX.push_back(0.5f * (mesh.VertexX[P] + mesh.VertexX[Q]));
    mesh.VertexY.push_back(0.5f * (mesh.VertexY[P] + mesh.VertexY[Q]));
    mesh.VertexZ.push_back(0.5f * (mesh.VertexZ[P] + mesh.VertexZ[Q]));
    mesh.NormalX.push_back(0.5f * (mesh.NormalX[P] + mesh.NormalX[Q]));
    mesh.NormalY.push_back(0.5f * (mesh.NormalY[P] + mesh.NormalY[Q]));
    mesh.NormalZ.push_back(0.5f * (mesh.NormalZ[P] + mesh.NormalZ[Q]));
    mesh.VertexColors.push_back(kSplitVertexCode);

    // Two new triangles (the old ones with q replaced by m), then p replaced
    // by m in the old ones: the corner order, and the orientation, stay.
    for (int t : {t1, t2}) {
        std::int32_t c[3];
        std::copy_n(&mesh.Triangles[3 * std::size_t(t)], 3, c);
        for (std::int32_t& corner : c)
            if (corner == q)
                corner = m;
        mesh.Triangles.insert(mesh.Triangles.end(), c, c + 3);
    }
    for (int t : {t1, t2})
        for (int k = 0; k < 3; ++k)
            if (mesh.Triangles[3 * std::size_t(t) + std::size_t(k)] == p)
                mesh.Triangles[3 * std::size_t(t) + std::size_t(k)] = m;

    MeshVertexRing ringM;
    ringM.count = 4;
    ringM.neighbour[0] = a;
    ringM.neighbour[1] = before;
    ringM.neighbour[2] = b;
    ringM.neighbour[3] = before == p ? q : p;
    RefInsert(mesh.Neighbors[std::size_t(a)], at[0], m);
    RefInsert(mesh.Neighbors[std::size_t(b)], at[1], m);
    mesh.Neighbors[P].neighbour[ipq] = m;
    mesh.Neighbors[Q].neighbour[iqp] = m;
    mesh.Neighbors.push_back(ringM);

    mesh.NrOfVertices = nv + 1;
    mesh.NrOfTriangles += 2;
    index.AfterSplit(p, a, b, m, t1, t2, n1, n2);
    return true;
}

bool CollapseMeshEdge(SurfaceMesh& mesh, MeshTriangleIndex& index, int f, int o, std::string& message)
{
    const int nv = mesh.NrOfVertices;
    if (f < 0 || o < 0 || f >= nv || o >= nv || f == o)
        return false;
    if (!index.Matches(mesh))
        index.Build(mesh);
    int t1 = -1, t2 = -1;
    index.EdgeTriangles(mesh, f, o, t1, t2);
    if (t1 < 0 || t2 < 0) {
        message = kCollapseOneTriangleMessage;
        return false;
    }
    const MeshVertexRing ringF = mesh.Neighbors[std::size_t(f)];
    const int io = RefFind(ringF, o);
    if (!RefValidRing(ringF) || io < 0 || !RefValidRing(mesh.Neighbors[std::size_t(o)]))
        return false;

    // o's merged list, built on a copy first: f's neighbours between the two
    // common neighbours go in after the first one met, then f goes.
    auto isCommon = [&](int n) {
        const MeshVertexRing& r = mesh.Neighbors[std::size_t(n)];
        return RefFind(r, f) >= 0 && RefFind(r, o) >= 0;
    };
    // An edge whose ends share other neighbours than the two beside it, or
    // one of whose two would keep only two neighbours, cannot collapse into a
    // closed manifold: such an edge is left alone.
    int common = 0;
    for (int s = 0; s < ringF.count; ++s) {
        const int n = ringF.neighbour[s];
        if (n == o || !isCommon(n))
            continue;
        ++common;
        if (mesh.Neighbors[std::size_t(n)].count <= 3)
            return false;
    }
    if (common != 2)
        return false;
    int mergedCount = mesh.Neighbors[std::size_t(o)].count;
    std::int32_t merged[2 * kRefMaxNeighbours];
    std::copy_n(mesh.Neighbors[std::size_t(o)].neighbour, mergedCount, merged);
    int place = -1;
    for (int s = 1; s < ringF.count; ++s) {
        const int n = ringF.neighbour[(io + s) % ringF.count];
        if (place < 0) {
            if (isCommon(n)) {
                place = static_cast<int>(std::find(merged, merged + mergedCount, n) - merged);
                if (place == mergedCount)
                    return false;  // o's list does not hold its common neighbour
            }
            continue;
        }
        if (isCommon(n))
            break;
        std::copy_backward(merged + place + 1, merged + mergedCount, merged + mergedCount + 1);
        merged[++place] = n;
        ++mergedCount;
    }
    const int fInO = static_cast<int>(std::find(merged, merged + mergedCount, f) - merged);
    if (fInO < mergedCount) {
        std::copy(merged + fInO + 1, merged + mergedCount, merged + fInO);
        --mergedCount;
    }
    if (mergedCount > kRefMaxNeighbours)
        return false;  // the merged list would not fit a neighbour record

    // The neighbours of f: common ones lose f, the others take o for f.
    for (int s = 0; s < ringF.count; ++s) {
        const int n = ringF.neighbour[s];
        if (n == o)
            continue;
        MeshVertexRing& r = mesh.Neighbors[std::size_t(n)];
        const int at = RefFind(r, f);
        if (at >= 0 && RefFind(r, o) >= 0) {
            RefErase(r, at);
        } else if (at >= 0) {
            r.neighbour[at] = o;
        } else if (message.empty()) {
            message = RefFind(r, o) >= 0 ? "ERROR: Neighbor of EdgeV1 with only EdgeV2 as neighbor found!"
                                         : "ERROR: Neighbor of EdgeV1 without EdgeV1 as neighbor found!";
        }
    }
    MeshVertexRing& ro = mesh.Neighbors[std::size_t(o)];
    ro.count = mergedCount;
    std::copy_n(merged, mergedCount, ro.neighbour);

    const auto F = std::size_t(f), O = std::size_t(o);
    mesh.VertexColors[O] = mesh.VertexColors[O] == kCollapsedVertexCode ? kCollapsedTwiceCode : kCollapsedVertexCode;
    mesh.VertexX[O] = 0.5f * (mesh.VertexX[F] + mesh.VertexX[O]);
    mesh.VertexY[O] = 0.5f * (mesh.VertexY[F] + mesh.VertexY[O]);
    mesh.VertexZ[O] = 0.5f * (mesh.VertexZ[F] + mesh.VertexZ[O]);

    // Vertex f leaves every per-vertex array; later indices move down by one.
    for (std::vector<float>* v : {&mesh.VertexX, &mesh.VertexY, &mesh.VertexZ, &mesh.NormalX, &mesh.NormalY,
                                  &mesh.NormalZ})
        v->erase(v->begin() + f);
    mesh.VertexColors.erase(mesh.VertexColors.begin() + f);
    // (A list that still names f, which only an inconsistent mesh has, names o.)
    const int newO = o > f ? o - 1 : o;
    for (int v = 0; v + 1 < nv; ++v) {
        MeshVertexRing r = mesh.Neighbors[std::size_t(v < f ? v : v + 1)];
        for (int k = 0; k < r.count; ++k) {
            const int n = r.neighbour[k];
            r.neighbour[k] = n == f ? newO : (n > f ? n - 1 : n);
        }
        mesh.Neighbors[std::size_t(v)] = r;
    }
    mesh.Neighbors.pop_back();

    // f becomes o in every triangle, the two triangles of the edge go, and
    // the corners move down with the vertices.
    std::size_t out = 0;
    for (int t = 0; t < mesh.NrOfTriangles; ++t) {
        if (t == t1 || t == t2)
            continue;
        for (int k = 0; k < 3; ++k) {
            int c = mesh.Triangles[3 * std::size_t(t) + std::size_t(k)];
            c = c == f ? newO : (c > f ? c - 1 : c);
            mesh.Triangles[out++] = c;
        }
    }
    mesh.Triangles.resize(out);
    mesh.NrOfVertices = nv - 1;
    mesh.NrOfTriangles -= 2;
    index.AfterCollapse(f, o, t1, t2);
    return true;
}

MeshRefinementOutcome RefineMesh(SurfaceMesh& mesh, MeshTriangleIndex& index, const SurfaceMorphState& settings,
                                 const MeshEdgeExtremes& edges, float meanEdgeLength, bool growth, bool decimation)
{
    MeshRefinementOutcome outcome;
    if (mesh.IndirectMesh > 0 || mesh.Neighbors.size() != std::size_t(mesh.NrOfVertices))
        return outcome;
    const int nv = mesh.NrOfVertices;
    auto count = [&](int v) { return mesh.Neighbors[std::size_t(v)].count; };
    if (growth && edges.p >= 0 && edges.q >= 0 && edges.p < nv && edges.q < nv &&
        edges.longest > settings.GrowThresh * meanEdgeLength && count(edges.p) < 12 && count(edges.q) < 12) {
        std::string message;
        outcome.split = SplitMeshEdge(mesh, index, edges.p, edges.q, message);
        if (!message.empty()) {
            outcome.message = message;
            outcome.stopGrowth = true;
        }
    }
    // The shortest edge's ends keep their numbers through a split (the new
    // vertex is the last one).
    if (decimation && edges.f >= 0 && edges.o >= 0 && edges.f < nv && edges.o < nv &&
        0.8f * meanEdgeLength > edges.shortest && count(edges.f) + count(edges.o) < 16) {
        std::string message;
        outcome.collapsed = CollapseMeshEdge(mesh, index, edges.f, edges.o, message);
        if (!message.empty()) {
            if (!outcome.collapsed)
                outcome.stopDecimation = true;
            if (outcome.message.empty())
                outcome.message = message;
        }
    }
    if (outcome.split || outcome.collapsed) {
        // The strips name vertices and triangles that changed.
        std::vector<std::int32_t>().swap(mesh.TriangleStrips);
        mesh.NrOfTriangleStripElements = 0;
        mesh.HasStrips = 0;
    }
    return outcome;
}
