#include "scripting/languages/VbsBuiltins.h"

#include "platform/AsciiCase.h"
#include "platform/MessageBox.h"
#include "scripting/languages/VbsInterpreter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <unordered_map>

namespace {

using VbsArgs = std::vector<CVbsValue>;

bool VbsHas(const VbsArgs& a, std::size_t k)
{
    return k < a.size() && a[k].type != VbsType::Missing;
}

bool VbsArgIsNull(const CVbsValue& v)
{
    return v.type == VbsType::Null;
}

// A date argument: a date, a number, or a text holding either.
double VbsDateArg(const CVbsValue& in)
{
    const CVbsValue v = VbsDefaultValue(in);
    if (v.type == VbsType::Date)
        return v.d;
    if (v.type == VbsType::String) {
        double d = 0.0;
        if (VbsParseDate(v.Str(), d) || VbsParseNumber(v.Str(), d))
            return d;
        VbsRaise(kVbsErrTypeMismatch, v.Str().size() <= 40 ? "[string: \"" + v.Str() + "\"]" : std::string());
    }
    return VbsToDouble(v);
}

VbsDateParts VbsPartsOf(double date)
{
    VbsDateParts p;
    if (!VbsDateToParts(date, p))
        VbsRaise(kVbsErrInvalidCall);
    return p;
}

double VbsNowSerial(bool withDate, bool withTime)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    double d = withDate ? VbsDateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) : 0.0;
    if (withTime)
        d += VbsTimeSerial(local.tm_hour, local.tm_min, local.tm_sec);
    return d;
}

// Text comparison mode: 0 binary, 1 text.
bool VbsTextCompare(const VbsArgs& a, std::size_t k)
{
    if (!VbsHas(a, k))
        return false;
    const std::int32_t mode = VbsToLong(a[k]);
    if (mode < 0 || mode > 2)
        VbsRaise(kVbsErrInvalidCall);
    return mode != 0;
}

// The text as the comparison sees it; its byte offsets are those of s.
std::string VbsFoldIf(const std::string& s, bool text)
{
    return text ? VbsFoldCase(s) : s;
}

// The character index (0-based) of the byte offset.
std::size_t VbsCharIndex(const std::string& s, std::size_t byteOffset)
{
    return VbsLength(std::string_view(s).substr(0, byteOffset));
}

CVbsValue VbsNewArray(std::vector<CVbsValue> items)
{
    auto a = std::make_shared<CVbsArray>();
    a->upper = {static_cast<std::int32_t>(items.size()) - 1};
    a->items = std::move(items);
    return CVbsValue::Array(std::move(a));
}

const CVbsArray& VbsArrayArg(const CVbsValue& v)
{
    if (v.type != VbsType::Array || !v.array)
        VbsRaise(kVbsErrTypeMismatch);
    return *v.array;
}

std::string VbsCheckedText(std::size_t count, const std::string& unit)
{
    if (count * std::max<std::size_t>(unit.size(), 1) > kVbsMaxText)
        VbsRaise(kVbsErrOutOfMemory);
    std::string s;
    s.reserve(count * unit.size());
    for (std::size_t k = 0; k < count; ++k)
        s += unit;
    return s;
}

// ---- conversions ---------------------------------------------------------

void VbsFnCBool(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Boolean(VbsToBoolean(a[0])); }

void VbsFnCByte(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t v = VbsToLong(a[0]);
    if (v < 0 || v > 255)
        VbsRaise(kVbsErrOverflow);
    r = CVbsValue::Byte(v);
}

void VbsFnCInt(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Integer(VbsToInteger(a[0])); }
void VbsFnCLng(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Long(VbsToLong(a[0])); }
void VbsFnCDbl(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Double(VbsToDouble(a[0])); }

void VbsFnCSng(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsToDouble(a[0]);
    if (std::fabs(d) > 3.402823466e38)
        VbsRaise(kVbsErrOverflow);
    r = CVbsValue::Single(static_cast<double>(static_cast<float>(d)));
}

void VbsFnCStr(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    // A text is itself (its bytes shared, not copied).
    r = a[0].type == VbsType::String ? a[0] : CVbsValue::String(VbsToString(a[0]));
}

void VbsFnCDate(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsDateArg(a[0]);
    VbsPartsOf(d);
    r = CVbsValue::Date(d);
}

// Hex and Oct: negative numbers as their two's complement in 16 bits when
// the value is an Integer or Byte, else in 32 bits.
std::string VbsRadix(const CVbsValue& in, unsigned base)
{
    const CVbsValue v = VbsToNumber(in);
    const std::int32_t n = VbsToLong(v);
    std::uint32_t u = static_cast<std::uint32_t>(n);
    if (n < 0 && (v.type == VbsType::Integer || v.type == VbsType::Byte))
        u &= 0xFFFFu;
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s += digits[u % base];
        u /= base;
    } while (u != 0);
    std::reverse(s.begin(), s.end());
    return s;
}

void VbsFnHex(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    r = VbsArgIsNull(a[0]) ? CVbsValue::Null() : CVbsValue::String(VbsRadix(a[0], 16));
}

void VbsFnOct(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    r = VbsArgIsNull(a[0]) ? CVbsValue::Null() : CVbsValue::String(VbsRadix(a[0], 8));
}

// ---- mathematics ---------------------------------------------------------

void VbsFnAbs(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const CVbsValue v = VbsToNumber(a[0]);
    if (v.type == VbsType::Null)
        r = v;
    else if (VbsCompare(v, CVbsValue::Integer(0)) < 0)
        r = VbsNegate(v);
    else
        r = v;
}

// Int and Fix keep the number's subtype.
CVbsValue VbsRounded(const CVbsValue& in, double (*round)(double))
{
    const CVbsValue v = VbsToNumber(in);
    switch (v.type) {
    case VbsType::Null:
    case VbsType::Byte:
    case VbsType::Integer:
    case VbsType::Long: return v;
    case VbsType::Single: return CVbsValue::Single(round(v.d));
    case VbsType::Date: return CVbsValue::Date(round(v.d));
    default: return CVbsValue::Double(round(v.d));
    }
}

void VbsFnInt(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = VbsRounded(a[0], [](double d) { return std::floor(d); }); }
void VbsFnFix(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = VbsRounded(a[0], [](double d) { return std::trunc(d); }); }

