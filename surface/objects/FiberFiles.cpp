#include "surface/objects/FiberFiles.h"

#include "app/core/WorkerPool.h"
#include "platform/FileIdentity.h"
#include "platform/ReplacingFile.h"
#include "platform/StatusText.h"
#include "platform/TextTokens.h"
#include "surface/objects/MeshExports.h"
#include "surface/objects/FixedDecimals.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <iterator>
#include <limits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <filesystem>
#include <span>
#include <sstream>
#include <string_view>

#include <cerrno>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace gy {

namespace {

constexpr std::uint64_t kFbrMaxFileBytes = 512ull << 20;
// The smallest text a fibre takes: four keys with their values (version 1),
// each token at least one character and one separator.
constexpr std::size_t kFbrMinFiberBytes = 20;

// A fibre's head once read (both readers): colours into 0..255, animation
// at least -1; returns its checked number of points.
std::size_t FbrSettleHead(FiberRecord& f)
{
    f.red = std::clamp(f.red, 0, 255);
    f.green = std::clamp(f.green, 0, 255);
    f.blue = std::clamp(f.blue, 0, 255);
    f.animate = std::max(f.animate, -1);
    return static_cast<std::size_t>(f.nPoints);
}

// The readers put the points of consecutive fibres into one block of values:
// per fibre its X run, its Y run and its Z run of nPoints values each. Hands
// each fibre its runs of the block, which they then share.
void FbrShareValues(std::span<FiberRecord> fibers, std::vector<float>&& values)
{
    if (values.empty())
        return;
    if (values.capacity() - values.size() > values.size() / 4 + 3 * kMaxFiberPoints)
        values.shrink_to_fit();  // the block is kept as long as the fibres
    auto block = std::make_shared<std::vector<float>>(std::move(values));
    float* at = block->data();
    const std::shared_ptr<const void> keep = std::move(block);
    for (FiberRecord& f : fibers) {
        const auto n = static_cast<std::size_t>(f.nPoints);
        f.X = FiberAxis(keep, at, n);
        f.Y = FiberAxis(keep, at + n, n);
        f.Z = FiberAxis(keep, at + 2 * n, n);
        at += 3 * n;
    }
}

bool FbrFail(const CheckedTextTokens& t, std::string& message)
{
    message = t.Message();
    return false;
}

void FbrAppend(std::string& out, const char* format, auto... values)
{
    char buf[320];
    const int n = std::snprintf(buf, sizeof buf, format, values...);
    if (n > 0)
        out.append(buf, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

// "%<width>i"
char* FbrWriteInt(char* p, int value, int width)
{
    char buf[24];
    const int size = static_cast<int>(WriteInt(buf, value) - buf);
    for (int pad = width - size; pad > 0; --pad)
        *p++ = ' ';
    std::memcpy(p, buf, static_cast<std::size_t>(size));
    return p + size;
}

template <std::size_t N>
char* FbrPut(char* p, const char (&text)[N])
{
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// The lines of a fibre's points, "%7.3f %7.3f %7.3f\n" each, and a blank line.
void FbrAppendPoints(ExportText& out, const FiberRecord& f, float shift)
{
    const int n = std::min({f.nPoints, static_cast<int>(f.X.size()), static_cast<int>(f.Y.size()),
                            static_cast<int>(f.Z.size())});
    out.Reserve(static_cast<std::size_t>(std::max(n, 0)) * 24 + 1);
    for (int i = 0; i < n; ++i) {
        char* p = out.Room(3 * kFixedMaxChars + 4);
        p = WriteFixed(p, static_cast<double>(f.X[i] + shift), 7, 3);
        *p++ = ' ';
        p = WriteFixed(p, static_cast<double>(f.Y[i] + shift), 7, 3);
        *p++ = ' ';
        p = WriteFixed(p, static_cast<double>(f.Z[i] + shift), 7, 3);
        *p++ = '\n';
        out.Advance(p);
    }
    out.Append("\n", 1);
}

}  // namespace

bool ParseFiberTextByTokens(const std::string& text, const std::string& path, FiberFile& file,
                            std::string& message)
{
    CheckedTextTokens t(text, "fiber file", path);
    FiberFile read;
    std::string key, coords;
    int count = 0;
    if (!t.Word(key, "its file version") || !t.Number(read.version, "the file version") ||
        !t.Word(key, "its coordinate type") || !t.Word(coords, "its coordinate type") ||
        !t.Word(key, "its fiber count") || !t.Number(count, "the fiber count"))
        return FbrFail(t, message);
    read.coordsSYS = coords == "SYS";
    if (count < 0 || static_cast<std::size_t>(count) > text.size() / kFbrMinFiberBytes) {
        t.Refuse("gives " + std::to_string(count) + " fibers, more than its text can hold");
        return FbrFail(t, message);
    }
    const float shift = read.coordsSYS ? 128.0f : 0.0f;
    read.fibers.resize(static_cast<std::size_t>(count));
    std::vector<float> values;  // the fibres' X, Y and Z runs, one after the other
    for (FiberRecord& f : read.fibers) {
        f.visible = 1;
        f.animate = 0;
        if (!t.Word(key, "all its fibers") || !t.Word(f.name, "all its fibers"))
            return FbrFail(t, message);
        if (f.name.size() > static_cast<std::size_t>(kMaxFiberNameLength)) {
            t.Refuse("gives a fiber name longer than " + std::to_string(kMaxFiberNameLength) + " characters");
            return FbrFail(t, message);
        }
        if (read.version >= 2 && (!t.Word(key, "all its fibers") || !t.Number(f.visible, "a visible flag") ||
                                  !t.Word(key, "all its fibers") || !t.Number(f.animate, "an animate value")))
            return FbrFail(t, message);
        if (!t.Word(key, "all its fibers") || !t.FloatNumber(f.thickness) || !t.Word(key, "all its fibers") ||
            !t.Number(f.red, "a colour") || !t.Number(f.green, "a colour") || !t.Number(f.blue, "a colour") ||
            !t.Word(key, "all its fibers") || !t.Number(f.nPoints, "a point count"))
            return FbrFail(t, message);
        if (f.nPoints < 0) {
            t.Refuse("gives a fiber of " + std::to_string(f.nPoints) + " points");
            return FbrFail(t, message);
        }
        // A fibre holds 500 points: the rest are read and dropped. Counted in
        // 64 bits: three values for each of up to 2^31 points overflow an int,
        // and a fibre that declares more points than its file holds must end
        // in the message of the value where the text runs out.
        const std::int64_t extra = std::max<std::int64_t>(std::int64_t{f.nPoints} - kMaxFiberPoints, 0);
        f.nPoints -= static_cast<int>(extra);
        const std::size_t n = FbrSettleHead(f);
        const std::size_t start = values.size();
        values.resize(start + 3 * n);
        float* const x = values.data() + start;
        float* const y = x + n;
        float* const z = y + n;
        for (std::size_t i = 0; i < n; ++i) {
            if (!t.FloatNumber(x[i]) || !t.FloatNumber(y[i]) || !t.FloatNumber(z[i]))
                return FbrFail(t, message);
            x[i] -= shift;
            y[i] -= shift;
            z[i] -= shift;
        }
        for (std::int64_t i = 0; i < 3 * extra; ++i) {
            float dropped = 0.0f;
            if (!t.FloatNumber(dropped))
                return FbrFail(t, message);
        }
        if (extra > 0) {
            read.droppedPoints += extra;
            ++read.cutFibers;
        }
    }
    FbrShareValues(read.fibers, std::move(values));
    file = std::move(read);
    return true;
}

namespace {

constexpr std::ptrdiff_t kFbrPointLineBytes = 24;

// The 24 bytes at `line` as a point line of the writer; see FbrReadPointLine.
inline bool FbrPointLine(const char* line, float* xyz)
{
#if defined(__SSE2__)
    // Each value takes 8 bytes: three of its whole part ("123", " 12",
    // "  1", "-12", " -1"), the point, three decimals and the separator.
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 16));
    const __m128i fixedLo = _mm_setr_epi8(0, 0, 0, '.', 0, 0, 0, ' ', 0, 0, 0, '.', 0, 0, 0, ' ');
    const __m128i fixedHi = _mm_setr_epi8(0, 0, 0, '.', 0, 0, 0, '\n', 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const __m128i blank = _mm_set1_epi8(' '), minus = _mm_set1_epi8('-');
    const auto mask = [](__m128i a, __m128i b) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) |
               (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
    };
    const __m128i valueLo = _mm_sub_epi8(lo, zero), valueHi = _mm_sub_epi8(hi, zero);  // digits: 0..9 unsigned
    const __m128i digitLo = _mm_cmpeq_epi8(_mm_min_epu8(valueLo, nine), valueLo);
    const __m128i digitHi = _mm_cmpeq_epi8(_mm_min_epu8(valueHi, nine), valueHi);
    const __m128i minusLo = _mm_cmpeq_epi8(lo, minus), minusHi = _mm_cmpeq_epi8(hi, minus);
    const std::uint32_t fixed = mask(_mm_cmpeq_epi8(lo, fixedLo), _mm_cmpeq_epi8(hi, fixedHi));
    const std::uint32_t digits = mask(digitLo, digitHi);
    const std::uint32_t blanks = mask(_mm_cmpeq_epi8(lo, blank), _mm_cmpeq_epi8(hi, blank));
    const std::uint32_t signs = mask(minusLo, minusHi);
    // The first two bytes of a whole part: a digit after a digit, a blank or
    // a sign; or a blank before a blank or a sign.
    const std::uint32_t heads =
        ((digits >> 1) & (digits | blanks | signs)) | (blanks & ((blanks | signs) >> 1));
    if ((fixed & 0x888888u) != 0x888888u || (digits & 0x747474u) != 0x747474u || (heads & 0x010101u) != 0x010101u)
        return false;
    // The digits d0 d1 d2 . d4 d5 d6 of each value (0 for blanks, signs,
    // points and separators) as 16-bit numbers, then in pairs: 10 d0 + d1,
    // d2, 10 d4 + d5, d6; then 10000 (10 d0 + d1) + 1000 d2 and
    // 10 (10 d4 + d5) + d6, whose sum is the value in thousandths.
    const __m128i none = _mm_setzero_si128();
    const __m128i numbersLo = _mm_and_si128(valueLo, digitLo), numbersHi = _mm_and_si128(valueHi, digitHi);
    const __m128i pairWeights = _mm_setr_epi16(10, 1, 1, 0, 10, 1, 1, 0);
    const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi8(numbersLo, none), pairWeights);
    const __m128i second = _mm_madd_epi16(_mm_unpackhi_epi8(numbersLo, none), pairWeights);
    const __m128i third = _mm_madd_epi16(_mm_unpacklo_epi8(numbersHi, none), pairWeights);
    const __m128i partWeights = _mm_setr_epi16(10000, 1000, 10, 1, 10000, 1000, 10, 1);
    const __m128 parts12 = _mm_castsi128_ps(_mm_madd_epi16(_mm_packs_epi32(first, second), partWeights));
    const __m128 parts3 = _mm_castsi128_ps(_mm_madd_epi16(_mm_packs_epi32(third, third), partWeights));
    const __m128i thousandths =
        _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(parts12, parts3, _MM_SHUFFLE(2, 0, 2, 0))),
                      _mm_castps_si128(_mm_shuffle_ps(parts12, parts3, _MM_SHUFFLE(3, 1, 3, 1))));
    // For every whole number below 10^7 the float of n * 0.001 is the float
    // of n / 1000 (the tests check each one): no division.
    const __m128d milli = _mm_set1_pd(1e-3);
    const __m128 values =
        _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(thousandths), milli)),
                      _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(thousandths, thousandths)), milli)));
    // The sign bit of each value with a minus sign.
    const __m128 minusCounts = _mm_shuffle_ps(_mm_castsi128_ps(_mm_sad_epu8(minusLo, none)),
                                              _mm_castsi128_ps(_mm_sad_epu8(minusHi, none)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 negative = _mm_and_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(minusCounts), none)),
                                       _mm_set1_ps(-0.0f));
    const __m128 result = _mm_xor_ps(values, negative);
    _mm_storel_pi(reinterpret_cast<__m64*>(xyz), result);
    _mm_store_ss(xyz + 2, _mm_movehl_ps(result, result));
    return true;
