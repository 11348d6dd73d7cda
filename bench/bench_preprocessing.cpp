// The preprocessing steps on whole runs in memory: the 3D Gaussian of a
// 64 x 64 x 30 x 200 run, the 3D and temporal Gaussian of a 58 x 40 x 46 x 200
// VTC (FWHM 2 voxels and 2 volumes), and slice scan time correction of the
// whole run (linear and sinc), on one thread and on all cores. Throughput is
// reported as MB/s of 16-bit data.
// bench/preprocessing_reference.py runs these benchmarks beside
// scipy.ndimage.gaussian_filter / gaussian_filter1d (float32 data, truncate =
// the kernels' half-width / sigma) and a vectorised numpy transcription of the
// slice timing, in one run, and prints the ratios.
//
// The data: value (x, y, z, t) = (7x + 13y + 17z + 3t) mod 4000 + 100.
//
// The whole 3D Gaussian step on the slice files of a 120-volume run of the
// same size, beside the former way through a whole-run buffer, and the
// reference script's scipy.ndimage.gaussian_filter on the same run.
//
// The temporal filters on every course of the same run (slice by slice, as
// the slice pass holds them) and VTC: trend removal with a high-pass of 3
// cycles, and trend removal alone, reported as courses/s; the spatial
// frequency-domain filter of the VTC (64^3 grid, low-pass 10) as volumes/s.
// The reference script runs scipy.signal.detrend and numpy.fft.rfft/irfft
// (the same padding and box, vectorised), and numpy.fft.rfftn/irfftn per
// volume, beside them.

#include "bench/BenchFiles.h"
#include "document/formats/STCFile.h"
#include "platform/Processors.h"
#include "preprocessing/slicetime/SliceTiming.h"
#include "preprocessing/slicetime/STCRunAccess.h"
#include "preprocessing/smoothing/GaussianKernels.h"
#include "preprocessing/smoothing/GaussianSmoothing.h"
#include "preprocessing/smoothing/SpatialFrequencyFilters.h"
#include "preprocessing/smoothing/TemporalFilters.h"
#include "volume/resampling/ResamplingKernel.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_preprocessing {

namespace {

constexpr int kRunX = 64, kRunY = 64, kRunSlices = 30, kRunVolumes = 200;
constexpr int kVtcX = 58, kVtcY = 40, kVtcZ = 46, kVtcVolumes = 200;
constexpr float kFWHM = 2.0f;

std::uint16_t Value(int x, int y, int z, int t)
{
    return static_cast<std::uint16_t>((7 * x + 13 * y + 17 * z + 3 * t) % 4000 + 100);
}

// All cores: the processors the run may use, as many as the program's worker pool starts.
int Cores() { return static_cast<int>(AllowedProcessorCount()); }
int Threads(const benchmark::State& state) { return state.range(0) == 0 ? Cores() : static_cast<int>(state.range(0)); }

// The run volume by volume: [volume][slice][row][column].
std::vector<std::uint16_t> RunVolumes()
{
    std::vector<std::uint16_t> v;
    v.reserve(std::size_t(kRunX) * kRunY * kRunSlices * kRunVolumes);
    for (int t = 0; t < kRunVolumes; ++t)
        for (int z = 0; z < kRunSlices; ++z)
            for (int y = 0; y < kRunY; ++y)
                for (int x = 0; x < kRunX; ++x)
                    v.push_back(Value(x, y, z, t));
    return v;
}

// The VTC: voxel-major, time fastest.
std::vector<std::uint16_t> Vtc()
{
    std::vector<std::uint16_t> v;
    v.reserve(std::size_t(kVtcX) * kVtcY * kVtcZ * kVtcVolumes);
    for (int z = 0; z < kVtcZ; ++z)
        for (int y = 0; y < kVtcY; ++y)
            for (int x = 0; x < kVtcX; ++x)
                for (int t = 0; t < kVtcVolumes; ++t)
                    v.push_back(Value(x, y, z, t));
    return v;
}

void SetBytes(benchmark::State& state, std::size_t values, int threads)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(values) * 2);
    state.counters["threads"] = threads;
}