void VbsFnRound(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    const CVbsValue v = VbsToNumber(a[0]);
    const std::int32_t digits = VbsHas(a, 1) ? VbsToLong(a[1]) : 0;
    if (digits < 0)
        VbsRaise(kVbsErrInvalidCall);
    if (v.type == VbsType::Byte || v.type == VbsType::Integer || v.type == VbsType::Long) {
        r = v;
        return;
    }
    double d = v.d;
    if (digits > 0 && digits <= 15) {
        const double scale = std::pow(10.0, digits);
        const double scaled = d * scale;
        if (std::fabs(scaled) < 1e300)
            d = std::nearbyint(scaled) / scale;
    } else if (digits == 0) {
        d = std::nearbyint(d);
    }
    r = v.type == VbsType::Single ? CVbsValue::Single(d) : CVbsValue::Double(d);
}

void VbsFnSgn(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsToDouble(a[0]);
    r = CVbsValue::Integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}

void VbsFnSqr(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsToDouble(a[0]);
    if (d < 0)
        VbsRaise(kVbsErrInvalidCall);
    r = CVbsValue::Double(std::sqrt(d));
}

void VbsFnLog(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsToDouble(a[0]);
    if (d <= 0)
        VbsRaise(kVbsErrInvalidCall);
    r = CVbsValue::Double(std::log(d));
}

void VbsFnExp(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = std::exp(VbsToDouble(a[0]));
    if (std::isinf(d))
        VbsRaise(kVbsErrOverflow);
    r = CVbsValue::Double(d);
}

void VbsFnAtn(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Double(std::atan(VbsToDouble(a[0]))); }
void VbsFnCos(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Double(std::cos(VbsToDouble(a[0]))); }
void VbsFnSin(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Double(std::sin(VbsToDouble(a[0]))); }
void VbsFnTan(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Double(std::tan(VbsToDouble(a[0]))); }

void VbsFnRnd(CVbsInterpreter& in, VbsArgs& a, CVbsValue& r)
{
    const bool has = VbsHas(a, 0);
    r = CVbsValue::Single(in.NextRandom(has ? VbsToDouble(a[0]) : 0.0, has));
}

void VbsFnRGB(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    std::int32_t c[3];
    for (int k = 0; k < 3; ++k) {
        const std::int32_t v = VbsToLong(a[static_cast<std::size_t>(k)]);
        if (v < 0)
            VbsRaise(kVbsErrInvalidCall);
        c[k] = std::min(v, 255);
    }
    r = CVbsValue::Long(c[0] + 256 * c[1] + 65536 * c[2]);
}

// ---- texts ---------------------------------------------------------------

void VbsFnLen(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    r = CVbsValue::Long(static_cast<std::int32_t>(VbsTextOf(a[0])->Length()));
}

std::int32_t VbsCountArg(const CVbsValue& v)
{
    const std::int32_t n = VbsToLong(v);
    if (n < 0)
        VbsRaise(kVbsErrInvalidCall);
    return n;
}

void VbsFnLeft(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t n = VbsCountArg(a[1]);
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    const auto s = VbsTextOf(a[0]);
    r = CVbsValue::String(s->Bytes().substr(0, s->ByteOffset(static_cast<std::size_t>(n))));
}

void VbsFnRight(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t n = VbsCountArg(a[1]);
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    const auto s = VbsTextOf(a[0]);
    const std::size_t length = s->Length();
    const std::size_t from = length > static_cast<std::size_t>(n) ? length - static_cast<std::size_t>(n) : 0;
    r = CVbsValue::String(s->Bytes().substr(s->ByteOffset(from)));
}

void VbsFnMid(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t start = VbsToLong(a[1]);
    if (start < 1)
        VbsRaise(kVbsErrInvalidCall);
    const bool hasLength = VbsHas(a, 2);
    const std::int32_t n = hasLength ? VbsCountArg(a[2]) : 0;
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    const auto s = VbsTextOf(a[0]);
    const std::size_t from = s->ByteOffset(static_cast<std::size_t>(start - 1));
    if (!hasLength) {
        r = CVbsValue::String(s->Bytes().substr(from));
        return;
    }
    const std::size_t to = s->ByteOffset(static_cast<std::size_t>(start - 1) + static_cast<std::size_t>(n));
    r = CVbsValue::String(s->Bytes().substr(from, to - from));
}

template <typename F>
void VbsTextFunction(VbsArgs& a, CVbsValue& r, F f)
{
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    r = CVbsValue::String(f(VbsToString(a[0])));
}

void VbsFnLCase(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsTextFunction(a, r, [](const std::string& s) { return VbsLower(s); });
}

void VbsFnUCase(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsTextFunction(a, r, [](const std::string& s) { return VbsUpper(s); });
}

void VbsFnLTrim(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsTextFunction(a, r, [](const std::string& s) {
        const std::size_t p = s.find_first_not_of(' ');
        return p == std::string::npos ? std::string() : s.substr(p);
    });
}

void VbsFnRTrim(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsTextFunction(a, r, [](const std::string& s) {
        const std::size_t p = s.find_last_not_of(' ');
        return p == std::string::npos ? std::string() : s.substr(0, p + 1);
    });
}

void VbsFnTrim(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsTextFunction(a, r, [](const std::string& s) {
        const std::size_t p = s.find_first_not_of(' ');
        if (p == std::string::npos)
            return std::string();
        return s.substr(p, s.find_last_not_of(' ') - p + 1);
    });
}

void VbsFnStrReverse(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0]))
        VbsRaise(kVbsErrInvalidNull);
    const std::string s = VbsToString(a[0]);
    std::string out;
    out.reserve(s.size());
    std::size_t end = s.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        out.append(s, start, end - start);
        end = start;
    }
    r = CVbsValue::String(std::move(out));
}

void VbsFnSpace(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    r = CVbsValue::String(VbsCheckedText(static_cast<std::size_t>(VbsCountArg(a[0])), " "));
}

