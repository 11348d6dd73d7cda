/*
 * Checks how text files of fibres are read, written and made from point lists.
 * ParseFiberTextByTokens is the reference: ParseFiberText and ReadFiberFileInSteps must give its
 * answer, its message and its float bits on written, respelt and damaged texts. Helpers write
 * temporary files, build seeded fibres and run two readings side by side; later tests go down to
 * FbrReadPointLine and FbrReadValues, with strtod as the measure. Two conventions run through the
 * numbers: a SYS file holds volume coordinates, which the reading lowers by 128, while the values
 * of a TAL file stay as they are. An ASSERT in a helper leaves just that helper, so loops ask
 * HasFatalFailure() before they go on.
 */
#include "surface/objects/FiberFiles.h"

#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "platform/StatusText.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string FbtWrite(const std::string& name, const std::string& text)
{
    const std::string path = gytest::TempPath(name).string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is whole before its path is returned. Opening for output empties an existing file,
    // which lets tests use one name again with a shorter text. Binary mode keeps "\r\n" and other
    // control bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string FbtRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

// Serves as input and as the exact output expected of FiberText, so the column widths, the blank
// lines and the number of decimals all count. The numbers are ones a float holds exactly, such as
// 128.500, so taking 128 off and adding it again changes no digit.
const char* const kFbtVersion2 =
    "FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  2\n\n"
    "Name:        First\nVisible:     0\nAnimate:     3\nThickness:     0.50\nColor:       255   10    0\n"
    "NrOfPoints:  2\n130.000 140.000 150.000\n128.500 128.000 127.000\n\n"
    "Name:        Second\nVisible:     1\nAnimate:     -1\nThickness:     2.25\nColor:        50   50  255\n"
    "NrOfPoints:  1\n  1.000   2.000   3.000\n\n";

// Two readings give the same fibres (values bit for bit).
void FbtExpectSameFibres(const gy::FiberFile& fast, const gy::FiberFile& tokens)
{
    EXPECT_EQ(fast.version, tokens.version);
    EXPECT_EQ(fast.coordsSYS, tokens.coordsSYS);
    // Fatal, because the loop below indexes both lists by the size of the first.
    ASSERT_EQ(fast.fibers.size(), tokens.fibers.size());
    for (std::size_t i = 0; i < fast.fibers.size(); ++i) {
        const FiberRecord& a = fast.fibers[i];
        const FiberRecord& b = tokens.fibers[i];
        ASSERT_TRUE(a.name == b.name && a.visible == b.visible && a.animate == b.animate && a.nPoints == b.nPoints &&
                    a.red == b.red && a.green == b.green && a.blue == b.blue)
            << "fibre " << i;
        // Bytes are compared rather than values: == would take -0.0 for 0.0, and would call two
        // equal NaN patterns different.
        ASSERT_EQ(std::memcmp(&a.thickness, &b.thickness, sizeof(float)), 0) << "fibre " << i;
        ASSERT_EQ(a.X.size(), b.X.size());
        // Pairs of pointers, so that the three axes share one check without copying the vectors.
        for (const auto& [u, v] : {std::pair{&a.X, &b.X}, std::pair{&a.Y, &b.Y}, std::pair{&a.Z, &b.Z}}) {
            ASSERT_EQ(u->size(), v->size()) << "fibre " << i;
            ASSERT_TRUE(u->empty() || std::memcmp(u->data(), v->data(), u->size() * sizeof(float)) == 0)
                << "fibre " << i;  // an empty vector's data() may be null, which memcmp must not get
        }
    }
}

// Both readings of a text: the same answer, message and fibres (values bit
// for bit).
void FbtExpectSameReading(const std::string& text)
{
    // Both readings get the same file name, since the name is part of a refusal's message and the
    // messages are compared as whole strings. After a refusal the fibres are left out of the
    // comparison.
    gy::FiberFile fast, tokens;
    std::string fastMessage, tokenMessage;
    const bool fastOk = gy::ParseFiberText(text, "same.fbr", fast, fastMessage);
    const bool tokenOk = gy::ParseFiberTextByTokens(text, "same.fbr", tokens, tokenMessage);
    ASSERT_EQ(fastOk, tokenOk) << tokenMessage;
    EXPECT_EQ(fastMessage, tokenMessage);
    if (fastOk)
        FbtExpectSameFibres(fast, tokens);
}

// The file of the text read in steps of `step` bytes: the answer, message
// and fibres of the token reading of the whole text.
void FbtExpectSameReadingInSteps(const std::string& path, const std::string& text, std::size_t step)
{
    // The path goes to the token reading as its file name, so that its messages can equal those of
    // the reading from disk. The caller must have written exactly this text to the path, or the
    // two readings work on different inputs.
    gy::FiberFile stepped, tokens;
    std::string steppedMessage, tokenMessage;
    const bool steppedOk = gy::ReadFiberFileInSteps(path, step, stepped, steppedMessage);
    const bool tokenOk = gy::ParseFiberTextByTokens(text, path, tokens, tokenMessage);
    ASSERT_EQ(steppedOk, tokenOk) << "step " << step << ": " << tokenMessage;
    EXPECT_EQ(steppedMessage, tokenMessage) << "step " << step;
    if (steppedOk)
        FbtExpectSameFibres(stepped, tokens);
}

// n fibres of 100 points in volume coordinates, the first named "Name:".
SurfaceModel FbtManyFibres(int n)
{
    // The fixed seed makes the same fibres on each run of a build. The other fields cycle with f:
    // animate runs from -1 to 3, thickness from 0 to 2 in quarters, which two decimals show
    // exactly, and red wraps at 256 to stay a colour.
    SurfaceModel m;
    m.m_bFiberCoordsSYS = 1;
    m.m_nFiberFileVersion = 2;
    std::mt19937 rng(137);
    std::uniform_real_distribution<float> coordinate(-140.0f, 140.0f);
    for (int f = 0; f < n; ++f) {
        FiberRecord r;
        r.visible = f % 2;
        r.animate = f % 5 - 1;
        r.nPoints = 100;
        for (int p = 0; p < 100; ++p) {
            r.X.push_back(coordinate(rng));
            r.Y.push_back(coordinate(rng));
            // A negative value that rounds to zero: -128.0001 plus 128 is about -0.0001, which
            // "%7.3f" prints as -0.000. The sign has to survive, as the comparisons go by bits.
            r.Z.push_back(p == 50 ? -128.0001f : coordinate(rng));
        }
        r.thickness = 0.25f * static_cast<float>(f % 9);
        r.red = f % 256;
        // A fibre named like the key gives the line "Name:        Name:", a trap for a search that
        // takes each "Name:" in the text as the start of a fibre.
        r.name = f == 0 ? "Name:" : "Fibre" + std::to_string(f);
        m.m_pFibers.push_back(std::move(r));
    }
    // The store keeps its count apart from the vector, so the two must be set together.
    m.m_nFibers = n;
    return m;
}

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
    // Fatal, because the point is indexed right after.
    ASSERT_EQ(a.nPoints, 2);
    // (130, 140, 150) in volume coordinates is (2, 12, 22) in the store.
    EXPECT_FLOAT_EQ(a.X[0], 2.0f);
    EXPECT_FLOAT_EQ(a.Y[0], 12.0f);
    EXPECT_FLOAT_EQ(a.Z[0], 22.0f);
    // The file's 1.000 less 128.
    EXPECT_FLOAT_EQ(file.fibers[1].X[0], -127.0f);
    // Writing adds the 128 back, so 2 becomes 130.000 again and the text matches in each byte,
    // spacing included.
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
    // Version 1 has no Visible and Animate lines; the record must still come out with 1 and 0
    // rather than with whatever it held before.
    EXPECT_EQ(file.fibers[0].visible, 1);
    EXPECT_EQ(file.fibers[0].animate, 0);
    // A Talairach file keeps its values.
    EXPECT_FLOAT_EQ(file.fibers[0].X[0], -10.5f);
    EXPECT_FLOAT_EQ(file.fibers[0].Z[0], 30.25f);
    // The round trip also shows that the writer follows file.version: Visible and Animate lines in
    // a version 1 text would break the equality.
    EXPECT_EQ(gy::FiberText(file), v1);
}

