#include "app/core/WorkerPool.h"

#include "platform/Processors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How long a thread looks for its next step before it sleeps: long enough
// for the next job of a loop of jobs, short against a time slice.
constexpr auto kWpSpin = std::chrono::microseconds(50);

// Polls ready() for at most kWpSpin; true when it became true.
template <typename Ready>
bool WpSpin(const Ready& ready)
{
    const auto until = std::chrono::steady_clock::now() + kWpSpin;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (ready())
                return true;
            RelaxInWaitLoop();
        }
        if (std::chrono::steady_clock::now() >= until)
            return ready();
    }
}

// The pool Instance() is on this thread when one was set for it: by a
// UseForThisThread, or on a worker of a pool of lowered workers.
thread_local CWorkerPool* t_wpCurrent = nullptr;

}  // namespace

// The pools of the process, and what a fork does to them. A child process
// begins with the thread that forked alone: the workers, and any thread that
// slept on a pool's wake-up or held its lock, are not in it, yet their marks
// are, in the lock and the wake-up as the child inherits them. Holding every
// pool's lock across the fork keeps the lock and the queue whole; the child
// then starts each pool's lock and wake-up afresh and forgets the workers, so
// that its first job starts workers of its own instead of waiting for ever
// on a wake-up of sleepers it does not have.
struct WorkerPoolForkHooks {
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<CWorkerPool*>& Pools()
    {
        static std::vector<CWorkerPool*> pools;
        return pools;
    }
    static void Prepare()
    {
        Mutex().lock();
        for (CWorkerPool* pool : Pools())
            pool->m_mutex.lock();
    }
    static void Parent()
    {
        for (CWorkerPool* pool : Pools())
            pool->m_mutex.unlock();
        Mutex().unlock();
    }
    static void Child()
    {
        for (CWorkerPool* pool : Pools())
            pool->ForgetWorkers();
        new (&Mutex()) std::mutex;
    }
};

void CWorkerPool::RegisterForFork(CWorkerPool* pool, bool add)
{
    static std::once_flag hooks;
    std::call_once(hooks, [] {
        ::pthread_atfork(&WorkerPoolForkHooks::Prepare, &WorkerPoolForkHooks::Parent, &WorkerPoolForkHooks::Child);
    });
    std::lock_guard<std::mutex> lock(WorkerPoolForkHooks::Mutex());
    std::vector<CWorkerPool*>& pools = WorkerPoolForkHooks::Pools();
    if (add)
        pools.push_back(pool);
    else
        pools.erase(std::remove(pools.begin(), pools.end(), pool), pools.end());
}

void CWorkerPool::ForgetWorkers()
{
    // The lock was held by the thread that forked, the one thread the child
    // has; the wake-up may hold the marks of the parent's sleepers.
    new (&m_mutex) std::mutex;
    new (&m_wake) std::condition_variable;
    // The parent's workers do not run here: their handles can be neither
    // joined nor destroyed, so they are left as they are.
    new std::vector<std::thread>(std::move(m_threads));
    m_threads = std::vector<std::thread>();
    m_threads.reserve(m_wanted);
    m_spinning = 0;
    m_started.store(0, std::memory_order_relaxed);
}

class CWorkerPool::Job {
public:
    explicit Job(std::function<void()> work) : m_work(std::move(work)) {}

    std::function<void()> m_work;
    // 0 queued, 1 running, 2 done.
    std::atomic<int> m_state{0};
    std::exception_ptr m_error;
    std::mutex m_mutex;
    std::condition_variable m_done;
};

CWorkerPool::CWorkerPool(unsigned threads, int workerNice) : m_wanted(std::max(1u, threads)), m_workerNice(workerNice)
{
    RegisterForFork(this, true);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.reserve(m_wanted);
    StartMissingWorkers();
}

CWorkerPool::~CWorkerPool()
{
    RegisterForFork(this, false);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& t : threads)
        t.join();
}

void CWorkerPool::StartMissingWorkers()
{
    while (m_threads.size() < m_wanted) {
        try {
            m_threads.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            // No memory or thread left for a worker now: the jobs run on
            // those there are, or on their waiters.
            break;
        }
        m_started.store(static_cast<unsigned>(m_threads.size()), std::memory_order_relaxed);
    }
}

CWorkerPool& CWorkerPool::Instance()
{
    if (t_wpCurrent)
        return *t_wpCurrent;
    // A worker keeps the priority of the thread that started it. A run
    // lowered to the lowest priority gets workers of its own, started from
    // it: its work stays at that priority, and the workers of everything else
    // keep theirs (one pool started from such a run would leave every later
    // computation at the lowest priority).
    if (CurrentThreadAtLowestPriority()) {
        static CWorkerPool lowered(DefaultThreads());
        return lowered;
    }
    static CWorkerPool pool(DefaultThreads());
    return pool;
}

