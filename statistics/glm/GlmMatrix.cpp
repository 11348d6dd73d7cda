/*
 * Inverts X'X and parts of its inverse, finds the predictors of a design that depend linearly on
 * one another, and words the error texts for both cases. The reduced and partial inversions build
 * a small matrix and hand it to InvertGlmMatrix, which alone decides whether it counts as
 * singular. InvertInversePart prepares the matrix that ExtraSumOfSquares then applies to the
 * betas, with the same column list. The dependency checks read a dense or a per-study design
 * through a row visitor, so that one routine serves both layouts. Nothing is kept between calls:
 * results come back as return values or through the output matrix.
 */
#include "statistics/glm/GlmMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace gy {

// Every refusal leaves `inverse` as it was, since the result is built aside and moved in last. An
// empty matrix is no refusal: it gives a 0 x 0 inverse.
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
    // This factorization does not report a singular matrix by itself, so the estimated reciprocal
    // condition number has to decide.
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
    status.rcond = lu.rcond();
    // Negated so that a NaN estimate is refused too.
    if (!(status.rcond >= kGlmSingularRcond)) {
        status.ok = false;
        return status;
    }
    Eigen::MatrixXd inv = lu.inverse();
    // A good condition number does not rule out overflow: the 1 x 1 matrix 1e-310 has rcond 1, but
    // its inverse exceeds the range of a double.
    if (!inv.allFinite()) {
        status.ok = false;
        return status;
    }
    inverse = std::move(inv);
    return status;
}

// Sums v v' / w^2 over the singular values w of X and their right vectors v. X'X is never formed,
// which would square the condition number, and directions X does not determine are left out, so a
// dependent design still gives a finite matrix.
Eigen::MatrixXd GlmPseudoInverseXtX(const Eigen::MatrixXd& x)
{
    const Eigen::Index n = x.cols();
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(n, n);
    if (n == 0 || x.rows() == 0)
        return c;
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(x, Eigen::ComputeThinV);
    const Eigen::VectorXd& w = svd.singularValues();
    const Eigen::MatrixXd& v = svd.matrixV();
    // Relative to the largest singular value: with 10 and 1e-5 the limit is 1e-4, and the second
    // is skipped instead of adding a term of size 1e10. An all-zero design has limit 0, passes no
    // value and returns zeros.
    const double limit = 1e-5 * (w.size() ? w.maxCoeff() : 0.0);
    for (Eigen::Index k = 0; k < w.size(); ++k) {
        if (!(w[k] > limit) || w[k] == 0.0)
            continue;
        const double s = 1.0 / (w[k] * w[k]);
        c.noalias() += s * v.col(k) * v.col(k).transpose();
    }
    return c;
}

