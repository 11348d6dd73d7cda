#pragma once
// The edits of a stimulation protocol that its window and dialogs make, apart
// from any window: conditions added, inserted and deleted with their colours,
// intervals appended and deleted or made from the marked volumes of the
// protocol plot, the overlap check, the time shift, the switch between volumes
// and milliseconds with the window's whole-millisecond TR, the split of a time
// into whole TRs and remaining milliseconds, the reading of the window's number
// fields, and the name under which a chosen .prt is linked.
//
// Conditions and intervals have no fixed upper count: the record grows.
//
// Qt-free.

#include "document/ReferenceCourse.h"
#include "document/StimulationProtocol.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace gy {

using ProtocolRGB = std::array<int, 3>;

inline constexpr const char* kUntitledConditionName = "<untitled>";
// The colour of a condition made by "Insert" in the middle of the list.
inline constexpr ProtocolRGB kInsertedConditionColor{50, 50, 200};
// The longest condition name.
inline constexpr std::size_t kMaxConditionNameLength = 255;

// The colour of a condition added at index: 195 195 195, 75 255 165,
// 40 150 255, 68 84 107, 122 107 79, 117 58 68, 72 130 72, 34 42 107,
// 120 130 20, and 117 40 68 for index 9 and above.
ProtocolRGB NewConditionColor(int index);

bool IsValidCondition(const GyStimulationProtocol& protocol, int condition);
// The number of intervals of a valid condition (0 for any other index).
int IntervalCountOf(const GyStimulationProtocol& protocol, int condition);

// "Add": appends a condition "<untitled>" without intervals in the colour of
// its index; returns its index.
int AppendUntitledCondition(GyStimulationProtocol& protocol);
// "Insert": with the last condition selected, or no condition in an empty
// protocol, as AppendUntitledCondition; with another valid selection a new
// "<untitled>" in kInsertedConditionColor at the selected position (the later
// ones move up). Returns the new condition's index, -1 when nothing was done.
int InsertUntitledCondition(GyStimulationProtocol& protocol, int selected);
// "Delete": removes the condition (the later ones move down); false for an
// index outside the conditions.
bool DeleteCondition(GyStimulationProtocol& protocol, int condition);

// Appends start .. end to a valid condition; returns the interval's 1-based
// number (0 for an index outside the conditions).
int AppendInterval(GyStimulationProtocol& protocol, int condition, int start, int end);
// Whether an interval fits a run of `volumes` volumes of TR ms each: in a
// protocol in volumes, start and end are volumes from 1 to `volumes`; in one
// in milliseconds, times from 0 to volumes x TR; the start is not after the
// end. "" when it fits, else the refusal that names the interval and the
// range ("the interval from 7 to 3 ..."). Without a run (volumes 0) only the
// lower bound and the order are checked.
std::string ProtocolIntervalRefusal(const GyStimulationProtocol& protocol, int start, int end, int volumes, float TR);
// Removes interval `number` (1-based) of the condition with its response
// values (the later ones move down); false when there is no such interval.
bool DeleteInterval(GyStimulationProtocol& protocol, int condition, int number);

// 1 when no two intervals of the whole protocol overlap, else 0. Every
// interval (conditions in order, intervals in order) is compared, as unsigned
// 32-bit numbers, with every one before it, also of its own condition: in
// volumes intervals overlap when start <= other end and end >= other start
// (touching bounds overlap), in milliseconds when start < other end and end >
// other start.
int CheckNoOverlap(const GyStimulationProtocol& protocol);

// Moves every interval of a protocol in volumes by `shift` volumes within a
// run of `volumes` volumes: an interval that ends before volume 1 or starts
// after the last is removed, one that reaches over an end is cut there. A
// protocol in milliseconds is not changed. False when nothing was done (a
// protocol in milliseconds).
bool ShiftProtocolVolumes(GyStimulationProtocol& protocol, int shift, int volumes);

// The window's TR: the document's TR to the nearest whole millisecond
// (trunc(TR + 0.5)); 0 for a TR below 0.5 ms or one that is no number, and
// at most INT_MAX.
unsigned WindowTR(float TR);
// Whether times can be converted between volumes and milliseconds with the
// window's TR (it is at least 1 ms).
inline bool MillisecondSplitAvailable(unsigned TR)
{
    return TR >= 1;
}
// The text the window shows when they can not.
extern const char* const kNoMillisecondSplitText;

// "Volumes" ticked on a protocol in milliseconds: start = trunc(start / TR +
// 0.5) + 1, end = trunc(end / TR + 0.5) raised to start when lower (the
// plots' mapping MillisecondStartToVolume / MillisecondEndToVolume); the unit
// becomes volumes. False (nothing changed) for a protocol in volumes or
// without a usable TR.
bool SwitchProtocolToVolumes(GyStimulationProtocol& protocol, unsigned TR);
// "Msecs" ticked on a protocol in volumes: start = (start - 1) x TR, end =
// end x TR (held within the int range); the unit becomes milliseconds. False
// for a protocol in milliseconds or without a usable TR.
bool SwitchProtocolToMsec(GyStimulationProtocol& protocol, unsigned TR);

// A time in milliseconds as whole TRs and the remaining milliseconds
// (unsigned 32-bit division, as the window shows them); 0 and 0 without a
// usable TR.
struct MillisecondSplit {
    int volume = 0;
    int offset = 0;
    bool operator==(const MillisecondSplit&) const = default;
};
MillisecondSplit SplitMilliseconds(int time, unsigned TR);
// volume x TR + offset, at least 0 (held within the int range).
int JoinMilliseconds(int volume, int offset, unsigned TR);

// A bound typed into "From" or "To": in milliseconds one below 0 becomes 0,
// in volumes one of 0 or below becomes 1.
int ClampTypedBound(int value, bool inMilliseconds);

// The number of a field's text: ',' and '.' that group thousands removed
// first (so "1.000" reads as 1000), blanks around it ignored, an optional
// sign, then digits only. False (value unchanged) for an empty text, a
// decimal comma or point ("2,5" is no whole number, neither 2 nor 25), any
// other character, or a number beyond the int range.
bool ParseProtocolNumber(const std::string& text, int& value);
// Whether a text may stand in a number field while it is typed: what
// ParseProtocolNumber reads with its separators anywhere (a group is typed a
// digit at a time), an empty text, or a lone sign (a '-' only when
// allowNegative).
bool IsProtocolNumberText(const std::string& text, bool allowNegative);

// A condition name of at most kMaxConditionNameLength characters; `cut` tells
// whether the name was longer. A cut never splits a UTF-8 character.
std::string FitConditionName(const std::string& name, bool& cut);

// The name under which a chosen .prt is linked: its bare file name when it
// lies in dataFolder (the folder of the FMR project or of the loaded VTC),
// else its full path.
std::string ProtocolLinkName(const std::string& path, const std::string& dataFolder);

// The 1-based first and last volumes of every maximal run of marked volumes
// of the protocol plot (a value of 0.0 to 1.0 inclusive), in order.
std::vector<std::array<int, 2>> MarkedVolumeRuns(const ReferenceCourse& values);
// "Add set": every run of marked volumes becomes an interval of the condition,
// appended in order: in volumes the run's first and last volume, in
// milliseconds (first - 1) x TR and last x TR. Returns the number added (0 for
// an invalid condition, and for a protocol in milliseconds without a usable TR).
int AddMarkedRuns(GyStimulationProtocol& protocol, int condition, const ReferenceCourse& values, unsigned TR);

} // namespace gy
