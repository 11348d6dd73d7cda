// The .trf and .tal files: the exact text written, round trips to six
// decimals, the position label swap, the older layouts, keys taken by
// position, the landmark slots of LeftIsLeft, and tables of malformed files
// that are refused with a message and change nothing.

#include "common/PythonScript.h"
#include "volume/talairach/TalFile.h"
#include "volume/transforms/TrfFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

gy::TrfRecord Sample()
{
    gy::TrfRecord r;
    r.position[0] = 101.123456f;
    r.position[1] = 87.5f;
    r.position[2] = 140.000488f;
    r.angleTraCor = -12.345678f;
    r.angleTraSag = 3.25f;
    r.angleSagCor = 270.0f;
    r.fovX = 230.125f;
    r.fovY = 256.0f;
    r.fovZ = 199.999f;
    r.slices = 27;
    r.thickness = 4.4f;
    r.gap = 0.6f;
    r.coordinateSystem = 1;
    return r;
}

void ExpectSameRecord(const gy::TrfRecord& a, const gy::TrfRecord& b, const std::string& why)
{
    auto near = [](float x, float y) { return std::fabs(x - y) <= 5e-7f + 1e-7f * std::fabs(x); };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(a.position[i], b.position[i])) << why << " position " << i;
    EXPECT_TRUE(near(a.angleTraCor, b.angleTraCor)) << why;
    EXPECT_TRUE(near(a.angleTraSag, b.angleTraSag)) << why;
    EXPECT_TRUE(near(a.angleSagCor, b.angleSagCor)) << why;
    EXPECT_TRUE(near(a.fovX, b.fovX) && near(a.fovY, b.fovY) && near(a.fovZ, b.fovZ)) << why;
    EXPECT_EQ(a.slices, b.slices) << why;
    EXPECT_TRUE(near(a.thickness, b.thickness) && near(a.gap, b.gap)) << why;
    EXPECT_EQ(a.coordinateSystem, b.coordinateSystem) << why;
}

TEST(TrfFile, WritesTheSixteenLinesWithTheThirdIndexAsX)
{
    gy::TrfRecord r;
    r.position[0] = 1.0f;
    r.position[1] = 2.0f;
    r.position[2] = 3.0f;
    r.coordinateSystem = 1;
    EXPECT_EQ(gy::FormatTrf(r), "\n"
                                "FileVersion:  2\n"
                                "x:            3.000000\n"
                                "y:            1.000000\n"
                                "z:            2.000000\n"
                                "TraCor:       0.000000\n"
                                "TraSag:       0.000000\n"
                                "SagCor:       0.000000\n"
                                "xFoV:         256.000000\n"
                                "yFoV:         256.000000\n"
                                "zFoV:         256.000000\n"
                                "n_slices:     1\n"
                                "sl_thick:     3.000000\n"
                                "sl_gap:       0.000000\n"
                                "TransformationType: 0\n"
                                "CoordinateSystem:   1\n");
}

TEST(TrfFile, RoundTripRestoresEveryValueToSixDecimals)
{
    const auto path = gytest::TempPath("gy_round.trf").string();
    std::string message;
    ASSERT_TRUE(gy::WriteTrfFile(path, Sample(), message));
    gy::TrfRecord back;
    int version = 0;
    ASSERT_TRUE(gy::ReadTrfFile(path, back, message, &version)) << message;
    EXPECT_EQ(version, 2);
    ExpectSameRecord(back, Sample(), "round trip");
    std::filesystem::remove(path);
}

