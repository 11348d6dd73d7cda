#pragma once
// The file prompt behind CDIB::Load and CDIB::Save with an empty name.
//
// The bitmap is Qt-free, so it asks through this hook. The Qt side installs
// the prompt with the filter "Image files (*.DIB, *.BMP)" and "All files (*.*)"
// (InstallQtDIBFilePrompt, platform/QtDIBFilePrompt.h); without one (headless
// runs) the prompt is cancelled.

#include "platform/Hook.h"

#include <string>

// Returns the chosen path, or "" when cancelled. bSave selects the Save form
// (overwrite prompt) over the Open form (file must exist).
extern GyHook<std::string(bool bSave)> g_hookPromptForDIBFile;

inline std::string PromptForDIBFile(bool bSave)
{
    return g_hookPromptForDIBFile(bSave);
}
