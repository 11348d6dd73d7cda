// The export's number writer against snprintf: special values, halves that
// printf rounds to even, small negatives, wide values, and many random values
// of the coordinate, normal and colour ranges, in the formats the exports use.

#include "surface/objects/FixedDecimals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace {

std::string FxtPrintf(double v, int width, int decimals)
{
    // Large enough for the longest text asked for: 1e300 has 301 digits before the point, and with
    // 17 decimals takes 319 characters.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

std::string FxtFixed(double v, int width, int decimals)
{
    // AppendFixed adds to the end of the string, so it starts empty to hold this one number.
    std::string s;
    gy::AppendFixed(s, v, width, decimals);
    return s;
}

}  // namespace

TEST(FixedDecimals, SpecialValuesAsPrintfWritesThem)
{
    // 0.125 and 0.375 are exact in binary, so at two decimals they are true halves and give 0.12
    // and 0.38. 0.0005 is not exact and rounds by its real binary value. -0.0004 at three decimals
    // keeps its sign, as "-0.000".
    const double values[] = {0.0, -0.0, 0.0004, -0.0004, -0.0005, 0.0005, 0.0015, 0.0025, 1.0005, 2.5, -2.5,
                             0.125, 0.375, 127.9995, 999.9995, -999.9995, 1e14, -1e14, 1e15, 1e300, 0.1, 0.2, 0.3,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::nan(""), std::numeric_limits<double>::denorm_min(), 5e-324, 123456.7890125};
    // Pairs of width and decimals. The width is a minimum, so longer numbers run past it, and {0,
    // 0} writes no point at all.
    const int formats[][2] = {{6, 3}, {9, 6}, {7, 3}, {6, 2}, {0, 0}, {1, 1}, {12, 9}};
    for (double v : values)
        for (const auto& f : formats) {
            SCOPED_TRACE(FxtPrintf(v, 0, 17) + " %" + std::to_string(f[0]) + "." + std::to_string(f[1]) + "f");
            EXPECT_EQ(FxtFixed(v, f[0], f[1]), FxtPrintf(v, f[0], f[1]));
        }
}

TEST(FixedDecimals, RandomValuesAsPrintfWritesThem)
{
    // The fixed seed lets a failure be repeated.
    std::mt19937_64 rng(73);
    std::uniform_real_distribution<double> coordinate(-300.0, 300.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    int checked = 0;
    for (int i = 0; i < 100000; ++i) {
        const float f = static_cast<float>(coordinate(rng));
        // ldexp scales a value by 2 to the power of -12 to 12, which reaches magnitudes from tiny
        // fractions up to 4096.
        const double values[] = {f, static_cast<double>(f) * 0.2, unit(rng), std::ldexp(unit(rng), exponent(rng)),
                                 static_cast<double>(f + 128.0f)};
        for (double v : values)
            for (const auto& fmt : {std::pair{6, 3}, std::pair{9, 6}, std::pair{7, 3}}) {
                const std::string got = FxtFixed(v, fmt.first, fmt.second);
                const std::string want = FxtPrintf(v, fmt.first, fmt.second);
                // Compared by hand so that the test stops at the first difference instead of
                // reporting up to 1.5 million of them.
                if (got != want) {
                    ADD_FAILURE() << want << " written as " << got;
                    return;
                }
                ++checked;
            }
    }
    // 100000 rounds of 5 values in 3 formats; the count proves that no loop was cut short.
    EXPECT_EQ(checked, 1500000);
}

TEST(FixedDecimals, IntegersAsPrintfWritesThem)
{
    // The values sit around changes in digit count. The smallest long long is the special one,
    // because its negation does not fit the type.
    for (long long v : {0LL, 1LL, -1LL, 9LL, 10LL, 99LL, 100LL, 999LL, 1000LL, 1001LL, 10010LL, 399999LL, 999999LL,
                        1000000LL, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()}) {
        std::string s;
        gy::AppendInt(s, v);
        EXPECT_EQ(s, std::to_string(v));
    }
    // Every index a mesh of a million vertices has, written one after another.
    std::string all, expected;
    char buf[gy::kFixedMaxChars];
    for (long long v = 0; v <= 1000000; ++v) {
        // WriteInt returns the position after the last character, so subtracting buf gives the
        // length and no terminating zero is needed.
        all.append(buf, static_cast<std::size_t>(gy::WriteInt(buf, v) - buf));
        expected += std::to_string(v);
    }
    // EXPECT_EQ would print both strings on failure, each almost 5.9 million characters long.
    EXPECT_TRUE(all == expected);
}
