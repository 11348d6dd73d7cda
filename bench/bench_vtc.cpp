// VTC reading: a VTC of 100,000 voxels x 500 volumes (16-bit, 100 MB) in the
// page cache. One voxel's time course from a linked file, one volume (every
// voxel at one time point), and the whole data block, beside a plain read of
// the same bytes. Bytes processed are the data block's bytes for the block and
// volume reads (a volume needs a value from every 1000 bytes, so it reads them
// all), so their MB/s compare directly with the plain read.
#include "bench/BenchFiles.h"
#include "document/formats/VtcFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace bench_vtc {

namespace {

constexpr int kVolumes = 500;

struct VtcFixtureFile {
    std::string path;
    gy::VtcHeader header;

    VtcFixtureFile()
    {
        path = (std::filesystem::temp_directory_path() / ("gy_bench_vtc_" + std::to_string(::getpid()) + ".vtc"))
                   .string();
        header.version = 2;
        header.sourceFMR = "bench.fmr";
        header.protocol = "<none>";
        header.volumes = kVolumes;
        header.resolution = 1;
        header.xStart = 0;
        header.xEnd = 50;  // 50 x 40 x 50 = 100,000 voxels
        header.yStart = 0;
        header.yEnd = 40;
        header.zStart = 0;
        header.zEnd = 50;
        std::vector<std::uint16_t> data(static_cast<std::size_t>(header.DataValues()));
        std::mt19937 rng(7);
        for (auto& v : data)
            v = static_cast<std::uint16_t>(rng());
        std::string message;
        if (!gy::WriteVtc(path, header, data.data(), nullptr, message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            std::abort();
        }
        gy::ReadVtcHeader(path, header, message);
        // Into the page cache.
        std::vector<char> warm(std::size_t(1) << 24);
        const int fd = ::open(path.c_str(), O_RDONLY);
        while (::read(fd, warm.data(), warm.size()) > 0) {
        }
        ::close(fd);
    }
    ~VtcFixtureFile() { std::filesystem::remove(path); }
};

VtcFixtureFile& Fixture()
{
    static VtcFixtureFile file;
    return file;
}

// The same bytes as the data block, read with plain read() calls into a buffer.
void BM_PlainRead(benchmark::State& state)
{
    const auto& f = Fixture();
    const std::uint64_t bytes = f.header.DataBytes();
    std::vector<char> buffer(static_cast<std::size_t>(bytes));
    for (auto _ : state) {
        const int fd = ::open(f.path.c_str(), O_RDONLY);
        ::lseek(fd, static_cast<off_t>(f.header.headerSize), SEEK_SET);
        std::uint64_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::read(fd, buffer.data() + done, static_cast<std::size_t>(bytes - done));
            if (n <= 0)
                break;
            done += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// The whole data block from a linked file into a buffer of the caller.
void BM_VtcReadAll(benchmark::State& state)
{
    const auto& f = Fixture();
    gy::VtcLinkedFile link;
    std::string message;
    link.Open(f.path, message);
    std::vector<std::uint16_t> buffer(static_cast<std::size_t>(f.header.DataValues()));
    for (auto _ : state) {
        if (!link.ReadAll(buffer.data()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.header.DataBytes()));
}
BENCHMARK(BM_VtcReadAll)->Unit(benchmark::kMillisecond);

// The plain read with a new buffer each time, beside ReadVtcFile (open, header,
// new buffer, data), which is what loading a VTC into memory costs.
void BM_PlainReadNewBuffer(benchmark::State& state)
{
    const auto& f = Fixture();
    const std::uint64_t bytes = f.header.DataBytes();
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(bytes)]);
        const int fd = ::open(f.path.c_str(), O_RDONLY);
        ::lseek(fd, static_cast<off_t>(f.header.headerSize), SEEK_SET);
        std::uint64_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::read(fd, buffer.get() + done, static_cast<std::size_t>(bytes - done));
            if (n <= 0)
                break;
            done += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainReadNewBuffer)->Unit(benchmark::kMillisecond);

void BM_VtcReadFile(benchmark::State& state)
{
    const auto& f = Fixture();
    for (auto _ : state) {
        gy::VtcHeader header;
        std::unique_ptr<std::uint16_t[]> data;
        std::string message;
        if (gy::ReadVtcFile(f.path, header, data, message) != gy::VtcResult::Ok)
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.header.DataBytes()));
}
BENCHMARK(BM_VtcReadFile)->Unit(benchmark::kMillisecond);

// The anchor of ReadVtcFile: numpy.fromfile of the data block into new memory.
void BM_NumpyFromFile(benchmark::State& state)
{
    const auto& f = Fixture();
    for (auto _ : state) {
        const double seconds =
            gybench::PythonSeconds(gybench::kNumpyFromFile, {f.path, "<u2", std::to_string(f.header.headerSize),
                                                             std::to_string(f.header.DataValues())});
        if (seconds < 0.0) {
            state.SkipWithError("python3 with numpy not available");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.header.DataBytes()));
}
BENCHMARK(BM_NumpyFromFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One volume: the value of every voxel at one time point.
void BM_VtcReadVolume(benchmark::State& state)
{
    const auto& f = Fixture();
    gy::VtcLinkedFile link;
    std::string message;
    link.Open(f.path, message);
    std::vector<std::uint16_t> volume(static_cast<std::size_t>(f.header.Voxels()));
    int t = 0;
    for (auto _ : state) {
        if (!link.ReadVolume(t, volume.data()))
            state.SkipWithError("read failed");
        t = (t + 37) % kVolumes;
        benchmark::DoNotOptimize(volume.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.header.DataBytes()));
}
BENCHMARK(BM_VtcReadVolume)->Unit(benchmark::kMillisecond);

// One voxel's time course from the linked file (random voxels).
void BM_VtcTimeCourseLinked(benchmark::State& state)
{
    const auto& f = Fixture();
    gy::VtcLinkedFile link;
    std::string message;
    link.Open(f.path, message);
    std::vector<std::uint16_t> tc(kVolumes);
    std::mt19937_64 rng(3);
    const std::uint64_t voxels = f.header.Voxels();
    for (auto _ : state) {
        if (!link.ReadTimeCourse(rng() % voxels, tc.data()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tc.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kVolumes));
}
BENCHMARK(BM_VtcTimeCourseLinked)->Unit(benchmark::kMicrosecond);

}  // namespace

} // namespace bench_vtc
