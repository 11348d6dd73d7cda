#pragma once
// Surface mesh files (.srf): the little-endian binary layout (versions below
// 1.0 without colours, 1.0 with colours, 3.0 with triangle strips; 3.0 is
// written) and the older whitespace-separated text variant of ordinary and
// grid meshes (read only). Qt-free.
//
// A reader fills a fresh record and changes nothing else: a refused file
// leaves the caller's meshes as they were. It refuses, with a message that
// names the file and the field, a file that ends early, counts that the file
// cannot hold, an unknown version, a vertex with more than 12 neighbours,
// vertex indices outside the mesh, and a grid larger than its vertices. The
// normals are taken from the file as they stand; the caller recomputes them.

#include "surface/meshes/SurfaceMesh.h"

#include <cstdint>
#include <string>
#include <string_view>

// What a read found besides the mesh.
struct SrfFileInfo {
    float version = 0.0f;
    bool text = false;         // the text variant
    bool grid = false;         // a grid mesh (text variant only)
    float gridSpacing = 0.0f;  // the grid's spacing
};

// The version the writer gives its files.
inline constexpr float kSrfWrittenVersion = 3.0f;
// The largest text variant read (the binary layout is bounded by its counts).
inline constexpr std::uint64_t kMaxSrfTextBytes = std::uint64_t(1) << 31;

// The message of a file that cannot be opened for reading.
extern const char* const kSrfCannotOpenMessage;
// Whether a message of ReadSrfFile says that the file could not be opened:
// kSrfCannotOpenMessage, then a line with the file and the reason.
bool SrfFileNotOpened(const std::string& message);
// The message of a file that cannot be created for writing.
extern const char* const kSrfCannotCreateMessage;

// Reads the file's bytes as held in memory (path only names the file in
// messages). True with the mesh in `mesh` (a fresh record: HasGeometry 1, the
// slicing defaults, NoCutVertices from its codes; for a binary file whose
// indirect flag is set, nothing after that flag is read and the record stays
// without geometry, IndirectMesh 1); false with the message.
bool ParseSrfBytes(std::string_view bytes, const std::string& path, SurfaceMesh& mesh, SrfFileInfo& info,
                   std::string& message);

// Reads a file: the binary layout straight from the file into the mesh's
// arrays, the text variant as a whole.
bool ReadSrfFile(const std::string& path, SurfaceMesh& mesh, SrfFileInfo& info, std::string& message);

// The binary layout (version 3.0, indirect 0) of an ordinary mesh.
std::string FormatSrfBytes(const SurfaceMesh& mesh);

// Writes the mesh through a temporary file renamed over the target, so a
// failed save keeps the old file. A grid mesh is refused (the binary layout
// has no place for its grid). False with the message.
bool WriteSrfFile(const std::string& path, const SurfaceMesh& mesh, std::string& message);

// The path of a companion file: the mesh path with the extension of its file
// name replaced by ext (".vwp"); "" when the file name has no extension (a
// "." in a folder name does not count).
std::string SrfCompanionPath(const std::string& path, const std::string& ext);
