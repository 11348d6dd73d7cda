#include "preprocessing/alignment/AlignmentCommands.h"

#include "app/ComputingDlg.h"
#include "app/ComputingTask.h"
#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "document/edits/STCRunEdit.h"
#include "document/formats/STCFile.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/WaitCursor.h"
#include "preprocessing/alignment/IntraSessionAlignmentDlg.h"
#include "preprocessing/alignment/RunAveraging.h"
#include "preprocessing/slicetime/PreprocessingStep.h"
#include "resources/CommandIds.h"
#include "view2d/ViewToolHooks.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex g_isaLock;
gy::IntraSessionResult g_isaLast;

void KeepIntraSessionResult(const gy::IntraSessionResult& result)
{
    std::lock_guard<std::mutex> guard(g_isaLock);
    g_isaLast = result;
}

gy::IntraSessionRequest DocumentAlignmentRequest(const CGyroluxDoc& doc)
{
    gy::IntraSessionRequest request;
    request.target = doc.m_strAlignTarget;
    request.sources = doc.m_astrAlignSources;
    request.intensityThreshold = doc.m_nMotionIntensityThreshold;
    request.maxIterations = doc.m_nMaxLevMarqIterations;
    request.threads = PreprocessingThreads();
    return request;
}

void ReportAlignment(const gy::IntraSessionResult& result)
{
    KeepIntraSessionResult(result);
    if (!result.ok) {
        g_bPreprocessingAbort = 1;
        GyMessageBox(result.message, MB_OK | MB_ICONERROR);
    }
}

}  // namespace

void InterFMRAlignment(CGyroluxDoc& doc)
{
    doc.m_bSincInterpolation = 0;
    doc.m_bTrilinearInterpolation = 1;
    doc.m_bExtendedLog = 1;
    doc.m_nMaxLevMarqIterations = 100;
    const gy::IntraSessionResult result = gy::AlignFmrRuns(DocumentAlignmentRequest(doc));
    if (!result.longLogPath.empty())
        for (int i = 0; i < 3; ++i)
            doc.m_anSamplingStep[i] = result.samplingStep[i];
    ReportAlignment(result);
}

void InterVTCAlignment(CGyroluxDoc& doc)
{
    doc.m_bSincInterpolation = 0;
    doc.m_bTrilinearInterpolation = 1;
    doc.m_bExtendedLog = 1;
    doc.m_nVTCSamplingStep = 2;
    ReportAlignment(gy::AlignVtcFiles(DocumentAlignmentRequest(doc)));
}

gy::IntraSessionResult LastIntraSessionResult()
{
    std::lock_guard<std::mutex> guard(g_isaLock);
    return g_isaLast;
}

bool RunIntraSessionAlignment(CGyroluxDoc& doc, const gy::IntraSessionAlignmentValues& values)
{
    if (!values.Ready())
        return false;
    doc.m_strAlignTarget = values.target;
    doc.m_astrAlignSources = values.sources;
    {
        gy::IntraSessionResult none;
        none.message = "ERROR: The intra-session alignment did not run.";
        KeepIntraSessionResult(none);
    }
    g_pComputingDoc = &doc;
    g_ComputingTask = values.fmrMode ? QStringLiteral("InterFMRAlignment") : QStringLiteral("InterVTCAlignment");
    {
        CComputingDlg dlg(doc.GetViewWidget() ? doc.GetViewWidget()->window() : QApplication::activeWindow());
        dlg.m_strCaption =
            values.fmrMode ? QStringLiteral(" Aligning FMR Files..") : QStringLiteral(" Aligning VTC Files..");
        dlg.DoModal();
    }
    g_ComputingTask.clear();
    const gy::IntraSessionResult result = LastIntraSessionResult();
    // The document holds the last aligned VTC under its new name.
    if (!values.fmrMode && !result.aligned.empty())
        doc.LoadVTC(result.aligned.back().output);
    return result.ok;
}

void OnIntraSessionAlignment(CGyroluxDoc& doc)
{
    // The dialog starts with an empty source list, and so does the document.
    doc.m_astrAlignSources.clear();
    CIntraSessionAlignmentDlg dlg(doc.IsFMR(), doc.GetViewWidget());
    if (dlg.DoModal() != IDOK)
        return;
    RunIntraSessionAlignment(doc, dlg.m_values);
}

// ---- run averaging ---------------------------------------------------------------------

namespace {

bool RefuseAveraging(const std::string& message)
{
    GyErrorBox(message);
    return false;
}

}  // namespace

