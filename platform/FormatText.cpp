#include "platform/FormatText.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

void GyAppendFormatList(std::string& out, const char* format, va_list args)
{
    char small[512];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        return;
    }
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