TEST(FiberFiles, LoadAndSaveThroughTheWindowStore)
{
    SurfaceModel m;
    // Set beforehand so that the load can be seen to clear it; a fresh model might hold 0 already
    // and prove nothing.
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
    // A folder needs its own case, because on POSIX systems opening one for reading succeeds and
    // just the read fails. The message expected is the one for a missing file.
    const std::string folder = gytest::TempPath("folder.fbr").string();
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(gy::LoadFibers(m, folder, message));
    EXPECT_EQ(message, "Can not open file !");
    EXPECT_EQ(m.m_nFibers, 2);
    // The parent folder does not exist and saving is not expected to create it.
    EXPECT_FALSE(gy::SaveFibers(m, gytest::TempPath("no-folder/x.fbr").string(), message));
    EXPECT_EQ(message, "Can not open file !");
}

TEST(FiberFiles, BadInputsAreRefusedWithAMessage)
{
    const std::string head = "FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  1\n\n";
    // The cases below cut this text from its end, "1 2 3\n". Four characters less leave "1 ", one
    // value of three, so the text ends early; two less leave "1 2 ", and the added "x" stands
    // where the third value belongs.
    const std::string fibre = "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 1\n1 2 3\n";
    std::string points600;
    for (int i = 0; i < 600; ++i)
        points600 += "1 2 3\n";
    // Each case gives a text and a piece of the message it must cause. The three long fibres bring
    // 600 points, above the 500 kept, and declare more: points that would be dropped must still be
    // present in the text, so a declared 601 with 600 given is a refusal and not a cut fibre.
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
        {"fibre of 600 points ending early", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\n"
                                                    "NrOfPoints: 601\n" + points600, "ends before"},
        // Three values for each of the points beyond 500 overflowed an int
        // count: the file was taken with "999999500 points ... dropped".
        {"fibre declaring a billion points", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\n"
                                                    "NrOfPoints: 1000000000\n" + points600, "ends before"},
        {"fibre declaring the most points an int holds",
         head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 2147483647\n" + points600,
         "ends before"},
        {"negative points", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: -4\n",
         "-4 points"},
        {"long name", head + "Name: " + std::string(256, 'n') + "\nVisible: 1\n", "longer than 255"},
        {"infinite thickness", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1e99\n", "finite number"},
        {"word colour", head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: red 2 3\n", "no whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gy::FiberFile file;
        // Three placeholder fibres stand in the result before the call. A refusal must leave them
        // there, which the size check at the end of the loop shows: a reading may hand over its
        // fibres only once the whole text has passed.
        file.fibers.resize(3);
        std::string message;
        EXPECT_FALSE(gy::ParseFiberText(c.text, "case.fbr", file, message));
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find("case.fbr"), std::string::npos) << message;
        EXPECT_EQ(file.fibers.size(), 3u);
    }
    // 500 points is the limit and still reads.
    std::string points500;
    // One point fewer than this limit would not test it, and one more would be dropped without a
    // refusal, so the count is exact.
    for (int i = 0; i < 500; ++i)
        points500 += "1 2 3\n";
    gy::FiberFile file;
    std::string message;
    EXPECT_TRUE(gy::ParseFiberText(head + "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\n"
                                          "NrOfPoints: 500\n" + points500, "ok.fbr", file, message)) << message;
}

TEST(FiberFiles, AFiberOfMoreThan500PointsKeepsItsFirst500AndTheFileGoesOn)
{
    // Why: a fibre holds 500 points; a longer one made the whole file be
    // refused. Its first 500 points are kept, the rest are read and dropped,
    // the next fibre starts after them, and the status line says so.
    const auto fibre = [](const std::string& name, int n, int base) {
        // Builds one fibre as text. X counts up from base and starts again after 500 points, so a
        // kept point tells its own index: X[499] is base + 499.
        std::string t = "Name: " + name + "\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: " +
                        std::to_string(n) + "\n";
        char line[64];
        for (int i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%7.3f %7.3f %7.3f\n", double(base + i % 500), 1.0, 2.0);
            t += line;
        }
        return t + "\n";
    };
    std::string text = "FileVersion: 2\nCoordsType:  TAL\nNrofFibers:  3\n\n";
    // The short fibre stands between two that are too long. Its name and its first X of 7 come out
    // right only if exactly 100 points of "Long" were skipped; stopping after 500 would take a
    // coordinate for its key.
    text += fibre("Long", 600, 0) + fibre("Next", 3, 7) + fibre("Longer", 1234, 100);
    const auto check = [](const gy::FiberFile& file) {
        ASSERT_EQ(file.fibers.size(), 3u);
        EXPECT_EQ(file.fibers[0].nPoints, 500);
        EXPECT_FLOAT_EQ(file.fibers[0].X[499], 499.0f);
        EXPECT_EQ(file.fibers[1].name, "Next");
        EXPECT_EQ(file.fibers[1].nPoints, 3);
        EXPECT_FLOAT_EQ(file.fibers[1].X[0], 7.0f);
        EXPECT_EQ(file.fibers[2].nPoints, 500);
        // 600 - 500 = 100 points of the first fibre and 1234 - 500 = 734 of the third; the status
        // line further down gives their sum, 834.
        EXPECT_EQ(file.droppedPoints, 100 + 734);
        EXPECT_EQ(file.cutFibers, 2);
    };
    gy::FiberFile fast, tokens, steps;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberText(text, "long.fbr", fast, message)) << message;
    check(fast);
    ASSERT_TRUE(gy::ParseFiberTextByTokens(text, "long.fbr", tokens, message)) << message;
    check(tokens);
    const std::string path = FbtWrite("long.fbr", text);
    // A point line takes 24 bytes, so the 600 points of "Long" fill 14,400 bytes and reach over
    // several steps of 4096. The count of dropped points must therefore carry over from one piece
    // to the next.
    ASSERT_TRUE(gy::ReadFiberFileInSteps(path, 4096, steps, message)) << message;  // read in pieces
    check(steps);

    SurfaceModel model;
    std::string status;
    const StatusTextHandler previous = SetStatusTextHandler([&](const std::string& t) { status = t; });
    ASSERT_TRUE(gy::LoadFibers(model, path, message)) << message;
    SetStatusTextHandler(previous);
    EXPECT_EQ(model.m_nFibers, 3);
    EXPECT_EQ(status, "Fibers loaded: 3   834 points beyond the 500 of a fiber dropped (2 fibers cut)");
    std::filesystem::remove(path);
}

