#pragma once
// Statistical tests, probabilities and the special functions behind them.
//
// Index conventions are part of each interface:
//   1-based: a FloatVector (math/NumericArrays.h) whose elements data[1]..data[n]
//            are used: one made by AllocVector(1, n), or a view on any buffer,
//            FloatVector(buffer, 1, n);
//   0-based: a plain pointer to data[0]..data[n - 1].
// All data are single-precision floats; sums are accumulated in double. The
// routines keep no state and may run on any thread.
//
// Failures do not end the program where a statistic can be undefined on
// ordinary data: IncompleteBeta returns NaN for an argument outside [0, 1] (or
// NaN, or a non-positive a or b), and the p values built on it pass that NaN on
// (shown as "n/a" by the legend and the readout). The incomplete gamma function
// still reports impossible arguments through MathRoutineError.

#include "math/NumericArrays.h"

#include <cstdint>

// mean = sum / n; variance with divisor n - 1 by the corrected two-pass form
// (sum d^2 - (sum d)^2 / n) / (n - 1), d = data - mean. data is 1-based.
// n = 1 gives a non-finite variance; callers keep n >= 2.
void MeanAndVariance(FloatVector data, std::uint32_t n, float* mean, float* variance);

// Welch's t of two samples (1-based): (mean A - mean B) / sqrt(var A / nA + var B / nB);
// t = 0 when both variances are exactly 0. No degrees of freedom or p.
void TTestUnequalVariance(FloatVector a, std::uint32_t countA, FloatVector b, std::uint32_t countB,
                          float* t);

// Two-sample Kolmogorov-Smirnov statistic D (>= 0) of two 1-based samples.
// Sorts both arrays ascending in place. The distributions are compared after
// each distinct value (all its ties in both samples passed).
void KolmogorovSmirnovTwoSample(FloatVector a, std::uint32_t countA, FloatVector b, std::uint32_t countB,
                                float* d);

// Pearson correlation of the 0-based series x[0..n-1] and y[0..n-1]; r = 0 when
// sxx * syy is not above 0.
void PearsonR(const float x[], const float y[], std::uint32_t n, float* r);

// PearsonR (0-based) and its two-sided p = IncompleteBeta(df/2, 0.5, df/(df + t^2)),
// df = n - 2, t = r * sqrt(df / ((1 - r + 1e-20)(1 + r))).
void PearsonRWithP(const float x[], const float y[], std::uint32_t n, float* r, float* p);

// Two-sided p of a correlation r over n points (df = n - 2): 1 for fewer than two
// points or r exactly 0, 0 for r exactly 1, NaN when df is 0 and r is neither.
float PValueFromR(float r, int n);

// Two-sided p of t with df degrees of freedom: IncompleteBeta(df/2, 0.5, df/(df + t^2)).
// NaN when df is not positive and t is 0, or t is NaN.
float PValueFromT(float t, float df);

// p of F with df1 (numerator) and df2 (denominator) degrees of freedom; 0 when F < 0.
float PValueFromF(float f, float df1, float df2);

// The two-sided p of t with df (not necessarily whole) degrees of freedom, in
// double precision (the routine of PValueFromT without its rounding to a float).
double TwoSidedPFromT(double t, double df);
// Its inverse: the t >= 0 whose two-sided p with df degrees of freedom is p
// (0 < p <= 1); +infinity for p = 0, NaN for p outside [0, 1] or df not positive.
double TFromTwoSidedP(double p, double df);

// Spearman rank correlation of the 1-based series data1, data2 (not changed).
// Ranks with mid-ranks for ties; d = sum of squared rank differences, zd its
// normal deviate and probd = erfc(|zd| / sqrt 2) its two-sided p; rs the tie-
// corrected coefficient and probrs its two-sided p (from t = rs sqrt((n-2)/(1-rs^2))).
// Every output is written on every path: when all values of a series are tied
// (no rank variance) rs = 0, probrs = 0, zd = 0 and probd = 1.
void SpearmanCorrelation(FloatVector data1, FloatVector data2, std::uint32_t n, float* d, float* zd,
                         float* probd, float* rs, float* probrs);

// Replaces the sorted (ascending) 1-based w[1..n] by ranks, ties by their mean
// rank (exact float equality); s = sum of t^3 - t over groups of t tied values.
void RankWithTies(std::uint32_t n, FloatVector w, float* s);

// Regularised incomplete beta function I_x(a, b). NaN when x is outside [0, 1]
// or NaN, or a or b is not positive.
float IncompleteBeta(float a, float b, float x);

// The continued fraction of IncompleteBeta (modified Lentz, at most 100 steps;
// without convergence the last approximation is returned).
float BetaContinuedFraction(float a, float b, float x);

// ln Gamma(x) for x > 0 (Lanczos series, six coefficients).
float LogGamma(float x);

// Q(a, x) = 1 - P(a, x), the regularised upper incomplete gamma function.
// x < 0 or a <= 0 (or x NaN): MathRoutineError("Invalid arguments in routine gammq").
float IncompleteGammaQ(float a, float x);

// Series form of P(a, x), for x < a + 1; gln receives ln Gamma(a).
void IncompleteGammaSeries(float* gamser, float a, float x, float* gln);

// Continued-fraction form of Q(a, x), for x >= a + 1; gln receives ln Gamma(a).
void IncompleteGammaContinuedFraction(float* gammcf, float a, float x, float* gln);

// erfc(x) by a Chebyshev fit, fractional error below 1.2e-7.
float ComplementaryErrorFunction(float x);
