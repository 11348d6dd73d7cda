// Statistical tests, probabilities and special functions.

#include "math/Statistics.h"

#include "math/NumericArrays.h"
#include "math/Sort.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Shared by the beta and gamma loops. At this cap the beta fraction returns its latest value,
// whereas both gamma routines call MathRoutineError.
constexpr int kMaxIterations = 100;
constexpr double kEpsilon = 3.0e-7;
// Replaces a divisor that comes too close to 0 in the continued fractions, where d is inverted and
// c divides the next term.
constexpr double kFpMin = 1.0e-30;

// Works in logarithms so that callers can add and subtract large gammas and exponentiate once;
// Gamma itself overflows a double a little above 171. Needs x > 0, since x divides inside the last
// logarithm.
double LogGammaD(double x)
{
    static const double coefficients[6] = {76.18009172947146,     -86.50532032941678,
                                           24.01409824083091,     -1.231739572450155,
                                           0.1208650973866179e-2, -0.5395239384953e-5};
    double y = x;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    for (double c : coefficients) {
        y += 1.0;
        ser += c / y;
    }
    return -tmp + std::log(2.5066282746310007 * ser / x);
}

// Evaluates the fraction front to back: c and d carry the ratios of successive numerators and
// denominators, and h is corrected by the factor d * c after each term. One round applies two
// terms, the even one and then the odd one. Convergence is quick for x below (a + 1) / (a + b +
// 2); the incomplete beta functions swap a and b to stay there.
double BetaContinuedFractionD(double a, double b, double x, double epsilon = kEpsilon,
                              int maxIterations = kMaxIterations)
{
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kFpMin) d = kFpMin;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= maxIterations; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFpMin) d = kFpMin;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFpMin) c = kFpMin;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFpMin) d = kFpMin;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFpMin) c = kFpMin;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        // Tested after the odd term only: a factor this close to 1 no longer changes h noticeably.
        if (std::fabs(del - 1.0) < epsilon) break;
    }
    return h;
}

double IncompleteBetaD(double a, double b, double x)
{
    // A statistic that is not a number, or degrees of freedom that leave no
    // distribution, give no probability instead of ending the program.
    if (!(x >= 0.0 && x <= 1.0) || !(a > 0.0) || !(b > 0.0)) return kNaN;
    // At x of exactly 0 or 1 the prefactor stays 0, which avoids log(0) and makes the returns
    // below give exactly 0 or 1.
    double bt = 0.0;
    if (x != 0.0 && x != 1.0)
        bt = std::exp(LogGammaD(a + b) - LogGammaD(a) - LogGammaD(b) + a * std::log(x) + b * std::log(1.0 - x));
    // Above this point the symmetry I_x(a, b) = 1 - I_(1-x)(b, a) is used. With a = 5 and b = 0.5
    // the switch lies at 6 / 7.5 = 0.8.
    if (x < (a + 1.0) / (a + b + 2.0)) return bt * BetaContinuedFractionD(a, b, x) / a;
    return 1.0 - bt * BetaContinuedFractionD(b, a, 1.0 - x) / b;
}

// t enters squared, so its sign is lost and the p is two-sided: t = 0 gives x = 1 and p = 1, and a
// large |t| drives x and p towards 0.
double PFromTD(double t, double df)
{
    return IncompleteBetaD(0.5 * df, 0.5, df / (df + t * t));
}

// I_x(a, b) to double precision: the continued fraction run to 1e-15.
double IncompleteBetaPrecise(double a, double b, double x)
{
    if (!(x >= 0.0 && x <= 1.0) || !(a > 0.0) || !(b > 0.0)) return kNaN;
    double bt = 0.0;
    // log1p(-x) keeps the digits that 1.0 - x would lose for a tiny x, which is what a large t
    // produces.
    if (x != 0.0 && x != 1.0)
        bt = std::exp(LogGammaD(a + b) - LogGammaD(a) - LogGammaD(b) + a * std::log(x) + b * std::log1p(-x));
    // The tighter tolerance can take more rounds than the shared cap allows, so both are raised
    // together.
    constexpr double kPreciseEpsilon = 1.0e-15;
    constexpr int kPreciseIterations = 1000;
    if (x < (a + 1.0) / (a + b + 2.0))
        return bt * BetaContinuedFractionD(a, b, x, kPreciseEpsilon, kPreciseIterations) / a;
    return 1.0 - bt * BetaContinuedFractionD(b, a, 1.0 - x, kPreciseEpsilon, kPreciseIterations) / b;
}