TEST(FiberFiles, ConversionOfAFiveColumnList)
{
    // Five columns a line: a point, then two numbers that belong to the fibre. The blank line
    // falls between the two fibres and must not count as a point or as an error.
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
    // The axes are turned on the way: X is 256 less the first column, Y is 256 less the third and
    // Z is the second. For "10 20 30" that gives 256 - 10 = 246, 256 - 30 = 226 and 20.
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
    // The converter has a layout of its own: version 1 together with SYS, and thickness with one
    // decimal, where FiberText writes two. Comparing its output with FiberText would therefore
    // fail.
    EXPECT_EQ(written.rfind("FileVersion: 1\nCoordsType:  SYS\nNrofFibers:  2\n\n"
                            "Name:        Fiber1\nThickness:   0.1\nColor:        50   50  255\n", 0),
              0u) << written;
    // The second point, "1 2 3", follows the same turn: 256 - 1 = 255, 256 - 3 = 253, then 2. The
    // values are written as the converter made them, with no 128 added.
    EXPECT_NE(written.find("NrOfPoints:  2\n246.000 226.000  20.000\n255.000 253.000   2.000\n\n"), std::string::npos)
        << written;
    // The written file reads back: volume coordinates, centred in the store.
    gy::FiberFile back;
    ASSERT_TRUE(gy::ParseFiberText(written, out, back, message)) << message;
    ASSERT_EQ(back.fibers.size(), 2u);
    // The list parser leaves volume coordinates in its records, while ParseFiberText centres them:
    // 246 - 128 = 118. Records from the two must not be mixed without that shift.
    EXPECT_FLOAT_EQ(back.fibers[0].X[0], 118.0f);
    // The converted file is version 1 and says nothing about visibility, so this 1 is the value
    // the reading fills in.
    EXPECT_EQ(back.fibers[1].visible, 1);
}

TEST(FiberFiles, ConversionLimitsAndRefusals)
{
    // All 1200 lines carry the same fibre number, so the splits come from the 500-point limit
    // alone. This is the opposite of reading a fibre file, where points beyond the limit are
    // dropped.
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
    // The <= makes one fibre more than the limit. Just the fourth column changes from line to
    // line, and that is enough to begin a new fibre.
    for (int i = 0; i <= gy::kMaxConvertedFibers; ++i)
        many += "1 2 3 " + std::to_string(i) + " 1\n";
    EXPECT_FALSE(gy::ParseFiberPointList(many, "many.txt", fibers, message));
    EXPECT_NE(message.find("more than 10000 fibers"), std::string::npos) << message;

    // The output name comes from the file name alone: a dot in a folder does not count.
    EXPECT_EQ(gy::ConvertedFiberPath("/data/noext"), "");
    EXPECT_EQ(gy::ConvertedFiberPath("/data.d/noext"), "");
    // Only the last extension is replaced. A name without one gives the empty string, as above,
    // since there is nothing to replace.
    EXPECT_EQ(gy::ConvertedFiberPath("/data.d/a.b.txt"), "/data.d/a.b.fbr");

    // A refused list writes nothing and keeps the store.
    SurfaceModel m;
    // One fibre in the store beforehand, so that the count after the refusal shows whether the
    // store was touched.
    m.m_pFibers.resize(1);
    m.m_nFibers = 1;
    const std::string out = gytest::TempPath("refused.fbr").string();
    // Takes away what an earlier run may have left, or the check that no file was written would
    // fail for the wrong reason.
    std::filesystem::remove(out);
    EXPECT_FALSE(gy::ConvertFiberPointList(m, FbtWrite("refused.txt", "1 2\n"), out, message));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(m.m_nFibers, 1);
}

TEST(FiberFiles, TheFastReadingAgreesWithTheTokenReading)
{
    const std::string head = "FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  1\n\n";
    const std::string keys = "Name: F\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 1\n";
    // The table does not say which texts are accepted; it asks for the same answer from both
    // readings. It goes to the edges where two number readers tend to part: signs, missing digits
    // around the point, more digits than a float holds, the largest float and just past it, nan,
    // inf and hex, an int's limits and one beyond, names of 255 and 256 characters, CRLF, tabs and
    // a missing last line end.
    const std::string texts[] = {
        kFbtVersion2,
        head + keys + "1 2 3\n",
        head + keys + "+5 -0 5.\n",
        head + keys + ".5 -.5 1e3\n",
        head + keys + "0.1 123456789012345 1234567890123456\n",
        head + keys + "12345678901234567890.5 0.000000000000000000001 -7.0000\n",
        head + keys + "3.4028235e38 3.5e38 -3.4028236e38\n",
        head + keys + "nan inf 1\n",
        head + keys + "0x10 1 2\n",
        head + keys + "1 2 +-3\n",
        head + keys + "- 2 3\n",
        head + keys + "1,5 2 3\n",
        "FileVersion: 2\r\nCoordsType:\tTAL\r\nNrofFibers: 1\r\n" + keys + "1\t2\v3\f\r\n",
        head + "Name: F\nVisible: +1\nAnimate: -00007\nThickness: 1\nColor: 999 -5 0003\nNrOfPoints: 1\n1 2 3\n",
        head + "Name: F\nVisible: 2147483647\nAnimate: -2147483648\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 1\n1 2 3",
        head + "Name: F\nVisible: 2147483648\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 1\n1 2 3",
        head + "Name: F\nVisible: 00000000000000000001\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 0\n",
        head + "Name: F\nVisible: 99999999999999999999999\nAnimate: 0\n",
        head + "Name: F\nVisible: 1x\n",
        head + "Name: " + std::string(255, 'n') + "\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 0\n",
        head + "Name: " + std::string(256, 'n') + "\nVisible: 1\n",
        head + keys + "1 2 3\nName: trailing words are not read",
        "FileVersion: 1\nCoordsType: SYS\nNrofFibers: 2\nName: A\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 1\n1 2 3\n",
        "FileVersion: 0x2\n",
        "FileVersion: 2\nCoordsType: SYS\nNrofFibers: 1.0\n",
        "FileVersion: 2\nCoordsType: SYS\nNrofFibers: 0\n",
        "",
        "   \n\t",
    };
    for (const std::string& text : texts) {
        // Cut to 200 characters, so that a failure trace stays readable for the texts with long
        // names.
        SCOPED_TRACE(text.substr(0, 200));
        FbtExpectSameReading(text);
    }

    // Damaged copies of a written file: bytes replaced, cut short, lines doubled.
    SurfaceModel m = FbtManyFibres(6);
    const std::string written = gy::FiberText(gy::FiberFile{2, true, m.m_pFibers});
    std::mt19937 rng(73);
    // Characters with a meaning to the reading: spaces, signs, the point, the exponent and letters
    // of the keys. The -1 where they are picked leaves out the array's closing NUL.
    const char replacements[] = " \n\t-+.0159eExN:\r";
    for (int k = 0; k < 400; ++k) {
        std::string text = written;
        // One to four edits, so some copies have a single fault and others have several that
        // interact.
        const int edits = 1 + k % 4;
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                text[at] = replacements[rng() % (sizeof replacements - 1)];
                break;
            case 1:
                text.resize(at);
                break;
            default:
                // Doubles up to 39 bytes in place. substr makes a copy first, so inserting into
                // the same string does not disturb the source.
                text.insert(at, text.substr(at, rng() % 40));
                break;
            }
            // A cut at 0 leaves no text, and the next edit would then take a remainder by zero.
            // The empty text is still compared below.
            if (text.empty())
                break;
        }
        SCOPED_TRACE(k);
        FbtExpectSameReading(text);
        // The ASSERTs in the helper return from the helper alone; without this check a failure
        // would be repeated for the copies that follow.
        if (HasFatalFailure())
            return;
    }
}

