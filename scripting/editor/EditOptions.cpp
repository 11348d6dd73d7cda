/*
 * Holds the script editor's option rules apart from any window: range checks, the text form of
 * colours, storing and loading through an IProfileStore, the palette search and font size
 * conversion. Saving writes a marker and then the values; loading refuses a section without that
 * marker and repairs values one by one. Colours are 0xRRGGBB in memory and have red and blue
 * exchanged in the stored text, so both directions go through ScriptColourSwapRB.
 */
#include "scripting/editor/EditOptions.h"

#include "platform/ProfileStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The system's MulDiv: a * b / c rounded to the nearest, halves away from 0.
int EditOptionsMulDiv(int a, int b, int c)
{
    // The system function also answers -1 when it can not divide.
    if (c == 0)
        return -1;
    const long long num = static_cast<long long>(a) * b;
    const long long den = c;
    const bool negative = (num < 0) != (den < 0);
    // Adding half the divisor before dividing rounds to nearest; working on magnitudes makes it
    // symmetric. For -13 * 72 / 96 the magnitudes give (1872 + 96) / 192 = 10, and the sign makes
    // it -10.
    const long long q = ((num < 0 ? -num : num) * 2 + (den < 0 ? -den : den)) / (2 * (den < 0 ? -den : den));
    return static_cast<int>(negative ? -q : q);
}

// The leading number of text as C's strtol with base 0 reads it ("0x" hex,
// leading 0 octal, else decimal); 0 when there is none.
long long EditOptionsLeadingNumber(const std::string& text)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would turn
    // a good number into 0.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 0);
    return errno == ERANGE ? 0 : v;
}

} // namespace

bool IsValidScriptTabWidth(int n)
{
    return n >= kScriptTabWidthMin && n <= kScriptTabWidthMax;
}

bool IsValidScriptFontHeight(int height)
{
    // Either sign passes, but 0 does not, which also rejects a stored height that could not be
    // read as a number.
    return height != 0 && height >= -200 && height <= 200;
}

