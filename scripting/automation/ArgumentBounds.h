#pragma once
// The numbers a script or a bus client may give the automation members.
//
// Every float must be a finite number. A number of the table below must lie
// within its bounds: a count, size or index that the member's work would use
// to size a buffer, a loop or a wait, or that a file or window takes only
// within a range. A call outside them is refused with E_INVALIDARG before the
// member runs, and its message names the parameter, the value the caller gave
// and the range. Numbers the member's Part clamps itself (a cursor, a zoom,
// a predictor number, window places) and flags have no row.

#include "scripting/automation/AutomationDispatch.h"

#include <string>
#include <vector>

struct ArgumentBound {
    AutomationInterface iface;
    const char* member;
    const char* param;  // the parameter's name; a property's new value is "newVal"
    double low;         // the smallest value taken
    double high;        // the largest value taken
    const char* note;   // what the range stands for ("" when the name says it)
};

// The table, in the order of the member table.
const std::vector<ArgumentBound>& AutomationArgumentBounds();

// The bound of one parameter of a member, or nullptr.
const ArgumentBound* FindArgumentBound(const AutomationMember& member, const std::string& param);

// "" when the converted arguments of the member are all finite and within
// their bounds; otherwise why the first one is not, for example
// "NrOfSlices is 2147483647; it must be from 0 to 256." (for a property:
// "the value is NaN; it must be a finite number.").
std::string CheckArgumentBounds(const AutomationMember& member, const std::vector<AutomationValue>& args);

// The refusal of a coordinate that the document's data bound (a voxel, a
// slice), in the words of the table's refusals: "" when the value lies from
// low to high, else for example "x is 201; it must be from 0 to 5 (the
// volume's slices)." (no note: no parenthesis).
std::string OutsideDataRangeText(const std::string& param, double value, double low, double high,
                                 const char* note = "");

// A number as the messages show it: whole numbers without a fraction, the
// rest in their shortest form (as a float when singlePrecision), "NaN",
// "Infinity" and "-Infinity".
std::string FormatArgumentNumber(double value, bool singlePrecision = false);
