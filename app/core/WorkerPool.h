#pragma once
// One pool of worker threads for the whole program: the jobs of a computation
// run on threads that are started once, not on a thread started per job and
// per volume. A job that no worker has taken yet when its creator waits for it
// runs on the creator's thread, so a job may itself start jobs and wait for
// them without ever waiting on a full pool. A worker that has just finished a
// job, and a waiter whose job is running, look for the next step for a few
// tens of microseconds before they sleep: jobs handed over back to back then
// cost no wake-up of a sleeping thread. A worker that the system can not start
// (no memory or no thread left for it: std::system_error) is missing from the
// pool: the jobs run on the workers that did start, or on the waiters, and
// the pool tries again to start it when a later job is queued. A child
// process forked from the program has none of the workers: its pool starts
// workers of its own for its first job. Qt-free.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerPool {
public:
    // One job: waited for through the pool.
    class Job;
    using JobHandle = std::shared_ptr<Job>;

    // A pool of `threads` workers (at least 1), as many of them as the system
    // lets start. With workerNice >= 0 each worker lowers itself to that nice
    // value (never raises itself) and, while it runs a job, Instance() is this
    // pool on it, so that the jobs a job starts stay here.
    explicit CWorkerPool(unsigned threads, int workerNice = -1);
    ~CWorkerPool();  // waits for the queued jobs, then ends the workers
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // The program's pool: as many workers as the processors the program may
    // run on when it is first asked for (DefaultThreads()). A thread at the
    // lowest priority (a run the program lowers) gets a second pool of that
    // priority, so that the workers have the priority of the work they do.
    static CWorkerPool& Instance();
    // The pool of long computations that yield to the user's other work
    // without starving (the multi-study GLM fit): its workers run at
    // kBackgroundNiceValue. The thread that runs such a computation keeps its
    // own priority and takes its share of every piece of work (UseForThisThread).
    static CWorkerPool& Background();

    // While it lives, Instance() on the thread that made it is `pool`: the
    // computation it runs spreads its work over that pool's workers, and does
    // its own share at the thread's priority.
    class UseForThisThread {
    public:
        explicit UseForThisThread(CWorkerPool& pool);
        ~UseForThisThread();
        UseForThisThread(const UseForThisThread&) = delete;
        UseForThisThread& operator=(const UseForThisThread&) = delete;

    private:
        CWorkerPool* m_previous;
    };
    // The processors the calling thread may run on (its affinity mask).
    static unsigned DefaultThreads();

    // The workers running; fewer than asked for while some could not be started.
    unsigned Threads() const { return m_started.load(std::memory_order_relaxed); }

    // Queues the job; it runs on a worker, or on the thread that waits for it.
    JobHandle Submit(std::function<void()> work);
    // Returns when the job has run. A job no worker has begun runs here. An
    // exception of the job is thrown again here.
    void Wait(const JobHandle& job);

    // Runs body(first, end) over [s, e) in `parts` disjoint pieces (fewer
    // when the range is shorter), the last on the calling thread, and returns
    // when all have run. One piece runs on the calling thread alone.
    void ParallelFor(int parts, int s, int e, const std::function<void(int first, int end)>& body);
    // Runs body(first, end) over [s, e) in pieces of `chunk` (the last may be
    // shorter) on at most `threads` threads, the calling one among them: each
    // thread takes the next piece not yet taken, so a thread that meets
    // cheaper pieces takes more of them. Returns when all have run.
    void ParallelForChunks(int threads, int s, int e, int chunk,
                           const std::function<void(int first, int end)>& body);

private:
    // Around a fork: the pools' locks are held while the process is copied,
    // and the child's pools forget the parent's workers (ForgetWorkers).
    static void RegisterForFork(CWorkerPool* pool, bool add);
    void ForgetWorkers();
    friend struct WorkerPoolForkHooks;

    // Starts workers until there are m_wanted (under m_mutex); stops at the
    // first the system refuses.
    void StartMissingWorkers();
    void WorkerLoop();
    // The next queued job; null when the pool is stopping and none is left.
    JobHandle NextJob();
    static bool Claim(Job& job);
    static void RunClaimed(Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<JobHandle> m_queue;
    // The queue's length, read by spinning workers without the lock.
    std::atomic<std::size_t> m_queued{0};
    // Workers looking for a job without sleeping (under m_mutex): a job they
    // will take needs no wake-up.
    std::size_t m_spinning = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;  // under m_mutex
    unsigned m_wanted = 1;
    int m_workerNice = -1;  // < 0: the workers keep the priority they start with
    std::atomic<unsigned> m_started{0};  // m_threads.size()
};
