#include "platform/SideThread.h"

#include <string>
#include <system_error>
#include <utility>

namespace gy {

SideThread::SideThread(std::function<void()> work)
{
    std::string ignored;
    m_started = TryStartThread(m_thread, work, ignored);
    if (!m_started)
        work();
}

SideThread::~SideThread()
{
    Join();
}

void SideThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TryStartThread(std::thread& thread, std::function<void()> work, std::string& message)
{
    try {
        thread = std::thread(std::move(work));
    } catch (const std::system_error& e) {
        message = "the system could not start a thread (" + std::string(e.what()) +
                  "): it has no memory or no thread left for it now (the memory limit, ulimit -v, or the "
                  "limit of threads, ulimit -u)";
        return false;
    }
    return true;
}

}  // namespace gy
