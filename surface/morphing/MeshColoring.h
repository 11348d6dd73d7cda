#pragma once
// Colouring a mesh from its geometry or from the document's 3D map: the
// convex and concave classes of the two-ring normal test (or the curvature
// map made from the same test), the projection of the 3D statistical map
// onto the vertices ("Read func") and the two colour resets. Qt-free; the
// surface window's members call these with its settings and the document's
// maps.

#include "surface/maps/SurfaceMaps.h"

#include <cstdint>
#include <functional>
#include <string>

struct SurfaceMesh;
class SurfaceModel;

// The room of a curvature neighbourhood: the ring of a vertex and the rings
// of its ring members. Rings hold at most 12 entries, so the list never
// needs more than 12 + 12 x 12 = 156 entries; entries past this room are not
// taken (the test of such a vertex reads its first 100 neighbours).
inline constexpr int kCurvatureNeighbourhoodRoom = 100;

// The positions and normals the colouring reads: those of the linked
// reference mesh when UseInfoFromFile is on and it holds the mesh's vertex
// count, else the mesh's own (null arrays when they do not match the counts).
SurfaceSamplingGeometry ColoringGeometryOf(const SurfaceModel& model, const SurfaceMesh& mesh);

// The convex (0) and concave (1) classes of a mesh with neighbour records
// (IndirectMesh 0) from the positions and normals of `geometry`: a vertex is
// convex when the mean distance of its two-ring neighbourhood grows less
// than by the factor 1 - bias/100 when every point moves by its normal.
// Patch codes keep their patch and take the parity of the class; packed
// colours and hidden vertices are left alone. With mapValues (one float per
// vertex) the codes are left and the value d' - d of each visible vertex
// with neighbours is written instead. A grid mesh (IndirectMesh not 0) is
// classed over its four grid neighbours with its own geometry and no bias;
// it writes no map values.
void ClassifyMeshCurvature(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry, int biasPercent,
                           float* mapValues = nullptr);

// Adds the map slot of a curvature map (type 1, threshold 0 to 0.3, name
// "Curvature", source the mesh file name, "<noname>" when it is empty).
// False with the type message when the mesh's maps are of another type.
// NrOfMaps is the caller's (the index of the new slot is NrOfMaps).
bool PrepareCurvatureMap(SurfaceMesh& mesh, std::string& meshFile, std::string& message);

// The curvature colouring of the model's current mesh; with `asMap` a
// curvature map is added instead. False (with a message when there is one)
// when nothing was done.
bool ColorByCurvatureInModel(SurfaceModel& model, bool asMap, std::string& message);

// "Reset colors": every visible code of a mesh with neighbour records becomes 0.
void ResetMeshColors(SurfaceMesh& mesh);
// "Reset colors2": without `all`, the codes 0, 1 and 10000 to 10019 lose
// their concave bit and every other visible code becomes 0; with `all` (a
// mesh with neighbour records only) every code becomes 0.
void ResetCurvatureColors(SurfaceMesh& mesh, bool all);

// The document's 3D maps as "Read func" reads them.
struct VolumeMapColoringSource {
    SurfaceMapVolume floatMap;                 // values null: none
    const std::uint8_t* byteMap1 = nullptr;    // one byte per voxel of the volume
    const std::uint8_t* byteMap2 = nullptr;
    const std::uint8_t* lagVolume = nullptr;   // lag + 10 per voxel
    int dimX = 0, dimY = 0, dimZ = 0;
    bool showMap1 = false, showMap2 = false;
    bool minOfTwo = false;  // two byte maps: the smaller byte (else the larger)
    bool overlap = false;
    int pairMode = 0;
    int colorScheme = 0;
    int mapType = kSmpTypeT;
    int mapLags = 0;
    int ccMapFormat = 0;
    bool showCCCorrelationValues = false;
    float threshMin = 0.4f, threshMax = 0.8f;
    bool positive = true, negative = true;
    // The cluster test at a voxel: whether the grown cluster is large enough.
    // onlyMap 0 with the maps as shown, 1 or 2 with only that byte map shown.
    // Empty: every test passes.
    std::function<bool(int x, int y, int z, int onlyMap)> clusterTest;
};

// Which map "Read func" reads.
enum class VolumeMapChoice { None, Float, Both, First, Second };
VolumeMapChoice ChooseVolumeMap(const VolumeMapColoringSource& source);

// "Read func": the overlay codes 1000 to 1019 from the map sampled at the
// depths from, from + 1, ... <= to against the normals of `geometry`. Only a
// mesh with neighbour records. A vertex none of whose sampled points lies in
// the volume keeps its code (no cluster test or lag is read outside it).
// The number of vertices whose code changed.
int ProjectVolumeMapToMesh(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry,
                           const VolumeMapColoringSource& source, float depthFrom, float depthTo);

// The overlay colour index 0..9 of a value at or above the lower threshold
// (9 when the upper threshold is not above the lower one).
int OverlayColorIndex(float value, float threshMin, float threshMax);
// The lag colour index 0..19 of lag `lag` out of `mapLags` lags (0 with a
// single lag; lags beyond the last give 19).
int LagColorIndex(float lag, int mapLags);
