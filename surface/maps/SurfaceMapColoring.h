#pragma once
// The colouring of a mesh from its shown surface maps: thresholds, a colour
// ramp or the overlay colours, transparency over the base colours, removal
// of small clusters by area, overdraw or average of the shown maps, and the
// same rules for sphere maps read through each vertex's direction from the
// sphere's centre. Qt-free.
//
// The base colours are the mesh's ColorUndo copy: the first painting saves
// the codes there, every later one restores them first. Painting writes
// packed colour codes and never touches a vertex with a negative code.

#include "surface/maps/SurfaceMaps.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SurfaceMesh;

// The switches that shape the painting: the window's display options and the
// document's overlay switches, with the overlay colours (entries 0 to 9
// positive values from low to high, 10 to 19 negative values).
struct SurfaceMapPaintOptions {
    bool showNegative = true;        // m_bShowNegativeSMPValues
    bool overdraw = false;           // m_bOverdrawSMPMode
    bool useSphereMaps = false;      // m_bUseSphereMapsForSMPs
    bool blendSphereMaps = false;    // m_bBlendSphereMapsWithSMPs
    bool bilinearSphereMaps = true;  // m_bBilinearSphereMaps
    bool positive = true;            // the document shows positive values
    bool showCCCorrelation = false;  // lag maps shown by their correlation
    int ccMapFormat = 0;             // the maps came from an old cross-correlation map
    std::array<std::array<std::uint8_t, 3>, 20> lut{};
};

// Sphere maps: grids of 180 x 360 values (row theta from +z, column phi from
// +x towards +y, in degrees), read around the centre with the radius.
inline constexpr int kSphereMapRows = 180;
inline constexpr int kSphereMapColumns = 360;
struct SurfaceSphereMaps {
    std::vector<std::vector<float>> grids;  // kSphereMapRows x kSphereMapColumns each
    float center[3] = {0, 0, 0};
    float radius = 1.0f;
};

extern const char* const kSphereMapCountMessage;

// The value of a grid in the direction (theta, phi) in degrees: bilinear
// between rows i and (i + 1) mod 180 and columns j and (j + 1) mod 360 (i, j
// the truncated angles), or the element of the rounded angles.
float SphereMapValueAt(const std::vector<float>& grid, double theta, double phi, bool bilinear);
// The direction (theta from +z, phi from +x towards +y, in degrees) of point
// (x, y, z) about the centre (z clamped to the radius).
void SphereMapDirection(const float center[3], float radius, float x, float y, float z, double& theta, double& phi);

// Red, green and blue (0..255) of a code for the painting: a packed code its
// bytes, any other non-zero code Color2, 0 Color1 (times 255, truncated).
std::array<int, 3> DecodeMapVertexColor(std::int32_t code, const SurfaceMesh& mesh);

// Saves the codes into ColorUndo when the mesh has none, else restores them.
void SaveOrRestoreBaseColors(SurfaceMesh& mesh);

// The vertex-to-triangle table of a mesh (rows in CSR form), rebuilt for each
// cluster pass and kept between calls.
struct VertexTriangleTable {
    std::vector<std::int32_t> start;     // nv + 1
    std::vector<std::int32_t> triangle;  // triangle indices
    void Build(const SurfaceMesh& mesh);
};

// Sets the colour entries (-1: none) of regions whose area is at most
// minArea mm^2 back to the base codes (0 without ColorUndo). Areas are taken
// from geometry (the mesh's own or the linked folded mesh's coordinates).
void RemoveSmallMapClusters(const SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry,
                            VertexTriangleTable& table, std::vector<std::int32_t>& colors, int minArea);

// Paints the shown maps onto the mesh's codes (the base colours must be in
// place). Nothing without maps, shown maps, or on a grid mesh.
void ColorMeshFromSMPs(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry, VertexTriangleTable& table,
                       const SurfaceMapPaintOptions& options);
// The same from the sphere maps paired with the shown maps; false with the
// count message when their number differs from the mesh's map count.
bool ColorMeshFromSphereMaps(SurfaceMesh& mesh, const SurfaceSphereMaps& sphereMaps,
                             const SurfaceSamplingGeometry& geometry, VertexTriangleTable& table,
                             const SurfaceMapPaintOptions& options, std::string& message);

// The whole chain: base colours, then surface maps, sphere maps or both
// blended; a mesh without maps is left as it is. sphereMaps may be null (no
// sphere maps). False with a message.
bool UpdateMeshColorsFromMaps(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry,
                              VertexTriangleTable& table, const SurfaceMapPaintOptions& options,
                              const SurfaceSphereMaps* sphereMaps, std::string& message);
