// Rotating every image of a run's slice files (64 x 64 x 30 slices x 1000
// volumes, 245 MB) as one all-or-nothing rewrite, beside a plain read of each
// file and a write of the same bytes to a new file put in its place. The goal:
// the rotation runs at least at half the plain speed (compare the MB/s).
//
// The same rewrite of a run of many small slice files (64 slices of 64 x 64 x
// 8 volumes, 4 MB) shows what making the change durable costs per file: each
// new file is flushed to the disk before it replaces the old one, the journal
// of the change once for the whole set.

#include "bench/BenchFiles.h"
#include "document/edits/ImageEdit.h"
#include "document/formats/STCFile.h"
#include "document/edits/STCRunEdit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_stc_edit {

namespace {

constexpr int kSize = 64;
constexpr int kVolumes = 1000;
constexpr int kSlices = 30;
constexpr std::size_t kImageValues = static_cast<std::size_t>(kSize) * kSize;
constexpr std::size_t kSliceFileBytes = 4 + 2 * kImageValues * kVolumes;

struct Fixture : gybench::BenchFolder {
    Fixture() : BenchFolder("gy-bench-stc-edit") { gybench::WriteSTCRun(Folder(), "run-", kSize, kSize, kVolumes, kSlices); }
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

// Reads the file whole, writes the same bytes to a new file beside it and
// renames that over the file.
bool PlainRewrite(const std::string& path, std::vector<char>& buffer)
{
    const int in = ::open(path.c_str(), O_RDONLY);
    if (in < 0)
        return false;
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t n = ::read(in, buffer.data() + total, buffer.size() - total);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    ::close(in);
    const std::string temp = path + ".plain";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return false;
    std::size_t written = 0;
    while (written < total) {
        const ssize_t n = ::write(out, buffer.data() + written, total - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::close(out);
    return written == total && std::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_RotateRun(benchmark::State& state)
{
    const std::string folder = Files().Folder();
    const ImageEdit edit{ImageEditKind::Rotate90};
    for (auto _ : state) {
        const STCRunEditResult r = EditSTCRun(folder, "run-", kSlices, kSize, kSize, kVolumes, edit);
        if (!r.Ok())
            state.SkipWithError(STCRunEditMessage(r, edit).c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kSliceFileBytes * kSlices));
}
BENCHMARK(BM_RotateRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RotateRunOfManySmallSlices(benchmark::State& state)
{
    constexpr int kSmallSlices = 64, kSmallVolumes = 8;
    static const gybench::BenchFolder folder("gy-bench-stc-edit-small");
    static const bool written = (gybench::WriteSTCRun(folder.Folder(), "run-", kSize, kSize, kSmallVolumes, kSmallSlices),
                                 true);
    (void)written;
    const ImageEdit edit{ImageEditKind::Rotate90};
    for (auto _ : state) {
        const STCRunEditResult r = EditSTCRun(folder.Folder(), "run-", kSmallSlices, kSize, kSize, kSmallVolumes, edit);
        if (!r.Ok())
            state.SkipWithError(STCRunEditMessage(r, edit).c_str());
    }
    state.counters["files"] = kSmallSlices;
}
BENCHMARK(BM_RotateRunOfManySmallSlices)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_PlainReadWriteRun(benchmark::State& state)
{
    const std::string folder = Files().Folder();
    std::vector<char> buffer(kSliceFileBytes);
    for (auto _ : state) {
        for (int s = 1; s <= kSlices; ++s)
            if (!PlainRewrite(STCSliceFileName(folder, "run-", s), buffer))
                state.SkipWithError("plain rewrite failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kSliceFileBytes * kSlices));
}
BENCHMARK(BM_PlainReadWriteRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

} // namespace bench_stc_edit
