#pragma once
// Layout of the time-course plot control: the fonts of a paint, the geometry
// and value ranges of the plot kinds, the millisecond mapping of protocol
// intervals, and the painters of the t-test plot (kind 2), the correlogram
// (kind 3) and the reference and predictor plots (kinds 4, 5, 7) worked out as
// PlotScenes. The curve plot (kind 6) is in CurvePlotLayout.h.
//
// Qt-free. Integer quantities follow the C rules the plots were designed with:
// divisions of ints are integer divisions, products with reals are truncated
// toward zero. Degenerate inputs (no points, a segment size below 1) draw what
// can be drawn and never divide by zero.

#include "view2d/plots/PlotTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace gy {

// ---- fonts -------------------------------------------------------------------

// A host's font size factor truncated to an integer and limited to 4..50.
int PlotFontFactor(float factor);

// The heights of fonts A, B and C (D as C) of a paint of plot kind `kind` on a
// W x H client area with the integer factors f1, f2, f3 (8, 10, 8 for every
// kind but 6).
PlotFontHeights ComputePlotFontHeights(int kind, int W, int H, int f1 = 8, int f2 = 10, int f3 = 8);

// ---- protocol mapping -------------------------------------------------------

// The pixel offset of the millisecond t on an axis of `step` pixels per volume:
// (int)((t mod TRi) / TR x step + 0.5) + (t div TRi) x step, TRi the integer
// part of TR (taken as at least 1).
int MillisecondsToPixels(long long t, float TR, int step);
// A millisecond interval start and end as volumes: (int)(start / TR + 0.5) + 1
// and (int)(end / TR + 0.5).
int MillisecondStartToVolume(long long start, float TR);
int MillisecondEndToVolume(long long end, float TR);

// ---- texts by their measured size ------------------------------------------

// Fits a worked-out scene's texts to the W x H area by their measured size:
// a text (other than the rotated axis label) is moved inside the area where
// it would be cut at an edge, and a text that would run into one kept before
// it on the same line (tick labels too close for their width) is left out.
void FitSceneTexts(PlotScene& scene, int W, int H, const PlotTextMetrics& metrics);

// ---- nice ticks -------------------------------------------------------------

// Evenly spaced tick values for an axis from lo to hi: a step of 1, 2 or 5
// times a power of ten, the smallest that gives at most maxTicks ticks within
// lo..hi; the ticks are first, first + step, ... (count of them) and their
// labels need `decimals` digits after the point. No ticks for an empty or
// unreadable range.
struct NiceTickSet {
    double first = 0.0;
    double step = 1.0;
    int count = 0;
    int decimals = 0;

    double Value(int k) const { return first + step * k; }
    // The label of tick k ("%.*f" with the decimals, never "-0").
    std::string Label(int k) const;
};
NiceTickSet NiceTicks(double lo, double hi, int maxTicks);

// ---- reference and predictor plots (kinds 4, 5, 7) --------------------------

struct ReferencePlotGeometry {
    int B = 0;      // bottom margin
    int L = 0;      // left margin
    int T = 0;      // top margin
    int R = 0;      // right margin
    int m = 0;      // y tick count (kinds 4 and 5)
    int step = 1;   // pixels per time point
    int free = 10;  // pixels left over
    int x0 = 0;     // left edge of the time axis
    int xend = 0;   // right end of the axes
    int plotHeight = 0;
};
ReferencePlotGeometry ComputeReferencePlotGeometry(int kind, int W, int H, int n);

struct PlotValueRange {
    float lo = 0.0f;
    float hi = 0.0f;
};
// Kind 4: the range of a reference function of n volumes (those without a
// value count as 0 towards the bottom of the range; a reference with negative
// values is scaled as a predictor row is).
PlotValueRange ReferenceValueRange(const std::optional<float>* values, int n);
// Kind 5: the range over the given predictor rows of n values each.
PlotValueRange PredictorValueRange(const std::vector<const float*>& rows, int n);

struct ReferencePlotInput {
    int kind = 4;   // 4, 5 or 7
    int W = 0;
    int H = 0;
    int n = 0;      // time points
    const PlotProtocol* protocol = nullptr;
    bool useProtocol = false;
    const std::optional<float>* reference = nullptr;  // kinds 4 and 7: volumes without a value are not drawn
    std::vector<const float*> predictors;   // kind 5
    int predictorNumber = 1;                // kind 5, 1-based as the host has it
    bool showAll = false;                   // kind 5
    const std::vector<PlotEvent>* events = nullptr;
    int segmentSize = 10;
    int segmentOffset = 0;
    // The fonts' measures: with them the y labels stand right-aligned before
    // their ticks and centred on them; without, at the left margin.
    const PlotTextMetrics* metrics = nullptr;
};
// Kinds 4 and 5 mark the value axis with nice ticks (NiceTicks, at most the
// geometry's tick count) at the heights of their values.
PlotScene ReferencePlotScene(const ReferencePlotInput& in);

// ---- t-test plot (kind 2) ---------------------------------------------------

struct AxisGeometry {
    int step = 1;
    int K = 0;
    int x0 = 0;     // K + 25, the left end of the time axis
    int right = 0;  // right end of the axes
};
// Kind 2 with p = n points, kind 3 with p = 2L + 1 lags.
AxisGeometry ComputeAxisGeometry(int W, int points);

// An interval list entry "%i - %i": first = the integer before its first blank,
// last = the integer after its last blank. False when either is missing.
bool ParseIntervalEntry(const std::string& entry, int& first, int& last);

struct TTestPlotInput {
    int W = 0;
    int H = 0;
    int n = 0;
    const PlotProtocol* protocol = nullptr;
    bool useProtocol = false;
    std::vector<std::string> g1;
    std::vector<std::string> g2;
    int segmentSize = 10;
    int segmentOffset = 0;
};
PlotScene TTestPlotScene(const TTestPlotInput& in);

// ---- correlogram (kind 3) ---------------------------------------------------

// L = min(host lag, n - 1), not below 0.
int CorrelogramMaxLag(int hostLag, int n);
// The Pearson correlation of a and b (n values each) at the lags -L .. L, at
// index lag + L: for lag i >= 0 a[i .. n-1] against b[0 .. n-1-i], for i < 0
// a[0 .. n-1-|i|] against b[|i| .. n-1].
std::vector<float> ComputeCorrelogram(const float* a, const float* b, int n, int L);

struct CorrelogramInput {
    int W = 0;
    int H = 0;
    int n = 0;
    const float* first = nullptr;
    const float* second = nullptr;
    int lag = 0;
    int mode = 0;  // 0 first with itself, 1 second with itself, 2 first with second
    int segmentSize = 10;
};
// The scene and, in correlogram, the 2L + 2 values the plot keeps (the last
// one unused).
PlotScene CorrelogramScene(const CorrelogramInput& in, std::vector<float>& correlogram);

} // namespace gy
