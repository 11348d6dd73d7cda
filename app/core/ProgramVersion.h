#pragma once
// The program's version as the user's-guide update compares it. The version
// is set in CMake (the project version) and compiled in.

#include <string>

// The version text compiled in, as CMake gives it ("3.9.0").
std::string ProgramVersionText();

// A dotted version ("3.9.0") as a file-version text: four numbers separated by
// a comma and a blank ("3, 9, 0, 0"); missing parts are 0. "" when the text is
// not one to four numbers separated by dots.
std::string FileVersionText(const std::string& dotted);

// The version string and number of a file-version text: the string is the
// text without its blanks ("3,9,0,0"), the number the string without its
// commas (3900). -1 (and the string empty) when the text holds anything else
// than numbers, commas and blanks, or the number does not fit an int.
int ProgramVersionNumber(const std::string& fileVersionText, std::string& version);

// The program's own version: the string and number above for the compiled-in
// version; -1 when it cannot be had.
int GetProgramVersion(std::string& version);

// A version number of the help update list as the user reads it: its first
// three digits separated by commas (4960 gives "4,9,6").
std::string ListedVersionText(int version);
