#include "view2d/plots/CurvePlotLayout.h"

#include "view2d/plots/PlotFormat.h"
#include "view2d/plots/PlotLayout.h"
#include "view2d/plots/PlotWindowData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gy {

namespace {

int FloorRound(double x)
{
    return PlotTrunc(std::floor(x + 0.5));
}

PlotRGB Color(int r, int g, int b)
{
    return {r, g, b};
}

// Pen widths drawn: the stored thickness limited to what a plot can show.
int PenWidth(int thickness)
{
    return std::clamp(thickness, 0, 255);
}

} // namespace

CurvePlotRange CurvePlotYRange(int p, int w, bool locked, int m)
{
    CurvePlotRange r;
    m = std::max(2, m);
    if (w < p || w >= 20) {
        r.lo = p - std::abs(p % 10);
        const double span = std::ceil((static_cast<double>(w) - r.lo) / (m - 1));
        r.hi = PlotTrunc(r.lo + (m - 1) * span);
    } else {
        if (locked) {
            r.lo = p;
            r.hi = w;
        } else {
            r.lo = p - 1;
            r.hi = w + 1;
        }
        const int d = r.hi - r.lo;
        if (d < 10)
            m = d + 1;
        else if (d < 20 && d % 2 == 0)
            m = d / 2 + 1;
    }
    // Two ticks at least: the tick spacing divides by m - 1.
    r.m = std::max(2, m);
    return r;
}

CurvePlotRange CurvePlotDataRange(const PlotWindowData& d, int m)
{
    if (d.m_bLockYRange && d.m_fYMin < d.m_fYMax)
        return CurvePlotYRange(FloorRound(d.m_fYMin), FloorRound(d.m_fYMax), true, m);
    double lo = 30000.0;
    double hi = -30000.0;
    const int usable = d.UsableCurves();
    for (unsigned cu : d.m_anShownCurves) {
        const int c = static_cast<int>(cu);
        if (c >= usable)
            continue;
        const auto i = static_cast<std::size_t>(c);
        const bool bars = i < d.m_abShowErrorBars.size() && d.m_abShowErrorBars[i];
        const std::vector<float>& v = d.m_ppCurveValues[i];
        const std::vector<float>* e = i < d.m_ppCurveErrors.size() ? &d.m_ppCurveErrors[i] : nullptr;
        const int n = d.UsablePoints(c);
        for (int k = 0; k < n; ++k) {
            const double value = v[static_cast<std::size_t>(k)];
            if (std::isnan(value))
                continue;
            const double err = (bars && e && static_cast<std::size_t>(k) < e->size()) ? (*e)[static_cast<std::size_t>(k)] : 0.0;
            const double a = bars ? value - err : value;
            const double b = bars ? value + err : value;
            if (!std::isnan(a))
                lo = std::min(lo, a);
            if (!std::isnan(b))
                hi = std::max(hi, b);
        }
    }
    return CurvePlotYRange(FloorRound(lo), FloorRound(hi), false, m);
}

namespace {

// One paint of the curve plot, step by step: the frame, the extent and the
// curve offsets the steps hand on to each other live here.
class CurveScenePainter {
public:
    CurveScenePainter(PlotWindowData& d, int W, int H, const PlotTextMetrics& metrics)
        : d(d), W(W), H(H), metrics(metrics), f1(PlotFontFactor(d.m_fFontSizeFactor)), D(std::max(W, H)),
          B(static_cast<int>(static_cast<long long>(D) * f1 / 225 + 14)),
          L(static_cast<int>(static_cast<long long>(D) * f1 / 225 + 19)), T(PlotTrunc(D / 60 + 7.5)), Y(D / 60 + 4),
          R(PlotTrunc(D / 180 + 2.5)), m0(PlotTrunc(H * 0.0125 + 2.5)), usable(d.UsableCurves()),
          g(d.UsablePoints(usable > 0 ? std::clamp(d.m_nCurrentCurve, 0, usable - 1) : 0) / 10),
          horizontal(d.m_bHorizontalArrangement != 0 && d.m_bOverPlot == 0), text(d.m_TextColor),
          lt(PenWidth(d.m_nPlotLineThickness))
    {
    }

