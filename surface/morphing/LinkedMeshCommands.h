#pragma once
// The surface window's commands over the linked meshes, the sphere mapping,
// merging, the automatic cuts and the sphere maps: the message boxes, wait
// cursor and repaints around the Qt-free operations, the calcarine cut
// dialog's opener, and the 2D view's pick of the mesh vertex nearest to a
// voxel. Every routine works on the window's meshes and tests call them
// without a dialog.

#include "view2d/ViewToolHooks.h"

#include <string>

class COpenGLView;
class CGyroluxDoc;

// Commands of the surface window.
enum LinkedMeshCommandId : int {
    ID_MESHES_MORPH_TO_LINKED = 32940,  // no menu entry
    ID_MESHES_MERGE_MESHES = 32951,     // "Merge meshes"
};

// Command 32940: the morph towards the linked mesh and back, frame by frame,
// until t reaches 2 or Escape is pressed; false after a message.
bool MorphToLinkedMesh(COpenGLView& view);
// Command 32951 "Merge meshes"; false after a message or with fewer than two meshes.
bool MergeMeshesInView(COpenGLView& view);

// The buttons of the morphing options dialog; false after a message or when
// there was nothing to do.
bool CenterMeshInView(COpenGLView& view);
bool MapSphereToSphereInView(COpenGLView& view);
bool SetSphereToHemisphereInView(COpenGLView& view);
bool AutoCutInView(COpenGLView& view);
// The cuts, fills and settings, then the unfolding vectors rebuilt, the
// curvature colouring and two smoothing passes of its classes.
bool AutoUnfoldInView(COpenGLView& view);
bool CreateSphereCoordinateLinesInView(COpenGLView& view);
// "Auto detect": true for a left hemisphere as shown (the window's mirroring
// inverts it).
bool DetectLeftHemisphere(const COpenGLView& view);
// "Calcarine cut": the "Specify Calcarine Cut" dialog with the window's
// calcarine vertices (the last five picked vertices when none are set); on OK
// the window takes its values. True after OK.
bool RunCalcarineCutDialog(COpenGLView& view);

// Sphere maps: the fill (with its message), SHM -> SMP, and the .shm load and
// save (false after a message; a refused file keeps the maps).
bool FillSphereMapsInView(COpenGLView& view);
bool SphereMapsToSMPsInView(COpenGLView& view);
bool LoadSphereMapsFile(COpenGLView& view, const std::string& path);
bool SaveSphereMapsFile(COpenGLView& view, const std::string& path);
// "Save mapping" of the Morphing options: the sphere mapping of the window's
// two meshes into an .smm file (false after a message).
bool SaveSphereMappingFile(COpenGLView& view, const std::string& path);

// The 2D view's pick: the current mesh's vertex nearest to the voxel (x, y,
// z) of the document, marked (with Ctrl after saving or restoring the colours).
MeshVertexPick PickMeshVertexNearVoxel(CGyroluxDoc& doc, float x, float y, float z, bool ctrl);

// Registers the commands and fills the 2D view's pick hook.
void RegisterLinkedMeshes();
