/*
 * Translates the unit words and slice sampling types that scripts give into enums and flags, and
 * judges the times, cut-offs and FWHMs of the preprocessing steps. The first test that fails
 * supplies the refusal text, and an empty string means acceptance. Tests are ordered so that a TR
 * or voxel size is known to be positive before a value is converted with it; the converted value
 * is then held against the kernel or filter limit. No state is kept between calls, and an output
 * parameter is written only on success.
 */
#include "preprocessing/pipeline/StepValues.h"

#include "platform/AsciiCase.h"
#include "platform/FormatText.h"
#include "preprocessing/smoothing/GaussianKernels.h"
#include "preprocessing/smoothing/TemporalFilters.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace gy {

namespace {

// The word without the blanks around it.
std::string SvTrimmed(const std::string& word)
{
    const std::size_t first = word.find_first_not_of(" \t");
    // A word made of blanks alone has no first character to keep; without this exit substr would
    // be called with npos and throw.
    if (first == std::string::npos)
        return {};
    return word.substr(first, word.find_last_not_of(" \t") - first + 1);
}

// One word a step takes for a unit.
template <class Unit>
struct SvWord {
    Unit unit;
    const char* name;
};

// The unit of the word (compared without case, blanks around it ignored):
// "", or the refusal that lists every word taken.
template <class Unit>
std::string SvUnitOf(const std::string& word, const char* what, std::initializer_list<SvWord<Unit>> words, Unit& unit)
{
    // The comparison uses the trimmed word, while the refusal quotes the word as it was given,
    // blanks included.
    const std::string trimmed = SvTrimmed(word);
    std::string taken;
    for (const SvWord<Unit>& w : words) {
        if (AsciiEqualsNoCase(trimmed, w.name)) {
            unit = w.unit;
            return {};
        }
        // The list grows by one word per failed comparison, so it is complete exactly when the
        // loop ends without a match, which is when the refusal needs it. The unit is left
        // untouched in that case.
        taken += std::string(taken.empty() ? "" : ", ") + "\"" + w.name + "\"";
    }
    return "ERROR: The units \"" + word + "\" are not a unit of " + what + ": it takes " + taken +
           " (in any letter case).";
}

// The FWHM of a kernel of at most kGaussianMaxTaps values lies below this
// (h = trunc(FWHM x 1.8 + 0.5) at most kGaussianMaxTaps / 2).
std::string SvLargestFWHMText()
{
    // The first division is between integers: with 101 values the half width is 50, and 50.5 / 1.8
    // = 28.056 is shown as "28.06". An FWHM of 28 gives trunc(50.9) = 50 and still fits, while
    // 28.1 gives trunc(51.08) = 51 and does not.
    return GyFormatText("%.2f", (kGaussianMaxTaps / 2 + 0.5) / 1.8);
}

std::string SvFWHMText(float fwhm, const char* unit)
{
    return "The FWHM of " + GyNumberText(fwhm, true) + " " + unit;
}

// "ERROR: Filter kernel too large, not supported!" with the FWHM given.
std::string SvKernelTooLargeText(const std::string& fwhm, const char* unit)
{
    return std::string(kFilterKernelTooLarge) + " " + fwhm + " needs a kernel of more than " +
           std::to_string(kGaussianMaxTaps) + " values; it must be below " + SvLargestFWHMText() + " " + unit + ".";
}

}  // namespace

std::string SpatialFWHMUnitOf(const std::string& word, SpatialFWHMUnit& unit)
{
    using U = SpatialFWHMUnit;
    return SvUnitOf<U>(word, "a spatial FWHM", {{U::Millimetres, "mm"}, {U::Pixels, "px"}, {U::Pixels, "pixel"},
                                                {U::Pixels, "pixels"}},
                       unit);
}

std::string TemporalFWHMUnitOf(const std::string& word, TemporalFWHMUnit& unit)
{
    using U = TemporalFWHMUnit;
    return SvUnitOf<U>(word, "a temporal FWHM",
                       {{U::Seconds, "s"}, {U::Seconds, "sec"}, {U::Seconds, "secs"}, {U::Milliseconds, "ms"},
                        {U::Milliseconds, "msec"}, {U::Volumes, "dp"}, {U::Volumes, "volumes"},
                        {U::Volumes, "data points"}},
                       unit);
}

std::string HighPassUnitOf(const std::string& word, HighPassUnit& unit)
{
    using U = HighPassUnit;
    return SvUnitOf<U>(word, "a high-pass cut-off",
                       {{U::Cycles, "cycles"}, {U::Hz, "Hz"}, {U::CyclesPerPoint, "cycles/point"},
                        {U::CyclesPerPoint, "cp"}},
                       unit);
}

const char* UnitName(SpatialFWHMUnit unit)
{
    return unit == SpatialFWHMUnit::Millimetres ? "mm" : "pixels";
}

