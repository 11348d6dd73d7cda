/*
 * Turns a matrix of samples by volumes into spatial sources and their time courses. RunFastIca
 * checks the options, centres the data, takes the eigenvectors of the volume covariance, whitens
 * with them, iterates the unmixing rows and finally forms the sources and the mixing matrix. The
 * large products are split over the sample range: each piece writes to its own slot or columns, so
 * the workers need no lock, and the sums are formed after the parallel loop. Both iteration
 * branches share FastIcaStep and differ in how they keep the rows orthonormal.
 */
#include "statistics/ica/FastIca.h"

#include "app/core/WorkerPool.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace gy {

namespace {

// Pieces of the sample range handed to the worker pool: enough to keep every
// worker busy, not so many that the per-piece sums dominate.
int FastIcaParts(Eigen::Index samples)
{
    const int threads = static_cast<int>(CWorkerPool::Instance().Threads());
    // Integer division gives one piece per full 4096 samples, then the thread count caps it: 50000
    // samples make 12 pieces, cut to 8 on 8 threads, while 3000 samples stay in one piece.
    const Eigen::Index byWork = std::max<Eigen::Index>(1, samples / 4096);
    return static_cast<int>(std::clamp<Eigen::Index>(byWork, 1, std::max(1, threads)));
}

// g and g' of the contrast function, applied in place to u (g) with the
// derivative written to d.
void FastIcaContrast(FastIcaNonlinearity kind, Eigen::Ref<Eigen::ArrayXXd> u, Eigen::Ref<Eigen::ArrayXXd> d)
{
    switch (kind) {
    case FastIcaNonlinearity::Tanh:
        // The derivative on the next line reads the value just stored, as tanh' = 1 - tanh^2, so
        // this order matters.
        u = u.tanh();
        d = 1.0 - u.square();
        break;
    case FastIcaNonlinearity::Gaussian: {
        // The square and the exponential are kept because both g' and g need the original u, which
        // is overwritten last.
        const Eigen::ArrayXXd sq = u.square();
        const Eigen::ArrayXXd e = (-0.5 * sq).exp();
        d = (1.0 - sq) * e;
        u = u * e;
        break;
    }
    case FastIcaNonlinearity::Pow3:
        // The derivative comes first, since the cube replaces u.
        d = 3.0 * u.square();
        u = u.cube();
        break;
    }
}

// The fixed-point step of every row of w over all samples of z:
// E{z g(w'z)} - E{g'(w'z)} w, summed over the pool's pieces.
Eigen::MatrixXd FastIcaStep(const Eigen::MatrixXd& w, const Eigen::MatrixXd& z, FastIcaNonlinearity kind)
{
    const Eigen::Index n = z.cols();
    const int parts = FastIcaParts(n);
    std::vector<Eigen::MatrixXd> gz(static_cast<std::size_t>(parts), Eigen::MatrixXd::Zero(w.rows(), w.cols()));
    std::vector<Eigen::VectorXd> gd(static_cast<std::size_t>(parts), Eigen::VectorXd::Zero(w.rows()));
    // Rounded up so that the pieces cover every sample: 10001 samples in 2 parts give 5001 and
    // 5000, the minimum below trimming the last one.
    const Eigen::Index piece = (n + parts - 1) / parts;
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            const Eigen::Index s = piece * p;
            const Eigen::Index len = std::min(piece, n - s);
            if (len <= 0)
                continue;
            Eigen::ArrayXXd u = (w * z.middleCols(s, len)).array();
            Eigen::ArrayXXd d(u.rows(), u.cols());
            FastIcaContrast(kind, u, d);
            gz[static_cast<std::size_t>(p)].noalias() = u.matrix() * z.middleCols(s, len).transpose();
            gd[static_cast<std::size_t>(p)] = d.rowwise().sum().matrix();
        }
    });
    Eigen::MatrixXd sumGz = Eigen::MatrixXd::Zero(w.rows(), w.cols());
    Eigen::VectorXd sumGd = Eigen::VectorXd::Zero(w.rows());
    // Added in piece order, so the rounding does not depend on which worker finished first.
    // Another number of pieces can still change the last digits.
    for (int p = 0; p < parts; ++p) {
        sumGz += gz[static_cast<std::size_t>(p)];
        sumGd += gd[static_cast<std::size_t>(p)];
    }
    const double inv = 1.0 / static_cast<double>(n);
    // Row i of w is scaled by the mean derivative of its own projection, hence the diagonal factor
    // on the left. The rows returned are not orthonormal; the caller has to restore that.
    return sumGz * inv - (sumGd * inv).asDiagonal() * w;
}

