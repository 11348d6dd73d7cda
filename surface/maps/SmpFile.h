#pragma once
// Surface map files (.smp): little-endian binary, a header (version, vertex
// count, map count, map type, lag count, source mesh name) and per map its
// settings, name and values. Versions 0 to 2 are read, 2 is written; maps of
// versions 0 and 1 take the colour, cluster and transparency defaults of
// their index. Qt-free.
//
// The reader checks the version and the vertex count first, bounds every
// count by the bytes that remain, refuses names longer than the one limit of
// stored names (kSmpNameCapacity - 1 bytes),
// and fills the caller's mesh only after the whole file was read, so a
// refused Load or Add keeps the mesh's maps.

#include "surface/maps/SurfaceMaps.h"

#include <cstdint>
#include <string>
#include <string_view>

struct SurfaceMesh;

inline constexpr int kSmpWrittenVersion = 2;

extern const char* const kSmpCannotOpenMessage;
extern const char* const kSmpVersionMessage;
extern const char* const kSmpLoadVertexMessage;
extern const char* const kSmpAddVertexMessage;
extern const char* const kSmpDamagedMessage;
extern const char* const kSmpLongNameMessage;
extern const char* const kSmpExtensionMessage;

enum class SmpReadMode { Load, Add };

// What a file holds: its version, the header's lag count as stored, and the
// maps (NrOfMaps, NrOfMapVertices, MapType, NrOfLags: the stored count when
// the type is 3, else 0; MapSourceSRF).
struct SmpFileContents {
    int version = 0;
    SurfaceMapSet maps;
};

// Reads the bytes for a mesh of meshVertices vertices. Add refuses a map type
// other than meshMapType. Maps of versions 0 and 1 get the default colours of
// their index counted from firstIndex. False with the message.
bool ParseSmpBytes(std::string_view bytes, int meshVertices, SmpReadMode mode, int meshMapType, int firstIndex,
                   SmpFileContents& out, std::string& message);

// "" when the map set can be written so that it reads back as it is; else the
// refusal: more than kSmpMaxMaps maps, a name longer than kSmpNameCapacity - 1
// bytes or holding a zero byte, a map type or lag count beyond its field.
std::string SmpWriteRefusal(const SurfaceMapSet& maps);
// The version 2 bytes of a map set with nrOfVertices values per map (a set
// that SmpWriteRefusal refuses is not to be written).
std::string FormatSmpBytes(const SurfaceMapSet& maps, int nrOfVertices);

// Whether the file name ends in ".smp", in any case.
bool HasSmpExtension(const std::string& path);

// Load: the file's maps replace the mesh's (none shown, MapFileName the
// path). Add: appended to the mesh's (Load when it has none); refused when
// the maps together would be more than a file holds (kSmpMaxMaps). The source
// mesh name read is given back for the status bar. False with the message;
// the mesh's maps are then as they were.
bool LoadSurfaceMaps(SurfaceMesh& mesh, const std::string& path, std::string& source, std::string& message);
bool AddSurfaceMaps(SurfaceMesh& mesh, const std::string& path, std::string& source, std::string& message);

// Writes the mesh's maps as version 2 through a temporary file renamed over
// the target; MapFileName becomes the path. False with the message (the
// refusal of SmpWriteRefusal: nothing is written and the maps keep their
// file name).
bool SaveSurfaceMaps(SurfaceMesh& mesh, const std::string& path, std::string& message);
