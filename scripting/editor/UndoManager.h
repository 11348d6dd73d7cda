#pragma once
// The undo history of the script edit control. Each record is one undo step;
// the history keeps at most `limit` of them (oldest dropped first), forgets
// the redo steps when a new record arrives after an undo, and can bind
// records into groups that Undo and Redo take as one step. It is a command
// target: Undo (57643) and Redo (57644) with their enabled states, and the
// tool-tip texts of those two commands.

#include "platform/CmdTarget.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CHHUndoRecord {
public:
    virtual ~CHHUndoRecord() = default;

    // Performs the action; called when the record is added.
    virtual bool Do() = 0;
    virtual bool Undo() = 0;
    virtual bool Redo() { return Do(); }
    virtual bool CanUndo() { return true; }
    virtual std::string GetName() const { return std::string(); }

    // 0 when the record belongs to no group.
    int m_nGroup = 0;
};

class CHHUndoManager : public CCmdTarget {
public:
    explicit CHHUndoManager(int limit = 40);

    // Deletes all records; nothing is done afterwards.
    virtual void Clear();

    // Calls the record's Do; when it succeeds and bAdd is set the record is
    // stored as the newest step, otherwise it is deleted. Returns Do's result.
    bool AddRecord(std::unique_ptr<CHHUndoRecord> record, bool bAdd = true);
    bool Undo(bool bWholeGroup);
    bool Redo(bool bWholeGroup);
    bool CanUndo(std::string* name = nullptr);
    bool CanRedo(std::string* name = nullptr);
    void BeginGroup();
    void EndGroup();

    // The tool-tip text of Undo or Redo ("Undo", or "Undo <name>" when the
    // step has a name; at most 80 characters); nothing for other ids.
    std::optional<std::string> ToolTipText(int id);

    int Limit() const { return m_nLimit; }
    int RecordCount() const { return static_cast<int>(m_records.size()); }
    // The index of the last done record, -1 when none is done.
    int CurrentIndex() const { return m_nCurrent; }

private:
    int NextIndex() const;

    int m_nLimit;
    std::vector<std::unique_ptr<CHHUndoRecord>> m_records;  // oldest first
    int m_nCurrent = -1;
    std::string m_strUndoWord = "Undo";
    std::string m_strRedoWord = "Redo";
    int m_nGroupCounter = 0;
    bool m_bGrouping = false;
};
