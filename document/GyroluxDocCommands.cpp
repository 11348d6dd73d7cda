// The document's commands that change how its data set is laid out and shown,
// open the tool windows and dialogs that work on it, and reach its header
// dialogs. The enabling rules are with the registration
// (DocumentRegistration.cpp); dialogs of other subsystems are reached through
// the hooks of DocumentHooks.h.
#include "document/GyroluxDoc.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/DocumentInfoDlg.h"
#include "app/DocumentLayoutDlg.h"
#include "app/core/DocumentLayoutValues.h"
#include "app/core/Settings.h"
#include "document/DocumentCommandRules.h"
#include "document/DocumentHooks.h"
#include "document/DocumentInfo.h"
#include "document/DocumentView.h"
#include "document/KeyState.h"
#include "document/formats/VtcFile.h"
#include "platform/DIB.h"
#include "platform/DisplayPalette.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"

namespace {

// The view rebuilt (from the palette, or from the colours of slice image 0),
// fitted unless its frame is maximised, rendered, drawn and focused.
void RebuildFitRedisplay(CGyroluxDoc& doc, bool bFromDIB)
{
    // A document without a view has nothing to redraw, so the callers need no test of their own.
    IDocumentView* pView = doc.GetView();
    if (!pView)
        return;
    pView->RebuildFromDocument(bFromDIB);
    QWidget* w = pView->ViewWidget();
    QWidget* frame = w ? w->parentWidget() : nullptr;
    // A view without a parent frame counts as not maximised and is fitted too. The fit comes
    // before the drawing, so that the picture is drawn at its final size.
    if (!(frame && frame->isMaximized()))
        pView->FitToImageAndFocus();
    pView->RenderAndDraw();
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

// The lighter redisplay: nothing is rebuilt or fitted, so it suits changes that leave the layout
// and the colour tables of the view as they are.
void RedisplayAndFocus(CGyroluxDoc& doc)
{
    IDocumentView* pView = doc.GetView();
    if (!pView)
        return;
    pView->RenderAndDraw();
    if (QWidget* w = pView->ViewWidget())
        w->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// ---- layout ---------------------------------------------------------------------------

void CGyroluxDoc::OnOptionsLayout()
{
    // The dialog works on its own copy of the values. The document changes only through SetLayout
    // after OK, so a cancel leaves it untouched.
    CDocumentLayoutDlg dlg(GetViewWidget());
    DocumentLayoutValues& v = dlg.m_values;
    v.nColumns = m_nLayoutColumns;
    v.nRows = m_nLayoutRows;
    v.nZoom = m_nZoomLevel;
    v.nStep = m_nLayoutStep;
    v.bShowBorder = m_bShowBorder != 0;
    v.bShowColBar = m_bShowColorBar != 0;
    if (dlg.DoModal() != IDOK)
        return;
    SetLayout(dlg.m_values);
}

namespace {

// A functional project's header holds its layout and zoom: a change from the
// columns, rows and zoom it had changes what its save writes.
void MarkFMRLayoutChange(CGyroluxDoc& d, int columns, int rows, int zoom)
{
    // Compares the document's present values with the old ones passed in, so call it after the new
    // values are stored. Border, colour bar and step are not compared and do not mark the project.
    if (d.IsFMR() && (d.m_nLayoutColumns != columns || d.m_nLayoutRows != rows || d.m_nZoomLevel != zoom))
        d.SetModifiedFlag(true);
}

}  // namespace

// Takes the values all or none: they are validated before the first field is written, so a refused
// layout leaves the document and its view as they were.
void CGyroluxDoc::SetLayout(const DocumentLayoutValues& values)
{
    const std::string problem = values.Validate();
    if (!problem.empty()) {
        GyMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    DocumentLayoutValues v = values;
    // A volume keeps at least the 2 x 2 layout it is opened with: 1 column and 3 rows become 2 and
    // 3.
    if (IsVMR()) {
        v.nColumns = std::max(v.nColumns, 2);
        v.nRows = std::max(v.nRows, 2);
    }
    // The old values must be read before the fields are overwritten, or MarkFMRLayoutChange would
    // find no difference.
    const int columns = m_nLayoutColumns, rows = m_nLayoutRows, zoom = m_nZoomLevel;
    m_nLayoutColumns = v.nColumns;
    m_nLayoutRows = v.nRows;
    m_nZoomLevel = v.nZoom;
    MarkFMRLayoutChange(*this, columns, rows, zoom);
    m_nLayoutStep = v.nStep;
    m_nLayoutStepShown = v.nStep;
    m_bShowBorder = v.bShowBorder ? 1 : 0;
    m_bShowColorBar = v.bShowColBar ? 1 : 0;
    ApplyLayout();
}

void CGyroluxDoc::ApplyLayout()
{
    // The display zoom is a global shared by all documents. It goes back to 1 before the view is
    // rebuilt and fitted.
    g_DisplayZoom = 1.0f;
    // Kinds shown from slice bitmaps keep the bitmaps' colours: a project shown
    // over its stack (with fewer than two 2D maps), a stack, a bitmap.
    const bool fromDIB = (IsFMR() && m_bShowAMRFile && m_nLoaded2DMaps < 2) || IsAMR() || m_strDataType == ".bmp";
    RebuildFitRedisplay(*this, fromDIB);
}

// The common path of the zoom, column, row and border commands. With Shift held the layout dialog
// opens instead and no step is made. The step is a plain function pointer, so a lambda given here
// can capture nothing and must work on the document passed to it.
void CGyroluxDoc::StepLayout(void (*step)(CGyroluxDoc&))
{
    if (IsShiftKeyDown()) {
        OnOptionsLayout();
        return;
    }
    const int columns = m_nLayoutColumns, rows = m_nLayoutRows, zoom = m_nZoomLevel;
    step(*this);
    MarkFMRLayoutChange(*this, columns, rows, zoom);
    ApplyLayout();
}

void CGyroluxDoc::OnZoomIn()
{
    // At kMaxLayoutZoom the level stays put: the view is still rebuilt, but a functional project
    // is not marked as changed.
    StepLayout([](CGyroluxDoc& d) { d.m_nZoomLevel = std::min(d.m_nZoomLevel + 1, kMaxLayoutZoom); });
}

void CGyroluxDoc::OnZoomOut()
{
    StepLayout([](CGyroluxDoc& d) { d.m_nZoomLevel = std::max(d.m_nZoomLevel - 1, 1); });
}

void CGyroluxDoc::OnIncreaseColumns()
{
    StepLayout([](CGyroluxDoc& d) { ++d.m_nLayoutColumns; });
}

void CGyroluxDoc::OnIncreaseRows()
{
    StepLayout([](CGyroluxDoc& d) { ++d.m_nLayoutRows; });
}

void CGyroluxDoc::OnDecreaseColumns()
{
    // Stops at one column: 3 becomes 2, while 1 stays 1.
    StepLayout([](CGyroluxDoc& d) { d.m_nLayoutColumns = std::max(d.m_nLayoutColumns - 1, 1); });
}

void CGyroluxDoc::OnDecreaseRows()
{
    StepLayout([](CGyroluxDoc& d) { d.m_nLayoutRows = std::max(d.m_nLayoutRows - 1, 1); });
}

void CGyroluxDoc::OnToggleBorder()
{
    StepLayout([](CGyroluxDoc& d) { d.m_bShowBorder = d.m_bShowBorder ? 0 : 1; });
}

void CGyroluxDoc::OnToggleAddLabels()
{
    // Only switches the tool's state; nothing is redrawn here.
    m_bTextLabelTool = m_bTextLabelTool ? 0 : 1;
}

// ---- map thresholds ---------------------------------------------------------------------

void CGyroluxDoc::StepMapThreshold(bool bUp)
{
    // Shift is tested before Control, so with both held the overlay maps command runs.
    if (IsShiftKeyDown()) {
        ExecuteCommand(ID_ANALYSIS_OVERLAY_MAPS);
        return;
    }
    if (IsControlKeyDown()) {
        ExecuteCommand(m_bICALoaded ? ID_ANALYSIS_OVERLAY_ICA : ID_ANALYSIS_OVERLAY_GLM);
        return;
    }
    // The step size depends on the map type, and only the lower threshold moves. With a step of
    // 0.5 and thresholds of 2.0 and 8.0, up asks for 2.5 and 8.0, down for 1.5 and 8.0.
    const float step = MapThresholdStep(m_nMapType);
    ApplyMapThresholds(m_fMapThresholdMin + (bUp ? step : -step), m_fMapThresholdMax);
}

void CGyroluxDoc::OnMapThresholdUp()
{
    StepMapThreshold(true);
}

void CGyroluxDoc::OnMapThresholdDown()
{
    StepMapThreshold(false);
}

// ---- look-up tables ------------------------------------------------------------------------

void CGyroluxDoc::OnContrastBrightness()
{
    if (!g_hookRunContrastBrightnessDialog.IsSet())
        return;
    g_hookRunContrastBrightnessDialog(*this);
    // Redraws however the dialog ended, since no result of it is looked at here.
    RedisplayAndFocus(*this);
}

void CGyroluxDoc::OnChangeOverlayLUT()
{
    if (!g_hookRunOverlayLUTDialog.IsSet())
        return;
    OverlayLUTDialogValues v;
    // The table holds 20 reds, then 20 greens, then 20 blues: entry 3 has its parts at offsets 3,
    // 23 and 43. The copy back below must keep the same order.
    std::memcpy(v.red, m_OverlayLUT, 20);
    std::memcpy(v.green, m_OverlayLUT + 20, 20);
    std::memcpy(v.blue, m_OverlayLUT + 40, 20);
    v.bSurfaceWindowLinked = m_bSurfaceWindowLinked;
    if (!g_hookRunOverlayLUTDialog(*this, v))
        return;
    std::memcpy(m_OverlayLUT, v.red, 20);
    std::memcpy(m_OverlayLUT + 20, v.green, 20);
    std::memcpy(m_OverlayLUT + 40, v.blue, 20);
    // Rebuilt from the palette, not from the slice bitmaps, so that the new overlay colours are
    // the ones shown.
    RebuildFitRedisplay(*this, false);
    // The surface is recoloured only when it is linked and the dialog asked for it, and only after
    // the new table is in the document.
    if (m_bSurfaceWindowLinked && v.bUpdateSurface)
        g_hookUpdateSurfaceMeshColorsFromMaps(*this);
}

void CGyroluxDoc::OnChangeMultiMapLUT()
{
    if (!g_hookRunMultiMapLUTDialog.IsSet())
        return;
    MultiMapLUTDialogValues v;
    // These tables are globals, not fields of the document, so accepted colours hold for the other
    // documents too; only this one is redisplayed here.
    std::memcpy(v.red, g_MultiMapColorR, kMultiMapColorEntries);
    std::memcpy(v.green, g_MultiMapColorG, kMultiMapColorEntries);
    std::memcpy(v.blue, g_MultiMapColorB, kMultiMapColorEntries);
    if (!g_hookRunMultiMapLUTDialog(*this, v))
        return;
    std::memcpy(g_MultiMapColorR, v.red, kMultiMapColorEntries);
    std::memcpy(g_MultiMapColorG, v.green, kMultiMapColorEntries);
    std::memcpy(g_MultiMapColorB, v.blue, kMultiMapColorEntries);
    RebuildFitRedisplay(*this, false);
}

// ---- header dialogs -------------------------------------------------------------------------

void CGyroluxDoc::OnEditFMRInfos()
{
    // An empty folder means the project has no place on disk yet.
    if (m_strProjectFolder.empty()) {
        GyMessageBox("WARNING: You must save the created FMR project before changing its properties.",
                     MB_OK | MB_ICONWARNING);
        return;
    }
    if (!g_hookRunEditFMRDialog.IsSet())
        return;
    EditFMRDialogValues v;
    v.nVolumes = m_nVolumes;
    v.nSlices = m_nSlices;
    v.nSkippedVolumes = m_nSkippedVolumes;
    // The dialog takes whole numbers and the cast cuts the fraction off: 2000.7 is shown as 2000.
    v.nTR = static_cast<int>(m_fTR);
    v.nInterSliceTime = static_cast<int>(m_fInterSliceTime);
    v.bTimeResolutionVerified = m_bTimeResolutionVerified;
    v.fInplaneResolutionX = m_fInplaneResolutionX;
    v.fInplaneResolutionY = m_fInplaneResolutionY;
    v.fSliceThickness = m_fSliceThickness;
    v.fSliceGap = m_fSliceGap;
    v.bVoxelResolutionVerified = m_bVoxelResolutionVerified;
    v.strLoadAMRFile = m_strLoadAMRFile;
    v.strPrefix = m_strPrefix;
    v.strAngle = "180";
    // Nothing is copied back from v here; the hook also receives the document, and the view is
    // redrawn whatever the outcome.
    g_hookRunEditFMRDialog(*this, v);
    RenderAndDrawView();
}

void CGyroluxDoc::OnEditVTCInfos()
{
    g_hookEditVTCInfos(*this);
}

// Builds the mirrored data in a second buffer and then swaps it in, so a failure keeps the data in
// memory as it was. It neither writes a file nor redraws.
bool CGyroluxDoc::MirrorVTC()
{
    GyWaitCursor wait;
    // A linked VTC is first read into memory.
    if (!m_pVTCData && m_bVTCLinked && !LoadDataOfReferencedVTC())
        return false;
    // Also keeps the divisions below from dividing by zero.
    if (!m_pVTCData || m_nVTCResolution <= 0 || m_nVTCVolumes <= 0)
        return false;
    // The sizes count VTC voxels, with the end taken as exclusive: a start of 57, an end of 231
    // and a resolution of 3 give 174 / 3 = 58.
    const int nx = (m_nVTCXEnd - m_nVTCXStart) / m_nVTCResolution;
    const int ny = (m_nVTCYEnd - m_nVTCYStart) / m_nVTCResolution;
    const int nz = (m_nVTCZEnd - m_nVTCZStart) / m_nVTCResolution;
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return false;
    // Each factor is widened before multiplying, because the product can exceed an int: 100 x 100
    // x 100 voxels with 3000 volumes make 3,000,000,000 values.
    const std::size_t values = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) *
                               static_cast<std::size_t>(nz) * static_cast<std::size_t>(m_nVTCVolumes);
    uint16_t* mirrored = GyAlloc<uint16_t>(values);
    if (!mirrored) {
        GyMessageBox("ERROR: Insufficient memory for creation of temporary VTC data", MB_OK | MB_ICONERROR);
        return false;
    }
    MirrorVTCPlanes(m_pVTCData, mirrored, nx, ny, nz, m_nVTCVolumes);
    // The old buffer is the source of the mirroring, so it is freed only now; until then both are
    // held and need twice the memory.
    GyFree(m_pVTCData);
    m_pVTCData = mirrored;
    return true;
}

// ---- tool windows -----------------------------------------------------------------------------

void CGyroluxDoc::On2DMovie()
{
    g_hookRunMovieTool(*this);
}

void CGyroluxDoc::On3DMovie()
{
    if (!g_hookRun3DPathMovieDialog.IsSet())
        return;
    PathMovieDialogValues v;
    v.bRecordCursorPath = m_bRecordCursorPath;
    v.nCursorPathFrames = m_nCursorPathFrames;
    // Only the recording flag is taken back, and only when the dialog is accepted; the frame count
    // just informs it.
    if (g_hookRun3DPathMovieDialog(*this, v))
        m_bRecordCursorPath = v.bRecordCursorPath ? 1 : 0;
}

void CGyroluxDoc::OnDocumentInformation()
{
    CDocumentInfoDlg dlg(GetViewWidget());
    dlg.m_astrLines = DocumentInfoLines(*this);
    dlg.DoModal();
}

void CGyroluxDoc::OnV16Tools()
{
    if (!g_hookRunV16ToolsDialog.IsSet())
        return;
    V16ToolsDialogValues v;
    // The values are stored back however the dialog ends, so they must start from the current
    // settings for an untouched dialog to change nothing.
    v.nBrightness = g_nConvert16To8BitBrightness;
    v.nContrast = g_nConvert16To8BitContrast;
    g_hookRunV16ToolsDialog(*this, v);
    g_nConvert16To8BitBrightness = v.nBrightness;
    g_nConvert16To8BitContrast = v.nContrast;
}

void CGyroluxDoc::OnExportAsBitmap()
{
    // A true result means that the hook has dealt with the export; otherwise the view's own
    // picture is saved, if there is one.
    if (g_hookExportSurfaceWindowBitmap(*this))
        return;
    IDocumentView* pView = GetView();
    if (const CDIB* picture = pView ? pView->DisplayBuffer() : nullptr)
        picture->Save(std::string());  // asks for the file
}

void CGyroluxDoc::OnLoadMesh()
{
    g_hookLoadMeshInSurfaceWindow(*this);
}

bool CGyroluxDoc::OnLoadAdditionalBitmap(const std::string& path)
{
    // Owned here until it joins the labels, so each early return frees it.
    auto sprite = std::make_unique<CSprite>();
    if (!sprite->LoadSprite(path))
        return false;  // cancelled, or the loader told what was wrong with the file
    const BitmapInfo* info = sprite->GetBitmapInfo();
    if (!info || info->bmiHeader.biBitCount != 8) {
        GyMessageBox("Only 8 bpp DIBs are supported", MB_OK | MB_ICONERROR);
        return false;
    }
    // The plain pointer is taken before the move, which leaves sprite empty; the view still needs
    // it below, while m_Labels has the ownership.
    CSprite* added = sprite.get();
    m_Labels.InsertByZOrder(std::move(sprite));
    SetModifiedFlag(true);
    // Without a view the bitmap still belongs to the document and the call succeeds.
    if (IDocumentView* pView = GetView())
        pView->AddSpriteAndRedraw(added);
    return true;
}
