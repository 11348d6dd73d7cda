/*
 * Estimates how the head moved in each volume of a run, as three translations and three rotations
 * against a reference volume, and resamples the volumes to undo it. CorrectFmrRunMotion and
 * CorrectVtcMotion both work in two passes: the first fits the volumes and collects parameters and
 * log text, the second rewrites the data, so an abort during fitting leaves the run as it was.
 * Each fit calls a Marquardt minimiser repeatedly, with lambda and the parameters carried from
 * call to call. The abort flag is global, cleared at the start of a correction and read after each
 * minimiser call. The remaining functions build the log texts, the output file names and the
 * parameter file.
 */
#include "preprocessing/motion/MotionCorrection.h"

#include "platform/AsciiCase.h"
#include "platform/ProgramEnd.h"
#include "preprocessing/PreprocessingGlobals.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace gy {

const char* const kMotionRunTooSmall =
    "ERROR: 3D motion correction needs a run of at least 3 slices and 2 volumes; nothing was changed.";
const char* const kMotionBadReference =
    "ERROR: The reference volume of the 3D motion correction is not a volume of the run; nothing was changed.";
const char* const kMotionLogOpenError = "ERROR: Can not open motion correction log file.";
const char* const kMotionNoMemory = "ERROR: Insufficient memory for creating volume for motion correction!";
const char* const kMotionRtcOpenError = "Can not open .rtc file for saving motion correction parameters !";

// The order is that of the indices in MotionParameters: 0 to 2 are translations, 3 to 5 rotations.
// MotionParametersRtc pairs names and values by index, so the two must change together.
const char* const kMotionParameterNames[6] = {"X translation [mm]", "Y translation [mm]", "Z translation [mm]",
                                              "X rotation [deg]",   "Y rotation [deg]",   "Z rotation [deg]"};

