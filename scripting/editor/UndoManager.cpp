/*
 * Keeps a linear undo history: a vector of records plus m_nCurrent, the index of the last applied
 * one, or -1 when none is. Records up to it can be undone; those after it can be redone until a
 * new record replaces them. Undo moves the index down and Redo moves it up, continuing through
 * neighbouring records that share a non-zero group number.
 */
#include "scripting/editor/UndoManager.h"

#include "scripting/editor/ScriptEditIds.h"

// A limit below 1 becomes 1, so the trimming in AddRecord never erases from an empty vector.
CHHUndoManager::CHHUndoManager(int limit) : m_nLimit(limit > 0 ? limit : 1)
{
    OnCommand(ID_SCRIPTEDIT_UNDO, [this] { Undo(true); });
    OnCommand(ID_SCRIPTEDIT_REDO, [this] { Redo(true); });
    OnUpdate(ID_SCRIPTEDIT_UNDO, [this](CCmdUI& ui) { ui.Enable(CanUndo()); });
    OnUpdate(ID_SCRIPTEDIT_REDO, [this](CCmdUI& ui) { ui.Enable(CanRedo()); });
}

void CHHUndoManager::Clear()
{
    m_records.clear();
    m_nCurrent = -1;
}

bool CHHUndoManager::AddRecord(std::unique_ptr<CHHUndoRecord> record, bool bAdd)
{
    if (!record)
        return false;
    // The record is applied before it is stored, so a failed Do leaves the history, including the
    // redo tail, untouched.
    const bool done = record->Do();
    if (!done || !bAdd)
        return done;
    record->m_nGroup = m_bGrouping ? m_nGroupCounter : 0;
    // With limit 3 and the last of A, B, C current, adding D drops A, moves the index from 2 to 1,
    // and ends with B, C, D at index 2.
    if (static_cast<int>(m_records.size()) >= m_nLimit) {
        m_records.erase(m_records.begin());
        if (m_nCurrent >= 0)
            --m_nCurrent;  // when the oldest was current, none is now
    }
    if (m_nCurrent >= 0)
        m_records.resize(static_cast<std::size_t>(m_nCurrent) + 1);
    else
        Clear();
    m_records.push_back(std::move(record));
    m_nCurrent = static_cast<int>(m_records.size()) - 1;
    return true;
}

bool CHHUndoManager::Undo(bool bWholeGroup)
{
    if (m_nCurrent < 0)
        return false;
    for (;;) {
        CHHUndoRecord& record = *m_records[static_cast<std::size_t>(m_nCurrent)];
        // A refusal leaves m_nCurrent on the refusing record; group members already undone stay
        // undone although false is returned.
        if (!record.CanUndo() || !record.Undo())
            return false;
        const int group = record.m_nGroup;
        --m_nCurrent;
        // Group 0 means ungrouped, so adjacent zeros still undo one at a time.
        if (m_nCurrent < 0 || !bWholeGroup || group == 0 ||
            m_records[static_cast<std::size_t>(m_nCurrent)]->m_nGroup != group)
            return true;
    }
}

int CHHUndoManager::NextIndex() const
{
    const int next = m_nCurrent + 1;
    return next < static_cast<int>(m_records.size()) ? next : -1;
}

bool CHHUndoManager::Redo(bool bWholeGroup)
{
    int next = NextIndex();
    if (next < 0)
        return false;
    for (;;) {
        CHHUndoRecord& record = *m_records[static_cast<std::size_t>(next)];
        if (!record.Redo())
            return false;
        m_nCurrent = next;
        const int group = record.m_nGroup;
        next = NextIndex();
        if (next < 0 || !bWholeGroup || group == 0 || m_records[static_cast<std::size_t>(next)]->m_nGroup != group)
            return true;
    }
}

bool CHHUndoManager::CanUndo(std::string* name)
{
    if (m_nCurrent < 0)
        return false;
    CHHUndoRecord& record = *m_records[static_cast<std::size_t>(m_nCurrent)];
    if (!record.CanUndo())
        return false;
    if (name)
        *name = record.GetName();
    return true;
}

bool CHHUndoManager::CanRedo(std::string* name)
{
    const int next = NextIndex();
    if (next < 0)
        return false;
    if (name)
        *name = m_records[static_cast<std::size_t>(next)]->GetName();
    return true;
}

void CHHUndoManager::BeginGroup()
{
    // A fresh number keeps two groups recorded back to back from merging into one step.
    ++m_nGroupCounter;
    m_bGrouping = true;
}

void CHHUndoManager::EndGroup()
{
    m_bGrouping = false;
}

std::optional<std::string> CHHUndoManager::ToolTipText(int id)
{
    if (id != ID_SCRIPTEDIT_UNDO && id != ID_SCRIPTEDIT_REDO)
        return std::nullopt;
    std::string name;
    const bool can = id == ID_SCRIPTEDIT_UNDO ? CanUndo(&name) : CanRedo(&name);
    std::string word = id == ID_SCRIPTEDIT_UNDO ? m_strUndoWord : m_strRedoWord;
    // The word is cut at a tab: "Undo\tCtrl+Z" gives "Undo".
    const std::size_t tab = word.find('\t');
    if (tab != std::string::npos)
        word.resize(tab);
    std::string text = word;
    if (can && !name.empty())
        text += " " + name;
    if (text.size() > 80)
        text.resize(80);
    return text;
}
