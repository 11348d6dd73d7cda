/*
 * Searches UTF-16 text without touching the editor. FindReplaceScan does the matching for single
 * searches, for the search that wraps round the text and for the list of all matches. Offsets are
 * in char16_t units, and the end of a range is exclusive. The shared state and the two histories
 * live here as function statics and are handed out by reference, so a change through one caller is
 * seen by the others.
 */
#include "scripting/editor/FindReplaceSearch.h"

#include "scripting/languages/Formater.h"

#include <algorithm>

namespace {

bool FindReplaceWordChar(char16_t c)
{
    return c == u'_' || CHHGenericFormater::IsFormaterDigit(c) || CHHGenericFormater::IsFormaterLetter(c);
}

// Folds unit by unit, so the length and the offsets stay the same.
std::u16string FindReplaceFolded(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        c = CHHGenericFormater::FormaterLower(c);
    return out;
}

// Looks only at the neighbours of the match; the ends of the text count as borders. "cat" in
// "concat" fails because of the "n" before it, and in "cat_" because of the underscore.
bool FindReplaceIsWholeWord(std::u16string_view text, int start, int end)
{
    if (start > 0 && FindReplaceWordChar(text[static_cast<std::size_t>(start - 1)]))
        return false;
    if (end < static_cast<int>(text.size()) && FindReplaceWordChar(text[static_cast<std::size_t>(end)]))
        return false;
    return true;
}

// The first match starting at from or later that ends at or before to. The
// text is compared as it stands (folded on the way without match case), so
// no search copies the text.
int FindReplaceScan(std::u16string_view text, int from, int to, std::u16string_view what, bool matchCase,
                    bool wholeWord)
{
    const int n = static_cast<int>(what.size());
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(text.size()));
    // An empty pattern never matches, and a range that is reversed or too short ends here as well.
    if (n == 0 || to - from < n)
        return -1;
    const std::u16string pattern = matchCase ? std::u16string(what) : FindReplaceFolded(what);
    // The first character in both cases: a cheap test before the fold.
    const char16_t first = pattern[0];
    const char16_t firstOther = matchCase ? first : CHHGenericFormater::FormaterUpper(first);
    const char16_t* data = text.data();
    // The last start that still fits: with to 10 and n 3 it is 7, so data[i + k] stays inside the
    // range.
    const int last = to - n;
    for (int i = from; i <= last; ++i) {
        const char16_t c = data[i];
        if (c != first && c != firstOther)
            continue;
        int k = 1;
        if (matchCase) {
            while (k < n && data[i + k] == pattern[static_cast<std::size_t>(k)])
                ++k;
        } else {
            while (k < n && CHHGenericFormater::FormaterLower(data[i + k]) == pattern[static_cast<std::size_t>(k)])
                ++k;
        }
        if (k == n && (!wholeWord || FindReplaceIsWholeWord(text, i, i + n)))
            return i;
    }
    return -1;
}

}  // namespace

CHHFindState& FindReplaceState()
{
    static CHHFindState state;
    return state;
}

std::vector<std::u16string>& FindReplaceFindHistory()
{
    static std::vector<std::u16string> history;
    return history;
}

std::vector<std::u16string>& FindReplaceReplaceHistory()
{
    static std::vector<std::u16string> history;
    return history;
}

// Moves a text already listed to the front instead of listing it twice: pushing "c" onto a, b, c
// gives c, a, b. text must not be an element of history, since the removal shifts the elements
// before the insert reads it.
void FindReplacePushHistory(std::vector<std::u16string>& history, const std::u16string& text)
{
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    history.insert(history.begin(), text);
}

int FindReplaceFind(std::u16string_view text, int from, int to, std::u16string_view what, bool matchCase,
                    bool wholeWord)
{
    return FindReplaceScan(text, from, to, what, matchCase, wholeWord);
}

// Searches to the end of the text, then once from the beginning up to where the lap started.
// wrapOrigin is positive before the wrap and is kept relative to the end of the text after it.
FindReplaceMatch FindReplaceNext(std::u16string_view text, int selStart, int selEnd, const CHHFindState& state,
                                 FindReplaceWrap& wrap)
{
    const bool matchCase = state.matchCase != 0, wholeWord = state.wholeWord != 0;
    const int length = static_cast<int>(text.size());
    const int n = static_cast<int>(state.findText.size());
    if (wrap.newSearch) {
        wrap.wrapOrigin = selStart;
        wrap.newSearch = 0;
    }
    // A selected match is stepped over.
    const int from = selEnd > selStart ? selStart + 1 : selStart;
    const int to = wrap.wrapOrigin < 0 ? length + wrap.wrapOrigin : length;
    int at = FindReplaceFind(text, from, to, state.findText, matchCase, wholeWord);
    if (at >= 0)
        return {true, at, at + n};
    // Either the lap has already wrapped or it began at 0, so there is nothing left to search.
    if (wrap.wrapOrigin <= 0)
        return {};
    at = FindReplaceFind(text, 0, wrap.wrapOrigin, state.findText, matchCase, wholeWord);
    // Origin 40 in 100 characters becomes -60, so later searches stop at 100 - 60 = 40. If a
    // replacement before that point adds 3 characters, the limit moves along to 103 - 60 = 43.
    wrap.wrapOrigin -= length;
    if (at >= 0)
        return {true, at, at + n};
    return {};
}

// Matches do not overlap: "aa" in "aaaa" gives 0 and 2.
std::vector<int> FindReplaceAllMatches(std::u16string_view text, std::u16string_view what, bool matchCase,
                                       bool wholeWord)
{
    std::vector<int> starts;
    const int length = static_cast<int>(text.size());
    const int n = static_cast<int>(what.size());
    if (n == 0)
        return starts;
    for (int at = FindReplaceScan(text, 0, length, what, matchCase, wholeWord); at >= 0;
         at = FindReplaceScan(text, at + n, length, what, matchCase, wholeWord))
        starts.push_back(at);
    return starts;
}

FindReplaceLines FindReplaceMatchLines(std::u16string_view text, std::u16string_view what, bool matchCase,
                                       bool wholeWord)
{
    FindReplaceLines out;
    int line = 0, lineStart = 0, scanned = 0;
    for (const int at : FindReplaceAllMatches(text, what, matchCase, wholeWord)) {
        for (; scanned < at; ++scanned) {
            if (text[static_cast<std::size_t>(scanned)] == u'\n') {
                ++line;
                lineStart = scanned + 1;
            }
        }
        if (out.lines.empty() || out.lines.back() != line) {
            out.lines.push_back(line);
            out.lineStarts.push_back(lineStart);
        }
    }
    return out;
}

bool FindReplaceIsSelectionMatch(std::u16string_view selected, std::u16string_view findText, bool matchCase)
{
    if (selected.size() != findText.size())
        return false;
    if (matchCase)
        return selected == findText;
    return FindReplaceFolded(selected) == FindReplaceFolded(findText);
}
