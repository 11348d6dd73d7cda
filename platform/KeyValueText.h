#pragma once
// "Key: value" text headers: one value per line, the key a word that ends in a
// colon, the value written from column 27 (the key padded with blanks).
//
// A format lists its keys once, in a KeyValueTable, and the same table reads
// and writes its headers:
//  - reading takes the lines by key, in any order: every key must be one of the
//    table's and appear once, every key the table requires must be there, and
//    every value is parsed and range-checked before the record is touched;
//  - writing checks every value against the same ranges first (a value the
//    reader would refuse is never written) and then writes the lines in the
//    table's order.
// Messages name the key and the line, so a caller only adds the file's name.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One line of a header.
struct KeyValueLine {
    std::string key;    // the key with its colon, as written ("NrOfVolumes:")
    std::string value;  // the rest of the line: leading blanks and the line end removed, trailing blanks kept
    int line = 0;       // counted from 1
};

// Column in which written values start (counted from 1).
inline constexpr int kKeyValueColumn = 27;
// Longest line taken from a header: room for a key and a stored name of the
// longest length (platform/StoredNames.h). A writer never writes a longer one.
inline constexpr std::size_t kKeyValueMaxLine = 8192;

// Splits header text into its key lines; blank lines are skipped. The key is
// the first word up to and including its first colon (what follows the colon
// in the same word belongs to the value). False, with a reason naming the
// line, for a line without a colon in its first word, a line longer than
// kKeyValueMaxLine or a zero byte in the text.
bool SplitKeyValueLines(const std::string& text, std::vector<KeyValueLine>& lines, std::string& error);

// A whole value as a decimal integer (optional sign, digits, blanks after).
bool ParseKeyValueInt(const std::string& value, long long& number);
// A whole value as a finite decimal number (blanks after allowed).
bool ParseKeyValueFloat(const std::string& value, double& number);

// The written line: the key padded with blanks to column 27, the value, '\n'.
std::string FormatKeyValueLine(const std::string& key, const std::string& value);
// "%i" and "%f" of a value.
std::string FormatKeyValueInt(long long value);
std::string FormatKeyValueFloat(double value);

// Key comparison: ASCII letters without regard to case.
bool SameKey(const std::string& a, const std::string& b);

// The key without its colon, for messages.
std::string KeyName(const std::string& key);

// One key of a table. `read` takes a value into the record (false with a
// reason that follows the key name in the message, e.g. "70000 is out of range
// (1 to 65535)"); `check` tests the record's value before writing (the same
// kind of reason); `write` gives the value text (false: the line is not
// written). `requiredIn` is a mask of the variants of the format (for example
// its versions) in which the key must be present.
template <class R>
struct KeyValueField {
    std::string key;
    unsigned requiredIn = 0;
    std::function<bool(R&, const std::string& value, std::string& reason)> read;
    std::function<bool(const R&, std::string& reason)> check;
    std::function<bool(const R&, std::string& text)> write;
};

namespace keyvalue_detail {

std::string RangeReason(const std::string& shown, long long lo, long long hi);
std::string RangeReason(const std::string& shown, double lo, double hi);
std::string ShortValue(const std::string& value);
// A byte below 0x20 other than a tab, or 0x7f.
bool HasControlCharacter(const std::string& value);
// Why a text can not be written as a value (longer than maxLength, a line
// break, a control character, and unless leadingBlankKept a leading blank
// or tab, which the reading would drop); "" when it can.
std::string TextValueRefusal(const std::string& value, std::size_t maxLength, bool leadingBlankKept);
// A name beginning with a blank or a tab is written behind "./", which names
// the same place; ReadName drops "./" again before a blank or a tab.
std::string WrittenName(const std::string& name);
std::string ReadName(const std::string& value);

}  // namespace keyvalue_detail

