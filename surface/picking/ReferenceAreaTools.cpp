#include "surface/picking/ReferenceAreaTools.h"

#include "surface/meshes/MeshNeighbourhoods.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/window/SurfaceModel.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The summed area of the triangles whose corners all have codes >= 0, with
// the positions x, y, z.
double RatArea(const SurfaceMesh& m, const float* x, const float* y, const float* z)
{
    double sum = 0.0;
    const auto nt = static_cast<std::size_t>(m.NrOfTriangles);
    for (std::size_t t = 0; t < nt; ++t) {
        const std::int32_t* c = &m.Triangles[3 * t];
        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= m.NrOfVertices || c[1] >= m.NrOfVertices ||
            c[2] >= m.NrOfVertices)
            continue;
        const auto a = static_cast<std::size_t>(c[0]), b = static_cast<std::size_t>(c[1]),
                   d = static_cast<std::size_t>(c[2]);
        if (m.VertexColors[a] < 0 || m.VertexColors[b] < 0 || m.VertexColors[d] < 0)
            continue;
        const double e1[3] = {x[b] - x[a], y[b] - y[a], z[b] - z[a]};
        const double e2[3] = {x[d] - x[a], y[d] - y[a], z[d] - z[a]};
        const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                     cz = e1[0] * e2[1] - e1[1] * e2[0];
        sum += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return sum;
}

bool RatLinked(const SurfaceModel& model, const SurfaceMesh& m)
{
    const auto nv = static_cast<std::size_t>(m.NrOfVertices);
    return model.UseInfoFromFile && model.m_afRefX.size() >= nv && model.m_afRefY.size() >= nv &&
           model.m_afRefZ.size() >= nv;
}

double RatReferenceArea(const SurfaceModel& model, const SurfaceMesh& m)
{
    return RatArea(m, model.m_afRefX.data(), model.m_afRefY.data(), model.m_afRefZ.data());
}

