/*
 * Fits the first volume of a source to the first volume of the target and resamples every volume
 * of the source with the six parameters found. AlignFmrRuns and AlignVtcFiles follow the same
 * path: check the request, build a smoothed reference, open both logs, work through the sources in
 * order, write the logs. One IntraSessionResult collects the log texts, the finished sources and
 * the message on the way. Before the logs are open a refusal returns at once; afterwards a failure
 * leaves the loop with break, so that the logs still get written.
 */
#include "preprocessing/alignment/IntraSessionAlignment.h"

#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "document/formats/VtcFile.h"
#include "platform/ProgramEnd.h"
#include "platform/ReplacingFile.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/motion/MotionCorrection.h"
#include "preprocessing/slicetime/STCRunAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace gy {

namespace {

// The folder keeps its trailing slash, so folder + name gives the path back: "/d/s1/run.fmr"
// splits into "/d/s1/" and "run.fmr". Without a slash the folder is empty and the name is the
// whole path.
void SplitIsaPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without its last four characters (".fmr", ".vtc").
std::string IsaStem(const std::string& name)
{
    // The cut goes by length and does not look at the extension. A name of four characters or
    // fewer comes back whole.
    return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

// Each name brings its own leading line break, so the list starts below the words "Sources
// aligned:", while "none" stays on their line.
std::string IsaJoinNames(const std::vector<IntraSessionOutput>& aligned)
{
    if (aligned.empty())
        return "none";
    std::string text;
    for (const IntraSessionOutput& o : aligned)
        text += "\n" + o.source;
    return text;
}

// An ending program is asked about first, so that a fit stopped for that reason is not reported as
// a failed one. The listed sources have their files in place, because IsaAddOutput runs after the
// output was written.
std::string IsaFitFailure(const std::string& source, const std::vector<IntraSessionOutput>& aligned)
{
    if (ProgramEndSignal() != 0)
        return StepStoppedByProgramEnd("No aligned file was written for\n" + source +
                                       "\nor for the sources after it.\n\nSources aligned: " + IsaJoinNames(aligned));
    return "ERROR: The fit of\n" + source +
           "\nto the target failed; no aligned file was written for it or for the sources after it.\n\nSources "
           "aligned: " +
           IsaJoinNames(aligned);
}

// Both logs: opened before any work, written once at the end.
class IsaLogs {
public:
    // Expects both log paths in the result already. The callers set ok to true after this call, so
    // a failure here needs to supply just the message.
    bool Open(IntraSessionResult& result, const char* longError)
    {
        if (!m_long.Open(result.longLogPath)) {
            result.message = longError;
            return false;
        }
        if (!m_main.Open(result.mainLogPath)) {
            result.message = kMotionLogOpenError;
            return false;
        }
        return true;
    }
    // The chain stops at the first failure: if the long log cannot be written or committed, the
    // main log is not committed either.
    void Write(IntraSessionResult& result)
    {
        const bool ok = m_long.Write(result.longLog.data(), result.longLog.size()) && m_long.Commit() &&
                        m_main.Write(result.mainLog.data(), result.mainLog.size()) && m_main.Commit();
        // An earlier message is kept, since the reason a source failed matters more than the logs.
        // When every source went well, a log failure still turns ok to false, although the aligned
        // files exist and stay listed in the result.
        if (!ok && result.message.empty()) {
            result.ok = false;
            result.message = "ERROR: The alignment log files could not be written beside the target.";
        }
    }

private:
    // Held from before the first fit until after the last one, so the object must outlive the loop
    // over the sources.
    ReplacingFileWriter m_long, m_main;
};

// The tolerance is relative, with a floor of 0.0001 for sizes up to 1. For 3.0 against 3.0002 the
// limit is about 0.0003 and they match; 3.0 against 3.001 does not. A NaN compares false and so
// counts as different.
bool IsaSameSize(float a, float b)
{
    return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

// Describes the slice files as lying in the folder of the header. The header path and header text
// stay unset here; AlignFmrRuns fills them in just before saving.
STCRunFiles IsaRunFiles(const std::string& fmrPath, const FmrHeader& h)
{
    STCRunFiles run;
    std::string name;
    SplitIsaPath(fmrPath, run.folder, name);
    run.prefix = h.strPrefix;
    run.newPrefix = AlignedSlicePrefix(h.strPrefix);
    run.slices = h.nSlices;
    run.rows = h.nDimY;
    run.columns = h.nDimX;
    run.volumes = h.nVolumes;
    return run;
}

}  // namespace

// "/d/run1.fmr" gives "/d/run1_ISA_long.log" and "/d/run1_ISA.log". The names depend on the target
// alone, so another alignment to the same target uses the same two files.
void FmrAlignmentLogNames(const std::string& targetPath, std::string& longLog, std::string& mainLog)
{
    std::string folder, name;
    SplitIsaPath(targetPath, folder, name);
    const std::string t = IsaStem(name);
    longLog = folder + t + "_ISA_long.log";
    mainLog = folder + t + "_ISA.log";
}

// Here text goes in front of the file name, so the folder has to be split off first: "/d/a.vtc"
// gives "/d/inter_vtc_a.log".
void VtcAlignmentLogNames(const std::string& targetPath, std::string& longLog, std::string& mainLog)
{
    std::string folder, name;
    SplitIsaPath(targetPath, folder, name);
    const std::string t = IsaStem(name);
    longLog = folder + "inter_vtc_" + t + "_long.log";
    mainLog = folder + "inter_vtc_" + t + ".log";
}

// The last character goes whatever it is: "run1-" becomes "run1_ISA-", but "run1" becomes
// "run_ISA-". An empty prefix gives "_ISA-".
std::string AlignedSlicePrefix(const std::string& prefix)
{
    return (prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1)) + "_ISA-";
}

// Works on the full path, so the folder is kept and the new header lands beside the source. A
// source listed twice leads to the same output name twice.
std::string AlignedFmrPath(const std::string& fmrPath)
{
    return IsaStem(fmrPath) + "_ISA.fmr";
}

// An already aligned file taken as a source gets a second ending: "a_ISA.vtc" becomes
// "a_ISA_ISA.vtc", and its input is not overwritten.
std::string AlignedVtcPath(const std::string& vtcPath)
{
    return IsaStem(vtcPath) + "_ISA.vtc";
}

// Prints the parameters in stored order, the first three under dx, dy, dz and the last three under
// rx, ry, rz. snprintf would cut a text longer than the buffer instead of running past it.
std::string VtcAlignmentLogLine(int volume, int iterations, const MotionParameters& p)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "-> volume: %4i   n_its: %4i   dx: %6.4f dy: %6.4f dz: %6.4f    rx: %6.4f ry: %6.4f rz: %6.4f\n",
                  volume, iterations, static_cast<double>(p[0]), static_cast<double>(p[1]),
                  static_cast<double>(p[2]), static_cast<double>(p[3]), static_cast<double>(p[4]),
                  static_cast<double>(p[5]));
    return buffer;
}

