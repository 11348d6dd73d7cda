#pragma once
// The surface maps of a mesh: per-vertex float values (t, F, correlation or
// lag-coded cross-correlation values) with their display settings, and the
// ways a map is made: sampled from a 3D statistical map along the vertex
// normals, from the mesh's patch colours, the marking of vertices near
// labelled voxels, and the smoothing of a map over the mesh. Qt-free.
//
// A map set owns its containers; freeing it empties them. Lag-coded values
// (map type 3): |trunc(v)| is 1000 x lag, v - trunc(v) the correlation with
// its sign.

#include "platform/StoredNames.h"

#include <cstdint>
#include <string>
#include <vector>

struct SurfaceMesh;

// The statistical types of a map set (the document's map type codes).
enum SurfaceMapType : int { kSmpTypeT = 1, kSmpTypeCorrelation = 2, kSmpTypeLag = 3, kSmpTypeF = 4 };

// A name (the source mesh, a map's name) holds at most kSmpNameCapacity - 1
// bytes: the one limit of stored names (platform/StoredNames.h).
inline constexpr int kSmpNameCapacity = static_cast<int>(gy::kMaxStoredNameBytes) + 1;
// A file holds at most this many maps (its 16-bit count).
inline constexpr int kSmpMaxMaps = 65535;
inline constexpr const char* kSmpUntitledFile = "untitled.smp";
inline constexpr const char* kSmpDefaultName = "<SMP>";
inline constexpr const char* kSmpNoSourceName = "<noname>";

// One map: its values and display settings.
struct SurfaceMap {
    std::vector<float> MapValues;
    std::int32_t ClusterSize = 50;
    std::uint8_t UseCluster = 1;
    float ThreshMin = 0.4f;
    float ThreshMax = 0.8f;
    std::int32_t DF1 = 0;
    std::int32_t DF2 = 0;
    std::int32_t MapReserved = 0;
    std::string MapName = kSmpDefaultName;
    std::uint32_t ColorMin = 0;  // red bits 0-7, green 8-15, blue 16-23
    std::uint32_t ColorMax = 0;
    std::uint8_t UseSMPColors = 1;
    float TranspColor = 1.0f;
};

// The map block of a mesh.
struct SurfaceMapSet {
    std::int32_t NrOfMaps = 0;
    std::int32_t NrOfMapVertices = 0;
    std::string MapSourceSRF;
    std::int32_t MapType = kSmpTypeT;
    std::int32_t NrOfLags = 0;
    std::int32_t ShowCorrelationValues = 0;
    std::string MapFileName;
    std::vector<std::string> ReadFrom;  // the map files the maps were loaded and added from
    std::vector<SurfaceMap> Maps;
    std::int32_t NrOfShownMaps = 0;
    std::vector<std::int32_t> ShownMaps;

    // Frees every map and the file names; NrOfMaps 0.
    void Free();
    // The map of an index, or null when there is none.
    SurfaceMap* Map(int index);
    const SurfaceMap* Map(int index) const;
};

// Packs and unpacks a colour (red in bits 0-7).
constexpr std::uint32_t PackSmpColor(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r & 255) | (static_cast<std::uint32_t>(g & 255) << 8) |
           (static_cast<std::uint32_t>(b & 255) << 16);
}
inline int SmpRed(std::uint32_t c) { return static_cast<int>(c & 255u); }
inline int SmpGreen(std::uint32_t c) { return static_cast<int>((c >> 8) & 255u); }
inline int SmpBlue(std::uint32_t c) { return static_cast<int>((c >> 16) & 255u); }

// A fresh map's settings with the default colours of its index in the list.
SurfaceMap DefaultSurfaceMap(int index, int nrOfVertices);

// n fresh slots with the defaults, "untitled.smp", no map shown; value arrays
// of the mesh's vertex count. NrOfMaps is the caller's.
void AllocateSurfaceMaps(SurfaceMesh& mesh, int n);
// n more slots with the defaults (colours by their overall index), no map
// shown, the file name kept. NrOfMaps is the caller's.
void AppendSurfaceMaps(SurfaceMesh& mesh, int n);
void FreeSurfaceMaps(SurfaceMesh& mesh);

// Lag and correlation of a lag-coded value. The lag is |trunc(v)| / 1000,
// rounded, held at kMaxCodedLag (beyond every map's lags: a map file may hold
// any float), and 0 for a NaN.
inline constexpr int kMaxCodedLag = 1 << 24;
int LagOfCodedValue(float v);
float CorrelationOfCodedValue(float v);
// r combined with the lag part lag1000 (1000 x lag): added when r >= 0.
float LagCodedValue(float r, float lag1000);

// The document's 3D statistical map as the sampling reads it: values with x
// fastest inside the inclusive box.
struct SurfaceMapVolume {
    const float* values = nullptr;
    int xStart = 0, xEnd = -1, yStart = 0, yEnd = -1, zStart = 0, zEnd = -1;
    int mapType = kSmpTypeT;
    int lags = 0;
    float threshMin = 0.4f, threshMax = 0.8f;
    int df1 = 0, df2 = 0;

    bool Inside(int x, int y, int z) const
    {
        return x >= xStart && x <= xEnd && y >= yStart && y <= yEnd && z >= zStart && z <= zEnd;
    }
    float At(int x, int y, int z) const;
};

// Coordinates and normals of the vertices the sampling walks from (the
// current mesh, or the linked folded mesh).
struct SurfaceSamplingGeometry {
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;
    const float* nx = nullptr;
    const float* ny = nullptr;
    const float* nz = nullptr;
    int nVertices = 0;
};
SurfaceSamplingGeometry SamplingGeometryOf(const SurfaceMesh& mesh);

// The value of every vertex sampled at depths from, from + 1, ... <= to
// against the normal (out holds geometry.nVertices values). A start above the
// end gives zeros.
void SampleMapAlongNormals(const SurfaceMapVolume& map, const SurfaceSamplingGeometry& geometry, float depthFrom,
                           float depthTo, float* out);

// The message of a map whose type differs from the mesh's maps.
extern const char* const kSmpTypeMismatchMessage;

// Appends a map sampled from the 3D map (nothing without one: false with an
// empty message). False with the type message when the mesh's maps have
// another type. sourceName: the mesh file's name ("" gives "<noname>").
bool CreateSMPFrom3DMap(SurfaceMesh& mesh, const SurfaceMapVolume& map, const SurfaceSamplingGeometry& geometry,
                        float depthFrom, float depthTo, const std::string& sourceName, std::string& message);
// Appends a map of 1.0 at patch-coloured vertices (codes 10000 and above).
bool CreateSMPFromMeshColors(SurfaceMesh& mesh, const std::string& sourceName, std::string& message);

// Gives the vertices near a labelled voxel (byte above 224) of the volume the
// patch code 10000 + 2 x index. Nothing for a grid mesh. The number marked.
int ProjectMarkedVoxelsToMesh(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry,
                              const std::uint8_t* volume, int dimX, int dimY, int dimZ, float depthFrom,
                              float depthTo, int index);

// One smoothing pass of map mapIndex over the neighbour rings. Lag maps
// smooth the correlation part when significance is set, and the lag part
// linearly (lags) or on the circle of NrOfLags lags (lagsCircular, which
// wins). A circular pass with NrOfLags below 1 keeps the vertex's own lag.
void SmoothSMP(SurfaceMesh& mesh, int mapIndex, bool significance, bool lags, bool lagsCircular);
