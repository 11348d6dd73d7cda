/*
 * Checks the text form of a mesh's two colours and a 10 x 6 colour table, formatted, written to
 * disk, read back and applied to another mesh. The other half damages a well-formed text in
 * several ways and checks how the parser classifies each, and that the caller's colours stay
 * unchanged.
 */
#include "surface/meshes/SurfaceMesh.h"
#include "surface/picking/BclFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Fills the table with byte values that differ along both indices, so swapped rows or columns
// show. Row 0 is 0, 11, 22, 33, 44, 55; later rows wrap, as 7 * 37 = 259 gives 3.
void BclTable(int patch[10][6])
{
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 6; ++i)
            patch[k][i] = (k * 37 + i * 11) % 256;
}

}  // namespace

TEST(BclFile, WritesTheLinesAndReadsBackTheSameBytes)
{
    SurfaceMesh mesh;
    // 0.7 and 0.3 fall on halves when scaled, 178.5 and 76.5, and the expected text has them
    // rounded up to 179 and 77.
    const float c1[3] = {1.0f, 0.7f, 0.3f}, c2[3] = {12 / 255.0f, 0.0f, 254 / 255.0f};
    std::copy(c1, c1 + 3, mesh.Color1);
    std::copy(c2, c2 + 3, mesh.Color2);
    int patch[10][6];
    BclTable(patch);
    const std::string text = FormatBclText(mesh, patch);
    const std::string head = "BCLversion: 1.0\nNrOfConvexConcaveColors: 11\n\n255 179  77    12   0 254\n\n"
                             "  0  11  22    33  44  55\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The process id keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("gy_bcl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "colors.bcl").string();
    std::string message;
    ASSERT_TRUE(WriteBclFile(path, mesh, patch, message)) << message;
    BackgroundColors read;
    ASSERT_EQ(ReadBclFile(path, read, message), BclReadResult::Taken) << message;
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(read.patch[k][i], patch[k][i]);
    SurfaceMesh back;
    back.Color1[3] = 0.25f;
    ApplyBclMeshColors(read, back);
    for (int i = 0; i < 3; ++i) {
        // Compared as bytes because the file holds bytes: 0.7 comes back as 179 / 255, about
        // 0.702, not as the same float.
        EXPECT_EQ(static_cast<int>(back.Color1[i] * 255.0f + 0.5f), static_cast<int>(c1[i] * 255.0f + 0.5f));
        EXPECT_EQ(static_cast<int>(back.Color2[i] * 255.0f + 0.5f), static_cast<int>(c2[i] * 255.0f + 0.5f));
    }
    EXPECT_EQ(back.Color1[3], 0.25f);  // alpha untouched
    std::filesystem::remove_all(dir);
}

TEST(BclFile, BadInputIsRefusedWithAMessageAndNothingTaken)
{
    SurfaceMesh mesh;
    int patch[10][6];
    BclTable(patch);
    const std::string good = FormatBclText(mesh, patch);
    struct Case {
        const char* name;
        std::string text;
        BclReadResult want;
    };
    // The offsets follow the fixed header: 16 is the length of the version line, 45 the start of
    // the mesh colours. Cutting at 60 leaves only the first colour, and 100 lies past the first
    // table row. The huge count must be turned down before it sizes anything.
    const Case cases[] = {
        {"empty", "", BclReadResult::Refused},
        {"no version number", "BCLversion: x\n", BclReadResult::Refused},
        {"no count", "BCLversion: 1.0\nNrOfConvexConcaveColors:\n", BclReadResult::Refused},
        {"count 12", "BCLversion: 1.0\nNrOfConvexConcaveColors: 12\n" + good.substr(45), BclReadResult::OtherVersion},
        {"version 2", "BCLversion: 2.0\n" + good.substr(16), BclReadResult::OtherVersion},
        {"hostile count", "BCLversion: 1.0\nNrOfConvexConcaveColors: 2147483647\n", BclReadResult::OtherVersion},
        {"truncated mesh colours", good.substr(0, 60), BclReadResult::Refused},
        {"truncated table", good.substr(0, good.size() - 12), BclReadResult::Refused},
        {"word in the table", good.substr(0, 100) + " red" + good.substr(104), BclReadResult::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundColors colors;
        // A marker the parser must not overwrite, whichever way it fails.
        colors.patch[3][2] = 99;
        std::string message;
        EXPECT_EQ(ParseBclText(c.text, "x.bcl", colors, message), c.want);
        EXPECT_EQ(colors.patch[3][2], 99);
        if (c.want == BclReadResult::Refused) {
            EXPECT_FALSE(message.empty());
        } else {
            // Another version is not an error for the parser: the result alone reports it and the
            // message stays empty.
            EXPECT_TRUE(message.empty());
        }
    }
    BackgroundColors colors;
    std::string message;
    EXPECT_EQ(ReadBclFile("/nonexistent/dir/x.bcl", colors, message), BclReadResult::Refused);
    EXPECT_EQ(message, "Can not open .bcl file !");
}
