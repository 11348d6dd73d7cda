#include "surface/picking/PickCommands.h"

#include "document/GyroluxDoc.h"
#include "document/KeyState.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "surface/SurfaceHooks.h"
#include "surface/picking/VertexPicking.h"
#include "app/Registry.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "surface/morphing/MeshColoring.h"
#include "surface/morphing/MeshMorphing.h"
#include "surface/picking/ReferenceAreaTools.h"
#include "surface/picking/RegionColoringOptionsDlg.h"
#include "surface/picking/SurfacePatches.h"
#include "surface/picking/TriangleStrips.h"
#include "surface/window/RenderOptionDlgs.h"
#include "surface/window/OpenGLView.h"
#include "document/maps/RegionGrowing3D.h"
#include "view2d/GyroluxView.h"
#include "view2d/SurfaceLinkHooks.h"
#include "volume/tools/3DPropertyFrame.h"
#include "view2d/ViewToolHooks.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <algorithm>
#include <cstdio>

namespace {

// The document's cursor on the vertex: each coordinate plus 0.5, truncated
// and kept within the volume.
void PkcMoveCursor(CGyroluxDoc& doc, const float xyz[3])
{
    const int dims[3] = {doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
    float* cursor[3] = {&doc.m_fCursorX, &doc.m_fCursorY, &doc.m_fCursorZ};
    for (int i = 0; i < 3; ++i) {
        const int v = static_cast<int>(xyz[i] + 0.5f);
        *cursor[i] = static_cast<float>(std::clamp(v, 0, std::max(dims[i] - 1, 0)));
    }
}

// Where a picked region's course goes: a new window (Ctrl), added to the
// newest window (Shift) or replacing its last curve (neither, or both).
struct PkcCourseTarget {
    bool newWindow = false;
    bool add = false;
    std::vector<CROITimeCourseDlg*> windows;
};

PkcCourseTarget PkcTargetOf(CGyroluxDoc& doc, bool shift, bool ctrl)
{
    PkcCourseTarget t;
    t.windows = TimeCourseWindowsOf(doc);
    t.newWindow = ctrl && !shift;
    t.add = shift && !ctrl;
    if (t.windows.empty()) {
        t.newWindow = true;
        t.add = false;
    }
    return t;
}

// The mean course of the region's voxels ((x, y, z) at `stride` ints apart)
// into the target's window; the patch number goes with the curve.
void PkcPutCourse(CGyroluxDoc& doc, const gy::VtcGeometry& g, const PkcCourseTarget& target, const int* voxels,
                  int count, int stride, int slot, int patch)
{
    const gy::VoxelCourseSum sum = gy::SumVoxelTimeCourses(g, VtcReaderOfDocument(doc, g), voxels, count, stride);
    if (sum.voxels <= 0)
        return;
    ROITimeCourse course = MeanROITimeCourse(sum,
                                             target.newWindow ? gy::ROIWindowMode::NewWindow
                                             : target.add     ? gy::ROIWindowMode::AddCourse
                                                              : gy::ROIWindowMode::ReplaceLastCourse,
                                             slot);
    // A replaced curve's patch that the caller regrew stays; any other one
    // leaves with its curve.
    if (patch >= 0 && course.mode == gy::ROIWindowMode::ReplaceLastCourse && !target.windows.back()->m_anPatch.empty())
        target.windows.back()->m_anPatch.back() = -1;
    if (CROITimeCourseDlg* w = PutTimeCourseIntoWindow(doc, course, doc.GetViewWidget()); w && !w->m_anPatch.empty())
        w->m_anPatch.back() = patch;
}

// The region time course of picked vertex r through its colour patch: the
// patch grown (a new patch, or the one of the newest window's last curve
// replaced), the voxels under the patch stored as the document's current
// cluster and their mean time course put into a time-course window. The
// patch's area, or -1 when no patch was grown.
double PkcPatchTimeCourse(COpenGLView& view, CGyroluxDoc& doc, const gy::VtcGeometry& g,
                          const PkcCourseTarget& target, int r)
{
    int index = view.m_Patches.Count();
    if (target.newWindow || target.add) {
        // The patch list ends at kMaxSurfacePatches: a further one is refused.
        if (index >= kMaxSurfacePatches) {
            GyMessageBox(kTooManySurfacePatchesText);
            return -1.0;
        }
    } else {
        int stored = view.m_nCurrentPatch;
        if (!target.windows.empty()) {
            const std::vector<int>& patches = target.windows.back()->m_anPatch;
            stored = patches.empty() ? -1 : patches.back();
        }
        if (stored >= 0 && stored < view.m_Patches.Count())
            index = stored;
        else if (index >= kMaxSurfacePatches) {
            GyMessageBox(kTooManySurfacePatchesText);
            return -1.0;
        }
    }
    const PatchGrowth growth =
        GrowSurfacePatch(view, r, index, view.m_bRestrictSelectionArea != 0, view.m_fMaxSelectionArea);
    if (growth.vertices.empty())
        return -1.0;
    view.m_nCurrentPatch = index;
    const SurfaceMesh& mesh = *view.CurrentMesh();
    const int dims[3] = {doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
    const std::vector<int> xyz =
        PatchVoxels(ColoringGeometryOf(view, mesh), growth.vertices, view.m_fFuncAccessDepthFrom, view.m_fFuncAccessDepthTo, dims);
    const int slot = gy::ChooseClusterSlot(doc.m_nClusters, doc.m_nCurrentCluster, target.newWindow || target.add);
    std::vector<std::int32_t> quads;
    quads.reserve(xyz.size() / 3 * 4);
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        quads.insert(quads.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 0});
    gy::StoreClusterVoxels(doc.m_aClusterVoxels, doc.m_anClusterSize, slot, quads.data(), quads.size() / 4);
    PkcPutCourse(doc, g, target, xyz.data(), static_cast<int>(xyz.size() / 3), 3, slot, index);
    return growth.area;
}

// The region time course of picked vertex r through the map cluster under it:
// the voxels of r along its inverted normal from the near to the far depth;
// at the first that the 3D map reports a value for, the 2D view grows the
// cluster (within the growth box) into the document's current ROI, and its
// mean time course goes into a time-course window. No cluster, no course.
void PkcClusterTimeCourse(COpenGLView& view, CGyroluxDoc& doc, const gy::VtcGeometry& g,
                          const PkcCourseTarget& target, int r)
{
    auto* view2d = dynamic_cast<CGyroluxView*>(doc.GetView());
    if (!view2d)
        return;
    const SurfaceMesh& mesh = *view.CurrentMesh();
    const int dims[3] = {doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
    const std::vector<int> depths = PatchVoxels(ColoringGeometryOf(view, mesh), {r}, view.m_fFuncAccessDepthFrom,
                                                view.m_fFuncAccessDepthTo, dims);
    for (std::size_t i = 0; i + 2 < depths.size(); i += 3) {
        float value = 0.0f;
        if (!view2d->GetMapValueAtVoxel(depths[i], depths[i + 1], depths[i + 2], &value))
            continue;
        // A new window or an added curve takes a new ROI of the store; a
        // replaced curve gives its ROI to the cluster.
        const std::int32_t addToWindow = doc.m_bROIAddToWindow;
        doc.m_bROIAddToWindow = target.newWindow || target.add ? 1 : 0;
        const bool grown = view2d->GrowRegion3D(depths[i], depths[i + 1], depths[i + 2], true, true, false);
        doc.m_bROIAddToWindow = addToWindow;
        const int slot = doc.m_nCurrentCluster;
        if (!grown || slot < 0 || static_cast<std::size_t>(slot) >= doc.m_aClusterVoxels.size() ||
            static_cast<std::size_t>(slot) >= doc.m_anClusterSize.size())
            return;
        const std::vector<std::uint32_t>& quads = doc.m_aClusterVoxels[static_cast<std::size_t>(slot)];
        const std::size_t count =
            std::min(static_cast<std::size_t>(std::max(doc.m_anClusterSize[static_cast<std::size_t>(slot)], 0)),
                     quads.size() / 4);
        PkcPutCourse(doc, g, target, reinterpret_cast<const int*>(quads.data()), static_cast<int>(count), 4, slot, -1);
        return;
    }
}

// The region time course of picked vertex r by the window's access mode; the
// grown patch's area, or -1 when no patch was grown.
double PkcRegionTimeCourse(COpenGLView& view, CGyroluxDoc& doc, int r, bool shift, bool ctrl)
{
    const gy::VtcGeometry g = VtcGeometryOfDocument(doc);
    if (g.volumes <= 0)
        return -1.0;
    const PkcCourseTarget target = PkcTargetOf(doc, shift, ctrl);
    if (view.m_bPatchToVoxels)
        return PkcPatchTimeCourse(view, doc, g, target, r);
    if (view.m_bVertexToCluster)
        PkcClusterTimeCourse(view, doc, g, target, r);
    return -1.0;
}

}  // namespace

void PickAt(COpenGLView& view, int x, int y, bool shift, bool ctrl)
{
    SurfacePickOutcome out;
    {
        GyWaitCursor wait;
        out = PickOnModel(view, view.Projection(), view.m_nViewWidth, view.m_nViewHeight, x, y, shift, ctrl);
    }
    switch (out.kind) {
    case SurfacePickOutcome::Kind::NoHit:
        GySetStatusText(out.statusText);
        return;
    case SurfacePickOutcome::Kind::MeshSelected:
        // The patches went with the mesh: no curve refers to one any more.
        if (CGyroluxDoc* doc = view.GetDocument())
            for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*doc))
                std::fill(w->m_anPatch.begin(), w->m_anPatch.end(), -1);
        view.m_nCurrentPatch = -1;
        GySetStatusText(out.statusText);
        view.Redraw();
        return;
    case SurfacePickOutcome::Kind::Painted:
    case SurfacePickOutcome::Kind::Filled:
        view.RefreshMesh();
        return;
    case SurfacePickOutcome::Kind::Vertex:
        PickVertex(view, out.vertex, shift, ctrl);
        break;
    }
}