void VbsFnString(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t n = VbsCountArg(a[0]);
    if (VbsArgIsNull(a[1])) {
        r = CVbsValue::Null();
        return;
    }
    const CVbsValue c = VbsDefaultValue(a[1]);
    std::string unit;
    if (c.type == VbsType::String) {
        if (c.Str().empty())
            VbsRaise(kVbsErrInvalidCall);
        unit = VbsCharacter(VbsFirstCodePoint(c.Str()));
    } else {
        unit = VbsCharacter(static_cast<std::uint32_t>(VbsToLong(c)) % 256u);
    }
    r = CVbsValue::String(VbsCheckedText(static_cast<std::size_t>(n), unit));
}

void VbsFnAsc(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::string s = VbsToString(a[0]);
    if (s.empty())
        VbsRaise(kVbsErrInvalidCall);
    r = CVbsValue::Integer(static_cast<std::int32_t>(VbsFirstCodePoint(s) & 0xFFFF));
}

void VbsFnChr(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t c = VbsToLong(a[0]);
    if (c < 0 || c > 0xFFFF)
        VbsRaise(kVbsErrInvalidCall);
    r = CVbsValue::String(VbsCharacter(static_cast<std::uint32_t>(c)));
}

// InStr([start,] s1, s2[, compare]).
void VbsFnInStr(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    std::size_t k = 0;
    std::int32_t start = 1;
    if (a.size() >= 3) {
        if (VbsHas(a, 0))
            start = VbsToLong(a[0]);
        k = 1;
        if (start < 1)
            VbsRaise(kVbsErrInvalidCall);
    }
    if (k + 1 >= a.size())
        VbsRaise(kVbsErrWrongArguments, "InStr");
    if (VbsArgIsNull(a[k]) || VbsArgIsNull(a[k + 1])) {
        r = CVbsValue::Null();
        return;
    }
    const bool text = VbsTextCompare(a, k + 2);
    // The texts as they are (no copy of a long text searched piece by piece
    // from a start); folded for text compare, whose byte offsets are theirs.
    const auto s1 = VbsTextOf(a[k]), s2 = VbsTextOf(a[k + 1]);
    if (static_cast<std::size_t>(start - 1) > s1->Length()) {
        r = CVbsValue::Long(0);
        return;
    }
    const std::size_t from = s1->ByteOffset(static_cast<std::size_t>(start - 1));
    const std::size_t found = text ? VbsFoldCase(s1->Bytes()).find(VbsFoldCase(s2->Bytes()), from)
                                   : s1->Bytes().find(s2->Bytes(), from);
    // The characters before the match: start - 1, and those from the start to it.
    r = CVbsValue::Long(found == std::string::npos
                            ? 0
                            : start + static_cast<std::int32_t>(
                                          VbsLength(std::string_view(s1->Bytes()).substr(from, found - from))));
}

void VbsFnInStrRev(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0]) || VbsArgIsNull(a[1])) {
        r = CVbsValue::Null();
        return;
    }
    const bool text = VbsTextCompare(a, 3);
    const std::string s1 = VbsFoldIf(VbsToString(a[0]), text), s2 = VbsFoldIf(VbsToString(a[1]), text);
    const std::int32_t start = VbsHas(a, 2) ? VbsToLong(a[2]) : -1;
    if (start == 0 || start < -1)
        VbsRaise(kVbsErrInvalidCall);
    const std::size_t length = VbsLength(s1);
    const std::size_t last = start == -1 ? length : std::min<std::size_t>(length, static_cast<std::size_t>(start));
    // The match must end at or before character `last`.
    const std::size_t endByte = VbsByteOffset(s1, last);
    if (s2.size() > endByte) {
        r = CVbsValue::Long(s2.empty() ? static_cast<std::int32_t>(last) : 0);
        return;
    }
    const std::size_t found = s1.rfind(s2, endByte - s2.size());
    if (s2.empty())
        r = CVbsValue::Long(static_cast<std::int32_t>(last));
    else
        r = CVbsValue::Long(found == std::string::npos ? 0 : static_cast<std::int32_t>(VbsCharIndex(s1, found)) + 1);
}

void VbsFnReplace(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0]))
        VbsRaise(kVbsErrInvalidNull);
    const std::string s = VbsToString(a[0]), find = VbsToString(a[1]), with = VbsToString(a[2]);
    const std::int32_t start = VbsHas(a, 3) ? VbsToLong(a[3]) : 1;
    const std::int32_t count = VbsHas(a, 4) ? VbsToLong(a[4]) : -1;
    if (start < 1 || count < -1)
        VbsRaise(kVbsErrInvalidCall);
    const bool text = VbsTextCompare(a, 5);
    // The result begins at start.
    const std::string tail = s.substr(VbsByteOffset(s, static_cast<std::size_t>(start - 1)));
    if (find.empty() || count == 0) {
        r = CVbsValue::String(tail);
        return;
    }
    const std::string haystack = VbsFoldIf(tail, text), needle = VbsFoldIf(find, text);
    std::string out;
    std::size_t pos = 0;
    std::int32_t done = 0;
    while (count < 0 || done < count) {
        const std::size_t found = haystack.find(needle, pos);
        if (found == std::string::npos)
            break;
        out.append(tail, pos, found - pos);
        out += with;
        if (out.size() > kVbsMaxText)
            VbsRaise(kVbsErrOutOfMemory);
        pos = found + needle.size();
        ++done;
    }
    out.append(tail, pos, std::string::npos);
    r = CVbsValue::String(std::move(out));
}

void VbsFnStrComp(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0]) || VbsArgIsNull(a[1])) {
        r = CVbsValue::Null();
        return;
    }
    const bool text = VbsTextCompare(a, 2);
    const int c = VbsFoldIf(VbsToString(a[0]), text).compare(VbsFoldIf(VbsToString(a[1]), text));
    r = CVbsValue::Integer(c < 0 ? -1 : c > 0 ? 1 : 0);
}

