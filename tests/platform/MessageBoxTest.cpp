#include "platform/Fatal.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>

// Nobody sees the box: its text goes to standard error and its default
// button answers; a box that asks something says there which answer it took
// (why: an unattended run took answers without a word of which).
TEST(MessageBoxOutlet, HeadlessAnswersTheDefaultButtonAndNamesIt)
{
    struct Case {
        unsigned type;
        int answer;
        const char* word;  // nullptr: a box with one button says nothing more
    };
    const Case cases[] = {
        {MB_OK, IDOK, nullptr},
        {MB_YESNO, IDYES, "Yes"},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, "No"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, "Cancel"},
        {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, IDCANCEL, "Cancel"},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY, "Retry"}, // no third button: first is default
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE, "Ignore"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(GyMessageBox("WARNING: headless", c.type), c.answer) << c.type;
        const std::string said = c.word ? std::string("Gyrolux: nobody is there to answer; the answer is \"") +
                                              c.word + "\".\n"
                                        : std::string();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: headless\n" + said);
    }
}

TEST(MessageBoxOutlet, RecorderRecordsAndChoosesAnswers)
{
    MessageRecorder rec;
    rec.Answer(IDNO);
    EXPECT_EQ(GyMessageBox("INFO: first", MB_YESNO), IDNO);
    EXPECT_EQ(GyMessageBox("ERROR: second", MB_YESNO), IDYES);
    ASSERT_EQ(rec.Count(), 2u);
    EXPECT_EQ(rec.Entries()[0].answer, IDNO);
    EXPECT_TRUE(rec.Has("ERROR:"));
    EXPECT_FALSE(rec.Has("FATAL"));
    EXPECT_EQ(rec.LastText(), "ERROR: second");
    {
        MessageRecorder inner;
        GyMessageBox("inner");
        EXPECT_EQ(inner.Count(), 1u);
    }
    GyMessageBox("outer again");
    EXPECT_EQ(rec.Count(), 3u);
}

TEST(MessageBoxOutlet, WitnessKeepsTheLastProblemShownWhileItLives)
{
    MessageRecorder rec;
    GyMessageBox("ERROR: before any witness", MB_OK);
    MessageWitness outer;
    EXPECT_EQ(outer.LastProblem(), "");  // boxes shown before it began are not its own
    struct Case {
        const char* text;
        unsigned type;
        bool problem;
    };
    const Case cases[] = {
        {"INFO: only information", MB_OK | MB_ICONINFORMATION, false},
        {"Saved.", MB_OK, false},
        {"ERROR: by its text", MB_OK, true},
        {"WARNING: by its text", MB_YESNO, true},
        {"Error: Too many trigger points!", MB_OK, true},
        {"Warning: few time points", MB_OK, true},
        {"The error list is empty.", MB_OK, false},
        {"Could not read the file.", MB_OK | MB_ICONERROR, true},
        {"The volume is small.", MB_OK | MB_ICONWARNING, true},
        {"Replace it?", MB_YESNO | MB_ICONQUESTION, false},
    };
    std::string last;
    for (const Case& c : cases) {
        GyMessageBox(c.text, c.type);
        if (c.problem)
            last = c.text;
        EXPECT_EQ(outer.LastProblem(), last) << c.text;
    }
    {
        MessageWitness inner;
        EXPECT_EQ(inner.LastProblem(), "");
        std::thread([] { GyMessageBox("ERROR: from a worker thread"); }).join();
        EXPECT_EQ(inner.LastProblem(), "ERROR: from a worker thread");
    }
    EXPECT_EQ(outer.LastProblem(), "ERROR: from a worker thread");
    // Every box was still shown (here: recorded), the witnessed ones too.
    EXPECT_EQ(rec.Count(), 12u);
}

// A name passed on whole into a box is shown shortened: its beginning and
// its end, a few pages at most in all (why: an outside caller's name of a
// million bytes went whole into a box whose layout kept the windows from
// answering for half a minute, and whole into the failure a bus client got).
TEST(MessageBoxOutlet, EveryBoxShowsAtMostAShortenedFormOfALongName)
{
    const std::string name = "/data/" + std::string(1000000, 'a') + "\xC3\xBC" + std::string(600, 'b') + "/t.vmr";
    struct Case {
        const char* what;
        std::string text;
        bool whole;  // shown as it is
    };
    std::string manyLines;
    for (int i = 0; i < 5000; ++i)
        manyLines += "/data/run" + std::to_string(i) + ".fmr\n";
    const Case cases[] = {
        {"a short message", "ERROR: File not found:\n/data/t.vmr", true},
        {"a line of 1000 bytes", "E" + std::string(999, 'x'), true},
        {"a name of a million bytes", "ERROR: File not found:\n" + name + "\nTry again.", false},
        {"a name whose cut falls in a character", "E" + std::string(498, 'x') + "\xC3\xBC" + std::string(600, 'y'), false},
        {"five thousand lines", manyLines, false},
    };
    for (const Case& c : cases) {
        MessageRecorder rec;
        GyMessageBox(c.text, MB_OK | MB_ICONERROR);
        const std::string shown = rec.LastText();
        if (c.whole) {
            EXPECT_EQ(shown, c.text) << c.what;
            continue;
        }
        EXPECT_LE(shown.size(), 16005u) << c.what;
        std::size_t begin = 0, longest = 0;
        for (std::size_t end; (end = shown.find('\n', begin)) != std::string::npos; begin = end + 1)
            longest = std::max(longest, end - begin);
        longest = std::max(longest, shown.size() - begin);
        EXPECT_LE(longest, 1003u) << c.what;
        // Both ends stay, with the mark of what was left out between.
        EXPECT_EQ(shown.substr(0, 10), c.text.substr(0, 10)) << c.what;
        EXPECT_EQ(shown.substr(shown.size() - 10), c.text.substr(c.text.size() - 10)) << c.what;
        EXPECT_NE(shown.find("..."), std::string::npos) << c.what;
        // Never half a character (the texts hold two-byte characters only).
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(shown[i]);
            if ((byte & 0xE0) == 0xC0) {
                ASSERT_LT(i + 1, shown.size()) << c.what;
                EXPECT_EQ(static_cast<unsigned char>(shown[++i]) & 0xC0, 0x80) << c.what << " at " << i;
            } else {
                EXPECT_LT(byte, 0x80) << c.what << " at " << i;
            }
        }
    }
}

TEST(MessageBoxOutletDeathTest, FatalErrorRunsTheExitHandler)
{
    EXPECT_EXIT(
        {
            SetFatalExitHandler([] { std::exit(7); });
            FatalError("FATAL ERROR: out of memory");
        },
        testing::ExitedWithCode(7), "FATAL ERROR: out of memory");
    EXPECT_EXIT(FatalError("FATAL ERROR: no handler"), testing::ExitedWithCode(1), "");
}
