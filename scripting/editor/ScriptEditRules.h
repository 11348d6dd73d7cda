#pragma once
// The Qt-free rules of the script edit control: the colour table and the
// colour of a character class, the classes of one line of a script that may
// begin inside a block comment, the caret column, which edits continue the
// current undo step, the line-start edits of block indent and comment, the
// editable range, and the page margins in twips.

#include "scripting/languages/Formater.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One colour entry: an RGB colour (0xRRGGBB) with bold and italic flags.
struct ScriptColourEntry {
    std::uint32_t rgb = 0;
    int bold = 0;
    int italic = 0;
    bool operator==(const ScriptColourEntry&) const = default;
};

inline constexpr int kScriptColourCount = 11;
using ScriptColourTable = std::array<ScriptColourEntry, kScriptColourCount>;

// The default entries ("Default", "Keywords", ... "User Defined 2").
ScriptColourTable DefaultScriptColours();
// The entry's name as the options show it; "" for an index out of range.
const char* ScriptColourName(int index);
// The colour entry of a character class: the first of the bits 0x0001,
// 0x0002, 0x0008, 0x0010, 0x0020, 0x0100, 0x0200, 0x0400, 0x0800, 0x1000
// that is set picks it; 0 for plain text.
int ScriptColourIndex(std::uint16_t cls);
// Whether a run of the class may be recased as a keyword is typed.
bool IsScriptCaseClass(std::uint16_t cls);

// The classes of one line (no line end in text) of a script; the line begins
// inside a block comment when bInComment. Equals the formatter's classes of
// the same characters in a scan of the whole text. Returns whether a block
// comment is still open at the end of the line.
class ScriptLineClassifier {
public:
    bool Classify(CHHFormater& formatter, const char16_t* text, int count, bool bInComment,
                  std::uint16_t* classes);

private:
    std::u16string m_text;
    std::vector<std::uint16_t> m_classes;
};

// The whole text's classes by the formatter (lines end in '\n' or '\r').
std::vector<std::uint16_t> ClassifyScriptText(CHHFormater& formatter, std::u16string_view text);
// The same text's classes line by line (lines end in '\n'), as the edit
// control colours them.
std::vector<std::uint16_t> ClassifyScriptTextByLines(CHHFormater& formatter, std::u16string_view text);

// The 1-based column of a caret offset within its line: every character
// before it (at most 2048) counts 1, a tab counts as the tab size.
int ScriptCaretColumn(std::u16string_view line, int offset, int tabSize);

// Edit kinds of the control's edits.
enum ScriptEditKind : int {
    kScriptEditNone = 0,
    kScriptEditTyping = 1,
    kScriptEditReplace = 2,
    kScriptEditDelete = 3,
    kScriptEditCut = 5,
    kScriptEditPaste = 6,
    kScriptEditMove = 7,
    kScriptEditCopyDrag = 8,
};

// The last edit that an undo step was opened or continued for.
struct ScriptUndoStep {
    int kind = kScriptEditNone;
    int start = -1;
    int end = -1;
};

// Whether an edit of the kind over start..end continues the last step:
// typing one character further than the last insertion at a caret, or
// deleting one more character where the last one-character deletion began
// (Delete) or ended (Backspace).
bool ContinuesScriptUndoStep(const ScriptUndoStep& last, int kind, int start, int end);

// Block indent and comment: the range of a line to replace with the insert
// text, or none when the line stays. Indent and comment insert (prefix or a
// tab) at column 0; uncomment removes the prefix after the indentation;
// outdent removes a leading tab, or up to tabSize leading spaces plus one tab
// right after fewer of them.
enum class ScriptLineStartOp { Indent, Outdent, Comment, Uncomment };
std::optional<std::pair<int, int>> ScriptLineStartRange(ScriptLineStartOp op, std::u16string_view line,
                                                        std::u16string_view prefix, int tabSize);

// The editable range of a text of the length with protected head and tail:
// (head, length - tail) when one of them is above 0, otherwise (-1, 0) for no
// protection.
std::pair<int, int> ScriptEditableRange(int head, int tail, int length);

// What announces an edit to the editable-range test.
enum class ScriptEditAction { Typing, Enter, Cut, DeleteKey, Backspace, Other };

// The facts of an announced edit of a..b: its action, the start of the line
// holding a and whether the line holding b is empty.
struct ScriptProtectedEditQuery {
    int editableStart = -1;
    int editableEnd = 0;
    int a = 0;
    int b = 0;
    int lineStart = 0;
    bool lineOfBEmpty = false;
    ScriptEditAction action = ScriptEditAction::Other;
};
// Whether the edit is refused. A line break is one character here, so the
// editable text ends one character before the editable end.
bool IsProtectedScriptEdit(const ScriptProtectedEditQuery& q);
// A selection that overlaps the editable text is cut down to it; a caret, a
// selection wholly outside or no protection leave it as it is.
std::pair<int, int> ClampScriptSelection(int editableStart, int editableEnd, int start, int end);

// Page margins: the process-wide defaults every new control copies (twips).
struct ScriptPageMargins {
    int left = 720;
    int top = 720;
    int right = 720;
    int bottom = 720;
};
ScriptPageMargins& ScriptDefaultPageMargins();
// Twips to thousandths of an inch rounded to a multiple of 10, and back.
int ScriptMarginToThousandths(int twips);
int ScriptMarginToTwips(int thousandths);
