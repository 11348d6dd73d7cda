#pragma once
// The script editor's options as kept in the program's profile: font, tab
// width, auto-indent, keyword case, syntax colouring and colour entries 0-9,
// in one section ("ScriptEditor" unless a caller names another).
//
//   Saved           "1" once settings were saved (the section's marker)
//   Font            "face,height" (height as a font height in pixels, negative)
//   TabSize         1..20
//   Autoindent, KeywordCase, SyntaxColoring    0 or 1
//   Color0..Color9  "0x00bbggrr,bold,italic" (the colour with blue highest)
//
// A value out of range falls back to its default; a colour without a comma
// leaves its entry as it was.

#include "scripting/editor/ScriptEditRules.h"

#include <array>
#include <cstdint>
#include <string>

class IProfileStore;

inline constexpr const char* kScriptEditorSection = "ScriptEditor";
inline constexpr const char* kScriptEditSavedKey = "Saved";
inline constexpr int kScriptEditStoredColours = 10;

struct ScriptEditSettings {
    std::string fontFace = "Courier New";
    int fontHeight = -13;
    int tabSize = 4;
    bool autoIndent = true;
    bool keywordCase = true;
    bool syntaxColoring = true;
    ScriptColourTable colours = DefaultScriptColours();

    bool operator==(const ScriptEditSettings&) const = default;
};

// The tab widths the options accept.
inline constexpr int kScriptTabWidthMin = 1;
inline constexpr int kScriptTabWidthMax = 20;
bool IsValidScriptTabWidth(int n);
// Font heights the editor takes (magnitude 1..200 pixels).
bool IsValidScriptFontHeight(int height);

// Writes the settings with the marker. False when the store refused a value.
bool SaveScriptEditSettings(IProfileStore& store, const std::string& section, const ScriptEditSettings& settings);
// Reads the section into settings, whose values stand as defaults for the
// values that are missing; false, changing nothing, when the section holds no
// marker.
bool LoadScriptEditSettings(IProfileStore& store, const std::string& section, ScriptEditSettings& settings);

// "0x%08x,%d,%d" of an entry (its colour as 0x00bbggrr).
std::string FormatScriptColourValue(const ScriptColourEntry& entry);
// A stored colour value into entry: false, entry unchanged, without a comma;
// an unreadable number reads as 0.
bool ParseScriptColourValue(const std::string& value, ScriptColourEntry& entry);

// 0x00RRGGBB to 0x00BBGGRR and back.
std::uint32_t ScriptColourSwapRB(std::uint32_t colour);

// The options' colour choices: the first 20 colours of the standard system
// palette (0xRRGGBB).
const std::array<std::uint32_t, 20>& ScriptOptionsPalette();
// The palette entry nearest to rgb (smallest sum of squared differences of
// red, green and blue; the first of equal ones).
int NearestScriptPaletteIndex(std::uint32_t rgb);

// The options' font label: "face, N pt" with N = -height * 72 / dpi rounded
// as the system's MulDiv rounds.
std::string ScriptFontLabel(const std::string& face, int height, int dpi);
// The font height in pixels (negative) of a point size at dpi.
int ScriptFontHeightFromPoints(int points, int dpi);
