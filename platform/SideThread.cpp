#include "platform/SideThread.h"

#include "platform/StepLimits.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

void ForEachOnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& body)
{
    std::atomic<std::size_t> next{0};
    // The first exception of any call ends the taking and is thrown again
    // here once every thread has ended; one on a side thread would otherwise
    // end the program.
    std::mutex failing;
    std::exception_ptr failure;
    const auto take = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                body(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failing);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    {
        std::vector<std::unique_ptr<SideThread>> helpers;  // joined as they go
        for (std::size_t t = 1; t < std::min(threads, count); ++t)
            helpers.push_back(std::make_unique<SideThread>(take));
        take();
    }
    if (failure)
        std::rethrow_exception(failure);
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
