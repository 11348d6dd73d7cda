#pragma once
// The choices of the FMR and VTC preprocessing commands (Qt-free): the value
// records their dialogs bind, the output names built from the chosen steps,
// the unit conversions of the dialogs and the step parameters the commands
// derive from the choices.

#include <string>
#include <vector>

namespace gy {

// The unit of a high-pass cut-off.
enum class HighPassUnit { Cycles = 1, Hz = 2, CyclesPerPoint = 3 };

// "2D/3D FMR Data Preprocessing": every option of the FMR command. Sizes in
// millimetres, times in whole milliseconds, the reference volume 1-based.
struct FMRPreprocessingValues {
    bool meanIntensity = false;
    bool motionCorrection = true;
    bool sliceTiming = true;
    bool spatialSmoothing = false;
    bool temporalSmoothing = true;

    float inplaneX = 3.0f, inplaneY = 3.0f, sliceThickness = 5.0f, sliceGap = 0.0f;
    bool voxelVerified = false;
    int trMs = 3000, interSliceMs = 100;
    bool timeVerified = false;

    std::string newPrefix;
    std::string newFMRName;
    bool overwrite = false;

    // 3D motion correction.
    bool sincInterpolation = false;  // else trilinear
    bool movies = true;
    bool extendedLog = false;
    bool reducedData = true;
    int maxIterations = 100;
    int intensityThreshold = 100;
    bool startWithLastParams = true;
    int referenceVolume = 1;

    // Slice scan time correction.
    bool sincSliceTiming = true;  // else linear
    bool ascending = true;        // else descending
    bool interleaved = true;
    bool interleaved2 = false;

    // Spatial smoothing: the FWHM in millimetres ("mm") or pixels.
    float spatialFWHM = 4.0f;
    bool fwhmInMM = false;
    bool fwhmInPixels = false;
    bool spaceDomain = true;  // else the frequency domain
    bool smoothing3D = true;

