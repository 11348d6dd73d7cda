// Histograms of marked voxels, their smoothing and peak search, and the grey
// and white matter peak analysis.

#include "volume/filters/GreyWhitePeaks.h"
#include "volume/filters/MarkedVoxelHistogram.h"
#include "volume/filters/VolumeFilters.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace gy;

TEST(MarkedVoxelHistogram, CountsReferenceIntensitiesUnderBlueVoxelsOnly)
{
    const std::vector<std::uint8_t> current = {240, 240, 240, 239, 241, 240, 0};
    const std::vector<std::uint8_t> reference = {100, 100, 226, 100, 100, 0, 100};
    int count = -1;
    const IntensityHistogram h = MarkedVoxelHistogram(current.data(), reference.data(), current.size(), &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(h[100], 2);
    EXPECT_EQ(h[0], 1);
}

TEST(MarkedVoxelHistogram, SingleBinSmoothsToABellOfWidthTen)
{
    // Why: the 37-tap kernel of FWHM 10 spreads one bin over 82..118 (the
    // outer taps round to 0 here) with its half height five bins from the centre.
    std::vector<int> h(kHistogramBins, 0);
    h[100] = 1000;
    SmoothHistogram(h.data(), kHistogramBins);
    EXPECT_EQ(h[81], 0);
    EXPECT_EQ(h[119], 0);
    EXPECT_GT(h[87], 0);
    EXPECT_GT(h[113], 0);
    for (int d = 1; d <= 18; ++d)
        EXPECT_EQ(h[100 - d], h[100 + d]);
    EXPECT_NEAR(double(h[95]) / h[100], 0.5, 0.02);
    EXPECT_NEAR(double(h[105]) / h[100], 0.5, 0.02);
}

namespace {

const char* kNumpySmooth = R"PY(
import sys, numpy as np
src, dst = sys.argv[1:]
h = np.fromfile(src, dtype='<i4').astype(np.float64)
t = np.arange(-18, 19)
sigma = 10 / np.sqrt(8 * np.log(2))
w = np.exp(-t * t / (2 * sigma * sigma)); w /= w.sum()
# A bin outside the histogram takes the value of the bin being smoothed.
n = len(h)
s = np.zeros(n)
for p in range(n):
    q = p + t
    s[p] = np.sum(w * np.where((q >= 0) & (q < n), h[np.clip(q, 0, n - 1)], h[p]))
np.floor(s + 0.5).astype('<f8').tofile(dst)
)PY";

}  // namespace

TEST(MarkedVoxelHistogram, SmoothingEqualsNumpyWithTheEdgeRule)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> d(0, 5000);
    std::vector<int> h(kHistogramBins);
    for (int& x : h)
        x = d(rng);
    const std::vector<int> input = h;
    SmoothHistogram(h.data(), kHistogramBins);
    const auto in = gytest::TempPath("gy_hist_in"), out = gytest::TempPath("gy_hist_out");
    gytest::WriteRaw(in, input);
    ASSERT_TRUE(gytest::RunPython(kNumpySmooth, {in.string(), out.string()}));
    const std::vector<double> ref = gytest::ReadRaw<double>(out);
    ASSERT_EQ(ref.size(), h.size());
    for (int p = 0; p < kHistogramBins; ++p)
        EXPECT_NEAR(h[std::size_t(p)], ref[std::size_t(p)], 1.0) << p;
}

TEST(MarkedVoxelHistogram, PeakSearchTable)
{
    // A ramp rising by one per bin up to 120 and falling by one after it.
    std::vector<int> ramp(kHistogramBins);
    for (int n = 0; n < kHistogramBins; ++n)
        ramp[std::size_t(n)] = 200 - std::abs(n - 120);
    // Counts that fall steeply after bin 100: bin 98 already qualifies.
    std::vector<int> steep(kHistogramBins, 0);
    for (int n = 60; n <= 100; ++n)
        steep[std::size_t(n)] = 100 + n;
    steep[101] = 10;
    const std::vector<int> flat(kHistogramBins, 50);
    const struct {
        const char* name;
        const std::vector<int>* h;
        int start, end;
        bool found;
        int bin;
    } cases[] = {
        {"ramp ascending", &ramp, 40, 180, true, 120},
        {"ramp descending", &ramp, 200, 40, true, 120},
        {"steep fall", &steep, 40, 180, true, 98},
        {"flat ascending", &flat, 40, 180, false, -7},
        {"flat descending", &flat, 200, 40, false, -7},
        {"end beyond the bins", &flat, 0, 1000, false, -7},
        {"end below the bins", &flat, 1000, -50, false, -7},
    };
    for (const auto& c : cases) {
        int out = -7;
        EXPECT_EQ(FindHistogramPeak(c.start, c.end, c.h->data(), kHistogramBins, &out), c.found) << c.name;
        EXPECT_EQ(out, c.bin) << c.name;
    }
}

