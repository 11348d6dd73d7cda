#pragma once
// Reading a small text file as whitespace-separated tokens, as the 2D view's
// text files are read (.rtc, .avg, .ilt, .olt, .mol, .lbl): a token is a run
// of characters other than blanks, tabs and line ends; a value may also be
// the rest of a line. Reads never go past the end of the text.

#include <cstdint>
#include <string>

namespace gy {

class TextTokens {
public:
    explicit TextTokens(std::string text) : m_text(std::move(text)) {}

    // The next token; false at the end of the text.
    bool Next(std::string& token);
    // Skips count tokens; false when the text ends first.
    bool Skip(int count);
    // The next token as an integer (its leading decimal number, as %i reads a
    // number without a base prefix); false at the end or when it holds none.
    bool Int(int& value);
    // The next token as a whole integer in C "%i" syntax (decimal, 0x
    // hexadecimal or 0 octal, with an optional sign): the token must be the
    // number and lie within the range of an int. *token receives the token
    // read (also when it is not a number). base 10: decimal only.
    enum class IntResult { Ok, End, NotANumber, OutOfRange };
    IntResult WholeInt(int& value, std::string* token = nullptr, int base = 0);
    // The next token as a real; false at the end or when it holds none.
    bool Real(double& value);
    // A quoted name: the tokens from one starting with '"' to one ending with
    // '"' (a token without a leading quote is taken alone).
    bool QuotedName(std::string& name);
    // Skips to and past the next `delimiter`, then takes the characters up to
    // the following one (consumed; line ends included): a name in quotes
    // keeps its blanks as written. False when either delimiter is missing.
    bool Delimited(char delimiter, std::string& text);
    // A name written by QuoteStoredName (platform/StoredNames.h): skips to and
    // past the next double quote and takes the characters up to the closing
    // one, two double quotes in a row standing for one inside the name. A
    // name of an earlier file (no quote inside) reads as with Delimited.
    // False when either quote is missing.
    bool QuotedText(std::string& text);
    // The characters from here to the end of the line (without the line end
    // and a carriage return before it, leading blanks kept); the reading goes
    // on on the next line.
    std::string RestOfLine();
    // Skips one character (nothing at the end).
    void SkipChar();
    // Skips blanks and tabs, not line ends.
    void SkipBlanks();
    // The next character, '\0' at the end.
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool AtEnd();
    // The 1-based number of the line the reading stands in (for messages).
    int Line() const;

private:
    void SkipSpace();
    std::string m_text;
    std::size_t m_pos = 0;
};

// Tokens of an outside file whose refusals name the file and the line:
// "ERROR: Can not read <kind> > <path> < (line N): the file <why>."
class CheckedTextTokens : public TextTokens {
public:
    CheckedTextTokens(std::string text, std::string kind, std::string path)
        : TextTokens(std::move(text)), m_kind(std::move(kind)), m_path(std::move(path))
    {
    }
    // The next token; false ("ends before <what>") at the end.
    bool Word(std::string& token, const std::string& what);
    // Skips count tokens (keys); false ("ends before <what>") at the end.
    bool Keys(int count, const std::string& what);
    // The next token as a whole decimal int; false when the file ends or the
    // token is no such number.
    bool Number(int& value, const std::string& what);
    // The next token as a finite number that a float holds (the line tells
    // which value a refusal concerns).
    bool FloatNumber(float& value);
    // Records the refusal (the first one stays) and answers false.
    bool Refuse(const std::string& why);
    bool EndsBefore(const std::string& what) { return Refuse("ends before " + what); }
    const std::string& Message() const { return m_message; }

private:
    std::string m_kind;
    std::string m_path;
    std::string m_message;
};

// Leading and trailing white space removed.
std::string TrimmedText(const std::string& s);

// Reads a text file of at most maxBytes bytes; false with the reason in error.
bool ReadTextFile(const std::string& path, std::uint64_t maxBytes, std::string& text, std::string& error);

} // namespace gy
