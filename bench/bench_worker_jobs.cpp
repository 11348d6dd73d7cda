// The worker-thread job bodies on the 256-cube working volume: alignment of a
// functional volume with the anatomy and the Talairach transformation (samples
// per second, one job and two jobs), and the sigma filter with half-widths 1, 2
// and 3 (voxels per second).
#include "surface/meshes/MeshJobs.h"
#include "volume/VolumeJobs.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace bench_worker_jobs {

namespace {

// A functional volume of 64 x 64 x 30 values.
const std::vector<std::uint16_t>& FunctionalData()
{
    // The function-local static builds the data once, on the first call. The benchmarks call this
    // while filling their input, before the timed loop, so the generation cost stays out of the
    // figures. The fixed seed repeats the same values in each run.
    static const std::vector<std::uint16_t> data = [] {
        std::vector<std::uint16_t> v(std::size_t(64) * 64 * 30);
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> dist(0, 3000);
        for (auto& x : v)
            x = static_cast<std::uint16_t>(dist(rng));
        return v;
    }();
    return data;
}

C3dMatrix FunctionalMatrix()
{
    // From 1 mm anatomical voxels to 3.5 mm functional voxels, slightly turned.
    C3dMatrix m;
    // The scale takes the 256 voxels of an anatomical side to about 73 functional voxels (256 /
    // 3.5), more than the 64 x 64 x 30 source holds, so the runs also cover samples that fall
    // outside the source.
    m.Translate(0.5f, -1.0f, 0.25f);
    m.Rotate(4.0f, -3.0f, 6.0f);
    m.Scale(1.0f / 3.5f, 1.0f / 3.5f, 1.0f / 3.5f);
    return m;
}

void BM_FMRVMRAlignment(benchmark::State& state)
{
    const int jobs = int(state.range(0));
    // Allocated once, outside the loop; the input struct keeps only a raw pointer to it, so the
    // vector must live as long as the runs.
    std::vector<std::uint16_t> target(kWorkVoxels);
    AlignmentInput in;
    in.source = FunctionalVolume{FunctionalData().data(), 64, 64, 30};
    in.target = target.data();
    in.anatX = in.anatY = in.anatZ = 256;
    in.x0 = in.y0 = 0;
    in.x1 = in.y1 = 256;
    in.matrix = FunctionalMatrix();
    in.trackBox = true;
    in.intensityThreshold = 100.0f;
    for (auto _ : state) {
        const AlignmentBox box = RunFMRVMRAlignment(jobs, in, 0, 256, 1);
        benchmark::DoNotOptimize(box);
        // Makes the compiler treat the target's contents as observed, so the writes of the job can
        // not be dropped.
        benchmark::ClobberMemory();
    }
    // kIsRate divides the total by the elapsed time, which is wall time because of UseRealTime;
    // CPU time of the calling thread would miss work done on other threads.
    state.counters["samples/s"] =
        benchmark::Counter(double(kWorkVoxels) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FMRVMRAlignment)->Arg(1)->Arg(2)->ArgName("jobs")->Unit(benchmark::kMillisecond)->UseRealTime();

// Uses the same source and matrix as the alignment benchmark, so the two rates can be set side by
// side.
void BM_TalairachVTC(benchmark::State& state)
{
    const int jobs = int(state.range(0));
    std::vector<std::uint16_t> target(kWorkVoxels);
    TalairachInput in;
    in.source = FunctionalVolume{FunctionalData().data(), 64, 64, 30};
    in.target = target.data();
    in.j0 = in.k0 = 0;
    in.j1 = in.k1 = 256;
    in.matrix = FunctionalMatrix();
    for (auto _ : state) {
        RunTalairachVTC(jobs, in, 0, 256, 1);
        benchmark::ClobberMemory();
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(kWorkVoxels) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TalairachVTC)->Arg(1)->Arg(2)->ArgName("jobs")->Unit(benchmark::kMillisecond)->UseRealTime();

// Sigma filter of the central 128-cube box of a 256-cube volume.
void BM_SigmaFilter(benchmark::State& state)
{
    const int radius = int(state.range(0));
    const int jobs = int(state.range(1));
    // Shared by all the halfwidth and jobs combinations, so each of them filters identical noise.
    static const std::vector<std::uint8_t> volume = [] {
        std::vector<std::uint8_t> v(kWorkVoxels);
        std::mt19937 rng(2);
        std::uniform_int_distribution<int> dist(10, 225);
        for (auto& x : v)
            x = static_cast<std::uint8_t>(dist(rng));
        return v;
    }();
    // The buffer has one fixed size for every radius; entries the loops below don't set stay 0.
    std::vector<float> kernel(kSigmaKernelSize, 0.0f);
    // Equal weights that sum to 1: radius 1 gives 27 weights of 1/27, radius 3 gives 343 of 1/343.
    const int side = 2 * radius + 1;
    for (int dz = -radius; dz <= radius; ++dz)
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                kernel[SigmaKernelIndex(dx, dy, dz, radius)] = 1.0f / float(side * side * side);
    std::vector<std::uint8_t> output(kWorkVoxels);
    SigmaFilterInput in;
    in.volume = volume.data();
    in.dimX = in.dimY = in.dimZ = 256;
    // The box from 64 to 192 keeps 64 voxels to each border, far more than the largest half-width
    // of 3, so no neighbourhood leaves the volume.
    in.x0 = in.y0 = 64;
    in.x1 = in.y1 = 192;
    in.radius = radius;
    in.sigma = 30.0f;
    in.kernel = kernel.data();
    in.output = output.data();
    // Matches the first slice given to RunSigmaFilter below; change both together.
    in.outputFirstSlice = 64;
    for (auto _ : state) {
        RunSigmaFilter(jobs, in, 64, 192);
        benchmark::ClobberMemory();
    }
    state.counters["voxels/s"] =
        benchmark::Counter(128.0 * 128.0 * 128.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SigmaFilter)
    ->ArgsProduct({{1, 2, 3}, {1, 2}})
    ->ArgNames({"halfwidth", "jobs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

} // namespace bench_worker_jobs
