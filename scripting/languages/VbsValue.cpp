#include "scripting/languages/VbsValue.h"

#include "platform/AsciiCase.h"
#include "scripting/languages/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The numeric subtypes in the order arithmetic widens them.
int VbsNumericRank(VbsType t)
{
    switch (t) {
    case VbsType::Byte: return 0;
    case VbsType::Integer: return 1;
    case VbsType::Long: return 2;
    case VbsType::Single: return 3;
    case VbsType::Double: return 4;
    case VbsType::Date: return 5;
    default: return 4;
    }
}

bool VbsIsIntegral(VbsType t)
{
    return t == VbsType::Byte || t == VbsType::Integer || t == VbsType::Long;
}

// An integral result in the narrowest type from `type` on that holds it.
CVbsValue VbsIntegralResult(long long v, VbsType type)
{
    if (type == VbsType::Byte) {
        if (v >= 0 && v <= 255)
            return CVbsValue::Byte(static_cast<std::int32_t>(v));
        type = VbsType::Integer;
    }
    if (type == VbsType::Integer) {
        if (v >= -32768 && v <= 32767)
            return CVbsValue::Integer(static_cast<std::int32_t>(v));
        type = VbsType::Long;
    }
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return CVbsValue::Long(static_cast<std::int32_t>(v));
    return CVbsValue::Double(static_cast<double>(v));
}

CVbsValue VbsFloatResult(double v, VbsType type)
{
    if (std::isnan(v))
        VbsRaise(kVbsErrOverflow);
    if (std::isinf(v))
        VbsRaise(kVbsErrOverflow);
    if (type == VbsType::Date)
        return CVbsValue::Date(v);
    if (type == VbsType::Single) {
        if (std::fabs(v) <= std::numeric_limits<float>::max())
            return CVbsValue::Single(static_cast<double>(static_cast<float>(v)));
        return CVbsValue::Double(v);
    }
    return CVbsValue::Double(v);
}

// The common type of two numbers for + - *.
VbsType VbsArithmeticType(VbsType a, VbsType b)
{
    if (a == VbsType::Date || b == VbsType::Date)
        return VbsType::Date;
    const VbsType wider = VbsNumericRank(a) >= VbsNumericRank(b) ? a : b;
    if (wider == VbsType::Single && (a == VbsType::Long || b == VbsType::Long))
        return VbsType::Double;
    return wider;
}

double VbsRoundHalfEven(double v)
{
    return std::nearbyint(v); // the default rounding mode rounds half to even
}

// The integer type of \, Mod and the logical operators: Byte when both are,
// Integer when both fit, else Long.
VbsType VbsIntegerOperatorType(const CVbsValue& a, const CVbsValue& b)
{
    const auto small = [](const CVbsValue& v) {
        return v.type == VbsType::Byte || v.type == VbsType::Integer || v.type == VbsType::Boolean ||
               v.type == VbsType::Empty;
    };
    if (a.type == VbsType::Byte && b.type == VbsType::Byte)
        return VbsType::Byte;
    if (small(a) && small(b))
        return VbsType::Integer;
    return VbsType::Long;
}

std::string_view VbsTrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long VbsDaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void VbsCivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// The serial day of 1899-12-30 counted from 1970-01-01.
constexpr long long kVbsDateEpoch = -25569;

std::uint32_t VbsDecode(std::string_view s, std::size_t& i)
{
    return Utf8DecodeAt(s, i);
}

std::uint32_t VbsUpperCode(std::uint32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;
    return c;
}

std::uint32_t VbsLowerCode(std::uint32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    return c;
}

std::string VbsTwoDigits(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

CVbsValue VbsWholeValue(VbsType type, std::int32_t x)
{
    CVbsValue v;
    v.type = type;
    v.i = x;
    return v;
}

CVbsValue VbsRealValue(VbsType type, double x)
{
    CVbsValue v;
    v.type = type;
    v.d = x;
    return v;
}

} // namespace

CVbsValue CVbsValue::Null()
{
    CVbsValue v;
    v.type = VbsType::Null;
    return v;
}

CVbsValue CVbsValue::Missing()
{
    CVbsValue v;
    v.type = VbsType::Missing;
    return v;
}

CVbsValue CVbsValue::Boolean(bool b)
{
    CVbsValue v;
    v.type = VbsType::Boolean;
    v.i = b ? -1 : 0;
    return v;
}