void PickVertex(COpenGLView& view, int vertex, bool shift, bool ctrl)
{
    const SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh || vertex < 0 || vertex >= mesh->NrOfVertices)
        return;
    GyWaitCursor wait;
    // The linked folded mesh's position while the window shows one.
    const SurfaceSamplingGeometry geometry = ColoringGeometryOf(view, *mesh);
    if (!geometry.x || vertex >= geometry.nVertices)
        return;
    const auto v = static_cast<std::size_t>(vertex);
    const float xyz[3] = {geometry.x[v], geometry.y[v], geometry.z[v]};
    CGyroluxDoc* pDoc = view.GetDocument();
    if (pDoc && pDoc->m_nVTCVolumes > 0)
        view.m_bFiducialPickMode = 0;
    if (view.m_bFiducialPickMode) {
        if (g_hookPickFiducial.IsSet())
            g_hookPickFiducial(view, xyz);
        return;
    }
    std::string status = VertexStatusText(view, *mesh, vertex, xyz);
    if (CGyroluxDoc* doc = view.GetDocument(); doc && view.m_bHasDocument) {
        PkcMoveCursor(*doc, xyz);
        const double area = PkcRegionTimeCourse(view, *doc, vertex, shift, ctrl);
        if (area >= 0.0 && view.m_bRestrictSelectionArea) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "  Surf patch area: %6.2f mm2", area);
            status += buf;
        }
        // Shift and Ctrl: the volume tools window shows or hides instead of the readout.
        if (shift && ctrl)
            OnToggle3DTools(*doc);
        doc->RefreshView();
        view.RefreshMesh();
        if (shift && ctrl)
            return;
    }
    GySetStatusText(status);
}

