// Long background runs: the work keeps the caller's thread and priority, its
// jobs go to the mildly lowered background workers, and the work's result
// and exceptions reach the caller.

#include "volume/vtc/IdlePriority.h"

#include "app/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace gy;

TEST(BackgroundRun, KeepsTheCallersPriorityAndSpreadsOverTheBackgroundWorkers)
{
    // Why: the run worked whole at the lowest priority, so that beside
    // programs of normal priority that kept every processor busy it got a
    // few percent of a processor, and the thread waiting for it stalled.
    const int callerBefore = CurrentThreadNiceValue();
    if (callerBefore >= kBackgroundNiceValue)
        GTEST_SKIP() << "the test runs at a lowered priority already";
    int work = -100;
    bool onCaller = false, background = false;
    RunWithBackgroundWorkers([&] {
        work = CurrentThreadNiceValue();
        onCaller = true;
        background = &CWorkerPool::Instance() == &CWorkerPool::Background();
    });
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(work, callerBefore);
    EXPECT_TRUE(background);
    EXPECT_NE(&CWorkerPool::Instance(), &CWorkerPool::Background());
    EXPECT_EQ(CurrentThreadNiceValue(), callerBefore);
}

TEST(BackgroundRun, AHelperThreadIsLoweredMildlyAndNeverRaised)
{
    // Why: a helper thread at the lowest priority starves beside busy
    // programs, and the thread that waits for its share with it.
    if (CurrentThreadNiceValue() >= kBackgroundNiceValue)
        GTEST_SKIP() << "the test runs at a lowered priority already";
    int lowered = -100, lowest = -100;
    std::thread([&] {
        if (LowerCurrentThreadToBackground())
            lowered = CurrentThreadNiceValue();
    }).join();
    std::thread([&] {
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNiceValue) == 0 &&
            LowerCurrentThreadToBackground())
            lowest = CurrentThreadNiceValue();
    }).join();
    EXPECT_EQ(lowered, kBackgroundNiceValue);
    EXPECT_EQ(lowest, kLowestNiceValue);
}

TEST(BackgroundRun, AnExceptionOfTheWorkReachesTheCaller)
{
    EXPECT_THROW(RunWithBackgroundWorkers([] { throw std::runtime_error("x"); }), std::runtime_error);
}