void VbsFnSplit(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0]))
        VbsRaise(kVbsErrInvalidNull);
    const std::string s = VbsToString(a[0]);
    const std::string delimiter = VbsHas(a, 1) ? VbsToString(a[1]) : " ";
    const std::int32_t count = VbsHas(a, 2) ? VbsToLong(a[2]) : -1;
    if (count < -1)
        VbsRaise(kVbsErrInvalidCall);
    const bool text = VbsTextCompare(a, 3);
    std::vector<CVbsValue> parts;
    if (s.empty() || count == 0) {
        r = VbsNewArray(std::move(parts));
        return;
    }
    if (delimiter.empty()) {
        parts.push_back(CVbsValue::String(s));
        r = VbsNewArray(std::move(parts));
        return;
    }
    const std::string haystack = VbsFoldIf(s, text), needle = VbsFoldIf(delimiter, text);
    std::size_t pos = 0;
    while (count < 0 || static_cast<std::int32_t>(parts.size()) + 1 < count) {
        const std::size_t found = haystack.find(needle, pos);
        if (found == std::string::npos)
            break;
        parts.push_back(CVbsValue::String(s.substr(pos, found - pos)));
        if (parts.size() > kVbsMaxItems)
            VbsRaise(kVbsErrOutOfMemory);
        pos = found + needle.size();
    }
    parts.push_back(CVbsValue::String(s.substr(pos)));
    r = VbsNewArray(std::move(parts));
}

void VbsFnJoin(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const CVbsArray& array = VbsArrayArg(a[0]);
    if (array.upper.size() > 1)
        VbsRaise(kVbsErrSubscript);
    const std::string delimiter = VbsHas(a, 1) ? VbsToString(a[1]) : " ";
    std::string out;
    for (std::size_t k = 0; k < array.items.size(); ++k) {
        if (k > 0)
            out += delimiter;
        out += VbsToString(array.items[k]);
        if (out.size() > kVbsMaxText)
            VbsRaise(kVbsErrOutOfMemory);
    }
    r = CVbsValue::String(std::move(out));
}

void VbsFnFilter(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const CVbsArray& array = VbsArrayArg(a[0]);
    if (array.upper.size() > 1)
        VbsRaise(kVbsErrSubscript);
    const bool include = VbsHas(a, 2) ? VbsToBoolean(a[2]) : true;
    const bool text = VbsTextCompare(a, 3);
    const std::string value = VbsFoldIf(VbsToString(a[1]), text);
    std::vector<CVbsValue> kept;
    for (const CVbsValue& item : array.items) {
        const std::string s = VbsToString(item);
        if ((VbsFoldIf(s, text).find(value) != std::string::npos) == include)
            kept.push_back(CVbsValue::String(s));
    }
    r = VbsNewArray(std::move(kept));
}

// ---- arrays and types ------------------------------------------------------

void VbsFnArray(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    std::vector<CVbsValue> items;
    items.reserve(a.size());
    for (const CVbsValue& v : a)
        items.push_back(VbsCopy(v));
    r = VbsNewArray(std::move(items));
}

void VbsBound(VbsArgs& a, CVbsValue& r, bool upper)
{
    const CVbsArray& array = VbsArrayArg(a[0]);
    const std::int32_t dimension = VbsHas(a, 1) ? VbsToLong(a[1]) : 1;
    if (dimension < 1 || static_cast<std::size_t>(dimension) > array.upper.size())
        VbsRaise(kVbsErrSubscript);
    r = CVbsValue::Long(upper ? array.upper[static_cast<std::size_t>(dimension - 1)] : 0);
}

