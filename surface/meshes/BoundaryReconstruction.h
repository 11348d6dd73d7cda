#pragma once
// The boundary reconstruction: every face that a boundary voxel (value 235)
// shares with an outside voxel (value below 100) becomes a square of two
// triangles; corners that squares share are one vertex; every vertex gets its
// neighbours in cyclic order. Qt-free.
//
// Vertices are numbered in the order in which the squares first reach them,
// voxels visited z outermost, then y, then x; the one-voxel border of the
// volume is never reconstructed. Triangles and the normals computed from the
// rings face into the region.

#include "surface/meshes/SurfaceMesh.h"

#include <cstdint>
#include <string>

// The volume read (x fastest, then y, then z); only read.
struct BoundaryVolume {
    const std::uint8_t* data = nullptr;
    int dimX = 0, dimY = 0, dimZ = 0;

    bool Valid() const { return data != nullptr && dimX > 0 && dimY > 0 && dimZ > 0; }
};

inline constexpr std::uint8_t kBoundaryVoxelValue = 235;
inline constexpr std::uint8_t kOutsideBelow = 100;

enum class BoundaryBuildStatus {
    Ok,
    TooManyVertices,   // fewer than 8 vertex places left before a boundary voxel
    TooManyTriangles,  // fewer than 12 triangle places left before a boundary voxel
    TooManyNeighbors,  // a corner shared by more than six squares
};

// The message of a failed build ("Too many vertices!" ...); "" for Ok.
const char* BoundaryBuildMessage(BoundaryBuildStatus status);

// The counts a build of the volume gives (squares reached, distinct corners),
// without building: the sizes the build allocates; and the smallest capacity
// (maxTriangles) whose build meets neither the vertex nor the triangle limit
// (0 without a boundary voxel).
struct BoundaryCounts {
    std::int64_t squares = 0;
    std::int64_t corners = 0;
    std::int64_t capacity = 0;
};
BoundaryCounts CountBoundary(const BoundaryVolume& volume);

// The message of a build that met its limit (TooManyVertices or
// TooManyTriangles): the status's own words, then the size of the boundary
// (counts of the volume), the room that maxTriangles gives, and how to get
// past it; BoundaryBuildMessage for the other statuses.
std::string BoundaryLimitMessage(BoundaryBuildStatus status, const BoundaryCounts& counts, int maxTriangles);

// Builds the mesh into `mesh` (positions, triangles, rings, codes 0, zero
// normals; the caller computes the normals and sets the record's other
// fields). maxTriangles is the capacity: maxTriangles / 2 vertices and
// maxTriangles triangles, checked before every boundary voxel as the limits
// of the window's mesh arrays. On a failure `mesh` is left empty. The number
// of vertices with more than six neighbours goes to over6. Throws
// std::bad_alloc when memory runs out.
BoundaryBuildStatus BuildBoundaryMesh(const BoundaryVolume& volume, int maxTriangles, SurfaceMesh& mesh,
                                      int& over6);

// Orders the neighbour pairs of one vertex (two entries per square: the
// corner after it and the corner before it) into a cycle of distinct
// neighbours, in place.
void OrderVertexRing(MeshVertexRing& ring);
