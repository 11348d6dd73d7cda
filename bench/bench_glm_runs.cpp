// The single-study GLM of a functional project read from its slice files, at
// run lengths from 64 to 16,384 volumes: powers of two and their neighbours
// (T - 8 and T + 8), and 12,288. The project has 2 slices of 64 x 64 pixels
// (8192 courses) and a design of 9 boxcars and the constant; each fit reads
// the slice files (from the page cache), turns the slice images into courses,
// fits them and makes the default t map. The counter gives ns per value
// (voxels x volumes); the goal is the same time per value at every run
// length: no length more than 1.3 times slower per value than its neighbours.
// bench/glm_runs_reference.py runs the sweep and prints the ratios beside
// numpy reading and fitting the same files.
//
// The data: slice s (from 0), pixel p, volume t: 1000 + Mix32(((s x 4096 + p)
// x 16411 + t)) mod 200. Predictor k (0-based, k < 9) is 1 where
// ((t + 7k) / 15) mod 2 = 1.

#include "BenchFiles.h"
#include "BenchNoise.h"
#include "document/GyroluxDoc.h"
#include "statistics/glm/GlmDocument.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench_glm_runs {

namespace {

constexpr int kRunSlices = 2;
constexpr int kRunRows = 64;
constexpr int kRunColumns = 64;
constexpr int kRunBoxcars = 9;

// The slice files of a run of T volumes in a folder of their own.
bool WriteRun(const std::string& folder, int T)
{
    const std::size_t pixels = static_cast<std::size_t>(kRunRows) * kRunColumns;
    std::vector<std::uint16_t> values(pixels * static_cast<std::size_t>(T));
    std::vector<const std::uint16_t*> images;
    for (int s = 0; s < kRunSlices; ++s) {
        images.clear();
        for (int t = 0; t < T; ++t) {
            std::uint16_t* image = values.data() + static_cast<std::size_t>(t) * pixels;
            for (std::size_t p = 0; p < pixels; ++p) {
                const std::uint32_t i = static_cast<std::uint32_t>((s * pixels + p) * 16411u + static_cast<std::size_t>(t));
                image[p] = static_cast<std::uint16_t>(1000 + gybench::Mix32(i) % 200);
            }
            images.push_back(image);
        }
        if (WriteSTCFile(STCSliceFileName(folder, "run", s + 1), kRunRows, kRunColumns, static_cast<std::size_t>(T),
                         images.data()) != STCError::None)
            return false;
    }
    return true;
}

void BM_SliceGlmAcrossRunLengths(benchmark::State& state)
{
    const int T = static_cast<int>(state.range(0));
    const gybench::BenchFolder folder("gy-bench-glm-runs");
    if (!WriteRun(folder.Folder(), T)) {
        state.SkipWithError("the slice files were not written");
        return;
    }
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    doc.m_bFMRLoaded = 1;
    doc.m_strProjectFolder = folder.Folder();
    doc.m_strFMRPath = folder.Folder() + "run.fmr";
    doc.m_strPrefix = "run";
    doc.m_nSlices = kRunSlices;
    doc.m_nDimY = kRunRows;
    doc.m_nDimX = kRunColumns;
    doc.m_nVolumes = T;
    gy::GlmDesignState& d = doc.m_GLMDesign;
    d.designPredictors = kRunBoxcars;
    d.designTimePoints = T;
    for (int k = 0; k < kRunBoxcars; ++k) {
        for (int t = 0; t < T; ++t)
            d.designValues.push_back(((t + 7 * k) / 15) % 2 == 1 ? 1.0f : 0.0f);
        d.designNames.push_back("B" + std::to_string(k + 1));
    }
    const gy::GlmDesignState design = d;
    for (auto _ : state) {
        // Every fit reads both slices afresh (the last one read is slice 2).
        doc.m_GLMDesign = design;
        if (!gy::ComputeSingleStudyGLM(doc)) {
            state.SkipWithError("the GLM failed");
            break;
        }
    }
    state.counters["ns/value"] =
        benchmark::Counter(static_cast<double>(kRunSlices * kRunRows * kRunColumns) * T *
                               static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RunLengths(benchmark::internal::Benchmark* b)
{
    for (int T = 64; T <= 16384; T *= 2) {
        b->Arg(T - 8)->Arg(T)->Arg(T + 8);
        if (T == 8192)
            b->Arg(12280)->Arg(12288)->Arg(12296);
    }
}

}  // namespace

BENCHMARK(BM_SliceGlmAcrossRunLengths)->Apply(RunLengths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_glm_runs
