// The GLM colour file: exactly one finite float per voxel of the VTC box.
#include "statistics/glm/GlmColorFile.h"

#include "platform/ByteReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Encodes floats to bytes in memory and parses them against a small box, so that only the
// missing-file check touches the file system. Both tests share the box, whose 6 voxels fix the
// valid length at 24 bytes.
gy::GlmColorBox ColorTestBox()
{
    gy::GlmColorBox box;
    box.xStart = 10, box.xEnd = 16;  // 2 voxels at 3 mm
    box.yStart = 0, box.yEnd = 9;    // 3
    // (9 - 5) / 3 truncates to 1, so the box holds 2 * 3 * 1 = 6 voxels.
    box.zStart = 5, box.zEnd = 9;    // 1 (integer division)
    box.resolution = 3;
    return box;
}

std::string ColorTestBytes(const std::vector<float>& values)
{
    std::string bytes(values.size() * 4, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t u = 0;
        std::memcpy(&u, &values[i], 4);
        // Shifting puts the lowest byte first whatever the host's byte order: 1.0f, 0x3F800000,
        // becomes 00 00 80 3F.
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + static_cast<std::size_t>(b)] = static_cast<char>((u >> (8 * b)) & 0xFF);
    }
    return bytes;
}

}  // namespace

TEST(GlmColorFile, ReadsOneValuePerVoxel)
{
    const gy::GlmColorBox box = ColorTestBox();
    ASSERT_EQ(box.Voxels(), 6u);
    const std::vector<float> want{-1.0f, -0.5f, 0.0f, 0.25f, 0.5f, 1.0f};
    std::vector<float> values;
    std::string message;
    ASSERT_TRUE(gy::ParseGlmColorFile(ColorTestBytes(want), box, values, message)) << message;
    EXPECT_EQ(values, want);
}

TEST(GlmColorFile, BadInputsAreRefusedAndTheValuesStay)
{
    const gy::GlmColorBox box = ColorTestBox();
    gy::GlmColorBox empty = box;
    empty.resolution = 0;
    // Against the 24 bytes wanted, the size cases give 0, 20, 28 and 25; the others have the right
    // length and fail on a value or the box.
    const struct {
        const char* what;
        std::string bytes;
        gy::GlmColorBox box;
    } cases[] = {
        {"empty", "", box},
        {"short", ColorTestBytes({0, 0, 0, 0, 0}), box},
        {"long", ColorTestBytes({0, 0, 0, 0, 0, 0, 0}), box},
        {"odd size", ColorTestBytes({0, 0, 0, 0, 0, 0}) + "x", box},
        {"not a number", ColorTestBytes({0, 0, std::nanf(""), 0, 0, 0}), box},
        {"infinite", ColorTestBytes({0, 0, 0, 0, 0, INFINITY}), box},
        {"no box", ColorTestBytes({0, 0, 0, 0, 0, 0}), empty},
    };
    for (const auto& c : cases) {
        // The 7 is a marker: a parser that cleared or partly filled the output before failing
        // would lose it.
        std::vector<float> values{7.0f};
        std::string message;
        EXPECT_FALSE(gy::ParseGlmColorFile(c.bytes, c.box, values, message)) << c.what;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << c.what;
        EXPECT_EQ(values, std::vector<float>{7.0f}) << c.what;
    }
    std::vector<float> values;
    std::string message;
    EXPECT_FALSE(gy::ReadGlmColorFile("/nonexistent/colors.col", box, values, message));
    EXPECT_EQ(message.rfind("ERROR: Can not open", 0), 0u);
}
