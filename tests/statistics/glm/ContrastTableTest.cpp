// The contrast table: row texts, the removal of empty contrasts, predictor
// names of multi-subject GLMs, and the .ctr file with its bad inputs.
#include "statistics/glm/ContrastTable.h"
#include "platform/StoredNames.h"

#include <gtest/gtest.h>

namespace {

// Builds a table with one contrast per inner list, each over as many predictors as the first list
// holds. Every list needs at least that many values, since they are indexed unchecked; an empty
// outer list gives an untouched default table.
gy::ContrastTable ContrastTestTable(const std::vector<std::vector<int>>& contrasts)
{
    gy::ContrastTable t;
    const int n = contrasts.empty() ? 0 : static_cast<int>(contrasts[0].size());
    for (const auto& c : contrasts) {
        gy::AddContrast(t, n, n);
        // AddContrast makes the contrast it adds the current one, so t.current is the row to fill
        // here.
        for (int i = 0; i < n; ++i)
            gy::SetContrastValue(t, t.current, i, c[static_cast<std::size_t>(i)]);
        // The text is made only after the values are set, so that names[i] matches its row.
        gy::FormatContrastRow(t, t.current, n);
    }
    return t;
}

// Two subjects with conditions A and B each, then a confound whose name has no colon. The tests
// pass 4 as the count, which keeps that fifth name out of the subject parsing.
const std::vector<std::string> kContrastTestNames = {"S1: A", "S1: B", "S2: A", "S2: B", "Constant (confound)"};

}  // namespace

TEST(ContrastTable, RowTextIsThreeCharactersPerSingleDigit)
{
    const gy::ContrastTable t = ContrastTestTable({{1, -1, 0}});
    EXPECT_EQ(t.names[0], "  1 -1  0");
    // The helper formats all four values first; the call below rewrites the text with only the
    // first three.
    gy::ContrastTable confounds = ContrastTestTable({{1, -1, 0, 1}});
    gy::FormatContrastRow(confounds, 0, 3);  // the confound is not shown
    EXPECT_EQ(confounds.names[0], "  1 -1  0");
    gy::FormatContrastRow(confounds, 5, 3);  // beyond the table: nothing
    EXPECT_EQ(confounds.names.size(), 1u);
}

// With zero predictors no contrast is made and current keeps -1, the value that stands for no
// selection.
TEST(ContrastTable, AddContrastWithoutPredictorsDoesNothing)
{
    gy::ContrastTable t;
    gy::AddContrast(t, 0, 0);
    EXPECT_EQ(t.nContrasts, 0);
    EXPECT_EQ(t.current, -1);
}

// A contrast is dropped when all its values are 0. The names must shrink with the values, and
// current must still point into what is left, or be -1 when nothing is.
TEST(ContrastTable, RemoveEmptyContrasts)
{
    struct Case {
        std::vector<std::vector<int>> contrasts;
        int current;
        int remaining;
        int currentAfter;
    };
    // In order: the selected last contrast is dropped and the selection falls to 0; all are
    // dropped; none is dropped and selection 1 stays; the middle one is dropped behind selection
    // 0, which stays.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {0, 0}}, 2, 1, 0},
        {{{0, 0}, {0, 0}}, 1, 0, -1},
        {{{1, 0}, {0, 1}}, 1, 2, 1},
        {{{1, 0}, {0, 0}, {0, 1}}, 0, 2, 0},
    };
    for (const Case& c : cases) {
        gy::ContrastTable t = ContrastTestTable(c.contrasts);
        t.current = c.current;
        gy::RemoveEmptyContrasts(t);
        EXPECT_EQ(t.nContrasts, c.remaining);
        EXPECT_EQ(t.current, c.currentAfter);
        EXPECT_EQ(t.names.size(), static_cast<std::size_t>(c.remaining));
        // A table emptied this way also gives up its predictor count.
        if (c.remaining == 0) {
            EXPECT_EQ(t.nValues, 0);
        }
    }
    // The survivor moves from row 1 to row 0, so its values {1, 0} must be found there and not the
    // zeros of the removed row.
    gy::ContrastTable kept = ContrastTestTable({{0, 0}, {1, 0}, {0, 0}});
    kept.current = 2;
    gy::RemoveEmptyContrasts(kept);
    EXPECT_EQ(gy::ContrastValue(kept, 0, 0), 1);
    EXPECT_EQ(gy::ContrastValue(kept, 0, 1), 0);
}