bool AverageFMRs(CGyroluxDoc& doc)
{
    if (!doc.IsFMR() || doc.m_nSlices < 1 || doc.m_nVolumes < 1 || doc.m_nDimX < 1 || doc.m_nDimY < 1)
        return RefuseAveraging("ERROR: Averaging runs needs a functional project (.fmr) with its slice files.");
    std::string folder = doc.m_strProjectFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    gy::AverageRunList list;
    std::string message;
    if (!gy::ReadAverageRunList(folder + gy::kAverageListName, list, message))
        return RefuseAveraging(message);
    const int rows = doc.m_nDimY, columns = doc.m_nDimX, slices = doc.m_nSlices, volumes = doc.m_nVolumes;
    // Every run's slice files before any work: present, of the project's
    // sizes, with its volumes.
    for (const std::string& prefix : list.prefixes)
        for (int s = 1; s <= slices; ++s) {
            const std::string path = STCSliceFileName(folder, prefix, s);
            const STCError e = CheckSTCFile(path, rows, columns, static_cast<std::uint64_t>(volumes));
            if (e != STCError::None)
                return RefuseAveraging(gy::STCReadFailureMessage(path, static_cast<int>(e)) +
                                       "\n\nEvery run of " + gy::kAverageListName +
                                       " must have the sizes and volumes of the project; nothing was written.");
        }
    STCSliceSet set(folder, list.averagePrefix, slices, rows, columns);
    if (const STCRunEditResult r = set.Check(); !r.Ok())
        return RefuseAveraging(gy::STCSetFailureMessage(r));
    gy::SliceAverage sums;
    if (!sums.Reset(static_cast<std::size_t>(volumes), static_cast<std::size_t>(rows) * columns))
        return RefuseAveraging("ERROR: Insufficient memory!");
    GyWaitCursor wait;
    const int runs = static_cast<int>(list.prefixes.size());
    std::vector<std::uint16_t> image(static_cast<std::size_t>(rows) * columns);
    const std::uint16_t* images[1] = {image.data()};
    for (int s = 1; s <= slices; ++s) {
        for (int r = 0; r < runs; ++r) {
            if (!doc.LoadSTCSliceWithPrefix(s, list.prefixes[static_cast<std::size_t>(r)]))
                return false;  // the reader has shown its message; nothing was written
            sums.Add(r, doc.m_ppSliceTimeCourse);
        }
        STCRunEditResult failure;
        ReplacingFileWriter* writer = set.Writer(s, failure);
        if (!writer)
            return RefuseAveraging(gy::STCSetFailureMessage(failure));
        writer->SetBufferSize(4096);
        for (int v = 0; v < volumes; ++v) {
            sums.Average(static_cast<std::size_t>(v), runs, image.data());
            if (!WriteSTCImages(*writer, rows, columns, 1, images)) {
                failure.status = STCRunEditStatus::WriteFailed;
                failure.slice = s;
                failure.path = set.Path(s);
                return RefuseAveraging(gy::STCSetFailureMessage(failure));
            }
        }
    }
    // The header of the averaged run goes in with its slice files as one
    // change: no interruption leaves them under a header that does not
    // describe them.
    const std::string averagePrefix = list.averagePrefix;
    set.SetCompanion(folder + list.headerName, [&doc, averagePrefix](std::string& text, std::string& error) {
        return doc.FMRHeaderText(averagePrefix, text, error);
    });
    if (const STCRunEditResult r = set.Commit(); !r.Ok())
        return RefuseAveraging(gy::STCSetFailureMessage(r));
    doc.m_strFMRPath = folder + list.headerName;
    doc.m_strPrefix = list.averagePrefix;
    // The slice held in memory now shows the averaged run.
    if (const int loaded = doc.GetLoadedSTCSlice(); loaded >= 1)
        doc.LoadSTCSlice(loaded);
    return true;
}

// ---- registration ------------------------------------------------------------------------

void RegisterAlignmentCommands()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_INTRA_SESSION_ALIGNMENT,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnIntraSessionAlignment(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && (doc->IsVMR() || doc->IsFMR()));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_INTRA_SESSION_ALIGNMENT, "&Intra-session alignment...", "",
                    kMenuFMR | kMenuVMR, 36, ""});
    r.AddTask(QStringLiteral("InterFMRAlignment"), [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            InterFMRAlignment(*doc);
    });
    r.AddTask(QStringLiteral("InterVTCAlignment"), [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            InterVTCAlignment(*doc);
    });
    g_hookAverageFMRs.Set([](CGyroluxDoc& doc) { AverageFMRs(doc); });
}
