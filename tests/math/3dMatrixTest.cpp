// 4 x 4 matrices: C3dMatrix's order of operations and rotation convention,
// the double toolkit and DecomposeMatrix, checked against Eigen.
#include "math/3dMatrix.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <random>

namespace {

Eigen::Matrix4d ToEigen(const C3dMatrix& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m.m[4 * r + c];
    return e;
}

Eigen::Matrix4d ToEigen(const Matrix4d& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m.element[r][c];
    return e;
}

Matrix4d FromEigen(const Eigen::Matrix4d& e)
{
    Matrix4d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.element[r][c] = e(r, c);
    return m;
}

C3dMatrix RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    C3dMatrix m;
    for (float& v : m.m)
        v = u(rng);
    return m;
}

void ExpectPoint(const C3dPoint& p, double x, double y, double z, double tol = 1e-5)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

// The usual right-handed rotation of column vectors about an axis, in degrees.
Eigen::Matrix4d EigenRotation(double degrees, const Eigen::Vector3d& axis)
{
    Eigen::Matrix4d r = Eigen::Matrix4d::Identity();
    r.topLeftCorner<3, 3>() = Eigen::AngleAxisd(degrees * kDegreesToRadians, axis).toRotationMatrix();
    return r;
}

} // namespace

TEST(C3dMatrixTest, DefaultIsIdentityAndRuntimeClass)
{
    const C3dMatrix m;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    const C3dObject& base = m;
    EXPECT_STREQ(base.GetRuntimeClass(), "C3dMatrix");
}

// A table of single operations and the points they map, as callers rely on.
struct MapCase {
    const char* name;
    void (*build)(C3dMatrix&);
    float in[3];
    float out[3];
};

TEST(C3dMatrixTest, OperationTable)
{
    const MapCase cases[] = {
        {"Rotate(0,0,90) turns x to -y", [](C3dMatrix& m) { m.Rotate(0, 0, 90); }, {1, 0, 0}, {0, -1, 0}},
        {"Rotate(90,0,0) turns y to -z", [](C3dMatrix& m) { m.Rotate(90, 0, 0); }, {0, 1, 0}, {0, 0, -1}},
        {"Rotate(0,90,0) turns z to -x", [](C3dMatrix& m) { m.Rotate(0, 90, 0); }, {0, 0, 1}, {-1, 0, 0}},
        {"Translate then Rotate: rotation first",
         [](C3dMatrix& m) {
             m.Translate(1, 2, 3);
             m.Rotate(0, 0, 90);
         },
         {1, 0, 0},
         {1, 1, 3}},
        {"Rotate then Translate: translation first",
         [](C3dMatrix& m) {
             m.Rotate(0, 0, 90);
             m.Translate(1, 2, 3);
         },
         {1, 0, 0},
         {2, -2, 3}},
        {"Scale then Translate", [](C3dMatrix& m) {
             m.Scale(2, 3, 4);
             m.Translate(1, 1, 1);
         },
         {1, 1, 1},
         {4, 6, 8}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        C3dMatrix m;
        c.build(m);
        ExpectPoint(m.Transform(C3dVector(c.in[0], c.in[1], c.in[2])), c.out[0], c.out[1], c.out[2]);
        // The bottom row stays (0, 0, 0, 1).
        EXPECT_FLOAT_EQ(m.m[12], 0);
        EXPECT_FLOAT_EQ(m.m[13], 0);
        EXPECT_FLOAT_EQ(m.m[14], 0);
        EXPECT_FLOAT_EQ(m.m[15], 1);
    }
}

TEST(C3dMatrixTest, TransformIgnoresBottomRow)
{
    C3dMatrix m;
    m.Rotate(10, 20, 30);
    m.Translate(4, 5, 6);
    const C3dPoint before = m.Transform(1.5f, -2.0f, 0.25f);
    m.m[15] = 2.0f;
    m.m[12] = 7.0f;
    const C3dPoint after = m.Transform(C3dPoint(1.5f, -2.0f, 0.25f));
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    EXPECT_EQ(before.z, after.z);
}

TEST(C3dMatrixTest, ProductsMatchEigen)
{
    std::mt19937 rng(1);
    for (int trial = 0; trial < 100; ++trial) {
        const C3dMatrix a = RandomMatrix(rng), b = RandomMatrix(rng);
        C3dMatrix out;
        MultiplyMatrices(out, a, b);
        const Eigen::Matrix4d expected = ToEigen(a) * ToEigen(b);
        EXPECT_LT((ToEigen(out) - expected).cwiseAbs().maxCoeff(), 1e-5);

        // In place: this = this·b, and out aliasing an operand.
        C3dMatrix c = a;
        c *= b;
        EXPECT_LT((ToEigen(c) - expected).cwiseAbs().maxCoeff(), 1e-5);
        C3dMatrix d = b;
        MultiplyMatrices(d, a, d);
        EXPECT_LT((ToEigen(d) - expected).cwiseAbs().maxCoeff(), 1e-5);

        std::uniform_real_distribution<float> u(-5.0f, 5.0f);
        const float x = u(rng), y = u(rng), z = u(rng);
        const Eigen::Vector4d p = ToEigen(a) * Eigen::Vector4d(x, y, z, 1.0);
        ExpectPoint(a.Transform(x, y, z), p.x(), p.y(), p.z(), 1e-4);
    }
}

TEST(C3dMatrixTest, CompositionMatchesEigenOnRandomCases)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f), shift(-50.0f, 50.0f), scale(0.2f, 3.0f);
    for (int trial = 0; trial < 100; ++trial) {
        const float ax = angle(rng), ay = angle(rng), az = angle(rng);
        const float tx = shift(rng), ty = shift(rng), tz = shift(rng);
        const float sx = scale(rng), sy = scale(rng), sz = scale(rng);
        C3dMatrix m;
        m.Translate(tx, ty, tz);
        m.Rotate(ax, ay, az);
        m.Scale(sx, sy, sz);

        // Each factor is the transpose of the usual rotation, i.e. the usual
        // rotation by the negated angle; every step multiplies on the right.
        Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
        t(0, 3) = tx;
        t(1, 3) = ty;
        t(2, 3) = tz;
        const Eigen::Matrix4d r = EigenRotation(-ax, Eigen::Vector3d::UnitX()) *
                                  EigenRotation(-ay, Eigen::Vector3d::UnitY()) *
                                  EigenRotation(-az, Eigen::Vector3d::UnitZ());
        const Eigen::Matrix4d s = Eigen::Vector4d(sx, sy, sz, 1.0).asDiagonal();
        const Eigen::Matrix4d expected = t * r * s;
        EXPECT_LT((ToEigen(m) - expected).cwiseAbs().maxCoeff(), 1e-4) << trial;
    }
}

