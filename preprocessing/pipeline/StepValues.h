#pragma once
// The values the preprocessing steps take, and the one check of each that the
// preprocessing dialogs, the script members and the bus share (Qt-free). A
// step takes only values it can honour: any other is refused before a file
// is touched, with an "ERROR:" text that names the value given and the range
// or the words the step takes. A check returns "" when the step can honour
// the values.
//
// Unit words are matched in ASCII without regard to letter case ("MM", "Hz",
// "hz" and "HZ" are the same word), with the blanks (spaces and tabs) around
// them ignored ("mm " is "mm"); any other word is refused, never taken as
// another unit.

#include "preprocessing/pipeline/PreprocessingChoices.h"

#include <string>

namespace gy {

// The unit of a spatial FWHM: "mm", or pixels ("px", "pixel", "pixels").
enum class SpatialFWHMUnit { Millimetres, Pixels };
// The unit of a temporal FWHM: seconds ("s", "sec", "secs"), milliseconds
// ("ms", "msec") or volumes ("dp", "volumes", "data points").
enum class TemporalFWHMUnit { Seconds, Milliseconds, Volumes };

// The unit a word names: "" with `unit` set, or the refusal of any other word.
// The high-pass cut-off takes "cycles" (per time course), "Hz" and
// "cycles/point" (also "cp").
std::string SpatialFWHMUnitOf(const std::string& word, SpatialFWHMUnit& unit);
std::string TemporalFWHMUnitOf(const std::string& word, TemporalFWHMUnit& unit);
std::string HighPassUnitOf(const std::string& word, HighPassUnit& unit);

// The unit's words as the refusals and the names show them: "mm", "pixels";
// "s", "ms", "volumes"; "cycles", "Hz", "cycles per point".
const char* UnitName(SpatialFWHMUnit unit);
const char* UnitName(TemporalFWHMUnit unit);
const char* UnitName(HighPassUnit unit);

// ---- slice scan time correction ----------------------------------------------------

// The acquisition order of the slices.
struct SliceOrder {
    int ascending = 1, descending = 0, interleaved = 0, interleaved2 = 0;
};

// The order of a script's slice sampling type: 0 ascending, 1 ascending
// interleaved, 2 ascending with the second interleaving scheme, 10, 11 and 12
// the same descending. "" with `order` set, or the refusal of any other type.
std::string SliceOrderOfSamplingType(int type, SliceOrder& order);

// The times of a slice scan time correction: a TR above 0 ms, an inter-slice
// time of at least 0 ms, and the slices of a volume within its TR (slices x
// inter-slice time at most TR; "ERROR: NrOfSlices * InterSliceTime > TR !"
// followed by the numbers).
std::string CheckSliceTimingTimes(int slices, double trMs, double interSliceMs);

// ---- the frequency-domain filters ---------------------------------------------------

// The two cut-offs of a frequency-domain filter as scripts give them: each at
// least 0, and the low-pass above the high-pass ("ERROR: LowPass value must
// be greater than HighPass value!" followed by the two values).
std::string CheckFrequencyCutOffs(int highPass, int lowPass);

// The temporal filter's cut-offs in cycles per time course for a course of
// `volumes` volumes: the high-pass from 0 to below half the volumes (the
// highest frequency the course holds), the low-pass above it.
std::string CheckTemporalCutOffs(float highPassCycles, float lowPassCycles, int volumes);

// The cut-off of the temporal high-pass filter (with the low-pass at the
// number of volumes) given in `unit`; the refusal names it in that unit and
// in cycles per time course.
std::string CheckHighPassCutOff(float value, HighPassUnit unit, int volumes, float trMs);

// ---- Gaussian smoothing -----------------------------------------------------------

// A spatial FWHM and the voxel it is measured against: above 0; in
// millimetres, pixels of x, y and (acrossSlices) a slice distance (thickness
// + gap) above 0 mm; the kernel along each axis at most 101 values (an FWHM
// below 28.06 pixels).
std::string CheckSpatialFWHM(float fwhm, SpatialFWHMUnit unit, float resolutionX, float resolutionY,
                             float sliceThickness, float sliceGap, bool acrossSlices);

// A temporal FWHM: above 0; in seconds or milliseconds a TR above 0 ms; the
// kernel at most 101 volumes long (an FWHM below 28.06 volumes).
std::string CheckTemporalFWHM(float fwhm, TemporalFWHMUnit unit, float trMs);
// The FWHM in volumes.
float TemporalFWHMInVolumes(float fwhm, TemporalFWHMUnit unit, float trMs);

}  // namespace gy
