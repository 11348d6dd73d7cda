/*
 * Builds single-precision transforms by multiplying factors on the right, and takes
 * double-precision matrices apart. Rotate, Translate and Scale each set up a factor and pass it
 * through operator*= to MultiplyMatrices, where the product is formed. The double toolkit is
 * layered: 2 x 2 determinants feed the 3 x 3 ones, these feed the 4 x 4 determinant and the
 * adjoint, and InvertMatrix4 needs both. DecomposeMatrix draws on it to take off perspective,
 * translation, then scale and shear, until the rows of a rotation remain for the angles.
 */
#include "math/3dMatrix.h"

#include <algorithm>
#include <cmath>

// ---- C3dObject / C3dMatrix ---------------------------------------------------

void C3dObject::Serialize(CArchive& /*archive*/)
{
}

C3dMatrix::C3dMatrix()
{
    SetIdentity();
}

C3dMatrix::C3dMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                     float m9, float m10, float m11, float m12, float m13, float m14, float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
{
}

C3dMatrix::C3dMatrix(const C3dMatrix& other) : C3dObject()
{
    // Only the sixteen elements are copied. The base is default-constructed, so m_nReserved starts
    // at 0 here, and assignment leaves it as it was.
    std::copy(other.m, other.m + 16, m);
}

C3dMatrix& C3dMatrix::operator=(const C3dMatrix& other)
{
    // std::copy does not allow the destination to start inside the source range, which
    // self-assignment would cause.
    if (this != &other)
        std::copy(other.m, other.m + 16, m);
    return *this;
}

void C3dMatrix::Serialize(CArchive& /*archive*/)
{
}

void C3dMatrix::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

C3dMatrix& MultiplyMatrices(C3dMatrix& out, const C3dMatrix& a, const C3dMatrix& b)
{
    // The product is collected here because out may be a or b, as in operator*= and Rotate;
    // writing straight to out would change elements that later sums still read.
    float product[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.m[4 * r + k]) * b.m[4 * k + c];
            product[4 * r + c] = static_cast<float>(sum);
        }
    }
    std::copy(product, product + 16, out.m);
    return out;
}

C3dMatrix& C3dMatrix::operator*=(const C3dMatrix& a)
{
    return MultiplyMatrices(*this, *this, a);
}

