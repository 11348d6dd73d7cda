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
#include <string>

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

// Killed at the n-th moment (from 0) of all the journals the change begins in
// turn: each time one is about to record a step or mark its change committed,
// and right after the mark. A change made of several journals (a chain of
// steps, a project and its first volume) is so killed at every moment of
// each, including between them.
inline bool RunKilledAtMoment(std::size_t n, const std::function<void()>& change)
{
    return RunKilled(
        [n] {
            static std::size_t moments = 0;
            SetFileChangeStepHook([n](std::size_t) {
                if (moments++ == n)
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

// A child process at work: what its work returns comes back to the test
// through a pipe (Said); the work can pause where the test acts meanwhile
// (PauseChild in the child, Paused and Resume in the test).
struct ChildAtWork {
    pid_t pid = -1;
    int out = -1, ready = -1, go = -1;
    bool paused = false;

    // Waits until the child pauses (false when it ended first).
    bool Paused()
    {
        char c = 0;
        paused = ::read(ready, &c, 1) == 1;
        return paused;
    }
    // Lets a paused child go on.
    void Resume()
    {
        const char c = 'g';
        if (paused && ::write(go, &c, 1) != 1) {
        }
        paused = false;
    }
    // What the work returned ("" when the child ended without a word); lets a
    // paused child go on and waits for it.
    std::string Said()
    {
        Resume();
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::waitpid(pid, nullptr, 0);
        for (int fd : {out, ready, go})
            ::close(fd);
        return text;
    }
};

// The child's ends of its pipes (-1 in the test's process).
inline int& ChildOutput()
{
    static int fd = -1;
    return fd;
}
inline int& ChildReady()
{
    static int fd = -1;
    return fd;
}
inline int& ChildGo()
{
    static int fd = -1;
    return fd;
}

// Called by a child's work where the test acts meanwhile.
inline void PauseChild()
{
    char c = 'r';
    if (::write(ChildReady(), &c, 1) != 1 || ::read(ChildGo(), &c, 1) != 1)
        ::_exit(3);
}

inline ChildAtWork StartChild(const std::function<std::string()>& work)
{
    int out[2], ready[2], go[2];
    ChildAtWork c;
    if (::pipe(out) != 0 || ::pipe(ready) != 0 || ::pipe(go) != 0)
        return c;
    std::fflush(nullptr);
    c.pid = ::fork();
    if (c.pid == 0) {
        ::close(out[0]);
        ::close(ready[0]);
        ::close(go[1]);
        ChildOutput() = out[1];
        ChildReady() = ready[1];
        ChildGo() = go[0];
        const std::string text = work();
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(out[1], text.data() + at, text.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(ready[1]);
    ::close(go[0]);
    c.out = out[0];
    c.ready = ready[0];
    c.go = go[1];
    return c;
}

}  // namespace gytest