const char* UnitName(TemporalFWHMUnit unit)
{
    switch (unit) {
    case TemporalFWHMUnit::Seconds: return "s";
    case TemporalFWHMUnit::Milliseconds: return "ms";
    // The case leaves the switch instead of returning, so the return below also gives a defined
    // result for a value outside the enum.
    case TemporalFWHMUnit::Volumes: break;
    }
    return "volumes";
}

const char* UnitName(HighPassUnit unit)
{
    switch (unit) {
    case HighPassUnit::Hz: return "Hz";
    case HighPassUnit::CyclesPerPoint: return "cycles per point";
    case HighPassUnit::Cycles: break;
    }
    return "cycles";
}

std::string SliceOrderOfSamplingType(int type, SliceOrder& order)
{
    // Taking 10 off folds the descending types onto the ascending ones, so the interleaving is
    // decided once for both. Type 12 gives base 2: descending and interleaved2 are set, the other
    // two flags are 0.
    const int base = type >= 10 ? type - 10 : type;
    // Types 3 to 9 lie between the two valid groups and are refused along with negative ones and
    // those above 12. The order is not yet touched here.
    if ((type < 0 || type > 2) && (type < 10 || type > 12))
        return "ERROR: The slice sampling type " + std::to_string(type) +
               " is not defined: it must be 0, 1 or 2 (ascending: in order, interleaved, interleaved beginning with "
               "the second slice) or 10, 11 or 12 (the same descending).";
    // Starting from a fresh value drops whatever flags the caller's order held before.
    order = SliceOrder{};
    order.ascending = type < 10 ? 1 : 0;
    order.descending = 1 - order.ascending;
    order.interleaved = base == 1 ? 1 : 0;
    order.interleaved2 = base == 2 ? 1 : 0;
    return {};
}

std::string CheckSliceTimingTimes(int slices, double trMs, double interSliceMs)
{
    // Written as a negated comparison so that NaN is refused too; "trMs <= 0" would let it
    // through. The other negated tests in these checks work the same way.
    if (!(trMs > 0.0))
        return "ERROR: The TR of " + GyNumberText(trMs, true) + " ms cannot be used: it must be above 0 ms.";
    if (!(interSliceMs >= 0.0))
        return "ERROR: The inter-slice time of " + GyNumberText(interSliceMs, true) +
               " ms cannot be used: it must be at least 0 ms.";
    // Slices that fill the TR exactly are accepted: 30 slices 100 ms apart take 3000 ms and pass
    // with a TR of 3000 ms, while 31 take 3100 ms and are refused.
    if (double(slices) * interSliceMs > trMs)
        return "ERROR: NrOfSlices * InterSliceTime > TR ! " + std::to_string(slices) + " slices " +
               GyNumberText(interSliceMs, true) + " ms apart take " + GyNumberText(double(slices) * interSliceMs, true) +
               " ms, more than the TR of " + GyNumberText(trMs, true) + " ms.";
    return {};
}

std::string CheckFrequencyCutOffs(int highPass, int lowPass)
{
    // The high-pass is looked at first, so it is the one named when both cut-offs are negative.
    for (const auto& [name, value] : {std::pair<const char*, int>{"high-pass", highPass}, {"low-pass", lowPass}})
        if (value < 0)
            return std::string("ERROR: The ") + name + " cut-off of " + std::to_string(value) +
                   " cannot be used: a cut-off is a frequency of at least 0.";
    // Equal cut-offs are refused as well, since no band would remain between them.
    if (lowPass <= highPass)
        return ReversedCutOffsText(highPass, lowPass);
    return {};
}

std::string CheckTemporalCutOffs(float highPassCycles, float lowPassCycles, int volumes)
{
    // The limits themselves are left to CheckTemporalFilter, so this check and the filter settings
    // share one rule. Fields not set here keep their defaults, and of the result only the message
    // is passed on.
    TemporalFilterSettings settings;
    settings.highPass = true;
    settings.highPassCycles = highPassCycles;
    settings.lowPassCycles = lowPassCycles;
    return CheckTemporalFilter(volumes, settings).message;
}

std::string CheckHighPassCutOff(float value, HighPassUnit unit, int volumes, float trMs)
{
    // Only a cut-off in Hz depends on the duration of the run, so a missing TR does not stop the
    // other units. This has to come before the conversion, which is given the TR.
    if (unit == HighPassUnit::Hz && !(trMs > 0.0f))
        return "ERROR: The high-pass cut-off of " + GyNumberText(value, true) +
               " Hz cannot be used: the TR is 0 ms, so the run's time is not known.";
    const float cycles = HighPassCycles(value, unit, volumes, trMs);
    // With the low-pass at the number of volumes, it lies above any high-pass that is acceptable,
    // as that must stay below half the volumes. The high-pass alone therefore decides the outcome.
    std::string refused = CheckTemporalCutOffs(cycles, float(volumes), volumes);
    // The refusal speaks of cycles, a number the user did not type when another unit was chosen,
    // so the given value and unit are added.
    if (!refused.empty() && unit != HighPassUnit::Cycles) {
        // The full stop is taken off so that the addition in brackets continues the sentence; the
        // added text brings its own.
        if (refused.back() == '.')
            refused.pop_back();
        refused += " (given as " + GyNumberText(value, true) + " " + UnitName(unit) + " with " +
                   std::to_string(volumes) + " volumes" +
                   (unit == HighPassUnit::Hz ? " of " + GyNumberText(trMs, true) + " ms" : std::string()) + ").";
    }
    return refused;
}