#else
    (void)line;
    (void)xyz;
    return false;
#endif
}

}  // namespace

bool FbrReadPointLine(const char* line, float* xyz) { return FbrPointLine(line, xyz); }

namespace {

// The reading of a .fbr text straight from its bytes: the same tokens, checks
// and values as the checked token reader, without a string per token. It only
// tells whether the text reads; a refused text is read again by the checked
// reader, which words the message.
class FbrScanner {
public:
    FbrScanner(const char* p, const char* end) : m_p(p), m_end(end) {}

    const char* Position() const { return m_p; }
    // Only blocks and tokens: no point line in one step.
    void ReadByBlocks() { m_lines = false; }
    // Skips blanks and line ends; false at the end of the text.
    bool SkipSpace()
    {
        while (m_p < m_end && FbrIsSpace(*m_p))
            ++m_p;
        return m_p < m_end;
    }
    bool Token(const char*& first, const char*& last)
    {
        if (!SkipSpace())
            return false;
        first = m_p;
        while (m_p < m_end && !FbrIsSpace(*m_p))
            ++m_p;
        last = m_p;
        return true;
    }
    bool Skip()
    {
        const char *first, *last;
        return Token(first, last);
    }
    // A whole decimal int, as strtoll with base 10 takes a whole token.
    bool Int(int& value)
    {
        const char *first, *last;
        if (!Token(first, last))
            return false;
        bool negative = false;
        if (*first == '+' || *first == '-') {
            negative = *first == '-';
            ++first;
        }
        if (first == last)
            return false;
        long long v = 0;
        for (const char* c = first; c < last; ++c) {
            if (*c < '0' || *c > '9')
                return false;
            v = std::min(v * 10 + (*c - '0'), 1LL << 40);
        }
        v = negative ? -v : v;
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
        value = static_cast<int>(v);
        return true;
    }
    // A finite number that a float holds: the double nearest to the decimal
    // text, then the float nearest to that.
    bool Float(float& value)
    {
        if (!SkipSpace())
            return false;
        // "-123.456" in one pass: at most 15 digits make an exact integer,
        // and its quotient by an exact power of ten is the nearest double.
        const char* const first = m_p;
        const char* c = first;
        const bool negative = *c == '-';
        c += negative ? 1 : 0;
        const char* const whole = c;
        std::uint64_t digits = 0;
        while (c < m_end && static_cast<unsigned>(*c - '0') < 10u)
            digits = digits * 10 + static_cast<std::uint64_t>(*c++ - '0');
        int decimals = 0;
        bool plain = c > whole;
        if (plain && c < m_end && *c == '.') {
            const char* const point = ++c;
            while (c < m_end && static_cast<unsigned>(*c - '0') < 10u)
                digits = digits * 10 + static_cast<std::uint64_t>(*c++ - '0');
            decimals = static_cast<int>(c - point);
            plain = decimals > 0;  // "5." goes the long way
        }
        if (plain && (c == m_end || FbrIsSpace(*c)) && c - whole - (decimals > 0 ? 1 : 0) <= 15) {
            static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double v = static_cast<double>(digits) / kPowers[decimals];
            value = static_cast<float>(negative ? -v : v);
            m_p = c;
            return true;
        }
        // Any other spelling as the checked reader takes it.
        const char* tokenFirst = first;
        const char* last = first;
        Token(tokenFirst, last);
        const char* from = first + (last - first > 1 && first[0] == '+' && first[1] != '-' ? 1 : 0);
        double v = 0.0;
        const std::from_chars_result r = std::from_chars(from, last, v);
        if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v) ||
            std::fabs(v) > std::numeric_limits<float>::max())
            return false;
        value = static_cast<float>(v);
        return true;
    }

    // `count` values into out[0..count): the values Float reads one by one.
    // Short decimals are read out of 64-byte blocks: the tokens' bounds,
    // signs, digits and points come from the block's masks, so that no token
    // waits for the one before it; any other token is read by Float.
    //
    // A point line as the writer lays it out ("%7.3f %7.3f %7.3f\n" of
    // values from -99.999 to 999.999) is read in one step after the line end
    // before it. A line of another shape is read token by token; after two
    // such lines in a row the rest is read by blocks.
    bool Values(float* out, std::size_t count)
    {
        std::size_t k = 0;
        int misses = m_lines ? 0 : 2;
        while (k < count) {
            if (misses < 2 && m_end - m_p > kFbrPointLineBytes && *m_p == '\n' && count - k >= 3) {
                if (FbrPointLine(m_p + 1, out + k)) {
                    k += 3;
                    m_p += kFbrPointLineBytes;  // onto the line's end
                    misses = 0;
                    continue;
                }
                ++misses;
                // The line's values up to its end.
                do {
                    if (!Float(out[k]))
                        return false;
                    ++k;
                    while (m_p < m_end && *m_p != '\n' && FbrIsSpace(*m_p))
                        ++m_p;
                } while (k < count && m_p < m_end && *m_p != '\n');
                continue;
            }
            if (m_end - m_p < 64 + 16) {
                if (!Float(out[k]))
                    return false;
                ++k;
                continue;
            }
            const char* const block = m_p;
            const BlockMasks masks = Masks(block);
            // m_p stands on a space or on a token's start.
            std::uint64_t starts = ~masks.spaces & ((masks.spaces << 1) | 1);
            const char* stand = block + 64;  // where the block's reading leaves the position
            bool general = false;            // a token for Float at `stand`
            while (starts != 0 && k < count) {
                const int first = std::countr_zero(starts);
                const std::uint64_t after = masks.spaces & (~0ull << first);
                if (after == 0) {  // the token goes on past the block: read in the next, or by Float
                    stand = block + first;
                    general = first == 0;
                    break;
                }
                const int last = std::countr_zero(after);
                if (!ShortDecimal(block, masks, first, last, out[k])) {
                    stand = block + first;
                    general = true;
                    break;
                }
                ++k;
                starts &= starts - 1;
                stand = block + last;
            }
            m_p = stand;
            if (general) {
                if (!Float(out[k]))
                    return false;
                ++k;
            }
        }
        return true;
    }

