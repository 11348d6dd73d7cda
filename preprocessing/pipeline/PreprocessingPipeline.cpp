/*
 * Runs the chosen FMR or VTC preprocessing steps one after another as named tasks in a modal
 * computing dialog. Parameters reach a task through document fields and globals, and its outcome
 * comes back as a step status. The FMR chain plans its steps first, checks names and slice order,
 * then lets a step read the slice set the one before it wrote. The VTC chain works on the
 * document's loaded data, lengthens the file name with a suffix per finished step and saves once
 * at the end. The registration function ties both to menu commands.
 */
#include "preprocessing/pipeline/PreprocessingPipeline.h"

#include "app/ComputingDlg.h"
#include "app/ComputingTask.h"
#include "app/DocManagerEx.h"
#include "app/Registry.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/AsciiCase.h"
#include "platform/AviPlayer.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "preprocessing/motion/MotionCorrectionTasks.h"
#include "preprocessing/motion/MotionMovie.h"
#include "preprocessing/pipeline/FMRPreprocessingDlg.h"
#include "preprocessing/pipeline/VTCPreprocessingDlg.h"
#include "preprocessing/slicetime/PreprocessingStep.h"
#include "preprocessing/slicetime/SliceTimingTasks.h"
#include "resources/CommandIds.h"
#include "volume/vtc/VtcVolumeDocument.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <set>
#include <system_error>

// Runs one task to its end and returns its outcome. The optional succeeded check is asked only
// when the task reported no status under its own name; without such a check, a silent task counts
// as having run.
gy::StepStatus RunPipelineTask(CGyroluxDoc& doc, const QString& task, const QString& caption, const QString& arg,
                               const std::function<bool()>& succeeded)
{
    // The blank status matters when the same task runs twice in a chain, as "GaussianSmoothing"
    // can for space and then time: a status left by the first run would otherwise pass for the
    // second one's.
    gy::SetLastStepStatus(gy::StepStatus{});  // no task name: nothing reported yet
    g_pComputingDoc = &doc;
    g_ComputingTask = task;
    g_ComputingTaskArg = arg;
    {
        // The document's view is the preferred parent; a document without one falls back to the
        // active window, which may be null.
        QWidget* parent = doc.GetViewWidget() ? doc.GetViewWidget() : QApplication::activeWindow();
        CComputingDlg dlg(parent);
        dlg.m_strCaption = caption;
        dlg.DoModal();
    }
    g_ComputingTask.clear();
    g_ComputingTaskArg.clear();
    const std::string name = task.toStdString();
    // The status is read after the dialog has closed. Its task field tells whether this task wrote
    // it, since it was blanked before the start.
    gy::StepStatus status = gy::LastStepStatus();
    if (status.task != name) {
        // A task that keeps no status of its own: judged by its work.
        status = !succeeded || succeeded() ? gy::StepStatus::Ran()
                                           : gy::StepStatus::Refused("ERROR: The task \"" + name + "\" failed.");
        status.task = name;
        gy::SetLastStepStatus(status);
    }
    // An abort turns a finished step into a refused one, so the chains stop there. The flag is not
    // cleared here; both pipelines clear it before their first task.
    if (status.Done() && g_bPreprocessingAbort) {
        status = gy::StepStatus::Refused("ERROR: The step \"" + name + "\" was stopped.");
        status.task = name;
    }
    return status;
}

