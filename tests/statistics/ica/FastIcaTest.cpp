/*
 * Tests the FastICA routine on mixtures whose sources and time courses are known beforehand.
 * MakeIcaMixture builds the data from a fixed seed, RunFastIca separates them, and IcaBestMatches
 * compares the result with the truth by absolute correlation, because components come back in no
 * set order or sign. Further tests check which options and data are refused, and that scikit-learn
 * finds the same components when it is installed. Both comparisons run for every pairing of the
 * two approaches with the three nonlinearities.
 */
#include "statistics/ica/FastIca.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Four sparse spatial sources (activated and deactivated voxels on a weak
// noise floor) mixed by four known time courses, plus Gaussian noise: N x T data.
struct IcaMixture {
    Eigen::MatrixXd sources;  // 4 x N
    Eigen::MatrixXd courses;  // T x 4
    Eigen::MatrixXd data;     // N x T
};

// The same arguments give the same data, as all draws come from one generator. Adding or
// reordering draws changes everything drawn after them, and with it the numbers the tolerances
// below were met with.
IcaMixture MakeIcaMixture(int n = 4000, int t = 60, std::uint64_t seed = 7)
{
    IcaMixture m;
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    m.sources = Eigen::MatrixXd::Zero(4, n);
    // About 5 % of the voxels, 200 of 4000, get a value of 3 to 5 with a random sign; the rest get
    // noise of standard deviation 0.1. Such heavy tails make the sources clearly non-Gaussian,
    // which ICA needs to tell them apart.
    for (int s = 0; s < 4; ++s)
        for (int v = 0; v < n; ++v)
            m.sources(s, v) = uni(rng) < 0.05 ? (uni(rng) < 0.5 ? -1.0 : 1.0) * (3.0 + 2.0 * uni(rng)) : 0.1 * normal(rng);
    m.courses.resize(t, 4);
    // The integer division makes blocks of ten volumes: 0 to 9 give -1, 10 to 19 give 1. The drift
    // runs from -0.5 to just below 0.5.
    for (int i = 0; i < t; ++i) {
        m.courses(i, 0) = (i / 10) % 2 ? 1.0 : -1.0;           // block design
        m.courses(i, 1) = std::sin(2.0 * M_PI * i / 17.0);      // slow oscillation
        m.courses(i, 2) = static_cast<double>(i) / t - 0.5;     // drift
        m.courses(i, 3) = normal(rng);                          // random course
    }
    // T x 4 times 4 x N gives volumes by voxels; the transpose turns this into one row per voxel,
    // the layout RunFastIca is given.
    m.data = (m.courses * m.sources).transpose();
    // The baseline of 100 is far larger than the signal, so the separation only works if the mean
    // is removed first.
    for (int v = 0; v < n; ++v)
        for (int i = 0; i < t; ++i)
            m.data(v, i) += 100.0 + 0.05 * normal(rng);
    return m;
}

// Both vectors are centred, so offsets and scale do not matter. They must have the same length,
// and a constant one gives NaN.
double IcaAbsCorrelation(const Eigen::VectorXd& a, const Eigen::VectorXd& b)
{
    const Eigen::VectorXd ca = a.array() - a.mean();
    const Eigen::VectorXd cb = b.array() - b.mean();
    return std::abs(ca.dot(cb)) / (ca.norm() * cb.norm());
}

// For every row of want, the best |r| with any row of got.
std::vector<double> IcaBestMatches(const Eigen::MatrixXd& want, const Eigen::MatrixXd& got)
{
    // Each wanted row searches all rows of got on its own, so a row already matched can be chosen
    // again. A NaN leaves the best value as it was, and with no rows in got the result is 0.
    std::vector<double> best;
    for (Eigen::Index i = 0; i < want.rows(); ++i) {
        double b = 0.0;
        for (Eigen::Index j = 0; j < got.rows(); ++j)
            b = std::max(b, IcaAbsCorrelation(want.row(i).transpose(), got.row(j).transpose()));
        best.push_back(b);
    }
    return best;
}

using IcaCase = std::tuple<gy::FastIcaApproach, gy::FastIcaNonlinearity>;

// Holds no state; it only gives the tests below their pair of approach and nonlinearity.
class FastIcaRecovery : public ::testing::TestWithParam<IcaCase> {};

