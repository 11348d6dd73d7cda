// "Key: value" text headers: splitting lines, strict numbers, and one key
// table that reads by key (any order, ranges checked, unknown, repeated and
// missing keys refused with their name) and writes what it reads.
#include "platform/KeyValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Exercises the header code from raw text to a filled record and back. SplitKeyValueLines cuts
// text into keys, values and line numbers, and the table then reads those lines into a Record or
// writes a Record out as text. The tests share one table and the helper ReadText, which joins both
// reading steps. Splitting and number parsing are checked alone first, then reading, refusals and
// writing through the table. A refused read or write must leave its target as it was.
struct Record {
    int count = 0;
    float time = 0.0f;
    float size = 0.0f;
    std::string name;
};

// One bit for each variant, so a table row can require its key in both with kOld | kNew, or in
// neither with 0.
constexpr unsigned kOld = 1, kNew = 2;

const KeyValueTable<Record>& Table()
{
    static const KeyValueTable<Record> table({
        IntKey("Count:", &Record::count, 1, 100, kOld | kNew),
        FloatKey("Time:", &Record::time, 0.0, 1000.0, kNew, true),
        FloatKey("Size:", &Record::size, -5.0, 5.0, 0),
        TextKey("Name:", &Record::name, "<none>", kOld | kNew),
    });
    return table;
}

bool ReadText(const std::string& text, Record& r, unsigned variant, std::string& error)
{
    std::vector<KeyValueLine> lines;
    // The && stops at the first failure: text that can not be split never reaches the table, and
    // error then holds the splitter's message.
    return SplitKeyValueLines(text, lines, error) && Table().Read(lines, r, variant, error);
}

TEST(KeyValueText, SplitsKeysAndValuesKeepingTrailingBlanksOfValues)
{
    std::vector<KeyValueLine> lines;
    std::string error;
    ASSERT_TRUE(SplitKeyValueLines("A:   1\r\n\n   B:two words  \nC:3", lines, error)) << error;
    // Has to stop the test on a mismatch, since the checks below index three entries.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].key, "A:");
    EXPECT_EQ(lines[0].value, "1");
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[1].key, "B:");
    EXPECT_EQ(lines[1].value, "two words  ");
    EXPECT_EQ(lines[1].line, 3);
    EXPECT_EQ(lines[2].key, "C:");
    EXPECT_EQ(lines[2].value, "3");
}

TEST(KeyValueText, RefusesLinesWithoutKeyZeroBytesAndOverlongLines)
{
    struct Case {
        // A std::string rather than a char pointer, because one case holds a zero byte: the
        // explicit length 5 keeps it, where a plain literal would end before it.
        std::string text;
        const char* inError;
    } cases[] = {
        {"A: 1\nno key here\n", "line 2"},
        {std::string("A: 1\0", 5), "zero byte"},
        {"A: " + std::string(kKeyValueMaxLine, 'x') + "\n", "longer than"},
        {"value :1\n", "line 1"},  // the colon is not in the first word
    };
    for (const Case& c : cases) {
        std::vector<KeyValueLine> lines;
        std::string error;
        EXPECT_FALSE(SplitKeyValueLines(c.text, lines, error));
        EXPECT_NE(error.find(c.inError), std::string::npos) << error;
    }
}

TEST(KeyValueText, NumbersAreWholeValuesInDecimalNotation)
{
    struct IntCase {
        const char* text;
        bool ok;
        long long value;
    } ints[] = {{"12", true, 12},       {"-7  ", true, -7},   {"+3", true, 3},        {"", false, 0},
                {"-", false, 0},        {"12abc", false, 0},  {"1 2", false, 0},      {"0x10", false, 0},
                {"99999999999999999999", false, 0}};
    for (const IntCase& c : ints) {
        // Compared only after a success, so the cases expected to fail say nothing about what n
        // holds then. The twenty nines are refused because they exceed a long long.
        long long n = -1;
        EXPECT_EQ(ParseKeyValueInt(c.text, n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.value) << c.text;
        }
    }
    struct FloatCase {
        const char* text;
        bool ok;
        double value;
    } floats[] = {{"2000.750000", true, 2000.75}, {"1e3", true, 1000.0}, {"-0.5 ", true, -0.5},
                  {"nan", false, 0},             {"inf", false, 0},     {"1e999", false, 0},
                  {"0x1p3", false, 0},           {"3,5", false, 0},     {"", false, 0}};
    for (const FloatCase& c : floats) {
        // 1e999 is beyond the range of a double, and 0x1p3 is a form strtod would accept as 8;
        // both must be refused here.
        double x = -1;
        EXPECT_EQ(ParseKeyValueFloat(c.text, x), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(x, c.value) << c.text;
        }
    }
}

