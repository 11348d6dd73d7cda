// The 3D motion correction: a 64 x 64 x 30 x 20 run (3 x 3 x 4 mm) with the
// full data set and the reduced sampling (steps 4, 4, 1), and a
// 58 x 40 x 46 x 20 VTC with the windowed sinc and trilinear resampling, on
// all cores. Reported per corrected volume (the counter s_per_volume).
//
// The data: volume 0 is a phantom of sixty Gaussian blobs; volume v is moved
// by a few tenths of a millimetre and degree. With GY_MOTION_BENCH_RUN and
// GY_MOTION_BENCH_VTC naming raw uint16 files ([volume][z][y][x]) the program
// corrects those instead; bench/motion_reference.py writes them with
// scipy.ndimage.affine_transform and times scipy.optimize.least_squares on
// the same volumes beside these benchmarks.

#include "preprocessing/motion/MotionCorrection.h"
#include "volume/filters/VolumeFilters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench_motion {

namespace {

constexpr int kBenchVolumes = 20;

struct BenchMotionData {
    int nx, ny, nz;
    float spacing[3];
    std::vector<std::uint16_t> values;  // [volume][z][y][x]
};

// Blob phantom evaluated at the positions of a rigid motion (voxel coordinates).
BenchMotionData MakeBenchMotionData(int nx, int ny, int nz, float sx, float sy, float sz, const char* env)
{
    BenchMotionData d{nx, ny, nz, {sx, sy, sz}, {}};
    const std::size_t voxels = std::size_t(nx) * ny * nz;
    if (const char* path = std::getenv(env)) {
        std::ifstream in(path, std::ios::binary);
        d.values.resize(voxels * kBenchVolumes);
        in.read(reinterpret_cast<char*>(d.values.data()), std::streamsize(d.values.size() * 2));
        if (in)
            return d;
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0), a(400.0, 1000.0);
    const double half[3] = {nx * sx / 2.0, ny * sy / 2.0, nz * sz / 2.0};
    const double w = 3.5 * std::min({sx, sy, sz});
    std::vector<std::array<double, 4>> blobs(60);
    for (auto& b : blobs)
        b = {u(rng) * half[0] * 0.5, u(rng) * half[1] * 0.5, u(rng) * half[2] * 0.5, a(rng)};
    d.values.resize(voxels * kBenchVolumes);
    for (int v = 0; v < kBenchVolumes; ++v) {
        const double angle = 0.02 * v * 0.0174532925199, shift = 0.03 * v;
        const double c = std::cos(angle), s = std::sin(angle);
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x) {
                    const double px = (x - nx / 2.0) * sx, py = (y - ny / 2.0) * sy, pz = (z - nz / 2.0) * sz;
                    const double qx = c * px - s * py + shift, qy = s * px + c * py - shift, qz = pz + 0.5 * shift;
                    double value = 0.0;
                    for (const auto& b : blobs)
                        value += b[3] * std::exp(-((qx - b[0]) * (qx - b[0]) + (qy - b[1]) * (qy - b[1]) +
                                                   (qz - b[2]) * (qz - b[2])) /
                                                 (2 * w * w));
                    d.values[std::size_t(v) * voxels + (std::size_t(z) * ny + y) * nx + x] =
                        static_cast<std::uint16_t>(std::min(value, 65535.0));
                }
    }
    return d;
}

const BenchMotionData& BenchRun()
{
    static const BenchMotionData d = MakeBenchMotionData(64, 64, 30, 3.0f, 3.0f, 4.0f, "GY_MOTION_BENCH_RUN");
    return d;
}

const BenchMotionData& BenchVtc()
{
    static const BenchMotionData d = MakeBenchMotionData(58, 40, 46, 1.0f, 1.0f, 1.0f, "GY_MOTION_BENCH_VTC");
    return d;
}

void BM_MotionCorrectRun(benchmark::State& state)
{
    const BenchMotionData& d = BenchRun();
    const std::size_t voxels = std::size_t(d.nx) * d.ny * d.nz;
    gy::FmrMotionOptions options;
    options.threads = gy::FilterThreadsAvailable();
    options.startWithLastParams = false;
    if (state.range(0)) {
        options.samplingStep[0] = std::max(1, d.nx / 16);
        options.samplingStep[1] = std::max(1, d.ny / 16);
        options.samplingStep[2] = std::max(1, d.nz / 16);
    }
    std::vector<std::uint16_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = d.values;
        std::vector<std::uint16_t*> volumes;
        for (int v = 0; v < kBenchVolumes; ++v)
            volumes.push_back(work.data() + std::size_t(v) * voxels);
        gy::FmrMotionRun run;
        run.volumes = volumes.data();
        run.volumeCount = kBenchVolumes;
        run.grid = {d.nx, d.ny, d.nz, d.spacing[0], d.spacing[1], d.spacing[2]};
        state.ResumeTiming();
        const gy::MotionCorrectionResult r = gy::CorrectFmrRunMotion(run, options);
        benchmark::DoNotOptimize(r.parameters.data());
    }
    state.counters["s_per_volume"] = benchmark::Counter(double(state.iterations()) * (kBenchVolumes - 1),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MotionCorrectRun)->Arg(0)->Arg(1)->ArgName("reduced")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionCorrectVtc(benchmark::State& state)
{
    const BenchMotionData& d = BenchVtc();
    const std::size_t voxels = std::size_t(d.nx) * d.ny * d.nz;
    std::vector<std::uint16_t> timeFastest(d.values.size());
    for (std::size_t i = 0; i < voxels; ++i)
        for (int t = 0; t < kBenchVolumes; ++t)
            timeFastest[i * kBenchVolumes + std::size_t(t)] = d.values[std::size_t(t) * voxels + i];
    gy::VtcMotionOptions options;
    options.threads = gy::FilterThreadsAvailable();
    options.sampler = state.range(0) ? gy::Sampler::Sinc : gy::Sampler::Trilinear;
    std::vector<std::uint16_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = timeFastest;
        state.ResumeTiming();
        const gy::MotionCorrectionResult r =
            gy::CorrectVtcMotion({work.data(), d.nx, d.ny, d.nz, kBenchVolumes}, options);
        benchmark::DoNotOptimize(r.parameters.data());
    }
    state.counters["s_per_volume"] = benchmark::Counter(double(state.iterations()) * (kBenchVolumes - 1),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MotionCorrectVtc)->Arg(0)->Arg(1)->ArgName("sinc")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

} // namespace bench_motion
