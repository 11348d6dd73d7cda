#pragma once
// printf-style formatting into a std::string, for the fixed layouts of text
// files and reports ("%3i %3i", "%8.6f"). Qt-free.

#include <string>

// The formatted text, of any length.
[[gnu::format(printf, 1, 2)]] std::string GyFormatText(const char* format, ...);
// Appends the formatted text to out.
[[gnu::format(printf, 2, 3)]] void GyAppendFormat(std::string& out, const char* format, ...);

// Texts shown to the user: every number in the text that reads as zero loses
// its minus sign ("-0", "-0.00", "-0.0e+00"), so that a value that is -0 or
// rounds to zero from below shows as 0. A padded number keeps its width (its
// sign becomes a blank); a minus between digits or letters ("1-0", "v(1-M)")
// is not a sign and stays.
std::string WithoutNegativeZero(std::string text);
// GyFormatText for a text shown to the user: WithoutNegativeZero of it.
[[gnu::format(printf, 1, 2)]] std::string GyFormatDisplay(const char* format, ...);

// A number as messages show it: a whole number without a fraction, any other
// in its shortest form (as the float it is when singlePrecision), "NaN",
// "Infinity" and "-Infinity". Independent of the locale.
std::string GyNumberText(double value, bool singlePrecision = false);