// An integer key of range [lo, hi].
template <class R, class T>
KeyValueField<R> IntKey(std::string key, T R::*member, long long lo, long long hi, unsigned requiredIn)
{
    KeyValueField<R> f;
    f.key = std::move(key);
    f.requiredIn = requiredIn;
    f.read = [member, lo, hi](R& r, const std::string& v, std::string& reason) {
        long long n = 0;
        if (!ParseKeyValueInt(v, n)) {
            reason = "\"" + keyvalue_detail::ShortValue(v) + "\" is not a whole number";
            return false;
        }
        if (n < lo || n > hi) {
            reason = keyvalue_detail::RangeReason(std::to_string(n), lo, hi);
            return false;
        }
        r.*member = static_cast<T>(n);
        return true;
    };
    f.check = [member, lo, hi](const R& r, std::string& reason) {
        const long long n = static_cast<long long>(r.*member);
        if (n < lo || n > hi) {
            reason = keyvalue_detail::RangeReason(std::to_string(n), lo, hi);
            return false;
        }
        return true;
    };
    f.write = [member](const R& r, std::string& text) {
        text = FormatKeyValueInt(static_cast<long long>(r.*member));
        return true;
    };
    return f;
}

// A floating-point key of range [lo, hi] (finite). With bWriteTruncated the
// value is written as its integer part ("%i" of the truncated value) and read
// as any decimal number; otherwise it is written with six decimals.
template <class R, class T>
KeyValueField<R> FloatKey(std::string key, T R::*member, double lo, double hi, unsigned requiredIn,
                          bool bWriteTruncated = false)
{
    KeyValueField<R> f;
    f.key = std::move(key);
    f.requiredIn = requiredIn;
    f.read = [member, lo, hi](R& r, const std::string& v, std::string& reason) {
        double x = 0.0;
        if (!ParseKeyValueFloat(v, x)) {
            reason = "\"" + keyvalue_detail::ShortValue(v) + "\" is not a finite number";
            return false;
        }
        if (x < lo || x > hi) {
            reason = keyvalue_detail::RangeReason(keyvalue_detail::ShortValue(v), lo, hi);
            return false;
        }
        r.*member = static_cast<T>(x);
        return true;
    };
    f.check = [member, lo, hi](const R& r, std::string& reason) {
        const double x = static_cast<double>(r.*member);
        if (!(x >= lo && x <= hi)) {
            reason = keyvalue_detail::RangeReason(FormatKeyValueFloat(x), lo, hi);
            return false;
        }
        return true;
    };
    f.write = [member, bWriteTruncated](const R& r, std::string& text) {
        const double x = static_cast<double>(r.*member);
        // Only a value a long long holds is truncated; any other (not a
        // number, infinite, huge) is out of every range, and the check that
        // runs before a header is written refuses it.
        const bool truncate = bWriteTruncated && std::isfinite(x) && std::fabs(x) < 9.0e18;
        text = truncate ? FormatKeyValueInt(static_cast<long long>(x)) : FormatKeyValueFloat(x);
        return true;
    };
    return f;
}

// A text key: the rest of the line. An empty text is written as `noneText`
// (when not empty), and `noneText` reads back as the empty text. Texts longer
// than maxLength, or with a line break, are refused.
template <class R>
KeyValueField<R> TextKey(std::string key, std::string R::*member, std::string noneText, unsigned requiredIn,
                         std::size_t maxLength = 1024)
{
    KeyValueField<R> f;
    f.key = std::move(key);
    f.requiredIn = requiredIn;
    f.read = [member, noneText, maxLength](R& r, const std::string& v, std::string& reason) {
        if (v.size() > maxLength) {
            reason = "is longer than " + std::to_string(maxLength) + " bytes";
            return false;
        }
        if (keyvalue_detail::HasControlCharacter(v)) {
            reason = "holds a control character";
            return false;
        }
        r.*member = (!noneText.empty() && v == noneText) ? std::string() : v;
        return true;
    };
    f.check = [member, maxLength](const R& r, std::string& reason) {
        reason = keyvalue_detail::TextValueRefusal(r.*member, maxLength, false);
        return reason.empty();
    };
    f.write = [member, noneText](const R& r, std::string& text) {
        const std::string& s = r.*member;
        text = s.empty() ? noneText : s;
        return true;
    };
    return f;
}

