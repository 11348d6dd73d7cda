// Legendre polynomial fits by the singular values of a QR factor: the basis
// against the single-precision provider, the fit against numpy's Legendre
// design and lstsq and against the full decomposition of SvdFit, the
// independence of threads and of other fits running at the same time, and
// the refusals.

#include "math/LeastSquares.h"
#include "math/LegendreFit.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <thread>

namespace {

struct LegendreFitPoints {
    gy::LegendreGrid grid;
    std::vector<std::uint32_t> indices;
    std::vector<float> values;
};

// Points of a random part of the grid with a smooth value plus noise.
LegendreFitPoints MakeLegendreFitPoints(const gy::LegendreGrid& grid, double keep, unsigned seed)
{
    LegendreFitPoints p;
    p.grid = grid;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 3.0);
    const std::uint32_t total = std::uint32_t(grid.size) * std::uint32_t(grid.size) * std::uint32_t(grid.planes);
    for (std::uint32_t i = 0; i < total; ++i) {
        if (pick(rng) >= keep)
            continue;
        const double x = double(i % std::uint32_t(grid.size)) / grid.size;
        const double y = double((i / std::uint32_t(grid.size)) % std::uint32_t(grid.size)) / grid.size;
        const double z = double(i / (std::uint32_t(grid.size) * std::uint32_t(grid.size))) / grid.planes;
        p.indices.push_back(i);
        p.values.push_back(float(100.0 + 20.0 * x - 15.0 * y * y + 8.0 * x * z + 5.0 * z * z * z + noise(rng)));
    }
    return p;
}

gy::LegendreFitResult FitLegendrePoints(const LegendreFitPoints& p, int threads)
{
    gy::LegendreFitResult r;
    std::string message;
    EXPECT_TRUE(gy::FitLegendrePolynomial3D(p.grid, p.indices.data(), p.values.data(), p.values.size(), threads, r,
                                            message))
        << message;
    return r;
}

double LegendreRelativeError(const std::vector<double>& got, const std::vector<double>& want)
{
    double scale = 0.0, worst = 0.0;
    for (double w : want)
        scale = std::max(scale, std::abs(w));
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]));
    return got.size() == want.size() ? worst / scale : 1e300;
}

// numpy: legvander3d of the normalised coordinates, the columns of total
// degree < orders in our order, lstsq; the errors from inv(A^T A).
const char* const kLegendreNumpyScript = R"(
import sys
import numpy as np
from numpy.polynomial import legendre
d, size, planes, orders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
idx = np.fromfile(d + '/idx.raw', dtype='<u4').astype(np.int64)
val = np.fromfile(d + '/val.raw', dtype='<f4').astype(np.float64)
x = (idx % size - size / 2) / (size / 2)
y = (idx // size % size - size / 2) / (size / 2)
z = (idx // (size * size) - planes / 2) / (planes / 2)
V = legendre.legvander3d(x, y, z, [orders - 1] * 3)
cols = [a * orders * orders + b * orders + c for a in range(orders) for b in range(orders - a) for c in range(orders - a - b)]
A = V[:, cols]
coef = np.linalg.lstsq(A, val, rcond=None)[0]
err = np.sqrt(np.diag(np.linalg.inv(A.T @ A)))
sv = np.linalg.svd(A, compute_uv=False)
np.concatenate([coef, err, sv]).astype('<f8').tofile(d + '/out.raw')
)";

}  // namespace

TEST(LegendreFit, TermCountsAndOrder)
{
    // Why: the white-matter fit's orders 0, 1 and 3 give 4, 4 and 20 terms (two orders at least);
    // the terms run by px, then py, then pz with total degree below the orders.
    const int counts[][2] = {{1, 1}, {2, 4}, {3, 10}, {4, 20}, {5, 35}, {0, 0}};
    for (const auto& c : counts)
        EXPECT_EQ(gy::LegendreTermCount(c[0]), c[1]) << c[0];
    const std::vector<gy::LegendreTerm> t = gy::LegendreTerms(3);
    ASSERT_EQ(t.size(), 10u);
    const int expected[10][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 0}, {0, 1, 1},
                                 {0, 2, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {2, 0, 0}};
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(t[k].px == expected[k][0] && t[k].py == expected[k][1] && t[k].pz == expected[k][2]) << k;
}

