// Resampling of the anatomical volume: one oblique 256 x 256 plane per sampler
// (the interactive view), the oblique slice of the reslicing mode (alone and
// slab-averaged) and its whole resliced volume, the whole 256-cube trilinear
// transformation and the Talairach transformation of a 256 cube, on one
// thread and on all cores.
// bench/resampling_reference.py runs these benchmarks and SciPy on the same
// volume, matrix and coordinates in one run and prints the ratios.
//
// The volume: 110 + 60·(sin(x/17)·cos(y/23) + 0.5·sin(z/29 + 0.3)), x fastest.
// The geometry: cursor (133, 124.5, 129), TraCor 10, TraSag 5, SagCor -7,
// fields of view 256. The landmarks: AC (125, 131, 127), PC 149, AP 61,
// PP 226, SP 57, IP 172, LP 193, RP 62.

#include "volume/resampling/ObliquePlane.h"
#include "volume/resampling/ObliqueReslice.h"
#include "volume/talairach/TalairachTransform.h"
#include "volume/transforms/VolumeTransform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>
#include <vector>

namespace bench_resampling {

namespace {

const std::vector<std::uint8_t>& Volume()
{
    static const std::vector<std::uint8_t> v = [] {
        std::vector<std::uint8_t> out(std::size_t(256) * 256 * 256);
        std::size_t i = 0;
        for (int z = 0; z < 256; ++z)
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x, ++i)
                    out[i] = static_cast<std::uint8_t>(
                        110.0 + 60.0 * (std::sin(x / 17.0) * std::cos(y / 23.0) + 0.5 * std::sin(z / 29.0 + 0.3)));
        return out;
    }();
    return v;
}

gy::ResliceGeometry Geometry()
{
    gy::ResliceGeometry g;
    g.cursorX = 133.0f;
    g.cursorY = 124.5f;
    g.cursorZ = 129.0f;
    g.angleTraCor = 10.0f;
    g.angleTraSag = 5.0f;
    g.angleSagCor = -7.0f;
    return g;
}

gy::TalLandmarks Landmarks()
{
    gy::TalLandmarks l;
    const int p[8][3] = {{125, 131, 127}, {149, 131, 127}, {61, 131, 127},  {226, 131, 127},
                         {125, 57, 127},  {125, 172, 127}, {125, 131, 193}, {125, 131, 62}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            l.point[i][k] = p[i][k];
    return l;
}

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }
int Threads(const benchmark::State& state) { return state.range(0) == 0 ? Cores() : static_cast<int>(state.range(0)); }

void ObliquePlane(benchmark::State& state, gy::SamplerSettings sampler)
{
    const auto& v = Volume();
    gy::ObliquePlaneRequest r;
    r.geometry = Geometry();
    r.sampler = sampler;
    r.showSag = true;
    r.threads = Threads(state);
    std::vector<std::uint8_t> img(256 * 256);
    for (auto _ : state) {
        gy::RenderObliquePlane({v.data(), 256, 256, 256}, r, img.data(), 256);
        benchmark::DoNotOptimize(img.data());
    }
    state.counters["threads"] = r.threads;
}

void BM_ObliquePlaneNearest(benchmark::State& s) { ObliquePlane(s, {false, false, 3}); }
void BM_ObliquePlaneTrilinear(benchmark::State& s) { ObliquePlane(s, {false, true, 3}); }
void BM_ObliquePlaneSinc3(benchmark::State& s) { ObliquePlane(s, {true, false, 3}); }

// The oblique 256 x 256 slice of the "Oblique 2D" mode with its coordinate
// tables, as the view makes it for every render; with the slab averaged over
// a thickness of 3 (6 samples per pixel).
void ResliceSlice(benchmark::State& state, bool slab)
{
    const auto& v = Volume();
    gy::ResliceSettings s;
    s.geometry = Geometry();
    s.slab = slab;
    s.thickness = 3.0f;
    s.gap = 0.0f;
    const int threads = Threads(state);
    std::vector<std::uint8_t> img(256 * 256);
    gy::ResliceCoordinateTables tables;
    for (auto _ : state) {
        gy::ComputeCurrentResliceSlice({v.data(), 256, 256, 256}, s, img.data(), 256, &tables, threads);
        benchmark::DoNotOptimize(img.data());
    }
    state.counters["threads"] = threads;
}

void BM_ResliceSliceTrilinear(benchmark::State& s) { ResliceSlice(s, false); }
void BM_ResliceSliceSlab3(benchmark::State& s) { ResliceSlice(s, true); }

// The whole resliced volume of the "Oblique 2D" mode (256 slices, trilinear).
void BM_ResliceWholeVolume(benchmark::State& state)
{
    const auto& v = Volume();
    gy::ResliceSettings s;
    s.geometry = Geometry();
    const int threads = Threads(state);
    std::vector<std::uint8_t> cube;
    std::string message;
    for (auto _ : state) {
        gy::ComputeResliceVolume({v.data(), 256, 256, 256}, nullptr, s, threads, cube, nullptr, message);
        benchmark::DoNotOptimize(cube.data());
    }
    state.counters["threads"] = threads;
}

void BM_CubeTransformTrilinear(benchmark::State& state)
{
    const auto& v = Volume();
    gy::CubeTransformRequest r;
    r.geometry = Geometry();
    r.sampler = {false, true, 3};
    r.threads = Threads(state);
    std::vector<std::uint8_t> cube;
    std::string message;
    for (auto _ : state) {
        gy::TransformVMRToCube({v.data(), 256, 256, 256}, nullptr, r, cube, nullptr, message);
        benchmark::DoNotOptimize(cube.data());
    }
    state.counters["threads"] = r.threads;
}

void BM_CubeTransformSinc3(benchmark::State& state)
{
    const auto& v = Volume();
    gy::CubeTransformRequest r;
    r.geometry = Geometry();
    r.sampler = {true, false, 3};
    r.threads = Threads(state);
    std::vector<std::uint8_t> cube;
    std::string message;
    for (auto _ : state) {
        gy::TransformVMRToCube({v.data(), 256, 256, 256}, nullptr, r, cube, nullptr, message);
        benchmark::DoNotOptimize(cube.data());
    }
    state.counters["threads"] = r.threads;
}

void BM_TalairachTrilinear(benchmark::State& state)
{
    const auto& v = Volume();
    gy::TalairachRequest r;
    r.landmarks = Landmarks();
    r.sampler = {false, true, 3};
    r.threads = Threads(state);
    std::vector<std::uint8_t> out;
    std::string message;
    for (auto _ : state) {
        gy::TalairachTransformVMR({v.data(), 256, 256, 256}, nullptr, r, out, nullptr, message);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["threads"] = r.threads;
}

// Argument: threads (0 = all cores).
BENCHMARK(BM_ObliquePlaneNearest)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObliquePlaneTrilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObliquePlaneSinc3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResliceSliceTrilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResliceSliceSlab3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResliceWholeVolume)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeTransformTrilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeTransformSinc3)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TalairachTrilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

} // namespace bench_resampling