private:
    // Bit k set where byte k of a block of 64 is a space (as FbrIsSpace
    // takes it), a decimal digit, a point, a minus sign.
    struct BlockMasks {
        std::uint64_t spaces = 0, digits = 0, points = 0, minus = 0;
    };
    static BlockMasks Masks(const char* block)
    {
        BlockMasks m;
#if defined(__SSE2__)
        const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
        const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
        const __m128i point = _mm_set1_epi8('.'), minus = _mm_set1_epi8('-');
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
            const __m128i control = _mm_sub_epi8(v, tab);  // \t..\r: 0..4 unsigned
            const __m128i space =
                _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(_mm_min_epu8(control, four), control));
            const __m128i value = _mm_sub_epi8(v, zero);  // digits: 0..9 unsigned
            const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
            const auto bits = [](__m128i b) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b)));
            };
            m.spaces |= bits(space) << (16 * k);
            m.digits |= bits(digit) << (16 * k);
            m.points |= bits(_mm_cmpeq_epi8(v, point)) << (16 * k);
            m.minus |= bits(_mm_cmpeq_epi8(v, minus)) << (16 * k);
        }
#else
        for (int k = 0; k < 64; ++k) {
            const char c = block[k];
            m.spaces |= static_cast<std::uint64_t>(FbrIsSpace(c)) << k;
            m.digits |= static_cast<std::uint64_t>(static_cast<unsigned>(c - '0') < 10u) << k;
            m.points |= static_cast<std::uint64_t>(c == '.') << k;
            m.minus |= static_cast<std::uint64_t>(c == '-') << k;
        }