TEST(KeyValueText, ReadsByKeyInAnyOrderWithoutRegardToCase)
{
    Record r;
    std::string error;
    // The keys come in the reverse of the table's order and in other case. Size is left out, which
    // no variant minds.
    ASSERT_TRUE(ReadText("name: my file.txt\nTIME: 12.5\nCount: 7\n", r, kNew, error)) << error;
    EXPECT_EQ(r.count, 7);
    EXPECT_FLOAT_EQ(r.time, 12.5f);
    EXPECT_EQ(r.name, "my file.txt");
}

TEST(KeyValueText, RefusalsNameTheKeyAndLeaveTheRecordAlone)
{
    struct Case {
        const char* text;
        unsigned variant;
        const char* error;
    } cases[] = {
        {"Count: 7\nTime: 1\n", kNew, "the key \"Name:\" is missing."},
        {"Count: 7\nName: a\n", kNew, "the key \"Time:\" is missing."},
        {"Count: 7\nName: a\nTime: 1\nColour: red\n", kNew, "line 4 holds the unknown key \"Colour:\"."},
        {"Count: 7\nName: a\nTime: 1\nCount: 8\n", kNew, "the key \"Count:\" appears twice (lines 1 and 4)."},
        {"Count: 700\nName: a\nTime: 1\n", kNew, "Count 700 is out of range (1 to 100) (line 1)."},
        {"Count: 7x\nName: a\nTime: 1\n", kNew, "Count \"7x\" is not a whole number (line 1)."},
        {"Count: 7\nName: a\nTime: nan\n", kNew, "Time \"nan\" is not a finite number (line 3)."},
        {"Count: 7\nName: a\nTime: 1e10\n", kNew, "Time 1e10 is out of range (0 to 1000) (line 3)."},
    };
    for (const Case& c : cases) {
        Record r;
        // Differs from the 7 in the texts: in the cases where Count itself is good and another
        // line is refused, a value stored too early would show.
        r.count = 42;
        std::string error;
        EXPECT_FALSE(ReadText(c.text, r, c.variant, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(r.count, 42) << "a refused header changes nothing";
    }
}

TEST(KeyValueText, AKeyRequiredOnlyInOneVariantMayBeMissingInTheOther)
{
    Record r;
    // A value set beforehand shows that a missing optional key leaves its field alone instead of
    // resetting it to 0.
    r.time = 5.0f;
    std::string error;
    ASSERT_TRUE(ReadText("Count: 3\nName: <none>\n", r, kOld, error)) << error;
    EXPECT_FLOAT_EQ(r.time, 5.0f);
    EXPECT_EQ(r.name, "");
}

TEST(KeyValueText, WritesInTableOrderFromColumn27AndReadsBackWhatItWrote)
{
    Record r;
    r.count = 9;
    // The quotient is cut to 999, not rounded to 1000, so the record read back holds 999 and not
    // the value set here.
    r.time = 2999.9f / 3.0f;  // 999.97: written truncated
    // A binary fraction that six decimals hold exactly, so it survives the way through text
    // unchanged.
    r.size = -1.25f;
    r.name = "";
    std::string text, error;
    ASSERT_TRUE(Table().Write(r, text, error)) << error;
    EXPECT_EQ(text,
              "Count:                    9\n"
              "Time:                     999\n"
              "Size:                     -1.250000\n"
              "Name:                     <none>\n");
    Record back;
    // Read as kNew, the stricter variant, which also demands Time.
    ASSERT_TRUE(ReadText(text, back, kNew, error)) << error;
    EXPECT_EQ(back.count, 9);
    EXPECT_FLOAT_EQ(back.time, 999.0f);
    EXPECT_FLOAT_EQ(back.size, -1.25f);
    EXPECT_EQ(back.name, "");
}

TEST(KeyValueText, NeverWritesAValueItsReaderWouldRefuse)
{
    struct Case {
        // Puts one bad value into a record that is otherwise good; lambdas without captures
        // convert to this plain pointer.
        void (*spoil)(Record&);
        const char* error;
    } cases[] = {
        {[](Record& r) { r.time = std::numeric_limits<float>::quiet_NaN(); }, "Time nan is out of range"},
        {[](Record& r) { r.time = 1e10f; }, "Time 10000000000.000000 is out of range"},
        {[](Record& r) { r.time = -std::numeric_limits<float>::infinity(); }, "Time -inf is out of range"},
        {[](Record& r) { r.count = 0; }, "Count 0 is out of range (1 to 100)."},
        {[](Record& r) { r.name = "two\nlines"; }, "Name holds a line break."},
        {[](Record& r) { r.name = " lead"; }, "Name begins with a blank"},
    };
    for (const Case& c : cases) {
        Record r;
        // The default count of 0 is below the minimum of 1, so without this line the other cases
        // would be refused for Count instead of their own field.
        r.count = 1;
        r.name = "x";
        c.spoil(r);
        // Filled beforehand to show that a refused write neither clears the text nor leaves half a
        // header in it.
        std::string text = "old", error;
        EXPECT_FALSE(Table().Write(r, text, error));
        // rfind from position 0 matches only at the start, so the table gives just the beginning
        // of a message and the rest may follow.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(text, "old");
    }
}

}  // namespace