CVbsValue CVbsValue::Byte(std::int32_t x)
{
    return VbsWholeValue(VbsType::Byte, x);
}

CVbsValue CVbsValue::Integer(std::int32_t x)
{
    return VbsWholeValue(VbsType::Integer, x);
}

CVbsValue CVbsValue::Long(std::int32_t x)
{
    return VbsWholeValue(VbsType::Long, x);
}

CVbsValue CVbsValue::Single(double x)
{
    return VbsRealValue(VbsType::Single, x);
}

CVbsValue CVbsValue::Double(double x)
{
    return VbsRealValue(VbsType::Double, x);
}

CVbsValue CVbsValue::Date(double x)
{
    return VbsRealValue(VbsType::Date, x);
}

CVbsValue CVbsValue::String(std::string x)
{
    CVbsValue v;
    v.type = VbsType::String;
    if (!x.empty())
        v.text = std::make_shared<CVbsText>(std::move(x));
    return v;
}

const std::string& CVbsValue::Str() const
{
    static const std::string empty;
    return type == VbsType::String && text ? text->Bytes() : empty;
}

void CVbsText::Count() const
{
    const std::size_t n = m_bytes.size();
    // Offsets beyond 32 bits are not marked; ByteOffset then counts from the start.
    const bool marked = n <= UINT32_MAX;
    for (std::size_t k = m_countedBytes; k < n; ++k) {
        if ((static_cast<unsigned char>(m_bytes[k]) & 0xC0) == 0x80)
            continue;
        if (marked && m_countedChars % kMark == 0)
            m_marks.push_back(static_cast<std::uint32_t>(k));
        ++m_countedChars;
    }
    m_countedBytes = n;
}

std::size_t CVbsText::Length() const
{
    Count();
    return m_countedChars;
}

std::size_t CVbsText::ByteOffset(std::size_t index) const
{
    Count();
    if (index >= m_countedChars)
        return m_bytes.size();
    // Every byte a character of its own: the index is the offset.
    if (m_countedChars == m_bytes.size())
        return index;
    if (m_bytes.size() > UINT32_MAX)
        return VbsByteOffset(m_bytes, index);
    std::size_t k = m_marks[index / kMark];
    for (std::size_t left = index % kMark; left > 0;)
        if ((static_cast<unsigned char>(m_bytes[++k]) & 0xC0) != 0x80)
            --left;
    return k;
}

std::shared_ptr<CVbsText> CVbsText::Extended(std::string_view more) const
{
    auto copy = std::make_shared<CVbsText>();
    copy->m_bytes.reserve(m_bytes.size() + more.size());
    copy->m_bytes = m_bytes;
    copy->m_bytes += more;
    copy->m_countedBytes = m_countedBytes;
    copy->m_countedChars = m_countedChars;
    copy->m_marks = m_marks;
    return copy;
}

void VbsAppendText(CVbsValue& v, std::string_view more)
{
    if (more.empty())
        return;
    if (!v.text)
        v.text = std::make_shared<CVbsText>(std::string(more));
    else if (v.text.use_count() == 1)
        v.text->Append(more);
    else
        v.text = v.text->Extended(more);
}

std::shared_ptr<const CVbsText> VbsTextOf(const CVbsValue& v)
{
    if (v.type == VbsType::String)
        return v.text ? v.text : std::make_shared<const CVbsText>();
    return std::make_shared<const CVbsText>(VbsToString(v));
}

CVbsValue CVbsValue::Object(std::shared_ptr<CVbsObject> o)
{
    CVbsValue v;
    v.type = VbsType::Object;
    v.object = std::move(o);
    return v;
}

CVbsValue CVbsValue::Nothing()
{
    CVbsValue v;
    v.type = VbsType::Object;
    return v;
}

CVbsValue CVbsValue::Array(std::shared_ptr<CVbsArray> a)
{
    CVbsValue v;
    v.type = VbsType::Array;
    v.array = std::move(a);
    return v;
}

std::shared_ptr<CVbsArray> CVbsArray::Clone(int nesting) const
{
    // Arrays in arrays nest no deeper than the copy (and the release) can recurse.
    if (nesting >= kVbsMaxNesting)
        VbsRaise(kVbsErrOutOfStack, "arrays nested too deeply");
    auto copy = std::make_shared<CVbsArray>();
    copy->upper = upper;
    copy->fixed = false;
    copy->items.reserve(items.size());
    for (const CVbsValue& v : items)
        copy->items.push_back(v.type == VbsType::Array && v.array ? CVbsValue::Array(v.array->Clone(nesting + 1)) : v);
    return copy;
}

