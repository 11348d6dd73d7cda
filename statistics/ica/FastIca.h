#pragma once
// Spatial independent component analysis of masked fMRI data: principal
// component whitening of the centred data, then FastICA (Hyvaerinen's
// fixed-point algorithm) by deflation or symmetric orthogonalisation with the
// tanh, Gaussian or cubic contrast function. Qt-free.
//
// The data are N samples (mask voxels) of T variables (volumes). Every
// volume is centred over the voxels; the covariance of the volumes is
// C = Xc' Xc / N, with its eigenvalues in descending order l_1 >= l_2 >= ...
// The eigenvectors first..last (1-based) span the whitened space of
// m = last - first + 1 dimensions, Z = D^-1/2 E' Xc' (m x N, unit variance).
// FastICA finds k <= m unmixing rows W (orthonormal in the whitened space);
// the sources (spatial maps) are S = W Z (k x N) and the mixing matrix,
// whose columns are the component time courses, is A = pinv(W K) (T x k)
// with K = D^-1/2 E', so that Xc' ~ A S.

#include <Eigen/Core>

#include <cstdint>
#include <string>

namespace gy {

enum class FastIcaApproach { Deflation, Symmetric };
enum class FastIcaNonlinearity { Tanh, Gaussian, Pow3 };

struct FastIcaOptions {
    int firstEigenvalue = 1;  // 1-based, in descending order of the eigenvalues
    int lastEigenvalue = 30;
    int components = 30;      // k, at most last - first + 1
    FastIcaApproach approach = FastIcaApproach::Deflation;
    FastIcaNonlinearity nonlinearity = FastIcaNonlinearity::Tanh;
    double epsilon = 0.001;   // convergence: 1 - |<w_new, w_old>| below this
    int maxIterations = 1000; // per component (deflation) or in all (symmetric)
    std::uint64_t seed = 1;   // the random start, so runs repeat
};

struct FastIcaResult {
    Eigen::MatrixXd sources;     // k x N, unit variance over the samples
    Eigen::MatrixXd mixing;      // T x k: the component time courses
    Eigen::VectorXd mean;        // T: the removed mean of every volume
    Eigen::VectorXd eigenvalues; // all T eigenvalues of the covariance, descending
    int iterations = 0;          // the most iterations one component (or the whole run) took
    bool converged = true;       // false when a component stopped at the iteration limit
};

// False with a message for options that do not fit the data (an eigenvalue
// range outside 1..min(T, N - 1), more components than whitened dimensions, a
// non-positive epsilon or iteration limit) or data whose chosen eigenvalues
// are not positive (the data do not span that many dimensions).
bool CheckFastIcaOptions(const FastIcaOptions& options, Eigen::Index samples, Eigen::Index variables,
                         std::string& message);

// Runs the whole analysis on data (N x T, one row per sample). The data are
// taken by value and centred in place.
bool RunFastIca(Eigen::MatrixXd data, const FastIcaOptions& options, FastIcaResult& result, std::string& message);

}  // namespace gy
