/*
 * Turns field edits and button presses into changes of a stimulation protocol, and derives the
 * displayed values back from it. RefreshProtocolWindowValues recomputes bounds, unit boxes and
 * split together; the other routines change the protocol, the selection or the interval number and
 * can leave the remaining fields stale, so a refresh belongs after them. One belongs before them
 * too, since the edits work with the TR, From and To it stored. Conditions are counted from 0;
 * intervals are counted from 1 in the values and from 0 in the vectors.
 */
#include "preprocessing/protocols/ProtocolWindowValues.h"

#include "preprocessing/protocols/ProtocolEditing.h"

#include <algorithm>

namespace gy {

namespace {

bool IsMillisecondProtocol(const GyStimulationProtocol& protocol)
{
    return protocol.m_nProtocolResolution == 2;
}

// The 0-based position of the interval shown, or -1 when the selection has none.
int ShownIntervalPosition(const StimulationProtocolWindowValues& v, const GyStimulationProtocol& protocol)
{
    const int n = IntervalCountOf(protocol, v.m_nSelectedCondition);
    if (n < 1)
        return -1;
    // Clamping lets a number left over from a longer list still name an existing interval: number
    // 7 with 3 intervals gives position 2.
    return std::clamp(v.m_nIntervalIndex, 1, n) - 1;
}

// Does no range check of its own; the callers first require ShownIntervalPosition to be at least
// 0.
GyProtocolCondition& SelectedConditionOf(const StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    return protocol.m_aConditions[static_cast<std::size_t>(v.m_nSelectedCondition)];
}

// volume x TR + offset into the start or the end of the interval shown.
bool StoreSplitIntervalBound(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int volume,
                             int offset, bool end)
{
    const int i = ShownIntervalPosition(v, protocol);
    if (i < 0 || !IsMillisecondProtocol(protocol) || !MillisecondSplitAvailable(v.m_nTR))
        return false;
    // With a TR of 2000, volume 3 and offset 500 give 6500 ms. The result goes into both the
    // values and the protocol, so the two agree without a refresh.
    const int time = JoinMilliseconds(volume, offset, v.m_nTR);
    GyProtocolCondition& c = SelectedConditionOf(v, protocol);
    (end ? v.m_nTo : v.m_nFrom) = time;
    (end ? c.anEnd : c.anStart)[static_cast<std::size_t>(i)] = time;
    return true;
}

} // namespace

bool StimulationProtocolWindowValues::HasValidSelection(const GyStimulationProtocol& protocol) const
{
    return IsValidCondition(protocol, m_nSelectedCondition);
}

void RefreshProtocolWindowValues(StimulationProtocolWindowValues& v, const GyStimulationProtocol& protocol, float TR)
{
    // TR comes first because the unit switch and the split below are computed from the rounded
    // value, not from the float.
    v.m_nTR = WindowTR(TR);
    v.m_bUnitSwitchEnabled = MillisecondSplitAvailable(v.m_nTR);
    if (v.HasValidSelection(protocol)) {
        const GyProtocolCondition& c = protocol.m_aConditions[static_cast<std::size_t>(v.m_nSelectedCondition)];
        v.m_nIntervalsShown = IntervalCountOf(protocol, v.m_nSelectedCondition);
        // The clamp also repairs the 0 that DeleteShownProtocolInterval leaves after removing the
        // first interval.
        v.m_nIntervalIndex = v.m_nIntervalsShown > 0 ? std::clamp(v.m_nIntervalIndex, 1, v.m_nIntervalsShown) : 1;
        if (v.m_nIntervalsShown > 0) {
            v.m_nFrom = c.anStart[static_cast<std::size_t>(v.m_nIntervalIndex - 1)];
            v.m_nTo = c.anEnd[static_cast<std::size_t>(v.m_nIntervalIndex - 1)];
        } else {
            v.m_nFrom = 0;
            v.m_nTo = 0;
        }
    } else {
        // No selection, or one beyond the last condition.
        v.m_nIntervalsShown = 0;
        // The number is 0 here, unlike the 1 shown for a valid condition that has no intervals.
        v.m_nIntervalIndex = 0;
        v.m_nFrom = 0;
        v.m_nTo = 0;
    }
    const bool msec = IsMillisecondProtocol(protocol);
    v.m_bSplitShown = msec && v.m_bUnitSwitchEnabled;
    if (v.m_bSplitShown) {
        // The split is derived from the bounds just set, so it has to follow them: 6500 ms at a TR
        // of 2000 shows as volume 3, offset 500.
        const MillisecondSplit from = SplitMilliseconds(v.m_nFrom, v.m_nTR);
        const MillisecondSplit to = SplitMilliseconds(v.m_nTo, v.m_nTR);
        v.m_nFromVolume = from.volume;
        v.m_nFromOffset = from.offset;
        v.m_nToVolume = to.volume;
        v.m_nToOffset = to.offset;
    } else {
        v.m_nFromVolume = v.m_nFromOffset = v.m_nToVolume = v.m_nToOffset = 0;
    }
    v.m_strExperiment = protocol.m_strExperimentName;
    v.m_bVolumes = msec ? 0 : 1;
    v.m_bMsecs = msec ? 1 : 0;
}

bool SelectProtocolCondition(StimulationProtocolWindowValues& v, const GyStimulationProtocol& protocol, int condition)
{
    if (!IsValidCondition(protocol, condition))
        return false;
    // Compares with the old selection, so it must run before the new index is stored. Selecting
    // the same condition again keeps the interval shown.
    if (condition != v.m_nSelectedCondition && v.m_bResetIntervalOnSelection)
        v.m_nIntervalIndex = 1;
    // The keep-the-interval request holds for one successful selection, even of the same
    // condition; a refused index returns earlier and leaves it pending.
    v.m_bResetIntervalOnSelection = true;
    v.m_nSelectedCondition = condition;
    v.m_nIntervalsShown = IntervalCountOf(protocol, condition);
    return true;
}

void ShowProtocolInterval(StimulationProtocolWindowValues& v, const GyStimulationProtocol& protocol, int number)
{
    const int n = IntervalCountOf(protocol, v.m_nSelectedCondition);
    if (n < 1)
        return;
    v.m_nIntervalIndex = std::clamp(number, 1, n);
}

bool StoreTypedIntervalStart(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int from)
{
    const int i = ShownIntervalPosition(v, protocol);
    if (i < 0)
        return false;
    const int start = ClampTypedBound(from, IsMillisecondProtocol(protocol));
    // The end is taken from the To field, not from the vector, so the values must already show
    // this interval. Typing 12 over an interval 5 .. 10 pushes the end along and stores 12 .. 12;
    // typing 7 stores 7 .. 10.
    int end = std::max(v.m_nTo, start);
    // Reached when start and To are both 0: the interval becomes 0 .. 1, so its end is not 0.
    if (end == 0)
        end = 1;
    GyProtocolCondition& c = SelectedConditionOf(v, protocol);
    c.anStart[static_cast<std::size_t>(i)] = start;
    c.anEnd[static_cast<std::size_t>(i)] = end;
    v.m_nFrom = start;
    v.m_nTo = end;
    return true;
}

bool StoreTypedIntervalEnd(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int to)
{
    const int i = ShownIntervalPosition(v, protocol);
    if (i < 0)
        return false;
    // Raising to From keeps the end from falling before the start: 5 typed with From at 8 stores
    // 8.
    const int end = std::max(ClampTypedBound(to, IsMillisecondProtocol(protocol)), v.m_nFrom);
    SelectedConditionOf(v, protocol).anEnd[static_cast<std::size_t>(i)] = end;
    v.m_nTo = end;
    return true;
}

bool StoreSplitIntervalStart(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int volume,
                             int offset)
{
    return StoreSplitIntervalBound(v, protocol, volume, offset, false);
}

bool StoreSplitIntervalEnd(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int volume,
                           int offset)
{
    return StoreSplitIntervalBound(v, protocol, volume, offset, true);
}

bool AddProtocolIntervalToSelection(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    if (!v.HasValidSelection(protocol))
        return false;
    // Only the number moves to the new interval; From and To still hold the former one until the
    // next refresh, and an edit made before that would use them.
    v.m_nIntervalIndex = AppendInterval(protocol, v.m_nSelectedCondition, 1, 1);
    return true;
}

bool DeleteShownProtocolInterval(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    const int i = ShownIntervalPosition(v, protocol);
    // The test for a number below 1 matters because ShownIntervalPosition would clamp 0 to the
    // first interval and delete it. DeleteInterval takes the 1-based number, hence i + 1.
    if (i < 0 || v.m_nIntervalIndex < 1 || !DeleteInterval(protocol, v.m_nSelectedCondition, i + 1))
        return false;
    // The 0-based position of the deleted interval equals the 1-based number of its predecessor:
    // deleting number 3 gives i = 2 and shows number 2. Deleting number 1 leaves 0, which the next
    // refresh raises to 1.
    v.m_nIntervalIndex = i;  // the one before it
    return true;
}

int AddMarkedSetToSelection(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol,
                            const ReferenceCourse& plotValues)
{
    if (!v.HasValidSelection(protocol))
        return 0;
    const int added = AddMarkedRuns(protocol, v.m_nSelectedCondition, plotValues, v.m_nTR);
    // When no run was added, the interval shown stays as it was.
    if (added > 0)
        v.m_nIntervalIndex = IntervalCountOf(protocol, v.m_nSelectedCondition);
    return added;
}

bool AddConditionToList(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    v.m_nSelectedCondition = AppendUntitledCondition(protocol);
    v.m_nIntervalIndex = 1;
    return true;
}

bool InsertConditionIntoList(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    // A negative result means nothing was inserted; the selection and the interval number are then
    // left alone.
    const int index = InsertUntitledCondition(protocol, v.m_nSelectedCondition);
    if (index < 0)
        return false;
    v.m_nSelectedCondition = index;
    v.m_nIntervalIndex = 1;
    return true;
}

bool DeleteSelectedCondition(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    // The kept index now names the following condition. After deleting the last of three, index 2
    // lies beyond the two left, and the next refresh treats that as no selection and shows zeros.
    return DeleteCondition(protocol, v.m_nSelectedCondition);
}

bool TickProtocolVolumes(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    // Converts with the TR of the last refresh. The bounds and the unit boxes in the values follow
    // only with the next one.
    return SwitchProtocolToVolumes(protocol, v.m_nTR);
}

bool TickProtocolMsecs(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol)
{
    return SwitchProtocolToMsec(protocol, v.m_nTR);
}

int ProtocolPenWidth(int typed)
{
    return typed <= 0 ? 1 : typed;
}

} // namespace gy
