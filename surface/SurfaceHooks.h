#pragma once
// The hooks of the surface module: the shell shows or hides the "Meshbox"
// bar for it, and the dialogs of later surface features plug in here (an
// empty hook leaves its command disabled or its Shift form without effect).

#include "platform/Hook.h"

class COpenGLView;

// Shows (true) or hides the main frame's "Meshbox" tool bar.
extern GyHook<void(bool show)> g_hookShowMeshBox;
// The Viewpoint Settings dialog on the window; false when cancelled.
extern GyHook<bool(COpenGLView& view)> g_hookRunViewpointSettingsDialog;
// The Render Quality dialog (Shift form of the render-mode buttons).
extern GyHook<void(COpenGLView& view)> g_hookRunRenderQualityDialog;
// The Texture Slicing dialog (Shift form of the plane buttons).
extern GyHook<void(COpenGLView& view)> g_hookRunTextureSlicingDialog;
// Brings the marked dipole into view (Page Up and Page Down).
extern GyHook<void(COpenGLView& view)> g_hookFocusMarkedDipole;
// The SMP and sphere maps options dialog (the "Options" button of the Surface
// Maps dialog); true when its values were taken.
extern GyHook<bool(COpenGLView& view)> g_hookRunSurfaceMapOptionsDialog;
// The vertex or mesh pick of mouse tools A and B at a point (x, window
// height - y).
extern GyHook<void(COpenGLView& view, int x, int y)> g_hookSurfacePickAt;
// The Mesh Morphing and Coloring dialog (Shift form of the Morph button).
extern GyHook<void(COpenGLView& view)> g_hookRunMeshMorphingDialog;
// Rebuilds the unfolding vectors of the patches (after the morphing options
// changed them).
extern GyHook<void(COpenGLView& view)> g_hookBuildUnfoldingVectors;
// The fiducials dialog of a vertex picked while the window's fiducial pick
// mode is on (xyz: the vertex's coordinates).
extern GyHook<void(COpenGLView& view, const float xyz[3])> g_hookPickFiducial;
