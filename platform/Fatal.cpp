/*
 * Ends the process through a replaceable handler kept under a mutex, with exit code 1 when none is
 * set or the handler returns.
 */
#include "platform/Fatal.h"

#include "platform/MessageBox.h"

#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_fatalMutex;
FatalExitHandler g_fatalHandler;
} // namespace

FatalExitHandler SetFatalExitHandler(FatalExitHandler handler)
{
    std::lock_guard<std::mutex> lock(g_fatalMutex);
    FatalExitHandler previous = std::move(g_fatalHandler);
    g_fatalHandler = std::move(handler);
    return previous;
}

void FatalExit()
{
    FatalExitHandler handler;
    {
        // The handler is copied here and runs unlocked, so it may call SetFatalExitHandler without
        // a deadlock.
        std::lock_guard<std::mutex> lock(g_fatalMutex);
        handler = g_fatalHandler;
    }
    if (handler)
        handler();
    std::exit(1);
}

void FatalError(const std::string& message)
{
    if (!message.empty())
        GyMessageBox(message, MB_OK | MB_ICONSTOP);
    FatalExit();
}
