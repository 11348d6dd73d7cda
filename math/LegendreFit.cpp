// Legendre polynomial fits by the singular values of a QR factor.

#include "math/LegendreFit.h"

#include "platform/SideThread.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace gy {

namespace {

// Rows gathered below the triangular factor before they are folded in: big
// enough that the reflections run over long columns, small enough that the
// block stays in the cache (1024 x 21 doubles = 172 kB).
constexpr int kLegendreFoldRows = 1024;

}  // namespace

int LegendreTermCount(int orders)
{
    // With two orders this gives 2 * 3 * 4 / 6 = 4 terms, with four it gives 20; the product is
    // always divisible by 6, so the integer division is exact.
    return orders <= 0 ? 0 : orders * (orders + 1) * (orders + 2) / 6;
}

// The position of a term in this list is the index of its coefficient everywhere else, so the loop
// order is part of the stored result. Two orders give (0,0,0), (0,0,1), (0,1,0), (1,0,0).
std::vector<LegendreTerm> LegendreTerms(int orders)
{
    std::vector<LegendreTerm> t;
    t.reserve(static_cast<std::size_t>(LegendreTermCount(orders)));
    for (int px = 0; px < orders; ++px)
        for (int py = 0; py < orders - px; ++py)
            for (int pz = 0; pz < orders - px - py; ++pz)
                t.push_back({px, py, pz});
    return t;
}

std::vector<double> LegendreAxisTable(int n, int orders)
{
    // Zero or negative arguments become an empty table instead of a huge unsigned size.
    const std::size_t count = static_cast<std::size_t>(std::max(orders, 0));
    std::vector<double> table(static_cast<std::size_t>(std::max(n, 0)) * count);
    const double half = n / 2.0;
    for (int p = 0; p < n; ++p) {
        // For n = 128, position 0 maps to -1, position 64 to 0 and position 127 to 0.984; +1
        // itself is never reached.
        const double u = (p - half) / half;
        double* row = table.data() + static_cast<std::size_t>(p) * count;
        // These hold the two previous degrees for the recurrence d P_d = (2d - 1) u P_(d-1) - (d -
        // 1) P_(d-2). At u = 0.5, degree 2 uses last = 0.5 and before = 1 and gives (3 * 0.5 * 0.5
        // - 1) / 2 = -0.125.
        double before = 0.0, last = 1.0;
        for (std::size_t d = 0; d < count; ++d) {
            double value;
            if (d == 0)
                value = 1.0;
            else if (d == 1)
                value = u;
            else
                value = ((2.0 * static_cast<double>(d) - 1.0) * u * last - (static_cast<double>(d) - 1.0) * before) /
                        static_cast<double>(d);
            row[d] = value;
            if (d > 0)
                before = last;
            last = value;
        }
    }
    return table;
}

// Rebuilds both axis tables and the term list on each call, so it suits single positions rather
// than loops over many points. The position is not range-checked; it must lie inside the grid.
void LegendreBasisAt(const LegendreGrid& grid, int x, int y, int plane, double* out)
{
    const std::vector<double> tx = LegendreAxisTable(grid.size, grid.orders);
    const std::vector<double> tz = LegendreAxisTable(grid.planes, grid.orders);
    const std::size_t o = static_cast<std::size_t>(grid.orders);
    const double* pu = tx.data() + static_cast<std::size_t>(x) * o;
    const double* pv = tx.data() + static_cast<std::size_t>(y) * o;
    const double* pw = tz.data() + static_cast<std::size_t>(plane) * o;
    int k = 0;
    for (const LegendreTerm& t : LegendreTerms(grid.orders))
        out[k++] = pu[t.px] * pv[t.py] * pw[t.pz];
}

// ---- the fit -------------------------------------------------------------------------

struct QRLeastSquares::Impl {
    int terms;
    int columns;                // terms + 1: the values are the last column
    // Between folds the first rows hold everything known about the rows already folded in, so
    // memory does not grow with the number of points.
    Eigen::MatrixXd block;      // rows 0 .. columns-1: R; below: rows waiting to be folded in
    int waiting = 0;
    std::size_t rows = 0;

