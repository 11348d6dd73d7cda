// Hot paths of the geometric and selection routines beside their std:: and
// Eigen equivalents, so the ratios can be read from one run:
//   - moving points through a C3dMatrix (reslicing, alignment) vs Eigen;
//   - the k-th value (median) of 2 million 16-bit values vs std::nth_element;
//   - sorting floats vs std::sort.
#include "math/3dMatrix.h"
#include "math/Sort.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace bench_math_geometry {

namespace {

// Times three kinds of work, moving points through a matrix, picking the k-th value and sorting
// floats, each next to a library counterpart. The input builders use fixed seeds, so both halves
// of a pair work on identical numbers. The matrix pair only reads its input and can loop over it
// as it stands. The selection and sorting pairs work in place, so they refill a work buffer from
// the kept input before each iteration, with the timer paused around the copy.
constexpr int kPoints = 1 << 16;
constexpr int kSelectValues = 2000000;

std::vector<C3dVector> RandomPoints()
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-128.0f, 128.0f);
    std::vector<C3dVector> points(kPoints);
    for (auto& p : points)
        p = C3dVector(u(rng), u(rng), u(rng));
    return points;
}

// Both matrix benchmarks take their transform from here, so a change to these steps changes both
// rows alike and keeps the pair comparable.
C3dMatrix SampleTransform()
{
    C3dMatrix m;
    m.Translate(128, 128, 128);
    m.Rotate(12.5f, -7.0f, 30.0f);
    m.Scale(1.1f, 0.9f, 1.0f);
    m.Translate(-128, -128, -128);
    return m;
}

void BM_C3dMatrixTransform(benchmark::State& state)
{
    const std::vector<C3dVector> points = RandomPoints();
    const C3dMatrix m = SampleTransform();
    std::vector<C3dPoint> out(points.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < points.size(); ++i)
            out[i] = m.Transform(points[i]);
        // Handing out the pointer and then clobbering memory makes the compiler treat the stored
        // points as read; without the two it could drop the loop whose results nobody uses.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_C3dMatrixTransform);

void BM_EigenAffine3fTransform(benchmark::State& state)
{
    const std::vector<C3dVector> points = RandomPoints();
    const C3dMatrix m = SampleTransform();
    Eigen::Matrix4f e;
    // Copied element by element because m.m is read row by row while Matrix4f stores by column:
    // e(1, 2) comes from m.m[6]. A plain memory copy would transpose the matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m.m[4 * r + c];
    const Eigen::Affine3f affine(e);
    std::vector<Eigen::Vector3f> in(points.size()), out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        in[i] = Eigen::Vector3f(points[i].x, points[i].y, points[i].z);
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = affine * in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_EigenAffine3fTransform);

const std::vector<std::uint16_t>& SelectInput()
{
    // Built once, on the first call, and shared by both selection benchmarks, which therefore copy
    // it and never reorder it.
    static const std::vector<std::uint16_t> values = [] {
        std::mt19937 rng(2);
        // Intensities of an anatomical volume: mostly low, a bright tail.
        std::gamma_distribution<double> g(2.0, 300.0);
        std::vector<std::uint16_t> v(kSelectValues);
        // The distribution has mean 2 * 300 = 600 but no upper bound, so values are capped at
        // 65535 before the cast; a larger double would not fit 16 bits and its conversion would be
        // undefined.
        for (auto& x : v)
            x = static_cast<std::uint16_t>(std::min(65535.0, g(rng)));
        return v;
    }();
    return values;
}

void BM_SelectKthMedian2M(benchmark::State& state)
{
    const std::vector<std::uint16_t>& input = SelectInput();
    std::vector<std::uint16_t> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), work.begin());
        state.ResumeTiming();
        const int n = static_cast<int>(work.size());
        // The view numbers the buffer from 1 to n, and the rank counts from 1 too: for 2000000
        // values this asks for the 1000000th smallest.
        benchmark::DoNotOptimize(SelectKth(n / 2, n, UShortVector(work.data(), 1, n)));
    }
    state.SetItemsProcessed(state.iterations() * kSelectValues);
}
BENCHMARK(BM_SelectKthMedian2M)->Unit(benchmark::kMillisecond);

void BM_StdNthElementMedian2M(benchmark::State& state)
{
    const std::vector<std::uint16_t>& input = SelectInput();
    std::vector<std::uint16_t> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), work.begin());
        state.ResumeTiming();
        // Counted from zero, the 1000000th smallest of 2000000 values sits at index 999999, hence
        // the minus one.
        const std::size_t k = work.size() / 2 - 1; // the same element as SelectKth(n / 2)
        std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(k), work.end());
        benchmark::DoNotOptimize(work[k]);
    }
    state.SetItemsProcessed(state.iterations() * kSelectValues);
}
BENCHMARK(BM_StdNthElementMedian2M)->Unit(benchmark::kMillisecond);

std::vector<float> SortInput(int n)
{
    std::mt19937 rng(3);
    std::normal_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = u(rng);
    return v;
}

void BM_SortFloats(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> input = SortInput(n);
    std::vector<float> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        // Without this refill std::sort would get already sorted data from the second iteration
        // on. The sizes match, so the assignment reuses the buffer.
        work = input;
        state.ResumeTiming();
        SortFloats(n, FloatVector(work.data(), 1, n));
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortFloats)->Arg(1000)->Arg(100000);

void BM_StdSortFloats(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> input = SortInput(n);
    std::vector<float> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdSortFloats)->Arg(1000)->Arg(100000);

} // namespace

} // namespace bench_math_geometry
