/*
 * Turns ROI time courses into a list of drawing items for a plot, with time axis, grid, protocol
 * bands, reference curve, percent axis and the curve itself or its spectrum. The numerical work
 * sits in free functions that take plain arrays and share the layout from ComputeROIPlotGeometry,
 * so that hit testing and painting use the same margins. ROITimeCourseScene runs one short-lived
 * ROIScenePainter, whose steps pass range, x scale, curve and y range on through its members and
 * must therefore run in the order given in Paint. Settings and curve data are passed by reference
 * and changed on the way: ranges, info texts, switches and buffers are written back and carry over
 * to the next paint.
 */
#include "view2d/plots/ROIPlotLayout.h"

#include "math/FFT.h"
#include "view2d/plots/PlotFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace gy {

namespace {

// C's remainder (the sign of the dividend); 0 for a zero divisor.
int CRem(int a, int b)
{
    return b == 0 ? 0 : a % b;
}

constexpr PlotRGB kReferenceFirstPointColor{200, 0, 0};
constexpr PlotRGB kTrendColor{0, 0, 255};

// A polyline in the making: the first point (and the first after a gap) is a
// pixel, later points are joined to the previous one.
struct Polyline {
    PlotScene& s;
    PlotRGB firstColor;
    PlotRGB color;
    int width;
    // Starts out true, so the very first Point is a pixel and the uninitialised-looking start
    // position is not used for a line. The four members above have no defaults and are set by
    // position in the brace initialisers below.
    bool broken = true;
    int px = 0, py = 0;

    void Point(int x, int y)
    {
        if (broken)
            s.Pixel(x, y, firstColor);
        else
            s.Line(px, py, x, y, color, width);
        broken = false;
        px = x;
        py = y;
    }
    // Only marks the break; the last position stays stored but is overwritten by the next Point
    // before a line can use it.
    void Gap() { broken = true; }
};

} // namespace

// All margins except the tick count scale with the width, also the vertical ones. For W = 900 and
// H = 400 this gives bottom 45, left 52, top 22, right 7 and 7 y ticks, so plotHeight is 400 - 22
// - 45 = 333 and yAxis is 355.
ROIPlotGeometry ComputeROIPlotGeometry(int W, int H)
{
    ROIPlotGeometry g;
    g.bottom = W / 30 + 15;
    g.left = PlotTrunc(W * 0.03888889 + 17.5);
    // W / 60 and W / 180 are integer divisions, so these margins grow in steps of the width; the
    // added fraction is then cut off by the truncation.
    g.top = PlotTrunc(W / 60 + 7.5);
    g.right = PlotTrunc(W / 180 + 2.5);
    g.yTicks = PlotTrunc(H * 0.0125 + 2.5);
    g.plotHeight = H - g.top - g.bottom;
    g.yAxis = H - g.bottom;
    return g;
}

