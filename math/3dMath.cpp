/*
 * Does the arithmetic for single-precision vectors, points and quaternions, and for the 4 x 4
 * matrix made from a quaternion. D widens an operand so that the whole expression runs in double,
 * and F rounds the result once on storing. The free functions that share a name with a vector
 * member forward to it, so both forms give the same result. Quaternions are combined with Multiply
 * and turned into a matrix by ToMatrix at any length, or by ToRotationMatrix once Normalize has
 * made them unit.
 */
#include "math/3dMath.h"

#include <cmath>

// A const at namespace scope is local to its source file unless declared extern first; the
// header's extern declarations give these four external linkage.
const C3dVector g_vecOrigin(0.0f, 0.0f, 0.0f);
const C3dVector g_vecAxisX(1.0f, 0.0f, 0.0f);
const C3dVector g_vecAxisY(0.0f, 1.0f, 0.0f);
const C3dVector g_vecAxisZ(0.0f, 0.0f, 1.0f);

namespace {

inline float F(double value)
{
    return static_cast<float>(value);
}

inline double D(float value)
{
    return static_cast<double>(value);
}

} // namespace

// ---- C3dVector ---------------------------------------------------------------

float C3dVector::NormalizeVector()
{
    // The length is taken before x is overwritten, and the divisions use the unrounded double. (3,
    // 0, 4) becomes (0.6, 0, 0.8) and returns 5.
    const double length = std::sqrt(D(x) * x + D(y) * y + D(z) * z);
    x = F(x / length);
    y = F(y / length);
    z = F(z / length);
    return F(length);
}

C3dVector C3dVector::UnitVector() const
{
    const double length = std::sqrt(D(x) * x + D(y) * y + D(z) * z);
    return C3dVector(F(x / length), F(y / length), F(z / length));
}

void C3dVector::SetIfZeroVector(const C3dVector& fallback)
{
    if (&fallback == this)
        return;
    // Tested per component, not on the length. A NaN component fails the comparison, so such a
    // vector is kept.
    if (std::fabs(D(x)) < 1e-7 && std::fabs(D(y)) < 1e-7 && std::fabs(D(z)) < 1e-7) {
        x = fallback.x;
        y = fallback.y;
        z = fallback.z;
    }
}

C3dVector AddVectors(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(F(D(a.x) + b.x), F(D(a.y) + b.y), F(D(a.z) + b.z));
}

C3dVector SubtractVectors(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(F(D(a.x) - b.x), F(D(a.y) - b.y), F(D(a.z) - b.z));
}

C3dVector NegateVector(const C3dVector& a)
{
    return C3dVector(-a.x, -a.y, -a.z);
}

C3dVector CrossProduct(const C3dVector& a, const C3dVector& b)
{
    // Right-handed order: (1, 0, 0) × (0, 1, 0) gives (0, 0, 1), and swapping a and b flips the
    // sign.
    return C3dVector(F(D(a.y) * b.z - D(a.z) * b.y), F(D(a.z) * b.x - D(a.x) * b.z),
                     F(D(a.x) * b.y - D(a.y) * b.x));
}

float DotProduct(const C3dVector& a, const C3dVector& b)
{
    return F(D(a.x) * b.x + D(a.y) * b.y + D(a.z) * b.z);
}

C3dVector ScaleVector(const C3dVector& a, float s)
{
    return C3dVector(F(D(s) * a.x), F(D(s) * a.y), F(D(s) * a.z));
}

C3dVector ScaleVector(float s, const C3dVector& a)
{
    return ScaleVector(a, s);
}

float NormalizeVector(C3dVector& a)
{
    return a.NormalizeVector();
}

C3dVector UnitVector(const C3dVector& a)
{
    return a.UnitVector();
}

void SetIfZeroVector(C3dVector& v, const C3dVector& fallback)
{
    v.SetIfZeroVector(fallback);
}

// ---- C3dPoint ----------------------------------------------------------------

float C3dPoint::Dot(const C3dVector& v) const
{
    return F(D(x) * v.x + D(y) * v.y + D(z) * v.z);
}

float C3dPoint::Length() const
{
    return F(std::sqrt(D(x) * x + D(y) * y + D(z) * z));
}

bool C3dPoint::Normalize()
{
    const double length = std::sqrt(D(x) * x + D(y) * y + D(z) * z);
    // Even the smallest float squared, about 2e-90, is above zero in double, so a length of 0
    // means that all three components are 0.
    if (length == 0.0)
        return false;
    x = F(x / length);
    y = F(y / length);
    z = F(z / length);
    return true;
}