TEST(LegendreFit, BasisEqualsTheProviderOfTheGlobalSettings)
{
    // Why: the basis with its grid as a parameter is the one LegendreBasis3D gives under the
    // global settings (same normalised coordinates, same order of the terms).
    const gy::LegendreGrid grid{16, 10, 4};
    g_nLegendreSize = grid.size;
    g_nLegendreDepth = grid.planes;
    g_nLegendreOrder = grid.orders;
    std::vector<float> provider(21);
    std::vector<double> ours(20);
    for (const auto& p : {std::array<int, 3>{0, 0, 0}, {15, 3, 9}, {8, 8, 5}, {4, 12, 1}}) {
        LegendreBasis3D(float(p[0] + grid.size * (p[1] + grid.size * p[2]) + 1), FloatVector(provider.data() + 1, 1, 20),
                        20);
        gy::LegendreBasisAt(grid, p[0], p[1], p[2], ours.data());
        for (int k = 0; k < 20; ++k)
            EXPECT_NEAR(ours[k], provider[k + 1], 1e-5) << p[0] << "," << p[1] << "," << p[2] << " term " << k;
    }
}

TEST(LegendreFit, EqualsNumpyLegendreDesignAndLstsq)
{
    // Why: the fit must give numpy's least-squares coefficients on the same points and
    // normalised coordinates (within 1e-6 relative), its singular values, and the errors of the
    // covariance inv(A^T A), for the cubic of the ratio fit and the quadratic and linear ones.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    const std::filesystem::path dir = gytest::TempPath("legendre_fit");
    std::filesystem::create_directories(dir);
    for (const gy::LegendreGrid grid : {gy::LegendreGrid{32, 24, 4}, gy::LegendreGrid{20, 20, 3}, gy::LegendreGrid{16, 8, 2}}) {
        const LegendreFitPoints p = MakeLegendreFitPoints(grid, 0.6, 7u + unsigned(grid.orders));
        gytest::WriteRaw(dir / "idx.raw", p.indices);
        gytest::WriteRaw(dir / "val.raw", p.values);
        ASSERT_TRUE(gytest::RunPython(kLegendreNumpyScript, {dir.string(), std::to_string(grid.size),
                                                             std::to_string(grid.planes), std::to_string(grid.orders)}));
        const std::vector<double> ref = gytest::ReadRaw<double>(dir / "out.raw");
        const std::size_t n = std::size_t(gy::LegendreTermCount(grid.orders));
        ASSERT_EQ(ref.size(), 3 * n);
        const gy::LegendreFitResult r = FitLegendrePoints(p, 3);
        EXPECT_LT(LegendreRelativeError(r.coefficients, {ref.begin(), ref.begin() + long(n)}), 1e-6) << grid.orders;
        EXPECT_LT(LegendreRelativeError(r.errors, {ref.begin() + long(n), ref.begin() + long(2 * n)}), 1e-6)
            << grid.orders;
        EXPECT_LT(LegendreRelativeError(r.singularValues, {ref.begin() + long(2 * n), ref.end()}), 1e-9)
            << grid.orders;
        EXPECT_EQ(r.points, p.values.size());
    }
    std::filesystem::remove_all(dir);
}

TEST(LegendreFit, SameSingularValuesCoefficientsAndErrorsAsTheFullDecomposition)
{
    // Why: the factor's decomposition replaces SvdFit's decomposition of the whole design; both
    // give the same singular values, coefficients and covariance (to SvdFit's single precision).
    const gy::LegendreGrid grid{12, 12, 4};
    const LegendreFitPoints p = MakeLegendreFitPoints(grid, 0.5, 3u);
    const int n = 20;
    const int m = int(p.values.size());
    g_nLegendreSize = grid.size;
    g_nLegendreDepth = grid.planes;
    g_nLegendreOrder = grid.orders;
    std::vector<float> x(m), sig(m, 1.0f), y = p.values, a(n), u(std::size_t(m) * n), v(n * n), w(n), cvm(n * n);
    for (int i = 0; i < m; ++i)
        x[i] = float(p.indices[i] + 1);
    float chisq = 0.0f;
    const FloatMatrix vm(v.data(), 1, n, 1, n);
    const FloatVector wv(w.data(), 1, n);
    ASSERT_TRUE(SvdFit(FloatVector(x.data(), 1, m), FloatVector(y.data(), 1, m), FloatVector(sig.data(), 1, m), m,
                       FloatVector(a.data(), 1, n), n, FloatMatrix(u.data(), 1, m, 1, n), vm, wv, &chisq,
                       LegendreBasis3D));
    SvdCovariance(vm, n, wv, FloatMatrix(cvm.data(), 1, n, 1, n));
    const gy::LegendreFitResult r = FitLegendrePoints(p, 1);
    std::vector<double> singular(w.begin(), w.end()), coefficients(a.begin(), a.end()), errors(n);
    std::sort(singular.rbegin(), singular.rend());
    for (int k = 0; k < n; ++k)
        errors[k] = std::sqrt(double(cvm[std::size_t(k) * n + k]));
    EXPECT_LT(LegendreRelativeError(r.singularValues, singular), 1e-5);
    EXPECT_LT(LegendreRelativeError(r.coefficients, coefficients), 1e-4);
    EXPECT_LT(LegendreRelativeError(r.errors, errors), 1e-4);
    EXPECT_NEAR(r.chisq, chisq, 1e-3 * chisq);
}

