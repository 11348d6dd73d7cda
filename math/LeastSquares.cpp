// Linear least squares, linear systems and basis functions.

#include "math/LeastSquares.h"

#include "math/Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

FloatMatrix g_pBasisTable;
int g_nLegendreSize = 128;
int g_nLegendreDepth = 128;
int g_nLegendreOrder = 2;

namespace {

// A dense column-major matrix of doubles addressed from 1 (the decomposition
// walks columns of tall matrices).
class WorkMatrix {
public:
    WorkMatrix(int rows, int cols) : m_rows(rows), m_data(static_cast<std::size_t>(rows) * cols) {}
    double& operator()(int i, int j) { return m_data[static_cast<std::size_t>(j - 1) * m_rows + (i - 1)]; }

private:
    int m_rows;
    std::vector<double> m_data;
};

double PythagD(double a, double b)
{
    const double absa = std::fabs(a);
    const double absb = std::fabs(b);
    if (absa > absb) {
        const double r = absb / absa;
        return absa * std::sqrt(1.0 + r * r);
    }
    if (absb == 0.0) return 0.0;
    const double r = absa / absb;
    return absb * std::sqrt(1.0 + r * r);
}

double Sign(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// Householder bidiagonalisation followed by implicit-shift QR sweeps. a (m x n)
// becomes u; w[1..n] the singular values; v (n x n). Returns false when some
// singular value did not converge within 30 sweeps.
bool Decompose(WorkMatrix& a, int m, int n, std::vector<double>& w, WorkMatrix& v)
{
    bool converged = true;
    std::vector<double> rv1(static_cast<std::size_t>(n) + 1, 0.0);
    double g = 0.0, scale = 0.0, anorm = 0.0, s = 0.0, f = 0.0, h = 0.0;
    int l = 1;
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k) scale += std::fabs(a(k, i));
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                f = a(i, i);
                g = -Sign(std::sqrt(s), f);
                h = f * g - s;
                a(i, i) = f - g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = i; k <= m; ++k) s += a(k, i) * a(k, j);
                    f = s / h;
                    for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
                }
                for (int k = i; k <= m; ++k) a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k) scale += std::fabs(a(i, k));
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    a(i, k) /= scale;
                    s += a(i, k) * a(i, k);
                }
                f = a(i, l);
                g = -Sign(std::sqrt(s), f);
                h = f * g - s;
                a(i, l) = f - g;
                for (int k = l; k <= n; ++k) rv1[k] = a(i, k) / h;
                for (int j = l; j <= m; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k) s += a(j, k) * a(i, k);
                    for (int k = l; k <= n; ++k) a(j, k) += s * rv1[k];
                }
                for (int k = l; k <= n; ++k) a(i, k) *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }
    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                for (int j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k) s += a(i, k) * v(k, j);
                    for (int k = l; k <= n; ++k) v(k, j) += s * v(k, i);
                }
            }
            for (int j = l; j <= n; ++j) v(i, j) = v(j, i) = 0.0;
        }
        v(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }
    // Accumulation of the left-hand transformations.
    for (int i = std::min(m, n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= n; ++j) a(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                s = 0.0;
                for (int k = l; k <= m; ++k) s += a(k, i) * a(k, j);
                f = (s / a(i, i)) * g;
                for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
            }
            for (int j = i; j <= m; ++j) a(j, i) *= g;
        } else {
            for (int j = i; j <= m; ++j) a(j, i) = 0.0;
        }
        a(i, i) += 1.0;
    }
    // Diagonalisation of the bidiagonal form.
    for (int k = n; k >= 1; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            int nm = 0;
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) { // rv1[1] is always 0
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            if (flag) {
                double c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    h = PythagD(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; ++j) {
                        const double y = a(j, nm);
                        const double z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j) v(j, k) = -v(j, k);
                }
                break;
            }
            if (its == 30) {
                // Go on with the values reached.
                converged = false;
                break;
            }
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = PythagD(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
            double c = 1.0;
            s = 1.0;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = PythagD(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; ++jj) {
                    x = v(jj, j);
                    z = v(jj, i);
                    v(jj, j) = x * c + z * s;
                    v(jj, i) = z * c - x * s;
                }
                z = PythagD(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; ++jj) {
                    y = a(jj, j);
                    z = a(jj, i);
                    a(jj, j) = y * c + z * s;
                    a(jj, i) = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return converged;
}

// x = v diag(1/w) u^T b in double precision; a term with w[j] = 0 contributes 0.
template <class U, class V, class W, class B>
std::vector<double> BackSubstitute(U&& u, W&& w, V&& v, int m, int n, B&& b)
{
    std::vector<double> tmp(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
        if (w(j) != 0.0) {
            double s = 0.0;
            for (int i = 1; i <= m; ++i) s += u(i, j) * b(i);
            tmp[j] = s / w(j);
        }
    }
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        for (int jj = 1; jj <= n; ++jj) s += v(j, jj) * tmp[jj];
        x[j] = s;
    }
    return x;
}

} // namespace