// (W W')^-1/2 W: the nearest matrix with orthonormal rows.
Eigen::MatrixXd FastIcaSymDecorrelate(const Eigen::MatrixXd& w)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(w * w.transpose());
    // The floor keeps the root and its reciprocal finite when rounding leaves an eigenvalue at
    // zero or slightly below.
    const Eigen::VectorXd inv = es.eigenvalues().cwiseMax(1e-300).cwiseSqrt().cwiseInverse();
    return es.eigenvectors() * inv.asDiagonal() * es.eigenvectors().transpose() * w;
}

// Draws row by row from a generator seeded here, so the same build repeats its start. Changing the
// loop order would change the start matrix. The rows are neither unit length nor orthogonal until
// the caller makes them so.
Eigen::MatrixXd FastIcaRandomStart(Eigen::Index rows, Eigen::Index cols, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::MatrixXd w(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            w(r, c) = normal(rng);
    return w;
}

}  // namespace

bool CheckFastIcaOptions(const FastIcaOptions& options, Eigen::Index samples, Eigen::Index variables,
                         std::string& message)
{
    // Centring over the samples costs one dimension: 100 volumes with 50 voxels leave at most 49
    // usable eigenvalues.
    const long long maxRank = std::min<long long>(variables, samples - 1);
    if (maxRank < 1) {
        message = "ERROR: Too few voxels or volumes for an independent component analysis.";
        return false;
    }
    if (options.firstEigenvalue < 1 || options.lastEigenvalue < options.firstEigenvalue ||
        options.lastEigenvalue > maxRank) {
        message = "ERROR: The eigenvalue range " + std::to_string(options.firstEigenvalue) + " to " +
                  std::to_string(options.lastEigenvalue) + " does not lie within 1 to " + std::to_string(maxRank) +
                  ".";
        return false;
    }
    const int dims = options.lastEigenvalue - options.firstEigenvalue + 1;
    if (options.components < 1 || options.components > dims) {
        message = "ERROR: The number of components (" + std::to_string(options.components) +
                  ") must lie within 1 to the number of eigenvalues used (" + std::to_string(dims) + ").";
        return false;
    }
    // Written as a negated comparison so that NaN is refused too.
    if (!(options.epsilon > 0.0) || !std::isfinite(options.epsilon)) {
        message = "ERROR: Epsilon must be a positive number.";
        return false;
    }
    if (options.maxIterations < 1) {
        message = "ERROR: The maximal number of iterations must be at least 1.";
        return false;
    }
    return true;
}

