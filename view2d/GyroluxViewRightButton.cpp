// The 2D view's right button: on a volume the time course of the clicked
// voxel (with a volume time course) or a seed dipole for the outside source
// analysis program (without one); on a functional project the end of the
// right-button rubber band, whose pixels all make the region.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "view2d/DipoleProgram.h"
#include "view2d/GyroluxView.h"

#include "document/VtcFile.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/SeedFile.h"
#include "view2d/SeedForBesaDlg.h"
#include "view2d/ViewToolHooks.h"

namespace {

// Gathers the volume time course's bounds, resolution and volume count into the one struct that
// the readers and the summing take. The volume count is copied unchecked, so callers test it
// themselves.
gy::VtcGeometry VtcGeometryOf(const CGyroluxDoc& d)
{
    gy::VtcGeometry g;
    g.xStart = d.m_nVTCXStart;
    g.xEnd = d.m_nVTCXEnd;
    g.yStart = d.m_nVTCYStart;
    g.yEnd = d.m_nVTCYEnd;
    g.zStart = d.m_nVTCZStart;
    g.zEnd = d.m_nVTCZEnd;
    g.resolution = d.m_nVTCResolution;
    g.volumes = d.m_nVTCVolumes;
    return g;
}

// The link flag alone is enough, even with a volume count of 0. ShowTimeCourseOfVoxel therefore
// checks the count again, and a right click on such a volume neither plots a course nor offers a
// seed.
bool HasVolumeTimeCourse(const CGyroluxDoc& d) { return d.m_nVTCVolumes >= 1 || d.m_bVTCLinked; }

}  // namespace

// Sets the value to 0 before any lookup, so a caller that ignores a false return still reads a
// defined number when there is no document.
bool CGyroluxView::GetMapValueAtVoxel(int x, int y, int z, float* pValue)
{
    if (pValue)
        *pValue = 0.0f;
    const CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc)
        return false;
    return gy::MapValueAtVoxel(Map3DSourceOfDocument(pDoc), x, y, z, pValue);
}

// Averages the time course of one voxel, or of the map cluster grown around it, and hands the mean
// to the ROI window hook. The window mode comes from document flags that OnRButtonUp sets just
// before the call.
void CGyroluxView::ShowTimeCourseOfVoxel(int x, int y, int z, int bSingleVoxel, int /*left*/, int /*top*/,
                                         int /*width*/, int /*height*/, const std::string& /*name*/)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || !HasVolumeTimeCourse(*pDoc))
        return;
    CGyroluxDoc& doc = *pDoc;
    const gy::VtcGeometry g = VtcGeometryOf(doc);
    if (g.volumes <= 0)
        return;
    // From memory, or from the linked file.
    gy::VtcTimeCourseReader read;
    if (doc.m_pVTCData)
        read = gy::InMemoryVtcReader(doc.m_pVTCData, g);
    else
        read = [&doc](std::int64_t voxel, std::uint16_t* out) {
            // The sign is tested before the cast, as a negative offset would turn into a huge
            // unsigned position. A missing or closed file gives false instead of a read.
            return voxel >= 0 && doc.m_pVTCFile && doc.m_pVTCFile->IsOpen() &&
                   doc.m_pVTCFile->ReadTimeCourse(static_cast<std::uint64_t>(voxel), out);
        };

    gy::VoxelCourseSum sum;
    float value = 0.0f;
    // Without a map overlay there is nothing to grow, so the clicked voxel stands alone, just as
    // when the caller asks for a single voxel.
    if (!doc.m_bOverlay3DMap || bSingleVoxel) {
        const int voxel[3] = {x, y, z};
        sum = gy::SumVoxelTimeCourses(g, read, voxel, 1, 3);
    } else if (GetMapValueAtVoxel(x, y, z, &value) && GrowRegion3D(x, y, z, true, true, false)) {
        // The region just stored in the current cluster slot.
        const std::size_t slot = static_cast<std::size_t>(std::max(0, doc.m_nCurrentCluster));
        if (slot < doc.m_aClusterVoxels.size() && slot < doc.m_anClusterSize.size()) {
            const auto& stored = doc.m_aClusterVoxels[slot];
            // Each stored voxel takes four entries, of which the first three are its coordinates.
            // The count is limited to what the slot holds: a recorded size of 10 with 36 entries
            // gives 9 voxels.
            const int count = std::min<int>(doc.m_anClusterSize[slot], static_cast<int>(stored.size() / 4));
            std::vector<int> voxels(static_cast<std::size_t>(count) * 3);
            for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k)
                for (std::size_t a = 0; a < 3; ++a)
                    voxels[3 * k + a] = static_cast<int>(stored[4 * k + a]);
            sum = gy::SumVoxelTimeCourses(g, read, voxels.data(), count, 3);
        }
    }
    // With no voxel summed, the windows stay untouched; this also keeps the division below from
    // dividing by zero.
    if (sum.voxels <= 0)
        return;

    const ROIWindowState window = g_hookLastROIWindow(doc);
    // A new window wins over adding, and is also used when none is open. Adding wins over
    // replacing the last course.
    ROITimeCourse course;
    if (doc.m_bROINewWindow || !window.open)
        course.mode = gy::ROIWindowMode::NewWindow;
    else
        course.mode = doc.m_bROIAddToWindow ? gy::ROIWindowMode::AddCourse : gy::ROIWindowMode::ReplaceLastCourse;
    // The sums become a mean per time point: 300 over 3 voxels gives 100.
    course.course.resize(sum.sum.size());
    for (std::size_t t = 0; t < sum.sum.size(); ++t)
        course.course[t] = sum.sum[t] / static_cast<float>(sum.voxels);
    course.pixelCount = sum.voxels;
    course.meanX = sum.meanX;
    course.meanY = sum.meanY;
    course.meanZ = sum.meanZ;
    g_hookPutROITimeCourse(doc, course, this);
    RenderAndDraw();
}

