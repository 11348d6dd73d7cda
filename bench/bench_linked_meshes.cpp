// Meshes against meshes. bench/linked_meshes_reference.py runs this program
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

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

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

void BM_AutoCut(benchmark::State& state)
{
    SurfaceModel model;
    SurfaceMesh m = LmbSphere(7, 0.0f);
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
BENCHMARK(BM_AutoCut)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
