#include "statistics/glm/SerialCorrelation.h"

#include "math/Statistics.h"

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

float LagOneCorrelation(const Eigen::VectorXd& e, Eigen::Index count)
{
    if (count < 3)
        return 0.0f;
    std::vector<float> a(static_cast<std::size_t>(count - 1)), b(static_cast<std::size_t>(count - 1));
    for (Eigen::Index t = 0; t + 1 < count; ++t) {
        a[static_cast<std::size_t>(t)] = static_cast<float>(e[t]);
        b[static_cast<std::size_t>(t)] = static_cast<float>(e[t + 1]);
    }
    float r = 0.0f;
    PearsonR(a.data(), b.data(), static_cast<std::uint32_t>(a.size()), &r);
    return std::isfinite(r) ? r : 0.0f;
}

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
    if (!std::isfinite(r))
        return 0;
    const double k = std::trunc(20.0 * static_cast<double>(r) + 0.5) - 1.0;
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(kAr1Slots - 1)));
}

Eigen::MatrixXd PrewhitenDesign(const Eigen::MatrixXd& x, double rho)
{
    const Eigen::Index T = x.rows();
    if (T < 2)
        return Eigen::MatrixXd(0, x.cols());
    return x.bottomRows(T - 1) - rho * x.topRows(T - 1);
}

GlmInverseStatus ComputeAR1Inverses(const Eigen::MatrixXd& x, const Ar1Request& request, Ar1SlotTables& tables)
{
    const std::array<float, kAr1Slots> rho = Ar1SlotValues();
    Ar1SlotTables out;
    GlmInverseStatus worst;
    for (int k = 0; k < kAr1Slots; ++k) {
        const Eigen::MatrixXd xs = PrewhitenDesign(x, rho[static_cast<std::size_t>(k)]);
        Eigen::MatrixXd inv;
        GlmInverseStatus st = InvertGlmMatrix(xs.transpose() * xs, inv);
        if (!st.ok)
            return st;
        out.full.push_back(std::move(inv));
        if (request.means)
            out.means.push_back(xs.colwise().sum().transpose() / static_cast<double>(std::max<Eigen::Index>(1, xs.rows())));
        const struct {
            bool wanted;
            int kind;
            std::vector<Eigen::MatrixXd>* table;
        } sets[] = {{request.zero, 0, &out.zero}, {request.nonPos, -1, &out.nonPos}, {request.nonNeg, 1, &out.nonNeg}};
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
                  const Ar1SlotTables& tables)
{
    Ar1Refit fit;
    const Eigen::Index T = y.size();
    const Eigen::VectorXd e = y - yhatOrdinary;
    fit.r = LagOneCorrelation(e, T);
    fit.slot = Ar1Slot(fit.r);
    const double rho = Ar1SlotValues()[static_cast<std::size_t>(fit.slot)];
    const Eigen::VectorXd ys = y.tail(T - 1) - rho * y.head(T - 1);
    const Eigen::MatrixXd xs = PrewhitenDesign(x, rho);
    fit.q = xs.transpose() * ys;
    fit.b = tables.full[static_cast<std::size_t>(fit.slot)] * fit.q;
    const double n1 = static_cast<double>(T - 1);
    const double sy = ys.sum();
    fit.mean = sy / n1;
    fit.sst = ys.squaredNorm() - sy * sy / n1;
    const Eigen::VectorXd yh = xs * fit.b;
    const double sh = yh.sum();
    const double ssm = yh.squaredNorm() - sh * sh / n1;
    fit.R = ssm >= 0.0 && fit.sst > 0.0 ? std::sqrt(ssm / fit.sst) : 0.0;
    fit.rAfter = LagOneCorrelation(ys - yh, T - 1);
    return fit;
}

}  // namespace gy
