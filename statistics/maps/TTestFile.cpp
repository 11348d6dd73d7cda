/*
 * Turns t-test settings into text and back, and reads and writes that text as a file. The text
 * holds test 1's two lists and threshold, the same for test 2, then the segment size and the shift
 * size; formatting and parsing must keep to this one order. Parsing stops at the first item
 * refused, and the caller's data changes only when the whole text was accepted.
 */
#include "statistics/maps/TTestFile.h"

#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"
#include "view2d/plots/PlotLayout.h"

#include <cstdio>

namespace gy {

const char* const kTTestFileOpenError = "Can not open .ttf file !";

namespace {

// 64 times 2^20, or 67108864 bytes, the limit passed to the file read.
constexpr std::uint64_t kTTestMaxFileBytes = 64ull << 20;

void AppendTTestFormatted(std::string& out, const char* format, double value)
{
    char buffer[64];
    // The thresholds are floats, whose longest %f text is a sign, 39 digits, the point and 6
    // decimals. With two line ends that is 49 characters, which fits the buffer.
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

// The count comes first so that the reader knows how many lines follow: two intervals give "2", "5
// - 12" and "20 - 27" on three lines, an empty list just "0".
void AppendTTestList(std::string& out, const std::vector<std::string>& list)
{
    out += std::to_string(list.size()) + "\n";
    for (const std::string& entry : list)
        out += entry + "\n";
}

// Reads the items in file order and keeps the reason for a refusal. Errors in interval lines are
// worded here with their line number, the others by the token reader.
class TTestFileReader {
public:
    TTestFileReader(const std::string& text, int volumes, const std::string& path)
        : m_tokens(text, "t-test file", path), m_volumes(volumes), m_path(path)
    {
    }

    bool List(std::vector<std::string>& list, const char* what)
    {
        int count = 0;
        if (!m_tokens.Number(count, what))
            return false;
        // Checked before the loop, so a wrong count cannot make it run on.
        if (count < 0 || count > kTTestMaxIntervals)
            return m_tokens.Refuse("gives " + std::to_string(count) + " for " + what + ", which is no count of intervals");
        // The rest of the count's line.
        if (!TrimmedText(m_tokens.RestOfLine()).empty())
            return m_tokens.Refuse("has more than " + std::string(what) + " on its line");
        list.clear();
        for (int i = 0; i < count; ++i) {
            // Taken before the entry is read, so that a message names the entry's own line and not
            // the next one.
            const int line = m_tokens.Line();
            if (m_tokens.AtEnd())
                return RefuseLine(line, "ends before all " + std::to_string(count) + " " + what);
            std::string entry = m_tokens.RestOfLine();
            if (entry.size() > kTTestMaxLineLength)
                return RefuseLine(line, "holds an interval line of more than " +
                                            std::to_string(kTTestMaxLineLength) + " characters");
            int first = 0, last = 0;
            if (!ParseIntervalEntry(entry, first, last))
                return RefuseLine(line, "holds \"" + entry.substr(0, 40) + "\" where an interval belongs");
            // A volume count of 0 or less switches this check off. With 120 volumes, "100 - 121"
            // is refused.
            if (m_volumes > 0 && (first < 1 || first > m_volumes || last < 1 || last > m_volumes))
                return RefuseLine(line, "names a volume outside 1 .. " + std::to_string(m_volumes));
            // The entry is kept as its original text; the parsed numbers serve only for the
            // checks.
            list.push_back(entry);
        }
        return true;
    }

    bool Threshold(float& value) { return m_tokens.FloatNumber(value); }
    bool Int(int& value, const char* what) { return m_tokens.Number(value, what); }
    bool Refuse(const std::string& why) { return m_tokens.Refuse(why); }
    std::string Message() const { return m_message.empty() ? m_tokens.Message() : m_message; }

private:
    bool RefuseLine(int line, const std::string& why)
    {
        // The first reason stays; a later refusal does not replace it.
        if (m_message.empty() && m_tokens.Message().empty())
            m_message = "ERROR: Can not read t-test file > " + m_path + " < (line " + std::to_string(line) +
                        "): the file " + why + ".";
        return false;
    }

    CheckedTextTokens m_tokens;
    int m_volumes;
    std::string m_path;
    std::string m_message;
};

} // namespace

std::string TTestIntervalOutsideRun(int first, int last, int volumes)
{
    // Volumes count from 1, so in a run of 120 the interval 0 - 10 is reported while 1 - 120 gives
    // the empty text that means accepted.
    if (volumes <= 0 || (first >= 1 && first <= volumes && last >= 1 && last <= volumes))
        return {};
    return "ERROR: The interval \"" + std::to_string(first) + " - " + std::to_string(last) +
           "\" names a volume outside 1 .. " + std::to_string(volumes) + ", the volumes of this run.";
}

std::string FormatTTestFile(const TTestFileData& data)
{
    std::string out;
    AppendTTestList(out, data.lists[0]);
    AppendTTestList(out, data.lists[1]);
    AppendTTestFormatted(out, "%f\n\n", data.threshold1);
    AppendTTestList(out, data.lists[2]);
    AppendTTestList(out, data.lists[3]);
    AppendTTestFormatted(out, "%f\n\n", data.threshold2);
    out += std::to_string(data.segmentSize) + "\n";
    out += std::to_string(data.shiftSize) + "\n";
    return out;
}

bool ParseTTestFile(const std::string& text, int volumes, const std::string& path, TTestFileData& data,
                    std::string& message)
{
    TTestFileReader reader(text, volumes, path);
    TTestFileData d;
    // The && chain reads in file order and stops at the first failure, so the message belongs to
    // that item. The segment size's range is tested last, after both closing numbers were read.
    const bool ok = reader.List(d.lists[0], "G1 intervals of test 1") &&
                    reader.List(d.lists[1], "G2 intervals of test 1") && reader.Threshold(d.threshold1) &&
                    reader.List(d.lists[2], "G1 intervals of test 2") &&
                    reader.List(d.lists[3], "G2 intervals of test 2") && reader.Threshold(d.threshold2) &&
                    reader.Int(d.segmentSize, "the segment size") && reader.Int(d.shiftSize, "the shift size") &&
                    ((d.segmentSize >= 2 && d.segmentSize <= 100000) ||
                     reader.Refuse("gives a segment size outside 2 .. 100000"));
    if (!ok) {
        message = reader.Message();
        return false;
    }
    data = std::move(d);
    return true;
}

bool ReadTTestFile(const std::string& path, int volumes, TTestFileData& data, std::string& message)
{
    std::string text, error;
    // A failed read gives the one fixed message, whatever its cause; refusals from parsing keep
    // their own text.
    if (!ReadTextFile(path, kTTestMaxFileBytes, text, error)) {
        message = kTTestFileOpenError;
        return false;
    }
    return ParseTTestFile(text, volumes, path, data, message);
}

bool WriteTTestFile(const std::string& path, const TTestFileData& data, std::string& message)
{
    std::string error;
    if (!WriteFileReplacing(path, FormatTTestFile(data), error)) {
        message = kTTestFileOpenError;
        return false;
    }
    return true;
}

} // namespace gy
