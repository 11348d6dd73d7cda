/*
 * Cuts header text into keys and values, turns number values into integers or doubles, and formats
 * them back into lines. SplitKeyValueLines comes first on reading; the fields of a KeyValueTable
 * then hand number values to the two parsers, and on writing FormatKeyValueLine joins key and
 * value. The helpers in keyvalue_detail word the reasons for a refusal and protect names that
 * begin with a blank. The functions share no state, and the split lines and parsed numbers reach
 * the caller only on success.
 */
#include "platform/KeyValueText.h"

#include "platform/AsciiCase.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// '\r' and '\n' are not blanks here: the splitter strips them from the line end itself, and a '\r'
// inside a line stays part of its word or value.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The value without trailing blanks (numbers only; texts keep them).
std::string TrimTrailing(const std::string& s)
{
    std::size_t end = s.size();
    while (end > 0 && IsBlank(s[end - 1]))
        --end;
    return s.substr(0, end);
}

}  // namespace

bool SplitKeyValueLines(const std::string& text, std::vector<KeyValueLine>& lines, std::string& error)
{
    std::vector<KeyValueLine> out;
    if (text.find('\0') != std::string::npos) {
        error = "the file holds a zero byte; it is not a text header.";
        return false;
    }
    std::size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        // The length leaves out the '\n' but counts a '\r': 8192 bytes before a bare '\n' pass,
        // 8192 bytes before "\r\n" do not. KeyValueTable::Write measures without the '\n' too.
        if (end - pos > kKeyValueMaxLine) {
            error = "line " + std::to_string(number) + " is longer than " + std::to_string(kKeyValueMaxLine) +
                    " bytes.";
            return false;
        }
        std::string line = text.substr(pos, end - pos);
        // For a last line without '\n' this goes one past the size, which ends the loop.
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        std::size_t b = 0;
        while (b < line.size() && IsBlank(line[b]))
            ++b;
        if (b == line.size())
            continue;  // a blank line
        std::size_t wordEnd = b;
        while (wordEnd < line.size() && !IsBlank(line[wordEnd]))
            ++wordEnd;
        // The colon must lie inside the first word: "Name:a b" gives the key "Name:" and the value
        // "a b", while "Name :a" is refused because its first word ends before the colon.
        const std::size_t colon = line.find(':', b);
        if (colon == std::string::npos || colon >= wordEnd) {
            error = "line " + std::to_string(number) + " holds no \"Key:\" (\"" +
                    keyvalue_detail::ShortValue(line.substr(b, wordEnd - b)) + "\").";
            return false;
        }
        KeyValueLine l;
        l.key = line.substr(b, colon + 1 - b);
        std::size_t v = colon + 1;
        while (v < line.size() && IsBlank(line[v]))
            ++v;
        l.value = line.substr(v);
        l.line = number;
        out.push_back(std::move(l));
    }
    lines = std::move(out);
    return true;
}

bool ParseKeyValueInt(const std::string& value, long long& number)
{
    const std::string s = TrimTrailing(value);
    std::size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        ++p;
    if (p == s.size())
        return false;
    // strtoll alone would skip leading blanks and read "12abc" as 12, so every character after the
    // sign must be a digit.
    for (std::size_t i = p; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    // strtoll sets errno on overflow but does not clear it, so an older ERANGE would refuse a good
    // number.
    errno = 0;
    const long long n = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    number = n;
    return true;
}

bool ParseKeyValueFloat(const std::string& value, double& number)
{
    const std::string s = TrimTrailing(value);
    if (s.empty())
        return false;
    // Decimal notation only: digits, one point, an exponent; no "inf", "nan" or hexadecimal.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
    errno = 0;
    char* end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    // The character test lets "1-2" through; strtod stops after the "1", so the end pointer
    // refuses it here.
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(x))
        return false;
    number = x;
    return true;
}

std::string FormatKeyValueLine(const std::string& key, const std::string& value)
{
    // Padding to 26 characters puts the value in column 27: "NrOfVolumes:" has 12 and gets 14
    // blanks. A key of 26 or more gets a single blank, so its value starts further right; the
    // reader skips blanks and takes both.
    std::string line = key;
    if (line.size() < static_cast<std::size_t>(kKeyValueColumn - 1))
        line.append(static_cast<std::size_t>(kKeyValueColumn - 1) - line.size(), ' ');
    else
        line += ' ';
    line += value;
    line += '\n';
    return line;
}

std::string FormatKeyValueInt(long long value)
{
    return std::to_string(value);
}

std::string FormatKeyValueFloat(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

bool SameKey(const std::string& a, const std::string& b)
{
    return gy::AsciiEqualsNoCase(a, b);
}

std::string KeyName(const std::string& key)
{
    return (!key.empty() && key.back() == ':') ? key.substr(0, key.size() - 1) : key;
}

namespace keyvalue_detail {

std::string RangeReason(const std::string& shown, long long lo, long long hi)
{
    return shown + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
}

std::string RangeReason(const std::string& shown, double lo, double hi)
{
    char buffer[96];
    // %g keeps six significant digits, so a bound of 1234567 shows as 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, " is out of range (%g to %g)", lo, hi);
    return shown + buffer;
}

std::string ShortValue(const std::string& value)
{
    constexpr std::size_t kShown = 40;
    std::string s = value.size() > kShown ? value.substr(0, kShown) + "..." : value;
    // The cast keeps bytes from 0x80 up out of this test where char is signed; tabs do become '?'.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return s;
}

bool HasControlCharacter(const std::string& value)
{
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return true;
    return false;
}

std::string TextValueRefusal(const std::string& value, std::size_t maxLength, bool leadingBlankKept)
{
    if (value.size() > maxLength)
        return "is longer than " + std::to_string(maxLength) + " bytes";
    // The explicit length 3 keeps the zero byte in the set. This test precedes the control
    // character test, which would also catch these bytes but with a vaguer reason.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return "holds a line break";
    if (HasControlCharacter(value))
        return "holds a control character";
    // A leading '\v' or '\f' was already refused above as a control character.
    if (!leadingBlankKept && !value.empty() && (value.front() == ' ' || value.front() == '\t'))
        return "begins with a blank, which would be lost";
    return {};
}

namespace {

bool BeginsWithBlank(const std::string& s, std::size_t at)
{
    return s.size() > at && (s[at] == ' ' || s[at] == '\t');
}

}  // namespace

std::string WrittenName(const std::string& name)
{
    // The splitter drops blanks before a value, so " scan" is written as "./ scan" to survive the
    // reading.
    return BeginsWithBlank(name, 0) ? "./" + name : name;
}

std::string ReadName(const std::string& value)
{
    // Only "./" before a blank or tab is dropped: "./ scan" becomes " scan", but "./scan" stays.
    return value.compare(0, 2, "./") == 0 && BeginsWithBlank(value, 2) ? value.substr(2) : value;
}

}  // namespace keyvalue_detail
