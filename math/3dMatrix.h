#pragma once
// 4 x 4 transformation matrices.
//
// C3dMatrix is the program's single-precision transformation: sixteen floats in
// row order (m[4r + c] is row r, column c), points are column vectors, the
// translation stands in m[3], m[7] and m[11]. Every combining operation
// multiplies this matrix on the right (M <- M·A), so of the operations applied
// to a matrix, the one given last acts first on a point:
//
//   C3dMatrix t;              // identity
//   t.Translate(1, 2, 3);
//   t.Rotate(0, 0, 90);       // rotation acts first, then the translation
//   t.Transform(C3dVector(1, 0, 0)) == (1, 1, 3)
//
// Rotations are in degrees; each factor is the transpose of the usual
// right-handed rotation, so a positive angle turns a point clockwise seen from
// the positive end of the axis: Rotate(0, 0, 90) maps (1, 0, 0) to (0, -1, 0).
//
// Beside it: a double-precision toolkit for 4 x 4 matrices (determinant,
// adjoint, inverse, three-component vectors) and DecomposeMatrix.

#include "math/3dMath.h"

#include <cstdint>

class CArchive;

// Base of the geometric objects; carries a run-time class name.
class C3dObject {
public:
    C3dObject() = default;
    virtual ~C3dObject() = default;
    virtual const char* GetRuntimeClass() const { return "C3dObject"; }
    // Geometric objects are never archived: does nothing.
    virtual void Serialize(CArchive& archive);

protected:
    std::int32_t m_nReserved = 0;
};

class C3dMatrix : public C3dObject {
public:
    // The identity.
    C3dMatrix();
    // Elements m[0]..m[15] in row order.
    C3dMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
              float m10, float m11, float m12, float m13, float m14, float m15);
    C3dMatrix(const C3dMatrix& other);
    C3dMatrix& operator=(const C3dMatrix& other);

    const char* GetRuntimeClass() const override { return "C3dMatrix"; }
    void Serialize(CArchive& archive) override;

    // this = this·a
    C3dMatrix& operator*=(const C3dMatrix& a);
    // (m0·x + m1·y + m2·z + m3, m4·x + m5·y + m6·z + m7, m8·x + m9·y + m10·z + m11);
    // the bottom row is not used and nothing is divided.
    C3dPoint Transform(float x, float y, float z) const
    {
        const double px = x, py = y, pz = z;
        return C3dPoint(static_cast<float>(m[0] * px + m[1] * py + m[2] * pz + m[3]),
                        static_cast<float>(m[4] * px + m[5] * py + m[6] * pz + m[7]),
                        static_cast<float>(m[8] * px + m[9] * py + m[10] * pz + m[11]));
    }
    C3dPoint Transform(const C3dVector& p) const { return Transform(p.x, p.y, p.z); }
    C3dPoint Transform(const C3dPoint& p) const { return Transform(p.x, p.y, p.z); }
    // this = this·Rx(ax)·Ry(ay)·Rz(az), angles in degrees.
    void Rotate(float ax, float ay, float az);
    // this = this·T, T the identity with tx, ty, tz in m[3], m[7], m[11].
    void Translate(float tx, float ty, float tz);
    // this = this·diag(sx, sy, sz, 1).
    void Scale(float sx, float sy, float sz);
    void SetIdentity();

    float m[16];
};

// out = a·b (out may be a or b); returns out.
C3dMatrix& MultiplyMatrices(C3dMatrix& out, const C3dMatrix& a, const C3dMatrix& b);

// The factor that turns degrees into radians in the rotations.
constexpr double kDegreesToRadians = 0.01745329251994;

// ---- double-precision toolkit ------------------------------------------------

// A three-component double vector.
struct Vec3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A 4 x 4 double matrix in row order: element[i][j] is row i, column j.
struct Matrix4d {
    double element[4][4] = {};
};

double Vec3dLengthSquared(const Vec3d* v);
double Vec3dLength(const Vec3d* v);
// When v is not of length 0, scales it to newLength; returns v.
Vec3d* Vec3dSetLength(Vec3d* v, double newLength);
double Vec3dDot(const Vec3d* a, const Vec3d* b);
// result = ascl·a + bscl·b
void Vec3dLinearCombination(const Vec3d* a, const Vec3d* b, Vec3d* result, double ascl, double bscl);
// result = a × b; returns result.
Vec3d* Vec3dCross(const Vec3d* a, const Vec3d* b, Vec3d* result);

double Determinant2(double a, double b, double c, double d);
// The 3 x 3 determinant of the matrix given by columns (a1, a2, a3), (b1, b2, b3), (c1, c2, c3).
double Determinant3(double a1, double a2, double a3, double b1, double b2, double b3, double c1, double c2,
                    double c3);
double Determinant4(const Matrix4d* m);
// out = the classical adjoint (transposed cofactors) of in.
void AdjointMatrix4(const Matrix4d* in, Matrix4d* out);

// The smallest |determinant| InvertMatrix4 accepts.
constexpr double kSingularDeterminant = 1e-8;

// out = in⁻¹. Returns false and leaves out unchanged when |det(in)| is below
// 1e-8 (the matrix is singular); the caller reports that.
[[nodiscard]] bool InvertMatrix4(const Matrix4d* in, Matrix4d* out);
// out[i][j] = in[j][i] (out may be in); returns out.
Matrix4d* TransposeMatrix4d(const Matrix4d* in, Matrix4d* out);
// result[j] = Σi p[i]·M[i][j]
void RowVectorTimesMatrix4(const double p[4], const Matrix4d* m, double result[4]);

// Indices into the sixteen results of DecomposeMatrix.
enum DecomposeIndex {
    DECOMPOSE_SCALEX = 0,
    DECOMPOSE_SCALEY,
    DECOMPOSE_SCALEZ,
    DECOMPOSE_SHEARXY,
    DECOMPOSE_SHEARXZ,
    DECOMPOSE_SHEARYZ,
    DECOMPOSE_ROTATEX, // radians
    DECOMPOSE_ROTATEY,
    DECOMPOSE_ROTATEZ,
    DECOMPOSE_TRANSX,
    DECOMPOSE_TRANSY,
    DECOMPOSE_TRANSZ,
    DECOMPOSE_PERSPX,
    DECOMPOSE_PERSPY,
    DECOMPOSE_PERSPZ,
    DECOMPOSE_PERSPW,
    DECOMPOSE_COUNT
};

// Splits a transformation into scale, shear, rotation angles (about x, y, z, in
// radians), translation and perspective. The matrix is read with points as row
// vectors multiplied from the left: the translation is the last row and the
// perspective part the last column. Returns true on success; false (result
// unspecified) when the matrix is singular or element [3][3] is 0.
[[nodiscard]] bool DecomposeMatrix(const Matrix4d* matrix, double result[DECOMPOSE_COUNT]);
// The same for sixteen doubles, matrix[4i + j] being element [i][j] (the memory
// order of an OpenGL matrix).
[[nodiscard]] bool DecomposeMatrix(const double matrix[16], double result[DECOMPOSE_COUNT]);
