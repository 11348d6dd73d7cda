#include "preprocessing/pipeline/DocumentPreprocessingMethods.h"

#include "app/core/FileHelpers.h"
#include "app/core/ReferencedFile.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/motion/MotionCorrectionTasks.h"
#include "preprocessing/pipeline/PreprocessingChoices.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"
#include "preprocessing/pipeline/ScriptStepNames.h"
#include "preprocessing/pipeline/StepValues.h"
#include "preprocessing/slicetime/PreprocessingStep.h"
#include "preprocessing/slicetime/SliceTiming.h"
#include "volume/vtc/CreateVTCValues.h"
#include "volume/vtc/VtcCreationTask.h"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace {

// ---- tasks -----------------------------------------------------------------------

// Runs one task of a method; false when it did not do its work. A task that
// failed has shown why; one that found nothing to do is shown its reason here.
bool DpmRunTask(CGyroluxDoc& doc, const char* task, const char* caption, const std::string& arg = {},
                const std::function<bool()>& succeeded = {})
{
    g_bPreprocessingAbort = 0;
    const gy::StepStatus status = RunPipelineTask(doc, QString::fromLatin1(task), QString::fromLatin1(caption),
                                                  QString::fromStdString(arg), succeeded);
    if (status.Done())
        return true;
    if (status.outcome == gy::StepOutcome::NothingToDo && !status.reason.empty())
        GyMessageBox(status.reason, MB_OK | MB_ICONINFORMATION);
    return false;
}

// The time a file was last written, or none.
std::optional<std::filesystem::file_time_type> DpmWriteTime(const std::string& path)
{
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return time;
}

// A task whose only result is the file `path` (SaveVTC, CreateVTCMovie): it
// did its work when the file is there and was written by it.
bool DpmRunFileTask(CGyroluxDoc& doc, const char* task, const char* caption, const std::string& path)
{
    const auto before = DpmWriteTime(path);
    return DpmRunTask(doc, task, caption, path, [&path, before] {
        const auto after = DpmWriteTime(path);
        return after.has_value() && after != before;
    });
}

// Shows the refusal of a step's values (StepValues.h) and keeps it as the
// reason of the step's call; true when there is one.
bool DpmRefused(const std::string& refusal)
{
    if (refusal.empty())
        return false;
    gy::SetLastStepStatus(gy::StepStatus::Refused(refusal));
    GyErrorBox(refusal);
    return true;
}

// ---- names -----------------------------------------------------------------------

// The name made absolute against the current folder (a script's folder);
// the folder of a name with one becomes the current folder, except in a
// script's or a bus client's call, which keeps its folder
// (app/core/ReferencedFile.h).
std::string DpmCompletePath(const std::string& name)
{
    const std::string path = gy::AbsolutePath(name);
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        gy::ChangeToDocumentFolder(name.substr(0, slash + 1));
    return path;
}

// The names of the project a run method writes.
void DpmNameOutput(CGyroluxDoc& doc, const std::string& newFMRFile, const std::string& newPrefix,
                   const std::string& suffix)
{
    const gy::ScriptStepNames names =
        gy::ScriptOutputNames(newFMRFile, newPrefix, doc.m_strFileName, doc.m_strPrefix, suffix);
    doc.m_strPreprocessedFMRFile = names.fmrFile;
    doc.m_strNewPrefix = names.prefix;
}

// Where the new project's header goes: the new file name in the project
// folder (an absolute name as it stands), without "." and ".." parts.
std::string DpmNewHeaderPath(const CGyroluxDoc& doc)
{
    const std::string& file = doc.m_strPreprocessedFMRFile;
    return gy::AbsolutePath(!file.empty() && file.front() == '/' ? file : doc.m_strProjectFolder + file);
}

// Where the step writes the new project's slice files: beside its header.
std::string DpmNewSetPrefix(const CGyroluxDoc& doc)
{
    return NewSetPrefixBesideHeader(doc, DpmNewHeaderPath(doc), doc.m_strNewPrefix);
}

// The new project's header: the document's header with the new prefix, at
// DpmNewHeaderPath.
bool DpmWriteProjectHeader(const CGyroluxDoc& doc)
{
    return doc.WriteNewFMRHeader(DpmNewHeaderPath(doc), doc.m_strNewPrefix);
}