std::ptrdiff_t CVbsArray::FlatIndex(const std::int32_t* indices, std::size_t count) const
{
    if (count != upper.size() || count == 0)
        return -1;
    std::ptrdiff_t flat = 0;
    std::ptrdiff_t stride = 1;
    for (std::size_t k = 0; k < count; ++k) {
        if (indices[k] < 0 || indices[k] > upper[k])
            return -1;
        flat += stride * indices[k];
        stride *= static_cast<std::ptrdiff_t>(upper[k]) + 1;
    }
    return flat;
}

std::string VbsErrorText(std::int32_t number)
{
    switch (number) {
    case kVbsErrInvalidCall: return "Invalid procedure call or argument";
    case kVbsErrOverflow: return "Overflow";
    case kVbsErrOutOfMemory: return "Out of memory";
    case kVbsErrSubscript: return "Subscript out of range";
    case kVbsErrArrayLocked: return "This array is fixed or temporarily locked";
    case kVbsErrDivisionByZero: return "Division by zero";
    case kVbsErrTypeMismatch: return "Type mismatch";
    case kVbsErrOutOfStack: return "Out of stack space";
    case kVbsErrObjectNotSet: return "Object variable not set";
    case kVbsErrInvalidNull: return "Invalid use of Null";
    case kVbsErrObjectRequired: return "Object required";
    case kVbsErrCannotCreate: return "ActiveX component can't create object";
    case kVbsErrNoMember: return "Object doesn't support this property or method";
    case kVbsErrWrongArguments: return "Wrong number of arguments or invalid property assignment";
    case kVbsErrNotCollection: return "Object not a collection";
    case kVbsErrUndefined: return "Variable is undefined";
    case kVbsErrIllegalAssignment: return "Illegal assignment";
    default: return std::string();
    }
}

void VbsRaise(std::int32_t number, std::string_view detail)
{
    CVbsError e;
    e.number = number;
    e.description = VbsErrorText(number);
    if (!detail.empty())
        e.description += e.description.empty() ? std::string(detail) : ": '" + std::string(detail) + "'";
    e.source = "Microsoft VBScript runtime error";
    throw e;
}

CVbsValue VbsDefaultValue(const CVbsValue& v)
{
    if (v.type != VbsType::Object)
        return v;
    if (!v.object)
        VbsRaise(kVbsErrObjectNotSet);
    const int member = v.object->DefaultMember();
    if (member < 0)
        VbsRaise(kVbsErrNoMember);
    std::vector<CVbsValue> args;
    CVbsValue result;
    v.object->Invoke(member, VbsInvoke::Get, args, result);
    if (result.type == VbsType::Object)
        VbsRaise(kVbsErrNoMember);
    return result;
}

CVbsValue VbsCopy(const CVbsValue& v)
{
    if (v.type == VbsType::Array && v.array)
        return CVbsValue::Array(v.array->Clone());
    return v;
}

bool VbsParseNumber(std::string_view text, double& value)
{
    std::string_view s = VbsTrimBlanks(text);
    if (s.empty())
        return false;
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        std::uint64_t v = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || digit >= base)
                return false;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            if (v > 0xFFFFFFFFull)
                return false;
        }
        value = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        return true;
    }
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
        s = VbsTrimBlanks(s);
    }
    // digits [. digits] [E [sign] digits], at least one digit before the exponent
    std::size_t i = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    std::string plain(s);
    for (char& c : plain)
        if (c == 'd' || c == 'D')
            c = 'E';
    double v = 0.0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return false;
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

