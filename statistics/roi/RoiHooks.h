#pragma once
// What the ROI analysis asks of the surface module, which fills these hooks
// when it registers: whether the document's surface window is open, and the
// projection of the voxels painted into the secondary volume onto its mesh
// as patch colour index (0 to 9).

#include "platform/Hook.h"

class CGyroluxDoc;

extern GyHook<bool(CGyroluxDoc& doc)> g_hookVOISurfaceWindowOpen;
extern GyHook<void(CGyroluxDoc& doc, int index)> g_hookProjectMarkedVoxelsToMesh;
