/*
 * Takes the compiled-in dotted text through two forms: FileVersionText pads it to four parts, then
 * ProgramVersionNumber drops the blanks and reads the digits as one int. GetProgramVersion chains
 * the two and reports failure as -1 with an empty string.
 */
#include "app/core/ProgramVersion.h"

#include <cctype>
#include <climits>
#include <cstdint>

#ifndef GY_VERSION_STRING
// Without a build definition the result is "0,0,0,0" and 0, not a failure.
#define GY_VERSION_STRING "0.0.0"
#endif

std::string ProgramVersionText()
{
    return GY_VERSION_STRING;
}

std::string FileVersionText(const std::string& dotted)
{
    std::string parts[4];
    int count = 0;
    std::string current;
    // Runs one step past the end so the last part is closed like the others; "", "3." and "3..9"
    // fail on an empty part.
    for (std::size_t i = 0; i <= dotted.size(); ++i) {
        if (i == dotted.size() || dotted[i] == '.') {
            if (current.empty() || count == 4)
                return std::string();
            parts[count++] = current;
            current.clear();
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(dotted[i])))
            return std::string();
        current += dotted[i];
    }
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i)
            text += ", ";
        text += i < count ? parts[i] : std::string("0");
    }
    return text;
}

int ProgramVersionNumber(const std::string& fileVersionText, std::string& version)
{
    std::string withoutBlanks;
    std::int64_t number = 0;
    bool anyDigit = false;
    for (char c : fileVersionText) {
        if (c == ' ')
            continue;
        withoutBlanks += c;
        if (c == ',')
            continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            version.clear();
            return -1;
        }
        anyDigit = true;
        // Digits run on across commas: "3, 10, 0, 0" gives 31000.
        number = number * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value itself cannot overflow.
        if (number > INT_MAX) {
            version.clear();
            return -1;
        }
    }
    if (!anyDigit) {
        version.clear();
        return -1;
    }
    version = withoutBlanks;
    return static_cast<int>(number);
}

int GetProgramVersion(std::string& version)
{
    const std::string text = FileVersionText(ProgramVersionText());
    if (text.empty()) {
        version.clear();
        return -1;
    }
    return ProgramVersionNumber(text, version);
}

std::string ListedVersionText(int version)
{
    // Widened before negating, since -INT_MIN does not fit an int.
    std::string digits = std::to_string(version < 0 ? -static_cast<long long>(version) : version);
    std::string text;
    for (std::size_t i = 0; i < digits.size() && i < 3; ++i) {
        if (i)
            text += ',';
        text += digits[i];
    }
    return text;
}
