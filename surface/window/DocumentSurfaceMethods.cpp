#include "surface/window/DocumentSurfaceMethods.h"

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "statistics/roi/GlassBrain.h"
#include "statistics/roi/RoiHooks.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/meshes/MeshMerging.h"
#include "surface/picking/VertexPicking.h"
#include "surface/window/AxesOptionValues.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/SurfaceModule.h"
#include "volume/segmentation/SegmentationDocument.h"

#include <algorithm>
#include <new>

bool DocSwitchToSurfaceModule(CGyroluxDoc& doc)
{
    return SwitchToSurfaceModule(doc) != nullptr;
}

bool DocReconstructBoundary(CGyroluxDoc& doc, int triangleCapacity)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view)
        return false;
    view->m_nMaxTriangles = triangleCapacity > 0 ? triangleCapacity : 400000;
    return view->ReconstructBoundary(0);
}

bool DocColorConnectedMeshRegion(CGyroluxDoc& doc, int startVertex, int colourIndex)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view || !view->CurrentMesh())
        return false;
    view->m_bDeletionMode = 0;
    view->m_nFillColorIndex = colourIndex;
    FloodFillMeshRegion(*view, startVertex);
    view->RefreshMesh();
    return true;
}

namespace {

// False, with the reason, when Escape ended the window's last morphing run:
// a caller must not take a run cut short for one that ran to its end.
bool MorphRunNotCutShort(const COpenGLView& view, const char* what, std::string* cutShort)
{
    if (view.m_LastMorphRun.stop != MeshMorphStop::Escape)
        return true;
    if (cutShort)
        *cutShort = std::string("the ") + what + " was ended by Escape after " +
                    std::to_string(view.m_LastMorphRun.iterationsDone) +
                    " iteration(s), before its last one; the mesh keeps the shape it had then.";
    return false;
}

}  // namespace

bool DocMorphMesh(CGyroluxDoc& doc, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                  float findSurfTau, int findSurfValue, int smoothingMode, std::string* cutShort)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view || !view->CurrentMesh())
        return false;
    view->ScriptMorphMesh(nrOfIterations, screenUpdateIterations, smoothTau, findSurfTau, findSurfValue,
                          smoothingMode);
    return MorphRunNotCutShort(*view, "morphing", cutShort);
}

bool DocAddMesh(CGyroluxDoc& doc, const std::string& file)
{
    COpenGLView* view = SurfaceViewOf(doc);
    return view && view->AddMesh(file);
}

bool DocSaveMesh(CGyroluxDoc& doc, const std::string& file)
{
    COpenGLView* view = SurfaceViewOf(doc);
    return view && view->SaveMesh(file);
}

bool MergeSurfaceMeshes(COpenGLView& view)
{
    SurfaceMesh merged;
    std::string message;
    bool built = false;
    {
        GyWaitCursor wait;
        try {
            built = BuildMergedMesh(view, merged, message);
        } catch (const std::bad_alloc&) {
            message = "Insufficient memory!";
        }
    }
    if (!built) {
        if (!message.empty())
            GyErrorBox(message);
        return false;
    }
    view.FreeAllMeshes();
    InstallMergedMesh(view, std::move(merged));
    return true;
}

bool DocMergeSurfaceMeshes(CGyroluxDoc& doc)
{
    COpenGLView* view = SurfaceViewOf(doc);
    return view && MergeSurfaceMeshes(*view);
}

void DocShowAxesAndTalairachGrid(CGyroluxDoc& doc)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view)
        return;
    // The landmarks' default places are those of the Talairach brain: the
    // grid is drawn from them also when the user has not set them.
    if (!TalairachGridRefusal(doc.m_aLandmarks, true).empty())
        return;
    view->m_bShowTalairachGrid = 1;
    view->m_pGridLines = BuildTalairachGridLines(doc.m_aLandmarks);
}

void DocSetSurfaceDisplayMode(CGyroluxDoc& doc, int mode)
{
    if (COpenGLView* view = SurfaceViewOf(doc))
        view->m_nAxesMode = std::clamp(mode, 0, 3);
}

void DocSetCurrentMeshTransparent(CGyroluxDoc& doc, float alpha)
{
    COpenGLView* view = SurfaceViewOf(doc);
    SurfaceMesh* mesh = view ? view->CurrentMesh() : nullptr;
    if (!mesh)
        return;
    if (mesh->RenderMode < kRenderTransparent)
        mesh->RenderMode += kRenderTransparent;
    view->m_fTransparencyAlpha = alpha;
}

void DocRefreshSurfaceWindow(CGyroluxDoc& doc)
{
    if (COpenGLView* view = SurfaceViewOf(doc))
        view->Redraw();
}

