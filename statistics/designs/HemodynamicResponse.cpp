#include "statistics/designs/HemodynamicResponse.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gy {

std::vector<double> HemodynamicKernel(double stepMs, double support, double deltaSeconds, double tauSeconds)
{
    if (!(stepMs > 0.0) || !(tauSeconds > 0.0) || !(support > 0.0))
        return {};
    const long H = std::lround(1.8 * support);
    const double d = deltaSeconds * 1000.0 / stepMs;
    const double tau = tauSeconds * 1000.0 / stepMs;
    std::vector<double> h(static_cast<std::size_t>(2 * H + 1), 0.0);
    double sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k) {
        const double x = (static_cast<double>(k) - d) / tau;
        if (static_cast<double>(k) >= d)
            h[k] = x * x * std::exp(-x);
        sum += h[k];
    }
    if (!(sum > 0.0))
        return {};
    for (double& v : h)
        v /= sum;
    return h;
}

std::vector<double> VolumeHemodynamicKernel(float TR, float deltaSeconds, float tauSeconds)
{
    return HemodynamicKernel(TR, 6.0, deltaSeconds, tauSeconds);
}

std::vector<double> MillisecondHemodynamicKernel(float deltaSeconds, float tauSeconds)
{
    return HemodynamicKernel(1.0, 5000.0, deltaSeconds, tauSeconds);
}

namespace {

// out[i] = source[i - shift], `fill` outside the run.
template <typename Point>
void ShiftCourse(std::vector<Point>& out, const std::vector<Point>& source, int shift, const Point& fill)
{
    const long n = static_cast<long>(out.size());
    for (long i = 0; i < n; ++i) {
        const long from = i - shift;
        out[static_cast<std::size_t>(i)] = from >= 0 && from < n ? source[static_cast<std::size_t>(from)] : fill;
    }
}

long RoundVolume(unsigned ms, float TR)
{
    return std::lround(static_cast<double>(ms) / static_cast<double>(TR));
}

float EventAmplitude(const HemodynamicEvent& e)
{
    return static_cast<float>(e.value) * 0.001f;
}

// The events on the volume axis of n volumes: each fills volumes
// round(start / TR) + 1 .. round(end / TR) - 1 with its amplitude (others 0).
std::vector<float> EventsOnVolumes(const HemodynamicReferenceInput& in, long n)
{
    std::vector<float> axis(static_cast<std::size_t>(std::max(0L, n)), 0.0f);
    for (const HemodynamicEvent& e : in.events) {
        const long first = std::max(0L, RoundVolume(e.startMs, in.TR) + 1);
        const long last = std::min(n - 1, RoundVolume(e.endMs, in.TR) - 1);
        for (long i = first; i <= last; ++i)
            axis[static_cast<std::size_t>(i)] = EventAmplitude(e);
    }
    return axis;
}

// The events on the millisecond axis of `length` samples: each fills its
// milliseconds start .. end - 1 with its amplitude, whatever its sign.
std::vector<float> EventsOnMilliseconds(const HemodynamicReferenceInput& in, long length)
{
    std::vector<float> axis(static_cast<std::size_t>(std::max(0L, length)), 0.0f);
    for (const HemodynamicEvent& e : in.events) {
        const long end = std::min<long>(static_cast<long>(e.endMs), length);
        for (long t = static_cast<long>(e.startMs); t < end; ++t)
            axis[static_cast<std::size_t>(t)] = EventAmplitude(e);
    }
    return axis;
}

// The convolution of the millisecond axis with h at sample t: the sum of
// h(k) x axis(t - k) over firstK <= k <= min(2H, t).
double ConvolvedAt(const std::vector<float>& axis, const std::vector<double>& h, long t, long firstK)
{
    double sum = 0.0;
    for (long k = firstK; k < static_cast<long>(h.size()) && k <= t; ++k)
        sum += static_cast<double>(axis[static_cast<std::size_t>(t - k)]) * h[static_cast<std::size_t>(k)];
    return sum;
}

// The volume convolution: out[i + k] += value(i) x h[k] for every volume i
// with a value and k = 0 .. 2H inside the run (np.convolve of the values,
// the volumes without one taken as 0, cut to the run).
template <typename Point>
std::vector<double> ConvolveVolumes(const std::vector<Point>& values, const std::vector<double>& h)
{
    const std::size_t n = values.size();
    std::vector<double> out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<float> v = values[i];
        if (!v || *v == 0.0f)
            continue;
        for (std::size_t k = 0; k < h.size() && i + k < n; ++k)
            out[i + k] += static_cast<double>(*v) * h[k];
    }
    return out;
}

