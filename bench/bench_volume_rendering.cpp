// The volume renderers on a 256-cube head phantom: milliseconds per 256 x 256
// picture for the full and the fast (page defaults: low resolution) caster at
// three view angles, on 1 thread, 2 threads and all cores. Goals: the fast
// caster under 50 ms and the full caster under 500 ms on 2 cores. Beside them,
// one iteration of the iterative realignment.

#include <benchmark/benchmark.h>

#include "volume/transforms/RigidRealignment.h"
#include "volume/tools/VolumeRenderer.h"

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench_volume_rendering {

namespace {

constexpr int kSide = 256;

// An ellipsoid head of about 200 voxels across with a bright rim, a textured
// inside, dark pockets and faint background noise.
const std::vector<std::uint8_t>& HeadPhantom()
{
    static const std::vector<std::uint8_t> volume = [] {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(kSide) * kSide * kSide);
        std::uint32_t noise = 12345;
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const float dx = (x - 128.0f) / 100.0f, dy = (y - 120.0f) / 88.0f, dz = (z - 128.0f) / 95.0f;
                    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
                    noise = noise * 1664525u + 1013904223u;
                    float value = static_cast<float>(noise >> 27);  // 0..31
                    if (r < 1.0f) {
                        const float texture = std::sin(x * 0.21f) * std::sin(y * 0.17f + z * 0.13f);
                        value = r > 0.93f ? 190.0f : 110.0f + 40.0f * texture;
                        if (std::fabs(dx - 0.2f) < 0.12f && std::fabs(dy) < 0.3f)
                            value = 20.0f;
                    }
                    v[(static_cast<std::size_t>(z) * kSide + y) * kSide + x] = static_cast<std::uint8_t>(value);
                }
        return v;
    }();
    return volume;
}

// Three views: from the front, 40 degrees round the second axis, and from
// above at an angle; the cursor lies outside the head so that every ray
// crosses empty space first.
gy::VolumeRenderScene SceneForAngle(int angle)
{
    gy::VolumeRenderScene s;
    s.volume = HeadPhantom().data();
    s.dimX = s.dimY = s.dimZ = kSide;
    s.lookAtX = s.lookAtY = s.lookAtZ = 128;
    const float cursors[3][3] = {{8.0f, 128.0f, 128.0f}, {36.0f, 128.0f, 51.0f}, {40.0f, 30.0f, 60.0f}};
    s.cursorX = cursors[angle][0];
    s.cursorY = cursors[angle][1];
    s.cursorZ = cursors[angle][2];
    s.fovX = s.fovY = s.fovZ = 256.0f;
    s.smoothGradients = true;
    return s;
}

int Threads(int code)
{
    if (code > 0)
        return code;
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<int>(hw) : 1;
}

void RenderBenchmark(benchmark::State& state, bool fast)
{
    const int angle = static_cast<int>(state.range(0));
    const int threads = Threads(static_cast<int>(state.range(1)));
    const gy::VolumeRenderScene scene = SceneForAngle(angle);
    gy::VolumeRenderArgs args;  // the page's values: depth 200, low resolution on
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kSide) * kSide);
    const gy::PictureBuffer8 target{picture.data(), kSide, kSide, kSide};
    gy::VolumeRenderHitPlanes hits;
    for (auto _ : state) {
        const bool ok = fast ? gy::RenderVolumeFast(scene, args, target, hits, threads)
                             : gy::RenderVolume(scene, args, target, hits, threads);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["threads"] = threads;
    long long shown = 0;
    for (std::int16_t x : hits.x)
        shown += x != -1;
    state.counters["surface_rays"] = static_cast<double>(shown);
}

void BM_RenderVolumeFull(benchmark::State& state) { RenderBenchmark(state, false); }
void BM_RenderVolumeFast(benchmark::State& state) { RenderBenchmark(state, true); }

// angle 0..2; threads 1, 2 and 0 (all cores)
void RenderArgs(benchmark::internal::Benchmark* b)
{
    for (int angle = 0; angle < 3; ++angle)
        for (int threads : {1, 2, 0})
            b->Args({angle, threads});
    b->ArgNames({"angle", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RenderVolumeFull)->Apply(RenderArgs);
BENCHMARK(BM_RenderVolumeFast)->Apply(RenderArgs);

// One realignment iteration: three 256 x 256 trilinear slices and the sums.
void BM_RealignIteration(benchmark::State& state)
{
    const gy::RealignVolume volume{HeadPhantom().data(), kSide, kSide, kSide};
    gy::RealignSlices slices;
    slices.Allocate();
    gy::RealignParameters p;
    p.tx = 1.5f;
    p.rx = 2.0f;
    p.rz = -1.0f;
    for (auto _ : state) {
        gy::ResliceThreePlanes(volume, kSide, gy::RealignSampler::Trilinear, 3, p, slices);
        const gy::RealignGradients g = gy::RealignmentGradients(slices, volume, kSide, kSide, p);
        benchmark::DoNotOptimize(g.errorSum);
    }
    state.SetLabel("trilinear");
}
BENCHMARK(BM_RealignIteration)->Unit(benchmark::kMillisecond);

}  // namespace

} // namespace bench_volume_rendering