TEST(FiberFiles, LargeFilesAreWrittenAndReadInPiecesAsAWhole)
{
    // 4000 fibres: the text is formatted and read in pieces on the worker pool.
    SurfaceModel m = FbtManyFibres(4000);
    const std::string path = gytest::TempPath("large.fbr").string();
    std::string message;
    ASSERT_TRUE(gy::SaveFibers(m, path, message)) << message;
    const std::string written = FbtRead(path);
    // The points alone take 4000 * 100 * 24 bytes, 9.6 million, well above the 4,194,304 asked for
    // here. If the fibres are ever made smaller, this fails rather than letting the test go on
    // with a small file.
    ASSERT_GT(written.size(), 4u << 20);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts, megabytes each, on a
    // mismatch.
    EXPECT_TRUE(written == gy::FiberText(gy::FiberFile{2, true, m.m_pFibers}));
    FbtExpectSameReading(written);
    SurfaceModel back;
    ASSERT_TRUE(gy::LoadFibers(back, path, message)) << message;
    ASSERT_EQ(back.m_nFibers, 4000);
    gy::FiberFile parsed;
    ASSERT_TRUE(gy::ParseFiberTextByTokens(written, path, parsed, message)) << message;
    // The store has no FiberFile, so one is put together from its fibres with the version and
    // coordinates the file was written with; otherwise the first two comparisons would have
    // nothing to go by.
    FbtExpectSameFibres(gy::FiberFile{2, true, back.m_pFibers}, parsed);
    EXPECT_EQ(back.m_pFibers[0].name, "Name:");
    EXPECT_EQ(back.m_pFibers[3999].name, "Fibre3999");
    EXPECT_EQ(back.m_pFibers[17].animate, 1);

    // Other keys than the writer's: the pieces cannot be cut at "Name:" lines.
    std::string renamed = written;
    // The new key has the same five characters, so the other bytes keep their places. The search
    // asks for a line end before the key, which leaves the fibre named "Name:" alone.
    for (std::size_t at = renamed.find("\nName:"); at != std::string::npos; at = renamed.find("\nName:", at + 1))
        renamed.replace(at + 1, 5, "Nom::");
    FbtExpectSameReading(renamed);
    // Fewer fibres counted than written, and words after them: read as counted.
    std::string fewer = written;
    // 17 is the length of "NrofFibers:  4000" with its two spaces, and the new count has as many
    // digits, so the rest of the text does not move.
    fewer.replace(fewer.find("NrofFibers:  4000"), 17, "NrofFibers:  3000");
    FbtExpectSameReading(fewer + "x y z");
    gy::FiberFile file;
    ASSERT_TRUE(gy::ParseFiberText(fewer, "fewer.fbr", file, message)) << message;
    // The count in the header decides, not the number of "Name:" lines: the last 1000 fibres are
    // left unread, and that is no error.
    EXPECT_EQ(file.fibers.size(), 3000u);
    // More fibres counted than written: the token reading's refusal.
    std::string more = written;
    // One more than the text holds, the smallest excess. Cutting the text into pieces finds 4000
    // fibres, and the missing one has to be noticed when the pieces are put together.
    more.replace(more.find("NrofFibers:  4000"), 17, "NrofFibers:  4001");
    FbtExpectSameReading(more);
    EXPECT_FALSE(gy::ParseFiberText(more, "more.fbr", file, message));
    EXPECT_NE(message.find("ends before all its fibers"), std::string::npos) << message;
    // A bad value deep in the text: refused with its line.
    std::string bad = written;
    // Finds the start of a line a little past the middle, far from the header. The message
    // expected below needs that line to be a point line, as nearly all lines here are, so a change
    // to the fibres' layout can move the place.
    const std::size_t deep = bad.find("\n", bad.size() / 2 + 1000) + 1;
    bad.replace(deep, 3, "abc");
    FbtExpectSameReading(bad);
    EXPECT_FALSE(gy::ParseFiberText(bad, "bad.fbr", file, message));
    EXPECT_NE(message.find("where a finite number belongs"), std::string::npos) << message;
}