// The new project's header can be written where it is named: its folder is
// there. False after a message that says why, before anything is written.
bool DpmNewHeaderFolderReady(const CGyroluxDoc& doc)
{
    namespace fs = std::filesystem;
    const fs::path header = DpmNewHeaderPath(doc);
    const fs::path folder = header.parent_path();
    std::error_code ec;
    if (doc.m_strPreprocessedFMRFile.empty() || header.filename().empty()) {
        GyErrorBox("ERROR: No file name for the new project was given; nothing was written.");
        return false;
    }
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        GyErrorBox("ERROR: The folder > " + folder.string() + " < of the new project > " +
                   doc.m_strPreprocessedFMRFile + " < does not exist; nothing was written.");
        return false;
    }
    return true;
}

// Removes the slice files a step wrote under its new prefix (never those of
// the run it read), each only while it is the file the step left (written:
// their identities right after the step). Returns the paths of those kept.
std::vector<std::string> DpmRemoveNewSliceFiles(const CGyroluxDoc& doc, const std::string& newSet,
                                                const std::vector<FileStamp>& written)
{
    if (!newSet.empty() && newSet != doc.m_strPrefix)
        return RemoveSliceSet(doc, newSet, written);
    return {};
}

// One step of a run method: the task, then (when asked) the new header. A
// header that cannot be written takes the step's new slice files with it.
bool DpmRunStep(CGyroluxDoc& doc, const char* task, const char* caption, bool writeHeader = true)
{
    const std::string newSet = writeHeader ? DpmNewSetPrefix(doc) : doc.m_strNewPrefix;
    if (writeHeader && (!DpmNewHeaderFolderReady(doc) || !NewRunKeepsInputs(doc, DpmNewHeaderPath(doc), newSet)))
        return false;
    // The new header goes in with the step's new slice files as one change
    // (written here only after a step whose files are not a slice set).
    AnnounceStepHeader(&doc, writeHeader ? DpmNewHeaderPath(doc) : std::string());
    const bool ran = DpmRunTask(doc, task, caption);
    const bool published = StepHeaderPublished();
    AnnounceStepHeader(nullptr, std::string());
    if (!ran)
        return false;
    const std::vector<FileStamp> written = SliceSetStamps(doc, newSet);
    if (!writeHeader || published || DpmWriteProjectHeader(doc))
        return true;
    const std::vector<std::string> kept = DpmRemoveNewSliceFiles(doc, newSet, written);
    GyErrorBox("ERROR: The header of the new project > " + DpmNewHeaderPath(doc) +
               " < could not be written; its slice files were removed again." +
               (kept.empty() ? std::string()
                             : "\n\nKept, as they changed after the step wrote them: " + KeptSliceFilesText(kept) + "."));
    return false;
}

// The frequency-domain run methods: in place unless both names are given.
bool DpmFrequencyStep(CGyroluxDoc& doc, const std::string& newFMRFile, const std::string& newPrefix, const char* task,
                      const char* caption)
{
    const bool named = !newFMRFile.empty() && !newPrefix.empty();
    if (named) {
        doc.m_strPreprocessedFMRFile = newFMRFile;
        doc.m_strNewPrefix = newPrefix;
    } else {
        doc.m_strPreprocessedFMRFile.clear();
        doc.m_strNewPrefix = doc.m_strPrefix;
    }
    return DpmRunStep(doc, task, caption, named);
}

// ---- the VTC ---------------------------------------------------------------------

// The VTC a VTC method works on: `vtcIn` linked when given (its name
// completed when `complete`), else the VTC the document has; its data loaded
// into memory. False after a message.
bool DpmVtcInMemory(CGyroluxDoc& doc, const std::string& vtcIn, bool complete, const char* loadCaption)
{
    if (!vtcIn.empty()) {
        if (!doc.LoadVTC(complete ? DpmCompletePath(vtcIn) : vtcIn))
            return false;  // the load said why
    } else if (!doc.m_bVTCLinked && !doc.m_pVTCData) {
        GyErrorBox("ERROR: No VTC file linked for preprocessing!");
        return false;
    }
    if (complete && !doc.m_strVTCFile.empty())
        doc.m_strVTCFile = DpmCompletePath(doc.m_strVTCFile);
    if (doc.m_pVTCData)
        return true;
    return DpmRunTask(doc, "LoadDataOfReferencedVTC", loadCaption, {}, [&doc] { return doc.m_pVTCData != nullptr; });
}