TEST(Matrix4dToolkit, VectorRoutines)
{
    Vec3d a{3, 0, 4}, b{1, 2, 3}, r;
    EXPECT_DOUBLE_EQ(Vec3dLengthSquared(&a), 25);
    EXPECT_DOUBLE_EQ(Vec3dLength(&a), 5);
    EXPECT_DOUBLE_EQ(Vec3dDot(&a, &b), 15);
    Vec3dLinearCombination(&a, &b, &r, 2, -1);
    EXPECT_DOUBLE_EQ(r.x, 5);
    EXPECT_DOUBLE_EQ(r.y, -2);
    EXPECT_DOUBLE_EQ(r.z, 5);
    EXPECT_EQ(Vec3dCross(&a, &b, &r), &r);
    EXPECT_DOUBLE_EQ(r.x, 0 * 3 - 4 * 2);
    EXPECT_DOUBLE_EQ(r.y, 4 * 1 - 3 * 3);
    EXPECT_DOUBLE_EQ(r.z, 3 * 2 - 0 * 1);
    Vec3dSetLength(&a, 10);
    EXPECT_DOUBLE_EQ(a.x, 6);
    EXPECT_DOUBLE_EQ(a.z, 8);
    Vec3d zero;
    Vec3dSetLength(&zero, 3);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_DOUBLE_EQ(Determinant2(1, 2, 3, 4), -2);
    // Columns (1, 0, 0), (0, 2, 0), (0, 0, 3) and a non-diagonal case.
    EXPECT_DOUBLE_EQ(Determinant3(1, 0, 0, 0, 2, 0, 0, 0, 3), 6);
    Eigen::Matrix3d m3;
    m3 << 2, -1, 4, 0.5, 3, 1, -2, 1, 1; // columns given to Determinant3 below
    EXPECT_NEAR(Determinant3(2, 0.5, -2, -1, 3, 1, 4, 1, 1), m3.transpose().determinant(), 1e-12);
}

TEST(Matrix4dToolkit, DeterminantAdjointInverseMatchEigen)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    int inverted = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Eigen::Matrix4d e;
        for (int i = 0; i < 16; ++i)
            e(i / 4, i % 4) = u(rng);
        const Matrix4d m = FromEigen(e);
        const double det = e.determinant();
        EXPECT_NEAR(Determinant4(&m), det, 1e-10);

        Matrix4d adj;
        AdjointMatrix4(&m, &adj);
        EXPECT_LT((ToEigen(adj) * e - det * Eigen::Matrix4d::Identity()).cwiseAbs().maxCoeff(), 1e-9);

        Matrix4d inv;
        ASSERT_TRUE(InvertMatrix4(&m, &inv)) << det;
        ++inverted;
        EXPECT_LT((ToEigen(inv) - e.inverse()).cwiseAbs().maxCoeff(), 1e-6 * (1 + e.inverse().norm()));

        Matrix4d t;
        TransposeMatrix4d(&m, &t);
        EXPECT_EQ(ToEigen(t), e.transpose());
        TransposeMatrix4d(&t, &t); // in place
        EXPECT_EQ(ToEigen(t), e);

        const double p[4] = {u(rng), u(rng), u(rng), u(rng)};
        double res[4];
        RowVectorTimesMatrix4(p, &m, res);
        const Eigen::RowVector4d expected = Eigen::RowVector4d(p[0], p[1], p[2], p[3]) * e;
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(res[j], expected(j), 1e-12);
    }
    EXPECT_EQ(inverted, 200);
}

