#include "platform/TextTokens.h"

#include "platform/ByteReader.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace gy {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace

void TextTokens::SkipSpace()
{
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
        ++m_pos;
}

bool TextTokens::AtEnd()
{
    SkipSpace();
    return m_pos >= m_text.size();
}

bool TextTokens::Next(std::string& token)
{
    SkipSpace();
    if (m_pos >= m_text.size())
        return false;
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !IsSpace(m_text[m_pos]))
        ++m_pos;
    token.assign(m_text, start, m_pos - start);
    return true;
}

bool TextTokens::Skip(int count)
{
    std::string token;
    for (int i = 0; i < count; ++i)
        if (!Next(token))
            return false;
    return true;
}

bool TextTokens::Int(int& value)
{
    std::string token;
    if (!Next(token))
        return false;
    const char* begin = token.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin)
        return false;
    if (errno == ERANGE || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        value = v < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    else
        value = static_cast<int>(v);
    return true;
}

TextTokens::IntResult TextTokens::WholeInt(int& value, std::string* token, int base)
{
    std::string w;
    if (!Next(w))
        return IntResult::End;
    if (token)
        *token = w;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(w.c_str(), &end, base);
    if (end == w.c_str() || *end != '\0')
        return IntResult::NotANumber;
    if (errno == ERANGE || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return IntResult::OutOfRange;
    value = static_cast<int>(v);
    return IntResult::Ok;
}

bool TextTokens::Real(double& value)
{
    std::string token;
    if (!Next(token))
        return false;
    const char* begin = token.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin)
        return false;
    value = v;
    return true;
}

bool TextTokens::QuotedName(std::string& name)
{
    std::string token;
    if (!Next(token))
        return false;
    name = token;
    if (token.empty() || token.front() != '"')
        return true;
    while (!(name.size() >= 2 && name.back() == '"')) {
        if (!Next(token))
            return false;
        name += ' ';
        name += token;
    }
    return true;
}

bool TextTokens::Delimited(char delimiter, std::string& text)
{
    const std::size_t open = m_text.find(delimiter, m_pos);
    if (open == std::string::npos)
        return false;
    const std::size_t close = m_text.find(delimiter, open + 1);
    if (close == std::string::npos) {
        m_pos = m_text.size();
        return false;
    }
    text.assign(m_text, open + 1, close - open - 1);
    m_pos = close + 1;
    return true;
}

bool TextTokens::QuotedText(std::string& text)
{
    const std::size_t open = m_text.find('"', m_pos);
    if (open == std::string::npos)
        return false;
    std::string out;
    std::size_t at = open + 1;
    for (;;) {
        const std::size_t close = m_text.find('"', at);
        if (close == std::string::npos) {
            m_pos = m_text.size();
            return false;
        }
        out.append(m_text, at, close - at);
        if (close + 1 < m_text.size() && m_text[close + 1] == '"') {
            out += '"';
            at = close + 2;
            continue;
        }
        m_pos = close + 1;
        break;
    }
    text = std::move(out);
    return true;
}

int TextTokens::Line() const
{
    const std::size_t end = std::min(m_pos, m_text.size());
    std::size_t lines = 1;
    for (std::size_t i = 0; i < end; ++i)
        if (m_text[i] == '\n')
            ++lines;
    return lines > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                               : static_cast<int>(lines);
}

std::string TextTokens::RestOfLine()
{
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '\n')
        ++m_pos;
    std::string rest = m_text.substr(start, m_pos - start);
    if (m_pos < m_text.size())
        ++m_pos;
    while (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    return rest;
}

void TextTokens::SkipChar()
{
    if (m_pos < m_text.size())
        ++m_pos;
}

void TextTokens::SkipBlanks()
{
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
        ++m_pos;
}

bool CheckedTextTokens::Refuse(const std::string& why)
{
    if (m_message.empty())
        m_message = "ERROR: Can not read " + m_kind + " > " + m_path + " < (line " + std::to_string(Line()) +
                    "): the file " + why + ".";
    return false;
}

bool CheckedTextTokens::Word(std::string& token, const std::string& what)
{
    return Next(token) || EndsBefore(what);
}

bool CheckedTextTokens::Keys(int count, const std::string& what)
{
    return Skip(count) || EndsBefore(what);
}

bool CheckedTextTokens::Number(int& value, const std::string& what)
{
    std::string token;
    switch (WholeInt(value, &token, 10)) {
    case IntResult::Ok:
        return true;
    case IntResult::End:
        return EndsBefore(what);
    default:
        return Refuse("gives \"" + token.substr(0, 40) + "\" for " + what + ", which is no whole number");
    }
}

bool CheckedTextTokens::FloatNumber(float& value)
{
    std::string token;
    if (!Next(token))
        return EndsBefore("all its values");
    // Read the same way whatever the C library's locale (a decimal point).
    const char* first = token.c_str() + (token.size() > 1 && token[0] == '+' && token[1] != '-' ? 1 : 0);
    const char* last = token.c_str() + token.size();
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return Refuse("gives \"" + token.substr(0, 40) + "\" where a finite number belongs");
    value = static_cast<float>(v);
    return true;
}

std::string TrimmedText(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a]))
        ++a;
    while (b > a && IsSpace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

bool ReadTextFile(const std::string& path, std::uint64_t maxBytes, std::string& text, std::string& error)
{
    return ReadWholeFile(path, text, maxBytes, error);
}

} // namespace gy