void CGyroluxView::OnRButtonUp(unsigned nFlags, QPoint point)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    CGyroluxDoc& doc = *pDoc;
    if (doc.IsFMR()) {
        // A release without a press recorded by this view ends no band, so it is ignored.
        if (!m_bMouseDown)
            return;
        m_bMouseDown = 0;
        // The end corner is stored first because BandRectangle takes no arguments and works from
        // the view's own state.
        m_nRubberEndX = point.x();
        m_nRubberEndY = point.y();
        m_rcFinalBand = BandRectangle();
        viewport()->update();
        RegionFromBand(nFlags, false);
        return;
    }
    if (!doc.IsVMR())
        return;

    // 1. The modes of the ROI time-course windows.
    const bool ctrl = (nFlags & MK_CONTROL) != 0;
    const bool shift = (nFlags & MK_SHIFT) != 0;
    const ROIWindowState window = g_hookLastROIWindow(doc);
    // Ctrl alone asks for a new window, Shift alone adds a course. Both together cancel out and,
    // like neither, replace the last course.
    doc.m_bROINewWindow = ctrl && !shift ? 1 : 0;
    doc.m_bROIAddToWindow = shift && !ctrl ? 1 : 0;
    if (!window.open) {
        doc.m_bROINewWindow = 1;
        doc.m_bROIAddToWindow = 0;
    }
    if (!doc.m_bROINewWindow)
        doc.m_nROILastCourse = window.currentCourse;

    // 2. The voxel under the pointer.
    const gy::VolumeGeometry g = VolumeGeometryOf(doc, *this);
    const gy::QuadrantHit hit = gy::MapVolumePoint(g, point.x(), point.y());
    gy::Voxel v;
    bool found = false;
    // A plane gives only two coordinates, so the cursor is passed along for the remaining one, cut
    // to whole voxels: 127.8 becomes 127. The fourth quadrant is resolved by its hook.
    if (hit.quadrant >= 1 && hit.quadrant <= 3)
        found = gy::QuadrantVoxel(g, hit, static_cast<int>(doc.m_fCursorX), static_cast<int>(doc.m_fCursorY),
                                  static_cast<int>(doc.m_fCursorZ), &v);
    else if (hit.quadrant == 4)
        found = g_hookFourthQuadrantVoxel(doc, hit.column, hit.row, &v.x, &v.y, &v.z);

    if (found) {
        if (HasVolumeTimeCourse(doc))
            ShowTimeCourseOfVoxel(v.x, v.y, v.z, 0);
        else
            SeedForSourceAnalysis(nFlags, v.x, v.y, v.z);
    }
    // The modes hold for one click only. Clearing them here also removes an add flag that
    // SeedForSourceAnalysis leaves set when its region does not grow.
    doc.m_bROINewWindow = 0;
    doc.m_bROIAddToWindow = 0;
}

