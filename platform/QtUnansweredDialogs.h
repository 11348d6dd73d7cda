#pragma once
// The Qt side of refusing the dialogs that nobody can answer
// (platform/UnansweredDialogs.h): an application-wide event filter that sees
// every modal dialog as it is shown (a dialog's exec(), the file prompts of
// QFileDialog's static functions alike) and, while dialogs are refused, ends
// it at once as cancelled and reports why, so that the code that opened it
// goes on as after a Cancel.

#include <string>

// A dialog with this property set to true ends by itself and is never
// refused (the "Computing..." dialog of a running task).
inline constexpr const char* kDialogNeedsNoAnswer = "gyDialogNeedsNoAnswer";

// Whether the program's windows reach nobody: there is no QApplication, or
// the display platform shows them on no screen (Qt's "offscreen" platform,
// also as "offscreen:<options>", and its "minimal" one). Message boxes then
// go to standard error and the dialogs that wait for an answer are refused.
bool WindowsReachNobody();

// Whether the program's windows are shown on an X display that no window
// manager runs on, as the virtual X server that xvfb-run starts (a desktop
// always runs one, and the window manager says so on the display's root
// window). The windows are drawn there (OpenGL works), but nobody answers a
// box or a dialog: one would wait for ever.
bool DisplayRunsNoWindowManager();

// Whether nobody answers the program's windows: they reach nobody, or their
// display runs no window manager. The program then writes its messages to
// standard error and refuses the dialogs that wait for an answer.
bool NobodyAnswersTheWindows();

// Why nobody answers, for messages: "the program runs without a display
// (Qt's offscreen platform)" or "the program's display :99 runs no window
// manager (a virtual X server, as xvfb-run starts)"; "" when someone can.
std::string NobodyAnswersWhy();

// Refuses the dialogs from now on (SetDialogsRefused(true) and the filter on
// the application). Call once a QApplication exists; the program does when
// its message boxes reach nobody.
void RefuseUnansweredDialogs();

// Shows them again and takes the filter off (tests).
void StopRefusingUnansweredDialogs();