TEST(FiberFiles, ReadingInStepsAgreesWithTheTokenReading)
{
    // Steps of every size up to 80 bytes: the file is read from the disk step
    // by step on the worker pool, and its text in pieces of about a step, cut
    // at every place of the header, the "Name:" lines and the numbers.
    SurfaceModel m = FbtManyFibres(3);
    const std::string written = gy::FiberText(gy::FiberFile{2, true, m.m_pFibers});
    const std::string path = FbtWrite("steps.fbr", written);
    // A step of one byte puts a boundary between each pair of neighbouring bytes, so a key, a
    // number or a line end may be split anywhere and still has to read as in the whole text.
    for (std::size_t step = 1; step <= 80; ++step) {
        FbtExpectSameReadingInSteps(path, written, step);
        if (HasFatalFailure())
            return;
    }
    // The last step is larger than the whole text, so the file comes in one piece.
    for (const std::size_t step : {127u, 500u, 4096u, 1u << 20})
        FbtExpectSameReadingInSteps(path, written, step);

    // Damaged copies, other keys than the writer's, fewer and more fibres
    // counted than written, an empty file.
    std::mt19937 rng(2026);
    const char replacements[] = " \n\t-+.0159eExN:\r";
    std::vector<std::string> texts;
    for (int k = 0; k < 40; ++k) {
        std::string text = written;
        for (int e = 0; e < 1 + k % 3 && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            // Even copies get replaced bytes and keep their length; odd ones get doubled
            // stretches, which shift the rest against the step boundaries. The emptiness test in
            // the loop guards the remainder above.
            if (k % 2 == 0)
                text[at] = replacements[rng() % (sizeof replacements - 1)];
            else
                text.insert(at, text.substr(at, rng() % 40));
        }
        texts.push_back(text);
    }
    std::string renamed = written;
    for (std::size_t at = renamed.find("\nName:"); at != std::string::npos; at = renamed.find("\nName:", at + 1))
        renamed.replace(at + 1, 5, "Nom::");
    texts.push_back(renamed);
    std::string fewer = written;
    // 14 is the length of "NrofFibers:  3". The words added after the last fibre must not turn a
    // good reading into a refusal.
    fewer.replace(fewer.find("NrofFibers:  3"), 14, "NrofFibers:  2");
    texts.push_back(fewer + "x y z");
    std::string more = written;
    more.replace(more.find("NrofFibers:  3"), 14, "NrofFibers:  4");
    texts.push_back(more);
    // "Name:" lines ahead of the header, where a cut at such a line would fall before the fibre
    // count is known.
    texts.push_back("Name:\nName:\n" + written);
    texts.push_back("");
    for (std::size_t k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE(k);
        // The same file is written again for each text, which works because FbtWrite empties it
        // first.
        const std::string damaged = FbtWrite("steps-damaged.fbr", texts[k]);
        for (const std::size_t step : {7u, 64u, 333u}) {
            FbtExpectSameReadingInSteps(damaged, texts[k], step);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(FiberFiles, PointsOfEverySpellingAgreeWithTheTokenReading)
{
    // Points spelt in many ways and separated by every kind of space, so that
    // numbers of every length begin and end at every place of the 64-byte
    // blocks the points are read from.
    std::mt19937 rng(5);
    const char* const separators[] = {" ", "  ", "\n", "\t", "\r\n", " \v ", "\f", "        "};
    // Makes one spelling: up to eight digits before the point and up to eight after, cut from a
    // single string of digits. Seven of the twelve draws give a plain decimal; the rest give an
    // exponent, a bare point at the end, a leading plus that may meet a minus, nine significant
    // digits, or an "x" that makes it no number.
    auto number = [&rng]() -> std::string {
        char buf[64];
        const int before = static_cast<int>(rng() % 9);  // digits before the point
        const int after = static_cast<int>(rng() % 9);   // and after it
        std::string digits;
        for (int i = 0; i < before + after; ++i)
            digits += static_cast<char>('0' + rng() % 10);
        std::string text = (rng() % 3 == 0 ? "-" : "") + digits.substr(0, static_cast<std::size_t>(before));
        switch (rng() % 12) {
        case 0:
            return text + "." + digits.substr(static_cast<std::size_t>(before)) + "e" + std::to_string(rng() % 7);
        case 1:
            return text + ".";
        case 2:
            return "+" + text;
        case 3:
            std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(rng()) / 7.0);
            return buf;
        case 4:
            return text + "x";
        default:
            // With no digits on either side and no sign this is the empty string. The text then
            // holds one value fewer than declared, a case both readings must refuse alike.
            return after == 0 ? text : text + "." + digits.substr(static_cast<std::size_t>(before));
        }
    };
    for (int round = 0; round < 30; ++round) {
        // Without the clean rounds the test could pass with refusals alone, as one bad spelling
        // spoils a whole text. These rounds must also succeed.
        const bool clean = round % 2 == 0;  // only numbers a float holds
        std::string text = "FileVersion: 1\nCoordsType:  TAL\nNrofFibers:  20\n";
        for (int f = 0; f < 20; ++f) {
            text += "Name: F" + std::to_string(f) + "\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 30\n";
            // 90 values make the 30 points of three coordinates declared just above.
            for (int v = 0; v < 90; ++v) {
                std::string n = number();
                // Replaces the odd spellings and those without a digit. An empty n has to be ruled
                // out before back() is called; the last condition then catches it.
                if (clean && (n.find_first_of("x+e") != std::string::npos || (!n.empty() && n.back() == '.') ||
                              n.find_first_of("0123456789") == std::string::npos))
                    n = "-1.5";
                text += n + separators[rng() % std::size(separators)];
            }
        }
        SCOPED_TRACE(round);
        FbtExpectSameReading(text);
        if (clean) {
            gy::FiberFile file;
            std::string message;
            EXPECT_TRUE(gy::ParseFiberText(text, "clean.fbr", file, message)) << message;
        }
        if (HasFatalFailure())
            return;
    }
    // Decimals of one to seven digits on each side of the point, each value
    // against strtod's nearest double made a float.
    std::string text = "FileVersion: 1\nCoordsType:  TAL\nNrofFibers:  1\nName: F\nThickness: 1\nColor: 1 2 3\n"
                       "NrOfPoints: 490\n";
    std::vector<float> expected;
    // 7 * 8 * 27 would give 1512 values; the cap stops at 1470, the three coordinates of the 490
    // declared points. 490 stays under the 500 a fibre keeps, so no value is dropped before it is
    // compared.
    for (int before = 1; before <= 7; ++before)
        for (int after = 0; after <= 7; ++after)
            for (int k = 0; k < 27 && expected.size() < 1470; ++k) {
                std::string n = k % 2 ? "-" : "";
                // The first spelling of each length is all nines, the largest value it can show.
                // The second is all zeros with a minus, so it must come out as -0.0; the others
                // are random.
                for (int i = 0; i < before; ++i)
                    n += static_cast<char>('0' + (k == 0 ? 9 : k == 1 ? 0 : rng() % 10));
                if (after > 0)
                    n += ".";
                for (int i = 0; i < after; ++i)
                    n += static_cast<char>('0' + (k == 0 ? 9 : k == 1 ? 0 : rng() % 10));
                // The measure is the double from strtod narrowed to float, not strtof: the two can
                // differ in the last bit, and the readings have to agree with the former.
                expected.push_back(static_cast<float>(std::strtod(n.c_str(), nullptr)));
                text += n + (expected.size() % 3 == 0 ? "\n" : " ");
            }
    ASSERT_EQ(expected.size(), 1470u);
    gy::FiberFile file;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberText(text, "digits.fbr", file, message)) << message;
    const FiberRecord& f = file.fibers.at(0);
    // Value 3 * i + axis belongs to point i. The file is TAL, so no 128 is taken off and the bits
    // can be compared directly.
    for (std::size_t i = 0; i < 490; ++i)
        for (const auto& [axis, value] : {std::pair{&f.X, 0}, std::pair{&f.Y, 1}, std::pair{&f.Z, 2}})
            ASSERT_EQ(std::memcmp(&(*axis)[i], &expected[3 * i + static_cast<std::size_t>(value)], sizeof(float)), 0)
                << "point " << i;
    FbtExpectSameReading(text);
}

TEST(FiberFiles, AFileThatGrowsOrShrinksWhileReadIsReadAsItWasOrRefused)
{
    // While the file is read, another thread appends to it, cuts it to half
    // and writes it whole again. Every reading gives the written fibres (the
    // length the file had when opened is read; words after the fibres are not
    // read), or "Can not open file !" (it ended before that length), or the
    // refusal of the half file.
    SurfaceModel m = FbtManyFibres(1500);
    const std::string written = gy::FiberText(gy::FiberFile{2, true, m.m_pFibers});
    // Around 3.6 million bytes, so a reading in steps of 64 KiB needs more than fifty of them and
    // the other thread has time to change the file in between.
    ASSERT_GT(written.size(), 1u << 20);
    const std::string path = FbtWrite("changing.fbr", written);
    gy::FiberFile expected;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberText(written, path, expected, message)) << message;

    std::atomic<bool> done{false};
    std::thread changer([&] {
        const std::size_t half = written.size() / 2;
        const std::string junk(100000, 'z');
        std::mt19937 rng(9);
        while (!done.load()) {
            // Opened without O_TRUNC, since the contents must stay until one of the three changes
            // below is made.
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            switch (rng() % 3) {
            // Written at the full length whatever the present size. If the file was cut to half
            // before, the gap up to that offset reads as zero bytes.
            case 0:
                (void)!::pwrite(fd, junk.data(), junk.size(), static_cast<off_t>(written.size()));
                break;
            case 1:
                (void)!::ftruncate(fd, static_cast<off_t>(half));
                break;
            // Puts the second half back first and then sets the length, which also removes junk
            // appended earlier. The first half is not touched by any of the changes.
            default:
                (void)!::pwrite(fd, written.data() + half, written.size() - half, static_cast<off_t>(half));
                (void)!::ftruncate(fd, static_cast<off_t>(written.size()));
                break;
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 800));
        }
    });
    int read = 0, refused = 0;
    for (int k = 0; k < 60; ++k) {
        gy::FiberFile file;
        // Which outcome a round gets depends on timing, so both branches check their result and
        // neither count is asserted by itself.
        if (gy::ReadFiberFileInSteps(path, 64u << 10, file, message)) {
            ++read;
            FbtExpectSameFibres(file, expected);
        } else {
            ++refused;
            EXPECT_TRUE(message == "Can not open file !" || message.find(path) != std::string::npos) << message;
        }
        // Leaves the loop instead of returning: the thread must be stopped and joined first, as
        // destroying a std::thread that is still joinable ends the program.
        if (HasFatalFailure())
            break;
    }
    done = true;
    changer.join();
    EXPECT_EQ(read + refused, 60);
}

