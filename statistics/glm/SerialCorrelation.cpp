/*
 * Estimates the lag-1 correlation of a fit's residuals, rounds it to one of a fixed set of
 * coefficients and refits on data with that correlation taken out. ComputeAR1Inverses does the
 * work that depends on the design alone, one set of inverses per slot, so RefitAR1 needs no matrix
 * inversion for a course. Both build their rows with PrewhitenDesign, so the tables and the refit
 * must be given the same design and runs. Slot numbers index the coefficients and the tables
 * alike.
 */
#include "statistics/glm/SerialCorrelation.h"


#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// The runs of a design of `rows` rows (one run when none are given).
std::vector<int> RunsOf(const std::vector<int>& runs, Eigen::Index rows)
{
    return runs.empty() ? std::vector<int>{static_cast<int>(rows)} : runs;
}

// A kind of 0 keeps columns whose selection is exactly 0, a negative kind those <= 0, a positive
// kind those >= 0. With selection {1, 0, -1}, kind -1 keeps columns 1 and 2. Columns past the end
// of the selection are dropped.
Eigen::MatrixXd SelectColumns(const Eigen::MatrixXd& x, const std::vector<float>& selection, int kind)
{
    std::vector<Eigen::Index> keep;
    for (Eigen::Index j = 0; j < x.cols() && j < static_cast<Eigen::Index>(selection.size()); ++j) {
        const float s = selection[static_cast<std::size_t>(j)];
        if ((kind == 0 && s == 0.0f) || (kind < 0 && s <= 0.0f) || (kind > 0 && s >= 0.0f))
            keep.push_back(j);
    }
    Eigen::MatrixXd z(x.rows(), static_cast<Eigen::Index>(keep.size()));
    for (std::size_t k = 0; k < keep.size(); ++k)
        z.col(static_cast<Eigen::Index>(k)) = x.col(keep[k]);
    return z;
}

}  // namespace

std::array<float, kAr1Slots> Ar1SlotValues()
{
    std::array<float, kAr1Slots> rho{};
    float acc = 0.05f;
    for (int k = 0; k < kAr1Slots && acc < 1.0f; ++k, acc += 0.05f)
        rho[static_cast<std::size_t>(k)] = acc;
    return rho;
}

int Ar1Slot(float r)
{
    // NaN would pass through std::clamp, and its conversion to int is undefined.
    if (!std::isfinite(r))
        return 0;
    // r = 0.32 gives 6.9, truncated to 6, so slot 5 and a coefficient near 0.30. A negative r ends
    // in slot 0 and is still corrected with 0.05.
    const double k = std::trunc(20.0 * static_cast<double>(r) + 0.5) - 1.0;
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(kAr1Slots - 1)));
}

template <class Count>
std::vector<int> Ar1RunsOf(const std::vector<Count>& lengths, int T)
{
    long long sum = 0;
    std::vector<int> runs;
    for (Count n : lengths) {
        // One length out of range rejects the whole list. For T >= 0 the upper bound also keeps
        // the conversion to int below exact.
        if (n < 0 || n > static_cast<Count>(T))
            return {T};
        sum += static_cast<long long>(n);
        runs.push_back(static_cast<int>(n));
    }
    // {50, 60} for T = 100 falls back to {100}, while an empty run, as in {0, 100}, is accepted.
    if (runs.empty() || sum != T)
        return {T};
    return runs;
}

std::vector<int> Ar1Runs(const std::vector<std::uint32_t>& lengths, int T) { return Ar1RunsOf(lengths, T); }
std::vector<int> Ar1Runs(const std::vector<int>& lengths, int T) { return Ar1RunsOf(lengths, T); }

int Ar1PrewhitenedRows(const std::vector<int>& runs)
{
    int rows = 0;
    // The limit at 0 keeps an empty run from taking a row away from the others: {5, 1, 0} gives 4.
    for (int n : runs)
        rows += std::max(0, n - 1);
    return rows;
}

Eigen::MatrixXd PrewhitenDesign(const Eigen::MatrixXd& x, double rho, const std::vector<int>& runs)
{
    const std::vector<int> own = RunsOf(runs, x.rows());
    Eigen::MatrixXd xs(Ar1PrewhitenedRows(own), x.cols());
    // `row` walks the input and `out` the result, which falls one row further behind per non-empty
    // run. Runs {3, 2} give three rows, from the input pairs (0, 1), (1, 2) and (3, 4); the pair
    // (2, 3) would cross runs.
    Eigen::Index row = 0, out = 0;
    for (int n : own) {
        if (n >= 2) {
            xs.middleRows(out, n - 1) = x.middleRows(row + 1, n - 1) - rho * x.middleRows(row, n - 1);
            out += n - 1;
        }
        row += n;
    }
    return xs;
}

Eigen::VectorXd PrewhitenCourse(const Eigen::VectorXd& y, double rho, const std::vector<int>& runs)
{
    return PrewhitenDesign(y, rho, runs);
}

