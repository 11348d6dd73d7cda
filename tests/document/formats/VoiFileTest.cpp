// VOI definition files: round trips in both systems, the exact layouts of
// the writers, appending and rewriting on disk (the old file survives a
// failed write), and refusals of bad files.

#include "document/formats/VoiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Three different values, so that a mixed-up axis changes the result of a conversion.
const int kVoiTestAC[3] = {128, 120, 130};

std::string VoiTestRead(const std::filesystem::path& p)
{
    // Binary mode keeps the line ends as they are on disk, which the byte-exact comparisons need.
    // A file that cannot be opened gives an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void VoiTestWrite(const std::filesystem::path& p, const std::string& text)
{
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // code under test opens the file.
    std::ofstream(p, std::ios::binary) << text;
}

// Gives each disk test an empty folder of its own, so that a test can count the files in it and
// notice any left behind.
class VoiFileDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("gy_voi_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same seed and test name give the same path again, so a folder left by an interrupted
        // run is removed before the new one is made.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // The hook is global and a test may set it to a lambda that refers to its local variables.
        // Clearing it here, which also happens after a failed ASSERT, keeps it from being called
        // once those are gone.
        gy::g_voiBeforeReplace = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

// A file of three VOIs and two VTCs, in the layout of a new file.
gy::VoiFileData VoiTestThree(bool talairach)
{
    gy::VoiFileData d;
    d.talairach = talairach;
    d.coordsWord = talairach ? "TAL" : "SYS";
    // Voxels are stored flat, three ints each, so the VOIs have two, one and two voxels. The names
    // and the second VTC path contain blanks, including a double one, which a reader that splits
    // lines at blanks would lose.
    d.vois = {{"left motor", {1, 2, 3, 4, 5, 6}}, {"V1", {7, 8, 9}}, {"a b  c", {0, 0, 0, 10, 11, 12}}};
    d.vtcs = {"run1.vtc", "/data/sub 2/run2.vtc"};
    return d;
}

}  // namespace

TEST(VoiFileFormat, CreatedLayoutIsByteExact)
{
    gy::VoiFileData d;
    d.coordsWord = "SYS";
    d.talairach = false;
    d.vois = {{"A", {1, 2, 3}}};
    d.vtcs = {"x.vtc"};
    // Created puts two blank lines between the count and the first VOI.
    EXPECT_EQ(gy::FormatVoiText(d, gy::VoiLayout::Created),
              "\nFileVersion: 1\n\nCoordsType: SYS\n\n\nNrOfVOIs: 1\n\n\nNameOfVOI: A\n\nNrOfVoxels: 1\n1 2 3\n\n"
              "\nNrOfVOIVTCs: 1\nx.vtc\n");
    d.vois.push_back({"B", {4, 5, 6}});
    // Appended puts the first VOI directly below the count, and the two blank lines come before
    // the VOI that follows.
    EXPECT_EQ(gy::FormatVoiText(d, gy::VoiLayout::Appended),
              "\nFileVersion: 1\n\nCoordsType: SYS\n\n\nNrOfVOIs: 2\nNameOfVOI: A\n\nNrOfVoxels: 1\n1 2 3\n"
              "\n\nNameOfVOI: B\n\nNrOfVoxels: 1\n4 5 6\n\n\nNrOfVOIVTCs: 1\nx.vtc\n");
    // The last argument is the index of a VOI to leave out. With index 0, A is dropped, the count
    // falls from 2 to 1, and B is written with the same spacing as in the Created layout.
    EXPECT_EQ(gy::FormatVoiText(d, gy::VoiLayout::Rewritten, 0),
              "\nFileVersion: 1\n\nCoordsType: SYS\n\n\nNrOfVOIs: 1\n\n\nNameOfVOI: B\n\nNrOfVoxels: 1\n4 5 6\n\n"
              "\nNrOfVOIVTCs: 1\nx.vtc\n");
}

TEST(VoiFileFormat, EveryLayoutReadsBack)
{
    for (bool tal : {false, true})
        for (gy::VoiLayout layout : {gy::VoiLayout::Created, gy::VoiLayout::Appended, gy::VoiLayout::Rewritten}) {
            // The layouts differ in their blank lines, so reading all of them back shows that the
            // parser does not depend on that spacing.
            const gy::VoiFileData d = VoiTestThree(tal);
            gy::VoiFileData back;
            std::string message;
            ASSERT_TRUE(gy::ParseVoiText(gy::FormatVoiText(d, layout), "t.voi", back, message)) << message;
            EXPECT_EQ(back.talairach, tal);
            ASSERT_EQ(back.vois.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(back.vois[i].name, d.vois[i].name);  // inner blanks kept
                EXPECT_EQ(back.vois[i].voxels, d.vois[i].voxels);
            }
            EXPECT_EQ(back.vtcs, d.vtcs);
        }
}

TEST(VoiFileFormat, TypeWordsAndCrLf)
{
    // Words for the volume system are recognised in lower, upper and mixed case. A word that is
    // not one of them, such as x, counts as Talairach, and the word itself is kept as the file
    // spells it.
    const struct {
        const char* word;
        bool talairach;
    } cases[] = {{"sys", false}, {"SYS", false}, {"System", false}, {"TAL", true}, {"Talairach", true}, {"x", true}};
    for (const auto& c : cases) {
        // The lines end in CR LF. A carriage return left on would show up in the type word, the
        // VOI name and the VTC path, all of which are compared exactly below.
        const std::string text = std::string("FileVersion: 1\r\nCoordsType: ") + c.word +
                                 "\r\nNrOfVOIs: 1\r\nNameOfVOI: My VOI\r\nNrOfVoxels: 1\r\n1 2 3\r\n"
                                 "NrOfVOIVTCs: 1\r\nC:\\data\\run.vtc\r\n";
        gy::VoiFileData d;
        std::string message;
        ASSERT_TRUE(gy::ParseVoiText(text, "t.voi", d, message)) << c.word << ": " << message;
        EXPECT_EQ(d.talairach, c.talairach) << c.word;
        EXPECT_EQ(d.coordsWord, c.word);
        EXPECT_EQ(d.vois[0].name, "My VOI");
        EXPECT_EQ(d.vtcs, std::vector<std::string>{"C:\\data\\run.vtc"});
    }
}

TEST(VoiFileFormat, TalairachConversionPutsTheACAtZero)
{
    const std::vector<int> volume = {128, 120, 130, 100, 90, 80};
    const std::vector<int> tal = gy::VoiVoxelsFromVolume(volume, true, kVoiTestAC);
    // The axes change places as well as direction: Talairach x is AC z minus volume z, y is AC x
    // minus volume x, and z is AC y minus volume y. The second voxel (100, 90, 80) becomes (50,
    // 28, 30). The way back uses the same differences, and with the flag false the coordinates
    // pass through unchanged.
    EXPECT_EQ(tal, (std::vector<int>{0, 0, 0, 130 - 80, 128 - 100, 120 - 90}));
    EXPECT_EQ(gy::VoiVoxelsInVolume(tal, true, kVoiTestAC), volume);
    EXPECT_EQ(gy::VoiVoxelsFromVolume(volume, false, kVoiTestAC), volume);
}

// Coordinates far outside any volume convert without overflow, held at the
// ends of int.
TEST(VoiFileFormat, ConversionOfFarCoordinatesIsHeldWithinInt)
{
    const int ac[3] = {65535, -65535, 0};
    // The smallest int is written as a subtraction because 2147483648 itself does not fit in an
    // int.
    const std::vector<int> far = {-2147483647 - 1, 2147483647, -2147483647 - 1};
    // The first two results still fit: 65535 - 2147483647 = -2147418112 and -65535 + 2147483648 =
    // 2147418113. The third, 0 + 2147483648, is one too large and is held at 2147483647.
    EXPECT_EQ(gy::VoiVoxelsInVolume(far, true, ac), (std::vector<int>{-2147418112, 2147418113, 2147483647}));
    // Here all three differences leave the range: the first two would be 2147483648 and
    // 2147549183, the third -2147549182. They end at the top, the top and the bottom of int.
    EXPECT_EQ(gy::VoiVoxelsFromVolume(far, true, ac), (std::vector<int>{2147483647, 2147483647, -2147483647 - 1}));
}

TEST(VoiFileFormat, BadFilesAreRefused)
{
    const std::string good = gy::FormatVoiText(VoiTestThree(false), gy::VoiLayout::Created);
    // Besides wrong keys and values, the table holds counts far larger than the text behind them,
    // which must end in an ordinary refusal. Two rows sit just past a limit whose last allowed
    // value is read further down: a name of 256 characters, and the coordinate 65536.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"other version", "FileVersion: 2\nCoordsType: TAL\nNrOfVOIs: 0\nNrOfVOIVTCs: 0\n"},
        {"wrong key", "FileVersion: 1\nCoordType: TAL\nNrOfVOIs: 0\nNrOfVOIVTCs: 0\n"},
        {"negative count", "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: -1\nNrOfVOIVTCs: 0\n"},
        {"hostile VOI count", "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 2000000000\nNrOfVOIVTCs: 0\n"},
        {"hostile voxel count",
         "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 1999999999\n1 2 3\n"},
        {"voxels beyond the file", "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 3\n"
                                   "1 2 3\n4 5 6\n7 8 9 1 1 1\n1 1\n"},
        {"not a number", "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 1\n1 x 3\n"},
        {"long name", "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: " + std::string(256, 'n') +
                          "\nNrOfVoxels: 0\nNrOfVOIVTCs: 0\n"},
        {"VTCs beyond the file", "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 0\nNrOfVOIVTCs: 3\na.vtc\n"},
        {"truncated in the middle", good.substr(0, good.size() / 2)},
        {"truncated before the VTCs", good.substr(0, good.find("NrOfVOIVTCs"))},
        // Talairach coordinates no volume reaches overflowed the conversion into the volume.
        {"Talairach coordinate at the top of int",
         "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 1\n2147483647 0 0\nNrOfVOIVTCs: 0\n"},
        {"Talairach coordinate at the bottom of int",
         "FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 1\n0 -2147483648 0\nNrOfVOIVTCs: 0\n"},
        {"Talairach coordinate just beyond the box",
         "FileVersion: 1\nCoordsType: Talairach\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 2\n1 2 3\n0 0 65536\n"
         "NrOfVOIVTCs: 0\n"},
    };
    for (const auto& c : cases) {
        gy::VoiFileData d;
        // A marker set before the call, to show that the parser changes the caller's data only
        // once the whole text has been accepted.
        d.vtcs = {"kept"};
        std::string message;
        EXPECT_FALSE(gy::ParseVoiText(c.text, "bad.voi", d, message)) << c.what;
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find("bad.voi"), std::string::npos) << c.what;
        EXPECT_EQ(d.vtcs, std::vector<std::string>{"kept"}) << c.what;  // nothing taken from a refused file
    }
    // The refusal of a coordinate names its line, in the listing too.
    for (bool withVoxels : {true, false}) {
        gy::VoiFileData d;
        std::string message;
        EXPECT_FALSE(gy::ParseVoiText("FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 2\n"
                                      "1 2 3\n-65536 0 0\nNrOfVOIVTCs: 0\n",
                                      "far.voi", d, message, withVoxels));
        EXPECT_EQ(message, "ERROR: Can not read VOI definition file > far.voi < (line 7): the file gives the Talairach "
                           "coordinate -65536 in VOI \"a\", outside -65535 .. 65535.");
    }
    // The edges of the box are read, and volume coordinates are not bounded by it.
    for (const char* type : {"TAL", "SYS"}) {
        gy::VoiFileData d;
        std::string message;
        const bool sys = type[0] == 'S';
        // Volume coordinates are accepted up to both ends of int, while the Talairach row uses
        // exactly 65535 and -65535.
        EXPECT_TRUE(gy::ParseVoiText(std::string("FileVersion: 1\nCoordsType: ") + type +
                                         "\nNrOfVOIs: 1\nNameOfVOI: a\nNrOfVoxels: 1\n" +
                                         (sys ? "2147483647 -2147483648 0" : "65535 -65535 0") + "\nNrOfVOIVTCs: 0\n",
                                     "edge.voi", d, message))
            << type << ": " << message;
    }
    gy::VoiFileData d;
    std::string message;
    // 255 characters is the longest name that is read, one less than the refused row above. A VOI
    // with no voxels and a file with no VTCs are both valid.
    EXPECT_TRUE(gy::ParseVoiText("FileVersion: 1\nCoordsType: TAL\nNrOfVOIs: 1\nNameOfVOI: " + std::string(255, 'n') +
                                     "\nNrOfVoxels: 0\nNrOfVOIVTCs: 0\n",
                                 "ok.voi", d, message))
        << message;
}