void BM_GaussianRun3D(benchmark::State& state)
{
    std::vector<std::uint16_t> data = RunVolumes();
    const std::size_t each = std::size_t(kRunX) * kRunY * kRunSlices;
    std::vector<std::uint16_t*> table;
    for (int v = 0; v < kRunVolumes; ++v)
        table.push_back(data.data() + std::size_t(v) * each);
    const float fwhm[3] = {kFWHM, kFWHM, kFWHM};
    const int threads = Threads(state);
    for (auto _ : state) {
        gy::SmoothRunVolumes3D(table.data(), kRunVolumes, kRunX, kRunY, kRunSlices, fwhm, threads);
        benchmark::DoNotOptimize(data.data());
    }
    SetBytes(state, data.size(), threads);
}

void VtcSmoothing(benchmark::State& state, int mode)
{
    std::vector<std::uint16_t> data = Vtc();
    const int threads = Threads(state);
    for (auto _ : state) {
        gy::SmoothVtc({data.data(), kVtcX, kVtcY, kVtcZ, kVtcVolumes}, {mode, kFWHM, kFWHM}, threads);
        benchmark::DoNotOptimize(data.data());
    }
    SetBytes(state, data.size(), threads);
}

void BM_GaussianVtc3D(benchmark::State& state) { VtcSmoothing(state, 1); }
void BM_GaussianVtcTemporal(benchmark::State& state) { VtcSmoothing(state, 2); }

// Every slice of the run with its own offset (30 slices ascending interleaved,
// 100 ms apart, TR 3000 ms), in the step's order: with all cores the next two
// slices are corrected while one is finished (RunSlicesAhead, as
// RunOverlappedSlicePass), with one thread one slice after the other.
void SliceTiming(benchmark::State& state, bool sinc)
{
    const std::size_t pixels = std::size_t(kRunX) * kRunY;
    std::vector<std::uint16_t> data(pixels * kRunSlices * kRunVolumes);
    std::vector<std::vector<std::uint16_t*>> slices(kRunSlices);
    for (int z = 0; z < kRunSlices; ++z)
        for (int t = 0; t < kRunVolumes; ++t) {
            std::uint16_t* image = data.data() + (std::size_t(z) * kRunVolumes + t) * pixels;
            for (int y = 0; y < kRunY; ++y)
                for (int x = 0; x < kRunX; ++x)
                    image[std::size_t(y) * kRunX + x] = Value(x, y, z, t);
            slices[z].push_back(image);
        }
    const gy::SliceScanOrder order{false, true, false};
    const int threads = Threads(state);
    const gy::SliceStage correct = [&](int n) {
        const int k = gy::SliceAcquisitionPosition(n, kRunSlices, order);
        const float t = gy::SliceTimeOffset(k, 100.0f, 3000.0f);
        gy::CorrectSliceTiming(slices[std::size_t(n) - 1].data(), kRunVolumes, pixels, t, sinc, threads);
        return gy::PreprocessingStatus();
    };
    const gy::SliceStage finished = [](int) { return gy::PreprocessingStatus(); };
    for (auto _ : state) {
        gy::RunSlicesAhead(kRunSlices, threads > 1 ? gy::kOverlappedSlices - 1 : 0, correct, finished);
        benchmark::DoNotOptimize(data.data());
    }
    SetBytes(state, data.size(), threads);
}

void BM_SliceTimingLinear(benchmark::State& state) { SliceTiming(state, false); }
void BM_SliceTimingSinc(benchmark::State& state) { SliceTiming(state, true); }

// The run slice by slice: [slice][volume][pixel], the layout of the slice pass.
std::vector<std::uint16_t> RunSlices()
{
    std::vector<std::uint16_t> v;
    v.reserve(std::size_t(kRunX) * kRunY * kRunSlices * kRunVolumes);
    for (int z = 0; z < kRunSlices; ++z)
        for (int t = 0; t < kRunVolumes; ++t)
            for (int y = 0; y < kRunY; ++y)
                for (int x = 0; x < kRunX; ++x)
                    v.push_back(Value(x, y, z, t));
    return v;
}

