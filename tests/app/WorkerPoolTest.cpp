// The program's worker pool: pieces that cover a range exactly once, jobs that
// start jobs and wait for them on a pool of one worker, errors passed to the
// waiter after every piece has run, and the worker-thread jobs on the pool.
#include "app/core/WorkerPool.h"
#include "app/core/WorkerThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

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
