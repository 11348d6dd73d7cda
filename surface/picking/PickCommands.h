#pragma once
// The picking of the surface window: mouse tools A, B, D and E, and the
// triangle-strip settings command.

class COpenGLView;

// The pick at window point (x, y counted from the bottom) with the keys held.
void PickAt(COpenGLView& view, int x, int y, bool shift, bool ctrl);
// A plain pick of a vertex of the current mesh: the document's cursor moves
// to it, the status bar shows it and, with a VTC, the time course of its
// patch goes into a time-course window (Ctrl: a new window, Shift: added,
// neither: the newest window's last curve and its patch replaced).
void PickVertex(COpenGLView& view, int vertex, bool shift, bool ctrl);

// The current mesh's triangle strips built (the status bar shows the
// count and a full array warns) or deleted; nothing without a current mesh.
void BuildTriangleStrips(COpenGLView& view);
void DeleteTriangleStrips(COpenGLView& view);
// Command 32938 "Triangle strip settings...": the "Triangle strip options"
// dialog on the current mesh.
void OnTriangleStripSettings(COpenGLView& view);

// Fills the window's pick hook and registers the picking commands.
void RegisterSurfacePicking();