TEST_P(FastIcaRecovery, RecoversEverySourceAndTimeCourse)
{
    const IcaMixture m = MakeIcaMixture();
    gy::FastIcaOptions o;
    // Four sources span four dimensions, so eigenvalues 1 to 4 hold the signal and the remaining
    // 56 of the 60 dimensions are mostly noise.
    o.firstEigenvalue = 1;
    o.lastEigenvalue = 4;
    o.components = 4;
    o.approach = std::get<0>(GetParam());
    o.nonlinearity = std::get<1>(GetParam());
    o.epsilon = 1e-6;
    gy::FastIcaResult r;
    std::string msg;
    ASSERT_TRUE(gy::RunFastIca(m.data, o, r, msg)) << msg;
    EXPECT_TRUE(r.converged);
    ASSERT_EQ(r.sources.rows(), 4);
    ASSERT_EQ(r.mixing.rows(), 60);
    for (double c : IcaBestMatches(m.sources, r.sources))
        EXPECT_GT(c, 0.95);
    // The time courses are columns in both matrices, while the matching works on rows, hence the
    // transposes.
    for (double c : IcaBestMatches(m.courses.transpose(), r.mixing.transpose()))
        EXPECT_GT(c, 0.95);
    // Unit variance sources, and the back-projection reproduces the centred data.
    for (Eigen::Index c = 0; c < 4; ++c)
        EXPECT_NEAR((r.sources.row(c).array() - r.sources.row(c).mean()).square().mean(), 1.0, 1e-6);
    // r.mean has one value per volume, taken over the voxels, and is subtracted from every voxel's
    // row.
    Eigen::MatrixXd centred = m.data.rowwise() - r.mean.transpose();
    // The part that can not be reproduced is the noise in the dropped dimensions: 0.05 against a
    // signal of about 1.5 per value, so roughly 0.03, which leaves some room below the limit of
    // 0.05.
    const double rel = (r.mixing * r.sources - centred.transpose()).norm() / centred.norm();
    EXPECT_LT(rel, 0.05);
    // The same seed gives the same result.
    gy::FastIcaResult again;
    ASSERT_TRUE(gy::RunFastIca(m.data, o, again, msg));
    // Compared exactly, without a tolerance: a repeated run has to give the same bits.
    EXPECT_EQ(again.sources, r.sources);
}

INSTANTIATE_TEST_SUITE_P(AllModes, FastIcaRecovery,
                         ::testing::Combine(::testing::Values(gy::FastIcaApproach::Deflation,
                                                              gy::FastIcaApproach::Symmetric),
                                            ::testing::Values(gy::FastIcaNonlinearity::Tanh,
                                                              gy::FastIcaNonlinearity::Gaussian,
                                                              gy::FastIcaNonlinearity::Pow3)));

TEST(FastIcaOptionsCheck, RefusesRangesBeyondTheData)
{
    struct Row {
        int first, last, comps;
        double eps;
        int iters;
        bool ok;
    };
    // Checked against 500 voxels and 10 volumes. The first two rows are valid, the second just
    // reaching the last eigenvalue, 10. Each other row breaks one rule: first below 1, last before
    // first, last beyond 10, five components from four dimensions, none at all, epsilon 0, no
    // iterations.
    const Row rows[] = {
        {1, 4, 4, 1e-3, 100, true},  {1, 10, 4, 1e-3, 100, true},  {0, 4, 4, 1e-3, 100, false},
        {3, 2, 1, 1e-3, 100, false}, {1, 11, 4, 1e-3, 100, false}, {1, 4, 5, 1e-3, 100, false},
        {1, 4, 0, 1e-3, 100, false}, {1, 4, 4, 0.0, 100, false},   {1, 4, 4, 1e-3, 0, false},
    };
    for (const Row& r : rows) {
        gy::FastIcaOptions o;
        o.firstEigenvalue = r.first, o.lastEigenvalue = r.last, o.components = r.comps;
        o.epsilon = r.eps, o.maxIterations = r.iters;
        std::string msg;
        EXPECT_EQ(gy::CheckFastIcaOptions(o, 500, 10, msg), r.ok) << r.first << ".." << r.last << ": " << msg;
        // The message is empty exactly when the options are accepted, so callers may show it
        // without asking for the result again.
        EXPECT_EQ(msg.empty(), r.ok);
    }
    // More volumes than voxels: at most N - 1 dimensions.
    gy::FastIcaOptions o;
    // Five centred voxels span at most four dimensions, so a range up to 5 is one too many
    // although there are 50 volumes.
    o.firstEigenvalue = 1, o.lastEigenvalue = 5, o.components = 5;
    std::string msg;
    EXPECT_FALSE(gy::CheckFastIcaOptions(o, 5, 50, msg));
}

TEST(FastIcaOptionsCheck, RefusesDataOfTooFewDimensions)
{
    // Rank-2 data asked for 3 dimensions.
    Eigen::MatrixXd data(200, 8);
    std::mt19937_64 rng(3);
    std::normal_distribution<double> normal(0.0, 1.0);
    // Every voxel's course is a mix of the same two courses, t and t % 3, so only two eigenvalues
    // differ from zero beyond rounding.
    for (int v = 0; v < 200; ++v) {
        const double a = normal(rng), b = normal(rng);
        for (int t = 0; t < 8; ++t)
            data(v, t) = a * t + b * (t % 3);
    }
    gy::FastIcaOptions o;
    // By size alone, 200 voxels and 8 volumes allow three dimensions, so the refusal has to come
    // from the data's own eigenvalues.
    o.firstEigenvalue = 1, o.lastEigenvalue = 3, o.components = 3;
    gy::FastIcaResult r;
    std::string msg;
    EXPECT_FALSE(gy::RunFastIca(data, o, r, msg));
    EXPECT_NE(msg.find("fewer dimensions"), std::string::npos) << msg;
}

