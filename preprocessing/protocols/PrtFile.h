#pragma once
// The stimulation protocol file (.prt). Text, written as
//
//   (empty line)
//   FileVersion:        2
//   (empty line)
//   ResolutionOfTime:   Volumes          (or msec)
//   (empty line)
//   Experiment:         <name>
//   (empty line)
//   BackgroundColor:    R G B
//   TextColor:          R G B
//   (empty line)
//   TimeCourseColor:    R G B
//   TimeCourseThick:    w
//   ReferenceFuncColor: R G B
//   ReferenceFuncThick: w
//   (empty line)
//   NrOfConditions:  K
//   then per condition: an empty line, the name, the number of intervals,
//   one line "%4i %4i" per interval, "Color: R G B".
//
// and read token by token: the keys are skipped, not compared, except the
// first token. A file whose first token is not "FileVersion:" is of version 1
// (volumes; its first line is the experiment line). The experiment name is
// the rest of its key's line, a condition name the next word and the rest of
// its line (inner and trailing blanks kept). A resolution word beginning with
// "V" or "v" means volumes, any other milliseconds.
//
// The reader takes a whole file or refuses it with a message naming the file
// and the line: a count that is negative or more than the file holds, a
// number that is no whole number, a condition name longer than 255
// characters, a file that ends early. The response values of the intervals
// are not stored in the file.
//
// Qt-free.

#include "app/core/ReferencedFile.h"
#include "document/StimulationProtocol.h"

#include <cstdint>
#include <string>

namespace gy {

// "ERROR: Unable to open protocol file!"
extern const char* const kPrtOpenError;

// Larger files are no protocol (refused with the reason, never read).
inline constexpr std::uint64_t kMaxPrtBytes = 64ull << 20;
// What a protocol named in another file, or given, may be.
inline ReferenceLimit PrtReferenceLimit()
{
    return {kMaxPrtBytes, "a protocol file"};
}

// Longest condition name.
inline constexpr std::size_t kPrtMaxConditionName = 255;

// Reads the protocol members that a .prt holds from the text into protocol:
// the version, the unit, the experiment name, the colours and pen widths and
// the conditions (their responses -1 and ""). The file name member and
// anything else stay. protocol changes only on success; false with a message.
bool ParsePrtText(const std::string& text, const std::string& path, GyStimulationProtocol& protocol,
                  std::string& message);
// The same from a file; a file that does not open gives kPrtOpenError.
bool ReadPrtFile(const std::string& path, GyStimulationProtocol& protocol, std::string& message);

// The text of the protocol in the layout above, whatever its version number.
std::string FormatPrtText(const GyStimulationProtocol& protocol);
// "" when the protocol reads back as written; else the refusal
// ("ERROR: ..."): an experiment name holding a line break, beginning with a
// blank or longer than the one limit of stored names (platform/StoredNames.h);
// a condition name that is empty, holds a line break, begins with a blank
// or is longer than kPrtMaxConditionName bytes.
std::string PrtWriteRefusal(const GyStimulationProtocol& protocol);
// Writes it through a temporary file renamed over the target; false (the old
// file untouched) when it can not be written, with the reason in error (the
// refusal of PrtWriteRefusal, which begins with "ERROR:", when the protocol
// would not read back).
bool WritePrtFile(const std::string& path, const GyStimulationProtocol& protocol, std::string& error);

} // namespace gy
