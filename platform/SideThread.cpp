#include "platform/SideThread.h"

#include "platform/StepLimits.h"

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
        message = ThreadLimitText(e.code().value());
        return false;
    }
    return true;
}

}  // namespace gy
