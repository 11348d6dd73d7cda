// Surface maps on a mesh of 200,000 vertices. bench/surface_maps_reference.py
// runs these benchmarks beside SciPy and numpy on the same data in one run.
//
// The mesh: a 500 x 400 grid of vertices 0.45 mm apart bent into a wave
// inside the 256-cube, vertex (i, j) at x = 16 + 0.45 i, y = 38 + 0.45 j,
// z = 128 + 30 sin(i / 40) cos(j / 50), normals the wave's unit normals; two
// triangles a cell, rings from the triangles. The 3D map: 256 cubed floats,
// value(x, y, z) = ((Mix32(i) % 2001) - 1000) / 250 with i = x + 256 (y + 256 z).
// The five surface maps: map k at vertex v is a smooth field
// 3 sin(i / (9 + 4k)) sin(j / (7 + 3k)) (thresholds 1 to 2, cluster size 20 mm²).
//
//   BM_SampleMap            a map from the 3D map at depths 0 to 2
//   BM_SmoothSMP10/1,2      10 passes of SmoothSMP over one map, in one and
//                           in two jobs
//   BM_ColorFiveMaps        five shown maps coloured with cluster removal
//   BM_SliceTextures        the three slice textures of a dense map (every
//                           voxel above the threshold, the cluster test of
//                           the 2D view's kept verdicts)
//
// With GY_SMP_BENCH_DUMP=<folder> the program writes the mesh (float32
// points and normals, int32 triangles), the 3D map (float32) and the five
// maps (float32) there for the reference script.

#include "bench/BenchNoise.h"
#include "app/core/Settings.h"
#include "document/maps/RegionGrowing3D.h"
#include "surface/maps/SliceTexture.h"
#include "surface/maps/SurfaceMapColoring.h"
#include "surface/maps/SurfaceMaps.h"
#include "surface/meshes/SurfaceMesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace bench_surface_maps {

