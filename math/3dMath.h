#pragma once
// 3D vectors, points and rotation quaternions, and the plain 4 x 4 float
// matrix that quaternions turn into.
//
// All components are single-precision; sums and products are formed in double
// precision and rounded to float when stored.

// A plain vector of three floats. Default (0, 0, 0).
class C3dVector {
public:
    C3dVector() = default;
    C3dVector(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    // Divides the vector by its length in place and returns the length. A zero
    // vector gives non-finite components; guard with SetIfZeroVector.
    float NormalizeVector();
    // This vector divided by its length (this one is unchanged); no zero guard.
    C3dVector UnitVector() const;
    // When |x|, |y| and |z| are all below 1e-7 (strictly) and fallback is not
    // this same object, copies fallback into this vector.
    void SetIfZeroVector(const C3dVector& fallback);

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Program-wide constant vectors.
extern const C3dVector g_vecOrigin; // (0, 0, 0)
extern const C3dVector g_vecAxisX;  // (1, 0, 0)
extern const C3dVector g_vecAxisY;  // (0, 1, 0)
extern const C3dVector g_vecAxisZ;  // (0, 0, 1)

C3dVector AddVectors(const C3dVector& a, const C3dVector& b);
C3dVector SubtractVectors(const C3dVector& a, const C3dVector& b);
C3dVector NegateVector(const C3dVector& a);
C3dVector CrossProduct(const C3dVector& a, const C3dVector& b);
float DotProduct(const C3dVector& a, const C3dVector& b);
C3dVector ScaleVector(const C3dVector& a, float s);
C3dVector ScaleVector(float s, const C3dVector& a);
// Free forms of the member operations, for callers that write them so.
float NormalizeVector(C3dVector& a);
C3dVector UnitVector(const C3dVector& a);
void SetIfZeroVector(C3dVector& v, const C3dVector& fallback);

// A 3D point; the result type of C3dMatrix::Transform. Default (1, 1, 1).
class C3dPoint {
public:
    C3dPoint() = default;
    C3dPoint(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
    C3dPoint(const C3dPoint&) = default;
    C3dPoint& operator=(const C3dPoint&) = default;
    virtual ~C3dPoint() = default;

    // x·v.x + y·v.y + z·v.z
    float Dot(const C3dVector& v) const;
    // sqrt(x² + y² + z²)
    float Length() const;
    // Divides the point by its length and returns true; returns false and
    // leaves the point unchanged when the length is 0.
    bool Normalize();

    float x = 1.0f;
    float y = 1.0f;
    float z = 1.0f;
};

// a × b as a point.
C3dPoint CrossProductVector(const C3dVector& a, const C3dVector& b);

// Sixteen floats in row order: m[4r + c] is row r, column c.
class CMatrix44 {
public:
    // Sets the identity.
    void SetIdentity();
    // Copies the sixteen elements of source.
    void Copy(const CMatrix44& source);

    float m[16] = {};
};

// A rotation quaternion: w, then the vector part v = (x, y, z).
// Default (1, 0, 0, 0), the rotation by nothing.
class C3dQuaternion {
public:
    C3dQuaternion() = default;
    C3dQuaternion(float fw, const C3dVector& fv) : w(fw), v(fv) {}
    C3dQuaternion(const C3dQuaternion&) = default;
    C3dQuaternion& operator=(const C3dQuaternion&) = default;
    virtual ~C3dQuaternion() = default;

    // The rotation matrix of a quaternion of any length (s = 2 / NormSquared,
    // 0 for the zero quaternion, which so gives the identity).
    virtual CMatrix44 ToMatrix() const;

    // The Hamilton product q·r: w = qw·rw − qv·rv, vector qw·rv + rw·qv + qv × rv.
    static C3dQuaternion Multiply(const C3dQuaternion& q, const C3dQuaternion& r);
    // this = this · q.
    C3dQuaternion& operator*=(const C3dQuaternion& q);
    // w² + x² + y² + z²
    float NormSquared() const;
    // Divides the four components by the norm and returns the norm; no zero guard.
    float Normalize();
    // The rotation matrix of a quaternion taken to be of unit length (the factor
    // 2 fixed, no division by the norm).
    CMatrix44 ToRotationMatrix() const;

    float w = 1.0f;
    C3dVector v;
};
