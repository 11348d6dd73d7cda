#include "preprocessing/slicetime/PreprocessingStep.h"

#include "app/Registry.h"
#include "app/core/ReferencedFile.h"
#include "document/GyroluxDoc.h"
#include "document/edits/STCRunLock.h"
#include "platform/MessageBox.h"
#include "platform/StepLimits.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "volume/filters/VolumeFilters.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace {

std::mutex g_stepHeaderMutex;
const CGyroluxDoc* g_stepHeaderDoc = nullptr;
std::string g_stepHeaderPath;
std::atomic<bool> g_stepHeaderPublished{false};

}  // namespace

void AnnounceStepHeader(const CGyroluxDoc* doc, const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_stepHeaderMutex);
    g_stepHeaderDoc = path.empty() ? nullptr : doc;
    g_stepHeaderPath = path;
    g_stepHeaderPublished = false;
}

bool StepHeaderPublished()
{
    return g_stepHeaderPublished;
}

std::string NewSetPrefixBesideHeader(const CGyroluxDoc& doc, const std::string& headerPath, const std::string& prefix)
{
    if (headerPath.empty() || prefix.empty() || prefix.front() == '/')
        return prefix;
    std::string folder = std::filesystem::path(gy::AbsolutePath(headerPath)).parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    std::string project = gy::AbsolutePath(doc.m_strProjectFolder);
    if (!project.empty() && project.back() != '/')
        project += '/';
    return folder == project ? prefix : folder + prefix;
}

gy::STCRunFiles DocumentRunFiles(const CGyroluxDoc& doc)
{
    gy::STCRunFiles run;
    run.folder = doc.m_strProjectFolder;
    run.prefix = doc.m_strPrefix;
    run.newPrefix = doc.m_strNewPrefix;
    run.slices = doc.m_nSlices;
    run.rows = doc.m_nDimY;
    run.columns = doc.m_nDimX;
    run.volumes = doc.m_nVolumes;
    std::lock_guard<std::mutex> lock(g_stepHeaderMutex);
    if (g_stepHeaderDoc == &doc) {
        run.headerPath = g_stepHeaderPath;
        // The header names its set by the bare prefix, beside it.
        const std::string prefix = doc.m_strNewPrefix;
        run.newPrefix = NewSetPrefixBesideHeader(doc, run.headerPath, prefix);
        run.headerText = [&doc, prefix, path = run.headerPath](std::string& text, std::string& error) {
            if (!doc.FMRHeaderText(prefix, text, error, path))
                return false;
            g_stepHeaderPublished = true;
            return true;
        };
    }
    return run;
}

int PreprocessingThreads()
{
    return gy::FilterThreadsAvailable();
}

namespace {

// The message of the step that failed last on this thread, until a status takes it.
thread_local std::string t_stepFailure;

}  // namespace

bool ReportPreprocessingStatus(const gy::PreprocessingStatus& status)
{
    if (!status.ok && !status.message.empty()) {
        t_stepFailure = status.message;
        GyMessageBox(status.message, MB_OK | MB_ICONERROR);
    }
    return status.ok;
}

gy::StepStatus StepStatusOf(bool ok)
{
    std::string reason;
    reason.swap(t_stepFailure);
    if (ok)
        return gy::StepStatus::Ran();
    if (reason.empty())
        reason = "ERROR: The step failed (see the message shown).";
    return gy::StepStatus::Refused(std::move(reason));
}

gy::StepStatus RefuseStep(const gy::PreprocessingStatus& status)
{
    ReportPreprocessingStatus(status);
    t_stepFailure.clear();
    return gy::StepStatus::Refused(status.message);
}

namespace {

bool IsPreprocessableProject(const CGyroluxDoc& doc)
{
    if (doc.IsFMR() && doc.m_nDimX > 0 && doc.m_nDimY > 0 && doc.m_nVolumes > 0 && doc.m_nSlices >= 0)
        return true;
    return ReportPreprocessingStatus(
        gy::PreprocessingStatus::Failed("ERROR: This step needs a functional project (.fmr) with its slice files."));
}

// The slice held in memory shows the files under the project's prefix.
void ReloadHeldSliceAfterStep(CGyroluxDoc& doc, const gy::STCRunFiles& run)
{
    if (run.OutputPath(1) != run.InputPath(1))
        return;
    const int held = doc.GetLoadedSTCSlice();
    if (held > 0 && held <= doc.m_nSlices)
        doc.LoadSTCSlice(held);
}

}  // namespace

