/*
 * Checks the averaging of time-course epochs around event onsets at two levels. SampleEpochPoint
 * is tested alone on a ramp whose values equal their volume indices, so expected samples can be
 * worked out by hand. AverageEventRelatedCourses then gets small sets of files, curves and
 * settings, and its results are compared with hand-derived values or with a numpy reference run
 * from an embedded script. Onsets are 1-based and course indices 0-based, so onset 10 reads index
 * 9.
 */
#include "statistics/averaging/EventAveraging.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Volume i holds the value i, so a sample reads back its own position and a fraction shows
// interpolation: 8.5 lies halfway between indices 8 and 9.
gy::EventAveragingFile EpochRampFile(int volumes, float trMs)
{
    gy::EventAveragingFile f;
    f.trMs = trMs;
    for (int i = 0; i < volumes; ++i)
        f.course.push_back(static_cast<float>(i));
    return f;
}

gy::EventAveragingSettings EpochSettings(int dataResolution, int pre)
{
    gy::EventAveragingSettings s;
    s.dataResolution = dataResolution;
    s.preInterval = pre;
    return s;
}

struct EpochSampleCase {
    const char* name;
    int protocolUnit;
    int dataResolution;
    int onset;
    int d;
    bool has;
    float value;
};

}  // namespace

TEST(EventAveragingEpochs, SamplesVolumesSecondsAndFreeResolution)
{
    const gy::EventAveragingFile f = EpochRampFile(40, 2000.0f);
    // In the last two rows the onset is 3000 ms. One 500 ms step leads to 3500 ms, and 3500 / 2000
    // = 1.75 on the ramp; one volume step leads to 5000 ms and 2.5.
    const EpochSampleCase cases[] = {
        // Volumes: onset 10 with 2 points before takes volumes 8, 9, 10 (indices 7, 8, 9).
        {"volumes first", 1, -1, 10, -2, true, 7.0f},
        {"volumes second", 1, -1, 10, -1, true, 8.0f},
        {"volumes onset", 1, -1, 10, 0, true, 9.0f},
        {"volumes before start", 1, -1, 1, -1, false, 0.0f},
        {"volumes past end", 1, -1, 40, 1, false, 0.0f},
        // Seconds at TR 2000: volume 10 was acquired at 18 s (volume 1 at 0 s),
        // so the onset takes volume 10's value as in the volume resolution;
        // 2 points before lie at 16 s and 17 s.
        {"seconds 16 s", 1, -2, 10, -2, true, 8.0f},
        {"seconds 17 s", 1, -2, 10, -1, true, 8.5f},
        {"seconds 18 s", 1, -2, 10, 0, true, 9.0f},
        {"seconds first volume", 1, -2, 1, 0, true, 0.0f},
        {"seconds last volume", 1, -2, 40, 0, true, 39.0f},
        {"seconds after the last volume", 1, -2, 40, 1, false, 0.0f},
        {"seconds before start", 1, -2, 1, -1, false, 0.0f},
        // Free resolution of 500 ms with a millisecond protocol.
        {"free ms", 2, 500, 3000, 1, true, 1.75f},
        {"volume step ms", 2, -1, 3000, 1, true, 2.5f},
    };
    for (const EpochSampleCase& c : cases) {
        gy::EventAveragingSettings s = EpochSettings(c.dataResolution, 0);
        s.protocolUnit = c.protocolUnit;
        // No row expects a negative sample, so a call that returns true without setting v fails
        // the value check.
        float v = -1.0f;
        const bool has = gy::SampleEpochPoint(f, c.onset, c.d, s, v);
        EXPECT_EQ(has, c.has) << c.name;
        if (has && c.has) {
            EXPECT_FLOAT_EQ(v, c.value) << c.name;
        }
    }
}

