#include "statistics/glm/GlmMatrix.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace gy {

GlmInverseStatus InvertGlmMatrix(const Eigen::MatrixXd& a, Eigen::MatrixXd& inverse)
{
    GlmInverseStatus status;
    if (a.rows() != a.cols()) {
        status.ok = false;
        status.rcond = 0.0;
        return status;
    }
    if (a.rows() == 0) {
        inverse.resize(0, 0);
        return status;
    }
    if (!a.allFinite()) {
        status.ok = false;
        status.rcond = 0.0;
        return status;
    }
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
    status.rcond = lu.rcond();
    if (!(status.rcond >= kGlmSingularRcond)) {
        status.ok = false;
        return status;
    }
    Eigen::MatrixXd inv = lu.inverse();
    if (!inv.allFinite()) {
        status.ok = false;
        return status;
    }
    inverse = std::move(inv);
    return status;
}

Eigen::MatrixXd GlmPseudoInverseXtX(const Eigen::MatrixXd& x)
{
    const Eigen::Index n = x.cols();
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(n, n);
    if (n == 0 || x.rows() == 0)
        return c;
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(x, Eigen::ComputeThinV);
    const Eigen::VectorXd& w = svd.singularValues();
    const Eigen::MatrixXd& v = svd.matrixV();
    const double limit = 1e-5 * (w.size() ? w.maxCoeff() : 0.0);
    for (Eigen::Index k = 0; k < w.size(); ++k) {
        if (!(w[k] > limit) || w[k] == 0.0)
            continue;
        const double s = 1.0 / (w[k] * w[k]);
        c.noalias() += s * v.col(k) * v.col(k).transpose();
    }
    return c;
}

GlmInverseStatus InvertReducedXtX(const Eigen::MatrixXd& x, const std::vector<bool>& keep, Eigen::MatrixXd& inverse)
{
    std::vector<Eigen::Index> columns;
    for (Eigen::Index j = 0; j < x.cols() && j < static_cast<Eigen::Index>(keep.size()); ++j)
        if (keep[static_cast<std::size_t>(j)])
            columns.push_back(j);
    Eigen::MatrixXd z(x.rows(), static_cast<Eigen::Index>(columns.size()));
    for (std::size_t k = 0; k < columns.size(); ++k)
        z.col(static_cast<Eigen::Index>(k)) = x.col(columns[k]);
    return InvertGlmMatrix(z.transpose() * z, inverse);
}

std::string GlmSingularMessage(const char* what)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "ERROR: The %s cannot be inverted (its predictors are linearly dependent).\n\n"
                  "The previous GLM and maps are kept.",
                  what);
    return text;
}

}  // namespace gy