bool SingularValueDecomposition(FloatMatrix a, int m, int n, FloatVector w, FloatMatrix v)
{
    WorkMatrix ad(m, n), vd(n, n);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) ad(i, j) = a[i][j];
    std::vector<double> wd(static_cast<std::size_t>(n) + 1, 0.0);
    const bool converged = Decompose(ad, m, n, wd, vd);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = static_cast<float>(ad(i, j));
    for (int j = 1; j <= n; ++j) {
        w[j] = static_cast<float>(wd[j]);
        for (int k = 1; k <= n; ++k) v[j][k] = static_cast<float>(vd(j, k));
    }
    return converged;
}

void SvdBackSubstitute(FloatMatrix u, FloatVector w, FloatMatrix v, int m, int n, FloatVector b, FloatVector x)
{
    const std::vector<double> result = BackSubstitute([&](int i, int j) -> double { return u[i][j]; },
                                                      [&](int j) -> double { return w[j]; },
                                                      [&](int i, int j) -> double { return v[i][j]; }, m, n,
                                                      [&](int i) -> double { return b[i]; });
    for (int j = 1; j <= n; ++j) x[j] = static_cast<float>(result[j]);
}

bool SvdFit(FloatVector x, FloatVector y, FloatVector sig, int ndata, FloatVector a, int ma, FloatMatrix u,
            FloatMatrix v, FloatVector w, float* chisq, BasisProvider provider)
{
    std::vector<float> afuncStore(static_cast<std::size_t>(ma) + 1);
    const FloatVector afunc(afuncStore.data() + 1, 1, ma);
    WorkMatrix ud(ndata, ma), vd(ma, ma);
    std::vector<double> b(static_cast<std::size_t>(ndata) + 1);
    for (int i = 1; i <= ndata; ++i) {
        provider(x[i], afunc, ma);
        const double tmp = 1.0 / static_cast<double>(sig[i]);
        for (int j = 1; j <= ma; ++j) ud(i, j) = afunc[j] * tmp;
        b[static_cast<std::size_t>(i)] = y[i] * tmp;
    }
    std::vector<double> wd(static_cast<std::size_t>(ma) + 1, 0.0);
    const bool converged = Decompose(ud, ndata, ma, wd, vd);
    double wmax = 0.0;
    for (int j = 1; j <= ma; ++j)
        if (wd[j] > wmax) wmax = wd[j];
    const float thresh = static_cast<float>(1.0e-5 * wmax);
    for (int j = 1; j <= ma; ++j)
        if (wd[j] < thresh) wd[j] = 0.0;
    const std::vector<double> coefficients =
        BackSubstitute(ud, [&](int j) { return wd[j]; }, vd, ndata, ma, [&](int i) { return b[i]; });
    for (int j = 1; j <= ma; ++j) a[j] = static_cast<float>(coefficients[j]);
    double chi = 0.0;
    for (int i = 1; i <= ndata; ++i) {
        provider(x[i], afunc, ma);
        double sum = 0.0;
        for (int j = 1; j <= ma; ++j) sum += static_cast<double>(a[j]) * afunc[j];
        const double r = (y[i] - sum) / sig[i];
        chi += r * r;
    }
    *chisq = static_cast<float>(chi);
    for (int i = 1; i <= ndata; ++i)
        for (int j = 1; j <= ma; ++j) u[i][j] = static_cast<float>(ud(i, j));
    for (int j = 1; j <= ma; ++j) {
        w[j] = static_cast<float>(wd[j]);
        for (int k = 1; k <= ma; ++k) v[j][k] = static_cast<float>(vd(j, k));
    }
    return converged;
}

