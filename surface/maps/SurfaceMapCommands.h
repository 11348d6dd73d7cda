#pragma once
// The surface-map commands of the surface window over the Qt-free map
// operations: painting the shown maps, .smp load, add and save with their
// prompts and messages, maps made from the document's 3D map and from the
// mesh's patch colours, marked voxels projected onto the mesh, and the
// Surface Maps and Texture Slicing dialogs. Every routine works on the
// window's current mesh and does nothing without one.

#include "surface/maps/SliceTexture.h"
#include "surface/maps/SurfaceMapColoring.h"

#include <string>

// The commands of the surface window's "Meshes" menu that open the dialogs.
enum SurfaceMapCommandId : int {
    ID_MESHES_TEXTURE_SLICING = 32849,  // "Texture slicing..."
    ID_MESHES_SURFACE_MAPS = 32967,     // "Surface maps..."
};

class COpenGLView;
class CGyroluxDoc;
class SurfaceModel;

// The painting options of the window with its document's switches and
// overlay colours.
SurfaceMapPaintOptions SurfaceMapPaintOptionsOf(const COpenGLView& view);
// The 20 overlay colours of the document's look-up table.
std::array<std::array<std::uint8_t, 3>, 20> DocumentOverlayColors(const CGyroluxDoc* doc);

// Repaints the current mesh's colours from its shown maps, drops its display
// list and repaints the window.
void UpdateMeshColorsFromMaps(COpenGLView& view);

// .smp files (false after a message; a refused file keeps the maps). The
// source mesh name goes to the status bar.
bool LoadSurfaceMapsFile(COpenGLView& view, const std::string& path);
bool AddSurfaceMapsFile(COpenGLView& view, const std::string& path);
bool SaveSurfaceMapsFile(COpenGLView& view, const std::string& path);
// The file prompt of the three commands; "" after Cancel.
std::string PromptSurfaceMapsFile(COpenGLView& view, bool open);

// A map sampled from the document's 3D map, or made from the patch colours;
// false when nothing was added (after a message when the types differ).
bool CreateSMPFrom3DMap(COpenGLView& view);
bool CreateSMPFromMeshColors(COpenGLView& view);
// Vertices near the voxels labelled in the document's secondary volume get
// patch colour index; then a repaint.
void ProjectMarkedVoxelsToMesh(COpenGLView& view, int index);
// "Delete all": base colours restored (or saved), maps freed, repainted.
void DeleteAllSurfaceMaps(COpenGLView& view);

// The document's volume and overlay for the slice textures (the 2D view's
// cluster test through clusterTest, which must outlive the input's use).
SliceTextureInput SliceTextureInputOf(const COpenGLView& view, gy::IVoxelClusterTest* clusterTest);
// Draws the textured planes of a sliced mesh (the window's slicing stage):
// the planes switched on, each with its texture built just before it; the
// positions are clamped to the volume and stored back. Needs a current
// compatibility-profile context.
void DrawSliceTexturePlanes(SurfaceModel& model, SurfaceMesh& mesh, SliceTextureInput in);
// The same with the window's document and its 2D view's cluster test.
void DrawTextureSlicingPlanes(COpenGLView& view, SurfaceMesh& mesh);

// Commands 32967 "Surface maps..." and 32849 "Texture slicing...".
void OnSurfaceMaps(COpenGLView& view);
void OnTextureSlicing(COpenGLView& view);
