#pragma once
// Test meshes of the picking tests: a flat grid of squares split into two
// triangles each, with rings built from its triangles, in the plane z = 0.

#include "surface/meshes/SurfaceMesh.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gytest {

// n x rows vertices (rows 0: n) at spacing s; vertex (i, j) is j·n + i at
// (i·s, j·s, 0).
inline SurfaceMesh PlanarGridMesh(int n, float s, int rows = 0)
{
    SurfaceMesh m;
    if (rows <= 0)
        rows = n;
    m.NrOfVertices = n * rows;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < n; ++i) {
            m.VertexX.push_back(static_cast<float>(i) * s);
            m.VertexY.push_back(static_cast<float>(j) * s);
            m.VertexZ.push_back(0.0f);
            m.NormalX.push_back(0.0f);
            m.NormalY.push_back(0.0f);
            m.NormalZ.push_back(1.0f);
        }
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = a + n + 1;
            m.Triangles.insert(m.Triangles.end(), {a, b, c, b, d, c});
        }
    m.NrOfTriangles = static_cast<int>(m.Triangles.size() / 3);
    m.VertexColors.assign(static_cast<std::size_t>(m.NrOfVertices), 0);
    std::vector<std::vector<int>> adj(static_cast<std::size_t>(m.NrOfVertices));
    for (std::size_t t = 0; t < m.Triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
                if (k != l) {
                    auto& a = adj[static_cast<std::size_t>(m.Triangles[t + static_cast<std::size_t>(k)])];
                    const int u = m.Triangles[t + static_cast<std::size_t>(l)];
                    if (std::find(a.begin(), a.end(), u) == a.end())
                        a.push_back(u);
                }
    m.Neighbors.resize(adj.size());
    for (std::size_t v = 0; v < adj.size(); ++v) {
        m.Neighbors[v].count = static_cast<std::int32_t>(adj[v].size());
        std::copy(adj[v].begin(), adj[v].end(), m.Neighbors[v].neighbour);
    }
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    return m;
}

}  // namespace gytest
