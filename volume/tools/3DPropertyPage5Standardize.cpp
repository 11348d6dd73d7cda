// The Spatial Transf page's transformation files (.trf) and its "Standardize"
// group ("To iso-voxel", "To SAG").
#include "volume/tools/3DPropertyPage5.h"

#include <algorithm>

#include "app/DocManagerEx.h"
#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "view2d/GyroluxView.h"
#include "volume/tools/3DPropertyPage1.h"
#include "volume/tools/3DPropertyPage2.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/transforms/DocumentVolumeTransform.h"
#include "volume/transforms/IsovoxelTransformationDlg.h"
#include "volume/transforms/StandardSAGTransformationDlg.h"
#include "volume/talairach/TalairachDocument.h"
#include "volume/transforms/TrfFile.h"
#include "volume/tools/VolumeToolsControls.h"

using namespace gy;

// ---- .trf files ---------------------------------------------------------------------------

void C3DPropertyPage5::OnSaveTRF()
{
    // PromptSave gives an empty path when there is nothing to save to, and then no file is
    // touched.
    const std::string path = PromptSave("trf", "3D transformation parameter files (*.trf)|*.trf||");
    if (!path.empty())
        SaveTRFTo(path);
}

// Writes the document's transformation to path and returns true only once the file is written. The
// record is built from the document's own values, not from the fields of the page. Every other way
// out returns false: no document, a path that OutputKeepsInputs refuses, or a failed write, which
// is reported in a message box.
bool C3DPropertyPage5::SaveTRFTo(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    // Not over a file the document reads or holds; over the .trf it read
    // the transformation from it may write.
    if (!OutputKeepsInputs(*doc, path, "the transformation save", {}, kDocTrfFile))
        return false;
    std::string message;
    if (!WriteTrfFile(path, DocumentTrfRecord(*doc), message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void C3DPropertyPage5::OnLoadTRF()
{
    // The load ends in UpdateData(false) on this page, which rewrites its controls from the
    // sheet's values. Reading the controls first keeps what the user has set there.
    UpdateData(true);
    const std::string path = PromptOpen("trf", "3D transformation files (*.trf)|*.trf||");
    if (!path.empty())
        LoadTRFFile(path);
}

// Loads the file through ReadTrfIntoSheet and then switches the sheet to the oblique view of it.
// When the read fails, the slicing mode, the view and the slab overlay stay as they were.
bool C3DPropertyPage5::LoadTRFFile(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc || !ReadTrfIntoSheet(path))
        return false;
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    // Mode 1 makes the fourth quadrant show the reslicing. The value is set and shown on the page
    // before OnOblique runs, so field and control agree by then.
    m_pSheet->m_values.reslicing.nSlicingMode = 1;
    reslicing->UpdateData(false);
    reslicing->OnOblique();
    m_pSheet->setFocus(Qt::OtherFocusReason);
    // The coordinate readout reads its files again next time.
    if (CGyroluxView* view = View()) {
        view->m_strReadoutTrfPath.clear();
        view->m_strReadoutTalPath.clear();
    }
    doc->m_bShowSlabOverlay = 1;
    return true;
}

// Reads the file into a TrfRecord, stores that in the sheet's values, shows it on the pages and
// applies it to the document. It returns false, with nothing stored, if there is no document or
// ReadTrfFile fails.
bool C3DPropertyPage5::ReadTrfIntoSheet(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    C3DPropertyPage1* coords = m_pSheet->m_Page1;
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    // The Reslicing page may not have been shown yet, and its up-downs and fields are written
    // below, so it has to be set up first.
    reslicing->EnsureInitialised();
    CoordsPageValues& c = m_pSheet->m_values.coords;
    ReslicingPageValues& r = m_pSheet->m_values.reslicing;

    // The file is read into a copy: a refused file changes nothing.
    TrfRecord t;
    // The record starts out with the sheet's present values and the document's coordinate system.
    // Whatever ReadTrfFile leaves untouched is therefore stored back unchanged.
    for (int a = 0; a < 3; ++a)
        t.position[a] = c.fCursor[a];
    t.angleTraCor = r.fAngleTraCor;
    t.angleTraSag = r.fAngleTraSag;
    t.angleSagCor = r.fAngleSagCor;
    t.fovX = r.fFOVX;
    t.fovY = r.fFOVY;
    t.fovZ = r.fFOVZ;
    t.slices = r.nSlabSlices;
    t.thickness = r.fSlabThickness;
    t.gap = r.fSlabGap;
    t.coordinateSystem = doc->m_nCoordinateSystem;
    std::string message;
    if (!ReadTrfFile(path, t, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }

    // The slab as the Reslicing page corrects typed values.
    t.slices = std::max(1, t.slices);
    // As an example, a record with 0 slices, thickness 0 and gap -1 becomes 1 slice, 0.05 and 0.
    // The slice count must be at least 1 before store() runs, since std::clamp needs an upper
    // bound that is not below its lower one.
    t.thickness = std::max(0.05f, t.thickness);
    t.gap = std::max(0.0f, t.gap);
    auto store = [&] {
        for (int a = 0; a < 3; ++a)
            c.fCursor[a] = t.position[a];
        r.fAngleTraCor = t.angleTraCor;
        r.fAngleTraSag = t.angleTraSag;
        r.fAngleSagCor = t.angleSagCor;
        r.fFOVX = t.fovX;
        r.fFOVY = t.fovY;
        r.fFOVZ = t.fovZ;
        r.nSlabSlices = t.slices;
        // The shown slice must lie within the new slab: with slice 12 shown and 8 slices read, it
        // becomes 8.
        r.nShownSlice = std::clamp(r.nShownSlice, 1, t.slices);
        r.fSlabThickness = t.thickness;
        r.fSlabGap = t.gap;
    };
    store();
    doc->m_nCoordinateSystem = t.coordinateSystem;
    // Set only after a successful read, so a refused file does not replace the path remembered
    // from an earlier one.
    doc->m_strTrfFileRead = HeldFilePath(path);
    // The up-downs take whole numbers, while the sheet's values keep the fraction: a position of
    // 127.6 puts the up-down at 128 and leaves fCursor at 127.6. The UpdateData(false) calls come
    // after this, so the fields are written last.
    for (int a = 0; a < 3; ++a)
        coords->m_pCursorUpDown[a]->SetPos(RoundHalfUp(t.position[a]));
    const float angles[3] = {t.angleTraCor, t.angleTraSag, t.angleSagCor};
    const float fovs[3] = {t.fovX, t.fovY, t.fovZ};
    for (int i = 0; i < 3; ++i) {
        reslicing->m_pAngleUpDown[i]->SetPos(RoundHalfUp(angles[i]));
        reslicing->m_pFOVUpDown[i]->SetPos(RoundHalfUp(fovs[i]));
    }
    UpdateData(false);
    coords->UpdateData(false);
    reslicing->UpdateData(false);
    // Applying clamps c.fCursor to the volume in place before it is copied, so the document gets
    // the clamped cursor. The second store() changes the sheet's values alone.
    m_pSheet->ApplyToDocument(true);
    // The render's refresh wrote the clamped cursor back: the values read stand.
    store();
    coords->UpdateData(false);
    reslicing->UpdateData(false);
    return true;
}

// ---- "To iso-voxel" ---------------------------------------------------------------------------

void C3DPropertyPage5::OnToIsoVoxel()
{
    UpdateData(true);
    if (!Document())
        return;
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    reslicing->UpdateData(true);
    CIsovoxelTransformationDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    // The geometry goes into the document before the file name is asked for. Cancelling the save
    // prompt writes no file but leaves that geometry set.
    if (!SetUpIsoVoxelFrom(dlg.m_values))
        return;
    const std::string path = PromptSave("vmr", "3D MRI volumes (*.vmr)|*.vmr||");
    if (!path.empty())
        IsoVoxelTo(path);
}

// Has SetUpIsoVoxel work out geometry and sampler in local copies and moves them to the document
// only on success. A refused request shows its message and leaves the document as it was.
bool C3DPropertyPage5::SetUpIsoVoxelFrom(const IsoVoxelRequest& values)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    ResliceGeometry g;
    SamplerSettings s;
    s.sinc = doc->m_bSincInterpolation != 0;
    s.trilinear = doc->m_bTrilinearInterpolation != 0;
    s.sincRadius = doc->m_nSincRadius;
    std::string message;
    if (!SetUpIsoVoxel(values, doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ, g, s, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    // These values go to the document alone. A later ApplyToDocument writes the sheet's own
    // cursor, angles, FOV and sampler over them.
    doc->m_bSincInterpolation = s.sinc ? 1 : 0;
    doc->m_bTrilinearInterpolation = s.trilinear ? 1 : 0;
    doc->m_nSincRadius = s.sincRadius;
    doc->m_fCursorX = g.cursorX;
    doc->m_fCursorY = g.cursorY;
    doc->m_fCursorZ = g.cursorZ;
    doc->m_fAngleTraCor = g.angleTraCor;
    doc->m_fAngleSagCor = g.angleSagCor;
    doc->m_fAngleTraSag = g.angleTraSag;
    doc->m_fFOVX = g.fovX;
    doc->m_fFOVY = g.fovY;
    doc->m_fFOVZ = g.fovZ;
    return true;
}

// Writes the transformed volume to path and then opens that file through the document manager. The
// result tells whether the file was written: without a manager nothing is opened, yet true is
// returned.
bool C3DPropertyPage5::IsoVoxelTo(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    doc->m_strExportFile = path;
    if (!TransformDocumentVMRToFile(*doc, path, false))
        return false;
    if (CDocManagerEx* manager = CDocManagerEx::Instance())
        manager->OpenDocumentFile(path);
    return true;
}

// ---- "To SAG" ---------------------------------------------------------------------------

void C3DPropertyPage5::OnToSAG()
{
    UpdateData(true);
    if (!Document())
        return;
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    reslicing->UpdateData(true);
    CStandardSAGTransformationDlg dlg(this);
    // The two choices exclude each other, so both are set from the one global: 1 gives
    // neurological 1 and radiological 0.
    dlg.m_values.bNeurological = g_bLeftIsLeft ? 1 : 0;
    dlg.m_values.bRadiological = g_bLeftIsLeft ? 0 : 1;
    if (dlg.DoModal() != IDOK)
        return;
    ApplyStandardSag(dlg.m_values);
}

void C3DPropertyPage5::ApplyStandardSag(const StandardSagValues& values)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    // The left-right convention is global and is taken over on every path below, including the
    // flip that returns early.
    g_bLeftIsLeft = values.bNeurological ? 1 : 0;
    if (values.bFlipX) {
        doc->ConvertVMRToSAG();
        return;
    }
    C3DPropertyPage1* coords = m_pSheet->m_Page1;
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    CoordsPageValues& c = m_pSheet->m_values.coords;
    ReslicingPageValues& r = m_pSheet->m_values.reslicing;
    ResliceGeometry g;
    // If no rotation is set up, the whole block is skipped and only the angles are reset further
    // down.
    if (SetUpStandardSag(values.nOrientation, doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ, g)) {
        r.fAngleTraCor = g.angleTraCor;
        r.fAngleTraSag = g.angleTraSag;
        r.fAngleSagCor = g.angleSagCor;
        doc->m_fCursorX = g.cursorX;
        doc->m_fCursorY = g.cursorY;
        doc->m_fCursorZ = g.cursorZ;
        c.fCursor[0] = doc->m_fCursorX;
        c.fCursor[1] = doc->m_fCursorY;
        c.fCursor[2] = doc->m_fCursorZ;
        m_pSheet->ActivateTab(kTabCoords);
        coords->UpdateData(false);
        // The rotation copies voxels (labels keep their values).
        r.bTrilinear = 0;
        r.bSinc = 0;
        m_pSheet->ActivateTab(kTabReslicing);
        reslicing->UpdateData(false);
        m_pSheet->ActivateTab(kTabSpatialTransf);
        // "Replace .vmr": the sheet's geometry into the document, then the
        // rotated cube in place of the volume.
        m_pSheet->ApplyToDocument(false);
        if (ReplaceDocumentVMRByTransform(*doc, false)) {
            // The replaced volume can have other dimensions, so the ranges are renewed before the
            // cursor is read back from the document and shown.
            coords->SetRanges(doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ);
            c.fCursor[0] = doc->m_fCursorX;
            c.fCursor[1] = doc->m_fCursorY;
            c.fCursor[2] = doc->m_fCursorZ;
            coords->UpdateData(false);
        }
        // Back to the orthogonal slices.
        r.nSlicingMode = 0;
        reslicing->UpdateData(false);
    }
    // The volume is shown unrotated from here on.
    reslicing->UpdateData(true);
    r.fAngleTraCor = r.fAngleTraSag = r.fAngleSagCor = 0.0f;
    m_pSheet->ActivateTab(kTabReslicing);
    reslicing->UpdateData(false);
    m_pSheet->ActivateTab(kTabSpatialTransf);
    // After a rotation the mode is 0, so OnOrthogonal finishes the work. The other branch serves a
    // sheet that was in another mode when no rotation was set up.
    if (r.nSlicingMode == 0)
        reslicing->OnOrthogonal();
    else
        m_pSheet->ApplyToDocument(true);
}