    PlotScene Paint()
    {
        if (d.m_nTotalPoints < 2)
            return std::move(s);
        s.drawn = true;
        s.Fill(0, 0, W, H, d.m_BackgroundColor);
        ListVisibleCurves();
        ReadYRange();
        LayOut();
        DrawTitleAndAxisLabels();
        PlaceCurves();
        DrawXAxisLines();
        DrawXTicks();
        DrawSideLines();
        if (d.m_bSegmentationInfo)
            DrawSegmentMarks();
        SetYRange();
        if (d.m_bHorizontalLines)
            DrawHorizontalLines();
        DrawYTicks();
        for (int k = 0; k < nVisible; ++k)
            DrawCurve(k);
        return std::move(s);
    }

private:
    // The shown curves that hold data, and the extent in points.
    void ListVisibleCurves()
    {
        for (unsigned c : d.m_anShownCurves)
            if (static_cast<int>(c) < usable)
                visible.push_back(static_cast<int>(c));
        nVisible = static_cast<int>(visible.size());
        for (int c : visible) {
            largest = std::max<long long>(largest, d.UsablePoints(c));
            sum += d.UsablePoints(c);
        }
        P = horizontal ? sum + static_cast<long long>(g) * std::max(0, nVisible - 1) + (g + 1) / 2
                       : largest + (g + 1) / 2;
        P = std::max<long long>(1, P);
    }

    // The y range and its tick count, from the data or the locked range.
    void ReadYRange()
    {
        const CurvePlotRange range = CurvePlotDataRange(d, m0);
        lo = range.lo;
        hi = range.hi;
        m = range.m;
    }

    std::string YTickLabel(int k) const
    {
        return std::to_string(FloorRound(hi - (static_cast<double>(hi) - lo) * k / (m - 1)));
    }

    // The room of the axis labels and the x scale.
    void LayOut()
    {
        int leftOfTickLabels = 2;
        if (d.m_bShowYAxisLabel) {
            yLabelWidth = metrics.TextWidth(PlotFont::D, d.m_strYAxisLabel);
            if (yLabelWidth < H - B - 5) {
                showY = true;
                const int h = metrics.TextHeight(PlotFont::D, d.m_strYAxisLabel);
                Y += h;
                L += h;
                leftOfTickLabels = std::max(10, Y / 2) + h + 2;
            }
        }
        // The y tick labels end 10 pixels before the axis: the left margin
        // holds the widest of them, so that none is cut at the window's edge
        // or runs into the axis label.
        int widest = 0;
        for (int k = 0; k < m; ++k)
            widest = std::max(widest, metrics.TextWidth(PlotFont::A, YTickLabel(k)));
        L = std::max(L, leftOfTickLabels + widest + 10);
        const int width = W - R - L;
        step = static_cast<int>(std::max<long long>(1, width / P));
        cwl = P * step;
        cw = static_cast<int>(std::min<long long>(cwl, 1000000000));
        freeSpace = static_cast<int>(std::max<long long>(10, width - cwl));
        x0 = L + freeSpace / 2;
        if (d.m_bShowXAxisLabel) {
            xLabelWidth = metrics.TextWidth(PlotFont::C, d.m_strXAxisLabel);
            if (xLabelWidth < W) {
                showX = true;
                xLabelHeight = metrics.TextHeight(PlotFont::C, d.m_strXAxisLabel);
                B += xLabelHeight;
            }
        }
    }

