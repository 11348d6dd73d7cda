/*
 * Correlates voxel time courses with a reference course, optionally by ranks and over several
 * circular lags, and encodes the result as one map value. The constructor prepares one centred,
 * unit-length reference row per lag, so Evaluate needs just one dot product per lag. EvaluateBlock
 * spreads Evaluate over threads, while EvaluateReference computes the same quantity through the
 * general statistics routines. Both end in Finish, which applies the intensity threshold and the
 * encoding.
 */
#include "statistics/maps/CorrelationMapEngine.h"
#include "platform/Processors.h"

#include "math/NumericArrays.h"
#include "math/Statistics.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace gy {

CorrelationReference SelectReferencePoints(const std::optional<float>* reference, int volumes)
{
    // Volumes without a reference value are left out of the correlation. For (none, 0.5, none,
    // 1.0) the volumes are 1 and 3 and the values 0.5 and 1.0.
    CorrelationReference r;
    for (int t = 0; t < volumes; ++t)
        if (reference[t]) {
            r.volumes.push_back(t);
            r.values.push_back(*reference[t]);
        }
    return r;
}

float EncodeCorrelation(float r, CorrelationEncoding encoding)
{
    if (encoding == CorrelationEncoding::Volume3D)
        return r;
    // Strong correlations end up near 0 with their sign kept: 0.8 becomes 0.2 and -0.8 becomes
    // -0.2.
    return r >= 0.0f ? 1.0f - r : -1.0f - r;
}

float EncodeLagCorrelation(float bestR, int lag, CorrelationEncoding encoding)
{
    // Written as a negated test so that NaN gives 0 as well.
    if (!(bestR > 0.0f))
        return 0.0f;
    // One number carries both parts. With r = 0.7 at lag 3, Volume3D stores 3.7 and the other
    // encoding 0.3 + 3 = 3.3.
    if (encoding == CorrelationEncoding::Volume3D)
        return static_cast<float>(lag) + bestR;
    return (1.0f - bestR) + static_cast<float>(lag);
}

float CorrelationIntensityMeasure(const float* gathered, int n)
{
    if (n <= 0)
        return 0.0f;
    // Stands in for the mean intensity with just two samples, the middle and the last one: for n =
    // 10 these are indices 5 and 9.
    return (gathered[n / 2] + gathered[n - 1]) / 2.0f;
}

void MidRanks(const float* values, int n, double* ranks, std::vector<std::pair<float, int>>& order)
{
    order.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = {values[i], i};
    std::sort(order.begin(), order.end());
    int j = 0;
    while (j < n) {
        // Finds the run of equal values from j to k - 1, which then shares one rank. For 5, 3, 5
        // the two fives take ranks 2 and 3, so j = 1 and k = 3 give 0.5 * (1 + 1 + 3) = 2.5.
        int k = j + 1;
        while (k < n && order[static_cast<std::size_t>(k)].first == order[static_cast<std::size_t>(j)].first)
            ++k;
        const double rank = 0.5 * (j + 1 + k);  // the mean of ranks j + 1 .. k
        for (int m = j; m < k; ++m)
            ranks[order[static_cast<std::size_t>(m)].second] = rank;
        j = k;
    }
}

int MapWorkerCount(int threads)
{
    if (threads > 0)
        return threads;
    return static_cast<int>(AllowedProcessorCount());
}

namespace {

// The values centred and scaled to unit norm; false (row empty) without variance.
bool CorrUnitRow(const double* values, int n, std::vector<float>& row)
{
    double mean = 0.0;
    for (int j = 0; j < n; ++j)
        mean += values[j];
    mean /= n;
    double ss = 0.0;
    for (int j = 0; j < n; ++j)
        ss += (values[j] - mean) * (values[j] - mean);
    // Catches NaN as well as a constant row. The empty row is the mark by which Evaluate takes the
    // correlation as 0.
    if (!(ss > 0.0)) {
        row.clear();
        return false;
    }
    const double scale = 1.0 / std::sqrt(ss);
    row.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        row[static_cast<std::size_t>(j)] = static_cast<float>((values[j] - mean) * scale);
    return true;
}

// The dot product of two float rows with eight partial sums (the compiler
// keeps them in vector registers).
float CorrDot(const float* x, const float* y, int n)
{
    float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k)
            acc[k] += x[j + k] * y[j + k];
    float sum = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
    // Adds what is left after the blocks of eight: for n = 19 the blocks cover 16 products and
    // this loop the last 3.
    for (; j < n; ++j)
        sum += x[j] * y[j];
    return sum;
}

