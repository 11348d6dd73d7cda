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

// reference[i] = source[i - shift], `fill` outside the run.
void ShiftHrfReference(std::vector<float>& reference, const std::vector<float>& source, int shift, float fill = -1.0f)
{
    const long n = static_cast<long>(reference.size());
    for (long i = 0; i < n; ++i) {
        const long from = i - shift;
        reference[static_cast<std::size_t>(i)] = from >= 0 && from < n ? source[static_cast<std::size_t>(from)] : fill;
    }
}

long RoundVolume(unsigned ms, float TR)
{
    return std::lround(static_cast<double>(ms) / static_cast<double>(TR));
}

// The events on the volume axis of n volumes: each fills volumes
// round(start / TR) + 1 .. round(end / TR) - 1 with its amplitude (others 0).
std::vector<float> EventsOnVolumes(const HemodynamicReferenceInput& in, long n)
{
    std::vector<float> axis(static_cast<std::size_t>(std::max(0L, n)), 0.0f);
    for (const HemodynamicEvent& e : in.events) {
        const float amplitude = static_cast<float>(e.value) * 0.001f;
        const long first = std::max(0L, RoundVolume(e.startMs, in.TR) + 1);
        const long last = std::min(n - 1, RoundVolume(e.endMs, in.TR) - 1);
        for (long i = first; i <= last; ++i)
            axis[static_cast<std::size_t>(i)] = amplitude;
    }
    return axis;
}

// The volume convolution: out[i + k] += value[i] x h[k] for every volume i
// and k = 0 .. 2H inside the run (np.convolve(values, h) cut to the run).
// A volume that `spreads` rejects adds nothing.
template <typename Spreads>
std::vector<double> ConvolveVolumes(const std::vector<float>& values, const std::vector<double>& h, Spreads spreads)
{
    const std::size_t n = values.size();
    std::vector<double> out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = values[i];
        if (v == 0.0f || !spreads(i))
            continue;
        for (std::size_t k = 0; k < h.size() && i + k < n; ++k)
            out[i + k] += static_cast<double>(v) * h[k];
    }
    return out;
}

// The reference keeps the volumes marked -1 out of the correlation, and a
// negative value of a reference marks a volume left out: only values above 0
// spread, and every volume not marked -1 takes the sum.
void VolumeHrfReference(std::vector<float>& reference, const HemodynamicReferenceInput& in)
{
    if (in.model) {
        const std::vector<double> h = VolumeHemodynamicKernel(in.TR, in.deltaSeconds, in.tauSeconds);
        const std::vector<double> out =
            ConvolveVolumes(reference, h, [&](std::size_t i) { return reference[i] > 0.0f; });
        for (std::size_t i = 0; i < reference.size(); ++i)
            if (reference[i] != -1.0f)
                reference[i] = static_cast<float>(out[i]);
    } else if (in.shift) {
        const std::vector<float> old = reference;
        ShiftHrfReference(reference, old, in.shiftVolumes);
    }
}

void MillisecondHrfReference(std::vector<float>& reference, const HemodynamicReferenceInput& in)
{
    const long n = static_cast<long>(reference.size());
    if (!(in.TR >= 1.0f))
        return;
    if (in.model) {
        const long tr = static_cast<long>(in.TR);
        const long length = n * tr;
        std::vector<float> axis(static_cast<std::size_t>(std::max(0L, length)), 0.0f);
        for (const HemodynamicEvent& e : in.events) {
            // As in the volume form, only positive values spread.
            const float amplitude = static_cast<float>(e.value) * 0.001f;
            if (!(amplitude > 0.0f))
                continue;
            const long end = std::min<long>(static_cast<long>(e.endMs), length);
            for (long t = static_cast<long>(e.startMs); t < end; ++t)
                axis[static_cast<std::size_t>(t)] = amplitude;
        }
        const std::vector<double> h = MillisecondHemodynamicKernel(in.deltaSeconds, in.tauSeconds);
        for (const HemodynamicEvent& e : in.events) {
            const long first = std::max(0L, RoundVolume(e.startMs, in.TR));
            const long last = std::min(n, RoundVolume(e.endMs, in.TR));
            for (long i = first; i < last; ++i) {
                const long t = i * tr;
                double sum = 0.0;
                for (long k = 0; k < static_cast<long>(h.size()) && k <= t; ++k)
                    sum += axis[static_cast<std::size_t>(t - k)] * h[static_cast<std::size_t>(k)];
                reference[static_cast<std::size_t>(i)] = static_cast<float>(sum);
            }
        }
    } else if (in.shift) {
        ShiftHrfReference(reference, EventsOnVolumes(in, n), in.shiftVolumes);
    }
}

// Millisecond protocol, model: the events on the millisecond axis, the
// convolution sampled at every volume start. Every amplitude is a value,
// negative ones too.
void MillisecondHrfPredictor(std::vector<float>& row, const HemodynamicReferenceInput& in)
{
    const long n = static_cast<long>(row.size());
    const long tr = static_cast<long>(in.TR);
    const long length = n * tr;
    std::vector<float> axis(static_cast<std::size_t>(std::max(0L, length)), 0.0f);
    for (const HemodynamicEvent& e : in.events) {
        const float amplitude = static_cast<float>(e.value) * 0.001f;
        const long end = std::min<long>(static_cast<long>(e.endMs), length);
        for (long t = static_cast<long>(e.startMs); t < end; ++t)
            axis[static_cast<std::size_t>(t)] = amplitude;
    }
    const std::vector<double> h = MillisecondHemodynamicKernel(in.deltaSeconds, in.tauSeconds);
    for (long i = 0; i < n; ++i) {
        const long t = i * tr;
        double sum = 0.0;
        for (long k = 1; k < static_cast<long>(h.size()) && k <= t; ++k)
            sum += static_cast<double>(axis[static_cast<std::size_t>(t - k)]) * h[static_cast<std::size_t>(k)];
        row[static_cast<std::size_t>(i)] = static_cast<float>(sum);
    }
}

// Millisecond protocol, shift: the events on the volume axis, shifted; a
// predictor has no stimulus before the run (0).
void MillisecondShiftPredictor(std::vector<float>& row, const HemodynamicReferenceInput& in)
{
    ShiftHrfReference(row, EventsOnVolumes(in, static_cast<long>(row.size())), in.shiftVolumes, 0.0f);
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
            MillisecondShiftPredictor(row, in);
        return;
    }
    if (in.model) {
        // Every value spreads: a predictor has no "no value" mark.
        const std::vector<double> h = VolumeHemodynamicKernel(in.TR, in.deltaSeconds, in.tauSeconds);
        const std::vector<double> out = ConvolveVolumes(row, h, [](std::size_t) { return true; });
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<float>(out[i]);
    } else if (in.shift) {
        const std::vector<float> old = row;
        ShiftHrfReference(row, old, in.shiftVolumes, 0.0f);
    }
}

bool ApplyHemodynamicReference(std::vector<float>& reference, const HemodynamicReferenceInput& in)
{
    if (in.milliseconds) {
        MillisecondHrfReference(reference, in);
        return true;
    }
    VolumeHrfReference(reference, in);
    return false;
}

} // namespace gy
