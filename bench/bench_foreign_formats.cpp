// Reading foreign image files: a 256 x 256 x 256 16-bit ANALYZE volume in
// either byte order, and a 64 x 64 x 30 x 200 raw run (one file of 200 images
// per slice) laid out image after image and time fastest, each beside a plain
// read of the same bytes into one buffer, and a 256 x 256 x 256 .vmr volume
// (run alone under /usr/bin/time -v for its peak memory: the reader holds the
// voxels once). Bytes per second are reported as MB/s (bytes of the files).

#include "bench/BenchFiles.h"
#include "document/formats/VmrFile.h"
#include "document/scanner/AnalyzeFile.h"
#include "document/scanner/ForeignFormat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bench_foreign_formats {

namespace {

using gybench::PlainRead;

constexpr int kSide = 256;
constexpr std::size_t kVolumeValues = std::size_t(kSide) * kSide * kSide;
constexpr int kRows = 64;
constexpr int kColumns = 64;
constexpr int kSlices = 30;
constexpr int kVolumes = 200;
constexpr std::size_t kImageValues = std::size_t(kRows) * kColumns;
constexpr std::size_t kSliceFileBytes = 2 * kImageValues * kVolumes;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The files, written once into a temporary folder that is removed at exit.
class Fixture {
public:
    Fixture()
    {
        m_folder = std::filesystem::temp_directory_path() / ("gy-bench-foreign-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        for (bool big : {false, true}) {
            AnalyzeHeader h;
            h.bigEndian = big;
            h.dim = {3, kSide, kSide, kSide, 1, 1, 1, 1};
            h.type = AnalyzeDataType::Int16;
            h.pixdim = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            WriteFile(Analyze(big) + ".hdr", FormatAnalyzeHeader(h));
            std::string voxels(2 * kVolumeValues, '\0');
            for (std::size_t i = 0; i < kVolumeValues; ++i) {
                const auto v = static_cast<std::uint16_t>(i * 7);
                voxels[2 * i + (big ? 1 : 0)] = static_cast<char>(v & 0xff);
                voxels[2 * i + (big ? 0 : 1)] = static_cast<char>(v >> 8);
            }
            WriteFile(Analyze(big) + ".img", voxels);
        }
        for (int s = 0; s < kSlices; ++s) {
            std::string images(kSliceFileBytes, '\0'), timeFastest(kSliceFileBytes, '\0');
            for (int v = 0; v < kVolumes; ++v)
                for (std::size_t p = 0; p < kImageValues; ++p) {
                    const auto value = static_cast<std::uint16_t>((p * 3 + v * 11 + s) & 0x7fff);
                    const std::size_t a = 2 * (v * kImageValues + p), b = 2 * (p * kVolumes + v);
                    images[a] = timeFastest[b] = static_cast<char>(value & 0xff);
                    images[a + 1] = timeFastest[b + 1] = static_cast<char>(value >> 8);
                }
            WriteFile(Run(false, s), images);
            WriteFile(Run(true, s), timeFastest);
        }
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    // Result buffers made (and their pages had) once, outside every timing.
    std::vector<std::int16_t> volume = std::vector<std::int16_t>(kVolumeValues, 1);
    std::vector<char> run = std::vector<char>(kSliceFileBytes * kSlices, 1);
    std::vector<std::vector<std::uint16_t>> slices =
        std::vector<std::vector<std::uint16_t>>(kSlices, std::vector<std::uint16_t>(kImageValues * kVolumes, 1));

    std::string Analyze(bool big) const { return (m_folder / (big ? "vol_be" : "vol_le")).string(); }
    std::string Run(bool timeFastest, int slice) const
    {
        return (m_folder / ((timeFastest ? "tf_" : "img_") + std::to_string(slice) + ".raw")).string();
    }

private:
    std::filesystem::path m_folder;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}


void BM_AnalyzeVolumePlainRead(benchmark::State& state)
{
    const std::string path = Files().Analyze(false) + ".img";
    std::vector<std::int16_t>& buffer = Files().volume;
    for (auto _ : state) {
        if (PlainRead(path, reinterpret_cast<char*>(buffer.data()), 2 * kVolumeValues) != 2 * kVolumeValues)
            state.SkipWithError("plain read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kVolumeValues));
}
BENCHMARK(BM_AnalyzeVolumePlainRead)->Unit(benchmark::kMillisecond);

void BM_AnalyzeVolume(benchmark::State& state)
{
    const bool big = state.range(0) != 0;
    AnalyzeHeader h;
    std::string error;
    if (!ReadAnalyzeHeader(Files().Analyze(big) + ".hdr", h, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = Files().Analyze(big) + ".img";
    AnalyzeImageData data;  // the plain read's buffer, used again
    data.values = std::move(Files().volume);
    for (auto _ : state) {
        if (!ReadAnalyzeImage(path, h, data, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(&data);
    }
    Files().volume = std::move(std::get<std::vector<std::int16_t>>(data.values));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kVolumeValues));
    state.SetLabel(big ? "big-endian" : "little-endian");
}
BENCHMARK(BM_AnalyzeVolume)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A volume read into new memory, as opening a file does, beside its anchor
// numpy.fromfile.
void BM_AnalyzeVolumeNewMemory(benchmark::State& state)
{
    AnalyzeHeader h;
    std::string error;
    if (!ReadAnalyzeHeader(Files().Analyze(false) + ".hdr", h, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = Files().Analyze(false) + ".img";
    for (auto _ : state) {
        AnalyzeImageData data;
        if (!ReadAnalyzeImage(path, h, data, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(&data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kVolumeValues));
}
BENCHMARK(BM_AnalyzeVolumeNewMemory)->Unit(benchmark::kMillisecond);

void BM_AnalyzeVolumeNumpyFromFile(benchmark::State& state)
{
    const std::string path = Files().Analyze(false) + ".img";
    for (auto _ : state) {
        const double seconds =
            gybench::PythonSeconds(gybench::kNumpyFromFile, {path, "<i2", "0", std::to_string(kVolumeValues)});
        if (seconds < 0.0) {
            state.SkipWithError("python3 with numpy not available");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kVolumeValues));
}
BENCHMARK(BM_AnalyzeVolumeNumpyFromFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Every slice file of the run with plain read() calls into Files().run.
void PlainReadRun(bool timeFastest, benchmark::State& state)
{
    std::vector<char>& buffer = Files().run;
    for (int s = 0; s < kSlices; ++s)
        if (PlainRead(Files().Run(timeFastest, s), buffer.data() + s * kSliceFileBytes, kSliceFileBytes) !=
            kSliceFileBytes)
            state.SkipWithError("plain read failed");
    benchmark::DoNotOptimize(buffer.data());
}

void BM_RawRunPlainRead(benchmark::State& state)
{
    Files();  // the files are written before the timing
    for (auto _ : state) {
        PlainReadRun(false, state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSliceFileBytes * kSlices));
}
BENCHMARK(BM_RawRunPlainRead)->Unit(benchmark::kMillisecond);

// The median of the values (0 for none).
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The layout of the benchmark's runs: 16-bit images, time fastest or image
// after image.
ForeignFormatLayout RunLayout(bool timeFastest)
{
    ForeignFormatLayout layout;
    layout.rows = kRows;
    layout.columns = kColumns;
    layout.pixelFormat = 2;
    layout.timePoints = timeFastest ? kVolumes : 0;
    return layout;
}

// Every slice's whole run through ReadRun, one file after the other, into
// Files().slices; false with the reader's message.
bool ReadWholeRuns(bool timeFastest, std::string& message)
{
    const ForeignFormatLayout layout = RunLayout(timeFastest);
    std::vector<std::vector<std::uint16_t>>& slices = Files().slices;
    for (int s = 0; s < kSlices; ++s) {
        ForeignFormatReader reader;
        ReaderFailure failure;
        if (!reader.Open(Files().Run(timeFastest, s), layout, failure) ||
            !reader.ReadRun(0, kVolumes, true, false, slices[s], failure)) {
            message = failure.text;
            return false;
        }
    }
    benchmark::DoNotOptimize(slices.data());
    return true;
}

// The whole run through ReadRun, one file (slice) after the other.
void BM_RawRun(benchmark::State& state)
{
    const bool timeFastest = state.range(0) != 0;
    for (auto _ : state) {
        if (std::string message; !ReadWholeRuns(timeFastest, message))
            state.SkipWithError(message.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSliceFileBytes * kSlices));
    state.SetLabel(timeFastest ? "time fastest" : "image after image");
}
BENCHMARK(BM_RawRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole time-fastest run with the turning limited to one instruction
// set (1 SSE2, 8 x 8 blocks; 2 AVX2, 16 x 8 blocks where the processor has
// it), to compare the paths beside the plain read.
void BM_RawRunTimeFastestByPath(benchmark::State& state)
{
    LimitForeignTurnPath(static_cast<ForeignTurnPath>(state.range(0)));
    for (auto _ : state) {
        if (std::string message; !ReadWholeRuns(true, message))
            state.SkipWithError(message.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSliceFileBytes * kSlices));
    state.SetLabel(ForeignTurnPathInUse() == ForeignTurnPath::AVX2 ? "AVX2" : "SSE2");
    LimitForeignTurnPath(ForeignTurnPath::AVX2);
}
BENCHMARK(BM_RawRunTimeFastestByPath)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The whole run through ReadRun and the plain read of the same bytes, taken
// in turn within each iteration, so that both meet the same load: the time
// reported is ReadRun's; plain_ms is the plain read's and ratio the two's
// ratio, each the median over the iterations.
void BM_RawRunBesidePlainRead(benchmark::State& state)
{
    const bool timeFastest = state.range(0) != 0;
    std::vector<double> plain, run;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        PlainReadRun(timeFastest, state);
        const auto t1 = std::chrono::steady_clock::now();
        if (std::string message; !ReadWholeRuns(timeFastest, message))
            state.SkipWithError(message.c_str());
        const auto t2 = std::chrono::steady_clock::now();
        plain.push_back(std::chrono::duration<double>(t1 - t0).count());
        run.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(run.back());
    }
    std::vector<double> ratio(run.size());
    for (std::size_t i = 0; i < run.size(); ++i)
        ratio[i] = run[i] / plain[i];
    state.counters["plain_ms"] = Median(plain) * 1e3;
    state.counters["ratio"] = Median(ratio);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSliceFileBytes * kSlices));
    state.SetLabel(timeFastest ? "time fastest" : "image after image");
}
BENCHMARK(BM_RawRunBesidePlainRead)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What any reader that turns the run on one thread pays at least: each file
// read into a block that stays in the caches (as ReadRun's piece), then its
// bytes written out untouched past the caches (as the turning writes them),
// timed in the same iteration as the plain read and as ReadRun. The counters
// give each leg's median (plain_ms, floor_ms) and the ratios floor_ratio
// (the floor against the plain read) and ratio (ReadRun against it), so a
// machine where the floor alone is above a goal shows it.
void BM_RawRunTwoPassFloor(benchmark::State& state)
{
    std::vector<std::vector<std::uint16_t>>& slices = Files().slices;
    constexpr std::size_t kBlockBytes = std::size_t(2) << 20;
    static_assert(kSliceFileBytes <= kBlockBytes, "one file fits the block");
    void* const block = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (!block) {
        state.SkipWithError("no memory for the block");
        return;
    }
    std::memset(block, 0, kBlockBytes);
    std::vector<double> plain, twoPass, run;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        PlainReadRun(true, state);
        const auto t1 = std::chrono::steady_clock::now();
        for (int s = 0; s < kSlices; ++s) {
            if (PlainRead(Files().Run(true, s), static_cast<char*>(block), kSliceFileBytes) != kSliceFileBytes)
                state.SkipWithError("read into the block failed");
#if defined(__SSE2__)
            const __m128i* from = static_cast<const __m128i*>(block);
            auto* to = reinterpret_cast<__m128i*>(slices[s].data());
            for (std::size_t k = 0; k < kSliceFileBytes / 16; k += 4) {
                const __m128i a = _mm_load_si128(from + k), b = _mm_load_si128(from + k + 1);
                const __m128i c = _mm_load_si128(from + k + 2), d = _mm_load_si128(from + k + 3);
                _mm_stream_si128(to + k, a);
                _mm_stream_si128(to + k + 1, b);
                _mm_stream_si128(to + k + 2, c);
                _mm_stream_si128(to + k + 3, d);
            }
            _mm_sfence();
#else
            std::memcpy(slices[s].data(), block, kSliceFileBytes);
#endif
        }
        benchmark::DoNotOptimize(slices.data());
        const auto t2 = std::chrono::steady_clock::now();
        if (std::string message; !ReadWholeRuns(true, message))
            state.SkipWithError(message.c_str());
        const auto t3 = std::chrono::steady_clock::now();
        plain.push_back(std::chrono::duration<double>(t1 - t0).count());
        twoPass.push_back(std::chrono::duration<double>(t2 - t1).count());
        run.push_back(std::chrono::duration<double>(t3 - t2).count());
        state.SetIterationTime(twoPass.back());
    }
    std::free(block);
    std::vector<double> floorRatio(run.size()), ratio(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        floorRatio[i] = twoPass[i] / plain[i];
        ratio[i] = run[i] / plain[i];
    }
    state.counters["plain_ms"] = Median(plain) * 1e3;
    state.counters["floor_ms"] = Median(twoPass) * 1e3;
    state.counters["floor_ratio"] = Median(floorRatio);
    state.counters["ratio"] = Median(ratio);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSliceFileBytes * kSlices));
    state.SetLabel("time fastest");
}
BENCHMARK(BM_RawRunTwoPassFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

// One image at a time with its statistics, as the project creation reads
// (for comparison; one reader, opened on each file in turn).
void BM_RawRunImageByImage(benchmark::State& state)
{
    const bool timeFastest = state.range(0) != 0;
    const ForeignFormatLayout layout = RunLayout(timeFastest);
    ForeignFormatReader reader;
    for (auto _ : state) {
        for (int s = 0; s < kSlices; ++s) {
            ReaderFailure failure;
            if (!reader.Open(Files().Run(timeFastest, s), layout, failure))
                state.SkipWithError(failure.text.c_str());
            for (int v = 0; v < kVolumes; ++v) {
                ForeignImage image;
                if (!reader.ReadImage(v, {}, image, failure))
                    state.SkipWithError(failure.text.c_str());
                benchmark::DoNotOptimize(image.image.pixels.data());
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSliceFileBytes * kSlices));
    state.SetLabel(timeFastest ? "time fastest" : "image after image");
}
BENCHMARK(BM_RawRunImageByImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 16 MB .vmr volume read whole, beside a plain read of its bytes. The file
// is made apart from the others, so that a run of these benchmarks alone
// shows the reader's peak memory.
struct VmrBenchFixture {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("gy-bench-vmr-" + std::to_string(::getpid()) + ".vmr")).string();
    VmrBenchFixture()
    {
        // Written a plane at a time, so that making it takes little memory.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string header = FormatVmrHeader(kSide, kSide, kSide, 1, 0, 1, nullptr);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        std::string plane(std::size_t(kSide) * kSide, '\0');
        for (int z = 0; z < kSide; ++z) {
            for (std::size_t i = 0; i < plane.size(); ++i)
                plane[i] = static_cast<char>((i + static_cast<std::size_t>(z) * plane.size()) * 13);
            out.write(plane.data(), static_cast<std::streamsize>(plane.size()));
        }
    }
    ~VmrBenchFixture()
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

std::string VmrBenchFile()
{
    static const VmrBenchFixture fixture;
    return fixture.path;
}

void BM_VmrVolumePlainRead(benchmark::State& state)
{
    const std::string path = VmrBenchFile();
    std::vector<char> buffer(kVolumeValues + 64);
    for (auto _ : state) {
        if (PlainRead(path, buffer.data(), buffer.size()) != kVolumeValues + 6)
            state.SkipWithError("plain read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kVolumeValues));
}
BENCHMARK(BM_VmrVolumePlainRead)->Unit(benchmark::kMillisecond);

void BM_VmrVolume(benchmark::State& state)
{
    const std::string path = VmrBenchFile();
    for (auto _ : state) {
        VmrVolume volume;
        std::string message;
        if (!ReadVmrFile(path, volume, message))
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(volume.voxels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kVolumeValues));
}
BENCHMARK(BM_VmrVolume)->Unit(benchmark::kMillisecond);

}  // namespace

} // namespace bench_foreign_formats
