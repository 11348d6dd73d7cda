#pragma once
// The one road by which the GLM inverts matrices (double precision, Eigen):
// an inverse of a numerically singular matrix is a status, not an exception,
// so the caller stops with a message and keeps what it held.

#include "document/GlmState.h"

#include <Eigen/Dense>

#include <string>
#include <vector>

namespace gy {

struct GlmInverseStatus {
    bool ok = true;
    double rcond = 1.0;  // reciprocal condition estimate of the inverted matrix
};

// Below this reciprocal condition number a matrix counts as singular.
constexpr double kGlmSingularRcond = 1e-12;

// A^-1 of a square matrix by LU decomposition with partial pivoting; not ok
// (and inverse untouched) when A is singular or its rcond is below the limit.
GlmInverseStatus InvertGlmMatrix(const Eigen::MatrixXd& a, Eigen::MatrixXd& inverse);

// (X'X)^-1 of a design, or its pseudo-inverse: from the singular value
// decomposition X = U W V', singular values below 1e-5 times the largest are
// taken as 0 and C_ij = sum over the others of V_ik V_jk / w_k^2.
Eigen::MatrixXd GlmPseudoInverseXtX(const Eigen::MatrixXd& x);

// The columns of a design that are linearly dependent on one another (those
// that take part in a direction the pseudo-inverse above leaves out: a
// singular value not above 1e-5 times the largest, an eigenvalue of X'X not
// above 1e-10 times the largest), ascending; empty when the columns are
// independent.
std::vector<int> GlmDependentColumns(const Eigen::MatrixXd& x);
// The same of a design held row by row in floats (rows x cols).
std::vector<int> GlmDependentColumns(const float* design, Eigen::Index rows, Eigen::Index cols);
// The same of the design a GLM state holds (row by row or in blocks; it must
// be held).
std::vector<int> GlmDependentColumns(const GlmState& glm);
// The message that refuses such a design, with the names of the columns (a
// column without a name is called by its number); `what` says what is not
// made ("no GLM is fitted", "no map is made from it").
std::string GlmDependentColumnsMessage(const std::vector<int>& columns, const std::vector<std::string>& names,
                                       const char* what);

// (Z'Z)^-1 of the columns of x where keep[j] is true, in design order.
GlmInverseStatus InvertReducedXtX(const Eigen::MatrixXd& x, const std::vector<bool>& keep, Eigen::MatrixXd& inverse);
// The same of a design of n columns held as the blocks of its studies: Z'Z
// is summed block by block over the columns each block holds.
GlmInverseStatus InvertReducedXtX(const std::vector<GlmDesignBlock>& blocks, int n, const std::vector<bool>& keep,
                                  Eigen::MatrixXd& inverse);

// The extra sum of squares of a set of predictors (what leaving them out of
// the model adds to its residual sum of squares) from their betas alone:
// b_S' [C_SS]^-1 b_S, C = (X'X)^-1 of the whole model and S the set's columns.
// [C_SS]^-1 once per model (not ok when it cannot be inverted), then the
// form per course.
GlmInverseStatus InvertInversePart(const Eigen::MatrixXd& inverse, const std::vector<int>& columns, Eigen::MatrixXd& part);
double ExtraSumOfSquares(const Eigen::MatrixXd& part, const std::vector<int>& columns, const Eigen::VectorXd& b);

// The message of a model whose X'X cannot be inverted.
std::string GlmSingularMessage(const char* what);

}  // namespace gy