namespace {

// The columns of a design of n columns taking part in a direction its X'X
// leaves out. forEachRow(visit) calls visit(columns, values, count) once per
// row with the row's non-zero values and their columns.
template <typename ForEachRow>
std::vector<int> DependentColumnsOf(Eigen::Index n, const ForEachRow& forEachRow)
{
    // forEachRow runs twice, first to find the groups and then to sum the products, so it must
    // deliver the same rows both times. The columns it names index arrays of size n and must lie
    // in 0..n-1.
    if (n <= 0)
        return {};
    // The columns fall apart into groups that no row joins (each study's own
    // columns in a design of several studies): X'X is 0 between two groups,
    // so its eigenvalues and null directions are those of the groups' parts,
    // each found on its own.
    std::vector<Eigen::Index> parent(static_cast<std::size_t>(n));
    for (Eigen::Index j = 0; j < n; ++j)
        parent[static_cast<std::size_t>(j)] = j;
    const auto root = [&parent](Eigen::Index j) {
        // Each step also points j at its grandparent, which keeps later searches short.
        while (parent[static_cast<std::size_t>(j)] != j)
            j = parent[static_cast<std::size_t>(j)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(j)])];
        return j;
    };
    bool anyRow = false;
    forEachRow([&](const Eigen::Index* columns, const double*, std::size_t count) {
        anyRow = true;
        // Joining every column to the row's first is enough to put the whole row in one group. The
        // smaller root becomes the parent, so a group's root is its lowest column.
        for (std::size_t k = 1; k < count; ++k) {
            const Eigen::Index a = root(columns[0]), b = root(columns[k]);
            if (a != b)
                parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
        }
    });
    if (!anyRow)
        return {};
    // Each column's group and place in it; the groups' columns ascend.
    std::vector<Eigen::Index> group(static_cast<std::size_t>(n)), place(static_cast<std::size_t>(n));
    std::vector<std::vector<int>> members;
    std::vector<Eigen::Index> groupOfRoot(static_cast<std::size_t>(n), -1);
    // Rows with non-zero columns {0, 2} and {1, 3} give the groups {0, 2} and {1, 3}; column 3
    // then has group 1 and place 1. A column that is zero in every row stays a group of its own.
    for (Eigen::Index j = 0; j < n; ++j) {
        Eigen::Index& g = groupOfRoot[static_cast<std::size_t>(root(j))];
        if (g < 0) {
            g = static_cast<Eigen::Index>(members.size());
            members.emplace_back();
        }
        group[static_cast<std::size_t>(j)] = g;
        place[static_cast<std::size_t>(j)] = static_cast<Eigen::Index>(members[static_cast<std::size_t>(g)].size());
        members[static_cast<std::size_t>(g)].push_back(static_cast<int>(j));
    }
    // Each group's part of X'X from the rows' non-zero values.
    std::vector<Eigen::MatrixXd> parts(members.size());
    for (std::size_t g = 0; g < members.size(); ++g) {
        const auto size = static_cast<Eigen::Index>(members[g].size());
        parts[g] = Eigen::MatrixXd::Zero(size, size);
    }
    forEachRow([&](const Eigen::Index* columns, const double* values, std::size_t count) {
        if (count == 0)
            return;
        // The first column stands for the whole row, because the first pass joined all columns of
        // a row into one group.
        Eigen::MatrixXd& part = parts[static_cast<std::size_t>(group[static_cast<std::size_t>(columns[0])])];
        for (std::size_t a = 0; a < count; ++a)
            for (std::size_t b = 0; b < count; ++b)
                part(place[static_cast<std::size_t>(columns[a])], place[static_cast<std::size_t>(columns[b])]) +=
                    values[a] * values[b];
    });
    // The eigenvalues of X'X (the squares of X's singular values), group by
    // group; the limit is taken from the largest of all.
    std::vector<Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>> eigen(parts.size());
    double largestLambda = 0.0;
    for (std::size_t g = 0; g < parts.size(); ++g) {
        eigen[g].compute(parts[g]);
        if (eigen[g].info() != Eigen::Success)
            return {};
        largestLambda = std::max(largestLambda, eigen[g].eigenvalues()[eigen[g].eigenvalues().size() - 1]);
    }
    // 1e-10 on eigenvalues is 1e-5 on singular values, the same cut as in GlmPseudoInverseXtX. A
    // column of zeros has eigenvalue 0 and so is reported as dependent.
    const double limit = 1e-10 * largestLambda;
    std::vector<bool> involved(static_cast<std::size_t>(n), false);
    bool any = false;
    for (std::size_t g = 0; g < parts.size(); ++g) {
        const Eigen::VectorXd& lambda = eigen[g].eigenvalues();  // ascending
        const std::vector<int>& columns = members[g];
        // The ascending order lets the loop stop at the first eigenvalue above the limit.
        for (Eigen::Index k = 0; k < lambda.size() && lambda[k] <= limit; ++k) {
            const Eigen::VectorXd d = eigen[g].eigenvectors().col(k);
            // For columns A, B, A + B and an unrelated D in one group, the null direction is
            // proportional to (1, 1, -1, 0). The relative threshold marks the first three and
            // passes over the rounding noise at D.
            const double largest = d.cwiseAbs().maxCoeff();
            for (Eigen::Index i = 0; i < d.size(); ++i)
                if (std::fabs(d[i]) > 1e-3 * largest) {
                    involved[static_cast<std::size_t>(columns[static_cast<std::size_t>(i)])] = true;
                    any = true;
                }
        }
    }
    std::vector<int> columns;
    if (any)
        for (Eigen::Index j = 0; j < n; ++j)
            if (involved[static_cast<std::size_t>(j)])
                columns.push_back(static_cast<int>(j));
    return columns;
}

// The rows of a T x n design whose value at (t, j) is at(t, j), each with its
// non-zero values, to visit.
template <typename At, typename Visit>
void ForEachDenseRow(Eigen::Index T, Eigen::Index n, const At& at, const Visit& visit)
{
    // Both buffers are reused for the next row, so a visitor may use the pointers only during its
    // call.
    std::vector<Eigen::Index> nonZero;
    std::vector<double> value;
    for (Eigen::Index t = 0; t < T; ++t) {
        nonZero.clear();
        value.clear();
        for (Eigen::Index j = 0; j < n; ++j)
            if (const double v = at(t, j); v != 0.0) {
                nonZero.push_back(j);
                value.push_back(v);
            }
        visit(nonZero.data(), value.data(), nonZero.size());
    }
}

template <typename At>
std::vector<int> DenseDependentColumns(Eigen::Index T, Eigen::Index n, const At& at)
{
    return DependentColumnsOf(n, [&](const auto& visit) { ForEachDenseRow(T, n, at, visit); });
}

}  // namespace

std::vector<int> GlmDependentColumns(const Eigen::MatrixXd& x)
{
    return DenseDependentColumns(x.rows(), x.cols(), [&](Eigen::Index t, Eigen::Index j) { return x(t, j); });
}

