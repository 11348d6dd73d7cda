#include "view2d/plots/PlotLayout.h"

#include "math/Statistics.h"
#include "platform/FormatText.h"
#include "view2d/plots/PlotFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gy {

namespace {

std::string FormatInt(int value)
{
    return std::to_string(value);
}

// The height of a value in a range over plotHeight pixels; 0 when the range is
// empty. NaN values give a height below every drawn one.
int ValueHeight(float value, float lo, float hi, int plotHeight)
{
    if (hi == lo)
        return 0;
    return PlotTrunc((static_cast<double>(value) - lo) / (static_cast<double>(hi) - lo) * plotHeight, -1);
}

// Tick marks and labels of the time axis of kinds 2, 4, 5 and 7: ticks at k =
// offset, offset + size, ... while k <= n; every second one is drawn.
void SegmentTicks(PlotScene& s, int n, int x0, int step, int W, int segmentSize, int segmentOffset, int one,
                  int yAxis, int tickLength, int labelY, PlotRGB color)
{
    const int S = std::max(1, segmentSize);
    int count = 0;
    for (long long k = segmentOffset; k <= n; k += S, ++count) {
        if (count % 2 != 0)
            continue;
        const long long x = x0 + k * step;
        if (x >= W - 10)
            continue;
        const int xi = static_cast<int>(x);
        s.Line(xi, yAxis, xi, yAxis + tickLength, color);
        const int label = static_cast<int>(k) + one;
        s.Text(xi + (label < 10 ? 3 : 0) - 5, labelY, FormatInt(label), color);
    }
}

} // namespace

// ---- texts by their measured size --------------------------------------------------

void FitSceneTexts(PlotScene& scene, int W, int H, const PlotTextMetrics& metrics)
{
    struct Box {
        int x, y, w, h;
    };
    std::vector<Box> kept;
    std::vector<PlotItem> items;
    items.reserve(scene.items.size());
    for (PlotItem item : scene.items) {
        if (item.kind != PlotItem::Kind::Text || item.font == PlotFont::D) {
            items.push_back(std::move(item));
            continue;
        }
        const int w = metrics.TextWidth(item.font, item.text);
        const int h = metrics.TextHeight(item.font, item.text);
        item.x1 = std::clamp(item.x1, 0, std::max(0, W - w));
        item.y1 = std::clamp(item.y1, 0, std::max(0, H - h));
        item.x2 = item.x1;
        item.y2 = item.y1;
        const bool crowded = std::any_of(kept.begin(), kept.end(), [&](const Box& b) {
            const bool sameLine = std::abs(b.y - item.y1) < std::max(1, std::min(b.h, h) / 2);
            return sameLine && item.x1 < b.x + b.w && b.x < item.x1 + w;
        });
        if (crowded)
            continue;
        kept.push_back({item.x1, item.y1, w, h});
        items.push_back(std::move(item));
    }
    scene.items = std::move(items);
}

// ---- nice ticks ----------------------------------------------------------------

std::string NiceTickSet::Label(int k) const
{
    // A tick at zero reached by steps from below reads as 0, not -0.
    return GyFormatDisplay("%.*f", decimals, Value(k));
}

