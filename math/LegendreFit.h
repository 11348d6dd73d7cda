#pragma once
// Smooth 3D polynomials fitted by least squares: products of Legendre
// polynomials on a grid, and the singular-value fit they use.
//
// The fit keeps no design matrix: rows are folded into the triangular factor
// R of a QR decomposition of [design | values] (Householder reflections in
// double precision, a block of rows at a time, one accumulator per thread,
// merged at the end). The singular-value decomposition of R then gives the
// singular values of the design, the coefficients and their covariance, as
// the decomposition of the whole design would, with memory of the order of
// the number of terms squared instead of points x terms.
//
// Everything here takes its grid and order as parameters, so several fits may
// run at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gy {

// A grid of size x size x planes positions (x fastest, then y, then plane)
// and the number of polynomial orders per axis (the total degree plus 1).
// Position p of an axis of n positions has the normalised coordinate
// (p - n/2) / (n/2), so a polynomial fitted on a half-resolution grid is
// evaluated on the full grid by changing size and planes only.
struct LegendreGrid {
    int size = 128;
    int planes = 128;
    int orders = 2;
};

// One basis function: P_px(x') P_py(y') P_pz(z').
struct LegendreTerm {
    int px, py, pz;
};

// The number of terms of `orders` orders: D (D + 1) (D + 2) / 6.
int LegendreTermCount(int orders);

// Every product with px + py + pz <= orders - 1, ordered by px, then py, then pz.
std::vector<LegendreTerm> LegendreTerms(int orders);

// P_0 .. P_(orders-1) at the normalised coordinates of the positions 0 .. n-1
// of an axis of n positions: table[p * orders + degree].
std::vector<double> LegendreAxisTable(int n, int orders);

// The basis values of the grid position (x, y, plane), all from 0, in the
// order of LegendreTerms: out[0 .. LegendreTermCount(orders) - 1].
void LegendreBasisAt(const LegendreGrid& grid, int x, int y, int plane, double* out);

// Least squares by the singular values of the triangular factor.
class QRLeastSquares {
public:
    explicit QRLeastSquares(int terms);
    ~QRLeastSquares();
    QRLeastSquares(QRLeastSquares&&) noexcept;
    QRLeastSquares& operator=(QRLeastSquares&&) noexcept;

    int Terms() const;
    std::size_t Rows() const;

    // One row of the design (Terms() values) with its value.
    void AddRow(const double* basis, double value);
    // Folds another accumulator's rows into this one.
    void Merge(QRLeastSquares& other);

    struct Solution {
        std::vector<double> coefficients;
        std::vector<double> errors;          // square roots of the covariance's diagonal
        std::vector<double> singularValues;  // in decreasing order, those below the threshold included
        std::vector<double> covariance;      // terms x terms, row by row
        double chisq = 0.0;                  // the sum of squared residuals
        int rank = 0;                        // singular values kept
    };
    // Singular values below threshold x the largest count as 0 (their terms
    // add nothing to the coefficients and the covariance). False when there
    // are fewer rows than terms or the decomposition did not converge.
    bool Solve(Solution& solution, double threshold = 1e-5);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

struct LegendreFitResult {
    std::vector<double> coefficients;  // in the order of LegendreTerms
    std::vector<double> errors;
    std::vector<double> singularValues;
    double chisq = 0.0;
    int rank = 0;  // singular values kept
    std::size_t points = 0;
};

// Fits sum_k c_k basis_k(position) ~ value over the points. Each point is a
// linear grid index (x + size (y + size plane), from 0) and a value. Runs on
// up to `threads` threads (the result does not depend on the timing, only on
// the number of threads). False with a message for fewer points than terms,
// an index outside the grid, or a fit that did not converge.
bool FitLegendrePolynomial3D(const LegendreGrid& grid, const std::uint32_t* indices, const float* values,
                             std::size_t count, int threads, LegendreFitResult& result, std::string& message);

// Evaluates a fitted polynomial along the rows of a grid, with the axis
// tables made once.
class LegendreFieldEvaluator {
public:
    // `grid.orders` must be the orders of the fit; coefficients in the order of LegendreTerms.
    LegendreFieldEvaluator(const LegendreGrid& grid, const std::vector<double>& coefficients);
    // out[x] = the polynomial at (x, y, plane) for x = 0 .. size - 1.
    void Row(int y, int plane, double* out) const;
    // Calls f(first, row) for every row of the grid in order (plane, then
    // y): first is the linear index of the row's x = 0, row its values.
    template <class F>
    void ForEachRow(F f) const
    {
        std::vector<double> row(static_cast<std::size_t>(m_grid.size));
        const std::size_t side = static_cast<std::size_t>(m_grid.size);
        for (int plane = 0; plane < m_grid.planes; ++plane)
            for (int y = 0; y < m_grid.size; ++y) {
                Row(y, plane, row.data());
                f((static_cast<std::size_t>(plane) * side + static_cast<std::size_t>(y)) * side,
                  static_cast<const double*>(row.data()));
            }
    }
    const LegendreGrid& Grid() const { return m_grid; }

private:
    LegendreGrid m_grid;
    std::vector<LegendreTerm> m_terms;
    std::vector<double> m_coefficients;
    std::vector<double> m_inPlane;  // LegendreAxisTable(size, orders)
    std::vector<double> m_depth;    // LegendreAxisTable(planes, orders)
};

// "%7.3f  +- %7.3f\n" for each coefficient and its error: the report of the
// intensity fits.
std::string LegendreFitReport(const std::vector<double>& coefficients, const std::vector<double>& errors);

}  // namespace gy
