#include "surface/objects/FixedDecimals.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace gy {

namespace {

constexpr double kFxdPowers[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr long long kFxdIntPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

void FxdByPrintf(std::string& out, double value, int width, int decimals)
{
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    if (n > 0)
        out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

}  // namespace

void AppendFixed(std::string& out, double value, int width, int decimals)
{
    if (decimals < 0 || decimals > 9 || width < 0 || width > 64 || !std::isfinite(value)) {
        FxdByPrintf(out, value, width, decimals);
        return;
    }
    // value · 10^decimals is computed with an error of at most half a unit in
    // its last place; the rounding to an integer agrees with the exact one
    // unless the product lies that close to a half.
    const double scaled = std::fabs(value) * kFxdPowers[decimals];
    if (scaled >= 1e15) {
        FxdByPrintf(out, value, width, decimals);
        return;
    }
    const double floor = std::floor(scaled);
    const double fraction = scaled - floor;
    if (std::fabs(fraction - 0.5) <= 1e-9 + scaled * 1e-14) {
        FxdByPrintf(out, value, width, decimals);
        return;
    }
    const long long n = static_cast<long long>(floor) + (fraction > 0.5 ? 1 : 0);
    const long long whole = n / kFxdIntPowers[decimals], part = n % kFxdIntPowers[decimals];

    char buf[48];
    char* p = buf;
    if (std::signbit(value))
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, whole).ptr;
    if (decimals > 0) {
        *p++ = '.';
        char digits[12];
        char* end = std::to_chars(digits, digits + sizeof digits, part).ptr;
        const int len = static_cast<int>(end - digits);
        for (int k = len; k < decimals; ++k)
            *p++ = '0';
        for (char* d = digits; d < end; ++d)
            *p++ = *d;
    }
    const int size = static_cast<int>(p - buf);
    if (size < width)
        out.append(static_cast<std::size_t>(width - size), ' ');
    out.append(buf, static_cast<std::size_t>(size));
}

void AppendInt(std::string& out, long long value)
{
    char buf[24];
    const char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
}

}  // namespace gy
