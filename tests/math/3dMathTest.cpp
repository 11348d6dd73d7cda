// 3D vectors, points and quaternions: the value rules callers rely on, and the
// quaternion's rotation matrix against Eigen.
#include "math/3dMath.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>

TEST(C3dVectorTest, DefaultsAndFreeOperations)
{
    const C3dVector zero;
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);

    const C3dVector a(1, 2, 3), b(-4, 5, 0.5f);
    const C3dVector sum = AddVectors(a, b);
    EXPECT_FLOAT_EQ(sum.x, -3);
    EXPECT_FLOAT_EQ(sum.y, 7);
    EXPECT_FLOAT_EQ(sum.z, 3.5f);
    const C3dVector diff = SubtractVectors(a, b);
    EXPECT_FLOAT_EQ(diff.x, 5);
    EXPECT_FLOAT_EQ(diff.y, -3);
    EXPECT_FLOAT_EQ(diff.z, 2.5f);
    const C3dVector neg = NegateVector(a);
    EXPECT_EQ(neg.x, -1);
    EXPECT_EQ(neg.z, -3);
    const C3dVector cross = CrossProduct(a, b);
    EXPECT_FLOAT_EQ(cross.x, 2 * 0.5f - 3 * 5);
    EXPECT_FLOAT_EQ(cross.y, 3 * -4 - 1 * 0.5f);
    EXPECT_FLOAT_EQ(cross.z, 1 * 5 - 2 * -4);
    EXPECT_FLOAT_EQ(DotProduct(a, b), -4 + 10 + 1.5f);
    const C3dVector s1 = ScaleVector(a, 2.0f), s2 = ScaleVector(2.0f, a);
    EXPECT_EQ(s1.x, s2.x);
    EXPECT_EQ(s1.y, 4.0f);
    EXPECT_EQ(s2.z, 6.0f);
    const C3dPoint cp = CrossProductVector(a, b);
    EXPECT_EQ(cp.x, cross.x);
    EXPECT_EQ(cp.y, cross.y);
    EXPECT_EQ(cp.z, cross.z);
}

TEST(C3dVectorTest, GlobalAxes)
{
    EXPECT_EQ(g_vecOrigin.x + g_vecOrigin.y + g_vecOrigin.z, 0.0f);
    EXPECT_EQ(g_vecAxisX.x, 1.0f);
    EXPECT_EQ(g_vecAxisY.y, 1.0f);
    EXPECT_EQ(g_vecAxisZ.z, 1.0f);
    EXPECT_EQ(g_vecAxisX.y + g_vecAxisX.z + g_vecAxisY.x + g_vecAxisY.z + g_vecAxisZ.x + g_vecAxisZ.y, 0.0f);
}

TEST(C3dVectorTest, NormalizeAndUnit)
{
    C3dVector v(3, 0, 4);
    const C3dVector u = v.UnitVector();
    EXPECT_EQ(v.x, 3.0f); // unchanged
    EXPECT_FLOAT_EQ(u.x, 0.6f);
    EXPECT_FLOAT_EQ(u.z, 0.8f);
    EXPECT_FLOAT_EQ(NormalizeVector(v), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    // No zero guard: a zero vector becomes non-finite.
    C3dVector z;
    z.NormalizeVector();
    EXPECT_FALSE(std::isfinite(z.x));
}

TEST(C3dVectorTest, SetIfZeroVectorBoundIsStrict)
{
    C3dVector tiny(0, 5e-8f, -5e-8f);
    SetIfZeroVector(tiny, g_vecAxisX);
    EXPECT_EQ(tiny.x, 1.0f);
    EXPECT_EQ(tiny.y, 0.0f);
    EXPECT_EQ(tiny.z, 0.0f);

    C3dVector atBound(0, 0, 1e-7f);
    atBound.SetIfZeroVector(g_vecAxisX);
    EXPECT_EQ(atBound.x, 0.0f);
    EXPECT_EQ(atBound.z, 1e-7f);

    C3dVector self(0, 0, 0);
    self.SetIfZeroVector(self);
    EXPECT_EQ(self.x, 0.0f);
}

TEST(C3dPointTest, DefaultIsOnesAndNormalize)
{
    const C3dPoint p;
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 1.0f);
    EXPECT_EQ(p.z, 1.0f);

    C3dPoint origin(0, 0, 0);
    EXPECT_FALSE(origin.Normalize());
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(origin.y, 0.0f);
    EXPECT_EQ(origin.z, 0.0f);

    C3dPoint q(0, 3, 4);
    EXPECT_FLOAT_EQ(q.Length(), 5.0f);
    EXPECT_FLOAT_EQ(q.Dot(C3dVector(1, 2, 3)), 18.0f);
    EXPECT_TRUE(q.Normalize());
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.Length(), 1.0f);
}

TEST(CMatrix44Test, IdentityAndCopy)
{
    CMatrix44 a;
    for (int i = 0; i < 16; ++i)
        a.m[i] = 7.0f;
    a.SetIdentity();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    CMatrix44 b;
    b.m[3] = 9.0f;
    a.Copy(b);
    EXPECT_EQ(a.m[3], 9.0f);
    EXPECT_EQ(a.m[0], 0.0f);
}

