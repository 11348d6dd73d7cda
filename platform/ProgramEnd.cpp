/*
 * Carries a termination signal from its handler to the code that must stop. The handler stores the
 * number in an atomic, which checkpoints on any thread can read without a lock. The keeper and the
 * id of its thread change together under KeeperMutex, and g_keeperRan limits the keeper to one run
 * until ResetProgramEnd.
 */
#include "platform/ProgramEnd.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::atomic<int> g_endSignal{0};
std::atomic<bool> g_keeperRan{false};
// The thread that installed the keeper: the one it runs on.
std::thread::id g_keeperThread;

std::mutex& KeeperMutex()
{
    static std::mutex m;
    return m;
}

std::function<void(int)>& Keeper()
{
    static std::function<void(int)> keeper;
    return keeper;
}

}  // namespace

void NoteProgramEndSignal(int signal) noexcept
{
    int none = 0;
    // Stores only over 0: a SIGTERM that follows a SIGHUP leaves the SIGHUP in place.
    g_endSignal.compare_exchange_strong(none, signal);
}

int ProgramEndSignal() noexcept
{
    return g_endSignal.load();
}

std::function<void(int)> SetProgramEndKeeper(std::function<void(int)> keeper)
{
    std::lock_guard<std::mutex> lock(KeeperMutex());
    std::swap(Keeper(), keeper);
    g_keeperThread = std::this_thread::get_id();
    return keeper;
}

bool ActOnProgramEnd()
{
    const int signal = g_endSignal.load();
    if (signal == 0)
        return false;
    std::function<void(int)> keeper;
    {
        std::lock_guard<std::mutex> lock(KeeperMutex());
        // Another thread still learns that the program is ending, but does not run the keeper.
        if (g_keeperThread != std::this_thread::get_id())
            return true;
        // Copied so that it runs outside the lock; a keeper that calls SetProgramEndKeeper would
        // otherwise deadlock.
        keeper = Keeper();
    }
    // The flag is set before the call, so a checkpoint reached inside the keeper does not start it
    // again.
    if (keeper && !g_keeperRan.exchange(true))
        keeper(signal);
    return true;
}

const char* ProgramEndReason() noexcept
{
    return g_endSignal.load() == SIGHUP ? "the program was sent SIGHUP (its terminal or session ended) and ends"
                                        : "the program was sent SIGTERM and ends";
}

std::string StepStoppedByProgramEnd(const std::string& unchanged)
{
    return "ERROR: The step was stopped: " + std::string(ProgramEndReason()) + ".\n\n" + unchanged;
}

void ResetProgramEnd() noexcept
{
    g_endSignal.store(0);
    g_keeperRan.store(false);
}
