#pragma once
// What the 2D view's patch outlines and the dipole command ask of the
// document's surface window. The
// surface module fills these hooks in its registration function; empty hooks
// answer "no surface window".

#include <string>

#include "platform/Hook.h"
#include "view2d/render/TalairachGrid.h"

class CGyroluxDoc;

// The patches of the document's linked surface window and its mesh's offsets;
// an empty set when there is none (the volume renderer then draws no outlines).
extern GyHook<gy::SurfacePatchSet(const CGyroluxDoc& doc)> g_hookSurfacePatches;

// The dipole balls the volume renderer draws into the slices while the
// surface window's "dipoles in VMR" switch is on; an empty set otherwise.
extern GyHook<gy::DipoleBallSet(const CGyroluxDoc& doc)> g_hookSurfaceDipoleBalls;

// The first surface window among the document's views, as the dipole command
// needs to know it.
struct SurfaceDipoleState {
    bool window = false;        // a surface window exists
    int meshes = 0;             // its number of meshes
    bool fittedPoints = false;  // fitted surface points (.sfh) are loaded in it
};
extern GyHook<SurfaceDipoleState(CGyroluxDoc& doc)> g_hookSurfaceDipoleState;
// The surface window reads the dipole models of the file and shows them.
extern GyHook<void(CGyroluxDoc& doc, const std::string& path)> g_hookLoadDipoles;