// The lag search: the first lag's statistic, and the largest one above 0 with
// the smallest lag among equals.
struct CorrLagPick {
    float best = 0.0f, plain = 0.0f;
    int lag = 0;
    void Offer(int L, float r)
    {
        if (L == 0)
            plain = r;
        // best starts at 0, so negative correlations are not picked. Lags are offered in rising
        // order and the test is strict, so the smallest lag wins a tie.
        if (r > best) {
            best = r;
            lag = L;
        }
    }
};

} // namespace

CorrelationMapEngine::CorrelationMapEngine(CorrelationReference reference, const CorrelationMapSettings& settings)
    : m_reference(std::move(reference)), m_settings(settings)
{
    // At least one lag remains, so the unshifted reference is always evaluated.
    m_lags = settings.lagSearch ? std::max(1, settings.lags) : 1;
    const int n = m_reference.Count();
    if (n == 0)
        return;
    m_bAllVolumes = true;
    // True when the volumes are exactly 0 to n - 1, even if the run goes on after them. Evaluate
    // can then read the course directly instead of through the index list.
    for (int j = 0; j < n; ++j)
        m_bAllVolumes = m_bAllVolumes && m_reference.volumes[static_cast<std::size_t>(j)] == j;
    std::vector<double> base(static_cast<std::size_t>(n));
    if (settings.rankOrder) {
        std::vector<std::pair<float, int>> order;
        MidRanks(m_reference.values.data(), n, base.data(), order);
    } else {
        for (int j = 0; j < n; ++j)
            base[static_cast<std::size_t>(j)] = m_reference.values[static_cast<std::size_t>(j)];
    }
    // A circular shift permutes the values, so the ranks of a shifted
    // reference are the shifted ranks.
    std::vector<double> shifted(static_cast<std::size_t>(n));
    m_unitRows.resize(static_cast<std::size_t>(m_lags));
    for (int L = 0; L < m_lags; ++L) {
        // Lag L delays the reference by L points, wrapping at the end: with n = 4 and L = 1 the
        // row is base[3], base[0], base[1], base[2]. Adding n before the second modulo is needed
        // because % gives a negative result for a negative j - L.
        for (int j = 0; j < n; ++j)
            shifted[static_cast<std::size_t>(j)] = base[static_cast<std::size_t>(((j - L) % n + n) % n)];
        CorrUnitRow(shifted.data(), n, m_unitRows[static_cast<std::size_t>(L)]);
    }
}

CorrelationPointResult CorrelationMapEngine::Finish(float bestR, int bestLag, float plainR, float measure) const
{
    CorrelationPointResult res;
    // The test is strict, so a measure equal to the threshold is not kept. r is still reported for
    // such a point, while stored keeps its default.
    res.kept = measure > static_cast<float>(m_settings.intensityThreshold);
    if (m_settings.lagSearch) {
        res.r = bestR;
        res.lag = bestLag;
        if (res.kept)
            res.stored = EncodeLagCorrelation(bestR, bestLag, m_settings.encoding);
    } else {
        res.r = plainR;
        if (res.kept)
            res.stored = EncodeCorrelation(plainR, m_settings.encoding);
    }
    return res;
}