TEST(TrfFile, VersionsLayoutsAndKeys)
{
    const std::string v1Values = "a: 10.5 b: 20.25 c: 30 TraCor: 1 TraSag: 2 SagCor: 3 xFoV: 200 yFoV: 210 "
                                 "zFoV: 220 n_slices: 12 sl_thick: 2.5 sl_gap: 0.5\n";
    struct Case {
        std::string text;
        float first, second, third;
        int coordinateSystem, version;
        const char* why;
    };
    const Case cases[] = {
        {gy::FormatTrf(Sample()), 101.123456f, 87.5f, 140.000488f, 1, 2, "version 2: x is the third index"},
        {"FileVersion: 1\n" + v1Values, 10.5f, 20.25f, 30.0f, 2, 1, "version 1: first, second, third"},
        {v1Values, 10.5f, 20.25f, 30.0f, 2, 1, "no version line: the first token is a key"},
        {"FileVersion: 3\n" + v1Values, 10.5f, 20.25f, 30.0f, 2, 3, "another version reads as the old order"},
        {"fileversion: 2\nx: 30 y: 10.5 z: 20.25 TraCor: 1 TraSag: 2 SagCor: 3 xFoV: 200 yFoV: 210 zFoV: 220 "
         "n_slices: 12 sl_thick: 2.5 sl_gap: 0.5 TransformationType: 7 CoordinateSystem: 1\n",
         10.5f, 20.25f, 30.0f, 1, 2, "the version key in lower case; TransformationType ignored"},
        {"FILEVERSION: 2\r\nq 30\r\nr 10.5\r\ns 20.25\r\nt 1 u 2 v 3 w 200 x 210 y 220 z 12 aa 2.5 bb 0.5 cc 0 "
         "dd 1\r\n",
         10.5f, 20.25f, 30.0f, 1, 2, "other key texts and CR LF line ends"},
        {"FileVersion: 2\nx: 30 y: 10.5 z: 20.25 TraCor: 1 TraSag: 2 SagCor: 3 xFoV: 200 yFoV: 210 zFoV: 220 "
         "n_slices: 12.000000 sl_thick: 2.5 sl_gap: 0.5 TransformationType: 0 CoordinateSystem: 2\n",
         10.5f, 20.25f, 30.0f, 2, 2, "a slice count written with decimals"},
    };
    for (const Case& c : cases) {
        gy::TrfRecord r;
        std::string message;
        int version = 0;
        ASSERT_TRUE(gy::ParseTrf(c.text, r, "case.trf", message, &version)) << c.why << ": " << message;
        EXPECT_FLOAT_EQ(r.position[0], c.first) << c.why;
        EXPECT_FLOAT_EQ(r.position[1], c.second) << c.why;
        EXPECT_FLOAT_EQ(r.position[2], c.third) << c.why;
        EXPECT_EQ(r.coordinateSystem, c.coordinateSystem) << c.why;
        EXPECT_EQ(version, c.version) << c.why;
        if (c.version != 2) {
            EXPECT_EQ(r.slices, 12) << c.why;
            EXPECT_FLOAT_EQ(r.fovZ, 220.0f) << c.why;
            EXPECT_FLOAT_EQ(r.gap, 0.5f) << c.why;
        }
    }
}

TEST(TrfFile, MalformedFilesAreRefusedWithAMessageAndChangeNothing)
{
    const std::string good = gy::FormatTrf(Sample());
    std::vector<std::pair<std::string, std::string>> bad = {
        {"", "empty"},
        {"   \n\n", "only white space"},
        {"FileVersion:\n", "version key without a number"},
        {"FileVersion: two\nx: 1\n", "version not a number"},
        {"FileVersion:  2\nx: 1 y: 2 z: abc TraCor: 0\n", "a value that is not a number"},
        {"FileVersion:  2\nx: 1 y: 2 z: 3abc\n", "a number with trailing letters"},
        {"x: nan y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: 1 sl_thick: 1 "
         "sl_gap: 0",
         "not a number in an old file"},
        {"x: inf y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: 1 sl_thick: 1 "
         "sl_gap: 0",
         "infinite"},
        {"x: 1e60 y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: 1 sl_thick: 1 "
         "sl_gap: 0",
         "beyond single precision"},
        {"x: 1 y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: -4 sl_thick: 1 "
         "sl_gap: 0",
         "negative slice count"},
        {"x: 1 y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: 2000000000 "
         "sl_thick: 1 sl_gap: 0",
         "hostile slice count"},
        {"x: 1 y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: 3.5 sl_thick: 1 "
         "sl_gap: 0",
         "slice count with a fraction"},
        {"x: 1 y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: 99999999999999999999 "
         "sl_thick: 1 sl_gap: 0",
         "slice count beyond int"},
        {good + "Extra: 5\n", "a value after the coordinate system"},
        {"x: 1 y: 2 z: 3 TraCor: 0 TraSag: 0 SagCor: 0 xFoV: 1 yFoV: 1 zFoV: 1 n_slices: 1 sl_thick: 1 "
         "sl_gap: 0 TransformationType: 0",
         "an old file with more than its values"},
    };
    // Every truncation of a good file, cut at each value.
    for (std::size_t cut = good.find("x:"); cut < good.size() - 3; cut = good.find('\n', cut + 1))
        bad.push_back({good.substr(0, cut), "cut at byte " + std::to_string(cut)});
    for (const auto& [text, why] : bad) {
        gy::TrfRecord r = Sample();
        std::string message;
        EXPECT_FALSE(gy::ParseTrf(text, r, "bad.trf", message)) << why;
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << why << ": " << message;
        EXPECT_NE(message.find("bad.trf"), std::string::npos) << why;
        EXPECT_NE(message.find("(line "), std::string::npos) << why << ": " << message;
        ExpectSameRecord(r, Sample(), why);
    }
    // The message names the line of the fault.
    const struct {
        std::string text;
        const char* line;
    } lines[] = {
        {"FileVersion:  2\nx: 1\ny: 2\nz: abc\n", "(line 4)"},
        {good + "\nExtra: 5\n", "(line 18)"},
    };
    for (const auto& l : lines) {
        gy::TrfRecord r = Sample();
        std::string message;
        EXPECT_FALSE(gy::ParseTrf(l.text, r, "bad.trf", message));
        EXPECT_NE(message.find(l.line), std::string::npos) << message;
    }
}

