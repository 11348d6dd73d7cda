#include "volume/cortex/BridgeRemovalDocument.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <vector>

#include "app/ComputingDlg.h"
#include "app/ComputingTask.h"
#include "app/DocManagerEx.h"
#include "app/core/ComputingStatus.h"
#include "document/GyroluxDoc.h"
#include "document/DocumentView.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "volume/cortex/BridgeRemoval.h"
#include "volume/cortex/BridgeRemovalDlg.h"
#include "volume/segmentation/BorderFunctions.h"
#include "volume/filters/MarkedVoxelHistogram.h"
#include "volume/segmentation/Segmentation.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/filters/VolumeFiltersDocument.h"
#include "volume/segmentation/VolumeReload.h"

using namespace gy;

namespace {

constexpr int kCapacity = 3000000;

// The counts of the last removal the task ran; read after the task has ended
// (the success flag is set after them).
BridgeRemovalStats g_lastBridgeStats;

// The document's volume kept aside while an operation works on it, put back
// when the scope ends, with its unsaved-changes state.
class VolumeSnapshot {
public:
    explicit VolumeSnapshot(CGyroluxDoc& doc) : m_doc(doc), m_modified(doc.IsModified())
    {
        const SegVolume v = PrimaryVolume(doc);
        if (v.Valid()) {
            try {
                m_copy.assign(v.data, v.data + v.Size());
                m_ok = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    ~VolumeSnapshot()
    {
        const SegVolume v = PrimaryVolume(m_doc);
        if (m_ok && v.Valid() && v.Size() == m_copy.size()) {
            std::memcpy(v.data, m_copy.data(), m_copy.size());
            m_doc.SetModifiedFlag(m_modified);
        }
    }
    bool Ok() const { return m_ok; }

private:
    CGyroluxDoc& m_doc;
    std::vector<std::uint8_t> m_copy;
    bool m_modified = false;
    bool m_ok = false;
};

// The task's output read into the document's volume, its flagged voxels
// (236) cleared, its boundary prepared, and saved back; false after a message.
bool CleanAndSaveBridgeOutput(CGyroluxDoc& doc, const std::string& output)
{
    if (!ReloadVMR(doc, output))
        return false;
    RelabelIntensityRange(doc, 236, 236, 0);
    PrepareSegmentationBoundary(doc, 100, 240, kCapacity);
    if (!doc.SaveDocumentFile(output))
        return false;
    // The boundary step's own line counts only its own corrections, which
    // are none after the removal: the line says what the removal changed.
    GySetStatusText("Bridges removed: " + std::to_string(g_lastBridgeStats.flagged) + " voxels cut, " +
                    std::to_string(g_lastBridgeStats.added) + " added");
    return true;
}

}  // namespace

bool RunBridgeRemoval(CGyroluxDoc&)
{
    BridgeRemovalParams p;
    p.white = g_fBridgeWhite;
    p.grey = g_fBridgeGrey;
    p.threshold = g_fBridgeThreshold;
    p.mode = g_nBridgeMode;
    p.flag = g_bBridgeFlag;
    std::string message;
    SetComputingStatusText("Removing bridges...");
    g_lastBridgeStats = BridgeRemovalStats{};
    const bool ok = RemoveBridgesFiles(
        g_strBridgeSegmentedFile, g_strBridgeSourceFile, p, [](int percent) { g_ComputingPercent = percent; }, message,
        &g_lastBridgeStats, g_strBridgeOutputFile);
    g_bBridgeRemovalSucceeded = ok;
    if (!ok)
        GyMessageBox("INTERNAL ERROR: Bridge removal encountered an error.\n\n" + message, MB_OK | MB_ICONERROR);
    return ok;
}

bool StartBridgeRemovalTask(CGyroluxDoc& doc, const std::string& caption)
{
    g_bBridgeRemovalSucceeded = false;
    g_ComputingTask = QStringLiteral("OsselBridgeRemoval");
    g_pComputingDoc = &doc;
    IDocumentView* view = doc.GetView();
    CComputingDlg dlg(view ? view->ViewWidget() : nullptr);
    dlg.m_strCaption = QString::fromStdString(caption);
    dlg.DoModal();
    return g_bBridgeRemovalSucceeded;
}

bool RunBridgeRemovalRoute(CGyroluxDoc& doc, const std::string& source, const std::string& segmented, int white,
                           int grey, int threshold)
{
    // The files named work as the user sees them: a file of the document's
    // own that its volume no longer equals is read as the volume is now.
    std::unique_ptr<VolumeFileForStep> working;
    const std::string segmentedSeen = VolumeAsSeen(doc, segmented, working);
    const std::string sourceSeen = VolumeAsSeen(doc, source, working);
    if (segmentedSeen.empty() || sourceSeen.empty())
        return false;
    SetBridgeRemovalValues(sourceSeen, segmentedSeen, float(white), float(grey), float(threshold));
    const std::string output = BridgeRemovalOutputPath(segmented);
    SetBridgeRemovalOutput(output);
    if (!StartBridgeRemovalTask(doc, " Removing Bridges.."))
        return false;  // the task told the user; nothing of the document is saved as a result
    {
        VolumeSnapshot saved(doc);
        if (!saved.Ok()) {
            GyMessageBox("Insufficient memory!");
            return false;
        }
        if (!CleanAndSaveBridgeOutput(doc, output))
            return false;
    }
    if (CDocManagerEx* manager = CDocManagerEx::Instance())
        manager->OpenDocumentFile(output);
    return true;
}

bool FindBridgeIntensityPeaks(CGyroluxDoc& doc, const std::string& source, const std::string& presegmented,
                              bool showHistogram, int& grey, bool& foundGrey, int& white, bool& foundWhite)
{
    foundGrey = foundWhite = false;
    // The document's own file as the user sees it, before the volume is borrowed.
    std::unique_ptr<VolumeFileForStep> working;
    const std::string sourceSeen = VolumeAsSeen(doc, source, working);
    const std::string presegmentedSeen = VolumeAsSeen(doc, presegmented, working);
    if (sourceSeen.empty() || presegmentedSeen.empty())
        return false;
    VolumeSnapshot saved(doc);
    if (!saved.Ok()) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    SegmentationWaitCursor wait;
    if (!ReloadVMR(doc, sourceSeen) || !MergeVMR(doc, presegmentedSeen, 235, 240))
        return false;
    RelabelIntensityRange(doc, 235, 235, 240);
    for (int pass = 0; pass < 3; ++pass)
        MarkRegionBoundary(doc, 226, 50, 240, 0, 0, kCapacity);
    IntensityHistogram h{};
    IDocumentView* view = doc.GetView();
    if (ComputeMarkedVoxelHistogram(doc, sourceSeen, nullptr, &h, showHistogram, view ? view->ViewWidget() : nullptr)) {
        const GreyWhitePeakPair peaks = FindGreyWhitePeakPair(h.data(), kHistogramBins);
        foundGrey = peaks.foundGrey;
        foundWhite = peaks.foundWhite;
        if (foundGrey)
            grey = peaks.grey;
        if (foundWhite)
            white = peaks.white;
    }
    return true;
}

bool EstimateBridgeIntensities(CGyroluxDoc& doc, BridgeRemovalDlgValues& values)
{
    const std::string refused = values.ValidateEstimate();
    if (!refused.empty()) {
        GyMessageBox(refused);
        return false;
    }
    int grey = -1, white = -1;
    bool foundGrey = false, foundWhite = false;
    if (!FindBridgeIntensityPeaks(doc, values.m_strSourcePath, values.m_strPresegmentedPath, values.m_bShowHistogram,
                                  grey, foundGrey, white, foundWhite))
        return false;
    if (!foundGrey)
        GyMessageBox("Could not find peak in histogram!");
    if (!foundWhite)
        GyMessageBox("Could not find peak in histogram!");
    if (!foundGrey || !foundWhite)
        return false;  // the fields keep what the user typed
    values.m_strGrey = std::to_string(grey);
    values.m_strWhite = std::to_string(white);
    values.m_strThreshold = std::to_string((grey + white) / 2);
    return true;
}


bool EstimateGreyWhitePeaks(CGyroluxDoc& doc, const std::string& source, int& grey, int& white)
{
    // The defaults when a peak is missing: grey 100, white 130.
    grey = 100;
    white = 130;
    int g = -1, w = -1;
    bool foundGrey = false, foundWhite = false;
    if (!FindBridgeIntensityPeaks(doc, source, doc.m_strFMRPath, false, g, foundGrey, w, foundWhite))
        return false;
    if (!foundGrey) {
        GyMessageBox("Could not find peak in histogram!");
        return true;
    }
    grey = g;
    if (!foundWhite)
        GyMessageBox("Could not find peak in histogram!");
    else
        white = w;
    return true;
}

bool RemoveBridgesFromScript(CGyroluxDoc& doc, const std::string& source, int grey, int white, int threshold)
{
    if (!doc.IsVMR())
        return true;
    float fGrey = float(grey), fWhite = float(white), fThreshold = float(threshold);
    if (grey == -1) {
        int g = 100, w = 130;
        if (!EstimateGreyWhitePeaks(doc, source, g, w))
            return false;
        fGrey = float(g);
        fWhite = float(w);
        fThreshold = (fGrey + fWhite) * 0.5f;
    }
    // The removal works on the voxels the user sees (unsaved edits included),
    // and its result is named after the document's file.
    std::unique_ptr<VolumeFileForStep> working;
    const std::string segmentedSeen = VolumeAsSeen(doc, doc.m_strFMRPath, working);
    const std::string sourceSeen = VolumeAsSeen(doc, source, working);
    if (segmentedSeen.empty() || sourceSeen.empty())
        return false;
    const std::string output = BridgeRemovalOutputPath(doc.m_strFMRPath);
    SetBridgeRemovalValues(sourceSeen, segmentedSeen, fWhite, fGrey, fThreshold);
    SetBridgeRemovalOutput(output);
    if (!StartBridgeRemovalTask(doc, " Removing Bridges.."))
        return false;  // the task told the user; the document stays as it was
    if (!CleanAndSaveBridgeOutput(doc, output))
        return false;
    // The document is the cleaned volume now, saved as its file: its path,
    // the path name scripts read, its title and the file a later save checks
    // all name that file, and it has no unsaved changes.
    doc.m_strFMRPath = output;
    const std::size_t dot = doc.m_strFileName.rfind('.');
    doc.m_strFileName = doc.m_strFileName.substr(0, dot) + "_BL2.vmr";
    doc.m_heldFile.Hold(output);
    doc.SetPathName(output, true);
    doc.UpdateTitle();
    doc.SetModifiedFlag(false);
    return true;
}
