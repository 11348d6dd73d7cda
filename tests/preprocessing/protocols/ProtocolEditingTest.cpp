// The edits of the stimulation protocol window without a window: the overlap
// check, the time shift, "Add set", the colours of new conditions, Insert and
// Delete, the interval fields with their clamping, the millisecond split and
// the unit switch, a TR below 1 ms, the number fields and the .prt link rule.
#include "preprocessing/protocols/ProtocolEditing.h"
#include "preprocessing/protocols/ProtocolWindowValues.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using EditIntervals = std::vector<std::array<int, 2>>;

// A protocol in the given unit with one condition per interval list.
GyStimulationProtocol MakeEditingProtocol(int unit, const std::vector<EditIntervals>& conditions)
{
    // The tests below use unit 1 for volumes and 2 for milliseconds.
    GyStimulationProtocol p;
    p.m_nProtocolResolution = unit;
    for (std::size_t c = 0; c < conditions.size(); ++c) {
        // The returned index ties the intervals to the record just added, so condition c of the
        // protocol holds list c. An empty list gives a condition without intervals, which is not
        // the same as no condition.
        const int index = p.AddProtocolCondition("C" + std::to_string(c));
        for (const auto& [start, end] : conditions[c])
            p.AddProtocolInterval(index, start, end);
    }
    return p;
}

// Reads the first nIntervals entries of anStart and anEnd, so a comparison with an expected list
// also checks the count. The order is the stored one, without sorting. The index is not checked
// and must name an existing condition.
EditIntervals EditIntervalsOf(const GyStimulationProtocol& p, int condition)
{
    EditIntervals out;
    const GyProtocolCondition& c = p.m_aConditions[static_cast<std::size_t>(condition)];
    for (int i = 0; i < c.nIntervals; ++i)
        out.push_back({c.anStart[static_cast<std::size_t>(i)], c.anEnd[static_cast<std::size_t>(i)]});
    return out;
}

// A result of 1 means no overlap, 0 means overlap. A volume interval contains both its bounds, so
// 1..5 and 5..8 share volume 5. A millisecond interval ends where the next may begin: 0..2000 and
// 2000..4000 share no time, while an end of 2001 reaches 1 ms into the second. Intervals of the
// same condition are compared with one another too.
TEST(ProtocolOverlap, TouchingBoundsOverlapInVolumesNotInMilliseconds)
{
    struct Case {
        const char* what;
        int unit;
        std::vector<EditIntervals> conditions;
        int expected;
    } cases[] = {
        {"1..5 and 5..8 in volumes touch", 1, {{{1, 5}}, {{5, 8}}}, 0},
        {"0..2000 and 2000..4000 ms touch", 2, {{{0, 2000}}, {{2000, 4000}}}, 1},
        {"0..2001 and 2000..4000 ms overlap", 2, {{{0, 2001}}, {{2000, 4000}}}, 0},
        {"disjoint volumes", 1, {{{1, 4}, {9, 12}}, {{5, 8}}}, 1},
        {"within one condition", 1, {{{1, 4}, {3, 6}}}, 0},
        {"an interval inside another", 1, {{{1, 20}}, {{5, 6}}}, 0},
        {"no conditions", 1, {}, 1},
        {"conditions without intervals", 1, {{}, {}}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gy::CheckNoOverlap(MakeEditingProtocol(c.unit, c.conditions)), c.expected) << c.what;
}

// With a 32-bit int, -5 reads as 4294967291, far behind the end of 2..4, so the result is 1. A
// signed comparison would find volumes 2 and 3 shared and return 0.
TEST(ProtocolOverlap, ComparesAsUnsignedNumbers)
{
    // -5 as an unsigned number lies beyond every volume: -5..3 overlaps nothing.
    EXPECT_EQ(gy::CheckNoOverlap(MakeEditingProtocol(1, {{{-5, 3}}, {{2, 4}}})), 1);
}

// The run has 10 volumes and starts with 1..3 and 8..10. Shift 2 gives 3..5 and 10..12, the latter
// cut to 10..10. Shift -1 gives 0..2, cut to 1..2. Shift -3 gives -2..0, which lies wholly before
// volume 1 and is removed, and 5..7. Shifts of 10 and -10 push both intervals out, leaving the
// condition in place with none.
TEST(ProtocolShift, MovesCutsAndRemovesIntervalsOfTheRun)
{
    struct Case {
        int shift;
        EditIntervals expected;
    } cases[] = {
        {2, {{3, 5}, {10, 10}}},
        {-1, {{1, 2}, {7, 9}}},
        {-3, {{5, 7}}},
        {0, {{1, 3}, {8, 10}}},
        {10, {}},
        {-10, {}},
    };
    for (const Case& c : cases) {
        // The shift edits the protocol in place, so a fresh one is built for each case; otherwise
        // the shifts would add up.
        GyStimulationProtocol p = MakeEditingProtocol(1, {{{1, 3}, {8, 10}}});
        // The result is true even for shift 0 and when no interval is left: it says that the unit
        // allowed the shift, not that something moved.
        EXPECT_TRUE(gy::ShiftProtocolVolumes(p, c.shift, 10));
        EXPECT_EQ(EditIntervalsOf(p, 0), c.expected) << "shift " << c.shift;
        EXPECT_EQ(p.m_aConditions[0].nIntervals, static_cast<int>(c.expected.size()));
    }
}

// Shift -1 turns 1..10 into 0..9; in a run of 5 volumes the start is then raised to 1 and the end
// lowered to 5.
TEST(ProtocolShift, CutsBothEndsOfAnIntervalLongerThanTheRun)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{{1, 10}}});
    gy::ShiftProtocolVolumes(p, -1, 5);
    EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{1, 5}}));
}

