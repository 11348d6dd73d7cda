/*
 * Holds the program-wide colour tables and turns them into a bitmap's 256-entry colour table.
 * LoadDisplayTables fills the grey and map tables, and BuildDisplayColorTable reads them later, so
 * loading must come first for new colours to show. The palette functions work apart from these
 * globals: CreatePaletteFromDIB copies a bitmap's colours into a CPalette, which can then be
 * searched for the nearest match.
 */
#include "platform/DisplayPalette.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/DIB.h"
#include "platform/DIBFilePrompt.h"

ColorPlanes<226> g_DisplayGreyLUT;
ColorPlanes<20> g_DisplayMapLUT;
ColorPlanes<256> g_OverrideColorTable;
int g_bOverrideColorTable = 0;
float g_fDisplayZoom = 1.0f;
unsigned char g_MultiMapColorR[16];
unsigned char g_MultiMapColorG[16];
unsigned char g_MultiMapColorB[16];

void BuildDisplayColorTable(RGBQuad* pTable)
{
    if (!pTable)
        return;
    for (int i = 0; i < 256; ++i) {
        RGBQuad& c = pTable[i];
        c.rgbReserved = 0;
        // Tested before the index bands, so the override also replaces the fixed black and white
        // entries.
        if (g_bOverrideColorTable) {
            c.rgbRed = g_OverrideColorTable.R[i];
            c.rgbGreen = g_OverrideColorTable.G[i];
            c.rgbBlue = g_OverrideColorTable.B[i];
        } else if (i <= kPaletteBlackLast) {
            c.rgbRed = c.rgbGreen = c.rgbBlue = 0;
        } else if (i <= kPaletteGreyLast) {
            // Index 10 gives entry 0 and index 225 gives entry 215.
            const int g = i - kPaletteGreyFirst;
            c.rgbRed = g_DisplayGreyLUT.R[g];
            c.rgbGreen = g_DisplayGreyLUT.G[g];
            c.rgbBlue = g_DisplayGreyLUT.B[g];
        } else if (i <= kPaletteMapLast) {
            const int m = i - kPaletteMapFirst;
            c.rgbRed = g_DisplayMapLUT.R[m];
            c.rgbGreen = g_DisplayMapLUT.G[m];
            c.rgbBlue = g_DisplayMapLUT.B[m];
        } else {
            c.rgbRed = c.rgbGreen = c.rgbBlue = 255;
        }
    }
}

void LoadDisplayTables(const uint8_t* pLUT, bool bUseMultiMap)
{
    if (!pLUT)
        return;
    if (bUseMultiMap) {
        // Copies 15 of the 16 entries; indices 241-245 keep the map colours loaded earlier.
        std::copy(g_MultiMapColorR, g_MultiMapColorR + kMultiMapColorEntries, g_DisplayMapLUT.R);
        std::copy(g_MultiMapColorG, g_MultiMapColorG + kMultiMapColorEntries, g_DisplayMapLUT.G);
        std::copy(g_MultiMapColorB, g_MultiMapColorB + kMultiMapColorEntries, g_DisplayMapLUT.B);
    } else {
        std::memcpy(g_DisplayMapLUT.R, pLUT, kMapColorEntries);
        std::memcpy(g_DisplayMapLUT.G, pLUT + 20, kMapColorEntries);
        std::memcpy(g_DisplayMapLUT.B, pLUT + 40, kMapColorEntries);
    }
    // The three map planes take 60 bytes, so grey starts there; the last plane ends at 512 + 226 =
    // 738, the size pLUT must provide.
    std::memcpy(g_DisplayGreyLUT.R, pLUT + 60, kGreyTableEntries);
    std::memcpy(g_DisplayGreyLUT.G, pLUT + 286, kGreyTableEntries);
    std::memcpy(g_DisplayGreyLUT.B, pLUT + 512, kGreyTableEntries);
}

int CPalette::GetNearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) const
{
    int best = 0;
    long bestDistance = -1;
    // An empty palette skips the loop and still yields 0, so callers must check IsEmpty before
    // using the result as an index.
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        const PaletteEntry& e = m_entries[i];
        const long dr = long(e.peRed) - r;
        const long dg = long(e.peGreen) - g;
        const long db = long(e.peBlue) - b;
        const long d = dr * dr + dg * dg + db * db;
        // A negative distance means no candidate yet; the strict comparison keeps the lowest index
        // among equals.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

int CreatePaletteFromDIB(CPalette* pPalette, const CDIB* pDIB)
{
    if (!pPalette || !pDIB || !pDIB->GetBitmapInfo())
        return 0;
    // The cap keeps the loop inside bmiColors, since the count can come straight from biClrUsed at
    // other bit depths.
    const int n = std::min(pDIB->GetNumColors(), 256);
    if (n <= 0)
        return 0;
    auto& entries = pPalette->Entries();
    // Replaces the palette's earlier entries, so references to them do not survive this call.
    entries.assign(static_cast<std::size_t>(n), PaletteEntry{});
    const RGBQuad* colors = pDIB->GetBitmapInfo()->bmiColors;
    for (int i = 0; i < n; ++i) {
        entries[i].peRed = colors[i].rgbRed;
        entries[i].peGreen = colors[i].rgbGreen;
        entries[i].peBlue = colors[i].rgbBlue;
        entries[i].peFlags = 0;
    }
    return 1;
}

int MakeIdentityPalette(CPalette* /*pPalette*/)
{
    // Only a display with a system palette of at most 256 colours needs the
    // rearrangement; true-colour displays show the palette's colours exactly.
    return 0;
}

GyHook<std::string(bool bSave)> g_hookPromptForDIBFile;