namespace {

// One task of the FMR chain: what it sets before it runs, and the choices
// that name its output (the steps up to and including it).
struct FmrPipelineStep {
    QString task;
    QString caption;
    // May be empty, so callers test it first. The slice timing setup runs twice, once for the
    // order check and once before the step, so it must give the same result when repeated.
    std::function<void(CGyroluxDoc&)> setUp;
    gy::FMRPreprocessingValues namedBy;
};

// The values with the steps after `stage` (1 mean intensity .. 5 temporal)
// switched off; in the temporal stage, keepGauss says whether the Gaussian
// is done yet.
gy::FMRPreprocessingValues FmrValuesUpTo(gy::FMRPreprocessingValues v, int stage, bool keepGauss = true)
{
    // Works on its own copy and only switches choices off. Stage 3, for example, clears spatial
    // and temporal smoothing but leaves motion correction and slice timing as the user chose them,
    // so the name built from the result mentions no later step.
    if (stage < 2)
        v.motionCorrection = false;
    if (stage < 3)
        v.sliceTiming = false;
    if (stage < 4)
        v.spatialSmoothing = false;
    if (stage < 5)
        v.temporalSmoothing = false;
    if (!keepGauss)
        v.temporalGauss = false;
    return v;
}

// Turns the choices into an ordered list without running anything or changing the document. The
// order of the blocks is the order of processing. Motion correction with trend removal and a
// temporal Gaussian, for example, gives three entries: MotionCorrection, RemoveTrends,
// GaussianSmoothing.
std::vector<FmrPipelineStep> PlanFmrSteps(const CGyroluxDoc& doc, const gy::FMRPreprocessingValues& v)
{
    std::vector<FmrPipelineStep> steps;
    if (v.meanIntensity)
        steps.push_back({QStringLiteral("MeanIntensityAdjustment"), QStringLiteral(" Mean Intensity Adjustment.."), {},
                         FmrValuesUpTo(v, 1)});
    if (v.motionCorrection)
        steps.push_back({QStringLiteral("MotionCorrection"), QStringLiteral(" Correcting Head Motion..."),
                         [](CGyroluxDoc& d) {
                             // The plot is opened first and the focus then handed to the
                             // document's view, if it has one.
                             ShowMotionCorrectionPlot(d);
                             if (QWidget* view = d.GetViewWidget())
                                 view->setFocus();
                         },
                         FmrValuesUpTo(v, 2)});
    if (v.sliceTiming)
        steps.push_back({QStringLiteral("InterSliceScanTimeCorrection"), QStringLiteral(" Slice Scan Time Correction..."),
                         [v](CGyroluxDoc& d) {
                             // The settings are captured by value, so the stored setup does not
                             // depend on the caller's object.
                             d.m_bScanAscending = v.ascending ? 1 : 0;
                             d.m_bScanDescending = v.ascending ? 0 : 1;
                             // The dialog values may have both interleaved choices set, as
                             // FMRPreprocessingValuesOf does for the second kind. The document
                             // gets at most one of the two flags, and interleaved2 wins.
                             d.m_bScanInterleaved = v.interleaved && !v.interleaved2 ? 1 : 0;
                             d.m_bScanInterleaved2 = v.interleaved2 ? 1 : 0;
                             d.m_bSincSliceTiming = v.sincSliceTiming ? 1 : 0;
                         },
                         FmrValuesUpTo(v, 3)});
    if (v.spatialSmoothing) {
        const float f = v.spatialFWHM;
        if (v.spaceDomain) {
            steps.push_back({QStringLiteral("GaussianSmoothing"), QStringLiteral(" Gaussian Spatial Smoothing..."),
                             [v, f](CGyroluxDoc& d) {
                                 // Mode 1 selects smoothing in space and mode 2 smoothing in time.
                                 // Both go through the same "GaussianSmoothing" task, so the setup
                                 // has to set the mode each time.
                                 d.m_nGaussianMode = 1;
                                 // The distance between slices is thickness plus gap: slices of 3
                                 // mm with a gap of 0.5 mm lie 3.5 mm apart.
                                 gy::SpatialFWHMPixels(f, v.fwhmInMM, d.m_fInplaneResolutionX, d.m_fInplaneResolutionY,
                                                       d.m_fSliceThickness + d.m_fSliceGap, d.m_fSpatialGaussFWHM);
                                 d.m_b3DSmoothing = v.smoothing3D ? 1 : 0;
                             },
                             FmrValuesUpTo(v, 4)});
        } else {
            steps.push_back({QStringLiteral("SpatialFFTSmoothing"),
                             QStringLiteral(" Gaussian Spatial Smoothing [Frequency Domain]..."),
                             [v, f](CGyroluxDoc& d) {
                                 d.m_fSpatialFFTScale = 1.0f;
                                 // A width given in pixels is converted with the x resolution: 2
                                 // pixels of 3 mm make 6. A width in millimetres is taken as it
                                 // is.
                                 d.m_fSpatialFWHM = v.fwhmInMM ? f : f * d.m_fInplaneResolutionX;
                                 // With 64 columns and a width of 6 this gives 32 - 18 = 14. The
                                 // width must therefore be set on the line before.
                                 d.m_fSpatialFFTLimit = float(d.m_nDimX) * 0.5f - 3.0f * d.m_fSpatialFWHM;
                                 // The Gaussian of the width along each axis, across
                                 // the slices too when 3D was chosen.
                                 gy::SpatialFWHMPixels(f, v.fwhmInMM, d.m_fInplaneResolutionX, d.m_fInplaneResolutionY,
                                                       d.m_fSliceThickness + d.m_fSliceGap, d.m_fSpatialFFTGaussFWHM);
                                 d.m_b3DSmoothing = v.smoothing3D ? 1 : 0;
                             },
                             FmrValuesUpTo(v, 4)});
        }
    }
    if (v.temporalSmoothing) {
        // The number of volumes is read while planning, and the cycles worked out from it are
        // stored in the high-pass setup.
        const int n = doc.m_nVolumes;
        const float cycles = gy::HighPassCycles(v.highPassValue, v.highPassUnit, n, float(v.trMs));
        // The high-pass step removes the linear trend as well, so a separate trend step is planned
        // only without it. The name values leave out the temporal Gaussian, which comes later if
        // chosen.
        if (v.trendRemoval && !v.highPass)
            steps.push_back({QStringLiteral("RemoveTrends"), QStringLiteral(" Linear Trend Removal..."), {},
                             FmrValuesUpTo(v, 5, false)});
        if (v.highPass)
            steps.push_back({QStringLiteral("TemporalFFTSmoothing"),
                             QStringLiteral(" Highpass Filtering and LTR of Time Courses..."),
                             [cycles](CGyroluxDoc& d) {
                                 // The low-pass limit is set to the number of volumes, while the
                                 // high-pass limit carries the user's choice.
                                 d.m_fLowPassCycles = float(d.m_nVolumes);
                                 d.m_fHighPassCycles = cycles;
                             },
                             FmrValuesUpTo(v, 5, false)});
        if (v.temporalGauss)
            steps.push_back({QStringLiteral("GaussianSmoothing"), QStringLiteral(" Gaussian Smoothing of Time Courses..."),
                             [v](CGyroluxDoc& d) {
                                 d.m_nGaussianMode = 2;
                                 // The task wants the width in volumes. With a TR of 2000 ms, 2.8
                                 // seconds become 2.8 / 2000 * 1000 = 1.4 volumes; a width already
                                 // in volumes is passed on unchanged.
                                 d.m_fTemporalGaussFWHM =
                                     v.temporalInSecs ? v.temporalFWHM / float(v.trMs) * 1000.0f : v.temporalFWHM;
                             },
                             FmrValuesUpTo(v, 5)});
    }
    return steps;
}

// Only the file of slice 1 is looked for, standing for the whole set: prefix "run_" is tested as
// "run_1.stc" in the project folder. A file system error gives false instead of an exception.
bool PipelineSliceSetExists(const CGyroluxDoc& doc, const std::string& prefix)
{
    std::error_code ec;
    return std::filesystem::exists(doc.m_strProjectFolder + prefix + "1.stc", ec);
}

}  // namespace

