/*
 * Cuts an index range in two and runs two jobs side by side, on the current worker pool or on one
 * thread per job object, falling back to the calling thread.
 */
#include "app/core/WorkerThread.h"

#include "app/core/WorkerPool.h"

#include <system_error>

std::pair<JobRange, JobRange> SplitJobRange(int s, int e)
{
    // Halving the length instead of s + e avoids overflow near INT_MAX; 3..8 gives 3..5 and 5..8.
    const int middle = s + (e - s) / 2;
    return {JobRange{s, middle}, JobRange{middle, e}};
}

void RunInHalves(int nWorkerThreads, int s, int e, const std::function<void(int first, int end)>& body)
{
    if (nWorkerThreads < 2) {
        body(s, e);
        return;
    }
    // The pool splits as SplitJobRange does: the first half is the smaller.
    CWorkerPool::Instance().ParallelFor(2, s, e, body);
}

CWorkerThread::~CWorkerThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CWorkerThread::CreateThread()
{
    // A finished thread stays joinable until joined, and assigning over it would terminate the
    // program.
    if (m_thread.joinable())
        return false;
    try {
        m_thread = std::thread(RunWorkerThread, static_cast<void*>(this));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CWorkerThread::WaitForEnd()
{
    if (m_thread.joinable())
        m_thread.join();
}

unsigned RunWorkerThread(void* pParam)
{
    static_cast<CWorkerThread*>(pParam)->Execute();
    return 0;
}

void StartAndWait(CWorkerThread& first, CWorkerThread& second)
{
    const bool firstStarted = first.CreateThread();
    const bool secondStarted = second.CreateThread();
    // Comes after both start attempts, so the other job's thread can work meanwhile.
    if (!firstStarted)
        first.Execute();
    if (!secondStarted)
        second.Execute();
    first.WaitForEnd();
    second.WaitForEnd();
}