CWorkerPool& CWorkerPool::Background()
{
    static CWorkerPool background(DefaultThreads(), kBackgroundNiceValue);
    return background;
}

CWorkerPool::UseForThisThread::UseForThisThread(CWorkerPool& pool) : m_previous(t_wpCurrent) { t_wpCurrent = &pool; }

CWorkerPool::UseForThisThread::~UseForThisThread() { t_wpCurrent = m_previous; }

unsigned CWorkerPool::DefaultThreads() { return AllowedProcessorCount(); }

bool CWorkerPool::Claim(Job& job)
{
    int queued = 0;
    return job.m_state.compare_exchange_strong(queued, 1);
}

void CWorkerPool::RunClaimed(Job& job)
{
    try {
        job.m_work();
    } catch (...) {
        job.m_error = std::current_exception();
    }
    job.m_work = nullptr;
    {
        std::lock_guard<std::mutex> lock(job.m_mutex);
        job.m_state.store(2);
    }
    job.m_done.notify_all();
}

void CWorkerPool::WorkerLoop()
{
    if (m_workerNice >= 0) {
        // Lowered only: a worker started from a thread of lower priority
        // keeps that (raising it is not the pool's to do).
        errno = 0;
        const int started = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        if (errno == 0 && started < m_workerNice)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), m_workerNice);
        t_wpCurrent = this;
    }
    while (JobHandle job = NextJob()) {
        // A job its waiter has already run itself is only dropped.
        if (Claim(*job))
            RunClaimed(*job);
    }
}

CWorkerPool::JobHandle CWorkerPool::NextJob()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_queue.empty() && !m_stopping) {
        // Look for a job without sleeping for a moment, then sleep.
        ++m_spinning;
        lock.unlock();
        WpSpin([this] { return m_queued.load(std::memory_order_relaxed) != 0; });
        lock.lock();
        --m_spinning;
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    }
    if (m_queue.empty())
        return nullptr;  // stopping, and nothing left
    JobHandle job = std::move(m_queue.front());
    m_queue.pop_front();
    m_queued.store(m_queue.size(), std::memory_order_relaxed);
    return job;
}

CWorkerPool::JobHandle CWorkerPool::Submit(std::function<void()> work)
{
    auto job = std::make_shared<Job>(std::move(work));
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_threads.size() < m_wanted && !m_stopping)
            StartMissingWorkers();
        m_queue.push_back(job);
        m_queued.store(m_queue.size(), std::memory_order_relaxed);
        // A spinning worker checks the queue before it sleeps: a sleeper is
        // woken only for the jobs the spinning ones will not take.
        wake = m_queue.size() > m_spinning;
    }
    if (wake)
        m_wake.notify_one();
    return job;
}

void CWorkerPool::Wait(const JobHandle& job)
{
    if (!job)
        return;
    if (Claim(*job)) {
        RunClaimed(*job);
    } else if (!WpSpin([&job] { return job->m_state.load() == 2; })) {
        std::unique_lock<std::mutex> lock(job->m_mutex);
        job->m_done.wait(lock, [&job] { return job->m_state.load() == 2; });
    }
    if (job->m_error)
        std::rethrow_exception(job->m_error);
}

void CWorkerPool::ParallelFor(int parts, int s, int e, const std::function<void(int first, int end)>& body)
{
    const int length = e - s;
    if (length <= 0)
        return;
    parts = std::max(1, std::min(parts, length));
    if (parts == 1) {
        body(s, e);
        return;
    }
    std::vector<JobHandle> jobs;
    jobs.reserve(static_cast<std::size_t>(parts - 1));
    int from = s;
    for (int p = 0; p + 1 < parts; ++p) {
        const int to = s + static_cast<int>(static_cast<long long>(length) * (p + 1) / parts);
        jobs.push_back(Submit([&body, from, to] { body(from, to); }));
        from = to;
    }
    std::exception_ptr error;
    try {
        body(from, e);
    } catch (...) {
        error = std::current_exception();
    }
    // Every piece is waited for before anything is thrown: the pieces use
    // the caller's data.
    for (const JobHandle& job : jobs) {
        try {
            Wait(job);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

void CWorkerPool::ParallelForChunks(int threads, int s, int e, int chunk,
                                    const std::function<void(int first, int end)>& body)
{
    if (e <= s)
        return;
    chunk = std::max(1, chunk);
    const long long pieces = (static_cast<long long>(e) - s + chunk - 1) / chunk;
    threads = static_cast<int>(std::max(1LL, std::min<long long>(threads, pieces)));
    std::atomic<long long> next{0};
    ParallelFor(threads, 0, threads, [&](int, int) {
        for (long long piece = next.fetch_add(1); piece < pieces; piece = next.fetch_add(1)) {
            const int first = static_cast<int>(s + piece * chunk);
            body(first, static_cast<int>(std::min<long long>(e, first + static_cast<long long>(chunk))));
        }
    });
}