// The shift counts volumes, so a protocol in unit 2 is refused with false and its bounds stay as
// they were.
TEST(ProtocolShift, LeavesAMillisecondProtocolAlone)
{
    GyStimulationProtocol p = MakeEditingProtocol(2, {{{0, 4000}}});
    EXPECT_FALSE(gy::ShiftProtocolVolumes(p, 2, 10));
    EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{0, 4000}}));
}

// Responses and labels lie in lists parallel to the intervals. Shift -3 moves 1..2 to -2..-1,
// which is removed, and 5..6 to 2..3, which stays. Entry 0 must leave each list together with its
// interval, or the remaining interval would carry response 11 instead of 22.
TEST(ProtocolShift, KeepsTheResponsesWithTheirIntervals)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{{1, 2}, {5, 6}}});
    p.m_aConditions[0].anResponse1 = {11, 22};
    p.m_aConditions[0].astrResponseLabel = {"first", "second"};
    gy::ShiftProtocolVolumes(p, -3, 10);
    EXPECT_EQ(p.m_aConditions[0].anResponse1, std::vector<int>{22});
    EXPECT_EQ(p.m_aConditions[0].astrResponseLabel, std::vector<std::string>{"second"});
}

// Builds a course of n volumes in which the unlisted ones hold no value. Volumes count from 1 and
// elements from 0, hence volume - 1. The listed volumes must lie in 1..n, as the index is not
// checked. The default 0.5 lies inside the range that counts as marked.
gy::ReferenceCourse EditPlotMarks(int n, std::initializer_list<int> marked, float value = 0.5f)
{
    gy::ReferenceCourse v(static_cast<std::size_t>(n));
    for (int volume : marked)
        v[static_cast<std::size_t>(volume - 1)] = value;
    return v;
}

// Runs are given as first and last volume, counted from 1 with both included, so a single mark
// gives equal bounds such as 9..9. A run that reaches the last volume has no unmarked volume after
// it and must still be closed, as with 10..10 and 1..4.
TEST(ProtocolAddSet, MarkedRunsBecomeIntervals)
{
    EXPECT_EQ(gy::MarkedVolumeRuns(EditPlotMarks(10, {3, 4, 5, 9})), (EditIntervals{{3, 5}, {9, 9}}));
    EXPECT_EQ(gy::MarkedVolumeRuns(EditPlotMarks(10, {1, 10})), (EditIntervals{{1, 1}, {10, 10}}));
    EXPECT_EQ(gy::MarkedVolumeRuns(EditPlotMarks(4, {1, 2, 3, 4})), (EditIntervals{{1, 4}}));
    EXPECT_TRUE(gy::MarkedVolumeRuns(EditPlotMarks(10, {})).empty());
    EXPECT_TRUE(gy::MarkedVolumeRuns({}).empty());
    // Every value from 0.0 to 1.0 counts as marked.
    const gy::ReferenceCourse values = {0.0f, 1.0f, 1.01f, -0.01f, 0.25f, std::nullopt, NAN};
    // Volumes 1 and 2 hold the two limits and form one run. 1.01 and -0.01 lie just outside and
    // separate it from 0.25 at volume 5. An absent value and NAN are not marked, so that run ends
    // at 5.
    EXPECT_EQ(gy::MarkedVolumeRuns(values), (EditIntervals{{1, 2}, {5, 5}}));
}