TEST(MarkedVoxelHistogram, PeaksOfTwoClassesLieAtTheirMeans)
{
    // Why: the bridge removal estimates grey and white matter intensities
    // from these peaks; they must sit at the classes' means.
    std::mt19937 rng(12);
    std::normal_distribution<double> grey(90.0, 6.0), white(140.0, 6.0);
    const std::size_t n = 60000;
    std::vector<std::uint8_t> current(n, 240), reference(n);
    for (std::size_t q = 0; q < n; ++q)
        reference[q] = static_cast<std::uint8_t>(std::lround(q % 3 ? white(rng) : grey(rng)));
    int count = 0;
    IntensityHistogram h = MarkedVoxelHistogram(current.data(), reference.data(), n, &count);
    EXPECT_EQ(count, int(n));
    SmoothHistogram(h.data(), kHistogramBins);
    int g = -1, w = -1;
    ASSERT_TRUE(FindHistogramPeak(40, 180, h.data(), kHistogramBins, &g));
    ASSERT_TRUE(FindHistogramPeak(200, 40, h.data(), kHistogramBins, &w));
    EXPECT_NEAR(g, 90, 1);
    EXPECT_NEAR(w, 140, 1);
}

TEST(MarkedVoxelHistogram, GreyAndWhitePeaksTable)
{
    // Why: the bridge removal's estimate must give grey and white where the
    // histogram has them; a T1 scaled so that its white matter fills the top
    // bin (225) once gave grey 175 and white 176, both on the grey peak.
    // Columns: grey class (mean, sd), white class (mean, sd, 0 = all in one
    // bin), the white share; the expected peaks (-1: not found).
    const struct {
        const char* name;
        double greyMean, greySd, whiteMean, whiteSd, whiteShare;
        int grey, white;
    } rows[] = {
        {"grey 90, white 140", 90, 6, 140, 6, 0.66, 90, 140},
        {"grey 170, white all at 225", 170, 8, 225, 0, 0.39, 170, 225},
        {"grey 165, white near the top", 165, 7, 221, 2, 0.45, 165, 221},
        {"one class only", 170, 8, 170, 8, 0.5, 170, -1},
    };
    for (const auto& r : rows) {
        std::mt19937 rng(7);
        std::normal_distribution<double> grey(r.greyMean, r.greySd), white(r.whiteMean, r.whiteSd);
        IntensityHistogram h{};
        const int n = 200000;
        for (int q = 0; q < n; ++q) {
            const bool isWhite = q < int(r.whiteShare * n);
            const double v = isWhite ? (r.whiteSd > 0 ? white(rng) : r.whiteMean) : grey(rng);
            ++h[std::size_t(std::clamp<long>(std::lround(v), 0, kHistogramBins - 1))];
        }
        SmoothHistogram(h.data(), kHistogramBins);
        const GreyWhitePeakPair p = FindGreyWhitePeakPair(h.data(), kHistogramBins);
        ASSERT_TRUE(p.foundGrey) << r.name;
        EXPECT_NEAR(p.grey, r.grey, 2) << r.name;
        EXPECT_EQ(p.foundWhite, r.white >= 0) << r.name;
        if (r.white >= 0)
            EXPECT_NEAR(p.white, r.white, 2) << r.name;
        else
            EXPECT_EQ(p.white, -1) << r.name;
    }
}

// ---- Grey and white matter peaks ------------------------------------------------------

namespace {

// A smoothed row histogram with triangular peaks at g (height 1000) and w.
IntensityHistogram TwoPeaks(int g, int w, int whiteHeight = 1000)
{
    IntensityHistogram h{};
    for (int d = -9; d <= 9; ++d) {
        if (g >= 0)
            h[std::size_t(g + d)] += 1000 - 100 * std::abs(d);
        if (w >= 0)
            h[std::size_t(w + d)] += whiteHeight - whiteHeight / 10 * std::abs(d);
    }
    return h;
}

}  // namespace