TEST(EventAveragingEpochs, CountsDropWhereAnEpochHasNoValue)
{
    std::vector<gy::EventAveragingFile> files{EpochRampFile(40, 2000.0f)};
    gy::EventAveragingCurve curve;
    curve.files = {0};
    // The outer list runs parallel to curve.files: one list of onsets for each file.
    curve.onsets = {{1, 20}};
    curve.timePoints = 10;
    const auto out = gy::AverageEventRelatedCourses(files, {curve}, EpochSettings(-1, 6));
    ASSERT_EQ(out.size(), 1u);
    // Onset 1 is index 0, so the six points before it do not exist and only the epoch of onset 20
    // counts there: k = 0 gives 19 - 6 = 13. From k = 6 both epochs count, starting with (0 + 19)
    // / 2 = 9.5.
    for (int k = 0; k < 10; ++k) {
        const int d = k - 6;
        EXPECT_EQ(out[0].count[static_cast<std::size_t>(k)], k < 6 ? 1 : 2) << k;
        // The mean of the remaining epochs.
        const float expected = k < 6 ? static_cast<float>(19 + d) : static_cast<float>((0 + d + 19 + d)) / 2.0f;
        EXPECT_FLOAT_EQ(out[0].mean[static_cast<std::size_t>(k)], expected) << k;
    }
}

TEST(EventAveragingEpochs, EpochBaselineAtTheOnsetMakesTheOnsetZeroPercent)
{
    std::vector<gy::EventAveragingFile> files{EpochRampFile(40, 2000.0f)};
    for (float& v : files[0].course)
        v += 100.0f;
    gy::EventAveragingCurve curve;
    curve.files = {0};
    curve.onsets = {{10, 25}};
    curve.timePoints = 5;
    gy::EventAveragingSettings s = EpochSettings(-1, 2);
    // baselineFrom and baselineTo keep their defaults, so the zeros below hold only while the
    // default window averages to the onset value.
    s.baselineMode = 3;
    const auto out = gy::AverageEventRelatedCourses(files, {curve}, s);
    EXPECT_FLOAT_EQ(out[0].mean[2], 0.0f);
    // The onsets hold 109 and 124. A shared baseline of 116.5 would still give a mean of 0 here,
    // but the error is 0 only if each epoch is scaled by its own baseline.
    EXPECT_FLOAT_EQ(out[0].error[2], 0.0f);
}

// Two runs with responses to two conditions, against an independent numpy
// transcription (np.interp for seconds, std of the epochs with ddof 0).
TEST(EventAveragingEpochs, AveragesAndErrorsMatchNumpyInEveryBaselineMode)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    const int V = 60;
    std::vector<gy::EventAveragingFile> files(2);
    // The script reshapes its input to two rows, so all 60 values of file 0 must come before those
    // of file 1.
    std::vector<float> flat;
    for (int f = 0; f < 2; ++f) {
        files[static_cast<std::size_t>(f)].trMs = 2000.0f;
        for (int i = 0; i < V; ++i) {
            const float v = 100.0f + 7.0f * std::sin(0.37f * static_cast<float>(i) + static_cast<float>(f)) +
                            static_cast<float>((i * 13 + f * 5) % 11);
            files[static_cast<std::size_t>(f)].course.push_back(v);
            flat.push_back(v);
        }
    }
    // The script repeats these onsets, the 2 points before and the 9 time points as literals, so
    // both places must change together. Onset 57 runs past volume 60 from offset 4 on when
    // sampling volumes, which brings missing points into the comparison.
    std::vector<gy::EventAveragingCurve> curves(2);
    curves[0].files = {0, 1};
    curves[0].onsets = {{10, 30}, {5, 25, 50}};
    curves[1].files = {0, 1};
    curves[1].onsets = {{20, 45}, {57}};
    for (auto& c : curves)
        c.timePoints = 9;

    // Baselines by mode: 1 averages over the epochs of all curves in the file, 2 over the curve's
    // epochs in that file, 3 over the single epoch. Mode 0 keeps raw values; its 1.0 only marks
    // the baseline as present. The output is ordered by mode, curve and point, with mean, SD and
    // SE for each point.
    const std::string script = R"(
