#pragma once
// The mesh builders on the surface window's model: the boundary
// reconstruction of a segmented volume, the sphere and the grid, with the
// resets that follow each, and the vertex normals of a mesh. Qt-free; the
// window adds its display lists, projection and repaint (COpenGLView).
//
// A builder makes its mesh beside the window's meshes and replaces them only
// when the mesh is complete: a refused or failed build ("Too many
// vertices!", a sphere size that does not exist, memory) shows its message,
// frees its work data, keeps the earlier meshes and answers false.

#include "surface/meshes/BoundaryReconstruction.h"
#include "surface/window/SurfaceModel.h"

#include <cstdint>
#include <functional>
#include <string>

// Deletes a mesh's display list (the window's GL context); may be empty.
using DisplayListDeleter = std::function<void(std::uint32_t list)>;

// The normals of a mesh from its rings (an ordinary mesh) or its grid (an
// indirect mesh), in g_nWorkerThreads jobs; a vertex without a triangle of
// visible neighbours gets code -10000.
void ComputeMeshNormals(SurfaceMesh& mesh);

// The viewpoint of a new mesh: rotation (180, 0, 0), translation (0, 0,
// m_fDefaultDepth), orthographic half width 400; with the trackball its
// orientation from these angles.
void ResetViewpointForNewMesh(SurfaceModel& model);

// After a reconstruction: the viewpoint of a new mesh in orthographic
// projection, the two lights, and the morphing settings of a smoothing run
// (150 iterations, SmoothTau 0.07, screen updates every 30, smoothing mode).
void ResetAfterReconstruction(SurfaceModel& model);

// Reconstructs the boundary voxels of the volume (capacity m_nMaxTriangles)
// as the window's only mesh; "Number of Vertices with more than 6 neighbors:
// %i" goes to the status bar. An invalid volume, a volume without boundary
// voxels, a failed build or a lack of memory: its message, the meshes kept,
// false.
bool ReconstructBoundaryInModel(SurfaceModel& model, const BoundaryVolume& volume, const DisplayListDeleter& deleteList);

// The message of a reconstruction without a volume to read.
extern const char* const kNoVolumeToReconstructMessage;
// The message of a reconstruction of a volume without a boundary voxel
// (value 235): no mesh is made, the meshes are kept.
extern const char* const kNoBoundaryToReconstructMessage;

// meshType 0: the sphere named by nrOfTriangles ("1280" .. "327680") of the
// radius; another type: the grid of the window's grid settings (after its
// informational message). Centred at half the volume's sizes (integer
// halves); the window's only mesh afterwards, with the viewpoint of a new
// mesh; projection kind, lights, morphing settings and the mesh colours stay.
bool CreateSphereMeshInModel(SurfaceModel& model, int meshType, const std::string& nrOfTriangles, float radius,
                             const int volumeDims[3], const DisplayListDeleter& deleteList);

// The message of grid settings that give no grid (sizes below 1, more than
// kMaxGridVertices vertices, a step that is no positive number).
extern const char* const kBadGridMessage;
bool GridSettingsUsable(int width, int height, float step);