// Records the state of a set's files so that RemoveSliceSet can later tell whether they are still
// the ones the step wrote. Slice numbers start at 1, so the stamp of slice s is at index s - 1.
std::vector<FileStamp> SliceSetStamps(const CGyroluxDoc& doc, const std::string& prefix)
{
    gy::STCRunFiles run = DocumentRunFiles(doc);
    run.newPrefix = prefix;
    std::vector<FileStamp> stamps;
    for (int s = 1; s <= run.slices; ++s)
        stamps.push_back(FileStampOf(run.OutputPath(s)));
    return stamps;
}

// Removes the files that still match their stamps and returns the names of those that turned out
// to be different files. Slices beyond the end of the stamp list are compared with a default
// FileStamp.
std::vector<std::string> RemoveSliceSet(const CGyroluxDoc& doc, const std::string& prefix,
                                        const std::vector<FileStamp>& written)
{
    gy::STCRunFiles run = DocumentRunFiles(doc);
    run.newPrefix = prefix;
    std::vector<std::string> kept;
    for (int s = 1; s <= run.slices; ++s) {
        const std::string path = run.OutputPath(s);
        const auto i = static_cast<std::size_t>(s - 1);
        std::string keptAs;
        // keptAs is filled when a spared file ends up under another name; the message has to give
        // that name rather than the original path.
        if (RemoveFileIfStill(path, i < written.size() ? written[i] : FileStamp(), &keptAs) ==
            RemoveIfStillOutcome::NotIt)
            kept.push_back(keptAs.empty() ? path : keptAs);
    }
    return kept;
}

// Names the first file and counts the rest: three kept files starting with a1.stc give "> a1.stc <
// and 2 other(s)". An empty list gives an empty text.
std::string KeptSliceFilesText(const std::vector<std::string>& kept)
{
    if (kept.empty())
        return std::string();
    return "> " + kept.front() + " <" +
           (kept.size() > 1 ? " and " + std::to_string(kept.size() - 1) + " other(s)" : std::string());
}

// Checks the whole planned output, header and slice files, against the files the document reads
// from. An empty headerPath leaves the header out of the check. On a clash the user sees the
// message here, so a caller only has to stop.
bool NewRunKeepsInputs(const CGyroluxDoc& doc, const std::string& headerPath, const std::string& newPrefix)
{
    gy::STCRunFiles run = DocumentRunFiles(doc);
    run.newPrefix = newPrefix;
    std::vector<std::string> outputs;
    if (!headerPath.empty())
        outputs.push_back(headerPath);
    for (int s = 1; s <= run.slices; ++s)
        outputs.push_back(run.OutputPath(s));
    const std::string refused = OutputsOverInputMessage(outputs, DocumentInputFiles(doc), "the preprocessing step");
    if (refused.empty())
        return true;
    GyErrorBox(refused);
    return false;
}