TEST(ProtocolAddSet, AppendsInVolumesOrMilliseconds)
{
    GyStimulationProtocol volumes = MakeEditingProtocol(1, {{{20, 22}}});
    EXPECT_EQ(gy::AddMarkedRuns(volumes, 0, EditPlotMarks(10, {3, 4, 5, 9}), 2000), 2);
    // New intervals go behind the existing ones even when they lie earlier in the run: 3..5
    // follows 20..22.
    EXPECT_EQ(EditIntervalsOf(volumes, 0), (EditIntervals{{20, 22}, {3, 5}, {9, 9}}));
    // The response list grows with the intervals, and -1 stands in it for each interval that was
    // given no response.
    EXPECT_EQ(volumes.m_aConditions[0].anResponse1, (std::vector<int>{-1, -1, -1}));

    GyStimulationProtocol msec = MakeEditingProtocol(2, {{}});
    EXPECT_EQ(gy::AddMarkedRuns(msec, 0, EditPlotMarks(10, {3, 4, 5, 9}), 2000), 2);
    // The start is (first - 1) x TR and the end is last x TR: volumes 3..5 give 2 x 2000 = 4000
    // and 5 x 2000 = 10000, volume 9 gives 16000..18000.
    EXPECT_EQ(EditIntervalsOf(msec, 0), (EditIntervals{{4000, 10000}, {16000, 18000}}));

    // No condition, and a millisecond protocol without a usable TR, take nothing.
    EXPECT_EQ(gy::AddMarkedRuns(msec, 1, EditPlotMarks(10, {3}), 2000), 0);
    EXPECT_EQ(gy::AddMarkedRuns(msec, 0, EditPlotMarks(10, {3}), 0), 0);
}

TEST(ProtocolAddSet, TheWindowShowsTheLastInterval)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{{20, 22}}});
    gy::StimulationProtocolWindowValues v;
    EXPECT_EQ(gy::AddMarkedSetToSelection(v, p, EditPlotMarks(10, {3})), 0);  // no selection
    v.m_nSelectedCondition = 0;
    EXPECT_EQ(gy::AddMarkedSetToSelection(v, p, EditPlotMarks(10, {3, 4, 5, 9})), 2);
    // The refresh copies the shown interval into From and To. The interval number counts from 1,
    // so 3 is the second of the two runs just added, 9..9.
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    EXPECT_EQ(v.m_nIntervalIndex, 3);
    EXPECT_EQ(v.m_nIntervalsShown, 3);
    EXPECT_EQ(v.m_nFrom, 9);
    EXPECT_EQ(v.m_nTo, 9);
}

// Eleven conditions are added because the colours stop changing at index 9: index 10 repeats its
// colour instead of starting again with the first.
TEST(ProtocolConditions, NewConditionsTakeTheColourOfTheirIndex)
{
    const gy::ProtocolRGB expected[11] = {{195, 195, 195}, {75, 255, 165}, {40, 150, 255}, {68, 84, 107},
                                          {122, 107, 79},  {117, 58, 68},  {72, 130, 72},  {34, 42, 107},
                                          {120, 130, 20},  {117, 40, 68},  {117, 40, 68}};
    GyStimulationProtocol p;
    gy::StimulationProtocolWindowValues v;
    for (int i = 0; i < 11; ++i) {
        // A failed add has to stop the test here, since the lines below index the record that it
        // should have created.
        ASSERT_TRUE(gy::AddConditionToList(v, p));
        EXPECT_EQ(v.m_nSelectedCondition, i);
        const GyProtocolCondition& c = p.m_aConditions[static_cast<std::size_t>(i)];
        EXPECT_EQ((gy::ProtocolRGB{c.color[0], c.color[1], c.color[2]}), expected[i]) << "condition " << i;
        EXPECT_EQ(c.strName, "<untitled>");
        EXPECT_EQ(c.nIntervals, 0);
    }
    EXPECT_EQ(p.m_nConditions, 11);
}

