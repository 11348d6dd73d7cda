// The sphere-mesh mapping file: its text, a round trip and a table of bad inputs.
#include "surface/morphing/SmmFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

TEST(SmmFile, TextAndRoundTrip)
{
    const std::vector<std::int32_t> mapping = {2, -1, 0};
    // The count, a blank line, then one index per line; -1 is written like any other entry.
    EXPECT_EQ(FormatSmmText(mapping), "3\n\n2\n-1\n0\n");
    // An empty mapping gives no text at all, not a count of 0.
    EXPECT_EQ(FormatSmmText({}), "");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("smm_roundtrip_" + std::to_string(getpid()) + ".smm")).string();
    std::string message;
    ASSERT_TRUE(WriteSmmFile(path, mapping, message)) << message;
    // The old entry must be gone after the read, which shows that the result replaces the vector
    // and is not appended to it.
    std::vector<std::int32_t> back = {9};
    EXPECT_EQ(ReadSmmFile(path, 3, 3, back, message), SmmReadResult::Ok) << message;
    EXPECT_EQ(back, mapping);
    std::filesystem::remove(path);
    // The file is gone now: the read is refused, and the vector keeps what the earlier read gave
    // it.
    EXPECT_EQ(ReadSmmFile(path, 3, 3, back, message), SmmReadResult::Refused);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(back, mapping);
}

TEST(SmmFile, BadInputs)
{
    struct Case {
        const char* name;
        std::string text;
        int nFirst, nSecond;
        SmmReadResult result;
        const char* message;  // null: any message
    };
    // The file's count must equal nFirst, and each index must lie from -1 to nSecond - 1. So 3 is
    // one too many for a second mesh of 3 vertices, and with an empty second mesh even 0 is out of
    // range. The huge count equals its nFirst, so it passes that check and is refused for its
    // missing indices.
    const Case cases[] = {
        {"empty", "", 3, 3, SmmReadResult::Refused, nullptr},
        {"wrong count", "4\n\n0\n1\n2\n0\n", 3, 3, SmmReadResult::Refused, kSmmCountMessage},
        {"negative count", "-3\n\n", 3, 3, SmmReadResult::Refused, kSmmCountMessage},
        {"huge count", "2147483647\n\n1\n", 2147483647, 3, SmmReadResult::Refused, nullptr},
        {"truncated", "3\n\n0\n1\n", 3, 3, SmmReadResult::Refused, nullptr},
        {"not a number", "3\n\n0\nx\n2\n", 3, 3, SmmReadResult::Refused, nullptr},
        {"number too large", "3\n\n0\n99999999999999\n2\n", 3, 3, SmmReadResult::Refused, nullptr},
        {"index of mesh 2's count", "3\n\n0\n3\n2\n", 3, 3, SmmReadResult::DroppedIndex, kSmmIndexMessage},
        {"index below -1", "3\n\n0\n-2\n2\n", 3, 3, SmmReadResult::DroppedIndex, kSmmIndexMessage},
        {"empty second mesh", "1\n\n0\n", 1, 0, SmmReadResult::DroppedIndex, kSmmIndexMessage},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> mapping = {7, 7};
        std::string message;
        EXPECT_EQ(ParseSmmText(c.text, "bad.smm", c.nFirst, c.nSecond, mapping, message), c.result) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.name;
        }
        // The marker values survive in every case: one bad index drops the whole mapping, not just
        // its own entry.
        EXPECT_EQ(mapping, (std::vector<std::int32_t>{7, 7})) << c.name;
    }
    std::vector<std::int32_t> mapping;
    std::string message;
    // Both ends of the valid range for a second mesh of 2 vertices: -1 and 1.
    EXPECT_EQ(ParseSmmText("2\n\n-1\n1\n", "ok.smm", 2, 2, mapping, message), SmmReadResult::Ok);
    EXPECT_EQ(mapping, (std::vector<std::int32_t>{-1, 1}));
}

// A refused file's message names the line and the value where the reading
// stopped (for a missing index, the line where it belongs), also when the
// file is far shorter than its count needs.
TEST(SmmFile, RefusalsNameTheLineWhereTheReadingStopped)
{
    // The values run from 0 to 6, valid for the 3000 vertices passed below, so the file's length
    // is the only thing wrong.
    std::string fiveHundredIndices;
    for (int v = 0; v < 500; ++v)
        fiveHundredIndices += std::to_string(v % 7) + "\n";
    struct Case {
        const char* name;
        std::string text;
        int nFirst;
        const char* message;
    };
    const Case cases[] = {
        {"ends after 500 of 2562 indices", "2562\n\n" + fiveHundredIndices, 2562,
         "ERROR: Can not read sphere-mesh mapping > bad.smm < (line 503): the file ends before the index of vertex "
         "500."},
        {"a word for the first index", "2562\n\nhello\n", 2562,
         "ERROR: Can not read sphere-mesh mapping > bad.smm < (line 3): the file gives \"hello\" for the index of "
         "vertex 0, which is no whole number."},
        {"count alone", "3\n", 3,
         "ERROR: Can not read sphere-mesh mapping > bad.smm < (line 2): the file ends before the index of vertex 0."},
        {"huge count, one index", "2147483647\n\n1\n", 2147483647,
         "ERROR: Can not read sphere-mesh mapping > bad.smm < (line 4): the file ends before the index of vertex 1."},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> mapping = {7, 7};
        std::string message;
        EXPECT_EQ(ParseSmmText(c.text, "bad.smm", c.nFirst, 3000, mapping, message), SmmReadResult::Refused) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(mapping, (std::vector<std::int32_t>{7, 7})) << c.name;
    }
}
