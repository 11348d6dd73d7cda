#include "surface/window/MouseSteering.h"

#include "surface/window/SurfaceModel.h"
#include "surface/window/SurfaceViewRules.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The pick with axes and points left out of the selection pass.
void MstPick(SurfaceModel& model, const SurfaceMouseEvent& e, const SurfacePickFunction& pickAt)
{
    const int axesMode = model.m_nAxesMode;
    model.m_nAxesMode = 0;
    model.m_bDrawPoints = 0;
    if (pickAt)
        pickAt(e.x, model.m_nViewHeight - e.y);
    model.m_nAxesMode = axesMode;
    model.m_bDrawPoints = 1;
}

void MstBeginDrag(SurfaceModel& model, const SurfaceMouseEvent& e, SurfaceMouseResult& r)
{
    model.m_bDragging = 1;
    model.m_ptLastMouse[0] = e.x;
    model.m_ptLastMouse[1] = e.y;
    model.m_bAnimate = 1;
    model.m_dwLastFrameTime = SurfaceTimeMs();
    r.capture = true;
    r.repaint = true;
}

void MstBallDrag(SurfaceModel& model, const SurfaceMouseEvent& e)
{
    model.m_Trackball.Drag(static_cast<float>(e.x), static_cast<float>(e.y));
}

void MstBallAnchor(SurfaceModel& model, const SurfaceMouseEvent& e)
{
    model.m_Trackball.BeginDrag(static_cast<float>(e.x), static_cast<float>(e.y));
}

// Shift and Ctrl: the camera moves along the view axis; an orthographic
// volume follows the distance.
void MstZoom(SurfaceModel& model, int dy, SurfaceMouseResult& r)
{
    model.m_afTranslation[2] += static_cast<float>(dy);
    if (!model.m_bPerspective) {
        model.m_fOrthoHalfWidth = std::max(0.0f, -model.m_afTranslation[2] / 3.0f);
        r.updateProjection = true;
    }
}

void MstPan(SurfaceModel& model, int dx, int dy)
{
    model.m_afTranslation[0] += static_cast<float>(dx);
    model.m_afTranslation[1] -= static_cast<float>(dy);
}

}  // namespace

int PlaneDragStep(int dx, int dy)
{
    return std::abs(dx) > std::abs(dy) ? dx / 3 : -dy;
}

SurfaceMouseResult SurfaceLeftButtonDown(SurfaceModel& model, const SurfaceMouseEvent& e,
                                         const SurfacePickFunction& pickAt)
{
    SurfaceMouseResult r;
    if (model.m_bToolSelectMesh) {
        MstPick(model, e, pickAt);
        return r;
    }
    if (model.m_bToolPickVertex)
        MstPick(model, e, pickAt);
    if (model.m_bDragging)
        return r;
    if (model.m_bTrackball) {
        model.m_Trackball.m_nAxisSet = 0;
        MstBallAnchor(model, e);
    }
    MstBeginDrag(model, e, r);
    return r;
}

SurfaceMouseResult SurfaceRightButtonDown(SurfaceModel& model, const SurfaceMouseEvent& e)
{
    SurfaceMouseResult r;
    if (model.m_bToolSelectMesh)
        return r;
    model.m_ptLastRightClick[0] = e.x;
    model.m_ptLastRightClick[1] = e.y;
    if (e.shift || e.ctrl) {
        if (model.m_bDragging)
            return r;
        if (model.m_bTrackball) {
            model.m_Trackball.m_nAxisSet = 2;
            MstBallAnchor(model, e);
        }
        MstBeginDrag(model, e, r);
        return r;
    }
    r.contextMenu = true;
    return r;
}

SurfaceMouseResult SurfaceButtonUp(SurfaceModel& model, const SurfaceMouseEvent& e)
{
    SurfaceMouseResult r;
    if (!model.m_bDragging)
        return r;
    if (model.m_bTrackball)
        model.m_Trackball.EndDrag(static_cast<float>(e.x), static_cast<float>(e.y));
    model.m_bDragging = 0;
    model.m_bAnimate = 0;
    r.release = true;
    return r;
}

