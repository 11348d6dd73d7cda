#include "platform/UnansweredDialogs.h"

#include "platform/MessageBox.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_refused{false};
std::mutex g_refusalMutex;  // guards g_lastRefusal
std::atomic<std::uint64_t> g_refusals{0};
std::string g_lastRefusal;

} // namespace

bool DialogsAreRefused()
{
    return g_refused.load(std::memory_order_acquire);
}

void SetDialogsRefused(bool refused)
{
    g_refused.store(refused, std::memory_order_release);
}

std::string RefusedDialogReason(const std::string& kind, const std::string& title, const std::string& why)
{
    const std::string what = title.empty() ? "A " + kind : "The " + kind + " \"" + title + "\"";
    return "ERROR: " + what + " waits for an answer, and nobody can give one here: " + why +
           ". It was not opened; what asked for it was cancelled.";
}

void ReportRefusedDialog(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(g_refusalMutex);
        g_lastRefusal = reason;
        g_refusals.fetch_add(1, std::memory_order_release);
    }
    GyMessageBox(reason, MB_OK | MB_ICONERROR);
}

RefusedDialogWitness::RefusedDialogWitness() : m_start(g_refusals.load(std::memory_order_acquire))
{
}

// Asked after every member call of a script: no lock when nothing was refused.
std::string RefusedDialogWitness::LastRefusal() const
{
    if (g_refusals.load(std::memory_order_acquire) == m_start)
        return std::string();
    std::lock_guard<std::mutex> lock(g_refusalMutex);
    return g_lastRefusal;
}
