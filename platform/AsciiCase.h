#pragma once
// Case-insensitive matching of the formats' keywords, file extensions, switch
// and member names. These are ASCII words, and they match the same way in
// every locale: only 'A'-'Z' and 'a'-'z' change case. (std::toupper and
// std::tolower follow the user's LC_CTYPE: under a Turkish locale they leave
// 'i' and 'I' alone, so "FileVersion:" would no longer equal "FILEVERSION:".)
// Every other byte, UTF-8 sequences included, is kept as it is.

#include <string>
#include <string_view>

namespace gy {

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with its ASCII letters in lower (upper) case.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// Whether the two texts are equal when ASCII letters are compared without case.
bool AsciiEqualsNoCase(std::string_view a, std::string_view b);

// Whether text ends with tail, compared as AsciiEqualsNoCase does (a file
// name and its extension: AsciiEndsWithNoCase(path, ".vtc")).
bool AsciiEndsWithNoCase(std::string_view text, std::string_view tail);

}  // namespace gy
