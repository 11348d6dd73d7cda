// The single-study GLM over the courses of a 64 x 64 x 64 x 300 VTC held in
// memory with 10 predictors (9 boxcars and the constant): the fit into the
// map stack, then a t map of predictor 1 and an F map of predictors 1-3, on
// all cores, as voxels/s; and the AR(1) refit of one voxel (prewhitened
// design, slot inverse, corrected residuals) over 2000 voxels.
// bench/glm_reference.py runs these benchmarks beside numpy and statsmodels on
// the same data in one run and prints the rates side by side.
//
// The data: voxel v, volume t: 1000 + Mix32(v x 300 + t) mod 200, plus 50 on
// predictor 1's "on" volumes for voxels with v mod 7 = 0. Predictor k
// (0-based, k < 9) is 1 where ((t + 7k) / 15) mod 2 = 1.

#include "BenchNoise.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmFit.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/SerialCorrelation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace bench_glm {

namespace {

constexpr int kGlmVoxels = 64 * 64 * 64;
constexpr int kGlmVolumes = 300;
constexpr int kGlmBoxcars = 9;
constexpr int kGlmAr1Voxels = 2000;

float GlmBenchPredictor(int k, int t) { return ((t + 7 * k) / 15) % 2 == 1 ? 1.0f : 0.0f; }

const std::vector<std::uint16_t>& GlmBenchCourses()
{
    static const std::vector<std::uint16_t> courses = [] {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(kGlmVoxels) * kGlmVolumes);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const int voxel = static_cast<int>(i / kGlmVolumes), t = static_cast<int>(i % kGlmVolumes);
            const int response = voxel % 7 == 0 && GlmBenchPredictor(0, t) > 0.0f ? 50 : 0;
            v[i] = static_cast<std::uint16_t>(1000 + gybench::Mix32(static_cast<std::uint32_t>(i)) % 200 + response);
        }
        return v;
    }();
    return courses;
}

gy::GlmDesignMatrix GlmBenchDesign()
{
    gy::GlmDesignState d;
    d.designPredictors = kGlmBoxcars;
    d.designTimePoints = kGlmVolumes;
    for (int k = 0; k < kGlmBoxcars; ++k)
        for (int t = 0; t < kGlmVolumes; ++t)
            d.designValues.push_back(GlmBenchPredictor(k, t));
    return gy::BuildSingleStudyDesign(d);
}

void BM_GlmFitTAndFMaps(benchmark::State& state)
{
    const std::vector<std::uint16_t>& courses = GlmBenchCourses();
    const gy::GlmDesignMatrix x = GlmBenchDesign();
    std::vector<float> stack(static_cast<std::size_t>(2 * x.cols + 3) * kGlmVoxels);
    for (auto _ : state) {
        const gy::GlmFitModel model = gy::MakeGlmFitModel(x);
        gy::FitGlmCourses(model, courses.data(), kGlmVoxels, kGlmVolumes, 0.0f, nullptr,
                          gy::GlmStackOutput{stack.data(), kGlmVoxels}, 0);
        gy::GlmState glm;
        gy::StoreSingleStudyGlm(glm, x, model, {}, kGlmVoxels);
        glm.overlay.positiveBetas = glm.overlay.negativeBetas = false;
        gy::ClearContrasts(glm.contrasts);
        gy::AddContrast(glm.contrasts, x.cols, x.cols - 1);
        gy::SetContrastValue(glm.contrasts, 0, 0, 1);
        gy::GlmMapResult t, f;
        std::string message;
        gy::ComputeGlmMapValues(glm, stack.data(), t, message);
        gy::SetContrastValue(glm.contrasts, 0, 1, 1);
        gy::SetContrastValue(glm.contrasts, 0, 2, 1);
        glm.overlay.contrastAsLinearFunction = false;
        gy::ComputeGlmMapValues(glm, stack.data(), f, message);
        benchmark::DoNotOptimize(t.values.data());
        benchmark::DoNotOptimize(f.values.data());
    }
    state.counters["voxels/s"] = benchmark::Counter(static_cast<double>(kGlmVoxels) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_GlmAr1Refit(benchmark::State& state)
{
    const std::vector<std::uint16_t>& courses = GlmBenchCourses();
    const gy::GlmDesignMatrix x = GlmBenchDesign();
    const gy::GlmFitModel model = gy::MakeGlmFitModel(x);
    gy::Ar1SlotTables tables;
    gy::ComputeAR1Inverses(model.X, gy::Ar1Request(), tables);
    const Eigen::MatrixXd hat = model.X * model.C * model.X.transpose();
    std::vector<Eigen::VectorXd> ys, yhats;
    for (int v = 0; v < kGlmAr1Voxels; ++v) {
        Eigen::VectorXd y(kGlmVolumes);
        for (int t = 0; t < kGlmVolumes; ++t)
            y[t] = courses[static_cast<std::size_t>(v) * kGlmVolumes + t];
        yhats.push_back(hat * y);
        ys.push_back(std::move(y));
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (int v = 0; v < kGlmAr1Voxels; ++v)
            sum += gy::RefitAR1(model.X, ys[static_cast<std::size_t>(v)], yhats[static_cast<std::size_t>(v)], tables).R;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["voxels/s"] = benchmark::Counter(
        static_cast<double>(kGlmAr1Voxels) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The fit of 8192 voxels' courses, two chunks of 4096 as the document reads a
// VTC from its file, from 4096 to 16,384 time points: the time per time point
// stays the same across 8192 (where a block's 512 courses of doubles pass the
// allocator's 32 MiB mapping threshold).
constexpr int kGlmAcrossTVoxels = 8192;
constexpr int kGlmAcrossTMax = 16384;
constexpr std::size_t kGlmAcrossTChunk = 4096;

void BM_GlmFitAcrossT(benchmark::State& state)
{
    const int T = static_cast<int>(state.range(0));
    static const std::vector<std::uint16_t> courses = [] {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(kGlmAcrossTVoxels) * kGlmAcrossTMax);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint16_t>(1000 + gybench::Mix32(static_cast<std::uint32_t>(i)) % 200);
        return v;
    }();
    gy::GlmDesignState d;
    d.designPredictors = kGlmBoxcars;
    d.designTimePoints = T;
    for (int k = 0; k < kGlmBoxcars; ++k)
        for (int t = 0; t < T; ++t)
            d.designValues.push_back(GlmBenchPredictor(k, t));
    const gy::GlmDesignMatrix x = gy::BuildSingleStudyDesign(d);
    const gy::GlmFitModel model = gy::MakeGlmFitModel(x);
    std::vector<float> stack(static_cast<std::size_t>(2 * x.cols + 3) * kGlmAcrossTVoxels);
    const gy::GlmStackOutput out{stack.data(), kGlmAcrossTVoxels};
    for (auto _ : state) {
        gy::GlmScratchPool scratch;
        int fitted = 0;
        for (std::size_t first = 0; first < kGlmAcrossTVoxels; first += kGlmAcrossTChunk)
            fitted += gy::FitGlmCourses(model, courses.data() + first * kGlmAcrossTMax, kGlmAcrossTChunk, kGlmAcrossTMax,
                                        0.0f, nullptr, out, first, &scratch);
        benchmark::DoNotOptimize(fitted);
    }
    state.counters["ns/value"] =
        benchmark::Counter(static_cast<double>(kGlmAcrossTVoxels) * T * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_GlmFitTAndFMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlmAr1Refit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlmFitAcrossT)->Arg(4096)->Arg(8180)->Arg(8200)->Arg(12288)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bench_glm