void C3dMatrix::Rotate(float ax, float ay, float az)
{
    const double a = ax * kDegreesToRadians;
    const double b = ay * kDegreesToRadians;
    const double c = az * kDegreesToRadians;
    const float sa = static_cast<float>(std::sin(a)), ca = static_cast<float>(std::cos(a));
    const float sb = static_cast<float>(std::sin(b)), cb = static_cast<float>(std::cos(b));
    const float sc = static_cast<float>(std::sin(c)), cc = static_cast<float>(std::cos(c));

    // Points are column vectors, so in rx·ry·rz the z rotation acts on a point first and the x
    // rotation last. The sines sit transposed to the usual form: with az = 90, rz has sc = 1 in
    // row 0 and -1 in row 1, which sends (1, 0, 0) to (0, -1, 0).
    const C3dMatrix rx(1, 0, 0, 0, 0, ca, sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1);
    const C3dMatrix ry(cb, 0, -sb, 0, 0, 1, 0, 0, sb, 0, cb, 0, 0, 0, 0, 1);
    const C3dMatrix rz(cc, sc, 0, 0, -sc, cc, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

    C3dMatrix p;
    MultiplyMatrices(p, rx, ry);
    MultiplyMatrices(p, p, rz);
    *this *= p;
}

void C3dMatrix::Translate(float tx, float ty, float tz)
{
    // The shift is measured in the axes of the matrix so far: after Scale(2, 2, 2) on an identity,
    // Translate(1, 0, 0) puts 2 in m[3].
    const C3dMatrix t(1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1);
    *this *= t;
}

void C3dMatrix::Scale(float sx, float sy, float sz)
{
    const C3dMatrix s(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    *this *= s;
}

// ---- double-precision toolkit ------------------------------------------------

double Vec3dLengthSquared(const Vec3d* v)
{
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

double Vec3dLength(const Vec3d* v)
{
    return std::sqrt(Vec3dLengthSquared(v));
}

Vec3d* Vec3dSetLength(Vec3d* v, double newLength)
{
    const double length = Vec3dLength(v);
    // A zero vector has no direction to scale along, so it stays zero whatever newLength is.
    if (length != 0.0) {
        const double factor = newLength / length;
        v->x *= factor;
        v->y *= factor;
        v->z *= factor;
    }
    return v;
}

double Vec3dDot(const Vec3d* a, const Vec3d* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void Vec3dLinearCombination(const Vec3d* a, const Vec3d* b, Vec3d* result, double ascl, double bscl)
{
    const Vec3d r{ascl * a->x + bscl * b->x, ascl * a->y + bscl * b->y, ascl * a->z + bscl * b->z};
    *result = r;
}

Vec3d* Vec3dCross(const Vec3d* a, const Vec3d* b, Vec3d* result)
{
    // Formed in a local first, so result may be a or b: y and z still need the old x.
    const Vec3d r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *result = r;
    return result;
}

double Determinant2(double a, double b, double c, double d)
{
    return a * d - b * c;
}

double Determinant3(double a1, double a2, double a3, double b1, double b2, double b3, double c1, double c2,
                    double c3)
{
    // Expands along the first entries of the three columns, with signs +, -, +.
    return a1 * Determinant2(b2, b3, c2, c3) - b1 * Determinant2(a2, a3, c2, c3) + c1 * Determinant2(a2, a3, b2, b3);
}

namespace {

// The sixteen elements under the names of the expansion: letters are columns
// (a = column 0 .. d = column 3), digits rows (1 = row 0 .. 4 = row 3).
struct Elements {
    // Copies the values, so the matrix it was built from may be overwritten afterwards.
    explicit Elements(const Matrix4d* m)
        : a1(m->element[0][0]), b1(m->element[0][1]), c1(m->element[0][2]), d1(m->element[0][3]),
          a2(m->element[1][0]), b2(m->element[1][1]), c2(m->element[1][2]), d2(m->element[1][3]),
          a3(m->element[2][0]), b3(m->element[2][1]), c3(m->element[2][2]), d3(m->element[2][3]),
          a4(m->element[3][0]), b4(m->element[3][1]), c4(m->element[3][2]), d4(m->element[3][3])
    {
    }
    double a1, b1, c1, d1, a2, b2, c2, d2, a3, b3, c3, d3, a4, b4, c4, d4;
};

} // namespace

double Determinant4(const Matrix4d* m)
{
    const Elements e(m);
    // Expands along row 0. Each 3 x 3 determinant leaves out that row and the column of its
    // factor, and the signs alternate.
    return e.a1 * Determinant3(e.b2, e.b3, e.b4, e.c2, e.c3, e.c4, e.d2, e.d3, e.d4) -
           e.b1 * Determinant3(e.a2, e.a3, e.a4, e.c2, e.c3, e.c4, e.d2, e.d3, e.d4) +
           e.c1 * Determinant3(e.a2, e.a3, e.a4, e.b2, e.b3, e.b4, e.d2, e.d3, e.d4) -
           e.d1 * Determinant3(e.a2, e.a3, e.a4, e.b2, e.b3, e.b4, e.c2, e.c3, e.c4);
}

void AdjointMatrix4(const Matrix4d* in, Matrix4d* out)
{
    const Elements e(in);
    Matrix4d r;
    // Row i of the adjoint holds the cofactors of column i of the input.
    r.element[0][0] = Determinant3(e.b2, e.b3, e.b4, e.c2, e.c3, e.c4, e.d2, e.d3, e.d4);
    // Element [i][j] leaves out row j and column i of the input and is negated when i + j is odd.
    // Here the digit 1 and the letter a remain unused in turn: row 0 and column b are left out,
    // and 1 + 0 gives the minus.
    r.element[1][0] = -Determinant3(e.a2, e.a3, e.a4, e.c2, e.c3, e.c4, e.d2, e.d3, e.d4);
    r.element[2][0] = Determinant3(e.a2, e.a3, e.a4, e.b2, e.b3, e.b4, e.d2, e.d3, e.d4);
    r.element[3][0] = -Determinant3(e.a2, e.a3, e.a4, e.b2, e.b3, e.b4, e.c2, e.c3, e.c4);

    r.element[0][1] = -Determinant3(e.b1, e.b3, e.b4, e.c1, e.c3, e.c4, e.d1, e.d3, e.d4);
    r.element[1][1] = Determinant3(e.a1, e.a3, e.a4, e.c1, e.c3, e.c4, e.d1, e.d3, e.d4);
    r.element[2][1] = -Determinant3(e.a1, e.a3, e.a4, e.b1, e.b3, e.b4, e.d1, e.d3, e.d4);
    r.element[3][1] = Determinant3(e.a1, e.a3, e.a4, e.b1, e.b3, e.b4, e.c1, e.c3, e.c4);

    r.element[0][2] = Determinant3(e.b1, e.b2, e.b4, e.c1, e.c2, e.c4, e.d1, e.d2, e.d4);
    r.element[1][2] = -Determinant3(e.a1, e.a2, e.a4, e.c1, e.c2, e.c4, e.d1, e.d2, e.d4);
    r.element[2][2] = Determinant3(e.a1, e.a2, e.a4, e.b1, e.b2, e.b4, e.d1, e.d2, e.d4);
    r.element[3][2] = -Determinant3(e.a1, e.a2, e.a4, e.b1, e.b2, e.b4, e.c1, e.c2, e.c4);

    r.element[0][3] = -Determinant3(e.b1, e.b2, e.b3, e.c1, e.c2, e.c3, e.d1, e.d2, e.d3);
    r.element[1][3] = Determinant3(e.a1, e.a2, e.a3, e.c1, e.c2, e.c3, e.d1, e.d2, e.d3);
    r.element[2][3] = -Determinant3(e.a1, e.a2, e.a3, e.b1, e.b2, e.b3, e.d1, e.d2, e.d3);
    r.element[3][3] = Determinant3(e.a1, e.a2, e.a3, e.b1, e.b2, e.b3, e.c1, e.c2, e.c3);
    *out = r;
}

bool InvertMatrix4(const Matrix4d* in, Matrix4d* out)
{
    const double det = Determinant4(in);
    // Written as a negated >= so that a NaN determinant is refused too. The limit is absolute and
    // depends on scale: a uniform scale of 0.001 has determinant 1e-9 and is refused, though its
    // rows are independent.
    if (!(std::fabs(det) >= kSingularDeterminant))
        return false;
    Matrix4d adjoint;
    // The inverse is the adjoint divided by the determinant; out is written only after the test
    // has passed.
    AdjointMatrix4(in, &adjoint);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            adjoint.element[i][j] /= det;
    *out = adjoint;
    return true;
}

Matrix4d* TransposeMatrix4d(const Matrix4d* in, Matrix4d* out)
{
    // Transposing in place would overwrite elements before their mirror positions had read them.
    Matrix4d t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.element[i][j] = in->element[j][i];
    *out = t;
    return out;
}

void RowVectorTimesMatrix4(const double p[4], const Matrix4d* m, double result[4])
{
    // Held back until all four sums are done, so result may be the same array as p.
    double r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = p[0] * m->element[0][j] + p[1] * m->element[1][j] + p[2] * m->element[2][j] + p[3] * m->element[3][j];
    for (int j = 0; j < 4; ++j)
        result[j] = r[j];
}

bool DecomposeMatrix(const Matrix4d* matrix, double result[DECOMPOSE_COUNT])
{
    // Works on a copy, since the steps below clear the parts already taken out; the caller's
    // matrix is unchanged.
    Matrix4d local = *matrix;
    if (local.element[3][3] == 0.0)
        return false;
    // [3][3] is divided last, so every other element is divided by its old value.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            local.element[i][j] /= local.element[3][3];

    // The matrix without its perspective part must be regular.
    Matrix4d pmat = local;
    // With (0, 0, 0, 1) as last column, the determinant equals that of the upper left 3 x 3 block.
    // Were it zero, the rows would be dependent and a length used as a divisor below could be 0.
    for (int i = 0; i < 3; ++i)
        pmat.element[i][3] = 0.0;
    pmat.element[3][3] = 1.0;
    if (Determinant4(&pmat) == 0.0)
        return false;

    // Perspective.
    if (local.element[0][3] != 0.0 || local.element[1][3] != 0.0 || local.element[2][3] != 0.0) {
        // After the division the last entry is 1. The column equals pmat times the wanted
        // perspective vector, so the inverse recovers that vector.
        const double rhs[4] = {local.element[0][3], local.element[1][3], local.element[2][3], local.element[3][3]};
        Matrix4d inverse;
        // This limit is stricter than the zero test above: a determinant of 1e-9 passes without
        // perspective but is refused with it.
        if (!InvertMatrix4(&pmat, &inverse))
            return false;
        Matrix4d inverseTransposed;
        // RowVectorTimesMatrix4 takes the vector on the left; transposing the inverse makes that
        // the same as inverse times column.
        TransposeMatrix4d(&inverse, &inverseTransposed);
        double solution[4];
        RowVectorTimesMatrix4(rhs, &inverseTransposed, solution);
        result[DECOMPOSE_PERSPX] = solution[0];
        result[DECOMPOSE_PERSPY] = solution[1];
        result[DECOMPOSE_PERSPZ] = solution[2];
        result[DECOMPOSE_PERSPW] = solution[3];
        local.element[0][3] = local.element[1][3] = local.element[2][3] = 0.0;
        local.element[3][3] = 1.0;
    } else {
        // Without perspective all four entries are 0, DECOMPOSE_PERSPW included.
        result[DECOMPOSE_PERSPX] = result[DECOMPOSE_PERSPY] = result[DECOMPOSE_PERSPZ] = result[DECOMPOSE_PERSPW] =
            0.0;
    }

    // Translation.
    for (int i = 0; i < 3; ++i) {
        result[DECOMPOSE_TRANSX + i] = local.element[3][i];
        local.element[3][i] = 0.0;
    }

    // Scale and shear.
    Vec3d row[3];
    for (int i = 0; i < 3; ++i)
        row[i] = Vec3d{local.element[i][0], local.element[i][1], local.element[i][2]};

    result[DECOMPOSE_SCALEX] = Vec3dLength(&row[0]);
    Vec3dSetLength(&row[0], 1.0);

    // The part of row 1 along row 0 is the shear, and what is left gives the y scale. Rows (2, 0,
    // 0) and (3, 4, 0) give x scale 2, a raw shear of 3, a remainder (0, 4, 0) with y scale 4, and
    // a final shear of 3 / 4 = 0.75.
    result[DECOMPOSE_SHEARXY] = Vec3dDot(&row[0], &row[1]);
    Vec3dLinearCombination(&row[1], &row[0], &row[1], 1.0, -result[DECOMPOSE_SHEARXY]);

    result[DECOMPOSE_SCALEY] = Vec3dLength(&row[1]);
    Vec3dSetLength(&row[1], 1.0);
    result[DECOMPOSE_SHEARXY] /= result[DECOMPOSE_SCALEY];

    // Row 2 loses its parts along both earlier unit rows before its length is taken, or the z
    // scale would include the shear.
    result[DECOMPOSE_SHEARXZ] = Vec3dDot(&row[0], &row[2]);
    Vec3dLinearCombination(&row[2], &row[0], &row[2], 1.0, -result[DECOMPOSE_SHEARXZ]);
    result[DECOMPOSE_SHEARYZ] = Vec3dDot(&row[1], &row[2]);
    Vec3dLinearCombination(&row[2], &row[1], &row[2], 1.0, -result[DECOMPOSE_SHEARYZ]);

    result[DECOMPOSE_SCALEZ] = Vec3dLength(&row[2]);
    Vec3dSetLength(&row[2], 1.0);
    result[DECOMPOSE_SHEARXZ] /= result[DECOMPOSE_SCALEZ];
    result[DECOMPOSE_SHEARYZ] /= result[DECOMPOSE_SCALEZ];

    // A mirrored coordinate system: negate the scales and the rows.
    Vec3d cross;
    // The rows are now unit and perpendicular, so this triple product is near 1 or -1. For diag(1,
    // 1, -1) it is -1: the scales become (-1, -1, -1) and the rows a half turn about z. The shears
    // stay valid because scales and rows change sign together.
    Vec3dCross(&row[1], &row[2], &cross);
    if (Vec3dDot(&row[0], &cross) < 0.0) {
        for (int i = 0; i < 3; ++i) {
            result[DECOMPOSE_SCALEX + i] = -result[DECOMPOSE_SCALEX + i];
            row[i].x = -row[i].x;
            row[i].y = -row[i].y;
            row[i].z = -row[i].z;
        }
    }

    // Rotation angles. Rounding can carry a unit row's component a hair past
    // 1 in magnitude; clamp it so that asin stays defined.
    result[DECOMPOSE_ROTATEY] = std::asin(std::clamp(-row[0].z, -1.0, 1.0));
    if (std::cos(result[DECOMPOSE_ROTATEY]) != 0.0) {
        // row[1].z and row[2].z both carry the cosine of the y angle, as do row[0].y and row[0].x.
        // asin keeps that cosine from being negative, so it cancels in atan2 without changing the
        // quadrant.
        result[DECOMPOSE_ROTATEX] = std::atan2(row[1].z, row[2].z);
        result[DECOMPOSE_ROTATEZ] = std::atan2(row[0].y, row[0].x);
    } else {
        result[DECOMPOSE_ROTATEX] = std::atan2(row[1].x, row[1].y);
        result[DECOMPOSE_ROTATEZ] = 0.0;
    }
    return true;
}

bool DecomposeMatrix(const double matrix[16], double result[DECOMPOSE_COUNT])
{
    // The translation is read from matrix[12] to matrix[14]. C3dMatrix keeps its own in m[3], m[7]
    // and m[11], which would land in the perspective column here, so its elements must be
    // transposed first.
    Matrix4d m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.element[i][j] = matrix[4 * i + j];
    return DecomposeMatrix(&m, result);
}
