#pragma once
// The "EEG/MEG" commands of the surface window: surface points, dipoles, the
// fits of the head frame, the display options, the fiducials picked on the
// mesh and the dipole models the source analysis program hands over
// (command 3000). Each prompt-free routine takes its path, so tests and
// scripts run it without a window prompt.

#include <string>

class COpenGLView;

// The window's point glyph and its own handlers of these commands (run
// while it is the active view).
void SetUpEegWindow(COpenGLView& view);
// The document's forwarding of the same commands, the menu entries and the
// hooks of the 2D view and of the surface window.
void RegisterSurfaceEeg();

// 32928 "Load surface points...": exactly one mesh, a prompt, then the file.
void OnLoadSurfacePoints(COpenGLView& view);
// The .sfh into the table (applyFrame as gy::LoadSurfacePoints); a refused
// file is reported and leaves the table alone.
bool LoadSurfacePointsFile(COpenGLView& view, const std::string& path, int applyFrame);
// 32930 "Delete dipoles/points".
void OnDeleteDipolesAndPoints(COpenGLView& view);
// 32869 "Load dipoles..." (a prompt) and the reading of a dipole file: the
// table, the focus on the marked dipole, the voxel lists of the 2D view.
void OnLoadDipoles(COpenGLView& view);
bool LoadDipoles(COpenGLView& view, const std::string& path);
// 32894 "Fit surface points..." and 32895 "Fit fiducials...".
void OnFitSurfacePoints(COpenGLView& view);
void OnFitFiducials(COpenGLView& view);
// 32845 "EEG/MEG display options...".
void OnEEGMEGDisplayOptions(COpenGLView& view);
// 32942 "Set fiducials": the vertex under the last right click opens the
// Fiducials dialog.
void OnSetFiducials(COpenGLView& view);
// The dialog of a vertex picked in fiducial mode.
void RunFiducialsForVertex(COpenGLView& view, const float xyz[3]);
// Command 3000 in the surface window: CURR_SA.FSA of the exchange folder.
void OnDipolesFromBESA(COpenGLView& view);