// Needs an attached document, which OnRButtonUp has checked. The seed passes through cluster
// centre, head frame, running program and dialog in turn; a step that fails redraws and ends the
// command.
void CGyroluxView::SeedForSourceAnalysis(unsigned /*nFlags*/, int x, int y, int z)
{
    CGyroluxDoc& doc = *GetDocument();
    // The clicked voxel is the fallback seed, kept with a voxel count of 0 unless a cluster centre
    // replaces it.
    float seed[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    int voxels = 0;

    // a. The supra-threshold cluster around the voxel, joined to the stored ones on request.
    float value = 0.0f;
    if (doc.m_bOverlay3DMap && GetMapValueAtVoxel(x, y, z, &value)) {
        // The join request is passed to the growing through the add flag, which is taken back once
        // the region has grown.
        if (doc.m_bJoinClusters)
            doc.m_bROIAddToWindow = 1;
        if (GrowRegion3D(x, y, z, true, true, false)) {
            doc.m_bROIAddToWindow = 0;
            float centre[3];
            int count = 0;
            // The centre is taken over all stored clusters, not just the new one, so joined
            // regions give one common seed.
            if (gy::StoredClustersCentre(doc.m_aClusterVoxels, doc.m_anClusterSize, doc.m_nClusters, centre, &count)) {
                std::copy(centre, centre + 3, seed);
                voxels = count;
            }
            RenderAndDraw();
        }
    }

    // b., c. The head frame of the surface window's EEG/MEG data.
    float head[3] = {0, 0, 0};
    const SeedFrame frame = g_hookSeedToHeadFrame(doc, seed, head);
    if (frame == SeedFrame::FrameUndefined)
        GyMessageBox("NOTE: Surface loaded but EEG/MEG - fMRI transformation not defined!");
    // Only a transformed seed has usable head coordinates. Every other outcome stops here, though
    // the redraw still shows the current picture.
    if (frame != SeedFrame::Transformed) {
        RenderAndDraw();
        return;
    }

    // d. The program: started when it is configured (its window can not be found here).
    if (!DipoleProgramRunning()) {
        const std::string command = DipoleProgramCommand();
        if (command.empty()) {
            GyMessageBox("BESA has not been started.\n\nNo BESA program is configured (setting \"BESAProgram\"), "
                         "so nothing is started.");
        } else {
            GyMessageBox("BESA has not been started.\nStarting BESA ...\n\nRepeat command if BESA has been "
                         "prepared to receive dipoles.");
            std::string error;
            if (!StartDipoleProgram(error))
                GyMessageBox("Launching " + command + " failed!");
        }
        // Even after a successful launch nothing is sent; the user repeats the click once the
        // program is ready.
        RenderAndDraw();
        return;
    }

    // e., f. The seed dialog; "Send to BESA" writes the seed file.
    SeedForBesaValues values;
    values.strMessage = gy::SeedMessage(voxels, seed, head);
    const int result = RunSeedForBesaDialog(values, this);
    if (result == IDOK) {
        // Accepting the dialog uses up the clusters: the slots are emptied and their sizes zeroed
        // together, so the two arrays stay in step. This comes before the write and does not
        // depend on its result.
        for (std::size_t k = 0; k < doc.m_aClusterVoxels.size(); ++k)
            doc.m_aClusterVoxels[k].clear();
        std::fill(doc.m_anClusterSize.begin(), doc.m_anClusterSize.end(), 0);
        doc.m_nClusters = 0;
        const std::string path = DipoleExchangeFolder() + gy::kSeedFileName;
        std::string message;
        if (gy::WriteSeedFile(path, head[0], head[1], head[2], message))
            GySetStatusText("Seed written to " + path);
        else
            GyMessageBox(message, MB_OK | MB_ICONERROR);
    }
    // The join choice is kept whatever button closed the dialog, and takes effect at the next seed
    // click.
    doc.m_bJoinClusters = values.bJoinCluster ? 1 : 0;
    // g.
    RenderAndDraw();
}