TEST(ProtocolConditions, InsertAppendsAtTheEndAndInsertsInTheMiddle)
{
    GyStimulationProtocol p;
    gy::StimulationProtocolWindowValues v;
    // No selection in an empty list: as "Add".
    ASSERT_TRUE(gy::InsertConditionIntoList(v, p));
    EXPECT_EQ(p.m_aConditions[0].color[0], 195);
    // The last one selected: appended with the colour of its index.
    ASSERT_TRUE(gy::InsertConditionIntoList(v, p));
    EXPECT_EQ(v.m_nSelectedCondition, 1);
    EXPECT_EQ((gy::ProtocolRGB{p.m_aConditions[1].color[0], p.m_aConditions[1].color[1], p.m_aConditions[1].color[2]}),
              (gy::ProtocolRGB{75, 255, 165}));
    // Another selection: a new record at the selected place, 50 50 200.
    p.m_aConditions[0].strName = "First";
    // The interval given to "Second" shows below that an insertion moves whole records, not just
    // names: 4..6 must be found at index 2 afterwards.
    p.m_aConditions[1].strName = "Second";
    p.AddProtocolInterval(1, 4, 6);
    v.m_nSelectedCondition = 0;
    ASSERT_TRUE(gy::InsertConditionIntoList(v, p));
    ASSERT_EQ(p.m_nConditions, 3);
    // The selection keeps its number and thereby now points at the new record; "First", which was
    // selected, has moved to index 1.
    EXPECT_EQ(v.m_nSelectedCondition, 0);
    EXPECT_EQ(p.m_aConditions[0].strName, "<untitled>");
    EXPECT_EQ((gy::ProtocolRGB{p.m_aConditions[0].color[0], p.m_aConditions[0].color[1], p.m_aConditions[0].color[2]}),
              gy::kInsertedConditionColor);
    EXPECT_EQ(p.m_aConditions[1].strName, "First");
    EXPECT_EQ(p.m_aConditions[2].strName, "Second");
    EXPECT_EQ(EditIntervalsOf(p, 2), (EditIntervals{{4, 6}}));
    // No selection in a list that has conditions: nothing.
    v.m_nSelectedCondition = -1;
    EXPECT_FALSE(gy::InsertConditionIntoList(v, p));
    EXPECT_EQ(p.m_nConditions, 3);
}

// Deleting does not adjust the selection: index 1 stays although one condition is left. Code that
// uses the selection must therefore compare it with the number of conditions as well as with -1.
TEST(ProtocolConditions, DeletingTheLastLeavesTheSelectionBeyondTheEnd)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{{1, 2}}, {{5, 9}}});
    gy::StimulationProtocolWindowValues v;
    v.m_nSelectedCondition = 1;
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    EXPECT_EQ(v.m_nFrom, 5);
    ASSERT_TRUE(gy::DeleteSelectedCondition(v, p));
    EXPECT_EQ(p.m_nConditions, 1);
    EXPECT_EQ(v.m_nSelectedCondition, 1);
    // With the selection beyond the end, the refresh must clear the fields rather than leave 5..9
    // of the deleted condition standing or read behind the list.
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    EXPECT_EQ(v.m_nFrom, 0);
    EXPECT_EQ(v.m_nTo, 0);
    EXPECT_EQ(v.m_nIntervalIndex, 0);
    EXPECT_EQ(v.m_nIntervalsShown, 0);
    EXPECT_FALSE(gy::DeleteSelectedCondition(v, p));
}

// The window's record on a condition in volumes 8..12 (From 8, To 12).
struct EditFieldCase {
    const char* what;
    int unit;
    // True sends the typed number to the From field, false to the To field.
    bool editFrom;
    int typed;
    int expectedFrom;
    int expectedTo;
};

