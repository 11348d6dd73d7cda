#pragma once
// Qt tells of a thread it could not start ("QThread::start: Thread creation
// error (...)") and goes on as if the thread ran: whatever then waits for the
// thread (the session bus's connection, a picture painted in parts on the
// thread pool) waits for ever, with nothing said. The watch sees that report:
// while the program starts (up to the end of the start-up script) it ends the
// program at once with the limit that was met named on standard error (exit
// code 1: "Gyrolux: the program can not start: the system refused to start a
// thread (...): this user may run at most 8 processes and threads at once,
// ... (ulimit -u 8); ..."); afterwards it names the limit in place of Qt's
// line.

// Installs the watch (before the QApplication exists, so that it sees the
// threads of the start too); the start is watched from then on.
void WatchThreadStarts();

// The program has started: a thread that can not be started is named, no
// longer an end.
void EndStartUpThreadWatch();
