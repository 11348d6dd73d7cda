#pragma once
// The vertex patches of the surface window: a region grown on the current
// mesh from a picked vertex (a region time course reads the voxels under it)
// keeps, per vertex, whether it is drawn as the patch's border and the colour
// code it had before, so that the patch can be removed again. Qt-free.

#include "platform/Hook.h"

#include <cstdint>
#include <vector>

class SurfaceModel;
struct SurfaceSamplingGeometry;
struct SurfaceMesh;

// One vertex of a patch: index, border flag, code before the patch.
struct PatchVertex {
    std::int32_t vertex = 0;
    std::int32_t border = 0;
    std::int32_t previousCode = 0;
};

struct SurfacePatch {
    std::vector<PatchVertex> vertices;
    std::int32_t borderCode = 0x3FFFFFFF;  // packed white
};

// The window's patch list: at most kMaxSurfacePatches patches; a pick that
// would open one more is refused with kTooManySurfacePatchesText.
inline constexpr int kMaxSurfacePatches = 100;
inline constexpr const char* kTooManySurfacePatchesText =
    "ERROR: The surface holds 100 patches already!\nRemove a region time course first.";
struct SurfacePatchList {
    std::vector<SurfacePatch> patches;
    int Count() const { return static_cast<int>(patches.size()); }
};

// The previous codes of patch k back onto the current mesh; nothing when k
// is not a patch or there is no current mesh.
void RestorePatchColors(SurfaceModel& model, int k);
// Restores patch k, removes it and moves the later patches down by one;
// false when k is not a patch.
bool RemovePatch(SurfaceModel& model, int k);
// Restores and removes every patch (the current patch -1), then tells
// g_hookSurfacePatchesRemoved; nothing when there is none.
void RemoveAllPatches(SurfaceModel& model);
// After every patch of the model's window is gone: the time-course windows
// forget their patches (filled by the picking commands).
extern GyHook<void(SurfaceModel& model)> g_hookSurfacePatchesRemoved;

// What a patch growth found.
struct PatchGrowth {
    std::vector<std::int32_t> vertices;  // taken vertices in the order taken
    double area = 0.0;                   // mm² of the triangles wholly taken
};

// Grows the patch of vertex r into patch `index` of the list (index equal
// to the count appends a patch; an existing patch is restored and emptied
// first). Vertices of r's colour class are taken breadth first; with
// restrictArea the growth stops as soon as the area exceeds maxArea.
// Borders get the patch's border code, the rest keep their codes.
PatchGrowth GrowSurfacePatch(SurfaceModel& model, int r, int index, bool restrictArea, float maxArea);

// The voxels under the patch's vertices: for each vertex p with normal n and
// each depth d = from, from + 1, ... up to `to`, the voxel of p - d·n
// (coordinates + 0.5, truncated, kept within dims), each voxel once, as
// (x, y, z) triples in the order found. The positions and normals are the
// geometry's (the mesh's own, or its linked folded mesh's).
std::vector<int> PatchVoxels(const SurfaceSamplingGeometry& geometry, const std::vector<std::int32_t>& vertices,
                             float from, float to, const int dims[3]);