bool DocLoadMesh(CGyroluxDoc& doc, const std::string& file)
{
    COpenGLView* view = SurfaceViewOf(doc);
    return view && view->LoadMesh(file);
}

bool DocLoadViewingSettings(CGyroluxDoc& doc, const std::string& file)
{
    COpenGLView* view = SurfaceViewOf(doc);
    return view && view->LoadViewingSettings(file);
}

bool DocCreateSphereMesh(CGyroluxDoc& doc)
{
    COpenGLView* view = SurfaceViewOf(doc);
    return view && view->CreateSphereMesh(0, "20480", 140.0f, 0);
}

bool DocInflateMesh(CGyroluxDoc& doc, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                    const std::string& refMesh, std::string* cutShort)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view || !view->CurrentMesh())
        return false;
    return view->ScriptInflateMesh(nrOfIterations, screenUpdateIterations, smoothTau, refMesh) &&
           MorphRunNotCutShort(*view, "inflation", cutShort);
}

void DocSliceMesh(CGyroluxDoc& doc, int plane, int position)
{
    COpenGLView* view = SurfaceViewOf(doc);
    SurfaceMesh* mesh = view ? view->CurrentMesh() : nullptr;
    if (!mesh)
        return;
    mesh->SlicingOn = 1;
    switch (plane) {
    case kPlaneSagittal:
        mesh->SagittalOn = 1;
        mesh->SagittalPosition = position;
        break;
    case kPlaneCoronal:
        mesh->CoronalOn = 1;
        mesh->CoronalPosition = position;
        break;
    default:
        mesh->TransversalOn = 1;
        mesh->TransversalPosition = position;
        break;
    }
    mesh->KeyboardPlane = kPlaneNone;
}

void DocMeshSlicesOff(CGyroluxDoc& doc)
{
    COpenGLView* view = SurfaceViewOf(doc);
    SurfaceMesh* mesh = view ? view->CurrentMesh() : nullptr;
    if (!mesh)
        return;
    mesh->SlicingOn = 0;
    mesh->SagittalOn = 0;
    mesh->CoronalOn = 0;
    mesh->TransversalOn = 0;
    mesh->KeyboardPlane = kPlaneNone;
}

void DocSetViewpointPosition(CGyroluxDoc& doc, int x, int y, int z)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view)
        return;
    view->m_afTranslation[0] = static_cast<float>(x);
    view->m_afTranslation[1] = static_cast<float>(y);
    view->m_afTranslation[2] = static_cast<float>(z);
    // The orthographic half width follows the distance (-z / 3, at least 0).
    if (!view->m_bPerspective)
        view->UpdateProjection();
}

void DocSetViewpointAngles(CGyroluxDoc& doc, int rotX, int rotY, int rotZ)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view)
        return;
    view->m_afRotation[0] = static_cast<float>(rotX);
    view->m_afRotation[1] = static_cast<float>(rotY);
    view->m_afRotation[2] = static_cast<float>(rotZ);
    if (view->m_bTrackball)
        ApplyTrackballOrientationRule(*view);
}

void RegisterVOIMeshSteps()
{
    VOIMeshSteps& s = g_voiMeshSteps;
    s.switchToSurfaceModule = DocSwitchToSurfaceModule;
    s.prepareSegmentationBoundary = [](CGyroluxDoc& doc, int low, int high, int capacity) {
        return PrepareSegmentationBoundary(doc, low, high, capacity);
    };
    s.reconstructBoundary = DocReconstructBoundary;
    s.colorConnectedMeshRegion = DocColorConnectedMeshRegion;
    s.morphMesh = [](CGyroluxDoc& doc, const VOIMeshMorphing& m) {
        return DocMorphMesh(doc, m.nIterations, m.nScreenUpdateIterations, m.fSmoothTau, m.fFindSurfTau,
                            m.nFindSurfValue, m.nSmoothingMode);
    };
    s.addMesh = DocAddMesh;
    s.mergeSurfaceMeshes = DocMergeSurfaceMeshes;
    s.saveMesh = DocSaveMesh;
    s.showAxesAndTalairachGrid = DocShowAxesAndTalairachGrid;
    s.setSurfaceDisplayMode = DocSetSurfaceDisplayMode;
    s.refreshSurfaceWindow = DocRefreshSurfaceWindow;
    s.setCurrentMeshTransparent = DocSetCurrentMeshTransparent;
    g_hookVOISurfaceWindowOpen.Set([](CGyroluxDoc& doc) { return SurfaceViewOf(doc) != nullptr; });
    g_hookProjectMarkedVoxelsToMesh.Set([](CGyroluxDoc& doc, int index) {
        if (COpenGLView* view = SurfaceViewOf(doc))
            ProjectMarkedVoxelsToMesh(*view, index);
    });
}
