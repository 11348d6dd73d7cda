/*
 * Keeps one process-wide handler behind a mutex and passes status texts to it.
 */
#include "platform/StatusText.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_statusMutex;
StatusTextHandler g_statusHandler;
} // namespace

StatusTextHandler SetStatusTextHandler(StatusTextHandler handler)
{
    std::lock_guard<std::mutex> lock(g_statusMutex);
    StatusTextHandler previous = std::move(g_statusHandler);
    g_statusHandler = std::move(handler);
    return previous;
}

void GySetStatusText(const std::string& text)
{
    // The handler is copied under the lock and called after its release; one that sets a text or
    // replaces the handler would otherwise lock the mutex a second time on the same thread.
    StatusTextHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_statusMutex);
        handler = g_statusHandler;
    }
    if (handler)
        handler(text);
}

void GySetStatusNote(const std::string& text)
{
    if (text.empty())
        return;
    GySetStatusText(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

bool HasStatusTextHandler()
{
    std::lock_guard<std::mutex> lock(g_statusMutex);
    return static_cast<bool>(g_statusHandler);
}
