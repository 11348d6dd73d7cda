/*
 * Turns the records of chosen FMR and VTC preprocessing options into output names, converted
 * units, step parameters and refusal messages. The functions keep no state: they read a record or
 * plain numbers and return a result, or write it through a reference or array. FMR naming asks one
 * suffix function per step and chains the non-empty parts, while the VTC suffixes are separate
 * functions left to the caller to combine. The two record checks test ranges themselves and hand
 * the finer limits to the step checks of StepValues.h, returning the first refusal or an empty
 * string.
 */
#include "preprocessing/pipeline/PreprocessingChoices.h"

#include "preprocessing/pipeline/StepValues.h"

#include <cmath>

#include <algorithm>
#include <cstdio>

namespace gy {

namespace {

// The prefix cut after its last "-" (unchanged without one).
std::string ChoicesCutPrefix(const std::string& prefix)
{
    // The last dash goes too, so "sub-01-" becomes "sub-01" and a suffix can follow directly.
    const std::size_t dash = prefix.rfind('-');
    return dash == std::string::npos ? prefix : prefix.substr(0, dash);
}

// The file name cut before its last "." (unchanged without one).
std::string ChoicesCutName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A high-pass filter that cannot run (volumes / 2 cycles or more) names
// neither itself nor the trend removal it would do.
bool ChoicesHighPassNamed(const FMRPreprocessingValues& v, int volumes)
{
    // The comparison is strict: with 100 volumes a cut-off of 49 cycles is named, one of exactly
    // 50 is not.
    return v.highPass && float(volumes) * 0.5f > HighPassCycles(v.highPassValue, v.highPassUnit, volumes, float(v.trMs));
}

std::string ChoicesHighPassPart(float value, HighPassUnit unit, const char* cyclesFormat, const char* hzFormat,
                                const char* cpFormat)
{
    // Cycles are printed through an integer format, so the float must be converted first; adding
    // 0.5 rounds it, and 2.5 gives "3".
    if (unit == HighPassUnit::Cycles) {
        char text[64];
        std::snprintf(text, sizeof text, cyclesFormat, static_cast<int>(value + 0.5f));
        std::string s(text);
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    }
    return FormatWithoutBlanks(unit == HighPassUnit::Hz ? hzFormat : cpFormat, value);
}

}  // namespace

std::string FormatWithoutBlanks(const char* format, double value)
{
    // The blanks come from the minimum field width: "%4.1f" pads 2.8 to " 2.8", which would
    // otherwise put a space into a file name.
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    std::string s(text);
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

std::string FloatEditText(float value)
{
    // Six digits hide the float's rounding error: 0.1f widened to double still shows as "0.1".
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return text;
}

float KeptMilliseconds(float exact, int whole)
{
    // The finite and size tests must come before the cast, since converting a float outside the
    // int range is undefined. The cast truncates: 83.33 with 83 stays 83.33, but 83.9 with 84
    // returns 84.
    return std::isfinite(exact) && std::fabs(exact) < 2.0e9f && static_cast<int>(exact) == whole ? exact
                                                                                                  : float(whole);
}

float HighPassCycles(float value, HighPassUnit unit, int volumes, float trMs)
{
    switch (unit) {
    case HighPassUnit::Hz:
        // The factor 0.001 turns milliseconds into seconds: 200 volumes of 2000 ms last 400 s, so
        // 0.01 Hz is 4 cycles.
        return float(volumes) * trMs * value * 0.001f;
    case HighPassUnit::CyclesPerPoint:
        return float(volumes) * value;
    case HighPassUnit::Cycles:
        break;
    }
    return value;
}

bool ConvertHighPass(float& value, HighPassUnit from, HighPassUnit to, int volumes, float trMs, std::string& message)
{
    // Equal units return before any check, so the value is neither refused nor capped at volumes /
    // 2.
    if (from == to)
        return true;
    // Only Hz involves the TR and only cycles involve the volume count, so Hz to cycles per point
    // works without volumes. Writing the test as !(trMs > 0) also catches NaN.
    const bool needsTR = from == HighPassUnit::Hz || to == HighPassUnit::Hz;
    const bool needsVolumes = from == HighPassUnit::Cycles || to == HighPassUnit::Cycles;
    if ((needsTR && !(trMs > 0.0f)) || (needsVolumes && volumes <= 0)) {
        message = needsTR && !(trMs > 0.0f)
                      ? "ERROR: The TR is 0 ms; the high-pass cut-off cannot be converted. Enter the TR first."
                      : "ERROR: The run has no volumes; the high-pass cut-off cannot be converted.";
        return false;
    }
    const float n = float(volumes);
    float v = value;
    if (to == HighPassUnit::Cycles) {
        v = from == HighPassUnit::Hz ? trMs * n * v * 0.001f : n * v;
        // The cap loses information: with 200 volumes, 0.6 cycles per point gives 120, is lowered
        // to 100, and converts back as 0.5.
        v = std::min(v, n * 0.5f);
    } else if (to == HighPassUnit::CyclesPerPoint) {
        v = from == HighPassUnit::Cycles ? v / n : trMs * v * 0.001f;
    } else {
        // For 200 volumes of 2000 ms, 3 cycles become 3 / 200 / 2000 * 1000 = 0.0075 Hz.
        v = from == HighPassUnit::Cycles ? v / n / trMs * 1000.0f : v / trMs * 1000.0f;
    }
    value = v;
    return true;
}

bool ConvertTemporalFWHM(float& value, bool toSeconds, float trMs, std::string& message)
{
    if (!(trMs > 0.0f)) {
        message = "ERROR: The TR is 0 ms; the temporal FWHM cannot be converted. Enter the TR first.";
        return false;
    }
    // The value is taken to be in the opposite unit, so a repeated call converts twice. With a TR
    // of 2000 ms, 2.8 s become 1.4 data points.
    value = toSeconds ? trMs * value * 0.001f : value / trMs * 1000.0f;
    return true;
}

bool ConvertSpatialFWHM(float& value, bool toMM, float voxelMM, std::string& message)
{
    if (!(voxelMM > 0.0f)) {
        message = "ERROR: The voxel size is 0 mm; the FWHM cannot be converted. Enter the voxel size first.";
        return false;
    }
    // At 3 mm per voxel, 4 pixels become 12 mm.
    value = toMM ? value * voxelMM : value / voxelMM;
    return true;
}

std::string SliceTimingSuffix(const FMRPreprocessingValues& v)
{
    if (!v.sliceTiming)
        return {};
    std::string s = v.sincSliceTiming ? "_SCS" : "_SCL";
    s += v.ascending ? "A" : "D";
    // The second interleaved flag wins when both are set; the record's default flags give
    // "_SCSAI".
    if (v.interleaved2)
        s += "I2";
    else if (v.interleaved)
        s += "I";
    return s;
}

std::string SpatialSmoothingSuffix(const FMRPreprocessingValues& v)
{
    if (!v.spatialSmoothing)
        return {};
    std::string s = v.spaceDomain ? "_SD" : "_FD";
    s += v.smoothing3D ? "3D" : "2D";
    // Only fwhmInMM decides the unit; fwhmInPixels is not read. The default values give
    // "_SD3DSS4.00px" once the step is chosen.
    s += FormatWithoutBlanks(v.fwhmInMM ? "SS%4.2fmm" : "SS%4.2fpx", v.spatialFWHM);
    return s;
}

std::string TemporalSmoothingSuffix(const FMRPreprocessingValues& v, int volumes)
{
    if (!v.temporalSmoothing)
        return {};
    std::string s;
    // A ticked high-pass filter that cannot run also suppresses "_LTR", even with trendRemoval
    // set. With 6 volumes and 3 cycles, 3 > 3 fails and neither part appears, so the whole suffix
    // is empty unless the Gaussian adds its own.
    const bool highPass = ChoicesHighPassNamed(v, volumes);
    // The trend removal runs on its own only without the high-pass filter.
    if ((v.trendRemoval && !v.highPass) || highPass)
        s = "_LTR";
    if (highPass)
        s += ChoicesHighPassPart(v.highPassValue, v.highPassUnit, "_THP%ic", "_THP%4.2fHz", "_THP%4.2fcp");
    if (v.temporalGauss)
        s += "_TD" + FormatWithoutBlanks(v.temporalInSecs ? "TS%4.1fs" : "TS%4.1fdp", v.temporalFWHM);
    return s;
}

FMROutputNames BuildOutputNames(const FMRPreprocessingValues& values, const std::string& prefix,
                                const std::string& fileName, int volumes)
{
    FMROutputNames names{prefix, fileName};
    // The array order is the order of the suffixes in the names, so reordering it renames the
    // output.
    const std::string suffixes[] = {
        values.meanIntensity ? "_MIA" : "",
        values.motionCorrection ? "_3DMC" : "",
        SliceTimingSuffix(values),
        SpatialSmoothingSuffix(values),
        TemporalSmoothingSuffix(values, volumes),
    };
    // With default values and 200 volumes, "run1-" grows to "run1_3DMC-", "run1_3DMC_SCSAI-" and
    // finally "run1_3DMC_SCSAI_LTR_THP3c-". If every suffix is empty, both names come back
    // untouched.
    for (const std::string& s : suffixes) {
        if (s.empty())
            continue;
        names.prefix = ChoicesCutPrefix(names.prefix) + s + "-";
        // Ending each round with ".fmr" makes the next cut remove that extension and not stop at a
        // decimal point inside a suffix such as "SS4.00px".
        names.fmrName = ChoicesCutName(names.fmrName) + s + ".fmr";
    }
    return names;
}

std::string CheckFMRPreprocessingValues(const FMRPreprocessingValues& v, int slices, int volumes)
{
    // The TR is tested whatever steps are chosen, ahead of the step checks that receive it.
    if (v.trMs <= 0)
        return "ERROR: The TR must be more than 0 ms.";
    if (v.interSliceMs < 0)
        return "ERROR: The inter-slice time must not be negative.";
    std::string refused;
    // The short circuit keeps the check from running for a step that is not chosen; the assignment
    // inside the condition keeps its message for the return.
    if (v.sliceTiming && !(refused = CheckSliceTimingTimes(slices, v.trMs, v.interSliceMs)).empty())
        return refused;
    if (v.spatialSmoothing) {
        if (!(v.inplaneX > 0.0f) || !(v.inplaneY > 0.0f))
            return "ERROR: The in-plane resolution must be more than 0 mm.";
        refused = CheckSpatialFWHM(v.spatialFWHM, v.fwhmInMM ? SpatialFWHMUnit::Millimetres : SpatialFWHMUnit::Pixels,
                                   v.inplaneX, v.inplaneY, v.sliceThickness, v.sliceGap, v.smoothing3D);
        if (!refused.empty())
            return refused;
    }
    if (v.temporalSmoothing && v.highPass &&
        !(refused = CheckHighPassCutOff(v.highPassValue, v.highPassUnit, volumes, float(v.trMs))).empty())
        return refused;
    if (v.temporalSmoothing && v.temporalGauss)
        return CheckTemporalFWHM(v.temporalFWHM, v.temporalInSecs ? TemporalFWHMUnit::Seconds : TemporalFWHMUnit::Volumes,
                                 float(v.trMs));
    return {};
}

int ClampedReferenceVolume(int oneBased, int volumes)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. For 200
    // volumes, 0 gives 0 and 250 gives 199; for no volumes the result is 0.
    return std::clamp(oneBased - 1, 0, std::max(volumes - 1, 0));
}

int ClampedIterationLimit(int iterations)
{
    return std::max(iterations, 2);
}

void MotionSamplingSteps(bool reduced, int dimX, int dimY, int slices, int steps[3])
{
    const int sizes[3] = {dimX, dimY, slices};
    // Integer division would give 0 for sizes below 16, hence the lower limit: reduced 64 x 64 x
    // 12 data give steps 4, 4 and 1.
    for (int i = 0; i < 3; ++i)
        steps[i] = reduced ? std::max(sizes[i] / 16, 1) : 1;
}

std::string VtcSpatialSuffix(const VTCPreprocessingValues& v)
{
    // Unlike the FMR suffix functions, this returns text even when the step is switched off, so
    // the caller has to test the choice.
    return FormatWithoutBlanks(v.spaceDomain ? (v.fwhmInMM ? "_SDSS%4.2fmm" : "_SDSS%4.2fpx")
                                             : (v.fwhmInMM ? "_FDSS%4.2fmm" : "_FDSS%4.2fpx"),
                               v.spatialFWHM);
}

std::string VtcHighPassSuffix(const VTCPreprocessingValues& v)
{
    // Neither the highPass flag nor the volume count is consulted here.
    return ChoicesHighPassPart(v.highPassValue, v.highPassUnit, "_THP%ic", "_THP%4.2fHz", "_THP%4.2fcp");
}

std::string VtcTemporalGaussSuffix(const VTCPreprocessingValues& v)
{
    return FormatWithoutBlanks(v.temporalInSecs ? "_TDTS%4.1fs" : "_TDTS%4.1fdp", v.temporalFWHM);
}

void SpatialFWHMPixels(float fwhm, bool inMM, float resolutionX, float resolutionY, float sliceDistance,
                       float pixels[3])
{
    // With sizes of 3, 3 and 5 mm, a FWHM of 6 mm becomes 2, 2 and 1.2 pixels. Millimetres need
    // non-zero sizes, as nothing here tests them; pixels ignore the sizes.
    pixels[0] = inMM ? fwhm / resolutionX : fwhm;
    pixels[1] = inMM ? fwhm / resolutionY : fwhm;
    pixels[2] = inMM ? fwhm / sliceDistance : fwhm;
}

float VtcSpatialFWHMVoxels(const VTCPreprocessingValues& v, int voxelMM)
{
    // The floor of 1 keeps the divisor from being 0; the millimetre version uses the same floor,
    // so the two agree.
    return v.fwhmInMM ? v.spatialFWHM / float(std::max(voxelMM, 1)) : v.spatialFWHM;
}

float VtcSpatialFWHMMillimetres(const VTCPreprocessingValues& v, int voxelMM)
{
    return v.fwhmInMM ? v.spatialFWHM : v.spatialFWHM * float(std::max(voxelMM, 1));
}

float VtcTemporalFWHMVolumes(const VTCPreprocessingValues& v, float trMs)
{
    // Without a positive TR, a width in seconds comes back unconverted, so the values should pass
    // CheckVTCPreprocessingValues first.
    return v.temporalInSecs && trMs > 0.0f ? v.temporalFWHM / trMs * 1000.0f : v.temporalFWHM;
}

bool VtcAnyStepChosen(const VTCPreprocessingValues& v)
{
    return v.motionCorrection || v.spatialSmoothing || v.temporalSmoothing;
}

std::string CheckVTCPreprocessingValues(const VTCPreprocessingValues& v, int volumes, float trMs)
{
    if (!v.temporalSmoothing)
        return {};
    if (v.highPass) {
        const std::string refused = CheckHighPassCutOff(v.highPassValue, v.highPassUnit, volumes, trMs);
        if (!refused.empty())
            return refused;
        // This limit holds only with the high-pass filter on, and a refused cut-off is reported
        // before it.
        if (volumes <= 10)
            return "ERROR: The VTC has " + std::to_string(volumes) +
                   " volumes: the high-pass filter works on VTCs of at least 11 volumes.";
    }
    if (v.temporalGauss)
        return CheckTemporalFWHM(v.temporalFWHM, v.temporalInSecs ? TemporalFWHMUnit::Seconds : TemporalFWHMUnit::Volumes,
                                 trMs);
    return {};
}

}  // namespace gy