namespace {

constexpr int kSbW = 500, kSbH = 400, kSbN = 256;
constexpr std::size_t kSbVoxels = std::size_t(kSbN) * kSbN * kSbN;

const SurfaceMesh& SbMesh()
{
    static const SurfaceMesh mesh = [] {
        SurfaceMesh m;
        m.NrOfVertices = kSbW * kSbH;
        m.IndirectMesh = 0;
        m.HasGeometry = 1;
        for (int j = 0; j < kSbH; ++j)
            for (int i = 0; i < kSbW; ++i) {
                const double a = i / 40.0, b = j / 50.0;
                m.VertexX.push_back(static_cast<float>(16 + 0.45 * i));
                m.VertexY.push_back(static_cast<float>(38 + 0.45 * j));
                m.VertexZ.push_back(static_cast<float>(128 + 30 * std::sin(a) * std::cos(b)));
                // The surface's gradient: dz/dx and dz/dy of the wave.
                const double gx = 30 * std::cos(a) * std::cos(b) / (40 * 0.45),
                             gy = -30 * std::sin(a) * std::sin(b) / (50 * 0.45);
                const double len = std::sqrt(gx * gx + gy * gy + 1);
                m.NormalX.push_back(static_cast<float>(-gx / len));
                m.NormalY.push_back(static_cast<float>(-gy / len));
                m.NormalZ.push_back(static_cast<float>(1 / len));
            }
        m.VertexColors.assign(static_cast<std::size_t>(m.NrOfVertices), 0);
        m.Neighbors.resize(static_cast<std::size_t>(m.NrOfVertices));
        auto link = [&m](int p, int q) {
            MeshVertexRing& r = m.Neighbors[static_cast<std::size_t>(p)];
            if (std::find(r.neighbour, r.neighbour + r.count, q) == r.neighbour + r.count && r.count < 12)
                r.neighbour[r.count++] = q;
        };
        for (int j = 0; j + 1 < kSbH; ++j)
            for (int i = 0; i + 1 < kSbW; ++i) {
                const int a = j * kSbW + i, b = a + 1, c = a + kSbW, d = c + 1;
                for (int t : {a, b, d, a, d, c})
                    m.Triangles.push_back(t);
                for (auto [p, q] : {std::pair{a, b}, {b, d}, {d, a}, {a, c}, {c, d}})
                    link(p, q), link(q, p);
            }
        m.NrOfTriangles = static_cast<std::int32_t>(m.Triangles.size() / 3);
        return m;
    }();
    return mesh;
}

const std::vector<float>& SbMap3D()
{
    static const std::vector<float> map = [] {
        std::vector<float> v(kSbVoxels);
        for (std::size_t i = 0; i < kSbVoxels; ++i)
            v[i] = static_cast<float>(static_cast<int>(gybench::Mix32(static_cast<std::uint32_t>(i)) % 2001) - 1000) / 250.0f;
        return v;
    }();
    return map;
}

SurfaceMapVolume SbVolume()
{
    SurfaceMapVolume v;
    v.values = SbMap3D().data();
    v.xStart = v.yStart = v.zStart = 0;
    v.xEnd = v.yEnd = v.zEnd = kSbN - 1;
    return v;
}

// The mesh with its five maps shown.
SurfaceMesh SbMeshWithMaps()
{
    SurfaceMesh m = SbMesh();
    AllocateSurfaceMaps(m, 5);
    m.Maps.NrOfMaps = 5;
    m.Maps.NrOfMapVertices = m.NrOfVertices;
    for (int k = 0; k < 5; ++k) {
        SurfaceMap& map = m.Maps.Maps[static_cast<std::size_t>(k)];
        map.ThreshMin = 1.0f;
        map.ThreshMax = 2.0f;
        map.ClusterSize = 20;
        map.UseCluster = 1;
        for (int j = 0; j < kSbH; ++j)
            for (int i = 0; i < kSbW; ++i)
                map.MapValues[static_cast<std::size_t>(j * kSbW + i)] =
                    static_cast<float>(3 * std::sin(i / (9.0 + 4 * k)) * std::sin(j / (7.0 + 3 * k)));
        m.Maps.ShownMaps[static_cast<std::size_t>(k)] = k;
    }
    m.Maps.NrOfShownMaps = 5;
    return m;
}

void BM_SampleMap(benchmark::State& state)
{
    const SurfaceMesh& m = SbMesh();
    const SurfaceMapVolume v = SbVolume();
    std::vector<float> out(static_cast<std::size_t>(m.NrOfVertices));
    for (auto _ : state) {
        SampleMapAlongNormals(v, SamplingGeometryOf(m), 0.0f, 2.0f, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["vertices"] = m.NrOfVertices;
}
BENCHMARK(BM_SampleMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothSMP10(benchmark::State& state)
{
    const int saved = g_nWorkerThreads;
    g_nWorkerThreads = static_cast<int>(state.range(0));
    SurfaceMesh m = SbMeshWithMaps();
    const std::vector<float> start = m.Maps.Maps[0].MapValues;
    for (auto _ : state) {
        state.PauseTiming();
        m.Maps.Maps[0].MapValues = start;
        state.ResumeTiming();
        for (int pass = 0; pass < 10; ++pass)
            SmoothSMP(m, 0, true, true, false);
        benchmark::DoNotOptimize(m.Maps.Maps[0].MapValues.data());
    }
    g_nWorkerThreads = saved;
}
BENCHMARK(BM_SmoothSMP10)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorFiveMaps(benchmark::State& state)
{
    SurfaceMesh m = SbMeshWithMaps();
    VertexTriangleTable table;
    SurfaceMapPaintOptions options;
    std::string message;
    for (auto _ : state) {
        UpdateMeshColorsFromMaps(m, SamplingGeometryOf(m), table, options, nullptr, message);
        benchmark::DoNotOptimize(m.VertexColors.data());
    }
}
BENCHMARK(BM_ColorFiveMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 2D view's cluster test: the verdicts kept between repaints.
struct SbClusterTest : gy::IVoxelClusterTest {
    gy::CMap3DClusterSizes sizes;
    gy::Map3DSource source;
    bool Passes(int x, int y, int z, int) override { return sizes.Passes(source, x, y, z, 6); }
};

void BM_SliceTextures(benchmark::State& state)
{
    static const std::vector<std::uint8_t> anatomy(kSbVoxels, 100);
    std::vector<float> dense(SbMap3D());
    for (float& v : dense)
        v = 1.0f + std::fabs(v);
    SbClusterTest test;
    test.source.anatomy = anatomy.data();
    test.source.dimX = test.source.dimY = test.source.dimZ = kSbN;
    test.source.map3D = dense.data();
    test.source.box = gy::MapBox{0, kSbN - 1, 0, kSbN - 1, 0, kSbN - 1};
    test.source.threshold = 0.4f;
    SliceTextureInput in;
    in.volume = anatomy.data();
    in.dimX = in.dimY = in.sliceCount = kSbN;
    in.overlay = true;
    in.map3D = dense.data();
    in.xEnd = in.yEnd = in.zEnd = kSbN - 1;
    in.threshMin = 0.4f;
    in.threshMax = 0.8f;
    in.clusterTest = &test;
    std::vector<std::uint8_t> image(kSliceTextureBytes);
    // The first frame computes the verdicts; the frames timed repaint.
    BuildSliceTextureImage(in, 1, 128, image.data());
    for (auto _ : state) {
        for (int plane = 1; plane <= 3; ++plane)
            BuildSliceTextureImage(in, plane, 128, image.data());
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_SliceTextures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data for the reference script.
[[maybe_unused]] const bool kSbDumped = [] {
    const char* folder = std::getenv("GY_SMP_BENCH_DUMP");
    if (!folder || !*folder)
        return false;
    const std::string base(folder);
    const SurfaceMesh& m = SbMesh();
    std::ofstream points(base + "/points.f32", std::ios::binary), normals(base + "/normals.f32", std::ios::binary);
    for (std::size_t i = 0; i < static_cast<std::size_t>(m.NrOfVertices); ++i) {
        const float p[3] = {m.VertexX[i], m.VertexY[i], m.VertexZ[i]};
        const float n[3] = {m.NormalX[i], m.NormalY[i], m.NormalZ[i]};
        points.write(reinterpret_cast<const char*>(p), sizeof p);
        normals.write(reinterpret_cast<const char*>(n), sizeof n);
    }
    std::ofstream(base + "/triangles.i32", std::ios::binary)
        .write(reinterpret_cast<const char*>(m.Triangles.data()), std::streamsize(4 * m.Triangles.size()));
    std::ofstream(base + "/map3d.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(SbMap3D().data()), std::streamsize(4 * kSbVoxels));
    const SurfaceMesh withMaps = SbMeshWithMaps();
    std::ofstream maps(base + "/maps.f32", std::ios::binary);
    for (const SurfaceMap& map : withMaps.Maps.Maps)
        maps.write(reinterpret_cast<const char*>(map.MapValues.data()), std::streamsize(4 * map.MapValues.size()));
    return true;
}();

}  // namespace

} // namespace bench_surface_maps