#endif
        return m;
    }
    // The value of the token [first, last) of the block (last < 64) when it
    // is "-123.456" of at most 7 digits around its point, or a whole number
    // of at most 7 digits: the digits and power of ten of the one-pass
    // reading in Float, the digits read as one eight-byte word.
    static bool ShortDecimal(const char* block, const BlockMasks& m, int first, int last, float& value)
    {
        if constexpr (std::endian::native != std::endian::little)
            return false;
        static constexpr double kPowers[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
        const bool negative = (m.minus >> first) & 1;
        const int whole = first + (negative ? 1 : 0);
        const int length = last - whole;
        if (length <= 0 || length > 8)
            return false;
        const std::uint64_t token = ((1ull << last) - 1) & ~((1ull << whole) - 1);
        const std::uint64_t others = token & ~m.digits;
        const std::uint64_t word = Load8(block + whole);
        std::uint64_t digits;
        int decimals;
        if (others == 0) {
            if (length == 8)
                return false;
            digits = Digits(word, length);
            decimals = 0;
        } else {
            // One point with digits on both sides; the digits after it are
            // moved one byte down onto it.
            const int at = std::countr_zero(others);
            if ((others & (others - 1)) != 0 || ((m.points >> at) & 1) == 0 || at == whole || at == last - 1)
                return false;
            decimals = last - at - 1;
            const std::uint64_t below = (1ull << (8 * (at - whole))) - 1;
            digits = Digits((word & below) | ((word >> 8) & ~below), length - 1);
        }
        const double v = static_cast<double>(digits) / kPowers[decimals];
        value = static_cast<float>(negative ? -v : v);
        return true;
    }
    static std::uint64_t Load8(const char* p)
    {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // The number of the first `count` bytes of w (1..7), all digits, the
    // first the most significant.
    static std::uint64_t Digits(std::uint64_t w, int count)
    {
        // The digits' values moved to the top bytes, zeros below them: an
        // eight-digit number with leading zeros. No byte before the first
        // non-digit borrows in the subtraction.
        std::uint64_t v = (w - 0x3030303030303030ull) << (8 * (8 - count));
        v = v * 10 + (v >> 8);  // two-digit numbers in bytes 0, 2, 4 and 6
        v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
             (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
        return v & 0xFFFFFFFFull;
    }
    static bool FbrIsSpace(char c)
    {
        return c == ' ' || static_cast<unsigned>(c - '\t') <= static_cast<unsigned>('\r' - '\t');  // \t \n \v \f \r
    }
    const char* m_p;
    const char* m_end;
    bool m_lines = true;
};

}  // namespace

bool FbrReadValues(const char* first, const char* last, float* out, std::size_t count, bool pointLines)
{
    FbrScanner s(first, last);
    if (!pointLines)
        s.ReadByBlocks();
    return s.Values(out, count);
}

namespace {

// One fibre from the scanner's position, its X, Y and Z runs appended to
// `values`; false when it does not read. Points beyond the 500 it holds are
// read and dropped; `dropped` gets their number.
bool FbrScanFiber(FbrScanner& s, int version, float shift, FiberRecord& f, std::vector<float>& values, int& dropped)
{
    dropped = 0;
    f.visible = 1;
    f.animate = 0;
    const char *first, *last;
    if (!s.Skip() || !s.Token(first, last))
        return false;
    if (last - first > kMaxFiberNameLength)
        return false;
    f.name.assign(first, last);
    if (version >= 2 && (!s.Skip() || !s.Int(f.visible) || !s.Skip() || !s.Int(f.animate)))
        return false;
    if (!s.Skip() || !s.Float(f.thickness) || !s.Skip() || !s.Int(f.red) || !s.Int(f.green) || !s.Int(f.blue) ||
        !s.Skip() || !s.Int(f.nPoints))
        return false;
    if (f.nPoints < 0)
        return false;
    dropped = std::max(f.nPoints - kMaxFiberPoints, 0);
    f.nPoints -= dropped;
    const std::size_t n = FbrSettleHead(f);
    float points[3 * kMaxFiberPoints];  // x y z of each point, as read
    if (!s.Values(points, 3 * n))
        return false;
    for (int rest = dropped; rest > 0;) {
        float skipped[3 * kMaxFiberPoints];
        const int now = std::min(rest, kMaxFiberPoints);
        if (!s.Values(skipped, 3 * static_cast<std::size_t>(now)))
            return false;
        rest -= now;
    }
    const std::size_t start = values.size();
    values.resize(start + 3 * n);
    float* const x = values.data() + start;
    float* const y = x + n;
    float* const z = y + n;
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = points[3 * i] - shift;
        y[i] = points[3 * i + 1] - shift;
        z[i] = points[3 * i + 2] - shift;
    }
    return true;
}

// The fibres read from `from` until the reading stands at or past `stop`.
struct FbrRun {
    const char* from = nullptr;
    const char* end = nullptr;  // where the reading stopped
    bool failed = false;
    std::vector<FiberRecord> fibers;
    std::vector<std::pair<std::size_t, int>> cuts;  // fibres (index in the run) whose points were dropped, and how many
};

void FbrScanRun(FbrRun& run, const char* stop, const char* textEnd, int version, float shift, std::size_t most)
{
    FbrScanner s(run.from, textEnd);
    // The fibres are gathered here and handed to the run at the end: the
    // runs of the pieces lie side by side, read by different threads.
    std::vector<FiberRecord> fibers;
    // About one fibre in a kilobyte, as the writer lays out fibres of 100 points at most.
    fibers.reserve(std::min(most, static_cast<std::size_t>(stop - run.from) / 1024 + 1));
    // The writer takes 8 bytes a value ("%7.3f" and a separator); other
    // layouts grow the block as they go.
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(stop - run.from) / 8 + 3 * kMaxFiberPoints);
    bool failed = false;
    std::vector<std::pair<std::size_t, int>> cuts;
    while (fibers.size() < most && s.SkipSpace() && s.Position() < stop) {
        FiberRecord& f = fibers.emplace_back();
        int dropped = 0;
        if (!FbrScanFiber(s, version, shift, f, values, dropped)) {
            fibers.pop_back();
            failed = true;  // nothing of it is in `values`
            break;
        }
        if (dropped > 0)
            cuts.emplace_back(fibers.size() - 1, dropped);
    }
    run.cuts = std::move(cuts);
    FbrShareValues(fibers, std::move(values));
    s.SkipSpace();
    run.fibers = std::move(fibers);
    run.failed = failed;
    run.end = s.Position();
}