    void DrawTitleAndAxisLabels()
    {
        if (d.m_bShowTitle) {
            const int tw = metrics.TextWidth(PlotFont::B, d.m_strTitle);
            const int th = metrics.TextHeight(PlotFont::B, d.m_strTitle);
            const int x = std::max(10, x0 + cw / 2 - tw / 2);
            T += th;
            s.Text(x, T / 2 - th / 2 - 2, d.m_strTitle, text, PlotFont::B);
        }
        const int span = horizontal && nVisible > 0 ? cw / nVisible : cw;
        if (showX)
            s.Text(std::max(10, span / 2 + x0 - xLabelWidth / 2), H - xLabelHeight - 3, d.m_strXAxisLabel, text,
                   PlotFont::C);
        if (showY)
            s.Text(std::max(10, Y / 2), yLabelWidth / 2 + T + (H - T - B) / 2, d.m_strYAxisLabel, text,
                   PlotFont::D);
    }

    // Where each curve starts: side by side when arranged horizontally.
    void PlaceCurves()
    {
        o0 = (g * step + 1) / 2;
        offset.assign(static_cast<std::size_t>(nVisible), o0);
        if (horizontal)
            for (int k = 1; k < nVisible; ++k) {
                const int below = visible[static_cast<std::size_t>(k)] - 1;
                const long long c = d.UsablePoints(below);
                offset[static_cast<std::size_t>(k)] =
                    static_cast<int>(std::min<long long>(offset[static_cast<std::size_t>(k - 1)] + c * step +
                                                             static_cast<long long>(g) * step,
                                                         1000000000));
            }
        right = static_cast<int>(std::min<long long>(x0 + cwl, W - 10));
    }

    int LastX(int k, int c) const
    {
        return PlotTrunc(static_cast<double>(x0) + offset[static_cast<std::size_t>(k)] + PlotTrunc((c - 1.0) * step + 0.5));
    }
    int PointsOfVisible(int k) const { return d.UsablePoints(visible[static_cast<std::size_t>(k)]); }

    void DrawXAxisLines()
    {
        if (!horizontal) {
            s.Line(x0, H - B, right, H - B, text, lt);
            s.Line(x0, T, right, T, text, lt);
            return;
        }
        for (int k = 0; k < nVisible; ++k)
            s.Line(x0 + offset[static_cast<std::size_t>(k)], H - B, LastX(k, PointsOfVisible(k)), H - B, text, lt);
    }

    // A tick and its label centred under it, the label kept inside the window.
    void Tick(long long x, const std::string* label)
    {
        if (x >= W - 10)
            return;
        const int xi = static_cast<int>(x);
        s.Line(xi, H - B, xi, H - B + R, text, lt);
        if (label) {
            const int w = metrics.TextWidth(PlotFont::A, *label);
            s.Text(std::clamp(xi - w / 2, 0, std::max(0, W - 1 - w)), H - B + R + 2, *label, text);
        }
    }

    // Every how many ticks a label stands: labels as wide as the widest of
    // them, with the room of a blank between, must not run together.
    long long LabelStride(int xStep, long long points, int z) const
    {
        int widest = 0;
        for (long long q = 0; q < points; q += xStep)
            widest = std::max(widest, metrics.TextWidth(PlotFont::A, std::to_string(q - z)));
        const long long pitch = static_cast<long long>(xStep) * step;
        const long long room = widest + std::max(4, metrics.TextWidth(PlotFont::A, "0"));
        return pitch >= room ? 1 : (room + pitch - 1) / std::max<long long>(1, pitch);
    }

    void DrawXTicks()
    {
        const int z = (usable > 0 && d.m_aSegments[0].nCount > 0) ? d.m_aSegments[0].anEnd[0] : d.m_nXLabelOrigin;
        const int xStep = std::max(1, d.m_nXTickSeparation);
        if (!horizontal) {
            const long long stride = LabelStride(xStep, largest, z);
            for (long long q = 0, n = 0; q < largest; q += xStep, ++n) {
                const std::string label = std::to_string(q - z);
                Tick(static_cast<long long>(q * step + x0 + o0), n % stride == 0 ? &label : nullptr);
            }
            return;
        }
        for (int k = 0; k < nVisible; ++k) {
            const int c = PointsOfVisible(k);
            const long long o = offset[static_cast<std::size_t>(k)];
            const long long stride = LabelStride(xStep, c, z);
            for (long long q = 0, n = 0; q < c; q += xStep, ++n) {
                const std::string label = std::to_string(q - z);
                Tick(q * step + x0 + o, n % stride == 0 ? &label : nullptr);
            }
            Tick(static_cast<long long>(c - 1) * step + x0 + o, nullptr);
        }
    }

