#include "statistics/averaging/EventAveraging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gy {

namespace {

// A mean baseline: the sum and number of samples at the baseline offsets.
struct EpochBaselineSum {
    double sum = 0.0;
    int count = 0;
    void Add(double v)
    {
        sum += v;
        ++count;
    }
    // The baseline; false when it has no sample or is 0 (no percentage).
    bool Value(double& b) const
    {
        if (count < 1)
            return false;
        b = sum / count;
        return b != 0.0;
    }
};

void AddEpochBaseline(const EventAveragingFile& file, int onset, const EventAveragingSettings& s, int from, int to,
                      EpochBaselineSum& sum)
{
    for (int d = from; d <= to; ++d) {
        float v = 0.0f;
        if (SampleEpochPoint(file, onset, d, s, v))
            sum.Add(v);
    }
}

} // namespace

bool SampleEpochPoint(const EventAveragingFile& file, int onset, int d, const EventAveragingSettings& s,
                      float& value)
{
    const auto n = static_cast<std::int64_t>(file.course.size());
    const bool pureVolumes = !s.version3 || (s.dataResolution == -1 && s.protocolUnit == 1);
    if (pureVolumes) {
        const std::int64_t i = static_cast<std::int64_t>(onset) - 1 + d;
        if (i < 0 || i >= n)
            return false;
        value = file.course[static_cast<std::size_t>(i)];
        return true;
    }
    const std::int64_t tr = static_cast<std::int64_t>(file.trMs);
    if (tr < 1)
        return false;
    const std::int64_t step = s.dataResolution == -1 ? tr : s.dataResolution == -2 ? 1000 : s.dataResolution;
    // Volume v (1-based) was acquired at (v - 1) x TR: the onset volume is
    // time 0 of its epoch at every resolution, as in the volume resolution.
    const std::int64_t onsetTime =
        s.protocolUnit == 1 ? (static_cast<std::int64_t>(onset) - 1) * tr : static_cast<std::int64_t>(onset);
    const std::int64_t t = onsetTime + static_cast<std::int64_t>(d) * step;
    if (t < 0 || t >= n * tr)
        return false;
    const std::int64_t j = t / tr;
    const std::int64_t rest = t % tr;
    if (rest == 0) {
        // At a volume's own time: its value (also the last volume's).
        value = file.course[static_cast<std::size_t>(j)];
        return true;
    }
    if (j + 1 >= n)
        return false;
    const double f = static_cast<double>(rest) / static_cast<double>(tr);
    value = static_cast<float>((1.0 - f) * file.course[static_cast<std::size_t>(j)] +
                               f * file.course[static_cast<std::size_t>(j + 1)]);
    return true;
}

std::vector<EventAverage> AverageEventRelatedCourses(const std::vector<EventAveragingFile>& files,
                                                     const std::vector<EventAveragingCurve>& curves,
                                                     const EventAveragingSettings& s)
{
    // The baseline window as offsets from the onset (older definitions count
    // from the first epoch point).
    const int shift = s.version3 ? 0 : s.preInterval;
    const int from = std::min(s.baselineFrom, s.baselineTo) - shift;
    const int to = std::max(s.baselineFrom, s.baselineTo) - shift;
    const int mode = s.baselineMode;

    // File-based baselines: every epoch of every curve in the file.
    std::vector<EpochBaselineSum> fileBase(files.size());
    if (mode == 1) {
        for (const EventAveragingCurve& curve : curves)
            for (std::size_t k = 0; k < curve.files.size(); ++k) {
                const auto fi = static_cast<std::size_t>(curve.files[k]);
                for (const int onset : curve.onsets[k])
                    AddEpochBaseline(files[fi], onset, s, from, to, fileBase[fi]);
            }
    }

    std::vector<EventAverage> out;
    out.reserve(curves.size());
    for (const EventAveragingCurve& curve : curves) {
        const int T = std::max(0, curve.timePoints);
        const auto Tn = static_cast<std::size_t>(T);
        std::vector<double> sum(Tn, 0.0), squares(Tn, 0.0);
        std::vector<int> count(Tn, 0);
        for (std::size_t k = 0; k < curve.files.size(); ++k) {
            const EventAveragingFile& file = files[static_cast<std::size_t>(curve.files[k])];
            // Condition-per-file baseline: the curve's epochs in this file.
            EpochBaselineSum curveBase;
            if (mode == 2)
                for (const int onset : curve.onsets[k])
                    AddEpochBaseline(file, onset, s, from, to, curveBase);
            for (const int onset : curve.onsets[k]) {
                double base = 0.0;
                bool hasBase = true;
                if (mode == 1) {
                    hasBase = fileBase[static_cast<std::size_t>(curve.files[k])].Value(base);
                } else if (mode == 2) {
                    hasBase = curveBase.Value(base);
                } else if (mode == 3) {
                    EpochBaselineSum own;
                    AddEpochBaseline(file, onset, s, from, to, own);
                    hasBase = own.Value(base);
                }
                if (!hasBase)
                    continue;
                for (int i = 0; i < T; ++i) {
                    float v = 0.0f;
                    if (!SampleEpochPoint(file, onset, i - s.preInterval, s, v))
                        continue;
                    double x = v;
                    if (mode != 0)
                        x = 100.0 * (x - base) / base;
                    const auto ii = static_cast<std::size_t>(i);
                    sum[ii] += x;
                    squares[ii] += x * x;
                    ++count[ii];
                }
            }
        }
        EventAverage avg;
        avg.mean.assign(Tn, 0.0f);
        avg.error.assign(Tn, 0.0f);
        avg.count = count;
        for (std::size_t i = 0; i < Tn; ++i) {
            const int c = count[i];
            if (c < 1)
                continue;
            const double mean = sum[i] / c;
            // The deviation of the epochs themselves, divided by their count N
            // (the averaging plot's title says so), and the standard error
            // as that deviation / sqrt(N).
            const double sd = std::sqrt(std::max(0.0, (squares[i] - sum[i] * sum[i] / c) / c));
            avg.mean[i] = static_cast<float>(mean);
            avg.error[i] = static_cast<float>(s.standardErrors ? sd / std::sqrt(static_cast<double>(c)) : sd);
        }
        out.push_back(std::move(avg));
    }
    return out;
}

} // namespace gy
