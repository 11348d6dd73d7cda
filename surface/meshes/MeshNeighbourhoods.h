#pragma once
// The two-ring neighbourhoods of a mesh's vertices in compressed rows, kept
// with the mesh so that filters run again and again (one command after the
// other) find them once. Qt-free.
//
// The kept lists carry the digest of the ring array they were built from;
// every use compares it with the digest of the rings the mesh holds then,
// so a mesh whose rings were replaced, refined, loaded or changed in place
// (whoever changed them, and however) never sees stale lists.

#include "document/formats/LargeBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SurfaceMesh;
struct MeshVertexRing;

// Row v of the lists: first the distinct valid members of v's ring in ring
// order (`firstRing[v]` of them), then the further distinct vertices of the
// rings of those members (v itself among them when a member's ring holds
// it). Indices outside [0, nv) and repeats are left out.
struct MeshTwoRings {
    std::int32_t nrOfVertices = 0;
    std::uint64_t ringsDigest = 0;       // DigestOfRings of the rings they were built from
    std::vector<std::uint32_t> offsets;  // nv + 1 row starts in `members`
    std::vector<std::uint8_t> firstRing;
    LargeVector<std::int32_t> members;
};

// Marks of the vertices a walk over a neighbourhood has met: a mark equal to
// the walk's stamp means met. Stamps only grow, so the marks need no
// clearing between walks; each thread keeps its own between calls, so no
// walk clears or faults in an array of the mesh's size.
struct MeshStampMarks {
    std::vector<std::uint32_t> marks;
    std::uint32_t stamp = 0;

    std::uint32_t Next();  // the stamp of a new walk
};
// The calling thread's marks, for vertex indices below n.
MeshStampMarks& ThreadStampMarks(std::size_t n);

// A 64-bit digest of the ring array (every byte of every record, and its
// length): the key the kept lists are checked against.
std::uint64_t DigestOfRings(const std::vector<MeshVertexRing>& rings);

// The two-ring lists of the mesh's rings now; null when the mesh holds no
// ring per vertex or the rows would not fit 32-bit offsets.
std::shared_ptr<const MeshTwoRings> BuildTwoRings(const SurfaceMesh& mesh);

// The mesh's two-ring lists: the kept ones when their vertex count and ring
// digest are the mesh's now, else freshly built ones, which the mesh then
// keeps (SurfaceMesh::KeptTwoRings). Null as BuildTwoRings.
std::shared_ptr<const MeshTwoRings> TwoRingsOf(SurfaceMesh& mesh);

// A pass over the rows while they are built (a filter's first pass, which
// then needs no traversal of its own): visit(context, first, end, rows,
// sizes, firstRing) gets the rows of the vertices first .. end - 1 right
// after they were written, row v starting where row v - 1 ended with
// sizes[v] entries, the first firstRing[v] of them its ring. It runs on
// worker threads, each vertex once.
using TwoRingsRowsVisit = void (*)(void* context, int first, int end, const std::int32_t* rows,
                                   const std::uint32_t* sizes, const std::uint8_t* firstRing);

// TwoRingsOf that hands every row to `visit` when the lists are built anew;
// `visited` tells whether it did (false with kept lists, or when the mesh
// holds no ring per vertex).
std::shared_ptr<const MeshTwoRings> TwoRingsOf(SurfaceMesh& mesh, TwoRingsRowsVisit visit, void* context,
                                               bool& visited);

// The triangles of each vertex and the neighbours of each triangle across
// its edges. Triangle t's neighbour across edge k (corner k to corner k + 1,
// entry 3 t + k of `across`) runs along it the other way (the triangles are
// consistently oriented); an edge of one triangle, or of more than two, has
// none (-1). The triangles of vertex v are trianglesOf[firstOf[v]] up to
// trianglesOf[firstOf[v + 1]], in triangle order. False, with no triangles
// listed and no neighbours, when a corner is not a vertex of the mesh.
bool BuildTriangleNeighbours(const SurfaceMesh& mesh, std::vector<int>& firstOf, std::vector<int>& trianglesOf,
                             std::vector<int>& across);
