// Writing and reading a .glm of a 64 x 64 x 64 VTC fit with 10 predictors
// (23 maps, 24 MB), beside a plain write() and read() of the same bytes. The
// counters give MB/s; the goal is at least 0.8 of the plain figures.
#include "BenchFiles.h"
#include "statistics/glm/GlmFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bench_glm_files {

namespace {

// Builds the description of the fit in memory, with no fitting: the labels, design and inverse are
// filler, since the benchmarks need only their sizes. The map values are not here but in the stack
// of GlmBenchData.
gy::GlmFileContent BenchGlmContent()
{
    gy::GlmFileContent c;
    c.version = 2;
    c.kind = gy::GlmKindVTC;
    c.resolution = 3;
    // Each axis runs from 0 to 192 in steps of 3, which gives 192 / 3 = 64 voxels.
    c.dims = {0, 192, 0, 192, 0, 192};
    gy::GlmState& g = c.glm;
    const int n = 10, T = 300;
    g.predictors = n;
    g.studies = 1;
    g.timePoints = T;
    // With one study, this list has a single entry, equal to the total timePoints.
    g.studyTimePoints = {static_cast<std::uint32_t>(T)};
    g.studyFiles = {"/data/subject1/run1.vtc"};
    g.studyDesignFiles = {"Interactive"};
    for (int i = 0; i < n; ++i) {
        g.predictorLabels.push_back("Predictor: " + std::to_string(i + 1));
        g.predictorNames.push_back("condition " + std::to_string(i + 1));
        g.predictorRed.push_back(255);
        g.predictorGreen.push_back(0);
        g.predictorBlue.push_back(0);
    }
    // One value per time point and predictor, 300 x 10 = 3000; the inverse below is square, 10 x
    // 10 = 100.
    g.design.assign(static_cast<std::size_t>(T) * n, 0.5f);
    g.inverse.assign(static_cast<std::size_t>(n) * n, 0.25f);
    // Taken from the content itself, so it has to follow the resolution and dims set above.
    g.voxels = c.Voxels();
    return c;
}

// Member order matters: path and plain are built from folder, so folder must be declared before
// them. It is also destroyed after them.
struct GlmBenchData {
    gybench::BenchFolder folder{"gy-bench-glm"};
    gy::GlmFileContent content = BenchGlmContent();
    std::vector<float> stack;
    std::string path = (folder.Path() / "fit.glm").string();
    std::string plain = (folder.Path() / "plain.bin").string();
    std::size_t bytes = 0;
    GlmBenchData()
    {
        // 23 maps x 262,144 voxels x 4 bytes is 24,117,248 bytes of floats.
        stack.resize(content.MapCount() * content.Voxels());
        // The values repeat every 1000 entries, from 0 to 9.99; entry 1234, for example, gets
        // 2.34.
        for (std::size_t i = 0; i < stack.size(); ++i)
            stack[i] = static_cast<float>(i % 1000) * 0.01f;
        std::string message;
        gy::WriteGlmFile(path, content, stack.data(), message);
        // Read back from the disk, so the rates count the header as well as the maps.
        bytes = static_cast<std::size_t>(std::filesystem::file_size(path));
    }
};

GlmBenchData& BenchGlm()
{
    // Built on the first call and then shared. The constructor has already written the .glm, so
    // the read benchmarks also work when run alone through a filter.
    static GlmBenchData data;
    return data;
}

void SetGlmRate(benchmark::State& state, std::size_t bytes)
{
    // Decimal megabytes over all iterations, which kIsRate divides by the elapsed time: 10 passes
    // of 24.1 MB in 0.5 s show as about 482 MB/s.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_GlmFileWrite(benchmark::State& state)
{
    GlmBenchData& d = BenchGlm();
    std::string message;
    for (auto _ : state)
        benchmark::DoNotOptimize(gy::WriteGlmFile(d.path, d.content, d.stack.data(), message));
    SetGlmRate(state, d.bytes);
}

void BM_PlainWriteSameBytes(benchmark::State& state)
{
    GlmBenchData& d = BenchGlm();
    std::string header;
    std::string message;
    // Formatted once outside the loop, so the plain figure holds only file calls.
    gy::FormatGlmFileHeader(d.content, header, message);
    for (auto _ : state) {
        const int fd = ::open(d.plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, header.data(), header.size()));
        benchmark::DoNotOptimize(::write(fd, d.stack.data(), d.stack.size() * sizeof(float)));
        ::close(fd);
    }
    SetGlmRate(state, d.bytes);
}

void BM_GlmFileRead(benchmark::State& state)
{
    GlmBenchData& d = BenchGlm();
    gy::GlmFileTarget target;
    target.isVMR = true;
    std::string message;
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts empty and pays for its own allocation
        // and release.
        gy::GlmFileContent c;
        gy::GlmStackBuffer stack;
        benchmark::DoNotOptimize(gy::ReadGlmFile(d.path, target, c, stack, message));
        benchmark::DoNotOptimize(stack.get());
    }
    SetGlmRate(state, d.bytes);
}

void BM_PlainReadSameBytes(benchmark::State& state)
{
    GlmBenchData& d = BenchGlm();
    for (auto _ : state) {
        // A fresh buffer each time, as the reader allocates its stack.
        std::unique_ptr<char, void (*)(void*)> buffer(static_cast<char*>(std::malloc(d.bytes)), std::free);
        // Reads the .glm itself, not plain.bin, so it doesn't depend on the plain write benchmark
        // having run.
        benchmark::DoNotOptimize(gybench::PlainRead(d.path, buffer.get(), d.bytes));
    }
    SetGlmRate(state, d.bytes);
}

}  // namespace

// Wall time is used because waiting on file calls would not show up in CPU time.
BENCHMARK(BM_GlmFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlmFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bench_glm_files