TEST(Matrix4dToolkit, SingularInverseReportsFailureAndKeepsOutput)
{
    Eigen::Matrix4d e;
    e << 1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 2, 1; // row 1 = 2 x row 0
    const Matrix4d m = FromEigen(e);
    Matrix4d out;
    out.element[1][2] = 42;
    EXPECT_FALSE(InvertMatrix4(&m, &out));
    EXPECT_EQ(out.element[1][2], 42);

    // Just below the bound: a scaled identity with determinant 1e-9.
    Matrix4d tiny;
    for (int i = 0; i < 4; ++i)
        tiny.element[i][i] = std::pow(1e-9, 0.25);
    EXPECT_FALSE(InvertMatrix4(&tiny, &out));
    Matrix4d ok;
    for (int i = 0; i < 4; ++i)
        ok.element[i][i] = std::pow(1e-7, 0.25);
    EXPECT_TRUE(InvertMatrix4(&ok, &out));
}

namespace {

// The row-vector transformation whose decomposition gives the parameters back:
// upper 3 x 3 = S·H·Rx·Ry·Rz, translation in the last row.
Eigen::Matrix4d Compose(const double sc[3], const double sh[3], const double rot[3], const double tr[3])
{
    const Eigen::Matrix3d s = Eigen::Vector3d(sc[0], sc[1], sc[2]).asDiagonal();
    Eigen::Matrix3d h = Eigen::Matrix3d::Identity();
    h(1, 0) = sh[0]; // xy
    h(2, 0) = sh[1]; // xz
    h(2, 1) = sh[2]; // yz
    // Row-vector rotations: the transposes of the usual column-vector ones.
    const Eigen::Matrix3d r = Eigen::AngleAxisd(-rot[0], Eigen::Vector3d::UnitX()).toRotationMatrix() *
                              Eigen::AngleAxisd(-rot[1], Eigen::Vector3d::UnitY()).toRotationMatrix() *
                              Eigen::AngleAxisd(-rot[2], Eigen::Vector3d::UnitZ()).toRotationMatrix();
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = s * h * r;
    m(3, 0) = tr[0];
    m(3, 1) = tr[1];
    m(3, 2) = tr[2];
    return m;
}

} // namespace

TEST(DecomposeMatrixTest, RandomComposeDecomposeRoundTrips)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> scale(0.3, 3.0), shear(-0.8, 0.8), angle(-3.0, 3.0),
        pitch(-1.4, 1.4), shift(-100.0, 100.0), w(0.5, 4.0);
    for (int trial = 0; trial < 300; ++trial) {
        const bool mirrored = trial % 5 == 4;
        const double sc[3] = {scale(rng) * (mirrored ? -1 : 1), scale(rng) * (mirrored ? -1 : 1),
                              scale(rng) * (mirrored ? -1 : 1)};
        const double sh[3] = {shear(rng), shear(rng), shear(rng)};
        const double rot[3] = {angle(rng), pitch(rng), angle(rng)};
        const double tr[3] = {shift(rng), shift(rng), shift(rng)};
        // An overall factor in [3][3] is divided out.
        const double factor = w(rng);
        const Eigen::Matrix4d m = Compose(sc, sh, rot, tr) * factor;

        double result[DECOMPOSE_COUNT];
        const Matrix4d input = FromEigen(m);
        ASSERT_TRUE(DecomposeMatrix(&input, result)) << trial;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(result[DECOMPOSE_SCALEX + i], sc[i], 1e-9) << trial;
            EXPECT_NEAR(result[DECOMPOSE_ROTATEX + i], rot[i], 1e-9) << trial;
            EXPECT_NEAR(result[DECOMPOSE_TRANSX + i], tr[i], 1e-9) << trial;
            EXPECT_EQ(result[DECOMPOSE_PERSPX + i], 0.0);
        }
        if (!mirrored) {
            EXPECT_NEAR(result[DECOMPOSE_SHEARXY], sh[0], 1e-9) << trial;
            EXPECT_NEAR(result[DECOMPOSE_SHEARXZ], sh[1], 1e-9) << trial;
            EXPECT_NEAR(result[DECOMPOSE_SHEARYZ], sh[2], 1e-9) << trial;
        }
        EXPECT_EQ(result[DECOMPOSE_PERSPW], 0.0);
    }
}

