#pragma once
// The folder of the running program, where the data files it ships (the HTML
// user's guide, bitmaps, .uff formats) lie.

#include <string>

// The folder of the executable with a trailing '/' (the current directory's
// "./" when no application object exists yet).
std::string GetProgramFolder();

// A folder that stands in for the program folder while set (tests, which
// must not write into the build tree); "" ends it. Set it on the
// user-interface thread while no step reads the folder.
void SetProgramFolderOverride(const std::string& folder);

// The program's own file (absolute path; "" when unknown).
std::string GetProgramPath();