float LagCorrelationWithinRuns(const double* e, const std::vector<int>& lengths, int lag, int gap)
{
    // Two passes over the pairs: their means, then the centred sums.
    const auto forPairs = [&](auto&& take) {
        std::size_t at = 0;
        for (int n : lengths) {
            for (int t = 0; t + lag < n; ++t)
                take(e[at + static_cast<std::size_t>(t)], e[at + static_cast<std::size_t>(t + lag)]);
            // With lengths {3, 2} and gap 1 the second run starts at e[4], with gap 0 at e[3].
            at += static_cast<std::size_t>(std::max(0, n) + gap);
        }
    };
    double sa = 0.0, sb = 0.0;
    long long pairs = 0;
    forPairs([&](double a, double b) {
        sa += a;
        sb += b;
        ++pairs;
    });
    if (lag < 0 || pairs < 2)
        return 0.0f;
    // The earlier and the later values of the pairs have separate means, because each set lacks
    // one end of its run.
    const double ma = sa / static_cast<double>(pairs), mb = sb / static_cast<double>(pairs);
    double saa = 0.0, sbb = 0.0, sab = 0.0;
    forPairs([&](double a, double b) {
        saa += (a - ma) * (a - ma);
        sbb += (b - mb) * (b - mb);
        sab += (a - ma) * (b - mb);
    });
    // Written as a negated test so that NaN sums also give 0.
    if (!(saa > 0.0) || !(sbb > 0.0))
        return 0.0f;
    const double r = sab / std::sqrt(saa * sbb);
    return std::isfinite(r) ? static_cast<float>(r) : 0.0f;
}

GlmInverseStatus ComputeAR1Inverses(const Eigen::MatrixXd& x, const Ar1Request& request, Ar1SlotTables& tables,
                                    const std::vector<int>& runs)
{
    const std::array<float, kAr1Slots> rho = Ar1SlotValues();
    // Filled locally and moved out at the end, so a singular matrix in a late slot leaves the
    // caller's tables as they were.
    Ar1SlotTables out;
    GlmInverseStatus worst;
    for (int k = 0; k < kAr1Slots; ++k) {
        const Eigen::MatrixXd xs = PrewhitenDesign(x, rho[static_cast<std::size_t>(k)], runs);
        Eigen::MatrixXd inv;
        GlmInverseStatus st = InvertGlmMatrix(xs.transpose() * xs, inv);
        if (!st.ok)
            return st;
        out.full.push_back(std::move(inv));
        if (request.means)
            out.means.push_back(xs.colwise().sum().transpose() /
                                static_cast<double>(std::max<Eigen::Index>(1, xs.rows())));
        const struct {
            bool wanted;
            int kind;
            std::vector<Eigen::MatrixXd>* table;
        } sets[] = {{request.zero, 0, &out.zero}, {request.nonPos, -1, &out.nonPos}, {request.nonNeg, 1, &out.nonNeg}};
        // Without a selection the reduced tables stay empty even when they are requested.
        for (const auto& set : sets) {
            if (!set.wanted || !request.selection)
                continue;
            const Eigen::MatrixXd z = SelectColumns(xs, *request.selection, set.kind);
            Eigen::MatrixXd zi;
            st = InvertGlmMatrix(z.transpose() * z, zi);
            if (!st.ok)
                return st;
            set.table->push_back(std::move(zi));
        }
    }
    tables = std::move(out);
    return worst;
}

Ar1Refit RefitAR1(const Eigen::MatrixXd& x, const Eigen::VectorXd& y, const Eigen::VectorXd& yhatOrdinary,
                  const Ar1SlotTables& tables, const std::vector<int>& runs)
{
    Ar1Refit fit;
    const std::vector<int> own = RunsOf(runs, y.size());
    const Eigen::VectorXd e = y - yhatOrdinary;
    fit.r = LagCorrelationWithinRuns(e.data(), own, 1);
    fit.slot = Ar1Slot(fit.r);
    const double rho = Ar1SlotValues()[static_cast<std::size_t>(fit.slot)];
    const Eigen::VectorXd ys = PrewhitenCourse(y, rho, own);
    const Eigen::MatrixXd xs = PrewhitenDesign(x, rho, own);
    fit.q = xs.transpose() * ys;
    // The normal equations solved with the stored inverse; tables.full must hold an entry for this
    // slot, as it does after a successful ComputeAR1Inverses.
    fit.b = tables.full[static_cast<std::size_t>(fit.slot)] * fit.q;
    const double n1 = static_cast<double>(ys.size());
    const double sy = ys.sum();
    fit.mean = sy / n1;
    // The sum of squares about the mean without a second pass: {1, 2, 3} gives 14 - 36 / 3 = 2.
    fit.sst = ys.squaredNorm() - sy * sy / n1;
    const Eigen::VectorXd yh = xs * fit.b;
    const double sh = yh.sum();
    const double ssm = yh.squaredNorm() - sh * sh / n1;
    fit.R = ssm >= 0.0 && fit.sst > 0.0 ? std::sqrt(ssm / fit.sst) : 0.0;
    // The corrected residuals have one value fewer per run and lie without gaps, so runs {3, 2}
    // become {2, 1} here; the old lengths would pair values across runs.
    std::vector<int> inner;
    for (int n : own)
        inner.push_back(std::max(0, n - 1));
    const Eigen::VectorXd es = ys - yh;
    fit.rAfter = LagCorrelationWithinRuns(es.data(), inner, 1);
    return fit;
}

}  // namespace gy
