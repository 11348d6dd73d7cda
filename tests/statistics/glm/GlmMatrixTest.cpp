// The GLM's matrix road: singular matrices are a status, the pseudo-inverse
// is the inverse of a well-conditioned design and agrees with the math
// library's single-precision SVD fit.
#include "math/LeastSquares.h"
#include "math/NumericArrays.h"
#include "statistics/glm/GlmMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A sine, a box of 10 points off and 10 on, and a constant. T must be above 10: with fewer rows
// the box column is all 0 and the design becomes singular.
Eigen::MatrixXd GlmMatrixTestDesign(int T)
{
    Eigen::MatrixXd x(T, 3);
    for (int t = 0; t < T; ++t) {
        x(t, 0) = std::sin(0.3 * t);
        x(t, 1) = (t / 10) % 2;
        x(t, 2) = 1.0;
    }
    return x;
}

}  // namespace

TEST(GlmMatrix, SingularMatricesAreReportedNotThrown)
{
    // The 7s on the diagonal show whether a failed inversion writes to its output.
    Eigen::MatrixXd inv = Eigen::MatrixXd::Identity(2, 2) * 7.0;
    Eigen::MatrixXd singular(2, 2);
    // The second row is twice the first: 1 * 4 - 2 * 2 = 0.
    singular << 1.0, 2.0, 2.0, 4.0;
    const gy::GlmInverseStatus st = gy::InvertGlmMatrix(singular, inv);
    EXPECT_FALSE(st.ok);
    EXPECT_DOUBLE_EQ(inv(0, 0), 7.0);  // untouched

    Eigen::MatrixXd a(2, 2);
    a << 4.0, 1.0, 1.0, 3.0;
    ASSERT_TRUE(gy::InvertGlmMatrix(a, inv).ok);
    EXPECT_TRUE((a * inv).isApprox(Eigen::MatrixXd::Identity(2, 2), 1e-12));

    Eigen::MatrixXd nan = a;
    nan(0, 1) = std::nan("");
    EXPECT_FALSE(gy::InvertGlmMatrix(nan, inv).ok);
}

TEST(GlmMatrix, ReducedModelOfDependentColumnsIsSingular)
{
    Eigen::MatrixXd x = GlmMatrixTestDesign(40);
    x.col(1) = 2.0 * x.col(2);  // a constant predictor beside the constant
    Eigen::MatrixXd inv;
    // The flags name the columns that stay. Keeping columns 1 and 2 leaves the dependent pair;
    // keeping 0 and 2 drops one of the pair and gives a 2 x 2 inverse.
    EXPECT_FALSE(gy::InvertReducedXtX(x, {false, true, true}, inv).ok);
    EXPECT_TRUE(gy::InvertReducedXtX(x, {true, false, true}, inv).ok);
    EXPECT_EQ(inv.rows(), 2);
}

TEST(GlmMatrix, PseudoInverseIsTheInverseOfAWellConditionedDesign)
{
    const Eigen::MatrixXd x = GlmMatrixTestDesign(60);
    const Eigen::MatrixXd c = gy::GlmPseudoInverseXtX(x);
    Eigen::MatrixXd inv;
    ASSERT_TRUE(gy::InvertGlmMatrix(x.transpose() * x, inv).ok);
    EXPECT_TRUE(c.isApprox(inv, 1e-10));
}

TEST(GlmMatrix, PseudoInverseSplitsTwinPredictorsEqually)
{
    Eigen::MatrixXd x = GlmMatrixTestDesign(60);
    Eigen::MatrixXd twin(60, 4);
    // The sine appears twice, so X'X has no ordinary inverse and any split of its weight fits
    // equally well.
    twin << x.col(0), x.col(0), x.col(1), x.col(2);
    const Eigen::MatrixXd c = gy::GlmPseudoInverseXtX(twin);
    Eigen::VectorXd y = 3.0 * x.col(0) + 2.0 * x.col(1) + 5.0 * x.col(2);
    const Eigen::VectorXd b = c * (twin.transpose() * y);
    // The pseudo-inverse picks the solution of smallest norm: 3 splits into 1.5 + 1.5, with
    // squares adding up to 4.5, against 9 for 3 + 0.
    EXPECT_NEAR(b[0], 1.5, 1e-9);
    EXPECT_NEAR(b[1], 1.5, 1e-9);
    EXPECT_NEAR(b[2], 2.0, 1e-9);
}

TEST(GlmMatrix, AgreesWithTheSinglePrecisionSvdFit)
{
    const int T = 50, ma = 3;
    const Eigen::MatrixXd x = GlmMatrixTestDesign(T);
    // These arrays count from 1 and Eigen's from 0, hence the shifts by one in the loops below.
    FloatMatrix table = AllocMatrix(1, T, 1, ma);
    FloatVector xs = AllocVector(1, T), ys = AllocVector(1, T), sig = AllocVector(1, T), a = AllocVector(1, ma),
                w = AllocVector(1, ma);
    FloatMatrix u = AllocMatrix(1, T, 1, ma), v = AllocMatrix(1, ma, 1, ma), cvm = AllocMatrix(1, ma, 1, ma);
    for (int t = 1; t <= T; ++t) {
        for (int j = 1; j <= ma; ++j)
            table[t][j] = static_cast<float>(x(t - 1, j - 1));
        xs[t] = static_cast<float>(t);
        ys[t] = static_cast<float>(2.0 * x(t - 1, 0) - x(t - 1, 1) + 10.0 + 0.1 * std::cos(1.7 * t));
        // Equal weights of 1 make the SVD covariance directly comparable to the inverse of X'X,
        // with no noise variance in it.
        sig[t] = 1.0f;
    }
    // The basis table reaches the fit through this global, so it has to be set before SvdFit runs
    // with GetBasisRow.
    g_pBasisTable = table;
    float chisq = 0.0f;
    ASSERT_TRUE(SvdFit(xs, ys, sig, T, a, ma, u, v, w, &chisq, GetBasisRow));
    SvdCovariance(v, ma, w, cvm);
    // Cleared before the table it was set from is freed at the end of the test, so that no later
    // fit can reach freed memory through it.
    g_pBasisTable = FloatMatrix();

    const Eigen::MatrixXd c = gy::GlmPseudoInverseXtX(x);
    Eigen::VectorXd y(T);
    for (int t = 0; t < T; ++t)
        y[t] = ys[t + 1];
    const Eigen::VectorXd b = c * (x.transpose() * y);
    for (int i = 0; i < ma; ++i) {
        // The tolerance is relative for large values and absolute near 0, wide enough for a fit
        // done in floats.
        EXPECT_NEAR(a[i + 1], b[i], 1e-4 * (1.0 + std::fabs(b[i])));
        for (int j = 0; j < ma; ++j)
            EXPECT_NEAR(cvm[i + 1][j + 1], c(i, j), 1e-4 * (1.0 + std::fabs(c(i, j))));
    }
    // Each array is freed with the same index bounds it was allocated with.
    FreeMatrix(table, 1, T, 1, ma);
    FreeMatrix(u, 1, T, 1, ma);
    FreeMatrix(v, 1, ma, 1, ma);
    FreeMatrix(cvm, 1, ma, 1, ma);
    FreeVector(xs, 1, T);
    FreeVector(ys, 1, T);
    FreeVector(sig, 1, T);
    FreeVector(a, 1, ma);
    FreeVector(w, 1, ma);
}
