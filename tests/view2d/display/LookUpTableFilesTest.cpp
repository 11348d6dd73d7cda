// The colour table files of the look-up-table dialogs: .ilt (read), .olt and
// .mol (written and read), with their bad inputs.
#include "view2d/display/LookUpTableFiles.h"

#include "common/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("gy_lut_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const std::string& name, const std::string& text) const
    {
        const fs::path p = path / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

// 216 records "i i+1 i+2".
std::string IltText(int records = gy::kIltRecords)
{
    std::string s;
    for (int i = 0; i < records; ++i)
        s += std::to_string(i) + " " + std::to_string(i + 1) + "\t" + std::to_string(i + 2) + "\n";
    return s;
}

gy::GreyTable Filled(std::uint8_t v)
{
    gy::GreyTable t;
    for (int i = 0; i < 226; ++i)
        t.r[i] = t.g[i] = t.b[i] = v;
    return t;
}

TEST(IltFile, RecordsFillTheLoadedTable)
{
    // Why: record i gives entry i; a negative red keeps the grey entry shown
    // now in all three channels; values keep their low eight bits (300 -> 44).
    std::string text = IltText();
    std::istringstream lines(text);
    std::vector<std::string> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(line);
    records[16] = "-1 200 200";
    records[20] = "300 0x10 010";
    std::string edited;
    for (const std::string& r : records)
        edited += r + "\n";
    const gy::GreyTable current = Filled(77);
    gy::GreyTable loaded = Filled(9);
    std::string message;
    ASSERT_TRUE(gy::ParseIltFile(edited, current, loaded, "x.ilt", message)) << message;
    EXPECT_EQ(loaded.r[0], 0);
    EXPECT_EQ(loaded.g[0], 1);
    EXPECT_EQ(loaded.b[215], 217);
    EXPECT_EQ(loaded.r[16], 77);
    EXPECT_EQ(loaded.g[16], 77);
    EXPECT_EQ(loaded.b[16], 77);
    EXPECT_EQ(loaded.r[20], 44);
    EXPECT_EQ(loaded.g[20], 16);  // hexadecimal
    EXPECT_EQ(loaded.b[20], 8);   // octal
    EXPECT_EQ(loaded.r[216], 9);  // entries past the records are not touched
}

TEST(IltFile, BadInputsAreRefusedWithoutChange)
{
    // Why: a short or malformed .ilt once left garbage in the grey table or
    // crashed; now it is refused with a message and the table stays.
    struct Case {
        const char* what;
        std::string text;
        const char* needle;
    };
    const Case cases[] = {
        {"empty", "", "ends before the end of record 1"},
        {"short", IltText(215), "record 216"},
        {"two numbers in the last record", IltText(215) + "1 2", "record 216"},
        {"not a number", "1 2 x\n" + IltText(), "(\"x\")"},
        {"beyond an int", "1 2 99999999999\n" + IltText(), "out of range"},
        {"number glued to text", "1 2 3abc\n" + IltText(), "3abc"},
    };
    for (const Case& c : cases) {
        gy::GreyTable loaded = Filled(5);
        std::string message;
        EXPECT_FALSE(gy::ParseIltFile(c.text, Filled(1), loaded, "bad.ilt", message)) << c.what;
        EXPECT_NE(message.find("ERROR: The .ilt file bad.ilt"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.needle), std::string::npos) << c.what << ": " << message;
        EXPECT_TRUE(loaded == Filled(5)) << c.what;
    }
}

TEST(IltFile, FilesThatCannotBeReadGiveTheMessage)
{
    TempDir dir;
    gy::GreyTable loaded = Filled(5);
    std::string message;
    EXPECT_FALSE(gy::ReadIltFile((dir.path / "missing.ilt").string(), Filled(1), loaded, message));
    EXPECT_EQ(message, "Can not open .ilt file !");
    // A file far larger than any table is not read at all.
    const std::string big = dir.File("big.ilt", std::string(2 << 20, ' '));
    EXPECT_FALSE(gy::ReadIltFile(big, Filled(1), loaded, message));
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    EXPECT_TRUE(loaded == Filled(5));
    const std::string good = dir.File("good.ilt", IltText());
    EXPECT_TRUE(gy::ReadIltFile(good, Filled(1), loaded, message)) << message;
    EXPECT_EQ(loaded.b[3], 5);
}

gy::OverlayColors SomeOverlayColors()
{
    gy::OverlayColors c;
    for (int i = 0; i < gy::kOltColors; ++i) {
        c.r[i] = static_cast<std::uint8_t>(255 - i);
        c.g[i] = static_cast<std::uint8_t>(i * 7);
        c.b[i] = static_cast<std::uint8_t>(i * 13);
    }
    return c;
}

std::vector<std::string> LutLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(OltFile, RoundTripWithExactKeys)
{
    // Why: the file has exactly 20 lines whose values start in one column, and
    // reads back the same colours.
    TempDir dir;
    const gy::OverlayColors colors = SomeOverlayColors();
    const std::string path = (dir.path / "map.olt").string();
    std::string message;
    ASSERT_TRUE(gy::WriteOltFile(path, colors, message)) << message;
    std::ifstream in(path, std::ios::binary);
    const std::string text = gytest::StreamBytes(in);
    const auto lines = LutLines(text);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(lines[0], "Color1:  255 0 0");
    EXPECT_EQ(lines[8].substr(0, 9), "Color9:  ");
    EXPECT_EQ(lines[9], "Color10: 246 63 117");
    EXPECT_EQ(lines[19].substr(0, 9), "Color20: ");
    gy::OverlayColors back;
    ASSERT_TRUE(gy::ReadOltFile(path, back, message)) << message;
    EXPECT_TRUE(back == colors);
}

TEST(OltFile, KeysAreNotComparedAndValuesKeepTheirLowByte)
{
    // Why: colours count by position whatever the keys say; 256 gives 0.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "Colr" + std::to_string(i) + ": 256 " + std::to_string(i) + " -1\n";
    gy::OverlayColors c;
    std::string message;
    ASSERT_TRUE(gy::ParseOltFile(text, c, "k.olt", message)) << message;
    EXPECT_EQ(c.r[4], 0);
    EXPECT_EQ(c.g[4], 4);
    EXPECT_EQ(c.b[4], 255);
}

TEST(OltAndMolFiles, BadInputsAreRefusedWithoutChange)
{
    // Why: a short or malformed table must not leave half-read colours behind.
    const gy::OverlayColors start = SomeOverlayColors();
    struct Case {
        const char* what;
        std::string text;
        const char* needle;
    };
    std::string nineteen;
    for (int i = 0; i < 19; ++i)
        nineteen += "Color" + std::to_string(i + 1) + ": 1 2 3\n";
    const Case cases[] = {
        {"empty", "", "ends before colour 1"},
        {"19 colours", nineteen, "ends before colour 20"},
        {"key only", nineteen + "Color20:", "end of colour 20"},
        {"letters", "Color1: a b c\n", "no integer in colour 1"},
        {"overflow", "Color1: 4294967296 0 0\n", "out of range in colour 1"},
    };
    for (const Case& c : cases) {
        gy::OverlayColors colors = start;
        std::string message;
        EXPECT_FALSE(gy::ParseOltFile(c.text, colors, "bad.olt", message)) << c.what;
        EXPECT_NE(message.find("ERROR: The .olt file bad.olt"), std::string::npos) << message;
        EXPECT_NE(message.find(c.needle), std::string::npos) << c.what << ": " << message;
        EXPECT_TRUE(colors == start) << c.what;
    }
    gy::MultiMapColors multi;
    multi.r[0] = 9;
    std::string message;
    EXPECT_FALSE(gy::ParseMolFile(nineteen.substr(0, nineteen.find("Color15")), multi, "bad.mol", message));
    EXPECT_NE(message.find("ends before colour 15"), std::string::npos) << message;
    EXPECT_EQ(multi.r[0], 9);

}

TEST(OltAndMolFiles, FilesThatCannotBeOpenedGiveTheMessages)
{
    TempDir dir;
    gy::OverlayColors overlay = SomeOverlayColors();
    gy::MultiMapColors multi;
    std::string message;
    EXPECT_FALSE(gy::ReadOltFile((dir.path / "none.olt").string(), overlay, message));
    EXPECT_EQ(message, "Can not open .olt file !");
    EXPECT_FALSE(gy::ReadMolFile((dir.path / "none.mol").string(), multi, message));
    EXPECT_EQ(message, "Can not open .mol file !");
    EXPECT_FALSE(gy::WriteOltFile((dir.path / "no" / "such" / "a.olt").string(), overlay, message));
    EXPECT_EQ(message, "Can not open .olt file !");
    EXPECT_FALSE(gy::WriteMolFile((dir.path / "no" / "such" / "a.mol").string(), multi, message));
    EXPECT_EQ(message, "Can not open .mol file !");
    EXPECT_TRUE(overlay == SomeOverlayColors());
}

TEST(MolFile, RoundTripWithExactKeys)
{
    // Why: the 15 keys carry their map combinations and exact trailing blanks;
    // line 11 starts "Color11_Map3-4: " and line 12 "Color12_Map1-2-4: ".
    gy::MultiMapColors colors;
    for (int k = 0; k < gy::kMolColors; ++k) {
        colors.r[k] = static_cast<std::uint8_t>(10 * k);
        colors.g[k] = static_cast<std::uint8_t>(255 - k);
        colors.b[k] = static_cast<std::uint8_t>(k);
    }
    const std::string text = gy::FormatMolFile(colors);
    const auto lines = LutLines(text);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "Color1_Map1:  0 255 0");
    EXPECT_EQ(lines[2].substr(0, 16), "Color3_Map1-2:  ");
    EXPECT_EQ(lines[6].substr(0, 18), "Color7_Map1-2-3:  ");
    EXPECT_EQ(lines[8].substr(0, 16), "Color9_Map1-4:  ");
    EXPECT_EQ(lines[9].substr(0, 16), "Color10_Map2-4: ");
    EXPECT_EQ(lines[10].substr(0, 16), "Color11_Map3-4: ");
    EXPECT_EQ(lines[11].substr(0, 18), "Color12_Map1-2-4: ");
    EXPECT_EQ(lines[14], "Color15_Map1-2-3-4: 140 241 14");

    TempDir dir;
    const std::string path = (dir.path / "multi.mol").string();
    std::string message;
    ASSERT_TRUE(gy::WriteMolFile(path, colors, message)) << message;
    gy::MultiMapColors back;
    ASSERT_TRUE(gy::ReadMolFile(path, back, message)) << message;
    EXPECT_TRUE(back == colors);

    // Other keys, 15 records of three numbers: read by position.
    std::string other;
    for (int k = 0; k < 15; ++k)
        other += "x " + std::to_string(k) + " 1 2\n";
    ASSERT_TRUE(gy::ParseMolFile(other, back, "o.mol", message)) << message;
    EXPECT_EQ(back.r[14], 14);
    EXPECT_EQ(back.b[14], 2);
}

}  // namespace
