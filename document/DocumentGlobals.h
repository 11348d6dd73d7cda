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
