// The program's worker pool: pieces that cover a range exactly once, jobs that
// start jobs and wait for them on a pool of one worker, errors passed to the
// waiter after every piece has run, the worker-thread jobs on the pool, many
// short jobs handed over back to back, the pool's size following the
// processors the process may run on, and the priority of the work a thread
// at the lowest priority hands to the program's pool.
#include "app/core/WorkerPool.h"
#include "app/core/WorkerThread.h"
#include "platform/AddressSanitizer.h"
#include "platform/Processors.h"
#include "platform/SideThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(WorkerPool, PiecesCoverTheRangeOnceInOrder)
{
    CWorkerPool pool(3);
    for (int length = 0; length <= 12; ++length) {
        for (int parts = 0; parts <= 9; ++parts) {
            std::mutex lock;
            std::vector<std::pair<int, int>> pieces;
            pool.ParallelFor(parts, 5, 5 + length, [&](int first, int end) {
                std::lock_guard<std::mutex> guard(lock);
                pieces.emplace_back(first, end);
            });
            std::sort(pieces.begin(), pieces.end());
            const std::size_t expected = length == 0 ? 0 : std::size_t(std::max(1, std::min(parts, length)));
            ASSERT_EQ(pieces.size(), expected) << length << " " << parts;
            int at = 5;
            for (const auto& [first, end] : pieces) {
                EXPECT_EQ(first, at);
                EXPECT_LT(first, end);
                at = end;
            }
            if (length > 0) {
                EXPECT_EQ(at, 5 + length);
            }
        }
    }
}

// Two halves as the worker-thread jobs split them: the first is the smaller.
TEST(WorkerPool, HalvesSplitAsTheJobsDo)
{
    for (const auto& [s, e] : {std::pair{0, 7}, std::pair{3, 4}, std::pair{10, 20}}) {
        std::mutex lock;
        std::set<std::pair<int, int>> pieces;
        RunInHalves(2, s, e, [&](int first, int end) {
            std::lock_guard<std::mutex> guard(lock);
            pieces.emplace(first, end);
        });
        const auto [h1, h2] = SplitJobRange(s, e);
        std::set<std::pair<int, int>> expected = {{h1.first, h1.end}, {h2.first, h2.end}};
        expected.erase({h1.first, h1.first});  // an empty half is not run
        EXPECT_EQ(pieces, expected) << s << " " << e;
    }
}

// Jobs that start jobs and wait for them finish on a pool of one worker: a
// waiter runs what no worker has begun.
TEST(WorkerPool, NestedWaitsOnASmallPoolFinish)
{
    CWorkerPool pool(1);
    std::atomic<int> leaves{0};
    pool.ParallelFor(4, 0, 4, [&](int, int) {
        pool.ParallelFor(4, 0, 8, [&](int first, int end) {
            pool.ParallelFor(2, first, end, [&](int a, int b) { leaves += b - a; });
        });
    });
    EXPECT_EQ(leaves.load(), 4 * 8);

    std::vector<CWorkerPool::JobHandle> jobs;
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i)
        jobs.push_back(pool.Submit([&] {
            auto inner = pool.Submit([&] { ++ran; });
            pool.Wait(inner);
            ++ran;
        }));
    for (const auto& j : jobs)
        pool.Wait(j);
    EXPECT_EQ(ran.load(), 40);
}

