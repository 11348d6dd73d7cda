#pragma once
// The vertex colour codes of a surface mesh and their one decoder.
//
//   0                         Color1 of the mesh (convex)
//   1 .. 999                  Color2 of the mesh (concave)
//   1000 .. 1019              overlay colour code - 1000 of the 2D view's 20 map colours
//   10000 + 2k, k = 0 .. 9    convex shade of patch colour k
//   10001 + 2k                concave shade of patch colour k
//   0x3F000000 and above      packed RGB: 0x3F000000 + R·65536 + G·256 + B
//   below 0                   cut vertex (the cut colour); -1000: deleted by a fill
//
// Codes 1020 .. 9999 and 10020 .. 0x3EFFFFFF are not valid; they decode to
// the cut colour and never index past a table.

#include <cstdint>

struct SurfaceMesh;

enum class VertexColorClass {
    Convex,        // 0
    Concave,       // 1 .. 999
    Overlay,       // 1000 .. 1019
    PatchConvex,   // 10000 + 2k
    PatchConcave,  // 10001 + 2k
    PackedRGB,     // 0x3F000000 and above
    Cut,           // below 0
    Invalid,       // 1020 .. 9999, 10020 .. 0x3EFFFFFF
};

inline constexpr std::int32_t kPackedRGBBase = 0x3F000000;
inline constexpr std::int32_t kOverlayCodeBase = 1000;
inline constexpr std::int32_t kPatchCodeBase = 10000;
inline constexpr std::int32_t kDeletedVertexCode = -1000;
inline constexpr int kOverlayColors = 20;
inline constexpr int kPatchColors = 10;

VertexColorClass ClassifyVertexColor(std::int32_t code);

// The packed code of a colour (bytes 0..255).
constexpr std::int32_t PackedRGBCode(int r, int g, int b)
{
    return kPackedRGBBase + r * 65536 + g * 256 + b;
}

// A colour component (nominally 0..1, as a mesh file may hold any float) times
// 255, truncated: beyond int it is held at int's ends, a NaN gives 0.
int ColorComponentTimes255(float c);

// The view-wide colour tables that the codes refer to.
struct SurfaceColorTables {
    SurfaceColorTables();

    // Six planes of ten: convex R, G, B, concave R, G, B.
    float m_afPatchColors[6][kPatchColors];
    float m_afCutColor[4] = {0.8f, 0.1f, 0.1f, 1.0f};
    // Two pairs of curvature colours (convex, concave): the pair of every
    // record and the pair of the boundary reconstruction.
    float m_afDefaultColors[4][3] = {{1.0f, 0.7f, 0.3f}, {0.3f, 0.3f, 0.3f}, {0.322f, 0.733f, 0.98f},
                                     {0.1f, 0.24f, 0.32f}};
    // The 2D view's current overlay colours (red, green, blue planes).
    std::uint8_t m_OverlayColors[3][kOverlayColors] = {};
};

// The RGBA colour of a code on a mesh: the mesh colours with their alpha for
// the basic codes, alpha 1 for every other class; invalid codes give the cut
// colour.
void DecodeVertexColor(std::int32_t code, const SurfaceMesh& mesh, const SurfaceColorTables& tables, float rgba[4]);

// The red, green and blue of a code as floats 0..1 (GetVertexColor).
void GetVertexColor(std::int32_t code, const SurfaceMesh& mesh, const SurfaceColorTables& tables, float rgb[3]);