TEST(GreyWhitePeaks, RowsWithGreyAndWhitePeaksGiveMeansAndCut)
{
    std::vector<IntensityHistogram> rows(kPeakRows, TwoPeaks(100, 150));
    GreyWhiteAnalysis a;
    ASSERT_EQ(FindGreyWhitePeaks(rows, GreyWhiteSettings{false, true, 0.5f}, a), GreyWhiteStatus::Done);
    EXPECT_EQ(a.greyPeaks[50], 100);
    EXPECT_EQ(a.whitePeaks[50], 150);
    EXPECT_EQ(a.meanGM, 100);
    EXPECT_EQ(a.meanWM, 150);
    EXPECT_EQ(a.difference, 50);
    EXPECT_EQ(a.cutValue, 125);
    EXPECT_EQ(a.gapRows, 0);
    EXPECT_EQ(GreyWhiteMeansText(a), "Mean WM: 150\nMean GM: 100\nMean grey / white matter difference: 50");

    std::vector<IntensityHistogram> other(kPeakRows, TwoPeaks(80, 120));
    ASSERT_EQ(FindGreyWhitePeaks(other, GreyWhiteSettings{false, true, 0.5f}, a), GreyWhiteStatus::Done);
    EXPECT_EQ(a.cutValue, 100);
}

TEST(GreyWhitePeaks, PeakCountsBelowTheMinimaAreNotPeaks)
{
    // Grey needs 40, white 60 voxels.
    IntensityHistogram weakWhite = TwoPeaks(100, 150, 50);
    std::vector<IntensityHistogram> rows(kPeakRows, weakWhite);
    GreyWhiteAnalysis a;
    EXPECT_EQ(FindGreyWhitePeaks(rows, GreyWhiteSettings{}, a), GreyWhiteStatus::NoRowWithBothPeaks);
    EXPECT_EQ(a.greyPeaks[50], 100);
    EXPECT_EQ(a.whitePeaks[50], -1);
    EXPECT_FALSE(GreyWhiteMessage(a.status).empty());
}

TEST(GreyWhitePeaks, CorrectionTable)
{
    const struct {
        const char* name;
        int row, value, expected;
    } cases[] = {
        {"middle row off by 6 is replaced", 40, 106, 100},
        {"middle row off by 5 stays", 40, 105, 105},
        {"forward row off by 6 is replaced", 60, 94, 100},
        {"forward row off by 5 stays", 60, 95, 95},
        {"backward row off by 6 continues the rows above", 20, 107, 100},
    };
    for (const auto& c : cases) {
        PeakRowArray G;
        G.fill(100);
        G[std::size_t(c.row)] = c.value;
        int gaps = -1;
        ASSERT_TRUE(CorrectGreyPeaks(G, &gaps)) << c.name;
        EXPECT_EQ(G[std::size_t(c.row)], c.expected) << c.name;
        EXPECT_EQ(gaps, 0) << c.name;
    }
}

TEST(GreyWhitePeaks, RowsBelowTheMiddleWithoutPeaksTakeTheMiddleRow)
{
    PeakRowArray G;
    G.fill(100);
    for (int r = 0; r < 40; ++r)
        G[std::size_t(r)] = -1;
    G[40] = 103;
    int gaps = 0;
    ASSERT_TRUE(CorrectGreyPeaks(G, &gaps));
    for (int r = 0; r <= 40; ++r)
        EXPECT_EQ(G[std::size_t(r)], 103) << r;
    EXPECT_EQ(gaps, 0);
}

TEST(GreyWhitePeaks, LinearContinuationFollowsTheSlope)
{
    // Rows 39, 38, ... without peaks continue the step of the rows above.
    PeakRowArray G;
    G.fill(-1);
    for (int r = 40; r < kPeakRows; ++r)
        G[std::size_t(r)] = 100;
    G[39] = 90;  // off by 10: replaced by P + 0
    int gaps = 0;
    ASSERT_TRUE(CorrectGreyPeaks(G, &gaps));
    EXPECT_EQ(G[39], 100);
    EXPECT_EQ(G[0], 100);
}

