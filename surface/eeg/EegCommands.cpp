/*
 * Runs the EEG/MEG commands on a surface window: reading surface points and dipoles, fitting the
 * head frame, editing display values and fiducials. One command table feeds both SetUpEegWindow,
 * which binds the handlers to a window, and RegisterSurfaceEeg, which forwards the ids from a
 * document to its surface window and fills hooks for the 2D view. The handlers share their state
 * through COpenGLView. Order matters: the points file comes first, a fit rereads it, and the
 * dipole menu command stays disabled until m_bMEGFrameValid is set. The two path-taking loaders
 * report a refused file themselves.
 */
#include "surface/eeg/EegCommands.h"

#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"
#include "surface/eeg/EegDialogs.h"
#include "surface/eeg/EegPoints.h"
#include "surface/eeg/HeadFrame.h"
#include "surface/eeg/HeadFrameFit.h"
#include "surface/window/OpenGLView.h"
#include "view2d/SurfaceLinkHooks.h"
#include "view2d/ViewToolHooks.h"
#include "view2d/input/DipoleProgram.h"

#include <algorithm>

namespace {

// A file prompt of this menu; empty after Cancel.
std::string EgcPrompt(COpenGLView& view, const char* ext, const char* filter)
{
    CFileDialogEx dlg(true, ext, "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, &view);
    // Both callers treat an empty result as Cancel: they redraw and return before the remembered
    // path is touched.
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

// Steps 1 and 2 of both fits; false when the command stops.
bool EgcPrepareFit(COpenGLView& view)
{
    // These three checks come before anything is deleted, so a fit refused here leaves the loaded
    // points and dipoles as they were.
    if (view.m_nMeshes != 1) {
        GyMessageBox("You must have loaded exactly one surface mesh !");
        return false;
    }
    if (view.m_strMeshFile.empty()) {
        GyMessageBox("The surface created must first be saved in order to use this function!");
        return false;
    }
    if (view.m_strSurfacePointsFile.empty()) {
        GyMessageBox("You must first load a .sfh file !");
        return false;
    }
    OnDeleteDipolesAndPoints(view);
    // This reading passes applyFrame 0 because the frame is about to be fitted; EgcRunFit reads
    // the same file with 1 afterwards.
    LoadSurfacePointsFile(view, view.m_strSurfacePointsFile, 0);
    // EgcRunFit dereferences CurrentMesh() without a check, so a true result here is its
    // precondition.
    return view.CurrentMesh() != nullptr;
}

// Step 3 and 4: the fitter, then the file read again with its new frame.
void EgcRunFit(COpenGLView& view, const float* fiducials, int fitCase)
{
    gy::FittedFrame frame;
    std::string message;
    if (!gy::CallQuatFit(*view.CurrentMesh(), view.m_strSurfacePointsFile, fiducials, fitCase, frame, message)) {
        GyErrorBox(message);
        GyMessageBox("Fit failed!");
        // Clearing the flag disables "Load dipoles...", whose table row asks for a fitted frame,
        // and makes OnDipolesFromBESA stop with its message.
        view.m_bMEGFrameValid = 0;
        view.Redraw();
        return;
    }
    // The points read by EgcPrepareFit are cleared first, so that the reading with applyFrame 1
    // takes their place.
    OnDeleteDipolesAndPoints(view);
    LoadSurfacePointsFile(view, view.m_strSurfacePointsFile, 1);
    view.Redraw();
}

// The view follows the marked dipole: angles, projection, document cursor.
void EgcFocusMarkedDipole(COpenGLView& view)
{
    float cursor[3];
    // cursor has no initial value, so it may be read only after this call has succeeded.
    if (!gy::FocusMarkedDipole(view, cursor))
        return;
    view.ApplyViewpoint();
    if (CGyroluxDoc* doc = view.GetDocument(); doc && view.m_bHasDocument) {
        doc->m_fCursorX = cursor[0];
        doc->m_fCursorY = cursor[1];
        doc->m_fCursorZ = cursor[2];
    }
}

// The voxel lists for the 2D view; the first ten dipole colours become the
// negative map colours 10 to 19.
void EgcBuildVoxelLists(COpenGLView& view)
{
    CGyroluxDoc* doc = view.GetDocument();
    if (!doc || !view.m_bHasDocument)
        return;
    if (!gy::BuildDipoleVoxelLists(view))
        return;
    // The smallest of the three limits wins, which keeps the index inside m_Dipoles and the writes
    // inside ten slots per channel. With 12 dipoles n is 10; with 3 it is 3, and the remaining
    // slots keep their colours.
    const int n = std::min({view.m_nDipoles, 10, static_cast<int>(view.m_Dipoles.size())});
    for (int i = 0; i < n; ++i) {
        const DipoleRecord& d = view.m_Dipoles[static_cast<std::size_t>(i)];
        // Red, green and blue lie in separate runs 20 entries apart: dipole 3 writes entries 13,
        // 33 and 53. The mask keeps the low byte, so a component of 256 would become 0.
        doc->m_OverlayLUT[10 + i] = static_cast<unsigned char>(d.red & 255);
        doc->m_OverlayLUT[30 + i] = static_cast<unsigned char>(d.green & 255);
        doc->m_OverlayLUT[50 + i] = static_cast<unsigned char>(d.blue & 255);
    }
    // The repaint follows the colour writes, so the maps are drawn with the new table.
    if (IDocumentView* v = doc->GetView())
        v->RepaintMaps(true, true);
}

// Null when the document is of another type or has no surface window; callers must test the
// result.
COpenGLView* EgcViewOf(CDocument& d)
{
    CGyroluxDoc* doc = AsGyroluxDoc(&d);
    return doc ? SurfaceViewOf(*doc) : nullptr;
}

// One row per command, read by both the window's and the document's registration. The handler may
// be null, in which case enable is 0 and the entry is shown but cannot be chosen.
struct EgcCommand {
    int id;
    void (*handler)(COpenGLView&);
    int enable;  // 1 always, 0 never, 2 with a fitted frame
};

// A new command added here gets its window and document handlers from the two loops below; its
// menu text goes separately into the entries list of RegisterSurfaceEeg.
const EgcCommand kEgcCommands[] = {
    {ID_EEG_LOAD_DATA, nullptr, 0},
    {ID_EEG_ADD_DATA, nullptr, 0},
    {ID_EEG_DISPLAY_OPTIONS, &OnEEGMEGDisplayOptions, 1},
    {ID_EEG_LOAD_SURFACE_POINTS, &OnLoadSurfacePoints, 1},
    {ID_EEG_DELETE_POINTS, &OnDeleteDipolesAndPoints, 1},
    {ID_EEG_LOAD_DIPOLES, &OnLoadDipoles, 2},
    {ID_EEG_LOAD_DIPOLE_WAVEFORMS, nullptr, 0},
    {ID_EEG_FIT_SURFACE_POINTS, &OnFitSurfacePoints, 1},
    {ID_EEG_FIT_FIDUCIALS, &OnFitFiducials, 1},
    {ID_EEG_SET_FIDUCIALS, &OnSetFiducials, 1},
};

void EgcUpdate(const COpenGLView& view, const EgcCommand& c, CCmdUI& ui)
{
    // For a row with enable 2, such as "Load dipoles...", the answer follows m_bMEGFrameValid each
    // time the update runs, so a failed fit greys it out again.
    ui.Enable(c.enable == 1 || (c.enable == 2 && view.m_bMEGFrameValid));
}

}  // namespace

bool LoadSurfacePointsFile(COpenGLView& view, const std::string& path, int applyFrame)
{
    std::string message;
    if (!gy::LoadSurfacePoints(view, path, applyFrame, message)) {
        GyMessageBox(message);
        view.Redraw();
        return false;
    }
    return true;
}

void OnLoadSurfacePoints(COpenGLView& view)
{
    if (view.m_nMeshes != 1) {
        GyMessageBox("You must have loaded exactly one mesh !");
        return;
    }
    const std::string path = EgcPrompt(view, "sfh", "Dipole models (*.sfh)|*.sfh||");
    if (path.empty()) {
        view.Redraw();
        return;
    }
    // Both fits take this path for their own readings, and EgcPrepareFit refuses to start while it
    // is empty.
    view.m_strSurfacePointsFile = path;
    LoadSurfacePointsFile(view, path, 1);
    view.Redraw();
}

void OnDeleteDipolesAndPoints(COpenGLView& view)
{
    gy::DeleteDipolesAndPoints(view);
    view.Redraw();
}

bool LoadDipoles(COpenGLView& view, const std::string& path)
{
    std::string message;
    if (!gy::LoadDipoleModels(view, path, message)) {
        GyMessageBox(message);
        view.Redraw();
        return false;
    }
    // Without a current mesh the file still counts as loaded; only the focus and the voxel lists
    // are left out.
    if (!view.CurrentMesh())
        return true;
    EgcFocusMarkedDipole(view);
    EgcBuildVoxelLists(view);
    return true;
}

void OnLoadDipoles(COpenGLView& view)
{
    const std::string path =
        EgcPrompt(view, "bsa", "Dipole models (*.bsa)|*.bsa|Dipole models (*.fsa)|*.fsa||");
    if (path.empty()) {
        view.Redraw();
        return;
    }
    view.m_strDipoleFile = path;
    LoadDipoles(view, path);
    view.Redraw();
}

void OnFitSurfacePoints(COpenGLView& view)
{
    // Null stands for "no fiducials" here; the fit case tells the fitter which of the two fits to
    // run.
    if (EgcPrepareFit(view))
        EgcRunFit(view, nullptr, gy::kFitSurfacePoints);
}

void OnFitFiducials(COpenGLView& view)
{
    if (!EgcPrepareFit(view))
        return;
    // All three flags are needed because the array below always passes nine coordinates, whether
    // or not a point was ever set.
    if (!view.m_bFiducialSet[0] || !view.m_bFiducialSet[1] || !view.m_bFiducialSet[2]) {
        GyMessageBox("ERROR: You have not specified all three fiducials!");
        return;
    }
    // The fitter takes left, nasion, right.
    const float* f = view.m_afFiducials;
    // The view stores the triples as left, right, nasion, so the last two change places. Stored
    // values 1 to 9 are passed as 1 2 3, 7 8 9, 4 5 6.
    const float ordered[9] = {f[0], f[1], f[2], f[6], f[7], f[8], f[3], f[4], f[5]};
    EgcRunFit(view, ordered, gy::kFitFiducials);
}

void OnEEGMEGDisplayOptions(COpenGLView& view)
{
    // A named local lives to the end of the function, so the pause spans the modal dialog, the
    // applying of its values and the redraw.
    SurfaceAnimationPause pause(view);
    CEEGMEGDisplayOptionsDlg dlg(gy::EegDisplayValuesOf(view), &view);
    if (dlg.exec() == QDialog::Accepted)
        gy::ApplyEegDisplayValues(view, dlg.Values());
    view.Redraw();
}

void RunFiducialsForVertex(COpenGLView& view, const float xyz[3])
{
    // The dialog works on a copy of the fiducials, with the picked vertex as its selected row. The
    // view's arrays change only through ToModel after OK, so Cancel leaves them untouched.
    CFiducialsDlg dlg(gy::FiducialValues::FromModel(view.m_afFiducials, view.m_bFiducialSet, xyz), &view);
    if (dlg.exec() == QDialog::Accepted)
        dlg.Values().ToModel(view.m_afFiducials, view.m_bFiducialSet);
}

void OnSetFiducials(COpenGLView& view)
{
    if (!view.CurrentMesh())
        return;
    // The pick runs with axes and points switched off and the fiducial mode on. All three settings
    // are put back by hand below, so a return added in between must restore them too.
    const int axes = view.m_nAxesMode, points = view.m_bDrawPoints;
    view.m_bFiducialPickMode = 1;
    view.m_nAxesMode = 0;
    view.m_bDrawPoints = 0;
    // The click counts y from the top while the pick takes it from the bottom: in a view 600 high,
    // a click at y 100 is passed as 500.
    g_hookSurfacePickAt(view, view.m_ptLastRightClick[0], view.m_nViewHeight - view.m_ptLastRightClick[1]);
    view.m_bFiducialPickMode = 0;
    view.m_nAxesMode = axes;
    view.m_bDrawPoints = points;
    view.Redraw();
}

void OnDipolesFromBESA(COpenGLView& view)
{
    if (view.m_nMeshes != 1) {
        GyMessageBox("Gyrolux was called from BESA!\n\nPlease load exactly one surface mesh prior to sending "
                     "multiple dipole models from BESA.");
        return;
    }
    // The same condition as enable 2 in the table, tested here because this command has no row
    // there and so no update handler to disable it.
    if (!view.m_bMEGFrameValid) {
        GyMessageBox("Gyrolux was called from BESA!\n\nPlease load .sfh file with fitted surface points prior to "
                     "sending multiple dipole models from BESA.");
        return;
    }
    // The file name is appended as it stands, so the folder text has to end with a separator.
    LoadDipoles(view, DipoleExchangeFolder() + "CURR_SA.FSA");
    view.Redraw();
    view.setFocus();
}

void SetUpEegWindow(COpenGLView& view)
{
    gy::BuildPointGlyph(view, view.m_nGlyphResolution);
    for (const EgcCommand& c : kEgcCommands) {
        // The handler is copied, but the view is captured by reference, so these callbacks must
        // not run after the view is gone.
        if (c.handler)
            view.OnCommand(c.id, [&view, h = c.handler] { h(view); });
        // Rows without a handler still get an update callback, which keeps them disabled.
        view.OnUpdate(c.id, [&view, c](CCmdUI& ui) { EgcUpdate(view, c, ui); });
    }
    // Bound to the window only; the document loop in RegisterSurfaceEeg does not forward this id.
    view.OnCommand(ID_BESA_CALLED, [&view] { OnDipolesFromBESA(view); });
}

void RegisterSurfaceEeg()
{
    CRegistry& r = GyRegistry();
    for (const EgcCommand& c : kEgcCommands) {
        if (c.id == ID_EEG_SET_FIDUCIALS)
            continue;  // the window's own menu
        r.AddDocumentCommand(
            c.id,
            [h = c.handler](CDocument& d) {
                // The window is looked up at each call, not at registration, because a document
                // may gain or lose its surface window in between. The test of h covers the rows
                // with a null handler.
                if (COpenGLView* v = EgcViewOf(d); v && h)
                    h(*v);
            },
            [c](CDocument& d, CCmdUI& ui) {
                // Without a surface window even the rows with enable 1 are disabled.
                if (COpenGLView* v = EgcViewOf(d))
                    EgcUpdate(*v, c, ui);
                else
                    ui.Enable(false);
            });
    }
    const std::pair<int, const char*> entries[] = {
        {ID_EEG_LOAD_DATA, "Load EEG/MEG data..."},
        {ID_EEG_ADD_DATA, "Add EEG/MEG data..."},
        {ID_EEG_DISPLAY_OPTIONS, "EEG/MEG display options..."},
        {0, ""},
        {ID_EEG_LOAD_SURFACE_POINTS, "Load surface points..."},
        {ID_EEG_FIT_SURFACE_POINTS, "Fit surface points..."},
        {ID_EEG_FIT_FIDUCIALS, "Fit fiducials..."},
        {0, ""},
        {ID_EEG_LOAD_DIPOLES, "Load dipoles..."},
        {ID_EEG_LOAD_DIPOLE_WAVEFORMS, "Load dipole waveforms..."},
        {ID_EEG_DELETE_POINTS, "Delete dipoles/points"},
    };
    // The counter also advances over the rows with id 0, so "Load surface points..." gets position
    // 4 after three commands and one such row.
    int order = 0;
    for (const auto& [id, text] : entries)
        r.AddMenuEntry({"&EEG/MEG", id, text, "", kMenuVMR, order++, ""});

    // The 2D view's questions to the document's surface window.
    g_hookSurfaceDipoleState.Set([](CGyroluxDoc& doc) {
        // Without a surface window the default-constructed state goes back unchanged.
        SurfaceDipoleState s;
        if (COpenGLView* v = SurfaceViewOf(doc)) {
            s.window = true;
            s.meshes = v->m_nMeshes;
            s.fittedPoints = v->m_bMEGFrameValid != 0;
        }
        return s;
    });
    g_hookSurfaceDipoleBalls.Set([](const CGyroluxDoc& doc) {
        // SurfaceViewOf takes a non-const document, hence the cast; the view it returns is held as
        // const and only read.
        const COpenGLView* v = SurfaceViewOf(const_cast<CGyroluxDoc&>(doc));
        return v ? gy::DipoleBallsForSlices(*v) : gy::DipoleBallSet{};
    });
    g_hookLoadDipoles.Set([](CGyroluxDoc& doc, const std::string& path) {
        if (COpenGLView* v = SurfaceViewOf(doc)) {
            LoadDipoles(*v, path);
            v->Redraw();
        }
    });
    g_hookSeedToHeadFrame.Set([](CGyroluxDoc& doc, const float volumePoint[3], float headPoint[3]) {
        COpenGLView* v = SurfaceViewOf(doc);
        const SurfaceMesh* mesh = v ? v->CurrentMesh() : nullptr;
        // The mesh is tested before the frame, so a caller hears NoSurface even if the frame is
        // undefined as well. headPoint is written only on the way to Transformed; both refusals
        // leave it as the caller had it.
        if (!mesh)
            return SeedFrame::NoSurface;
        if (!v->m_bMEGFrameValid)
            return SeedFrame::FrameUndefined;
        gy::TransformGYtoMEGFormat(mesh->MeshCenter, v->m_afMEGTranslation, v->m_afMEGRotation, v->m_afMEGScale,
                                   volumePoint, headPoint, 1);
        return SeedFrame::Transformed;
    });
    g_hookFocusMarkedDipole.Set([](COpenGLView& view) { EgcFocusMarkedDipole(view); });
    g_hookPickFiducial.Set([](COpenGLView& view, const float xyz[3]) { RunFiducialsForVertex(view, xyz); });
    gy::SetHeadFrameErrorReport([](const std::string& text) { GyErrorBox(text); });
}