namespace {

std::string MotionFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into a stack buffer first and falls back to an allocated string for text of 512
// characters or more. A formatting error gives an empty string.
std::string MotionFormat(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    // The first pass returned the full length needed, without the terminator, hence the extra
    // character here and the resize afterwards. The argument list was used up by that pass and has
    // to be started again.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The caller's side of the minimiser: parameters, free flags and matrices.
struct MotionFitState {
    // The six parameters, starting from no motion. The minimiser changes them through A(), and
    // Parameters() reads them back from here.
    float a[6] = {0, 0, 0, 0, 0, 0};
    // A 1 marks a parameter as free to be fitted; here all six are.
    std::int32_t ia[6] = {1, 1, 1, 1, 1, 1};
    float covar[36] = {};
    float alpha[36] = {};
    float chisq = 0.0f;
    // A negative lambda tells the minimiser that a new fit begins. Afterwards it holds the current
    // damping and must be passed on unchanged between calls.
    float lambda = -1.0f;

    // The minimiser counts from 1, so these wrappers give the zero-based arrays the index range 1
    // to 6; its element 1 is a[0].
    FloatVector A() { return FloatVector(a, 1, 6); }
    IntVector IA() { return IntVector(ia, 1, 6); }
    FloatMatrix Covar() { return FloatMatrix(covar, 1, 6, 1, 6); }
    FloatMatrix Alpha() { return FloatMatrix(alpha, 1, 6, 1, 6); }
    MotionParameters Parameters() const { return {a[0], a[1], a[2], a[3], a[4], a[5]}; }
};

// Ends the fit in progress and releases the minimiser's storage.
void FinishMotionFit(RigidMotionModel& model, MotionFitState& s, const std::uint16_t* reference,
                     const std::uint16_t* moving)
{
    // Lambda 0 is the closing call, the counterpart of the -1 that opens a fit. FMR fits are
    // closed through this same VTC minimiser call.
    s.lambda = 0.0f;
    // Without a covariance to report the fit is over all the same.
    (void)MarquardtMinimizeVTCMotion(moving, reference, model.ResampledVolume(), 0, s.A(), s.IA(), 6, s.Covar(),
                                     s.Alpha(), &s.chisq, &s.lambda, model);
}

// The mean squared error per compared voxel, so that the stopping limits do not depend on how many
// voxels were used. If no voxel was compared, the previous error is returned and the fit sees no
// progress; on the first call that value is 0, which ends the fit at once.
float MotionFitError(const RigidMotionModel& model, float chisq, float previous)
{
    const std::int32_t n = model.FitVoxelCount();
    return n > 0 ? chisq / static_cast<float>(n) : previous;
}

// A refused step (the error rose, lambda grew) ends a fit as before, unless
// the fit was still falling steeply (its last step taken lowered the error by
// a hundredth or more) and the refused step was not small: a step that
// overshot the minimum is then tried again, shorter, rather than left where
// the cost still falls. Near the minimum, where noise refuses steps, a fit
// ends at the first refusal. Steps in millimetres or voxels, and degrees.
constexpr float kMotionSmallestRefusedStep = 0.001f;
constexpr float kMotionSteepFall = 0.01f;

// What a fit knows of its steps.
struct MotionStepTrack {
    float lastFall = 0.0f;  // relative fall of the error in the last step taken

    // After a call: whether lambda grew (the step was refused); keeps the
    // fall of a step taken.
    bool Refused(float lambdaBefore, float lambdaAfter, float error, float previous, int k)
    {
        // On the opening call lambda is still -1, and any positive result would look like growth.
        // It is therefore compared with 0.001, the value the minimiser starts from. A change from
        // 0.001 to 0.01 is a refusal, one to 0.0001 a step taken.
        const float tried = lambdaBefore < 0.0f ? 0.001f : lambdaBefore;
        const bool refused = lambdaAfter > tried;
        // The first call has no earlier error to compare with, and a previous error of 0 would
        // divide by zero. A fall from 200 to 190 gives 0.05. A refused step leaves the value
        // alone, so it still describes the last step that was taken.
        if (!refused && k > 0 && previous > 0.0f)
            lastFall = (previous - error) / previous;
        return refused;
    }
    bool RetryRefused() const
    {
        // MarquardtLastTrialChange takes no argument and speaks of the latest minimiser call, so
        // ask before making another. A last fall of 0.05 with a trial change of 0.2 is retried;
        // with a trial change of 0.0005 it is not.
        return lastFall >= kMotionSteepFall && MarquardtLastTrialChange() >= kMotionSmallestRefusedStep;
    }
};

}  // namespace

// Returns an empty string when the run can be corrected, otherwise the message to show. It is
// called before anything is written, which is what lets the messages say that nothing was changed.
std::string CheckFmrMotionRun(const MotionGrid& grid, int volumes, const FmrMotionOptions& options)
{
    if (grid.dimZ < 3 || volumes < 2 || grid.dimX < 1 || grid.dimY < 1)
        return kMotionRunTooSmall;
    if (options.referenceVolume < 0 || options.referenceVolume >= volumes)
        return kMotionBadReference;
    // Written as a negated comparison so that a spacing that is not a number is refused too; a
    // test for <= 0 would let it pass.
    if (!(grid.spacingX > 0.0f) || !(grid.spacingY > 0.0f) || !(grid.spacingZ > 0.0f))
        return "ERROR: The run's voxel sizes and slice distance must be above 0 for 3D motion correction; nothing "
               "was changed.";
    return {};
}

std::string FmrMotionLogHeader(const FmrMotionOptions& o)
{
    std::string text = o.sinc ? "InterpolationMethod: WindowedSincFunction\n" : "InterpolationMethod: Trilinear\n";
    // Steps below 1 count as 1, so steps of 0, 1 and 1 are logged as the full data set.
    const int sx = std::max(1, o.samplingStep[0]), sy = std::max(1, o.samplingStep[1]),
              sz = std::max(1, o.samplingStep[2]);
    if (sx == 1 && sy == 1 && sz == 1)
        text += "FullDataSet: Yes\n";
    else
        text += MotionFormat("FullDataSet: No   (sampling: %i %i %i)\n", sx, sy, sz);
    text += MotionFormat("MaxNrOfLevMarqIterations: %i\n\n", o.maxIterations);
    return text;
}

std::string VtcMotionLogHeader(const VtcMotionOptions& o)
{
    std::string text;
    switch (o.sampler) {
    case Sampler::Sinc:
        text = "InterpolationMethod: WindowedSincFunction\n";
        break;
    case Sampler::Trilinear:
        text = "InterpolationMethod: Trilinear\n";
        break;
    case Sampler::Nearest:
        text = "InterpolationMethod: NearestNeighbor\n";
        break;
    }
    // One step serves all three axes here, and the log does not state its size.
    text += o.samplingStep == 1 ? "FullDataSet: Yes\n" : "FullDataSet: No\n";
    text += MotionFormat("MaxNrOfLevMarqIterations: %i\n\n", o.maxIterations);
    return text;
}

// Pairs each gradient component with its parameter by index, in the stored order. The VTC log line
// uses another order, so the X row here is not its dx.
std::string MotionVerboseEntry(int volume, int iteration, float error, float lambda,
                               const std::array<float, 6>& g, const MotionParameters& p)
{
    return MotionFormat("volume: %i iteration: %i   Error: %f   Lambda: %e\nGradientX: %f   TranslX: %f\nGradientY: "
                        "%f   TranslY: %f\nGradientZ: %f   TranslZ: %f\nGradRotX: %f   RotX: %f\nGradRotY: %f   "
                        "RotY: %f\nGradRotZ: %f   RotZ: %f\n\n",
                        volume, iteration, static_cast<double>(error), static_cast<double>(lambda),
                        static_cast<double>(g[0]), static_cast<double>(p[0]), static_cast<double>(g[1]),
                        static_cast<double>(p[1]), static_cast<double>(g[2]), static_cast<double>(p[2]),
                        static_cast<double>(g[3]), static_cast<double>(p[3]), static_cast<double>(g[4]),
                        static_cast<double>(p[4]), static_cast<double>(g[5]), static_cast<double>(p[5]));
}

// Prints the parameters in stored order. The caller passes a volume number counted from 1.
std::string FmrMotionLogLine(int volume, int iterations, const MotionParameters& p)
{
    return MotionFormat("-> volume: %4i   n_its: %4i   dx: %6.4f mm  dy: %6.4f mm  dz: %6.4f mm    rx: %6.4f degs   "
                        "ry: %6.4f degs  rz: %6.4f degs\n",
                        volume, iterations, static_cast<double>(p[0]), static_cast<double>(p[1]),
                        static_cast<double>(p[2]), static_cast<double>(p[3]), static_cast<double>(p[4]),
                        static_cast<double>(p[5]));
}

// The axes are permuted for the log: dx, dy, dz show parameters 2, 0, 1 and rx, ry, rz show 5, 3,
// 4. Stored translations of 1, 2 and 3 thus appear as dx 3, dy 1, dz 2. The stored parameters and
// the verbose log keep their own order. The volume number counts from 0, unlike in the FMR log.
std::string VtcMotionLogLine(int volume, int iterations, const MotionParameters& p)
{
    return MotionFormat("-> volume: %4i   n_its: %4i   dx: %6.4f dy: %6.4f dz: %6.4f    rx: %6.4f ry: %6.4f rz: "
                        "%6.4f\n",
                        volume, iterations, static_cast<double>(p[2]), static_cast<double>(p[0]),
                        static_cast<double>(p[1]), static_cast<double>(p[5]), static_cast<double>(p[3]),
                        static_cast<double>(p[4]));
}

// Fits one volume from the given start values, calling the minimiser until the error settles or
// the limit is reached. The limit is inclusive: with maxIterations 5 up to six calls are made. If
// verbose is not null, one entry per completed call is appended to it.
MotionVolumeFit FitVolumeMotion(FmrMotionModel& model, const std::uint16_t* reference, const std::uint16_t* moving,
                             const MotionParameters& start, int maxIterations, int volume, std::string* verbose)
{
    MotionFitState s;
    for (int j = 0; j < 6; ++j)
        s.a[j] = start[static_cast<std::size_t>(j)];
    MotionVolumeFit fit;
    int k = 0;
    int calls = 0;
    float previous = 0.0f;
    MotionStepTrack track;
    s.lambda = -1.0f;
    while (k <= maxIterations) {
        ++calls;
        const float lambdaBefore = s.lambda;
        const bool ok = MarquardtMinimizeFMRMotion(moving, reference, model.ResampledVolume(), 0, s.A(), s.IA(), 6,
                                                   s.Covar(), s.Alpha(), &s.chisq, &s.lambda, model);
        // A failed minimiser call, the abort flag and the end of the program share one exit. The
        // caller must look at aborted before it uses the parameters.
        if (!ok || g_bPreprocessingAbort || ProgramEndSignal() != 0) {
            fit.aborted = true;
            fit.iterations = k + 1;
            return fit;  // the parameters stay zero
        }
        const float error = MotionFitError(model, s.chisq, previous);
        if (verbose)
            *verbose += MotionVerboseEntry(volume + 1, k + 1, error, s.lambda, model.MeanGradient(), s.Parameters());
        const bool refused = track.Refused(lambdaBefore, s.lambda, error, previous, k);
        // An error of 0 ends the fit at once. Otherwise it goes on while the error rises or falls
        // by at least 0.0001, during the first two calls whatever the change, and after a refused
        // step worth retrying. At k = 2 a change from 12.5 to 12.49995 is too small and stops it,
        // unless the retry applies.
        const bool goOn = error != 0.0f && (error > previous || previous - error >= 0.0001f || k <= 1 ||
                                            (refused && track.RetryRefused()));
        if (!goOn)
            break;
        previous = error;
        ++k;
    }
    // With a negative limit the loop makes no call, and there is no open fit to end.
    if (calls > 0)
        FinishMotionFit(model, s, reference, moving);
    // k is zero-based: a fit that settles at k = 3 has made four calls.
    fit.iterations = k + 1;
    fit.parameters = s.Parameters();
    return fit;
}

// The VTC counterpart of FitVolumeMotion. It always starts from zero motion, and its limit is
// exclusive: with maxIterations 5 at most five calls are made, and with 0 none, which leaves the
// parameters at zero.
MotionVolumeFit FitVtcVolume(VtcMotionModel& model, const std::uint16_t* reference, const std::uint16_t* moving,
                             int maxIterations, int volume, std::string* verbose)
{
    MotionFitState s;
    MotionVolumeFit fit;
    float previous = 0.0f;
    MotionStepTrack track;
    // This value stays if the loop runs its full length; an early stop replaces it with the index
    // of the last call.
    int k = std::max(0, maxIterations);
    s.lambda = -1.0f;
    int j = 0;
    for (; j < maxIterations; ++j) {
        const float lambdaBefore = s.lambda;
        const bool ok = MarquardtMinimizeVTCMotion(moving, reference, model.ResampledVolume(), 0, s.A(), s.IA(), 6,
                                                   s.Covar(), s.Alpha(), &s.chisq, &s.lambda, model);
        if (!ok || g_bPreprocessingAbort || ProgramEndSignal() != 0) {
            fit.aborted = true;
            fit.iterations = j + 1;
            return fit;
        }
        const float error = MotionFitError(model, s.chisq, previous);
        if (verbose)
            *verbose += MotionVerboseEntry(volume, j + 1, error, s.lambda, model.MeanGradient(), s.Parameters());
        const bool refused = track.Refused(lambdaBefore, s.lambda, error, previous, j);
        // The same stopping rule as in FitVolumeMotion, stated as the condition to stop. The size
        // of the fall counts from the third call on, an error of 0 from the first.
        if (error == 0.0f || (j >= 2 && !(error > previous) && previous - error < 0.0001f &&
                              !(refused && track.RetryRefused()))) {
            k = j;
            // Break skips the loop's own increment. Counting the call here makes j at least 1 even
            // when the first call stops the fit, so the fit is still closed below.
            ++j;
            break;
        }
        previous = error;
    }
    if (j > 0)
        FinishMotionFit(model, s, reference, moving);
    fit.iterations = k + 1;
    fit.parameters = s.Parameters();
    return fit;
}

// The text is empty unless the program is ending, so a result can be aborted with no message.
// Callers must test the flag, not the text.
std::string MotionStoppedMessage()
{
    return ProgramEndSignal() != 0 ? StepStoppedByProgramEnd("Nothing was changed.") : std::string();
}

// Corrects the run in place, in the volumes that run.volumes points to. On failure the result has
// aborted set and those volumes are untouched, though parameters and logs may already hold entries
// for the volumes fitted so far.
MotionCorrectionResult CorrectFmrRunMotion(const FmrMotionRun& run, const FmrMotionOptions& options,
                                           const MotionProgress& progress)
{
    MotionCorrectionResult result;
    // Clears a request left from an earlier step, which would otherwise stop the first fit.
    g_bPreprocessingAbort = 0;
    const int n = run.volumeCount;
    result.message = CheckFmrMotionRun(run.grid, n, options);
    // Runs when the check above found nothing, and stops at the first volume that is missing.
    for (int v = 0; result.message.empty() && v < n; ++v)
        if (!run.volumes || !run.volumes[v])
            result.message = "ERROR: No functional run is held in memory.";
    if (!result.message.empty()) {
        result.aborted = true;
        return result;
    }
    // All entries start at zero motion, and the reference volume keeps that entry because both
    // loops skip it.
    result.parameters.assign(static_cast<std::size_t>(std::max(0, n)), MotionParameters{});
    result.mainLog = FmrMotionLogHeader(options);
    if (options.extendedLog)
        result.verboseLog = result.mainLog;
    FmrMotionModel model(run.grid, options.sinc ? Sampler::Sinc : Sampler::Trilinear, options.samplingStep,
                         options.intensityThreshold, options.threads);
    if (!model.Valid()) {
        result.aborted = true;
        result.message = kMotionNoMemory;
        return result;
    }
    const std::size_t values = run.grid.Voxels();
    const std::uint16_t* reference = run.volumes[options.referenceVolume];
    // A reduced data set fits smoothed volumes (SmoothForSampledFit).
    std::vector<std::uint16_t> smoothedReference;
    // Without smoothing the fits read the reference straight from the run. With it they read this
    // buffer, which has to live until the last fit is done.
    if (SampledFitIsSmoothed(options.samplingStep)) {
        try {
            smoothedReference.resize(values);
        } catch (const std::bad_alloc&) {
            smoothedReference.clear();
        }
        if (smoothedReference.empty() ||
            !SmoothForSampledFit(run.grid, options.samplingStep, reference, smoothedReference.data())) {
            result.aborted = true;
            result.message = kMotionNoMemory;
            return result;
        }
        reference = smoothedReference.data();
    }
    // The fits read the volumes as they were; the run changes only after the
    // last fit succeeded.
    for (int v = 0; v < n; ++v) {
        if (v == options.referenceVolume)
            continue;
        // The fit reads the moving volume from SourceVolume, so this call has to fill it for a
        // full data set too, where no smoothing is wanted.
        if (!SmoothForSampledFit(run.grid, options.samplingStep, run.volumes[v], model.SourceVolume())) {
            result.aborted = true;
            result.message = kMotionNoMemory;
            return result;
        }
        ReportStepProgress(v + 1, n);
        MotionParameters start{};
        // Neighbouring volumes tend to lie close together, so the fit can begin near the last
        // result, drawn a little towards zero: 1.0 mm becomes 0.9 mm. The volume right after the
        // reference starts from zero, since the reference's own entry is zero.
        if (options.startWithLastParams && v > 0)
            for (int j = 0; j < 6; ++j)
                start[static_cast<std::size_t>(j)] = 0.9f * result.parameters[static_cast<std::size_t>(v - 1)][static_cast<std::size_t>(j)];
        const MotionVolumeFit fit = FitVolumeMotion(model, reference, model.SourceVolume(), start, options.maxIterations,
                                                 v, options.extendedLog ? &result.verboseLog : nullptr);
        if (fit.aborted) {
            result.aborted = true;
            result.message = MotionStoppedMessage();
            return result;
        }
        result.parameters[static_cast<std::size_t>(v)] = fit.parameters;
        if (progress)
            progress(v, fit.parameters);
        if (options.extendedLog)
            result.verboseLog += "\n\n";
        result.mainLog += FmrMotionLogLine(v + 1, fit.iterations, fit.parameters);
    }
    for (int v = 0; v < n; ++v) {
        if (v == options.referenceVolume)
            continue;
        // SourceVolume still holds the last fitted volume, possibly smoothed. The original values
        // are copied in again, because resampling writes to the very volume it would otherwise
        // read from.
        std::memcpy(model.SourceVolume(), run.volumes[v], values * sizeof(std::uint16_t));
        model.ResampleFMRVolume(model.SourceVolume(), run.volumes[v], result.parameters[static_cast<std::size_t>(v)]);
    }
    return result;
}

std::string CheckVtcMotionData(const VtcMotionData& vtc)
{
    if (!vtc.data || vtc.nx < 1 || vtc.ny < 1 || vtc.nz < 3 || vtc.volumes < 2)
        return "ERROR: 3D motion correction needs a VTC of at least 3 planes and 2 volumes in memory; nothing was "
               "changed.";
    return {};
}

// Corrects the VTC data in place against its first volume, which is the fixed reference here.
// Entry 0 of the parameters therefore stays zero and both loops begin at 1.
MotionCorrectionResult CorrectVtcMotion(const VtcMotionData& vtc, const VtcMotionOptions& options,
                                        const MotionProgress& progress)
{
    MotionCorrectionResult result;
    g_bPreprocessingAbort = 0;
    const int n = vtc.volumes;
    result.message = CheckVtcMotionData(vtc);
    if (!result.message.empty()) {
        result.aborted = true;
        return result;
    }
    result.parameters.assign(static_cast<std::size_t>(std::max(0, n)), MotionParameters{});
    result.mainLog = VtcMotionLogHeader(options);
    if (options.extendedLog)
        result.verboseLog = result.mainLog;
    // The voxel spacings keep the defaults of MotionGrid; just the dimensions are taken from the
    // VTC.
    MotionGrid grid;
    grid.dimX = vtc.nx;
    grid.dimY = vtc.ny;
    grid.dimZ = vtc.nz;
    VtcMotionModel model(grid, options.sampler, options.samplingStep, options.intensityThreshold, options.threads);
    std::vector<std::uint16_t> reference;
    try {
        reference.resize(grid.Voxels());
    } catch (const std::bad_alloc&) {
        reference.clear();
    }
    if (!model.Valid() || reference.empty()) {
        result.aborted = true;
        result.message = kMotionNoMemory;
        return result;
    }
    const std::size_t voxels = grid.Voxels();
    const std::size_t stride = static_cast<std::size_t>(n);
    // The values of one voxel over time lie next to each other, so a volume has to be collected
    // with a stride of n. With 100 volumes, voxel 2 at time 5 is element 205.
    auto gather = [&](int t, std::uint16_t* out) {
        const std::uint16_t* p = vtc.data + t;
        for (std::size_t i = 0; i < voxels; ++i)
            out[i] = p[i * stride];
    };
    // A reduced data set fits smoothed volumes (SmoothForSampledFit).
    const int steps[3] = {options.samplingStep, options.samplingStep, options.samplingStep};
    gather(0, reference.data());
    // Input and output are the same buffer here and in the loop below, so SmoothForSampledFit has
    // to keep working in place.
    if (!SmoothForSampledFit(grid, steps, reference.data(), reference.data())) {
        result.aborted = true;
        result.message = kMotionNoMemory;
        return result;
    }
    for (int t = 1; t < n; ++t) {
        gather(t, model.SourceVolume());
        if (!SmoothForSampledFit(grid, steps, model.SourceVolume(), model.SourceVolume())) {
            result.aborted = true;
            result.message = kMotionNoMemory;
            return result;
        }
        ReportStepProgress(t + 1, n);
        const MotionVolumeFit fit = FitVtcVolume(model, reference.data(), model.SourceVolume(), options.maxIterations,
                                                 t, options.extendedLog ? &result.verboseLog : nullptr);
        if (fit.aborted) {
            result.aborted = true;
            result.message = MotionStoppedMessage();
            return result;
        }
        result.parameters[static_cast<std::size_t>(t)] = fit.parameters;
        if (progress)
            progress(t, fit.parameters);
        if (options.extendedLog)
            result.verboseLog += "\n\n";
        result.mainLog += VtcMotionLogLine(t, fit.iterations, fit.parameters);
    }
    for (int t = 1; t < n; ++t) {
        // Collected afresh, since the buffer last held a volume prepared for fitting. The result
        // goes to a separate contiguous buffer first and is then spread back over the interleaved
        // data.
        gather(t, model.SourceVolume());
        model.ResampleVTCVolume(model.SourceVolume(), model.ResampledVolume(),
                                result.parameters[static_cast<std::size_t>(t)]);
        std::uint16_t* p = vtc.data + t;
        const std::uint16_t* r = model.ResampledVolume();
        for (std::size_t i = 0; i < voxels; ++i)
            p[i * stride] = r[i];
    }
    return result;
}

namespace {

// The folder part with its separator ("" for none) and the file name.
void SplitMotionPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives the folder if there is one, else the fallback with a closing slash, so that a file name
// can be appended directly. An empty fallback stays empty and leaves the name relative.
std::string MotionFolderOr(const std::string& folder, const std::string& fallback)
{
    if (!folder.empty())
        return folder;
    if (fallback.empty() || fallback.back() == '/')
        return fallback;
    return fallback + "/";
}

}  // namespace

// Chooses names in three ways: after outputFMR if given, else after the run's name without its
// extension, else, for a name without a dot, with bare log and parameter names. An output path
// without a folder uses the run's folder.
FmrMotionFiles FmrMotionFileNames(const std::string& fmrPath, const std::string& fileName, const std::string& folder,
                                  const std::string& outputFMR)
{
    std::string where, name;
    SplitMotionPath(fmrPath, where, name);
    where = MotionFolderOr(where, folder);
    FmrMotionFiles f;
    // The log, the parameters and the movies after a name without extension.
    const auto nameAfter = [&f](const std::string& base) {
        f.mainLog = base + "_3DMC.log";
        f.rtc = base + "_3DMC.rtc";
        f.preMovie = base + "_Pre3DMC.avi";
        f.postMovie = base + "_Post3DMC.avi";
    };
    if (!outputFMR.empty()) {
        std::string outWhere, stem;
        SplitMotionPath(outputFMR, outWhere, stem);
        outWhere = MotionFolderOr(outWhere, where);
        const std::size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos)
            stem.resize(dot);
        const std::string tail = "_3DMC";
        // Avoids a doubled ending: out/run_3DMC.fmr gives out/run_3DMC.log. A stem that is nothing
        // but the ending is kept, as removing it would leave no name.
        if (stem.size() > tail.size() && stem.compare(stem.size() - tail.size(), tail.size(), tail) == 0)
            stem.resize(stem.size() - tail.size());
        nameAfter(outWhere + stem);
        f.verboseLog = outWhere + stem + "_3DMC_verbose.log";
        return f;
    }
    const std::size_t dot = name.find_last_of('.');
    // For a run named plain "run", the log is 3DMC.log while the movies still carry the name.
    if (dot == std::string::npos) {
        f.mainLog = where + "3DMC.log";
        f.rtc = where + "3DMC.rtc";
        f.preMovie = where + name + "_Pre3DMC.avi";
        f.postMovie = where + name + "_Post3DMC.avi";
    } else {
        nameAfter(where + name.substr(0, dot));
    }
    std::string ignored, documentName;
    // The verbose log keeps the extension, as in run.fmr_3DMC_verbose.log, and any folder in
    // fileName is dropped.
    SplitMotionPath(fileName.empty() ? name : fileName, ignored, documentName);
    f.verboseLog = where + documentName + "_3DMC_verbose.log";
    return f;
}

