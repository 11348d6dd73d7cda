// The correlation and t-test maps over the courses of a 64 x 64 x 64 x 200
// VTC held in memory: Pearson with the best of 3 lags, Spearman (mid-ranks,
// one lag) and Welch's t of two groups, on one thread and on all cores,
// reported as voxels/s. The intensity threshold keeps every voxel.
// bench/correlation_maps_reference.py runs these benchmarks beside numpy and scipy
// on the same data in one run and prints the rates side by side.
//
// The data: voxel v, volume t: 1000 + Mix32(v x 200 + t) mod 200, plus 60 on
// the "on" blocks of the reference for voxels with v mod 7 = 0. The
// reference: blocks of 10 volumes, off then on; the t-test's G1 the "on"
// blocks, G2 the "off" blocks.

#include "BenchNoise.h"
#include "document/ReferenceCourse.h"
#include "statistics/maps/CorrelationMapEngine.h"
#include "statistics/maps/TTestMapEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace bench_correlation_maps {

namespace {

constexpr int kMapVoxels = 64 * 64 * 64;
constexpr int kMapVolumes = 200;

bool MapOnBlock(int t) { return (t / 10) % 2 == 1; }

const std::vector<std::uint16_t>& MapCourses()
{
    static const std::vector<std::uint16_t> courses = [] {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(kMapVoxels) * kMapVolumes);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const int voxel = static_cast<int>(i / kMapVolumes), t = static_cast<int>(i % kMapVolumes);
            const int response = voxel % 7 == 0 && MapOnBlock(t) ? 60 : 0;
            v[i] = static_cast<std::uint16_t>(1000 + gybench::Mix32(static_cast<std::uint32_t>(i)) % 200 + response);
        }
        return v;
    }();
    return courses;
}

std::vector<float> MapReference()
{
    std::vector<float> r(kMapVolumes);
    for (int t = 0; t < kMapVolumes; ++t)
        r[t] = MapOnBlock(t) ? 1.0f : 0.0f;
    return r;
}

int MapThreads(const benchmark::State& state)
{
    return state.range(0) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                               : static_cast<int>(state.range(0));
}

// Every course of the VTC through an engine's block routine, per iteration.
template <class Engine>
void RunMapEngineBench(benchmark::State& state, const Engine& engine)
{
    const std::vector<std::uint16_t>& courses = MapCourses();
    std::vector<float> out(kMapVoxels);
    const int threads = MapThreads(state);
    for (auto _ : state) {
        engine.EvaluateBlock(courses.data(), kMapVoxels, kMapVolumes, out.data(), threads);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voxels/s"] =
        benchmark::Counter(static_cast<double>(kMapVoxels) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

void RunCorrelationMapBench(benchmark::State& state, bool rank, int lags)
{
    const gy::ReferenceCourse reference = gy::ReferenceOfValues(MapReference());
    gy::CorrelationMapSettings s;
    s.rankOrder = rank;
    s.lagSearch = lags > 1;
    s.lags = lags;
    s.intensityThreshold = 0;
    RunMapEngineBench(state, gy::CorrelationMapEngine(gy::SelectReferencePoints(reference.data(), kMapVolumes), s));
}

void BM_PearsonLagMap(benchmark::State& state) { RunCorrelationMapBench(state, false, 3); }
void BM_SpearmanMap(benchmark::State& state) { RunCorrelationMapBench(state, true, 1); }

void BM_WelchTMap(benchmark::State& state)
{
    std::vector<std::string> lists[4];
    for (int b = 0; b < kMapVolumes / 10; ++b)
        lists[b % 2 ? 0 : 1].push_back(std::to_string(b * 10 + 1) + " - " + std::to_string(b * 10 + 10));
    gy::TTestMapSettings s;
    s.intensityThreshold = 0;
    RunMapEngineBench(state, gy::TTestMapEngine(gy::MakeTTestGroups(lists, kMapVolumes), s));
}

}  // namespace

BENCHMARK(BM_PearsonLagMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpearmanMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WelchTMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bench_correlation_maps
