// The intensity inhomogeneity fits: the cubic ratio fit (20 Legendre terms) on
// every point of the 128^3 grid (about 2 million points), and the whole ratio
// correction of a 256^3 volume (fit and full-grid evaluation), each with the
// seconds and the memory it adds at its peak; beside them, in the same run,
// numpy.polynomial.legendre.legvander3d + numpy.linalg.lstsq on the same
// points (seconds and added peak memory of the python process).
//
// Goal: the fit at least 2 times faster than numpy, at most half its memory.
#include "bench/BenchFiles.h"
#include "bench/BenchMemory.h"
#include "math/LegendreFit.h"
#include "preprocessing/smoothing/RatioIntensityFit.h"
#include "volume/v16/WMIntensityFit.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench_intensity_fit {

namespace {

constexpr int kBenchGrid = 128;

using gybench::ProcessStatusKB;
using gybench::ResetPeakResidentKB;

struct BenchRatioPoints {
    std::vector<std::uint32_t> indices;
    std::vector<float> values;
};

// Every point of the grid with 10 + a smooth ratio field + noise.
const BenchRatioPoints& RatioPoints()
{
    static const BenchRatioPoints points = [] {
        BenchRatioPoints p;
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.0f, 4.0f);
        const std::uint32_t n = kBenchGrid;
        p.indices.reserve(std::size_t(n) * n * n);
        p.values.reserve(std::size_t(n) * n * n);
        for (std::uint32_t z = 0; z < n; ++z)
            for (std::uint32_t y = 0; y < n; ++y)
                for (std::uint32_t x = 0; x < n; ++x) {
                    const double u = (x - 64.0) / 64.0, v = (y - 64.0) / 64.0, w = (z - 64.0) / 64.0;
                    p.indices.push_back(x + n * (y + n * z));
                    p.values.push_back(float(110.0 + 12.0 * u - 8.0 * v * v + 5.0 * u * w * v + 3.0 * w) + noise(rng));
                }
        return p;
    }();
    return points;
}

void BM_RatioFit128(benchmark::State& state)
{
    const BenchRatioPoints& p = RatioPoints();
    const int threads = state.range(0) == 0 ? gy::InhomogeneityFitThreads() : int(state.range(0));
    long added = 0;
    for (auto _ : state) {
        const long before = ResetPeakResidentKB();
        gy::LegendreFitResult r;
        std::string message;
        if (!gy::FitLegendrePolynomial3D({kBenchGrid, kBenchGrid, 4}, p.indices.data(), p.values.data(),
                                         p.values.size(), threads, r, message))
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(r.coefficients.data());
        added = std::max(added, ProcessStatusKB("VmHWM") - before);
    }
    state.counters["threads"] = threads;
    state.counters["points"] = double(p.values.size());
    state.counters["peak_added_MB"] = double(added) / 1024.0;
}
BENCHMARK(BM_RatioFit128)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RatioCorrection256(benchmark::State& state)
{
    const std::size_t full = std::size_t(256) * 256 * 256;
    std::vector<std::uint8_t> volume(full), half(std::size_t(128) * 128 * 128), ratio(half.size());
    for (std::size_t i = 0; i < full; ++i)
        volume[i] = std::uint8_t(20 + (i * 2654435761u >> 24) % 180);
    const BenchRatioPoints& p = RatioPoints();
    for (std::size_t i = 0; i < half.size(); ++i) {
        half[i] = 100;
        ratio[i] = std::uint8_t(std::clamp(std::lround(p.values[i]), 10L, 225L));
    }
    gy::RatioFitRequest rq;
    rq.volume = volume.data();
    rq.dimX = rq.dimY = rq.dimZ = 256;
    rq.half = half.data();
    rq.ratio = ratio.data();
    long added = 0;
    for (auto _ : state) {
        const long before = ResetPeakResidentKB();
        gy::RatioFitResult r;
        std::string message;
        if (!gy::CorrectVMRInhomogeneityFromRatio(rq, r, message))
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(r.corrected.data());
        added = std::max(added, ProcessStatusKB("VmHWM") - before);
    }
    state.counters["peak_added_MB"] = double(added) / 1024.0;
    state.counters["output_MB"] = double(full) / (1024.0 * 1024.0);
}
BENCHMARK(BM_RatioCorrection256)->Unit(benchmark::kMillisecond)->Iterations(2);

// numpy on the same points: the design of the 20 terms from legvander3d and
// lstsq; prints seconds and the memory added at the peak (kB): the larger of
// the resident high-water mark and the peak of numpy's traced allocations.
const char* const kBenchNumpyFit = R"(
import sys, time, tracemalloc
import numpy as np
from numpy.polynomial import legendre
def kb(key):
    for line in open('/proc/self/status'):
        if line.startswith(key + ':'):
            return int(line.split()[1])
idx = np.fromfile(sys.argv[1], dtype='<u4').astype(np.int64)
val = np.fromfile(sys.argv[2], dtype='<f4').astype(np.float64)
n = 128
x = (idx % n - n / 2) / (n / 2); y = (idx // n % n - n / 2) / (n / 2); z = (idx // (n * n) - n / 2) / (n / 2)
open('/proc/self/clear_refs', 'w').write('5')
before = kb('VmRSS')
tracemalloc.start()
t0 = time.perf_counter()
V = legendre.legvander3d(x, y, z, [3, 3, 3])
cols = [a * 16 + b * 4 + c for a in range(4) for b in range(4 - a) for c in range(4 - a - b)]
A = V[:, cols]
del V
coef = np.linalg.lstsq(A, val, rcond=None)[0]
t = time.perf_counter() - t0
traced = tracemalloc.get_traced_memory()[1] // 1024
print(t, max(kb('VmHWM') - before, traced))
)";

void BM_NumpyLegvander3dLstsq(benchmark::State& state)
{
    const BenchRatioPoints& p = RatioPoints();
    const gybench::BenchFolder folder("bench_fit");
    const std::string idx = (folder.Path() / "idx.raw").string(), val = (folder.Path() / "val.raw").string();
    std::ofstream(idx, std::ios::binary).write(reinterpret_cast<const char*>(p.indices.data()),
                                               std::streamsize(p.indices.size() * 4));
    std::ofstream(val, std::ios::binary).write(reinterpret_cast<const char*>(p.values.data()),
                                               std::streamsize(p.values.size() * 4));
    double peakMB = 0.0;
    for (auto _ : state) {
        double seconds = 0.0, peakKB = 0.0;
        if (!gybench::PythonNumbers(kBenchNumpyFit, {idx, val}, seconds, peakKB)) {
            state.SkipWithError("python3 with numpy not available");
            break;
        }
        peakMB = peakKB / 1024.0;
        state.SetIterationTime(seconds);
    }
    state.counters["peak_added_MB"] = peakMB;
}
BENCHMARK(BM_NumpyLegvander3dLstsq)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

} // namespace bench_intensity_fit
