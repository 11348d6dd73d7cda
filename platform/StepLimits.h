#pragma once
// A step that meets a limit of the system ends with a message; the program and
// its other documents go on. The messages name the limit and what the user
// can do. Qt-free.

#include <exception>
#include <string>

// What the system's error number (errno) of a failed file operation means
// for the user, naming the limit that was met: the file-size limit of the
// process (EFBIG, ulimit -f), its limit of open files (EMFILE, ulimit -n),
// the system's (ENFILE), a full disk (ENOSPC), a used-up quota (EDQUOT), ...;
// the system's own text for other numbers, "" for 0.
std::string SystemErrorText(int error);

// The message of a step that ran out of memory (std::bad_alloc). step: what
// ended, e.g. "the computation \"MotionCorrection\"" or "OpenDocument".
std::string InsufficientMemoryMessage(const std::string& step);

// The message of a step ended by an exception that reached its boundary:
// InsufficientMemoryMessage for std::bad_alloc, the reason of a
// std::system_error (a thread the system could not start, a file system
// error) otherwise. Call it inside a catch block (it looks at the exception
// being handled).
std::string StepEndedMessage(const std::string& step, std::exception_ptr error);
