#pragma once
// The Qt side of refusing the dialogs that nobody can answer
// (platform/UnansweredDialogs.h): an application-wide event filter that sees
// every modal dialog as it is shown (a dialog's exec(), the file prompts of
// QFileDialog's static functions alike) and, while dialogs are refused, ends
// it at once as cancelled and reports why, so that the code that opened it
// goes on as after a Cancel.

// A dialog with this property set to true ends by itself and is never
// refused (the "Computing..." dialog of a running task).
inline constexpr const char* kDialogNeedsNoAnswer = "gyDialogNeedsNoAnswer";

// Whether the program's windows reach nobody: there is no QApplication, or
// the display platform shows them on no screen (Qt's "offscreen" platform,
// also as "offscreen:<options>", and its "minimal" one). Message boxes then
// go to standard error and the dialogs that wait for an answer are refused.
bool WindowsReachNobody();

// Refuses the dialogs from now on (SetDialogsRefused(true) and the filter on
// the application). Call once a QApplication exists; the program does when
// its message boxes reach nobody.
void RefuseUnansweredDialogs();

// Shows them again and takes the filter off (tests).
void StopRefusingUnansweredDialogs();