void SetCourses(benchmark::State& state, std::size_t courses, int threads)
{
    state.counters["courses/s"] = benchmark::Counter(
        static_cast<double>(courses) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

gy::TemporalFilterSettings BenchTemporal(bool highPass)
{
    gy::TemporalFilterSettings s;
    s.highPass = highPass;
    s.highPassCycles = 3.0f;
    s.lowPassCycles = float(kRunVolumes);
    return s;
}

// Every pixel's course of the run, slice after slice in the step's order
// (with all cores the next two slices filtered while one is finished, as
// RunOverlappedSlicePass), with the work arrays allocated once as the step
// does.
void RunCourses(benchmark::State& state, bool highPass)
{
    std::vector<std::uint16_t> data = RunSlices();
    const std::size_t pixels = std::size_t(kRunX) * kRunY;
    const int threads = Threads(state);
    const int overlapped = threads > 1 ? gy::kOverlappedSlices : 1;
    const gy::SliceStage finished = [](int) { return gy::PreprocessingStatus(); };
    for (auto _ : state) {
        std::vector<std::unique_ptr<gy::TemporalCourseFilter>> filters;
        for (int f = 0; f < overlapped; ++f)
            filters.push_back(std::make_unique<gy::TemporalCourseFilter>(kRunVolumes, BenchTemporal(highPass),
                                                                         gy::CourseValues::Run, threads));
        const gy::SliceStage filter = [&](int n) {
            filters[std::size_t(n) % filters.size()]->Filter(data.data() + std::size_t(n - 1) * kRunVolumes * pixels,
                                                             pixels, 1, pixels);
            return gy::PreprocessingStatus();
        };
        gy::RunSlicesAhead(kRunSlices, overlapped - 1, filter, finished);
        benchmark::DoNotOptimize(data.data());
    }
    SetCourses(state, pixels * kRunSlices, threads);
}

void VtcCourses(benchmark::State& state, bool highPass)
{
    std::vector<std::uint16_t> data = Vtc();
    const int threads = Threads(state);
    for (auto _ : state) {
        gy::FilterVtcCourses({data.data(), kVtcX, kVtcY, kVtcZ, kVtcVolumes}, BenchTemporal(highPass), threads);
        benchmark::DoNotOptimize(data.data());
    }
    SetCourses(state, std::size_t(kVtcX) * kVtcY * kVtcZ, threads);
}

void BM_HighPassRunCourses(benchmark::State& state) { RunCourses(state, true); }
void BM_TrendRunCourses(benchmark::State& state) { RunCourses(state, false); }
void BM_HighPassVtcCourses(benchmark::State& state) { VtcCourses(state, true); }
void BM_TrendVtcCourses(benchmark::State& state) { VtcCourses(state, false); }

void BM_SpatialVtcFFT(benchmark::State& state)
{
    std::vector<std::uint16_t> data = Vtc();
    const int threads = Threads(state);
    for (auto _ : state) {
        gy::SmoothVtcFFT({data.data(), kVtcX, kVtcY, kVtcZ, kVtcVolumes}, 3, {1.0f, 10.0f}, threads);
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["volumes/s"] = benchmark::Counter(double(kVtcVolumes) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

// The per-image Gaussian (FWHM 2 pixels, 9 x 9 weights) on every image of the
// run with a little noise on it (as measured images have; a smooth ramp's
// sums end next to integers, where every pixel takes the square's order),
// arguments: the way (0: the square's order on every pixel, the former way; 1:
// by rows and columns), threads (0 = all cores).
std::uint16_t NoisyValue(int x, int y, int z, int t)
{
    return static_cast<std::uint16_t>(Value(x, y, z, t) + (31 * x * x + 17 * y * y + 13 * t * t + 7 * z) % 61);
}

void BM_GaussianRunImages(benchmark::State& state)
{
    const std::size_t pixels = std::size_t(kRunX) * kRunY;
    std::vector<std::uint16_t> data(pixels * kRunSlices * kRunVolumes);
    for (int t = 0; t < kRunVolumes; ++t)
        for (int z = 0; z < kRunSlices; ++z)
            for (int y = 0; y < kRunY; ++y)
                for (int x = 0; x < kRunX; ++x)
                    data[((std::size_t(t) * kRunSlices + z) * kRunY + y) * kRunX + x] = NoisyValue(x, y, z, t);
    const int images = kRunSlices * kRunVolumes;
    const bool byRows = state.range(0) != 0;
    const int threads = state.range(1) == 0 ? Cores() : static_cast<int>(state.range(1));
    const gy::GaussianImageKernel kernel(kFWHM);
    const std::vector<float> square = gy::GaussianKernelSquare(kFWHM);
    std::vector<std::uint16_t> out(data.size());
    long long exact = 0;
    for (auto _ : state) {
        // A scratch of each range: the ranges go to whichever thread is free,
        // so two of them may run at once whatever their position.
        std::atomic<long long> exactPixels{0};
        gy::RunParallelRanges(images, threads, [&](int first, int end) {
            gy::GaussianImageKernel::Work w;
            for (int i = first; i < end; ++i) {
                const std::size_t at = std::size_t(i) * pixels;
                if (byRows)
                    kernel.Smooth(data.data() + at, out.data() + at, kRunY, kRunX, w);
                else
                    gy::GaussianSquareImage(data.data() + at, out.data() + at, kRunY, kRunX, square);
            }
            exactPixels += w.exactPixels;
        });
        exact += exactPixels.load();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state, data.size(), threads);
    state.counters["square_order_share"] =
        static_cast<double>(exact) / (static_cast<double>(data.size()) * static_cast<double>(state.iterations()));
}

// Argument: threads (0 = all cores).
BENCHMARK(BM_GaussianRunImages)->Args({0, 1})->Args({1, 1})->Args({1, 0})->ArgNames({"by_rows", "threads"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianRun3D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianVtc3D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianVtcTemporal)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SliceTimingLinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SliceTimingSinc)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighPassRunCourses)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrendRunCourses)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighPassVtcCourses)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrendVtcCourses)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpatialVtcFFT)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole slice scan time correction step on the slice files of a long run
// (64 x 64 x 1500 volumes x 6 slices, 12 MB a slice), on one thread and on all
// cores, beside its anchor: a plain read of each slice file and a plain write
// of a file of its size.
constexpr int kStepRows = 64, kStepColumns = 64, kStepVolumes = 1500, kStepSlices = 6;

