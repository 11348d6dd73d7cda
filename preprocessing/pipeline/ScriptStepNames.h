#pragma once
// The names of the preprocessing steps that scripts run one at a time
// (Qt-free): the suffix each step appends and the names of the project a step
// writes. The units and sampling types the steps take are StepValues.h's.
//
// A step that is given both a new FMR file and a new slice prefix takes them
// as they stand; otherwise both are derived from the step's suffix S: the
// project's file name less its last four characters, then S, then ".fmr", and
// the project's prefix cut before its last '-' (whole when it has none), then
// S, then "-". For run1.fmr with the prefix run1- and S = "_LTR" the names
// are run1_LTR.fmr and run1_LTR-.

#include "preprocessing/pipeline/StepValues.h"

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

// Slice scan time correction: "_SCS" (sinc) or "_SCL" (linear), then "A"
// ascending or "D" descending, then "I" interleaved or "I2" interleaved
// beginning with the second slice.
std::string ScriptSliceTimingSuffix(int sinc, const SliceOrder& order);
// Spatial Gaussian smoothing: "_SD" or "_FD", "3D" or "2D", then the FWHM as
// "SS%4.2fmm" in millimetres, else "SS%4.2fpx"; no blanks.
std::string ScriptSpatialGaussianSuffix(bool spaceDomain, bool in3D, float fwhm, SpatialFWHMUnit unit);
// Temporal Gaussian smoothing: "_TD" or "_FD", then "TS%4.1fs" in seconds,
// "TS%4.1fms" in milliseconds, else "TS%4.1fdp"; no blanks.
std::string ScriptTemporalGaussianSuffix(bool timeDomain, float fwhm, TemporalFWHMUnit unit);
// Temporal high-pass filter: "_LTR_THP%ic" (value + 0.5, truncated) in
// cycles, "_LTR_THP%4.2fHz" in Hz, "_LTR_THP%4.2fcp" in cycles per point; no
// blanks.
std::string ScriptHighPassSuffix(float value, HighPassUnit unit);

// The path less its last four characters (the whole path when shorter).
std::string ScriptWithoutExtension(const std::string& path);

// The name of a VTC smoothed in the frequency domain: "%s_FSS-%i-%i.vtc"
// (spatial) or "%s_FTS-%i-%i.vtc" (temporal) with the path less its last four
// characters and the two cut-offs truncated to integers.
std::string ScriptVtcFrequencyName(const std::string& vtcPath, bool spatial, float highPass, float lowPass);

}  // namespace gy