TEST(DecomposeMatrixTest, AnglesOfC3dMatrixRotation)
{
    // C3dMatrix's rotation block, read as a row-vector matrix, gives its own angles back.
    C3dMatrix m;
    m.Rotate(25, -40, 110);
    double flat[16];
    for (int i = 0; i < 16; ++i)
        flat[i] = m.m[i];
    double result[DECOMPOSE_COUNT];
    ASSERT_TRUE(DecomposeMatrix(flat, result));
    EXPECT_NEAR(result[DECOMPOSE_ROTATEX], 25 * kDegreesToRadians, 1e-6);
    EXPECT_NEAR(result[DECOMPOSE_ROTATEY], -40 * kDegreesToRadians, 1e-6);
    EXPECT_NEAR(result[DECOMPOSE_ROTATEZ], 110 * kDegreesToRadians, 1e-6);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(result[DECOMPOSE_SCALEX + i], 1.0, 1e-6);
}

TEST(DecomposeMatrixTest, PerspectivePartSolvesItsSystem)
{
    const double sc[3] = {1.5, 0.8, 2.0}, sh[3] = {0.1, -0.2, 0.3}, rot[3] = {0.4, -0.3, 1.2},
                 tr[3] = {3, -4, 5};
    Eigen::Matrix4d m = Compose(sc, sh, rot, tr);
    m(0, 3) = 0.01;
    m(1, 3) = -0.02;
    m(2, 3) = 0.005;
    m(3, 3) = 1.0;
    double result[DECOMPOSE_COUNT];
    const Matrix4d input = FromEigen(m);
    ASSERT_TRUE(DecomposeMatrix(&input, result));
    // P · solution = right-hand side, P the matrix with its last column (0, 0, 0, 1).
    Eigen::Matrix4d p = m;
    p(0, 3) = p(1, 3) = p(2, 3) = 0.0;
    p(3, 3) = 1.0;
    const Eigen::Vector4d solution(result[DECOMPOSE_PERSPX], result[DECOMPOSE_PERSPY], result[DECOMPOSE_PERSPZ],
                                   result[DECOMPOSE_PERSPW]);
    const Eigen::Vector4d rhs = p * solution;
    EXPECT_NEAR(rhs(0), 0.01, 1e-12);
    EXPECT_NEAR(rhs(1), -0.02, 1e-12);
    EXPECT_NEAR(rhs(2), 0.005, 1e-12);
    EXPECT_NEAR(rhs(3), 1.0, 1e-12);
    // The rest is unaffected by the perspective part.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(result[DECOMPOSE_SCALEX + i], sc[i], 1e-12);
        EXPECT_NEAR(result[DECOMPOSE_ROTATEX + i], rot[i], 1e-12);
        EXPECT_NEAR(result[DECOMPOSE_TRANSX + i], tr[i], 1e-12);
    }
}

TEST(DecomposeMatrixTest, EdgeCases)
{
    double result[DECOMPOSE_COUNT];

    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(DecomposeMatrix(identity, result));
    for (int i = 0; i < DECOMPOSE_COUNT; ++i)
        EXPECT_DOUBLE_EQ(result[i], i < 3 ? 1.0 : 0.0) << i;

    const double scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    ASSERT_TRUE(DecomposeMatrix(scaled, result));
    const double expected[DECOMPOSE_COUNT] = {2, 2, 2, 0, 0, 0, 0, 0, 0, 5, 6, 7, 0, 0, 0, 0};
    for (int i = 0; i < DECOMPOSE_COUNT; ++i)
        EXPECT_DOUBLE_EQ(result[i], expected[i]) << i;

    const double mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(DecomposeMatrix(mirror, result));
    EXPECT_EQ(result[DECOMPOSE_SCALEX], -1.0);
    EXPECT_EQ(result[DECOMPOSE_SCALEY], -1.0);
    EXPECT_EQ(result[DECOMPOSE_SCALEZ], -1.0);

    const double flat3x3[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
    EXPECT_FALSE(DecomposeMatrix(flat3x3, result));

    const double noW[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_FALSE(DecomposeMatrix(noW, result));
}

TEST(DecomposeMatrixTest, NearlySingularWithPerspectiveFailsInsteadOfEnding)
{
    // P has a determinant of 1e-12: not exactly 0, but too small to invert.
    const double s = 1e-4;
    const double m[16] = {s, 0, 0, 0.5, 0, s, 0, 0.5, 0, 0, s, 0.5, 0, 0, 0, 1};
    double result[DECOMPOSE_COUNT];
    EXPECT_FALSE(DecomposeMatrix(m, result));
}