std::vector<int> GlmDependentColumns(const float* design, Eigen::Index rows, Eigen::Index cols)
{
    return DenseDependentColumns(rows, cols, [&](Eigen::Index t, Eigen::Index j) {
        // The design is stored row by row, one time point after another.
        return static_cast<double>(design[static_cast<std::size_t>(t * cols + j)]);
    });
}

std::vector<int> GlmDependentColumns(const GlmState& glm)
{
    if (glm.designBlocks.empty())
        return GlmDependentColumns(glm.design.data(), glm.timePoints, glm.predictors);
    // A block holds values only for its own columns; the others are zero in its rows and need no
    // visit. b.cols turns a place in the block into a column of the whole design.
    return DependentColumnsOf(glm.predictors, [&glm](const auto& visit) {
        std::vector<Eigen::Index> nonZero;
        std::vector<double> value;
        for (const GlmDesignBlock& b : glm.designBlocks) {
            const std::size_t width = b.cols.size();
            for (int t = 0; t < b.rows; ++t) {
                nonZero.clear();
                value.clear();
                for (std::size_t k = 0; k < width; ++k)
                    if (const double v = b.values[static_cast<std::size_t>(t) * width + k]; v != 0.0) {
                        nonZero.push_back(b.cols[k]);
                        value.push_back(v);
                    }
                visit(nonZero.data(), value.data(), nonZero.size());
            }
        }
    });
}

// `what` completes the sentence after "so", for example "no map is made from this GLM". A column
// without a name is shown by its number counted from 1.
std::string GlmDependentColumnsMessage(const std::vector<int>& columns, const std::vector<std::string>& names,
                                       const char* what)
{
    std::string list;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::size_t j = static_cast<std::size_t>(columns[k]);
        const std::string name =
            j < names.size() && !names[j].empty() ? names[j] : "predictor " + std::to_string(j + 1);
        // Three names read "A", "B" and "C".
        if (k > 0)
            list += k + 1 == columns.size() ? " and " : ", ";
        list += "\"" + name + "\"";
    }
    return "ERROR: The predictors " + list + " are linearly dependent: their betas cannot be told apart, so " + what +
           ".\n\nLeave out one of them (for example one of a set of predictors that add up to the constant, or a "
           "predictor that is a sum of others). The previous GLM and maps are kept.";
}

// The inverse is indexed by place among the kept columns: keep = {true, false, true} gives a 2 x 2
// matrix whose second row belongs to column 2. Columns beyond the end of `keep` count as dropped.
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

// Gives the same ordering as the dense overload without building the whole T x n design. Summing
// the blocks' products is valid as long as each design row belongs to one block.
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
        // Added rather than assigned, so that a column held by several blocks gathers its products
        // from all of them.
        for (std::size_t i = 0; i < own.size(); ++i)
            for (std::size_t k = 0; k < own.size(); ++k)
                ztz(place[static_cast<std::size_t>(b.cols[own[i]])], place[static_cast<std::size_t>(b.cols[own[k]])]) +=
                    part(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k));
    }
    return InvertGlmMatrix(ztz, inverse);
}

// The inverse of a block of (X'X)^-1 is not the matching block of X'X: it is what remains of these
// columns once the others are accounted for. With X'X = [2 -1; -1 2], the inverse holds 2/3 at (0,
// 0), so column 0 gives 1.5, not 2.
GlmInverseStatus InvertInversePart(const Eigen::MatrixXd& inverse, const std::vector<int>& columns, Eigen::MatrixXd& part)
{
    const auto k = static_cast<Eigen::Index>(columns.size());
    Eigen::MatrixXd c(k, k);
    for (Eigen::Index i = 0; i < k; ++i)
        for (Eigen::Index j = 0; j < k; ++j)
            c(i, j) = inverse(columns[static_cast<std::size_t>(i)], columns[static_cast<std::size_t>(j)]);
    return InvertGlmMatrix(c, part);
}

// `part` must come from InvertInversePart with the same columns in the same order, while b holds
// the betas of all predictors. With the part 1.5 and a beta of 2 the result is 2 * 1.5 * 2 = 6.
double ExtraSumOfSquares(const Eigen::MatrixXd& part, const std::vector<int>& columns, const Eigen::VectorXd& b)
{
    const auto k = static_cast<Eigen::Index>(columns.size());
    Eigen::VectorXd bs(k);
    for (Eigen::Index i = 0; i < k; ++i)
        bs[i] = b[columns[static_cast<std::size_t>(i)]];
    return bs.dot(part * bs);
}

std::string GlmSingularMessage(const char* what)
{
    char text[256];
    // `what` is a noun phrase that follows "The", such as "prewhitened design". A text too long
    // for the buffer is cut off, still terminated.
    std::snprintf(text, sizeof text,
                  "ERROR: The %s cannot be inverted (its predictors are linearly dependent).\n\n"
                  "The previous GLM and maps are kept.",
                  what);
    return text;
}

}  // namespace gy