// One source's start: the progress of the step and the source's line in both logs.
void IsaBeginSource(IntraSessionResult& result, int i, int count, const AlignmentProgress& progress,
                    const char* kind, const std::string& path)
{
    // The count includes the source that is just starting: the first of three reports 1 of 3, and
    // the last reports 3 of 3 before its fit begins.
    ReportStepProgress(i + 1, count);
    if (progress)
        progress(i + 1, count);
    // Logged before the source is read or fitted, so a source that then fails is still named as
    // the last one in both logs.
    const std::string line = std::string("Source ") + kind + " file: " + path + "\n";
    result.longLog += line;
    result.mainLog += line;
}

// To be called after the output was written successfully; IsaFitFailure presents this list to the
// user as the sources that are done.
void IsaAddOutput(IntraSessionResult& result, const std::string& source, const std::string& output,
                  const MotionVolumeFit& fit)
{
    IntraSessionOutput o;
    o.source = source;
    o.output = output;
    o.iterations = fit.iterations;
    o.parameters = fit.parameters;
    result.aligned.push_back(o);
}

// ---- FMR runs -----------------------------------------------------------------------

IntraSessionResult AlignFmrRuns(const IntraSessionRequest& request, const AlignmentProgress& progress)
{
    IntraSessionResult result;
    // A stop request left over from an earlier step must not carry over into this run.
    g_bPreprocessingAbort = 0;
    if (request.target.empty() || request.sources.empty()) {
        result.message = "ERROR: Choose a target FMR file and at least one source FMR file.";
        return result;
    }
    FmrHeader target;
    if (const FmrReadResult r = ReadFmrHeaderFile(request.target, target); r.status != FmrReadStatus::Ok) {
        result.message = r.message;
        return result;
    }
    // The reference is read from volume 0 of the target, so at least one volume and one voxel must
    // exist.
    if (target.nDimX < 1 || target.nDimY < 1 || target.nSlices < 1 || target.nVolumes < 1) {
        result.message = "ERROR: The target FMR file " + request.target + " names no slice images.";
        return result;
    }
    // Every source before any work: readable, the target's geometry, its
    // slice files complete, its folder able to take the new set.
    std::vector<FmrHeader> headers(request.sources.size());
    // The headers read here are kept and used again in the alignment loop. Checking the whole list
    // first means that a bad last source is found before the first fit has cost any time.
    for (std::size_t i = 0; i < request.sources.size(); ++i) {
        const std::string& path = request.sources[i];
        if (const FmrReadResult r = ReadFmrHeaderFile(path, headers[i]); r.status != FmrReadStatus::Ok) {
            result.message = r.message;
            return result;
        }
        const FmrHeader& h = headers[i];
        // The number of volumes is deliberately left out of the comparison: runs of different
        // length can be aligned, and the loops below follow the source's own count.
        if (h.nDimX != target.nDimX || h.nDimY != target.nDimY || h.nSlices != target.nSlices) {
            result.message = "ERROR: A source file has different dimensions than the target FMR file!\n\n" + path;
            return result;
        }
        // Thickness and gap count as one distance, so 3 + 1 matches 4 + 0. The grid below uses the
        // same sum.
        if (!IsaSameSize(h.fInplaneResolutionX, target.fInplaneResolutionX) ||
            !IsaSameSize(h.fInplaneResolutionY, target.fInplaneResolutionY) ||
            !IsaSameSize(h.fSliceThickness + h.fSliceGap, target.fSliceThickness + target.fSliceGap)) {
            result.message =
                "ERROR: A source file has other voxel sizes or slice distances than the target FMR file!\n\n" + path;
            return result;
        }
        if (const PreprocessingStatus s = CheckSTCRunFiles(IsaRunFiles(path, h)); !s.ok) {
            result.message = s.message + "\n\nSource FMR file: " + path;
            return result;
        }
        // A trial run of the header formatting whose text is thrown away. A header that cannot be
        // written is refused here and not after the fit and resampling.
        std::string check;
        if (!FormatFmrHeader(h, 2, check, result.message))
            return result;
    }

    FmrMotionOptions options;
    options.sinc = false;
    options.extendedLog = true;
    options.maxIterations = 100;
    options.intensityThreshold = request.intensityThreshold;
    // Integer division: 128 columns give a step of 8, 64 give 4, 20 slices give 1. For fewer than
    // 16 the quotient is 0, which max raises to 1, as a step of 0 would not advance.
    options.samplingStep[0] = std::max(1, target.nDimX / 16);
    options.samplingStep[1] = std::max(1, target.nDimY / 16);
    options.samplingStep[2] = std::max(1, target.nSlices / 16);
    options.threads = std::max(1, request.threads);
    std::copy(options.samplingStep, options.samplingStep + 3, result.samplingStep);

    MotionGrid grid;
    grid.dimX = target.nDimX;
    grid.dimY = target.nDimY;
    grid.dimZ = target.nSlices;
    grid.spacingX = target.fInplaneResolutionX;
    grid.spacingY = target.fInplaneResolutionY;
    grid.spacingZ = target.fSliceThickness + target.fSliceGap;
    // Written as a negated comparison so that a NaN is refused as well as zero and negative sizes.
    if (!(grid.spacingX > 0.0f) || !(grid.spacingY > 0.0f) || !(grid.spacingZ > 0.0f)) {
        result.message = "ERROR: The voxel sizes and slice distance of the target FMR file must be above 0.";
        return result;
    }

    // The target's volume 0.
    const STCRunFiles targetRun = IsaRunFiles(request.target, target);
    const std::size_t image = targetRun.ImageValues();
    const std::size_t voxels = grid.Voxels();
    std::vector<std::uint16_t> reference;
    try {
        reference.resize(voxels);
    } catch (const std::bad_alloc&) {
        result.message = "ERROR: Not enough working memory available";
        return result;
    }
    for (int n = 1; n <= target.nSlices; ++n) {
        const std::string path = targetRun.InputPath(n);
        // Slice files are numbered from 1 and the buffer from 0. With 64 x 64 images of 4096
        // values, slice 3 starts at 2 * 4096 = 8192.
        const STCError e = ReadSTCImage(path, target.nDimY, target.nDimX, 0,
                                        reference.data() + static_cast<std::size_t>(n - 1) * image);
        if (e != STCError::None) {
            result.message = STCReadFailureMessage(path, static_cast<int>(e));
            return result;
        }
    }

    // One model serves all sources. Its source buffer first takes the smoothed first volume for
    // the fit and later a plain copy of each volume for resampling.
    FmrMotionModel model(grid, Sampler::Trilinear, options.samplingStep, options.intensityThreshold, options.threads);
    // The reduced data set fits smoothed volumes (SmoothForSampledFit).
    if (!model.Valid() || !SmoothForSampledFit(grid, options.samplingStep, reference.data(), reference.data())) {
        result.message = kMotionNoMemory;
        return result;
    }

    FmrAlignmentLogNames(request.target, result.longLogPath, result.mainLogPath);
    IsaLogs logs;
    if (!logs.Open(result, "ERROR: Can not open FMR alignment log file."))
        return result;
    // Both logs start with the same text. After that the long one also receives what the fit
    // writes, the main one a single result line for each fitted source.
    const std::string header = FmrMotionLogHeader(options) + "Target FMR file: " + request.target + "\n\n";
    result.longLog = header;
    result.mainLog = header;

    const int count = static_cast<int>(request.sources.size());
    // From here on a failure sets ok back to false and leaves the loop; returning directly would
    // lose the log texts collected so far.
    result.ok = true;
    for (int i = 0; i < count; ++i) {
        const std::string& path = request.sources[static_cast<std::size_t>(i)];
        const FmrHeader& h = headers[static_cast<std::size_t>(i)];
        IsaBeginSource(result, i, count, progress, "FMR", path);

        STCRunFiles run = IsaRunFiles(path, h);
        // Holds the whole run in one block: 64 x 64 x 30 voxels and 200 volumes make 24,576,000
        // values, about 49 MB. It is released at the end of each pass, so one source at a time is
        // in memory.
        std::vector<std::uint16_t> values;
        std::vector<std::uint16_t*> volumes(static_cast<std::size_t>(h.nVolumes));
        try {
            values.resize(voxels * static_cast<std::size_t>(h.nVolumes));
        } catch (const std::bad_alloc&) {
            result.ok = false;
            result.message = "ERROR: Not enough working memory available\n\n" + path;
            break;
        }
        // The slice routines take one pointer per volume; volume v starts v * voxels values into
        // the block.
        for (int v = 0; v < h.nVolumes; ++v)
            volumes[static_cast<std::size_t>(v)] = values.data() + static_cast<std::size_t>(v) * voxels;
        if (const PreprocessingStatus s = LoadAllSTCSlices(run, volumes.data()); !s.ok) {
            result.ok = false;
            result.message = s.message;
            break;
        }

        // The smoothed copy goes into the model's buffer and volumes[0] stays as loaded, because
        // that volume is itself resampled and saved below. Smoothing in place would blur the first
        // volume of the output.
        if (!SmoothForSampledFit(grid, options.samplingStep, volumes[0], model.SourceVolume())) {
            result.ok = false;
            result.message = kMotionNoMemory;
            break;
        }
        // Both inputs are smoothed with the same steps. The fit starts from zero parameters for
        // each source, so the result does not depend on the source before it.
        const MotionVolumeFit fit =
            FitVolumeMotion(model, reference.data(), model.SourceVolume(), MotionParameters{}, options.maxIterations,
                            0, &result.longLog);
        if (fit.aborted) {
            result.ok = false;
            result.message = IsaFitFailure(path, result.aligned);
            break;
        }
        result.longLog += "\n\n";
        result.mainLog += FmrMotionLogLine(1, fit.iterations, fit.parameters);
        for (int v = 0; v < h.nVolumes; ++v) {
            // Resampling reads from this copy and writes into the run's own block. Without the
            // copy, interpolation would read neighbours that had already been overwritten. The
            // smoothed volume in the buffer is no longer needed by now.
            std::memcpy(model.SourceVolume(), volumes[static_cast<std::size_t>(v)], voxels * sizeof(std::uint16_t));
            model.ResampleFMRVolume(model.SourceVolume(), volumes[static_cast<std::size_t>(v)], fit.parameters);
        }
        // The aligned run's header goes in with its slice files as one change.
        const std::string outPath = AlignedFmrPath(path);
        // Everything but the slice prefix is carried over from the source header.
        FmrHeader out = h;
        out.strPrefix = run.newPrefix;
        run.headerPath = outPath;
        // The header copy is captured by value, so the function does not depend on the local
        // variable when the save routine calls it.
        run.headerText = [out](std::string& text, std::string& error) { return FormatFmrHeader(out, 2, text, error); };
        if (const PreprocessingStatus s = SaveAllSTCSlices(run, volumes.data()); !s.ok) {
            result.ok = false;
            result.message = s.message;
            break;
        }
        IsaAddOutput(result, path, outPath, fit);
    }
    // Reached after a complete loop and after a break alike.
    logs.Write(result);
    return result;
}

