// The AR(1) correction: the slot grid, each slot's inverse of the
// prewhitened design against numpy, and the prewhitened refit against
// statsmodels' GLSAR with a fixed coefficient.
#include "common/PythonScript.h"
#include "statistics/glm/SerialCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Three columns that the tests below rely on by position: blocks of 8 samples (t 0-7 give 0, 8-15
// give 1, then again), a sine that is not in step with the blocks, and the constant last.
Eigen::MatrixXd Ar1TestDesign(int T)
{
    Eigen::MatrixXd x(T, 3);
    for (int t = 0; t < T; ++t) {
        x(t, 0) = (t / 8) % 2;
        x(t, 1) = std::sin(0.21 * t);
        x(t, 2) = 1.0;
    }
    return x;
}

// AR(1) noise with coefficient phi over a signal of the design.
Eigen::VectorXd Ar1TestCourse(const Eigen::MatrixXd& x, double phi, unsigned seed)
{
    // A fixed seed makes a course repeatable from run to run with the same standard library.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 5.0);
    Eigen::VectorXd y(x.rows());
    double e = 0.0;
    for (Eigen::Index t = 0; t < x.rows(); ++t) {
        // The noise carries over from sample to sample, so e has to live outside the loop; it
        // starts at 0, and phi 0 leaves plain white noise.
        e = phi * e + noise(rng);
        y[t] = 30.0 * x(t, 0) - 12.0 * x(t, 1) + 800.0 + e;
    }
    return y;
}

}  // namespace

TEST(SerialCorrelation, SlotTable)
{
    // Slot k stands for about (k + 1) * 0.05, so 0.30 gives 5 and 0.5 gives 9. Values below the
    // grid, negative ones and NaN go to slot 0, and 0.99 is held at the last slot, 18.
    const struct {
        float r;
        int slot;
    } cases[] = {{0.30f, 5}, {0.024f, 0}, {-0.4f, 0}, {0.99f, 18}, {0.03f, 0}, {0.0f, 0}, {0.5f, 9}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gy::Ar1Slot(c.r), c.slot) << c.r;
    const auto rho = gy::Ar1SlotValues();
    EXPECT_FLOAT_EQ(rho[0], 0.05f);
    EXPECT_FLOAT_EQ(rho[5], 0.30f);
    EXPECT_NEAR(rho[18], 0.95f, 1e-6f);
    // The grid is built by repeated float addition. The comparison is exact, so a table computed
    // as (k + 1) * 0.05f could differ in the last bits and fail.
    float acc = 0.05f;
    for (int k = 0; k < gy::kAr1Slots; ++k, acc += 0.05f)
        EXPECT_EQ(rho[static_cast<std::size_t>(k)], acc);  // the float sums, not the decimals
}

TEST(SerialCorrelation, SlotInversesEqualNumpy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    const int T = 60;
    const Eigen::MatrixXd x = Ar1TestDesign(T);
    // The signs choose the columns of the reduced designs: the zero set keeps one column, and
    // nonNeg drops the -1 column, which leaves columns 0 and 2 as in the script.
    const std::vector<float> selection{1.0f, -1.0f, 0.0f};
    gy::Ar1Request request;
    request.selection = &selection;
    request.zero = request.nonPos = request.nonNeg = request.means = true;
    gy::Ar1SlotTables tables;
    ASSERT_TRUE(gy::ComputeAR1Inverses(x, request, tables).ok);
    ASSERT_EQ(tables.full.size(), 19u);
    ASSERT_EQ(tables.zero.size(), 19u);
    EXPECT_EQ(tables.zero[0].rows(), 1);
    EXPECT_EQ(tables.nonPos[0].rows(), 2);
    EXPECT_EQ(tables.nonNeg[0].rows(), 2);

    const auto xPath = gytest::TempPath("ar1inv_x"), outPath = gytest::TempPath("ar1inv_out");
    // Eigen stores a matrix by columns by default while numpy's reshape reads by rows, so the
    // design is copied out row by row.
    std::vector<double> xd(static_cast<std::size_t>(T) * 3);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < 3; ++j)
            xd[static_cast<std::size_t>(t) * 3 + j] = x(t, j);
    gytest::WriteRaw(xPath, xd);
    // Prewhitening subtracts rho times the previous row and loses the first one, so 60 samples
    // leave 59. The script sums rho in float32 to meet the same slot values as the C++ side.
    const char* script = R"PY(
import sys, numpy as np
X = np.fromfile(sys.argv[1]).reshape(-1, 3)
out = []
rho = np.float32(0.05)
for k in range(19):
    Xs = X[1:] - float(rho) * X[:-1]
    out += list(np.linalg.inv(Xs.T @ Xs).ravel())
    out += list(np.linalg.inv(Xs[:, [0, 2]].T @ Xs[:, [0, 2]]).ravel())
    out += list(Xs.mean(0))
    rho = np.float32(rho + np.float32(0.05))