    // The left axis and the right line.
    void DrawSideLines()
    {
        s.Line(x0, T, x0, H - B, text, lt);
        if (!horizontal)
            s.Line(right, T, right, H - B, text, lt);
    }

    void DrawSegmentMarks()
    {
        for (int k = 0; k < nVisible; ++k) {
            const int c = visible[static_cast<std::size_t>(k)];
            const PlotSegmentIntervals& seg = d.m_aSegments[static_cast<std::size_t>(c)];
            const int count = std::min(seg.nCount, kMaxPlotSegments);
            if (count < 2)
                continue;
            const long long o = offset[static_cast<std::size_t>(k)];
            const long long lo = horizontal ? x0 + o : x0;
            const long long hi = horizontal ? std::min<long long>(x0 + o + sum * step, W - 10)
                                            : std::min<long long>(x0 + largest * step, W - 10);
            for (int j = 1; j < count; ++j) {
                const long long x =
                    (static_cast<long long>(seg.anStart[static_cast<std::size_t>(j)]) - 1) * step + x0 + o;
                const int xi = static_cast<int>(std::clamp(x, lo, std::max(lo, hi)));
                s.Line(xi, T, xi, H - B, kPlotSegmentMarkColor, lt);
            }
        }
    }

    // The y range, written back.
    void SetYRange()
    {
        d.m_fYMin = static_cast<float>(lo);
        d.m_fYMax = static_cast<float>(hi);
        ph = H - T - B;
    }

    // Horizontal lines, each t one-pixel lines starting t / 2 above its y.
    void HorizontalLine(int xa, int xb, int y)
    {
        for (int i = 0; i < lt; ++i)
            s.Line(xa, y - lt / 2 + i, xb, y - lt / 2 + i, kPlotHorizontalLineColor, 1, true);
    }
    void DrawHorizontalLines()
    {
        if (!horizontal) {
            for (int j = 1; j <= m - 2; ++j)
                HorizontalLine(x0, right, T + j * ph / (m - 1));
            return;
        }
        for (int k = 0; k < nVisible; ++k) {
            const int c = PointsOfVisible(k);
            for (int j = 0; j <= m - 2; ++j)
                HorizontalLine(x0 + offset[static_cast<std::size_t>(k)], LastX(k, c), T + j * ph / (m - 1));
        }
    }

    void DrawYTicks()
    {
        for (int k = 0; k < m; ++k) {
            const int y = T + k * ph / (m - 1);
            s.Line(x0 - R, T + PlotTrunc(static_cast<double>(ph) * k / (m - 1) + 0.5), x0, y, text, lt);
            const std::string label = YTickLabel(k);
            s.Text(x0 - metrics.TextWidth(PlotFont::A, label) - 10, y - metrics.TextHeight(PlotFont::A, label) / 2,
                   label, text);
        }
    }