    // Temporal smoothing.
    bool trendRemoval = true;
    bool highPass = true;
    float highPassValue = 3.0f;
    HighPassUnit highPassUnit = HighPassUnit::Cycles;
    bool temporalGauss = false;
    float temporalFWHM = 2.8f;
    bool temporalInSecs = true;  // else data points
};

// "3D VTC Data Preprocessing": every option of the VTC command.
struct VTCPreprocessingValues {
    bool motionCorrection = false;
    bool movies = true;
    bool extendedLog = false;
    bool sincInterpolation = false;
    bool trilinearInterpolation = true;
    bool trendRemoval = true;
    int maxIterations = 100;
    bool reducedData = true;
    bool spatialSmoothing = false;
    bool temporalSmoothing = false;
    float spatialFWHM = 4.0f;
    bool fwhmInMM = false;
    bool fwhmInVoxels = false;
    bool spaceDomain = true;
    bool frequencyDomain = false;
    bool highPass = true;
    float highPassValue = 3.0f;
    HighPassUnit highPassUnit = HighPassUnit::Cycles;
    bool temporalGauss = false;
    float temporalFWHM = 2.8f;
    bool temporalInSecs = false;
    bool temporalInDataPoints = false;
};

// The text of printf-format `format` applied to `value` without its blanks.
std::string FormatWithoutBlanks(const char* format, double value);

// A float as the dialogs' edits show it: up to six significant digits.
std::string FloatEditText(float value);

// A cut-off as cycles per time course of `volumes` volumes of TR trMs.
float HighPassCycles(float value, HighPassUnit unit, int volumes, float trMs);

// A TR or inter-slice time given in whole milliseconds (the dialog's and the
// scripts' values): the run's exact value where the whole milliseconds are
// its own (an inter-slice time of 2000 / 24 ms stays 83.33 when 83 is
// given), else the whole value.
float KeptMilliseconds(float exact, int whole);

// A spatial FWHM as pixels along x, y and slices: millimetres divided by
// each axis's own size (the in-plane resolutions and the slice distance), or
// pixels as given along all three.
void SpatialFWHMPixels(float fwhm, bool inMM, float resolutionX, float resolutionY, float sliceDistance,
                       float pixels[3]);
// Converts a cut-off shown in `from` to `to` as the dialogs do (to cycles: at
// most volumes / 2). False with a message, the value unchanged, when the
// conversion would divide by a TR or a volume count of 0.
bool ConvertHighPass(float& value, HighPassUnit from, HighPassUnit to, int volumes, float trMs, std::string& message);
// A temporal FWHM between seconds and data points (TR in ms); false with a
// message for a TR of 0.
bool ConvertTemporalFWHM(float& value, bool toSeconds, float trMs, std::string& message);
// A spatial FWHM between millimetres and pixels or voxels of `voxelMM`
// millimetres; false with a message for a size of 0.
bool ConvertSpatialFWHM(float& value, bool toMM, float voxelMM, std::string& message);

// The output names of the FMR command: the slice-file prefix and the FMR file.
struct FMROutputNames {
    std::string prefix;
    std::string fmrName;
};
// Builds the names from the document's Prefix and FMR file name: for each
// chosen step that will run, in the order of the steps, the prefix is cut
// after its last "-" and the name before its last ".", then the step's suffix
// is appended. A high-pass filter that cannot run (volumes / 2 cycles or
// more) names neither itself nor the trend removal it would do.
FMROutputNames BuildOutputNames(const FMRPreprocessingValues& values, const std::string& prefix,
                                const std::string& fileName, int volumes);

// The suffix of each FMR step ("" for a step not chosen or not run).
std::string SliceTimingSuffix(const FMRPreprocessingValues& values);
std::string SpatialSmoothingSuffix(const FMRPreprocessingValues& values);
std::string TemporalSmoothingSuffix(const FMRPreprocessingValues& values, int volumes);

// Refuses values the FMR command cannot use, before GO and before the first
// step of the command (for a run of `slices` slices and `volumes` volumes):
// a TR of 0 or below, a negative inter-slice time, slices that do not fit
// into the TR, a voxel size or FWHM the spatial smoothing cannot use, a
// high-pass cut-off the filter cannot use, a temporal FWHM it cannot use
// (the checks of the steps, StepValues.h). "" when fine.
std::string CheckFMRPreprocessingValues(const FMRPreprocessingValues& values, int slices, int volumes);

// The reference volume the motion correction uses: 1-based value minus 1,
// clamped to 0 .. volumes - 1; the iteration limit: at least 2.
int ClampedReferenceVolume(int oneBased, int volumes);
int ClampedIterationLimit(int iterations);
// The fit's voxel steps: with reduced data the sizes / 16, each at least 1.
void MotionSamplingSteps(bool reduced, int dimX, int dimY, int slices, int steps[3]);

// The VTC step suffixes and parameters. voxelMM is the VTC's resolution
// (millimetres per voxel).
std::string VtcSpatialSuffix(const VTCPreprocessingValues& values);
std::string VtcHighPassSuffix(const VTCPreprocessingValues& values);
std::string VtcTemporalGaussSuffix(const VTCPreprocessingValues& values);
// The Gaussian's FWHM in voxels (space domain) or millimetres (frequency domain).
float VtcSpatialFWHMVoxels(const VTCPreprocessingValues& values, int voxelMM);
float VtcSpatialFWHMMillimetres(const VTCPreprocessingValues& values, int voxelMM);
// The temporal FWHM in volumes.
float VtcTemporalFWHMVolumes(const VTCPreprocessingValues& values, float trMs);
// Whether the command runs anything.
bool VtcAnyStepChosen(const VTCPreprocessingValues& values);
// Refuses values the VTC command cannot use, before OK and before the first
// step (for a VTC of `volumes` volumes of TR trMs): a high-pass cut-off the
// filter cannot use or on a VTC of 10 volumes or fewer, a temporal FWHM in
// seconds without a TR (the checks of the steps, StepValues.h). "" when fine.
std::string CheckVTCPreprocessingValues(const VTCPreprocessingValues& values, int volumes, float trMs);

}  // namespace gy
