#pragma once
// Runs a change of files in a child process that is killed part-way, as a
// crash or a kill would end the program: when the change's journal
// (platform/FileChangeJournal.h) is about to record step `k`, that is after
// k steps were made, or right after the k-th file a replacing write put in
// place (a set of files whose steps were recorded at once).

#include "platform/FileChangeJournal.h"
#include "platform/ReplacingFile.h"

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace gytest {

// Runs change in a child that sets its kill with setUp; true when the child
// was killed (false when the change ended first, or the child could not be
// started).
inline bool RunKilled(const std::function<void()>& setUp, const std::function<void()>& change)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        setUp();
        change();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The number of a process that has ended (a child that exits at once).
inline long EndedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

inline bool RunKilledAtStep(std::size_t k, const std::function<void()>& change)
{
    return RunKilled(
        [k] {
            SetFileChangeStepHook([k](std::size_t steps) {
                if (steps == k)
                    ::kill(::getpid(), SIGKILL);
            });
        },
        change);
}

inline bool RunKilledAfterFilesPlaced(std::size_t k, const std::function<void()>& change)
{
    return RunKilled(
        [k] {
            // (The observer is called through copies: the count lives outside it.)
            static std::size_t placed = 0;
            SetReplacingFileObserver([k](ReplacingFileEvent e, const std::string&) {
                if (e == ReplacingFileEvent::Renamed && ++placed == k)
                    ::kill(::getpid(), SIGKILL);
            });
        },
        change);
}

}  // namespace gytest
