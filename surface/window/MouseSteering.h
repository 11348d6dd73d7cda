#pragma once
// The mouse steering of the surface window: dragging rotates (the three
// angles, or the trackball's orientation), pans and zooms the camera, drags
// the selected slicing plane through the current mesh, or moves and turns the
// current mesh (mouse tool C); the pick tools click into the scene, and the
// right button opens the window's context menu. Qt-free: the window hands
// its mouse events to these routines and carries out what they answer.

#include <functional>
#include <string>

class SurfaceModel;

// A mouse event: client point (x right, y down) and the keys and buttons held.
struct SurfaceMouseEvent {
    int x = 0;
    int y = 0;
    bool shift = false;
    bool ctrl = false;
    bool rightButton = false;  // the right button is held (mouse moves)
};

// What the window does after a mouse event changed the model.
struct SurfaceMouseResult {
    bool capture = false;           // a drag began: keep the mouse
    bool release = false;           // the drag ended: let the mouse go
    bool repaint = false;           // repaint at once
    bool refreshMesh = false;       // RefreshMesh (a slicing plane moved)
    bool updateProjection = false;  // UpdateProjection (orthographic zoom)
    bool contextMenu = false;       // open the context menu at the point
    std::string statusText;         // shown in the status bar when not empty
};

// The vertex or mesh pick at a point (x, window height - y); the scene's
// axes and points are left out while it runs.
using SurfacePickFunction = std::function<void(int x, int y)>;

SurfaceMouseResult SurfaceLeftButtonDown(SurfaceModel& model, const SurfaceMouseEvent& e,
                                         const SurfacePickFunction& pickAt);
SurfaceMouseResult SurfaceRightButtonDown(SurfaceModel& model, const SurfaceMouseEvent& e);
// Either button released.
SurfaceMouseResult SurfaceButtonUp(SurfaceModel& model, const SurfaceMouseEvent& e);
SurfaceMouseResult SurfaceMouseMove(SurfaceModel& model, const SurfaceMouseEvent& e,
                                    const SurfacePickFunction& pickAt);

// The step of a plane drag by (dx, dy): dx / 3 (integer division) when the
// drag is mostly horizontal, else -dy.
int PlaneDragStep(int dx, int dy);
