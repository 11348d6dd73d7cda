/*
 * Connects the surface window to the application: it holds the surface hooks and registers the
 * commands, menu entries and callbacks through which documents reach their surface window.
 * RegisterSurface is the entry point and also calls the registration functions of the other
 * surface parts. The handlers look the window up through SrgView when a command runs, so
 * registration needs no window and a document without one simply has its commands disabled.
 * AddSurfaceMeshWork reports unsaved meshes, so that they count as part of the document's unsaved
 * work.
 */
#include "surface/SurfaceRegistration.h"

#include "app/Registry.h"
#include "document/DocumentFiles.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/KeyState.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"
#include "surface/eeg/EegCommands.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/meshes/MeshTransformationDlgs.h"
#include "surface/meshes/SrfFile.h"
#include "surface/morphing/MeshColoring.h"
#include "surface/morphing/MeshMorphing.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "surface/morphing/MeshMorphingDlg.h"
#include "surface/movies/MovieCommands.h"
#include "surface/movies/MovieToolDlgs.h"
#include "surface/objects/MeshExportCommands.h"
#include "surface/objects/MeshExportDlgs.h"
#include "surface/objects/ObjectCommands.h"
#include "surface/picking/PickCommands.h"
#include "surface/window/AutoSegmentationSurfaces.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/MeshboxCommands.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/SurfaceModule.h"
#include "surface/window/ViewpointSettingsDlg.h"
#include "view2d/ViewToolHooks.h"

// These are the definitions behind the extern declarations of SurfaceHooks.h. A hook is empty
// until something sets it; RegisterSurface fills those for viewpoint settings, render quality,
// texture slicing and mesh morphing.
GyHook<void(bool show)> g_hookShowMeshBox;
GyHook<bool(COpenGLView& view)> g_hookRunViewpointSettingsDialog;
GyHook<void(COpenGLView& view)> g_hookRunRenderQualityDialog;
GyHook<void(COpenGLView& view)> g_hookRunTextureSlicingDialog;
GyHook<void(COpenGLView& view)> g_hookFocusMarkedDipole;
GyHook<bool(COpenGLView& view)> g_hookRunSurfaceMapOptionsDialog;
GyHook<void(COpenGLView& view, int x, int y)> g_hookSurfacePickAt;
GyHook<void(COpenGLView& view)> g_hookRunMeshMorphingDialog;
GyHook<void(COpenGLView& view)> g_hookBuildUnfoldingVectors;
GyHook<void(COpenGLView& view, const float xyz[3])> g_hookPickFiducial;

namespace {

// Null when the document is of another class or has no surface window, so each caller has to test
// the result.
COpenGLView* SrgView(CDocument& d)
{
    CGyroluxDoc* doc = AsGyroluxDoc(&d);
    return doc ? SurfaceViewOf(*doc) : nullptr;
}

// A Meshbox button on the document's surface window.
void SrgRunMeshbox(COpenGLView& view, int id)
{
    // The Shift and Control keys are read at the moment of the click. RunMeshboxCommand does the
    // work and answers what has to follow, so the repaint or the dialog is chosen here alone.
    switch (RunMeshboxCommand(view, id, IsShiftKeyDown(), IsControlKeyDown())) {
    case MeshboxEffect::Refresh:
        view.RefreshMesh();
        break;
    case MeshboxEffect::Redraw:
        view.Redraw();
        break;
    case MeshboxEffect::RenderQualityDialog:
        g_hookRunRenderQualityDialog(view);
        break;
    case MeshboxEffect::TextureSlicingDialog:
        g_hookRunTextureSlicingDialog(view);
        break;
    case MeshboxEffect::None:
        break;
    }
}

// A command of the surface window that the document forwards to its window
// (the window's own handler runs first while it is active).
void SrgAddForwarded(int id, void (COpenGLView::*handler)(), std::function<void(COpenGLView&, CCmdUI&)> update)
{
    // The handler is kept as a member pointer and applied to the window found when the command
    // runs. One registration therefore serves all documents, including those opened later.
    GyRegistry().AddDocumentCommand(
        id,
        [handler](CDocument& d) {
            // Without a surface window the command does nothing.
            if (COpenGLView* v = SrgView(d))
                (v->*handler)();
        },
        [update](CDocument& d, CCmdUI& ui) {
            COpenGLView* v = SrgView(d);
            // Enabled by the mere presence of the window first, so that update can still narrow
            // this or add a check mark. An empty update, passed as {}, leaves the command enabled
            // whenever there is a window.
            ui.Enable(v != nullptr);
            if (v && update)
                update(*v, ui);
        });
}

}  // namespace