// A text of two pieces or more is read in pieces of about this many bytes on
// the worker pool; a file of two steps or more is read from the disk in steps
// of this many bytes on the worker pool.
constexpr std::size_t kFbrPieceBytes = 256u << 10;

// The start of the first fibre at or after p as the writer lays fibres out: a
// line that begins with "Name:"; the end when there is none.
const char* FbrNextFiberStart(const char* p, const char* begin, const char* end)
{
    static constexpr char kKey[] = "Name:";
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    std::size_t at = static_cast<std::size_t>(p - begin);
    while ((at = text.find(kKey, at)) != std::string_view::npos) {
        if (at == 0 || text[at - 1] == '\n')
            return begin + at;
        ++at;
    }
    return end;
}

// The fibres of runs read piece by piece: they stand only where each piece
// began exactly where the one before it ended (so the fibres are those of a
// reading from the start) until `count` fibres are read.
bool FbrJoinRuns(std::vector<FbrRun>& runs, const char* from, const char* end, std::size_t count,
                 std::vector<FiberRecord>& fibers, FiberFile& file)
{
    long long dropped = 0;
    int cut = 0;
    std::vector<FiberRecord> read;
    read.reserve(count);
    const char* expected = from;
    for (FbrRun& run : runs) {
        if (read.size() >= count)
            break;
        if (run.from != expected && !(run.from == end && expected == end))
            return false;
        const std::size_t take = std::min(run.fibers.size(), count - read.size());
        std::move(run.fibers.begin(), run.fibers.begin() + static_cast<std::ptrdiff_t>(take), std::back_inserter(read));
        for (const auto& [index, points] : run.cuts)
            if (index < take) {
                dropped += points;
                ++cut;
            }
        if (read.size() < count && run.failed)
            return false;
        expected = run.end;
    }
    if (read.size() < count)
        return false;
    fibers = std::move(read);
    file.droppedPoints = dropped;
    file.cutFibers = cut;
    return true;
}

