#pragma once
// What the document needs of the subsystems above it. Each hook is filled by
// the registration function of the subsystem that owns the feature (see
// app/Registry.h); an empty hook does nothing, so the document works alone in
// tests and headless runs.

#include "platform/Hook.h"

#include <string>

class CGyroluxDoc;

// Opens the 3D volume tools on a volume document that was just opened.
extern GyHook<void(CGyroluxDoc&)> g_hookOpen3DVolumeTools;
// Reads a stimulation protocol (.prt) into the document; false when it could not.
extern GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookReadProtocolFile;
// Reads the stimulation protocol a user or a script names now (the name as
// given) and links it; false, the link unchanged, when it could not.
extern GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookLinkGivenProtocolFile;
// Empties the program-wide state a closing document leaves behind (the current
// bitmap of a bitmap document, the collected movie frames).
extern GyHook<void(CGyroluxDoc&)> g_hookReleaseProgramWideFrames;
// Refreshes the open overlay dialog of the document after a map was loaded
// into map nMap (1 to 4), whose "Maps" check box it sets.
extern GyHook<void(CGyroluxDoc&, bool bCopyThresholds, int nMap)> g_hookRefreshOverlayMapsDialog;
// Slice maps were loaded into a volume with reference slices: the open 3D
// volume tools switch their reslicing to "Oblique 2D".
extern GyHook<void(CGyroluxDoc&)> g_hookSelectOblique2DSlicing;
// The display switches that the open 3D volume tools also show (the cross, the
// slice lines, the functional slice, the 3D map and reference boxes) were
// changed outside the tools: the tools take them over, so that the tools'
// next apply keeps them instead of putting back what the tools held before.
extern GyHook<void(CGyroluxDoc&)> g_hookVolumeDisplaySwitchesChanged;

// Reads a .trf file into the document's slab record (CGyroluxDoc::ReadTrfFile);
// false after the reader's message.
extern GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookReadTrfFile;

// Registers the document's commands, task routines and menu entries, and the
// document class with the templates.
void RegisterDocument();

// ---- dialogs and windows of other subsystems that document commands open ----
// A command whose hook is empty is disabled by its update handler (its
// subsystem is not in this build). The document fills the values it passes,
// and after the hook returns does its own part (storing, redisplay).

// "Options > Contrast/Brightness/Color..." (view2d): runs the dialog on the
// document; the dialog changes the document's look-up table while it is open.
extern GyHook<void(CGyroluxDoc&)> g_hookRunContrastBrightnessDialog;

// "Options > Change overlay LUT..." (view2d): the 20 map colours in and out.
struct OverlayLUTDialogValues {
    unsigned char red[20] = {};
    unsigned char green[20] = {};
    unsigned char blue[20] = {};
    int bSurfaceWindowLinked = 0;  // in
    int bUpdateSurface = 0;        // out: recolour the linked surface window's mesh
};
// True on OK.
extern GyHook<bool(CGyroluxDoc&, OverlayLUTDialogValues&)> g_hookRunOverlayLUTDialog;

// "Options > Change multi map LUT..." (view2d): the 15 multi-map colours.
struct MultiMapLUTDialogValues {
    unsigned char red[15] = {};
    unsigned char green[15] = {};
    unsigned char blue[15] = {};
};
extern GyHook<bool(CGyroluxDoc&, MultiMapLUTDialogValues&)> g_hookRunMultiMapLUTDialog;

// The linked surface window recolours its mesh from the maps (surface).
extern GyHook<void(CGyroluxDoc&)> g_hookUpdateSurfaceMeshColorsFromMaps;

// "File > Edit FMR infos..." (preprocessing, dialog 155): the header values the
// dialog starts with; it writes the edited values into the document itself and
// runs the image edits (CGyroluxDoc::RotateSTCImages, ...).
struct EditFMRDialogValues {
    int nVolumes = 0;
    int nSlices = 0;
    int nSkippedVolumes = 0;
    int nTR = 0;
    int nInterSliceTime = 0;
    int bTimeResolutionVerified = 0;
    float fInplaneResolutionX = 0.0f;
    float fInplaneResolutionY = 0.0f;
    float fSliceThickness = 0.0f;
    float fSliceGap = 0.0f;
    int bVoxelResolutionVerified = 0;
    std::string strLoadAMRFile;
    std::string strPrefix;
    std::string strAngle = "180";
};
extern GyHook<void(CGyroluxDoc&, const EditFMRDialogValues&)> g_hookRunEditFMRDialog;

// "File > Edit VTC infos..." (preprocessing, dialog 281, with the document's
// VTC routines): runs the whole command on the document: the dialog with the
// VTC's protocol, source project, TR, HRF parameters, segmentation and box; on
// OK the values are stored, the VTC loaded into memory, the protocol read and
// the VTC saved (under a new name when one was chosen).
extern GyHook<void(CGyroluxDoc&)> g_hookEditVTCInfos;

// "Options > 2D Movie..." (surface, dialog 157): the movie tool on the document.
extern GyHook<void(CGyroluxDoc&)> g_hookRunMovieTool;

// "Options > 3D Movie..." (surface, dialog 185).
struct PathMovieDialogValues {
    int bRecordCursorPath = 0;  // in and out
    int nCursorPathFrames = 0;  // in
};
// True on OK.
extern GyHook<bool(CGyroluxDoc&, PathMovieDialogValues&)> g_hookRun3DPathMovieDialog;

// "Options > 16 bit 3D (V16) tools..." (volume, dialog 259): the brightness and
// contrast of the 16 -> 8 bit conversion in and out (stored back whichever way
// the dialog closes).
struct V16ToolsDialogValues {
    int nBrightness = 0;
    int nContrast = 0;
};
extern GyHook<void(CGyroluxDoc&, V16ToolsDialogValues&)> g_hookRunV16ToolsDialog;

// "File > Export As Bitmap..." when the active window is the document's surface
// window (surface): reads its picture and saves it with a Save prompt. False
// when the surface window is not the active one (the 2D view's picture is saved).
extern GyHook<bool(CGyroluxDoc&)> g_hookExportSurfaceWindowBitmap;

// "Meshes > Load mesh..." (surface): switches the document to its surface
// window and runs that window's Load mesh command.
extern GyHook<void(CGyroluxDoc&)> g_hookLoadMeshInSurfaceWindow;
