#pragma once
// The nearest-vertex searches of the surface window: over all vertices of a
// mesh, or over a breadth-first region of visible vertices around a start
// vertex, for the nearest one or the three nearest; and the window's own
// search in the current mesh or in the linked folded mesh. Only distances
// below 1000 count and a strictly nearer vertex replaces the best one.
// Qt-free.

#include <cstdint>
#include <string>
#include <vector>

struct SurfaceMesh;
struct MeshVertexRing;
class SurfaceModel;

// The positions searched: a mesh's own arrays, or the linked folded mesh's
// reference coordinates (m_afRefX, m_afRefY, m_afRefZ) for the same vertices.
struct VertexPositions {
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;
    int count = 0;

    static VertexPositions Of(const SurfaceMesh& mesh);
    // The reference coordinates of the model; count 0 when they do not
    // cover the mesh's vertices.
    static VertexPositions ReferenceOf(const SurfaceModel& model, const SurfaceMesh& mesh);
};

// The three nearest vertices, nearest first (-1 and 1000 where none).
struct ThreeNearestVertices {
    std::int32_t index[3] = {-1, -1, -1};
    float distance[3] = {1000.0f, 1000.0f, 1000.0f};
};

// The distance below which a vertex counts.
inline constexpr float kNearestVertexReach = 1000.0f;

// The nearest of all vertices to (x, y, z); -1 when none lies within reach.
int FindNearestVertexInMesh(const VertexPositions& positions, float x, float y, float z);
ThreeNearestVertices FindThreeNearestVertices(const VertexPositions& positions, float x, float y, float z);

// The breadth-first region of a local search: the start vertex, then the
// neighbours whose colour code is not negative, until n vertices are
// collected. Keeps its visit marks between calls (one per thread).
class LocalVertexRegion {
public:
    // The region of at most n vertices around start in the mesh (its rings and
    // codes); empty when start is not a vertex. Valid until the next call.
    const std::vector<std::int32_t>& Collect(const SurfaceMesh& mesh, int start, int n);

private:
    std::vector<std::uint32_t> m_stamp;
    std::uint32_t m_generation = 0;
    std::vector<std::int32_t> m_region;
};

// The nearest within the region of n vertices around start; -1 when none
// lies within reach.
int FindNearestVertexLocal(const SurfaceMesh& mesh, const VertexPositions& positions, float x, float y, float z,
                           int start, int n, LocalVertexRegion& region);
ThreeNearestVertices FindThreeNearestVerticesLocal(const SurfaceMesh& mesh, const VertexPositions& positions, float x,
                                                   float y, float z, int start, int n, LocalVertexRegion& region);

// The window's search, arguments in the order (z, x, y) of the landmark
// tables: the current mesh's vertex nearest to the point, or with `linked`
// the one whose folded-mesh position is nearest. -1 when none; without a
// linked mesh the message kNoLinkedMeshMessage.
int FindNearestVertex(const SurfaceModel& model, float z, float x, float y, bool linked, std::string& message);

extern const char* const kNoLinkedMeshMessage;