void VbsFnUBound(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { VbsBound(a, r, true); }
void VbsFnLBound(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { VbsBound(a, r, false); }

void VbsFnIsArray(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Boolean(a[0].type == VbsType::Array); }
void VbsFnIsEmpty(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Boolean(a[0].type == VbsType::Empty); }
void VbsFnIsNull(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Boolean(a[0].type == VbsType::Null); }
void VbsFnIsObject(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Boolean(a[0].type == VbsType::Object); }

void VbsFnIsNumeric(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const CVbsValue& v = a[0];
    bool numeric = false;
    if (v.type == VbsType::String) {
        double d = 0.0;
        numeric = VbsParseNumber(v.Str(), d);
    } else {
        numeric = v.type == VbsType::Empty || (v.IsNumeric() && v.type != VbsType::Date);
    }
    r = CVbsValue::Boolean(numeric);
}

void VbsFnIsDate(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const CVbsValue& v = a[0];
    double d = 0.0;
    r = CVbsValue::Boolean(v.type == VbsType::Date || (v.type == VbsType::String && VbsParseDate(v.Str(), d)));
}

void VbsFnTypeName(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::String(VbsTypeName(a[0])); }
void VbsFnVarType(CVbsInterpreter&, VbsArgs& a, CVbsValue& r) { r = CVbsValue::Integer(VbsVarType(a[0])); }

// ---- dates ---------------------------------------------------------------

void VbsFnNow(CVbsInterpreter&, VbsArgs&, CVbsValue& r) { r = CVbsValue::Date(VbsNowSerial(true, true)); }
void VbsFnDate(CVbsInterpreter&, VbsArgs&, CVbsValue& r) { r = CVbsValue::Date(VbsNowSerial(true, false)); }
void VbsFnTime(CVbsInterpreter&, VbsArgs&, CVbsValue& r) { r = CVbsValue::Date(VbsNowSerial(false, true)); }

template <typename F>
void VbsDatePartFunction(VbsArgs& a, CVbsValue& r, F f)
{
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    r = CVbsValue::Integer(f(VbsPartsOf(VbsDateArg(a[0]))));
}

void VbsFnYear(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsDatePartFunction(a, r, [](const VbsDateParts& p) { return p.year; });
}
void VbsFnMonth(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsDatePartFunction(a, r, [](const VbsDateParts& p) { return p.month; });
}
void VbsFnDay(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsDatePartFunction(a, r, [](const VbsDateParts& p) { return p.day; });
}
void VbsFnHour(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsDatePartFunction(a, r, [](const VbsDateParts& p) { return p.hour; });
}
void VbsFnMinute(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsDatePartFunction(a, r, [](const VbsDateParts& p) { return p.minute; });
}
void VbsFnSecond(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    VbsDatePartFunction(a, r, [](const VbsDateParts& p) { return p.second; });
}

std::int32_t VbsFirstDay(const VbsArgs& a, std::size_t k)
{
    if (!VbsHas(a, k))
        return 1;
    const std::int32_t d = VbsToLong(a[k]);
    if (d < 0 || d > 7)
        VbsRaise(kVbsErrInvalidCall);
    return d == 0 ? 1 : d;
}

// The weekday of a date counted from the first day of the week (1..7).
int VbsRelativeWeekday(double date, std::int32_t firstDay)
{
    return (VbsWeekday(date) - firstDay + 7) % 7 + 1;
}

void VbsFnWeekday(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    if (VbsArgIsNull(a[0])) {
        r = CVbsValue::Null();
        return;
    }
    const double d = VbsDateArg(a[0]);
    VbsPartsOf(d);
    r = CVbsValue::Integer(VbsRelativeWeekday(d, VbsFirstDay(a, 1)));
}

const char* const kVbsMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
const char* const kVbsDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string VbsNameOf(const char* full, bool abbreviate)
{
    std::string s = full;
    return abbreviate ? s.substr(0, 3) : s;
}

void VbsFnMonthName(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t m = VbsToLong(a[0]);
    if (m < 1 || m > 12)
        VbsRaise(kVbsErrInvalidCall);
    r = CVbsValue::String(VbsNameOf(kVbsMonthNames[m - 1], VbsHas(a, 1) && VbsToBoolean(a[1])));
}

void VbsFnWeekdayName(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const std::int32_t d = VbsToLong(a[0]);
    if (d < 1 || d > 7)
        VbsRaise(kVbsErrInvalidCall);
    const std::int32_t first = VbsFirstDay(a, 2);
    r = CVbsValue::String(VbsNameOf(kVbsDayNames[(d - 1 + first - 1) % 7], VbsHas(a, 1) && VbsToBoolean(a[1])));
}

void VbsFnDateSerial(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsDateSerial(VbsToInteger(a[0]), VbsToInteger(a[1]), VbsToInteger(a[2]));
    VbsPartsOf(d);
    r = CVbsValue::Date(d);
}

void VbsFnTimeSerial(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    double t = VbsTimeSerial(VbsToInteger(a[0]), VbsToInteger(a[1]), VbsToInteger(a[2]));
    // A negative time counts back from midnight of day 0.
    if (t < 0)
        t = -1.0 - t + 2.0 * (t - std::floor(t)) - 1.0 + 1.0;
    r = CVbsValue::Date(t);
}

void VbsFnDateValue(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsDateArg(a[0]);
    VbsPartsOf(d);
    r = CVbsValue::Date(std::trunc(d));
}

void VbsFnTimeValue(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsDateArg(a[0]);
    VbsPartsOf(d);
    r = CVbsValue::Date(std::fabs(d - std::trunc(d)));
}

// The interval names of DateAdd, DateDiff and DatePart.
enum class VbsInterval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

VbsInterval VbsIntervalArg(const CVbsValue& v)
{
    const std::string s = VbsLower(VbsToString(v));
    static const std::unordered_map<std::string, VbsInterval> names = {
        {"yyyy", VbsInterval::Year}, {"q", VbsInterval::Quarter},  {"m", VbsInterval::Month},
        {"y", VbsInterval::DayOfYear}, {"d", VbsInterval::Day},    {"w", VbsInterval::Weekday},
        {"ww", VbsInterval::Week},   {"h", VbsInterval::Hour},     {"n", VbsInterval::Minute},
        {"s", VbsInterval::Second}};
    const auto it = names.find(s);
    if (it == names.end())
        VbsRaise(kVbsErrInvalidCall);
    return it->second;
}

void VbsFnDateAdd(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const VbsInterval interval = VbsIntervalArg(a[0]);
    const double n = std::trunc(VbsToDouble(a[1]));
    const double d = VbsDateArg(a[2]);
    const VbsDateParts p = VbsPartsOf(d);
    double out = d;
    const double time = std::fabs(d - std::trunc(d));
    const auto addMonths = [&](double months) {
        if (std::fabs(months) > 120000)
            VbsRaise(kVbsErrInvalidCall);
        const int total = p.month - 1 + static_cast<int>(months);
        const int year = p.year + (total >= 0 ? total / 12 : -((11 - total) / 12));
        const int month = ((total % 12) + 12) % 12 + 1;
        // The day is clamped to the new month's length.
        const double last = VbsDateSerial(year, month + 1, 0);
        VbsDateParts lastParts;
        VbsDateToParts(last, lastParts);
        const double day = VbsDateSerial(year, month, std::min(p.day, lastParts.day));
        return day + (day < 0 ? -time : time);
    };
    switch (interval) {
    case VbsInterval::Year: out = addMonths(n * 12); break;
    case VbsInterval::Quarter: out = addMonths(n * 3); break;
    case VbsInterval::Month: out = addMonths(n); break;
    case VbsInterval::DayOfYear:
    case VbsInterval::Day:
    case VbsInterval::Weekday: out = d + n; break;
    case VbsInterval::Week: out = d + 7 * n; break;
    case VbsInterval::Hour: out = d + n / 24.0; break;
    case VbsInterval::Minute: out = d + n / 1440.0; break;
    case VbsInterval::Second: out = d + n / 86400.0; break;
    }
    VbsPartsOf(out);
    r = CVbsValue::Date(out);
}

void VbsFnDateDiff(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const VbsInterval interval = VbsIntervalArg(a[0]);
    const double d1 = VbsDateArg(a[1]), d2 = VbsDateArg(a[2]);
    const VbsDateParts p1 = VbsPartsOf(d1), p2 = VbsPartsOf(d2);
    const std::int32_t firstDay = VbsFirstDay(a, 3);
    double out = 0;
    const double days = std::floor(d2) - std::floor(d1);
    const double seconds = std::round((d2 - d1) * 86400.0);
    switch (interval) {
    case VbsInterval::Year: out = p2.year - p1.year; break;
    case VbsInterval::Quarter: out = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3); break;
    case VbsInterval::Month: out = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month); break;
    case VbsInterval::DayOfYear:
    case VbsInterval::Day: out = days; break;
    case VbsInterval::Weekday: out = std::trunc(days / 7); break;
    case VbsInterval::Week: {
        // Week boundaries (first days of the week) crossed.
        const double start1 = std::floor(d1) - (VbsRelativeWeekday(d1, firstDay) - 1);
        const double start2 = std::floor(d2) - (VbsRelativeWeekday(d2, firstDay) - 1);
        out = (start2 - start1) / 7;
        break;
    }
    case VbsInterval::Hour:
        out = std::floor(d2 * 24.0 + 1e-9) - std::floor(d1 * 24.0 + 1e-9);
        break;
    case VbsInterval::Minute:
        out = std::floor(d2 * 1440.0 + 1e-9) - std::floor(d1 * 1440.0 + 1e-9);
        break;
    case VbsInterval::Second: out = seconds; break;
    }
    r = std::fabs(out) <= 2147483647.0 ? CVbsValue::Long(static_cast<std::int32_t>(out)) : CVbsValue::Double(out);
}

