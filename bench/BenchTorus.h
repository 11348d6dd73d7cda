#pragma once
// The surface benchmarks' mesh.

#include "surface/meshes/SurfaceMesh.h"

#include <cmath>

namespace gybench {

// A torus of 500 x 400 quads (400,000 triangles, 200,000 vertices), inward
// normals, codes alternating 0 and 1.
inline SurfaceMesh BenchTorus()
{
    constexpr int nu = 500, nv = 400;
    constexpr float R = 90.0f, r = 35.0f;
    SurfaceMesh m;
    m.NrOfVertices = nu * nv;
    m.NrOfTriangles = 2 * nu * nv;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const float u = 2.0f * 3.14159265f * i / nu, v = 2.0f * 3.14159265f * j / nv;
            const float nx = std::cos(v) * std::cos(u), ny = std::cos(v) * std::sin(u), nz = std::sin(v);
            m.VertexX.push_back((R + r * std::cos(v)) * std::cos(u));
            m.VertexY.push_back((R + r * std::cos(v)) * std::sin(u));
            m.VertexZ.push_back(r * std::sin(v));
            m.NormalX.push_back(-nx);
            m.NormalY.push_back(-ny);
            m.NormalZ.push_back(-nz);
            m.VertexColors.push_back((i + j) % 2);
        }
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int a = i * nv + j, b = ((i + 1) % nu) * nv + j, c = ((i + 1) % nu) * nv + (j + 1) % nv,
                      d = i * nv + (j + 1) % nv;
            m.Triangles.insert(m.Triangles.end(), {a, c, b, a, d, c});
        }
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    return m;
}

}  // namespace gybench
