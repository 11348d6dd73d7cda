#pragma once
// The names and parameters of the preprocessing steps that scripts run one at
// a time (Qt-free): the suffix each step appends, the names of the project a
// step writes, the slice order of a sampling type and the high-pass cut-off.
//
// A step that is given both a new FMR file and a new slice prefix takes them
// as they stand; otherwise both are derived from the step's suffix S: the
// project's file name less its last four characters, then S, then ".fmr", and
// the project's prefix cut before its last '-' (whole when it has none), then
// S, then "-". For run1.fmr with the prefix run1- and S = "_LTR" the names
// are run1_LTR.fmr and run1_LTR-.

#include <string>

namespace gy {

// The FMR file (a name in the project folder) and the slice prefix a step writes.
struct ScriptStepNames {
    std::string fmrFile;
    std::string prefix;
};

ScriptStepNames ScriptOutputNames(const std::string& newFMRFile, const std::string& newPrefix,
                                  const std::string& projectFile, const std::string& projectPrefix,
                                  const std::string& suffix);

inline constexpr const char* kScriptMotionSuffix = "_3DMC";
inline constexpr const char* kScriptTrendSuffix = "_LTR";

// Slice scan time correction: "_SCS" (sinc) or "_SCL" (linear), then "A" for
// the sampling types 0..2 or "D" for 10..12, then "I" for 1 and 11 or "I2"
// for 2 and 12; other types add no letter.
std::string ScriptSliceTimingSuffix(int sinc, int samplingType);
// Spatial Gaussian smoothing: "_SD" or "_FD", "3D" or "2D", then the FWHM as
// "SS%4.2fmm" for the units "mm" or "MM", else "SS%4.2fpx"; no blanks.
std::string ScriptSpatialGaussianSuffix(bool spaceDomain, bool in3D, float fwhm, const std::string& units);
// Temporal Gaussian smoothing: "_TD" or "_FD", then "TS%4.1fs" for the units
// "s" or "secs", "TS%4.1fms" for "ms" or "msec", else "TS%4.1fdp"; no blanks.
std::string ScriptTemporalGaussianSuffix(bool timeDomain, float fwhm, const std::string& units);
// Temporal high-pass filter: "_LTR_THP%ic" (value + 0.5, truncated) for the
// units "cycles" or "CYCLES", "_LTR_THP%4.2fHz" for "Hz" or "HZ", else
// "_LTR_THP%4.2fcp"; no blanks.
std::string ScriptHighPassSuffix(float value, const std::string& units);

// Whether the units are millimetres ("mm", "MM") or seconds ("s", "secs");
// anything else counts as pixels or data points (a temporal FWHM also takes
// milliseconds, "ms" and "msec").
bool ScriptUnitsAreMM(const std::string& units);
bool ScriptUnitsAreSeconds(const std::string& units);
// The milliseconds one unit of a temporal FWHM stands for: 1000 for "s" and
// "secs", 1 for "ms" and "msec", 0 for volumes (data points, any other units).
float ScriptTemporalUnitMilliseconds(const std::string& units);

// A unit word a temporal step can not take: "" when it is one of its words
// (a temporal FWHM: "s", "secs", "ms", "msec", or data points "dp",
// "datapoints", "data points", "volumes"; a high-pass cut-off: "cycles",
// "CYCLES", "Hz", "HZ", or cycles per data point "cp", "cycles/point"),
// else the refusal naming the word and the step's words.
std::string ScriptTemporalUnitRefusal(const std::string& units);
std::string ScriptHighPassUnitRefusal(const std::string& units);

// The acquisition order of a slice sampling type: 0 ascending, 1 ascending
// interleaved, 2 ascending with the second interleaving scheme, 10..12 the
// same descending; any other type ascending.
struct ScriptSliceOrder {
    int ascending = 1, descending = 0, interleaved = 0, interleaved2 = 0;
};
ScriptSliceOrder ScriptSliceOrderOf(int samplingType);

// The high-pass cut-off in cycles per time course: the value for "cycles" or
// "CYCLES", volumes x TR (ms) x value x 0.001 for "Hz" or "HZ", volumes x
// value for any other units.
float ScriptHighPassCycles(float value, const std::string& units, int volumes, float trMs);

// The path less its last four characters (the whole path when shorter).
std::string ScriptWithoutExtension(const std::string& path);

// The name of a VTC smoothed in the frequency domain: "%s_FSS-%i-%i.vtc"
// (spatial) or "%s_FTS-%i-%i.vtc" (temporal) with the path less its last four
// characters and the two cut-offs truncated to integers.
std::string ScriptVtcFrequencyName(const std::string& vtcPath, bool spatial, float highPass, float lowPass);

}  // namespace gy
