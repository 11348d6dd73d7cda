#include "volume/vtc/VtcCreationTask.h"

#include <QApplication>

#include <mutex>
#include <optional>

#include "app/ComputingDlg.h"
#include "app/ComputingTask.h"
#include "app/Registry.h"
#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"
#include "volume/vtc/CreateVTCDlg.h"
#include "volume/vtc/CreateVTCValues.h"
#include "volume/vtc/IdlePriority.h"
#include "volume/talairach/TalFile.h"
#include "volume/talairach/TalairachDocument.h"

using namespace gy;

namespace {

// The inputs posted for the next run and the result of the last one; the
// task thread takes the inputs and leaves the result, the poster reads it
// after the dialog has ended.
std::mutex g_lock;
std::optional<VtcCreationInput> g_pending;
VtcCreationResult g_last;

void RunCreateVTCTask()
{
    std::optional<VtcCreationInput> input;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        input.swap(g_pending);
    }
    VtcCreationResult result;
    if (!input)
        result.message = "ERROR: No VTC creation was prepared.";
    else
        // The run keeps the caller's priority; its jobs go to the mildly
        // lowered background workers as well as to it.
        RunWithBackgroundWorkers([&] { result = CreateVtc(*input); });
    std::lock_guard<std::mutex> guard(g_lock);
    g_last = std::move(result);
}

}  // namespace

void RegisterVtcCreation()
{
    GyRegistry().AddTask(QStringLiteral("CreateVTC"), [](CDocument*, const QString&) { RunCreateVTCTask(); });
}

VtcCreationResult LastVtcCreationResult()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_last;
}

bool PostCreateVTC(CGyroluxDoc& doc, const VtcCreationInput& in, const char* caption)
{
    VtcCreationInput input = in;
    input.hrfShift = g_nHRFShift;
    input.hrfDelta = g_fHRFDelta;
    input.hrfTau = g_fHRFTau;
    input.segmentSize = g_nSegmentSize;
    input.segmentOffset = g_nSegmentOffset;
    input.workerThreads = g_nWorkerThreads;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_pending = input;
        g_last = VtcCreationResult();
        g_last.message = "ERROR: The VTC creation did not run.";
    }
    doc.m_nVTCCreationMode = input.mode;
    doc.m_str2D3DTrfPath = input.trfPath;
    doc.m_strACPCTrfPath = input.acpcTrfPath;
    g_pComputingDoc = &doc;
    g_ComputingTask = QStringLiteral("CreateVTC");
    {
        CComputingDlg dlg(QApplication::activeWindow());
        dlg.m_strCaption = caption ? QString::fromLatin1(caption) : QStringLiteral(" Creating Volume Time Course (VTC) File..");
        dlg.DoModal();
    }
    const VtcCreationResult r = LastVtcCreationResult();
    // The run read the transformation files (and the landmarks) into the
    // document once they passed their checks, as the alignment does; a run
    // refused before that leaves the members as they were.
    if (r.inputsRead) {
        SetDocumentTrfRecord(doc, r.documentTrf);
        if (r.landmarksRead) {
            SetDocumentTalLandmarks(doc, r.landmarks);
            doc.m_bTalLandmarksSet = 1;
        }
    }
    if (!r.ok) {
        GyErrorBox(r.message);
        return false;
    }
    doc.m_nTargetXStart = r.box[0], doc.m_nTargetXEnd = r.box[1];
    doc.m_nTargetYStart = r.box[2], doc.m_nTargetYEnd = r.box[3];
    doc.m_nTargetZStart = r.box[4], doc.m_nTargetZEnd = r.box[5];
    if (!doc.LoadVTC(r.path))
        return false;
    if (input.mode == 3) {
        const std::string warning = TalairachVtcOnUnscaledVolume(doc, input.talPath);
        if (!warning.empty())
            GyMessageBox(warning, MB_OK | MB_ICONWARNING);
    }
    return true;
}

std::string TalairachVtcOnUnscaledVolume(const CGyroluxDoc& doc, const std::string& talPath)
{
    std::string which;
    if (doc.m_nReferenceAMRSlices > 0)
        which = "the volume the run was aligned to";
    else if (const std::string project = TalFileProject(talPath);
             !project.empty() && !doc.m_strFMRPath.empty() && SameFile(project, doc.m_strFMRPath))
        which = "the volume the Talairach points were set in";
    if (which.empty())
        return {};
    return "WARNING: The new VTC lies in Talairach space, but it is linked to " + doc.m_strFileName + ", " + which +
           ", which is not in Talairach space: its time courses are shown and analysed at the wrong places there.\n\n"
           "Open the Talairach-scaled volume (\"Tal scale .VMR\") and link the VTC to it (Analysis > Link time "
           "course (VTC) file...), or create VTCs in that volume's tools.";
}

bool CreateVTCFromValues(CGyroluxDoc& doc, const CreateVTCValues& v, const char* caption, bool askAboutTal)
{
    doc.m_nTargetResolution = v.nResolution;
    doc.m_fTargetThreshold = v.bThreshold ? v.fThreshold : 0.0f;
    doc.m_bFixedTargetBox = v.bFixedBox ? 1 : 0;
    if (v.bFixedBox) {
        doc.m_nTargetXStart = v.box[0], doc.m_nTargetXEnd = v.box[1];
        doc.m_nTargetYStart = v.box[2], doc.m_nTargetYEnd = v.box[3];
        doc.m_nTargetZStart = v.box[4], doc.m_nTargetZEnd = v.box[5];
    }
    CreateVTCContext context;
    context.dimX = doc.m_nDimX;
    context.dimY = doc.m_nDimY;
    context.dimZ = doc.m_nDimZ;
    context.talairachBox = {doc.m_nTalBoxXStart, doc.m_nTalBoxXEnd, doc.m_nTalBoxYStart,
                            doc.m_nTalBoxYEnd,   doc.m_nTalBoxZStart, doc.m_nTalBoxZEnd};
    if (askAboutTal)
        context.askYesNo = [](const std::string& q) { return GyMessageBox(q, MB_YESNO | MB_ICONQUESTION) == IDYES; };
    VtcCreationInput input;
    std::string message;
    switch (PrepareCreateVTC(v, context, input, message)) {
    case CreateVTCGo::Refused:
        GyErrorBox(message);
        return false;
    case CreateVTCGo::Declined:
        return false;
    case CreateVTCGo::Go:
        break;
    }
    // Nor the volume's own files (the VTC it links is replaced by the new one
    // by intent); the run's files are checked by the run.
    if (!OutputKeepsInputs(doc, input.OutputPath(), "the VTC creation", {}, kDocVtc))
        return false;
    return PostCreateVTC(doc, input, caption);
}

void OnCreateVTC(CGyroluxDoc& doc, QWidget* parent)
{
    CCreateVTCDlg dlg(&doc, parent);
    if (dlg.DoModal() != IDOK)
        return;
    CreateVTCFromValues(doc, dlg.m_values);
}
