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
// Empties the program-wide state a closing document leaves behind (the current
// bitmap of a bitmap document, the collected movie frames).
extern GyHook<void(CGyroluxDoc&)> g_hookReleaseProgramWideFrames;
// Refreshes the open overlay dialog of the document after a map was loaded
// into map nMap (1 to 4), whose "Maps" check box it sets.
extern GyHook<void(CGyroluxDoc&, bool bCopyThresholds, int nMap)> g_hookRefreshOverlayMapsDialog;
// Slice maps were loaded into a volume with reference slices: the open 3D
// volume tools switch their reslicing to "Oblique 2D".
extern GyHook<void(CGyroluxDoc&)> g_hookSelectOblique2DSlicing;

// Registers the document's commands, task routines and menu entries, and the
// document class with the templates.
void RegisterDocument();