// A piece that throws: the waiter gets the error, but only after every other
// piece has run (they use the caller's data).
TEST(WorkerPool, AnErrorReachesTheWaiterAfterAllPieces)
{
    CWorkerPool pool(2);
    std::atomic<int> done{0};
    EXPECT_THROW(pool.ParallelFor(6, 0, 6,
                                  [&](int first, int) {
                                      if (first == 2)
                                          throw std::runtime_error("piece 2");
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      ++done;
                                  }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 5);
    auto job = pool.Submit([] { throw std::logic_error("job"); });
    EXPECT_THROW(pool.Wait(job), std::logic_error);
}

namespace {

struct PoolTestJob : CWorkerThread {
    int from = 0, to = 0;
    long long sum = 0;
    void Execute() override
    {
        for (int i = from; i < to; ++i)
            sum += i;
    }
};

}  // namespace

TEST(WorkerPool, WorkerThreadJobsStillRunWithTheirHalves)
{
    const auto [a, b] = RunJobsInTwoHalves<PoolTestJob>(0, 1001, [](PoolTestJob& job, int from, int to) {
        job.from = from;
        job.to = to;
    });
    EXPECT_EQ(a->sum + b->sum, 1000LL * 1001 / 2);
    EXPECT_EQ(a->to, b->from);
    PoolTestJob once;
    once.to = 10;
    EXPECT_TRUE(once.CreateThread());
    EXPECT_FALSE(once.CreateThread());  // started already
    once.WaitForEnd();
    once.WaitForEnd();  // nothing left to wait for
    EXPECT_EQ(once.sum, 45);
}

// Pieces taken one after another by a few threads: every index once, in
// pieces of the chunk (the last shorter), on no more threads than asked for.
TEST(WorkerPool, ChunksCoverTheRangeOnceOnAtMostTheThreadsAskedFor)
{
    CWorkerPool pool(6);
    for (const int length : {0, 1, 7, 64, 101}) {
        for (const int chunk : {0, 1, 3, 10, 200}) {
            for (const int threads : {1, 2, 4}) {
                std::mutex lock;
                std::vector<std::pair<int, int>> pieces;
                std::set<std::thread::id> ran;
                pool.ParallelForChunks(threads, -3, -3 + length, chunk, [&](int first, int end) {
                    std::lock_guard<std::mutex> guard(lock);
                    pieces.emplace_back(first, end);
                    ran.insert(std::this_thread::get_id());
                });
                std::sort(pieces.begin(), pieces.end());
                const int step = std::max(1, chunk);
                ASSERT_EQ(pieces.size(), std::size_t((length + step - 1) / step)) << length << " " << chunk;
                int at = -3;
                for (const auto& [first, end] : pieces) {
                    EXPECT_EQ(first, at);
                    EXPECT_EQ(end, std::min(first + step, -3 + length));
                    at = end;
                }
                EXPECT_LE(ran.size(), std::size_t(threads));
            }
        }
    }
}

// Many tiny jobs handed over one after another and in bursts, as loops of
// short passes do: every job runs once and its effects reach the waiter.
TEST(WorkerPool, ManyShortJobsRunOnceEach)
{
    CWorkerPool pool(4);
    std::vector<int> hits(20000, 0);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        auto job = pool.Submit([&hits, i] { ++hits[i]; });
        pool.Wait(job);
        ASSERT_EQ(hits[i], 1) << i;
    }
    std::atomic<long long> sum{0};
    for (int round = 0; round < 2000; ++round) {
        std::vector<CWorkerPool::JobHandle> jobs;
        for (int k = 0; k < 8; ++k)
            jobs.push_back(pool.Submit([&sum, k] { sum += k; }));
        for (const auto& job : jobs)
            pool.Wait(job);
    }
    EXPECT_EQ(sum.load(), 2000LL * 28);
    long long covered = 0;
    for (int round = 0; round < 2000; ++round) {
        std::atomic<int> n{0};
        pool.ParallelFor(5, 0, 100, [&n](int first, int end) { n += end - first; });
        covered += n.load();
    }
    EXPECT_EQ(covered, 2000LL * 100);
}

// A job a worker is running when its waiter arrives: the waiter returns once
// it has run, whether it ends within the waiter's short spin or long after,
// and gets its result or its exception.
TEST(WorkerPool, WaitingForAJobAWorkerRuns)
{
    CWorkerPool pool(2);
    for (const int micros : {0, 20, 3000}) {
        for (const bool fails : {false, true}) {
            std::atomic<bool> started{false};
            int result = 0;
            auto job = pool.Submit([&, micros, fails] {
                started = true;
                std::this_thread::sleep_for(std::chrono::microseconds(micros));
                result = 7;
                if (fails)
                    throw std::runtime_error("worker job");
            });
            while (!started)
                std::this_thread::yield();
            // Waiting again returns at once, with the same outcome.
            for (int again = 0; again < 2; ++again)
                if (fails) {
                    EXPECT_THROW(pool.Wait(job), std::runtime_error) << micros;
                } else {
                    pool.Wait(job);
                }
            EXPECT_EQ(result, 7) << micros << " " << fails;
        }
    }
}

// Jobs that submit and wait for jobs on every level while the workers are
// busy with other jobs: all finish, however the pool's threads are shared.
TEST(WorkerPool, NestedWaitsOnABusyPoolFinish)
{
    CWorkerPool pool(3);
    std::atomic<int> leaves{0};
    std::vector<CWorkerPool::JobHandle> outer;
    for (int i = 0; i < 12; ++i)
        outer.push_back(pool.Submit([&] {
            pool.ParallelFor(3, 0, 9, [&](int first, int end) {
                auto inner = pool.Submit([&, first, end] {
                    pool.ParallelForChunks(2, first, end, 1, [&](int a, int b) { leaves += b - a; });
                });
                pool.Wait(inner);
            });
        }));
    for (const auto& job : outer)
        pool.Wait(job);
    EXPECT_EQ(leaves.load(), 12 * 9);
}