NiceTickSet NiceTicks(double lo, double hi, int maxTicks)
{
    NiceTickSet t;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return t;
    const double raw = (hi - lo) / std::max(1, maxTicks - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * magnitude;
    for (const double f : {1.0, 2.0, 5.0})
        if (f * magnitude >= raw * (1.0 - 1e-9)) {
            step = f * magnitude;
            break;
        }
    t.step = step;
    t.first = std::ceil(lo / step - 1e-9) * step;
    t.count = static_cast<int>(std::floor((hi - t.first) / step + 1e-9)) + 1;
    t.count = std::max(0, t.count);
    t.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    return t;
}

// ---- fonts -------------------------------------------------------------------

int PlotFontFactor(float factor)
{
    if (!(factor >= 4.0f))
        return 4;
    if (factor >= 50.0f)
        return 50;
    return static_cast<int>(factor);
}

PlotFontHeights ComputePlotFontHeights(int kind, int W, int H, int f1, int f2, int f3)
{
    const long long D = std::max(W, H);
    PlotFontHeights h;
    h.a = kind == 7 ? f1 * 10 / 9 + 8 : static_cast<int>(D * f1 / 450 + 8);
    h.b = static_cast<int>(D * f2 / 450 + 8);
    h.c = static_cast<int>(D * f3 / 450 + 8);
    return h;
}

// ---- protocol mapping -------------------------------------------------------

int MillisecondsToPixels(long long t, float TR, int step)
{
    const double tr = TR >= 1.0f ? static_cast<double>(TR) : 1.0;
    const long long TRi = static_cast<long long>(tr);
    const long long rest = t % TRi;
    const long long whole = t / TRi;
    return PlotTrunc(rest / tr * step + 0.5) + static_cast<int>(std::clamp<long long>(whole * step, -1000000000, 1000000000));
}

int MillisecondStartToVolume(long long start, float TR)
{
    const double tr = TR > 0.0f ? static_cast<double>(TR) : 1.0;
    return PlotTrunc(start / tr + 0.5) + 1;
}

int MillisecondEndToVolume(long long end, float TR)
{
    const double tr = TR > 0.0f ? static_cast<double>(TR) : 1.0;
    return PlotTrunc(end / tr + 0.5);
}

// ---- reference and predictor plots ------------------------------------------

ReferencePlotGeometry ComputeReferencePlotGeometry(int kind, int W, int H, int n)
{
    ReferencePlotGeometry g;
    g.B = W / 30 + 15;
    g.L = kind == 7 ? 0 : PlotTrunc(W * 0.03888889 + 17.5);
    g.T = PlotTrunc(W / 60 + 7.5);
    g.R = PlotTrunc(W / 180 + 2.5);
    g.m = kind == 5 ? PlotTrunc(H * 0.0125 + 4) : PlotTrunc(H * 0.0125 + 2.5);
    const int width = W - g.R - g.L;
    g.step = n > 0 ? std::max(1, width / n) : 1;
    const long long used = static_cast<long long>(std::max(0, n)) * g.step;
    g.free = static_cast<int>(std::max<long long>(10, width - used));
    g.x0 = g.L + g.free / 2;
    g.xend = static_cast<int>(std::min<long long>(g.x0 + used, W - 10));
    g.plotHeight = H - g.T - g.B;
    return g;
}

namespace {

// The last rules of both ranges: a hi above 1.5 gets 0.5 more, others become 1.5.
float FinishHi(float hi)
{
    return hi > 1.5f ? hi + 0.5f : 1.5f;
}

} // namespace

PlotValueRange ReferenceValueRange(const std::optional<float>* values, int n)
{
    std::vector<float> valued;
    bool unset = false;
    for (int i = 0; values && i < n; ++i) {
        if (values[i])
            valued.push_back(*values[i]);
        else
            unset = true;
    }
    if (std::any_of(valued.begin(), valued.end(), [](float v) { return v < 0.0f; }))
        return PredictorValueRange({valued.data()}, static_cast<int>(valued.size()));
    float lo = unset || valued.empty() ? 0.0f : 30000.0f;
    float hi = 0.0f;
    for (float v : valued) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo == 0.0f) {
        if (hi <= 0.0f)
            hi = 1.5f;
        lo = -0.5f;
    }
    return {lo, FinishHi(hi)};
}

PlotValueRange PredictorValueRange(const std::vector<const float*>& rows, int n)
{
    float lo = 30000.0f;
    float hi = 0.0f;
    for (const float* row : rows)
        for (int i = 0; row && i < n; ++i) {
            lo = std::min(lo, row[i]);
            hi = std::max(hi, row[i]);
        }
    if (lo <= 0.0f && hi <= 0.0f)
        hi = 1.5f;
    if (lo == 0.0f)
        lo = -0.5f;
    else if (lo >= -1.0f && lo < 0.0f)
        lo = -1.5f;
    else if (lo < -1.0f)
        lo = lo - 0.5f;
    return {lo, FinishHi(hi)};
}

