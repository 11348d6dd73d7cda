// PCA + FastICA of the cortex-based ICA tool on 50 000 voxels x 200 volumes,
// 20 components (symmetric, tanh), beside scikit-learn's FastICA on the same
// data with the same whitening dimension, algorithm and contrast function
// (its fit alone is timed, inside the python process).

#include "statistics/ica/FastIca.h"

#include "bench/BenchFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_fastica {

namespace {

// Times independent component analysis on one synthetic data set, once with the gy library and
// once with scikit-learn. The data are sparse sources mixed by a random matrix, with an offset and
// noise added, built on first use and shared by both benchmarks. The library takes the matrix
// directly, while the Python script reads it from a temporary file and times its own fit. Both
// report their iteration count, since the time depends on how soon each converges.
constexpr int kBenchIcaVoxels = 50000;
constexpr int kBenchIcaVolumes = 200;
constexpr int kBenchIcaComponents = 20;

const Eigen::MatrixXd& BenchIcaData()
{
    static const Eigen::MatrixXd data = [] {
        std::mt19937_64 rng(42);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::uniform_real_distribution<double> uni(0.0, 1.0);
        Eigen::MatrixXd s(kBenchIcaComponents, kBenchIcaVoxels);
        // About 5 % of the samples are spikes of -4 or 4, the rest weak noise. ICA needs such
        // non-Gaussian sources to tell them apart.
        for (Eigen::Index i = 0; i < s.size(); ++i)
            s.data()[i] = uni(rng) < 0.05 ? (uni(rng) < 0.5 ? -4.0 : 4.0) : 0.1 * normal(rng);
        Eigen::MatrixXd a(kBenchIcaVolumes, kBenchIcaComponents);
        for (Eigen::Index i = 0; i < a.size(); ++i)
            a.data()[i] = normal(rng);
        // The product is volumes x voxels; transposed, each voxel is a row, the samples x features
        // layout that scikit-learn expects.
        Eigen::MatrixXd x = (a * s).transpose();
        // The offset of 1000 dwarfs the signal, so the result depends on centring. The noise gives
        // the data variance beyond the 20 mixed sources.
        for (Eigen::Index i = 0; i < x.size(); ++i)
            x.data()[i] += 1000.0 + 0.5 * normal(rng);
        return x;
    }();
    return data;
}

void BM_OwnFastIcaSymmetricTanh(benchmark::State& state)
{
    const Eigen::MatrixXd& x = BenchIcaData();
    gy::FastIcaOptions o;
    // Eigenvalues 1 to 20 give as many whitened dimensions as components, as n_components does in
    // the script.
    o.firstEigenvalue = 1;
    o.lastEigenvalue = kBenchIcaComponents;
    o.components = kBenchIcaComponents;
    o.approach = gy::FastIcaApproach::Symmetric;
    // Tolerance and iteration limit repeat the script's tol and max_iter; change them in both
    // places.
    o.epsilon = 1e-4;
    o.maxIterations = 200;
    int iterations = 0;
    for (auto _ : state) {
        gy::FastIcaResult r;
        std::string message;
        if (!gy::RunFastIca(x, o, r, message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        iterations = r.iterations;
        benchmark::DoNotOptimize(r.sources.data());
    }
    state.counters["ica_iterations"] = iterations;
}
BENCHMARK(BM_OwnFastIcaSymmetricTanh)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// logcosh is the contrast whose derivative is tanh, and the fixed random_state makes the start
// repeatable.
const char* const kBenchSklearnIca = R"(
import sys, time, numpy as np
from sklearn.decomposition import FastICA
x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(int(sys.argv[2]), int(sys.argv[3]))
ica = FastICA(n_components=int(sys.argv[4]), algorithm='parallel', fun='logcosh', whiten='unit-variance',
              whiten_solver='eigh', tol=1e-4, max_iter=200, random_state=0)
t0 = time.perf_counter()
ica.fit(x)
print(time.perf_counter() - t0, ica.n_iter_)
)";

void BM_ScikitLearnFastIcaSymmetricTanh(benchmark::State& state)
{
    const Eigen::MatrixXd& x = BenchIcaData();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("bench_fastica_" + std::to_string(::getpid()) + ".f64");
    {
        // Eigen stores columns first by default, but NumPy's reshape fills rows first. Without
        // this copy the script would read scrambled data. The block frees its 80 MB before Python
        // runs.
        const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rows = x;
        // The temporary stream closes at the end of the statement, so the file is complete by
        // then.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size() * sizeof(double)));
    }
    const std::string path = file.string(), n = std::to_string(kBenchIcaVoxels),
                      t = std::to_string(kBenchIcaVolumes), k = std::to_string(kBenchIcaComponents);
    double iterations = 0;
    for (auto _ : state) {
        double seconds = 0.0;
        if (!gybench::PythonNumbers(kBenchSklearnIca, {path, n, t, k}, seconds, iterations)) {
            state.SkipWithError("python3 with scikit-learn not available");
            break;
        }
        // Manual time leaves the interpreter's start, the imports and the file reading out of the
        // result.
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(file);
    state.counters["ica_iterations"] = iterations;
}
BENCHMARK(BM_ScikitLearnFastIcaSymmetricTanh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

} // namespace bench_fastica
