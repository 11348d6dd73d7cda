#pragma once
// The folder of the running program, where the data files it ships (the HTML
// user's guide, bitmaps, .uff formats) lie.

#include <string>

// The folder of the executable with a trailing '/' (the current directory's
// "./" when no application object exists yet).
std::string GetProgramFolder();

// The program's own file (absolute path; "" when unknown).
std::string GetProgramPath();