SurfaceMouseResult SurfaceMouseMove(SurfaceModel& model, const SurfaceMouseEvent& e,
                                    const SurfacePickFunction& pickAt)
{
    SurfaceMouseResult r;
    if (model.m_bToolSelectMesh)
        return r;
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh)
        model.m_bToolMoveMesh = 0;
    if (model.m_bToolPickVertex && model.m_bDragging) {
        // Painting by dragging the pick (the path and fill tools pick on clicks only).
        if (!model.m_bToolDrawPath && !model.m_bToolFillRegion)
            MstPick(model, e, pickAt);
        return r;
    }
    if (!model.m_bDragging)
        return r;
    const int dx = e.x - model.m_ptLastMouse[0];
    const int dy = e.y - model.m_ptLastMouse[1];

    // The selected slicing plane follows the drag.
    if (mesh && !e.shift && !e.ctrl && mesh->SlicingOn) {
        const int delta = PlaneDragStep(dx, dy);
        bool moved = false;
        if (mesh->SagittalOn && mesh->KeyboardPlane == kPlaneSagittal) {
            mesh->SagittalPosition += delta;
            moved = true;
        }
        if (mesh->CoronalOn && mesh->KeyboardPlane == kPlaneCoronal) {
            mesh->CoronalPosition += delta;
            moved = true;
        }
        if (mesh->TransversalOn && mesh->KeyboardPlane == kPlaneTransversal) {
            mesh->TransversalPosition -= delta;
            moved = true;
        }
        if (moved) {
            r.refreshMesh = true;
            model.m_ptLastMouse[0] = e.x;
            model.m_ptLastMouse[1] = e.y;
        }
    }

    // Mouse tool C moves and turns the current mesh.
    if (model.m_bToolMoveMesh && mesh) {
        if (e.shift && e.ctrl) {
            mesh->MeshRotation[2] += static_cast<float>(dx);
            mesh->MeshCenter[2] += static_cast<float>(dy);
        } else if (e.shift) {
            mesh->MeshRotation[0] += static_cast<float>(dy);
            mesh->MeshRotation[1] += static_cast<float>(dx);
        } else {
            mesh->MeshCenter[0] += static_cast<float>(dx);
            mesh->MeshCenter[1] += static_cast<float>(dy);
        }
        model.m_ptLastMouse[0] = e.x;
        model.m_ptLastMouse[1] = e.y;
        return r;
    }

    const bool planeTakesDrag = mesh && mesh->KeyboardPlane != kPlaneNone;
    if (model.m_bTrackball) {
        CArcball& ball = model.m_Trackball;
        if (e.rightButton) {
            ball.m_nAxisSet = 2;
            if (e.shift)
                ball.m_nAxisIndex = e.ctrl ? 2 : 1;
            else if (e.ctrl)
                ball.m_nAxisIndex = 0;
            MstBallDrag(model, e);
        } else if (e.shift && e.ctrl) {
            MstZoom(model, dy, r);
            MstBallAnchor(model, e);
        } else if (e.shift) {
            ball.m_nAxisSet = 1;
            ball.m_nAxisIndex = std::abs(dy) > std::abs(dx) ? 0 : 1;
            MstBallDrag(model, e);
        } else if (e.ctrl) {
            ball.m_nAxisSet = 0;
            MstBallDrag(model, e);
        } else if (!planeTakesDrag) {
            MstPan(model, dx, dy);
            MstBallAnchor(model, e);
        }
    } else {
        if (e.shift && e.ctrl) {
            MstZoom(model, dy, r);
        } else if (e.shift) {
            model.m_afRotation[0] += static_cast<float>(dy);
            model.m_afRotation[1] -= static_cast<float>(dx);
        } else if (e.ctrl) {
            model.m_afRotation[2] += static_cast<float>(dx);
        } else if (!planeTakesDrag) {
            MstPan(model, dx, dy);
        }
    }
    r.statusText = ViewpointStatusText(model);
    model.m_ptLastMouse[0] = e.x;
    model.m_ptLastMouse[1] = e.y;
    return r;
}