TEST(GreyWhitePeaks, FailuresStopWithAMessage)
{
    // Why: these cases have no sound estimate; the pipeline must not go on
    // with made-up or uninitialised values.
    GreyWhiteAnalysis a;
    {
        std::vector<IntensityHistogram> rows(kPeakRows, TwoPeaks(100, 150));
        for (int r = 41; r <= 44; ++r)
            rows[std::size_t(r)] = IntensityHistogram{};
        EXPECT_EQ(FindGreyWhitePeaks(rows, GreyWhiteSettings{}, a), GreyWhiteStatus::NoMiddleGreyPeak);
    }
    {
        std::vector<IntensityHistogram> rows(kPeakRows, TwoPeaks(100, -1));
        EXPECT_EQ(FindGreyWhitePeaks(rows, GreyWhiteSettings{}, a), GreyWhiteStatus::NoRowWithBothPeaks);
    }
    {
        std::vector<IntensityHistogram> rows(kPeakRows, TwoPeaks(100, 150));
        rows[40] = TwoPeaks(100, -1);
        EXPECT_EQ(FindGreyWhitePeaks(rows, GreyWhiteSettings{true, true, 0.5f}, a), GreyWhiteStatus::NoWidthEstimate);
        // Without the width method the same rows are fine.
        EXPECT_EQ(FindGreyWhitePeaks(rows, GreyWhiteSettings{false, true, 0.5f}, a), GreyWhiteStatus::Done);
    }
    {
        std::vector<std::uint8_t> small(64 * 170 * 64, 100);
        a = AnalyseGreyWhitePeaks(SegVolume{small.data(), 64, 170, 64}, SegBox{}, GreyWhiteSettings{});
        EXPECT_EQ(a.status, GreyWhiteStatus::VolumeTooSmall);
    }
    for (GreyWhiteStatus s : {GreyWhiteStatus::VolumeTooSmall, GreyWhiteStatus::NoMiddleGreyPeak,
                              GreyWhiteStatus::NoRowWithBothPeaks, GreyWhiteStatus::NoWidthEstimate})
        EXPECT_EQ(GreyWhiteMessage(s).rfind("ERROR: ", 0), 0u);
}

TEST(GreyWhitePeaks, WidthMethodMirrorsThePeakAtItsTenthHeight)
{
    std::vector<IntensityHistogram> rows(kPeakRows, TwoPeaks(100, 150));
    GreyWhiteAnalysis a;
    ASSERT_EQ(FindGreyWhitePeaks(rows, GreyWhiteSettings{true, true, 0.5f}, a), GreyWhiteStatus::Done);
    // Peak 1000 at 150; tenth height 100 reached below at 160 (0 counts).
    EXPECT_EQ(a.widthPeak, 150);
    EXPECT_EQ(a.widthPeakCount, 1000);
    EXPECT_EQ(a.widthTenthPoint, 160);
    EXPECT_EQ(a.widthCutPoint, 140);
    EXPECT_EQ(a.cutValue, 140);
    EXPECT_EQ(WhitePeakWidthText(a), "WM peak in middle slice: 150  nr of voxels: 1000  20pc point: 160  cut_point: 140");
}

TEST(GreyWhitePeaks, SyntheticVolumeGivesTheClassIntensities)
{
    // A 256-cube with grey matter at 90 and white matter at 140 in every row.
    const int N = 256;
    std::vector<std::uint8_t> vol(std::size_t(N) * N * N, 0);
    std::mt19937 rng(3);
    std::normal_distribution<double> grey(90.0, 5.0), white(140.0, 5.0);
    for (int k = 60; k < 200; ++k)
        for (int j = 0; j < N; ++j)
            for (int i = 60; i < 200; ++i)
                vol[(std::size_t(k) * N + j) * N + i] =
                    static_cast<std::uint8_t>(std::lround((i + k) % 3 ? white(rng) : grey(rng)));
    const GreyWhiteAnalysis a = AnalyseGreyWhitePeaks(SegVolume{vol.data(), N, N, N}, SegBox{}, GreyWhiteSettings{});
    ASSERT_TRUE(a.Ok()) << GreyWhiteMessage(a.status);
    EXPECT_NEAR(a.meanGM, 90, 1);
    EXPECT_NEAR(a.meanWM, 140, 1);
    EXPECT_NEAR(a.cutValue, 115, 1);
    ASSERT_EQ(a.rowHistograms.size(), std::size_t(kPeakRows));
}
