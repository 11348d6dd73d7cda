/*
 * Folds ASCII letters byte by byte: the string versions apply the one-character functions to a
 * copy, and the suffix test is the equality test on the last bytes of the text.
 */
#include "platform/AsciiCase.h"

namespace gy {

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

std::string AsciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

bool AsciiEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool AsciiEndsWithNoCase(std::string_view text, std::string_view tail)
{
    // The size check comes first so that the subtraction cannot wrap.
    return text.size() >= tail.size() && AsciiEqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace gy
