#include "view2d/plots/PlotEditing.h"

#include "view2d/plots/PlotLayout.h"

#include <cmath>

namespace gy {

namespace {

// Division rounding toward minus infinity.
long long FloorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int ClampInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, -1000000000, 1000000000));
}

bool ValidCondition(const PlotProtocol& p, int c)
{
    return c >= 0 && c < static_cast<int>(p.conditions.size());
}

} // namespace

PlotTimeAxis PlotTimeAxisOf(int kind, int W, int H, int n)
{
    PlotTimeAxis axis;
    if (kind == 2) {
        const AxisGeometry g = ComputeAxisGeometry(W, n);
        axis.a = g.x0;
        axis.step = g.step;
    } else {
        const ReferencePlotGeometry g = ComputeReferencePlotGeometry(kind == 7 ? 7 : kind, W, H, n);
        axis.a = g.x0;
        axis.step = g.step;
    }
    return axis;
}

int VolumeUnderPointer(int x, const PlotTimeAxis& axis)
{
    return ClampInt(FloorDiv(static_cast<long long>(x) - axis.a, std::max(1, axis.step)) + 1);
}

int TTestClickVolume(int x, const PlotTimeAxis& axis)
{
    return ClampInt(FloorDiv(static_cast<long long>(x) - axis.a - 1, std::max(1, axis.step)) + 1);
}

PlotIntervalHit FindIntervalAt(const PlotProtocol& p, int x, const PlotTimeAxis& axis)
{
    PlotIntervalHit hit;
    const bool ms = p.InMilliseconds();
    const int volume = VolumeUnderPointer(x, axis);
    const long long pixel = static_cast<long long>(x) - axis.a;
    for (std::size_t c = 0; c < p.conditions.size(); ++c) {
        const PlotCondition& cond = p.conditions[c];
        for (int i = 0; i < cond.IntervalCount(); ++i) {
            bool inside;
            if (ms)
                inside = MillisecondsToPixels(cond.starts[i], p.TR, axis.step) <= pixel &&
                         pixel <= MillisecondsToPixels(cond.ends[i], p.TR, axis.step);
            else
                inside = cond.starts[i] <= volume && volume <= cond.ends[i];
            if (inside) {
                hit.condition = static_cast<int>(c);
                hit.interval = i;
                return hit;
            }
        }
    }
    return hit;
}

std::pair<int, int> IntervalInVolumes(const PlotProtocol& p, const PlotCondition& c, int i)
{
    if (i < 0 || i >= c.IntervalCount())
        return {0, -1};
    if (p.InMilliseconds())
        return {MillisecondStartToVolume(c.starts[i], p.TR), MillisecondEndToVolume(c.ends[i], p.TR)};
    return {c.starts[i], c.ends[i]};
}

PlotIntervalHit FindIntervalInVolumes(const PlotProtocol& p, int volume)
{
    PlotIntervalHit hit;
    for (std::size_t c = 0; c < p.conditions.size(); ++c) {
        const PlotCondition& cond = p.conditions[c];
        for (int i = 0; i < cond.IntervalCount(); ++i) {
            const auto [start, end] = IntervalInVolumes(p, cond, i);
            if (start <= volume && volume <= end) {
                hit.condition = static_cast<int>(c);
                hit.interval = i;
                return hit;
            }
        }
    }
    return hit;
}

std::pair<int, int> SegmentUnderPointer(int x, const PlotTimeAxis& axis, int S, int O)
{
    S = std::max(1, S);
    const long long step = std::max(1, axis.step);
    const long long rel = static_cast<long long>(x) - axis.a;
    if (O < 1) {
        const long long k = rel / (step * S);
        return {ClampInt(S * k + 1), ClampInt(S * (k + 1))};
    }
    const long long k = (rel + (static_cast<long long>(S) - O) * step) / (step * S);
    return {ClampInt(S * (k - 1) + O + 1), ClampInt(O + S * k)};
}