void RegisterSurfaceInputFiles()
{
    // The callback reads the document's state each time it is asked. Only a surface window that is
    // linked to the document and has a view adds its files.
    g_hookWindowInputFiles.Set([](const CGyroluxDoc& doc, std::vector<HeldInputFile>& files) {
        if (doc.m_bSurfaceWindowLinked && doc.m_pSurfaceView)
            SurfaceModelInputFiles(*doc.m_pSurfaceView, files);
    });
}

// The meshes of the document's surface window that hold what no file holds:
// each is a piece of the document's unsaved work, held by the window (closing
// it asks about them).
void AddSurfaceMeshWork(CGyroluxDoc& doc, std::vector<UnsavedWork>& work)
{
    // A document without a surface window has no mesh work to report.
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view)
        return;
    for (int i = 0; i < view->m_nMeshes; ++i) {
        const SurfaceMesh& mesh = view->m_pMeshes[static_cast<std::size_t>(i)];
        // Meshes whose content is already in a file are not listed, so they cause no question on
        // closing.
        if (!MeshHasUnsavedChanges(mesh))
            continue;
        UnsavedWork w;
        w.kind = kUnsavedMesh;
        w.file = mesh.SourceFile;
        // A mesh that never had a file is named by its position, counted from 1: index 0 is "mesh
        // 1 of the surface window of" the document. Otherwise its source file names it.
        w.name = w.file.empty() ? "mesh " + std::to_string(i + 1) + " of the surface window of " + doc.m_strFileName +
                                      " (not saved yet)"
                                : "the mesh " + w.file + " of the surface window";
        w.extension = ".srf";
        w.holder = view;
        // The callbacks may run after the window is gone. QPointer turns null when the view is
        // destroyed, so they then answer false instead of using a dead pointer.
        QPointer<COpenGLView> v(view);
        // Both callbacks know the mesh by its index at the time of listing, so the list has to be
        // used before meshes are added or removed.
        w.save = [v, i] { return v && v->SaveMeshAt(i); };
        // Writes the mesh straight to the path given, while save goes through the window's own
        // SaveMeshAt. The index is checked again because the window may hold fewer meshes by now.
        // The text in message is dropped; the caller learns only whether it worked.
        w.keep = [v, i](const std::string& path) {
            std::string message;
            return v && i < v->m_nMeshes && WriteSrfFile(path, v->m_pMeshes[static_cast<std::size_t>(i)], message);
        };
        work.push_back(std::move(w));
    }
}