// The density of Student's t with df degrees of freedom.
double StudentTDensity(double t, double df)
{
    // Combined as logarithms so that the gammas of a large df do not overflow before their ratio
    // is taken. TFromTwoSidedP needs this as a slope: the two-sided p changes with t at -2 times
    // the density.
    return std::exp(LogGammaD(0.5 * (df + 1.0)) - LogGammaD(0.5 * df) - 0.5 * std::log(df * 3.14159265358979323846) -
                    0.5 * (df + 1.0) * std::log1p(t * t / df));
}

// Pearson r of 0-based series, in double.
double PearsonD(const float x[], const float y[], std::uint32_t n)
{
    if (n == 0) return 0.0;
    double ax = 0.0, ay = 0.0;
    for (std::uint32_t j = 0; j < n; ++j) {
        ax += x[j];
        ay += y[j];
    }
    ax /= n;
    ay /= n;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    // Second pass over deviations from the finished means; raw squares summed in one pass would
    // lose digits when the mean is large beside the spread.
    for (std::uint32_t j = 0; j < n; ++j) {
        const double xt = x[j] - ax;
        const double yt = y[j] - ay;
        sxx += xt * xt;
        syy += yt * yt;
        sxy += xt * yt;
    }
    const double denominator = sxx * syy;
    // The negated test also catches a NaN product, so a constant series and a NaN in the data both
    // give r = 0.
    if (!(denominator > 0.0)) return 0.0;
    return sxy / std::sqrt(denominator);
}

// The 1.0e-20 keeps the divisor above 0 at r = 1, where t is huge but finite: df = 8 gives sqrt(8
// / 2e-20) = 2e10. At r = -1 t is minus infinity, which PFromTD still maps to p = 0 when df > 0.
double TFromR(double r, double df)
{
    return r * std::sqrt(df / ((1.0 - r + 1.0e-20) * (1.0 + r)));
}

} // namespace

void MeanAndVariance(FloatVector data, std::uint32_t n, float* mean, float* variance)
{
    const float* p = n ? data.Ptr(1) : nullptr;
    double ave = 0.0;
    for (std::uint32_t j = 0; j < n; ++j) ave += p[j];
    ave /= n;
    double var = 0.0, ep = 0.0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const double s = p[j] - ave;
        ep += s;
        var += s * s;
    }
    // ep would be 0 in exact arithmetic; its square takes out the rounding error left in ave. For
    // 1, 2, 3, 4: ave = 2.5, var = 5, ep = 0 and the result is 5 / 3.
    var = (var - ep * ep / n) / (static_cast<double>(n) - 1.0);
    *mean = static_cast<float>(ave);
    *variance = static_cast<float>(var);
}

void TTestUnequalVariance(FloatVector a, std::uint32_t countA, FloatVector b, std::uint32_t countB, float* t)
{
    float ave1 = 0.0f, var1 = 0.0f, ave2 = 0.0f, var2 = 0.0f;
    MeanAndVariance(a, countA, &ave1, &var1);
    MeanAndVariance(b, countB, &ave2, &var2);
    if (var1 == 0.0f && var2 == 0.0f) {
        *t = 0.0f;
        return;
    }
    const double denominator =
        std::sqrt(static_cast<double>(var1) / countA + static_cast<double>(var2) / countB);
    *t = static_cast<float>((static_cast<double>(ave1) - ave2) / denominator);
}

