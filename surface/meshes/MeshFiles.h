#pragma once
// The surface window's mesh files on its model: loading a mesh (replacing
// the meshes, with its viewing parameters), adding one, saving the current
// one with its viewing parameters, and the viewing parameters alone.
// Qt-free; the window adds its title, projection and repaint (COpenGLView).
//
// A load reads into a fresh record and changes the list only when the whole
// file was read; a refused file shows its message and leaves the meshes, the
// viewpoint and the mesh file name as they were.

#include "surface/meshes/MeshBuilders.h"

#include <string>

// Reads the .srf file: adding false replaces every mesh by it, looks for the
// .vwp of the same name (else resets the viewpoint), switches the unfolding
// vectors off and drops the loaded dipoles; adding true appends it as the
// current mesh (refused when the list is full) and keeps the viewpoint.
// Either removes the vertex patches of the meshes held before. Its normals
// are recomputed. A binary file with the indirect flag gives a record without
// geometry. False after a message when nothing changed.
bool ReadSrfIntoModel(SurfaceModel& model, const std::string& path, bool adding, const DisplayListDeleter& deleteList);

// Writes the current mesh; when the file name has an extension, also the
// viewing parameters beside it. Nothing without a current mesh. False after a
// message when the mesh has no vertices (kEmptyMeshNotSavedMessage) or could
// not be written (the old file is kept).
bool SaveModelMesh(SurfaceModel& model, const std::string& path);
extern const char* const kEmptyMeshNotSavedMessage;

// The viewing parameters of the .vwp file into the model; false after a
// message with the model unchanged.
bool ReadViewingSettings(SurfaceModel& model, const std::string& path);
bool WriteViewingSettings(const SurfaceModel& model, const std::string& path);

// " Mesh loaded successfully -> NrOfVertices: %i   NrOfTriangles: %i   TriangleStrips: %s".
std::string MeshLoadedStatusText(const SurfaceMesh& mesh);

// The name Save mesh proposes: the last mesh file, else the document's path
// with the extension of its file name replaced by ".srf", else "untitled.srf".
std::string ProposedMeshFileName(const SurfaceModel& model, const std::string& documentPath);

// The title of the window's frame for a mesh file: its name alone when it
// lies in the current directory, else the whole path.
std::string MeshFileTitle(const std::string& path);