// The typed number is first held to the lowest bound of the unit, 1 in volumes and 0 in
// milliseconds, and then compared with the other bound. The two fields differ there: a From above
// To pushes To up (15 gives 15..15), while a To below From gives way itself (5 becomes 8). To 0 in
// volumes goes through both steps, 0 to 1 to 8.
TEST(ProtocolIntervalFields, TypedBoundsAreHeldAndStored)
{
    const EditFieldCase cases[] = {
        {"From 0 in volumes stores 1", 1, true, 0, 1, 12},
        {"From -4 in volumes stores 1", 1, true, -4, 1, 12},
        {"From above To raises To", 1, true, 15, 15, 15},
        {"To 5 below From 8 stores 8", 1, false, 5, 8, 8},
        {"To 0 in volumes stores 1, then From", 1, false, 0, 8, 8},
        {"To 20 stored", 1, false, 20, 8, 20},
        {"From -5 in milliseconds stores 0", 2, true, -5, 0, 12},
        {"To -5 in milliseconds is raised to From", 2, false, -5, 8, 8},
    };
    for (const EditFieldCase& c : cases) {
        GyStimulationProtocol p = MakeEditingProtocol(c.unit, {{{8, 12}}});
        gy::StimulationProtocolWindowValues v;
        v.m_nSelectedCondition = 0;
        // The refresh puts 8 and 12 into the window's record before the edit, as when a user types
        // into fields already filled.
        gy::RefreshProtocolWindowValues(v, p, 2000.0f);
        const bool stored = c.editFrom ? gy::StoreTypedIntervalStart(v, p, c.typed)
                                       : gy::StoreTypedIntervalEnd(v, p, c.typed);
        // A number that had to be corrected still counts as stored; false is kept for cases with
        // nothing to edit.
        EXPECT_TRUE(stored) << c.what;
        EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{c.expectedFrom, c.expectedTo}})) << c.what;
    }
}

// To is not below From here, yet it is raised to 1: a millisecond interval 0..0 would cover no
// time.
TEST(ProtocolIntervalFields, FromZeroWithToZeroInMillisecondsMakesToOne)
{
    GyStimulationProtocol p = MakeEditingProtocol(2, {{{0, 0}}});
    gy::StimulationProtocolWindowValues v;
    v.m_nSelectedCondition = 0;
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    ASSERT_TRUE(gy::StoreTypedIntervalStart(v, p, 0));
    EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{0, 1}}));
}

TEST(ProtocolIntervalFields, NeedASelectionWithIntervals)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{}});
    gy::StimulationProtocolWindowValues v;
    // No condition is selected in a new window record, so there is nothing to store into.
    EXPECT_FALSE(gy::StoreTypedIntervalStart(v, p, 3));
    v.m_nSelectedCondition = 0;
    // Now a condition is selected, but it has no interval that could take the number.
    EXPECT_FALSE(gy::StoreTypedIntervalStart(v, p, 3));
    EXPECT_FALSE(gy::DeleteShownProtocolInterval(v, p));
    ASSERT_TRUE(gy::AddProtocolIntervalToSelection(v, p));
    // In volumes, an interval added to an empty condition starts as 1..1, the lowest valid one,
    // and becomes the shown one.
    EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{1, 1}}));
    EXPECT_EQ(v.m_nIntervalIndex, 1);
}

TEST(ProtocolIntervalFields, IntervalNumberIsHeldAndDeleteShowsThePreviousOne)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{{1, 2}, {5, 6}, {9, 10}}});
    gy::StimulationProtocolWindowValues v;
    v.m_nSelectedCondition = 0;
    // A number outside 1..3 is held to the nearer end: 99 shows interval 3 and -4 shows interval
    // 1.
    gy::ShowProtocolInterval(v, p, 99);
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    EXPECT_EQ(v.m_nIntervalIndex, 3);
    EXPECT_EQ(v.m_nFrom, 9);
    gy::ShowProtocolInterval(v, p, -4);
    EXPECT_EQ(v.m_nIntervalIndex, 1);
    gy::ShowProtocolInterval(v, p, 2);
    ASSERT_TRUE(gy::DeleteShownProtocolInterval(v, p));
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{1, 2}, {9, 10}}));
    // Interval 2 was deleted, so the number steps back to 1 although 9..10 has moved up into place
    // 2.
    EXPECT_EQ(v.m_nIntervalIndex, 1);
    EXPECT_EQ(v.m_nIntervalsShown, 2);
    // Deleting the first shows the (new) first.
    ASSERT_TRUE(gy::DeleteShownProtocolInterval(v, p));
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    EXPECT_EQ(v.m_nIntervalIndex, 1);
    // With 1..2 gone, 9..10 is the only interval left and has become number 1; the number does not
    // fall to 0 while an interval remains.
    EXPECT_EQ(v.m_nFrom, 9);
}