void KolmogorovSmirnovTwoSample(FloatVector a, std::uint32_t countA, FloatVector b, std::uint32_t countB,
                                float* d)
{
    // The walk below needs both arrays ascending. They stay sorted for the caller, so any pairing
    // of the two by index is lost.
    SortFloats(static_cast<int>(countA), a);
    SortFloats(static_cast<int>(countB), b);
    const double en1 = countA;
    const double en2 = countB;
    // The two empirical distributions are compared after every value equal to
    // the current one has been passed in both samples: stepping one value at
    // a time would compare them in the middle of a run of ties and overstate D.
    double dmax = 0.0;
    // Each index points at the next value not yet passed, so j1 - 1 and j2 - 1 are the counts
    // passed.
    std::uint32_t j1 = 1, j2 = 1;
    // Once one sample is used up its distribution is 1 and the other can only climb towards 1, so
    // the gap no longer grows. For 1, 2 against 2, 3 the gap is 0.5 after 1 and |1/2 - 1| = 0.5
    // after 2, giving D = 0.5.
    while (j1 <= countA && j2 <= countB) {
        const float x = std::min(a[j1], b[j2]);
        while (j1 <= countA && a[j1] == x) ++j1;
        while (j2 <= countB && b[j2] == x) ++j2;
        const double dt = std::fabs((j2 - 1) / en2 - (j1 - 1) / en1);
        if (dt > dmax) dmax = dt;
    }
    *d = static_cast<float>(dmax);
}

void PearsonR(const float x[], const float y[], std::uint32_t n, float* r)
{
    *r = static_cast<float>(PearsonD(x, y, n));
}

void PearsonRWithP(const float x[], const float y[], std::uint32_t n, float* r, float* p)
{
    // r stays in double on the way to p, so a correlation near 1 is not rounded to 1 first. Fewer
    // than three points give a NaN p, while r is still written.
    const double rr = PearsonD(x, y, n);
    const double df = static_cast<double>(n) - 2.0;
    *r = static_cast<float>(rr);
    *p = static_cast<float>(PFromTD(TFromR(rr, df), df));
}

float PValueFromR(float r, int n)
{
    const int df = n - 2;
    if (df < 0) return 1.0f;
    // Both exact cases must come before the formula: with two points df is 0, which would turn
    // them into NaN.
    if (r == 0.0f) return 1.0f;
    if (r == 1.0f) return 0.0f;
    const double dfd = df;
    return static_cast<float>(PFromTD(TFromR(r, dfd), dfd));
}

float PValueFromT(float t, float df)
{
    return static_cast<float>(PFromTD(t, df));
}

double TwoSidedPFromT(double t, double df)
{
    if (!(df > 0.0) || std::isnan(t)) return kNaN;
    // An infinite t needs no case of its own: x becomes 0 and so does p.
    return IncompleteBetaPrecise(0.5 * df, 0.5, df / (df + t * t));
}

double TFromTwoSidedP(double p, double df)
{
    if (!(p >= 0.0 && p <= 1.0) || !(df > 0.0)) return kNaN;
    // The ends are settled first: p = 1 belongs to t = 0, while p = 0 has no finite logarithm to
    // aim at.
    if (p == 1.0) return 0.0;
    if (p == 0.0) return std::numeric_limits<double>::infinity();
    // A bracket [lo, hi] with P(lo) > p >= P(hi), then Newton steps on
    // ln P(t) - ln p, a step that leaves the bracket replaced by bisection.
    double lo = 0.0, hi = 1.0;
    // P falls as t grows, so hi doubles until its p is no longer above the target, with lo
    // following. For df = 1 and p = 0.1 the search stops at [4, 8]; the answer is about 6.31.
    for (int k = 0; k < 2000 && TwoSidedPFromT(hi, df) > p; ++k) {
        lo = hi;
        hi *= 2.0;
    }
    const double target = std::log(p);
    double t = 0.5 * (lo + hi);
    for (int k = 0; k < 200; ++k) {
        const double pt = TwoSidedPFromT(t, df);
        // A p that has underflowed to 0 has no logarithm; t is too far out and becomes the upper
        // end.
        if (!(pt > 0.0)) {
            hi = t;
            t = 0.5 * (lo + hi);
            continue;
        }
        const double g = std::log(pt) - target;
        // A difference of logarithms is a relative error, so a tiny p is matched to as many digits
        // as a large one.
        if (std::fabs(g) < 1.0e-13) break;
        if (g > 0.0)
            lo = t;
        else
            hi = t;
        // Newton on g: its slope is -2 * density / pt, so subtracting g / slope becomes an
        // addition.
        double next = t + g * pt / (2.0 * StudentTDensity(t, df));
        // Written negated so that a NaN step also falls back to bisection.
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - t) <= 1.0e-15 * std::max(1.0, t)) {
            t = next;
            break;
        }
        t = next;
    }
    return t;
}

