#pragma once
// The document's surface operations: what scripts and the VOI meshes of the
// ROI analysis call on a document's surface window. Each one needs the
// window (and most a current mesh): without it the operation does nothing
// and answers false, without a message. None repaints unless it says so;
// RefreshSurfaceWindow shows the result of the others.

#include <string>

class CGyroluxDoc;
class COpenGLView;

// Opens or activates the document's surface window; false when none could be made.
bool DocSwitchToSurfaceModule(CGyroluxDoc& doc);
// The boundary of the working volume as the only mesh, with the triangle
// capacity given (0 or less: 400000).
bool DocReconstructBoundary(CGyroluxDoc& doc, int triangleCapacity);
// Colouring mode with the colour index (0 to 9), then the flood fill of the
// current mesh from the start vertex; the mesh's picture is rebuilt.
bool DocColorConnectedMeshRegion(CGyroluxDoc& doc, int startVertex, int colourIndex);
// The six morphing settings stored, then a morphing run on the current mesh.
// False also when Escape ended the run before its last iteration, with the
// reason in cutShort (the mesh keeps the shape it had then).
bool DocMorphMesh(CGyroluxDoc& doc, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                  float findSurfTau, int findSurfValue, int smoothingMode, std::string* cutShort = nullptr);
bool DocAddMesh(CGyroluxDoc& doc, const std::string& file);
bool DocSaveMesh(CGyroluxDoc& doc, const std::string& file);
// Every mesh of the window merged into one (false after a message when they
// cannot be merged).
bool DocMergeSurfaceMeshes(CGyroluxDoc& doc);
// The Talairach grid switched on and built from the document's landmarks
// (left off when two landmarks coincide).
void DocShowAxesAndTalairachGrid(CGyroluxDoc& doc);
// The axes display: mode clamped to 0 .. 3.
void DocSetSurfaceDisplayMode(CGyroluxDoc& doc, int mode);
// The current mesh drawn transparent with alpha.
void DocSetCurrentMeshTransparent(CGyroluxDoc& doc, float alpha);
void DocRefreshSurfaceWindow(CGyroluxDoc& doc);
// Every mesh replaced by the .srf file (with its viewing parameters).
bool DocLoadMesh(CGyroluxDoc& doc, const std::string& file);
bool DocLoadViewingSettings(CGyroluxDoc& doc, const std::string& file);
// A sphere of 20480 triangles and radius 140 as the only mesh, spin off.
bool DocCreateSphereMesh(CGyroluxDoc& doc);
// The inflation set-up, then a morphing run when the reference mesh loads;
// false when it does not load (the mesh is not inflated), and when Escape
// ended the run before its last iteration (the reason in cutShort).
bool DocInflateMesh(CGyroluxDoc& doc, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                    const std::string& refMesh, std::string* cutShort = nullptr);
// The current mesh sliced by one plane (kPlaneSagittal, kPlaneCoronal or
// kPlaneTransversal) at the position; the others keep their state.
void DocSliceMesh(CGyroluxDoc& doc, int plane, int position);
// Every slicing plane of the current mesh off (the positions kept).
void DocMeshSlicesOff(CGyroluxDoc& doc);
// The viewpoint's place; the orthographic projection follows its distance.
void DocSetViewpointPosition(CGyroluxDoc& doc, int x, int y, int z);
// The viewpoint's angles (degrees); the trackball takes them when it steers.
void DocSetViewpointAngles(CGyroluxDoc& doc, int rotX, int rotY, int rotZ);

// Merges the window's meshes (the one routine behind DocMergeSurfaceMeshes).
bool MergeSurfaceMeshes(COpenGLView& view);

// Hands these operations to the ROI analysis (its VOI mesh steps, the
// surface-window test and the projection of labelled voxels onto the mesh).
void RegisterVOIMeshSteps();