TEST(C3dQuaternionTest, ToMatrixEdgeCases)
{
    const C3dQuaternion two(2, C3dVector(0, 0, 0));
    const CMatrix44 m2 = two.ToMatrix();
    const C3dQuaternion zero(0, C3dVector(0, 0, 0));
    const CMatrix44 m0 = zero.ToMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(m2.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
        EXPECT_FLOAT_EQ(m0.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    const float h = static_cast<float>(std::sqrt(0.5));
    const CMatrix44 rz = C3dQuaternion(h, C3dVector(0, 0, h)).ToMatrix();
    EXPECT_NEAR(rz.m[1], -1.0f, 1e-6);
    EXPECT_NEAR(rz.m[4], 1.0f, 1e-6);
    EXPECT_NEAR(rz.m[0], 0.0f, 1e-6);
    EXPECT_NEAR(rz.m[10], 1.0f, 1e-6);
}

TEST(C3dQuaternionTest, MultiplyOrderDiffersByCrossTerm)
{
    const C3dQuaternion q(0.5f, C3dVector(1, 2, 3)), r(-1.5f, C3dVector(0.25f, -2, 1));
    const C3dQuaternion qr = C3dQuaternion::Multiply(q, r);
    const C3dQuaternion rq = C3dQuaternion::Multiply(r, q);
    const C3dVector cross = CrossProduct(q.v, r.v);
    EXPECT_FLOAT_EQ(qr.w, rq.w);
    EXPECT_NEAR(qr.v.x - rq.v.x, 2 * cross.x, 1e-5);
    EXPECT_NEAR(qr.v.y - rq.v.y, 2 * cross.y, 1e-5);
    EXPECT_NEAR(qr.v.z - rq.v.z, 2 * cross.z, 1e-5);

    C3dQuaternion acc = q;
    acc *= r;
    EXPECT_FLOAT_EQ(acc.w, qr.w);
    EXPECT_FLOAT_EQ(acc.v.x, qr.v.x);
    EXPECT_FLOAT_EQ(acc.v.z, qr.v.z);
}

TEST(C3dQuaternionTest, MatchesEigenOnRandomQuaternions)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const C3dQuaternion q(u(rng), C3dVector(u(rng), u(rng), u(rng)));
        const C3dQuaternion r(u(rng), C3dVector(u(rng), u(rng), u(rng)));
        const Eigen::Quaterniond eq(q.w, q.v.x, q.v.y, q.v.z), er(r.w, r.v.x, r.v.y, r.v.z);

        const C3dQuaternion p = C3dQuaternion::Multiply(q, r);
        const Eigen::Quaterniond ep = eq * er;
        EXPECT_NEAR(p.w, ep.w(), 1e-4);
        EXPECT_NEAR(p.v.x, ep.x(), 1e-4);
        EXPECT_NEAR(p.v.y, ep.y(), 1e-4);
        EXPECT_NEAR(p.v.z, ep.z(), 1e-4);

        EXPECT_NEAR(q.NormSquared(), eq.squaredNorm(), 1e-4);
        // Any length: the rotation of the normalised quaternion.
        const Eigen::Matrix3d rot = eq.normalized().toRotationMatrix();
        const CMatrix44 m = q.ToMatrix();
        C3dQuaternion unit = q;
        EXPECT_NEAR(unit.Normalize(), eq.norm(), 1e-4);
        const CMatrix44 mu = unit.ToRotationMatrix();
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                EXPECT_NEAR(m.m[4 * row + col], rot(row, col), 1e-5);
                EXPECT_NEAR(mu.m[4 * row + col], rot(row, col), 1e-5);
            }
            EXPECT_EQ(m.m[4 * row + 3], 0.0f);
            EXPECT_EQ(m.m[12 + row], 0.0f);
        }
        EXPECT_EQ(m.m[15], 1.0f);
        EXPECT_NEAR(unit.NormSquared(), 1.0f, 1e-5);
    }
}

TEST(C3dQuaternionTest, ViewpointFromAnglesComposition)
{
    // The trackball orientation of three angles: qz(-g) · qy(-b) · qx(-a), normalised.
    auto axisQuat = [](float degrees, const C3dVector& axis) {
        const double half = 0.5 * degrees * 0.0174532925199;
        return C3dQuaternion(static_cast<float>(std::cos(half)), ScaleVector(static_cast<float>(std::sin(half)), axis));
    };
    const float a = 30, b = -20, g = 75;
    C3dQuaternion q = axisQuat(-g, g_vecAxisZ);
    q *= axisQuat(-b, g_vecAxisY);
    q *= axisQuat(-a, g_vecAxisX);
    q.Normalize();
    const Eigen::Matrix3d expected = (Eigen::AngleAxisd(-g * M_PI / 180, Eigen::Vector3d::UnitZ()) *
                                      Eigen::AngleAxisd(-b * M_PI / 180, Eigen::Vector3d::UnitY()) *
                                      Eigen::AngleAxisd(-a * M_PI / 180, Eigen::Vector3d::UnitX()))
                                         .toRotationMatrix();
    const CMatrix44 m = q.ToMatrix();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m.m[4 * row + col], expected(row, col), 1e-5);
}