// first and last are 1-based and inclusive, hence the shift by one in the loop. The maximum starts
// at 0, so the upper end is not negative even for an all-negative curve. A null curve skips the
// loop and leaves the start values 30000 and 0.
void ROIAutoRange(const float* values, int first, int last, int& yMin, int& yMax)
{
    int lo = 30000;
    int hi = 0;
    for (int t = first - 1; values && t <= last - 1; ++t) {
        const int v = PlotTrunc(values[t]);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A small range with its maximum below 10 is kept as it is, since rounding to tens would
    // flatten the curve. Others widen to tens: 103 to 147 becomes 100 to 150. A constant curve of
    // 5 fails lo < hi and gets 0 to 10.
    if (!(lo < hi && hi < 10)) {
        lo -= lo % 10;
        if (hi % 10 != 0)
            hi = hi - hi % 10 + 10;
    }
    yMin = lo;
    yMax = hi;
}

// Gives a power of two above n for the FFT. The next power is taken, or the one after it when n
// lies close below that, to keep some padding: 100 (log2 about 6.64) gives 128, 120 (about 6.91)
// gives 256, and 64 gives 128.
int ROISpectrumLength(int n)
{
    if (n < 1)
        return 0;
    const double l = std::log2(static_cast<double>(n));
    const double whole = std::floor(l);
    const int power = static_cast<int>(whole) + (l - whole > 0.7 ? 2 : 1);
    // The cap keeps the shift within a positive int.
    return 1 << std::min(power, 30);
}

// Centres the course in a buffer of N values and transforms it in place. The result is in the
// packed form that the other spectrum functions rely on: [0] is the constant term, [1] the highest
// frequency, and 2k and 2k + 1 the two parts of bin k. Unusable input gives an empty vector.
std::vector<float> ROISpectrumTransform(const float* course, int n, int N)
{
    if (!course || n < 1 || N < n || N < 2)
        return {};
    std::vector<float> buffer(static_cast<std::size_t>(N));
    double sum = 0.0;
    for (int t = 0; t < n; ++t)
        sum += course[t];
    const float mean = static_cast<float>(sum / n);
    // Padding with the mean instead of zeros avoids a step at both ends of the course, which would
    // spread over the whole spectrum.
    std::fill(buffer.begin(), buffer.end(), mean);
    // ROIBandPassFilter computes the same offset to find the course again after the inverse
    // transform, so the two must change together.
    const int offset = (N - n) / 2;
    std::copy(course, course + n, buffer.begin() + offset);
    RealFFT(FloatVector(buffer.data(), 1, N), N, 1);
    return buffer;
}

// Returns as many values as the transform has, with each bin taking two neighbouring places:
// entries 2 and 3 both hold bin 1, entries 4 and 5 bin 2. This is why the time axis halves its
// labels in spectrum mode and why the range search there starts at 2.
std::vector<float> ROIAmplitudeSpectrum(const std::vector<float>& transform)
{
    const std::size_t N = transform.size();
    if (N < 2)
        return {};
    std::vector<float> amp(N, 0.0f);
    for (std::size_t k = 1; k < N / 2; ++k)
        amp[k] = std::hypot(transform[2 * k], transform[2 * k + 1]);
    amp[0] = std::fabs(transform[0]);
    amp[N / 2] = std::fabs(transform[1]);
    // Must run downwards: w / 2 is then still an unspread amplitude when it is read. Going
    // upwards, entry 2 would be overwritten before entry 4 needs it.
    for (std::size_t w = N; w-- > 0;)
        amp[w] = amp[w / 2];
    return amp;
}

// Filters in place. low and high count cycles over the n points of the course; bins from low up
// to, but not including, high are kept after scaling to the padded length. The constant term
// survives unless high scales to 0, so the curve keeps its level. Returns false, with the course
// untouched, for a null or empty one.
bool ROIBandPassFilter(float* course, int n, int low, int high)
{
    const int N = ROISpectrumLength(n);
    if (!course || n < 1 || N < 2)
        return false;
    std::vector<float> buffer = ROISpectrumTransform(course, n, N);
    // Padding makes the same frequency run through more cycles, so the limits are scaled by N / n,
    // rounded, and doubled because a bin takes two floats. With n = 100, N = 128, low 2 and high
    // 20, lo is 3 * 2 = 6 and hi is 26 * 2 = 52, which keeps bins 3 to 25.
    const double q = static_cast<double>(N) / n;
    const long long hi = static_cast<long long>(PlotTrunc(high * q + 0.5)) * 2;
    const long long lo = static_cast<long long>(PlotTrunc(low * q + 0.5)) * 2;
    for (long long i = std::max<long long>(hi, 0); i < N; ++i)
        buffer[static_cast<std::size_t>(i)] = 0.0f;
    // Entry 1 is the highest frequency, not part of bin 0, so it is cleared apart from the two
    // ranges; the lower loop starts at 2 to leave the constant term in entry 0 alone.
    buffer[1] = 0.0f;
    for (long long i = 2; i < std::min<long long>(lo, N); ++i)
        buffer[static_cast<std::size_t>(i)] = 0.0f;
    RealFFT(FloatVector(buffer.data(), 1, N), N, -1);
    const int offset = (N - n) / 2;
    // The forward and inverse transforms together multiply the values by N / 2, which is divided
    // out here.
    const float half = static_cast<float>(N / 2);
    for (int t = 0; t < n; ++t)
        course[t] = buffer[static_cast<std::size_t>(offset + t)] / half;
    return true;
}

// Weights each course by its pixel count and hands the sum of those counts back in total. A course
// that ends before t adds nothing to the sum there, while its pixels stay in the divisor.
std::vector<float> ROIWeightedAverage(const std::vector<std::vector<float>>& courses, const ROIInfoTables& info,
                                      int rois, int n, long long& total)
{
    const int count = std::clamp(rois, 0, std::min<int>(kMaxROICourses, static_cast<int>(courses.size())));
    total = 0;
    for (int r = 0; r < count; ++r)
        total += info.pixels[static_cast<std::size_t>(r)];
    std::vector<float> average(static_cast<std::size_t>(std::max(0, n)), 0.0f);
    // Without pixels there is nothing to divide by, so the average stays at zero for all n points.
    if (total == 0)
        return average;
    for (int t = 0; t < n; ++t) {
        double sum = 0.0;
        for (int r = 0; r < count; ++r) {
            const auto& c = courses[static_cast<std::size_t>(r)];
            if (static_cast<std::size_t>(t) < c.size())
                sum += static_cast<double>(info.pixels[static_cast<std::size_t>(r)]) * c[static_cast<std::size_t>(t)];
        }
        const double mean = sum / static_cast<double>(total);
        // Clamped first because converting a double outside the range of the integer type is
        // undefined; a mean that is not finite counts as 0. The fraction is dropped and the low 16
        // bits are kept, so 812.7 becomes 812 and 70000 becomes 4464.
        const long long whole = std::isfinite(mean) ? static_cast<long long>(std::clamp(mean, -1e15, 1e15)) : 0;
        average[static_cast<std::size_t>(t)] = static_cast<float>(static_cast<std::uint16_t>(whole & 0xFFFF));
    }
    return average;
}

// Sorts the points by the reference: exactly 0 is baseline, above 0 is active, and negative or
// unset points count for neither. With a null curve or reference both counts stay 0 and so does
// base, so callers must check c0 before dividing by base.
ROIBaseline ComputeROIBaseline(const float* curve, const std::optional<float>* reference, int n)
{
    ROIBaseline b;
    double zeroSum = 0.0;
    for (int t = 0; curve && reference && t < n; ++t) {
        if (!reference[t])
            continue;
        if (*reference[t] == 0.0f) {
            zeroSum += curve[t];
            ++b.c0;
        } else if (*reference[t] > 0.0f) {
            b.activeSum += curve[t];
            ++b.c1;
        }
    }
    b.base = b.c0 > 0 ? zeroSum / b.c0 : 0.0;
    return b;
}

// The intervals are 1-based with both ends included. The shift moves only the points averaged,
// while the returned start and end stay unshifted: interval 11 to 20 with shift 2 averages volumes
// 13 to 22, that is curve[12] to curve[21]. DrawIntervalMeans adds the shift again for the x
// positions.
std::vector<ROIIntervalMean> ROIProtocolIntervalMeans(const PlotProtocol& protocol, const float* curve, int n,
                                                      int last, int shift)
{
    std::vector<ROIIntervalMean> means;
    // Cuts intervals off at the end of the shown range; what is left of an interval is averaged
    // over its own length, and one with nothing left is skipped.
    const int limit = std::min(last, n);
    for (const PlotCondition& c : protocol.conditions)
        for (int i = 0; i < c.IntervalCount(); ++i) {
            const long long from = std::max<long long>(1, static_cast<long long>(c.starts[i]) + shift);
            const long long to = std::min<long long>(limit, static_cast<long long>(c.ends[i]) + shift);
            if (!curve || from > to)
                continue;
            double sum = 0.0;
            for (long long v = from; v <= to; ++v)
                sum += curve[v - 1];
            means.push_back({c.starts[i], c.ends[i], static_cast<float>(sum / static_cast<double>(to - from + 1))});
        }
    // Intervals were collected condition by condition; DrawIntervalMeans needs them in time order
    // to see which ones touch.
    std::stable_sort(means.begin(), means.end(),
                     [](const ROIIntervalMean& a, const ROIIntervalMean& b) { return a.start < b.start; });
    return means;
}

// Finds the protocol interval under pixel column x by rebuilding the painter's x layout. Range
// fallback, scale and free space here must match SetRangeAndXScale, or clicks land beside the
// bands. If intervals overlap, the first one in condition order is returned; without a match the
// default hit is returned.
PlotIntervalHit ROIPlotIntervalAt(const ROIPlotSettings& st, const PlotProtocol& protocol, int n, int W, int H,
                                  int x)
{
    PlotIntervalHit hit;
    if (n < 3)
        return hit;
    const ROIPlotGeometry g = ComputeROIPlotGeometry(W, H);
    int first = std::max(1, st.m_nFirstTime);
    int last = std::min(st.m_nLastTime, n);
    if (first >= last) {
        first = 1;
        last = n;
    }
    const int npts = last - first + 1;
    // A negative scale means points per pixel: -4 becomes 0.25 pixels per point. Zero and
    // non-finite scales are refused below because offset is divided by s.
    const double s = st.m_fXScale < 0.0f ? 1.0 / -static_cast<double>(st.m_fXScale) : st.m_fXScale;
    if (!(s > 0.0) || !std::isfinite(s))
        return hit;
    const int freeSpace = std::max(10, PlotTrunc((W - g.left - g.right) - npts * s));
    const double offset = static_cast<double>(x) - freeSpace / 2 - g.left;
    const bool ms = protocol.InMilliseconds();
    // A TR below 1 is replaced by 1, so that the integer tri is not 0 when used as divisor and
    // modulus.
    const double tr = protocol.TR >= 1.0f ? protocol.TR : 1.0;
    const long long tri = static_cast<long long>(tr);
    auto MsPixel = [&](long long t) {
        return PlotTrunc(static_cast<double>(t % tri) / tr * s + 0.5) + static_cast<double>(t / tri) * s;
    };
    // The volume under the pointer: with first = 1, 5 pixels per point and an offset of 12, 12 / 5
    // + 1 = 3.4 gives volume 3. For protocols in milliseconds the pixel position counted from
    // volume 1 is compared instead.
    const long long point = static_cast<long long>(PlotTrunc(offset / s + first));
    const double pixel = offset + (first - 1) * s;
    for (std::size_t c = 0; c < protocol.conditions.size(); ++c) {
        const PlotCondition& cond = protocol.conditions[c];
        for (int i = 0; i < cond.IntervalCount(); ++i) {
            const bool inside = ms ? MsPixel(cond.starts[i]) <= pixel && pixel <= MsPixel(cond.ends[i])
                                   : cond.starts[i] <= point && point <= cond.ends[i];
            if (inside) {
                hit.condition = static_cast<int>(c);
                hit.interval = i;
                return hit;
            }
        }
    }
    return hit;
}

namespace {

// One paint of the ROI plot, step by step: the state the steps hand on to each
// other (shown range, x scale, the curve, the y range) lives here.
class ROIScenePainter {
public:
    ROIScenePainter(ROIPlotSettings& st, const ROIPlotDocument& doc, ROIPlotCurves& cv, IROIPlotActions& actions,
                    int W, int H)
        : st(st), doc(doc), cv(cv), actions(actions), W(W), H(H), n(cv.nTimePoints),
          g(ComputeROIPlotGeometry(W, H)), colours(st.m_Protocol)
    {
    }

    // The order matters: the curve choice can request a rescale, which the x and y scaling then
    // carry out, and DrawReference can clear the correlation and percent switches tested after it.
    // The percent step changes the y range, so axis and curve come last. The moves are explicit
    // because s is a member, which a return would copy.
    PlotScene Paint()
    {
        // Fewer than 3 points draw nothing.
        if (n < 3)
            return std::move(s);
        s.drawn = true;
        s.Fill(0, 0, W, H, colours.backgroundColor);
        SelectCurve();
        ShowROIInfo();
        AverageAllROIs();
        // Event-related averaging may end the paint.
        if (!actions.EventRelatedAveraging())
            return std::move(s);
        SetRangeAndXScale();
        DrawTimeAxis();
        if (!spectrum && st.m_bShowGrid)
            DrawGrid();
        if (!spectrum && st.m_bUseProtocol)
            DrawProtocolBands();
        ScaleToCurve();
        if (spectrum)
            ComputeSpectrum();
        if (st.m_bApplyFilter)
            ApplyBandPass();
        if (st.m_bDisplayReference && !spectrum)
            DrawReference();
        if (st.m_bShowCorrelation)
            DrawCorrelation();
        if (st.m_bPercentSignalChange && !spectrum)
            PercentSignalChange();
        DrawYAxis();
        DrawCurve();
        // Cleared only at the end of a full paint, so a rescale asked for before an early return
        // is still pending next time.
        cv.rescale = 0;
        return std::move(s);
    }

private:
    // The host's curve number and the range asked for.
    void SelectCurve()
    {
        first = std::max(1, st.m_nFirstTime);
        last = std::min(st.m_nLastTime, n);
        rois = std::clamp(st.m_nCurves, 0, std::min<int>(kMaxROICourses, static_cast<int>(cv.courses.size())));
        // The inner max keeps the upper bound at 0 when there are no ROIs; clamp needs its bounds
        // in order.
        const int r = std::clamp(st.m_nCurve - 1, 0, std::max(rois - 1, 0));
        ri = static_cast<std::size_t>(r);
        st.m_nCurve = st.m_bAverage ? 0 : r + 1;
        if (st.m_nCurve != st.m_nLastShownCurve) {
            cv.rescale = 1;
            st.m_nLastShownCurve = st.m_nCurve;
        }
    }

    void ShowROIInfo()
    {
        st.m_strInfoSlice = std::to_string(cv.info.slice[ri]);
        st.m_strInfoX1 = std::to_string(cv.info.x1[ri]);
        st.m_strInfoX2 = std::to_string(cv.info.x2[ri]);
        st.m_strInfoY1 = std::to_string(cv.info.y1[ri]);
        st.m_strInfoY2 = doc.isVMR ? std::string() : std::to_string(cv.info.y2[ri]);
        st.m_strInfoPixels = std::to_string(cv.info.pixels[ri]);
    }

    // Runs after ShowROIInfo because it replaces those texts: the pixel field shows the total, and
    // the position fields a dash, as an average has no single place.
    void AverageAllROIs()
    {
        if (!st.m_bAverage) {
            actions.EnableCurveNumber(true);
            return;
        }
        long long total = 0;
        cv.average = ROIWeightedAverage(cv.courses, cv.info, rois, n, total);
        st.m_strInfoPixels = std::to_string(total);
        st.m_strInfoSlice = st.m_strInfoX1 = st.m_strInfoX2 = st.m_strInfoY1 = st.m_strInfoY2 = "-";
        actions.EnableCurveNumber(false);
    }

    // The curve shown (a missing ROI reads as zeros).
    const float* CurveOf()
    {
        static const std::vector<float> kNoCourse;
        const std::vector<float>* c =
            st.m_bAverage ? &cv.average : (ri < cv.courses.size() ? &cv.courses[ri] : &kNoCourse);
        if (static_cast<int>(c->size()) >= n)
            return c->data();
        zeros.assign(static_cast<std::size_t>(n), 0.0f);
        std::copy(c->begin(), c->end(), zeros.begin());
        return zeros.data();
    }
    // The course of ROI r when it holds every point.
    bool HasOwnCourse() const
    {
        return ri < cv.courses.size() && static_cast<int>(cv.courses[ri].size()) >= n;
    }

    // Settles the final range and pixel scale and writes them to the settings. With W = 900 and
    // 200 points, 841 pixels are free, so a rescale gives 841 / 200 = 4 pixels per point; 41
    // pixels remain, x0 is 52 + 20 = 72 and xend is 872.
    void SetRangeAndXScale()
    {
        if (first >= last) {
            first = 1;
            last = n;
        }
        st.m_nFirstTime = first;
        st.m_nLastTime = last;
        npts = last - first + 1;
        xs = st.m_fXScale < 0.0f ? 1.0 / -static_cast<double>(st.m_fXScale) : st.m_fXScale;
        if (cv.rescale) {
            xs = std::max(1, (W - g.left - g.right) / npts);
            st.m_fXScale = static_cast<float>(xs);
        }
        freeSpace = std::max(10, PlotTrunc((W - g.left - g.right) - npts * xs));
        x0 = g.left + freeSpace / 2;
        xendReal = std::min(x0 + npts * xs, static_cast<double>(W - 10));
        xend = PlotTrunc(xendReal);
        spectrum = st.m_bShowSpectrum != 0;
        text = colours.textColor;
    }

    int XAt(double k) const { return PlotTrunc(x0 + k * xs); }
    // Keeps bands and interval lines between the frame's sides. The max makes sure the upper bound
    // is not below the lower one, which clamp requires.
    int Limit(double x) const
    {
        return PlotTrunc(std::clamp(x, static_cast<double>(x0 + 1), std::max(xendReal, x0 + 1.0)));
    }
    // An empty range puts everything on the bottom line instead of dividing by zero, and values
    // outside the range stick to the top or bottom edge.
    int YOf(double v, int lo, int hi) const
    {
        const int h = hi == lo ? 0 : PlotTrunc((v - lo) / (static_cast<double>(hi) - lo) * g.plotHeight);
        return std::clamp(H - g.bottom - h, g.top, std::max(g.top, g.yAxis));
    }

    // Axes and time ticks.
    void DrawTimeAxis()
    {
        s.Line(x0, g.yAxis, xend, g.yAxis, text);
        s.Line(x0, g.top, xend, g.top, text);
        const int size = std::max(1, st.m_nSegmentSize);
        const int skip = std::max(0, st.m_nXLabelSkip) + 1;
        int count = 0;
        // k counts points from the left edge, and in 64 bits so that adding a large segment size
        // cannot overflow. count also advances for skipped labels, which keeps every skip-th tick
        // in step.
        for (long long k = st.m_nSegmentOffset; k <= npts; k += size, ++count) {
            const int x = XAt(static_cast<double>(k));
            if (count % skip != 0 || x >= W - 10)
                continue;
            s.Line(x, g.yAxis, x, g.yAxis + g.right, text);
            int label = static_cast<int>(k) + first;
            if (spectrum)
                label /= 2;
            // Moves the label left by roughly half its width, which depends on the number of
            // digits.
            const int d = label < 10 ? W / 450 + 1 : label >= 100 ? PlotTrunc(W * 0.008888889 + 4) : g.right;
            s.Text(x - d, g.yAxis + g.right + 2, std::to_string(label), text);
        }
        s.Line(x0, g.top, x0, g.yAxis, text);
        s.Line(xend, g.top, xend, g.yAxis, text);
    }

    void DrawGrid()
    {
        const int size = std::max(1, st.m_nSegmentSize);
        // Starts one segment in when there is no positive offset, so no grid line falls on the
        // left axis.
        for (long long k = st.m_nSegmentOffset < 1 ? size : st.m_nSegmentOffset; k < npts; k += size) {
            const int x = XAt(static_cast<double>(k));
            if (x >= W - 10)
                break;
            s.Line(x, g.top, x, g.yAxis, kPlotGridColor);
        }
    }

    void DrawProtocolBands()
    {
        const bool ms = doc.protocol.InMilliseconds();
        // Millisecond intervals are taken from the document's protocol, others from the settings'
        // own copy, which also supplies the colours of the plot.
        const PlotProtocol& p = ms ? doc.protocol : colours;
        const double tr = doc.protocol.TR >= 1.0f ? doc.protocol.TR : 1.0;
        const long long tri = static_cast<long long>(tr);
        // Whole TRs and the rest are placed separately, the rest rounded to a pixel. With TR 2000,
        // first 1 and 4 pixels per point, t = 5001 lies 5000 after the start: 2 * 4 pixels plus 2
        // for the half TR, so x0 + 10.
        auto MsX = [&](long long t) {
            const long long rel = t - first;
            return x0 + PlotTrunc(static_cast<double>(rel % tri) / tr * xs + 0.5) + static_cast<double>(rel / tri) * xs;
        };
        for (const PlotCondition& c : p.conditions)
            for (int i = 0; i < c.IntervalCount(); ++i) {
                double xl, xr;
                if (ms) {
                    xl = MsX(c.starts[i]);
                    xr = MsX(c.ends[i]);
                } else {
                    xl = x0 + (static_cast<double>(c.starts[i]) - first) * xs;
                    // The end volume is included, so the band reaches one point further: 11 to 20
                    // at 4 pixels per point, with first = 1, spans x0 + 40 to x0 + 80.
                    xr = x0 + (static_cast<double>(c.ends[i]) - first + 1) * xs;
                }
                s.Fill(Limit(xl), g.top + 1, Limit(xr), g.yAxis, c.color);
            }
    }

    // Only a rescale replaces the stored y range; otherwise the limits in the settings apply.
    void ScaleToCurve()
    {
        curve = CurveOf();
        if (cv.rescale) {
            ROIAutoRange(curve, first, last, st.m_nScaleMin, st.m_nScaleMax);
            actions.UpdateControls();
        }
        yMin = st.m_nScaleMin;
        yMax = st.m_nScaleMax;
    }

    // The amplitude spectrum of ROI r, and its range.
    void ComputeSpectrum()
    {
        const int N = ROISpectrumLength(n);
        // Uses the single ROI's course even when the average is shown; the shown curve steps in
        // only if that course is too short.
        const float* own = HasOwnCourse() ? cv.courses[ri].data() : curve;
        cv.fftBuffer = ROISpectrumTransform(own, n, N);
        cv.spectrum = ROIAmplitudeSpectrum(cv.fftBuffer);
        double lo = 1e10, hi = -1e10;
        // Entries 0 and 1 hold the constant term, which would usually dwarf the rest, so the range
        // leaves them out. The range goes into the members only, and the settings keep that of the
        // time course.
        for (std::size_t w = 2; w < cv.spectrum.size(); ++w) {
            lo = std::min<double>(lo, cv.spectrum[w]);
            hi = std::max<double>(hi, cv.spectrum[w]);
        }
        yMin = PlotTrunc(lo);
        yMax = PlotTrunc(hi);
    }

    // The band-pass of ROI r, asked for once.
    void ApplyBandPass()
    {
        if (HasOwnCourse())
            ROIBandPassFilter(cv.courses[ri].data(), n, st.m_nFFTLow, st.m_nFFTHigh);
        // The filter overwrites the course in cv, so a switch left on would filter the filtered
        // data again at the next paint.
        st.m_bApplyFilter = 0;
        curve = CurveOf();
    }

    // The reference function of the .rtc file; a reference that cannot be
    // used switches off what needs it.
    void DrawReference()
    {
        if (!actions.LoadReference(st.m_strReferenceFile) || static_cast<int>(cv.rtcReference.size()) < n) {
            st.m_bDisplayReference = 0;
            st.m_bShowCorrelation = 0;
            st.m_bPercentSignalChange = 0;
            actions.EnableReferenceBoxes(false);
            actions.UpdateControls();
            return;
        }
        referenceLoaded = true;
        double rmin = 30000.0, rmax = 0.0;
        bool unset = false;  // volumes without a value, drawn nowhere
        for (int t = first - 1; t <= last - 1; ++t) {
            const std::optional<float>& v = cv.rtcReference[static_cast<std::size_t>(t)];
            if (!v) {
                unset = true;
                continue;
            }
            rmin = std::min<double>(rmin, *v);
            rmax = std::max<double>(rmax, *v);
        }
        // Small values around zero get a fixed axis from -0.5 to 0.5, but only if every shown
        // volume has a value.
        if (!unset && rmin > -0.6 && rmax < 0.6) {
            rmin = -0.5;
            rmax = 0.5;
        } else {
            // With volumes left out the axis starts at 0 at the latest;
            // negative values (a design matrix's predictor) stay in view.
            if (unset)
                rmin = std::min(rmin, 0.0);
            if (rmin == 0.0) {
                if (rmax <= 0.0)
                    rmax = 1.0;
                // Lifts a 0/1 reference off the frame: on an axis from -0.1 to 2, the value 0 lies
                // at about 5% and 1 at about 52% of the height, before m_fReferenceScale is
                // applied.
                rmin = -0.1;
            }
            if (rmax == 1.0)
                rmax = 2.0;
        }
        Polyline line{s, kReferenceFirstPointColor, colours.referenceFuncColor, colours.referenceFuncThick};
        for (int t = first - 1; t <= last - 1; ++t) {
            const std::optional<float>& value = cv.rtcReference[static_cast<std::size_t>(t)];
            if (!value) {
                line.Gap();
                continue;
            }
            const double v = *value;
            const int h = PlotTrunc((v - rmin) / (rmax - rmin) * st.m_fReferenceScale * g.plotHeight, -1);
            if (h < 0) {
                line.Gap();
                continue;
            }
            const int y = std::clamp(H - h - g.bottom, g.top, std::max(g.top, g.yAxis));
            const int x = XAt(t - first + 1);
            if (x < W - 10)
                line.Point(x, y);
        }
    }

    void DrawCorrelation()
    {
        actions.ComputeCorrelation();
        // r and p are read from the settings after the action has been called, so the text shows
        // what they hold then.
        s.Text(x0 + 5, 0,
               "r = " + FormatPrintfFixed(st.m_fCorrR, 4, 2) + "   p = " + FormatPrintfExp(st.m_fCorrP, 5, 3), text);
    }

    // The y range in percent of the baseline; switched off without a baseline.
    void PercentSignalChange()
    {
        const ROIBaseline b =
            ComputeROIBaseline(curve, referenceLoaded || static_cast<int>(cv.rtcReference.size()) >= n
                                          ? cv.rtcReference.data()
                                          : nullptr,
                               n);
        // Percentages divide by the baseline, so it must be finite, not zero, and rest on at least
        // two points.
        if (n < 1 || b.c0 < 2 || !(b.base != 0.0) || !std::isfinite(b.base)) {
            st.m_bPercentSignalChange = 0;
            actions.UpdateControls();
            return;
        }
        base = b.base;
        // Rounds both limits to whole percents and turns them back into values. With a baseline of
        // 210 and a range of 180 to 230, up is 10 and lo is -14, the range becomes 181 to 231, and
        // one tick per percent gives 25 ticks.
        const int up = PlotTrunc((yMax - base) / base * 100 + 0.5);
        const int lo = -PlotTrunc(std::fabs(yMin - base) / base * 100 + 0.5);
        yMax = PlotTrunc((up * 0.01 + 1) * base + 0.5);
        yMin = PlotTrunc((lo * 0.01 + 1) * base + 0.5);
        st.m_nScaleMax = yMax;
        st.m_nScaleMin = yMin;
        st.m_fPercentMin = static_cast<float>(lo);
        st.m_fPercentMax = static_cast<float>(up);
        // Limited to one tick per pixel row (a small baseline gives huge ranges).
        yTicks = up - lo < 2 ? 3
                             : static_cast<int>(std::min<long long>(static_cast<long long>(up) - lo + 1,
                                                                    std::max(3, g.plotHeight + 1)));
        percentAxis = true;
        if (b.c1 >= 1)
            s.Text(W - PlotTrunc((W * 0.017777778 + 8) * 6.8), 0,
                   "mean = " + FormatPrintfFixed((b.activeSum / b.c1 - base) / base * 100, 5, 2) + "%", text);
    }

    void DrawYAxis()
    {
        // At least two ticks, as m - 1 is a divisor below.
        const int m = std::max(2, yTicks);
        const int lh = PlotTrunc(W * 0.015555556 + 7);
        const int skip = std::max(0, st.m_nYLabelSkip) + 1;
        for (int j = 0; j < m; ++j) {
            const int y = g.top + static_cast<int>(static_cast<long long>(j) * g.plotHeight / (m - 1));
            s.Line(x0 - g.right, y, x0, y, text);
            if (j % skip != 0)
                continue;
            // Counts down from yMax at the top in 64-bit integers, so both ends are met exactly:
            // 100 to 150 with 7 ticks gives 150, 142, 134, 125, 117, 109 and 100.
            const long long v = static_cast<long long>(yMax) - (static_cast<long long>(yMax) - yMin) * j / (m - 1);
            if (percentAxis) {
                // v has lost its fraction, so the percentage is rounded back to a whole number;
                // negative ones move left to make room for the sign.
                const double p = std::round((static_cast<double>(v) - base) / base * 100);
                const int shiftLeft = p < 0 ? PlotTrunc(W * 0.0044444446 + 2) : 0;
                s.Text(freeSpace / 2 + 3 - shiftLeft, y - lh / 2, FormatPrintfFixed(p, 3, 1), text);
            } else {
                s.Text(freeSpace / 2 + 3, y - lh / 2, std::to_string(v), text);
            }
        }
    }

    void DrawCurve()
    {
        // Rebuilt at each full paint with the values of the chosen curve form, so it holds means
        // rather than points in the two mean modes.
        cv.shownValues.clear();
        cv.shownValues.reserve(static_cast<std::size_t>(2 * n));
        if (spectrum)
            DrawSpectrum();
        else if (st.m_bSegmentMean && st.m_bUseProtocol)
            DrawIntervalMeans();
        else if (st.m_bSegmentMean)
            DrawSegmentMeans();
        else
            DrawPoints();
    }

    void DrawSpectrum()
    {
        Polyline line{s, colours.timeCourseColor, colours.timeCourseColor, colours.timeCourseThick};
        for (int t = first - 1; t <= last - 1 && static_cast<std::size_t>(t) < cv.spectrum.size(); ++t) {
            const float v = cv.spectrum[static_cast<std::size_t>(t)];
            // Values below the range break the line, while those above it are held at the top edge
            // by the clamp further down.
            const int h = yMax == yMin ? 0 : PlotTrunc((v - yMin) / (static_cast<double>(yMax) - yMin) * g.plotHeight, -1);
            if (h < 0) {
                line.Gap();
                continue;
            }
            const int y = std::clamp(H - h - g.bottom, g.top, std::max(g.top, g.yAxis));
            const int x = XAt(t - first + 1);
            cv.shownValues.push_back(v);
            if (x < W - 10)
                line.Point(x, y);
        }
    }

    // "Segment mean" with "Use protocol": one level a protocol interval,
    // neighbouring intervals joined.
    void DrawIntervalMeans()
    {
        const PlotRGB cc = colours.timeCourseColor;
        const int thick = colours.timeCourseThick;
        const std::vector<ROIIntervalMean> means = ROIProtocolIntervalMeans(colours, curve, n, last, st.m_nShift);
        const ROIIntervalMean* previous = nullptr;
        for (const ROIIntervalMean& m : means) {
            const int y = YOf(m.mean, yMin, yMax);
            const int xl = Limit(x0 + (static_cast<double>(m.start) + st.m_nShift - first) * xs);
            const int xr = Limit(x0 + (static_cast<double>(m.end) + st.m_nShift - first + 1) * xs);
            // Only intervals that follow each other without a gap are joined, from the previous
            // right edge to the new left edge.
            if (previous && m.start == previous->end + 1) {
                const int px = XAt(static_cast<double>(previous->end) + st.m_nShift - first + 1);
                s.Line(px, YOf(previous->mean, yMin, yMax), xl, y, cc, thick);
            }
            s.Line(xl, y, xr, y, cc, thick);
            cv.shownValues.push_back(m.mean);
            previous = &m;
        }
    }

    // "Segment mean": the mean of each segment of the grid at its middle.
    void DrawSegmentMeans()
    {
        const int size = std::max(1, st.m_nSegmentSize);
        const int w = st.m_nShift + st.m_nSegmentOffset;
        double sum = 0.0;
        int k = 0;
        bool firstSegment = true;
        Polyline line{s, colours.timeCourseColor, colours.timeCourseColor, colours.timeCourseThick};
        for (int t = first - 1; t <= last - 1; ++t) {
            sum += curve[t];
            ++k;
            const bool isLast = t == last - 1;
            // t - first + 2 is the number of points passed so far. With size 10, w = 3 and 25
            // points shown, segments close after points 3, 13 and 23, and the last two points form
            // a rest that isLast closes.
            if (CRem(t - first + 2 - w, size) != 0 && !isLast)
                continue;
            double mean;
            int half;
            if (firstSegment && w >= 1) {
                mean = sum / w;
                half = w / 2;
            } else if (isLast) {
                // The rest is divided by the points it really has, k, and not by the segment size.
                mean = sum / k;
                half = firstSegment ? size / 2 : k / 2;
            } else {
                mean = sum / size;
                half = size / 2;
            }
            // Steps back half a segment from its last point, so the mean sits in the middle: the
            // segment closing at point 13 with size 10 is drawn at 13 - 5 = 8.
            const int x = XAt(t - half - first + 2);
            const int y = YOf(mean, yMin, yMax);
            cv.shownValues.push_back(static_cast<float>(mean));
            if (firstSegment || x < W - 10)
                line.Point(x, y);
            firstSegment = false;
            sum = 0.0;
            k = 0;
        }
    }

    // The curve point by point, with the straight trend under it.
    void DrawPoints()
    {
        const bool ms = doc.protocol.InMilliseconds();
        // An intercept of -10000 or less means that there is no trend to draw.
        const bool trend = st.m_fTrendIntercept > -10000.0f;
        Polyline line{s, colours.timeCourseColor, colours.timeCourseColor, colours.timeCourseThick};
        for (int t = first - 1; t <= last - 1; ++t) {
            const float v = curve[t];
            const int y = YOf(v, yMin, yMax);
            // The first point sits one pixel inside the frame so that the axis line does not cover
            // it; it is also drawn when the right-edge test would drop it.
            const int x = t == first - 1 ? x0 + 1 : (ms ? XAt(t - first + 0.5) : XAt(t - first + 1));
            cv.shownValues.push_back(v);
            if (t != first - 1 && x >= W - 10)
                continue;
            line.Point(x, y);
            if (trend) {
                // The trend takes the 1-based volume number, not the position in the shown range:
                // slope 0.5 and intercept 100 give 110.5 at volume 21. Scrolling the range
                // therefore leaves it in place against the curve.
                const double tv =
                    st.m_fTrendSlope * static_cast<double>(t == first - 1 ? first : t + 1) + st.m_fTrendIntercept;
                s.Pixel(x, YOf(tv, yMin, yMax), kTrendColor);
            }
        }
    }

    ROIPlotSettings& st;
    const ROIPlotDocument& doc;
    ROIPlotCurves& cv;
    IROIPlotActions& actions;
    const int W, H, n;
    // Declared after W and H and before yTicks because members are initialised in this order, and
    // g.yTicks is read below.
    const ROIPlotGeometry g;
    const PlotProtocol& colours;
    PlotScene s;

    int first = 1, last = 1, npts = 1;  // the shown range (1-based)
    int rois = 0;
    std::size_t ri = 0;                  // the ROI shown
    double xs = 1.0;                     // pixels per point
    int freeSpace = 10, x0 = 0, xend = 0;
    double xendReal = 0.0;
    bool spectrum = false;
    PlotRGB text{};
    const float* curve = nullptr;
    std::vector<float> zeros;
    int yMin = 0, yMax = 0;
    int yTicks = g.yTicks;
    bool percentAxis = false;
    double base = 0.0;
    bool referenceLoaded = false;
};

} // namespace

PlotScene ROITimeCourseScene(ROIPlotSettings& st, const ROIPlotDocument& doc, ROIPlotCurves& cv,
                             IROIPlotActions& actions, int W, int H)
{
    // A fresh painter for each call, so nothing but the contents of st and cv, and what the
    // actions keep, lasts from one paint to the next.
    return ROIScenePainter(st, doc, cv, actions, W, H).Paint();
}

} // namespace gy
