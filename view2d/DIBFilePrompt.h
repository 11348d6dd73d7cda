#pragma once
// The file prompt behind CDIB::Load and CDIB::Save with an empty name.
//
// The bitmap is Qt-free, so it asks through this hook. The 2D view's library
// installs the prompt with the filter "Image files (*.DIB, *.BMP)" and
// "All files (*.*)"; without one (headless runs) the prompt is cancelled.

#include <functional>
#include <string>

// Returns the chosen path, or "" when cancelled. bSave selects the Save form
// (overwrite prompt) over the Open form (file must exist).
using DIBFilePromptHandler = std::function<std::string(bool bSave)>;

DIBFilePromptHandler SetDIBFilePromptHandler(DIBFilePromptHandler handler);
std::string PromptForDIBFile(bool bSave);