// Saves the document's VTC as `path`, which the document then refers to.
bool DpmSaveVtc(CGyroluxDoc& doc, const std::string& path, const char* caption)
{
    if (!DpmRunFileTask(doc, "SaveVTC", caption, path))
        return false;
    doc.m_strVTCFile = path;
    return true;
}

// The frequency-domain methods of limits: no Gaussian width.
void ClearFFTGaussianWidths(CGyroluxDoc& doc)
{
    std::fill(doc.m_fSpatialFFTGaussFWHM, doc.m_fSpatialFFTGaussFWHM + 3, 0.0f);
}

bool DpmVtcFrequencyStep(CGyroluxDoc& doc, bool spatial, int highPass, int lowPass, const std::string& vtcIn,
                         const std::string& vtcOut)
{
    if (!doc.IsVMR())
        return true;
    if (DpmRefused(gy::CheckFrequencyCutOffs(highPass, lowPass)))
        return false;
    if (!DpmVtcInMemory(doc, vtcIn, false,
                        spatial ? " SCRIPT: Loading Referenced VTC File.." : " SCRIPT: Loading Referenced VTC file.."))
        return false;
    // The temporal cut-offs against the VTC's own length.
    if (!spatial && DpmRefused(gy::CheckTemporalCutOffs(float(highPass), float(lowPass), doc.m_nVTCVolumes)))
        return false;
    if (spatial) {
        doc.m_fSpatialFFTScale = float(highPass);
        doc.m_fSpatialFFTLimit = float(lowPass);
        ClearFFTGaussianWidths(doc);
    } else {
        doc.m_fHighPassCycles = float(highPass);
        doc.m_fLowPassCycles = float(lowPass);
    }
    std::string target = vtcOut;
    if (target.empty()) {
        const float high = spatial ? doc.m_fSpatialFFTScale : doc.m_fHighPassCycles;
        const float low = spatial ? doc.m_fSpatialFFTLimit : doc.m_fLowPassCycles;
        target = gy::ScriptVtcFrequencyName(StripCurrentDirectory(doc.m_strVTCFile), spatial, high, low);
    }
    // The smoothed VTC must not replace the VTC it is made from.
    if (!OutputKeepsInputs(doc, target, "the smoothing"))
        return false;
    if (spatial) {
        if (!DpmRunTask(doc, "Spatial3DFFTSmoothing", " SCRIPT: Spatial Smoothing in Frequency Domain.."))
            return false;
    } else {
        if (!DpmRunTask(doc, "Temporal3DFFTSmoothing", " SCRIPT: Temporal Smoothing in Frequency Domain.."))
            return false;
    }
    return DpmSaveVtc(doc, target, spatial ? " SCRIPT: Saving New VTC File.." : " SCRIPT: Saving New VTC file..");
}

}  // namespace

// ---- the run methods ---------------------------------------------------------------

bool DocSliceTimeCorrection(CGyroluxDoc& doc, int tr, int interSliceTime, int samplingType, int sinc,
                            const std::string& newFMRFile, const std::string& newPrefix)
{
    if (!doc.IsFMR())
        return true;
    gy::SliceOrder order;
    std::string refused = gy::SliceOrderOfSamplingType(samplingType, order);
    if (refused.empty())
        refused = gy::CheckSliceTimingTimes(doc.m_nSlices, tr, interSliceTime);
    // An order that contradicts the one the run records is refused too,
    // before anything changes.
    if (refused.empty()) {
        gy::SliceScanOrder asked;
        asked.descending = order.descending != 0;
        asked.interleaved = order.interleaved != 0;
        asked.interleaved2 = order.interleaved2 != 0;
        refused = gy::SliceScanOrderRefusal(doc.m_strFMRPath, doc.m_nSlices, asked);
    }
    if (DpmRefused(refused))
        return false;
    DpmNameOutput(doc, newFMRFile, newPrefix, gy::ScriptSliceTimingSuffix(sinc, order));
    doc.m_fTR = gy::KeptMilliseconds(doc.m_fTR, tr);
    doc.m_fInterSliceTime = gy::KeptMilliseconds(doc.m_fInterSliceTime, interSliceTime);
    doc.m_bScanAscending = order.ascending;
    doc.m_bScanDescending = order.descending;
    doc.m_bScanInterleaved = order.interleaved;
    doc.m_bScanInterleaved2 = order.interleaved2;
    doc.m_bSincSliceTiming = sinc;
    return DpmRunStep(doc, "InterSliceScanTimeCorrection", " SCRIPT: Slice Scan Time Correction..");
}

