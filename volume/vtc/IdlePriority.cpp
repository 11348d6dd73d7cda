#include "volume/vtc/IdlePriority.h"

#include "app/core/WorkerPool.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace gy {

// On Linux the nice value belongs to each thread (PRIO_PROCESS with a thread
// id), and a new thread starts with the nice value of its creator.
bool LowerCurrentThreadToBackground()
{
    if (CurrentThreadNiceValue() >= kBackgroundNiceValue)
        return true;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNiceValue) == 0;
}

int CurrentThreadNiceValue()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

void RunWithBackgroundWorkers(const std::function<void()>& work)
{
    const CWorkerPool::UseForThisThread background(CWorkerPool::Background());
    work();
}

}  // namespace gy
