#pragma once
// The picking of the surface window: mouse tools A, B, D and E, and the
// triangle-strip settings command.

class COpenGLView;

// The pick at window point (x, y counted from the bottom) with the keys held.
void PickAt(COpenGLView& view, int x, int y, bool shift, bool ctrl);

// Fills the window's pick hook and registers the picking commands.
void RegisterSurfacePicking();
