// The undo history: the limit of 40 steps, redo steps lost after a new
// record, groups undone and redone as one step, failed steps, the enabled
// states of Undo and Redo and their tool-tip texts.
#include "scripting/editor/UndoManager.h"

#include "scripting/editor/ScriptEditIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A record that edits a shared log: Do/Redo append its value, Undo removes it.
class UndoTestRecord : public CHHUndoRecord {
public:
    // The record keeps a reference to the log, not a copy, so the log must outlive every record
    // built on it.
    UndoTestRecord(std::vector<int>& log, int value, bool doOk = true, std::string name = {})
        : m_log(log), m_value(value), m_bDoOk(doOk), m_name(std::move(name)) {}
    // Leaves the log alone and only reports the chosen result, because Edit has already pushed the
    // value by the time the record is added.
    bool Do() override { return m_bDoOk; }
    bool Undo() override
    {
        // Undo works only on the newest value, so a history that undid records in the wrong order
        // would fail here instead of quietly removing another record's value.
        if (m_log.empty() || m_log.back() != m_value)
            return false;
        m_log.pop_back();
        return true;
    }
    bool Redo() override
    {
        m_log.push_back(m_value);
        return true;
    }
    std::string GetName() const override { return m_name; }

private:
    std::vector<int>& m_log;
    int m_value;
    bool m_bDoOk;
    std::string m_name;
};

struct UndoTestHistory {
    // Declared before the history so that it is destroyed after it; the stored records refer to
    // this vector.
    std::vector<int> log;
    CHHUndoManager history;
    void Edit(int value)
    {
        log.push_back(value);
        history.AddRecord(std::make_unique<UndoTestRecord>(log, value));
    }
};

} // namespace

TEST(UndoManager, KeepsTheLast40Steps)
{
    UndoTestHistory h;
    // One edit more than the limit: the record of value 1 is dropped, while the value itself stays
    // in the log.
    for (int i = 1; i <= 41; ++i)
        h.Edit(i);
    EXPECT_EQ(h.history.RecordCount(), 40);
    int undone = 0;
    while (h.history.Undo(true))
        ++undone;
    EXPECT_EQ(undone, 40);
    EXPECT_EQ(h.log, std::vector<int>{1});  // the first edit cannot be undone
    EXPECT_FALSE(h.history.CanUndo());
}

TEST(UndoManager, NewRecordAfterUndoDropsRedo)
{
    UndoTestHistory h;
    h.Edit(1);
    h.Edit(2);
    ASSERT_TRUE(h.history.Undo(true));
    EXPECT_TRUE(h.history.CanRedo());
    h.Edit(3);
    EXPECT_FALSE(h.history.CanRedo());
    EXPECT_FALSE(h.history.Redo(true));
    // The undo took out 2 and Edit pushed 3; a refused Redo must not bring 2 back.
    EXPECT_EQ(h.log, (std::vector<int>{1, 3}));
    // Everything undone, then a new record: the history starts afresh.
    ASSERT_TRUE(h.history.Undo(true));
    ASSERT_TRUE(h.history.Undo(true));
    h.Edit(4);
    // The undone records of 1 and 3 are both discarded, leaving just the record of 4.
    EXPECT_EQ(h.history.RecordCount(), 1);
}

TEST(UndoManager, UndoWithNothingDoneChangesNothing)
{
    UndoTestHistory h;
    EXPECT_FALSE(h.history.Undo(true));
    EXPECT_FALSE(h.history.Redo(true));
    CCmdUI undo(ID_SCRIPTEDIT_UNDO), redo(ID_SCRIPTEDIT_REDO);
    // The return value is true even for a disabled command; the enabled state is read separately
    // from m_bEnabled.
    ASSERT_TRUE(h.history.UpdateCommand(undo));
    ASSERT_TRUE(h.history.UpdateCommand(redo));
    EXPECT_FALSE(undo.m_bEnabled);
    EXPECT_FALSE(redo.m_bEnabled);
    h.Edit(1);
    CCmdUI undo2(ID_SCRIPTEDIT_UNDO);
    h.history.UpdateCommand(undo2);
    EXPECT_TRUE(undo2.m_bEnabled);
    EXPECT_TRUE(h.history.ExecuteCommand(ID_SCRIPTEDIT_UNDO));
    EXPECT_TRUE(h.log.empty());
    EXPECT_TRUE(h.history.ExecuteCommand(ID_SCRIPTEDIT_REDO));
    EXPECT_EQ(h.log, std::vector<int>{1});
}

TEST(UndoManager, GroupsAreOneStep)
{
    UndoTestHistory h;
    h.Edit(1);
    h.history.BeginGroup();
    for (int i = 10; i < 15; ++i)
        h.Edit(i);
    h.history.EndGroup();
    h.history.BeginGroup();
    h.Edit(20);
    h.Edit(21);
    h.history.EndGroup();
    ASSERT_TRUE(h.history.Undo(true));
    // One call removes 21 and then 20, but stops at the border to the group before it, although
    // the two groups are adjacent.
    EXPECT_EQ(h.log, (std::vector<int>{1, 10, 11, 12, 13, 14}));
    ASSERT_TRUE(h.history.Undo(true));
    EXPECT_EQ(h.log, std::vector<int>{1});
    ASSERT_TRUE(h.history.Redo(true));
    EXPECT_EQ(h.log, (std::vector<int>{1, 10, 11, 12, 13, 14}));
    // Without whole groups one record at a time.
    ASSERT_TRUE(h.history.Undo(false));
    // Only 14 goes, even though the redo just before brought back all five values together.
    EXPECT_EQ(h.log, (std::vector<int>{1, 10, 11, 12, 13}));
}

TEST(UndoManager, FailedRecordsAreNotStoredAndFailedStepsStop)
{
    UndoTestHistory h;
    EXPECT_FALSE(h.history.AddRecord(std::make_unique<UndoTestRecord>(h.log, 7, false)));
    EXPECT_EQ(h.history.RecordCount(), 0);
    // With false as the second argument the call still succeeds, but no record is kept.
    EXPECT_TRUE(h.history.AddRecord(std::make_unique<UndoTestRecord>(h.log, 7), false));
    EXPECT_EQ(h.history.RecordCount(), 0);
    h.Edit(1);
    h.Edit(2);
    h.log.back() = 99;  // the newest step no longer matches the text
    EXPECT_FALSE(h.history.Undo(true));
    // The position stays on the second record, counted from zero, so the failed step does not
    // count as undone.
    EXPECT_EQ(h.history.CurrentIndex(), 1);
}

TEST(UndoManager, ToolTipTexts)
{
    UndoTestHistory h;
    EXPECT_EQ(h.history.ToolTipText(ID_SCRIPTEDIT_UNDO), "Undo");
    EXPECT_EQ(h.history.ToolTipText(ID_SCRIPTEDIT_REDO), "Redo");
    EXPECT_FALSE(h.history.ToolTipText(ID_SCRIPTEDIT_CUT).has_value());
    // Nothing is pushed to the log here, as only the record's name matters for the text.
    h.history.AddRecord(std::make_unique<UndoTestRecord>(h.log, 1, true, "Typing"));
    EXPECT_EQ(h.history.ToolTipText(ID_SCRIPTEDIT_UNDO), "Undo Typing");
    h.history.AddRecord(std::make_unique<UndoTestRecord>(h.log, 2, true, std::string(100, 'x')));
    // "Undo " and the 100 characters would make 105, so the text is cut to 80.
    EXPECT_EQ(h.history.ToolTipText(ID_SCRIPTEDIT_UNDO)->size(), 80u);
}