namespace {

template <typename Point>
void SetPointsOf(Point* data, int n, int first, int last, const Point& v)
{
    if (!data)
        return;
    for (int t = std::max(1, first); t <= std::min(n, last); ++t)
        data[t - 1] = v;
}

// A Shift right click: a point grows by 0.1; a reference point without a
// value becomes 1.
void GrowPoint(float& point) { point += 0.1f; }
void GrowPoint(std::optional<float>& point) { point = point ? *point + 0.1f : 1.0f; }

template <typename Point>
void RaisePointsOf(Point* data, int n, int first, int last, bool shift)
{
    if (!data)
        return;
    for (int t = std::max(1, first); t <= std::min(n, last); ++t) {
        Point& point = data[t - 1];
        if (shift)
            GrowPoint(point);
        else
            point = 1.0f;
    }
}

// The Shift edit with 0: a reference point loses its value, a predictor point
// becomes 0.
void ClearPoint(float& point) { point = 0.0f; }
void ClearPoint(std::optional<float>& point) { point.reset(); }

template <typename Point>
void ApplyConditionValueOf(const PlotProtocol& p, int c, float v, bool shift, Point* target, int n)
{
    if (!target || !ValidCondition(p, c))
        return;
    const PlotCondition& cond = p.conditions[static_cast<std::size_t>(c)];
    for (int i = 0; i < cond.IntervalCount(); ++i)
        for (int t = std::max(1, cond.starts[i]); t <= std::min(n, cond.ends[i]); ++t) {
            Point& point = target[t - 1];
            if (!shift)
                point = v;
            else if (v == 0.0f)
                ClearPoint(point);
            else if (v == 1.0f)
                GrowPoint(point);
            else
                point = v;
        }
}

} // namespace

void SetPoints(float* data, int n, int first, int last, float v)
{
    SetPointsOf(data, n, first, last, v);
}

void SetPoints(std::optional<float>* data, int n, int first, int last, std::optional<float> v)
{
    SetPointsOf(data, n, first, last, v);
}

void RaisePoints(float* data, int n, int first, int last, bool shift)
{
    RaisePointsOf(data, n, first, last, shift);
}

void RaisePoints(std::optional<float>* data, int n, int first, int last, bool shift)
{
    RaisePointsOf(data, n, first, last, shift);
}

void ApplyConditionValue(const PlotProtocol& p, int c, float v, bool shift, float* predictor, int n)
{
    ApplyConditionValueOf(p, c, v, shift, predictor, n);
}

void ApplyConditionValue(const PlotProtocol& p, int c, float v, bool shift, std::optional<float>* reference, int n)
{
    ApplyConditionValueOf(p, c, v, shift, reference, n);
}

void ApplyConditionEvents(const PlotProtocol& p, int c, float v, int row, std::vector<PlotEvent>& events)
{
    if (!ValidCondition(p, c))
        return;
    const PlotCondition& cond = p.conditions[static_cast<std::size_t>(c)];
    if (row == -1)
        row = kPlotEventReferenceRow;
    const double truncated = std::trunc(static_cast<double>(v) * 1000.0 + 0.5);
    const int value = std::isnan(truncated) ? 0 : static_cast<int>(std::clamp(truncated, -2.0e9, 2.0e9));
    for (int i = 0; i < cond.IntervalCount(); ++i) {
        const unsigned start = static_cast<unsigned>(cond.starts[i]);
        const unsigned end = static_cast<unsigned>(cond.ends[i]);
        bool found = false;
        for (PlotEvent& e : events)
            if (e.nRow == row && e.nStart == start && e.nEnd == end) {
                e.nValue = value;
                found = true;
                break;
            }
        if (!found)
            events.push_back({cond.name, start, end, value, row});
    }
}

void ApplyPredictorValueInIntervals(const PlotProtocol& p, int c, int k, float v, float* row, int n)
{
    if (!row || !ValidCondition(p, c) || p.InMilliseconds())
        return;
    const PlotCondition& cond = p.conditions[static_cast<std::size_t>(c)];
    for (int i = 0; i < cond.IntervalCount(); ++i) {
        const long long b = std::max(1, cond.starts[i]);
        const long long index = b + k - 1;
        if (index >= 0 && index < n)
            row[index] = v;
    }
}

std::vector<std::pair<int, int>> TTestIntervalsOfCondition(const PlotProtocol& p, int c, int d, int n)
{
    std::vector<std::pair<int, int>> out;
    if (!ValidCondition(p, c))
        return out;
    const PlotCondition& cond = p.conditions[static_cast<std::size_t>(c)];
    for (int i = 0; i < cond.IntervalCount(); ++i) {
        const auto [start, end] = IntervalInVolumes(p, cond, i);
        const int first = std::max(1, ClampInt(static_cast<long long>(start) + d));
        const int last = std::min(n, ClampInt(static_cast<long long>(end) + d));
        // An interval shifted wholly out of the run holds no volume of it.
        if (first <= last)
            out.emplace_back(first, last);
    }
    return out;
}

} // namespace gy
