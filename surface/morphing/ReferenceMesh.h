#pragma once
// The reference mesh of inflation, unfolding and distortion correction: the
// folded positions, normals and colour codes of the current mesh's vertices
// read from another .srf file, and the reference edge lengths measured on
// those positions along the neighbour lists of a (linked) mesh file. Both
// files must have exactly the current mesh's vertex count. Qt-free.
//
// Every file is read whole by the checked .srf reader before anything is
// taken: a file that cannot be read, a grid mesh or another vertex count is
// refused with a message, and a refused reference file leaves no reference
// mesh (a refused linked file keeps the earlier edge lengths).

#include "surface/meshes/SrfFile.h"

#include <string>

class SurfaceModel;

extern const char* const kRefMeshCannotOpenMessage;       // "Can not open file !"
extern const char* const kRefMeshVertexCountMessage;      // the vertex-count refusal
extern const char* const kNoLinkedMeshFileMessage;        // "No linked mesh file !"
extern const char* const kLinkedMeshCannotOpenMessage;    // "Can not open linked mesh file !"
extern const char* const kReferenceLostMessage;           // "Reference to alternate file lost !"
extern const char* const kRefMeshGridMessage;             // a grid mesh as reference

// Takes the reference positions, normals and colour codes of a mesh read from
// a file (binary files of version 1.0 and later also give the two reference
// colours). The old reference is released first. "" when taken, else the
// message (nothing is kept then).
std::string TakeReferenceMesh(SurfaceModel& model, const SurfaceMesh& file, const SrfFileInfo& info);

// The reference edge lengths along the neighbour lists of a mesh read from a
// file. "" when taken, else the message (the earlier table stays).
std::string TakeLinkedMesh(SurfaceModel& model, const SurfaceMesh& file, const SrfFileInfo& info);

// Reads the reference mesh; the path when it was taken, "" after a message.
// Without a current mesh "" and no message.
std::string LoadReferenceMeshInModel(SurfaceModel& model, const std::string& path);

// Reads the linked mesh's edge lengths; false after a message. Without a
// current mesh false and no message. The animation is off while it reads.
bool LoadLinkedMeshInModel(SurfaceModel& model, const std::string& path);
