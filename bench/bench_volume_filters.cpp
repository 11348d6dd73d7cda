// The Gaussian and sigma filters of the Segmentation page beside scipy in the
// same run: scipy.ndimage.gaussian_filter on a 256-cube with the same sigma
// and kernel length, and scipy.ndimage.convolve with the sigma filter's taps
// on a 128-cube (scipy runs on one thread). The scipy rows are timed inside
// python (best of three, start-up excluded) and reported as manual time;
// they are skipped when python3 with scipy is missing.

#include "volume/filters/VolumeFilters.h"
#include "volume/VolumeJobs.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace bench_volume_filters {

namespace {

// Times the program's own filters on random volumes and reports scipy's times for comparable work
// as rows of the same table. The C++ benchmarks run the filter inside the timed loop. The scipy
// ones build a script, let PythonSeconds run it in a child process before the loop, and hand the
// number it prints to the library as the iteration's time. A negative number from PythonSeconds
// turns the row into a skipped one. The fixed seed gives the same bytes, 10 to 225, on every run.
std::vector<std::uint8_t> Phantom(int n)
{
    std::vector<std::uint8_t> v(std::size_t(n) * n * n);
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> dist(10, 225);
    for (auto& x : v)
        x = static_cast<std::uint8_t>(dist(rng));
    return v;
}

// Runs python with the script and returns what it prints as seconds (< 0 on failure).
double PythonSeconds(const std::string& script)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1.0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        // The script goes to python as one argument with no shell between, so its quotes and
        // newlines need no escaping. If python3 is not at this path, execv returns and the child
        // exits with 127, which the parent reports as a failure.
        const char* argv[] = {"/usr/bin/python3", "-c", script.c_str(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    // Reads until end of file, which comes only when every write end is closed; the parent must
    // therefore have closed its own copy first, or it would wait forever. Reading before waitpid
    // also keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    // A failed fork is caught only here: the read loop above then ends at once, because no process
    // holds the write end.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::atof(out.c_str());
}

void BM_GaussianFilter256(benchmark::State& state)
{
    const int fwhm = int(state.range(0));
    // Argument 0 stands for all the threads available; the counter below shows the number really
    // used.
    const int threads = state.range(1) == 0 ? gy::FilterThreadsAvailable() : int(state.range(1));
    static const std::vector<std::uint8_t> phantom = Phantom(256);
    const std::vector<float> kernel = gy::GaussianWeights(fwhm, gy::FilterKernelRadius(fwhm));
    // The filter takes a writable volume, so it works on copies and the shared phantom stays as it
    // was. The copies are made once, not per iteration.
    std::vector<std::uint8_t> vol = phantom, scratch = phantom;
    // The corners name the first and last voxel, so 255 covers the whole side; the sigma filter's
    // x1 and y1 are one past the end instead.
    const gy::SegBox box{{0, 0, 0}, {255, 255, 255}};
    for (auto _ : state) {
        gy::GaussianFilterBytes(gy::SegVolume{vol.data(), 256, 256, 256}, scratch.data(), box, kernel, threads);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_GaussianFilter256)
    ->ArgsProduct({{2, 5, 10}, {1, 4, 0}})
    ->ArgNames({"fwhm", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ScipyGaussianFilter256(benchmark::State& state)
{
    const int fwhm = int(state.range(0));
    const int r = gy::FilterKernelRadius(fwhm);
    const double sigma = gy::FilterSigma(fwhm);
    // scipy takes int(truncate * sigma + 0.5) as its kernel radius. With truncate = (r + 0.25) /
    // sigma that is int(r + 0.75) = r, the same length as our kernel; the quarter keeps the
    // rounding of the printed decimals from shifting it. The upper bound 226 is exclusive, so the
    // values are 10 to 225 as in Phantom.
    const std::string script =
        "import time, numpy as np\n"
        "from scipy.ndimage import gaussian_filter\n"
        "a = np.random.default_rng(2).integers(10, 226, size=(256, 256, 256), dtype=np.uint8)\n"
        "best = 1e9\n"
        "for _ in range(3):\n"
        "    t = time.perf_counter(); gaussian_filter(a, " + std::to_string(sigma) + ", truncate=" +
        std::to_string((r + 0.25) / sigma) + ", mode='nearest'); best = min(best, time.perf_counter() - t)\n"
        "print(best)\n";
    // Python runs once, before the loop, and the script itself takes the best of its three
    // timings.
    const double seconds = PythonSeconds(script);
    for (auto _ : state) {
        if (seconds < 0) {
            state.SkipWithError("python3 with scipy is not available");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
// Manual time makes the row show the seconds set in the loop instead of the loop's own, almost
// empty, duration. One iteration is enough, since more would only report the same number again.
BENCHMARK(BM_ScipyGaussianFilter256)
    ->Arg(2)->Arg(5)->Arg(10)
    ->ArgName("fwhm")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The sigma filter of a 128-cube with half-width g on one job (or two).
void BM_SigmaFilter128(benchmark::State& state)
{
    const int g = int(state.range(0));
    const int jobs = int(state.range(1));
    static const std::vector<std::uint8_t> phantom = Phantom(128);
    // The table has a fixed size for any half-width; entries that the loops below do not set stay
    // 0.
    std::vector<float> kernel(kSigmaKernelSize, 0.0f);
    const int side = 2 * g + 1;
    // Equal weights that sum to 1: half-width 1 gives 27 taps of 1/27, half-width 3 gives 343 taps
    // of 1/343.
    for (int dz = -g; dz <= g; ++dz)
        for (int dy = -g; dy <= g; ++dy)
            for (int dx = -g; dx <= g; ++dx)
                kernel[SigmaKernelIndex(dx, dy, dz, g)] = 1.0f / float(side * side * side);
    std::vector<std::uint8_t> output(phantom.size());
    SigmaFilterInput in;
    in.volume = phantom.data();
    in.dimX = in.dimY = in.dimZ = 128;
    in.x0 = in.y0 = 0;
    in.x1 = in.y1 = 128;
    in.radius = g;
    in.sigma = 30.0f;
    in.kernel = kernel.data();
    in.output = output.data();
    // The output holds the whole cube, so its first slice is slice 0, matching the range 0 to 128
    // passed to the filter.
    in.outputFirstSlice = 0;
    for (auto _ : state) {
        RunSigmaFilter(jobs, in, 0, 128);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SigmaFilter128)
    ->ArgsProduct({{1, 3}, {1, 2}})
    ->ArgNames({"halfwidth", "jobs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ScipyConvolve128(benchmark::State& state)
{
    const int g = int(state.range(0));
    // The same equal weights as in BM_SigmaFilter128, but a plain weighted sum with no sigma of 30
    // in it. Voxels outside the cube count as 0.
    const std::string script =
        "import time, numpy as np\n"
        "from scipy.ndimage import convolve\n"
        "a = np.random.default_rng(2).integers(10, 226, size=(128, 128, 128)).astype(np.float32)\n"
        "n = 2 * " + std::to_string(g) + " + 1\n"
        "k = np.full((n, n, n), 1.0 / n ** 3, dtype=np.float32)\n"
        "best = 1e9\n"
        "for _ in range(3):\n"
        "    t = time.perf_counter(); convolve(a, k, mode='constant'); best = min(best, time.perf_counter() - t)\n"
        "print(best)\n";
    const double seconds = PythonSeconds(script);
    for (auto _ : state) {
        if (seconds < 0) {
            state.SkipWithError("python3 with scipy is not available");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ScipyConvolve128)
    ->Arg(1)->Arg(3)
    ->ArgName("halfwidth")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

} // namespace bench_volume_filters