// scikit-learn's FastICA on the same data (same whitening dimension,
// algorithm and contrast function): the components agree up to order and sign.
class FastIcaAgainstReference : public ::testing::TestWithParam<IcaCase> {};

TEST_P(FastIcaAgainstReference, MatchesScikitLearnComponents)
{
    // A missing Python or scikit-learn skips the test instead of failing it, as neither is needed
    // to build the program.
    if (gytest::FindScientificPython().empty() || !gytest::RunPython("import sklearn", {}))
        GTEST_SKIP() << "python3 with scikit-learn is not installed";
    // The sizes 3000 and 50 are repeated in the script and in the checks on its result; they have
    // to be changed together.
    const IcaMixture m = MakeIcaMixture(3000, 50, 11);
    const auto in = gytest::TempPath("fastica_in.f64");
    const auto out = gytest::TempPath("fastica_out.f64");
    std::vector<double> raw(static_cast<std::size_t>(m.data.size()));
    // Eigen stores matrices by column, but numpy's reshape expects rows one after another.
    // Assigning through the row-major map reorders the values; copying the memory directly would
    // scramble voxels and volumes.
    Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(raw.data(), m.data.rows(),
                                                                                       m.data.cols()) = m.data;
    gytest::WriteRaw(in, raw);
    const auto [approach, nonlin] = GetParam();
    // scikit-learn calls the symmetric approach "parallel", and the three nonlinearities
    // "logcosh", "exp" and "cube".
    const char* alg = approach == gy::FastIcaApproach::Deflation ? "deflation" : "parallel";
    const char* fun = nonlin == gy::FastIcaNonlinearity::Tanh       ? "logcosh"
                      : nonlin == gy::FastIcaNonlinearity::Gaussian ? "exp"
                                                                    : "cube";
    // The arguments are the input file, the output file, the algorithm and the function. The
    // sources are transposed before writing, so the file holds all voxels of one component after
    // another, which is how it is mapped below.
    const std::string script =
        "import sys, numpy as np\n"
        "from sklearn.decomposition import FastICA\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(3000, 50)\n"
        "ica = FastICA(n_components=4, algorithm=sys.argv[3], fun=sys.argv[4], whiten='unit-variance',\n"
        "              tol=1e-6, max_iter=1000, random_state=0)\n"
        "s = ica.fit_transform(x)\n"
        "np.ascontiguousarray(s.T).astype(np.float64).tofile(sys.argv[2])\n";
    ASSERT_TRUE(gytest::RunPython(script, {in.string(), out.string(), alg, fun}));
    const std::vector<double> ref = gytest::ReadRaw<double>(out);
    // Both files are removed before the checks that follow, so a failed check leaves nothing
    // behind.
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    ASSERT_EQ(ref.size(), 4u * 3000u);
    const Eigen::MatrixXd refSources =
        Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(ref.data(), 4, 3000);
    // The reference is held against the true sources first, so that a failure shows which of the
    // two implementations missed them.
    for (double c : IcaBestMatches(m.sources, refSources))
        EXPECT_GT(c, 0.95) << "reference";

    gy::FastIcaOptions o;
    o.firstEigenvalue = 1, o.lastEigenvalue = 4, o.components = 4;
    o.approach = approach, o.nonlinearity = nonlin, o.epsilon = 1e-6;
    gy::FastIcaResult r;
    std::string msg;
    ASSERT_TRUE(gy::RunFastIca(m.data, o, r, msg)) << msg;
    EXPECT_TRUE(r.converged) << r.iterations;
    for (double c : IcaBestMatches(m.sources, r.sources))
        EXPECT_GT(c, 0.95) << "own";
    // Stricter than the 0.95 against the truth: both methods see the same noise, so their
    // estimates lie closer to each other than to the sources.
    for (double c : IcaBestMatches(refSources, r.sources))
        EXPECT_GT(c, 0.99);
}

INSTANTIATE_TEST_SUITE_P(AllModes, FastIcaAgainstReference,
                         ::testing::Combine(::testing::Values(gy::FastIcaApproach::Deflation,
                                                              gy::FastIcaApproach::Symmetric),
                                            ::testing::Values(gy::FastIcaNonlinearity::Tanh,
                                                              gy::FastIcaNonlinearity::Gaussian,
                                                              gy::FastIcaNonlinearity::Pow3)));

}  // namespace