TEST(ProtocolIntervalFields, SelectingAnotherConditionShowsItsFirstInterval)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{{1, 2}, {5, 6}}, {{3, 4}, {7, 8}}});
    gy::StimulationProtocolWindowValues v;
    ASSERT_TRUE(gy::SelectProtocolCondition(v, p, 0));
    // Moves away from interval 1, so that the 1 expected after the next selection proves a reset
    // and not an unchanged number.
    gy::ShowProtocolInterval(v, p, 2);
    ASSERT_TRUE(gy::SelectProtocolCondition(v, p, 1));
    EXPECT_EQ(v.m_nIntervalIndex, 1);
    // A hover highlight chooses the interval before it selects.
    v.m_nIntervalIndex = 2;
    // The flag holds back the reset for one selection. The selection sets it to true again, so a
    // later one returns to interval 1 without the caller restoring anything.
    v.m_bResetIntervalOnSelection = false;
    ASSERT_TRUE(gy::SelectProtocolCondition(v, p, 0));
    EXPECT_EQ(v.m_nIntervalIndex, 2);
    EXPECT_TRUE(v.m_bResetIntervalOnSelection);
    EXPECT_FALSE(gy::SelectProtocolCondition(v, p, 2));
}

// With a TR of 2000, 5000 = 2 x 2000 + 1000 and 9000 = 4 x 2000 + 1000. The volume part counts
// whole TRs from 0, so it is not the volume number counted from 1 used by a protocol in volumes.
TEST(ProtocolMilliseconds, TheIntervalIsShownAsWholeTRsAndOffsets)
{
    GyStimulationProtocol p = MakeEditingProtocol(2, {{{5000, 9000}}});
    gy::StimulationProtocolWindowValues v;
    v.m_nSelectedCondition = 0;
    gy::RefreshProtocolWindowValues(v, p, 2000.0f);
    EXPECT_TRUE(v.m_bSplitShown);
    EXPECT_EQ(v.m_nTR, 2000u);
    EXPECT_EQ(v.m_nFromVolume, 2);
    EXPECT_EQ(v.m_nFromOffset, 1000);
    EXPECT_EQ(v.m_nToVolume, 4);
    EXPECT_EQ(v.m_nToOffset, 1000);
    EXPECT_EQ(v.m_bMsecs, 1);
    EXPECT_EQ(v.m_bVolumes, 0);
    // The split fields store volume x TR + offset.
    ASSERT_TRUE(gy::StoreSplitIntervalStart(v, p, 1, 500));
    ASSERT_TRUE(gy::StoreSplitIntervalEnd(v, p, 3, 0));
    // 1 x 2000 + 500 = 2500 and 3 x 2000 + 0 = 6000. The start is stored first and stays below the
    // old end 9000, so neither bound pushes the other.
    EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{2500, 6000}}));
    // A protocol in volumes shows no split.
    GyStimulationProtocol volumes = MakeEditingProtocol(1, {{{2, 4}}});
    // The same window record is used again with its selection and a TR of 2000, so the refusal
    // below comes from the unit alone.
    gy::RefreshProtocolWindowValues(v, volumes, 2000.0f);
    EXPECT_FALSE(v.m_bSplitShown);
    EXPECT_FALSE(gy::StoreSplitIntervalStart(v, volumes, 1, 0));
}

// Halves round up: 1999.5 gives 2000. Values below 0.5, negative ones and NAN give 0, which the
// window treats as no usable TR. A huge value is held to the largest int, so the result also fits
// signed arithmetic.
TEST(ProtocolMilliseconds, WindowTRIsRoundedToWholeMilliseconds)
{
    EXPECT_EQ(gy::WindowTR(2000.0f), 2000u);
    EXPECT_EQ(gy::WindowTR(1999.5f), 2000u);
    EXPECT_EQ(gy::WindowTR(1999.4f), 1999u);
    EXPECT_EQ(gy::WindowTR(0.6f), 1u);
    EXPECT_EQ(gy::WindowTR(0.4f), 0u);
    EXPECT_EQ(gy::WindowTR(-3.0f), 0u);
    EXPECT_EQ(gy::WindowTR(NAN), 0u);
    EXPECT_EQ(gy::WindowTR(1e30f), 2147483647u);
}

