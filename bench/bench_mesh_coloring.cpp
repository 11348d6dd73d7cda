// Curvature colouring and majority smoothing of curvature classes.
// bench/mesh_coloring_reference.py runs these benchmarks beside numpy and
// scipy.sparse on the same meshes in one run.
//
// The meshes: the level-7 sphere (163,842 vertices, radius 80) and a
// 500 x 400 grid (200,000 vertices, 0.45 mm apart) bent into the wave
// z = 128 + 30 sin(i / 40) cos(j / 50), normals into the wave's lower side,
// two triangles a cell, rings from the triangles.
//
//   BM_CurvatureSphere7   the convex/concave classes of the sphere
//   BM_CurvatureWave200k  the classes of the wave
//   BM_SmoothCurv1        one pass of the curvature majority smoothing on the wave
//                         (what one "Smooth curv." does)
//   BM_SmoothCurv10       10 passes of the curvature majority smoothing on the wave
//                         (the mesh keeps its two-ring lists from earlier runs)
//   BM_SmoothCurv10Fresh  the same with the two-ring lists built in each run
//                         (the first of 10 passes builds them, as the
//                         reference builds its matrix)
//   BM_RingsDigestWave    the digest of the wave's rings that every pass
//                         checks its kept two-ring lists against
//   BM_TwoRingsWave       the two-ring lists of the wave built anew
//
// With GY_COLORING_BENCH_DUMP=<folder> the program writes each mesh (float32
// points and normals, int32 rings as 13 ints a vertex: count, 12 slots) and
// its classes (int32) there for the reference script.

#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/MeshNeighbourhoods.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/morphing/ColorFilters.h"
#include "surface/morphing/MeshColoring.h"
#include "surface/window/SurfaceModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench_mesh_coloring {

namespace {

SurfaceMesh McbSphere()
{
    SurfaceModel model;
    const int dims[3] = {256, 256, 256};
    CreateSphereMeshInModel(model, 0, "327680", 80.0f, dims, {});
    SurfaceMesh mesh = *model.CurrentMesh();
    std::fill(mesh.VertexColors.begin(), mesh.VertexColors.end(), 0);
    return mesh;
}

SurfaceMesh McbWave()
{
    const int w = 500, h = 400;
    SurfaceMesh m;
    m.NrOfVertices = w * h;
    m.IndirectMesh = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const double a = i / 40.0, b = j / 50.0;
            m.VertexX.push_back(static_cast<float>(16 + 0.45 * i));
            m.VertexY.push_back(static_cast<float>(38 + 0.45 * j));
            m.VertexZ.push_back(static_cast<float>(128 + 30 * std::sin(a) * std::cos(b)));
            const double gx = 30 * std::cos(a) * std::cos(b) / (40 * 0.45),
                         gy = -30 * std::sin(a) * std::sin(b) / (50 * 0.45);
            const double len = std::sqrt(gx * gx + gy * gy + 1);
            m.NormalX.push_back(static_cast<float>(gx / len));
            m.NormalY.push_back(static_cast<float>(gy / len));
            m.NormalZ.push_back(static_cast<float>(-1 / len));
        }
    m.VertexColors.assign(static_cast<std::size_t>(m.NrOfVertices), 0);
    m.Neighbors.resize(static_cast<std::size_t>(m.NrOfVertices));
    auto link = [&m](int p, int q) {
        MeshVertexRing& r = m.Neighbors[static_cast<std::size_t>(p)];
        if (std::find(r.neighbour, r.neighbour + r.count, q) == r.neighbour + r.count && r.count < 12)
            r.neighbour[r.count++] = q;
    };
    for (int j = 0; j + 1 < h; ++j)
        for (int i = 0; i + 1 < w; ++i) {
            const int a = j * w + i, b = a + 1, c = a + w, d = c + 1;
            for (auto [p, q] : {std::pair{a, b}, {b, d}, {d, a}, {a, c}, {c, d}})
                link(p, q), link(q, p);
        }
    return m;
}