bool CheckFmrStep(CGyroluxDoc& doc)
{
    if (!IsPreprocessableProject(doc) || !doc.VerifySTCFiles())
        return false;
    const gy::STCRunFiles run = DocumentRunFiles(doc);
    if (!ReportPreprocessingStatus(gy::CheckSTCRunFiles(run)))
        return false;
    // A step that writes the run in place changes every project naming its
    // slice files.
    if (run.slices > 0 && run.OutputPath(1) == run.InputPath(1))
        if (const std::string refusal = doc.SharedSlicesRefusal(); !refusal.empty())
            return ReportPreprocessingStatus(gy::PreprocessingStatus::Failed(refusal));
    return true;
}

bool RunFmrStep(CGyroluxDoc& doc, const std::function<gy::PreprocessingStatus(const gy::STCRunFiles&)>& step)
{
    if (!CheckFmrStep(doc))
        return false;
    const gy::STCRunFiles run = DocumentRunFiles(doc);
    if (!ReportPreprocessingStatus(step(run)))
        return false;
    ReloadHeldSliceAfterStep(doc, run);
    return true;
}

bool LoadAllSTCSlices(CGyroluxDoc& doc)
{
    if (!doc.m_ppFMRVolumes || doc.m_nFMRVolumesEntries < doc.m_nVolumes) {
        GyMessageBox("ERROR: No memory was allocated for the functional run.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (!doc.VerifySTCFiles())
        return false;
    return ReportPreprocessingStatus(gy::LoadAllSTCSlices(DocumentRunFiles(doc), doc.m_ppFMRVolumes));
}

bool SaveAllSTCSlices(CGyroluxDoc& doc,
                      std::vector<std::pair<std::string, std::shared_ptr<ReplacingFileWriter>>> writtenFiles)
{
    if (!doc.m_ppFMRVolumes || doc.m_nFMRVolumesEntries < doc.m_nVolumes) {
        GyMessageBox("ERROR: No functional run is held in memory.", MB_OK | MB_ICONERROR);
        return false;
    }
    gy::STCRunFiles run = DocumentRunFiles(doc);
    run.writtenFiles = std::move(writtenFiles);
    if (!ReportPreprocessingStatus(gy::SaveAllSTCSlices(run, doc.m_ppFMRVolumes)))
        return false;
    ReloadHeldSliceAfterStep(doc, run);
    return true;
}

namespace {

// Runs a step on the computing document and keeps its status.
template <class Routine>
void RunPreprocessingTask(const QString& name, CDocument* d, const Routine& routine)
{
    StepStatusOf(true);  // no reason of an earlier step
    CGyroluxDoc* doc = AsGyroluxDoc(d);
    // A step on a functional run holds the run from its first read to its
    // last write: a step of another process (or document) on the same run
    // is refused, naming who changes it.
    STCRunLock lock;
    std::string busy;
    if (doc && doc->IsFMR()) {
        const gy::STCRunFiles run = DocumentRunFiles(*doc);
        busy = lock.LockStep(run.folder, run.prefix, run.OutputFolder(), run.newPrefix);
    }
    gy::StepStatus status;
    if (!doc) {
        status = RefuseStep(gy::PreprocessingStatus::Failed("ERROR: No document to preprocess."));
    } else if (!busy.empty()) {
        status = RefuseStep(gy::PreprocessingStatus::Failed(busy));
    } else {
        // Memory that runs out (or a thread the system can not start) ends
        // the step, refused with the reason, not the program; the run held
        // in memory for it is given back.
        const auto ended = [&] {
            doc->FreeFMRVolumes();
            return RefuseStep(gy::PreprocessingStatus::Failed(
                StepEndedMessage("the step \"" + name.toStdString() + "\"", std::current_exception())));
        };
        try {
            status = routine(*doc);
        } catch (const std::bad_alloc&) {
            status = ended();
        } catch (const std::system_error&) {
            status = ended();
        }
    }
    status.task = name.toStdString();
    if (status.outcome == gy::StepOutcome::Refused)
        g_bPreprocessingAbort = 1;
    gy::SetLastStepStatus(status);
}

}  // namespace

void AddPreprocessingTask(const QString& name, bool (*routine)(CGyroluxDoc&))
{
    GyRegistry().AddTask(name, [name, routine](CDocument* d, const QString&) {
        RunPreprocessingTask(name, d, [routine](CGyroluxDoc& doc) { return StepStatusOf(routine(doc)); });
    });
}

void AddPreprocessingTask(const QString& name, gy::StepStatus (*routine)(CGyroluxDoc&))
{
    GyRegistry().AddTask(name, [name, routine](CDocument* d, const QString&) { RunPreprocessingTask(name, d, routine); });
}