bool DocTemporalSmoothingFD2D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& newFMRFile,
                              const std::string& newPrefix)
{
    if (!doc.IsFMR())
        return true;
    // Refused before the run's own slice files could be rewritten.
    if (DpmRefused(gy::CheckTemporalCutOffs(float(highPass), float(lowPass), doc.m_nVolumes)))
        return false;
    doc.m_fHighPassCycles = float(highPass);
    doc.m_fLowPassCycles = float(lowPass);
    return DpmFrequencyStep(doc, newFMRFile, newPrefix, "TemporalFFTSmoothing",
                            " SCRIPT: Temporal Smoothing in Frequency Domain..");
}

bool DocSpatialSmoothingFD2D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& newFMRFile,
                             const std::string& newPrefix)
{
    if (!doc.IsFMR())
        return true;
    if (DpmRefused(gy::CheckFrequencyCutOffs(highPass, lowPass)))
        return false;
    doc.m_fSpatialFFTScale = float(highPass);
    doc.m_fSpatialFFTLimit = float(lowPass);
    ClearFFTGaussianWidths(doc);
    return DpmFrequencyStep(doc, newFMRFile, newPrefix, "SpatialFFTSmoothing",
                            " SCRIPT: Spatial Smoothing in Frequency Domain..");
}

bool DocMotionCorrection3D(CGyroluxDoc& doc, const std::string& newFMRFile, const std::string& newPrefix, int sinc,
                           int reducedData, int maxIterations, int movies, int extendedLog)
{
    if (!doc.IsFMR())
        return true;
    DpmNameOutput(doc, newFMRFile, newPrefix, gy::kScriptMotionSuffix);
    doc.m_bSincInterpolation = sinc == 1 ? 1 : 0;
    doc.m_bTrilinearInterpolation = sinc == 1 ? 0 : 1;
    doc.m_bExtendedLog = extendedLog == 1 ? 1 : 0;
    doc.m_nMaxLevMarqIterations = maxIterations > 1 ? maxIterations : 2;
    doc.m_bMotionMovies = movies == 1 ? 1 : 0;
    gy::MotionSamplingSteps(reducedData != 0, doc.m_nDimX, doc.m_nDimY, doc.m_nSlices, doc.m_anSamplingStep);
    ShowMotionCorrectionPlot(doc);
    if (QWidget* view = doc.GetViewWidget())
        view->setFocus();
    // A named output names the parameter file and the logs too: a second
    // correction of the run under another name keeps the first one's.
    struct OutputNames {
        explicit OutputNames(const std::string& name) { g_strMotionOutputFMR = name; }
        ~OutputNames() { g_strMotionOutputFMR.clear(); }
    } outputNames(!newFMRFile.empty() && !newPrefix.empty() ? DpmNewHeaderPath(doc) : std::string());
    const bool done = DpmRunStep(doc, "MotionCorrection", " SCRIPT: Correcting head motion..");
    if (QWidget* plot = doc.m_pMotionPlot.data())
        plot->deleteLater();
    doc.m_pMotionPlot = nullptr;
    return done;
}

bool DocSpatialGaussianSmoothing(CGyroluxDoc& doc, float fwhm, const std::string& units, int inSpaceDomain, int in3D,
                                 const std::string& newFMRFile, const std::string& newPrefix)
{
    if (!doc.IsFMR())
        return true;
    gy::SpatialFWHMUnit unit;
    std::string refused = gy::SpatialFWHMUnitOf(units, unit);
    if (refused.empty())
        refused = gy::CheckSpatialFWHM(fwhm, unit, doc.m_fInplaneResolutionX, doc.m_fInplaneResolutionY,
                                       doc.m_fSliceThickness, doc.m_fSliceGap, in3D != 0);
    if (DpmRefused(refused))
        return false;
    DpmNameOutput(doc, newFMRFile, newPrefix, gy::ScriptSpatialGaussianSuffix(inSpaceDomain != 0, in3D != 0, fwhm, unit));
    const bool mm = unit == gy::SpatialFWHMUnit::Millimetres;
    const float sliceDistance = doc.m_fSliceThickness + doc.m_fSliceGap;
    doc.m_b3DSmoothing = in3D;
    if (inSpaceDomain != 0) {
        doc.m_nGaussianMode = 1;
        gy::SpatialFWHMPixels(fwhm, mm, doc.m_fInplaneResolutionX, doc.m_fInplaneResolutionY, sliceDistance,
                              doc.m_fSpatialGaussFWHM);
        return DpmRunStep(doc, "GaussianSmoothing", " SCRIPT: Gaussian Spatial Smoothing...");
    }
    doc.m_fSpatialFFTScale = 1.0f;
    doc.m_fSpatialFWHM = mm ? fwhm : fwhm * doc.m_fInplaneResolutionX;
    doc.m_fSpatialFFTLimit = float(doc.m_nDimX) * 0.5f - 3.0f * doc.m_fSpatialFWHM;
    // The Gaussian of the width along each axis (across the slices in 3D).
    gy::SpatialFWHMPixels(fwhm, mm, doc.m_fInplaneResolutionX, doc.m_fInplaneResolutionY, sliceDistance,
                          doc.m_fSpatialFFTGaussFWHM);
    return DpmRunStep(doc, "SpatialFFTSmoothing", " SCRIPT: Gaussian Spatial Smoothing [Frequency Domain]..");
}