void RegisterSurface()
{
    CRegistry& r = GyRegistry();
    // Kept as a function of its own, so that the input files can also be registered without the
    // rest of the surface commands.
    RegisterSurfaceInputFiles();
    // The source is asked with any document, so one of another class has to be passed over.
    r.AddUnsavedWorkSource("surface meshes", [](CDocument& d, std::vector<UnsavedWork>& work) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
            AddSurfaceMeshWork(*doc, work);
    });
    g_hookAutoSegmentationSurfaces.Set(RunAutoSegmentationSurfaces);
    for (int id : kMeshboxCommands) {
        // Only the display commands share the common handler SrgRunMeshbox. The sphere and morph
        // buttons are forwarded to window methods of their own further down.
        if (!IsMeshboxDisplayCommand(id))
            continue;
        r.AddDocumentCommand(
            id,
            [id](CDocument& d) {
                if (COpenGLView* v = SrgView(d))
                    SrgRunMeshbox(*v, id);
            },
            [](CDocument& d, CCmdUI& ui) {
                // The lambda captures nothing and takes the command from ui.m_nID, so the same
                // code serves each id of the loop.
                if (COpenGLView* v = SrgView(d))
                    UpdateMeshboxCommand(*v, ui.m_nID, ui);
                else
                    ui.Enable(false);
            });
    }
    SrgAddForwarded(ID_SURFACE_ANIMATE, &COpenGLView::OnAnimate,
                    [](COpenGLView& v, CCmdUI& ui) { ui.SetCheck(v.m_bAnimate ? 1 : 0); });
    SrgAddForwarded(ID_SURFACE_TRACKBALL_NAVIGATION, &COpenGLView::OnTrackballNavigation,
                    [](COpenGLView& v, CCmdUI& ui) { ui.SetCheck(v.m_bTrackball ? 1 : 0); });
    // Besides a window, this command needs its dialog hook. The hook is set at the end of this
    // function, which is early enough because the test runs at each update and not at
    // registration.
    SrgAddForwarded(ID_SURFACE_VIEWPOINT_SETTINGS, &COpenGLView::OnViewpointSettings,
                    [](COpenGLView&, CCmdUI& ui) { ui.Enable(g_hookRunViewpointSettingsDialog.IsSet()); });
    r.AddMenuEntry({"&Meshes", ID_SURFACE_VIEWPOINT_SETTINGS, "Viewpoint settings...", "", kMenuVMR, 30, ""});

    // Meshes from files and volumes.
    SrgAddForwarded(ID_MESHES_ADD_MESH, &COpenGLView::OnMeshesAddMesh, {});
    // Needs a current mesh, not just a window: SrgAddForwarded enables the command first, and this
    // update may disable it again.
    SrgAddForwarded(ID_MESHES_SAVE_MESH, &COpenGLView::OnMeshesSaveMesh,
                    [](COpenGLView& v, CCmdUI& ui) { ui.Enable(v.CurrentMesh() != nullptr); });
    SrgAddForwarded(ID_MESHES_CREATE_MESH, &COpenGLView::OnCreateMesh, {});
    SrgAddForwarded(ID_MESHBOX_SPHERE, &COpenGLView::OnMeshboxSphere, {});
    SrgAddForwarded(ID_LOAD_VIEWING_PARAMETERS, &COpenGLView::OnLoadViewingParameters, {});
    SrgAddForwarded(ID_SAVE_VIEWING_PARAMETERS, &COpenGLView::OnSaveViewingParameters, {});
    r.AddMenuEntry({"&Meshes", ID_MESHES_ADD_MESH, "Add mesh...", "", kMenuVMR, 11, ""});
    r.AddMenuEntry({"&Meshes", ID_MESHES_SAVE_MESH, "Save mesh...", "", kMenuVMR, 12, ""});
    r.AddMenuEntry({"&Meshes", ID_MESHES_CREATE_MESH, "Create mesh...", "", kMenuVMR, 15, ""});
    r.AddMenuEntry({"&Meshes", ID_LOAD_VIEWING_PARAMETERS, "Load viewing params...", "", kMenuVMR, 20, ""});
    r.AddMenuEntry({"&Meshes", ID_SAVE_VIEWING_PARAMETERS, "Save viewing params...", "", kMenuVMR, 21, ""});
    // The same two ids appear in the File menu too, so one handler and one update serve both
    // places.
    r.AddMenuEntry({"&File", ID_LOAD_VIEWING_PARAMETERS, "Load viewing parameters...", "", kMenuVMR, 30, ""});
    r.AddMenuEntry({"&File", ID_SAVE_VIEWING_PARAMETERS, "Save viewing parameters...", "", kMenuVMR, 31, ""});
    // Mesh morphing.
    g_hookColorMeshByCurvature.Set([](SurfaceModel& model, SurfaceMesh& mesh) {
        // The bias between convex and concave belongs to the window's model, not to the mesh, so
        // it applies alike to each mesh coloured there.
        ClassifyMeshCurvature(mesh, ColoringGeometryOf(model, mesh), model.m_nConvexConcaveBias);
    });
    // The sphere-map alignment: the window's first sphere map, the mesh's
    // first surface map, and the colours from the maps at a repaint.
    g_hookFirstSphereMap.Set([](SurfaceModel& model) -> const float* {
        // Both the count and the stored grids are tested, and the first grid must have exactly
        // kSphereMapRows times kSphereMapColumns values. The caller gets a bare pointer without a
        // length, so a grid of another size is answered with null.
        const std::vector<std::vector<float>>& grids = model.m_SphereMaps.grids;
        if (model.m_nSphereMaps <= 0 || grids.empty() ||
            grids.front().size() != static_cast<std::size_t>(kSphereMapRows * kSphereMapColumns))
            return nullptr;
        return grids.front().data();
    });
    g_hookFirstSurfaceMap.Set([](SurfaceMesh& mesh, int nVertices) -> const float* {
        // The map must have one value per vertex, because the caller indexes the returned pointer
        // by vertex. A map made for another vertex count gives null.
        if (mesh.Maps.NrOfMaps <= 0 || mesh.Maps.Maps.empty() || nVertices <= 0 ||
            mesh.Maps.Maps.front().MapValues.size() != static_cast<std::size_t>(nVertices))
            return nullptr;
        return mesh.Maps.Maps.front().MapValues.data();
    });
    g_hookUpdateMeshColorsFromMaps.Set([](SurfaceModel& model, SurfaceMesh& mesh) {
        // UpdateMeshColorsFromMaps takes a window and no mesh, so it is called only when the model
        // really is a window and the mesh is its current one. For other meshes the hook does
        // nothing.
        if (auto* view = dynamic_cast<COpenGLView*>(&model); view && view->CurrentMesh() == &mesh)
            UpdateMeshColorsFromMaps(*view);
    });
    // One loaded mesh is enough here, while mesh growth below asks for a current mesh.
    SrgAddForwarded(ID_MESHBOX_MORPH, &COpenGLView::OnMeshboxMorph,
                    [](COpenGLView& v, CCmdUI& ui) { ui.Enable(v.m_nMeshes > 0); });
    SrgAddForwarded(ID_MESHES_MESH_GROWTH, &COpenGLView::OnMeshGrowthShrinkage,
                    [](COpenGLView& v, CCmdUI& ui) { ui.Enable(v.CurrentMesh() != nullptr); });
    r.AddMenuEntry({"&Meshes", ID_MESHES_MESH_GROWTH, "Mesh growth / shrinkage...", "", kMenuVMR, 40, ""});
    g_hookRunMeshMorphingDialog.Set([](COpenGLView& view) { RunMeshMorphingDialog(view); });
    SrgAddForwarded(ID_MESHES_MESH_MORPHING, &COpenGLView::OnMeshMorphingAndColoring, {});
    r.AddMenuEntry({"&Meshes", ID_MESHES_MESH_MORPHING, "Mesh morphing and coloring...", "", kMenuVMR, 39, ""});

    // Unlike the forwarded commands, this switches to the surface module first, so it does not
    // depend on the window already being there. The null test covers a switch that yields no
    // window.
    g_hookLoadMeshInSurfaceWindow.Set([](CGyroluxDoc& doc) {
        if (COpenGLView* view = SwitchToSurfaceModule(doc))
            view->OnMeshesLoadMesh();
    });

    // Maps on the surface and texture slicing.
    for (auto [id, handler] : {std::pair{int(ID_MESHES_SURFACE_MAPS), &OnSurfaceMaps},
                               std::pair{int(ID_MESHES_TEXTURE_SLICING), &OnTextureSlicing}})
        r.AddDocumentCommand(
            id,
            [handler = handler](CDocument& d) {
                // handler is a copy made in the capture list: before C++20 a lambda cannot capture
                // a structured binding by its plain name.
                if (COpenGLView* v = SrgView(d))
                    handler(*v);
            },
            [](CDocument& d, CCmdUI& ui) {
                COpenGLView* v = SrgView(d);
                // The test of v comes first, so CurrentMesh is not called without a window.
                ui.Enable(v && v->CurrentMesh());
            });
    r.AddMenuEntry({"&Meshes", ID_MESHES_SURFACE_MAPS, "Surface maps...", "", kMenuVMR, 40, ""});
    r.AddMenuEntry({"&Meshes", ID_MESHES_TEXTURE_SLICING, "Texture slicing...", "", kMenuVMR, 41, ""});
    // The Shift form of the plane buttons and the menu command end in the same function, so a
    // change to OnTextureSlicing reaches both.
    g_hookRunTextureSlicingDialog.Set([](COpenGLView& view) { OnTextureSlicing(view); });
    // Only recolours a window that exists; unlike the switching hooks it does not bring one up, so
    // other code may call it after a map change without a surface window.
    g_hookUpdateSurfaceMeshColorsFromMaps.Set([](CGyroluxDoc& doc) {
        if (COpenGLView* view = SurfaceViewOf(doc))
            UpdateMeshColorsFromMaps(*view);
    });

    g_hookSwitchToSurfaceWindow.Set([](CGyroluxDoc& doc) { SwitchToSurfaceModule(doc); });
    // The meshes of VOIs and the glass brain of the ROI analysis.
    RegisterVOIMeshSteps();

    // Pictures and movies.
    RegisterSurfaceMovies();
    RegisterMovieTools();

    // Picking, painting and strips.
    RegisterSurfacePicking();
    RegisterSurfaceEeg();
    RegisterSurfaceObjects();
    RegisterMeshExports();
    RegisterMeshExportDialogs();

    // Linked meshes, sphere mapping, merging, automatic cuts and sphere maps.
    RegisterLinkedMeshes();
    RegisterMeshTransformations();

    // Steering, rendering options, axes and grid.
    SrgAddForwarded(ID_SURFACE_RENDER_QUALITY, &COpenGLView::OnRenderQuality, {});
    SrgAddForwarded(ID_SURFACE_LIGHTING, &COpenGLView::OnLighting, {});
    SrgAddForwarded(ID_SURFACE_PROJECTION, &COpenGLView::OnProjection, {});
    SrgAddForwarded(ID_MESHES_MATERIAL, &COpenGLView::OnMeshMaterial, {});
    SrgAddForwarded(ID_SURFACE_AXES_OPTIONS, &COpenGLView::OnAxesOptions, {});
    r.AddMenuEntry({"&Meshes", ID_MESHES_MATERIAL, "Material...", "", kMenuVMR, 35, ""});
    r.AddMenuEntry({"&Meshes", ID_SURFACE_RENDER_QUALITY, "Quality...", "", kMenuVMR, 40, "Rendering options"});
    r.AddMenuEntry({"&Meshes", ID_SURFACE_LIGHTING, "Lighting...", "", kMenuVMR, 41, "Rendering options"});
    r.AddMenuEntry({"&Meshes", ID_SURFACE_PROJECTION, "Projection...", "", kMenuVMR, 42, "Rendering options"});
    r.AddMenuEntry(
        {"&Meshes", ID_SURFACE_AXES_OPTIONS, "Axes and TAL grid...", "", kMenuVMR, 43, "Rendering options"});
    // The Shift form of the render-mode buttons arrives here through SrgRunMeshbox and opens the
    // same dialog as the "Quality..." entry.
    g_hookRunRenderQualityDialog.Set([](COpenGLView& view) { view.OnRenderQuality(); });
    g_hookRunViewpointSettingsDialog.Set([](COpenGLView& view) {
        CViewpointSettingsDlg dlg(
            view,
            [&view] {
                // Lets the dialog show its changes in the window while it is still open: the
                // viewpoint is applied first, then drawn.
                view.ApplyViewpoint();
                view.Redraw();
            },
            &view);
        // exec returns only when the dialog is closed, so the local dlg and the callback's
        // reference to view stay valid for as long as they are used.
        dlg.exec();
        return true;
    });
}
