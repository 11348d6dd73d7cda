/*
 * Works out script-edit decisions as functions of text, offsets and flags, so the caller gathers
 * the facts and applies the answer. Colouring goes from formatter bits per character to a row of
 * the colour table. The line-by-line classifier passes one flag from line to line, so lines must
 * be classified in order from the top. The edit rules return ranges or a verdict and change no
 * text. The only lasting shared state is the page margin object.
 */
#include "scripting/editor/ScriptEditRules.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A line break is one character in the control's text.
constexpr int kScriptEditBreak = 1;

// Windows' MulDiv: a * b / c rounded to the nearest integer, halves away from zero.
int ScriptMulDiv(int a, int b, int c)
{
    const long long num = static_cast<long long>(a) * b;
    // Adding half the divisor before dividing rounds to nearest: 725 * 1000 / 1440 gives 503. The
    // work is done on absolute values and the sign restored afterwards, so -1 * 1 / 2 gives -1. c
    // must not be 0.
    const long long q = (std::llabs(num) * 2 + std::llabs(c)) / (2 * std::llabs(c));
    return static_cast<int>((num < 0) != (c < 0) ? -q : q);
}

// The nearest multiple of 10, halves away from zero.
int ScriptRoundToTen(int v)
{
    const int q = (std::abs(v) + 5) / 10 * 10;
    return v < 0 ? -q : q;
}

} // namespace

ScriptColourTable DefaultScriptColours()
{
    return {{
        {0x000000, 0, 0},  // Default
        {0x0000FF, 0, 0},  // Keywords
        {0x008000, 0, 0},  // Comments
        {0xFF00FF, 0, 0},  // Strings
        {0xFF00FF, 0, 0},  // Numbers
        {0x000000, 1, 0},  // Operators
        {0x000080, 0, 0},  // Constants
        {0x0000FF, 0, 0},  // Functions
        {0x000080, 0, 0},  // Preprocessor
        {0x000080, 0, 0},  // User Defined 1
        {0x800000, 0, 0},  // User Defined 2 (no formatter of the program uses it)
    }};
}

const char* ScriptColourName(int index)
{
    static const char* const names[kScriptColourCount] = {
        "Default", "Keywords", "Comments", "Strings", "Numbers", "Operators",
        "Constants", "Functions", "Preprocessor", "User Defined 1", "User Defined 2"};
    return index >= 0 && index < kScriptColourCount ? names[index] : "";
}

int ScriptColourIndex(std::uint16_t cls)
{
    if (cls == 0)
        return 0;
    // The order of the pairs is the priority and the second number is the colour row, so the two
    // need not agree: a class with both the number and the string bit takes row 4, not 3.
    static const std::pair<std::uint16_t, int> order[] = {
        {kFormatKeyword, 1}, {kFormatComment, 2},  {kFormatOperator, 5},     {kFormatNumber, 4},
        {kFormatString, 3},  {kFormatConstant, 6}, {kFormatFunction, 7},     {kFormatPreprocessor, 8},
        {kFormatUser1, 9},   {kFormatUser2, 10},
    };
    for (const auto& [bit, index] : order)
        if (cls & bit)
            return index;
    return 0;
}

bool IsScriptCaseClass(std::uint16_t cls)
{
    // Comments, strings and numbers are left out, so their text keeps the case it was typed in.
    return (cls & (kFormatKeyword | kFormatOperator | kFormatConstant | kFormatFunction | kFormatPreprocessor |
                   kFormatUser1 | kFormatUser2)) != 0;
}