// The options are checked before result is touched, but a later failure leaves the mean, and
// possibly the eigenvalues, already filled in.
bool RunFastIca(Eigen::MatrixXd data, const FastIcaOptions& options, FastIcaResult& result, std::string& message)
{
    const Eigen::Index n = data.rows();
    const Eigen::Index t = data.cols();
    if (!CheckFastIcaOptions(options, n, t, message))
        return false;

    // Centre every volume over the samples.
    result.mean = data.colwise().mean().transpose();
    data.rowwise() -= result.mean.transpose();

    // Covariance of the volumes, summed over pieces of the samples.
    const int parts = FastIcaParts(n);
    const Eigen::Index piece = (n + parts - 1) / parts;
    std::vector<Eigen::MatrixXd> covs(static_cast<std::size_t>(parts), Eigen::MatrixXd::Zero(t, t));
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            const Eigen::Index s = piece * p;
            const Eigen::Index len = std::min(piece, n - s);
            // Adds X'X of the piece to the lower triangle alone; the upper one stays zero until
            // the sum is mirrored below.
            if (len > 0)
                covs[static_cast<std::size_t>(p)].selfadjointView<Eigen::Lower>().rankUpdate(
                    data.middleRows(s, len).transpose());
        }
    });
    Eigen::MatrixXd cov = Eigen::MatrixXd::Zero(t, t);
    for (const auto& c : covs)
        cov += c;
    cov = cov.selfadjointView<Eigen::Lower>();
    cov /= static_cast<double>(n);

    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(cov);
    if (es.info() != Eigen::Success) {
        message = "ERROR: The principal component analysis did not converge.";
        return false;
    }
    // Eigen sorts ascending; number them from the largest.
    result.eigenvalues = es.eigenvalues().reverse();
    const int m = options.lastEigenvalue - options.firstEigenvalue + 1;
    Eigen::MatrixXd e(t, m);
    Eigen::VectorXd d(m);
    for (int i = 0; i < m; ++i) {
        // With 200 volumes and a range starting at 3, i = 0 reads index 197, the third largest.
        // The checked range keeps the index from going below 0.
        const Eigen::Index src = t - options.firstEigenvalue - i;  // ascending index of eigenvalue first + i
        e.col(i) = es.eigenvectors().col(src);
        d(i) = es.eigenvalues()(src);
    }
    // The limit is relative to the largest eigenvalue, with an absolute floor: a largest value of
    // 500 gives 5e-10. Smaller eigenvalues would blow up in the inverse root that whitening takes
    // next.
    const double tiny = std::max(1e-12, es.eigenvalues().cwiseAbs().maxCoeff() * 1e-12);
    if (d.minCoeff() <= tiny) {
        message = "ERROR: The data span fewer dimensions than the eigenvalue range " +
                  std::to_string(options.firstEigenvalue) + " to " + std::to_string(options.lastEigenvalue) + ".";
        return false;
    }
    const Eigen::VectorXd dInvSqrt = d.cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd k = dInvSqrt.asDiagonal() * e.transpose();  // m x T

    // Whitened data, m x N.
    Eigen::MatrixXd z(m, n);
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            const Eigen::Index s = piece * p;
            const Eigen::Index len = std::min(piece, n - s);
            if (len > 0)
                z.middleCols(s, len).noalias() = k * data.middleRows(s, len).transpose();
        }
    });
    // Releases the centred copy before the iterations; from here on the whitened data, e and d
    // suffice.
    data.resize(0, 0);

    const int comps = options.components;
    Eigen::MatrixXd w = FastIcaRandomStart(comps, m, options.seed);
    result.iterations = 0;
    result.converged = true;
    if (options.approach == FastIcaApproach::Symmetric) {
        w = FastIcaSymDecorrelate(w);
        int it = 0;
        bool done = false;
        while (it < options.maxIterations && !done) {
            const Eigen::MatrixXd w1 = FastIcaSymDecorrelate(FastIcaStep(w, z, options.nonlinearity));
            ++it;
            // The dot product of a unit row with its predecessor is near 1 or -1 once settled, as
            // a step may flip the sign. The worst row decides: 0.9995 and -0.998 give 0.002, so an
            // epsilon of 0.001 asks for another round.
            const Eigen::VectorXd dots = (w1.array() * w.array()).rowwise().sum().matrix();
            const double lim = (dots.cwiseAbs().array() - 1.0).abs().maxCoeff();
            w = w1;
            done = lim < options.epsilon;
        }
        result.iterations = it;
        result.converged = done;
    } else {
        for (int c = 0; c < comps; ++c) {
            Eigen::RowVectorXd v = w.row(c);
            // Removes the parts of x along the finished rows, then scales it to unit length. It
            // relies on rows 0 to c - 1 being final and orthonormal, so the components must be
            // found in order. Without it after each step, a row could drift back to a component
            // already found.
            auto decorrelate = [&](Eigen::RowVectorXd& x) {
                if (c > 0)
                    x -= (x * w.topRows(c).transpose()) * w.topRows(c);
                x.normalize();
            };
            decorrelate(v);
            int it = 0;
            bool done = false;
            while (it < options.maxIterations && !done) {
                Eigen::RowVectorXd v1 = FastIcaStep(v, z, options.nonlinearity);
                decorrelate(v1);
                ++it;
                const double lim = std::abs(std::abs(v1.dot(v)) - 1.0);
                v = v1;
                done = lim < options.epsilon;
            }
            w.row(c) = v;
            // Rows taking 12, 40 and 25 steps report 40. A row stopped at the limit is kept and
            // the later rows are still computed, but converged stays false.
            result.iterations = std::max(result.iterations, it);
            result.converged = result.converged && done;
        }
    }

    result.sources.resize(comps, n);
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            const Eigen::Index s = piece * p;
            const Eigen::Index len = std::min(piece, n - s);
            if (len > 0)
                result.sources.middleCols(s, len).noalias() = w * z.middleCols(s, len);
        }
    });
    // pinv(W K) = E D^1/2 W', as W has orthonormal rows and E orthonormal columns.
    result.mixing = e * d.cwiseSqrt().asDiagonal() * w.transpose();
    // Reaching the iteration limit also returns true, so a caller has to look at converged.
    return true;
}

}  // namespace gy
