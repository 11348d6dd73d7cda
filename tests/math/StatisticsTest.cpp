// Statistical tests and distributions: the documented edge cases, the
// non-fatal handling of undefined probabilities, and scipy references.

#include "math/Statistics.h"

#include "PythonReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using gytest::PythonReference;
using gytest::RefArray;

namespace {

// A 1-based view on a 0-based buffer.
FloatVector StatisticsView(std::vector<float>& v)
{
    // No copy is made, so a routine that sorts or overwrites its input changes v. Several tests
    // below check just that, and others pass copies because of it.
    return FloatVector(v.data(), 1, static_cast<int>(v.size()));
}

std::vector<float> Normal(std::size_t n, float mean, float sd, unsigned seed)
{
    // The same seed gives the same sample on every run with one standard library. The algorithm of
    // normal_distribution differs between libraries, so expected values for these samples are
    // computed by scipy and not written as constants.
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(mean, sd);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// |got - expected| within rel of |expected| (plus a floor for values that
// single precision cannot hold).
::testing::AssertionResult Near(double got, double expected, double rel, double floor = 1e-30)
{
    // The floor keeps an expected value of 0 usable, where the relative part allows nothing. With
    // expected 2 and rel 1e-5 the allowed error is 2e-5. A NaN makes the comparison false and so
    // counts as a failure.
    if (std::fabs(got - expected) <= rel * std::fabs(expected) + floor) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", expected " << expected << " (relative "
                                         << std::fabs(got - expected) / std::fabs(expected) << ")";
}

TEST(Statistics, PValueEdgeCases)
{
    EXPECT_EQ(PValueFromR(0.0f, 20), 1.0f);
    EXPECT_EQ(PValueFromR(1.0f, 20), 0.0f);
    // One sample leaves no degrees of freedom for a correlation, and the answer is then 1, meaning
    // no evidence.
    EXPECT_EQ(PValueFromR(0.5f, 1), 1.0f);
    EXPECT_EQ(PValueFromT(0.0f, 10.0f), 1.0f);
    // A negative F gives 0 while F = 0 gives 1, so the result jumps at zero.
    EXPECT_EQ(PValueFromF(-1.0f, 2.0f, 10.0f), 0.0f);
    EXPECT_EQ(PValueFromF(0.0f, 2.0f, 10.0f), 1.0f);
}

TEST(Statistics, UndefinedProbabilitiesAreNotANumberInsteadOfEndingTheProgram)
{
    // The argument x must lie within 0 to 1. Values on either side, a NaN and a zero first
    // parameter each give NaN, and the caller has to test for it.
    EXPECT_TRUE(std::isnan(IncompleteBeta(2.0f, 3.0f, 1.5f)));
    EXPECT_TRUE(std::isnan(IncompleteBeta(2.0f, 3.0f, -0.1f)));
    EXPECT_TRUE(std::isnan(IncompleteBeta(2.0f, 3.0f, std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(IncompleteBeta(0.0f, 3.0f, 0.5f)));
    // t = 0 with no degrees of freedom: df / (df + t^2) is 0/0.
    EXPECT_TRUE(std::isnan(PValueFromT(0.0f, 0.0f)));
    EXPECT_TRUE(std::isnan(PValueFromT(std::numeric_limits<float>::quiet_NaN(), 10.0f)));
    // A NaN is passed on, unlike the negative F in the test above, which has a defined result.
    EXPECT_TRUE(std::isnan(PValueFromF(std::numeric_limits<float>::quiet_NaN(), 2.0f, 10.0f)));
    // The ends of the range stay defined.
    EXPECT_EQ(IncompleteBeta(2.0f, 3.0f, 0.0f), 0.0f);
    EXPECT_EQ(IncompleteBeta(2.0f, 3.0f, 1.0f), 1.0f);
}

TEST(Statistics, MeanAndVarianceUseTheCorrectedTwoPassForm)
{
    // The sum is 40, so the mean is 5. The squared deviations 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 make
    // 32, divided by n - 1 = 7.
    std::vector<float> data = {2.0f, 4.0f, 4.0f, 4.0f, 5.0f, 5.0f, 7.0f, 9.0f};
    float mean = 0.0f, var = 0.0f;
    MeanAndVariance(StatisticsView(data), 8, &mean, &var);
    EXPECT_FLOAT_EQ(mean, 5.0f);
    EXPECT_FLOAT_EQ(var, 32.0f / 7.0f);
    // Large offsets do not swamp the variance.
    std::vector<float> offset = {100000.5f, 100001.5f, 100002.5f};
    // The deviations are -1, 0 and 1, so the variance is 2 / 2 = 1. The squares of the values
    // themselves are near 1e10, where a float can no longer resolve a difference of 1.
    MeanAndVariance(StatisticsView(offset), 3, &mean, &var);
    EXPECT_FLOAT_EQ(var, 1.0f);
}

TEST(Statistics, WelchTOfConstantSamples)
{
    std::vector<float> a = {3.0f, 3.0f, 3.0f}, b = {5.0f, 5.0f, 5.0f, 5.0f};
    // The start value 99 shows whether the function wrote t.
    float t = 99.0f;
    // Both variances are 0, so the standard error is 0 as well. The result is then 0 although the
    // means 3 and 5 differ, so t = 0 does not prove equal means.
    TTestUnequalVariance(StatisticsView(a), 3, StatisticsView(b), 4, &t);
    EXPECT_EQ(t, 0.0f);
    std::vector<float> c = {4.0f, 6.0f, 5.0f, 7.0f};
    // The means are 3 and 5.5 and only c varies, with variance 5/3. This gives t = -2.5 / sqrt(5/3
    // / 4), about -3.87: the sign is that of the first mean minus the second.
    TTestUnequalVariance(StatisticsView(a), 3, StatisticsView(c), 4, &t);
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_LT(t, 0.0f);
}

TEST(Statistics, KolmogorovSmirnovEdgeCases)
{
    std::vector<float> a = {3.0f, 1.0f, 2.0f}, b = {2.0f, 3.0f, 1.0f};
    float d = -1.0f;
    // The same values in a different order give no distance. Both inputs come back sorted, so a
    // caller that needs the original order must pass copies.
    KolmogorovSmirnovTwoSample(StatisticsView(a), 3, StatisticsView(b), 3, &d);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(a, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(b, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    std::vector<float> lo = {1.0f, 2.0f}, hi = {3.0f, 4.0f};
    KolmogorovSmirnovTwoSample(StatisticsView(lo), 2, StatisticsView(hi), 2, &d);
    // All of lo lies below hi, so at 2 one distribution has reached 1 and the other is still 0.
    EXPECT_EQ(d, 1.0f);
}

TEST(Statistics, KolmogorovSmirnovEqualsScipyOnTiedAndUntiedSamples)
{
    // Why: stepping one value at a time through runs of equal values compared
    // the two distributions in the middle of a tie, so that two samples of
    // one and the same value gave D = 0.5 instead of 0; 16-bit time courses
    // have many ties.
    struct Case {
        const char* what;
        std::vector<float> a, b;
    };
    // The fourth entry is empty here and is filled below as cases[3], so a row inserted before it
    // would change which case gets the random values. For the ties across the samples, the
    // distributions are 3/6 and 1/4 at 2, and 1 and 3/4 at 3, so D is 0.25.
    std::vector<Case> cases = {
        {"all equal, 2 and 4 values", {5, 5}, {5, 5, 5, 5}},
        {"all equal, 7 and 3 values", {1000, 1000, 1000, 1000, 1000, 1000, 1000}, {1000, 1000, 1000}},
        {"ties across the samples", {1, 2, 2, 3, 3, 3}, {2, 3, 3, 4}},
        {"integers of a narrow range", {}, {}},
        {"disjoint", {1, 2, 2}, {3, 3, 4, 4}},
        {"untied", Normal(23, 100.0f, 10.0f, 7), Normal(17, 104.0f, 8.0f, 8)},
    };
    std::mt19937 rng(11);
    // Nine levels for 40 and 25 values make ties certain in both samples.
    std::uniform_int_distribution<int> level(996, 1004);
    for (int i = 0; i < 40; ++i)
        cases[3].a.push_back(static_cast<float>(level(rng)));
    // Every third value of the second sample is raised by 1, which shifts it slightly against the
    // first.
    for (int i = 0; i < 25; ++i)
        cases[3].b.push_back(static_cast<float>(level(rng) + (i % 3 == 0)));
    PythonReference ref;
    // requests[k] belongs to cases[k]; the comparison loop relies on this shared index.
    std::vector<std::size_t> requests;
    for (const Case& c : cases)
        requests.push_back(ref.Add("ks_2samp", {RefArray::Of(c.a), RefArray::Of(c.b)}));
    // Without results Result() would throw, so the test has to stop here.
    ASSERT_TRUE(ref.Run()) << ref.Error();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // The call sorts its inputs, so it gets copies and the cases stay as they were sent to
        // scipy.
        std::vector<float> a = cases[k].a, b = cases[k].b;
        float d = -1.0f;
        KolmogorovSmirnovTwoSample(StatisticsView(a), static_cast<std::uint32_t>(a.size()), StatisticsView(b),
                                   static_cast<std::uint32_t>(b.size()), &d);
        EXPECT_NEAR(d, ref.Result(requests[k]).at(0)[0], 1e-6) << cases[k].what;
    }
}

TEST(Statistics, RankWithTiesGivesMeanRanksAndTheTieSum)
{
    // Tied values share the mean of the ranks they cover: the two 2s hold ranks 2 and 3 and both
    // get 2.5. A group of t ties adds t * t * t - t to s, so a pair adds 6, a triple 24, and two
    // pairs 12. Every input here is already in ascending order.
    struct Case {
        std::vector<float> in, ranks;
        float s;
    };
    const std::vector<Case> cases = {
        {{1, 2, 2, 3}, {1, 2.5f, 2.5f, 4}, 6},
        {{5, 5, 5}, {2, 2, 2}, 24},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{7}, {1}, 0},
        {{1, 1, 2, 2}, {1.5f, 1.5f, 3.5f, 3.5f}, 12},
    };
    // The loop takes a copy because the ranks replace the values in c.in, and the table is const.
    for (Case c : cases) {
        float s = -1.0f;
        RankWithTies(static_cast<std::uint32_t>(c.in.size()), StatisticsView(c.in), &s);
        EXPECT_EQ(c.in, c.ranks);
        EXPECT_EQ(s, c.s);
    }
}

TEST(Statistics, PearsonOfAConstantSeriesIsZero)
{
    const std::vector<float> x = {1, 1, 1, 1}, y = {1, 2, 3, 4};
    // 5 is neither a possible r nor a possible p, so an output left unwritten would show.
    float r = 5.0f, p = 5.0f;
    // The Pearson functions take plain pointers counted from 0, unlike the functions here that
    // take 1-based views.
    PearsonR(x.data(), y.data(), 4, &r);
    // A constant series has no variance, which would make r 0/0. It is reported as 0, and p is
    // then 1.
    EXPECT_EQ(r, 0.0f);
    PearsonRWithP(x.data(), y.data(), 4, &r, &p);
    EXPECT_EQ(r, 0.0f);
    EXPECT_FLOAT_EQ(p, 1.0f);
}

TEST(Statistics, SpearmanWritesEveryOutputOnEveryPath)
{
    const float unset = 12345.0f;
    // All values of a series tied: no rank variance.
    std::vector<float> same = {4, 4, 4, 4, 4}, other = {1, 2, 3, 4, 5};
    float d = unset, zd = unset, probd = unset, rs = unset, probrs = unset;
    SpearmanCorrelation(StatisticsView(same), StatisticsView(other), 5, &d, &zd, &probd, &rs, &probrs);
    EXPECT_EQ(rs, 0.0f);
    // On this path probrs is 0 and not 1, although rs is 0. A small probrs alone therefore does
    // not show a correlation; rs has to be looked at too.
    EXPECT_EQ(probrs, 0.0f);
    EXPECT_EQ(zd, 0.0f);
    EXPECT_EQ(probd, 1.0f);
    EXPECT_NE(d, unset);
    EXPECT_EQ(same, (std::vector<float>{4, 4, 4, 4, 4})); // inputs untouched

    // The ordinary path also gives the p of rs.
    std::vector<float> x = {1, 2, 3, 4, 5, 6}, y = {2, 1, 4, 3, 6, 5};
    // All five go back to the marker, so values from the first call cannot pass for results of the
    // second.
    d = zd = probd = rs = probrs = unset;
    SpearmanCorrelation(StatisticsView(x), StatisticsView(y), 6, &d, &zd, &probd, &rs, &probrs);
    // Each of the six ranks differs by 1, so the sum of squared differences is 6. With n * (n * n
    // - 1) = 210, rs is 1 - 36 / 210, about 0.829.
    EXPECT_EQ(d, 6.0f);
    EXPECT_NEAR(rs, 1.0 - 6.0 * 6.0 / 210.0, 1e-6);
    EXPECT_NE(zd, unset);
    EXPECT_GT(probd, 0.0f);
    EXPECT_LT(probd, 1.0f);
    EXPECT_NEAR(probrs, PValueFromR(rs, 6), 1e-7);
    EXPECT_GT(probrs, 0.0f);
}

TEST(Statistics, ComplementaryErrorFunctionIsSymmetric)
{
    EXPECT_NEAR(ComplementaryErrorFunction(0.0f), 1.0f, 1.2e-7);
    // Uses the identity erfc(-x) = 2 - erfc(x). The tolerance is about twice the one at 0 because
    // both sides carry an approximation error.
    for (float x : {0.1f, 0.7f, 1.5f, 3.0f})
        EXPECT_NEAR(ComplementaryErrorFunction(-x), 2.0f - ComplementaryErrorFunction(x), 2.5e-7);
}

TEST(Statistics, SpecialFunctionsAndTestsMatchScipy)
{
    // Everything is queued first, one process answers all of it, and the comparisons follow below.
    // Each index returned by Add() must therefore be kept until then.
    PythonReference ref;

    // Special functions over a grid.
    std::vector<double> ba, bb, bx;
    for (double a : {0.5, 1.0, 2.5, 10.0, 50.0})
        for (double b : {0.5, 1.0, 3.0, 20.0})
            for (double x : {0.001, 0.1, 0.37, 0.5, 0.9, 0.999}) {
                ba.push_back(a);
                bb.push_back(b);
                // scipy gets x already rounded to float, the very value the tested function
                // receives. Otherwise the rounding of numbers such as 0.1 would count as an error
                // of the function. The a and b values are exact in a float.
                bx.push_back(static_cast<float>(x));
            }
    const auto betaReq = ref.Add("betainc", {RefArray::Of(ba), RefArray::Of(bb), RefArray::Of(bx)});
    std::vector<double> ga, gx;
    // For each a the x values lie on both sides of it. For a = 3 the function falls from nearly 1
    // at 0.1 to nearly 0 at 20.
    for (double a : {0.5, 1.0, 3.0, 10.0, 30.0})
        for (double x : {0.1, 1.0, 2.9, 5.0, 20.0, 40.0}) {
            ga.push_back(a);
            gx.push_back(x);
        }
    const auto gammaReq = ref.Add("gammaincc", {RefArray::Of(ga), RefArray::Of(gx)});
    const std::vector<double> lgx = {0.1, 0.5, 1.0, 1.5, 2.0, 3.7, 10.0, 100.0, 1000.0};
    const auto lgReq = ref.Add("gammaln", {RefArray::Of(lgx)});
    std::vector<double> ex;
    // A step of 0.25 is exact in binary, so the loop hits 3.0 exactly and gives 25 points.
    for (double x = -3.0; x <= 3.0; x += 0.25) ex.push_back(x);
    const auto erfcReq = ref.Add("erfc", {RefArray::Of(ex)});

    // p values.
    const std::vector<double> ts = {0.1, 1.0, 2.0, -2.5, 4.0, 8.0}, tdf = {1, 5, 10, 30, 100, 12};
    const auto tReq = ref.Add("t_p", {RefArray::Of(ts), RefArray::Of(tdf)});
    const std::vector<double> fs = {0.2, 1.0, 3.5, 10.0}, f1 = {1, 2, 3, 5}, f2 = {10, 20, 50, 8};
    const auto fReq = ref.Add("f_p", {RefArray::Of(fs), RefArray::Of(f1), RefArray::Of(f2)});
    const std::vector<double> rs = {0.05, 0.3, -0.6, 0.9, -0.99}, rn = {50, 20, 12, 8, 30};
    std::vector<double> rsFloat;
    // Near -1 and 1 the p value depends on the small difference 1 - r * r, so rounding r to float
    // only on one side could exceed the tolerance.
    for (double r : rs) rsFloat.push_back(static_cast<float>(r));
    const auto rReq = ref.Add("r_p", {RefArray::Of(rsFloat), RefArray::Of(rn)});

    // Tests on samples.
    struct Samples {
        std::vector<float> a, b;
        // Request indices, filled in when the samples are queued below.
        std::size_t welch = 0, ks = 0;
    };
    std::vector<Samples> samples;
    // Sample sizes run from 15 to 30 and the second spread from 4 to 16 against a fixed 10, so the
    // variances differ in both directions. The offset of 100 gives the second sample its own seed.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Samples s;
        s.a = Normal(10 + 5 * seed, 100.0f, 10.0f, seed);
        s.b = Normal(10 + 5 * seed, 106.0f, 4.0f * seed, seed + 100);
        samples.push_back(s);
    }
    // Paired series for the correlations (correlated, one with many ties).
    std::vector<std::pair<std::vector<float>, std::vector<float>>> pairs;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::vector<float> x = Normal(30, 0.0f, 1.0f, seed + 200), noise = Normal(30, 0.0f, 1.0f, seed + 300);
        std::vector<float> y(x.size());
        // Half of x plus noise of the same spread gives an expected correlation of 0.5 /
        // sqrt(1.25), about 0.45.
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = 0.5f * x[i] + noise[i];
        pairs.push_back({x, y});
    }
    {
        std::vector<float> x, y;
        // x takes each of the values 0 to 4 five times and y also stays within 0 to 4, so both
        // series are full of ties.
        for (int i = 0; i < 25; ++i) {
            x.push_back(static_cast<float>(i % 5));
            y.push_back(static_cast<float>((i * 7) % 4 + (i % 5 > 2 ? 1 : 0)));
        }
        pairs.push_back({x, y});
    }
    // The reference is needed, since the indices must be stored in the samples themselves.
    for (Samples& s : samples) {
        s.welch = ref.Add("welch_t", {RefArray::Of(s.a), RefArray::Of(s.b)});
        s.ks = ref.Add("ks_2samp", {RefArray::Of(s.a), RefArray::Of(s.b)});
    }
    // The first index is the Pearson request, the second the Spearman request for the same pair.
    std::vector<std::pair<std::size_t, std::size_t>> pairReq;
    for (auto& p : pairs)
        pairReq.push_back({ref.Add("pearson", {RefArray::Of(p.first), RefArray::Of(p.second)}),
                           ref.Add("spearman", {RefArray::Of(p.first), RefArray::Of(p.second)})});

    ASSERT_TRUE(ref.Run()) << ref.Error();

    // The references into ref stay valid because Run() is not called again.
    const RefArray& beta = ref.Result(betaReq).at(0);
    for (std::size_t i = 0; i < ba.size(); ++i)
        EXPECT_TRUE(Near(IncompleteBeta(static_cast<float>(ba[i]), static_cast<float>(bb[i]), static_cast<float>(bx[i])),
                         beta[i], 1e-5))
            << "betainc(" << ba[i] << ", " << bb[i] << ", " << bx[i] << ")";
    const RefArray& gq = ref.Result(gammaReq).at(0);
    for (std::size_t i = 0; i < ga.size(); ++i)
        EXPECT_TRUE(Near(IncompleteGammaQ(static_cast<float>(ga[i]), static_cast<float>(gx[i])), gq[i], 1e-5))
            << "gammaincc(" << ga[i] << ", " << gx[i] << ")";
    const RefArray& lg = ref.Result(lgReq).at(0);
    // The logarithm of gamma is 0 at 1 and 2, where a relative tolerance allows nothing; the floor
    // of 1e-6 covers these points.
    for (std::size_t i = 0; i < lgx.size(); ++i)
        EXPECT_TRUE(Near(LogGamma(static_cast<float>(lgx[i])), lg[i], 1e-5, 1e-6)) << "gammaln(" << lgx[i] << ")";
    const RefArray& erfc = ref.Result(erfcReq).at(0);
    // The tolerance is relative, so it stays strict at x = 3, where erfc is only about 2.2e-5.
    for (std::size_t i = 0; i < ex.size(); ++i)
        EXPECT_TRUE(Near(ComplementaryErrorFunction(static_cast<float>(ex[i])), erfc[i], 1.2e-7 * 2, 1e-9))
            << "erfc(" << ex[i] << ")";

    const RefArray& tp = ref.Result(tReq).at(0);
    for (std::size_t i = 0; i < ts.size(); ++i)
        EXPECT_TRUE(Near(PValueFromT(static_cast<float>(ts[i]), static_cast<float>(tdf[i])), tp[i], 1e-5))
            << "t " << ts[i] << " df " << tdf[i];
    const RefArray& fp = ref.Result(fReq).at(0);
    for (std::size_t i = 0; i < fs.size(); ++i)
        EXPECT_TRUE(Near(PValueFromF(static_cast<float>(fs[i]), static_cast<float>(f1[i]), static_cast<float>(f2[i])),
                         fp[i], 1e-5))
            << "F " << fs[i];
    const RefArray& rp = ref.Result(rReq).at(0);
    for (std::size_t i = 0; i < rs.size(); ++i)
        EXPECT_TRUE(Near(PValueFromR(static_cast<float>(rs[i]), static_cast<int>(rn[i])), rp[i], 1e-5))
            << "r " << rs[i] << " n " << rn[i];

    for (Samples& s : samples) {
        // The Kolmogorov-Smirnov call sorts a and b. It works on copies and runs after the t test,
        // which thus sees the order that scipy saw.
        std::vector<float> a = s.a, b = s.b;
        float t = 0.0f, d = 0.0f;
        TTestUnequalVariance(StatisticsView(a), static_cast<std::uint32_t>(a.size()), StatisticsView(b),
                             static_cast<std::uint32_t>(b.size()), &t);
        EXPECT_TRUE(Near(t, ref.Result(s.welch).at(0)[0], 1e-5)) << "Welch t";
        KolmogorovSmirnovTwoSample(StatisticsView(a), static_cast<std::uint32_t>(a.size()), StatisticsView(b),
                                   static_cast<std::uint32_t>(b.size()), &d);
        EXPECT_TRUE(Near(d, ref.Result(s.ks).at(0)[0], 1e-6)) << "KS D";
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        auto& [x, y] = pairs[k];
        const auto n = static_cast<std::uint32_t>(x.size());
        float r = 0.0f, p = 0.0f;
        PearsonRWithP(x.data(), y.data(), n, &r, &p);
        // Both references give the coefficient first and its p value second.
        const RefArray& pr = ref.Result(pairReq[k].first).at(0);
        EXPECT_TRUE(Near(r, pr[0], 1e-5)) << "Pearson r " << k;
        EXPECT_TRUE(Near(p, pr[1], 1e-5)) << "Pearson p " << k;
        float d = 0.0f, zd = 0.0f, probd = 0.0f, rsp = 0.0f, probrs = 0.0f;
        SpearmanCorrelation(StatisticsView(x), StatisticsView(y), n, &d, &zd, &probd, &rsp, &probrs);
        const RefArray& sr = ref.Result(pairReq[k].second).at(0);
        // The last pair has many ties, where the short formula 1 - 6 * d / (n * n * n - n) no
        // longer holds, so it checks the tie correction.
        EXPECT_TRUE(Near(rsp, sr[0], 1e-5)) << "Spearman rs " << k;
        EXPECT_TRUE(Near(probrs, sr[1], 1e-5)) << "Spearman p " << k;
    }
}

} // namespace
