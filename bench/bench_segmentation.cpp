// Region growing and cluster labelling of a 256-cube. bench/segmentation_reference.py
// runs these benchmarks and SciPy on the same volumes in one run and prints the
// times side by side.
//
// The map: voxel i (x fastest) is above threshold (value 2, threshold 1) when
// Mix32(i) % 1000 < 100 (10 %), Mix32 the hash of BenchNoise.h; the anatomy is
// 100 everywhere. The segmentation phantom: voxel i holds 150 (in the range
// 100..225) when Mix32(i) % 1000 < 600, else 50; its face-connected in-range
// region from the centre spans most of the cube.
//
//   BM_SaveClustersLabelling  the clusters of Save 3D clusters (a growth per cluster),
//                             work buffers kept from call to call (as a movie labels frames)
//   BM_SaveClustersLabellingCold  the same with new buffers at every call
//   BM_LabelClusters3D        union-find labelling of the same mask
//   BM_GrowRegionInRange      "Grow region" of the Segmentation page from the centre
//                             of the random phantom (short runs: the hardest case)
//   BM_GrowRegionBall         the same on a ball of radius 110 in range (long runs, as a tissue is)
//   BM_ExpandOneLayer         "Expand" of a labelled ball of radius 60

#include "bench/BenchNoise.h"
#include "document/maps/ClusterLabelling.h"
#include "document/maps/MapClusters3D.h"
#include "volume/segmentation/Segmentation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace bench_segmentation {

namespace {

constexpr int N = 256;
constexpr std::size_t kVoxels = std::size_t(N) * N * N;

const std::vector<float>& Map()
{
    static const std::vector<float> m = [] {
        std::vector<float> out(kVoxels);
        for (std::size_t i = 0; i < kVoxels; ++i)
            out[i] = gybench::Mix32(static_cast<std::uint32_t>(i)) % 1000 < 100 ? 2.0f : 0.0f;
        return out;
    }();
    return m;
}

const std::vector<std::uint8_t>& Anatomy()
{
    static const std::vector<std::uint8_t> a(kVoxels, 100);
    return a;
}

gy::Map3DSource Source()
{
    gy::Map3DSource s;
    s.anatomy = Anatomy().data();
    s.dimX = s.dimY = s.dimZ = N;
    s.map3D = Map().data();
    s.box = gy::MapBox{0, N - 1, 0, N - 1, 0, N - 1};
    s.threshold = 1.0f;
    return s;
}

void BM_SaveClustersLabelling(benchmark::State& state)
{
    const gy::Map3DSource src = Source();
    gy::MapClusterSet set;
    gy::CMapClusterLabeller labeller;
    labeller.Label(src, 1, false, set);  // the work buffers once touched
    for (auto _ : state) {
        labeller.Label(src, 1, false, set);
        benchmark::DoNotOptimize(set.counts.data());
    }
    state.counters["clusters"] = set.Clusters();
}
BENCHMARK(BM_SaveClustersLabelling)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with new work buffers at every call (one Save 3D clusters).
void BM_SaveClustersLabellingCold(benchmark::State& state)
{
    const gy::Map3DSource src = Source();
    for (auto _ : state) {
        gy::MapClusterSet set;
        gy::LabelMapClusters3D(src, 1, false, set);
        benchmark::DoNotOptimize(set.counts.data());
    }
}
BENCHMARK(BM_SaveClustersLabellingCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LabelClusters3D(benchmark::State& state)
{
    std::vector<std::uint8_t> mask(kVoxels);
    const auto& m = Map();
    for (std::size_t i = 0; i < kVoxels; ++i)
        mask[i] = m[i] >= 1.0f;
    std::vector<std::int32_t> labels(kVoxels);
    int n = 0;
    for (auto _ : state) {
        n = gy::LabelClusters3D(mask.data(), N, N, N, labels.data());
        benchmark::DoNotOptimize(labels.data());
    }
    state.counters["clusters"] = n;
}
BENCHMARK(BM_LabelClusters3D)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::uint8_t> Phantom()
{
    std::vector<std::uint8_t> v(kVoxels);
    for (std::size_t i = 0; i < kVoxels; ++i)
        v[i] = gybench::Mix32(static_cast<std::uint32_t>(i)) % 1000 < 600 ? 150 : 50;
    return v;
}

void BM_GrowRegionInRange(benchmark::State& state)
{
    const std::vector<std::uint8_t> phantom = Phantom();
    std::vector<std::uint8_t> v;
    int grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v = phantom;
        v[(std::size_t(128) * N + 128) * N + 128] = 150;
        state.ResumeTiming();
        gy::SegBox box;
        const int seed[3] = {128, 128, 128};
        grown = gy::GrowRegionInRange({v.data(), N, N, N}, seed, box, 100, 225, 240, 30000000).count;
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["voxels"] = grown;
}
BENCHMARK(BM_GrowRegionInRange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpandOneLayer(benchmark::State& state)
{
    std::vector<std::uint8_t> v = Phantom();
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                const int di = i - 128, dj = j - 128, dk = k - 128;
                if (di * di + dj * dj + dk * dk <= 60 * 60)
                    v[(std::size_t(k) * N + j) * N + i] = 240;
            }
    std::vector<std::uint8_t> copy(kVoxels);
    int changed = 0;
    for (auto _ : state) {
        gy::SegBox box;
        changed = gy::ExpandOneLayer({v.data(), N, N, N}, copy.data(), box, 100, 225, 240).count;
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["changed"] = changed;
}
BENCHMARK(BM_ExpandOneLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
void BM_GrowRegionBall(benchmark::State& state)
{
    std::vector<std::uint8_t> phantom(kVoxels, 50);
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                const int di = i - 128, dj = j - 128, dk = k - 128;
                if (di * di + dj * dj + dk * dk <= 110 * 110)
                    phantom[(std::size_t(k) * N + j) * N + i] = static_cast<std::uint8_t>(100 + (i * 7 + j * 3 + k) % 100);
            }
    std::vector<std::uint8_t> v;
    int grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v = phantom;
        state.ResumeTiming();
        gy::SegBox box;
        const int seed[3] = {128, 128, 128};
        grown = gy::GrowRegionInRange({v.data(), N, N, N}, seed, box, 100, 225, 240, 30000000).count;
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["voxels"] = grown;
}
BENCHMARK(BM_GrowRegionBall)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

} // namespace bench_segmentation
