#pragma once
// Work beside the calling thread on a thread of its own, when the system can
// start one. When it can not (no memory or no thread left for it now:
// std::system_error), the work runs at once on the calling thread instead:
// the step takes longer but goes on, and the program does not end. For work
// that does not wait for the calling thread (disjoint pieces of a range,
// pieces taken from a shared counter). Qt-free.

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace gy {

class SideThread {
public:
    explicit SideThread(std::function<void()> work);
    ~SideThread();  // waits for the work
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    // Waits until the work has run.
    void Join();
    // Whether the work got a thread of its own.
    bool Started() const { return m_started; }

private:
    std::thread m_thread;
    bool m_started = false;
};

// body(i) for every i in 0 .. count - 1 on at most `threads` threads (the
// calling thread among them, the others side threads), each taking the next
// i not yet taken; returns when every call has ended. The first exception
// of a call stops the taking and is thrown again once all have ended. For
// calls that mostly wait for the disk, which serves several at once.
void ForEachOnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& body);

// Starts a thread for work, or says why none could be started: true and the
// thread, or false and the reason in message (for work that must not run on
// the calling thread).
bool TryStartThread(std::thread& thread, std::function<void()> work, std::string& message);

}  // namespace gy
