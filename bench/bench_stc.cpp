// Reading STC slice files: one slice's time course (64 x 64 x 1000) and a
// whole run (64 x 64 x 30 slices x 1000 volumes), each beside a plain read of
// the same bytes into one buffer. Bytes per second are reported as MB/s.

#include "bench/BenchFiles.h"
#include "document/formats/STCFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_stc {

namespace {

using gybench::PlainRead;

// Times STC reads against plain reads of the same files, so the gap between the paired rates shows
// what the format handling costs. The benchmarks share one set of slice files, written on the
// first call of Files() and then only read. Each allocates its destination memory before its timed
// loop and credits whole file sizes, which keeps the two rates of a pair comparable.
constexpr int kRows = 64;
constexpr int kColumns = 64;
constexpr int kVolumes = 1000;
constexpr int kSlices = 30;
// The cast makes this and the byte counts built on it std::size_t arithmetic rather than int.
constexpr std::size_t kImageValues = static_cast<std::size_t>(kRows) * kColumns;

// The slice files of the run, written once into a temporary folder that is
// removed at exit.
struct Fixture : gybench::BenchFolder {
    Fixture() : BenchFolder("gy-bench-stc") { gybench::WriteSTCRun(Folder(), "run-", kRows, kColumns, kVolumes, kSlices); }
};

Fixture& Files()
{
    // Built on the first call and shared afterwards. The benchmarks call this ahead of their timed
    // loops, so writing the run is not measured.
    static Fixture fixture;
    return fixture;
}


// Two bytes a value plus four more per file: 4 + 2 * 4096 * 1000 = 8,192,004 bytes.
const std::size_t kSliceFileBytes = 4 + 2 * kImageValues * kVolumes;

void BM_SliceTimeCourse(benchmark::State& state)
{
    const std::string path = STCSliceFileName(Files().Folder(), "run-", 1);
    std::vector<std::unique_ptr<std::uint16_t[]>> images;
    // Borrowed pointers into the arrays that images owns. They stay valid when images grows, since
    // only the unique_ptrs move, not the arrays.
    std::vector<std::uint16_t*> targets;
    for (int v = 0; v < kVolumes; ++v) {
        images.emplace_back(new std::uint16_t[kImageValues]);
        targets.push_back(images.back().get());
    }
    for (auto _ : state) {
        if (ReadSTCImages(path, kRows, kColumns, 0, kVolumes, targets.data()) != STCError::None)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(targets[kVolumes - 1][0]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSliceFileBytes));
}
BENCHMARK(BM_SliceTimeCourse)->Unit(benchmark::kMillisecond);

void BM_SliceTimeCoursePlainRead(benchmark::State& state)
{
    const std::string path = STCSliceFileName(Files().Folder(), "run-", 1);
    std::vector<char> buffer(kSliceFileBytes);
    for (auto _ : state) {
        if (PlainRead(path, buffer.data(), buffer.size()) != kSliceFileBytes)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSliceFileBytes));
}
BENCHMARK(BM_SliceTimeCoursePlainRead)->Unit(benchmark::kMillisecond);

void BM_WholeRun(benchmark::State& state)
{
    const std::string folder = Files().Folder();
    std::vector<std::unique_ptr<std::uint16_t[]>> volumes;
    std::vector<std::uint16_t*> tables;
    for (int v = 0; v < kVolumes; ++v) {
        // One array holds all slices of a volume, 4096 * 30 = 122,880 values, whereas a file holds
        // one slice at all volumes.
        volumes.emplace_back(new std::uint16_t[kImageValues * kSlices]);
        tables.push_back(volumes.back().get());
    }
    for (auto _ : state) {
        if (ReadSTCRun(folder, "run-", kSlices, kRows, kColumns, kVolumes, tables.data()) != STCError::None)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tables[kVolumes - 1][0]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kSliceFileBytes * kSlices));
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WholeRunPlainRead(benchmark::State& state)
{
    const std::string folder = Files().Folder();
    std::vector<char> buffer(kSliceFileBytes * kSlices);
    for (auto _ : state) {
        // Slice numbers start at 1, buffer offsets at 0: slice 2 lands at byte 8,192,004, and
        // slice 30 ends exactly at the buffer's end.
        for (int s = 1; s <= kSlices; ++s)
            if (PlainRead(STCSliceFileName(folder, "run-", s), buffer.data() + (s - 1) * kSliceFileBytes,
                          kSliceFileBytes) != kSliceFileBytes)
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kSliceFileBytes * kSlices));
}
BENCHMARK(BM_WholeRunPlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

} // namespace bench_stc
