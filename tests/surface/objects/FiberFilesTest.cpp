#include "surface/objects/FiberFiles.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string FbtWrite(const std::string& name, const std::string& text)
{
    const std::string path = gytest::TempPath(name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string FbtRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const kFbtVersion2 =
    "FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  2\n\n"
    "Name:        First\nVisible:     0\nAnimate:     3\nThickness:     0.50\nColor:       255   10    0\n"
    "NrOfPoints:  2\n130.000 140.000 150.000\n128.500 128.000 127.000\n\n"
    "Name:        Second\nVisible:     1\nAnimate:     -1\nThickness:     2.25\nColor:        50   50  255\n"
    "NrOfPoints:  1\n  1.000   2.000   3.000\n\n";

}  // namespace

TEST(FiberFiles, VersionTwoReadsCentredAndWritesBackByteForByte)
{
    gy::FiberFile file;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberText(kFbtVersion2, "a.fbr", file, message)) << message;
    EXPECT_EQ(file.version, 2);
    EXPECT_TRUE(file.coordsSYS);
    ASSERT_EQ(file.fibers.size(), 2u);
    const FiberRecord& a = file.fibers[0];
    EXPECT_EQ(a.name, "First");
    EXPECT_EQ(a.visible, 0);
    EXPECT_EQ(a.animate, 3);
    EXPECT_FLOAT_EQ(a.thickness, 0.5f);
    EXPECT_EQ(a.red, 255);
    EXPECT_EQ(a.green, 10);
    ASSERT_EQ(a.nPoints, 2);
    // (130, 140, 150) in volume coordinates is (2, 12, 22) in the store.
    EXPECT_FLOAT_EQ(a.X[0], 2.0f);
    EXPECT_FLOAT_EQ(a.Y[0], 12.0f);
    EXPECT_FLOAT_EQ(a.Z[0], 22.0f);
    EXPECT_FLOAT_EQ(file.fibers[1].X[0], -127.0f);
    EXPECT_EQ(gy::FiberText(file), kFbtVersion2);
}

TEST(FiberFiles, VersionOneFibresAreVisibleAndRoundTrip)
{
    const std::string v1 = "FileVersion: 1\nCoordsType:  TAL\nNrofFibers:  1\n\n"
                           "Name:        Only\nThickness:     1.00\nColor:       255  255    0\n"
                           "NrOfPoints:  2\n-10.500  20.000  30.250\n  0.000   0.000   0.000\n\n";
    gy::FiberFile file;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberText(v1, "b.fbr", file, message)) << message;
    EXPECT_FALSE(file.coordsSYS);
    ASSERT_EQ(file.fibers.size(), 1u);
    EXPECT_EQ(file.fibers[0].visible, 1);
    EXPECT_EQ(file.fibers[0].animate, 0);
    // A Talairach file keeps its values.
    EXPECT_FLOAT_EQ(file.fibers[0].X[0], -10.5f);
    EXPECT_FLOAT_EQ(file.fibers[0].Z[0], 30.25f);
    EXPECT_EQ(gy::FiberText(file), v1);
}

TEST(FiberFiles, LoadAndSaveThroughTheWindowStore)
{
    SurfaceModel m;
    m.m_bMEGFrameValid = 1;
    std::string message;
    const std::string path = FbtWrite("store.fbr", kFbtVersion2);
    ASSERT_TRUE(gy::LoadFibers(m, path, message)) << message;
    EXPECT_EQ(m.m_nFibers, 2);
    EXPECT_EQ(m.m_bShowFibers, 1);
    EXPECT_EQ(m.m_bMEGFrameValid, 0);
    EXPECT_EQ(m.m_bFiberCoordsSYS, 1);
    EXPECT_EQ(m.m_nFiberFileVersion, 2);
    const std::string out = gytest::TempPath("saved.fbr").string();
    ASSERT_TRUE(gy::SaveFibers(m, out, message)) << message;
    EXPECT_EQ(FbtRead(out), kFbtVersion2);

    // A refused file keeps the store.
    EXPECT_FALSE(gy::LoadFibers(m, FbtWrite("bad.fbr", "FileVersion: 2\nCoordsType: SYS\nNrofFibers: x\n"), message));
    EXPECT_NE(message.find("bad.fbr"), std::string::npos) << message;
    EXPECT_EQ(m.m_nFibers, 2);
    EXPECT_EQ(m.m_pFibers[1].name, "Second");
    EXPECT_FALSE(gy::LoadFibers(m, gytest::TempPath("missing.fbr").string(), message));
    EXPECT_EQ(message, "Can not open file !");
    EXPECT_FALSE(gy::SaveFibers(m, gytest::TempPath("no-folder/x.fbr").string(), message));
    EXPECT_EQ(message, "Can not open file !");
}

TEST(FiberFiles, BadInputsAreRefusedWithAMessage)
{
    const std::string head = "FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  1\n\n";
    const std::string fibre = "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 1\n1 2 3\n";
    std::string points600;
    for (int i = 0; i < 600; ++i)
        points600 += "1 2 3\n";
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"empty", "", "ends before"},
        {"no count", "FileVersion: 2\nCoordsType: SYS\n", "ends before"},
        {"hostile count", "FileVersion: 2\nCoordsType: SYS\nNrofFibers: 2000000000\n", "more than its text"},
        {"negative count", "FileVersion: 2\nCoordsType: SYS\nNrofFibers: -1\n", "more than its text"},
        {"truncated points", head + fibre.substr(0, fibre.size() - 4), "ends before"},
        {"word for a point", head + fibre.substr(0, fibre.size() - 2) + "x\n", "finite number"},
        {"fibre of 600 points", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\n"
                                       "NrOfPoints: 600\n" + points600, "600 points"},
        {"negative points", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: -4\n",
         "-4 points"},
        {"long name", head + "Name: " + std::string(256, 'n') + "\nVisible: 1\n", "longer than 255"},
        {"infinite thickness", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1e99\n", "finite number"},
        {"word colour", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: red 2 3\n", "no whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gy::FiberFile file;
        file.fibers.resize(3);
        std::string message;
        EXPECT_FALSE(gy::ParseFiberText(c.text, "case.fbr", file, message));
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find("case.fbr"), std::string::npos) << message;
        EXPECT_EQ(file.fibers.size(), 3u);
    }
    // 500 points is the limit and still reads.
    std::string points500;
    for (int i = 0; i < 500; ++i)
        points500 += "1 2 3\n";
    gy::FiberFile file;
    std::string message;
    EXPECT_TRUE(gy::ParseFiberText(head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\n"
                                          "NrOfPoints: 500\n" + points500, "ok.fbr", file, message)) << message;
}

