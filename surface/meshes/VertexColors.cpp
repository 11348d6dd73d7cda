/*
 * Turns a vertex's integer colour code into a colour. The code is first sorted into a class by its
 * range, and the class then decides whether the colour comes from the mesh's own two colours, the
 * shared tables or the bits of the code itself. Codes that fit no range are drawn in the cut
 * colour, so decoding has a result for any integer.
 */
#include "surface/meshes/VertexColors.h"

#include "surface/meshes/SurfaceMesh.h"

namespace {

// Default patch colours: convex shade, concave shade.
constexpr float kVcDefaultPatchColors[kPatchColors][6] = {
    {0.54f, 0.66f, 0.85f, 0.27f, 0.33f, 0.42f}, {0.66f, 0.84f, 0.45f, 0.33f, 0.42f, 0.23f},
    {0.96f, 0.86f, 0.62f, 0.48f, 0.42f, 0.31f}, {0.93f, 0.47f, 0.55f, 0.46f, 0.23f, 0.27f},
    {0.2f, 0.6f, 0.2f, 0.1f, 0.2f, 0.1f},       {0.6f, 0.2f, 0.2f, 0.2f, 0.1f, 0.1f},
    {0.2f, 0.2f, 0.6f, 0.1f, 0.1f, 0.2f},       {0.2f, 0.2f, 0.6f, 0.1f, 0.1f, 0.2f},
    {0.0f, 0.3f, 1.0f, 0.0f, 0.24f, 0.8f},      {0.0f, 1.0f, 0.3f, 0.0f, 0.8f, 0.24f},
};

void VcSetRGBA(float out[4], float r, float g, float b, float a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

}  // namespace

// The defaults are listed by patch but stored by component: rows 0 to 2 hold the convex shade and
// rows 3 to 5 the concave one, so patch 0 has 0.54 at [0][0] and 0.27 at [3][0].
SurfaceColorTables::SurfaceColorTables()
{
    for (int k = 0; k < kPatchColors; ++k)
        for (int c = 0; c < 6; ++c)
            m_afPatchColors[c][k] = kVcDefaultPatchColors[k][c];
}

VertexColorClass ClassifyVertexColor(std::int32_t code)
{
    if (code < 0)
        return VertexColorClass::Cut;
    if (code == 0)
        return VertexColorClass::Convex;
    if (code < kOverlayCodeBase)
        return VertexColorClass::Concave;
    if (code < kOverlayCodeBase + kOverlayColors)
        return VertexColorClass::Overlay;
    if (code >= kPackedRGBBase)
        return VertexColorClass::PackedRGB;
    // Each patch owns two consecutive codes, convex then concave: offsets 4 and 5 both belong to
    // patch 2.
    if (code >= kPatchCodeBase && code < kPatchCodeBase + 2 * kPatchColors)
        return (code - kPatchCodeBase) % 2 == 0 ? VertexColorClass::PatchConvex : VertexColorClass::PatchConcave;
    return VertexColorClass::Invalid;
}

void DecodeVertexColor(std::int32_t code, const SurfaceMesh& mesh, const SurfaceColorTables& tables, float rgba[4])
{
    switch (ClassifyVertexColor(code)) {
    case VertexColorClass::Convex:
        VcSetRGBA(rgba, mesh.Color1[0], mesh.Color1[1], mesh.Color1[2], mesh.Color1[3]);
        return;
    case VertexColorClass::Concave:
        VcSetRGBA(rgba, mesh.Color2[0], mesh.Color2[1], mesh.Color2[2], mesh.Color2[3]);
        return;
    case VertexColorClass::Overlay: {
        // The classification has already bounded i to 0 up to kOverlayColors - 1.
        const int i = code - kOverlayCodeBase;
        VcSetRGBA(rgba, tables.m_OverlayColors[0][i] / 255.0f, tables.m_OverlayColors[1][i] / 255.0f,
                  tables.m_OverlayColors[2][i] / 255.0f, 1.0f);
        return;
    }
    case VertexColorClass::PatchConvex: {
        const int k = (code - kPatchCodeBase) / 2;
        VcSetRGBA(rgba, tables.m_afPatchColors[0][k], tables.m_afPatchColors[1][k], tables.m_afPatchColors[2][k],
                  1.0f);
        return;
    }
    case VertexColorClass::PatchConcave: {
        // Offset 5 gives (5 - 1) / 2 = patch 2.
        const int k = (code - kPatchCodeBase - 1) / 2;
        VcSetRGBA(rgba, tables.m_afPatchColors[3][k], tables.m_afPatchColors[4][k], tables.m_afPatchColors[5][k],
                  1.0f);
        return;
    }
    case VertexColorClass::PackedRGB:
        // Only the low 24 bits count: low bytes FF 80 00 give about 1.0, 0.502 and 0.0.
        VcSetRGBA(rgba, static_cast<float>((code >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((code >> 8) & 0xFF) / 255.0f, static_cast<float>(code & 0xFF) / 255.0f, 1.0f);
        return;
    case VertexColorClass::Cut:
    case VertexColorClass::Invalid:
        VcSetRGBA(rgba, tables.m_afCutColor[0], tables.m_afCutColor[1], tables.m_afCutColor[2],
                  tables.m_afCutColor[3]);
        return;
    }
}

void GetVertexColor(std::int32_t code, const SurfaceMesh& mesh, const SurfaceColorTables& tables, float rgb[3])
{
    float rgba[4];
    DecodeVertexColor(code, mesh, tables, rgba);
    rgb[0] = rgba[0];
    rgb[1] = rgba[1];
    rgb[2] = rgba[2];
}

// Truncates toward zero and does not clamp to 0 to 255: 0.5 gives 127 and 2.0 gives 510. The
// product is a double because a float cannot hold 2147483647 exactly.
int ColorComponentTimes255(float c)
{
    const double v = static_cast<double>(c) * 255.0;
    // Only NaN differs from itself; converting it to int would be undefined, as it would for
    // values beyond the int range handled below.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int literal.
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}
