// Meshes against meshes. bench/linked_meshes_reference.py runs these benchmarks
// beside scipy.spatial.cKDTree on the same points in one run.
//
//   BM_MapSphereToSphere   "Map sph-sph" from a level-6 sphere (40,962
//                          vertices) to a level-7 sphere (163,842) of radius
//                          100 turned by 0.3 rad about z
//   BM_FillSphereMaps      "Fill sphere maps": 64,800 samples of one map
//                          (cos theta) of the level-7 sphere, three nearest
//   BM_AutoCut             "Auto cut" on the level-7 sphere shaped as a
//                          hemisphere (a dome 60 high over the ellipse of
//                          half-axes 85 and 50 about x 150, y 115, with a
//                          nearly flat medial wall at z 128), linked to itself
//   BM_AutoCut200k         the same on a sphere of 200,936 vertices (a cube
//                          of 6 x 183 x 183 cells blown up onto the sphere)
//
// With GY_LINKED_BENCH_DUMP=<folder> the program writes the two spheres'
// points (float32, x y z per vertex) and the level-7 sphere's map values
// there for the reference script.

#include "surface/maps/SurfaceMaps.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/morphing/LinkedMeshes.h"
#include "surface/morphing/SphereMaps.h"
#include "surface/window/SurfaceModel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <fstream>
#include <string>

namespace bench_linked_meshes {

namespace {

SurfaceMesh LmbSphere(int level, float turn)
{
    SurfaceMesh m;
    const float c[3] = {128, 128, 128};
    MakeSphereMesh(level, 100.0f, c, m);
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    const float cs = std::cos(turn), sn = std::sin(turn);
    for (std::size_t v = 0; v < m.VertexX.size(); ++v) {
        const float x = m.VertexX[v] - 128, y = m.VertexY[v] - 128;
        m.VertexX[v] = cs * x - sn * y + 128;
        m.VertexY[v] = sn * x + cs * y + 128;
    }
    return m;
}

void LmbWrite(const std::string& path, const std::vector<float>& a)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size() * sizeof(float)));
}

std::vector<float> LmbPoints(const SurfaceMesh& m)
{
    std::vector<float> p;
    for (std::size_t v = 0; v < m.VertexX.size(); ++v)
        p.insert(p.end(), {m.VertexX[v], m.VertexY[v], m.VertexZ[v]});
    return p;
}

void LmbWithMap(SurfaceModel& model)
{
    model.m_pMeshes[0] = LmbSphere(7, 0.3f);
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    SurfaceMesh& m = model.m_pMeshes[0];
    AllocateSurfaceMaps(m, 1);
    m.Maps.NrOfMaps = 1;
    for (std::size_t v = 0; v < m.VertexZ.size(); ++v)
        m.Maps.Maps[0].MapValues[v] = (m.VertexZ[v] - 128.0f) / 100.0f;
}

void LmbDump()
{
    const char* dir = std::getenv("GY_LINKED_BENCH_DUMP");
    if (!dir)
        return;
    SurfaceModel model;
    LmbWithMap(model);
    LmbWrite(std::string(dir) + "/level6.f32", LmbPoints(LmbSphere(6, 0.0f)));
    LmbWrite(std::string(dir) + "/level7.f32", LmbPoints(model.m_pMeshes[0]));
    LmbWrite(std::string(dir) + "/map.f32", model.m_pMeshes[0].Maps.Maps[0].MapValues);
}