    // Visible curve k: its line, symbols and error bars point by point.
    void DrawCurve(int k)
    {
        const double range01 = static_cast<double>(hi) - lo;
        auto heightOf = [&](double v) { return range01 == 0.0 ? 0 : PlotTrunc((v - lo) / range01 * ph); };
        auto clampY = [&](int y) { return std::clamp(y, T, std::max(T, H - B)); };
        const int c = visible[static_cast<std::size_t>(k)];
        const auto i = static_cast<std::size_t>(c);
        const int o = offset[static_cast<std::size_t>(k)];
        const int n = d.UsablePoints(c);
        const std::vector<float>& v = d.m_ppCurveValues[i];
        const std::vector<float>* e = i < d.m_ppCurveErrors.size() ? &d.m_ppCurveErrors[i] : nullptr;
        const bool line = i < d.m_abShowLine.size() && d.m_abShowLine[i];
        const bool symbol = i < d.m_abShowSymbol.size() && d.m_abShowSymbol[i];
        const bool bars = i < d.m_abShowErrorBars.size() && d.m_abShowErrorBars[i];
        const PlotRGB lineColor = Color(d.m_nLineColorR[i], d.m_nLineColorG[i], d.m_nLineColorB[i]);
        const PlotRGB symbolColor = Color(d.m_nSymbolColorR[i], d.m_nSymbolColorG[i], d.m_nSymbolColorB[i]);
        const PlotRGB barColor = Color(d.m_nBarColorR[i], d.m_nBarColorG[i], d.m_nBarColorB[i]);
        const int lineWidth = PenWidth(d.m_nLineThickness[i]);
        const int barWidth = PenWidth(d.m_nBarThickness[i]);
        const int r = PlotTrunc(static_cast<double>(std::clamp(d.m_nSymbolSize[i], 0, 255)) * D / 450);
        int px = 0, py = 0;
        int drawnPoints = 0;
        for (int q = 0; q < n; ++q) {
            const double value = v[static_cast<std::size_t>(q)];
            const double err =
                (e && static_cast<std::size_t>(q) < e->size()) ? (*e)[static_cast<std::size_t>(q)] : 0.0;
            const int h = heightOf(value);
            const int he = range01 == 0.0 ? 0 : PlotTrunc(err / range01 * ph);
            const int y = clampY(H - h - B);
            const long long xl =
                q == 0 ? x0 + o + 1 : static_cast<long long>(PlotTrunc(q * static_cast<double>(step) + x0 + o));
            if (xl >= W - 10)
                break;
            const int x = static_cast<int>(xl);
            if (line) {
                if (q == 0)
                    s.Pixel(x, y, lineColor);
                else
                    s.Line(px, py, x, y, lineColor, lineWidth);
            }
            if (symbol && q >= 1)
                s.Ellipse(px - r, py - r, px + r + 1, py + r + 1, symbolColor);
            if (bars) {
                const int yLow = clampY(H - B - (h - he));
                const int yHigh = clampY(H - B - (h + he));
                s.Line(x, yLow, x, yHigh, barColor, barWidth);
                s.Line(x - 4, yLow, x + 3, yLow, barColor, barWidth);
                s.Line(x - 4, yHigh, x + 3, yHigh, barColor, barWidth);
            }
            px = x;
            py = y;
            ++drawnPoints;
        }
        if (symbol && drawnPoints >= 2)
            s.Ellipse(px - r, py - r, px + r + 1, py + r + 1, symbolColor);
    }

    PlotWindowData& d;
    const int W, H;
    const PlotTextMetrics& metrics;
    PlotScene s;
    // The frame: bottom, left and top margins, y label room, tick length (B, L,
    // T and Y grow with the labels and the title).
    const int f1, D;
    int B, L, T, Y;
    const int R, m0, usable;
    const int g;  // the gap between curves, in points
    const bool horizontal;
    const PlotRGB text;
    const int lt;

    std::vector<int> visible;
    int nVisible = 0;
    long long largest = 0, sum = 0, P = 1;
    bool showY = false, showX = false;
    int yLabelWidth = 0, xLabelWidth = 0, xLabelHeight = 0;
    int step = 1;
    long long cwl = 0;
    int cw = 0, freeSpace = 10, x0 = 0, o0 = 0, right = 0;
    std::vector<int> offset;
    int lo = 0, hi = 0, m = 2, ph = 0;
};

} // namespace

PlotScene CurvePlotScene(PlotWindowData& d, int W, int H, const PlotTextMetrics& metrics)
{
    return CurveScenePainter(d, W, H, metrics).Paint();
}

} // namespace gy