// ---- VTCs -----------------------------------------------------------------------------

IntraSessionResult AlignVtcFiles(const IntraSessionRequest& request, const AlignmentProgress& progress)
{
    IntraSessionResult result;
    g_bPreprocessingAbort = 0;
    if (request.target.empty() || request.sources.empty()) {
        result.message = "ERROR: Choose a target VTC file and at least one source VTC file.";
        return result;
    }
    VtcHeader target;
    std::unique_ptr<std::uint16_t[]> targetData;
    std::string detail;
    if (ReadVtcFile(request.target, target, targetData, detail) != VtcResult::Ok) {
        result.message = "ERROR: Could not find specified Target VTC file!\n\n" + detail;
        return result;
    }
    // Counts as success with a message and an empty aligned list, so a caller has to look at that
    // list to learn whether files were written. The sources are not examined in this case.
    if (target.volumes < 1 || target.Voxels() == 0) {
        result.ok = true;  // nothing to align to
        result.message = "The target VTC holds no volumes; nothing was aligned.";
        return result;
    }
    // Reads just the headers for the check; the data follow in the loop below, one source at a
    // time.
    for (const std::string& path : request.sources) {
        VtcHeader h;
        if (ReadVtcHeader(path, h, detail) != VtcResult::Ok) {
            result.message = "ERROR: Could not find specified Source VTC file!\n\n" + path + "\n\n" + detail;
            return result;
        }
        // The box and resolution must be equal, so that a voxel index means the same place in both
        // files. The number of volumes may differ.
        if (h.resolution != target.resolution || h.xStart != target.xStart || h.xEnd != target.xEnd ||
            h.yStart != target.yStart || h.yEnd != target.yEnd || h.zStart != target.zStart ||
            h.zEnd != target.zEnd) {
            result.message = "ERROR: A source VTC has another box or resolution than the target VTC!\n\n" + path;
            return result;
        }
    }

    MotionGrid grid;
    grid.dimX = target.NX();
    grid.dimY = target.NY();
    grid.dimZ = target.NZ();
    const std::size_t voxels = grid.Voxels();
    // The step of 2 given here has to agree with result.samplingStep, which steers the smoothing
    // of the volumes this model fits.
    VtcMotionModel model(grid, Sampler::Trilinear, 2, request.intensityThreshold, std::max(1, request.threads));
    std::vector<std::uint16_t> reference;
    try {
        reference.resize(voxels);
    } catch (const std::bad_alloc&) {
        reference.clear();
    }
    // A failed allocation arrives here as an empty vector.
    if (reference.empty()) {
        result.message = "ERROR: Insufficient memory for creating VTC volume!";
        return result;
    }
    if (!model.Valid()) {
        result.message = kMotionNoMemory;
        return result;
    }
    result.samplingStep[0] = result.samplingStep[1] = result.samplingStep[2] = 2;
    {
        // The values of one voxel over time lie side by side, so a volume is picked out with a
        // stride. With 200 volumes, voxel 3 of volume 0 is at 3 * 200 = 600.
        const std::size_t stride = static_cast<std::size_t>(target.volumes);
        for (std::size_t i = 0; i < voxels; ++i)
            reference[i] = targetData[i * stride];
        // Nothing but the first volume is needed from the target, so its full data are released
        // before the sources are loaded.
        targetData.reset();
    }
    // Every second voxel: the fit reads smoothed volumes (SmoothForSampledFit).
    if (!SmoothForSampledFit(grid, result.samplingStep, reference.data(), reference.data())) {
        result.message = kMotionNoMemory;
        return result;
    }

    VtcAlignmentLogNames(request.target, result.longLogPath, result.mainLogPath);
    IsaLogs logs;
    if (!logs.Open(result, "ERROR: Can not open VTC alignment log file."))
        return result;
    // These options feed the log header alone; the fit takes its step from the model and its limit
    // from the request. A change of sampler or step must be made in both places, or the log will
    // report the wrong settings.
    VtcMotionOptions options;
    options.sampler = Sampler::Trilinear;
    options.samplingStep = 2;
    options.maxIterations = request.maxIterations;
    const std::string header = VtcMotionLogHeader(options) + "Target VTC file: " + request.target + "\n\n";
    result.longLog = header;
    result.mainLog = header;

    const int count = static_cast<int>(request.sources.size());
    result.ok = true;
    for (int i = 0; i < count; ++i) {
        const std::string& path = request.sources[static_cast<std::size_t>(i)];
        IsaBeginSource(result, i, count, progress, "VTC", path);
        VtcHeader h;
        std::unique_ptr<std::uint16_t[]> data;
        if (ReadVtcFile(path, h, data, detail) != VtcResult::Ok) {
            result.ok = false;
            result.message = "ERROR: Could not find specified Source VTC file!\n\n" + path + "\n\n" + detail;
            break;
        }
        // Without a volume 0 there is nothing to fit. The source is noted in the main log and
        // passed over without an output, and ok stays true.
        if (h.volumes < 1) {
            result.mainLog += "(no volumes)\n";
            continue;
        }
        const std::size_t stride = static_cast<std::size_t>(h.volumes);
        std::uint16_t* source = model.SourceVolume();
        for (std::size_t v = 0; v < voxels; ++v)
            source[v] = data[v * stride];
        // Smoothing in place is fine here, as the unsmoothed values are still in data and are read
        // from there again for resampling.
        if (!SmoothForSampledFit(grid, result.samplingStep, source, source)) {
            result.ok = false;
            result.message = kMotionNoMemory;
            break;
        }
        const MotionVolumeFit fit =
            FitVtcVolume(model, reference.data(), source, request.maxIterations, 1, &result.longLog);
        if (fit.aborted) {
            result.ok = false;
            result.message = IsaFitFailure(path, result.aligned);
            break;
        }
        result.longLog += "\n\n";
        result.mainLog += VtcAlignmentLogLine(1, fit.iterations, fit.parameters);
        std::uint16_t* resampled = model.ResampledVolume();
        // Gathers volume t into a contiguous buffer, resamples it into a second one and puts it
        // back in the same positions. With 200 volumes, voxel 3 of volume 5 is index 605. Other
        // volumes are untouched by this, so the array can be reused for the output.
        for (int t = 0; t < h.volumes; ++t) {
            for (std::size_t v = 0; v < voxels; ++v)
                source[v] = data[v * stride + static_cast<std::size_t>(t)];
            model.ResampleVTCVolume(source, resampled, fit.parameters);
            for (std::size_t v = 0; v < voxels; ++v)
                data[v * stride + static_cast<std::size_t>(t)] = resampled[v];
        }
        const std::string outPath = AlignedVtcPath(path);
        std::string message;
        // The header goes out as it was read, since resampling keeps the box, the resolution and
        // the number of volumes.
        if (!WriteVtc(outPath, h, data.get(), nullptr, message)) {
            result.ok = false;
            result.message = message;
            break;
        }
        IsaAddOutput(result, path, outPath, fit);
    }
    logs.Write(result);
    return result;
}

}  // namespace gy