namespace {

// "%7.3f" of a number of thousandths, written by hand.
std::string FbtFixed(long thousandths)
{
    // The sign is taken off first because whole division would lose it: -500 / 1000 is 0. Here
    // -500 gives "-0.500", padded to " -0.500", while 1234567 gives "1234.567", eight wide and
    // without padding.
    const long size = thousandths < 0 ? -thousandths : thousandths;
    std::string text = (thousandths < 0 ? "-" : "") + std::to_string(size / 1000) + ".";
    text += static_cast<char>('0' + size / 100 % 10);
    text += static_cast<char>('0' + size / 10 % 10);
    text += static_cast<char>('0' + size % 10);
    return text.size() < 7 ? std::string(7 - text.size(), ' ') + text : text;
}

// Tells -0.0 from 0.0, which == does not.
bool FbtSameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// The values of a line split at spaces, each by strtod made a float; empty
// when a token is not wholly a number.
std::vector<float> FbtTokenValues(const std::string& line)
{
    std::vector<float> values;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t\n\v\f\r", at)) != std::string::npos) {
        // For the last token the search finds no space and gives npos; the minimum turns that into
        // the end of the line.
        const std::size_t end = std::min(line.find_first_of(" \t\n\v\f\r", at), line.size());
        const std::string token = line.substr(at, end - at);
        char* stop = nullptr;
        const double v = std::strtod(token.c_str(), &stop);
        // strtod must have used the whole token. It also takes hex, nan and inf, so tokens with
        // the letters of those are turned away separately. Callers expect three values, so the
        // empty result fails their size check.
        if (stop != token.c_str() + token.size() || token.find_first_of("xXnNiIpP") != std::string::npos)
            return {};
        values.push_back(static_cast<float>(v));
        at = end;
    }
    return values;
}

}  // namespace

