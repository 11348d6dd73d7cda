#include "view2d/TextScanner.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace gy {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool TextScanner::Word(std::string& word)
{
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
        ++m_pos;
    if (m_pos >= m_text.size())
        return false;
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !IsSpace(m_text[m_pos]))
        ++m_pos;
    word.assign(m_text, start, m_pos - start);
    return true;
}

TextScanner::IntResult TextScanner::Int(int& value, std::string* token)
{
    std::string w;
    if (!Word(w))
        return IntResult::End;
    if (token)
        *token = w;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(w.c_str(), &end, 0);
    if (end == w.c_str() || *end != '\0')
        return IntResult::NotANumber;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return IntResult::OutOfRange;
    value = static_cast<int>(v);
    return IntResult::Ok;
}

std::string TextScanner::RestOfLine()
{
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '\n')
        ++m_pos;
    std::string line(m_text, start, m_pos - start);
    if (m_pos < m_text.size())
        ++m_pos;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void TextScanner::SkipChar()
{
    if (m_pos < m_text.size())
        ++m_pos;
}

void TextScanner::SkipBlanks()
{
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
        ++m_pos;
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

}  // namespace gy