void VbsFnDatePart(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const VbsInterval interval = VbsIntervalArg(a[0]);
    const double d = VbsDateArg(a[1]);
    const VbsDateParts p = VbsPartsOf(d);
    const std::int32_t firstDay = VbsFirstDay(a, 2);
    std::int32_t out = 0;
    const double jan1 = VbsDateSerial(p.year, 1, 1);
    switch (interval) {
    case VbsInterval::Year: out = p.year; break;
    case VbsInterval::Quarter: out = (p.month - 1) / 3 + 1; break;
    case VbsInterval::Month: out = p.month; break;
    case VbsInterval::DayOfYear: out = static_cast<std::int32_t>(std::floor(d) - jan1) + 1; break;
    case VbsInterval::Day: out = p.day; break;
    case VbsInterval::Weekday: out = VbsRelativeWeekday(d, firstDay); break;
    case VbsInterval::Week: {
        const double weekStartJan1 = jan1 - (VbsRelativeWeekday(jan1, firstDay) - 1);
        const double weekStart = std::floor(d) - (VbsRelativeWeekday(d, firstDay) - 1);
        out = static_cast<std::int32_t>((weekStart - weekStartJan1) / 7) + 1;
        break;
    }
    case VbsInterval::Hour: out = p.hour; break;
    case VbsInterval::Minute: out = p.minute; break;
    case VbsInterval::Second: out = p.second; break;
    }
    r = CVbsValue::Integer(out);
}

void VbsFnFormatDateTime(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    const double d = VbsDateArg(a[0]);
    const VbsDateParts p = VbsPartsOf(d);
    const std::int32_t format = VbsHas(a, 1) ? VbsToLong(a[1]) : 0;
    char buf[96];
    switch (format) {
    case 0: r = CVbsValue::String(VbsFormatDate(d)); return;
    case 1:
        std::snprintf(buf, sizeof buf, "%s, %s %d, %04d", kVbsDayNames[VbsWeekday(d) - 1], kVbsMonthNames[p.month - 1],
                      p.day, p.year);
        break;
    case 2: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day); break;
    case 3: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second); break;
    case 4: std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour, p.minute); break;
    default: VbsRaise(kVbsErrInvalidCall);
    }
    r = CVbsValue::String(buf);
}

// FormatNumber and FormatPercent: digits after the point (default 2), a
// leading zero, parentheses for negative numbers, groups of thousands.
std::string VbsFormatFixed(const VbsArgs& a, double value)
{
    const auto option = [&](std::size_t k, std::int32_t fallback) {
        if (!VbsHas(a, k))
            return fallback;
        const std::int32_t v = VbsToLong(a[k]);
        return v == -2 ? fallback : v;
    };
    const std::int32_t digits = option(1, 2);
    if (digits < 0 || digits > 99)
        VbsRaise(kVbsErrInvalidCall);
    const bool leadingZero = option(2, -1) != 0;
    const bool parens = option(3, 0) != 0;
    const bool group = option(4, -1) != 0;
    if (!std::isfinite(value) || std::fabs(value) >= 1e300)
        VbsRaise(kVbsErrOverflow);
    const bool negative = value < 0;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(digits), std::fabs(value));
    std::string s = buf;
    for (char& c : s)
        if (c == ',')
            c = '.';
    std::size_t point = s.find('.');
    std::string whole = s.substr(0, point == std::string::npos ? s.size() : point);
    std::string fraction = point == std::string::npos ? std::string() : s.substr(point);
    if (whole == "0" && !leadingZero && !fraction.empty())
        whole.clear();
    if (group && whole.size() > 3) {
        std::string grouped;
        const std::size_t lead = whole.size() % 3;
        for (std::size_t k = 0; k < whole.size(); ++k) {
            if (k > 0 && (k - lead) % 3 == 0 && k >= lead)
                grouped += ',';
            grouped += whole[k];
        }
        whole = grouped;
    }
    s = whole + fraction;
    bool zero = true;
    for (char c : s)
        if (c >= '1' && c <= '9')
            zero = false;
    if (negative && !zero)
        s = parens ? "(" + s + ")" : "-" + s;
    return s;
}

void VbsFnFormatNumber(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    r = CVbsValue::String(VbsFormatFixed(a, VbsToDouble(a[0])));
}

void VbsFnFormatPercent(CVbsInterpreter&, VbsArgs& a, CVbsValue& r)
{
    r = CVbsValue::String(VbsFormatFixed(a, VbsToDouble(a[0]) * 100.0) + "%");
}

// ---- the program around the script ----------------------------------------

void VbsFnCreateObject(CVbsInterpreter& in, VbsArgs& a, CVbsValue& r)
{
    const std::string progId = VbsToString(a[0]);
    if (VbsHas(a, 1) && !VbsToString(a[1]).empty())
        VbsRaise(kVbsErrCannotCreate, progId + " on another computer");
    std::shared_ptr<CVbsObject> object = in.Host().createObject ? in.Host().createObject(progId) : nullptr;
    if (!object)
        VbsRaise(kVbsErrCannotCreate, progId);
    r = CVbsValue::Object(std::move(object));
}

void VbsFnMsgBox(CVbsInterpreter& in, VbsArgs& a, CVbsValue& r)
{
    const std::string prompt = VbsToString(a[0]);
    const std::int32_t buttons = VbsHas(a, 1) ? VbsToLong(a[1]) : 0;
    const std::string title = VbsHas(a, 2) ? VbsToString(a[2]) : std::string();
    int answer = 0;
    if (in.Host().messageBox)
        answer = in.Host().messageBox(prompt, buttons, title);
    else
        answer = GyMessageBox(prompt, static_cast<unsigned>(buttons) & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK));
    r = CVbsValue::Integer(answer);
}