bool ScriptLineClassifier::Classify(CHHFormater& formatter, const char16_t* text, int count, bool bInComment,
                                    std::uint16_t* classes)
{
    // A line that begins inside a block comment is scanned behind the
    // comment's start marker, so the formatter looks for the end marker from
    // the line's first character on, as in a scan of the whole text. A line
    // end and a plain probe character follow the line: the probe is comment
    // exactly when a block comment runs on past the line end.
    const std::u16string opener = bInComment ? formatter.GetBlockCommentStart() : std::u16string();
    const int offset = static_cast<int>(opener.size());
    // With a two-character opener and 5 characters of text the total is 9: classes 2 to 6 are
    // copied out and class 8 belongs to the probe.
    const int total = offset + count + 2;
    m_text.assign(opener);
    m_text.append(text, text + count);
    // The line end has to stand before the probe, or a comment that ends with its line would seem
    // to run on.
    m_text += u'\r';
    m_text += u'\x01';
    m_classes.assign(static_cast<std::size_t>(total), 0);
    formatter.Tokenize(m_text.data(), total, m_classes.data());
    std::copy(m_classes.begin() + offset, m_classes.begin() + offset + count, classes);
    return m_classes[static_cast<std::size_t>(total) - 1] == kFormatComment;
}

std::vector<std::uint16_t> ClassifyScriptTextByLines(CHHFormater& formatter, std::u16string_view text)
{
    std::vector<std::uint16_t> out(text.size(), 0);
    ScriptLineClassifier classifier;
    bool open = false;
    std::size_t start = 0;
    // The test is <= so that an empty last line, or an empty text, is still classified. For "a\n"
    // the second pass starts at 2 with a count of 0. The '\n' characters themselves keep class 0.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        open = classifier.Classify(formatter, text.data() + start, static_cast<int>(end - start), open,
                                   out.data() + start);
        start = end + 1;
    }
    return out;
}

std::vector<std::uint16_t> ClassifyScriptText(CHHFormater& formatter, std::u16string_view text)
{
    std::u16string copy(text);
    // Each break is replaced by exactly one character, so the classes keep the indices of the
    // caller's text.
    for (char16_t& c : copy)
        if (c == u'\n' || c == 0x2029)
            c = u'\r';
    std::vector<std::uint16_t> classes(copy.size(), 0);
    if (!copy.empty())
        formatter.Tokenize(copy.data(), static_cast<int>(copy.size()), classes.data());
    return classes;
}

int ScriptCaretColumn(std::u16string_view line, int offset, int tabSize)
{
    const int n = std::min({offset, static_cast<int>(line.size()), 2048});
    int column = 0;
    // A tab adds the full tab size wherever it stands, not the distance to the next stop: "a\tb"
    // at offset 2 with size 4 gives 1 + 4 + 1 = 6.
    for (int i = 0; i < n; ++i)
        column += line[static_cast<std::size_t>(i)] == u'\t' ? tabSize : 1;
    return column + 1;
}

bool ContinuesScriptUndoStep(const ScriptUndoStep& last, int kind, int start, int end)
{
    // After typing at 5, typing at 6 continues the step. Typing at 5 again, or over a selection,
    // starts a new one.
    if (kind == kScriptEditTyping && last.kind == kScriptEditTyping)
        return last.start == last.end && start == end && start == last.start + 1;
    // After deleting 10..11, Delete removes 10..11 again (same start) and Backspace removes 9..10
    // (its end meets the last start).
    if (kind == kScriptEditDelete && last.kind == kScriptEditDelete)
        return last.end - last.start == 1 && end - start == 1 && (start == last.start || end == last.start);
    return false;
}