TEST(FiberFiles, PointLinesOfEveryValueReadAsStrtodAndTheBlockReading)
{
    // Every value from -999.999 to 9999.999 written as the writer writes a
    // point ("%7.3f"), in each of the three places of a line: read in one
    // step where the line has the writer's shape (each value within
    // -99.999..999.999), by the blocks otherwise, and always the float of
    // strtod's double, bit for bit.
    for (long t = -999999; t <= 9999999; t += 997) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%7.3f", static_cast<double>(t) / 1000.0);
        ASSERT_EQ(FbtFixed(t), buf) << t;
    }
    // Close to eleven million values, taken 30,000 at a time so that the text and the float arrays
    // stay small. The vectors are declared outside the loop and keep their memory from one chunk
    // to the next.
    constexpr long kFirst = -999999, kLast = 9999999, kChunk = 30000;
    std::vector<float> expected, byLines, byBlocks;
    std::string text;
    std::size_t stepped = 0;
    // The chunk's texts back to back, text k from writtenAt[k] to writtenAt[k + 1].
    std::vector<long> thousandths;
    std::string written;
    std::vector<std::size_t> writtenAt;
    std::vector<float> strtodValues;
    for (long from = kFirst; from <= kLast; from += kChunk) {
        const long to = std::min(from + kChunk - 1, kLast);
        thousandths.clear();
        written.clear();
        // Starts with offset 0, so there is one entry more than there are values and the end of
        // text k is the start of text k + 1.
        writtenAt.assign(1, 0);
        strtodValues.clear();
        for (long t = from; t <= to; ++t) {
            thousandths.push_back(t);
            const std::string value = FbtFixed(t);
            written += value;
            writtenAt.push_back(written.size());
            strtodValues.push_back(static_cast<float>(std::strtod(value.c_str(), nullptr)));
        }
        for (int place = 0; place < 3; ++place) {
            // `place` values of 1.000 first, then the chunk, then 1.000s to a whole line.
            const std::size_t before = static_cast<std::size_t>(place);
            // Shifting the chunk by 0, 1 and 2 fillers moves each value through all three places
            // of a line. With place 1 and a full chunk there are 30,001 values, and two more
            // fillers make 30,003, or 10,001 whole lines.
            std::vector<long> laid(before, 1000);
            laid.insert(laid.end(), thousandths.begin(), thousandths.end());
            while (laid.size() % 3 != 0)
                laid.push_back(1000);
            // The text opens with a line end, which is why the walk over single lines further down
            // starts at offset 1.
            text.assign("\n");
            expected.clear();
            for (std::size_t i = 0; i < laid.size(); ++i) {
                const bool filler = i < before || i >= before + thousandths.size();
                expected.push_back(filler ? 1.0f : strtodValues[i - before]);
                if (filler)
                    text += "  1.000";
                else
                    text.append(written, writtenAt[i - before], writtenAt[i - before + 1] - writtenAt[i - before]);
                text += i % 3 == 2 ? '\n' : ' ';
            }
            byLines.assign(laid.size(), 0.0f);
            byBlocks.assign(laid.size(), 0.0f);
            const char* const end = text.data() + text.size();
            // The same text is read twice: with true the point lines may be taken in one step,
            // with false the values go through the blocks. Both must give the bits of strtod's
            // float.
            ASSERT_TRUE(gy::FbrReadValues(text.data(), end, byLines.data(), laid.size(), true)) << from;
            ASSERT_TRUE(gy::FbrReadValues(text.data(), end, byBlocks.data(), laid.size(), false)) << from;
            for (std::size_t i = 0; i < laid.size(); ++i) {
                ASSERT_TRUE(FbtSameBits(byLines[i], expected[i])) << laid[i] << " place " << i % 3;
                ASSERT_TRUE(FbtSameBits(byBlocks[i], expected[i])) << laid[i] << " place " << i % 3;
            }
            // Each line by itself: in one step exactly when all its values fit 7 characters.
            std::size_t at = 1;
            for (std::size_t line = 0; line < laid.size() / 3; ++line) {
                bool fits = true;
                // The limits are those of seven characters: "-99.999" and "999.999" fit, while
                // -100.000 and 1000.000 take eight. One value that is too wide sends the whole
                // line to the other path.
                for (std::size_t k = 0; k < 3; ++k)
                    fits = fits && laid[3 * line + k] >= -99999 && laid[3 * line + k] <= 999999;
                // Overwritten when the line is taken; after a refusal the values are not looked
                // at.
                float xyz[3] = {7.0f, 7.0f, 7.0f};
                ASSERT_EQ(gy::FbrReadPointLine(text.data() + at, xyz), fits) << laid[3 * line];
                for (std::size_t k = 0; fits && k < 3; ++k)
                    ASSERT_TRUE(FbtSameBits(xyz[k], expected[3 * line + k])) << laid[3 * line + k];
                // Counted so that the test cannot pass with the one-step path hardly used.
                stepped += fits ? 1 : 0;
                at = text.find('\n', at) + 1;
            }
        }
    }
    // The 1,099,999 values from -99.999 to 999.999 in each of three places,
    // three to a line: about as many lines in one step.
    EXPECT_GE(stepped, 1099990u);
}

TEST(FiberFiles, ThousandthsAreMadeFloatsWithoutADivision)
{
    // The one-step point line takes n * 0.001 for n / 1000: the same float
    // for every number of thousandths it can meet and beyond.
    for (std::uint32_t n = 0; n < 10000000u; ++n) {
        const double d = static_cast<double>(n);
        // 0.001 has no exact binary form, so the double product may differ from the quotient in
        // its last bit. Narrowing to float has to hide that for each n; the range goes to
        // 9999.999, ten times what a seven-character value reaches.
        ASSERT_EQ(static_cast<float>(d * 1e-3), static_cast<float>(d / 1e3)) << n;
    }
}