void SvdCovariance(FloatMatrix v, int ma, FloatVector w, FloatMatrix cvm)
{
    std::vector<double> wti(static_cast<std::size_t>(ma) + 1, 0.0);
    for (int i = 1; i <= ma; ++i)
        if (w[i] != 0.0f) wti[i] = 1.0 / (static_cast<double>(w[i]) * w[i]);
    for (int i = 1; i <= ma; ++i)
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= ma; ++k) sum += static_cast<double>(v[i][k]) * v[j][k] * wti[k];
            cvm[j][i] = cvm[i][j] = static_cast<float>(sum);
        }
}

float Pythag(float a, float b)
{
    return static_cast<float>(PythagD(a, b));
}

bool FitStraightLine(FloatVector x, FloatVector y, int ndata, FloatVector sig, int mwt, float* a, float* b,
                     float* siga, float* sigb, float* chi2, float* q)
{
    double ss = 0.0, sx = 0.0, sy = 0.0, st2 = 0.0, bb = 0.0;
    if (mwt) {
        for (int i = 1; i <= ndata; ++i) {
            const double wt = 1.0 / (static_cast<double>(sig[i]) * sig[i]);
            ss += wt;
            sx += x[i] * wt;
            sy += y[i] * wt;
        }
    } else {
        for (int i = 1; i <= ndata; ++i) {
            sx += x[i];
            sy += y[i];
        }
        ss = ndata;
    }
    const double sxoss = sx / ss;
    for (int i = 1; i <= ndata; ++i) {
        if (mwt) {
            const double t = (x[i] - sxoss) / sig[i];
            st2 += t * t;
            bb += t * y[i] / sig[i];
        } else {
            const double t = x[i] - sxoss;
            st2 += t * t;
            bb += t * y[i];
        }
    }
    bb /= st2;
    const double aa = (sy - sx * bb) / ss;
    double sa = std::sqrt((1.0 + sx * sx / (ss * st2)) / ss);
    double sb = std::sqrt(1.0 / st2);
    double chi = 0.0;
    double qq = 1.0;
    const bool hasFreedom = ndata > 2;
    if (mwt == 0) {
        for (int i = 1; i <= ndata; ++i) {
            const double r = y[i] - aa - bb * x[i];
            chi += r * r;
        }
        const double sigdat = std::sqrt(chi / (ndata - 2.0));
        sa *= sigdat;
        sb *= sigdat;
    } else {
        for (int i = 1; i <= ndata; ++i) {
            const double r = (y[i] - aa - bb * x[i]) / sig[i];
            chi += r * r;
        }
        // Two points or fewer leave no degree of freedom: no goodness of fit.
        qq = hasFreedom ? IncompleteGammaQ(static_cast<float>(0.5 * (ndata - 2)), static_cast<float>(0.5 * chi))
                        : std::numeric_limits<double>::quiet_NaN();
    }
    *a = static_cast<float>(aa);
    *b = static_cast<float>(bb);
    *siga = static_cast<float>(sa);
    *sigb = static_cast<float>(sb);
    *chi2 = static_cast<float>(chi);
    *q = static_cast<float>(qq);
    return hasFreedom;
}