// The unit normal and twice the area of triangle t (corners within the mesh)
// at the positions x, y, z, in double; the zero normal without area.
void RatNormal(const SurfaceMesh& m, const float* x, const float* y, const float* z, int t, double* out)
{
    const std::int32_t* c = &m.Triangles[3 * std::size_t(t)];
    const auto a = static_cast<std::size_t>(c[0]), b = static_cast<std::size_t>(c[1]),
               d = static_cast<std::size_t>(c[2]);
    const double e1[3] = {double(x[b]) - x[a], double(y[b]) - y[a], double(z[b]) - z[a]};
    const double e2[3] = {double(x[d]) - x[a], double(y[d]) - y[a], double(z[d]) - z[a]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double s = length > 0.0 ? 1.0 / length : 0.0;
    out[0] = n[0] * s;
    out[1] = n[1] * s;
    out[2] = n[2] * s;
    out[3] = length;
}

// The lists of the check, kept by each thread between calls: an inflation
// adjusts the area at every repaint of the same triangles, and arrays of the
// mesh's size made anew each time would cost more in faulting their memory
// in than the check. The neighbours are those of `triangles` of a mesh of
// `vertices` vertices.
struct RatTurnWork {
    std::vector<float> x0, y0, z0;  // the positions before the scaling
    int vertices = -1;
    std::vector<std::int32_t> triangles;
    bool readable = false;
    std::vector<int> firstOf, trianglesOf, across;
    std::vector<double> before, after;  // per triangle: unit normal and twice the area
    std::vector<char> level, queued;
    std::vector<int> check, next, now;
};

// After the mesh was scaled about `center` by `scale` from the positions in
// w (x0, y0, z0): no triangle that the rounding of the scaled coordinates to
// float turned over. A scaling keeps every angle of the mesh, but a sliver of a
// triangle a few rounding steps high can turn by tens of degrees. A triangle
// is turned over when it faces against two or all three of its edge
// neighbours (normals more than 90 degrees apart); where the scaling turned
// one over, or reversed its normal or took its area, its corners go to their
// scaled places rounded once from where they started, then, if it stays
// turned, so do the corners of its edge neighbours; if it still does, its
// corners go back where they were before the scaling, then those of its edge
// neighbours. Round after round, until no triangle is turned that was not
// before: with every vertex back, none is.
void RatUndoTurnsOfRounding(SurfaceMesh& m, RatTurnWork& w, const float center[3], double scale)
{
    if (w.vertices != m.NrOfVertices || w.triangles != m.Triangles) {
        w.vertices = m.NrOfVertices;
        w.triangles = m.Triangles;
        w.readable = BuildTriangleNeighbours(m, w.firstOf, w.trianglesOf, w.across);
    }
    if (!w.readable)
        return;
    const std::vector<int>& firstOf = w.firstOf;
    const std::vector<int>& trianglesOf = w.trianglesOf;
    const std::vector<int>& across = w.across;
    const std::vector<float>& x0 = w.x0;
    const std::vector<float>& y0 = w.y0;
    const std::vector<float>& z0 = w.z0;
    const int nt = m.NrOfTriangles;
    float* X = m.VertexX.data();
    float* Y = m.VertexY.data();
    float* Z = m.VertexZ.data();
    std::vector<double>& before = w.before;
    std::vector<double>& after = w.after;
    before.resize(4 * std::size_t(nt));
    after.resize(4 * std::size_t(nt));
    for (int t = 0; t < nt; ++t) {
        RatNormal(m, x0.data(), y0.data(), z0.data(), t, &before[4 * std::size_t(t)]);
        RatNormal(m, X, Y, Z, t, &after[4 * std::size_t(t)]);
    }
    const auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    const auto turned = [&](const std::vector<double>& n, int t) {
        int against = 0;
        for (int k = 0; k < 3; ++k)
            if (const int u = across[3 * std::size_t(t) + std::size_t(k)]; u >= 0)
                against += dot(&n[4 * std::size_t(t)], &n[4 * std::size_t(u)]) < 0.0;
        return against >= 2;
    };
    const auto newlyTurned = [&](int t) {
        const double* b = &before[4 * std::size_t(t)];
        const double* a = &after[4 * std::size_t(t)];
        if (b[3] > 0.0 && (a[3] <= 0.0 || dot(a, b) <= 0.0))
            return true;
        return turned(after, t) && !turned(before, t);
    };
    // Per vertex: 0 scaled pass by pass, 1 scaled once, 2 back where it was.
    std::vector<char>& level = w.level;
    std::vector<char>& queued = w.queued;
    level.assign(std::size_t(m.NrOfVertices), 0);
    queued.assign(std::size_t(nt), 0);
    std::vector<int>& check = w.check;
    std::vector<int>& next = w.next;
    std::vector<int>& now = w.now;
    check.resize(std::size_t(nt));
    for (int t = 0; t < nt; ++t)
        check[std::size_t(t)] = t;
    // Raises the corners of triangle u below `to` to it; false for none.
    const auto raise = [&](int u, char to) {
        bool any = false;
        for (int k = 0; k < 3; ++k) {
            const int v = m.Triangles[3 * std::size_t(u) + std::size_t(k)];
            if (level[std::size_t(v)] >= to)
                continue;
            level[std::size_t(v)] = to;
            now.push_back(v);
            any = true;
        }
        return any;
    };
    const auto raiseNeighbours = [&](int t, char to) {
        bool any = false;
        for (int k = 0; k < 3; ++k)
            if (const int u = across[3 * std::size_t(t) + std::size_t(k)]; u >= 0)
                any = raise(u, to) || any;
        return any;
    };
    while (!check.empty()) {
        now.clear();
        for (const int t : check) {
            queued[std::size_t(t)] = 0;
            if (newlyTurned(t))
                (void)(raise(t, 1) || raiseNeighbours(t, 1) || raise(t, 2) || raiseNeighbours(t, 2));
        }
        for (const int v : now) {
            const auto i = std::size_t(v);
            if (level[i] == 2) {
                X[v] = x0[i];
                Y[v] = y0[i];
                Z[v] = z0[i];
            } else {
                X[v] = static_cast<float>(center[0] + (double(x0[i]) - center[0]) * scale);
                Y[v] = static_cast<float>(center[1] + (double(y0[i]) - center[1]) * scale);
                Z[v] = static_cast<float>(center[2] + (double(z0[i]) - center[2]) * scale);
            }
        }
        next.clear();
        const auto queue = [&](int t) {
            if (!queued[std::size_t(t)]) {
                queued[std::size_t(t)] = 1;
                next.push_back(t);
            }
        };
        for (const int v : now)
            for (int i = firstOf[std::size_t(v)]; i < firstOf[std::size_t(v) + 1]; ++i) {
                const int t = trianglesOf[std::size_t(i)];
                RatNormal(m, X, Y, Z, t, &after[4 * std::size_t(t)]);
                queue(t);
                for (int k = 0; k < 3; ++k)
                    if (const int u = across[3 * std::size_t(t) + std::size_t(k)]; u >= 0)
                        queue(u);
            }
        check.swap(next);
    }
}

}  // namespace

