#pragma once
// The t-test file (.ttf): the interval lists of the two t-tests with their
// thresholds and the t-test dialog's segment and shift sizes, as text:
//
//   %i            number of G1 intervals of test 1
//   %s            each interval ("first - last"), one per line
//   %i / %s       G2 of test 1
//   %f + blank    threshold of test 1
//   ...           G1, G2 and threshold of test 2 the same way
//   %i            segment size
//   %i            shift size
//
// Qt-free. The reader checks the whole file before it hands anything back.

#include <string>
#include <vector>

namespace gy {

struct TTestFileData {
    std::vector<std::string> lists[4];  // test 1 G1, G2, test 2 G1, G2
    float threshold1 = 0.0f;
    float threshold2 = 0.1f;
    int segmentSize = 10;
    int shiftSize = 1;
};

// The longest interval line read.
inline constexpr std::size_t kTTestMaxLineLength = 250;
// The most intervals one list may hold.
inline constexpr int kTTestMaxIntervals = 100000;

// "Can not open .ttf file !"
extern const char* const kTTestFileOpenError;

// The text the writer writes.
std::string FormatTTestFile(const TTestFileData& data);

// Parses a file's text. Refused, with a message naming the line: a count that
// is no whole number, is negative, exceeds kTTestMaxIntervals or the lines
// left; an interval line longer than kTTestMaxLineLength or that holds no
// "first - last" pair; a volume number outside 1 .. volumes (volumes > 0); a
// threshold that is no finite number; a segment size outside 2 .. 100000;
// a shift size that is no whole number. `path` names the file in messages.
bool ParseTTestFile(const std::string& text, int volumes, const std::string& path, TTestFileData& data,
                    std::string& message);

// Empty when the interval "first - last" names only volumes 1 .. volumes
// (or volumes is 0 or less), else the message that refuses it: the file
// reader refuses such an interval, so the dialog must not take it either.
std::string TTestIntervalOutsideRun(int first, int last, int volumes);

// Reads a file (kTTestFileOpenError when it does not open).
bool ReadTTestFile(const std::string& path, int volumes, TTestFileData& data, std::string& message);
// Writes through a temporary file renamed over the target
// (kTTestFileOpenError when it can not be written).
bool WriteTTestFile(const std::string& path, const TTestFileData& data, std::string& message);

} // namespace gy