TEST(TrfFile, FilesThatCannotBeOpenedOrWritten)
{
    gy::TrfRecord r = Sample();
    std::string message;
    EXPECT_FALSE(gy::ReadTrfFile("/nonexistent/none.trf", r, message));
    EXPECT_EQ(message, "Can not open .trf file !");
    EXPECT_FALSE(gy::WriteTrfFile("/nonexistent/folder/out.trf", r, message));
    EXPECT_EQ(message, "Can not open .trf file !");
    // A huge file is not read into memory.
    const auto path = gytest::TempPath("gy_huge.trf");
    {
        std::ofstream f(path, std::ios::binary);
        f.seekp((2 << 20) - 1);
        f.put('\n');
    }
    EXPECT_FALSE(gy::ReadTrfFile(path.string(), r, message));
    EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << message;
    ExpectSameRecord(r, Sample(), "refused files");
    std::filesystem::remove(path);
}

// ---- .tal -----------------------------------------------------------------------------

gy::TalLandmarks Landmarks()
{
    gy::TalLandmarks l;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            l.point[i][k] = 50 + 17 * i + 3 * k;
    return l;
}

TEST(TalFile, WritesNineLinesWithRPBeforeLP)
{
    gy::TalLandmarks l;  // defaults
    EXPECT_EQ(gy::FormatTalFile("/data/subject 1/anat.vmr", l), "Project: /data/subject 1/anat.vmr\n"
                                                                 "AC: 128 128 128\n"
                                                                 "PC: 151 128 128\n"
                                                                 "AP: 58 128 128\n"
                                                                 "PP: 230 128 128\n"
                                                                 "SP: 128 54 128\n"
                                                                 "IP: 128 170 128\n"
                                                                 "RP: 128 128 60\n"
                                                                 "LP: 128 128 196\n");
}

TEST(TalFile, RoundTripRestoresAll24Numbers)
{
    const auto path = gytest::TempPath("gy_round.tal").string();
    std::string message;
    ASSERT_TRUE(gy::WriteTalFile(path, "/p/anat.vmr", Landmarks(), message));
    gy::TalLandmarks back;
    ASSERT_TRUE(gy::ReadTalFile(path, back, message)) << message;
    EXPECT_TRUE(back == Landmarks());
    std::filesystem::remove(path);
}