CorrelationPointResult CorrelationMapEngine::Evaluate(const std::uint16_t* course, Scratch& s) const
{
    const int n = m_reference.Count();
    if (n == 0)
        return {};
    s.gathered.resize(static_cast<std::size_t>(n));
    s.centred.resize(static_cast<std::size_t>(n));
    float* g = s.gathered.data();
    // Sums of the 16-bit values are exact in integers.
    std::int64_t isum = 0, isumsq = 0;
    if (m_bAllVolumes) {
        for (int j = 0; j < n; ++j) {
            const std::int64_t v = course[j];
            g[j] = static_cast<float>(v);
            isum += v;
            isumsq += v * v;
        }
    } else {
        const int* volumes = m_reference.volumes.data();
        for (int j = 0; j < n; ++j) {
            const std::int64_t v = course[volumes[j]];
            g[j] = static_cast<float>(v);
            isum += v;
            isumsq += v * v;
        }
    }
    // Must be taken before the rank step, which overwrites g with ranks.
    const float measure = CorrelationIntensityMeasure(g, n);
    // Skips the costly part for points under the threshold. Finish repeats the same comparison, so
    // the point comes back as not kept.
    if (!(measure > static_cast<float>(m_settings.intensityThreshold)))
        return Finish(0.0f, 0, 0.0f, measure);

    // n sxx = n sum x^2 - (sum x)^2, exact for values and for mid-ranks.
    double sum = static_cast<double>(isum), sxxN = static_cast<double>(n * isumsq - isum * isum);
    if (m_settings.rankOrder) {
        s.ranks.resize(static_cast<std::size_t>(n));
        MidRanks(g, n, s.ranks.data(), s.order);
        double rsum = 0.0, rsumsq = 0.0;
        for (int j = 0; j < n; ++j) {
            const double r = s.ranks[static_cast<std::size_t>(j)];
            // The ranks replace the values in g, so the centring below serves both kinds of
            // correlation.
            g[j] = static_cast<float>(r);
            rsum += r;
            rsumsq += r * r;
        }
        sum = rsum;
        sxxN = n * rsumsq - rsum * rsum;
    }
    CorrLagPick pick;
    // A constant course has no variance; pick then keeps its zeros, and no division by zero
    // occurs.
    if (sxxN > 0.0) {
        const float mean = static_cast<float>(sum / n);
        float* c = s.centred.data();
        for (int j = 0; j < n; ++j)
            c[j] = g[j] - mean;
        // The reference rows already have unit length, so dividing the dot product by the course's
        // own norm gives r. The clamp below removes float rounding beyond 1 or -1.
        const double inverseNorm = 1.0 / std::sqrt(sxxN / n);
        for (int L = 0; L < m_lags; ++L) {
            const std::vector<float>& row = m_unitRows[static_cast<std::size_t>(L)];
            pick.Offer(L, row.empty() ? 0.0f
                                      : std::clamp(static_cast<float>(CorrDot(c, row.data(), n) * inverseNorm),
                                                   -1.0f, 1.0f));
        }
    }
    return Finish(pick.best, pick.lag, pick.plain, measure);
}

// gathered holds just the n reference volumes, not the whole course. The raw reference is shifted
// for each lag and ranking is left to SpearmanCorrelation; there is no early exit below the
// threshold.
CorrelationPointResult CorrelationMapEngine::EvaluateReference(const float* gathered) const
{
    const int n = m_reference.Count();
    if (n == 0)
        return {};
    const float measure = CorrelationIntensityMeasure(gathered, n);
    std::vector<float> shifted(static_cast<std::size_t>(n));
    std::vector<float> values(gathered, gathered + n);
    CorrLagPick pick;
    for (int L = 0; L < m_lags; ++L) {
        for (int j = 0; j < n; ++j)
            shifted[static_cast<std::size_t>(j)] = m_reference.values[static_cast<std::size_t>(((j - L) % n + n) % n)];
        float r = 0.0f;
        if (m_settings.rankOrder) {
            float d = 0, zd = 0, probd = 0, probrs = 0;
            SpearmanCorrelation(FloatVector(values.data(), 1, n), FloatVector(shifted.data(), 1, n),
                                static_cast<std::uint32_t>(n), &d, &zd, &probd, &r, &probrs);
        } else {
            PearsonR(gathered, shifted.data(), static_cast<std::uint32_t>(n), &r);
        }
        pick.Offer(L, r);
    }
    return Finish(pick.best, pick.lag, pick.plain, measure);
}

void CorrelationMapEngine::EvaluateBlock(const std::uint16_t* courses, std::size_t points, int volumes, float* out,
                                         int threads) const
{
    const int workers = MapWorkerCount(threads);
    // Whole chunks per worker call keep the scratch buffers per range.
    RunParallelRanges(static_cast<int>(points), workers, [&](int first, int end) {
        // One scratch per range lets its buffers be reused from point to point without threads
        // sharing them. Each p writes its own element of out, so no locking is needed.
        Scratch scratch;
        for (int p = first; p < end; ++p)
            out[p] = Evaluate(courses + static_cast<std::size_t>(p) * static_cast<std::size_t>(volumes), scratch)
                         .stored;
    });
}

} // namespace gy