std::uint32_t ScriptColourSwapRB(std::uint32_t colour)
{
    // Green stays in place while the outer bytes trade: 0x112233 becomes 0x332211, and a second
    // call restores it. Bits above 24 are dropped.
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

std::string FormatScriptColourValue(const ScriptColourEntry& entry)
{
    char buf[48];
    // The mask keeps the text within the 24 bits the parser accepts. Colour 0x800000 in bold is
    // written as "0x00000080,1,0".
    std::snprintf(buf, sizeof buf, "0x%08x,%d,%d", static_cast<unsigned>(ScriptColourSwapRB(entry.rgb & 0xFFFFFF)),
                  entry.bold, entry.italic);
    return buf;
}

bool ParseScriptColourValue(const std::string& value, ScriptColourEntry& entry)
{
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        return false;
    const long long colour = EditOptionsLeadingNumber(value.substr(0, comma));
    const std::string rest = value.substr(comma + 1);
    const std::size_t comma2 = rest.find(',');
    // Without a second comma substr takes the whole rest, so "0x00000080,1" still reads as bold,
    // with italic 0.
    const long long bold = EditOptionsLeadingNumber(rest.substr(0, comma2));
    const long long italic = comma2 == std::string::npos ? 0 : EditOptionsLeadingNumber(rest.substr(comma2 + 1));
    // A colour beyond 24 bits is no colour: the entry keeps its own.
    if (colour >= 0 && colour <= 0xFFFFFF)
        entry.rgb = ScriptColourSwapRB(static_cast<std::uint32_t>(colour));
    // Any nonzero number counts as set. The flags are taken even when the colour before them was
    // refused.
    entry.bold = bold != 0 ? 1 : 0;
    entry.italic = italic != 0 ? 1 : 0;
    return true;
}

bool SaveScriptEditSettings(IProfileStore& store, const std::string& section, const ScriptEditSettings& s)
{
    // In this and the following lines the write stands before "&& ok", so a refused value does not
    // stop the later ones from being tried.
    bool ok = store.WriteProfileString(section, kScriptEditSavedKey, "1");
    ok = store.WriteProfileString(section, "Font", s.fontFace + "," + std::to_string(s.fontHeight)) && ok;
    ok = store.WriteProfileInt(section, "TabSize", s.tabSize) && ok;
    ok = store.WriteProfileInt(section, "Autoindent", s.autoIndent ? 1 : 0) && ok;
    ok = store.WriteProfileInt(section, "KeywordCase", s.keywordCase ? 1 : 0) && ok;
    ok = store.WriteProfileInt(section, "SyntaxColoring", s.syntaxColoring ? 1 : 0) && ok;
    for (int i = 0; i < kScriptEditStoredColours; ++i)
        ok = store.WriteProfileString(section, "Color" + std::to_string(i),
                                      FormatScriptColourValue(s.colours[static_cast<std::size_t>(i)])) &&
             ok;
    store.Flush();
    return ok;
}

bool LoadScriptEditSettings(IProfileStore& store, const std::string& section, ScriptEditSettings& s)
{
    // Tested before anything is assigned, which is what leaves s untouched on false.
    if (store.GetProfileString(section, kScriptEditSavedKey, "") != "1")
        return false;
    // Two fallbacks are in use: a missing value keeps what s held, an invalid one takes the
    // built-in default. With s.tabSize 8, no TabSize gives 8, but a stored 25 gives 4.
    const ScriptEditSettings defaults;
    const int tab = store.GetProfileInt(section, "TabSize", s.tabSize);
    s.tabSize = IsValidScriptTabWidth(tab) ? tab : defaults.tabSize;
    const auto readFlag = [&](const char* key, bool current, bool fallback) {
        const int v = store.GetProfileInt(section, key, current ? 1 : 0);
        return v == 0 || v == 1 ? v == 1 : fallback;
    };
    s.autoIndent = readFlag("Autoindent", s.autoIndent, defaults.autoIndent);
    s.keywordCase = readFlag("KeywordCase", s.keywordCase, defaults.keywordCase);
    s.syntaxColoring = readFlag("SyntaxColoring", s.syntaxColoring, defaults.syntaxColoring);
    for (int i = 0; i < kScriptEditStoredColours; ++i) {
        const std::string value = store.GetProfileString(section, "Color" + std::to_string(i), "");
        // A missing colour arrives as "", has no comma and leaves the entry alone, so the result
        // needs no check.
        ParseScriptColourValue(value, s.colours[static_cast<std::size_t>(i)]);
    }
    const std::string font = store.GetProfileString(section, "Font", "");
    const std::size_t comma = font.find(',');
    // A font without a comma or with an empty face is skipped whole, keeping the face and height
    // together.
    if (comma != std::string::npos && comma > 0) {
        const long long height = EditOptionsLeadingNumber(font.substr(comma + 1));
        s.fontFace = font.substr(0, comma);
        // The int range is tested before the cast, since 4294967283 would otherwise wrap to -13
        // and pass as valid.
        s.fontHeight = height >= std::numeric_limits<int>::min() && height <= std::numeric_limits<int>::max() &&
                               IsValidScriptFontHeight(static_cast<int>(height))
                           ? static_cast<int>(height)
                           : defaults.fontHeight;
    }
    return true;
}

const std::array<std::uint32_t, 20>& ScriptOptionsPalette()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<std::uint32_t, 20> palette = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
        0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    return palette;
}

int NearestScriptPaletteIndex(std::uint32_t rgb)
{
    const auto& palette = ScriptOptionsPalette();
    int best = 0;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        long long d = 0;
        for (int shift : {16, 8, 0}) {
            // The signed type lets the difference go negative before squaring. For 0x700000, entry
            // 1 (0x800000) is 16 away in red and scores 256, against 12544 for black.
            const long long diff = static_cast<long long>((palette[i] >> shift) & 0xFF) - ((rgb >> shift) & 0xFF);
            d += diff * diff;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::string ScriptFontLabel(const std::string& face, int height, int dpi)
{
    // Heights are negative, so the sign is turned: -13 at 96 dpi gives "10 pt".
    return face + ", " + std::to_string(-EditOptionsMulDiv(height, 72, dpi)) + " pt";
}

int ScriptFontHeightFromPoints(int points, int dpi)
{
    // The inverse, up to rounding: 10 points at 96 dpi is 13.33, giving -13.
    return -EditOptionsMulDiv(points, dpi, 72);
}
