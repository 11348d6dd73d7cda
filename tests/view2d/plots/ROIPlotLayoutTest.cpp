// The ROI time-course plot worked out as a scene: its ranges, the spectrum and
// the band-pass against numpy, the average of the ROIs, the interval means,
// the reference function's scale and what the plot writes back.
#include "view2d/plots/ROIPlotLayout.h"
#include "view2d/plots/PlotLayout.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace gy;

namespace {

// A deterministic noise in -1 .. 1.
struct Noise {
    std::uint32_t state = 12345;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) & 0xFFFF) / 32767.5f - 1.0f;
    }
};

struct FakeActions : IROIPlotActions {
    ROIPlotCurves* curves = nullptr;
    ReferenceCourse reference;  // what LoadReference gives (empty: failure)
    int loads = 0, correlations = 0, updates = 0;
    int curveNumberEnabled = -1, referenceBoxesEnabled = -1;
    bool continuePaint = true;
    bool LoadReference(const std::string&) override
    {
        ++loads;
        if (reference.empty())
            return false;
        curves->rtcReference = reference;
        return true;
    }
    void ComputeCorrelation() override { ++correlations; }
    void EnableCurveNumber(bool e) override { curveNumberEnabled = e ? 1 : 0; }
    void EnableReferenceBoxes(bool e) override { referenceBoxesEnabled = e ? 1 : 0; }
    void UpdateControls() override { ++updates; }
    bool EventRelatedAveraging() override { return continuePaint; }
};

struct Plot {
    ROIPlotSettings settings;
    ROIPlotDocument doc;
    ROIPlotCurves curves;
    FakeActions actions;
    explicit Plot(std::vector<std::vector<float>> courses)
    {
        curves.nTimePoints = courses.empty() ? 0 : static_cast<int>(courses[0].size());
        curves.courses = std::move(courses);
        settings.m_nCurves = static_cast<int>(curves.courses.size());
        settings.m_nCurve = 1;
        settings.m_nLastTime = curves.nTimePoints;
        for (std::size_t r = 0; r < curves.courses.size(); ++r)
            curves.info.pixels[r] = 1;
        actions.curves = &curves;
    }
    PlotScene Paint(int W = 600, int H = 300) { return ROITimeCourseScene(settings, doc, curves, actions, W, H); }
};

std::vector<float> Ramp(int n, float from, float step)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = from + step * i;
    return v;
}

int CountItems(const PlotScene& s, PlotItem::Kind kind, PlotRGB color)
{
    return static_cast<int>(std::count_if(s.items.begin(), s.items.end(), [&](const PlotItem& it) {
        return it.kind == kind && it.color == color;
    }));
}

} // namespace

