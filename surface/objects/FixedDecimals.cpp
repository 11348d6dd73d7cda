#include "surface/objects/FixedDecimals.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gy {

namespace {

constexpr double kFxdPowers[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

constexpr char kFxdPairs[201] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";

char* FxdByPrintf(char* p, double value, int width, int decimals)
{
    char buf[kFixedMaxChars];
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    if (n <= 0)
        return p;
    const std::size_t size = static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1;
    std::memcpy(p, buf, size);
    return p + size;
}

// The digits of n / 10^decimals with the decimals, from the right straight
// into place after the padding. Decimals is the template's D unless D is -1.
constexpr unsigned long long kFxdDigitLimits[20] = {
    1ull,           10ull,           100ull,           1000ull,           10000ull,
    100000ull,      1000000ull,      10000000ull,      100000000ull,      1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull,
    10000000000000000000ull};

// The number of decimal digits of n (1 for 0).
int FxdDigitCount(unsigned long long n)
{
    const int guess = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;  // about log10(2^bits)
    const int count = guess + (n >= kFxdDigitLimits[guess] ? 1 : 0);
    return count > 0 ? count : 1;
}

// "000" .. "999", four characters apart, and four more so that four
// characters may be read from any offset of the last.
struct FxdTriples {
    char text[1000 * 4 + 4];
    constexpr FxdTriples() : text{}
    {
        for (int i = 0; i < 1000; ++i) {
            text[4 * i] = static_cast<char>('0' + i / 100);
            text[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
            text[4 * i + 2] = static_cast<char>('0' + i % 10);
            text[4 * i + 3] = ' ';
        }
    }
};
constexpr FxdTriples kFxdTriples;

// The last `count` (1 .. 3) digits of v below 1000 at q; four characters are
// stored.
char* FxdShortDigits(char* q, unsigned v, int count)
{
    std::memcpy(q, kFxdTriples.text + 4 * v + 3 - count, 4);
    return q + count;
}

// The whole part of `digits` digits, left to right.
char* FxdWhole(char* q, unsigned long long whole, int digits)
{
    if (digits <= 3)
        return FxdShortDigits(q, static_cast<unsigned>(whole), digits);
    char* const end = q + digits;
    char* b = end;
    while (whole >= 1000) {
        b -= 3;
        std::memcpy(b, kFxdTriples.text + 4 * (whole % 1000), 3);
        whole /= 1000;
    }
    const int lead = static_cast<int>(b - q);
    std::memcpy(q, kFxdTriples.text + 4 * whole + 3 - lead, static_cast<std::size_t>(lead));
    return end;
}

// The decimals of frac (below 10^decimals), with their leading zeros.
template <int D>
char* FxdFraction(char* q, unsigned long long frac, int decimals)
{
    if constexpr (D == 2) {
        std::memcpy(q, kFxdPairs + 2 * frac, 2);
        return q + 2;
    } else if constexpr (D == 3) {
        std::memcpy(q, kFxdTriples.text + 4 * frac, 4);
        return q + 3;
    } else if constexpr (D == 6) {
        std::memcpy(q, kFxdTriples.text + 4 * (frac / 1000), 4);
        std::memcpy(q + 3, kFxdTriples.text + 4 * (frac % 1000), 4);
        return q + 6;
    } else {
        char* const end = q + decimals;
        for (char* b = end; b > q; frac /= 10)
            *--b = static_cast<char>('0' + frac % 10);
        return end;
    }
}

// n / 10^decimals with its decimals, after the padding. Decimals is the
// template's D unless D is -1.
template <int D>
char* FxdDigits(char* p, unsigned long long n, bool negative, int width, int decimals = D)
{
    if constexpr (D >= 0)
        decimals = D;
    unsigned long long whole, frac;
    if constexpr (D >= 0) {
        constexpr unsigned long long kScale = kFxdDigitLimits[D >= 0 ? D : 0];
        whole = n / kScale;
        frac = n - whole * kScale;
    } else {
        whole = n / kFxdDigitLimits[decimals];
        frac = n - whole * kFxdDigitLimits[decimals];
    }
    const int wholeDigits = whole < 1000 ? 1 + (whole >= 10) + (whole >= 100) : FxdDigitCount(whole);
    const int size = negative + wholeDigits + (decimals > 0 ? decimals + 1 : 0);
    const int pad = width - size;
    if (pad > 0) {
        if (pad <= 8)
            std::memcpy(p, "        ", 8);  // the room holds the blanks beyond
        else
            std::memset(p, ' ', static_cast<std::size_t>(pad));
        p += pad;
    }
    *p = '-';
    p += negative;
    p = FxdWhole(p, whole, wholeDigits);
    if (decimals > 0) {
        *p++ = '.';
        p = FxdFraction<D>(p, frac, decimals);
    }
    return p;
}

}  // namespace

char* WriteFixed(char* p, double value, int width, int decimals)
{
    if (decimals < 0 || decimals > 9 || width < 0 || width > 64)
        return FxdByPrintf(p, value, width, decimals);
    // value · 10^decimals is computed with an error of at most half a unit in
    // its last place; the rounding to an integer agrees with the exact one
    // unless the product lies that close to a half. Infinities, NaN and
    // values of 10^15 and more (scaled) go to snprintf.
    const double scaled = std::fabs(value) * kFxdPowers[decimals];
    if (!(scaled < 1e15))
        return FxdByPrintf(p, value, width, decimals);
    const auto floor = static_cast<unsigned long long>(scaled);  // exact below 2^53
    const double fraction = scaled - static_cast<double>(floor);
    if (std::fabs(fraction - 0.5) <= 1e-9 + scaled * 1e-14)
        return FxdByPrintf(p, value, width, decimals);
    const unsigned long long n = floor + (fraction > 0.5 ? 1 : 0);
    const bool negative = std::signbit(value);
    switch (decimals) {
    case 2:
        return FxdDigits<2>(p, n, negative, width);
    case 3:
        return FxdDigits<3>(p, n, negative, width);
    case 6:
        return FxdDigits<6>(p, n, negative, width);
    default:
        return FxdDigits<-1>(p, n, negative, width, decimals);
    }
}

char* WriteInt(char* p, long long value)
{
    if (value < 0 || value >= 1000000)
        return std::to_chars(p, p + 24, value).ptr;
    const auto v = static_cast<unsigned>(value);
    if (v < 1000)
        return FxdShortDigits(p, v, 1 + (v >= 10) + (v >= 100));
    const unsigned high = v / 1000;
    p = FxdShortDigits(p, high, 1 + (high >= 10) + (high >= 100));
    std::memcpy(p, kFxdTriples.text + 4 * (v - 1000 * high), 4);
    return p + 3;
}

void AppendFixed(std::string& out, double value, int width, int decimals)
{
    char buf[kFixedMaxChars];
    out.append(buf, static_cast<std::size_t>(WriteFixed(buf, value, width, decimals) - buf));
}

void AppendInt(std::string& out, long long value)
{
    char buf[24];
    out.append(buf, static_cast<std::size_t>(WriteInt(buf, value) - buf));
}

}  // namespace gy
