#include "surface/picking/ReferenceAreaTools.h"

#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/window/SurfaceModel.h"

#include <cmath>
#include <cstdio>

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
        double q = 0.0, s = 1.0;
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
            for (std::size_t v = 0; v < static_cast<std::size_t>(m->NrOfVertices); ++v) {
                m->VertexX[v] = static_cast<float>(m->MeshCenter[0] + (m->VertexX[v] - m->MeshCenter[0]) * s);
                m->VertexY[v] = static_cast<float>(m->MeshCenter[1] + (m->VertexY[v] - m->MeshCenter[1]) * s);
                m->VertexZ[v] = static_cast<float>(m->MeshCenter[2] + (m->VertexZ[v] - m->MeshCenter[2]) * s);
            }
        }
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
