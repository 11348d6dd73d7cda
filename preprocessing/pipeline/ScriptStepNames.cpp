/*
 * Builds the names that script-run preprocessing steps write under. The suffix functions turn a
 * step's settings into text, and ScriptOutputNames joins such a suffix to the project's file name
 * and prefix unless the caller supplied both names. All of it is string work without state: no
 * file is looked up, so a name already in use is not noticed here.
 */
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
    // NaN and infinity become 0, and the bound of 9.0e18 stays under the long long maximum of
    // about 9.22e18, because converting a value out of range would be undefined.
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
    // One name given alone is ignored, and both are then derived, so file and prefix stay a
    // matching pair.
    if (!newFMRFile.empty() && !newPrefix.empty())
        return {newFMRFile, newPrefix};
    // Only the last dash counts: "s-01-run1-" gives the stem "s-01-run1", but "s-01" without a
    // closing dash gives "s".
    const std::size_t dash = projectPrefix.rfind('-');
    const std::string stem = dash == std::string::npos ? projectPrefix : projectPrefix.substr(0, dash);
    return {ScriptWithoutExtension(projectFile) + suffix + ".fmr", stem + suffix + "-"};
}

std::string ScriptSliceTimingSuffix(int sinc, const SliceOrder& order)
{
    std::string s = sinc != 0 ? "_SCS" : "_SCL";
    s += order.descending ? "D" : "A";
    // interleaved2 is tested first and wins if both flags are set.
    if (order.interleaved2)
        s += "I2";
    else if (order.interleaved)
        s += "I";
    return s;
}

std::string ScriptSpatialGaussianSuffix(bool spaceDomain, bool in3D, float fwhm, SpatialFWHMUnit unit)
{
    std::string s = spaceDomain ? "_SD" : "_FD";
    s += in3D ? "3D" : "2D";
    // The width of 4 pads short numbers, so blanks can occur. 8 mm in 3D in the space domain gives
    // "_SD3DSS8.00mm".
    return s + FormatWithoutBlanks(unit == SpatialFWHMUnit::Millimetres ? "SS%4.2fmm" : "SS%4.2fpx", fwhm);
}

std::string ScriptTemporalGaussianSuffix(bool timeDomain, float fwhm, TemporalFWHMUnit unit)
{
    return std::string(timeDomain ? "_TD" : "_FD") +
           FormatWithoutBlanks(unit == TemporalFWHMUnit::Seconds        ? "TS%4.1fs"
                               : unit == TemporalFWHMUnit::Milliseconds ? "TS%4.1fms"
                                                                        : "TS%4.1fdp",
                               fwhm);
}

std::string ScriptHighPassSuffix(float value, HighPassUnit unit)
{
    // Adding 0.5 before the cut rounds positive values: 2.5 becomes 3.0 and gives "_LTR_THP3c".
    if (unit == HighPassUnit::Cycles)
        return "_LTR_THP" + SsnWholePart(value + 0.5f) + "c";
    return FormatWithoutBlanks(unit == HighPassUnit::Hz ? "_LTR_THP%4.2fHz" : "_LTR_THP%4.2fcp", value);
}

std::string ScriptVtcFrequencyName(const std::string& vtcPath, bool spatial, float highPass, float lowPass)
{
    // Unlike the high-pass suffix, nothing is added before the cut, so 3.9 is written as 3.
    return ScriptWithoutExtension(vtcPath) + (spatial ? "_FSS-" : "_FTS-") + SsnWholePart(highPass) + "-" +
           SsnWholePart(lowPass) + ".vtc";
}

}  // namespace gy