void BM_MapSphereToSphere(benchmark::State& state)
{
    LmbDump();
    SurfaceModel model;
    model.m_pMeshes[0] = LmbSphere(6, 0.0f);
    model.m_pMeshes[1] = LmbSphere(7, 0.3f);
    model.m_nMeshes = 2;
    model.m_nCurrentMesh = 0;
    std::string message;
    for (auto _ : state) {
        MapSphereToSphere(model, message);
        benchmark::DoNotOptimize(model.SphereMapping.data());
    }
}
BENCHMARK(BM_MapSphereToSphere)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillSphereMaps(benchmark::State& state)
{
    SurfaceModel model;
    LmbWithMap(model);
    for (auto _ : state) {
        FillSphereMaps(model);
        benchmark::DoNotOptimize(model.m_SphereMaps.grids.data());
    }
}
BENCHMARK(BM_FillSphereMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sphere of radius 100 about (128, 128, 128) from a cube whose faces are
// grids of n x n cells, every cell split into two triangles, the vertices
// pushed out onto the sphere: 6n² + 2 vertices of at most six neighbours.
SurfaceMesh LmbCubeSphere(int n)
{
    SurfaceMesh m;
    std::map<std::array<int, 3>, int> index;  // lattice point (0..n each) -> vertex
    auto vertex = [&](int i, int j, int k) {
        const auto [it, added] = index.try_emplace({i, j, k}, static_cast<int>(m.VertexX.size()));
        if (added) {
            float x = 2.0f * i / n - 1.0f, y = 2.0f * j / n - 1.0f, z = 2.0f * k / n - 1.0f;
            const float len = std::sqrt(x * x + y * y + z * z);
            x /= len;
            y /= len;
            z /= len;
            m.NormalX.push_back(x);
            m.NormalY.push_back(y);
            m.NormalZ.push_back(z);
            m.VertexX.push_back(128.0f + 100.0f * x);
            m.VertexY.push_back(128.0f + 100.0f * y);
            m.VertexZ.push_back(128.0f + 100.0f * z);
        }
        return it->second;
    };
    // Each face as (fixed axis, its value) with the two running axes ordered
    // so that the cells turn outwards the same way on every face.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    int c[4][3];
                    const int corners[4][2] = {{a, b}, {a + 1, b}, {a + 1, b + 1}, {a, b + 1}};
                    for (int q = 0; q < 4; ++q) {
                        c[q][axis] = side * n;
                        c[q][u] = corners[q][side == 0 ? 1 : 0];
                        c[q][w] = corners[q][side == 0 ? 0 : 1];
                    }
                    int v[4];
                    for (int q = 0; q < 4; ++q)
                        v[q] = vertex(c[q][0], c[q][1], c[q][2]);
                    m.Triangles.insert(m.Triangles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
                }
        }
    m.NrOfVertices = static_cast<int>(m.VertexX.size());
    m.NrOfTriangles = static_cast<int>(m.Triangles.size() / 3);
    m.VertexColors.assign(m.VertexX.size(), 0);
    // The rings: around v the corner after v is followed by the one after it.
    std::vector<std::map<int, int>> next(m.VertexX.size());
    for (std::size_t t = 0; t + 2 < m.Triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            next[static_cast<std::size_t>(m.Triangles[t + k])][m.Triangles[t + (k + 1) % 3]] =
                m.Triangles[t + (k + 2) % 3];
    m.Neighbors.assign(m.VertexX.size(), MeshVertexRing());
    for (std::size_t v = 0; v < next.size(); ++v) {
        MeshVertexRing& r = m.Neighbors[v];
        int a = next[v].begin()->first;
        for (std::size_t k = 0; k < next[v].size() && k < 12; ++k) {
            r.neighbour[r.count++] = a;
            const auto it = next[v].find(a);
            if (it == next[v].end())
                break;
            a = it->second;
        }
    }
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    return m;
}

// "Auto cut" on the sphere shaped as a hemisphere, linked to itself.
void LmbRunAutoCut(benchmark::State& state, SurfaceMesh m)
{
    SurfaceModel model;
    for (std::size_t v = 0; v < m.VertexX.size(); ++v) {
        const float ux = (m.VertexX[v] - 128) / 100, uy = (m.VertexY[v] - 128) / 100, uz = (m.VertexZ[v] - 128) / 100;
        m.VertexX[v] = 150.0f + 85.0f * ux;
        m.VertexY[v] = 115.0f + 50.0f * uy;
        m.VertexZ[v] = 128.0f + (uz > 0 ? 60.0f * uz : 3.0f * uz);
    }
    model.m_afRefX = m.VertexX;
    model.m_afRefY = m.VertexY;
    model.m_afRefZ = m.VertexZ;
    model.m_nRefVertices = m.NrOfVertices;
    model.UseInfoFromFile = 1;
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    const std::vector<std::int32_t> codes = m.VertexColors;
    model.m_pMeshes[0] = std::move(m);
    std::string message;
    for (auto _ : state) {
        model.m_pMeshes[0].VertexColors = codes;
        AutoCut(model, message);
    }
    state.counters["vertices"] = model.m_pMeshes[0].NrOfVertices;
}

void BM_AutoCut(benchmark::State& state)
{
    LmbRunAutoCut(state, LmbSphere(7, 0.0f));
}
BENCHMARK(BM_AutoCut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoCut200k(benchmark::State& state)
{
    LmbRunAutoCut(state, LmbCubeSphere(183));
}
BENCHMARK(BM_AutoCut200k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

} // namespace bench_linked_meshes