PlotScene ReferencePlotScene(const ReferencePlotInput& in)
{
    PlotScene s;
    const int W = in.W;
    const int H = in.H;
    const int n = std::max(0, in.n);
    static const PlotProtocol kNoProtocol;
    const PlotProtocol& p = in.protocol ? *in.protocol : kNoProtocol;
    const ReferencePlotGeometry g = ComputeReferencePlotGeometry(in.kind, W, H, n);
    const bool ms = p.InMilliseconds();
    const int one = ms ? 0 : 1;
    const int B = g.B, T = g.T, R = g.R, x0 = g.x0, step = g.step, xend = g.xend;
    const int ph = g.plotHeight;

    // 1. Background.
    s.drawn = true;
    s.Fill(0, 0, W, H, p.backgroundColor);

    // 2. Axes and the time ticks.
    s.Line(x0, H - B, xend, H - B, p.textColor);
    s.Line(x0, T, xend, T, p.textColor);
    SegmentTicks(s, n, x0, step, W, in.segmentSize, in.segmentOffset, one, H - B, R, H - B + R + 2, p.textColor);
    s.Line(x0, T, x0, H - B, p.textColor);
    s.Line(xend, T, xend, H - B, p.textColor);

    // 3. Protocol bands, or the segmentation grid.
    if (in.useProtocol && !p.conditions.empty()) {
        const long long rightVolumes = x0 + static_cast<long long>(n) * step;
        const long long rightMs = in.kind == 4 ? rightVolumes : x0 + static_cast<long long>(n + 1) * step;
        const long long right = std::min<long long>(ms ? rightMs : rightVolumes, W - 10);
        auto limit = [&](long long x) { return static_cast<int>(std::clamp<long long>(x, x0 + 1, std::max<long long>(right, x0 + 1))); };
        for (const PlotCondition& c : p.conditions)
            for (int i = 0; i < c.IntervalCount(); ++i) {
                long long xl, xr;
                if (ms) {
                    xl = x0 + MillisecondsToPixels(c.starts[i], p.TR, step);
                    xr = x0 + MillisecondsToPixels(c.ends[i], p.TR, step);
                } else {
                    xl = x0 + (static_cast<long long>(c.starts[i]) - one) * step;
                    xr = x0 + (static_cast<long long>(c.ends[i]) - one + 1) * step;
                }
                s.Fill(limit(xl), T + 1, limit(xr), H - B, c.color);
            }
    } else {
        const int S = std::max(1, in.segmentSize);
        for (long long k = in.segmentOffset; k < n; k += S) {
            if (k < 0)
                continue;
            const int x = static_cast<int>(x0 + k * step);
            s.Line(x, T, x, H - B, kPlotGridColor);
        }
    }

    // The rows drawn: the reference, or all predictors or the current one.
    std::vector<const float*> rows;
    std::vector<std::vector<std::optional<float>>> curves;
    int current = 0;  // 0-based current predictor
    if (in.kind == 5) {
        const int np = static_cast<int>(in.predictors.size());
        current = std::clamp(in.predictorNumber, 1, std::max(1, np)) - 1;
        if (in.showAll)
            rows = in.predictors;
        else if (np > 0)
            rows.push_back(in.predictors[static_cast<std::size_t>(current)]);
    } else if (in.reference) {
        curves.emplace_back(in.reference, in.reference + n);
    }
    for (const float* row : rows)
        if (row)
            curves.emplace_back(row, row + n);

    // 4. Value range and 5. the y axis (kinds 4 and 5).
    PlotValueRange range;
    if (in.kind == 4)
        range = ReferenceValueRange(in.reference, in.reference ? n : 0);
    else if (in.kind == 5)
        range = PredictorValueRange(rows, n);
    if (in.kind != 7) {
        // Nice, evenly spaced values, each at the height of its value.
        const NiceTickSet ticks = NiceTicks(range.lo, range.hi, std::max(2, g.m));
        for (int j = 0; j < ticks.count; ++j) {
            // The height a curve value of the tick's value is drawn at.
            const int y = H - B - ValueHeight(static_cast<float>(ticks.Value(j)), range.lo, range.hi, ph);
            s.Line(x0 - R, y, x0, y, p.textColor);
            const std::string label = ticks.Label(j);
            if (in.metrics) {
                const int w = in.metrics->TextWidth(PlotFont::A, label);
                const int h = in.metrics->TextHeight(PlotFont::A, label);
                s.Text(std::max(0, x0 - R - 3 - w), y - h / 2, label, p.textColor);
            } else {
                s.Text(g.free / 2 + 3, y - 5, label, p.textColor);
            }
        }
    }

    // 6. Value events of a millisecond protocol (kinds 4 and 5).
    if (in.kind != 7 && ms && in.useProtocol && in.events && !(in.kind == 5 && in.showAll)) {
        std::vector<const PlotEvent*> selection;
        for (const PlotEvent& e : *in.events)
            if (in.kind == 4 || e.nRow == current)
                selection.push_back(&e);
        const long long right = std::min<long long>(x0 + static_cast<long long>(n) * step, W - 10);
        auto xOf = [&](unsigned t) {
            return static_cast<int>(std::clamp<long long>(x0 + MillisecondsToPixels(t, p.TR, step), x0 + 1,
                                                          std::max<long long>(right, x0 + 1)));
        };
        auto heightOf = [&](const PlotEvent* e) { return ValueHeight(e->nValue / 1000.0f, range.lo, range.hi, ph); };
        auto yOf = [&](int h) { return std::clamp(H - h - B, T, std::max(T, H - B)); };
        const int t = p.timeCourseThick;
        for (const PlotEvent* e : selection) {
            const int h = heightOf(e);
            if (h < 0)
                continue;
            const int y = yOf(h);
            s.Line(xOf(e->nStart) + (t - 1) / 2, y, xOf(e->nEnd) - (t + 1) / 2, y, p.referenceFuncColor,
                   p.referenceFuncThick);
        }
        for (const PlotEvent* a : selection)
            for (const PlotEvent* b : selection) {
                if (a == b || b->nStart != a->nEnd)
                    continue;
                const int ha = heightOf(a);
                const int hb = heightOf(b);
                if (ha < 0 || hb < 0)
                    continue;
                const int x = xOf(b->nStart);
                s.Line(x, yOf(ha), x, yOf(hb), p.referenceFuncColor, p.referenceFuncThick);
            }
    }

    // 7. The curves, through the right halves of their steps.
    const int hs = std::max(1, step / 2);
    for (const std::vector<std::optional<float>>& row : curves) {
        bool broken = true;
        int px = 0, py = 0;
        for (int J = 0; J < n; ++J) {
            if (!row[static_cast<std::size_t>(J)]) {
                broken = true;  // a volume without a value
                continue;
            }
            const float v = *row[static_cast<std::size_t>(J)];
            int h;
            if (in.kind == 7)
                h = v < 0.0f ? -1 : PlotTrunc(static_cast<double>(v) * ph, -1);
            else
                h = ValueHeight(v, range.lo, range.hi, ph);
            if (h < 0 || std::isnan(v)) {
                broken = true;
                continue;
            }
            const int y = std::clamp(H - h - B, T, std::max(T, H - B));
            const int x = (ms && in.kind != 7) ? x0 + PlotTrunc((J - 0.5) * step) : x0 + J * step + 1;
            if (x >= W - 10)
                continue;
            if (broken)
                s.Line(std::max(x0, x - hs), y, x + hs, y, p.timeCourseColor, p.timeCourseThick);
            else
                s.Line(px, py, x + hs, y, p.timeCourseColor, p.timeCourseThick);
            px = x + hs;
            py = y;
            broken = false;
        }
    }
    return s;
}

