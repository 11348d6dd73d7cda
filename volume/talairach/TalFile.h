#pragma once
// The .tal file of the Talairach landmarks and the landmark names of the
// Talairach page.
//
// Nine text lines: "Project: <path of the volume>", then "AC: %i %i %i",
// "PC:", "AP:", "PP:", "SP:", "IP:", "RP:", "LP:" (RP before LP, while the
// document's slots hold LP before RP), the coordinates along the first, second
// and third axis. Reading skips the first word and the rest of its line, then
// takes eight records of a word and three integers (C "%i" syntax: 0x for
// hexadecimal, a leading 0 for octal) by position; the words are not compared.

#include "volume/talairach/TalairachTransform.h"

#include <string>

namespace gy {

std::string FormatTalFile(const std::string& projectPath, const TalLandmarks& landmarks);

// The largest magnitude a landmark coordinate may have.
inline constexpr int kTalMaxCoordinate = 65535;

// False with an "ERROR:" message naming the file and the record (landmarks
// unchanged) when fewer than eight records follow the project line, a
// coordinate is not an integer or lies beyond +-kTalMaxCoordinate.
bool ParseTalFile(const std::string& text, TalLandmarks& landmarks, const std::string& pathForMessages,
                  std::string& message);
// "Can not open .tal file !" when the file cannot be read.
bool ReadTalFile(const std::string& path, TalLandmarks& landmarks, std::string& message);
// The volume the file names on its project line (the volume whose landmarks
// it holds, as "Save .TAL.." wrote it); empty when the file cannot be read or
// has no such line.
std::string TalFileProject(const std::string& path);
// Written through the replacing writer; "Can not open .tal file !" on failure.
// A project path that the project line can not give back (a line break, more
// than kMaxStoredNameBytes bytes) is refused with an "ERROR:" message naming
// the file, before anything is written.
bool WriteTalFile(const std::string& path, const std::string& projectPath, const TalLandmarks& landmarks,
                  std::string& message);

// The slot "S&et point" stores the named landmark into ("AC" .. "LP", exact
// case); with LeftIsLeft set "LP" goes to the RP slot and "RP" to the LP slot.
// -1 for any other text.
int TalSlotForSetPoint(const std::string& name, bool leftIsLeft);
// The slot "Sho&w point" shows (LP from LP, RP from RP, whatever LeftIsLeft
// says); -1 for any other text.
int TalSlotForShowPoint(const std::string& name);

}  // namespace gy