TEST(FiberFiles, LinesThatAlmostHaveTheWritersShapeReadAsTheTokensDo)
{
    // The writer's shape: three values seven wide, two single spaces between them and a line end,
    // 3 * 7 + 2 + 1 = 24 bytes.
    const std::string good = " 40.000 -12.345  -3.500\n";
    ASSERT_EQ(good.size(), 24u);
    struct Case {
        const char* line;
        bool oneStep;  // read in one step
    };
    // False means just that the line is not taken in one step. Many of these lines are still good
    // numbers, such as "1000.000 12.345  -3.500", and are then read by the general path with the
    // result the tokens give.
    const Case cases[] = {
        {" 40.000 -12.345  -3.500\n", true},
        {"999.999 -99.999   0.000\n", true},
        {" -0.000  -0.500 100.001\n", true},
        {"007.000 000.001 -00.010\n", true},
        {" 40.000 -12.345  -3.5 0\n", false},   // a decimal replaced by a space
        {" 40.000 -12.345    .500\n", false},   // no whole digit
        {" 40.000 -12.345  - .500\n", false},
        {" 40.000 -12.3 5  -3.500\n", false},
        {" 4 .000 -12.345  -3.500\n", false},
        {" 40.000 1-2.345  -3.500\n", false},   // '-' in odd places
        {" 40.000 --2.345  -3.500\n", false},
        {"-40.000 -12.345 -3.-500\n", false},
        {" 40.000 -12.345 -3.500-\n", false},
        {"- 4.000 -12.345  -3.500\n", false},
        {"+40.000 -12.345  -3.500\n", false},
        {" 40.0000 -12.345 -3.500\n", false},   // four decimals
        {"40.000 -12.3450  -3.500\n", false},
        {"-100.000 -12.345 -3.500\n", false},   // width 8
        {"1000.000 12.345  -3.500\n", false},
        {" 40.000 -12.345  -3.50\r\n", false},  // CRLF
        {" 40.000 -12.345 -3.500\r\n", false},
        {" 40.000\t-12.345\t -3.500\n", false}, // tabs
        {" 40.000 -12.345  -3.500 ", false},    // no line end
        {" 40.000 -12.345  -3.500\v", false},
        {" 40.000 -12,345  -3.500\n", false},
        {" 40.000 -12.345  -3e500\n", false},
        {" 40.000 -12.345  -3.5e0\n", false},
        {"  0x1.0 -12.345  -3.500\n", false},
    };
    // Sets the line third among five points. TAL keeps the values unshifted.
    const auto file = [](const std::string& line) {
        // Lines of the writer around the line, so that it is read in one
        // step when it can be.
        std::string text = "FileVersion: 2\nCoordsType:  TAL\nNrofFibers:  1\n\nName:        F\nVisible:     1\n"
                           "Animate:     -1\nThickness:     0.10\nColor:         1    2    3\nNrOfPoints:  5\n";
        text += "  1.000   2.000   3.000\n  4.000   5.000   6.000\n";
        // A damaged line may hold more or fewer than three values. With " 40.000 -12.345  -3.5 0"
        // the fifteen values are reached one early, and the values of the later lines move by one
        // place in both readings.
        text += line;
        text += "  7.000   8.000   9.000\n 10.000  11.000  12.000\n 13.000  14.000  15.000\n";
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        // FbrReadPointLine is given no end of the text, so its caller must have 24 bytes ready.
        ASSERT_GE(line.size(), 24u);
        float xyz[3];
        EXPECT_EQ(gy::FbrReadPointLine(line.data(), xyz), c.oneStep);
        if (c.oneStep) {
            const std::vector<float> tokens = FbtTokenValues(line);
            ASSERT_EQ(tokens.size(), 3u);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(FbtSameBits(xyz[k], tokens[static_cast<std::size_t>(k)])) << k;
        }
        FbtExpectSameReading(file(line));
        const std::string path = FbtWrite("almost.fbr", file(line));
        for (const std::size_t step : {64u, 100u, 1u << 20})
            FbtExpectSameReadingInSteps(path, file(line), step);
    }
    // NUL bytes: never a point line; a file with one is refused as the
    // token reading refuses it.
    for (std::size_t at = 0; at < 24; ++at) {
        std::string line = good;
        line[at] = '\0';
        float xyz[3];
        EXPECT_FALSE(gy::FbrReadPointLine(line.data(), xyz)) << at;
        FbtExpectSameReading(file(line));
        if (HasFatalFailure())
            return;
    }
    // Each byte of a line replaced by each of these, and pairs of bytes by a
    // few: taken in one step only with the values the tokens give, and the
    // whole file read as the token reading reads it.
    const char replacements[] = {' ', '-', '+', '0', '9', '.', '\t', '\r', '\n', 'e', 'a', '/', ':', '\x80', '\xff'};
    // '/' and ':' are the neighbours of '0' and '9' in ASCII and would slip through a digit check
    // that is off by one; the last two bytes have the high bit set and are negative where char is
    // signed.
    for (std::size_t at = 0; at < 24; ++at)
        for (const char r : replacements) {
            std::string line = good;
            line[at] = r;
            // Shown as a number, because several of the bytes cannot be printed.
            SCOPED_TRACE(testing::Message() << "byte " << at << " " << static_cast<int>(r));
            float xyz[3];
            // Being taken is not demanded here, as a new digit may still leave a good line while a
            // letter does not. If it is taken, the values must be those of the tokens.
            if (gy::FbrReadPointLine(line.data(), xyz)) {
                const std::vector<float> tokens = FbtTokenValues(line);
                ASSERT_EQ(tokens.size(), 3u);
                for (int k = 0; k < 3; ++k)
                    ASSERT_TRUE(FbtSameBits(xyz[k], tokens[static_cast<std::size_t>(k)])) << k;
            }
            FbtExpectSameReading(file(line));
            if (HasFatalFailure())
                return;
        }
    const char few[] = {' ', '-', '7', '.', '\n'};
    int taken = 0;
    // 276 pairs of places with 25 pairs of bytes give 6900 lines. Two changes together can make up
    // a valid line that neither makes alone, such as a sign moved by one place.
    for (std::size_t a = 0; a < 24; ++a)
        for (std::size_t b = a + 1; b < 24; ++b)
            for (const char ra : few)
                for (const char rb : few) {
                    std::string line = good;
                    line[a] = ra;
                    line[b] = rb;
                    float xyz[3];
                    if (!gy::FbrReadPointLine(line.data(), xyz))
                        continue;
                    ++taken;
                    const std::vector<float> tokens = FbtTokenValues(line);
                    ASSERT_EQ(tokens.size(), 3u) << line;
                    for (int k = 0; k < 3; ++k)
                        ASSERT_TRUE(FbtSameBits(xyz[k], tokens[static_cast<std::size_t>(k)])) << line;
                }
    // Most of the work above sits behind a continue, so this makes sure that enough lines got past
    // it.
    EXPECT_GT(taken, 100);
}

TEST(FiberFiles, ShortAndLongFibresReadInStepsAgreeWithTheTokenReading)
{
    // Short fibres, so that most steps of 64 bytes and more hold fibre
    // starts; points of the writer's shape and long spellings that run up to
    // and over the ends of steps; a damaged copy.
    std::mt19937 rng(71);
    // The upper end goes beyond 999.999 on purpose: such an X is eight wide, so lines of the
    // writer's shape and wider ones stand side by side in one fibre.
    std::uniform_real_distribution<float> coordinate(-140.0f, 1200.0f);
    for (const bool sys : {true, false}) {
        gy::FiberFile file{2, sys, {}};
        for (int f = 0; f < 60; ++f) {
            FiberRecord r;
            r.visible = 1;
            r.animate = -1;
            // Fibres of no, one and two points. After one without points the next "Name:" line
            // follows with no numbers between them.
            r.nPoints = f % 3;
            for (int p = 0; p < r.nPoints; ++p) {
                r.X.push_back(coordinate(rng));
                r.Y.push_back(coordinate(rng) * 0.1f);
                r.Z.push_back(-coordinate(rng) * 0.05f);
            }
            r.thickness = 0.5f;
            r.name = std::string(1 + f % 5, static_cast<char>('a' + f % 26));
            file.fibers.push_back(std::move(r));
        }
        std::string written = gy::FiberText(file);
        std::string spelt = written;
        for (std::size_t at = spelt.find(".000 "); at != std::string::npos; at = spelt.find(".000 ", at + 40))
            spelt.replace(at, 4, ".000000000000012345678");
        std::string damaged = written;
        for (int e = 0; e < 3; ++e)
            damaged[rng() % damaged.size()] = "x \n-."[rng() % 5];
        for (const std::string* text : {&written, &spelt, &damaged}) {
            const std::string path = FbtWrite("fused-steps.fbr", *text);
            // Goes byte by byte up to 240, where a step holds about one or two short fibres, then
            // by 37 to keep the run short.
            for (std::size_t step = 64; step <= 700; step += (step < 240 ? 1 : 37)) {
                FbtExpectSameReadingInSteps(path, *text, step);
                if (HasFatalFailure())
                    return;
            }
        }
        gy::FiberFile back;
        std::string message;
        // Written again, because the loop above left the damaged copy under this name. Agreement
        // alone could also mean two refusals, so this reading must succeed and give all 60 fibres.
        ASSERT_TRUE(gy::ReadFiberFileInSteps(FbtWrite("fused-steps.fbr", written), 100, back, message)) << message;
        ASSERT_EQ(back.fibers.size(), 60u);
    }
    // Fibres of 100 points that reach over one, two or three steps.
    SurfaceModel m = FbtManyFibres(6);
    const std::string written = gy::FiberText(gy::FiberFile{2, true, m.m_pFibers});
    const std::string path = FbtWrite("fused-long.fbr", written);
    // The points of one fibre take 2400 bytes. The odd increment of 61 lets the boundaries fall at
    // changing places within the 24-byte lines.
    for (std::size_t step = 700; step <= 3100; step += 61) {
        FbtExpectSameReadingInSteps(path, written, step);
        if (HasFatalFailure())
            return;
    }
}