void BuildTriangleStrips(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return;
    GyWaitCursor wait;
    const TriangleStripResult r = BuildTriangleStrips(*mesh);
    if (!r.built)
        return;
    if (r.truncated)
        GyMessageBox(kStripsTruncatedMessage);
    GySetStatusText(r.statusText);
}

void DeleteTriangleStrips(COpenGLView& view)
{
    if (SurfaceMesh* mesh = view.CurrentMesh())
        DeleteTriangleStrips(*mesh);
}

void OnTriangleStripSettings(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return;
    TriangleStripValues values;
    values.useStrips = mesh->HasStrips != 0;
    values.haveStrips = !mesh->TriangleStrips.empty();
    CTriangleStripDlg dlg(
        values, [&view] { BuildTriangleStrips(view); }, [&view] { DeleteTriangleStrips(view); }, &view);
    if (dlg.DoModal() != IDOK)
        return;
    if (SurfaceMesh* m = view.CurrentMesh())
        m->HasStrips = dlg.m_values.useStrips ? 1 : 0;
    view.Redraw();
}

void RegisterSurfacePicking()
{
    CRegistry& r = GyRegistry();
    // The window's commands on its current mesh (disabled without one).
    for (auto [id, handler] : {std::pair{int(ID_MESHES_TRIANGLE_STRIP_SETTINGS), &OnTriangleStripSettings},
                               std::pair{int(ID_MESHES_FLOODFILL_OPTIONS), &OnFloodfillOptions}})
        r.AddDocumentCommand(
            id,
            [handler = handler](CDocument& d) {
                if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                    if (COpenGLView* v = SurfaceViewOf(*doc))
                        handler(*v);
            },
            [](CDocument& d, CCmdUI& ui) {
                CGyroluxDoc* doc = AsGyroluxDoc(&d);
                COpenGLView* v = doc ? SurfaceViewOf(*doc) : nullptr;
                ui.Enable(v != nullptr && v->CurrentMesh() != nullptr);
            });
    // The colour undo of the context menu: the current mesh's codes kept, or
    // put back and the window redrawn.
    r.AddDocumentCommand(
        ID_SURFACE_SAVE_COLORS_FOR_UNDO,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                if (COpenGLView* v = SurfaceViewOf(*doc))
                    v->SaveMeshColorsForUndo();
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            COpenGLView* v = doc ? SurfaceViewOf(*doc) : nullptr;
            ui.Enable(v != nullptr && v->CurrentMesh() != nullptr);
        });
    r.AddDocumentCommand(
        ID_SURFACE_RESTORE_COLORS,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                if (COpenGLView* v = SurfaceViewOf(*doc))
                    v->RestoreMeshColors(true);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            COpenGLView* v = doc ? SurfaceViewOf(*doc) : nullptr;
            const SurfaceMesh* mesh = v ? v->CurrentMesh() : nullptr;
            ui.Enable(mesh != nullptr && !mesh->ColorUndo.empty());
        });
    r.AddMenuEntry({"&Meshes", ID_MESHES_FLOODFILL_OPTIONS, "Floodfill options...", "", kMenuVMR, 45, ""});
    r.AddMenuEntry({"&Meshes", ID_MESHES_TRIANGLE_STRIP_SETTINGS, "Triangle strip settings...", "", kMenuVMR, 44,
                    "Rendering options"});

    // Patches removed with the meshes they were grown on: no curve of the
    // document's time-course windows refers to one any more.
    g_hookSurfacePatchesRemoved.Set([](SurfaceModel& model) {
        auto* view = dynamic_cast<COpenGLView*>(&model);
        CGyroluxDoc* doc = view ? view->GetDocument() : nullptr;
        if (!doc)
            return;
        for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*doc))
            std::fill(w->m_anPatch.begin(), w->m_anPatch.end(), -1);
        // The 2D view drew their outlines.
        if (auto* view2d = dynamic_cast<CGyroluxView*>(doc->GetView()))
            view2d->RenderAndDraw();
    });
    // The reference-area tools of the morphing options.
    g_hookAdjustSurfaceArea.Set([](SurfaceModel& model, SurfaceMesh& mesh) {
        if (model.CurrentMesh() != &mesh)
            return;
        const SurfaceAreaAdjustment r = AdjustSurfaceArea(model);
        if (!r.message.empty())
            GyMessageBox(r.message);
        if (!r.statusText.empty())
            GySetStatusText(r.statusText);
    });
    g_hookBuildUnfoldingVectors.Set([](COpenGLView& view) { BuildUnfoldingVectors(view); });

    // The 2D view draws the patches of the current mesh: each vertex at its
    // rounded position (vertices outside the volume's positive range left out).
    g_hookSurfacePatches.Set([](const CGyroluxDoc& doc) {
        gy::SurfacePatchSet set;
        const COpenGLView* view = SurfaceViewOf(const_cast<CGyroluxDoc&>(doc));
        const SurfaceMesh* mesh = view ? view->CurrentMesh() : nullptr;
        if (!mesh || !mesh->ArraysMatchCounts())
            return set;
        for (const SurfacePatch& patch : view->m_Patches.patches) {
            std::vector<std::uint32_t> points;
            for (const PatchVertex& p : patch.vertices) {
                if (p.vertex < 0 || p.vertex >= mesh->NrOfVertices)
                    continue;
                const auto v = static_cast<std::size_t>(p.vertex);
                const float c[3] = {mesh->VertexX[v], mesh->VertexY[v], mesh->VertexZ[v]};
                if (!(c[0] >= 0.0f && c[1] >= 0.0f && c[2] >= 0.0f && c[0] < 1e6f && c[1] < 1e6f && c[2] < 1e6f))
                    continue;
                for (float a : c)
                    points.push_back(static_cast<std::uint32_t>(a + 0.5f));
            }
            set.patches.push_back(std::move(points));
        }
        return set;
    });

    // A time-course window removes the patch of a curve it drops.
    g_hookRemoveSurfacePatch.Set([](CGyroluxDoc& doc, int patch) {
        COpenGLView* view = SurfaceViewOf(doc);
        if (!view || !RemovePatch(*view, patch))
            return false;
        if (view->m_nCurrentPatch >= view->m_Patches.Count())
            view->m_nCurrentPatch = view->m_Patches.Count() - 1;
        view->RefreshMesh();
        return true;
    });
    g_hookSurfacePickAt.Set(
        [](COpenGLView& view, int x, int y) { PickAt(view, x, y, IsShiftKeyDown(), IsControlKeyDown()); });
}
