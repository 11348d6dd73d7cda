#pragma once
// The values of the stimulation protocol window (the selected condition, the
// interval shown and its bounds, the time unit, TR and the millisecond split)
// and what each of its fields and buttons does to them and to the protocol,
// apart from any window; and the values of the protocol options and time
// shift dialogs. The window binds its controls to these values and runs these
// routines; tests and scripts call them with no window.
//
// Qt-free.

#include "document/ReferenceCourse.h"
#include "document/StimulationProtocol.h"

#include <string>
#include <vector>

namespace gy {

struct StimulationProtocolWindowValues {
    int m_nSelectedCondition = -1;  // index into the conditions, -1 none
    int m_nIntervalIndex = 1;       // 1-based number of the interval shown
    int m_nIntervalsShown = 0;      // NrOfIntervals of the selected condition
    int m_nFrom = 0;                // bounds of the interval shown, in the protocol's unit
    int m_nTo = 0;
    std::string m_strExperiment;
    unsigned m_nTR = 0;  // the document's TR to the nearest whole millisecond
    int m_bVolumes = 1;  // the two "Time units" boxes
    int m_bMsecs = 0;
    // The interval shown as whole TRs and remaining milliseconds (protocols
    // in milliseconds with a TR of at least 1 ms).
    int m_nFromVolume = 0;
    int m_nFromOffset = 0;
    int m_nToVolume = 0;
    int m_nToOffset = 0;
    bool m_bSplitShown = false;        // the four split fields show values and are enabled
    bool m_bUnitSwitchEnabled = true;  // TR is at least 1 ms
    // Cleared by a hover highlight of the plots, so that the selection that
    // follows keeps the interval it chose; set again after a selection.
    bool m_bResetIntervalOnSelection = true;

    // Whether the selection is a condition of the protocol.
    bool HasValidSelection(const GyStimulationProtocol& protocol) const;
};

// The fields from the protocol: NrOfIntervals shown, the interval number
// (held to 1 .. NrOfIntervals, 1 when there are none), From and To (0 without
// an interval, all 0 without a valid selection), the experiment, the unit
// boxes, the split (only for a protocol in milliseconds with a TR of at least
// 1 ms) and TR = trunc(TR + 0.5).
void RefreshProtocolWindowValues(StimulationProtocolWindowValues& v, const GyStimulationProtocol& protocol,
                                 float TR);

// A condition of the list becomes selected: when it differs from the selection
// the interval number becomes 1 (unless a hover highlight chose it); the
// fields follow. False for an index outside the conditions.
bool SelectProtocolCondition(StimulationProtocolWindowValues& v, const GyStimulationProtocol& protocol,
                             int condition);
// The interval-number field: held to 1 .. NrOfIntervals of a selection that
// has intervals (nothing otherwise).
void ShowProtocolInterval(StimulationProtocolWindowValues& v, const GyStimulationProtocol& protocol, int number);

// The field edits of the interval shown; each needs a selection that has
// intervals and returns whether the protocol changed.
// "From": held by ClampTypedBound; To becomes the larger of To and From (1
// when that is 0); both are stored.
bool StoreTypedIntervalStart(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int from);
// "To": held by ClampTypedBound, then raised to From; stored as the end.
bool StoreTypedIntervalEnd(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int to);
// "From" or "To" as whole TRs and milliseconds: volume x TR + offset, at
// least 0 (protocols in milliseconds with a usable TR).
bool StoreSplitIntervalStart(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int volume,
                             int offset);
bool StoreSplitIntervalEnd(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol, int volume,
                           int offset);

// Interval "Add": appends 1 .. 1 to the selected condition and shows it.
bool AddProtocolIntervalToSelection(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol);
// Interval "Delete": removes the interval shown and shows the one before it.
bool DeleteShownProtocolInterval(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol);
// "Add set": the runs of marked plot values become intervals of the selected
// condition (see AddMarkedRuns); the fields show the last one. Returns the
// number added.
int AddMarkedSetToSelection(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol,
                            const ReferenceCourse& plotValues);

// "Add", "Insert" and "Delete" of the condition list; the selection follows
// (Add and Insert select the new condition, Delete keeps the index).
bool AddConditionToList(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol);
bool InsertConditionIntoList(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol);
bool DeleteSelectedCondition(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol);

// The "Volumes" and "Msecs" boxes ticked: the protocol's intervals converted
// with the window's TR (SwitchProtocolToVolumes, SwitchProtocolToMsec).
bool TickProtocolVolumes(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol);
bool TickProtocolMsecs(StimulationProtocolWindowValues& v, GyStimulationProtocol& protocol);

// ---- the options dialog -------------------------------------------------------

// A pen width typed into "TC pen thickness:" or "RF pen thickness:": 0 or
// below becomes 1.
int ProtocolPenWidth(int typed);

struct ProtocolOptionsValues {
    int m_nTCThickness = 3;  // edit 1829
    int m_nRFThickness = 3;  // edit 1830
};

// ---- the time shift dialog ----------------------------------------------------

struct ShiftProtocolTimeValues {
    int m_nVolumes = 1;  // "Nr. of volumes" (edit 2638)
    int m_nMsecs = 0;    // "Nr. of msecs" (edit 2639, always disabled)
};

} // namespace gy
