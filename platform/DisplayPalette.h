#pragma once
// The display palette of the 2D view and the program-wide tables that feed it.
//
// Every renderer writes palette indices, never colours:
//   0-9     black (background)
//   10-225  grey ramp: index 10 + g shows grey table entry g (g = 0..215)
//   226-235 positive statistical map colours (map colour entries 0-9)
//   236-245 negative statistical map colours (map colour entries 10-19)
//   246-255 white (labels, outlines, text)
// With more than one map shown, map colour entries 0-14 hold the 15 multi-map
// colours (indices 226-240).
//
// The tables are program-wide (last writer wins); a bitmap copies them into its
// colour table when it is created, so a change shows after a buffer rebuild.

#include <cstddef>
#include <cstdint>
#include <vector>

// Colours of the multi-map look-up table (entries 0..14 used): the colours of
// the 15 combinations of up to four overlaid maps. Start-up writes their
// defaults (WriteDefaultMultiMapColors, app/core/Settings.h); the multi-map
// dialog edits them.
extern unsigned char g_MultiMapColorR[16];
extern unsigned char g_MultiMapColorG[16];
extern unsigned char g_MultiMapColorB[16];

struct RGBQuad;

// Red, green and blue planes of N colours.
template <std::size_t N>
struct ColorPlanes {
    static constexpr std::size_t kSize = N;
    uint8_t R[N] = {};
    uint8_t G[N] = {};
    uint8_t B[N] = {};
};

// Index ranges of the display palette.
constexpr int kPaletteBlackFirst = 0;
constexpr int kPaletteBlackLast = 9;
constexpr int kPaletteGreyFirst = 10;     // grey level 0
constexpr int kPaletteGreyLast = 225;     // grey level 215
constexpr int kPaletteGreyLevels = 216;
constexpr int kPaletteMapFirst = 226;     // map colour entry 0
constexpr int kPalettePositiveLast = 235;
constexpr int kPaletteNegativeFirst = 236;
constexpr int kPaletteMapLast = 245;      // map colour entry 19
constexpr int kPaletteWhiteFirst = 246;
constexpr int kPaletteWhiteLast = 255;
constexpr int kGreyTableEntries = 226;    // entries 216-225 are carried but not shown
constexpr int kMapColorEntries = 20;
constexpr int kMultiMapColorEntries = 15;
// Size of the document's display look-up table block: 20 map colours as red,
// green and blue planes, then 226 grey entries as red, green and blue planes.
constexpr std::size_t kDisplayLUTBytes = 738;

// The grey ramp (226 entries).
extern ColorPlanes<226> g_DisplayGreyLUT;
// The 20 map colours.
extern ColorPlanes<20> g_DisplayMapLUT;
// The colours of the 15 combinations of up to four overlaid maps are the
// g_MultiMapColorR/G/B above (entries 0-14); the same planes as one record:
struct MultiMapPlanes {
    unsigned char (&R)[16];
    unsigned char (&G)[16];
    unsigned char (&B)[16];
};
inline MultiMapPlanes g_MultiMapLUT{g_MultiMapColorR, g_MultiMapColorG, g_MultiMapColorB};
// The alternate full ramp and its switch: while set, every new bitmap takes its
// whole colour table from the ramp, entry by entry.
extern ColorPlanes<256> g_OverrideColorTable;
extern int g_bOverrideColorTable;

// The same tables under the plane names used elsewhere in the program.
inline uint8_t (&g_GreyLUTR)[226] = g_DisplayGreyLUT.R;
inline uint8_t (&g_GreyLUTG)[226] = g_DisplayGreyLUT.G;
inline uint8_t (&g_GreyLUTB)[226] = g_DisplayGreyLUT.B;
inline uint8_t (&g_MapColorR)[20] = g_DisplayMapLUT.R;
inline uint8_t (&g_MapColorG)[20] = g_DisplayMapLUT.G;
inline uint8_t (&g_MapColorB)[20] = g_DisplayMapLUT.B;

// The display zoom by which the off-screen buffer is stretched on screen; the
// 2D view sets it to 1.0 before every render and draw.
extern float g_fDisplayZoom;
inline float& g_DisplayZoom = g_fDisplayZoom;

// Fills a 256-entry colour table from the tables above (or the override ramp).
void BuildDisplayColorTable(RGBQuad* pTable);

// Copies the document's 738-byte look-up table into the palette tables: the
// grey entries always; the 20 map colours, unless bUseMultiMap, in which case
// entries 0-14 take the multi-map colours and 15-19 keep their values.
void LoadDisplayTables(const uint8_t* pDisplayLUT738, bool bUseMultiMap);

// One entry of a logical palette.
struct PaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

// A logical palette: an ordered list of colours. On a true-colour display there
// is no system palette to realise it against; it only carries colours exactly.
class CPalette {
public:
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const std::vector<PaletteEntry>& Entries() const { return m_entries; }
    std::vector<PaletteEntry>& Entries() { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }
    // The entry nearest to a colour (squared distance in red, green, blue; the
    // first of equals), or 0 for an empty palette.
    int GetNearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) const;

private:
    std::vector<PaletteEntry> m_entries;
};

class CDIB;

// Builds a palette from the bitmap's colour table, one entry per used colour.
// 0 when the bitmap has no colours.
int CreatePaletteFromDIB(CPalette* pPalette, const CDIB* pDIB);
// Rearranges a palette to match a palette display's system palette. There is
// no palette display here: the palette stays as it is and the result is 0.
int MakeIdentityPalette(CPalette* pPalette);
