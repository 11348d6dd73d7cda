#pragma once
// The correlation of every pixel's or voxel's time course with a reference
// time course: Pearson or Spearman (mid-ranks, tie-corrected), optionally the
// best of several circular lags, the intensity rule and the stored encodings
// of slice maps and volume maps.
//
// Qt-free. The per-course routine of the fast path equals the reference form
// built on PearsonR and SpearmanCorrelation (math/Statistics.h) to float
// precision; both are here so that tests can hold one against the other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gy {

// The volumes that a reference selects (those with a value), in order, with
// their values.
struct CorrelationReference {
    std::vector<int> volumes;
    std::vector<float> values;
    int Count() const { return static_cast<int>(volumes.size()); }
};
CorrelationReference SelectReferencePoints(const std::optional<float>* reference, int volumes);

// The fewest selected points a correlation map is made from.
inline constexpr int kMinCorrelationPoints = 3;

// How a map stores its values.
enum class CorrelationEncoding {
    Slice2D,   // 1 - r (r >= 0), -1 - r (r < 0); lag maps (1 - best r) + lag
    Volume3D,  // r; lag maps lag + best r
};

struct CorrelationMapSettings {
    bool rankOrder = false;       // Spearman instead of Pearson
    bool lagSearch = false;
    int lags = 1;                 // lags 0 .. lags - 1 (at least one)
    int intensityThreshold = 100; // kept only when the intensity measure is above
    CorrelationEncoding encoding = CorrelationEncoding::Volume3D;
};

// The stored value of a correlation r (no lag search) or of the best positive
// correlation at a lag. A lag search that found no positive correlation gives
// 0 in both encodings (no value).
float EncodeCorrelation(float r, CorrelationEncoding encoding);
float EncodeLagCorrelation(float bestR, int lag, CorrelationEncoding encoding);

// The intensity measure of gathered values: (v[n/2] + v[n-1]) / 2.
float CorrelationIntensityMeasure(const float* gathered, int n);

// The result of one course: its statistic at the chosen lag and the stored value.
struct CorrelationPointResult {
    float r = 0.0f;
    int lag = 0;
    float stored = 0.0f;
    bool kept = false;  // above the intensity threshold
};

class CorrelationMapEngine {
public:
    CorrelationMapEngine(CorrelationReference reference, const CorrelationMapSettings& settings);

    const CorrelationReference& Reference() const { return m_reference; }
    const CorrelationMapSettings& Settings() const { return m_settings; }
    int Lags() const { return m_lags; }

    // Working memory of one thread.
    struct Scratch {
        std::vector<float> gathered;
        std::vector<float> centred;
        std::vector<double> ranks;
        std::vector<std::pair<float, int>> order;
    };

    // One time course of `volumes` values (16-bit, unsigned), fast path.
    CorrelationPointResult Evaluate(const std::uint16_t* course, Scratch& scratch) const;
    // The same through PearsonR / SpearmanCorrelation on gathered values.
    CorrelationPointResult EvaluateReference(const float* gathered) const;

    // Every course of a block: `points` courses of `volumes` values each (time
    // fastest), stored values into out[0 .. points - 1]; `threads` workers
    // (0: all cores).
    void EvaluateBlock(const std::uint16_t* courses, std::size_t points, int volumes, float* out,
                       int threads = 0) const;

private:
    CorrelationPointResult Finish(float bestR, int bestLag, float plainR, float measure) const;

    CorrelationReference m_reference;
    CorrelationMapSettings m_settings;
    int m_lags = 1;
    // Per lag: the shifted reference (or its mid-ranks), centred and scaled to
    // unit norm; empty rows when the reference has no variance.
    std::vector<std::vector<float>> m_unitRows;
    bool m_bAllVolumes = false;  // the reference selects volumes 0 .. n - 1 in order
};

// Mid-ranks (1-based) of values, ties sharing their mean rank.
void MidRanks(const float* values, int n, double* ranks, std::vector<std::pair<float, int>>& order);

// The number of workers for `threads` (0: the machine's cores).
int MapWorkerCount(int threads);

} // namespace gy