struct SliceStepFiles : gybench::BenchFolder {
    SliceStepFiles() : BenchFolder("gy-bench-slice-step")
    {
        gybench::WriteSTCRun(Folder(), "run-", kStepRows, kStepColumns, kStepVolumes, kStepSlices);
    }
};

SliceStepFiles& StepFiles()
{
    static SliceStepFiles files;
    return files;
}

const std::size_t kStepSliceBytes = 4 + std::size_t(2) * kStepRows * kStepColumns * kStepVolumes;

void BM_SliceScanTimeCorrectionStep(benchmark::State& state)
{
    gy::STCRunFiles run;
    run.folder = StepFiles().Folder();
    run.prefix = "run-";
    run.newPrefix = "corrected-";
    run.slices = kStepSlices;
    run.rows = kStepRows;
    run.columns = kStepColumns;
    run.volumes = kStepVolumes;
    gy::SliceTimingOptions options;
    options.order.interleaved = true;
    options.sinc = false;
    const int threads = Threads(state);
    for (auto _ : state) {
        const gy::PreprocessingStatus s = gy::CorrectSliceScanTimes(run, options, threads);
        if (!s.ok) {
            state.SkipWithError(s.message.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kStepSliceBytes * kStepSlices));
}

void BM_SliceScanTimeCorrectionReadAndWrite(benchmark::State& state)
{
    std::vector<char> buffer(kStepSliceBytes);
    const std::string folder = StepFiles().Folder();
    for (auto _ : state) {
        for (int n = 1; n <= kStepSlices; ++n) {
            if (gybench::PlainRead(STCSliceFileName(folder, "run-", n), buffer.data(), buffer.size()) !=
                kStepSliceBytes) {
                state.SkipWithError("read failed");
                return;
            }
            const std::string out = folder + "anchor-" + std::to_string(n) + ".stc";
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            bool written = fd >= 0;
            for (std::size_t done = 0; written && done < buffer.size();) {
                const ssize_t w = ::write(fd, buffer.data() + done, buffer.size() - done);
                written = w > 0;
                done += written ? static_cast<std::size_t>(w) : 0;
            }
            if (fd >= 0)
                ::close(fd);
            if (!written) {
                state.SkipWithError("write failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kStepSliceBytes * kStepSlices));
}

// Argument: threads (0 = all cores).
BENCHMARK(BM_SliceScanTimeCorrectionStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SliceScanTimeCorrectionReadAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole 3D Gaussian step on the slice files of a 120-volume run (64 x 64
// x 30, FWHM 2 voxels, the values of the run above), on all cores: the slice
// files read, smoothed holding only the slices the slice kernel reaches, and
// written (whole_run:0), beside the former way (whole_run:1): a fresh
// whole-run buffer of one block per volume, the run loaded into it, smoothed
// volume by volume and saved. bench/preprocessing_reference.py times
// scipy.ndimage.gaussian_filter on the same run beside them.
constexpr int kSmoothVolumes = 120;

struct SmoothStepFiles : gybench::BenchFolder {
    SmoothStepFiles() : BenchFolder("gy-bench-smooth-step")
    {
        const std::size_t image = std::size_t(kRunX) * kRunY;
        std::vector<std::uint16_t> slice(image * kSmoothVolumes);
        std::vector<const std::uint16_t*> images;
        for (int t = 0; t < kSmoothVolumes; ++t)
            images.push_back(slice.data() + std::size_t(t) * image);
        for (int z = 0; z < kRunSlices; ++z) {
            for (int t = 0; t < kSmoothVolumes; ++t)
                for (int y = 0; y < kRunY; ++y)
                    for (int x = 0; x < kRunX; ++x)
                        slice[std::size_t(t) * image + std::size_t(y) * kRunX + x] = Value(x, y, z, t);
            WriteSTCFile(STCSliceFileName(Folder(), "run-", z + 1), kRunY, kRunX, kSmoothVolumes, images.data());
        }
    }
};

void BM_GaussianRun3DStep(benchmark::State& state)
{
    static SmoothStepFiles files;
    const gy::STCRunFiles run{files.Folder(), "run-", "smoothed-", kRunSlices, kRunY, kRunX, kSmoothVolumes};
    const float fwhm[3] = {kFWHM, kFWHM, kFWHM};
    const int threads = Cores();
    const bool wholeRun = state.range(0) != 0;
    for (auto _ : state) {
        gy::PreprocessingStatus s;
        if (!wholeRun) {
            s = gy::SmoothFmrRun3D(run, fwhm, threads);
        } else {
            std::vector<std::unique_ptr<std::uint16_t[]>> blocks;
            std::vector<std::uint16_t*> volumes;
            for (int v = 0; v < kSmoothVolumes; ++v) {
                blocks.emplace_back(new std::uint16_t[run.VolumeValues()]);
                volumes.push_back(blocks.back().get());
            }
            s = gy::LoadAllSTCSlices(run, volumes.data());
            if (s.ok)
                s = gy::SmoothRunVolumes3D(volumes.data(), kSmoothVolumes, kRunX, kRunY, kRunSlices, fwhm, threads);
            if (s.ok)
                s = gy::SaveAllSTCSlices(run, volumes.data());
        }
        if (!s.ok) {
            state.SkipWithError(s.message.c_str());
            return;
        }
    }
    SetBytes(state, run.VolumeValues() * kSmoothVolumes, threads);
}
BENCHMARK(BM_GaussianRun3DStep)->Arg(0)->Arg(1)->ArgName("whole_run")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

} // namespace bench_preprocessing