const SurfaceMesh& McbSphereMesh()
{
    static const SurfaceMesh mesh = McbSphere();
    return mesh;
}

const SurfaceMesh& McbWaveMesh()
{
    static const SurfaceMesh mesh = McbWave();
    return mesh;
}

template <class T>
void McbWrite(const std::string& path, const std::vector<T>& v)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
}

void McbDump(const SurfaceMesh& input, const std::string& folder, const std::string& name)
{
    SurfaceMesh mesh = input;
    ClassifyMeshCurvature(mesh, SamplingGeometryOf(mesh), 0);
    std::vector<float> p, n;
    std::vector<std::int32_t> rings;
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        const std::size_t s = static_cast<std::size_t>(v);
        p.insert(p.end(), {mesh.VertexX[s], mesh.VertexY[s], mesh.VertexZ[s]});
        n.insert(n.end(), {mesh.NormalX[s], mesh.NormalY[s], mesh.NormalZ[s]});
        rings.push_back(mesh.Neighbors[s].count);
        rings.insert(rings.end(), mesh.Neighbors[s].neighbour, mesh.Neighbors[s].neighbour + 12);
    }
    McbWrite(folder + "/" + name + "_points.f32", p);
    McbWrite(folder + "/" + name + "_normals.f32", n);
    McbWrite(folder + "/" + name + "_rings.i32", rings);
    McbWrite(folder + "/" + name + "_classes.i32", mesh.VertexColors);
    SmoothCurvatureClasses(mesh);
    McbWrite(folder + "/" + name + "_smoothed1.i32", mesh.VertexColors);
}

void McbCurvature(benchmark::State& state, const SurfaceMesh& source)
{
    SurfaceMesh mesh = source;
    const SurfaceSamplingGeometry g = SamplingGeometryOf(mesh);
    for (auto _ : state) {
        ClassifyMeshCurvature(mesh, g, 0);
        benchmark::DoNotOptimize(mesh.VertexColors.data());
    }
}

void BM_CurvatureSphere7(benchmark::State& state) { McbCurvature(state, McbSphereMesh()); }
void BM_CurvatureWave200k(benchmark::State& state) { McbCurvature(state, McbWaveMesh()); }

void McbSmoothCurv(benchmark::State& state, int passes, bool fresh = false)
{
    SurfaceMesh mesh = McbWaveMesh();
    ClassifyMeshCurvature(mesh, SamplingGeometryOf(mesh), 0);
    const std::vector<std::int32_t> classes = mesh.VertexColors;
    for (auto _ : state) {
        mesh.VertexColors = classes;
        if (fresh)
            mesh.KeptTwoRings.reset();
        for (int pass = 0; pass < passes; ++pass)
            SmoothCurvatureClasses(mesh);
        benchmark::DoNotOptimize(mesh.VertexColors.data());
    }
}

void BM_SmoothCurv1(benchmark::State& state) { McbSmoothCurv(state, 1); }
void BM_SmoothCurv10(benchmark::State& state) { McbSmoothCurv(state, 10); }
void BM_SmoothCurv10Fresh(benchmark::State& state) { McbSmoothCurv(state, 10, true); }

void BM_RingsDigestWave(benchmark::State& state)
{
    const SurfaceMesh& mesh = McbWaveMesh();
    for (auto _ : state)
        benchmark::DoNotOptimize(DigestOfRings(mesh.Neighbors));
}

void BM_TwoRingsWave(benchmark::State& state)
{
    const SurfaceMesh& mesh = McbWaveMesh();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildTwoRings(mesh).get());
}

struct McbDumpAtStart {
    McbDumpAtStart()
    {
        if (const char* folder = std::getenv("GY_COLORING_BENCH_DUMP")) {
            McbDump(McbSphereMesh(), folder, "sphere");
            McbDump(McbWaveMesh(), folder, "wave");
        }
    }
} g_mcbDump;

}  // namespace

BENCHMARK(BM_CurvatureSphere7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurvatureWave200k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothCurv1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothCurv10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothCurv10Fresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RingsDigestWave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoRingsWave)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bench_mesh_coloring