// ---- t-test plot ------------------------------------------------------------

AxisGeometry ComputeAxisGeometry(int W, int points)
{
    AxisGeometry g;
    const int p = std::max(1, points);
    g.step = std::max(1, (W - 30) / p);
    g.K = static_cast<int>(std::max<long long>(10, W - static_cast<long long>(p) * g.step - 30) / 2);
    g.x0 = g.K + 25;
    g.right = static_cast<int>(std::min<long long>(g.x0 + static_cast<long long>(p) * g.step, W - 10));
    return g;
}

bool ParseIntervalEntry(const std::string& entry, int& first, int& last)
{
    const std::size_t b = entry.find(' ');
    const std::size_t e = entry.rfind(' ');
    if (b == std::string::npos)
        return false;
    try {
        std::size_t used = 0;
        const std::string head = entry.substr(0, b);
        const std::string tail = entry.substr(e + 1);
        if (head.empty() || tail.empty())
            return false;
        first = std::stoi(head, &used);
        last = std::stoi(tail, &used);
    } catch (...) {
        return false;
    }
    return true;
}

PlotScene TTestPlotScene(const TTestPlotInput& in)
{
    PlotScene s;
    const int W = in.W;
    const int H = in.H;
    const int n = std::max(0, in.n);
    static const PlotProtocol kNoProtocol;
    const PlotProtocol& p = in.protocol ? *in.protocol : kNoProtocol;
    const AxisGeometry g = ComputeAxisGeometry(W, n);
    const int K = g.K, x0 = g.x0, step = g.step;
    const bool ms = p.InMilliseconds();
    const int one = ms ? 0 : 1;

    s.drawn = true;
    s.Fill(0, 0, W, H, p.backgroundColor);
    if (n < 1)
        return s;

    // Axes and ticks.
    s.Line(x0, H - 25, g.right, H - 25, p.textColor);
    s.Line(x0, 10, g.right, 10, p.textColor);
    SegmentTicks(s, n, x0, step, W, in.segmentSize, in.segmentOffset, one, H - 25, 5, H - 18, p.textColor);
    s.Line(x0, 10, x0, H - 25, p.textColor);
    s.Line(g.right, 10, g.right, H - 25, p.textColor);

    // Bands or grid.
    if (in.useProtocol && !p.conditions.empty()) {
        const long long right = std::min<long long>(K + 25 + static_cast<long long>(n + 1 - one) * step, W - 10);
        auto limit = [&](long long x) { return static_cast<int>(std::clamp<long long>(x, K + 26, std::max<long long>(right, K + 26))); };
        for (const PlotCondition& c : p.conditions)
            for (int i = 0; i < c.IntervalCount(); ++i) {
                long long xl, xr;
                if (ms) {
                    xl = x0 + MillisecondsToPixels(c.starts[i], p.TR, step);
                    xr = x0 + MillisecondsToPixels(c.ends[i], p.TR, step);
                } else {
                    xl = x0 + (static_cast<long long>(c.starts[i]) - one) * step;
                    xr = x0 + (static_cast<long long>(c.ends[i]) - one + 1) * step;
                }
                s.Fill(limit(xl), 11, limit(xr), H - 25, c.color);
            }
    } else {
        const int S = std::max(1, in.segmentSize);
        for (long long k = S; k < n; k += S) {
            const int x = static_cast<int>(x0 + k * step);
            s.Line(x, 10, x, H - 25, kPlotGridColor);
        }
    }

    // Group marks.
    s.Line(K + 20, 16, K + 25, 16, p.textColor);
    s.Text(K + 3, 11, "G1", p.textColor);
    s.Line(K + 20, H - 31, K + 25, H - 31, p.textColor);
    s.Text(K + 3, H - 36, "G2", p.textColor);

    // Group intervals.
    auto drawGroup = [&](const std::vector<std::string>& entries, int y) {
        for (const std::string& entry : entries) {
            int first = 0, last = 0;
            if (!ParseIntervalEntry(entry, first, last))
                continue;
            const int xa = PlotTrunc(K + (static_cast<double>(first) - 1) * step + 25);
            const int xb = PlotTrunc(K + (static_cast<double>(last) - 1) * step + 25);
            s.Pixel(xa, y, p.timeCourseColor);
            s.Line(xa, y, xb, y, p.timeCourseColor, p.timeCourseThick);
        }
    };
    drawGroup(in.g1, 15);
    drawGroup(in.g2, H - 31);
    return s;
}

