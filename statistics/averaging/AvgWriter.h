#pragma once
// Writing the event-related averaging definition (.avg) in version 3.0, the
// layout the ROI plot reads back (view2d/timecourses/AvgFile.h):
//
//   FileVersion, ProtocolResolutionOfTime ("Volumes" or "msec"),
//   ResolutionOfDataPoints ("Volumes", "Seconds" or milliseconds),
//   NrOfTimePoints (pre + post + 1), PreInterval, PostInterval, NrOfCurves;
//   per curve: CurveName, NrOfTriggerPoints, BaseDirectory (the folder the
//   curve's files share, ending in its separator), per file "UseFile:" with
//   the name relative to the base directory and one onset per line, then
//   EventDuration, TimeCourseColor1/2, TimeCourseThick, StdErrColor,
//   StdErrThick, PreIntervalColor, PostIntervalColor; after the curves
//   BackgroundColor, TextColor, FileBasedPSC, the baseline range and
//   StdErrOrStdDev.
//
// Qt-free.

#include "view2d/timecourses/AvgFile.h"

#include <string>
#include <vector>

namespace gy {

// The base directory of a set of files and their names relative to it. Names
// may use '\\' (written on another system) or '/' as separators; they are
// kept as they stand. One file: its folder (up to and including the last
// separator) and its file name. Several: the longest run of leading folders
// (each with its separator) that every path shares.
struct AvgBaseDirectory {
    std::string base;
    std::vector<std::string> relative;  // in the order of the files
};
AvgBaseDirectory SplitAvgBaseDirectory(const std::vector<std::string>& files);

// The text of a version-3.0 definition. Per curve c the files are
// def.m_aCurveFiles[c] (full names) whose trigger points start at
// def.m_aCurveFileStarts[c]; the look comes from def.styles[c] (colour, second
// colour, thickness, error colour and thickness; segment 0's colour is the
// pre-interval colour, segment 1's end the event duration, segment 2's colour
// the post-interval colour). False with a message when the definition could
// not be read back as written: a curve without files or with more trigger
// points than the readers take, a file name longer than the one limit of
// stored names (platform/StoredNames.h), holding a line break or ending in a
// separator, a curve name that is empty or spans lines. A file's name below
// the base directory is written as the rest of its "UseFile:" line, so blanks
// in it come back.
bool FormatAvgDefinition(const AvgDefinition& def, std::string& text, std::string& message);

// Writes the text through a temporary file renamed over the target; false
// with a message ("Can not open event-related averaging .AVG file !" when the
// file cannot be created).
bool WriteAvgDefinition(const std::string& path, const AvgDefinition& def, std::string& message);

extern const char* const kAvgCreateError;  // "Can not open event-related averaging .AVG file !"

} // namespace gy