TEST(FiberFiles, ConversionOfAFiveColumnList)
{
    const std::string list = "10 20 30 1 1\n1 2 3 1 1\n\n4 5 6 2 2\n7 8 9 2 2\n0 0 0 2 2\n";
    std::vector<FiberRecord> fibers;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberPointList(list, "list.txt", fibers, message)) << message;
    ASSERT_EQ(fibers.size(), 2u);
    EXPECT_EQ(fibers[0].nPoints, 2);
    EXPECT_EQ(fibers[1].nPoints, 3);
    EXPECT_EQ(fibers[0].red, 50);
    EXPECT_EQ(fibers[0].blue, 255);
    EXPECT_EQ(fibers[1].red, 255);
    EXPECT_EQ(fibers[1].green, 50);
    EXPECT_FLOAT_EQ(fibers[0].X[0], 246.0f);
    EXPECT_FLOAT_EQ(fibers[0].Y[0], 226.0f);
    EXPECT_FLOAT_EQ(fibers[0].Z[0], 20.0f);
    EXPECT_EQ(fibers[0].visible, 1);
    EXPECT_EQ(fibers[0].animate, -1);
    EXPECT_EQ(fibers[1].name, "Fiber2");

    const std::string in = FbtWrite("tracks.txt", list);
    const std::string out = gy::ConvertedFiberPath(in);
    EXPECT_EQ(std::filesystem::path(out).filename(), "tracks.fbr");
    SurfaceModel m;
    ASSERT_TRUE(gy::ConvertFiberPointList(m, in, out, message)) << message;
    EXPECT_EQ(m.m_nFibers, 2);
    const std::string written = FbtRead(out);
    EXPECT_EQ(written.rfind("FileVersion: 1\nCoordsType:  SYS\nNrofFibers:  2\n\n"
                            "Name:        Fiber1\nThickness:   0.1\nColor:        50   50  255\n", 0),
              0u) << written;
    EXPECT_NE(written.find("NrOfPoints:  2\n246.000 226.000  20.000\n255.000 253.000   2.000\n\n"), std::string::npos)
        << written;
    // The written file reads back: volume coordinates, centred in the store.
    gy::FiberFile back;
    ASSERT_TRUE(gy::ParseFiberText(written, out, back, message)) << message;
    ASSERT_EQ(back.fibers.size(), 2u);
    EXPECT_FLOAT_EQ(back.fibers[0].X[0], 118.0f);
    EXPECT_EQ(back.fibers[1].visible, 1);
}

TEST(FiberFiles, ConversionLimitsAndRefusals)
{
    std::string longList;
    for (int i = 0; i < 1200; ++i)
        longList += "1 2 3 7 3\n";
    std::vector<FiberRecord> fibers;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberPointList(longList, "l.txt", fibers, message)) << message;
    // No point is lost: a fibre of 1200 points becomes 500 + 500 + 200, yellow.
    ASSERT_EQ(fibers.size(), 3u);
    EXPECT_EQ(fibers[0].nPoints, 500);
    EXPECT_EQ(fibers[2].nPoints, 200);
    EXPECT_EQ(fibers[2].blue, 0);
    EXPECT_EQ(fibers[2].green, 255);

    for (const std::string bad : {"1 2 3 4\n", "1 2 3 4 5 6\n", "1 2 x 4 5\n"}) {
        fibers.clear();
        EXPECT_FALSE(gy::ParseFiberPointList("1 2 3 4 5\n" + bad, "bad.txt", fibers, message));
        EXPECT_NE(message.find("bad.txt < (line 2)"), std::string::npos) << message;
        EXPECT_TRUE(fibers.empty());
    }
    std::string many;
    for (int i = 0; i <= gy::kMaxConvertedFibers; ++i)
        many += "1 2 3 " + std::to_string(i) + " 1\n";
    EXPECT_FALSE(gy::ParseFiberPointList(many, "many.txt", fibers, message));
    EXPECT_NE(message.find("more than 10000 fibers"), std::string::npos) << message;

    // The output name comes from the file name alone: a dot in a folder does not count.
    EXPECT_EQ(gy::ConvertedFiberPath("/data/noext"), "");
    EXPECT_EQ(gy::ConvertedFiberPath("/data.d/noext"), "");
    EXPECT_EQ(gy::ConvertedFiberPath("/data.d/a.b.txt"), "/data.d/a.b.fbr");

    // A refused list writes nothing and keeps the store.
    SurfaceModel m;
    m.m_pFibers.resize(1);
    m.m_nFibers = 1;
    const std::string out = gytest::TempPath("refused.fbr").string();
    std::filesystem::remove(out);
    EXPECT_FALSE(gy::ConvertFiberPointList(m, FbtWrite("refused.txt", "1 2\n"), out, message));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(m.m_nFibers, 1);
}