TEST(ContrastTable, PredictorNamesOfSubjects)
{
    std::string prefix, condition;
    EXPECT_TRUE(gy::SplitPredictorName("Subject S1: Faces", prefix, condition));
    EXPECT_EQ(prefix, "Subject S1");
    EXPECT_EQ(condition, "Faces");
    EXPECT_FALSE(gy::SplitPredictorName("Faces", prefix, condition));

    EXPECT_EQ(gy::CountGLMSubjects(kContrastTestNames, 4), 2);
    std::vector<std::string> broken = kContrastTestNames;
    // One name without the colon among the counted ones makes the whole count fail with -1, even
    // though the other three still split.
    broken[2] = "S2 A";
    EXPECT_EQ(gy::CountGLMSubjects(broken, 4), -1);
    EXPECT_EQ(gy::CountGLMSubjects(kContrastTestNames, 0), 0);

    // Starts from all zeros, so any value other than 0 below was set by the call. It gives
    // condition A the value 1 in the subjects other than S1.
    gy::ContrastTable t = ContrastTestTable({{0, 0, 0, 0, 0}});
    gy::SetContrastValueForCondition(t, kContrastTestNames, 4, "S1", "A", 0, 1);
    EXPECT_EQ(gy::ContrastValue(t, 0, 0), 0);  // S1: A itself is left
    EXPECT_EQ(gy::ContrastValue(t, 0, 2), 1);  // S2: A
    EXPECT_EQ(gy::ContrastValue(t, 0, 1), 0);
    EXPECT_EQ(gy::ContrastValue(t, 0, 3), 0);
}

// Values are written one line per predictor and one column per contrast, so contrast {1, -1, 0}
// reads downwards in the first column. Each value is padded to three characters with a space
// between columns. A table without contrasts gives an empty text, not a header with zeros.
TEST(ContrastFile, GoldenTextOfTwoContrasts)
{
    const gy::ContrastTable t = ContrastTestTable({{1, -1, 0}, {0, 1, -1}});
    EXPECT_EQ(gy::FormatContrastFile(t),
              "FileVersion:    1\n"
              "NrOfContrasts:  2\n"
              "NrOfValues:     3\n"
              "\n"
              "\"  1 -1  0\" \"  0  1 -1\"\n"
              "  1   0\n"
              " -1   1\n"
              "  0  -1\n");
    EXPECT_EQ(gy::FormatContrastFile(gy::ContrastTable()), "");
}

TEST(ContrastFile, RoundTripKeepsValuesTextsAndCurrent)
{
    // Weights beyond 1 and -1 and a text that differs from its values show that both are stored on
    // their own and neither is rebuilt from the other.
    gy::ContrastTable t = ContrastTestTable({{1, -1, 0, 2}, {0, 1, -1, 0}, {-3, 0, 0, 1}});
    t.names[1] = "faces vs houses";
    const std::string text = gy::FormatContrastFile(t);
    gy::ContrastTable read;
    // The file has no entry for the selection, so the parser must leave the caller's value alone.
    read.current = 1;
    std::string message;
    ASSERT_TRUE(gy::ParseContrastFile(text, 4, read, message)) << message;
    EXPECT_EQ(read.nContrasts, 3);
    EXPECT_EQ(read.nValues, 4);
    EXPECT_EQ(read.values, t.values);
    EXPECT_EQ(read.names, t.names);
    EXPECT_EQ(read.current, 1);  // not touched
    EXPECT_EQ(gy::FormatContrastFile(read), text);
}

TEST(ContrastFile, QuotesInsideATextReadBackAsWritten)
{
    // Why: a text holding a double quote must not be changed on its way
    // through the file; the quote is written twice.
    gy::ContrastTable t = ContrastTestTable({{1, 0}, {0, 1}});
    t.names[0] = "the \"faces\" contrast";
    // A lone quote becomes four in the file: two for the doubled character and two that enclose
    // the text.
    t.names[1] = "\"";
    const std::string text = gy::FormatContrastFile(t);
    EXPECT_NE(text.find("\"the \"\"faces\"\" contrast\" \"\"\"\"\n"), std::string::npos) << text;
    gy::ContrastTable read;
    std::string message;
    ASSERT_TRUE(gy::ParseContrastFile(text, 2, read, message)) << message;
    EXPECT_EQ(read.names, t.names);
    EXPECT_EQ(read.values, t.values);
    // A text of many predictors' values (three characters each) reads back
    // too; one over the limit of stored names is refused before writing.
    gy::ContrastTable wide = ContrastTestTable({std::vector<int>(400, 1)});
    // 400 values of three characters make a text of 1200.
    ASSERT_GT(wide.names[0].size(), 1000u);
    EXPECT_EQ(gy::ContrastFileRefusal(wide), "");
    ASSERT_TRUE(gy::ParseContrastFile(gy::FormatContrastFile(wide), 400, read, message)) << message;
    EXPECT_EQ(read.names, wide.names);
    // One byte past the limit; the refusal must name the limit itself. An empty refusal, as above,
    // means the table may be written.
    wide.names[0] = std::string(gy::kMaxStoredNameBytes + 1, '1');
    EXPECT_NE(gy::ContrastFileRefusal(wide).find(std::to_string(gy::kMaxStoredNameBytes) + " bytes"),
              std::string::npos);
}

