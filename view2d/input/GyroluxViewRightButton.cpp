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
#include "view2d/input/DipoleProgram.h"
#include "view2d/GyroluxView.h"

#include "document/formats/VtcFile.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/input/SeedFile.h"
#include "view2d/input/SeedForBesaDlg.h"
#include "view2d/ViewToolHooks.h"

namespace {

bool HasVolumeTimeCourse(const CGyroluxDoc& d) { return d.m_nVTCVolumes >= 1 || d.m_bVTCLinked; }

}  // namespace

bool CGyroluxView::GetMapValueAtVoxel(int x, int y, int z, float* pValue)
{
    if (pValue)
        *pValue = 0.0f;
    const CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc)
        return false;
    return gy::MapValueAtVoxel(Map3DSourceOfDocument(pDoc), x, y, z, pValue);
}

// ShowTimeCourseOfVoxel: view2d/timecourses/RegionTimeCourseWindows.cpp.

void CGyroluxView::OnRButtonUp(unsigned nFlags, QPoint point)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    CGyroluxDoc& doc = *pDoc;
    if (doc.IsFMR()) {
        if (!m_bMouseDown)
            return;
        m_bMouseDown = 0;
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
    doc.m_bROINewWindow = 0;
    doc.m_bROIAddToWindow = 0;
}

void CGyroluxView::SeedForSourceAnalysis(unsigned /*nFlags*/, int x, int y, int z)
{
    CGyroluxDoc& doc = *GetDocument();
    float seed[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    int voxels = 0;

    // a. The supra-threshold cluster around the voxel, joined to the stored ones on request.
    float value = 0.0f;
    if (doc.m_bOverlay3DMap && GetMapValueAtVoxel(x, y, z, &value)) {
        if (doc.m_bJoinClusters)
            doc.m_bROIAddToWindow = 1;
        if (GrowRegion3D(x, y, z, true, true, false)) {
            doc.m_bROIAddToWindow = 0;
            float centre[3];
            int count = 0;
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
        RenderAndDraw();
        return;
    }

    // e., f. The seed dialog; "Send to BESA" writes the seed file.
    SeedForBesaValues values;
    values.strMessage = gy::SeedMessage(voxels, seed, head);
    const int result = RunSeedForBesaDialog(values, this);
    if (result == IDOK) {
        for (std::size_t k = 0; k < doc.m_aClusterVoxels.size(); ++k)
            doc.m_aClusterVoxels[k].clear();
        std::fill(doc.m_anClusterSize.begin(), doc.m_anClusterSize.end(), 0);
        doc.m_nClusters = 0;
        const std::string path = DipoleExchangeFolder() + gy::kSeedFileName;
        std::string message;
        if (gy::WriteSeedFile(path, head[0], head[1], head[2], message)) {
            GySetStatusText("Seed written to " + path);
            g_hookSeedFileWritten(path);
        }
        else
            GyMessageBox(message, MB_OK | MB_ICONERROR);
    }
    doc.m_bJoinClusters = values.bJoinCluster ? 1 : 0;
    // g.
    RenderAndDraw();
}