// Fills the dialog's starting values from the document. RunFMRPreprocessing takes the same
// structure back and writes it into the document.
gy::FMRPreprocessingValues FMRPreprocessingValuesOf(const CGyroluxDoc& doc)
{
    gy::FMRPreprocessingValues v;
    v.inplaneX = doc.m_fInplaneResolutionX;
    v.inplaneY = doc.m_fInplaneResolutionY;
    v.sliceThickness = doc.m_fSliceThickness;
    v.sliceGap = doc.m_fSliceGap;
    v.voxelVerified = doc.m_bVoxelResolutionVerified != 0;
    // The cast drops fractions, so a TR of 2000.5 ms appears as 2000. On the way back
    // KeptMilliseconds is given the document's own value along with the whole number.
    v.trMs = static_cast<int>(doc.m_fTR);
    v.interSliceMs = static_cast<int>(doc.m_fInterSliceTime);
    v.timeVerified = doc.m_bTimeResolutionVerified != 0;
    v.sincInterpolation = doc.m_bSincInterpolation != 0;
    v.maxIterations = doc.m_nMaxLevMarqIterations;
    v.intensityThreshold = doc.m_nMotionIntensityThreshold;
    v.startWithLastParams = doc.m_bStartWithLastParams != 0;
    // The document counts volumes from 0, the dialog from 1.
    v.referenceVolume = doc.m_nReferenceVolume + 1;
    // The slice order the run records, where it is one of the dialog's.
    if (gy::SliceScanOrder recorded; gy::RecordedSliceScanOrder(doc.m_strFMRPath, doc.m_nSlices, recorded)) {
        v.ascending = !recorded.descending;
        v.interleaved = recorded.interleaved || recorded.interleaved2;
        v.interleaved2 = recorded.interleaved2;
    }
    // The temporal FWHM's unit follows whether the TR is verified.
    v.temporalInSecs = v.timeVerified;
    // The default width is in seconds and is turned into volumes when the unit is volumes. The
    // test for a positive TR avoids a division by zero.
    if (!v.timeVerified && v.trMs > 0)
        v.temporalFWHM = v.temporalFWHM / float(v.trMs) * 1000.0f;
    // The suggested names depend on the values, so they are built after the rest has been filled
    // in.
    const gy::FMROutputNames names = gy::BuildOutputNames(v, doc.m_strPrefix, doc.m_strFileName, doc.m_nVolumes);
    v.newPrefix = names.prefix;
    v.newFMRName = names.fmrName;
    return v;
}