import sys, numpy as np
d = sys.argv[1]
x = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(2, -1)
V = x.shape[1]; TR = 2000.0
curves = [[(0, [10, 30]), (1, [5, 25, 50])], [(0, [20, 45]), (1, [57])]]
P, T = 2, 9
res = sys.argv[2]; frm = int(sys.argv[3]); to = int(sys.argv[4])
def sample(f, o, dd):
    if res == 'vol':
        i = o - 1 + dd
        return x[f][i] if 0 <= i < V else None
    # volume o (1-based) was acquired at (o - 1) TR
    t = (o - 1) * TR + dd * 1000.0
    if t < 0 or t > (V - 1) * TR:
        return None
    return float(np.interp(t / TR, np.arange(V), x[f]))
def base_of(vals):
    s = [v for v in vals if v is not None]
    return float(np.mean(s)) if s else None
out = []
for mode in (0, 1, 2, 3):
    fileb = {f: base_of([sample(f, o, dd) for c in curves for (ff, ons) in c if ff == f
                         for o in ons for dd in range(frm, to + 1)]) for f in (0, 1)}
    for c in curves:
        rows = []
        for (f, ons) in c:
            cb = base_of([sample(f, o, dd) for o in ons for dd in range(frm, to + 1)])
            for o in ons:
                b = {0: 1.0, 1: fileb[f], 2: cb, 3: base_of([sample(f, o, dd) for dd in range(frm, to + 1)])}[mode]
                row = []
                for k in range(T):
                    v = sample(f, o, k - P)
                    if v is None or b is None:
                        row.append(np.nan)
                    else:
                        row.append(v if mode == 0 else 100.0 * (v - b) / b)
                rows.append(row)
        E = np.array(rows)
        for k in range(T):
            col = E[:, k]; col = col[~np.isnan(col)]
            n = len(col)
            m = col.mean() if n else 0.0
            sd = col.std(ddof=0) if n > 0 else 0.0
            out += [m, sd, sd / np.sqrt(n) if n else 0.0]
np.array(out, dtype=np.float64).tofile(d + '/out.f64')
)";
    struct ResolutionCase {
        const char* arg;
        int dataResolution;
        int from, to;
    };
    // With a TR of 2 s, the window -1..1 in seconds has both ends halfway between volumes, so
    // interpolation enters the baselines too.
    for (const ResolutionCase rc : {ResolutionCase{"vol", -1, -2, 0}, ResolutionCase{"sec", -2, -1, 1}}) {
        const std::vector<double> ref = stattest::RunReference(
            script, std::string("avg_") + rc.arg, {}, flat,
            {rc.arg, std::to_string(rc.from), std::to_string(rc.to)});
        ASSERT_EQ(ref.size(), 4u * 2u * 9u * 3u) << rc.arg;
        std::size_t at = 0;
        for (int mode = 0; mode <= 3; ++mode) {
            for (const bool se : {false, true}) {
                gy::EventAveragingSettings s = EpochSettings(rc.dataResolution, 2);
                s.baselineMode = mode;
                s.baselineFrom = rc.from;
                s.baselineTo = rc.to;
                s.standardErrors = se;
                const auto out = gy::AverageEventRelatedCourses(files, curves, s);
                ASSERT_EQ(out.size(), 2u);
                for (std::size_t c = 0; c < 2; ++c)
                    for (std::size_t k = 0; k < 9; ++k) {
                        // Three numbers per point: for mode 1, curve 1, point 2 this is 54 + (9 +
                        // 2) * 3 = 87, with the SD at 88 and the SE at 89.
                        const std::size_t r = at + (c * 9 + k) * 3;
                        EXPECT_TRUE(stattest::NearStat(out[c].mean[k], ref[r], 1e-4, 1e-3))
                            << rc.arg << " mode " << mode << " curve " << c << " point " << k << ": "
                            << out[c].mean[k] << " vs " << ref[r];
                        EXPECT_TRUE(stattest::NearStat(out[c].error[k], ref[r + (se ? 2 : 1)], 1e-4, 1e-3))
                            << rc.arg << " mode " << mode << (se ? " SE" : " SD") << " curve " << c << " point "
                            << k;
                    }
            }
            // Moves on one mode only after both error kinds are compared, because they share the
            // same reference block.
            at += 2 * 9 * 3;
        }
    }
}
