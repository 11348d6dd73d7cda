#pragma once
// The 3D motion correction of a functional run (FMR) and of a volume time
// course (VTC) in memory, Qt-free: the fit of every volume to the reference
// through the Levenberg-Marquardt steps of the math library, the texts of the
// two logs, the parameter file and the resampling of the corrected volumes.
//
// A failed fit (zero covariance: the minimiser has set g_bPreprocessingAbort
// and shown its message) ends the correction at once; the run or VTC is then
// left as it was, and the caller writes no corrected data.

#include "preprocessing/motion/RigidMotion.h"
#include "view2d/timecourses/RtcFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gy {

// The options of the FMR correction (the document's option members).
struct FmrMotionOptions {
    int referenceVolume = 0;
    int maxIterations = 100;
    int intensityThreshold = 100;
    int samplingStep[3] = {1, 1, 1};  // x, y, slices
    bool startWithLastParams = true;
    bool sinc = false;  // windowed sinc instead of trilinear resampling
    bool extendedLog = false;
    int threads = 1;
};

// The options of the VTC correction.
struct VtcMotionOptions {
    int maxIterations = 100;
    int intensityThreshold = 100;
    int samplingStep = 1;  // 1 every voxel, 2 every second voxel along each axis
    Sampler sampler = Sampler::Trilinear;
    bool extendedLog = false;
    int threads = 1;
};

// The run in memory: `volumes` buffers of dimX x dimY x slices values.
struct FmrMotionRun {
    std::uint16_t* const* volumes = nullptr;
    int volumeCount = 0;
    MotionGrid grid;  // dimZ = slices; spacing = in-plane resolution and slice distance (mm)
};

// What one fit ended with.
struct MotionVolumeFit {
    int iterations = 0;  // the "n_its" of the log
    MotionParameters parameters{};
    bool aborted = false;  // the minimiser failed (g_bPreprocessingAbort is set)
};

// The result of a correction: the parameters of every volume (zero for the
// reference and for volumes never fitted), the log texts, and whether a fit
// failed.
struct MotionCorrectionResult {
    bool aborted = false;
    std::string message;  // why, when it was not the fit (the minimiser shows its own message)
    std::vector<MotionParameters> parameters;
    std::string mainLog;
    std::string verboseLog;  // empty without the verbose log
};

// Called after every fitted volume (0-based) with its parameters.
using MotionProgress = std::function<void(int volume, const MotionParameters& parameters)>;

// The messages of the refusals before any work.
extern const char* const kMotionRunTooSmall;    // fewer than 3 slices or 2 volumes
extern const char* const kMotionBadReference;   // the reference volume is not in the run
extern const char* const kMotionLogOpenError;   // "ERROR: Can not open motion correction log file."
extern const char* const kMotionNoMemory;       // "ERROR: Insufficient memory for creating volume for motion correction!"
extern const char* const kMotionRtcOpenError;   // "Can not open .rtc file for saving motion correction parameters !"

// "" when the run can be corrected, else the message.
std::string CheckFmrMotionRun(const MotionGrid& grid, int volumes, const FmrMotionOptions& options);

// The header lines of the FMR logs.
std::string FmrMotionLogHeader(const FmrMotionOptions& options);
// The header lines of the VTC logs.
std::string VtcMotionLogHeader(const VtcMotionOptions& options);
// One entry of the verbose log (volume and iteration as they are written).
std::string MotionVerboseEntry(int volume, int iteration, float error, float lambda,
                               const std::array<float, 6>& meanGradient, const MotionParameters& p);
// The main log's line of an FMR volume and of a VTC volume.
std::string FmrMotionLogLine(int volume, int iterations, const MotionParameters& p);
std::string VtcMotionLogLine(int volume, int iterations, const MotionParameters& p);

// A fit also stops (aborted) at its next step once the program was sent a
// termination signal; the step then changes nothing and says so with this
// message ("" while no signal was taken).
std::string MotionStoppedMessage();

// One FMR fit: `moving` onto `reference` from the start values, at most
// maxIterations + 1 steps, with the stop rule of the run correction (while
// the error still falls steeply, a step refused because it overshot is
// retried shorter unless it was below 0.001 mm or degree). Verbose
// entries go to `verbose` when it is not null (volume is the 0-based index).
MotionVolumeFit FitVolumeMotion(FmrMotionModel& model, const std::uint16_t* reference, const std::uint16_t* moving,
                             const MotionParameters& start, int maxIterations, int volume, std::string* verbose);
// One VTC fit from zero: at most maxIterations steps (volume is the time
// point), with the same rule for refused steps.
MotionVolumeFit FitVtcVolume(VtcMotionModel& model, const std::uint16_t* reference, const std::uint16_t* moving,
                             int maxIterations, int volume, std::string* verbose);

// Corrects the run in place: every volume but the reference, in increasing
// order, is fitted and replaced by its resampled form. Progress goes to
// g_ComputingPercent. Clears g_bPreprocessingAbort first. On a failed fit the
// run is left as it was (volumes corrected before the failure are put back).
MotionCorrectionResult CorrectFmrRunMotion(const FmrMotionRun& run, const FmrMotionOptions& options,
                                           const MotionProgress& progress = {});

// The VTC in memory: nx x ny x nz voxels, `volumes` time points, each voxel's
// time course contiguous (value of voxel v at time t at data[v x volumes +
// t]). Time points 1 .. volumes - 1 are fitted to time point 0; only when
// every fit succeeded are they replaced by their resampled forms.
struct VtcMotionData {
    std::uint16_t* data = nullptr;
    int nx = 0, ny = 0, nz = 0;
    int volumes = 0;
};
std::string CheckVtcMotionData(const VtcMotionData& vtc);
MotionCorrectionResult CorrectVtcMotion(const VtcMotionData& vtc, const VtcMotionOptions& options,
                                        const MotionProgress& progress = {});

// The parameter file: a design matrix of the six predictors over the volumes.
RtcFile MotionParametersRtc(const std::vector<MotionParameters>& parameters);

// Where the outputs of a run's correction go: beside the .fmr, named by its
// file name up to its last '.' ("_3DMC.log", "_3DMC.rtc", "_Pre3DMC.avi",
// "_Post3DMC.avi"; "3DMC.log" and "3DMC.rtc" when the name has no '.', the
// movies then after the whole name), the verbose log by the document's file
// name ("<name>_3DMC_verbose.log"). folder: the project folder, used when
// the path has no folder. outputFMR: the project the corrected run is saved
// as, when a script named it: the files are then named by it instead (its
// name up to its last '.', without a trailing "_3DMC", followed by
// "_3DMC.log", "_3DMC.rtc", "_3DMC_verbose.log" and the movies' endings), so
// that a second correction of the same run keeps the first one's files.
struct FmrMotionFiles {
    std::string mainLog, verboseLog, rtc, preMovie, postMovie;
};
FmrMotionFiles FmrMotionFileNames(const std::string& fmrPath, const std::string& fileName, const std::string& folder,
                                  const std::string& outputFMR = std::string());

// The logs of a VTC's correction, beside the VTC: "3DMC_<name>_vtc.log" and
// "3DMC_verbose_<name>_vtc.log" with the VTC's file name without ".vtc".
struct VtcMotionFiles {
    std::string mainLog, verboseLog;
};
VtcMotionFiles VtcMotionFileNames(const std::string& vtcPath, const std::string& folder);

// The predictor names, in parameter order.
extern const char* const kMotionParameterNames[6];

}  // namespace gy
