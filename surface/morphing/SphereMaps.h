#pragma once
// Sphere maps: the surface maps of a spherical mesh stored over polar angle
// and azimuth about the sphere's centre, grids of 180 x 360 floats (row t the
// polar angle in degrees from +Z, column p the azimuth from +X towards +Y).
// They are filled from the current mesh's maps, turned back into surface maps
// of any spherical mesh, kept in the .shm file, and a grid of coordinate
// lines on the sphere is made as fibres. Qt-free.
//
// .shm (little-endian): uint16 version 1, uint16 number of maps n, then n
// grids of 64,800 floats in row order.

#include "surface/maps/SurfaceMapColoring.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SurfaceModel;

inline constexpr int kSphereMapValues = kSphereMapRows * kSphereMapColumns;
inline constexpr std::size_t kSphereMapBytes = kSphereMapValues * sizeof(float);
// The region of the local three-nearest search of the fill.
inline constexpr int kSphereFillRegion = 100;

extern const char* const kShmOpenMessage;
extern const char* const kShmVersionMessage;
extern const char* const kSphereMapFilledMessage;

// The point of the sphere for (theta, phi) in degrees.
void SpherePoint(const float center[3], float radius, float theta, float phi, float out[3]);

// The .shm bytes: the grids are replaced only after a whole valid read (false
// with a message, grids unchanged). A version of 2 or more, a count that the
// bytes cannot hold or a short file is refused.
bool ParseShm(std::string_view bytes, std::vector<std::vector<float>>& grids, std::string& message);
std::string FormatShm(const std::vector<std::vector<float>>& grids);
bool ReadShmFile(const std::string& path, std::vector<std::vector<float>>& grids, std::string& message);
// Through the replacing writer; false with a message when the file cannot be
// written or the maps cannot be stored (more than 65,535, a grid of the wrong size).
bool WriteShmFile(const std::string& path, const std::vector<std::vector<float>>& grids, std::string& message);
// The extension is "shm" in any case.
bool HasShmExtension(const std::string& path);

// The five display options of the "SMP and Sphere Maps Options" dialog.
struct SphereMapsOptionsValues {
    bool showNegative = true;
    bool overdraw = false;
    bool useSphereMaps = false;
    bool blendSphereMaps = false;
    bool bilinear = true;

    static SphereMapsOptionsValues Of(const SurfaceModel& model);
    void ApplyTo(SurfaceModel& model) const;
};

// Frees the model's sphere maps (m_nSphereMaps 0).
void FreeSphereMaps(SurfaceModel& model);
// Takes grids as the model's sphere maps and centres the current mesh.
void SetSphereMaps(SurfaceModel& model, std::vector<std::vector<float>> grids);

// "Fill sphere maps": one grid per surface map of the current mesh (centred
// first), each sample the distance-weighted mix of the two nearest vertices'
// values. False (nothing changed) without a current mesh with maps.
bool FillSphereMaps(SurfaceModel& model);
// "SHM -> SMP": one surface map per sphere map appended to the current mesh,
// read in each vertex's direction. False with a message when the mesh's maps
// are of another type; false without a message when there is nothing to do.
bool CreateSMPsFromSphereMaps(SurfaceModel& model, std::string& message);
// The 17 coordinate lines (5 of constant theta, 12 of constant phi) as the
// window's fibres, after centring the current mesh.
bool CreateSphereCoordinateLines(SurfaceModel& model);
