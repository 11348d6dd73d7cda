// Fourier transforms and the least-squares fit beside reference libraries:
// the real 1D transform (256 to 4096 points) and the real 3D transform (64^3)
// beside FFTW (and limited to each instruction set the processor has), and
// the SVD fit of 1000 time points by 10 predictors beside Eigen's
// least-squares solvers. Run them and compare the times of the
// rows with the same argument.

// Eigen's decompositions trip GCC 12's maybe-uninitialized analysis.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "math/FFT.h"
#include "math/LeastSquares.h"
#include "math/NumericArrays.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#if GY_HAVE_FFTW
#include <fftw3.h>
#endif

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace bench_math_transforms {

namespace {

// Times in-place real Fourier transforms in one and three dimensions and a linear fit by singular
// value decomposition, with FFTW (when GY_HAVE_FFTW is set) and Eigen working on the same numbers.
// Fixed seeds tie the pairs together: seed 1 for the 1D transforms, seed 2 for the 3D ones, and
// one design builder for all the fits. The instruction set rows wrap the ordinary transform
// benchmarks, setting a limit before the run and putting the former one back afterwards.
std::vector<float> RandomValues(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// One forward real transform per iteration (the input is copied in first,
// since the transform works in place).
void BM_RealFFT(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> input = RandomValues(static_cast<std::size_t>(n), 1);
    std::vector<float> data(static_cast<std::size_t>(n));
    for (auto _ : state) {
        // This copy is inside the timed region, so the row includes its cost; the FFTW row has no
        // such copy.
        std::copy(input.begin(), input.end(), data.begin());
        RealFFT(FloatVector(data.data(), 1, n), n, 1);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealFFT)->RangeMultiplier(2)->Range(256, 4096);

// Declared ahead because the wrapper below names it as a template argument before its definition.
void BM_RealFFT3D(benchmark::State& state);

// The same transforms limited to one instruction set each (second argument:
// 0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512), those the processor has.
template <void (*Transform)(benchmark::State&)>
void BM_OnFFTPath(benchmark::State& state)
{
    const auto path = static_cast<FFTPath>(state.range(1));
    // Checked before the limit is touched, so a skipped row leaves nothing to restore.
    if (!FFTPathSupported(path)) {
        state.SkipWithError("the processor lacks the instruction set");
        return;
    }
    // The limit outlives this call, so the former value is kept and set again after the run;
    // otherwise later benchmarks in the same process would run under this row's limit. A transform
    // that skips itself still returns here normally.
    const FFTPath previous = LimitFFTPath(path);
    Transform(state);
    LimitFFTPath(previous);
}
void BM_RealFFTPath(benchmark::State& state) { BM_OnFFTPath<BM_RealFFT>(state); }
void BM_RealFFT3DPath(benchmark::State& state) { BM_OnFFTPath<BM_RealFFT3D>(state); }
BENCHMARK(BM_RealFFTPath)->ArgsProduct({{256, 1024, 4096}, {0, 1, 2, 3}});
BENCHMARK(BM_RealFFT3DPath)->ArgsProduct({{64}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

void BM_RealFFT3D(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> input = RandomValues(static_cast<std::size_t>(n) * n * n, 2);
    FloatTensor3 data = AllocTensor3(1, n, 1, n, 1, n);
    // The spectrum of n^3 real values has n * n * (n/2 + 1) complex terms, more than the data
    // array can hold. For n = 64 that is 270336 floats against 262144, and the 8192 left over are
    // exactly these 64 x 128.
    FloatMatrix speq = AllocMatrix(1, n, 1, 2 * n);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), data.Data());
        // Leaves the loop rather than the function, so that the arrays below are still freed.
        if (!RealFFT3D(data, speq, n, n, n, 1)) {
            state.SkipWithError("RealFFT3D refused the extents");
            break;
        }
        benchmark::DoNotOptimize(data.Data());
        benchmark::ClobberMemory();
    }
    FreeMatrix(speq, 1, n, 1, 2 * n);
    FreeTensor3(data, 1, n, 1, n, 1);
}
BENCHMARK(BM_RealFFT3D)->Arg(64)->Unit(benchmark::kMillisecond);

#if GY_HAVE_FFTW
// FFTW's single-precision real-to-complex transforms, planned with FFTW_MEASURE,
// out of place (no copy needed).
void BM_FFTW_RealFFT(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    // The spectrum of real input is symmetric, so FFTW writes only n/2 + 1 complex values, 129 for
    // n = 256.
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    const std::vector<float> input = RandomValues(static_cast<std::size_t>(n), 1);
    // Filled only after planning, because FFTW_MEASURE runs trial transforms that overwrite both
    // arrays. The out-of-place real-to-complex transform then leaves its input intact, so one fill
    // serves every iteration.
    std::copy(input.begin(), input.end(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(BM_FFTW_RealFFT)->RangeMultiplier(2)->Range(256, 4096);

void BM_FFTW_RealFFT3D(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::size_t total = static_cast<std::size_t>(n) * n * n;
    float* in = fftwf_alloc_real(total);
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n) * n * (n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_3d(n, n, n, in, out, FFTW_MEASURE);
    const std::vector<float> input = RandomValues(total, 2);
    std::copy(input.begin(), input.end(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(BM_FFTW_RealFFT3D)->Arg(64)->Unit(benchmark::kMillisecond);
#endif

// A design of ndata time points by ma predictors (constant, drifts, sines).
struct Design {
    int ndata, ma;
    // These vectors count from zero while the table counts from one: y[i - 1] belongs to row i.
    std::vector<float> x, y, sig;
    FloatMatrix table;

    Design(int rows, int cols) : ndata(rows), ma(cols), table(AllocMatrix(1, rows, 1, cols))
    {
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        for (int i = 1; i <= ndata; ++i) {
            float yi = noise(rng);
            for (int j = 1; j <= ma; ++j) {
                table[i][j] = j == 1 ? 1.0f : std::sin(0.01f * static_cast<float>(j * i)) + 0.1f * noise(rng);
                // Predictor j enters with weight j on top of unit noise, so a sound fit returns
                // coefficients near 1, 2, ... ma.
                yi += static_cast<float>(j) * table[i][j];
            }
            x.push_back(static_cast<float>(i));
            y.push_back(yi);
            // Equal errors of one leave the fit unweighted, which matches the plain least squares
            // the Eigen solvers compute.
            sig.push_back(1.0f);
        }
    }
    ~Design() { FreeMatrix(table, 1, ndata, 1, ma); }
};

void BM_SvdFit(benchmark::State& state)
{
    Design d(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The call to SvdFit has no argument for the table, so the design is handed over through this
    // global, which must be set before the loop.
    g_pBasisTable = d.table;
    FloatMatrix u = AllocMatrix(1, d.ndata, 1, d.ma), v = AllocMatrix(1, d.ma, 1, d.ma);
    FloatVector a = AllocVector(1, d.ma), w = AllocVector(1, d.ma);
    float chisq = 0.0f;
    for (auto _ : state) {
        if (!SvdFit(FloatVector(d.x.data(), 1, d.ndata), FloatVector(d.y.data(), 1, d.ndata),
                    FloatVector(d.sig.data(), 1, d.ndata), d.ndata, a, d.ma, u, v, w, &chisq, GetBasisRow)) {
            state.SkipWithError("the decomposition did not converge");
            break;
        }
        benchmark::DoNotOptimize(a.Data());
    }
    FreeVector(w, 1);
    FreeVector(a, 1);
    FreeMatrix(v, 1, d.ma, 1, d.ma);
    FreeMatrix(u, 1, d.ndata, 1, d.ma);
    // Reset before d goes out of scope, since its destructor frees the table the global refers to.
    g_pBasisTable = FloatMatrix();
}
BENCHMARK(BM_SvdFit)->Args({1000, 10})->Unit(benchmark::kMicrosecond);

template <class Solve>
void EigenFit(benchmark::State& state, Solve solve)
{
    Design d(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Eigen::MatrixXf A(d.ndata, d.ma);
    Eigen::VectorXf b(d.ndata);
    for (int i = 0; i < d.ndata; ++i) {
        // Shifts from the table's one-based indices to Eigen's zero-based ones: A(0, 0) is
        // table[1][1].
        for (int j = 0; j < d.ma; ++j) A(i, j) = d.table[i + 1][j + 1];
        b(i) = d.y[static_cast<std::size_t>(i)];
    }
    for (auto _ : state) {
        // The solver gets A and b unfactored, so each iteration pays for the decomposition as well
        // as the solve.
        Eigen::VectorXf coefficients = solve(A, b);
        benchmark::DoNotOptimize(coefficients.data());
    }
}

void BM_EigenBDCSVD(benchmark::State& state)
{
    // The stated return type matters: solve() yields a lazy expression that refers to the
    // temporary decomposition, and it has to be evaluated into a vector before that temporary is
    // gone.
    EigenFit(state, [](const Eigen::MatrixXf& A, const Eigen::VectorXf& b) -> Eigen::VectorXf {
        // The thin factors keep U at 1000 x 10 instead of 1000 x 1000, which is enough for least
        // squares.
        return A.bdcSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    });
}
BENCHMARK(BM_EigenBDCSVD)->Args({1000, 10})->Unit(benchmark::kMicrosecond);

void BM_EigenJacobiSVD(benchmark::State& state)
{
    EigenFit(state, [](const Eigen::MatrixXf& A, const Eigen::VectorXf& b) -> Eigen::VectorXf {
        return A.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    });
}
BENCHMARK(BM_EigenJacobiSVD)->Args({1000, 10})->Unit(benchmark::kMicrosecond);

void BM_EigenColPivQR(benchmark::State& state)
{
    EigenFit(state, [](const Eigen::MatrixXf& A, const Eigen::VectorXf& b) -> Eigen::VectorXf {
        return A.colPivHouseholderQr().solve(b);
    });
}
BENCHMARK(BM_EigenColPivQR)->Args({1000, 10})->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace bench_math_transforms