// Volume protocol: every value spreads, negative ones too; the volumes with
// a value take the sum, those without one keep none (they stay out of the
// correlation).
void VolumeHrfReference(ReferenceCourse& reference, const HemodynamicReferenceInput& in)
{
    if (in.model) {
        const std::vector<double> out =
            ConvolveVolumes(reference, VolumeHemodynamicKernel(in.TR, in.deltaSeconds, in.tauSeconds));
        for (std::size_t i = 0; i < reference.size(); ++i)
            if (reference[i])
                reference[i] = static_cast<float>(out[i]);
    } else if (in.shift) {
        const ReferenceCourse old = reference;
        ShiftCourse(reference, old, in.shiftVolumes, std::optional<float>());
    }
}

void MillisecondHrfReference(ReferenceCourse& reference, const HemodynamicReferenceInput& in)
{
    const long n = static_cast<long>(reference.size());
    if (in.model) {
        const long tr = static_cast<long>(in.TR);
        const std::vector<float> axis = EventsOnMilliseconds(in, n * tr);
        const std::vector<double> h = MillisecondHemodynamicKernel(in.deltaSeconds, in.tauSeconds);
        for (const HemodynamicEvent& e : in.events) {
            const long first = std::max(0L, RoundVolume(e.startMs, in.TR));
            const long last = std::min(n, RoundVolume(e.endMs, in.TR));
            for (long i = first; i < last; ++i)
                reference[static_cast<std::size_t>(i)] = static_cast<float>(ConvolvedAt(axis, h, i * tr, 0));
        }
    } else if (in.shift) {
        const std::vector<float> axis = EventsOnVolumes(in, n);
        ShiftCourse(reference, ReferenceOfValues(axis), in.shiftVolumes, std::optional<float>());
    }
}

// Millisecond protocol, model: the events on the millisecond axis, the
// convolution sampled at every volume start from the milliseconds before it.
void MillisecondHrfPredictor(std::vector<float>& row, const HemodynamicReferenceInput& in)
{
    const long n = static_cast<long>(row.size());
    const long tr = static_cast<long>(in.TR);
    const std::vector<float> axis = EventsOnMilliseconds(in, n * tr);
    const std::vector<double> h = MillisecondHemodynamicKernel(in.deltaSeconds, in.tauSeconds);
    for (long i = 0; i < n; ++i)
        row[static_cast<std::size_t>(i)] = static_cast<float>(ConvolvedAt(axis, h, i * tr, 1));
}

} // namespace

void ApplyHemodynamicPredictor(std::vector<float>& row, const HemodynamicReferenceInput& in)
{
    if (in.milliseconds) {
        if (!(in.TR >= 1.0f))
            return;
        if (in.model)
            MillisecondHrfPredictor(row, in);
        else if (in.shift)
            ShiftCourse(row, EventsOnVolumes(in, static_cast<long>(row.size())), in.shiftVolumes, 0.0f);
        return;
    }
    if (in.model) {
        const std::vector<double> out =
            ConvolveVolumes(row, VolumeHemodynamicKernel(in.TR, in.deltaSeconds, in.tauSeconds));
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<float>(out[i]);
    } else if (in.shift) {
        const std::vector<float> old = row;
        ShiftCourse(row, old, in.shiftVolumes, 0.0f);
    }
}

bool ApplyHemodynamicReference(ReferenceCourse& reference, const HemodynamicReferenceInput& in)
{
    if (in.milliseconds) {
        if (in.TR >= 1.0f)
            MillisecondHrfReference(reference, in);
        return true;
    }
    VolumeHrfReference(reference, in);
    return false;
}

} // namespace gy
