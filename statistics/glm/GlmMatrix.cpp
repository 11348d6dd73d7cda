#include "statistics/glm/GlmMatrix.h"

#include <algorithm>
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

GlmInverseStatus InvertReducedXtX(const std::vector<GlmDesignBlock>& blocks, int n, const std::vector<bool>& keep,
                                  Eigen::MatrixXd& inverse)
{
    // Each kept column's place in Z.
    std::vector<Eigen::Index> place(static_cast<std::size_t>(std::max(0, n)), -1);
    Eigen::Index kept = 0;
    for (int j = 0; j < n && j < static_cast<int>(keep.size()); ++j)
        if (keep[static_cast<std::size_t>(j)])
            place[static_cast<std::size_t>(j)] = kept++;
    Eigen::MatrixXd ztz = Eigen::MatrixXd::Zero(kept, kept);
    for (const GlmDesignBlock& b : blocks) {
        const std::size_t width = b.cols.size();
        std::vector<std::size_t> own;  // the block's kept columns
        for (std::size_t k = 0; k < width; ++k)
            if (b.cols[k] >= 0 && b.cols[k] < n && place[static_cast<std::size_t>(b.cols[k])] >= 0)
                own.push_back(k);
        if (own.empty())
            continue;
        Eigen::MatrixXd z(b.rows, static_cast<Eigen::Index>(own.size()));
        for (int t = 0; t < b.rows; ++t)
            for (std::size_t k = 0; k < own.size(); ++k)
                z(t, static_cast<Eigen::Index>(k)) = b.values[static_cast<std::size_t>(t) * width + own[k]];
        const Eigen::MatrixXd part = z.transpose() * z;
        for (std::size_t i = 0; i < own.size(); ++i)
            for (std::size_t k = 0; k < own.size(); ++k)
                ztz(place[static_cast<std::size_t>(b.cols[own[i]])], place[static_cast<std::size_t>(b.cols[own[k]])]) +=
                    part(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k));
    }
    return InvertGlmMatrix(ztz, inverse);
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