std::optional<std::pair<int, int>> ScriptLineStartRange(ScriptLineStartOp op, std::u16string_view line,
                                                        std::u16string_view prefix, int tabSize)
{
    const int n = static_cast<int>(line.size());
    int blanks = 0;
    while (blanks < n && (line[static_cast<std::size_t>(blanks)] == u' ' || line[static_cast<std::size_t>(blanks)] == u'\t'))
        ++blanks;
    // The empty prefix is excluded because every string starts with it, which would make each line
    // look commented.
    const bool prefixFollows = !prefix.empty() && line.substr(static_cast<std::size_t>(blanks)).starts_with(prefix);
    switch (op) {
    case ScriptLineStartOp::Indent:
        return std::make_pair(0, 0);
    case ScriptLineStartOp::Comment:
        if (prefix.empty() || prefixFollows)
            return std::nullopt;
        return std::make_pair(0, 0);
    case ScriptLineStartOp::Uncomment:
        if (!prefixFollows)
            return std::nullopt;
        // For "  'x" and the prefix "'" the range is 2..3, so the indentation stays.
        return std::make_pair(blanks, blanks + static_cast<int>(prefix.size()));
    case ScriptLineStartOp::Outdent: {
        if (n > 0 && line[0] == u'\t')
            return std::make_pair(0, 1);
        int spaces = 0;
        // With a tab size of 4, "  \tx" gives 0..3, since the tab after two spaces goes too, while
        // "    \tx" gives 0..4 and keeps its tab.
        while (spaces < n && spaces < tabSize && line[static_cast<std::size_t>(spaces)] == u' ')
            ++spaces;
        if (spaces == 0)
            return std::nullopt;
        if (spaces < tabSize && spaces < n && line[static_cast<std::size_t>(spaces)] == u'\t')
            return std::make_pair(0, spaces + 1);
        return std::make_pair(0, spaces);
    }
    }
    return std::nullopt;
}

std::pair<int, int> ScriptEditableRange(int head, int tail, int length)
{
    if (head > 0 || tail > 0)
        return {head, length - tail};
    return {-1, 0};
}

bool IsProtectedScriptEdit(const ScriptProtectedEditQuery& q)
{
    const int S = q.editableStart, E = q.editableEnd, a = q.a, b = q.b;
    // This must come before the test for 0, because no protection is passed as (-1, 0) and its end
    // of 0 would otherwise refuse every edit.
    if (S < 0 || E < 0)
        return false;
    if (S == 0 || E == 0)
        return true;
    // For an editable range of 10..95 an edit may lie within 10..94; the break at 94 belongs to
    // the protected part unless an exception below applies.
    bool refused = a < S || b > E - kScriptEditBreak;
    // Enter at a bare caret is also accepted right at the editable end (95) or just before the
    // start (9).
    if (q.action == ScriptEditAction::Enter && a == b && (a == E || a == S - kScriptEditBreak))
        refused = false;
    // Cut and Delete may take the final break along: 90..95 passes, but 94..95 only when 94 starts
    // its line. The range must hold more than that one break.
    if ((q.action == ScriptEditAction::Cut || q.action == ScriptEditAction::DeleteKey) && b <= E && a >= S &&
        (a < E - kScriptEditBreak || a == q.lineStart) && E - S > kScriptEditBreak)
        refused = false;
    // Joining lines by Backspace is let through while at least two characters are editable.
    // Keeping refused in the conjunction means an edit already allowed stays allowed.
    if (q.action == ScriptEditAction::Backspace && b <= E && a >= S - 1 && (a == q.lineStart + 1 || q.lineOfBEmpty))
        refused = refused && E - S < kScriptEditBreak + 1;
    return refused;
}

std::pair<int, int> ClampScriptSelection(int editableStart, int editableEnd, int start, int end)
{
    if (editableStart < 0 || start == end)
        return {start, end};
    const int lo = editableStart, hi = editableEnd - kScriptEditBreak;
    const int s = std::min(start, end), e = std::max(start, end);
    if (e <= lo || s >= hi)
        return {start, end};
    // For 10..95 a selection 5..50 becomes 10..50 and 90..120 becomes 90..94. The result is in
    // ascending order, so a backward selection loses its direction here.
    return {std::max(s, lo), std::min(e, hi)};
}

ScriptPageMargins& ScriptDefaultPageMargins()
{
    // Callers get a reference to the one object, so writing through it changes the defaults for
    // whoever reads them next.
    static ScriptPageMargins margins;
    return margins;
}

int ScriptMarginToThousandths(int twips)
{
    return ScriptRoundToTen(ScriptMulDiv(twips, 1000, 1440));
}

int ScriptMarginToTwips(int thousandths)
{
    // Rounding comes before the conversion here and after it in the other direction, so a round
    // trip can shift a value: 567 twips become 390 thousandths, which become 562 twips.
    return ScriptMulDiv(ScriptRoundToTen(thousandths), 1440, 1000);
}
