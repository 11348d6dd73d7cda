#pragma once
// The line marks of the script edit control: breakpoints and bookmarks, at
// most one record per line, kept in the order they were set. Each record
// remembers the character index its line started at when it was set; edits
// move that index, and the line is recomputed from it, so marks stay on their
// lines while text is inserted and deleted above them. Qt-free: the control
// passes its line lookup.

#include <cstdint>
#include <functional>
#include <vector>

enum : std::uint8_t {
    kLineMarkBreakpoint = 1,
    kLineMarkBookmark = 2,
};

struct LineMark {
    int line = 0;
    int lineStart = 0;
    std::uint8_t bits = 0;
};

// How a mark operation combines the bits with a line's record.
enum class LineMarkOperation : int { Clear = 0, Set = 1, Toggle = 2 };

class CHHLineMarks {
public:
    // The bits of the line, 0 without record.
    std::uint8_t Get(int line) const;
    // Changes the line's record (removed when its bits become 0); without a
    // record, Set and Toggle append {line, lineStart, bits}. True when
    // something changed.
    bool Apply(int line, int lineStart, std::uint8_t bits, LineMarkOperation op);
    // Sets the bits on every line of the list (lineStarts parallel to lines),
    // each line once; true when something changed.
    bool SetMany(const std::vector<int>& lines, const std::vector<int>& lineStarts, std::uint8_t bits);
    // Clears the bits in every record; true when something changed.
    bool Clear(std::uint8_t bits);
    // Follows an accepted edit: a deletion of a..b-1 or an insertion of b-a
    // characters at a. lineOf gives the line of a character index in the
    // text after the edit. True when a line or the set of records changed.
    bool FollowEdit(bool isDelete, int a, int b, const std::function<int(int)>& lineOf);
    // The nearest line after (forward) or before (backward) caretLine with
    // all of the bits, wrapping around to caretLine (exclusive); -1 when none.
    int FindNext(int caretLine, int lineCount, bool forward, std::uint8_t bits) const;
    // The lines with any of the bits, ascending.
    std::vector<int> LinesWith(std::uint8_t bits) const;

    const std::vector<LineMark>& Records() const { return m_records; }
    bool Empty() const { return m_records.empty(); }

private:
    int IndexOf(int line) const;

    std::vector<LineMark> m_records;
};
