#pragma once
// Background colour files (.bcl): the current mesh's convex and concave
// colours and the ten patch colours (convex and concave shades) as bytes.
//
//   BCLversion: 1.0
//   NrOfConvexConcaveColors: 11
//   <empty line>
//   mesh colours "%3i %3i %3i   %3i %3i %3i", then an empty line
//   ten lines in the same format, line k patch colour k
//
// Qt-free.

#include <string>

struct SurfaceMesh;

// The colours of a .bcl file: the mesh's convex and concave colours and the
// patch colour table (per patch: convex R, G, B, concave R, G, B; 0-255).
struct BackgroundColors {
    int mesh[6] = {0, 0, 0, 0, 0, 0};
    int patch[10][6] = {};
};

// The text of a .bcl file for the mesh's Color1 and Color2 (each component
// × 255 + 0.5, truncated) and the patch table.
std::string FormatBclText(const SurfaceMesh& mesh, const int patch[10][6]);
// Writes the file (replacing it whole); false with the reason in message.
bool WriteBclFile(const std::string& path, const SurfaceMesh& mesh, const int patch[10][6], std::string& message);

enum class BclReadResult {
    Taken,
    OtherVersion,  // another version or colour count: ignored without a message
    Refused,       // malformed or short: message set, nothing taken
};

// Parses a .bcl text; values outside 0-255 are clamped.
BclReadResult ParseBclText(const std::string& text, const std::string& path, BackgroundColors& colors,
                           std::string& message);
// Reads the file; with Taken the caller stores the colours.
BclReadResult ReadBclFile(const std::string& path, BackgroundColors& colors, std::string& message);
// The mesh colours of a file into Color1 and Color2 (value / 255; alpha kept).
void ApplyBclMeshColors(const BackgroundColors& colors, SurfaceMesh& mesh);