// The expected volumes follow from rounding to the nearest TR, halves up, and adding 1 for the
// start. 5000 / 2000 = 2.5 rounds to 3 and gives start 4; 9000 / 2000 = 4.5 gives end 5. 4999 /
// 2000 is just below 2.5 and gives end 2. For 0..0 this yields 1..0, and the window then raises
// the end to 1.
TEST(ProtocolMilliseconds, TheUnitSwitchRaisesTheEndToTheStart)
{
    struct Case {
        int start, end;
        int volumeStart, volumeEnd;
    } cases[] = {
        {0, 0, 1, 1},  // the document's own conversion gives 1..0
        {0, 20000, 1, 10},
        {2500, 4999, 2, 2},
        {5000, 9000, 4, 5},
    };
    for (const Case& c : cases) {
        GyStimulationProtocol p = MakeEditingProtocol(2, {{{c.start, c.end}}});
        gy::StimulationProtocolWindowValues v;
        // The switch takes no TR of its own; the refresh has to bring 2000 into the window record
        // first. No condition is selected, since the switch converts the whole protocol.
        gy::RefreshProtocolWindowValues(v, p, 2000.0f);
        ASSERT_TRUE(gy::TickProtocolVolumes(v, p));
        EXPECT_EQ(p.m_nProtocolResolution, 1);
        EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{c.volumeStart, c.volumeEnd}})) << c.start << ".." << c.end;
    }
    // Shows that the raise belongs to the window's switch: the document's conversion leaves the
    // end below the start.
    GyStimulationProtocol document = MakeEditingProtocol(2, {{{0, 0}}});
    document.ConvertProtocolToVolumes(2000.0f);
    EXPECT_EQ(EditIntervalsOf(document, 0), (EditIntervals{{1, 0}}));
}

TEST(ProtocolMilliseconds, VolumesBecomeMilliseconds)
{
    GyStimulationProtocol p = MakeEditingProtocol(1, {{{1, 10}, {3, 3}}});
    gy::StimulationProtocolWindowValues v;
    // The TR is rounded to 2000 before it is used, so volume 10 ends at 20000; with 2000.4 it
    // would end at 20004.
    gy::RefreshProtocolWindowValues(v, p, 2000.4f);
    ASSERT_TRUE(gy::TickProtocolMsecs(v, p));
    EXPECT_EQ(EditIntervalsOf(p, 0), (EditIntervals{{0, 20000}, {4000, 6000}}));
    EXPECT_FALSE(gy::TickProtocolMsecs(v, p));  // already in milliseconds
}

TEST(ProtocolMilliseconds, ATRBelowOneMillisecondKeepsTheUnit)
{
    // All three values become 0 in the window: 0.3 by rounding, -1 by the lower limit.
    for (const float TR : {0.0f, 0.3f, -1.0f}) {
        GyStimulationProtocol p = MakeEditingProtocol(2, {{{5000, 9000}}});
        gy::StimulationProtocolWindowValues v;
        v.m_nSelectedCondition = 0;
        gy::RefreshProtocolWindowValues(v, p, TR);
        EXPECT_EQ(v.m_nTR, 0u);
        EXPECT_FALSE(v.m_bUnitSwitchEnabled);
        EXPECT_FALSE(v.m_bSplitShown);
        EXPECT_EQ(v.m_nFrom, 5000);
        EXPECT_FALSE(gy::TickProtocolVolumes(v, p));
        EXPECT_EQ(p.m_nProtocolResolution, 2);
        // A TR of 0 gives the default split instead of a division by zero.
        EXPECT_EQ(gy::SplitMilliseconds(5000, v.m_nTR), gy::MillisecondSplit{});
        GyStimulationProtocol volumes = MakeEditingProtocol(1, {{{1, 3}}});
        // The other direction is refused as well: multiplying by a TR of 0 would turn 1..3 into
        // 0..0 and lose the bounds for good.
        EXPECT_FALSE(gy::TickProtocolMsecs(v, volumes));
        EXPECT_EQ(EditIntervalsOf(volumes, 0), (EditIntervals{{1, 3}}));
    }
}

