#pragma once
// The slice texture of the surface window's texture slicing: a 256 x 256
// RGBA picture of one plane of the document's anatomical volume with the 3D
// map overlay on top (the 2D view's colours and cluster test), and the
// corners of the textured planes. Qt- and GL-free.

#include "view2d/render/VMRSliceRenderer.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kSliceTextureSide = 256;
inline constexpr std::size_t kSliceTextureBytes = 4u * kSliceTextureSide * kSliceTextureSide;

struct SliceTextureInput {
    const std::uint8_t* volume = nullptr;  // x fastest, then y, then z
    int dimX = 0, dimY = 0, sliceCount = 0;
    // The map overlay: shown when the document shows a 3D map and its positive values.
    bool overlay = false;
    const float* map3D = nullptr;  // inside the inclusive box, x fastest
    int xStart = 0, xEnd = -1, yStart = 0, yEnd = -1, zStart = 0, zEnd = -1;
    const std::uint8_t* byteMap = nullptr;  // used without a float map; volume-sized
    int mapType = 1;
    int lags = 1;
    int ccMapFormat = 0;
    float threshMin = 0.4f, threshMax = 0.8f;
    gy::IVoxelClusterTest* clusterTest = nullptr;  // null: every voxel passes
    std::array<std::array<std::uint8_t, 3>, 20> lut{};
    bool transparentMesh = false;  // anatomy texels get alpha 128
};

// Clamps a plane position to the volume (1 sagittal: slices, 2 coronal:
// columns, 3 transversal: rows).
int ClampSlicePosition(const SliceTextureInput& in, int plane, int position);

// Fills rgba (kSliceTextureBytes) with the plane at the position (clamped).
void BuildSliceTextureImage(const SliceTextureInput& in, int plane, int position, std::uint8_t* rgba);

// The four corners (x, y, z each) and the normal of a plane before the
// mesh's rotation: P the position, c the mesh centre, side 0 "A" or 1 "B".
struct SlicePlaneQuad {
    float corner[4][3];
    float normal[3];
};
SlicePlaneQuad SlicePlaneCorners(int plane, int position, const float center[3], int side);

struct SurfaceMesh;

// The values of the Texture Slicing dialog: per plane its switch, position
// and side (0 "A", 1 "B"), the slicing technique (0 clip planes, 1 draw
// partial mesh), "Enabled" and "Cut surf".
struct TextureSlicingValues {
    bool sagittalOn = false, transversalOn = false, coronalOn = false;
    int sagittalPosition = 128, transversalPosition = 128, coronalPosition = 128;
    int sagittalSide = 1, transversalSide = 1, coronalSide = 1;
    int technique = 1;
    bool enabled = true;
    bool cutSurf = false;
};
// The dialog's values for a mesh ("Enabled" ticked, "Cut surf" clear).
TextureSlicingValues TextureSlicingValuesOf(const SurfaceMesh& mesh, int technique);
// OK: the values into the mesh (SlicingOn from "Enabled") and the technique.
void ApplyTextureSlicingValues(const TextureSlicingValues& v, SurfaceMesh& mesh, int& technique);
