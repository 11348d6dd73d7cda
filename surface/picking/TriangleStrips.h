#pragma once
// The triangle-strip representation of a mesh: a greedy walk over shared
// edges. Each strip starts with two vertices; every further vertex makes one
// triangle with the two before it; -1 ends a strip. Triangles with a cut
// (negative-code) corner are left out, except triangle 0 which always starts
// the first strip. Qt-free.

#include <cstdint>
#include <string>

struct SurfaceMesh;

// Room of the strip array in elements.
inline constexpr std::int32_t kMaxTriangleStripElements = 800000;

struct TriangleStripResult {
    bool built = false;      // false: no mesh with triangles
    bool truncated = false;  // the array filled up; the strips so far stay usable
    int strips = 0;
    int vertexElements = 0;  // elements without the terminators
    std::string startText;   // "NrOfTriangles: ..." shown while building
    std::string statusText;  // the summary
};

inline constexpr const char* kStripsTruncatedMessage =
    "WARNING: Maximum size of triangle strip representation reached! Triangle strip representation incomplete.";

// Builds TriangleStrips, NrOfTriangleStripElements and HasStrips = 1 of the
// mesh (any number of triangles per vertex).
TriangleStripResult BuildTriangleStrips(SurfaceMesh& mesh);
// Frees the strips; the counts and HasStrips become 0.
void DeleteTriangleStrips(SurfaceMesh& mesh);