bool DocTemporalGaussianSmoothing(CGyroluxDoc& doc, float fwhm, const std::string& units, int inTimeDomain,
                                  const std::string& newFMRFile, const std::string& newPrefix)
{
    if (!doc.IsFMR())
        return true;
    if (inTimeDomain == 0) {
        // There is no frequency-domain form of this smoothing: refused, so
        // that a script does not go on with a project that was never written.
        GyErrorBox("ERROR: Temporal Gaussian smoothing runs in the time domain only; nothing was written.");
        return false;
    }
    gy::TemporalFWHMUnit unit;
    std::string refused = gy::TemporalFWHMUnitOf(units, unit);
    if (refused.empty())
        refused = gy::CheckTemporalFWHM(fwhm, unit, doc.m_fTR);
    if (DpmRefused(refused))
        return false;
    DpmNameOutput(doc, newFMRFile, newPrefix, gy::ScriptTemporalGaussianSuffix(true, fwhm, unit));
    doc.m_nGaussianMode = 2;
    doc.m_fTemporalGaussFWHM = gy::TemporalFWHMInVolumes(fwhm, unit, doc.m_fTR);
    return DpmRunStep(doc, "GaussianSmoothing", " SCRIPT: Gaussian Smoothing of Time Courses...");
}

bool DocLinearTrendRemoval(CGyroluxDoc& doc, const std::string& newFMRFile, const std::string& newPrefix)
{
    if (!doc.IsFMR())
        return true;
    DpmNameOutput(doc, newFMRFile, newPrefix, gy::kScriptTrendSuffix);
    return DpmRunStep(doc, "RemoveTrends", " SCRIPT: Removing Linear Trend from Time Courses..");
}

bool DocTemporalHighPassFilter(CGyroluxDoc& doc, float value, const std::string& units, const std::string& newFMRFile,
                               const std::string& newPrefix)
{
    if (!doc.IsFMR())
        return true;
    // A cut-off the filter cannot use is refused: the step never writes a
    // run named for a high-pass with the trend removed alone.
    gy::HighPassUnit unit;
    std::string refused = gy::HighPassUnitOf(units, unit);
    if (refused.empty())
        refused = gy::CheckHighPassCutOff(value, unit, doc.m_nVolumes, doc.m_fTR);
    if (DpmRefused(refused))
        return false;
    DpmNameOutput(doc, newFMRFile, newPrefix, gy::ScriptHighPassSuffix(value, unit));
    doc.m_fLowPassCycles = float(doc.m_nVolumes);
    doc.m_fHighPassCycles = gy::HighPassCycles(value, unit, doc.m_nVolumes, doc.m_fTR);
    return DpmRunStep(doc, "TemporalFFTSmoothing", " SCRIPT: Highpass Filtering and LTR of Time Courses..");
}

// ---- the VTC methods ----------------------------------------------------------------