// Runs the chain on the given values. The checks that can refuse it come before the first task. A
// refused or interrupted run is marked by stoppedEarly, and headerPath is set only when a new
// header exists.
FMRPipelineResult RunFMRPreprocessing(CGyroluxDoc& doc, const gy::FMRPreprocessingValues& v)
{
    FMRPipelineResult result;
    g_bPreprocessingAbort = 0;
    // Values a step cannot honour are refused before any step runs (the
    // slice timing that does not fit into the TR no longer stops the chain
    // after the steps before it wrote their files).
    const std::string refused = gy::CheckFMRPreprocessingValues(v, doc.m_nSlices, doc.m_nVolumes);
    if (!refused.empty()) {
        GyErrorBox(refused);
        result.stoppedEarly = true;
        return result;
    }

    // The header values and the options of the steps.
    doc.m_fInplaneResolutionX = v.inplaneX;
    doc.m_fInplaneResolutionY = v.inplaneY;
    doc.m_fSliceThickness = v.sliceThickness;
    doc.m_fSliceGap = v.sliceGap;
    doc.m_fSliceDistance = v.sliceThickness + v.sliceGap;
    doc.m_bVoxelResolutionVerified = v.voxelVerified ? 1 : 0;
    doc.m_fTR = gy::KeptMilliseconds(doc.m_fTR, v.trMs);
    doc.m_fInterSliceTime = gy::KeptMilliseconds(doc.m_fInterSliceTime, v.interSliceMs);
    doc.m_bTimeResolutionVerified = v.timeVerified ? 1 : 0;
    gy::MotionSamplingSteps(v.reducedData, doc.m_nDimX, doc.m_nDimY, doc.m_nSlices, doc.m_anSamplingStep);
    doc.m_nMaxLevMarqIterations = gy::ClampedIterationLimit(v.maxIterations);
    doc.m_nMotionIntensityThreshold = v.intensityThreshold;
    doc.m_bStartWithLastParams = v.startWithLastParams ? 1 : 0;
    doc.m_nReferenceVolume = gy::ClampedReferenceVolume(v.referenceVolume, doc.m_nVolumes);
    doc.m_bSincInterpolation = v.sincInterpolation ? 1 : 0;
    doc.m_bTrilinearInterpolation = v.sincInterpolation ? 0 : 1;
    doc.m_bExtendedLog = v.extendedLog ? 1 : 0;
    doc.m_bMotionMovies = v.movies ? 1 : 0;
    // Widths left over from an earlier run are cleared; the setups of the steps that use them fill
    // them again.
    doc.m_fSpatialFWHM = 0.0f;
    doc.m_fTemporalGaussFWHM = 0.0f;

    // Kept because the loop below moves m_strPrefix along from step to step, while intermediate
    // names are still built from the prefix the run started with.
    const std::string startPrefix = doc.m_strPrefix;
    const std::vector<FmrPipelineStep> steps = PlanFmrSteps(doc, v);

    // The name of each step's slice set: the last one takes the dialog's name.
    std::vector<gy::FMROutputNames> names;
    // With three steps and no overwriting, the first two get generated names and the third the
    // name from the dialog. With overwriting, all steps share the starting prefix.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (v.overwrite)
            names.push_back({startPrefix, doc.m_strFileName});
        else if (i + 1 == steps.size())
            names.push_back({v.newPrefix, v.newFMRName});
        else
            names.push_back(gy::BuildOutputNames(steps[i].namedBy, startPrefix, doc.m_strFileName, doc.m_nVolumes));
    }
    // A new project that would replace the run's own files is refused before
    // any step runs (rewriting them in place is the overwrite choice).
    if (!v.overwrite)
        for (const gy::FMROutputNames& n : names)
            if (!NewRunKeepsInputs(doc, doc.m_strProjectFolder + n.fmrName, n.prefix)) {
                result.stoppedEarly = true;
                return result;
            }
    // Taken before any task runs, since afterwards a set made by this run could not be told from
    // one that was there already. Sets listed here are not removed as intermediates.
    std::set<std::string> existedBefore;
    for (const gy::FMROutputNames& n : names)
        if (PipelineSliceSetExists(doc, n.prefix))
            existedBefore.insert(n.prefix);

    // A slice timing order that contradicts the one the run records is
    // refused before any step runs.
    for (const FmrPipelineStep& step : steps)
        if (step.task == QLatin1String("InterSliceScanTimeCorrection")) {
            // The refusal check reads the scan order from the document, so the step's setup is
            // applied for a moment and the four order flags are put back. Steps planned before
            // slice timing thus still see the document's own order.
            const int keep[4] = {doc.m_bScanAscending, doc.m_bScanDescending, doc.m_bScanInterleaved,
                                 doc.m_bScanInterleaved2};
            if (step.setUp)
                step.setUp(doc);
            const std::string refusal = DocumentSliceScanOrderRefusal(doc);
            doc.m_bScanAscending = keep[0];
            doc.m_bScanDescending = keep[1];
            doc.m_bScanInterleaved = keep[2];
            doc.m_bScanInterleaved2 = keep[3];
            if (!refusal.empty()) {
                GyMessageBox(refusal, MB_OK | MB_ICONERROR);
                result.stoppedEarly = true;
                return result;
            }
        }
    std::string written;  // the last set this run wrote
    std::vector<FileStamp> writtenStamps;  // its files as the step left them
    bool headerPublished = false;  // the new header went in with the last set
    gy::FMROutputNames writtenNames;
    QString stoppedAt;
    std::string reason;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FmrPipelineStep& step = steps[i];
        if (step.setUp)
            step.setUp(doc);
        // A step reads the set under m_strPrefix and writes the one under m_strNewPrefix.
        doc.m_strNewPrefix = names[i].prefix;
        // The new project's header goes in with the last step's slice files
        // as one change, so that no interruption leaves them under a header
        // that does not describe them.
        const bool last = i + 1 == steps.size() && !v.overwrite;
        // An empty name means that this step has no header to publish, which is the case for
        // intermediate steps and when overwriting.
        AnnounceStepHeader(&doc, last ? doc.m_strProjectFolder + names[i].fmrName : std::string());
        const gy::StepStatus status = RunPipelineTask(doc, step.task, step.caption);
        // Asked before the announcement is withdrawn on the next line, and reset by every further
        // step, so it speaks for the latest one only.
        headerPublished = last && StepHeaderPublished();
        AnnounceStepHeader(nullptr, std::string());
        if (status.outcome == gy::StepOutcome::Refused) {
            stoppedAt = step.caption;
            reason = status.reason;
            break;
        }
        // A step with nothing to do leaves m_strPrefix and the record of the last written set
        // alone, so the next step reads the output of the last one that did work.
        if (status.outcome == gy::StepOutcome::NothingToDo)
            continue;
        result.stepsRun.push_back(step.task.toStdString());
        // The set of the step before is no longer needed when this run made it.
        if (!v.overwrite && !written.empty() && written != names[i].prefix && written != startPrefix &&
            !existedBefore.count(written)) {
            // Reached only for a set that this run made, that differs from the set just written
            // and that is not the starting one. After motion correction and slice timing, for
            // example, the motion-corrected set goes once slice timing has finished.
            const std::vector<std::string> kept = RemoveSliceSet(doc, written, writtenStamps);
            if (!kept.empty())
                GySetStatusText("Intermediate slice files kept, as they changed after the step that wrote them: " +
                                KeptSliceFilesText(kept) + ".");
        }
        written = names[i].prefix;
        // The stamps are taken straight after the step, so that a change made to the files later
        // shows up as a difference.
        writtenStamps = SliceSetStamps(doc, written);
        writtenNames = names[i];
        if (!v.overwrite)
            doc.m_strPrefix = names[i].prefix;
    }
    // Empty when no step wrote anything.
    result.lastPrefix = written;

    // Only a refusal sets stoppedAt; a chain whose steps all had nothing to do passes on without a
    // message.
    if (!stoppedAt.isEmpty()) {
        result.stoppedEarly = true;
        std::string text = "The preprocessing stopped at the step \"" + stoppedAt.trimmed().toStdString() + "\".";
        if (!written.empty())
            text += "\n\nThe slice files of the steps done before it stay in the project folder under the prefix \"" +
                    written + "\".";
        else
            text += "\n\nNo slice files were written.";
        text += "\nNo FMR header was written.";
        GyMessageBox(text, MB_OK | MB_ICONWARNING);
        return result;
    }

    if (!v.overwrite && !written.empty()) {
        // The header is written from the document's own fields, so path and prefix are pointed at
        // the new project and set back afterwards. The open document goes on describing the
        // original run.
        const std::string keptPath = doc.m_strFMRPath;
        doc.m_strPrefix = written;
        doc.m_strFMRPath = doc.m_strProjectFolder + writtenNames.fmrName;
        // The header is written here when the last step did not publish it, for example because
        // that step had nothing to do and the result is the set of an earlier one. If writing
        // fails, headerPath stays empty.
        if (headerPublished || doc.WriteFMRHeader()) {
            result.headerPath = doc.m_strFMRPath;
            g_hookAddToRecentFileList(doc.m_strFMRPath);
        }
        doc.m_strFMRPath = keptPath;
    }
    doc.m_strPrefix = startPrefix;
    return result;
}