// The end of a pool runs the jobs still queued before its workers end.
TEST(WorkerPool, DestructionRunsTheQueuedJobs)
{
    std::atomic<int> ran{0};
    {
        CWorkerPool pool(2);
        for (int i = 0; i < 50; ++i)
            pool.Submit([&ran] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 50);
}

// Why: a child forked while the pool's workers slept (the tests that kill a
// change part-way fork such children) inherited the pool's lock and wake-up
// in the state the parent's threads left them, without the threads: its first
// job waited for ever on a wake-up of sleepers that do not exist in it.
TEST(WorkerPool, AForkedChildRunsItsJobsOnWorkersOfItsOwn)
{
#if GY_ADDRESS_SANITIZER
    // The sanitizer's own allocator is not made whole across a fork: the
    // child's new threads wait for ever on a lock of it that a thread of the
    // parent held (seen with gdb, in the allocator under pthread_getattr_np
    // as each new thread starts).
    GTEST_SKIP() << "a child forked from a process with threads can not start threads of its own under "
                    "AddressSanitizer";
#endif
    CWorkerPool pool(4);
    for (int round = 0; round < 20; ++round) {
        // The workers take a few pieces, then go to sleep waiting for more.
        std::atomic<long> sum{0};
        pool.ParallelFor(8, 0, 800, [&sum](int first, int end) {
            for (int i = first; i < end; ++i)
                sum += i;
        });
        ASSERT_EQ(sum.load(), 799L * 800 / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::fflush(nullptr);
        // The child says what it saw on a pipe, for the message of a failure.
        int seen[2];
        ASSERT_EQ(::pipe(seen), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(seen[0]);
            const auto tell = [&seen](const std::string& text) {
                (void)!::write(seen[1], text.data(), text.size());
            };
            std::atomic<long> part{0};
            for (int i = 0; i < 50; ++i)
                pool.ParallelFor(8, 0, 80, [&part](int first, int end) { part += end - first; });
            if (part.load() != 50 * 80) {
                tell("pieces lost: " + std::to_string(part.load()));
                ::_exit(1);
            }
            // Where the system starts no thread in a child at all, the jobs
            // run on the caller, and there are no workers to look for.
            try {
                std::thread([] {}).detach();
            } catch (const std::system_error& e) {
                tell(std::string("no thread starts in the child: ") + e.what());
                ::_exit(3);
            }
            // The pool started workers of the child's own for those jobs
            // (whether the system gives them a turn before the caller has
            // run every piece itself is the scheduler's affair).
            if (pool.Threads() != 4) {
                tell("workers started in the child: " + std::to_string(pool.Threads()) + " of 4");
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(seen[1]);
        // A guard against a hang, not a measure of time: the child needs
        // milliseconds.
        int status = 0;
        pid_t ended = 0;
        for (int waited = 0; waited < 6000 && ended == 0; ++waited) {
            ended = ::waitpid(child, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        std::string told;
        char buffer[512];
        for (ssize_t got; (got = ::read(seen[0], buffer, sizeof buffer)) > 0;)
            told.append(buffer, static_cast<std::size_t>(got));
        ::close(seen[0]);
        if (ended == 0)
            FAIL() << "the child of round " << round << " still waited after a minute";
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
            GTEST_SKIP() << told;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << told;
    }
}

namespace {

// The first `count` processors of the calling thread's mask.
cpu_set_t WptFirstProcessors(int count)
{
    cpu_set_t have, set;
    CPU_ZERO(&have);
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof have, &have), 0);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &have)) {
            CPU_SET(cpu, &set);
            ++taken;
        }
    return set;
}

}  // namespace

// A thread pinned to fewer processors sees only those, and a pool sized for
// it has as many workers; its workers inherit the mask.
namespace {

int WptNice()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// The nice values of the threads that ran the pieces of a ParallelFor on the
// program's pool; each piece waits a little, so that the workers take some.
std::set<int> WptPieceNiceValues()
{
    CWorkerPool& pool = CWorkerPool::Instance();
    std::mutex lock;
    std::set<int> seen;
    pool.ParallelFor(static_cast<int>(2 * pool.Threads()), 0, static_cast<int>(2 * pool.Threads()), [&](int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> guard(lock);
        seen.insert(WptNice());
    });
    return seen;
}

}  // namespace

TEST(WorkerPoolPriority, WorkOfALoweredThreadStaysLowAndLeavesTheOthersAsTheyWere)
{
    // Why: a worker keeps the priority of the thread that started it. The
    // work of a run lowered to the lowest priority ran on workers of normal
    // priority when the pool was there before it; a pool first started from
    // such a run left every later computation at the lowest priority.
    const int own = WptNice();
    if (own >= kLowestNiceValue)
        GTEST_SKIP() << "the tests run at the lowest priority already";
    std::set<int> lowered;
    std::thread run([&] {
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestNiceValue) == 0)
            lowered = WptPieceNiceValues();
    });
    run.join();
    if (lowered.empty())
        GTEST_SKIP() << "the system refused to lower a thread";
    EXPECT_EQ(lowered, std::set<int>{kLowestNiceValue});
    EXPECT_EQ(WptPieceNiceValues(), std::set<int>{own});
}

