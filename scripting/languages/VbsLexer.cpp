#include "scripting/languages/VbsLexer.h"

#include "platform/AsciiCase.h"

#include <cmath>

namespace {

bool VbsLexLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool VbsLexDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool VbsLexBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

class CVbsLexer {
public:
    CVbsLexer(std::string_view text, std::vector<VbsToken>& tokens, VbsSyntaxError& error)
        : m_text(text), m_tokens(tokens), m_error(error)
    {
    }

    bool Run();

private:
    char At(std::size_t k = 0) const { return m_pos + k < m_text.size() ? m_text[m_pos + k] : '\0'; }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Moves one byte on, counting columns in UTF-16 units.
    void Advance()
    {
        const unsigned char b = static_cast<unsigned char>(m_text[m_pos]);
        if ((b & 0xC0) != 0x80)
            m_column += (b & 0xF8) == 0xF0 ? 2 : 1;
        ++m_pos;
    }
    bool AtLineEnd() const { return AtEnd() || At() == '\n' || At() == '\r'; }
    void NewLine()
    {
        if (At() == '\r' && At(1) == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
        m_column = 0;
    }
    bool Fail(std::int32_t number, std::string description, int line, int column)
    {
        m_error = {number, std::move(description), line, column};
        return false;
    }
    VbsToken& Push(VbsTok kind, int line, int column)
    {
        VbsToken t;
        t.kind = kind;
        t.line = line;
        t.column = column;
        t.spaceBefore = m_space;
        m_space = false;
        m_tokens.push_back(std::move(t));
        return m_tokens.back();
    }
    bool StatementStart() const
    {
        return m_tokens.empty() || m_tokens.back().kind == VbsTok::Newline || m_tokens.back().kind == VbsTok::Colon;
    }
    bool LexNumber();
    bool LexRadixNumber();
    bool LexString();
    bool LexDate();
    bool LexName();

    std::string_view m_text;
    std::vector<VbsToken>& m_tokens;
    VbsSyntaxError& m_error;
    std::size_t m_pos = 0;
    int m_line = 0;
    int m_column = 0;
    bool m_space = false;
};

bool CVbsLexer::Run()
{
    if (m_text.size() > kVbsMaxScript)
        return Fail(1001, "Out of memory: the script is longer than 8 MB", 0, 0);
    while (!AtEnd()) {
        const char c = At();
        const int line = m_line, column = m_column;
        if (VbsLexBlank(c)) {
            Advance();
            m_space = true;
        } else if (c == '\n' || c == '\r') {
            Push(VbsTok::Newline, line, column);
            NewLine();
        } else if (c == '\'') {
            while (!AtLineEnd())
                Advance();
        } else if (c == '_' && (m_space || m_column == 0)) {
            // A line continuation: blanks may follow, then the line end.
            Advance();
            while (!AtEnd() && VbsLexBlank(At()))
                Advance();
            if (AtEnd())
                return Fail(1025, "Expected end of statement: a line continuation ends the script", line, column);
            if (At() != '\n' && At() != '\r')
                return Fail(1032, "Invalid character: '_' continues a line only at its end", line, column);
            NewLine();
            m_space = true;
        } else if (c == '"') {
            if (!LexString())
                return false;
        } else if (c == '#') {
            if (!LexDate())
                return false;
        } else if (VbsLexDigit(c) || (c == '.' && VbsLexDigit(At(1)) &&
                                       (m_space || m_tokens.empty() || m_tokens.back().kind != VbsTok::Name) &&
                                       (m_tokens.empty() || m_tokens.back().text != ")"))) {
            if (!LexNumber())
                return false;
        } else if (c == '&' && (At(1) == 'H' || At(1) == 'h' || At(1) == 'O' || At(1) == 'o') &&
                   (At(1) == 'H' || At(1) == 'h' ? std::isxdigit(static_cast<unsigned char>(At(2))) != 0
                                                 : (At(2) >= '0' && At(2) <= '7'))) {
            if (!LexRadixNumber())
                return false;
        } else if (VbsLexLetter(c)) {
            if (!LexName())
                return false;
        } else if (c == ':') {
            Push(VbsTok::Colon, line, column).text = ":";
            Advance();
        } else {
            std::string op(1, c);
            if ((c == '<' && (At(1) == '>' || At(1) == '=')) || (c == '>' && At(1) == '='))
                op += At(1);
            if (op.size() == 1 && std::string_view("+-*/\\^&=<>(),.").find(c) == std::string_view::npos) {
                const unsigned char b = static_cast<unsigned char>(c);
                std::string shown = b >= 0x20 && b < 0x7F ? "'" + op + "'" : "code " + std::to_string(b);
                return Fail(1032, "Invalid character: " + shown, line, column);
            }
            Push(VbsTok::Operator, line, column).text = op;
            for (std::size_t k = 0; k < op.size(); ++k)
                Advance();
        }
    }
    Push(VbsTok::End, m_line, m_column);
    return true;
}

bool CVbsLexer::LexName()
{
    const int line = m_line, column = m_column;
    const std::size_t start = m_pos;
    while (!AtEnd() && (VbsLexLetter(At()) || VbsLexDigit(At()) || At() == '_'))
        Advance();
    const std::string_view word = m_text.substr(start, m_pos - start);
    if (word.size() > kVbsMaxName)
        return Fail(1030, "Identifier too long", line, column);
    std::string upper = gy::AsciiUpper(word);
    if (upper == "REM" && StatementStart()) {
        while (!AtLineEnd())
            Advance();
        return true;
    }
    VbsToken& t = Push(VbsTok::Name, line, column);
    t.text = std::string(word);
    t.upper = std::move(upper);
    return true;
}

bool CVbsLexer::LexNumber()
{
    const int line = m_line, column = m_column;
    const std::size_t start = m_pos;
    bool real = false;
    while (VbsLexDigit(At()))
        Advance();
    if (At() == '.') {
        real = true;
        Advance();
        while (VbsLexDigit(At()))
            Advance();
    }
    if (At() == 'E' || At() == 'e') {
        real = true;
        Advance();
        if (At() == '+' || At() == '-')
            Advance();
        if (!VbsLexDigit(At()))
            return Fail(1031, "Invalid number", line, column);
        while (VbsLexDigit(At()))
            Advance();
    }
    if (VbsLexLetter(At()) || At() == '_')
        return Fail(1031, "Invalid number: a name may not begin with a digit", line, column);
    double value = 0.0;
    if (!VbsParseNumber(m_text.substr(start, m_pos - start), value))
        return Fail(1031, "Invalid number", line, column);
    VbsToken& t = Push(VbsTok::Literal, line, column);
    t.text = std::string(m_text.substr(start, m_pos - start));
    if (!real && value <= 32767.0)
        t.value = CVbsValue::Integer(static_cast<std::int32_t>(value));
    else if (!real && value <= 2147483647.0)
        t.value = CVbsValue::Long(static_cast<std::int32_t>(value));
    else
        t.value = CVbsValue::Double(value);
    return true;
}

bool CVbsLexer::LexRadixNumber()
{
    const int line = m_line, column = m_column;
    const std::size_t start = m_pos;
    const bool hex = At(1) == 'H' || At(1) == 'h';
    Advance();
    Advance();
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (!AtEnd()) {
        const char c = At();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= (hex ? 16 : 8))
            break;
        value = value * (hex ? 16u : 8u) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull)
            return Fail(1031, "Invalid number: more than 32 bits", line, column);
        ++digits;
        Advance();
    }
    bool forceLong = false;
    if (At() == '&') {
        forceLong = true;
        Advance();
    }
    if (VbsLexLetter(At()) || VbsLexDigit(At()) || At() == '_')
        return Fail(1031, "Invalid number", line, column);
    VbsToken& t = Push(VbsTok::Literal, line, column);
    t.text = std::string(m_text.substr(start, m_pos - start));
    if (!forceLong && value <= 0xFFFF)
        t.value = CVbsValue::Integer(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    else
        t.value = CVbsValue::Long(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    (void)digits;
    return true;
}

bool CVbsLexer::LexString()
{
    const int line = m_line, column = m_column;
    Advance();
    std::string value;
    while (true) {
        if (AtLineEnd())
            return Fail(1033, "Unterminated string constant", line, column);
        const char c = At();
        if (c == '"') {
            if (At(1) == '"') {
                value += '"';
                Advance();
                Advance();
                continue;
            }
            Advance();
            break;
        }
        value += c;
        Advance();
    }
    VbsToken& t = Push(VbsTok::Literal, line, column);
    t.value = CVbsValue::String(std::move(value));
    return true;
}

bool CVbsLexer::LexDate()
{
    const int line = m_line, column = m_column;
    Advance();
    const std::size_t start = m_pos;
    while (!AtLineEnd() && At() != '#')
        Advance();
    if (AtLineEnd())
        return Fail(1002, "Syntax error: the date literal has no closing '#'", line, column);
    const std::string_view text = m_text.substr(start, m_pos - start);
    Advance();
    double date = 0.0;
    if (!VbsParseDate(text, date))
        return Fail(1002, "Syntax error: '#" + std::string(text.substr(0, 40)) + "#' is no date", line, column);
    VbsToken& t = Push(VbsTok::Literal, line, column);
    t.value = CVbsValue::Date(date);
    return true;
}

} // namespace

bool VbsTokenize(std::string_view text, std::vector<VbsToken>& tokens, VbsSyntaxError& error)
{
    tokens.clear();
    CVbsLexer lexer(text, tokens, error);
    return lexer.Run();
}
