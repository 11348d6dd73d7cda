#pragma once
// Dynamic refinement of a mesh during morphing: the longest edge is split at
// its midpoint ("Mesh growth") and the shortest edge collapsed ("Mesh
// decimation"), with the ordered neighbour lists of the vertices around the
// edge repaired so that every list keeps its cyclic order. Qt-free.
//
// The triangles along an edge are found through a vertex-to-triangle index
// (the lowest two triangle indices holding both ends, as a scan of the whole
// triangle list would find them), which the split and the collapse keep up
// to date. Every check is made before the mesh changes: a refused split or
// collapse leaves the mesh as it was.

#include "surface/meshes/SurfaceMesh.h"
#include "surface/morphing/MorphState.h"

#include <cstdint>
#include <string>
#include <vector>

// Colour codes of refined vertices.
inline constexpr std::int32_t kSplitVertexCode = 1000;
inline constexpr std::int32_t kCollapsedVertexCode = 1010;
inline constexpr std::int32_t kCollapsedTwiceCode = 1019;

extern const char* const kCollapseOneTriangleMessage;  // "ERROR: only one triangle containg MinEdge found!"

// For every vertex the triangles it is a corner of.
class MeshTriangleIndex {
public:
    // Indexes the mesh's triangles.
    void Build(const SurfaceMesh& mesh);
    // Whether the index was built for a mesh of these counts.
    bool Matches(const SurfaceMesh& mesh) const;
    // The two lowest triangle indices holding both a and b (-1 for each not found).
    void EdgeTriangles(const SurfaceMesh& mesh, int a, int b, int& t1, int& t2) const;

    // Kept up to date by the refinement.
    void AfterSplit(int p, int a, int b, int m, int t1, int t2, int n1, int n2);
    void AfterCollapse(int f, int o, int t1, int t2);

private:
    static constexpr int kSlots = 15;
    struct Slots {
        std::int32_t count = 0;  // -1: more than kSlots triangles (found by a scan)
        std::int32_t tri[kSlots] = {};
    };
    void Add(int v, int t);
    void Remove(int v, int t);

    std::vector<Slots> m_slots;
    std::int32_t m_nTriangles = 0;
};

struct MeshRefinementOutcome {
    bool split = false;
    bool collapsed = false;
    bool stopGrowth = false;      // a split failed: no more splits in this run
    bool stopDecimation = false;  // a collapse failed: no more collapses in this run
    std::string message;          // the failure's message
};

// Splits the edge (p, q): a new last vertex at the midpoint with code 1000,
// two new triangles at the end of the list. False with the message when the
// edge has not two triangles (the mesh unchanged), false without a message
// when the split cannot keep the lists (an end or a third vertex with 12
// neighbours, a third vertex whose list does not hold p and q side by side).
bool SplitMeshEdge(SurfaceMesh& mesh, MeshTriangleIndex& index, int p, int q, std::string& message);

// Collapses the edge (f, o): f is removed, o moves to the midpoint with code
// 1010 (1019 when it carried 1010). False with the message when the edge has
// fewer than two triangles; false without a message when the lists around it
// cannot be merged or the collapse would not leave a closed manifold (the
// ends share a neighbour besides the two beside the edge, or one of those two
// has only three neighbours); the mesh is unchanged then. Inconsistent lists
// met on the way are reported in message and the collapse goes on.
bool CollapseMeshEdge(SurfaceMesh& mesh, MeshTriangleIndex& index, int f, int o, std::string& message);

// One refinement after a morphing iteration: with MeshGrowth the split of the
// longest edge when it is longer than GrowThresh x mean and both ends have
// fewer than 12 neighbours, then with MeshDecimation the collapse of the
// shortest when 0.8 x mean is greater and its ends have fewer than 16
// neighbours together. Triangle strips are dropped once the mesh changed.
MeshRefinementOutcome RefineMesh(SurfaceMesh& mesh, MeshTriangleIndex& index, const SurfaceMorphState& settings,
                                 const MeshEdgeExtremes& edges, float meanEdgeLength, bool growth, bool decimation);
