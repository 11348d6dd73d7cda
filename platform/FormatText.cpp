/*
 * Turns printf-style arguments and plain numbers into strings. The variadic functions share one
 * append helper, which measures the output while writing it and formats a second time only if it
 * was too long. Display text then passes through a scan that drops the minus from numbers reading
 * as zero, working on the finished text because rounding to "-0.00" happens during formatting.
 * Single numbers take a separate path without printf.
 */
#include "platform/FormatText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

void GyAppendFormatList(std::string& out, const char* format, va_list args)
{
    char small[512];
    va_list again;
    // The first vsnprintf leaves args unusable, so a second pass needs its own copy, released on
    // each way out.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    // A formatting error leaves out as it was, so GyFormatText then returns an empty string.
    if (n < 0) {
        va_end(again);
        return;
    }
    // n leaves out the terminating null: 511 characters still fit in small, while 512 would be cut
    // short and need a buffer of 513.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else {
        std::vector<char> large(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        out.append(large.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
}

} // namespace

std::string GyFormatText(const char* format, ...)
{
    std::string out;
    va_list args;
    va_start(args, format);
    GyAppendFormatList(out, format, args);
    va_end(args);
    return out;
}

void GyAppendFormat(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GyAppendFormatList(out, format, args);
    va_end(args);
}

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Where the number that starts at `at` ends, and whether every digit of its
// mantissa is 0 (with at least one digit).
std::size_t NumberEnd(const std::string& text, std::size_t at, bool& zero)
{
    std::size_t i = at;
    int digits = 0;
    zero = true;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            zero = zero && c == '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A lone "." has no digits and so does not count as zero.
    zero = zero && digits > 0;
    // An exponent does not change whether the number is zero.
    if (digits > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        // The exponent belongs to the number only if a digit follows: "0e+00" is taken whole, but
        // "0em" ends before the "e", and the caller then sees a letter there and keeps the minus.
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

std::string WithoutNegativeZero(std::string text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-')
            continue;
        // A sign stands at the start or after a character that cannot end a
        // word or a number.
        if (i > 0) {
            const char before = text[i - 1];
            if (std::isalnum(static_cast<unsigned char>(before)) || before == '.' || before == '_' || before == ')')
                continue;
        }
        bool zero = false;
        const std::size_t end = NumberEnd(text, i + 1, zero);
        if (!zero || end == i + 1 || (end < text.size() && (std::isalpha(static_cast<unsigned char>(text[end])) ||
                                                           text[end] == '_')))
            continue;
        // Padding before the number (blanks from the start of the text)
        // keeps its width.
        const bool padded = i > 0 && text.find_first_not_of(' ') == i;
        // "  -0.00" becomes "   0.00", while "x = -0" becomes "x = 0".
        if (padded)
            text[i] = ' ';
        else
            text.erase(i, 1);
    }
    return text;
}

std::string GyFormatDisplay(const char* format, ...)
{
    std::string out;
    va_list args;
    va_start(args, format);
    GyAppendFormatList(out, format, args);
    va_end(args);
    return WithoutNegativeZero(out);
}

std::string GyNumberText(double value, bool singlePrecision)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // The bound keeps the cast within long long, and the cast also turns -0.0 into "0".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    // Narrowing first gives the shortest digits that identify the float: 0.1f prints as "0.1", not
    // "0.10000000149011612". to_chars writes no terminating null, so the string is built up to
    // end.
    const auto [end, ec] = singlePrecision
                               ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                               : std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}