VtcMotionFiles VtcMotionFileNames(const std::string& vtcPath, const std::string& folder)
{
    std::string where, name;
    SplitMotionPath(vtcPath, where, name);
    where = MotionFolderOr(where, folder);
    // Removes the extension in any letter case, but not from a name that is just ".vtc". The file
    // run.vtc gives 3DMC_run_vtc.log.
    if (name.size() > 4 && gy::AsciiEndsWithNoCase(name, ".vtc"))
        name.resize(name.size() - 4);
    VtcMotionFiles f;
    f.mainLog = where + "3DMC_" + name + "_vtc.log";
    f.verboseLog = where + "3DMC_verbose_" + name + "_vtc.log";
    return f;
}

// Turns the list of six values per volume into six curves with one point per volume. An empty list
// gives six named curves without points.
RtcFile MotionParametersRtc(const std::vector<MotionParameters>& parameters)
{
    RtcFile f;
    f.version = 2;
    f.type = RtcType::DesignMatrix;
    f.nCount = 6;
    f.nTimePoints = static_cast<int>(parameters.size());
    for (int j = 0; j < 6; ++j) {
        f.names.emplace_back(kMotionParameterNames[j]);
        std::vector<float> curve;
        curve.reserve(parameters.size());
        for (const MotionParameters& p : parameters)
            curve.push_back(p[static_cast<std::size_t>(j)]);
        f.curves.push_back(std::move(curve));
    }
    return f;
}

}  // namespace gy
