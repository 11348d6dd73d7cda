/*
 * Counts the live busy scopes in an atomic depth, so overlapping scopes stay busy until the last
 * one ends and other threads can ask.
 */
#include "platform/BusyScope.h"

#include <atomic>

namespace {
std::atomic<int> g_busyDepth{0};
std::function<void()> g_busyScopeHook;  // set by tests on the user-interface thread
}  // namespace

GyBusyScope::GyBusyScope()
{
    if (++g_busyDepth == 1 && g_busyScopeHook)
        g_busyScopeHook();
}

GyBusyScope::~GyBusyScope()
{
    --g_busyDepth;
}

bool IsUserInterfaceBusy()
{
    return g_busyDepth.load() > 0;
}

void SetBusyScopeHook(std::function<void()> hook)
{
    g_busyScopeHook = std::move(hook);
}