np.array(out).tofile(sys.argv[2])
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {xPath.string(), outPath.string()}));
    const std::vector<double> ref = gytest::ReadRaw<double>(outPath);
    std::filesystem::remove(xPath);
    std::filesystem::remove(outPath);
    ASSERT_EQ(ref.size(), 19u * (9 + 4 + 3));
    for (int k = 0; k < 19; ++k) {
        // Each slot takes 16 doubles: the full 3x3 inverse at 0, the 2x2 inverse at 9 and the
        // column means at 13.
        const double* r = ref.data() + static_cast<std::size_t>(k) * 16;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(tables.full[static_cast<std::size_t>(k)](i / 3, i % 3), r[i], 1e-9 * std::max(1.0, std::fabs(r[i])));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(tables.nonNeg[static_cast<std::size_t>(k)](i / 2, i % 2), r[9 + i], 1e-9 * std::max(1.0, std::fabs(r[9 + i])));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(tables.means[static_cast<std::size_t>(k)][i], r[13 + i], 1e-12);
    }
}

TEST(SerialCorrelation, SingularPrewhitenedDesignIsAStatus)
{
    Eigen::MatrixXd x = Ar1TestDesign(40);
    // Prewhitening scales both constants by 1 - rho (2.85 and 0.95 at rho 0.05), so they stay
    // proportional and no slot has an inverse.
    x.col(1) = 3.0 * x.col(2);  // a second constant
    gy::Ar1SlotTables tables;
    EXPECT_FALSE(gy::ComputeAR1Inverses(x, gy::Ar1Request(), tables).ok);
    EXPECT_TRUE(tables.full.empty());
}

TEST(SerialCorrelation, RefitEqualsGlsarWithFixedRho)
{
    if (gytest::FindScientificPython().empty() || !gytest::RunPython("import statsmodels.api", {}))
        GTEST_SKIP() << "no python3 with statsmodels";
    const int T = 150;
    const Eigen::MatrixXd x = Ar1TestDesign(T);
    gy::Ar1SlotTables tables;
    ASSERT_TRUE(gy::ComputeAR1Inverses(x, gy::Ar1Request(), tables).ok);
    const auto rho = gy::Ar1SlotValues();
    const double phis[] = {0.0, 0.3, 0.6, 0.9};
    std::vector<double> ys, slots;
    std::vector<gy::Ar1Refit> fits;
    for (int i = 0; i < 4; ++i) {
        const Eigen::VectorXd y = Ar1TestCourse(x, phis[i], 17u + static_cast<unsigned>(i));
        // The ordinary least squares fit comes first, because the refit takes the fitted course x
        // * b beside the data.
        const Eigen::VectorXd b = (x.transpose() * x).ldlt().solve(x.transpose() * y);
        fits.push_back(gy::RefitAR1(x, y, x * b, tables));
        ys.insert(ys.end(), y.data(), y.data() + T);
        // The reference gets the coefficient of the slot the refit chose, not the phi of the
        // simulation, so the betas are compared under the same rho.
        slots.push_back(rho[static_cast<std::size_t>(fits.back().slot)]);
    }
    EXPECT_EQ(fits[0].slot, 0);
    // Slot 12 is about 0.65, a loose bound for phi 0.9, since a short course's residuals tend to
    // underestimate the correlation.
    EXPECT_GE(fits[3].slot, 12);
    const auto xPath = gytest::TempPath("ar1fit_x"), yPath = gytest::TempPath("ar1fit_y"),
               rPath = gytest::TempPath("ar1fit_rho"), outPath = gytest::TempPath("ar1fit_out");
    std::vector<double> xd(static_cast<std::size_t>(T) * 3);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < 3; ++j)
            xd[static_cast<std::size_t>(t) * 3 + j] = x(t, j);
    gytest::WriteRaw(xPath, xd);
    gytest::WriteRaw(yPath, ys);
    gytest::WriteRaw(rPath, slots);
    // The courses lie one after another, 150 values each, and become the rows of Y. fit() keeps
    // the given rho, whereas iterative_fit() would estimate it anew.
    const char* script = R"PY(
import sys, numpy as np, statsmodels.api as sm
X = np.fromfile(sys.argv[1]).reshape(-1, 3)
Y = np.fromfile(sys.argv[2]).reshape(-1, X.shape[0])
rhos = np.fromfile(sys.argv[3])
out = []
for y, rho in zip(Y, rhos):
    m = sm.GLSAR(y, X, rho=np.array([rho]))
    r = m.fit()
    out += list(r.params)
np.array(out).tofile(sys.argv[4])
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {xPath.string(), yPath.string(), rPath.string(), outPath.string()}));
    const std::vector<double> ref = gytest::ReadRaw<double>(outPath);
    for (const auto& p : {xPath, yPath, rPath, outPath})
        std::filesystem::remove(p);
    ASSERT_EQ(ref.size(), 12u);
    // The tolerance is relative above 1 and absolute below: a constant near 800 may differ by
    // about 0.0008.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(fits[static_cast<std::size_t>(i)].b[j], ref[static_cast<std::size_t>(i) * 3 + j],
                        1e-6 * std::max(1.0, std::fabs(ref[static_cast<std::size_t>(i) * 3 + j])))
                << "course " << i << " beta " << j;
}
