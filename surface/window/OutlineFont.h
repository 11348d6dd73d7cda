#pragma once
// The outline font of the surface window's 3D text: 256 display lists, one a
// glyph of the Latin-1 character of its index, made from the font's glyph
// outlines, tessellated and extruded 0.15 em towards -z (front face at z = 0,
// normal +z), each ending with a translation by the glyph's advance. Units
// are ems. Needs a current compatibility-profile context.

#include <cstdint>
#include <string>

// The base of the 256 lists, or 0 when no face is given or the lists could
// not be made.
std::uint32_t CreateOutlineFontLists(const std::string& faceName, float extrusion = 0.15f);
// The bitmap font of the window's 2D text (the channel labels): 256 lists,
// each drawing the glyph of its Latin-1 character at the raster position with
// glBitmap and moving the position on by its advance; 0 when they could not
// be made.
std::uint32_t CreateBitmapFontLists(const std::string& faceName, int pixelSize = 12);
void DeleteFontLists(std::uint32_t base);
