#pragma once
// Picking on the surface window: which triangle lies under a window point
// (a ray cast through the window's camera, Qt- and GL-free), and what mouse
// tools B (mesh selection), D (path painting) and E (region fill) do with the
// hit, the region fill itself and the status-bar readout of a picked vertex.

#include "surface/window/SurfaceViewRules.h"

#include <cstdint>
#include <string>
#include <vector>

class SurfaceModel;
struct SurfaceMesh;

// The camera's model-view matrix as the viewpoint loads it (GL order).
GlMatrix SurfaceViewMatrix(const SurfaceModel& model);

// A ray in scene coordinates (after the mesh placement, before the camera).
struct SurfaceRay {
    double origin[3] = {0, 0, 0};
    double direction[3] = {0, 0, 1};
};

// The ray under window point (x, y), y counted from the bottom, of a window
// of the given size with the projection and view matrices; false when the
// matrices are singular or the size is empty.
bool RayThroughWindowPoint(const GlMatrix& projection, const GlMatrix& view, int width, int height, double x, double y,
                           SurfaceRay& ray);

// One hit of a ray on a mesh: the triangle and its distance along the ray.
struct SurfaceTriangleHit {
    int triangle = -1;
    double t = 0.0;
};

// The nearest triangle of a mesh hit by the scene ray, as the mesh is drawn
// (its centre, rotation and the window's mirroring; triangles with a cut
// corner are left out unless cut vertices are shown; the slicing cut-away
// drops what it does not draw). triangle -1 when nothing is hit.
SurfaceTriangleHit PickMeshTriangle(const SurfaceModel& model, const SurfaceMesh& mesh, const SurfaceRay& ray);

// The paint code of tools D and E: -1000 in deletion mode, 0 for fill
// colour index -1, else the convex code of the fill colour.
std::int32_t PaintCodeOf(const SurfaceModel& model);

// The region fill of the start vertex on the current mesh with the window's
// fill rule; the number of vertices painted.
int FloodFillMeshRegion(SurfaceModel& model, int startVertex);

// Path painting of tool D up to vertex r (the first click paints the
// triangle's corners); the path's length in vertices. A path stops when no
// vertex is left to step to, or after kMaxPathExclusions visited neighbours.
int PaintPathTo(SurfaceModel& model, int triangle, int r, bool shift);
inline constexpr int kMaxPathExclusions = 10000;

// The status readout of a picked vertex; the coordinates are the shown
// mesh's (x, y, z) of the vertex.
std::string VertexStatusText(const SurfaceModel& model, const SurfaceMesh& mesh, int vertex, const float xyz[3]);

// What the picking step did, for the window to finish.
struct SurfacePickOutcome {
    enum class Kind { NoHit, MeshSelected, Painted, Filled, Vertex };
    Kind kind = Kind::NoHit;
    int mesh = -1;
    int triangle = -1;
    int vertex = -1;
    std::string statusText;
};

// The pick at window point (x, y from the bottom): the hit chosen and tools
// B, D (Ctrl: fill) and E carried out on the model. A plain vertex pick only
// records the vertex (m_anRecentVertices); the window carries out the rest.
SurfacePickOutcome PickOnModel(SurfaceModel& model, const GlMatrix& projection, int width, int height, int x, int y,
                               bool shift, bool ctrl);

inline constexpr const char* kNoSurfaceHitText = " No surface hit by mouse selection!";