TEST(TalFile, RecordsAreTakenByPosition)
{
    struct Case {
        std::string text;
        int rpThird, lpThird, acFirst;
        const char* why;
    };
    const Case cases[] = {
        {"Project: x\nAC: 1 2 3\nPC: 4 5 6\nAP: 7 8 9\nPP: 1 1 1\nSP: 1 1 1\nIP: 1 1 1\nLP: 0 0 190\nRP: 0 0 61\n",
         190, 61, 1, "LP before RP: the first of the two goes to the RP slot"},
        {"Project: x\nfoo 1 2 3 bar 4 5 6 baz 7 8 9 a 1 1 1 b 1 1 1 c 1 1 1 d 0 0 60 e 0 0 196\n", 60, 196, 1,
         "keys not compared, free white space"},
        {"\r\n\r\nProject: C:\\some path\\with spaces.vmr\r\nAC: 0x10 010 -3\r\nPC: 1 1 1\r\nAP: 1 1 1\r\n"
         "PP: 1 1 1\r\nSP: 1 1 1\r\nIP: 1 1 1\r\nRP: 1 1 1\r\nLP: 1 1 1\r\n",
         1, 1, 16, "blank lines, a path with spaces, CR LF, hexadecimal and octal"},
        {"Project:\nAC: 5 5 5\nPC: 1 1 1\nAP: 1 1 1\nPP: 1 1 1\nSP: 1 1 1\nIP: 1 1 1\nRP: 1 1 1\nLP: 1 1 1\n", 1, 1,
         5, "an empty project path"},
    };
    for (const Case& c : cases) {
        gy::TalLandmarks l;
        std::string message;
        ASSERT_TRUE(gy::ParseTalFile(c.text, l, "case.tal", message)) << c.why << ": " << message;
        EXPECT_EQ(l.point[gy::TalRP][2], c.rpThird) << c.why;
        EXPECT_EQ(l.point[gy::TalLP][2], c.lpThird) << c.why;
        EXPECT_EQ(l.point[gy::TalAC][0], c.acFirst) << c.why;
    }
    gy::TalLandmarks l;
    std::string message;
    ASSERT_TRUE(gy::ParseTalFile(cases[2].text, l, "case.tal", message));
    EXPECT_EQ(l.point[gy::TalAC][1], 8);
    EXPECT_EQ(l.point[gy::TalAC][2], -3);
}

TEST(TalFile, MalformedFilesAreRefusedWithAMessageAndChangeNothing)
{
    const std::string records = "AC: 1 2 3\nPC: 1 2 3\nAP: 1 2 3\nPP: 1 2 3\nSP: 1 2 3\nIP: 1 2 3\nRP: 1 2 3\n";
    const std::pair<std::string, const char*> bad[] = {
        {"", "empty"},
        {"\n \n", "only white space"},
        {"Project: a.vmr\n", "no records"},
        {"Project: a.vmr\n" + records, "seven records"},
        {"Project: a.vmr\n" + records + "LP: 1 2", "the last record cut"},
        {"Project: a.vmr\n" + records + "LP: 1 2 x", "a word for a number"},
        {"Project: a.vmr\n" + records + "LP: 1 2 3abc", "trailing letters"},
        {"Project: a.vmr\n" + records + "LP: 1 2 08", "not an octal number"},
        {"Project: a.vmr\n" + records + "LP: 1 2 99999999999999999999999", "beyond any integer"},
        {"Project: a.vmr\n" + records + "LP: 1 2 70000", "beyond the coordinate range"},
        {"Project: a.vmr\n" + records + "LP: 1 2 -0x7fffffff", "hostile negative"},
    };
    for (const auto& [text, why] : bad) {
        gy::TalLandmarks l = Landmarks();
        std::string message;
        EXPECT_FALSE(gy::ParseTalFile(text, l, "bad.tal", message)) << why;
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << why << ": " << message;
        EXPECT_NE(message.find("bad.tal"), std::string::npos) << why;
        EXPECT_TRUE(l == Landmarks()) << why;
    }
    gy::TalLandmarks l = Landmarks();
    std::string message;
    EXPECT_FALSE(gy::ReadTalFile("/nonexistent/x.tal", l, message));
    EXPECT_EQ(message, "Can not open .tal file !");
    EXPECT_FALSE(gy::WriteTalFile("/nonexistent/dir/x.tal", "p", l, message));
    EXPECT_EQ(message, "Can not open .tal file !");
    EXPECT_TRUE(l == Landmarks());
}

TEST(TalFile, LandmarkSlotsOfSetAndShowPoint)
{
    struct Case {
        const char* name;
        bool leftIsLeft;
        int set, show;
    };
    const Case cases[] = {
        {"AC", false, gy::TalAC, gy::TalAC}, {"PC", true, gy::TalPC, gy::TalPC},
        {"LP", false, gy::TalLP, gy::TalLP}, {"RP", false, gy::TalRP, gy::TalRP},
        {"LP", true, gy::TalRP, gy::TalLP},  {"RP", true, gy::TalLP, gy::TalRP},
        {"lp", false, -1, -1},               {"", true, -1, -1},
        {"AC ", false, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gy::TalSlotForSetPoint(c.name, c.leftIsLeft), c.set) << c.name << " " << c.leftIsLeft;
        EXPECT_EQ(gy::TalSlotForShowPoint(c.name), c.show) << c.name;
    }
}

}  // namespace