C3dPoint CrossProductVector(const C3dVector& a, const C3dVector& b)
{
    const C3dVector c = CrossProduct(a, b);
    return C3dPoint(c.x, c.y, c.z);
}

// ---- CMatrix44 ---------------------------------------------------------------

void CMatrix44::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void CMatrix44::Copy(const CMatrix44& source)
{
    for (int i = 0; i < 16; ++i)
        m[i] = source.m[i];
}

// ---- C3dQuaternion -----------------------------------------------------------

C3dQuaternion C3dQuaternion::Multiply(const C3dQuaternion& q, const C3dQuaternion& r)
{
    const double qw = q.w, qx = q.v.x, qy = q.v.y, qz = q.v.z;
    const double rw = r.w, rx = r.v.x, ry = r.v.y, rz = r.v.z;
    // All eight inputs are copied before the result is formed, so operator*= may be given its own
    // object. The order matters: with column vectors the matrix of q·r applies r first.
    const double w = qw * rw - (qx * rx + qy * ry + qz * rz);
    const double x = qw * rx + rw * qx + (qy * rz - qz * ry);
    const double y = qw * ry + rw * qy + (qz * rx - qx * rz);
    const double z = qw * rz + rw * qz + (qx * ry - qy * rx);
    return C3dQuaternion(F(w), C3dVector(F(x), F(y), F(z)));
}

C3dQuaternion& C3dQuaternion::operator*=(const C3dQuaternion& q)
{
    *this = Multiply(*this, q);
    return *this;
}

float C3dQuaternion::NormSquared() const
{
    return F(D(w) * w + D(v.x) * v.x + D(v.y) * v.y + D(v.z) * v.z);
}

float C3dQuaternion::Normalize()
{
    const double norm = std::sqrt(D(w) * w + D(v.x) * v.x + D(v.y) * v.y + D(v.z) * v.z);
    w = F(w / norm);
    v.x = F(v.x / norm);
    v.y = F(v.y / norm);
    v.z = F(v.z / norm);
    return F(norm);
}

CMatrix44 C3dQuaternion::ToMatrix() const
{
    // This is the squared length, kept in double. For w = 1, v = (0, 0, 1) it is 2, so s = 1, m[1]
    // = -1 and m[4] = 1: (1, 0, 0) goes to (0, 1, 0), the opposite sense to C3dMatrix::Rotate(0,
    // 0, 90).
    const double norm = D(w) * w + D(v.x) * v.x + D(v.y) * v.y + D(v.z) * v.z;
    const double s = norm > 0.0 ? 2.0 / norm : 0.0;
    const double xs = v.x * s, ys = v.y * s, zs = v.z * s;
    const double wx = w * xs, wy = w * ys, wz = w * zs;
    const double xx = v.x * xs, xy = v.x * ys, xz = v.x * zs;
    const double yy = v.y * ys, yz = v.y * zs, zz = v.z * zs;

    CMatrix44 r;
    r.m[0] = F(1.0 - (yy + zz));
    r.m[1] = F(xy - wz);
    r.m[2] = F(xz + wy);
    r.m[3] = 0.0f;
    r.m[4] = F(xy + wz);
    r.m[5] = F(1.0 - (xx + zz));
    r.m[6] = F(yz - wx);
    r.m[7] = 0.0f;
    r.m[8] = F(xz - wy);
    r.m[9] = F(yz + wx);
    r.m[10] = F(1.0 - (xx + yy));
    r.m[11] = 0.0f;
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}

CMatrix44 C3dQuaternion::ToRotationMatrix() const
{
    // Needs a unit quaternion: w = 1, v = (0, 0, 1) would give m[0] = 1 - 2 = -1, where ToMatrix
    // gives 0.
    const double qw = w, x = v.x, y = v.y, z = v.z;
    CMatrix44 r;
    r.m[0] = F(1.0 - 2.0 * y * y - 2.0 * z * z);
    r.m[1] = F(2.0 * x * y - 2.0 * z * qw);
    r.m[2] = F(2.0 * x * z + 2.0 * y * qw);
    r.m[3] = 0.0f;
    r.m[4] = F(2.0 * x * y + 2.0 * z * qw);
    r.m[5] = F(1.0 - 2.0 * z * z - 2.0 * x * x);
    r.m[6] = F(2.0 * y * z - 2.0 * x * qw);
    r.m[7] = 0.0f;
    r.m[8] = F(2.0 * x * z - 2.0 * y * qw);
    r.m[9] = F(2.0 * y * z + 2.0 * x * qw);
    r.m[10] = F(1.0 - 2.0 * y * y - 2.0 * x * x);
    r.m[11] = 0.0f;
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}
