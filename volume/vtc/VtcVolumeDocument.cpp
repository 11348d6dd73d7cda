#include "volume/vtc/VtcVolumeDocument.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/core/Settings.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"

using namespace gy;

namespace {

// The document's VTC as a header (the layout the samples follow).
bool VtcOf(const CGyroluxDoc& doc, VtcHeader& h)
{
    if (doc.m_nVTCVolumes < 1 || doc.m_nVTCResolution < 1 || (!doc.m_pVTCData && !doc.HasLinkedVTC()))
        return false;
    h.volumes = doc.m_nVTCVolumes;
    h.resolution = doc.m_nVTCResolution;
    h.xStart = doc.m_nVTCXStart, h.xEnd = doc.m_nVTCXEnd;
    h.yStart = doc.m_nVTCYStart, h.yEnd = doc.m_nVTCYEnd;
    h.zStart = doc.m_nVTCZStart, h.zEnd = doc.m_nVTCZEnd;
    return h.Voxels() > 0;
}

bool Gather(const CGyroluxDoc& doc, const VtcHeader& h, int t, std::vector<std::uint16_t>& block)
{
    const VtcLinkedFile* linked = doc.m_pVTCData ? nullptr : doc.m_pVTCFile.get();
    return GatherVtcTimePoint(h, doc.m_pVTCData, linked, t, block);
}

VtcWindow WindowOf(const std::vector<std::uint16_t>& block)
{
    return ComputeVtcWindow(block.data(), block.size(), g_nFuncIntensityThreshold, g_fFuncBrightnessScale,
                            g_fFuncDevScale);
}

}  // namespace

bool ShowVTCVolume(CGyroluxDoc& doc, int t)
{
    VtcHeader h;
    if (!VtcOf(doc, h)) {
        GyMessageBox("INFO: Operation can not be performed, no VTC file linked or loaded.");
        return false;
    }
    t = std::clamp(t, 0, h.volumes - 1);
    const std::size_t voxels = std::size_t(std::max(0, doc.m_nDimX)) * std::max(0, doc.m_nDimY) *
                               std::max(0, doc.m_nDimZ);
    std::vector<std::uint16_t> block;
    try {
        if (!Gather(doc, h, t, block)) {
            GyMessageBox("ERROR: The VTC time point could not be read.");
            return false;
        }
    } catch (const std::bad_alloc&) {
        GyMessageBox("ERROR: Insufficient memory for creating VTC volume!");
        return false;
    }
    unsigned char* secondary = voxels ? GyAlloc<unsigned char>(voxels) : nullptr;
    if (!secondary) {
        GyMessageBox("ERROR: Insufficient memory!");
        return false;
    }
    std::memset(secondary, 0, voxels);
    DrawVtcVolume(h, block.data(), WindowOf(block), secondary, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ);
    if (!doc.MayReplaceSecondaryVolume()) {
        GyFree(secondary);
        return false;
    }
    GyFree(doc.m_pSecondaryVMR);
    doc.m_pSecondaryVMR = secondary;
    doc.SecondaryVolumeReplaced();
    doc.m_nSecondaryDimZ = doc.m_nDimZ;
    doc.m_strSecondaryVMRName = "EPI.vmr";
    doc.m_strSecondaryVMRPath = doc.m_strProjectFolder + "EPI.vmr";
    doc.m_strLinkedName = doc.m_strSecondaryVMRName;
    // The time point is what the planes show now, and what the tools of the
    // volume shown work on (F8 goes back to the anatomy, F9 lays the anatomy
    // over it); a way of showing the two that was already chosen stays.
    if (doc.m_nLinkDirection == 0)
        doc.m_nLinkDirection = 1;
    doc.UpdateTitle();
    if (IDocumentView* view = doc.GetView())
        view->RenderAndDraw();
    return true;
}

std::vector<VtcMovieFrame> BuildVTCMovieFrames(CGyroluxDoc& doc)
{
    std::vector<VtcMovieFrame> frames;
    VtcHeader h;
    if (!VtcOf(doc, h))
        return frames;
    const int count = std::min(h.volumes, kVtcMovieMaxFrames);
    std::vector<std::uint16_t> block;
    for (int t = 0; t < count; ++t) {
        if (!Gather(doc, h, t, block))
            return {};
        frames.push_back(MakeVtcMovieFrame(h, block.data(), WindowOf(block)));
    }
    return frames;
}
