// Statistical maps over the anatomy: a repaint of the three planes of a
// 256-cube volume with a sparse and a dense 3D map (cluster tests answered from
// what the first repaint at a threshold found), the first repaint after a
// threshold change (a new threshold every time; also the very first, with
// a cache that has seen no setting), and the per-slice cluster
// sizes of a 256-slice stack of 2D maps as the overlay thresholds count them.

#include "document/maps/StatMapRecord.h"
#include "view2d/render/VMRSliceRenderer.h"
#include "document/maps/ClusterLabelling.h"
#include "document/maps/RegionGrowing3D.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace bench_maps {

namespace {

constexpr int kN = 256;

struct Scene {
    std::vector<std::uint8_t> volume;
    std::vector<float> map;
    gy::VolumeRenderInput in;
    gy::Map3DSource source;

    explicit Scene(double density)
        : volume(static_cast<std::size_t>(kN) * kN * kN, 120), map(volume.size(), 0.0f)
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // Blobs: smooth random field thresholded to the wanted density.
        for (std::size_t i = 0; i < map.size(); ++i)
            if (u(rng) < density)
                map[i] = 2.0f + 6.0f * u(rng) * (u(rng) < 0.5f ? -1.0f : 1.0f);
        in.volume = volume.data();
        in.dimX = in.dimY = in.dimZ = kN;
        in.cursorX = in.cursorY = in.cursorZ = kN / 2;
        in.overlay3DMap = true;
        in.map3D = map.data();
        in.box = gy::MapBox{0, kN - 1, 0, kN - 1, 0, kN - 1};
        in.maps3DSelected = 1;
        in.thresholdMin = 2.5f;
        in.thresholdMax = 8.0f;
        source.anatomy = volume.data();
        source.dimX = source.dimY = source.dimZ = kN;
        source.map3D = map.data();
        source.box = in.box;
        source.threshold = in.thresholdMin;
    }
};

struct CacheTest : gy::IVoxelClusterTest {
    gy::Map3DSource source;
    gy::CMap3DClusterSizes* sizes = nullptr;
    int minSize = 6;
    bool Passes(int x, int y, int z, int) override { return sizes->Passes(source, x, y, z, minSize); }
    void PreparePlanes(int x, int y, int z) override { sizes->PreparePlanes(source, x, y, z, minSize); }
};

void Repaint(benchmark::State& state, double density)
{
    Scene scene(density);
    gy::CMap3DClusterSizes sizes;
    CacheTest test;
    test.source = scene.source;
    test.sizes = &sizes;
    scene.in.clusterTest = &test;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(4) * kN * kN);
    gy::PixelTarget target{picture.data(), 2 * kN, 2 * kN, 2 * kN};
    gy::RenderVolumePlanes(scene.in, target);  // labels once for this threshold
    for (auto _ : state) {
        gy::RenderVolumePlanes(scene.in, target);
        benchmark::DoNotOptimize(picture.data());
    }
}

void BM_RepaintSparseMap(benchmark::State& state) { Repaint(state, 0.02); }
void BM_RepaintDenseMap(benchmark::State& state) { Repaint(state, 0.6); }

// The first repaint after a threshold change, as while the threshold slider
// is dragged: every iteration paints with a threshold not seen before, so
// nothing computed for an earlier threshold can answer.
void RepaintAfterThresholdChange(benchmark::State& state, double density, int minClusterSize)
{
    Scene scene(density);
    gy::CMap3DClusterSizes sizes;
    CacheTest test;
    test.sizes = &sizes;
    test.minSize = minClusterSize;
    scene.in.clusterTest = &test;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(4) * kN * kN);
    gy::PixelTarget target{picture.data(), 2 * kN, 2 * kN, 2 * kN};
    int step = 0;
    for (auto _ : state) {
        const float t = 2.5f + 0.0005f * static_cast<float>(step++ % 2000);  // 2000 distinct values
        scene.in.thresholdMin = t;
        test.source = scene.source;
        test.source.threshold = t;
        gy::RenderVolumePlanes(scene.in, target);
        benchmark::DoNotOptimize(picture.data());
    }
}

// The very first repaint after a threshold change: a cache that has seen no
// setting yet (as after the map was opened), so its tables are made anew.
void FirstRepaintAfterThresholdChange(benchmark::State& state, int minClusterSize)
{
    Scene scene(0.6);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(4) * kN * kN);
    gy::PixelTarget target{picture.data(), 2 * kN, 2 * kN, 2 * kN};
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sizes = std::make_unique<gy::CMap3DClusterSizes>();
        state.ResumeTiming();
        CacheTest test;
        test.sizes = sizes.get();
        test.minSize = minClusterSize;
        scene.in.clusterTest = &test;
        const float t = 2.5f + 0.0005f * static_cast<float>(step++ % 2000);
        scene.in.thresholdMin = t;
        test.source = scene.source;
        test.source.threshold = t;
        gy::RenderVolumePlanes(scene.in, target);
        benchmark::DoNotOptimize(picture.data());
        state.PauseTiming();
        sizes.reset();
        state.ResumeTiming();
    }
}

void BM_FirstRepaintAfterThresholdChange(benchmark::State& state) { FirstRepaintAfterThresholdChange(state, 6); }
void BM_FirstRepaintAfterThresholdChangeLargeClusters(benchmark::State& state)
{
    FirstRepaintAfterThresholdChange(state, 200);
}

void BM_RepaintAfterThresholdChange(benchmark::State& state) { RepaintAfterThresholdChange(state, 0.6, 6); }
void BM_RepaintAfterThresholdChangeSparse(benchmark::State& state) { RepaintAfterThresholdChange(state, 0.02, 6); }
void BM_RepaintAfterThresholdChangeLargeClusters(benchmark::State& state)
{
    RepaintAfterThresholdChange(state, 0.6, 200);
}

void BM_SliceClusterSizes256(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(kN) * kN;
    std::vector<std::vector<float>> slices(kN, std::vector<float>(n));
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-8.0f, 8.0f);
    for (auto& s : slices)
        for (auto& v : s)
            v = u(rng);
    std::vector<std::int32_t> sizes(n);
    gy::SliceClusterSearch search;
    search.lower = 3.0f;
    search.upper = 10000.0f;
    search.mode = gy::ClusterSearchMode::BothSigns;
    for (auto _ : state) {
        for (int s = 0; s < kN; ++s) {
            const float* src[] = {slices[static_cast<std::size_t>(s)].data()};
            gy::ComputeSliceClusterSizes(search, src, 1, kN, kN, sizes.data());
        }
        benchmark::DoNotOptimize(sizes.data());
    }
}

}  // namespace

BENCHMARK(BM_RepaintSparseMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintDenseMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterThresholdChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRepaintAfterThresholdChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRepaintAfterThresholdChangeLargeClusters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterThresholdChangeSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterThresholdChangeLargeClusters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliceClusterSizes256)->Unit(benchmark::kMillisecond);

} // namespace bench_maps
