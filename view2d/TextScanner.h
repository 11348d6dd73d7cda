#pragma once
// Free-format reading of the small text files of the 2D view (.ilt, .olt,
// .mol, .lbl): words separated by white space, integers in C "%i" syntax,
// and the rest of a line. Reads never go past the end of the text.

#include <cstddef>
#include <string>

namespace gy {

class TextScanner {
public:
    explicit TextScanner(const std::string& text) : m_text(text) {}

    // The next run of non-blank characters; false at the end of the text.
    bool Word(std::string& word);
    // The next word as an int (decimal, 0x hexadecimal or 0 octal, with an
    // optional sign); the whole word must be the number. *token receives the
    // word read (also when it is not a number).
    enum class IntResult { Ok, End, NotANumber, OutOfRange };
    IntResult Int(int& value, std::string* token = nullptr);
    // The characters up to the next line end (or the end of the text), without
    // a carriage return before it; the line end is consumed.
    std::string RestOfLine();
    // Skips one character (nothing at the end).
    void SkipChar();
    // Skips blanks and tabs, not line ends.
    void SkipBlanks();
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
};

// Leading and trailing white space removed.
std::string TrimmedText(const std::string& s);

}  // namespace gy