TEST(WorkerPoolPriority, BackgroundWorkIsSharedByTheCallerAtItsPriorityAndLoweredWorkers)
{
    // Why: a computation that yields to the user's other work ran whole at
    // the lowest priority, so that beside programs of normal priority that
    // kept every processor busy it got a few percent of a processor. Its own
    // thread now keeps the caller's priority and its workers are lowered
    // mildly; the jobs its jobs start stay on those workers.
    const int own = WptNice();
    if (own >= kBackgroundNiceValue)
        GTEST_SKIP() << "the tests run at a lowered priority already";
    CWorkerPool& background = CWorkerPool::Background();
    ASSERT_NE(&background, &CWorkerPool::Instance());
    std::set<int> seen, nested;
    std::atomic<int> elsewhere{0};
    std::mutex lock;
    {
        const CWorkerPool::UseForThisThread use(background);
        ASSERT_EQ(&CWorkerPool::Instance(), &background);
        const int pieces = static_cast<int>(4 * background.Threads());
        // The thread that takes the first piece holds it until a thread of
        // the other priority has run one, so that both must take a share
        // however busy the machine is (the wait only guards against a hang).
        std::condition_variable changed;
        background.ParallelFor(pieces, 0, pieces, [&](int first, int) {
            if (&CWorkerPool::Instance() != &background)
                ++elsewhere;
            const std::set<int> inner = WptPieceNiceValues();
            std::unique_lock<std::mutex> guard(lock);
            const int nice = WptNice();
            if (first == 0 && background.Threads() > 0)
                changed.wait_for(guard, std::chrono::seconds(50),
                                 [&] { return seen.size() > 1 || (seen.size() == 1 && !seen.count(nice)); });
            seen.insert(nice);
            nested.insert(inner.begin(), inner.end());
            changed.notify_all();
        });
    }
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_TRUE(seen.count(own)) << "the calling thread took no share";
    if (background.Threads() > 0) {
        EXPECT_TRUE(seen.count(kBackgroundNiceValue)) << "no worker took a share";
    }
    for (int nice : seen)
        EXPECT_TRUE(nice == own || nice == kBackgroundNiceValue) << nice;
    for (int nice : nested)
        EXPECT_TRUE(nice == own || nice == kBackgroundNiceValue) << nice;
    // Outside the scope the program's pool and its priority are as they were.
    EXPECT_NE(&CWorkerPool::Instance(), &background);
    EXPECT_EQ(WptNice(), own);
    EXPECT_EQ(WptPieceNiceValues(), std::set<int>{own});
}

