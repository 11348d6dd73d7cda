// Picking on the surface window.
//
// The meshes: a 448 x 448 grid (200,704 vertices, 399,618 triangles, 0.5 mm
// apart) bent into the wave z = 30 sin(i / 40) cos(j / 50), two triangles a
// cell, rings from the triangles; a 317 x 317 flat grid (100,489 vertices)
// for the fill.
//
//   BM_PickAt400k          one click: the ray through the window centre and
//                          the nearest of the 399,618 triangles
//   BM_FloodFill100k       a fill of every vertex of the flat grid (rule 2)
//   BM_TriangleStrips400k  the strips of the wave
//
// Reference (same machine, same run): a vectorised numpy Möller–Trumbore of
// the same ray over all triangles, scipy.sparse.csgraph.breadth_first_order
// over the grid's adjacency, VTK's vtkStripper.

#include "surface/meshes/SurfaceMesh.h"
#include "surface/picking/TriangleStrips.h"
#include "surface/picking/VertexPicking.h"
#include "surface/window/SurfaceModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench_surface_picking {

namespace {

SurfaceMesh SpbGrid(int n, float s, bool wave)
{
    SurfaceMesh m;
    m.NrOfVertices = n * n;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m.VertexX.push_back(static_cast<float>(i) * s - 0.5f * s * static_cast<float>(n));
            m.VertexY.push_back(static_cast<float>(j) * s - 0.5f * s * static_cast<float>(n));
            m.VertexZ.push_back(wave ? static_cast<float>(30 * std::sin(i / 40.0) * std::cos(j / 50.0)) : 0.0f);
        }
    m.NormalX.assign(static_cast<std::size_t>(m.NrOfVertices), 0.0f);
    m.NormalY = m.NormalX;
    m.NormalZ.assign(static_cast<std::size_t>(m.NrOfVertices), 1.0f);
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = a + n + 1;
            m.Triangles.insert(m.Triangles.end(), {a, b, c, b, d, c});
        }
    m.NrOfTriangles = static_cast<int>(m.Triangles.size() / 3);
    m.VertexColors.assign(static_cast<std::size_t>(m.NrOfVertices), 0);
    m.Neighbors.resize(static_cast<std::size_t>(m.NrOfVertices));
    for (std::size_t t = 0; t < m.Triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) {
                MeshVertexRing& r = m.Neighbors[static_cast<std::size_t>(m.Triangles[t + static_cast<std::size_t>(k)])];
                const int u = m.Triangles[t + static_cast<std::size_t>(l)];
                if (k != l && std::find(r.neighbour, r.neighbour + r.count, u) == r.neighbour + r.count && r.count < 12)
                    r.neighbour[r.count++] = u;
            }
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    return m;
}

void BM_PickAt400k(benchmark::State& state)
{
    SurfaceModel model;
    model.AppendMesh();
    model.m_pMeshes[0] = SpbGrid(448, 0.5f, true);
    model.m_bToolPickVertex = 1;
    std::fill(model.m_afRotation, model.m_afRotation + 3, 0.0f);
    model.m_afTranslation[0] = model.m_afTranslation[1] = 0.0f;
    model.m_afTranslation[2] = -400.0f;
    const GlMatrix proj = PerspectiveGlMatrix(30.0, 1.0, 1.0, 1200.0);
    for (auto _ : state) {
        const SurfacePickOutcome out = PickOnModel(model, proj, 800, 800, 400, 400, false, false);
        benchmark::DoNotOptimize(out.triangle);
    }
}
BENCHMARK(BM_PickAt400k)->Unit(benchmark::kMillisecond);

void BM_FloodFill100k(benchmark::State& state)
{
    SurfaceModel model;
    model.AppendMesh();
    model.m_pMeshes[0] = SpbGrid(317, 1.0f, false);
    model.m_bDeletionMode = 0;
    model.m_bToolFillRegion = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(model.m_pMeshes[0].VertexColors.begin(), model.m_pMeshes[0].VertexColors.end(), 0);
        model.m_nFillColorIndex = 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(FloodFillMeshRegion(model, 0));
    }
}
BENCHMARK(BM_FloodFill100k)->Unit(benchmark::kMillisecond);

void BM_TriangleStrips400k(benchmark::State& state)
{
    SurfaceMesh mesh = SpbGrid(448, 0.5f, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildTriangleStrips(mesh).strips);
}
BENCHMARK(BM_TriangleStrips400k)->Unit(benchmark::kMillisecond);

}  // namespace

} // namespace bench_surface_picking