bool GaussJordan(FloatMatrix a, int n, FloatMatrix b, int m)
{
    if (n < 1) return true;
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    std::vector<int> work(3 * count, 0);
    int* indxc = work.data();
    int* indxr = indxc + count;
    int* ipiv = indxr + count;
    for (int i = 1; i <= n; ++i) {
        float big = 0.0f;
        int irow = 0, icol = 0;
        for (int j = 1; j <= n; ++j)
            if (ipiv[j] != 1)
                for (int k = 1; k <= n; ++k) {
                    if (ipiv[k] == 0) {
                        if (std::fabs(a[j][k]) >= big) {
                            big = std::fabs(a[j][k]);
                            irow = j;
                            icol = k;
                        }
                    } else if (ipiv[k] > 1) {
                        return false; // singular (1)
                    }
                }
        if (icol == 0) return false; // no usable pivot (elements not numbers)
        ++ipiv[icol];
        if (irow != icol) {
            for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
            for (int l = 1; l <= m; ++l) std::swap(b[irow][l], b[icol][l]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (a[icol][icol] == 0.0f) return false; // singular (2)
        const float pivinv = 1.0f / a[icol][icol];
        a[icol][icol] = 1.0f;
        for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
        for (int l = 1; l <= m; ++l) b[icol][l] *= pivinv;
        for (int ll = 1; ll <= n; ++ll)
            if (ll != icol) {
                const float dum = a[ll][icol];
                a[ll][icol] = 0.0f;
                for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
                for (int l = 1; l <= m; ++l) b[ll][l] -= b[icol][l] * dum;
            }
    }
    for (int l = n; l >= 1; --l)
        if (indxr[l] != indxc[l])
            for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    return true;
}

void ExpandCovariance(FloatMatrix covar, int ma, IntVector ia, int mfit)
{
    for (int i = mfit + 1; i <= ma; ++i)
        for (int j = 1; j <= i; ++j) covar[i][j] = covar[j][i] = 0.0f;
    int k = mfit;
    for (int j = ma; j >= 1; --j) {
        if (ia[j]) {
            for (int i = 1; i <= ma; ++i) std::swap(covar[i][k], covar[i][j]);
            for (int i = 1; i <= ma; ++i) std::swap(covar[k][i], covar[j][i]);
            --k;
        }
    }
}

void LegendrePolynomials(float x, FloatVector pl, int nl)
{
    pl[1] = 1.0f;
    pl[2] = x;
    for (int j = 3; j <= nl; ++j)
        pl[j] = static_cast<float>(((2.0 * j - 3.0) * x * pl[j - 1] - (j - 2.0) * pl[j - 2]) / (j - 1.0));
}

void LegendreBasis3D(float x, FloatVector afunc, int /*ma*/)
{
    const int size = g_nLegendreSize;
    const int depth = g_nLegendreDepth;
    const int order = g_nLegendreOrder;
    const int i = static_cast<int>(x) - 1;
    const int plane = size * size;
    const int iz = i / plane;
    const int iy = (i % plane) / size;
    const int ix = i % size;
    const float halfSize = static_cast<float>(size) / 2.0f;
    const float halfDepth = static_cast<float>(depth) / 2.0f;
    const float u = (static_cast<float>(ix) - halfSize) / halfSize;
    const float v = (static_cast<float>(iy) - halfSize) / halfSize;
    const float w = (static_cast<float>(iz) - halfDepth) / halfDepth;
    const int nl = std::max(order + 1, 2);
    std::array<float, 33> smallStore[3];
    std::vector<float> largeStore;
    float* pu;
    float* pv;
    float* pw;
    if (nl + 1 <= 33) {
        pu = smallStore[0].data();
        pv = smallStore[1].data();
        pw = smallStore[2].data();
    } else {
        largeStore.resize(3 * static_cast<std::size_t>(nl + 1));
        pu = largeStore.data();
        pv = pu + nl + 1;
        pw = pv + nl + 1;
    }
    LegendrePolynomials(u, FloatVector(pu + 1, 1, nl), nl);
    LegendrePolynomials(v, FloatVector(pv + 1, 1, nl), nl);
    LegendrePolynomials(w, FloatVector(pw + 1, 1, nl), nl);
    int k = 1;
    for (int px = 0; px < order; ++px)
        for (int py = 0; py < order - px; ++py)
            for (int pz = 0; pz < order - px - py; ++pz)
                afunc[k++] = pu[px + 1] * pv[py + 1] * pw[pz + 1];
}

void GetBasisRow(float x, FloatVector afunc, int ma)
{
    const int row = static_cast<int>(x);
    for (int i = 1; i <= ma; ++i) afunc[i] = g_pBasisTable[row][i];
}

void MatrixVectorProduct(FloatMatrix m, const float* v, float* out, int rows, int cols)
{
    for (int j = 0; j < rows; ++j) {
        const float* row = m.Ptr(m.RowLower() + j, m.ColLower());
        double sum = 0.0;
        for (int i = 0; i < cols; ++i) sum += static_cast<double>(v[i]) * row[i];
        out[j] = static_cast<float>(sum);
    }
}

float DotProductN(const float* a, const float* b, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += static_cast<double>(a[i]) * b[i];
    return static_cast<float>(sum);
}