std::string VbsFormatNumber(double value, int significantDigits)
{
    if (value == 0.0)
        return "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significantDigits);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

CVbsValue VbsToNumber(const CVbsValue& in)
{
    const CVbsValue v = VbsDefaultValue(in);
    switch (v.type) {
    case VbsType::Empty: return CVbsValue::Integer(0);
    case VbsType::Null: return v;
    case VbsType::Boolean: return CVbsValue::Integer(v.i);
    case VbsType::Byte:
    case VbsType::Integer:
    case VbsType::Long:
    case VbsType::Single:
    case VbsType::Double:
    case VbsType::Date: return v;
    case VbsType::String: {
        double d = 0.0;
        if (!VbsParseNumber(v.Str(), d))
            VbsRaise(kVbsErrTypeMismatch, v.Str().size() <= 40 ? "[string: \"" + v.Str() + "\"]" : std::string());
        return CVbsValue::Double(d);
    }
    default: VbsRaise(kVbsErrTypeMismatch);
    }
}

double VbsToDouble(const CVbsValue& v)
{
    const CVbsValue n = VbsToNumber(v);
    if (n.type == VbsType::Null)
        VbsRaise(kVbsErrInvalidNull);
    if (VbsIsIntegral(n.type) || n.type == VbsType::Boolean)
        return n.i;
    return n.d;
}

std::int32_t VbsToLong(const CVbsValue& v)
{
    const CVbsValue n = VbsToNumber(v);
    if (n.type == VbsType::Null)
        VbsRaise(kVbsErrInvalidNull);
    if (VbsIsIntegral(n.type))
        return n.i;
    const double r = VbsRoundHalfEven(n.d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        VbsRaise(kVbsErrOverflow);
    return static_cast<std::int32_t>(r);
}

std::int32_t VbsToInteger(const CVbsValue& v)
{
    const std::int32_t l = VbsToLong(v);
    if (l < -32768 || l > 32767)
        VbsRaise(kVbsErrOverflow);
    return l;
}

bool VbsToBoolean(const CVbsValue& in)
{
    const CVbsValue v = VbsDefaultValue(in);
    switch (v.type) {
    case VbsType::Empty: return false;
    case VbsType::Null: VbsRaise(kVbsErrInvalidNull);
    case VbsType::Boolean:
    case VbsType::Byte:
    case VbsType::Integer:
    case VbsType::Long: return v.i != 0;
    case VbsType::Single:
    case VbsType::Double:
    case VbsType::Date: return v.d != 0.0;
    case VbsType::String: {
        const std::string_view t = VbsTrimBlanks(v.Str());
        if (gy::AsciiEqualsNoCase(t, "true"))
            return true;
        if (gy::AsciiEqualsNoCase(t, "false"))
            return false;
        double d = 0.0;
        if (!VbsParseNumber(t, d))
            VbsRaise(kVbsErrTypeMismatch);
        return d != 0.0;
    }
    default: VbsRaise(kVbsErrTypeMismatch);
    }
}

bool VbsCondition(const CVbsValue& v)
{
    if (v.type == VbsType::Null)
        return false;
    const CVbsValue d = VbsDefaultValue(v);
    if (d.type == VbsType::Null)
        return false;
    return VbsToBoolean(d);
}

std::string VbsToString(const CVbsValue& in)
{
    const CVbsValue v = VbsDefaultValue(in);
    switch (v.type) {
    case VbsType::Empty: return std::string();
    case VbsType::Null: VbsRaise(kVbsErrInvalidNull);
    case VbsType::Boolean: return v.i ? "True" : "False";
    case VbsType::Byte:
    case VbsType::Integer:
    case VbsType::Long: return std::to_string(v.i);
    case VbsType::Single: return VbsFormatNumber(v.d, 7);
    case VbsType::Double: return VbsFormatNumber(v.d, 15);
    case VbsType::Date: return VbsFormatDate(v.d);
    case VbsType::String: return v.Str();
    default: VbsRaise(kVbsErrTypeMismatch);
    }
}

bool VbsDateToParts(double date, VbsDateParts& parts)
{
    if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0)
        return false;
    double day = std::trunc(date);
    double fraction = std::fabs(date - day);
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += date >= 0 ? 1 : -1;
    }
    VbsCivilFromDays(static_cast<long long>(day) + kVbsDateEpoch, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return true;
}

double VbsDateSerial(int year, int month, int day)
{
    long long y = year;
    if (y >= 0 && y < 30)
        y += 2000;
    else if (y >= 30 && y < 100)
        y += 1900;
    long long m = month - 1;
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12;
    const long long first = VbsDaysFromCivil(y, static_cast<unsigned>(m + 1), 1) - kVbsDateEpoch;
    return static_cast<double>(first + day - 1);
}

double VbsTimeSerial(double hours, double minutes, double seconds)
{
    return (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

int VbsWeekday(double date)
{
    const long long day = static_cast<long long>(std::floor(date));
    // 1899-12-30 was a Saturday (7).
    return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

std::string VbsFormatDate(double date)
{
    VbsDateParts p;
    if (!VbsDateToParts(date, p))
        VbsRaise(kVbsErrOverflow);
    const bool hasDay = std::trunc(date) != 0.0;
    const bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    std::string s;
    if (hasDay || !hasTime) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
        s = buf;
    }
    if (hasTime) {
        if (!s.empty())
            s += ' ';
        s += VbsTwoDigits(p.hour) + ":" + VbsTwoDigits(p.minute) + ":" + VbsTwoDigits(p.second);
    }
    return s;
}

bool VbsParseDate(std::string_view text, double& date)
{
    std::string_view s = VbsTrimBlanks(text);
    if (s.empty())
        return false;
    // Split into a date part and a time part at the first blank or "T" after digits.
    int numbers[3] = {0, 0, 0};
    int count = 0;
    char separator = 0;
    std::size_t i = 0;
    bool haveDate = false;
    const auto readInt = [&](int& out) {
        std::size_t start = i;
        long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6)
            v = v * 10 + (s[i++] - '0');
        out = static_cast<int>(v);
        return i > start;
    };
    const std::size_t colon = s.find(':');
    const std::size_t dateEnd = std::min(s.find_first_of(" T"), s.size());
    if (colon == std::string_view::npos || colon > dateEnd) {
        // a date part first
        for (count = 0; count < 3; ++count) {
            if (!readInt(numbers[count]))
                return false;
            if (count == 2 || i >= s.size() || s[i] == ' ' || s[i] == 'T')
                break;
            if (separator == 0)
                separator = s[i];
            if (s[i] != separator || (separator != '-' && separator != '/' && separator != '.'))
                return false;
            ++i;
        }
        if (count != 2)
            return false;
        int y, m, d;
        if (separator == '-') { // yyyy-mm-dd
            y = numbers[0], m = numbers[1], d = numbers[2];
        } else if (separator == '/') { // m/d/yyyy
            m = numbers[0], d = numbers[1], y = numbers[2];
        } else { // d.m.yyyy
            d = numbers[0], m = numbers[1], y = numbers[2];
        }
        if (m < 1 || m > 12 || d < 1 || d > 31 || y > 9999)
            return false;
        date = VbsDateSerial(y, m, d);
        VbsDateParts check;
        if (!VbsDateToParts(date, check) || check.day != d)
            return false;
        haveDate = true;
        while (i < s.size() && (s[i] == ' ' || s[i] == 'T'))
            ++i;
        if (i == s.size())
            return true;
    } else {
        date = 0.0;
    }
    int h = 0, mi = 0, sec = 0;
    if (!readInt(h) || i >= s.size() || s[i] != ':')
        return false;
    ++i;
    if (!readInt(mi))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!readInt(sec))
            return false;
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    std::string_view rest = s.substr(i);
    if (!rest.empty()) {
        const bool pm = gy::AsciiEqualsNoCase(rest, "PM");
        if (!pm && !gy::AsciiEqualsNoCase(rest, "AM"))
            return false;
        if (h < 1 || h > 12)
            return false;
        h = (h % 12) + (pm ? 12 : 0);
    }
    if (h > 23 || mi > 59 || sec > 59)
        return false;
    const double t = VbsTimeSerial(h, mi, sec);
    date = haveDate && date < 0 ? date - t : date + t;
    return true;
}

CVbsValue VbsAdd(const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue a = VbsDefaultValue(ain), b = VbsDefaultValue(bin);
    if (a.type == VbsType::Null || b.type == VbsType::Null)
        return CVbsValue::Null();
    // Two texts (or a text and Empty) are joined.
    if ((a.type == VbsType::String && (b.type == VbsType::String || b.type == VbsType::Empty)) ||
        (a.type == VbsType::Empty && b.type == VbsType::String))
        return VbsConcat(a, b);
    const CVbsValue x = VbsToNumber(a), y = VbsToNumber(b);
    const VbsType t = VbsArithmeticType(x.type, y.type);
    if (VbsIsIntegral(t))
        return VbsIntegralResult(static_cast<long long>(x.i) + y.i, t);
    return VbsFloatResult(VbsToDouble(x) + VbsToDouble(y), t);
}

CVbsValue VbsSubtract(const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue x = VbsToNumber(ain), y = VbsToNumber(bin);
    if (x.type == VbsType::Null || y.type == VbsType::Null)
        return CVbsValue::Null();
    VbsType t = VbsArithmeticType(x.type, y.type);
    if (x.type == VbsType::Date && y.type == VbsType::Date)
        t = VbsType::Double;
    if (VbsIsIntegral(t))
        return VbsIntegralResult(static_cast<long long>(x.i) - y.i, t);
    return VbsFloatResult(VbsToDouble(x) - VbsToDouble(y), t);
}

CVbsValue VbsMultiply(const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue x = VbsToNumber(ain), y = VbsToNumber(bin);
    if (x.type == VbsType::Null || y.type == VbsType::Null)
        return CVbsValue::Null();
    VbsType t = VbsArithmeticType(x.type, y.type);
    if (t == VbsType::Date)
        t = VbsType::Double;
    if (VbsIsIntegral(t))
        return VbsIntegralResult(static_cast<long long>(x.i) * y.i, t);
    return VbsFloatResult(VbsToDouble(x) * VbsToDouble(y), t);
}

CVbsValue VbsDivide(const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue x = VbsToNumber(ain), y = VbsToNumber(bin);
    if (x.type == VbsType::Null || y.type == VbsType::Null)
        return CVbsValue::Null();
    const double a = VbsToDouble(x), b = VbsToDouble(y);
    if (b == 0.0)
        VbsRaise(a == 0.0 ? kVbsErrOverflow : kVbsErrDivisionByZero);
    return VbsFloatResult(a / b, VbsType::Double);
}

CVbsValue VbsIntDivide(const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue x = VbsToNumber(ain), y = VbsToNumber(bin);
    if (x.type == VbsType::Null || y.type == VbsType::Null)
        return CVbsValue::Null();
    const std::int32_t a = VbsToLong(x), b = VbsToLong(y);
    if (b == 0)
        VbsRaise(kVbsErrDivisionByZero);
    return VbsIntegralResult(static_cast<long long>(a) / b, VbsIntegerOperatorType(x, y));
}

CVbsValue VbsMod(const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue x = VbsToNumber(ain), y = VbsToNumber(bin);
    if (x.type == VbsType::Null || y.type == VbsType::Null)
        return CVbsValue::Null();
    const std::int32_t a = VbsToLong(x), b = VbsToLong(y);
    if (b == 0)
        VbsRaise(kVbsErrDivisionByZero);
    return VbsIntegralResult(static_cast<long long>(a) % b, VbsIntegerOperatorType(x, y));
}

CVbsValue VbsPower(const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue x = VbsToNumber(ain), y = VbsToNumber(bin);
    if (x.type == VbsType::Null || y.type == VbsType::Null)
        return CVbsValue::Null();
    const double a = VbsToDouble(x), b = VbsToDouble(y);
    if (a < 0.0 && b != std::trunc(b))
        VbsRaise(kVbsErrInvalidCall);
    if (a == 0.0 && b < 0.0)
        VbsRaise(kVbsErrDivisionByZero);
    return VbsFloatResult(std::pow(a, b), VbsType::Double);
}

CVbsValue VbsNegate(const CVbsValue& ain)
{
    const CVbsValue x = VbsToNumber(ain);
    switch (x.type) {
    case VbsType::Null: return x;
    case VbsType::Byte: return VbsIntegralResult(-static_cast<long long>(x.i), VbsType::Integer);
    case VbsType::Integer:
    case VbsType::Long: return VbsIntegralResult(-static_cast<long long>(x.i), x.type);
    case VbsType::Single: return CVbsValue::Single(-x.d);
    case VbsType::Date: return CVbsValue::Date(-x.d);
    default: return CVbsValue::Double(-x.d);
    }
}

namespace {

// A value as & takes it: an object by its default value; anything else as it
// is, without a copy (held keeps the default value while it is used).
const CVbsValue& VbsConcatOperand(const CVbsValue& v, CVbsValue& held)
{
    if (v.type != VbsType::Object)
        return v;
    held = VbsDefaultValue(v);
    return held;
}

// Appends the text of an operand of & that is not an object: nothing for
// Null, a string without a copy.
void VbsAppendOperand(std::string& out, const CVbsValue& v)
{
    if (v.type == VbsType::Null)
        return;
    if (v.type == VbsType::String)
        out += v.Str();
    else
        out += VbsToString(v);
}

}  // namespace

CVbsValue VbsConcat(const CVbsValue& ain, const CVbsValue& bin)
{
    CVbsValue aHeld, bHeld;
    const CVbsValue& a = VbsConcatOperand(ain, aHeld);
    const CVbsValue& b = VbsConcatOperand(bin, bHeld);
    if (a.type == VbsType::Null && b.type == VbsType::Null)
        return CVbsValue::Null();
    std::string s;
    if (a.type == VbsType::String && b.type == VbsType::String)
        s.reserve(a.Str().size() + b.Str().size());
    VbsAppendOperand(s, a);
    VbsAppendOperand(s, b);
    if (s.size() > kVbsMaxText)
        VbsRaise(kVbsErrOutOfMemory);
    return CVbsValue::String(std::move(s));
}

void VbsAppendConcat(std::string& text, const CVbsValue& piece)
{
    CVbsValue held;
    VbsAppendOperand(text, VbsConcatOperand(piece, held));
}

int VbsCompare(const CVbsValue& ain, const CVbsValue& bin, bool textCompare)
{
    const CVbsValue a = VbsDefaultValue(ain), b = VbsDefaultValue(bin);
    if (a.type == VbsType::Null || b.type == VbsType::Null)
        return 2;
    if (a.type == VbsType::Array || b.type == VbsType::Array || a.type == VbsType::Missing ||
        b.type == VbsType::Missing)
        VbsRaise(kVbsErrTypeMismatch);
    const bool aText = a.type == VbsType::String, bText = b.type == VbsType::String;
    if (aText || bText) {
        if (aText && bText) {
            int c = 0;
            if (textCompare) {
                const std::string x = VbsFoldCase(a.Str()), y = VbsFoldCase(b.Str());
                c = x.compare(y);
            } else {
                c = a.Str().compare(b.Str());
            }
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // Empty against a text is "" against it; a number is less than a text.
        if (a.type == VbsType::Empty)
            return b.Str().empty() ? 0 : -1;
        if (b.type == VbsType::Empty)
            return a.Str().empty() ? 0 : 1;
        return aText ? 1 : -1;
    }
    const double x = a.type == VbsType::Empty ? 0.0 : VbsToDouble(a);
    const double y = b.type == VbsType::Empty ? 0.0 : VbsToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

CVbsValue VbsLogical(VbsLogic op, const CVbsValue& ain, const CVbsValue& bin)
{
    const CVbsValue a = VbsDefaultValue(ain), b = VbsDefaultValue(bin);
    const bool aNull = a.type == VbsType::Null, bNull = b.type == VbsType::Null;
    if (a.type == VbsType::Boolean && b.type == VbsType::Boolean) {
        const bool x = a.i != 0, y = b.i != 0;
        switch (op) {
        case VbsLogic::And: return CVbsValue::Boolean(x && y);
        case VbsLogic::Or: return CVbsValue::Boolean(x || y);
        case VbsLogic::Xor: return CVbsValue::Boolean(x != y);
        case VbsLogic::Eqv: return CVbsValue::Boolean(x == y);
        case VbsLogic::Imp: return CVbsValue::Boolean(!x || y);
        }
    }
    const auto bits = [](const CVbsValue& v) -> std::int32_t {
        if (v.type == VbsType::Boolean || VbsIsIntegral(v.type))
            return v.i;
        if (v.type == VbsType::Empty)
            return 0;
        if (v.type == VbsType::String) {
            const std::string_view t = VbsTrimBlanks(v.Str());
            if (gy::AsciiEqualsNoCase(t, "true"))
                return -1;
            if (gy::AsciiEqualsNoCase(t, "false"))
                return 0;
        }
        return VbsToLong(v);
    };
    const bool boolResult = (a.type == VbsType::Boolean || aNull) && (b.type == VbsType::Boolean || bNull);
    const VbsType t = VbsIntegerOperatorType(aNull ? b : a, bNull ? a : b);
    const auto make = [&](std::int32_t v) {
        if (boolResult)
            return CVbsValue::Boolean(v != 0);
        if (t == VbsType::Byte)
            return CVbsValue::Byte(v & 0xFF);
        if (t == VbsType::Integer)
            return CVbsValue::Integer(static_cast<std::int16_t>(v));
        return CVbsValue::Long(v);
    };
    if (aNull || bNull) {
        // Null gives Null unless the other side decides the result alone.
        if (aNull && bNull)
            return CVbsValue::Null();
        const std::int32_t other = bits(aNull ? b : a);
        switch (op) {
        case VbsLogic::And:
            return other == 0 ? make(0) : CVbsValue::Null();
        case VbsLogic::Or:
            return other == -1 ? make(-1) : CVbsValue::Null();
        case VbsLogic::Imp:
            if (bNull)
                return other == 0 ? make(-1) : CVbsValue::Null();
            return other == -1 ? make(-1) : CVbsValue::Null();
        default: return CVbsValue::Null();
        }
    }
    const std::int32_t x = bits(a), y = bits(b);
    switch (op) {
    case VbsLogic::And: return make(x & y);
    case VbsLogic::Or: return make(x | y);
    case VbsLogic::Xor: return make(x ^ y);
    case VbsLogic::Eqv: return make(~(x ^ y));
    case VbsLogic::Imp: return make(~x | y);
    }
    return CVbsValue();
}

CVbsValue VbsNot(const CVbsValue& ain)
{
    const CVbsValue a = VbsDefaultValue(ain);
    switch (a.type) {
    case VbsType::Null: return a;
    case VbsType::Boolean: return CVbsValue::Boolean(a.i == 0);
    case VbsType::Empty: return CVbsValue::Integer(-1);
    case VbsType::Byte: return CVbsValue::Byte(~a.i & 0xFF);
    case VbsType::Integer: return CVbsValue::Integer(static_cast<std::int16_t>(~a.i));
    case VbsType::String: {
        const std::string_view t = VbsTrimBlanks(a.Str());
        if (gy::AsciiEqualsNoCase(t, "true"))
            return CVbsValue::Boolean(false);
        if (gy::AsciiEqualsNoCase(t, "false"))
            return CVbsValue::Boolean(true);
        return CVbsValue::Long(~VbsToLong(a));
    }
    default: return CVbsValue::Long(~VbsToLong(a));
    }
}

bool VbsIs(const CVbsValue& a, const CVbsValue& b)
{
    if (a.type != VbsType::Object || b.type != VbsType::Object)
        VbsRaise(kVbsErrObjectRequired);
    const void* x = a.object ? a.object->Identity() : nullptr;
    const void* y = b.object ? b.object->Identity() : nullptr;
    return x == y;
}

std::string VbsTypeName(const CVbsValue& v)
{
    switch (v.type) {
    case VbsType::Empty: return "Empty";
    case VbsType::Null: return "Null";
    case VbsType::Integer: return "Integer";
    case VbsType::Long: return "Long";
    case VbsType::Single: return "Single";
    case VbsType::Double: return "Double";
    case VbsType::Date: return "Date";
    case VbsType::String: return "String";
    case VbsType::Object: return v.object ? v.object->TypeName() : "Nothing";
    case VbsType::Boolean: return "Boolean";
    case VbsType::Byte: return "Byte";
    case VbsType::Array: return "Variant()";
    case VbsType::Missing: return "Error";
    }
    return "Unknown";
}

std::int32_t VbsVarType(const CVbsValue& v)
{
    if (v.type == VbsType::Array)
        return 8192 + 12;
    if (v.type == VbsType::Missing)
        return 10;
    return static_cast<std::int32_t>(v.type);
}

std::size_t VbsLength(std::string_view s)
{
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::size_t VbsByteOffset(std::string_view s, std::size_t index)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == index)
                return i;
            ++n;
        }
    }
    return s.size();
}

std::string VbsCharacter(std::uint32_t cp)
{
    std::string out;
    Utf8Append(out, cp);
    return out;
}

std::uint32_t VbsFirstCodePoint(std::string_view s)
{
    std::size_t i = 0;
    return s.empty() ? 0 : VbsDecode(s, i);
}

std::string VbsUpper(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
            ++i;
        } else {
            out += VbsCharacter(VbsUpperCode(VbsDecode(s, i)));
        }
    }
    return out;
}

std::string VbsFoldCase(std::string_view s)
{
    std::string out(s);
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b >= 'a' && b <= 'z')
                out[i] = static_cast<char>(b - 32);
            ++i;
            continue;
        }
        // Upper-casing keeps a character's length; a byte that is no
        // character (or an over-long form) stays as it is.
        const std::size_t at = i;
        const std::uint32_t c = VbsDecode(s, i);
        const std::uint32_t u = VbsUpperCode(c);
        if (u != c) {
            const std::string upper = VbsCharacter(u);
            if (upper.size() == i - at)
                out.replace(at, upper.size(), upper);
        }
    }
    return out;
}

std::string VbsLower(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
        } else {
            out += VbsCharacter(VbsLowerCode(VbsDecode(s, i)));
        }
    }
    return out;
}