// The fibres of the text after its header: serially when it is shorter than
// two pieces; otherwise the text is cut at fibre starts about `pieceBytes`
// apart and the pieces are read on the worker pool.
bool FbrScanFibers(const char* from, const char* end, int version, float shift, std::size_t count,
                   std::size_t pieceBytes, std::vector<FiberRecord>& fibers, FiberFile& file)
{
    CWorkerPool& pool = CWorkerPool::Instance();
    const std::size_t bytes = static_cast<std::size_t>(end - from);
    const int pieces = static_cast<int>(std::min<std::size_t>(bytes / std::max<std::size_t>(pieceBytes, 1), 1u << 20));
    std::vector<FbrRun> runs(static_cast<std::size_t>(pieces >= 2 ? pieces : 1));
    runs[0].from = from;
    for (std::size_t k = 1; k < runs.size(); ++k)
        runs[k].from = FbrNextFiberStart(from + k * bytes / runs.size(), from, end);
    auto scan = [&](int first, int last) {
        for (int k = first; k < last; ++k) {
            FbrRun& run = runs[static_cast<std::size_t>(k)];
            const char* stop = static_cast<std::size_t>(k) + 1 < runs.size() ? runs[static_cast<std::size_t>(k) + 1].from : end;
            FbrScanRun(run, stop, end, version, shift, count);
        }
    };
    if (runs.size() == 1)
        scan(0, 1);
    else
        pool.ParallelForChunks(static_cast<int>(pool.Threads()), 0, static_cast<int>(runs.size()), 1, scan);
    return FbrJoinRuns(runs, from, end, count, fibers, file);
}

// The header of a text of `textSize` bytes from what of it lies in [begin,
// end): its version, coordinate type and fibre count (checked against the
// text's size); `after` is where its last token ends.
bool FbrScanHead(const char* begin, const char* end, std::size_t textSize, FiberFile& read, std::size_t& count,
                 const char*& after)
{
    FbrScanner s(begin, end);
    const char *first, *last;
    int n = 0;
    if (!(s.Skip() && s.Int(read.version) && s.Skip() && s.Token(first, last) && s.Skip() && s.Int(n)))
        return false;
    read.coordsSYS = std::string_view(first, static_cast<std::size_t>(last - first)) == "SYS";
    if (n < 0 || static_cast<std::size_t>(n) > textSize / kFbrMinFiberBytes)
        return false;
    count = static_cast<std::size_t>(n);
    after = s.Position();
    return true;
}

// The reading of a whole text straight from its bytes; false when the checked
// reader is to read it.
bool FbrScanText(const char* begin, const char* end, std::size_t pieceBytes, FiberFile& read)
{
    std::size_t count = 0;
    const char* from = nullptr;
    return FbrScanHead(begin, end, static_cast<std::size_t>(end - begin), read, count, from) &&
           FbrScanFibers(from, end, read.version, read.coordsSYS ? 128.0f : 0.0f, count, pieceBytes, read.fibers,
                         read);
}

bool FbrCannotOpen(std::string& message)
{
    message = "Can not open file !";
    return false;
}