TEST(WorkerPoolSize, FollowsTheAffinityMaskOfAThread)
{
    const unsigned all = AllowedProcessorCount();
    ASSERT_GE(all, 1u);
    EXPECT_LE(all, std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(CWorkerPool::DefaultThreads(), all);
    for (const int count : {1, 2}) {
        if (static_cast<unsigned>(count) > all)
            continue;
        std::thread([count] {
            const cpu_set_t set = WptFirstProcessors(count);
            ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
            EXPECT_EQ(AllowedProcessorCount(), unsigned(count));
            CWorkerPool pool(CWorkerPool::DefaultThreads());
            EXPECT_EQ(pool.Threads(), unsigned(count));
            std::atomic<unsigned> seen{0};
            pool.ParallelFor(count + 1, 0, count + 1, [&seen](int, int) { seen = AllowedProcessorCount(); });
            EXPECT_EQ(seen.load(), unsigned(count));
        }).join();
    }
    EXPECT_EQ(AllowedProcessorCount(), all);  // the test's own thread kept its mask
}

namespace {

// Runs the disabled test `test` of this program in a child process with the
// variable `variable` set, after `prepare` (between the fork and the exec);
// the child's exit status.
int WptRunChild(const std::string& test, const std::string& variable, void (*prepare)(const cpu_set_t*),
                const cpu_set_t* set)
{
    // Everything the child needs is made before the fork.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(variable);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=" + test, also = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), also.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (prepare)
            prepare(set);
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

}  // namespace

// The program's pool, first asked for in a process pinned to fewer
// processors (as taskset starts it): this test program is run again as a
// child under a mask of two processors (one on a machine of one).
TEST(WorkerPoolSize, TheProgramsPoolFollowsTheProcessMask)
{
    const int count = std::min(2u, AllowedProcessorCount());
    const cpu_set_t set = WptFirstProcessors(count);
    const int status = WptRunChild("WorkerPoolSize.DISABLED_PoolOfAPinnedProcess",
                                   "GY_POOL_TEST_PROCESSORS=" + std::to_string(count),
                                   [](const cpu_set_t* s) {
                                       if (::sched_setaffinity(0, sizeof *s, s) != 0)
                                           ::_exit(126);
                                   },
                                   &set);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Run only as the child of the test above.
TEST(WorkerPoolSize, DISABLED_PoolOfAPinnedProcess)
{
    const char* expected = std::getenv("GY_POOL_TEST_PROCESSORS");
    if (!expected)
        GTEST_SKIP() << "run by TheProgramsPoolFollowsTheProcessMask";
    EXPECT_EQ(AllowedProcessorCount(), unsigned(std::atoi(expected)));
    EXPECT_EQ(CWorkerPool::Instance().Threads(), unsigned(std::atoi(expected)));
}

// Why: a computation whose memory left no room for the stack of a new thread
// (a whole run held in memory under ulimit -v) ended the program when the
// pool started its workers (std::system_error, status 134). Now a pool whose
// workers can not start runs its jobs on the threads there are (the waiters),
// and starts its workers when a later job finds room for them. This test
// program is run again as a child whose address space leaves no room for a
// thread's stack.
TEST(WorkerPoolSize, APoolWhoseThreadsCanNotStartRunsItsJobsAllTheSame)
{
#if GY_ADDRESS_SANITIZER
    // The sanitizer needs address space of its own for every thread it sees
    // start, and ends the process when it finds none.
    GTEST_SKIP() << "the address sanitizer does not run under an address-space limit";
#endif
    const int status = WptRunChild("WorkerPoolSize.DISABLED_PoolWithoutRoomForThreads",
                                   "GY_POOL_TEST_NO_ROOM_FOR_THREADS=1", nullptr, nullptr);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// The process's address space in kB ("VmSize"), 0 when unknown.
long WptAddressSpaceKb()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %ld", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

}  // namespace

// Run only as the child of the test above.
TEST(WorkerPoolSize, DISABLED_PoolWithoutRoomForThreads)
{
    if (!std::getenv("GY_POOL_TEST_NO_ROOM_FOR_THREADS"))
        GTEST_SKIP() << "run by APoolWhoseThreadsCanNotStartRunsItsJobsAllTheSame";
    const long kb = WptAddressSpaceKb();
    ASSERT_GT(kb, 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
    // 4 MB more address space than the process has: room for small blocks,
    // none for a thread's stack (8 MB).
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(kb + 4096) * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    {
        CWorkerPool pool(4);
        EXPECT_EQ(pool.Threads(), 0u);
        std::atomic<long> sum{0};
        pool.ParallelFor(4, 0, 1000, [&sum](int first, int end) {
            for (int i = first; i < end; ++i)
                sum += i;
        });
        EXPECT_EQ(sum.load(), 999L * 1000 / 2);
        std::atomic<long> chunks{0};
        pool.ParallelForChunks(4, 0, 100, 7, [&chunks](int first, int end) { chunks += end - first; });
        EXPECT_EQ(chunks.load(), 100);
        // A thread beside the caller's runs its work at once on the caller's.
        bool ran = false;
        {
            gy::SideThread side([&ran] { ran = true; });
            EXPECT_FALSE(side.Started());
            EXPECT_TRUE(ran);
        }
        // With room again, the next job starts the workers.
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &old), 0);
        pool.Wait(pool.Submit([] {}));
        EXPECT_EQ(pool.Threads(), 4u);
    }
    // The program's own pool under the limit: the worker-thread jobs as two halves.
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    std::atomic<long> halves{0};
    RunInHalves(2, 0, 10, [&halves](int first, int end) { halves += end - first; });
    EXPECT_EQ(halves.load(), 10);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &old), 0);
}
