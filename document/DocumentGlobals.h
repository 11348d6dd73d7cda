#pragma once
// Program-wide values that belong to the document and its files.

// The time-course segmentation, written into FMR and VTC headers.
extern int g_nSegmentSize;    // default 10
extern int g_nSegmentOffset;  // default 0

// The layout a new document starts with (columns, rows and zoom of its 2D view).
extern int g_nDefaultLayoutColumns;
extern int g_nDefaultLayoutRows;
extern int g_nDefaultZoomLevel;

// The hemodynamic response of the GLM, stored in version-2 VTC headers.
extern int g_nHRFShift;     // default 1
extern float g_fHRFDelta;   // seconds, default 2.5
extern float g_fHRFTau;     // seconds, default 1.25
// Voxel sizes an ANALYZE header gave the Create Project dialog's probe (x, y
// and slice thickness); -1.0 while none did. Project creation uses them for
// ANALYZE series and the wizard sets them back to -1.0.
extern float g_fProbeVoxelSizeX;
extern float g_fProbeVoxelSizeY;
extern float g_fProbeVoxelSizeZ;
// Specially named bitmaps: set when a BMP256 first file was chosen with Shift held.
extern int g_bSpecialBMPMode;
