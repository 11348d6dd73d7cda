#pragma once
// A short text in the main frame's status bar, reachable from code that links
// no Qt. The main frame installs the handler (CMainFrame::SetStatusText); with
// none installed (tests, headless runs) the text is dropped.
//
// Call it on the user-interface thread; the installed handler hands texts from
// other threads over to that thread.

#include <functional>
#include <string>

using StatusTextHandler = std::function<void(const std::string& text)>;

// Installs the handler; returns the previous one.
StatusTextHandler SetStatusTextHandler(StatusTextHandler handler);

// Shows the text in the status bar (nothing when no handler is installed).
void GySetStatusText(const std::string& text);

// Whether a handler is installed (texts reach a status bar).
bool HasStatusTextHandler();

// A text the user must not miss (how data were changed on the way in): in the
// status bar and on standard error, where a run without a window shows it.
void GySetStatusNote(const std::string& text);