    explicit Impl(int n)
        : terms(n), columns(n + 1), block(Eigen::MatrixXd::Zero(n + 1 + kLegendreFoldRows, n + 1))
    {
    }

    // Replaces R and the waiting rows by the triangular factor of both stacked together.
    // Orthogonal reflections leave the sums of products of the columns unchanged, so the new R
    // describes the same least-squares problem as all the rows so far.
    void Fold()
    {
        if (waiting == 0)
            return;
        const int height = columns + waiting;
        Eigen::Ref<Eigen::MatrixXd> top = block.topRows(height);
        // The Ref makes Eigen factorise inside block itself; a plain matrix type would work on a
        // copy and leave block unchanged. The entries below the diagonal must then be zeroed, or
        // the next fold would take the stored reflections for data.
        Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(top);
        // The triangular factor stays in the first rows; below it are the
        // reflections, which are not needed.
        block.topRows(columns).triangularView<Eigen::StrictlyLower>().setZero();
        waiting = 0;
    }
};

// At least one term is kept, so the matrices in Solve are never empty.
QRLeastSquares::QRLeastSquares(int terms) : m_impl(std::make_unique<Impl>(std::max(terms, 1))) {}
QRLeastSquares::~QRLeastSquares() = default;
QRLeastSquares::QRLeastSquares(QRLeastSquares&&) noexcept = default;
QRLeastSquares& QRLeastSquares::operator=(QRLeastSquares&&) noexcept = default;

int QRLeastSquares::Terms() const
{
    return m_impl->terms;
}

std::size_t QRLeastSquares::Rows() const
{
    return m_impl->rows;
}

// The value goes into the last column, so the reflections applied to the design transform it as
// well and no separate right-hand side is needed. A full block is folded at once, which leaves a
// free slot for the next row.
void QRLeastSquares::AddRow(const double* basis, double value)
{
    Impl& d = *m_impl;
    const int r = d.columns + d.waiting;
    for (int j = 0; j < d.terms; ++j)
        d.block(r, j) = basis[j];
    d.block(r, d.terms) = value;
    ++d.rows;
    if (++d.waiting == kLegendreFoldRows)
        d.Fold();
}

// The rows of the other triangular factor are added like ordinary data, its last row included,
// since that one carries the residual. Both accumulators must have the same number of terms. The
// other one is folded on the way, but keeps its contents.
void QRLeastSquares::Merge(QRLeastSquares& other)
{
    Impl& o = *other.m_impl;
    o.Fold();
    Impl& d = *m_impl;
    // AddRow counts the triangular rows too, so the true total is restored at the end: with 4
    // terms, merging 2000 rows into 1000 must give 3000, not 1005.
    const std::size_t rows = d.rows;
    for (int i = 0; i < o.columns; ++i) {
        std::vector<double> row(static_cast<std::size_t>(o.columns));
        for (int j = 0; j < o.columns; ++j)
            row[static_cast<std::size_t>(j)] = o.block(i, j);
        AddRow(row.data(), row.back());
    }
    d.rows = rows + o.rows;
}