void VbsFnInputBox(CVbsInterpreter& in, VbsArgs& a, CVbsValue& r)
{
    const std::string prompt = VbsToString(a[0]);
    const std::string title = VbsHas(a, 1) ? VbsToString(a[1]) : std::string();
    std::string value = VbsHas(a, 2) ? VbsToString(a[2]) : std::string();
    if (in.Host().inputBox && !in.Host().inputBox(prompt, title, value))
        value.clear();
    r = CVbsValue::String(std::move(value));
}

void VbsFnScriptEngine(CVbsInterpreter&, VbsArgs&, CVbsValue& r) { r = CVbsValue::String("VBScript"); }
void VbsFnScriptEngineMajorVersion(CVbsInterpreter&, VbsArgs&, CVbsValue& r) { r = CVbsValue::Long(5); }
void VbsFnScriptEngineMinorVersion(CVbsInterpreter&, VbsArgs&, CVbsValue& r) { r = CVbsValue::Long(8); }
void VbsFnScriptEngineBuildVersion(CVbsInterpreter&, VbsArgs&, CVbsValue& r) { r = CVbsValue::Long(1); }

constexpr int kVbsMany = 1 << 20;

const VbsBuiltin kVbsBuiltins[] = {
    {"Abs", 1, 1, VbsFnAbs},
    {"Array", 0, kVbsMany, VbsFnArray},
    {"Asc", 1, 1, VbsFnAsc},
    {"Atn", 1, 1, VbsFnAtn},
    {"CBool", 1, 1, VbsFnCBool},
    {"CByte", 1, 1, VbsFnCByte},
    {"CDate", 1, 1, VbsFnCDate},
    {"CDbl", 1, 1, VbsFnCDbl},
    {"Chr", 1, 1, VbsFnChr},
    {"CInt", 1, 1, VbsFnCInt},
    {"CLng", 1, 1, VbsFnCLng},
    {"Cos", 1, 1, VbsFnCos},
    {"CreateObject", 1, 2, VbsFnCreateObject},
    {"CSng", 1, 1, VbsFnCSng},
    {"CStr", 1, 1, VbsFnCStr},
    {"Date", 0, 0, VbsFnDate},
    {"DateAdd", 3, 3, VbsFnDateAdd},
    {"DateDiff", 3, 5, VbsFnDateDiff},
    {"DatePart", 2, 4, VbsFnDatePart},
    {"DateSerial", 3, 3, VbsFnDateSerial},
    {"DateValue", 1, 1, VbsFnDateValue},
    {"Day", 1, 1, VbsFnDay},
    {"Exp", 1, 1, VbsFnExp},
    {"Filter", 2, 4, VbsFnFilter},
    {"Fix", 1, 1, VbsFnFix},
    {"FormatDateTime", 1, 2, VbsFnFormatDateTime},
    {"FormatNumber", 1, 5, VbsFnFormatNumber},
    {"FormatPercent", 1, 5, VbsFnFormatPercent},
    {"Hex", 1, 1, VbsFnHex},
    {"Hour", 1, 1, VbsFnHour},
    {"InputBox", 1, 7, VbsFnInputBox},
    {"InStr", 2, 4, VbsFnInStr},
    {"InStrRev", 2, 4, VbsFnInStrRev},
    {"Int", 1, 1, VbsFnInt},
    {"IsArray", 1, 1, VbsFnIsArray},
    {"IsDate", 1, 1, VbsFnIsDate},
    {"IsEmpty", 1, 1, VbsFnIsEmpty},
    {"IsNull", 1, 1, VbsFnIsNull},
    {"IsNumeric", 1, 1, VbsFnIsNumeric},
    {"IsObject", 1, 1, VbsFnIsObject},
    {"Join", 1, 2, VbsFnJoin},
    {"LBound", 1, 2, VbsFnLBound},
    {"LCase", 1, 1, VbsFnLCase},
    {"Left", 2, 2, VbsFnLeft},
    {"Len", 1, 1, VbsFnLen},
    {"Log", 1, 1, VbsFnLog},
    {"LTrim", 1, 1, VbsFnLTrim},
    {"Mid", 2, 3, VbsFnMid},
    {"Minute", 1, 1, VbsFnMinute},
    {"Month", 1, 1, VbsFnMonth},
    {"MonthName", 1, 2, VbsFnMonthName},
    {"MsgBox", 1, 5, VbsFnMsgBox},
    {"Now", 0, 0, VbsFnNow},
    {"Oct", 1, 1, VbsFnOct},
    {"Replace", 3, 6, VbsFnReplace},
    {"Right", 2, 2, VbsFnRight},
    {"Rnd", 0, 1, VbsFnRnd},
    {"RGB", 3, 3, VbsFnRGB},
    {"Round", 1, 2, VbsFnRound},
    {"RTrim", 1, 1, VbsFnRTrim},
    {"ScriptEngine", 0, 0, VbsFnScriptEngine},
    {"ScriptEngineBuildVersion", 0, 0, VbsFnScriptEngineBuildVersion},
    {"ScriptEngineMajorVersion", 0, 0, VbsFnScriptEngineMajorVersion},
    {"ScriptEngineMinorVersion", 0, 0, VbsFnScriptEngineMinorVersion},
    {"Second", 1, 1, VbsFnSecond},
    {"Sgn", 1, 1, VbsFnSgn},
    {"Sin", 1, 1, VbsFnSin},
    {"Space", 1, 1, VbsFnSpace},
    {"Split", 1, 4, VbsFnSplit},
    {"Sqr", 1, 1, VbsFnSqr},
    {"StrComp", 2, 3, VbsFnStrComp},
    {"String", 2, 2, VbsFnString},
    {"StrReverse", 1, 1, VbsFnStrReverse},
    {"Tan", 1, 1, VbsFnTan},
    {"Time", 0, 0, VbsFnTime},
    {"TimeSerial", 3, 3, VbsFnTimeSerial},
    {"TimeValue", 1, 1, VbsFnTimeValue},
    {"Trim", 1, 1, VbsFnTrim},
    {"TypeName", 1, 1, VbsFnTypeName},
    {"UBound", 1, 2, VbsFnUBound},
    {"UCase", 1, 1, VbsFnUCase},
    {"VarType", 1, 1, VbsFnVarType},
    {"Weekday", 1, 2, VbsFnWeekday},
    {"WeekdayName", 1, 3, VbsFnWeekdayName},
    {"Year", 1, 1, VbsFnYear},
};

