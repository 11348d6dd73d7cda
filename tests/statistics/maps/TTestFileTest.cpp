// The .ttf reader and writer: the round trip and the refusal of bad files.
#include "statistics/maps/TTestFile.h"

#include <gtest/gtest.h>

namespace {

// Checks how the data of a t-test file turns into text and back. SampleTTestFileData supplies four
// interval lists, two thresholds and two sizes; the first test formats, writes and reads them, and
// the second starts each refused parse from them so that a changed first list would show. The last
// test builds one interval per row instead and compares the dialog's check with the reader's
// verdict. The run length handed to the reader, 24 for the sample, bounds the volumes an interval
// may name.
gy::TTestFileData SampleTTestFileData()
{
    gy::TTestFileData d;
    d.lists[0] = {"1 - 8", "17 - 24"};
    d.lists[1] = {"9 - 16"};
    d.lists[2] = {"1 - 4"};
    d.lists[3] = {"5 - 8", "9 - 9"};
    d.threshold1 = 1.5f;
    d.threshold2 = 0.25f;
    d.segmentSize = 8;
    d.shiftSize = 2;
    return d;
}

TEST(TTestFile, WritesTheLayoutAndReadsItBack)
{
    const gy::TTestFileData d = SampleTTestFileData();
    const std::string text = gy::FormatTTestFile(d);
    // Each list is its count followed by its intervals. Lists 0 and 1 come first with the first
    // threshold and a blank line, then lists 2 and 3 with the second threshold, and the two sizes
    // end the text.
    EXPECT_EQ(text, "2\n1 - 8\n17 - 24\n1\n9 - 16\n1.500000\n\n1\n1 - 4\n2\n5 - 8\n9 - 9\n0.250000\n\n8\n2\n");
    const std::string path = ::testing::TempDir() + "/roundtrip.ttf";
    std::string message;
    ASSERT_TRUE(gy::WriteTTestFile(path, d, message)) << message;
    gy::TTestFileData back;
    ASSERT_TRUE(gy::ReadTTestFile(path, 24, back, message)) << message;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(back.lists[k], d.lists[k]);
    EXPECT_FLOAT_EQ(back.threshold1, 1.5f);
    EXPECT_FLOAT_EQ(back.threshold2, 0.25f);
    EXPECT_EQ(back.segmentSize, 8);
    EXPECT_EQ(back.shiftSize, 2);

    // Line ends of another system read the same.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(gy::ParseTTestFile(crlf, 24, "x.ttf", back, message)) << message;
    EXPECT_EQ(back.lists[3], d.lists[3]);
}

TEST(TTestFile, BadFilesAreRefusedWithTheLineAndChangeNothing)
{
    const std::string good = gy::FormatTTestFile(SampleTTestFileData());
    struct Bad {
        const char* what;
        std::string text;
        // Part of the message that must appear; the last two rows ask only for the word, without
        // pinning the number.
        const char* line;
    } bad[] = {
        {"empty", "", "line 1"},
        {"truncated list", "3\n1 - 2\n", "line 3"},
        {"negative count", "-1\n", "line 1"},
        {"hostile count", "2147483647\n", "line 1"},
        {"count no number", "two\n", "line 1"},
        {"volume beyond the run", "1\n1 - 25\n0\n0\n\n0\n0\n0\n\n8\n1\n", "line 2"},
        {"volume zero", "1\n0 - 3\n0\n0\n\n0\n0\n0\n\n8\n1\n", "line 2"},
        {"over-long line", "1\n1 -" + std::string(300, ' ') + "2\n0\n0\n\n0\n0\n0\n\n8\n1\n", "line 2"},
        {"no interval", "1\n\n0\n0\n\n0\n0\n0\n\n8\n1\n", "line 2"},
        {"threshold not a number", "0\n0\nhigh\n", "line 3"},
        {"no sizes", good.substr(0, good.size() - 4), "line"},
        {"segment size out of range", "0\n0\n0\n\n0\n0\n0\n\n1\n1\n", "line"},
    };
    for (const Bad& b : bad) {
        // A fresh sample for each row, so that what an earlier row left behind cannot hide a
        // change.
        gy::TTestFileData d = SampleTTestFileData();
        std::string message;
        EXPECT_FALSE(gy::ParseTTestFile(b.text, 24, "bad.ttf", d, message)) << b.what;
        EXPECT_NE(message.find("bad.ttf"), std::string::npos) << b.what << ": " << message;
        EXPECT_NE(message.find(b.line), std::string::npos) << b.what << ": " << message;
        EXPECT_EQ(d.lists[0], SampleTTestFileData().lists[0]) << b.what;
    }
    std::string message;
    gy::TTestFileData d;
    // A file that cannot be opened has no line to name, so the message is the fixed open error.
    EXPECT_FALSE(gy::ReadTTestFile(::testing::TempDir() + "/missing.ttf", 24, d, message));
    EXPECT_EQ(message, gy::kTTestFileOpenError);
}

}  // namespace

namespace {

TEST(TTestFile, IntervalsTheDialogMayTakeAreThoseTheReaderReadsBack)
{
    // Why: an interval typed with volumes beyond the run used to be listed and saved, and the saved file
    // was then refused on loading; what the dialog takes must read back, and what it refuses names the run.
    struct Row {
        int first, last, volumes;
        bool taken;
    } rows[] = {
        {1, 40, 40, true},   {35, 40, 40, true}, {9, 3, 40, true},   // first above last adds no point
        {35, 50, 40, false}, {0, 5, 40, false},  {41, 41, 40, false}, {-3, 2, 40, false},
        {5, 1000, 0, true},  // no run known: nothing to compare with
    };
    for (const Row& row : rows) {
        // An empty message means the interval is taken; 35 - 50 in a run of 40 must instead quote
        // both "35 - 50" and "outside 1 .. 40".
        const std::string message = gy::TTestIntervalOutsideRun(row.first, row.last, row.volumes);
        EXPECT_EQ(message.empty(), row.taken) << row.first << " - " << row.last;
        if (!row.taken) {
            EXPECT_NE(message.find(std::to_string(row.first) + " - " + std::to_string(row.last)), std::string::npos);
            EXPECT_NE(message.find("outside 1 .. " + std::to_string(row.volumes)), std::string::npos) << message;
        }
        gy::TTestFileData d;
        // The other lists, the thresholds and the sizes stay at their defaults, which must
        // themselves parse, or the taken rows would fail below.
        d.lists[1] = {std::to_string(row.first) + " - " + std::to_string(row.last)};
        gy::TTestFileData back;
        std::string readMessage;
        EXPECT_EQ(gy::ParseTTestFile(gy::FormatTTestFile(d), row.volumes, "x.ttf", back, readMessage), row.taken)
            << row.first << " - " << row.last << ": " << readMessage;
    }
}

} // namespace