bool QRLeastSquares::Solve(Solution& s, double threshold)
{
    Impl& d = *m_impl;
    d.Fold();
    const int n = d.terms;
    if (d.rows < static_cast<std::size_t>(n))
        return false;
    // After the fold the block reads [R, Q^T y; 0, residual]. The corner entry is, up to sign, the
    // length of the part of the values that no combination of the terms can reach.
    const Eigen::MatrixXd r = d.block.topLeftCorner(n, n);
    const Eigen::VectorXd qtb = d.block.block(0, n, n, 1);
    const double residual = d.block(n, n);
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(r, Eigen::ComputeFullU | Eigen::ComputeFullV);
    if (svd.info() != Eigen::Success)
        return false;
    const Eigen::VectorXd w = svd.singularValues();
    const Eigen::MatrixXd& u = svd.matrixU();
    const Eigen::MatrixXd& v = svd.matrixV();
    // Eigen sorts singular values in decreasing order, so the first is the largest. If it is 200,
    // the default threshold drops values up to 0.002.
    const double wmax = n > 0 ? w(0) : 0.0;
    const Eigen::VectorXd utb = u.transpose() * qtb;
    Eigen::VectorXd inverse = Eigen::VectorXd::Zero(n);
    double chisq = residual * residual;
    int rank = 0;
    for (int k = 0; k < n; ++k) {
        if (w(k) > threshold * wmax && w(k) > 0.0) {
            inverse(k) = 1.0 / w(k);
            ++rank;
        } else {
            // A dropped direction is not fitted, so its share of the values stays in the residual
            // and is added to chisq.
            chisq += utb(k) * utb(k);
        }
    }
    // Dropped directions have a zero inverse, which yields the shortest coefficient vector among
    // the equally good ones.
    const Eigen::VectorXd a = v * inverse.cwiseProduct(utb);
    // Multiplying this by its own transpose gives V diag(1/w^2) V^T. It is not scaled by chisq, so
    // the errors correspond to values with unit standard deviation.
    const Eigen::MatrixXd vs = v * inverse.asDiagonal();
    const Eigen::MatrixXd cov = vs * vs.transpose();
    s.coefficients.assign(a.data(), a.data() + n);
    s.singularValues.assign(w.data(), w.data() + n);
    s.covariance.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    s.errors.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            s.covariance[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)] =
                cov(i, j);
        s.errors[static_cast<std::size_t>(i)] = std::sqrt(std::max(cov(i, i), 0.0));
    }
    s.chisq = chisq;
    s.rank = rank;
    return true;
}

// Checks the input, lets each worker fold a share of the points, merges the parts and solves once.
// The result is written only after a successful solve, so a failure leaves it untouched.
bool FitLegendrePolynomial3D(const LegendreGrid& grid, const std::uint32_t* indices, const float* values,
                             std::size_t count, int threads, LegendreFitResult& result, std::string& message)
{
    const int terms = LegendreTermCount(grid.orders);
    if (grid.size <= 0 || grid.planes <= 0 || terms <= 0) {
        message = "ERROR: The polynomial fit has no grid or no terms.";
        return false;
    }
    if (count < static_cast<std::size_t>(terms)) {
        message = "ERROR: Too few points (" + std::to_string(count) + ") for a polynomial of " +
                  std::to_string(terms) + " terms.";
        return false;
    }
    // Computed in 64 bits because a grid of 2048 x 2048 x 1024 already has 2^32 positions.
    const std::uint64_t side = static_cast<std::uint64_t>(grid.size);
    const std::uint64_t positions = side * side * static_cast<std::uint64_t>(grid.planes);
    // Checked before any work starts, since the table lookups in the workers rely on valid
    // indices.
    for (std::size_t i = 0; i < count; ++i)
        if (indices[i] >= positions) {
            message = "ERROR: A point of the polynomial fit lies outside its grid.";
            return false;
        }

    const std::size_t o = static_cast<std::size_t>(grid.orders);
    const std::vector<double> tx = LegendreAxisTable(grid.size, grid.orders);
    const std::vector<double> tz = LegendreAxisTable(grid.planes, grid.orders);
    const std::vector<LegendreTerm> t = LegendreTerms(grid.orders);
    const std::uint64_t plane = side * side;

    // Each thread folds its own run of points.
    const std::size_t minimumPerThread = 16384;
    // 50000 points give at most 3 workers, and fewer than 32768 give one. The upper bound is at
    // least 1, as std::clamp requires.
    const int workers = static_cast<int>(
        std::clamp<std::size_t>(count / minimumPerThread, 1, static_cast<std::size_t>(std::max(threads, 1))));
    std::vector<QRLeastSquares> parts;
    parts.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w)
        parts.emplace_back(terms);
    auto fold = [&](int w) {
        QRLeastSquares& part = parts[static_cast<std::size_t>(w)];
        // Neighbouring runs share their boundary, so no point is lost or used twice: 10 points on
        // 3 workers give 0-2, 3-5 and 6-9.
        const std::size_t first = count * static_cast<std::size_t>(w) / static_cast<std::size_t>(workers);
        const std::size_t end = count * static_cast<std::size_t>(w + 1) / static_cast<std::size_t>(workers);
        std::vector<double> basis(static_cast<std::size_t>(terms));
        for (std::size_t i = first; i < end; ++i) {
            // Undoes the linear index: with size 128, index 16516 is plane 1 with 132 left over,
            // hence y = 1 and x = 4.
            const std::uint64_t at = indices[i];
            const std::uint64_t z = at / plane;
            const std::uint64_t y = (at % plane) / side;
            const std::uint64_t x = at % side;
            const double* pu = tx.data() + x * o;
            const double* pv = tx.data() + y * o;
            const double* pw = tz.data() + z * o;
            for (std::size_t k = 0; k < t.size(); ++k)
                basis[k] = pu[t[k].px] * pv[t[k].py] * pw[t[k].pz];
            part.AddRow(basis.data(), static_cast<double>(values[i]));
        }
    };
    if (workers == 1) {
        fold(0);
    } else {
        // (A part whose thread can not be started is folded here at once.)
        std::vector<std::unique_ptr<gy::SideThread>> pool;
        // The calling thread takes part 0 itself. Each worker writes only its own part, and w is
        // captured by value because the loop goes on changing it.
        for (int w = 1; w < workers; ++w)
            pool.push_back(std::make_unique<gy::SideThread>([&fold, w] { fold(w); }));
        fold(0);
        pool.clear();  // waits for every part
    }
    // Must come after all workers have ended. The fixed order keeps the rounding independent of
    // which thread finished first.
    for (int w = 1; w < workers; ++w)
        parts[0].Merge(parts[static_cast<std::size_t>(w)]);

    // Dependent terms are not an error. With one plane and two orders, P_1 in z is -1 everywhere,
    // a multiple of the constant term, so one singular value is dropped and the rank is 3 of 4.
    QRLeastSquares::Solution s;
    if (!parts[0].Solve(s)) {
        message = "ERROR: The least-squares fit of the intensity polynomial did not converge.";
        return false;
    }
    result.coefficients = std::move(s.coefficients);
    result.errors = std::move(s.errors);
    result.singularValues = std::move(s.singularValues);
    result.chisq = s.chisq;
    result.rank = s.rank;
    result.points = count;
    message.clear();
    return true;
}