// Each text breaks one thing and is parsed for a GLM of 3 predictors. A refusal must leave values
// and names as they were, so the parser may not fill the caller's table before the whole text is
// accepted.
TEST(ContrastFile, BadInputsAreRefusedAndTheTableStays)
{
    struct Case {
        const char* what;
        std::string text;
        const char* messageStart;
    };
    // The intact text; dropping its last three characters, "-1" and the line break, leaves two of
    // three values for the "values cut" case.
    const std::string good = "FileVersion: 1\nNrOfContrasts: 1\nNrOfValues: 3\n\n\"a\"\n1\n0\n-1\n";
    const Case cases[] = {
        {"empty", "", "Error reading file: Unknown file format!"},
        {"other format", "NrOfRTCs: 3\n", "Error reading file: Unknown file format!"},
        {"other value count", "FileVersion: 1\nNrOfContrasts: 1\nNrOfValues: 4\n\"a\" 1 0 0 0\n",
         "ERROR: Contrast file contains values for 4 predictors\nwhich does not fit current GLM model with 3 predictors"},
        {"header cut", "FileVersion: 1\nNrOfContrasts: 1\n", "ERROR: The contrast file's header"},
        {"hostile count", "FileVersion: 1\nNrOfContrasts: 2000000000\nNrOfValues: 3\n", "ERROR: The contrast file gives"},
        {"negative count", "FileVersion: 1\nNrOfContrasts: -4\nNrOfValues: 3\n", "ERROR: The contrast file gives"},
        {"no texts", "FileVersion: 1\nNrOfContrasts: 1\nNrOfValues: 3\n1 0 -1\n", "ERROR: The contrast file ends"},
        {"open quote", "FileVersion: 1\nNrOfContrasts: 1\nNrOfValues: 3\n\"a 1 0 -1\n", "ERROR:"},
        {"long text",
         "FileVersion: 1\nNrOfContrasts: 1\nNrOfValues: 3\n\"" + std::string(gy::kMaxStoredNameBytes + 1, 'x') +
             "\" 1 0 -1\n",
         "ERROR: A contrast text"},
        {"values cut", good.substr(0, good.size() - 3), "ERROR: The contrast file ends before its values."},
        {"not a number", "FileVersion: 1\nNrOfContrasts: 1\nNrOfValues: 3\n\"a\" 1 x -1\n",
         "ERROR: The contrast file ends before its values."},
    };
    for (const Case& c : cases) {
        gy::ContrastTable t = ContrastTestTable({{1, 1, 0}});
        const gy::ContrastTable before = t;
        std::string message;
        EXPECT_FALSE(gy::ParseContrastFile(c.text, 3, t, message)) << c.what;
        // rfind from position 0 is a prefix test, so the rest of the message may vary.
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(t.values, before.values) << c.what;
        EXPECT_EQ(t.names, before.names) << c.what;
    }
    // The unbroken text must parse, which shows that the cut made from it is what causes that
    // refusal.
    gy::ContrastTable t;
    std::string message;
    EXPECT_TRUE(gy::ParseContrastFile(good, 3, t, message)) << message;
}

// This form holds the predictor count, a blank line and one signed value per line, without a
// contrast text. The fourth value comes out as 0 both ways: 5 when written, 7 when read.
TEST(ContrastFile, SingleContrastForm)
{
    EXPECT_EQ(gy::FormatSingleContrastFile({1, -1, 0, 5}), "4\n\n+1\n-1\n 0\n 0\n");
    // Starts with one unrelated value to show that a successful read replaces the vector, size
    // included.
    std::vector<int> values{9};
    std::string message;
    ASSERT_TRUE(gy::ParseSingleContrastFile("4\n\n+1\n-1\n 0\n 7\n", 4, values, message)) << message;
    EXPECT_EQ(values, (std::vector<int>{1, -1, 0, 0}));
    EXPECT_FALSE(gy::ParseSingleContrastFile("3\n\n+1\n-1\n 0\n", 4, values, message));
    EXPECT_EQ(message, "ERROR: Contrast file assumes a different number of predictors than current GLM.");
    EXPECT_FALSE(gy::ParseSingleContrastFile("4\n\n+1\n", 4, values, message));
    EXPECT_FALSE(gy::ParseSingleContrastFile("x", 4, values, message));
    // Still the values of the one successful read: the wrong count, the missing values and the
    // unreadable count left them untouched.
    EXPECT_EQ(values, (std::vector<int>{1, -1, 0, 0}));
}