std::string CheckSpatialFWHM(float fwhm, SpatialFWHMUnit unit, float resolutionX, float resolutionY,
                             float sliceThickness, float sliceGap, bool acrossSlices)
{
    // Infinity is above 0 and passes the first comparison, so it needs the separate isfinite test.
    if (!(fwhm > 0.0f) || !std::isfinite(fwhm))
        return "ERROR: " + SvFWHMText(fwhm, UnitName(unit)) + " cannot be used: it must be above 0.";
    const bool mm = unit == SpatialFWHMUnit::Millimetres;
    // An FWHM given in pixels needs no voxel size, so a project without a valid resolution can
    // still be smoothed in that unit.
    if (mm && (!(resolutionX > 0.0f) || !(resolutionY > 0.0f)))
        return "ERROR: " + SvFWHMText(fwhm, "mm") + " cannot be measured in pixels of " +
               GyNumberText(resolutionX, true) + " x " + GyNumberText(resolutionY, true) +
               " mm: the in-plane resolution must be above 0 mm.";
    // The gap counts towards the distance between slice centres: 3 mm slices with a gap of 1 mm
    // lie 4 mm apart.
    const float distance = sliceThickness + sliceGap;
    // Smoothing within the plane does not use the slice distance, so an unusable one is no reason
    // to refuse it.
    if (mm && acrossSlices && !(distance > 0.0f))
        return "ERROR: " + SvFWHMText(fwhm, "mm") + " cannot be measured across slices of thickness " +
               GyNumberText(sliceThickness, true) + " mm and gap " + GyNumberText(sliceGap, true) + " mm: their distance, " +
               GyNumberText(distance, true) + " mm, must be above 0 mm.";
    float pixels[3];
    SpatialFWHMPixels(fwhm, mm, resolutionX, resolutionY, distance, pixels);
    // For smoothing in the plane the loop stops before the third axis, whose slice distance was
    // not checked above. The first axis that is too wide is reported: 60 mm on 2 mm pixels is 30
    // pixels, above the limit of about 28.06.
    for (int axis = 0; axis < (acrossSlices ? 3 : 2); ++axis)
        if (!GaussianKernelFits(pixels[axis]))
            return SvKernelTooLargeText(SvFWHMText(fwhm, UnitName(unit)) +
                                            (mm ? " (" + GyFormatText("%g", double(pixels[axis])) + " pixels " +
                                                      (axis == 2 ? "across the slices" : "in the plane") + ")"
                                                : std::string()),
                                        "pixels");
    return {};
}

float TemporalFWHMInVolumes(float fwhm, TemporalFWHMUnit unit, float trMs)
{
    // The TR is in milliseconds, hence the factor for seconds: 6 s at a TR of 2000 ms gives 6 /
    // 2000 * 1000 = 3 volumes, the same as 6000 ms / 2000. The TR is not tested here; callers must
    // make sure it is above 0 unless the unit is volumes.
    switch (unit) {
    case TemporalFWHMUnit::Seconds: return fwhm / trMs * 1000.0f;
    case TemporalFWHMUnit::Milliseconds: return fwhm / trMs;
    case TemporalFWHMUnit::Volumes: break;
    }
    return fwhm;
}

std::string CheckTemporalFWHM(float fwhm, TemporalFWHMUnit unit, float trMs)
{
    if (!(fwhm > 0.0f) || !std::isfinite(fwhm))
        return "ERROR: " + SvFWHMText(fwhm, UnitName(unit)) + " cannot be used: it must be above 0.";
    // This must precede the conversion, which divides by the TR. An FWHM in volumes goes on
    // without one.
    if (unit != TemporalFWHMUnit::Volumes && !(trMs > 0.0f))
        return "ERROR: " + SvFWHMText(fwhm, UnitName(unit)) +
               " cannot be measured in volumes: the TR is 0 ms. Give the TR first, or the FWHM in volumes.";
    const float volumes = TemporalFWHMInVolumes(fwhm, unit, trMs);
    // The kernel is judged by its length in volumes, whatever unit was given: 60 s at a TR of 2000
    // ms is 30 volumes and is refused, with the converted length shown in brackets.
    if (!GaussianKernelFits(volumes))
        return SvKernelTooLargeText(SvFWHMText(fwhm, UnitName(unit)) +
                                        (unit != TemporalFWHMUnit::Volumes
                                             ? " (" + GyFormatText("%g", double(volumes)) + " volumes)"
                                             : std::string()),
                                    "volumes");
    return {};
}

}  // namespace gy