// ---- evaluation ------------------------------------------------------------------------

LegendreFieldEvaluator::LegendreFieldEvaluator(const LegendreGrid& grid, const std::vector<double>& coefficients)
    : m_grid(grid), m_terms(LegendreTerms(grid.orders)), m_coefficients(coefficients),
      m_inPlane(LegendreAxisTable(grid.size, grid.orders)), m_depth(LegendreAxisTable(grid.planes, grid.orders))
{
    // Row reads one coefficient per term, so a short list is padded with zeros and a long one cut.
    m_coefficients.resize(m_terms.size(), 0.0);
}

// Doing the y and z factors once per row leaves only one product per order for each x. With two
// orders, c[0] collects the first three terms and c[1] the last. Neither y nor plane is
// range-checked.
void LegendreFieldEvaluator::Row(int y, int plane, double* out) const
{
    // The terms collapse to one polynomial in x for the row: c[px] P_px(x).
    const std::size_t o = static_cast<std::size_t>(m_grid.orders);
    std::vector<double> c(o, 0.0);
    const double* pv = m_inPlane.data() + static_cast<std::size_t>(y) * o;
    const double* pw = m_depth.data() + static_cast<std::size_t>(plane) * o;
    for (std::size_t k = 0; k < m_terms.size(); ++k) {
        const LegendreTerm& t = m_terms[k];
        c[static_cast<std::size_t>(t.px)] += m_coefficients[k] * pv[t.py] * pw[t.pz];
    }
    for (int x = 0; x < m_grid.size; ++x) {
        const double* pu = m_inPlane.data() + static_cast<std::size_t>(x) * o;
        double s = 0.0;
        for (std::size_t d = 0; d < o; ++d)
            s += c[d] * pu[d];
        out[x] = s;
    }
}

// A coefficient without a matching error is printed with 0.000, so the two lists may differ in
// length.
std::string LegendreFitReport(const std::vector<double>& coefficients, const std::vector<double>& errors)
{
    std::string report;
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "%7.3f %s %7.3f\n", coefficients[k], "  +-",
                      k < errors.size() ? errors[k] : 0.0);
        report += line;
    }
    return report;
}

}  // namespace gy