bool DocMotionCorrection3DVTC(CGyroluxDoc& doc, const std::string& loadVTC, const std::string& newVTC, int sinc,
                              int reducedData, int maxIterations, int movies, int extendedLog)
{
    if (!doc.IsVMR())
        return true;
    if (!DpmVtcInMemory(doc, loadVTC, true, " SCRIPT: Loading VTC File.."))
        return false;
    doc.m_nMaxLevMarqIterations = maxIterations;
    const std::string base = gy::ScriptWithoutExtension(doc.m_strVTCFile);
    // The corrected VTC must not replace the VTC it is corrected from.
    const std::string target = newVTC.empty() ? base + "_3DMC.vtc" : DpmCompletePath(newVTC);
    if (!OutputKeepsInputs(doc, target, "the motion correction"))
        return false;
    if (movies != 0 && !DpmRunFileTask(doc, "CreateVTCMovie", " SCRIPT: Creating Pre-MC Movie..", base + "_Pre3DMC.avi"))
        return false;
    doc.m_bExtendedLog = extendedLog != 0 ? 1 : 0;
    doc.m_bTrilinearInterpolation = sinc != 0 ? 0 : 1;
    doc.m_bSincInterpolation = sinc != 0 ? 1 : 0;
    doc.m_nVTCSamplingStep = reducedData != 0 ? 2 : 1;
    if (!DpmRunTask(doc, "MotionCorrectionVTC", " SCRIPT: 3D Motion Correction.."))
        return false;
    if (!DpmSaveVtc(doc, target, " SCRIPT: Saving New VTC File.."))
        return false;
    return movies == 0 ||
           DpmRunFileTask(doc, "CreateVTCMovie", " SCRIPT: Creating Post-MC Movie..", base + "_Post3DMC.avi");
}

bool DocSpatialSmoothingFD3D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& vtcIn,
                             const std::string& vtcOut)
{
    return DpmVtcFrequencyStep(doc, true, highPass, lowPass, vtcIn, vtcOut);
}

bool DocTemporalSmoothingFD3D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& vtcIn,
                              const std::string& vtcOut)
{
    return DpmVtcFrequencyStep(doc, false, highPass, lowPass, vtcIn, vtcOut);
}

bool DocLinkVTC(CGyroluxDoc& doc, const std::string& vtcFile, int loadInMemory)
{
    if (!doc.IsVMR())
        return true;
    if (!doc.LoadVTC(DpmCompletePath(vtcFile)))
        return false;
    return loadInMemory == 0 || doc.LoadDataOfReferencedVTC();
}

void DocSetVoxelIntensity(CGyroluxDoc& doc, int x, int y, int z, int value)
{
    if (!doc.IsVMR() || !doc.m_pVMRData || doc.m_nDimX <= 0 || doc.m_nDimY <= 0 || doc.m_nDimZ <= 0)
        return;
    const std::size_t column = static_cast<std::size_t>(std::clamp(y, 0, doc.m_nDimX - 1));
    const std::size_t row = static_cast<std::size_t>(std::clamp(z, 0, doc.m_nDimY - 1));
    const std::size_t slice = static_cast<std::size_t>(std::clamp(x, 0, doc.m_nDimZ - 1));
    unsigned char& voxel =
        doc.m_pVMRData[(slice * static_cast<std::size_t>(doc.m_nDimY) + row) * static_cast<std::size_t>(doc.m_nDimX) +
                       column];
    const auto written = static_cast<unsigned char>(std::clamp(value, 0, 255));
    // The volume is what a save writes: a changed voxel leaves it unsaved.
    if (voxel != written) {
        voxel = written;
        doc.SetModifiedFlag(true);
    }
}

bool DocCreateVTC(CGyroluxDoc& doc, const std::string& fmrFile, const std::string& trfFile,
                  const std::string& acpcTrfFile, const std::string& talFile, const std::string& vtcFile)
{
    if (!doc.IsVMR())
        return true;
    const std::string fmrPath = DpmCompletePath(fmrFile);
    if (trfFile.empty()) {
        GyErrorBox("ERROR: .trf file for importing 2D slices into 3D volume not specified !");
        return false;
    }
    std::error_code ec;
    if (std::filesystem::current_path(ec).empty() || ec) {
        GyErrorBox("ERROR: Unable to get current working directory.");
        return false;
    }
    // Resolution 3, no threshold, the box found from the data; the checks of
    // the files the mode needs are the creation's own.
    gy::CreateVTCValues values;
    values.strFMRName = fmrPath;
    values.strFMRPath = fmrPath;
    values.strTrfName = trfFile;
    values.strACPCTrfName = acpcTrfFile;
    values.strTalName = talFile;
    values.strVTCName = vtcFile;
    values.nResolution = 3;
    values.bThreshold = false;
    values.bFixedBox = false;
    return CreateVTCFromValues(doc, values, " SCRIPT: Creating VTC File..", false);
}