TEST(VoiFileFormat, IntensityRangeCountsEveryColumn)
{
    // 3 x 2 x 2, marked voxels in the last x column included.
    const unsigned char v[12] = {0, 230, 240, 0, 0, 226, 245, 0, 0, 0, 0, 250};
    // Both ends of the range count: 226 and 245 are included with 230 and 240, and 250 is not,
    // which makes 4.
    EXPECT_EQ(gy::CountVoxelsInIntensityRange(v, 3, 2, 2, 226, 245), 4);
    // x runs fastest, then y, then z, so the hits at positions 1, 2, 5 and 6 become (1,0,0),
    // (2,0,0), (2,1,0) and (0,0,1).
    EXPECT_EQ(gy::VoxelsInIntensityRange(v, 3, 2, 2, 226, 245), (std::vector<int>{1, 0, 0, 2, 0, 0, 2, 1, 0, 0, 0, 1}));
    // 2 + 3 * (1 + 2 * 1) = 11, the last voxel.
    EXPECT_EQ(gy::VoiVoxelIndex(2, 1, 1, 3, 2, 2), 11);
    // Each coordinate has to be checked by itself. Unchecked, x = 3 would give index 3, which lies
    // inside the volume but is the first voxel of the next row.
    EXPECT_EQ(gy::VoiVoxelIndex(3, 0, 0, 3, 2, 2), -1);
    EXPECT_EQ(gy::VoiVoxelIndex(0, -1, 0, 3, 2, 2), -1);
}

