#pragma once
// A hemisphere-like closed mesh for the automatic cuts: the generator's
// sphere shaped as a dome 60 high over the ellipse of half-axes 85 and 50
// about (x 150, y 115), with a nearly flat medial wall at z 128 (mirrored
// about z 128 for a left hemisphere), linked to itself as its folded mesh.

#include "MorphTestData.h"

#include "surface/window/SurfaceModel.h"

namespace gytest {

inline void HemisphereLikeModel(SurfaceModel& model, int level, bool left)
{
    SurfaceMesh m = GeneratorSphere(level, 1.0f, 0, 0, 0);
    for (std::size_t v = 0; v < m.VertexX.size(); ++v) {
        const float uz = m.VertexZ[v];
        const float lateral = uz > 0 ? 60.0f * uz : 3.0f * uz;
        m.VertexX[v] = 150.0f + 85.0f * m.VertexX[v];
        m.VertexY[v] = 115.0f + 50.0f * m.VertexY[v];
        m.VertexZ[v] = left ? 128.0f - lateral : 128.0f + lateral;
    }
    m.HasGeometry = 1;
    m.MeshCenter[0] = 150.0f;
    m.MeshCenter[1] = 115.0f;
    m.MeshCenter[2] = 140.0f;
    model.m_afRefX = m.VertexX;
    model.m_afRefY = m.VertexY;
    model.m_afRefZ = m.VertexZ;
    model.m_nRefVertices = m.NrOfVertices;
    model.UseInfoFromFile = 1;
    model.m_pMeshes[0] = std::move(m);
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
}

}  // namespace gytest