// Upper tail of F: F = 0 gives x = 1 and p = 1, and a growing F sends both to 0. The halved df2
// comes first because x is the denominator's share. With df1 = 1 the result is the two-sided p of
// t = sqrt(F).
float PValueFromF(float f, float df1, float df2)
{
    if (f < 0.0f) return 0.0f;
    const double d1 = df1, d2 = df2;
    return static_cast<float>(IncompleteBetaD(0.5 * d2, 0.5 * d1, d2 / (d2 + d1 * static_cast<double>(f))));
}

void RankWithTies(std::uint32_t n, FloatVector w, float* s)
{
    double sum = 0.0;
    std::uint32_t j = 1;
    while (j < n) {
        // Ranks overwrite w only behind j, so w[j] and what follows are still data values here.
        if (w[j + 1] != w[j]) {
            w[j] = static_cast<float>(j);
            ++j;
        } else {
            // jt ends one past the run. For 10, 20, 20, 30 the run has j = 2 and jt = 4: both get
            // 0.5 * (2 + 3) = 2.5, and t = 2 adds 8 - 2 = 6 to the sum.
            std::uint32_t jt = j + 1;
            while (jt <= n && w[jt] == w[j]) ++jt;
            const float rank = static_cast<float>(0.5 * (j + jt - 1));
            for (std::uint32_t ji = j; ji <= jt - 1; ++ji) w[ji] = rank;
            const double t = jt - j;
            sum += t * t * t - t;
            j = jt;
        }
    }
    // The last value still needs its rank if it was not tied; a run reaching the end leaves j at n
    // + 1.
    if (j == n) w[n] = static_cast<float>(n);
    *s = static_cast<float>(sum);
}

void SpearmanCorrelation(FloatVector data1, FloatVector data2, std::uint32_t n, float* d, float* zd, float* probd,
                         float* rs, float* probrs)
{
    std::vector<float> wksp1(static_cast<std::size_t>(n) + 1), wksp2(static_cast<std::size_t>(n) + 1);
    for (std::uint32_t j = 1; j <= n; ++j) {
        wksp1[j] = data1[j];
        wksp2[j] = data2[j];
    }
    float sf = 0.0f, sg = 0.0f;
    const FloatVector ranks1(wksp1.data() + 1, 1, static_cast<int>(n));
    const FloatVector ranks2(wksp2.data() + 1, 1, static_cast<int>(n));
    // Each sort carries the other array along, so pairs keep a common index. Ranking needs its own
    // array sorted, hence the alternation: order by data1 and rank it, then order by data2 with
    // those ranks following. The views write into wksp1 and wksp2, which the sum below reads.
    SortTwoArrays(static_cast<int>(n), ranks1, ranks2);
    RankWithTies(n, ranks1, &sf);
    SortTwoArrays(static_cast<int>(n), ranks2, ranks1);
    RankWithTies(n, ranks2, &sg);
    double dd = 0.0;
    for (std::uint32_t j = 1; j <= n; ++j) {
        const double diff = static_cast<double>(wksp1[j]) - wksp2[j];
        dd += diff * diff;
    }
    *d = static_cast<float>(dd);
    const double en = n;
    // For n = 5 this is 120, and the expected dd without ties is 120 / 6 = 20. For n of 0 or 1 it
    // is 0; the quotients then become NaN and the isfinite tests take the early return.
    const double en3n = en * en * en - en;
    const double aved = en3n / 6.0 - (static_cast<double>(sf) + sg) / 12.0;
    const double fac = (1.0 - sf / en3n) * (1.0 - sg / en3n);
    const double vard = ((en - 1.0) * en * en * (en + 1.0) * (en + 1.0) / 36.0) * fac;
    // Fewer than two values, or a series whose values are all tied, leave no
    // rank variance: no correlation, and every output still gets a value.
    if (!(vard != 0.0 && fac != 0.0) || !std::isfinite(vard) || !std::isfinite(fac)) {
        *rs = 0.0f;
        *probrs = 0.0f;
        *zd = 0.0f;
        *probd = 1.0f;
        return;
    }
    // Agreement makes dd smaller than expected, so a positive correlation has a negative z.
    const double z = (dd - aved) / std::sqrt(vard);
    *zd = static_cast<float>(z);
    *probd = ComplementaryErrorFunction(static_cast<float>(std::fabs(z) * 0.7071067623730956));
    // Without ties this reduces to 1 - 6 * dd / (n^3 - n): ranks 1, 2, 3 against 1, 3, 2 give dd =
    // 2 and 1 - 12 / 24 = 0.5.
    const double r = (1.0 - (6.0 / en3n) * (dd + (static_cast<double>(sf) + sg) / 12.0)) / std::sqrt(fac);
    *rs = static_cast<float>(r);
    *probrs = PValueFromR(static_cast<float>(r), static_cast<int>(n));
}