void BuildUnfoldingVectors(SurfaceModel& model)
{
    if (!model.ShowUnfoldingVectors) {
        model.m_nDipoles = 0;
        return;
    }
    const SurfaceMesh* m = model.CurrentMesh();
    if (!m || !m->ArraysMatchCounts())
        return;
    double sum[kPatchColors][3] = {};
    int count[kPatchColors] = {};
    for (std::size_t v = 0; v < static_cast<std::size_t>(m->NrOfVertices); ++v) {
        const std::int32_t c = m->VertexColors[v];
        if (c < kPatchCodeBase || c >= kPatchCodeBase + 2 * kPatchColors)
            continue;
        const int k = (c - kPatchCodeBase) / 2;
        sum[k][0] += m->VertexX[v];
        sum[k][1] += m->VertexY[v];
        sum[k][2] += m->VertexZ[v];
        ++count[k];
    }
    if (model.m_Dipoles.size() < static_cast<std::size_t>(kPatchColors))
        model.m_Dipoles.resize(static_cast<std::size_t>(kPatchColors));
    int present = 0;
    for (int k = 0; k < kPatchColors; ++k) {
        if (count[k] == 0)
            continue;
        ++present;
        DipoleRecord& d = model.m_Dipoles[static_cast<std::size_t>(k)];
        d = DipoleRecord();
        d.x = static_cast<float>(sum[k][0] / count[k]) - m->MeshCenter[0];
        d.y = static_cast<float>(sum[k][1] / count[k]) - m->MeshCenter[1];
        d.z = static_cast<float>(sum[k][2] / count[k]) - m->MeshCenter[2];
        d.ox = model.ColorIndexVectors[k][1];
        d.oy = -model.ColorIndexVectors[k][2];
        d.oz = 0.0f;
        d.size = 3.0f;
        d.flags = 0;
        d.red = static_cast<std::int32_t>(model.m_afPatchColors[3][k] * 255.0f);
        d.green = static_cast<std::int32_t>(model.m_afPatchColors[4][k] * 255.0f);
        d.blue = static_cast<std::int32_t>(model.m_afPatchColors[5][k] * 255.0f);
        d.name = "UnfoldVector";
    }
    model.m_nDipoles = present;
}

SurfaceAreaAdjustment AdjustSurfaceArea(SurfaceModel& model)
{
    SurfaceAreaAdjustment r;
    SurfaceMesh* m = model.CurrentMesh();
    if (!m || !m->ArraysMatchCounts())
        return r;
    if (!RatLinked(model, *m)) {
        r.message = kNoReferenceLinkMessage;
        return r;
    }
    model.m_bAnimate = 0;
    double initial = 0.0, reference = 0.0, last = 0.0;
    if (m->IndirectMesh == 0) {
        reference = RatReferenceArea(model, *m);
        thread_local RatTurnWork work;
        work.x0 = m->VertexX;
        work.y0 = m->VertexY;
        work.z0 = m->VertexZ;
        double q = 0.0, s = 1.0, scale = 1.0;
        for (int pass = 0; pass < 10; ++pass) {
            const double a = RatArea(*m, m->VertexX.data(), m->VertexY.data(), m->VertexZ.data());
            last = a;
            if (pass == 0) {
                initial = a;
                q = a > 0.0 ? std::fabs(std::sqrt(reference * 0.25 / M_PI) / std::sqrt(a * 0.25 / M_PI) - 1.0) : 0.0;
                s = 1.0;
            }
            if (a >= reference) {
                if (s > 1.0)
                    q *= 0.5;
                s = 1.0 - q;
            } else {
                if (s < 1.0)
                    q *= 0.5;
                s = 1.0 + q;
            }
            scale *= s;
            for (std::size_t v = 0; v < static_cast<std::size_t>(m->NrOfVertices); ++v) {
                m->VertexX[v] = static_cast<float>(m->MeshCenter[0] + (m->VertexX[v] - m->MeshCenter[0]) * s);
                m->VertexY[v] = static_cast<float>(m->MeshCenter[1] + (m->VertexY[v] - m->MeshCenter[1]) * s);
                m->VertexZ[v] = static_cast<float>(m->MeshCenter[2] + (m->VertexZ[v] - m->MeshCenter[2]) * s);
            }
        }
        RatUndoTurnsOfRounding(*m, work, m->MeshCenter, scale);
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "Initial mesh area: %6.2f  Referenced mesh area: %6.2f  Final mesh area: %6.2f",
                  initial, reference, last);
    r.statusText = buf;
    r.done = true;
    return r;
}

float ComputeReferenceSphereRadius(SurfaceModel& model, std::string& message)
{
    SurfaceMesh* m = model.CurrentMesh();
    if (!m || m->IndirectMesh != 0 || !m->ArraysMatchCounts())
        return -1.0f;
    if (!RatLinked(model, *m)) {
        message = kNoReferenceLinkMessage;
        return -1.0f;
    }
    model.m_bAnimate = 0;
    return static_cast<float>(std::sqrt(RatReferenceArea(model, *m) * 0.25 / M_PI));
}
