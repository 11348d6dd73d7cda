#pragma once
// printf-style formatting into a std::string, for the fixed layouts of text
// files and reports ("%3i %3i", "%8.6f"). Qt-free.

#include <string>

// The formatted text, of any length.
[[gnu::format(printf, 1, 2)]] std::string GyFormatText(const char* format, ...);
// Appends the formatted text to out.
[[gnu::format(printf, 2, 3)]] void GyAppendFormat(std::string& out, const char* format, ...);