TEST(ProtocolNumberFields, ReadNumbersWithoutSeparatorsAndRefuseTheRest)
{
    // "," and "." group thousands; a decimal comma or point ("12,5") is no
    // whole number, neither 12 nor 125.
    struct Case {
        // A separator is accepted when one to three digits stand before the first one and exactly
        // three follow each: "1.000" passes, while "1234,567", "1,00" and "1.000," fail. Spaces
        // around the number are dropped, but not one inside it. Numbers beyond the int range are
        // refused, not held to the limit.
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"1.000", true, 1000}, {"12,5", false, 0},   {" 7 ", true, 7},          {"-3", true, -3},
        {"1,000,000", true, 1000000}, {"-12.345", true, -12345}, {"2.5", false, 0}, {"1,00", false, 0},
        {"1234,567", false, 0}, {",123", false, 0}, {"1.000,", false, 0},
        {"+4", true, 4},       {"abc", false, 0},    {"", false, 0},            {"5x", false, 0},
        {"-", false, 0},       {"1 2", false, 0},    {"99999999999", false, 0}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},      {"2147483648", false, 0},
    };
    for (const Case& c : cases) {
        // -77 occurs nowhere in the table, so finding it afterwards proves that a refused text
        // leaves the caller's variable untouched.
        int value = -77;
        EXPECT_EQ(gy::ParseProtocolNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -77) << c.text;
    }
    // This check is looser than the parser because it judges text still being typed: an empty
    // field or a lone "-" may yet become a number. The second argument says whether a minus sign
    // is allowed.
    EXPECT_TRUE(gy::IsProtocolNumberText("", false));
    EXPECT_TRUE(gy::IsProtocolNumberText("1.0", false));  // "1.000" on the way
    EXPECT_TRUE(gy::IsProtocolNumberText("2,5", false));  // refused when finished
    EXPECT_FALSE(gy::IsProtocolNumberText("-", false));
    EXPECT_TRUE(gy::IsProtocolNumberText("-", true));
    EXPECT_FALSE(gy::IsProtocolNumberText("-2", false));
    EXPECT_FALSE(gy::IsProtocolNumberText("x", true));
}

TEST(ProtocolPenWidth, ZeroOrBelowBecomesOne)
{
    EXPECT_EQ(gy::ProtocolPenWidth(0), 1);
    EXPECT_EQ(gy::ProtocolPenWidth(-7), 1);
    EXPECT_EQ(gy::ProtocolPenWidth(5), 5);
}

TEST(ProtocolConditionNames, LongNamesAreCutWithoutSplittingACharacter)
{
    // Starts as true so that the next call has to write false for a name that fits, not merely
    // leave the flag alone.
    bool cut = true;
    EXPECT_EQ(gy::FitConditionName("Faces", cut), "Faces");
    EXPECT_FALSE(cut);
    EXPECT_EQ(gy::FitConditionName(std::string(300, 'a'), cut), std::string(255, 'a'));
    EXPECT_TRUE(cut);
    // 254 letters, then a two-byte character across the limit.
    const std::string name = std::string(254, 'b') + "\xC3\xA9" + "cd";
    // The limit is 255 bytes, not characters. The two-byte character fills bytes 255 and 256, so a
    // plain cut would keep its first half; the cut goes back to 254 instead.
    EXPECT_EQ(gy::FitConditionName(name, cut), std::string(254, 'b'));
    EXPECT_TRUE(cut);
}

TEST(ProtocolLinkNames, BareInTheDataFolderElseTheFullPath)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / "gy-protocol-link-test";
    // The subfolder exists so that "sub/.." leads through a real folder. No run.prt is written, as
    // the link name is formed without the file.
    fs::create_directories(base / "sub");
    const std::string folder = base.string();
    EXPECT_EQ(gy::ProtocolLinkName(folder + "/run.prt", folder), "run.prt");
    EXPECT_EQ(gy::ProtocolLinkName(folder + "/run.prt", folder + "/"), "run.prt");
    EXPECT_EQ(gy::ProtocolLinkName(folder + "/sub/../run.prt", folder), "run.prt");
    // A file in a subfolder is not in the data folder itself, so its full path stays; a bare name
    // would be looked for in the wrong folder.
    EXPECT_EQ(gy::ProtocolLinkName(folder + "/sub/run.prt", folder), folder + "/sub/run.prt");
    EXPECT_EQ(gy::ProtocolLinkName(folder + "/run.prt", ""), folder + "/run.prt");
    // With an error code, remove_all reports a failure there instead of throwing, so a failed
    // clean-up does not fail the test.
    std::error_code ec;
    fs::remove_all(base, ec);
}

} // namespace
