// The script editor's options in the profile: saved and read back whole, the
// marker, the colour values (with blue highest), values out of range falling
// back to their defaults, the palette's nearest colour and the font label.
#include "scripting/editor/EditOptions.h"

#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

namespace {

ScriptEditSettings EditOptionsSample()
{
    ScriptEditSettings s;
    s.fontFace = "DejaVu Sans Mono";
    s.fontHeight = -17;
    s.tabSize = 7;
    s.autoIndent = false;
    s.keywordCase = true;
    s.syntaxColoring = false;
    for (int i = 0; i < kScriptColourCount; ++i)
        s.colours[static_cast<std::size_t>(i)] = {0x102030u * static_cast<std::uint32_t>(i + 1) & 0xFFFFFF, i % 2,
                                                  (i / 2) % 2};
    return s;
}

} // namespace

TEST(EditOptions, SavedSettingsReadBackWhole)
{
    CMemoryProfileStore store;
    ScriptEditSettings s = EditOptionsSample();
    ASSERT_TRUE(SaveScriptEditSettings(store, kScriptEditorSection, s));
    EXPECT_EQ(store.GetProfileString("ScriptEditor", "Saved", ""), "1");
    EXPECT_EQ(store.GetProfileString("ScriptEditor", "Font", ""), "DejaVu Sans Mono,-17");
    EXPECT_EQ(store.GetProfileInt("ScriptEditor", "TabSize", 0), 7);
    EXPECT_EQ(store.GetProfileInt("ScriptEditor", "Autoindent", -1), 0);
    EXPECT_EQ(store.GetProfileString("ScriptEditor", "Color1", ""), "0x00604020,1,0");
    EXPECT_FALSE(store.Has("ScriptEditor", "Color10")); // entries 0-9 are stored

    ScriptEditSettings back;
    ASSERT_TRUE(LoadScriptEditSettings(store, kScriptEditorSection, back));
    for (int i = 0; i < kScriptEditStoredColours; ++i)
        EXPECT_EQ(back.colours[static_cast<std::size_t>(i)], s.colours[static_cast<std::size_t>(i)]) << i;
    back.colours[10] = s.colours[10];
    EXPECT_EQ(back, s);

    // Without the marker nothing is read.
    ScriptEditSettings untouched = EditOptionsSample();
    EXPECT_FALSE(LoadScriptEditSettings(store, "OtherSection", untouched));
    EXPECT_EQ(untouched, EditOptionsSample());
}

TEST(EditOptions, ColourValues)
{
    struct Case {
        const char* value;
        bool read;
        ScriptColourEntry entry;
    };
    const ScriptColourEntry before{0x123456, 1, 1};
    const Case cases[] = {
        {"0x000000ff,1", true, {0xFF0000, 1, 0}},       // red, bold, not italic
        {"0x00ff0000,0,1", true, {0x0000FF, 0, 1}},     // blue, italic
        {"255,1,1", true, {0xFF0000, 1, 1}},            // decimal
        {"0377,0,0", true, {0xFF0000, 0, 0}},           // octal
        {"0x0000ff00", false, before},                  // no comma: unchanged
        {"", false, before},
        {"green,yes,no", true, {0x000000, 0, 0}},       // no numbers read as 0
        {"0x7fffffff,1,0", true, {0x123456, 1, 0}},     // beyond 24 bits: the colour stays
        {"-5,2,-1", true, {0x123456, 1, 1}},
    };
    for (const Case& c : cases) {
        ScriptColourEntry e = before;
        EXPECT_EQ(ParseScriptColourValue(c.value, e), c.read) << c.value;
        EXPECT_EQ(e, c.entry) << c.value;
    }
    EXPECT_EQ(FormatScriptColourValue({0xFF0000, 1, 0}), "0x000000ff,1,0");
    EXPECT_EQ(FormatScriptColourValue({0x00807F, 0, 1}), "0x007f8000,0,1");
}

TEST(EditOptions, ValuesOutOfRangeFallBackToTheirDefaults)
{
    CMemoryProfileStore store;
    ScriptEditSettings s = EditOptionsSample();
    SaveScriptEditSettings(store, kScriptEditorSection, s);
    store.WriteProfileInt("ScriptEditor", "TabSize", 25);
    store.WriteProfileInt("ScriptEditor", "Autoindent", 7);
    store.WriteProfileString("ScriptEditor", "KeywordCase", "yes");
    store.WriteProfileString("ScriptEditor", "Font", "Mono,100000");
    ScriptEditSettings back = EditOptionsSample();
    ASSERT_TRUE(LoadScriptEditSettings(store, kScriptEditorSection, back));
    const ScriptEditSettings defaults;
    EXPECT_EQ(back.tabSize, defaults.tabSize);
    EXPECT_EQ(back.autoIndent, defaults.autoIndent);
    EXPECT_EQ(back.keywordCase, s.keywordCase); // not a number: the current value
    EXPECT_EQ(back.fontFace, "Mono");
    EXPECT_EQ(back.fontHeight, defaults.fontHeight);

    // A font without a comma, or with nothing before it, leaves the font.
    for (const char* font : {"Courier", ",12", ""}) {
        store.WriteProfileString("ScriptEditor", "Font", font);
        ScriptEditSettings f = EditOptionsSample();
        ASSERT_TRUE(LoadScriptEditSettings(store, kScriptEditorSection, f));
        EXPECT_EQ(f.fontFace, "DejaVu Sans Mono") << font;
        EXPECT_EQ(f.fontHeight, -17) << font;
    }
}

TEST(EditOptions, NearestPaletteColourAndFontLabel)
{
    EXPECT_EQ(NearestScriptPaletteIndex(0x000000), 0);
    EXPECT_EQ(NearestScriptPaletteIndex(0xFF0000), 13);
    EXPECT_EQ(NearestScriptPaletteIndex(0xF00010), 13);
    EXPECT_EQ(NearestScriptPaletteIndex(0x0000FF), 16);
    EXPECT_EQ(NearestScriptPaletteIndex(0x00807F), 6); // the strings' teal
    EXPECT_EQ(NearestScriptPaletteIndex(0x7F0000), 1); // the numbers' dark red
    // Equally near: the first wins (0x808080 and 0x800000 ... ).
    EXPECT_EQ(NearestScriptPaletteIndex(0x404040), 0);
    EXPECT_EQ(ScriptOptionsPalette()[19], 0xFFFFFFu);

    EXPECT_EQ(ScriptFontLabel("Courier New", -13, 96), "Courier New, 10 pt"); // 9.75 rounds up
    EXPECT_EQ(ScriptFontLabel("Courier New", -16, 96), "Courier New, 12 pt");
    EXPECT_EQ(ScriptFontLabel("Courier New", -13, 120), "Courier New, 8 pt"); // 7.8
    EXPECT_EQ(ScriptFontHeightFromPoints(10, 96), -13);
    EXPECT_EQ(ScriptFontHeightFromPoints(12, 96), -16);
    EXPECT_TRUE(IsValidScriptTabWidth(1));
    EXPECT_TRUE(IsValidScriptTabWidth(20));
    EXPECT_FALSE(IsValidScriptTabWidth(0));
    EXPECT_FALSE(IsValidScriptTabWidth(21));
}
