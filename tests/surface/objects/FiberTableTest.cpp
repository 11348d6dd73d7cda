// The edits of the Fibers table on a store of fibres: visibility and
// animation of the selected fibres, the buttons for all fibres, the colour
// of the visible ones, and the clamping of the colour and thickness texts.

#include "surface/objects/FiberTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Red, green and blue all start at 100 + i, so fibre 1 holds 101 and fibre 2 holds 102; a write
// that lands on the wrong fibre shows up in the checks below.
std::vector<FiberRecord> FtbStore(int n)
{
    std::vector<FiberRecord> fibers(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        FiberRecord& f = fibers[static_cast<std::size_t>(i)];
        f.visible = 1;
        // -1 means not animated; 0 and above is a running position.
        f.animate = -1;
        f.red = f.green = f.blue = 100 + i;
        f.thickness = 0.5f;
        f.name = "Fiber" + std::to_string(i + 1);
    }
    return fibers;
}

}  // namespace

TEST(FiberTable, VisibleAndAnimateActOnTheSelectedFibresOnly)
{
    std::vector<FiberRecord> fibers = FtbStore(4);
    const int sel[] = {1, 3, 7, -1};  // indices outside the store are passed over
    gy::SetFibersAnimated(fibers, sel, true);
    // Switching animation on sets 0, the start position, for both indices that lie inside the
    // store of four.
    EXPECT_EQ(fibers[1].animate, 0);
    EXPECT_EQ(fibers[3].animate, 0);
    EXPECT_EQ(fibers[0].animate, -1);

    // Hiding stops the animation; animating shows a hidden fibre again.
    gy::SetFibersVisible(fibers, sel, false);
    EXPECT_EQ(fibers[1].visible, 0);
    EXPECT_EQ(fibers[1].animate, -1);
    EXPECT_EQ(fibers[0].visible, 1);
    gy::SetFibersAnimated(fibers, std::vector<int>{1}, true);
    EXPECT_EQ(fibers[1].visible, 1);
    EXPECT_EQ(fibers[1].animate, 0);
    // The link runs one way: hiding a fibre also ends its animation, but ending the animation
    // leaves the fibre visible.
    gy::SetFibersAnimated(fibers, std::vector<int>{1}, false);
    EXPECT_EQ(fibers[1].visible, 1);
    EXPECT_EQ(fibers[1].animate, -1);
}

TEST(FiberTable, ButtonsForAllFibresAndTheColourOfTheVisibleOnes)
{
    std::vector<FiberRecord> fibers = FtbStore(3);
    // Puts one fibre in mid-animation, so the loop below proves that hiding all of them also
    // resets a running position to -1.
    fibers[2].animate = 5;
    gy::SetAllFibersUnvisible(fibers);
    for (const FiberRecord& f : fibers) {
        EXPECT_EQ(f.visible, 0);
        EXPECT_EQ(f.animate, -1);
    }
    // Only fibre 0 is shown again, which makes it the single target of the colour call; blue 300
    // is cut to 255 there.
    fibers[0].visible = 1;
    gy::ColorVisibleFibers(fibers, 10, 20, 300);
    EXPECT_EQ(fibers[0].red, 10);
    EXPECT_EQ(fibers[0].green, 20);
    EXPECT_EQ(fibers[0].blue, 255);
    EXPECT_EQ(fibers[1].red, 101);  // hidden: unchanged
    gy::SetAllFibersVisible(fibers);
    EXPECT_EQ(fibers[1].visible + fibers[2].visible, 2);
    // Showing a fibre does not start its animation.
    EXPECT_EQ(fibers[1].animate, -1);
}

TEST(FiberTable, ColourAndThicknessTextsAreClamped)
{
    // An empty optional means the text gives no usable number. Colours are whole numbers kept in 0
    // to 255, thicknesses are kept in 0.001 to 100, so "250" stays 250 as a colour but becomes 100
    // as a thickness. "0.25" is a thickness only, and the twenty-digit number, too large for 64
    // bits, still ends at the upper limits instead of being rejected.
    const struct {
        const char* text;
        std::optional<int> color;
        std::optional<float> thickness;
    } cases[] = {
        {"0", 0, 0.001f},        {"250", 250, 100.0f}, {"300", 255, 100.0f}, {"-4", 0, 0.001f},
        {" 12 ", 12, 12.0f},     {"0.25", std::nullopt, 0.25f}, {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt}, {"abc", std::nullopt, std::nullopt},
        {"99999999999999999999", 255, 100.0f}, {"nan", std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(gy::FiberColorOfText(k.text), k.color);
        EXPECT_EQ(gy::FiberThicknessOfText(k.text), k.thickness);
    }
}

TEST(FiberTable, ColourComponentsAndThicknessOfTheSelection)
{
    std::vector<FiberRecord> fibers = FtbStore(3);
    // Fibre 1 is left out and serves as the control for the last two checks.
    const int sel[] = {0, 2};
    gy::SetFibersColorComponent(fibers, sel, gy::FiberColorComponent::Green, 7);
    gy::SetFibersColorComponent(fibers, sel, gy::FiberColorComponent::Blue, 999);
    gy::SetFibersThickness(fibers, sel, 0.0f);
    for (int i : sel) {
        // Red keeps 100 and 102, since a component edit writes only the component it names.
        EXPECT_EQ(fibers[static_cast<std::size_t>(i)].red, 100 + i);
        EXPECT_EQ(fibers[static_cast<std::size_t>(i)].green, 7);
        EXPECT_EQ(fibers[static_cast<std::size_t>(i)].blue, 255);
        EXPECT_FLOAT_EQ(fibers[static_cast<std::size_t>(i)].thickness, 0.001f);
    }
    EXPECT_EQ(fibers[1].green, 101);
    EXPECT_FLOAT_EQ(fibers[1].thickness, 0.5f);
}