struct FbrDescriptor {
    int fd = -1;
    ~FbrDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

bool ParseFiberText(const std::string& text, const std::string& path, FiberFile& file, std::string& message)
{
    FiberFile read;
    if (!FbrScanText(text.data(), text.data() + text.size(), kFbrPieceBytes, read))
        return ParseFiberTextByTokens(text, path, file, message);
    file = std::move(read);
    return true;
}

bool ReadFiberFile(const std::string& path, FiberFile& file, std::string& message)
{
    return ReadFiberFileInSteps(path, kFbrPieceBytes, file, message);
}

bool ReadFiberFileInSteps(const std::string& path, std::size_t stepBytes, FiberFile& file, std::string& message)
{
    // The file's length when opened is read, as a whole-file read does: a
    // file that grows meanwhile is read as it was, one that shrinks is not read.
    FbrDescriptor in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return FbrCannotOpen(message);
    const off_t length = ::lseek(in.fd, 0, SEEK_END);
    if (length < 0 || static_cast<std::uint64_t>(length) > kFbrMaxFileBytes)
        return FbrCannotOpen(message);
    const auto size = static_cast<std::size_t>(length);
    const std::size_t step = std::max<std::size_t>(stepBytes, 1);
    // Not cleared: every byte is written by the reads.
    const std::unique_ptr<char[]> buffer(new char[std::max<std::size_t>(size, 1)]);
    char* const text = buffer.get();
    // The bytes [first, last) of the file; false when it ends before them.
    auto readPart = [&](std::size_t first, std::size_t last) {
        while (first < last) {
            const ssize_t n = ::pread(in.fd, text + first, std::min<std::size_t>(last - first, std::size_t(1) << 30),
                                      static_cast<off_t>(first));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            first += static_cast<std::size_t>(n);
        }
        return true;
    };
    bool complete = true;
    const std::size_t steps = (size + step - 1) / step;
    if (steps >= 2 && steps <= (1u << 20)) {
        // The steps are read on the worker pool: the copies out of the page
        // cache and the first touches of the buffer on several processors.
        std::atomic<bool> ended{false};
        CWorkerPool& pool = CWorkerPool::Instance();
        pool.ParallelForChunks(static_cast<int>(pool.Threads()), 0, static_cast<int>(steps), 1, [&](int k, int end) {
            for (; k < end && !ended.load(std::memory_order_relaxed); ++k)
                if (!readPart(static_cast<std::size_t>(k) * step, std::min(size, static_cast<std::size_t>(k + 1) * step)))
                    ended = true;
        });
        complete = !ended.load();
    } else {
        complete = readPart(0, size);
    }
    if (!complete)
        return FbrCannotOpen(message);
    FiberFile read;
    if (!FbrScanText(text, text + size, step, read))
        return ParseFiberTextByTokens(std::string(text, size), path, file, message);
    file = std::move(read);
    return true;
}

namespace {

std::string FbrHead(int version, bool coordsSYS, std::size_t count)
{
    std::string out;
    FbrAppend(out, "FileVersion: %i\n", version);
    out += coordsSYS ? "CoordsType:  SYS\n" : "CoordsType:  TAL\n";
    FbrAppend(out, "NrofFibers:  %i\n\n", static_cast<int>(count));
    return out;
}

void FbrAppendFiber(ExportText& out, int version, float shift, const FiberRecord& f)
{
    out.Append("Name:        ", 13);
    out.Append(f.name.data(), f.name.size());
    char* p = out.Room(256 + 2 * kFixedMaxChars);
    p = FbrPut(p, "\n");
    if (version >= 2) {  // "Visible:     %i\nAnimate:     %i\n"
        p = WriteInt(FbrPut(p, "Visible:     "), f.visible);
        p = WriteInt(FbrPut(p, "\nAnimate:     "), f.animate);
        p = FbrPut(p, "\n");
    }
    p = WriteFixed(FbrPut(p, "Thickness:   "), static_cast<double>(f.thickness), 6, 2);  // "%6.2f\n"
    p = FbrPut(p, "\nColor:       ");  // "%3i  %3i  %3i\n"
    p = FbrWriteInt(p, f.red, 3);
    p = FbrWriteInt(FbrPut(p, "  "), f.green, 3);
    p = FbrWriteInt(FbrPut(p, "  "), f.blue, 3);
    const int n = std::min({f.nPoints, static_cast<int>(f.X.size()), static_cast<int>(f.Y.size()),
                            static_cast<int>(f.Z.size())});
    p = WriteInt(FbrPut(p, "\nNrOfPoints:  "), n);  // "NrOfPoints:  %i\n"
    p = FbrPut(p, "\n");
    out.Advance(p);
    FbrAppendPoints(out, f, shift);
}

// The text of the store into the sink: the fibres in pieces, formatted on
// the worker pool when the sink is parallel.
void FbrPutText(MeshExportSink& out, int version, bool coordsSYS, std::span<const FiberRecord> fibers)
{
    const std::string head = FbrHead(version, coordsSYS, fibers.size());
    out.Put(head.data(), head.size());
    const float shift = coordsSYS ? 128.0f : 0.0f;
    constexpr int kPieceFibers = 128;
    out.Items(
        static_cast<int>(fibers.size()),
        [&](int first, int end, ExportText& text) {
            for (int k = first; k < end; ++k)
                FbrAppendFiber(text, version, shift, fibers[static_cast<std::size_t>(k)]);
        },
        kPieceFibers);
}

std::string FbrText(int version, bool coordsSYS, std::span<const FiberRecord> fibers)
{
    MeshExportSink out;
    FbrPutText(out, version, coordsSYS, fibers);
    return out.Text();
}

// Writes the text through a replacing write, synced before the rename; the
// pieces are written while the next ones are formatted.
bool FbrWrite(const std::string& path, int version, bool coordsSYS, std::span<const FiberRecord> fibers)
{
    ReplacingFileWriter writer;
    if (!writer.Open(path))
        return false;
    MeshExportSink out(&writer, true);
    FbrPutText(out, version, coordsSYS, fibers);
    return out.Finish() && writer.Sync() && writer.Commit();
}

}  // namespace

std::string FiberText(const FiberFile& file) { return FbrText(file.version, file.coordsSYS, file.fibers); }

bool ParseFiberPointList(const std::string& text, const std::string& path, std::vector<FiberRecord>& fibers,
                         std::string& message)
{
    std::vector<FiberRecord> made;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    float currentId = 0.0f;
    auto refuse = [&](const std::string& why) {
        message = "ERROR: Can not read point list > " + path + " < (line " + std::to_string(lineNumber) +
                  "): the file " + why + ".";
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        CheckedTextTokens t(line, "point list", path);
        if (t.AtEnd())
            continue;
        float v[5];
        for (float& x : v)
            if (!t.FloatNumber(x))
                return refuse("has a line that does not hold five numbers");
        if (!t.AtEnd())
            return refuse("has a line of more than five numbers");
        if (made.empty() || v[3] != currentId || made.back().nPoints >= kMaxFiberPoints) {
            if (static_cast<int>(made.size()) >= kMaxConvertedFibers)
                return refuse("holds more than " + std::to_string(kMaxConvertedFibers) + " fibers");
            FiberRecord f;
            f.visible = 1;
            f.animate = -1;
            f.thickness = 0.1f;
            if (v[4] == 1.0f) {
                f.red = 50, f.green = 50, f.blue = 255;
            } else if (v[4] == 2.0f) {
                f.red = 255, f.green = 50, f.blue = 50;
            } else {
                f.red = 255, f.green = 255, f.blue = 0;
            }
            f.name = "Fiber" + std::to_string(made.size() + 1);
            made.push_back(std::move(f));
            currentId = v[3];
        }
        FiberRecord& f = made.back();
        f.X.push_back(256.0f - v[0]);
        f.Y.push_back(256.0f - v[2]);
        f.Z.push_back(v[1]);
        ++f.nPoints;
    }
    fibers = std::move(made);
    return true;
}

std::string ConvertedFiberText(const std::vector<FiberRecord>& fibers)
{
    std::string head = "FileVersion: 1\nCoordsType:  SYS\n";
    FbrAppend(head, "NrofFibers:  %i\n\n", static_cast<int>(fibers.size()));
    ExportText out;
    out.Append(head.data(), head.size());
    int number = 1;
    for (const FiberRecord& f : fibers) {
        std::string lines;
        FbrAppend(lines, "Name:        Fiber%i\n", number++);
        lines += "Thickness:   0.1\n";
        FbrAppend(lines, "Color:       %3i  %3i  %3i\n", f.red, f.green, f.blue);
        FbrAppend(lines, "NrOfPoints:  %i\n", f.nPoints);
        out.Append(lines.data(), lines.size());
        FbrAppendPoints(out, f, 0.0f);
    }
    return std::string(out.Data() ? out.Data() : "", out.Size());
}

std::string ConvertedFiberPath(const std::string& inputPath)
{
    const std::filesystem::path p(inputPath);
    const std::string name = p.filename().string();
    const std::size_t dot = name.rfind('.');
    if (name.empty() || dot == std::string::npos)
        return {};
    return (p.parent_path() / (name.substr(0, dot) + ".fbr")).string();
}

bool LoadFibers(SurfaceModel& model, const std::string& path, std::string& message)
{
    FiberFile file;
    if (!ReadFiberFile(path, file, message))
        return false;
    model.m_bFiberCoordsSYS = file.coordsSYS ? 1 : 0;
    const std::string dropped = file.droppedPoints > 0 ? FiberPointsDroppedText(file) : std::string();
    model.m_pFibers = std::move(file.fibers);
    model.m_nFibers = static_cast<std::int32_t>(model.m_pFibers.size());
    model.m_strFiberFile = HeldFilePath(path);
    model.m_bMEGFrameValid = 0;
    model.m_nFiberFileVersion = 2;
    model.m_bShowFibers = 1;
    if (!dropped.empty())
        GySetStatusText(dropped);
    return true;
}

std::string FiberPointsDroppedText(const FiberFile& file)
{
    char text[160];
    std::snprintf(text, sizeof text, "Fibers loaded: %i   %lld points beyond the %i of a fiber dropped (%i fibers cut)",
                  static_cast<int>(file.fibers.size()), file.droppedPoints, kMaxFiberPoints, file.cutFibers);
    return text;
}

bool SaveFibers(const SurfaceModel& model, const std::string& path, std::string& message)
{
    const int n = std::clamp(model.m_nFibers, 0, static_cast<int>(model.m_pFibers.size()));
    const std::span<const FiberRecord> fibers(model.m_pFibers.data(), static_cast<std::size_t>(n));
    if (!FbrWrite(path, model.m_nFiberFileVersion, model.m_bFiberCoordsSYS != 0, fibers)) {
        message = "Can not open file !";
        return false;
    }
    return true;
}

bool ConvertFiberPointList(SurfaceModel& model, const std::string& inputPath, const std::string& outputPath,
                           std::string& message)
{
    std::string text, error;
    if (!ReadTextFile(inputPath, kFbrMaxFileBytes, text, error)) {
        message = "Can not open file !";
        return false;
    }
    std::vector<FiberRecord> fibers;
    if (!ParseFiberPointList(text, inputPath, fibers, message))
        return false;
    if (!WriteFileReplacing(outputPath, ConvertedFiberText(fibers), error)) {
        message = "Can not open file !";
        return false;
    }
    model.m_pFibers = std::move(fibers);
    model.m_nFibers = static_cast<std::int32_t>(model.m_pFibers.size());
    return true;
}

}  // namespace gy