struct VbsUnsupportedName {
    const char* upper;
    const char* why;
};

const VbsUnsupportedName kVbsUnsupported[] = {
    {"EVAL", "'Eval' is not supported (scripts cannot run text as code)"},
    {"EXECUTE", "'Execute' is not supported (scripts cannot run text as code)"},
    {"EXECUTEGLOBAL", "'ExecuteGlobal' is not supported (scripts cannot run text as code)"},
    {"GETREF", "'GetRef' is not supported"},
    {"GETOBJECT", "'GetObject' is not supported (use CreateObject)"},
    {"LOADPICTURE", "'LoadPicture' is not supported"},
    {"CCUR", "'CCur' is not supported (there is no Currency subtype)"},
    {"FORMATCURRENCY", "'FormatCurrency' is not supported (use FormatNumber)"},
};

const std::unordered_map<std::string, int>& VbsBuiltinIndex()
{
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        for (std::size_t k = 0; k < std::size(kVbsBuiltins); ++k)
            m.emplace(gy::AsciiUpper(kVbsBuiltins[k].name), static_cast<int>(k));
        return m;
    }();
    return index;
}

const std::unordered_map<std::string, CVbsValue>& VbsConstants()
{
    static const std::unordered_map<std::string, CVbsValue> constants = [] {
        std::unordered_map<std::string, CVbsValue> m;
        const auto integer = [&m](const char* name, std::int32_t v) { m.emplace(name, CVbsValue::Integer(v)); };
        const auto longValue = [&m](const char* name, std::int32_t v) { m.emplace(name, CVbsValue::Long(v)); };
        const auto text = [&m](const char* name, std::string v) { m.emplace(name, CVbsValue::String(std::move(v))); };
        longValue("VBBLACK", 0x000000);
        longValue("VBRED", 0x0000FF);
        longValue("VBGREEN", 0x00FF00);
        longValue("VBYELLOW", 0x00FFFF);
        longValue("VBBLUE", 0xFF0000);
        longValue("VBMAGENTA", 0xFF00FF);
        longValue("VBCYAN", 0xFFFF00);
        longValue("VBWHITE", 0xFFFFFF);
        integer("VBBINARYCOMPARE", 0);
        integer("VBTEXTCOMPARE", 1);
        integer("VBDATABASECOMPARE", 2);
        integer("VBGENERALDATE", 0);
        integer("VBLONGDATE", 1);
        integer("VBSHORTDATE", 2);
        integer("VBLONGTIME", 3);
        integer("VBSHORTTIME", 4);
        const char* days[] = {"VBSUNDAY", "VBMONDAY", "VBTUESDAY", "VBWEDNESDAY", "VBTHURSDAY", "VBFRIDAY", "VBSATURDAY"};
        for (int k = 0; k < 7; ++k)
            integer(days[k], k + 1);
        integer("VBUSESYSTEM", 0);
        integer("VBUSESYSTEMDAYOFWEEK", 0);
        integer("VBFIRSTJAN1", 1);
        integer("VBFIRSTFOURDAYS", 2);
        integer("VBFIRSTFULLWEEK", 3);
        longValue("VBOBJECTERROR", static_cast<std::int32_t>(0x80040000u));
        integer("VBOKONLY", 0);
        integer("VBOKCANCEL", 1);
        integer("VBABORTRETRYIGNORE", 2);
        integer("VBYESNOCANCEL", 3);
        integer("VBYESNO", 4);
        integer("VBRETRYCANCEL", 5);
        integer("VBCRITICAL", 16);
        integer("VBQUESTION", 32);
        integer("VBEXCLAMATION", 48);
        integer("VBINFORMATION", 64);
        integer("VBDEFAULTBUTTON1", 0);
        integer("VBDEFAULTBUTTON2", 256);
        integer("VBDEFAULTBUTTON3", 512);
        integer("VBDEFAULTBUTTON4", 768);
        integer("VBAPPLICATIONMODAL", 0);
        integer("VBSYSTEMMODAL", 4096);
        integer("VBOK", 1);
        integer("VBCANCEL", 2);
        integer("VBABORT", 3);
        integer("VBRETRY", 4);
        integer("VBIGNORE", 5);
        integer("VBYES", 6);
        integer("VBNO", 7);
        integer("VBUSEDEFAULT", -2);
        integer("VBTRUE", -1);
        integer("VBFALSE", 0);
        text("VBCR", "\r");
        text("VBCRLF", "\r\n");
        text("VBFORMFEED", "\f");
        text("VBLF", "\n");
        text("VBNEWLINE", "\n");
        text("VBNULLCHAR", std::string(1, '\0'));
        text("VBNULLSTRING", "");
        text("VBTAB", "\t");
        text("VBVERTICALTAB", "\v");
        integer("VBEMPTY", 0);
        integer("VBNULL", 1);
        integer("VBINTEGER", 2);
        integer("VBLONG", 3);
        integer("VBSINGLE", 4);
        integer("VBDOUBLE", 5);
        integer("VBCURRENCY", 6);
        integer("VBDATE", 7);
        integer("VBSTRING", 8);
        integer("VBOBJECT", 9);
        integer("VBERROR", 10);
        integer("VBBOOLEAN", 11);
        integer("VBVARIANT", 12);
        integer("VBDATAOBJECT", 13);
        integer("VBDECIMAL", 14);
        integer("VBBYTE", 17);
        integer("VBARRAY", 8192);
        return m;
    }();
    return constants;
}

} // namespace

int VbsFindBuiltin(std::string_view upperName)
{
    const auto& index = VbsBuiltinIndex();
    const auto it = index.find(std::string(upperName));
    return it == index.end() ? -1 : it->second;
}

const VbsBuiltin& VbsBuiltinAt(int index)
{
    return kVbsBuiltins[static_cast<std::size_t>(index)];
}

const char* VbsUnsupportedBuiltin(std::string_view upperName)
{
    for (const VbsUnsupportedName& u : kVbsUnsupported)
        if (upperName == u.upper)
            return u.why;
    return nullptr;
}

bool VbsFindConstant(std::string_view upperName, CVbsValue& value)
{
    const auto& constants = VbsConstants();
    const auto it = constants.find(std::string(upperName));
    if (it == constants.end())
        return false;
    value = it->second;
    return true;
}
