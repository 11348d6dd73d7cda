#pragma once
// Merging the meshes of a surface window into one mesh. Qt-free.

#include "surface/meshes/SurfaceMesh.h"

#include <string>

// The meshes 0 .. m_nMeshes - 1 of the list as one triangle mesh: vertices,
// normals and colour codes appended mesh after mesh, neighbour indices,
// triangle corners and strip elements offset by the vertices before their
// mesh (negative strip elements, the strip ends, stay as they are); strips
// only when every mesh has them. MeshCenter, Color1 and Color2 come from the
// first mesh; slicing is off with the planes at 128 and sides 1. False with
// a message when fewer than two meshes are held ("" then), when no record is
// free for the merged mesh, when a mesh is a
// grid mesh or its arrays do not hold their counts, or when the sums exceed
// the mesh limits.
bool BuildMergedMesh(const SurfaceMeshList& list, SurfaceMesh& merged, std::string& message);

// The merged mesh becomes record 0, the only and current mesh; the mesh file
// name is forgotten. The caller has freed the meshes (and their display
// lists) before.
void InstallMergedMesh(SurfaceMeshList& list, SurfaceMesh&& merged);
