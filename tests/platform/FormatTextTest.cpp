// Numbers shown to the user never read "-0": WithoutNegativeZero and
// GyFormatDisplay, against texts printf gives for values at and near zero.

#include "platform/FormatText.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayNumbers, NegativeZeroShowsAsZero)
{
    struct Row {
        const char* text;
        const char* shown;
    };
    const Row rows[] = {
        {"-0", "0"},
        {"-0.00", "0.00"},
        {"  -0.0", "   0.0"},        // padded: the width stays
        {"-0.0e+00", "0.0e+00"},
        {"Tra->Cor: -0", "Tra->Cor: 0"},
        {"(-0.00, -0.5, -0)", "(0.00, -0.5, 0)"},
        {"-0.01", "-0.01"},
        {"-10", "-10"},
        {"-0.001e-05", "-0.001e-05"},  // not zero
        {"v(1-M) - i(1-0)", "v(1-M) - i(1-0)"},  // not signs
        {"run-0001", "run-0001"},
        {"-", "-"},
        {"-.", "-."},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WithoutNegativeZero(r.text), r.shown) << r.text;
}

TEST(DisplayNumbers, FormattedValuesThatRoundToZero)
{
    EXPECT_EQ(GyFormatDisplay("%4.2f", -0.001), "0.00");
    EXPECT_EQ(GyFormatDisplay("%5.1f", -0.04), "  0.0");
    EXPECT_EQ(GyFormatDisplay("%g", -0.0), "0");
    EXPECT_EQ(GyFormatDisplay("%4.2f", -0.006), "-0.01");
    EXPECT_EQ(GyFormatDisplay("x = %.0f, y = %.0f", -0.4, -0.6), "x = 0, y = -1");
}

}  // namespace
