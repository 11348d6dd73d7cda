#pragma once
// The operations that relate the current mesh to a second one: the morph
// towards the linked folded mesh, centring a sphere, the vertex mapping from
// the first of two spheres to the second and the first sphere set onto the
// second's positions through it, merging all meshes into one, cut paths and
// region fills, and the automatic cutting and unfolding of a hemisphere from
// 26 landmark rows in the folded mesh's coordinates. Qt-free: the window's
// commands add the message boxes, the wait cursor and the repaints.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SurfaceModel;
struct SurfaceMesh;

// A landmark row of the automatic cuts: start A and end B as (z, x, y), the
// mesh's VertexZ, VertexX, VertexY order (z the left-right axis, mirrored
// for a left hemisphere).
struct CutLandmarkRow {
    float a[3];
    float b[3];
    bool hasEnd;
};
inline constexpr int kCutLandmarkRows = 26;
extern const CutLandmarkRow kCutLandmarks[kCutLandmarkRows];

// The region of the local nearest search of the sphere mapping.
inline constexpr int kSphereMappingRegion = 150;

extern const char* const kNeedTwoSpheresMessage;
extern const char* const kNeedTwoMeshesMessage;
extern const char* const kMappedVertexMissingMessage;
extern const char* const kNoLinkedMorphMessage;
extern const char* const kLinkedVertexCountMessage;

// True when the mean VertexZ of the current mesh is at most 128; false
// without a current mesh.
bool IsLeftHemisphere(const SurfaceModel& model);

// Moves the current mesh's mean position to (128, 128, 128) and sets
// SphereCenter there and SphereMapRadius and SphereRadius to the mean
// distance of the vertices from it; false without a mesh with vertices.
bool CenterMesh(SurfaceModel& model);

// "Map sph-sph": SphereMapping from the first of exactly two meshes to the
// second by a breadth-first walk with local nearest searches; false with a
// message.
bool MapSphereToSphere(SurfaceModel& model, std::string& message);
// "Set sph to hemi": every mapped vertex of the first mesh takes its linked
// vertex's position; the first mesh becomes current (normals recomputed), the
// second is hidden. False with a message (positions already set stay).
bool SetSphereToHemisphere(SurfaceModel& model, std::string& message);

// All meshes concatenated into one, which becomes the only mesh (display
// lists deleted through deleteList). False with a message, nothing changed,
// when there are fewer than two meshes, the list has no free record for the
// merged mesh or the counts would overflow.
bool MergeMeshes(SurfaceModel& model, const std::function<void(std::uint32_t list)>& deleteList,
                 std::string& message);

// The paint code of the cuts and fills: -1000 in deletion mode, 0 for fill
// colour index -1, else 10000 + 2 x the fill colour index.
std::int32_t CutPaintCode(const SurfaceModel& model);
// Paints a path of vertices on the current mesh from s towards t (each step
// to the admissible neighbour nearest to t); the last vertex painted, -1 when
// nothing was painted. The list of excluded vertices grows as needed.
int CutPath(SurfaceModel& model, int s, int t);
// Fills the region of s's colour pair with the paint code; the number of
// vertices painted.
int FillRegionFrom(SurfaceModel& model, int s);

// "Auto cut" on the folded positions of the linked mesh; false with a
// message when no mesh is linked (cuts already done stay).
bool AutoCut(SurfaceModel& model, std::string& message);
// The cuts, fills, plane projection and morphing settings of "Auto unfold";
// the window then rebuilds the unfolding vectors and colours by curvature.
// False with a message when no mesh is linked.
bool AutoUnfoldCuts(SurfaceModel& model, std::string& message);

// The morph towards the linked mesh: the start positions and the reference
// codes, taken once; each frame blends positions and colours.
struct LinkedMorph {
    std::vector<float> x, y, z;
    std::vector<std::int32_t> codes;
};
// False with a message without a linked mesh of the same vertex count.
bool BeginMorphToLinkedMesh(const SurfaceModel& model, LinkedMorph& morph, std::string& message);
// The frame at time t (0 to 2): c = t up to 1, then 2 - t; positions
// c x reference + (1 - c) x start, colours the packed blend of the reference
// code drawn with the mesh's and with the reference colours. Normals are the
// caller's.
void MorphToLinkedFrame(SurfaceModel& model, const LinkedMorph& morph, float t);