// ---- correlogram ------------------------------------------------------------

int CorrelogramMaxLag(int hostLag, int n)
{
    return std::max(0, std::min(hostLag, n - 1));
}

std::vector<float> ComputeCorrelogram(const float* a, const float* b, int n, int L)
{
    std::vector<float> out;
    if (!a || !b || n < 1)
        return out;
    L = std::clamp(L, 0, n - 1);
    out.assign(static_cast<std::size_t>(2 * L + 1), 0.0f);
    for (int i = -L; i <= L; ++i) {
        float r = 0.0f;
        const int k = std::abs(i);
        const auto len = static_cast<std::uint32_t>(n - k);
        if (i >= 0)
            PearsonR(a + k, b, len, &r);
        else
            PearsonR(a, b + k, len, &r);
        out[static_cast<std::size_t>(i + L)] = r;
    }
    return out;
}

PlotScene CorrelogramScene(const CorrelogramInput& in, std::vector<float>& correlogram)
{
    PlotScene s;
    const int W = in.W;
    const int H = in.H;
    const PlotRGB white{255, 255, 255};
    const PlotRGB black{0, 0, 0};
    s.drawn = true;
    s.Fill(0, 0, W, H, white);
    correlogram.clear();
    const int n = std::max(0, in.n);
    const float* a = in.mode == 1 ? in.second : in.first;
    const float* b = in.mode == 0 ? in.first : in.second;
    if (n < 1 || !a || !b)
        return s;

    const int L = CorrelogramMaxLag(in.lag, n);
    const int m = 2 * L + 1;
    correlogram = ComputeCorrelogram(a, b, n, L);
    correlogram.push_back(0.0f);  // 2L + 2 values

    const AxisGeometry g = ComputeAxisGeometry(W, m);
    const int K = g.K, x0 = g.x0, step = g.step;
    s.Line(x0, H - 25, g.right, H - 25, black);
    s.Line(x0, 12, g.right, 12, black);
    const int S = std::max(1, in.segmentSize);
    for (long long q = 0; q <= m; q += S) {
        const long long x = x0 + q * step;
        if (x >= W - 10)
            continue;
        const int xi = static_cast<int>(x);
        s.Line(xi, H - 25, xi, H - 20, black);
        s.Text(q >= 9 ? xi - 5 : xi - 2, H - 18, FormatInt(static_cast<int>(q) - L), black);
    }
    s.Line(x0, 12, x0, H - 25, black);
    s.Line(g.right, 12, g.right, H - 25, black);

    for (int j = 0; j < 3; ++j) {
        const int y = 12 + j * (H - 37) / 2;
        s.Line(K + 20, y, K + 25, y, black);
        s.Text(K + 3, y - 5, FormatPrintfFixed(1.0 - j, 3, 1), black);
    }

    auto yOf = [&](float r) {
        const int y = H - PlotTrunc((static_cast<double>(r) + 1) * (H - 37) * 0.5) - 25;
        return std::clamp(y, 12, std::max(12, H - 25));
    };
    int px = x0;
    int py = yOf(correlogram[0]);
    s.Pixel(px, py, kPlotCorrelogramColor);
    for (int j = 1; j < m; ++j) {
        const int x = x0 + j * step;
        const int y = yOf(correlogram[static_cast<std::size_t>(j)]);
        s.Line(px, py, x, y, kPlotCorrelogramColor, 2);
        px = x;
        py = y;
    }
    return s;
}

} // namespace gy
