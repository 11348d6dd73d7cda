#pragma once
// CWorkerThread: the base of the worker-thread jobs over slice or vertex
// ranges. A job runs on a thread of its own (it may lower that thread's
// priority); the pieces of RunInHalves run on the program's worker pool
// (app/core/WorkerPool.h). A creator constructs two jobs, gives the first the range
// s .. s + (e - s) / 2 and the second the rest, fills their inputs, starts both
// (CreateThread), waits for the first and then the second (WaitForEnd), reads
// their results and deletes them. RunJobsInTwoHalves does exactly that; the
// subsystems' jobs (volume/VolumeJobs.h, surface/meshes/MeshJobs.h) and their Run...
// helpers build on it, and run the same body on the calling thread when
// g_nWorkerThreads is 1, so both ways give the same result. Qt-free.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

// ---- Splitting a range ------------------------------------------------------

struct JobRange {
    int first = 0;
    int end = 0;
};

// The two halves of [s, e): the first gets s .. s + (e - s) / 2 (so the smaller
// half of an odd length), the second the rest.
std::pair<JobRange, JobRange> SplitJobRange(int s, int e);

// Runs body(first, end) over [s, e): with nWorkerThreads of 2 or more as two
// jobs on two threads (the two halves), waiting for both; otherwise once on the
// calling thread.
void RunInHalves(int nWorkerThreads, int s, int e, const std::function<void(int first, int end)>& body);

class CWorkerThread {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread (RunWorkerThread with this job); false when it could
    // not be started or runs already.
    bool CreateThread();
    // Waits without time-out until the thread has ended.
    void WaitForEnd();

    // The job's work, on its own thread.
    virtual void Execute() {}

    // Jobs never delete themselves: the creator does.
    bool m_bAutoDelete = false;

private:
    std::thread m_thread;
};

// The thread procedure of every job: runs its Execute() and returns 0.
unsigned RunWorkerThread(void* pParam);

// Starts both jobs, then waits for the first and then the second. A job whose
// thread cannot be started runs on the calling thread.
void StartAndWait(CWorkerThread& first, CWorkerThread& second);

// Runs one job kind over [first, end) as two halves on two threads;
// setup(job, from, to) fills a job for its half. Returns both jobs, ended.
template <class Job, class Setup>
std::pair<std::unique_ptr<Job>, std::unique_ptr<Job>> RunJobsInTwoHalves(int first, int end, Setup setup)
{
    const auto [r1, r2] = SplitJobRange(first, end);
    auto job1 = std::make_unique<Job>();
    auto job2 = std::make_unique<Job>();
    setup(*job1, r1.first, r1.end);
    setup(*job2, r2.first, r2.end);
    StartAndWait(*job1, *job2);
    return {std::move(job1), std::move(job2)};
}

// printf-style text for the jobs' status lines (at most 255 characters).
template <typename... Args>
std::string FormatJobStatus(const char* format, Args... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}
