/*
 * Keeps breakpoint and bookmark bits in a flat list of per-line records and moves them along with
 * edits. A record exists just while it has bits, so an unmarked line takes no space and reads as
 * 0. The changing calls report whether something changed, so the caller can announce real changes
 * alone. After an edit, character positions are shifted first and line numbers are then derived
 * from them through the caller's lookup, which must already see the edited text.
 */
#include "scripting/editor/GutterMarks.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

int CHHLineMarks::IndexOf(int line) const
{
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].line == line)
            return static_cast<int>(i);
    return -1;
}

std::uint8_t CHHLineMarks::Get(int line) const
{
    const int i = IndexOf(line);
    return i < 0 ? std::uint8_t(0) : m_records[static_cast<std::size_t>(i)].bits;
}

// A line without record behaves as if its bits were 0, so Toggle then acts like Set. Toggling 1 on
// a record holding 3 leaves 2; toggling 2 after that leaves 0 and drops the record.
bool CHHLineMarks::Apply(int line, int lineStart, std::uint8_t bits, LineMarkOperation op)
{
    const int i = IndexOf(line);
    if (i < 0) {
        if (op == LineMarkOperation::Clear || bits == 0)
            return false;
        m_records.push_back({line, lineStart, bits});
        return true;
    }
    LineMark& r = m_records[static_cast<std::size_t>(i)];
    const std::uint8_t before = r.bits;
    switch (op) {
    case LineMarkOperation::Clear:
        r.bits = static_cast<std::uint8_t>(r.bits & ~bits);
        break;
    case LineMarkOperation::Set:
        r.bits = static_cast<std::uint8_t>(r.bits | bits);
        break;
    case LineMarkOperation::Toggle:
        r.bits = static_cast<std::uint8_t>(r.bits ^ bits);
        break;
    }
    // Compared before the erase, because r refers into the vector and is no longer valid
    // afterwards.
    const bool changed = r.bits != before;
    if (r.bits == 0)
        m_records.erase(m_records.begin() + i);
    return changed;
}

bool CHHLineMarks::SetMany(const std::vector<int>& lines, const std::vector<int>& lineStarts, std::uint8_t bits)
{
    if (bits == 0)
        return false;
    bool changed = false;
    const std::unordered_set<int> wanted(lines.begin(), lines.end());
    // Lines that already have a record; lines added below join it, so a line listed twice still
    // gets one record.
    std::unordered_set<int> known;
    known.reserve(m_records.size() + lines.size());
    for (LineMark& r : m_records) {
        known.insert(r.line);
        if (wanted.count(r.line) && (r.bits | bits) != r.bits) {
            r.bits = static_cast<std::uint8_t>(r.bits | bits);
            changed = true;
        }
    }
    for (std::size_t i = 0; i < lines.size() && i < lineStarts.size(); ++i) {
        if (known.insert(lines[i]).second) {
            m_records.push_back({lines[i], lineStarts[i], bits});
            changed = true;
        }
    }
    return changed;
}

bool CHHLineMarks::Clear(std::uint8_t bits)
{
    const std::size_t before = m_records.size();
    bool changed = false;
    for (LineMark& r : m_records) {
        if (r.bits & bits) {
            r.bits = static_cast<std::uint8_t>(r.bits & ~bits);
            changed = true;
        }
    }
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(), [](const LineMark& r) { return r.bits == 0; }),
                    m_records.end());
    return changed || m_records.size() != before;
}

bool CHHLineMarks::FollowEdit(bool isDelete, int a, int b, const std::function<int(int)>& lineOf)
{
    if (a == b || m_records.empty())
        return false;
    const std::size_t countBefore = m_records.size();
    const int n = b - a;
    std::vector<LineMark> kept;
    kept.reserve(m_records.size());
    for (LineMark r : m_records) {
        const int s = r.lineStart;
        // Take a line starting at 10, its break at 9: deleting 5..12 removes the break and drops
        // the record, deleting 2..5 moves the start to 7, and deleting from 10 onwards leaves it.
        if (isDelete) {
            // The record's line break went with the deleted text.
            if (a < s - 1 && s < b)
                continue;
            if (s > a)
                r.lineStart = s - n;
        } else if (s >= a) {
            // An insertion right at the line start pushes the mark along, so a line break typed
            // there takes the mark down with its text. Without a break the index then points
            // inside the line, which still yields the right line.
            r.lineStart = s + n;
        }
        kept.push_back(r);
    }
    bool linesChanged = false;
    for (LineMark& r : kept) {
        const int line = lineOf(r.lineStart);
        if (line != r.line) {
            r.line = line;
            linesChanged = true;
        }
    }
    // While no line changed, records cannot share one, so the quadratic merge is skipped.
    if (linesChanged) {
        // Records that now share a line: the earlier takes the union.
        std::vector<LineMark> merged;
        merged.reserve(kept.size());
        for (const LineMark& r : kept) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const LineMark& m) { return m.line == r.line; });
            if (same != merged.end())
                same->bits = static_cast<std::uint8_t>(same->bits | r.bits);
            else
                merged.push_back(r);
        }
        kept.swap(merged);
    }
    m_records.swap(kept);
    return linesChanged || m_records.size() != countBefore;
}

int CHHLineMarks::FindNext(int caretLine, int lineCount, bool forward, std::uint8_t bits) const
{
    // Distance from the caret in the search direction, 1..lineCount-1.
    int best = -1;
    int bestDistance = std::numeric_limits<int>::max();
    for (const LineMark& r : m_records) {
        if ((r.bits & bits) != bits || r.line < 0 || r.line >= lineCount || r.line == caretLine)
            continue;
        // In 10 lines with the caret on 8 and marks on 2 and 9, forward distances are -6 + 10 = 4
        // and 1, so 9 wins; backward they are 6 and -1 + 10 = 9, so 2 wins.
        int distance = forward ? r.line - caretLine : caretLine - r.line;
        if (distance < 0)
            distance += lineCount;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r.line;
        }
    }
    return best;
}

std::vector<int> CHHLineMarks::LinesWith(std::uint8_t bits) const
{
    std::vector<int> lines;
    for (const LineMark& r : m_records)
        if (r.bits & bits)
            lines.push_back(r.line);
    std::sort(lines.begin(), lines.end());
    return lines;
}