float IncompleteBeta(float a, float b, float x)
{
    return static_cast<float>(IncompleteBetaD(a, b, x));
}

float BetaContinuedFraction(float a, float b, float x)
{
    return static_cast<float>(BetaContinuedFractionD(a, b, x));
}

float LogGamma(float x)
{
    return static_cast<float>(LogGammaD(x));
}

void IncompleteGammaSeries(float* gamser, float a, float x, float* gln)
{
    const double lg = LogGammaD(a);
    *gln = static_cast<float>(lg);
    if (x <= 0.0f) {
        if (x < 0.0f) MathRoutineError("x less than 0 in routine gser");
        *gamser = 0.0f;
        return;
    }
    double ap = a;
    double del = 1.0 / a;
    double sum = del;
    for (int n = 1; n <= kMaxIterations; ++n) {
        ap += 1.0;
        // Each term is the one before times x / (a + n). With x < a + 1 this factor is below 1
        // from the first step, so the terms shrink at once.
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * kEpsilon) {
            *gamser = static_cast<float>(sum * std::exp(-static_cast<double>(x) + a * std::log(static_cast<double>(x)) - lg));
            return;
        }
    }
    // Success returns from inside the loop, so this point means the terms did not settle; gln is
    // set by then, gamser is not.
    MathRoutineError("a too large, ITMAX too small in routine gser");
}

void IncompleteGammaContinuedFraction(float* gammcf, float a, float x, float* gln)
{
    const double lg = LogGammaD(a);
    *gln = static_cast<float>(lg);
    // For x >= a + 1 this is at least 2, so its reciprocal is well defined.
    double b = static_cast<double>(x) + 1.0 - a;
    // A huge start makes the first an / c negligible, so c begins as b.
    double c = 1.0 / kFpMin;
    double d = 1.0 / b;
    double h = d;
    int i = 1;
    for (; i <= kMaxIterations; ++i) {
        // For a whole a the term at i = a is 0, which makes d * c equal 1 and ends the loop: a = 2
        // stops by the second round.
        const double an = -i * (i - static_cast<double>(a));
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kFpMin) d = kFpMin;
        c = b + an / c;
        if (std::fabs(c) < kFpMin) c = kFpMin;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < kEpsilon) break;
    }
    if (i > kMaxIterations) MathRoutineError("a too large, ITMAX too small in gcf");
    *gammcf = static_cast<float>(std::exp(-static_cast<double>(x) + a * std::log(static_cast<double>(x)) - lg) * h);
}

float IncompleteGammaQ(float a, float x)
{
    if (!(x >= 0.0f) || a <= 0.0f) MathRoutineError("Invalid arguments in routine gammq");
    float gln = 0.0f;
    // Each form is used where it converges quickly. The series yields the lower tail and is
    // subtracted from 1: a = 1, x = 1 gives P = 0.632 and Q = 0.368.
    if (x < a + 1.0f) {
        float gamser = 0.0f;
        IncompleteGammaSeries(&gamser, a, x, &gln);
        return 1.0f - gamser;
    }
    float gammcf = 0.0f;
    IncompleteGammaContinuedFraction(&gammcf, a, x, &gln);
    return gammcf;
}

float ComplementaryErrorFunction(float x)
{
    // The fit is evaluated for |x|; a negative x is then served by erfc(-z) = 2 - erfc(z).
    const double z = std::fabs(static_cast<double>(x));
    const double t = 1.0 / (1.0 + 0.5 * z);
    const double ans =
        t * std::exp(-z * z - 1.26551223 +
                     t * (1.00002368 +
                          t * (0.37409196 +
                               t * (0.09678418 +
                                    t * (-0.18628806 +
                                         t * (0.27886807 +
                                              t * (-1.13520398 +
                                                   t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))));
    return static_cast<float>(x >= 0.0f ? ans : 2.0 - ans);
}
