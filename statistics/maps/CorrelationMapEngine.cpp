#include "statistics/maps/CorrelationMapEngine.h"

#include "math/NumericArrays.h"
#include "math/Statistics.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace gy {

CorrelationReference SelectReferencePoints(const float* reference, int volumes)
{
    CorrelationReference r;
    for (int t = 0; t < volumes; ++t)
        if (reference[t] >= 0.0f) {
            r.volumes.push_back(t);
            r.values.push_back(reference[t]);
        }
    return r;
}

float EncodeCorrelation(float r, CorrelationEncoding encoding)
{
    if (encoding == CorrelationEncoding::Volume3D)
        return r;
    return r >= 0.0f ? 1.0f - r : -1.0f - r;
}

float EncodeLagCorrelation(float bestR, int lag, CorrelationEncoding encoding)
{
    if (!(bestR > 0.0f))
        return 0.0f;
    if (encoding == CorrelationEncoding::Volume3D)
        return static_cast<float>(lag) + bestR;
    return (1.0f - bestR) + static_cast<float>(lag);
}

float CorrelationIntensityMeasure(const float* gathered, int n)
{
    if (n <= 0)
        return 0.0f;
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
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

namespace {

// The values centred and scaled to unit norm; false (row empty) without variance.
bool CorrUnitRow(const double* values, int n, std::vector<double>& row)
{
    double mean = 0.0;
    for (int j = 0; j < n; ++j)
        mean += values[j];
    mean /= n;
    row.assign(static_cast<std::size_t>(n), 0.0);
    double ss = 0.0;
    for (int j = 0; j < n; ++j) {
        row[static_cast<std::size_t>(j)] = values[j] - mean;
        ss += row[static_cast<std::size_t>(j)] * row[static_cast<std::size_t>(j)];
    }
    if (!(ss > 0.0)) {
        row.clear();
        return false;
    }
    const double scale = 1.0 / std::sqrt(ss);
    for (double& v : row)
        v *= scale;
    return true;
}

} // namespace

CorrelationMapEngine::CorrelationMapEngine(CorrelationReference reference, const CorrelationMapSettings& settings)
    : m_reference(std::move(reference)), m_settings(settings)
{
    m_lags = settings.lagSearch ? std::max(1, settings.lags) : 1;
    const int n = m_reference.Count();
    if (n == 0)
        return;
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
        for (int j = 0; j < n; ++j)
            shifted[static_cast<std::size_t>(j)] = base[static_cast<std::size_t>(((j - L) % n + n) % n)];
        CorrUnitRow(shifted.data(), n, m_unitRows[static_cast<std::size_t>(L)]);
    }
}

CorrelationPointResult CorrelationMapEngine::Finish(float bestR, int bestLag, float plainR, float measure) const
{
    CorrelationPointResult res;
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
    for (int j = 0; j < n; ++j)
        s.gathered[static_cast<std::size_t>(j)] =
            static_cast<float>(course[m_reference.volumes[static_cast<std::size_t>(j)]]);
    const float measure = CorrelationIntensityMeasure(s.gathered.data(), n);
    if (!(measure > static_cast<float>(m_settings.intensityThreshold)))
        return Finish(0.0f, 0, 0.0f, measure);

    if (m_settings.rankOrder) {
        MidRanks(s.gathered.data(), n, s.centred.data(), s.order);
    } else {
        for (int j = 0; j < n; ++j)
            s.centred[static_cast<std::size_t>(j)] = s.gathered[static_cast<std::size_t>(j)];
    }
    double mean = 0.0;
    for (int j = 0; j < n; ++j)
        mean += s.centred[static_cast<std::size_t>(j)];
    mean /= n;
    double ss = 0.0;
    for (int j = 0; j < n; ++j) {
        const double d = s.centred[static_cast<std::size_t>(j)] - mean;
        s.centred[static_cast<std::size_t>(j)] = d;
        ss += d * d;
    }
    float best = 0.0f, plain = 0.0f;
    int bestLag = 0;
    const double inverseNorm = ss > 0.0 ? 1.0 / std::sqrt(ss) : 0.0;
    for (int L = 0; L < m_lags; ++L) {
        const std::vector<double>& row = m_unitRows[static_cast<std::size_t>(L)];
        float r = 0.0f;
        if (!row.empty() && ss > 0.0) {
            double dot = 0.0;
            const double* x = s.centred.data();
            const double* y = row.data();
            for (int j = 0; j < n; ++j)
                dot += x[j] * y[j];
            r = static_cast<float>(dot * inverseNorm);
        }
        if (L == 0)
            plain = r;
        if (r > best) {
            best = r;
            bestLag = L;
        }
    }
    return Finish(best, bestLag, plain, measure);
}

CorrelationPointResult CorrelationMapEngine::EvaluateReference(const float* gathered) const
{
    const int n = m_reference.Count();
    if (n == 0)
        return {};
    const float measure = CorrelationIntensityMeasure(gathered, n);
    std::vector<float> shifted(static_cast<std::size_t>(n));
    std::vector<float> values(gathered, gathered + n);
    float best = 0.0f, plain = 0.0f;
    int bestLag = 0;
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
        if (L == 0)
            plain = r;
        if (r > best) {
            best = r;
            bestLag = L;
        }
    }
    return Finish(best, bestLag, plain, measure);
}

void CorrelationMapEngine::EvaluateBlock(const std::uint16_t* courses, std::size_t points, int volumes, float* out,
                                         int threads) const
{
    const int workers = MapWorkerCount(threads);
    // Whole chunks per worker call keep the scratch buffers per range.
    RunParallelRanges(static_cast<int>(points), workers, [&](int first, int end) {
        Scratch scratch;
        for (int p = first; p < end; ++p)
            out[p] = Evaluate(courses + static_cast<std::size_t>(p) * static_cast<std::size_t>(volumes), scratch)
                         .stored;
    });
}

} // namespace gy
