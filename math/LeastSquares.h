#pragma once
// Linear least squares, linear systems and basis functions.
//
// Arrays are those of math/NumericArrays.h. Every routine here is 1-based
// (data[1]..data[n], matrix[1..rows][1..columns]) except MatrixVectorProduct and
// DotProductN, which are 0-based. Storage is single precision; the
// decomposition and the sums run in double precision internally.
//
// Failures are returned to the caller rather than ending the program: a
// singular Gauss-Jordan system, a decomposition that did not converge, and a
// weighted straight-line fit without degrees of freedom.

#include "math/NumericArrays.h"

// A basis-function provider: fills afunc[1..ma] with the values of the ma basis
// functions at x.
using BasisProvider = void (*)(float x, FloatVector afunc, int ma);

// The design matrix read by GetBasisRow (row per data point, column per basis
// function, 1-based). Set by the statistics code before fitting; not owned here.
extern FloatMatrix g_pBasisTable;

// Grid and order of LegendreBasis3D: the extent in x and y, the extent in z and
// the order N (every product of total degree at most N - 1, N(N+1)(N+2)/6 values).
// Initially 128, 128 and 2; the callers set them before each fit and again
// before evaluating the fitted polynomial. The intensity fits do not use them:
// they pass their grid to the fits of math/LegendreFit.h, which may run at once.
extern int g_nLegendreSize;
extern int g_nLegendreDepth;
extern int g_nLegendreOrder;
// The same three settings under their other names.
inline int& g_nBasisGridSize = g_nLegendreSize;
inline int& g_nBasisPlanes = g_nLegendreDepth;
inline int& g_nBasisOrders = g_nLegendreOrder;

// Least-squares coefficients a[1..ma] of y ~ sum_j a[j] afunc_j(x) with weights
// 1/sig over the points 1..ndata. u [1..ndata][1..ma] is work (left holding the
// decomposition's u), v [1..ma][1..ma] and w [1..ma] receive the decomposition
// with the singular values below 1e-5 of the largest set to 0; chisq the
// weighted sum of squared residuals. Returns false when the decomposition did
// not converge (the values reached are used).
[[nodiscard]] bool SvdFit(FloatVector x, FloatVector y, FloatVector sig, int ndata, FloatVector a, int ma,
                          FloatMatrix u, FloatMatrix v, FloatVector w, float* chisq, BasisProvider provider);

// Covariance [1..ma][1..ma] of the coefficients from v and w as left by SvdFit:
// cvm[i][j] = sum over k with w[k] != 0 of v[i][k] v[j][k] / w[k]^2.
void SvdCovariance(FloatMatrix v, int ma, FloatVector w, FloatMatrix cvm);

// a [1..m][1..n] = u diag(w) v^T; a is replaced by u, w [1..n] >= 0 (in no
// particular order), v [1..n][1..n] is v itself (not its transpose). At most 30
// QR sweeps per singular value; returns false when one did not converge (the
// values reached are left in place).
[[nodiscard]] bool SingularValueDecomposition(FloatMatrix a, int m, int n, FloatVector w, FloatMatrix v);

// x [1..n] = v diag(1/w) u^T b, b [1..m]; a term with w[j] = 0 contributes 0.
void SvdBackSubstitute(FloatMatrix u, FloatVector w, FloatMatrix v, int m, int n, FloatVector b, FloatVector x);

// sqrt(a^2 + b^2) without destructive overflow or underflow.
float Pythag(float a, float b);

// Straight line y = a + b x through the points 1..ndata. mwt = 0: unweighted
// (sig not read), q = 1 and siga, sigb scaled by sqrt(chi2 / (ndata - 2)).
// mwt != 0: sig are the standard deviations and q = IncompleteGammaQ((ndata - 2)/2, chi2/2).
// Returns false when no degree of freedom is left (ndata <= 2): then a weighted
// fit reports q = NaN instead of ending the program (a and b are still the line).
[[nodiscard]] bool FitStraightLine(FloatVector x, FloatVector y, int ndata, FloatVector sig, int mwt, float* a,
                                   float* b, float* siga, float* sigb, float* chi2, float* q);

// Solves a X = b by Gauss-Jordan elimination with full pivoting: a [1..n][1..n]
// is replaced by its inverse and b [1..n][1..m] by the solutions. Returns false
// for a singular matrix (a and b are then partly reduced and must not be used).
[[nodiscard]] bool GaussJordan(FloatMatrix a, int n, FloatMatrix b, int m);

// Spreads the mfit x mfit covariance of the fitted parameters (ia[j] != 0) over
// the full covar [1..ma][1..ma]; rows and columns of held parameters become 0.
void ExpandCovariance(FloatMatrix covar, int ma, IntVector ia, int mfit);

// pl[j] = P(j-1)(x), the Legendre polynomial of degree j - 1, for j = 1..nl;
// pl[1] and pl[2] are always written (pl needs at least two elements).
void LegendrePolynomials(float x, FloatVector pl, int nl);

// Provider: products of Legendre polynomials at the voxel whose 1-based linear
// index (x fastest over g_nLegendreSize^2 per plane) is x; see the globals above.
// ma is not consulted.
void LegendreBasis3D(float x, FloatVector afunc, int ma);

// Provider: afunc[i] = g_pBasisTable[row][i] for i = 1..ma, row = x truncated.
void GetBasisRow(float x, FloatVector afunc, int ma);

// 0-based: out[j] = sum over i < cols of v[i] m[j][i] for j < rows, where row j
// and column i count from the matrix's first row and column.
void MatrixVectorProduct(FloatMatrix m, const float* v, float* out, int rows, int cols);

// 0-based: sum over i < n of a[i] b[i].
float DotProductN(const float* a, const float* b, int n);