// A text key that holds a file's name, or the start of one, relative to a
// folder (or a full path): as TextKey, except that a name beginning with a
// blank or a tab (a folder as labs name them, relative to the file that
// holds it) is written behind "./", which names the same place, and read
// back without it, so that every name comes back as written.
template <class R>
KeyValueField<R> NameKey(std::string key, std::string R::*member, std::string noneText, unsigned requiredIn,
                         std::size_t maxLength)
{
    KeyValueField<R> f = TextKey(std::move(key), member, noneText, requiredIn, maxLength + 2);
    f.read = [read = f.read, member, maxLength](R& r, const std::string& v, std::string& reason) {
        if (!read(r, v, reason))
            return false;
        std::string& s = r.*member;
        s = keyvalue_detail::ReadName(s);
        if (s.size() > maxLength) {
            reason = "is longer than " + std::to_string(maxLength) + " bytes";
            return false;
        }
        return true;
    };
    f.check = [member, maxLength](const R& r, std::string& reason) {
        reason = keyvalue_detail::TextValueRefusal(r.*member, maxLength, true);
        return reason.empty();
    };
    f.write = [member, noneText](const R& r, std::string& text) {
        const std::string& s = r.*member;
        text = s.empty() ? noneText : keyvalue_detail::WrittenName(s);
        return true;
    };
    return f;
}

template <class R>
class KeyValueTable {
public:
    explicit KeyValueTable(std::vector<KeyValueField<R>> fields) : m_fields(std::move(fields)) {}

    const std::vector<KeyValueField<R>>& Fields() const { return m_fields; }

    const KeyValueField<R>* Find(const std::string& key) const
    {
        for (const KeyValueField<R>& f : m_fields)
            if (SameKey(f.key, key))
                return &f;
        return nullptr;
    }

    // Reads the lines into `record` for the variant bit `variant`. The record
    // is changed only when every line was taken. `seen` (optional) receives
    // the table's keys that were present.
    bool Read(const std::vector<KeyValueLine>& lines, R& record, unsigned variant, std::string& error,
              std::vector<std::string>* seen = nullptr) const
    {
        R r = record;
        std::vector<int> lineOf(m_fields.size(), 0);
        for (const KeyValueLine& l : lines) {
            std::size_t i = 0;
            while (i < m_fields.size() && !SameKey(m_fields[i].key, l.key))
                ++i;
            if (i == m_fields.size()) {
                error = "line " + std::to_string(l.line) + " holds the unknown key \"" +
                        keyvalue_detail::ShortValue(l.key) + "\".";
                return false;
            }
            if (lineOf[i] != 0) {
                error = "the key \"" + m_fields[i].key + "\" appears twice (lines " + std::to_string(lineOf[i]) +
                        " and " + std::to_string(l.line) + ").";
                return false;
            }
            lineOf[i] = l.line;
            std::string reason;
            if (m_fields[i].read && !m_fields[i].read(r, l.value, reason)) {
                error = KeyName(m_fields[i].key) + " " + reason + " (line " + std::to_string(l.line) + ").";
                return false;
            }
        }
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            if (lineOf[i] == 0 && (m_fields[i].requiredIn & variant) != 0) {
                error = "the key \"" + m_fields[i].key + "\" is missing.";
                return false;
            }
        if (seen) {
            seen->clear();
            for (std::size_t i = 0; i < m_fields.size(); ++i)
                if (lineOf[i] != 0)
                    seen->push_back(m_fields[i].key);
        }
        record = std::move(r);
        return true;
    }

    // Checks every value that would be written.
    bool Check(const R& record, std::string& error) const
    {
        for (const KeyValueField<R>& f : m_fields) {
            std::string text;
            if (!f.write || !f.write(record, text))
                continue;
            std::string reason;
            if (f.check && !f.check(record, reason)) {
                error = KeyName(f.key) + " " + reason + ".";
                return false;
            }
        }
        return true;
    }

    // The header text, lines in table order; false (and no text) when a value
    // is out of its range or a line would be longer than a reader takes.
    bool Write(const R& record, std::string& text, std::string& error) const
    {
        if (!Check(record, error))
            return false;
        std::string out;
        for (const KeyValueField<R>& f : m_fields) {
            std::string value;
            if (f.write && f.write(record, value)) {
                std::string line = FormatKeyValueLine(f.key, value);
                if (line.size() - 1 > kKeyValueMaxLine) {
                    error = KeyName(f.key) + " makes a line longer than " + std::to_string(kKeyValueMaxLine) +
                            " bytes.";
                    return false;
                }
                out += line;
            }
        }
        text = std::move(out);
        return true;
    }

private:
    std::vector<KeyValueField<R>> m_fields;
};