TEST(ROIPlotLayout, AutomaticRangeRoundsToTensUnlessSmall)
{
    // Why: the y range of the shown values is rounded outward to tens, except
    // for a rising range below 10, and a flat range stays as it is.
    struct Case {
        std::vector<float> values;
        int lo, hi;
    };
    const Case cases[] = {
        {{12, 30, 47}, 10, 50},
        {{3, 5, 8}, 3, 8},
        {{40, 40, 40}, 40, 40},
        {{-13, 5, 20}, -10, 20},  // C remainder: a negative minimum moves toward zero
        {{100, 101, 100.9f}, 100, 110},
    };
    for (const Case& c : cases) {
        int lo = 0, hi = 0;
        ROIAutoRange(c.values.data(), 1, static_cast<int>(c.values.size()), lo, hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
}

TEST(ROIPlotLayout, SpectrumLengthFromTheNumberOfPoints)
{
    // Why: the transform length doubles once more when log2 n has a fraction above 0.7.
    const std::pair<int, int> cases[] = {{100, 128}, {110, 256}, {128, 256}, {3, 4}, {64, 128}, {90, 128}, {0, 0}};
    for (const auto& [n, N] : cases)
        EXPECT_EQ(ROISpectrumLength(n), N) << n;
}

TEST(ROIPlotLayout, SpectrumAmplitudesEqualNumpyRfftUnderThePacking)
{
    // Why: the spectrum view shows the moduli of the real transform of the
    // padded course, each frequency spread over two points.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is missing";
    const int n = 100;
    std::vector<float> course(n);
    Noise noise;
    for (int t = 0; t < n; ++t)
        course[static_cast<std::size_t>(t)] =
            1000.0f + 40.0f * std::sin(2.0f * 3.14159265f * 7.0f * t / n) + 15.0f * noise.Next();
    const int N = ROISpectrumLength(n);
    const std::vector<float> spectrum = ROIAmplitudeSpectrum(ROISpectrumTransform(course.data(), n, N));
    ASSERT_EQ(spectrum.size(), static_cast<std::size_t>(N));

    const auto in = gytest::TempPath("roi_spectrum_in");
    const auto out = gytest::TempPath("roi_spectrum_out");
    gytest::WriteRaw(in, course);
    const char* script = R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
n = x.size; N = int(sys.argv[2])
buf = np.full(N, np.float64(np.float32(x.mean())))
off = (N - n) // 2
buf[off:off + n] = x
amp = np.abs(np.fft.rfft(buf))
amp[np.arange(N) // 2].astype(np.float64).tofile(sys.argv[3])
)";
    ASSERT_TRUE(gytest::RunPython(script, {in.string(), std::to_string(N), out.string()}));
    const std::vector<double> expected = gytest::ReadRaw<double>(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    ASSERT_EQ(expected.size(), spectrum.size());
    const double scale = *std::max_element(expected.begin(), expected.end());
    for (std::size_t w = 0; w < expected.size(); ++w)
        EXPECT_NEAR(spectrum[w], expected[w], 2e-6 * scale) << w;
}

TEST(ROIPlotLayout, BandPassOfASinePlusNoiseEqualsNumpyAndDropsTheDrift)
{
    // Why: the band-pass keeps the frequencies Low .. High - 1 cycles per course
    // (and the mean), so a slow drift and fast noise leave the course.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is missing";
    const int n = 128;  // N = 256, q = 2
    std::vector<float> course(n), wanted(n);
    Noise noise;
    for (int t = 0; t < n; ++t) {
        const float sine = 50.0f * std::sin(2.0f * 3.14159265f * 8.0f * t / n);
        const float drift = 60.0f * std::sin(2.0f * 3.14159265f * t / n);
        wanted[static_cast<std::size_t>(t)] = 1000.0f + sine;
        course[static_cast<std::size_t>(t)] = 1000.0f + sine + drift + 20.0f * noise.Next();
    }
    std::vector<float> filtered = course;
    ASSERT_TRUE(ROIBandPassFilter(filtered.data(), n, 3, 32));

    const auto in = gytest::TempPath("roi_bandpass_in");
    const auto out = gytest::TempPath("roi_bandpass_out");
    gytest::WriteRaw(in, course);
    const char* script = R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
n = x.size; N = int(sys.argv[2]); low = int(sys.argv[3]); high = int(sys.argv[4])
buf = np.full(N, np.float64(np.float32(x.mean())))
off = (N - n) // 2
buf[off:off + n] = x
X = np.fft.rfft(buf)
q = N / n
hi = int(high * q + 0.5) * 2; lo = int(low * q + 0.5) * 2
X[N // 2] = 0
if hi // 2 <= N // 2: X[hi // 2:] = 0
if lo // 2 > 1: X[1:lo // 2] = 0
y = np.fft.irfft(X, N)
y[off:off + n].astype(np.float64).tofile(sys.argv[5])
)";
    ASSERT_TRUE(gytest::RunPython(script, {in.string(), "256", "3", "32", out.string()}));
    const std::vector<double> expected = gytest::ReadRaw<double>(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    ASSERT_EQ(expected.size(), filtered.size());
    for (int t = 0; t < n; ++t)
        EXPECT_NEAR(filtered[static_cast<std::size_t>(t)], expected[static_cast<std::size_t>(t)], 0.02) << t;

    // The drift (1 cycle) and the noise above 32 cycles are gone:
    // the filtered course is much nearer the sine than the input was.
    double before = 0, after = 0;
    for (int t = 0; t < n; ++t) {
        const auto i = static_cast<std::size_t>(t);
        before += std::pow(course[i] - wanted[i], 2);
        after += std::pow(filtered[i] - wanted[i], 2);
    }
    EXPECT_LT(after, 0.5 * before);
}

TEST(ROIPlotLayout, WeightedAverageTruncatesAndWrapsTo16Bits)
{
    // Why: the average of the ROIs weighs each by its pixel count and is kept as an unsigned 16-bit integer.
    ROIInfoTables info;
    info.pixels[0] = 1;
    info.pixels[1] = 3;
    const std::vector<std::vector<float>> courses = {{10, 70000, 0}, {11, 70000, 1}};
    long long total = 0;
    const std::vector<float> avg = ROIWeightedAverage(courses, info, 2, 3, total);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(avg, (std::vector<float>{10, 70000 - 65536, 0}));  // 43/4 -> 10; 3/4 -> 0
    // No pixels: zeros, no division by zero.
    ROIInfoTables none;
    EXPECT_EQ(ROIWeightedAverage(courses, none, 2, 3, total), (std::vector<float>{0, 0, 0}));
}

TEST(ROIPlotLayout, ProtocolIntervalMeansAreShiftedAndOrdered)
{
    // Why: with "Use protocol" and "Segment mean" an interval 5..8 with shift 1
    // covers volumes 6..9; intervals are ordered by start; empty ones are dropped.
    PlotProtocol p;
    PlotCondition a{"A", {20, 5}, {22, 8}, {255, 0, 0}};
    PlotCondition b{"B", {1, 40}, {4, 45}, {0, 255, 0}};
    p.conditions = {a, b};
    const std::vector<float> curve = Ramp(30, 1.0f, 1.0f);  // value = volume number
    const std::vector<ROIIntervalMean> m = ROIProtocolIntervalMeans(p, curve.data(), 30, 30, 1);
    ASSERT_EQ(m.size(), 3u);  // 40..45 lies beyond the last volume
    EXPECT_EQ(m[0].start, 1);
    EXPECT_FLOAT_EQ(m[0].mean, 3.5f);  // volumes 2..5
    EXPECT_EQ(m[1].start, 5);
    EXPECT_FLOAT_EQ(m[1].mean, 7.5f);  // volumes 6..9
    EXPECT_EQ(m[2].start, 20);
    EXPECT_FLOAT_EQ(m[2].mean, 22.0f);  // volumes 21..23
}

TEST(ROIPlotLayout, FewerThanThreePointsDrawNothing)
{
    // Why: a plot of fewer than 3 time points draws nothing, not even the background.
    Plot plot({{1, 2}});
    EXPECT_FALSE(plot.Paint().drawn);
    Plot three({{1, 2, 3}});
    EXPECT_TRUE(three.Paint().drawn);
}

TEST(ROIPlotLayout, PaintWritesTheRangeScaleAndInfosBack)
{
    // Why: a rescaling paint writes the y range, the x scale and the shown range back into the window.
    Plot plot({Ramp(50, 12.0f, 0.7f)});  // 12 .. 46.3
    plot.curves.info.pixels[0] = 9;
    plot.curves.info.slice[0] = 4;
    plot.curves.info.x1[0] = 2;
    plot.curves.info.x2[0] = 6;
    plot.curves.info.y1[0] = 3;
    plot.curves.info.y2[0] = 7;
    plot.settings.m_nFirstTime = 5;
    plot.settings.m_nLastTime = 5;  // first >= last: the whole range
    const PlotScene s = plot.Paint(600, 300);
    ASSERT_TRUE(s.drawn);
    EXPECT_EQ(plot.settings.m_nFirstTime, 1);
    EXPECT_EQ(plot.settings.m_nLastTime, 50);
    EXPECT_EQ(plot.settings.m_nScaleMin, 10);
    EXPECT_EQ(plot.settings.m_nScaleMax, 50);
    // left 40, right 5: (600 - 45) / 50 = 11 pixels per point.
    EXPECT_FLOAT_EQ(plot.settings.m_fXScale, 11.0f);
    EXPECT_EQ(plot.curves.rescale, 0);
    EXPECT_EQ(plot.settings.m_strInfoPixels, "9");
    EXPECT_EQ(plot.settings.m_strInfoSlice, "4");
    EXPECT_EQ(plot.settings.m_strInfoY2, "7");
    EXPECT_EQ(plot.curves.shownValues.size(), 50u);
    EXPECT_EQ(plot.actions.curveNumberEnabled, 1);
    // A volume document shows no "Y2:".
    plot.doc.isVMR = true;
    plot.Paint();
    EXPECT_EQ(plot.settings.m_strInfoY2, "");
}

TEST(ROIPlotLayout, AverageShowsThePixelTotalAndDashes)
{
    // Why: with "Average" on, "Nr.:" reads 0, the box infos show "-" and the edit is disabled.
    Plot plot({Ramp(10, 100, 1), Ramp(10, 200, 1)});
    plot.curves.info.pixels[0] = 2;
    plot.curves.info.pixels[1] = 6;
    plot.settings.m_bAverage = 1;
    plot.Paint();
    EXPECT_EQ(plot.settings.m_nCurve, 0);
    EXPECT_EQ(plot.settings.m_strInfoPixels, "8");
    for (const std::string* s : {&plot.settings.m_strInfoSlice, &plot.settings.m_strInfoX1, &plot.settings.m_strInfoX2,
                                 &plot.settings.m_strInfoY1, &plot.settings.m_strInfoY2})
        EXPECT_EQ(*s, "-");
    EXPECT_EQ(plot.actions.curveNumberEnabled, 0);
    EXPECT_FLOAT_EQ(plot.curves.average[0], 175.0f);  // (2 x 100 + 6 x 200) / 8
}

TEST(ROIPlotLayout, ChangingTheShownROIRescales)
{
    // Why: a paint of another ROI number than the last one recomputes the scales.
    Plot plot({Ramp(10, 100, 1), Ramp(10, 300, 1)});
    plot.Paint();
    EXPECT_EQ(plot.settings.m_nScaleMin, 100);
    plot.settings.m_nCurve = 2;
    plot.Paint();
    EXPECT_EQ(plot.settings.m_nScaleMin, 300);
    EXPECT_EQ(plot.settings.m_nLastShownCurve, 2);
    plot.settings.m_nCurve = 7;  // clamped to the ROIs present
    plot.Paint();
    EXPECT_EQ(plot.settings.m_nCurve, 2);
}

TEST(ROIPlotLayout, BoxCarReferenceStandsAt52PercentOfItsHeight)
{
    // Why: a 0/1 reference is scaled to -0.1 .. 2, so its 1-level lies at
    // 1.1/2.1 of the reference height; volumes without a value are not drawn.
    const int n = 20;
    Plot plot({Ramp(n, 100, 1)});
    plot.settings.m_bDisplayReference = 1;
    plot.settings.m_fReferenceScale = 0.5f;
    plot.actions.reference.assign(n, 0.0f);
    for (int t = 5; t < 10; ++t)
        plot.actions.reference[static_cast<std::size_t>(t)] = 1.0f;
    plot.actions.reference[15].reset();
    const PlotScene s = plot.Paint(600, 300);
    const ROIPlotGeometry g = ComputeROIPlotGeometry(600, 300);
    const int h1 = static_cast<int>(1.1 / 2.1 * 0.5 * g.plotHeight);
    const int h0 = static_cast<int>(0.1 / 2.1 * 0.5 * g.plotHeight);
    const PlotRGB green = plot.settings.m_Protocol.referenceFuncColor;
    bool high = false, low = false;
    for (const PlotItem& it : s.items)
        if (it.kind == PlotItem::Kind::Line && it.color == green) {
            high = high || it.y2 == 300 - h1 - g.bottom;
            low = low || it.y2 == 300 - h0 - g.bottom;
        }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
    // The first point and the point after the gap start with a red pixel.
    EXPECT_EQ(CountItems(s, PlotItem::Kind::Pixel, PlotRGB{200, 0, 0}), 2);
}

TEST(ROIPlotLayout, AReferenceThatCannotBeReadSwitchesTheReferenceOff)
{
    // Why: on a failed reference the window's reference, correlation and percent switches go off.
    Plot plot({Ramp(10, 100, 1)});
    plot.settings.m_bDisplayReference = 1;
    plot.settings.m_bShowCorrelation = 1;
    plot.settings.m_bPercentSignalChange = 1;
    plot.Paint();
    EXPECT_EQ(plot.settings.m_bDisplayReference, 0);
    EXPECT_EQ(plot.settings.m_bShowCorrelation, 0);
    EXPECT_EQ(plot.settings.m_bPercentSignalChange, 0);
    EXPECT_EQ(plot.actions.referenceBoxesEnabled, 0);
    EXPECT_EQ(plot.actions.correlations, 0);
}

TEST(ROIPlotLayout, PercentSignalChangeFromTheRestBaseline)
{
    // Why: the baseline is the mean where the reference is 0; the axis runs in
    // whole percent around it and the active mean is printed.
    const int n = 10;
    std::vector<float> course(n, 100.0f);
    std::vector<float> ref(n, 0.0f);
    for (int t = 5; t < n; ++t) {
        course[static_cast<std::size_t>(t)] = 104.0f;
        ref[static_cast<std::size_t>(t)] = 1.0f;
    }
    Plot plot({course});
    plot.settings.m_bDisplayReference = 1;
    plot.settings.m_bPercentSignalChange = 1;
    plot.actions.reference = ReferenceOfValues(ref);
    const PlotScene s = plot.Paint(600, 300);
    // Auto range 100..110 (4 % above the baseline of 100 rounds the max up to 110).
    EXPECT_FLOAT_EQ(plot.settings.m_fPercentMax, 10.0f);
    EXPECT_FLOAT_EQ(plot.settings.m_fPercentMin, 0.0f);
    EXPECT_EQ(plot.settings.m_nScaleMax, 110);
    EXPECT_EQ(plot.settings.m_nScaleMin, 100);
    const bool meanText = std::any_of(s.items.begin(), s.items.end(),
                                      [](const PlotItem& it) { return it.text == "mean =  4.00%"; });
    EXPECT_TRUE(meanText);
    // 11 ticks (0 .. 10 %), labelled "10.0" at the top.
    const bool topLabel =
        std::any_of(s.items.begin(), s.items.end(), [](const PlotItem& it) { return it.text == "10.0"; });
    EXPECT_TRUE(topLabel);
    // Fewer than 2 rest points: the switch goes off.
    std::vector<float> busy(n, 1.0f);
    busy[0] = 0.0f;
    Plot other({course});
    other.settings.m_bDisplayReference = 1;
    other.settings.m_bPercentSignalChange = 1;
    other.actions.reference = ReferenceOfValues(busy);
    other.Paint();
    EXPECT_EQ(other.settings.m_bPercentSignalChange, 0);
}

TEST(ROIPlotLayout, SpectrumViewDrawsTheAmplitudesAndHalvesTheLabels)
{
    // Why: in the spectrum view the curve shows the amplitude spectrum and the tick labels are halved.
    const int n = 100;
    std::vector<float> course(n);
    for (int t = 0; t < n; ++t)
        course[static_cast<std::size_t>(t)] = 500.0f + 30.0f * std::sin(2.0f * 3.14159265f * 10.0f * t / n);
    Plot plot({course});
    plot.settings.m_bShowSpectrum = 1;
    plot.settings.m_nSegmentSize = 20;
    const PlotScene s = plot.Paint(600, 300);
    EXPECT_EQ(plot.curves.spectrum.size(), 128u);
    EXPECT_EQ(plot.curves.shownValues.size(), 100u);
    EXPECT_FLOAT_EQ(plot.curves.shownValues[3], plot.curves.spectrum[3]);
    // Every second tick is labelled: k = 40 gives (40 + 1) / 2 = 20.
    const bool halved = std::any_of(s.items.begin(), s.items.end(), [](const PlotItem& it) { return it.text == "20"; });
    EXPECT_TRUE(halved);
}

TEST(ROIPlotLayout, ApplyFilterReplacesTheCourseOnce)
{
    // Why: the apply-filter request band-passes the shown ROI's own course and is then cleared.
    const int n = 64;
    std::vector<float> course(n);
    for (int t = 0; t < n; ++t)
        course[static_cast<std::size_t>(t)] = 100.0f + 0.5f * t;  // a pure drift
    Plot plot({course});
    plot.settings.m_bApplyFilter = 1;
    plot.Paint();
    EXPECT_EQ(plot.settings.m_bApplyFilter, 0);
    std::vector<float> expected = course;
    ROIBandPassFilter(expected.data(), n, 3, 32);
    EXPECT_EQ(plot.curves.courses[0], expected);
    EXPECT_NE(plot.curves.courses[0], course);
}

TEST(ROIPlotLayout, SegmentMeansWithoutProtocol)
{
    // Why: without protocol the first segment ends after Shift + Offset points
    // and is divided by that number, later ones by "Size:", the last by its length.
    const int n = 12;
    Plot plot({Ramp(n, 1, 1)});  // values 1 .. 12
    plot.settings.m_bSegmentMean = 1;
    plot.settings.m_nShift = 1;
    plot.settings.m_nSegmentOffset = 1;  // w = 2
    plot.settings.m_nSegmentSize = 4;
    plot.Paint();
    // Segments end at t = 1 (1 + 2) / 2, t = 5 (3..6) / 4, t = 9 (7..10) / 4, t = 11 (11, 12) / 2.
    EXPECT_EQ(plot.curves.shownValues, (std::vector<float>{1.5f, 4.5f, 8.5f, 11.5f}));
}

TEST(ROIPlotLayout, TheAveragingStepCanEndThePaint)
{
    // Why: the event-related averaging step may end the paint before the axes are drawn.
    Plot plot({Ramp(10, 1, 1)});
    plot.actions.continuePaint = false;
    const PlotScene s = plot.Paint();
    EXPECT_TRUE(s.drawn);
    EXPECT_EQ(s.items.size(), 1u);  // the background alone
    EXPECT_EQ(plot.curves.rescale, 1);
}

TEST(ROIPlotLayout, IntervalUnderThePointer)
{
    // Why: hovering over the plot finds the protocol interval from the shown
    // range and x scale of the last paint: the point (x - free / 2 - left) / s
    // + first truncated for volumes, the pixel positions of the bounds for
    // milliseconds; the first condition wins where two touch.
    // 600 x 300: left 40, right 5.
    PlotProtocol volumes;
    volumes.conditions.push_back({"A", {1, 11}, {5, 15}, {200, 0, 0}});
    volumes.conditions.push_back({"B", {6}, {10}, {0, 200, 0}});
    PlotProtocol ms;
    ms.timeUnit = 2;
    ms.TR = 2000.0f;
    ms.conditions.push_back({"A", {0}, {9999}, {200, 0, 0}});
    ms.conditions.push_back({"B", {10000}, {19999}, {0, 200, 0}});
    struct Case {
        const char* name;
        const PlotProtocol* protocol;
        int first, last;
        float xScale;
        int x;
        int condition, interval;
    };
    const Case cases[] = {
        // free = 555 - 20 x 10 = 355: the axis starts at 217, point 1 there.
        {"first point", &volumes, 1, 20, 10.0f, 217, 0, 0},
        {"end of 1..5", &volumes, 1, 20, 10.0f, 266, 0, 0},
        {"start of 6..10", &volumes, 1, 20, 10.0f, 267, 1, 0},
        {"second interval", &volumes, 1, 20, 10.0f, 317, 0, 1},
        {"after the protocol", &volumes, 1, 20, 10.0f, 417, -1, -1},
        {"left of the axis truncates to 0", &volumes, 1, 20, 10.0f, 200, -1, -1},
        // first 6: free = 555 - 150 = 405, axis at 242 is point 6.
        {"shown from 6", &volumes, 6, 20, 10.0f, 242, 1, 0},
        {"first not below last shows all", &volumes, 9, 9, 10.0f, 217, 0, 0},
        // s = 1/2: free = 545, axis at 312; two points per pixel.
        {"negative scale", &volumes, 1, 20, -2.0f, 314, 0, 0},
        {"negative scale next", &volumes, 1, 20, -2.0f, 315, 1, 0},
        {"zero scale finds nothing", &volumes, 1, 20, 0.0f, 300, -1, -1},
        // Milliseconds: 9999 ms lies at pixel 50, as does 10000 ms.
        {"ms touching bounds", &ms, 1, 20, 10.0f, 267, 0, 0},
        {"ms next pixel", &ms, 1, 20, 10.0f, 268, 1, 0},
        // first 3: free = 375, axis at 227; pixel = x - 227 + 2 x 10.
        {"ms shown from 3", &ms, 3, 20, 10.0f, 257, 0, 0},
        {"ms shown from 3 next", &ms, 3, 20, 10.0f, 258, 1, 0},
    };
    for (const Case& c : cases) {
        ROIPlotSettings st;
        st.m_nFirstTime = c.first;
        st.m_nLastTime = c.last;
        st.m_fXScale = c.xScale;
        const PlotIntervalHit hit = ROIPlotIntervalAt(st, *c.protocol, 20, 600, 300, c.x);
        EXPECT_EQ(hit.condition, c.condition) << c.name;
        EXPECT_EQ(hit.interval, c.interval) << c.name;
    }
    // Fewer than three points: nothing is drawn, nothing is found.
    ROIPlotSettings st;
    st.m_fXScale = 10.0f;
    EXPECT_FALSE(ROIPlotIntervalAt(st, volumes, 2, 600, 300, 217).Found());
}

namespace {

// Fixed measures of a font 9 pixels per character and 16 rows high.
struct WideDigits : PlotTextMetrics {
    int TextWidth(PlotFont, const std::string& t) const override { return 9 * static_cast<int>(t.size()); }
    int TextHeight(PlotFont, const std::string&) const override { return 16; }
};

struct TextBox {
    std::string text;
    int x, y, w, h;
};

std::vector<TextBox> Texts(const PlotScene& s, const PlotTextMetrics& m)
{
    std::vector<TextBox> out;
    for (const PlotItem& i : s.items)
        if (i.kind == PlotItem::Kind::Text && i.font != PlotFont::D)
            out.push_back({i.text, i.x1, i.y1, m.TextWidth(i.font, i.text), m.TextHeight(i.font, i.text)});
    return out;
}

// A label cut at the area's edge, or two labels of one line that run together.
std::string Fault(const std::vector<TextBox>& texts, int W, int H)
{
    for (std::size_t a = 0; a < texts.size(); ++a) {
        const TextBox& t = texts[a];
        if (t.x < 0 || t.y < 0 || t.x + t.w > W || t.y + t.h > H)
            return "\"" + t.text + "\" is cut";
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            const TextBox& u = texts[b];
            if (u.y == t.y && t.x < u.x + u.w && u.x < t.x + t.w)
                return "\"" + t.text + "\" and \"" + u.text + "\" run together";
        }
    }
    return {};
}

}  // namespace

// The time axis of a run of 130 volumes in a narrow window: the labels "101",
// "111", "121" are wider than the room between the ticks and the last one
// stands at the window's edge. Fitted by their measured size, as the control
// paints them, no label is cut and none runs into another.
TEST(ROIPlotLayout, TimeLabelsFittedToTheirMeasuredSize)
{
    Plot plot({Ramp(130, 100.0f, 0.5f)});
    plot.settings.m_nSegmentSize = 10;
    plot.settings.m_nXLabelSkip = 0;
    const WideDigits metrics;
    const int W = 330, H = 220;
    PlotScene s = plot.Paint(W, H);
    ASSERT_TRUE(s.drawn);
    ASSERT_FALSE(Fault(Texts(s, metrics), W, H).empty());  // the fault the fit mends
    FitSceneTexts(s, W, H, metrics);
    const std::vector<TextBox> texts = Texts(s, metrics);
    EXPECT_EQ(Fault(texts, W, H), "");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const TextBox& t) { return t.text == "1"; }));
}