TEST(LegendreFit, ThreadsAndSimultaneousFitsGiveTheSameResult)
{
    // Why: the grid is a parameter, not a global, so fits may run at once; the number of
    // threads that fold the rows changes only rounding.
    const LegendreFitPoints cubic = MakeLegendreFitPoints({40, 30, 4}, 0.7, 11u);
    const LegendreFitPoints quadratic = MakeLegendreFitPoints({24, 40, 3}, 0.7, 12u);
    const gy::LegendreFitResult one = FitLegendrePoints(cubic, 1);
    const gy::LegendreFitResult four = FitLegendrePoints(cubic, 4);
    EXPECT_LT(LegendreRelativeError(four.coefficients, one.coefficients), 1e-10);
    const gy::LegendreFitResult quadraticAlone = FitLegendrePoints(quadratic, 2);
    gy::LegendreFitResult a, b;
    std::thread ta([&] { a = FitLegendrePoints(cubic, 2); });
    std::thread tb([&] { b = FitLegendrePoints(quadratic, 2); });
    ta.join();
    tb.join();
    EXPECT_LT(LegendreRelativeError(a.coefficients, FitLegendrePoints(cubic, 2).coefficients), 1e-14);
    EXPECT_LT(LegendreRelativeError(b.coefficients, quadraticAlone.coefficients), 1e-14);
}

TEST(LegendreFit, DegenerateDesignKeepsTheSolvablePart)
{
    // Why: points on one plane cannot tell the z terms apart; their singular values count as 0
    // and the fit still reproduces the in-plane polynomial with finite coefficients.
    const gy::LegendreGrid grid{16, 8, 3};
    std::vector<std::uint32_t> idx;
    std::vector<float> val;
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            idx.push_back(x + 16 * (y + 16 * 5));
            val.push_back(float(50.0 + 2.0 * x - 0.25 * double(y) * y));
        }
    gy::LegendreFitResult r;
    std::string message;
    ASSERT_TRUE(gy::FitLegendrePolynomial3D(grid, idx.data(), val.data(), val.size(), 1, r, message)) << message;
    EXPECT_EQ(r.rank, 6);  // the terms without z
    EXPECT_EQ(r.singularValues.size(), 10u);
    for (double c : r.coefficients)
        EXPECT_TRUE(std::isfinite(c));
    const gy::LegendreFieldEvaluator field(grid, r.coefficients);
    std::vector<double> row(16);
    for (int y : {0, 7, 15}) {
        field.Row(y, 5, row.data());
        for (int x = 0; x < 16; ++x)
            EXPECT_NEAR(row[x], 50.0 + 2.0 * x - 0.25 * y * y, 1e-6) << x << "," << y;
    }
}

TEST(LegendreFit, EvaluatorReproducesTheBasisSum)
{
    // Why: the full-grid correction evaluates the polynomial row by row with the terms collapsed
    // to one polynomial in x; it must equal the plain sum of coefficient x basis.
    const gy::LegendreGrid grid{10, 6, 4};
    std::vector<double> c(20);
    for (int k = 0; k < 20; ++k)
        c[k] = std::sin(1.0 + k);
    const gy::LegendreFieldEvaluator field(grid, c);
    std::vector<double> row(10), basis(20);
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 10; y += 3) {
            field.Row(y, z, row.data());
            for (int x = 0; x < 10; ++x) {
                gy::LegendreBasisAt(grid, x, y, z, basis.data());
                double s = 0.0;
                for (int k = 0; k < 20; ++k)
                    s += c[k] * basis[k];
                EXPECT_NEAR(row[x], s, 1e-12);
            }
        }
}

TEST(LegendreFit, RefusesTooFewPointsAndPositionsOffTheGrid)
{
    struct Case {
        const char* why;
        std::vector<std::uint32_t> idx;
        std::string message;
    };
    const Case cases[] = {
        {"fewer points than terms", {0, 1, 2}, "Too few points"},
        {"a position beyond the grid", std::vector<std::uint32_t>(30, 8 * 8 * 4), "outside its grid"},
        {"no points at all", {}, "Too few points"},
    };
    for (const Case& c : cases) {
        const std::vector<float> val(c.idx.size(), 1.0f);
        gy::LegendreFitResult r;
        r.points = 99;
        std::string message;
        EXPECT_FALSE(gy::FitLegendrePolynomial3D({8, 4, 4}, c.idx.data(), val.data(), val.size(), 2, r, message))
            << c.why;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
        EXPECT_EQ(r.points, 99u) << c.why;
    }
}

TEST(LegendreFit, ReportHasALinePerCoefficient)
{
    EXPECT_EQ(gy::LegendreFitReport({1.5, -0.25}, {0.125, 2.0}), "  1.500   +-   0.125\n -0.250   +-   2.000\n");
}
