#pragma once
// The folder chooser that options dialogs and tools call.

#include "platform/Hook.h"

#include <string>

class QWidget;

// Asks the user for a folder, starting at `folder`, with the title. True, and
// `folder` set to the chosen path, when the user chose one; false (and the
// string unchanged) on Cancel, when bFlags is not 0, and when no window can be
// shown (no application object, or the offscreen platform): then the answer is
// Cancel, as a message box's default answer is without a window.
bool BrowseForFolder(std::string& folder, QWidget* pOwner, int bFlags, const std::string& title);

// Answers in place of the dialog while it is set (tests and scripts): gets the
// starting folder and the title, returns true with the chosen folder.
extern GyHook<bool(std::string& folder, const std::string& title)> g_hookBrowseForFolder;