// Builds the frames from the document's VTC and writes them to path. The registered task drops the
// return value and sets no step status, so the pipeline judges a movie by whether its file exists.
bool CreateVTCMovie(CGyroluxDoc& doc, const std::string& path)
{
    const std::vector<gy::VtcMovieFrame> frames = BuildVTCMovieFrames(doc);
    if (frames.empty()) {
        GyMessageBox("ERROR: The VTC movie could not be made: the document has no readable VTC.", MB_OK | MB_ICONERROR);
        return false;
    }
    std::string message;
    if (!gy::WriteMotionMovie(path, frames, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

namespace {

// The path of the VTC without its ".vtc" (a name without that ending is kept whole).
std::string PipelineVtcBase(const std::string& path)
{
    // The ending is matched in either case, so "run.VTC" and "run.vtc" both give "run". The 4 is
    // the length of the ending.
    return gy::AsciiEndsWithNoCase(path, ".vtc") ? path.substr(0, path.size() - 4) : path;
}

// True for a regular file only; a folder of that name or a file system error gives false.
bool PipelineFileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Applies the chosen steps to the loaded VTC and saves the result under a name that lists them.
// Choosing no step gives an empty result that is not marked as stopped. If a step is refused, the
// work done before it is still saved.
VTCPipelineResult RunVTCPreprocessing(CGyroluxDoc& doc, const gy::VTCPreprocessingValues& v)
{
    VTCPipelineResult result;
    if (!gy::VtcAnyStepChosen(v))
        return result;
    // Values a step cannot honour are refused before any step runs.
    const std::string refused = gy::CheckVTCPreprocessingValues(v, doc.m_nVTCVolumes, doc.m_fTR);
    if (!refused.empty()) {
        GyErrorBox(refused);
        result.stoppedEarly = true;
        return result;
    }
    if (doc.m_strVTCFile.empty()) {
        // The result's name is made from the VTC's own.
        GyErrorBox("ERROR: The VTC has no file name; save it once before preprocessing it.");
        result.stoppedEarly = true;
        return result;
    }
    g_bPreprocessingAbort = 0;
    // Returns at once when the data is in memory, so it can be called before any step that needs
    // it. Otherwise it runs the load task, with a non-null data pointer as the sign of success.
    const auto loadVtc = [&doc](const char* caption) {
        if (doc.m_pVTCData)
            return true;
        return RunPipelineTask(doc, QStringLiteral("LoadDataOfReferencedVTC"), QString::fromLatin1(caption), {},
                               [&doc] { return doc.m_pVTCData != nullptr; })
            .Done();
    };
    std::string path = doc.m_strVTCFile;
    std::string savedAs = path;  // the name that states the steps done so far
    QString stoppedAt;
    // Runs one step and records it. False means refused and ends the chain; a step with nothing to
    // do returns true but adds neither an entry nor a suffix.
    const auto step = [&](const QString& task, const QString& caption, const std::string& suffix) {
        const gy::StepStatus status = RunPipelineTask(doc, task, caption);
        if (status.outcome == gy::StepOutcome::Refused) {
            stoppedAt = caption;
            return false;
        }
        if (status.Done()) {
            result.stepsRun.push_back(task.toStdString());
            // Suffixes add up in order of processing: "run.vtc" becomes "run_3DMC.vtc" and, after
            // trend removal, "run_3DMC_LTR.vtc". The document carries this name before the save
            // has taken place.
            path = PipelineVtcBase(path) + suffix + ".vtc";
            doc.m_strVTCFile = path;
        }
        return true;
    };

    bool going = loadVtc(" Loading Referenced VTC File..");
    if (!going)
        stoppedAt = QStringLiteral(" Loading Referenced VTC File..");
    if (going && v.motionCorrection) {
        doc.m_nMaxLevMarqIterations = v.maxIterations;
        // Taken before the step changes path, so both movies share a stem: "run_Pre3DMC.avi" and
        // "run_Post3DMC.avi".
        const std::string base = PipelineVtcBase(path);
        const QString pre = QString::fromStdString(base + "_Pre3DMC.avi");
        if (v.movies)
            RunPipelineTask(doc, QStringLiteral("CreateVTCMovie"), QStringLiteral(" Creating Pre Motion Correction Movie.."),
                            pre, [&] { return PipelineFileExists(pre.toStdString()); });
        doc.m_bExtendedLog = v.extendedLog ? 1 : 0;
        doc.m_bTrilinearInterpolation = v.trilinearInterpolation ? 1 : 0;
        doc.m_bSincInterpolation = v.trilinearInterpolation ? 0 : 1;
        // Reduced data uses a sampling step of 2, full data a step of 1.
        doc.m_nVTCSamplingStep = v.reducedData ? 2 : 1;
        going = step(QStringLiteral("MotionCorrectionVTC"), QStringLiteral(" 3D Motion Correction..."), "_3DMC");
        if (going && v.movies) {
            const QString post = QString::fromStdString(base + "_Post3DMC.avi");
            RunPipelineTask(doc, QStringLiteral("CreateVTCMovie"),
                            QStringLiteral(" Creating Post Motion Correction Movie.."), post,
                            [&] { return PipelineFileExists(post.toStdString()); });
            // A movie that could not be made does not stop the chain; it is just left out of the
            // list.
            for (const QString& movie : {pre, post})
                if (PipelineFileExists(movie.toStdString()))
                    result.movies.push_back(movie.toStdString());
            // Both movies in players, left to the user (not in a run without a screen).
            if (CComputingDlg::ShowsWindow())
                for (const std::string& movie : result.movies)
                    OpenAviPlayer(movie);
        }
    }
    if (going && v.spatialSmoothing) {
        // Asked again because the data pointer may be null after the motion correction stage; if
        // it is not, this costs nothing.
        going = loadVtc(" Loading Referenced VTC File...");
        if (!going)
            stoppedAt = QStringLiteral(" Loading Referenced VTC File...");
    }
    if (going && v.spatialSmoothing) {
        doc.m_fSpatialFWHM = 0.0f;
        doc.m_fTemporalGaussFWHM = 0.0f;
        const int res = doc.m_nVTCResolution;
        if (v.spaceDomain) {
            doc.m_nGaussianMode = 1;
            // The spatial Gaussian takes its width in voxels, whereas the frequency domain branch
            // below needs it in millimetres as well.
            doc.m_fSpatialFWHM = gy::VtcSpatialFWHMVoxels(v, res);
            going = step(QStringLiteral("3DGaussianSmoothing"), QStringLiteral(" Gaussian Spatial Smoothing.."),
                         gy::VtcSpatialSuffix(v));
        } else {
            doc.m_fSpatialFFTScale = 1.0f;
            doc.m_fSpatialFWHM = gy::VtcSpatialFWHMMillimetres(v, res);
            // With 256 columns and a width of 6 mm this gives 128 - 18 = 110, so m_fSpatialFWHM
            // has to be set first.
            doc.m_fSpatialFFTLimit = float(doc.m_nDimX) * 0.5f - 3.0f * doc.m_fSpatialFWHM;
            // The Gaussian of the width in voxels of the VTC's own size.
            doc.m_fSpatialFFTGaussFWHM[0] = gy::VtcSpatialFWHMVoxels(v, res);
            going = step(QStringLiteral("Spatial3DFFTSmoothing"),
                         QStringLiteral(" Gaussian Spatial Smoothing [Frequency Domain].."), gy::VtcSpatialSuffix(v));
        }
    }
    if (going && v.temporalSmoothing) {
        // The spatial step may have left its width behind. It is cleared because the temporal
        // Gaussian runs through the same "3DGaussianSmoothing" task.
        doc.m_fSpatialFWHM = 0.0f;
        doc.m_fTemporalGaussFWHM = 0.0f;
        const int n = doc.m_nVTCVolumes;
        const float tr = doc.m_fTR;
        // As in the FMR chain, the high-pass filter includes trend removal, so the separate step
        // runs only without it.
        if (v.trendRemoval && !v.highPass)
            going = step(QStringLiteral("RemoveTrendsVTC"), QStringLiteral(" Removing Linear Trends from Time Courses.."),
                         "_LTR");
        if (going && v.highPass) {
            doc.m_fLowPassCycles = float(n);
            doc.m_fHighPassCycles = gy::HighPassCycles(v.highPassValue, v.highPassUnit, n, tr);
            going = step(QStringLiteral("Temporal3DFFTSmoothing"),
                         QStringLiteral(" Highpass Filtering and LTR of Time Courses.."), gy::VtcHighPassSuffix(v));
        }
        if (going && v.temporalGauss) {
            doc.m_nGaussianMode = 2;
            doc.m_fTemporalGaussFWHM = gy::VtcTemporalFWHMVolumes(v, tr);
            going = step(QStringLiteral("3DGaussianSmoothing"), QStringLiteral(" Gaussian Smoothing of Time Courses.."),
                         gy::VtcTemporalGaussSuffix(v));
        }
    }
    if (!going)
        result.stoppedEarly = true;
    // Save what was done, under the name of the steps that did their work.
    if (!result.stepsRun.empty() && path != savedAs) {
        // savedAs still holds the starting name here, so this point is reached only if a step did
        // its work and changed the name.
        const QString target = QString::fromStdString(path);
        const gy::StepStatus saved = RunPipelineTask(doc, QStringLiteral("SaveVTC"), QStringLiteral(" Saving New VTC File.."),
                                                     target, [&] { return PipelineFileExists(path); });
        // A failed save does not set stoppedEarly; the caller recognises it by an empty savedPath
        // together with a filled stepsRun.
        if (saved.Done())
            result.savedPath = path;
        else
            doc.m_strVTCFile = savedAs;  // no file of that name was made
    }
    if (result.stoppedEarly) {
        std::string text = "The VTC preprocessing stopped at the step \"" + stoppedAt.trimmed().toStdString() + "\".";
        text += result.savedPath.empty() ? "\n\nNo VTC file was written."
                                         : "\n\nThe steps done before it were saved as \"" + result.savedPath + "\".";
        GyMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    return result;
}

// Connects the commands, their menu entries and the movie task. A command and its menu entry
// belong together through the shared id, and the task name must match the one RunVTCPreprocessing
// asks for.
void RegisterPreprocessingPipeline()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_FMR_PREPROCESSING,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnFMRDataPreprocessing(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && doc->m_strDataType == ".fmr");
        });
    r.AddDocumentCommand(
        ID_ANALYSIS_VTC_PREPROCESSING,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnVTCDataPreprocessing(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            // The VTC command belongs to an anatomical ".vmr" document and needs at least one
            // volume of a VTC linked to it.
            ui.Enable(doc && doc->m_strDataType == ".vmr" && doc->m_nVTCVolumes > 0);
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_FMR_PREPROCESSING, "&FMR data preprocessing...", "", kMenuFMR, 25, ""});
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_VTC_PREPROCESSING, "VTC d&ata preprocessing...", "", kMenuVMR, 25, ""});
    // The task argument is the path of the movie file to write.
    GyRegistry().AddTask(QStringLiteral("CreateVTCMovie"), [](CDocument* d, const QString& arg) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            CreateVTCMovie(*doc, arg.toStdString());
    });
}
