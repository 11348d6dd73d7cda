#pragma once
// A step that meets a limit of the system ends with a message; the program and
// its other documents go on. The messages name the limit and what the user
// can do. Qt-free.

#include <exception>
#include <string>

#include <sys/types.h>

// What the system's error number (errno) of a failed file operation means
// for the user, naming the limit that was met: the file-size limit of the
// process (EFBIG, ulimit -f), its limit of open files (EMFILE, ulimit -n),
// the system's (ENFILE), a full disk (ENOSPC), a used-up quota (EDQUOT), ...;
// the system's own text for other numbers, "" for 0.
std::string SystemErrorText(int error);

// Why a file could not be opened to be read, for the message of its reader:
// a file that is not there is told in the reader's usual words, every other
// reason (no permission, a limit of the process, a folder or a pipe where a
// file was expected, a file too large) as it is, never as a missing file.
struct FileOpenFailure {
    bool missing = false;  // no file has the name
    std::string reason;    // why it could not be opened ("" when it was)

    void Clear() { *this = FileOpenFailure{}; }
    // Records the system's error number of a failed open (0: no reason known).
    void SetError(int error);
    // Records why a file opened with this mode is not read; false (nothing
    // recorded) for a regular file.
    bool SetNotRegular(mode_t mode);
    // "ERROR: File <shown> not found !" when missing, else "ERROR: File
    // <shown> can not be read: <reason>."; shown is the path as the reader
    // shows it (">  path  <", or quoted).
    std::string Message(const std::string& shown) const;
};

// Why the system refused to start a thread (the error number of
// pthread_create, EAGAIN when the limit was met), naming the limit that
// applies: the user's limit on processes and threads (ulimit -u), counted
// over all the user's programs, when one is set; else the control group's
// (pids.max of a container or service) or the system's (kernel.threads-max).
std::string ThreadLimitText(int error);

// The message of a step that ran out of memory (std::bad_alloc). step: what
// ended, e.g. "the computation \"MotionCorrection\"" or "OpenDocument".
std::string InsufficientMemoryMessage(const std::string& step);

// The message of a step ended by an exception that reached its boundary:
// InsufficientMemoryMessage for std::bad_alloc, the reason of a
// std::system_error (a thread the system could not start, a file system
// error) otherwise. Call it inside a catch block (it looks at the exception
// being handled).
std::string StepEndedMessage(const std::string& step, std::exception_ptr error);
