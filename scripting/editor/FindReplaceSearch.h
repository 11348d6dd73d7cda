#pragma once
// Searching in the script editor's text, without Qt: the search options and
// the lists of earlier texts shared by every editor of the process, the
// search of a text in a range (whole word, match case), the Find Next step
// with its wrap origin, the lines Mark All bookmarks and the ranges Replace
// All replaces.
//
// Texts are UTF-16 with lines ending in '\n', positions are character
// indices, as the edit control counts them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The search options of the process, shared by all editors. The direction and
// regular-expression settings are carried between dialogs and state but do
// not change how a search runs.
struct CHHFindState {
    std::u16string findText;
    std::u16string replaceText;
    int matchCase = 0;
    int wholeWord = 0;
    int searchDown = 1;
    int regularExpression = 0;
};

// The process-wide state, created on first use.
CHHFindState& FindReplaceState();
// The earlier find and replace texts, most recent first, no two equal.
std::vector<std::u16string>& FindReplaceFindHistory();
std::vector<std::u16string>& FindReplaceReplaceHistory();
// Moves text to the top of the history (an equal entry, compared
// case-sensitively, is removed first).
void FindReplacePushHistory(std::vector<std::u16string>& history, const std::u16string& text);

// The first match of what that lies wholly inside from..to-1; -1 when none.
// Whole word: the characters on either side are no letters, digits or "_".
int FindReplaceFind(std::u16string_view text, int from, int to, std::u16string_view what, bool matchCase,
                    bool wholeWord);

// The search position of one edit control: a new search takes its wrap
// origin from the selection; a negative origin means the search has wrapped
// and ends at its starting point.
struct FindReplaceWrap {
    int newSearch = 1;
    int wrapOrigin = 0;
};

struct FindReplaceMatch {
    bool found = false;
    int start = 0;
    int end = 0;
};

// One Find Next in text with the selection selStart..selEnd.
FindReplaceMatch FindReplaceNext(std::u16string_view text, int selStart, int selEnd, const CHHFindState& state,
                                 FindReplaceWrap& wrap);

// Every match of the whole text, forward from 0, each search going on at the
// end of the previous match: the start of each.
std::vector<int> FindReplaceAllMatches(std::u16string_view text, std::u16string_view what, bool matchCase,
                                       bool wholeWord);
// The distinct lines (0-based, ascending) holding a match, and the index of
// each line's first character.
struct FindReplaceLines {
    std::vector<int> lines;
    std::vector<int> lineStarts;
};
FindReplaceLines FindReplaceMatchLines(std::u16string_view text, std::u16string_view what, bool matchCase,
                                       bool wholeWord);

// Whether the selected text is the find text (same length; compared
// case-sensitively with match case).
bool FindReplaceIsSelectionMatch(std::u16string_view selected, std::u16string_view findText, bool matchCase);
