/*
 * Writes small text files to the temp folder, loads them as positions of interest into a
 * SurfaceModel and checks the point table that results. Accepted files must replace the count,
 * flags and fields of the earlier points. Refused files must give a message and leave the model's
 * count and flag as they were.
 */
#include "surface/objects/PositionsOfInterest.h"

#include "common/PythonScript.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string PoitWrite(const std::string& name, const std::string& text)
{
    // The unnamed stream is flushed and closed at the end of its statement, so the text is
    // complete on disk before the path is returned.
    const std::string path = gytest::TempPath(name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

TEST(PositionsOfInterest, FillTheFlaggedPointTable)
{
    SurfaceModel m;
    // Stale state from an earlier dipole set: the load must clear the frame flag, the point's
    // flags and its ox.
    m.m_bMEGFrameValid = 1;
    m.m_Dipoles.resize(kMaxDipoles);
    m.m_Dipoles[0].flags = kMarkedDipoleFlag;
    m.m_Dipoles[0].ox = 1.0f;
    const std::string path = PoitWrite("sites.poi", "FileVersion: 1\nCoords: TAL\nNrOfPOIs: 2\n"
                                                    "M1 10 -5 3 4.5 255 0 300\nV1 1.5 2 -3 2 0 128 -7\n");
    std::string message;
    ASSERT_TRUE(gy::LoadPositionsOfInterest(m, path, message)) << message;
    EXPECT_EQ(m.m_nDipoles, 2);
    EXPECT_EQ(m.m_bPointsArePOIs, 1);
    EXPECT_EQ(m.m_bMEGFrameValid, 0);
    const DipoleRecord& a = m.m_Dipoles[0];
    EXPECT_FLOAT_EQ(a.x, 10.0f);
    EXPECT_FLOAT_EQ(a.y, -5.0f);
    EXPECT_FLOAT_EQ(a.z, 3.0f);
    EXPECT_FLOAT_EQ(a.size, 4.5f);
    EXPECT_EQ(a.ox, 0.0f);
    EXPECT_EQ(a.flags, 0);
    // Colours are clamped to 0..255: 300 becomes 255 here and the -7 of the second point becomes
    // 0.
    EXPECT_EQ(a.blue, 255);
    EXPECT_EQ(m.m_Dipoles[1].blue, 0);
    EXPECT_EQ(m.m_Dipoles[1].green, 128);

    // No points empties the table and still flags it.
    SurfaceModel empty;
    // A stale count of 5 shows that a file with zero points still replaces the table. Its odd
    // keywords pass, so only the values matter.
    empty.m_nDipoles = 5;
    ASSERT_TRUE(gy::LoadPositionsOfInterest(empty, PoitWrite("none.poi", "A 1 B x C 0\n"), message)) << message;
    EXPECT_EQ(empty.m_nDipoles, 0);
    EXPECT_EQ(empty.m_bPointsArePOIs, 1);
}

TEST(PositionsOfInterest, BadInputsLeaveTheTable)
{
    // The expected text tells which check refused the file: 3001 breaks the limit of 3000, while
    // 2999 is within it but cannot fit in the one point line that follows.
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"empty", "", "ends before"},
        {"word version", "A x B y C 1\n", "no whole number"},
        {"beyond the table", "A 1 B y C 3001\n", "at most 3000"},
        {"negative count", "A 1 B y C -2\n", "at most 3000"},
        {"count beyond the text", "A 1 B y C 2999\nP 1 2 3 4 5 6 7\n", "more than its text"},
        {"truncated point", "A 1 B y C 2\nP 1 2 3 4 5 6 7\nQ 1 2\n", "ends before"},
        {"word coordinate", "A 1 B y C 1\nP 1 nan? 3 4 5 6 7\n", "finite number"},
        {"word colour", "A 1 B y C 1\nP 1 2 3 4 red 6 7\n", "no whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceModel m;
        // A count no case asks for, so a partial load would show.
        m.m_nDipoles = 7;
        std::string message;
        EXPECT_FALSE(gy::LoadPositionsOfInterest(m, PoitWrite("case.poi", c.text), message));
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find("case.poi"), std::string::npos) << message;
        EXPECT_EQ(m.m_nDipoles, 7);
        EXPECT_EQ(m.m_bPointsArePOIs, 0);
    }
    SurfaceModel m;
    std::string message;
    EXPECT_FALSE(gy::LoadPositionsOfInterest(m, gytest::TempPath("absent.poi").string(), message));
    // A file that cannot be opened gives this fixed text, without the file name the parse errors
    // carry.
    EXPECT_EQ(message, "Can not open file !");
}
