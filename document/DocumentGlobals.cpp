#include "document/DocumentGlobals.h"

int g_nSegmentSize = 10;
int g_nSegmentOffset = 0;

int g_nDefaultLayoutColumns = 4;
int g_nDefaultLayoutRows = 3;
int g_nDefaultZoomLevel = 1;

int g_nHRFShift = 1;
float g_fHRFDelta = 2.5f;
float g_fHRFTau = 1.25f;
float g_fProbeVoxelSizeX = -1.0f;
float g_fProbeVoxelSizeY = -1.0f;
float g_fProbeVoxelSizeZ = -1.0f;
int g_bSpecialBMPMode = 0;
