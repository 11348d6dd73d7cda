/*
 * Wraps the mesh operations in what a user sees: wait cursor, message box and repaint. A routine
 * typically runs the operation on the view, collects its message, repaints and returns the result,
 * with LmcFail turning a message into a box. RegisterLinkedMeshes connects two of them to document
 * commands and sets the hooks for the 2D view's vertex pick and the sphere maps options dialog.
 * The view is itself the model the operations change, so a repaint is what makes their result
 * visible.
 */
#include "surface/morphing/LinkedMeshCommands.h"

#include "app/Registry.h"
#include "app/RunInputBlocker.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "surface/SurfaceHooks.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/morphing/LinkedMeshes.h"
#include "surface/morphing/MorphingOptionsValues.h"
#include "surface/morphing/NearestVertices.h"
#include "surface/morphing/SphereMaps.h"
#include "surface/morphing/SphereMapsOptionsDlg.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "volume/cortex/CalcarineCutDlg.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// The colour code a picked vertex is marked with.
constexpr std::int32_t kLmcMarkerCode = 0x3FFF3232;

// Always returns false, so callers can write "ok || LmcFail(message)". An empty message means a
// failure without a box, as when there is no mesh to work on.
bool LmcFail(const std::string& message)
{
    if (!message.empty())
        GyErrorBox(message);
    return false;
}

COpenGLView* LmcView(CDocument& d)
{
    CGyroluxDoc* doc = AsGyroluxDoc(&d);
    return doc ? SurfaceViewOf(*doc) : nullptr;
}

}  // namespace

bool MorphToLinkedMesh(COpenGLView& view)
{
    LinkedMorph morph;
    std::string message;
    if (!BeginMorphToLinkedMesh(view, morph, message))
        return LmcFail(message);
    std::atomic<bool> escape{false};
    CRunInputBlocker blocker(escape);
    // About 200 frames: t runs up to 1 towards the linked mesh and on to 2 back again. Escape ends
    // the loop between frames, and the mesh stays as the last frame left it.
    for (float t = 0.0f; t <= 2.0f && !escape.load(); t += 0.01f) {
        MorphToLinkedFrame(view, morph, t);
        view.ComputeVertexNormals();
        view.RefreshMesh();
        // Lets repaints and key presses through during the loop; without it Escape would not be
        // noticed until the end. Skipped when no application object exists.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    }
    return true;
}

bool MergeMeshesInView(COpenGLView& view)
{
    if (!MergeSurfaceMeshes(view))
        return false;
    view.RefreshMesh();
    return true;
}

bool CenterMeshInView(COpenGLView& view)
{
    if (!CenterMesh(view))
        return false;
    view.RefreshMesh();
    return true;
}

bool MapSphereToSphereInView(COpenGLView& view)
{
    std::string message;
    // The inner block ends the wait cursor before LmcFail can open a message box.
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = MapSphereToSphere(view, message);
    }
    return ok || LmcFail(message);
}

bool SetSphereToHemisphereInView(COpenGLView& view)
{
    std::string message;
    const bool ok = SetSphereToHemisphere(view, message);
    // Repaints on failure too, because vertices may already have been moved when a mapping entry
    // turns out to be too large.
    view.RefreshMesh();
    return ok || LmcFail(message);
}

bool AutoCutInView(COpenGLView& view)
{
    std::string message;
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = AutoCut(view, message);
    }
    // Repaints before the result is looked at: a run that stops at a missing landmark leaves the
    // cuts made so far in the mesh.
    view.RefreshMesh();
    return ok || LmcFail(message);
}

bool AutoUnfoldInView(COpenGLView& view)
{
    std::string message;
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = AutoUnfoldCuts(view, message);
    }
    if (!ok) {
        view.RefreshMesh();
        return LmcFail(message);
    }
    // Runs before the recolouring, while the vertex codes still hold the patches that
    // AutoUnfoldCuts painted.
    g_hookBuildUnfoldingVectors(view);
    view.ColorByCurvature();
    view.SmoothCurvatureClasses();
    view.SmoothCurvatureClasses();
    view.RefreshMesh();
    return true;
}

bool CreateSphereCoordinateLinesInView(COpenGLView& view)
{
    if (!CreateSphereCoordinateLines(view))
        return false;
    view.RefreshMesh();
    return true;
}

bool DetectLeftHemisphere(const COpenGLView& view)
{
    // Not-equal acts as an exclusive or: a left hemisphere in a mirrored window gives true !=
    // true, so false.
    return IsLeftHemisphere(view) != (view.m_bMirrored != 0);
}

bool RunCalcarineCutDialog(COpenGLView& view)
{
    gy::CalcarineCutValues opener;
    opener.bUseCalcarineVertices = view.UseCalcarineVertices;
    // The recent picks stand in when all five entries are negative. One set entry is enough to
    // keep the window's own list: {7, -1, -1, -1, -1} is shown as it is, unset entries included.
    const bool noneSet = std::all_of(std::begin(view.CalcarineVertices), std::end(view.CalcarineVertices),
                                     [](std::int32_t v) { return v < 0; });
    for (int i = 0; i < 5; ++i)
        opener.anCalcarineVertices[i] = noneSet ? view.m_anRecentVertices[i] : view.CalcarineVertices[i];
    CCalcarineCutDlg dlg(&view);
    dlg.m_values = opener;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    gy::TakeCalcarineCut(dlg.m_values, opener);
    view.UseCalcarineVertices = opener.bUseCalcarineVertices;
    // With the option off the window's vertex list is left untouched, so it is there again when
    // the option is next turned on.
    if (view.UseCalcarineVertices)
        std::copy(opener.anCalcarineVertices, opener.anCalcarineVertices + 5, view.CalcarineVertices);
    return true;
}

