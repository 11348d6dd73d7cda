#pragma once
// The one orderly end of the program after an unrecoverable error.
//
// Qt-free: numerical and file code calls FatalError(), which shows the message
// through the message-box outlet and then runs the exit handler. The
// application installs SaveSettingsAndExit as that handler; with none installed
// the process ends with exit code 1.

#include <functional>
#include <string>

using FatalExitHandler = std::function<void()>;

// Installs the routine that ends the program (it must not return).
// Returns the previous handler.
FatalExitHandler SetFatalExitHandler(FatalExitHandler handler);

// Shows the message (when not empty) as an error box, then ends the program.
[[noreturn]] void FatalError(const std::string& message);

// Ends the program through the installed handler without a message.
[[noreturn]] void FatalExit();
