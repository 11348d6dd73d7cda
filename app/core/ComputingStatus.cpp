#include "app/core/ComputingStatus.h"

#include <mutex>

std::atomic<int> g_ComputingPercent{0};

namespace {

std::mutex g_statusMutex;
std::string g_statusText;

} // namespace

void SetComputingStatusText(const std::string& text)
{
    std::string kept = text;
    if (kept.size() > kComputingStatusTextMax) {
        // Cut at a character boundary of the UTF-8 text.
        std::size_t cut = kComputingStatusTextMax;
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
            --cut;
        kept.resize(cut);
    }
    // A C string ends at its first zero byte.
    if (const auto zero = kept.find('\0'); zero != std::string::npos)
        kept.resize(zero);
    std::lock_guard lock(g_statusMutex);
    g_statusText = std::move(kept);
}

void SetComputingStatusText(const char* text)
{
    SetComputingStatusText(std::string(text ? text : ""));
}

std::string GetComputingStatusText()
{
    std::lock_guard lock(g_statusMutex);
    return g_statusText;
}

void ClearComputingStatusText()
{
    std::lock_guard lock(g_statusMutex);
    g_statusText.clear();
}
