#pragma once
// The command "Automatic Web update..." (ID_HELP_WEB_UPDATE): brings the user's
// guide up to date from the help server (the setting WebHelpUpdateServer). The
// work itself is RunHelpUpdate (app/core/HelpUpdate.h); this file gives it the
// download dialog and the guide's folder.

#include "app/core/HelpUpdate.h"
#include "platform/Hook.h"

#include <cstdint>
#include <string>

// The folder of the user's guide that the update fills: the guide's folder
// beside the program, else the one in the installed share/gyrolux folder when
// that exists, else (to be created) the one beside the program.
std::string HelpUpdateFolder(const std::string& programFolder);

// Runs the download dialog for one file (no prompt before replacing an
// existing file); Ok when the whole file is stored.
CHelpDownload DownloadFile(const std::string& localPath, const std::string& url, std::int64_t expectedBytes,
                           std::int64_t maxBytes);

// The update after the question, with the download dialog, from the server
// into the folder; opens the user's guide after an update.
CHelpUpdateResult RunWebHelpUpdate(const std::string& server, const std::string& helpFolder);

// The command: asks whether to update (any answer but No goes on), then runs
// the update from g_strWebHelpUpdateServer into HelpUpdateFolder.
void OnWebHelpUpdate();

// Shows the user's guide (the shell fills it with its "User's Guide..." command).
extern GyHook<void()> g_hookOpenUsersGuide;
