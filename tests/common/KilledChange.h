#pragma once
// Runs a change of files in a child process that is killed part-way, as a
// crash or a kill would end the program: when the change's journal
// (platform/FileChangeJournal.h) is about to record step `k`, that is after
// k steps were made.

#include "platform/FileChangeJournal.h"

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace gytest {

// True when the child was killed there (false when the change ended before
// step k, or the child could not be started).
inline bool RunKilledAtStep(std::size_t k, const std::function<void()>& change)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        SetFileChangeStepHook([k](std::size_t steps) {
            if (steps == k)
                ::kill(::getpid(), SIGKILL);
        });
        change();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace gytest