bool FillSphereMapsInView(COpenGLView& view)
{
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = FillSphereMaps(view);
    }
    if (!ok)
        return false;
    view.RefreshMesh();
    GyMessageBox(kSphereMapFilledMessage, MB_OK | MB_ICONINFORMATION);
    return true;
}

bool SphereMapsToSMPsInView(COpenGLView& view)
{
    std::string message;
    if (!CreateSMPsFromSphereMaps(view, message))
        return LmcFail(message);
    return true;
}

bool LoadSphereMapsFile(COpenGLView& view, const std::string& path)
{
    if (path.empty())
        return false;
    if (!HasShmExtension(path))
        return LmcFail("ERROR: A sphere maps file must have the extension \".shm\".");
    // The file is read into a local array and handed to the view after success, so a file that
    // cannot be read leaves the present maps and their file name alone.
    std::vector<std::vector<float>> grids;
    std::string message;
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = ReadShmFile(path, grids, message);
    }
    if (!ok)
        return LmcFail(message);
    SetSphereMaps(view, std::move(grids));
    view.m_strSphereMapsFile = HeldFilePath(path);
    view.RefreshMesh();
    return true;
}

bool SaveSphereMappingFile(COpenGLView& view, const std::string& path)
{
    std::string message;
    // Checked before the path, so a missing mapping is reported ahead of any question about the
    // output file.
    if (!HasTwoMappingMeshes(view, message))
        return LmcFail(message);
    // Not over a file the document reads or holds; over the mapping file the
    // mapping was read from it may write.
    if (const CGyroluxDoc* doc = view.GetDocument();
        doc && !OutputKeepsInputs(*doc, path, "the save of the sphere mapping", {}, kDocSphereMapping))
        return false;
    return SaveSphereMappingOfModel(view, path, message) || LmcFail(message);
}

bool SaveSphereMapsFile(COpenGLView& view, const std::string& path)
{
    if (view.m_nSphereMaps <= 0 || path.empty())
        return false;
    if (!HasShmExtension(path))
        return LmcFail("ERROR: A sphere maps file must have the extension \".shm\".");
    // Not over a file the document reads or holds; over the sphere maps
    // file the maps were read from it may write.
    if (const CGyroluxDoc* doc = view.GetDocument();
        doc && !OutputKeepsInputs(*doc, path, "the save of the sphere maps", {}, kDocSphereMaps))
        return false;
    std::string message;
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = WriteShmFile(path, view.m_SphereMaps.grids, message);
    }
    return ok || LmcFail(message);
}

MeshVertexPick PickMeshVertexNearVoxel(CGyroluxDoc& doc, float x, float y, float z, bool ctrl)
{
    MeshVertexPick pick;
    COpenGLView* view = SurfaceViewOf(doc);
    SurfaceMesh* mesh = view ? view->CurrentMesh() : nullptr;
    if (!mesh)
        return pick;
    // Set as soon as there is a current mesh, so the caller can tell "no mesh" from "mesh, but no
    // vertex found", where found stays false.
    pick.linked = true;
    std::string message;
    // The search takes z first, then x and y. Its message is dropped, so a failed pick shows no
    // box.
    const int v = FindNearestVertex(*view, z, x, y, false, message);
    if (v < 0)
        return pick;
    if (ctrl) {
        // The first Ctrl pick has no saved colours of matching size and saves them; later ones
        // restore them, which removes the earlier marker before the new one is set. Without Ctrl
        // the markers add up.
        if (mesh->ColorUndo.size() != mesh->VertexColors.size())
            view->SaveMeshColorsForUndo();
        else
            view->RestoreMeshColors(false);
    }
    const auto i = static_cast<std::size_t>(v);
    mesh->VertexColors[i] = kLmcMarkerCode;
    pick.found = true;
    pick.x = mesh->VertexX[i];
    pick.y = mesh->VertexY[i];
    pick.z = mesh->VertexZ[i];
    view->RefreshMesh();
    return pick;
}

void RegisterLinkedMeshes()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_MESHES_MORPH_TO_LINKED,
        [](CDocument& d) {
            if (COpenGLView* v = LmcView(d))
                MorphToLinkedMesh(*v);
        },
        [](CDocument& d, CCmdUI& ui) {
            COpenGLView* v = LmcView(d);
            // Needs just a current mesh; whether a linked mesh fits is checked by
            // BeginMorphToLinkedMesh, which has a message for it.
            ui.Enable(v && v->CurrentMesh());
        });
    r.AddDocumentCommand(
        ID_MESHES_MERGE_MESHES,
        [](CDocument& d) {
            if (COpenGLView* v = LmcView(d))
                MergeMeshesInView(*v);
        },
        [](CDocument& d, CCmdUI& ui) {
            COpenGLView* v = LmcView(d);
            ui.Enable(v && v->m_nMeshes > 1);
        });
    r.AddMenuEntry({"&Meshes", ID_MESHES_MERGE_MESHES, "Merge meshes", "", kMenuVMR, 13, ""});
    g_hookPickMeshVertex.Set(&PickMeshVertexNearVoxel);
    g_hookRunSurfaceMapOptionsDialog.Set([](COpenGLView& view) { return RunSphereMapsOptionsDialog(view); });
}
