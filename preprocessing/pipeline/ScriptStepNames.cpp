#include "preprocessing/pipeline/ScriptStepNames.h"

#include "preprocessing/pipeline/PreprocessingChoices.h"

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// The whole part of a number in a file name; one beyond an int (a script may
// pass any) is written whole instead of overflowing the conversion.
std::string SsnWholePart(double v)
{
    const double d = std::isfinite(v) ? std::clamp(v, -9.0e18, 9.0e18) : 0.0;
    return std::to_string(static_cast<long long>(d));
}

}  // namespace

std::string ScriptWithoutExtension(const std::string& path)
{
    return path.size() < 4 ? path : path.substr(0, path.size() - 4);
}

ScriptStepNames ScriptOutputNames(const std::string& newFMRFile, const std::string& newPrefix,
                                  const std::string& projectFile, const std::string& projectPrefix,
                                  const std::string& suffix)
{
    if (!newFMRFile.empty() && !newPrefix.empty())
        return {newFMRFile, newPrefix};
    const std::size_t dash = projectPrefix.rfind('-');
    const std::string stem = dash == std::string::npos ? projectPrefix : projectPrefix.substr(0, dash);
    return {ScriptWithoutExtension(projectFile) + suffix + ".fmr", stem + suffix + "-"};
}

std::string ScriptSliceTimingSuffix(int sinc, int samplingType)
{
    std::string s = sinc != 0 ? "_SCS" : "_SCL";
    if (samplingType >= 0 && samplingType <= 2)
        s += "A";
    else if (samplingType >= 10 && samplingType <= 12)
        s += "D";
    if (samplingType == 2 || samplingType == 12)
        s += "I2";
    else if (samplingType == 1 || samplingType == 11)
        s += "I";
    return s;
}

bool ScriptUnitsAreMM(const std::string& units)
{
    return units == "mm" || units == "MM";
}

bool ScriptUnitsAreSeconds(const std::string& units)
{
    return units == "s" || units == "secs";
}

float ScriptTemporalUnitMilliseconds(const std::string& units)
{
    if (ScriptUnitsAreSeconds(units))
        return 1000.0f;
    return units == "ms" || units == "msec" ? 1.0f : 0.0f;
}

std::string ScriptTemporalUnitRefusal(const std::string& units)
{
    for (const char* word : {"s", "secs", "ms", "msec", "dp", "datapoints", "data points", "volumes"})
        if (units == word)
            return std::string();
    return "ERROR: The unit \"" + units +
           "\" of the temporal FWHM is none of \"s\", \"secs\", \"ms\", \"msec\" (time) and \"dp\", "
           "\"datapoints\", \"data points\", \"volumes\" (data points); nothing was smoothed.";
}

std::string ScriptHighPassUnitRefusal(const std::string& units)
{
    for (const char* word : {"cycles", "CYCLES", "Hz", "HZ", "cp", "cycles/point"})
        if (units == word)
            return std::string();
    return "ERROR: The unit \"" + units +
           "\" of the high-pass cut-off is none of \"cycles\", \"CYCLES\" (cycles in the time course), \"Hz\", "
           "\"HZ\" and \"cp\", \"cycles/point\" (cycles per data point); nothing was filtered.";
}

std::string ScriptSpatialGaussianSuffix(bool spaceDomain, bool in3D, float fwhm, const std::string& units)
{
    std::string s = spaceDomain ? "_SD" : "_FD";
    s += in3D ? "3D" : "2D";
    return s + FormatWithoutBlanks(ScriptUnitsAreMM(units) ? "SS%4.2fmm" : "SS%4.2fpx", fwhm);
}

std::string ScriptTemporalGaussianSuffix(bool timeDomain, float fwhm, const std::string& units)
{
    return std::string(timeDomain ? "_TD" : "_FD") +
           FormatWithoutBlanks(ScriptUnitsAreSeconds(units)                    ? "TS%4.1fs"
                               : ScriptTemporalUnitMilliseconds(units) > 0.0f ? "TS%4.1fms"
                                                                              : "TS%4.1fdp",
                               fwhm);
}

std::string ScriptHighPassSuffix(float value, const std::string& units)
{
    if (units == "cycles" || units == "CYCLES")
        return "_LTR_THP" + SsnWholePart(value + 0.5f) + "c";
    return FormatWithoutBlanks(units == "Hz" || units == "HZ" ? "_LTR_THP%4.2fHz" : "_LTR_THP%4.2fcp", value);
}

ScriptSliceOrder ScriptSliceOrderOf(int type)
{
    ScriptSliceOrder order;
    if (type >= 10 && type <= 12) {
        order.ascending = 0;
        order.descending = 1;
    }
    order.interleaved = type == 1 || type == 11 ? 1 : 0;
    order.interleaved2 = type == 2 || type == 12 ? 1 : 0;
    return order;
}

float ScriptHighPassCycles(float value, const std::string& units, int volumes, float trMs)
{
    if (units == "cycles" || units == "CYCLES")
        return value;
    if (units == "Hz" || units == "HZ")
        return float(volumes) * trMs * value * 0.001f;
    return float(volumes) * value;
}

std::string ScriptVtcFrequencyName(const std::string& vtcPath, bool spatial, float highPass, float lowPass)
{
    return ScriptWithoutExtension(vtcPath) + (spatial ? "_FSS-" : "_FTS-") + SsnWholePart(highPass) + "-" +
           SsnWholePart(lowPass) + ".vtc";
}

}  // namespace gy