TEST(VoiFileFormat, ClusterFileLayout)
{
    const int voxels[9] = {128, 120, 130, 127, 120, 130, 1, 2, 3};
    // The first list holds the voxels per cluster, taken in turn from the flat array, and 9 is the
    // number of ints, not of voxels. The volume coordinates are written as Talairach: (1, 2, 3)
    // becomes 130 - 3, 128 - 1, 120 - 2. Clusters are named from 1.
    const std::string text = gy::FormatClustersVoiText({2, 1}, voxels, 9, kVoiTestAC);
    EXPECT_EQ(text, "\nFileVersion: 1\n\nCoordsType: TAL\n\n\nNrOfVOIs: 2\n"
                    "\n\nNameOfVOI: Cluster1\n\nNrOfVoxels: 2\n0 0 0\n0 1 0\n\n"
                    "\n\nNameOfVOI: Cluster2\n\nNrOfVoxels: 1\n127 127 118\n\n\nNrOfVOIVTCs: 0\n");
}

TEST_F(VoiFileDiskTest, AppendKeepsTheFileAndConvertsToItsSystem)
{
    const std::filesystem::path p = dir / "set.voi";
    VoiTestWrite(p, gy::FormatVoiText(VoiTestThree(true), gy::VoiLayout::Created));
    // Volume voxels appended to a Talairach file (asked for in volume
    // coordinates): written in the file's system.
    const gy::VoiWriteResult r = gy::AppendVoiToFile(p.string(), "new one", {128, 120, 130, 127, 119, 129}, false,
                                                     kVoiTestAC);
    ASSERT_TRUE(r.ok) << r.message;
    gy::VoiFileData back;
    std::string message;
    ASSERT_TRUE(gy::ReadVoiFile(p.string(), back, message)) << message;
    ASSERT_EQ(back.vois.size(), 4u);
    EXPECT_TRUE(back.talairach);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(back.vois[i].voxels, VoiTestThree(true).vois[i].voxels);
    EXPECT_EQ(back.vois[3].name, "new one");
    // (127, 119, 129) lies one below the AC on each axis, hence 1 1 1.
    EXPECT_EQ(back.vois[3].voxels, (std::vector<int>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(back.vtcs, VoiTestThree(true).vtcs);
    // The file started in the Created layout and now matches the Appended layout throughout, so an
    // append writes the whole file again and does not just add lines.
    EXPECT_EQ(VoiTestRead(p), gy::FormatVoiText(back, gy::VoiLayout::Appended));
    EXPECT_FALSE(std::filesystem::exists(dir / "$temp$.voi"));

    // A new file takes the system asked for and has no VTCs.
    const std::filesystem::path q = dir / "new.voi";
    ASSERT_TRUE(gy::AppendVoiToFile(q.string(), "n", {1, 2, 3}, false, kVoiTestAC).ok);
    EXPECT_EQ(VoiTestRead(q), "\nFileVersion: 1\n\nCoordsType: SYS\n\n\nNrOfVOIs: 1\n\n\nNameOfVOI: n\n\nNrOfVoxels: 1\n"
                              "1 2 3\n\n\nNrOfVOIVTCs: 0\n");
}

TEST_F(VoiFileDiskTest, RewriteRenamesAndSkips)
{
    const std::filesystem::path p = dir / "set.voi";
    VoiTestWrite(p, gy::FormatVoiText(VoiTestThree(false), gy::VoiLayout::Created));
    // The names belong to the VOIs as they stand before the deletion, so three are given although
    // index 1 is left out and M is never written.
    gy::VoiWriteResult r = gy::RewriteVoiFile(p.string(), {"L", "M", "N"}, {"only.vtc"}, 1);
    ASSERT_TRUE(r.ok) << r.message;
    gy::VoiFileData back;
    std::string message;
    ASSERT_TRUE(gy::ReadVoiFile(p.string(), back, message)) << message;
    ASSERT_EQ(back.vois.size(), 2u);
    EXPECT_EQ(back.vois[0].name, "L");
    EXPECT_EQ(back.vois[1].name, "N");
    EXPECT_EQ(back.vois[1].voxels, VoiTestThree(false).vois[2].voxels);
    EXPECT_EQ(back.vtcs, std::vector<std::string>{"only.vtc"});
    // The result carries the file as written, without the deleted VOI.
    EXPECT_EQ(r.file.vois.size(), 2u);

    // Deleting the last VOIs leaves NrOfVOIs 0 and the VTC list.
    ASSERT_TRUE(gy::RewriteVoiFile(p.string(), {"L", "N"}, {"only.vtc"}, 0).ok);
    // The list of names shrinks with the file: after L is gone, N is the only VOI and has index 0.
    ASSERT_TRUE(gy::RewriteVoiFile(p.string(), {"N"}, {"only.vtc"}, 0).ok);
    ASSERT_TRUE(gy::ReadVoiFile(p.string(), back, message)) << message;
    EXPECT_TRUE(back.vois.empty());
    EXPECT_EQ(back.vtcs, std::vector<std::string>{"only.vtc"});
}

TEST_F(VoiFileDiskTest, AFailedWriteLeavesTheOriginal)
{
    const std::filesystem::path p = dir / "set.voi";
    const std::string original = gy::FormatVoiText(VoiTestThree(false), gy::VoiLayout::Created);
    VoiTestWrite(p, original);
    // A file that already has the name $temp$.voi belongs to somebody else, so the writers must
    // neither overwrite nor remove it.
    VoiTestWrite(dir / "$temp$.voi", "someone else's file");
    bool asked = false;
    // Returning false from the hook makes the write fail before the original is replaced. The flag
    // shows that the hook was reached, so the failures are not all due to something earlier.
    gy::g_voiBeforeReplace = [&] {
        asked = true;
        return false;
    };
    const gy::VoiWriteResult a = gy::AppendVoiToFile(p.string(), "x", {1, 1, 1}, false, kVoiTestAC);
    // Index -1 leaves no VOI out, so a name is given for each of the three.
    const gy::VoiWriteResult w = gy::RewriteVoiFile(p.string(), {"a", "b", "c"}, {}, -1);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(a.message.rfind("ERROR: Unable to open VOI definition file!", 0), 0u);
    EXPECT_EQ(VoiTestRead(p), original);
    EXPECT_EQ(VoiTestRead(dir / "$temp$.voi"), "someone else's file");
    // Only the two files: no temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);

    // A missing or bad file is not written over.
    gy::g_voiBeforeReplace = nullptr;
    // The hook is cleared first, so the refusal now has to come from the unsupported version in
    // the file itself.
    VoiTestWrite(p, "FileVersion: 7\n");
    EXPECT_FALSE(gy::AppendVoiToFile(p.string(), "x", {1, 1, 1}, false, kVoiTestAC).ok);
    EXPECT_EQ(VoiTestRead(p), "FileVersion: 7\n");
    // Rewriting needs an existing file and must not create one, whereas an append to a missing
    // file starts a new one.
    EXPECT_FALSE(gy::RewriteVoiFile((dir / "none.voi").string(), {}, {}, -1).ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.voi"));
}
