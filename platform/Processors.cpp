#include "platform/Processors.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

unsigned AllowedProcessorCount()
{
    // A mask as large as the machine's processor numbers need: the fixed
    // cpu_set_t holds 1024, and the call fails on a machine with more.
    const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int size = std::max(machine, 1024); size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(size));
        if (!set)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(size));
        CPU_ZERO_S(bytes, set);
        const bool read = ::sched_getaffinity(0, bytes, set) == 0;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read)
            return static_cast<unsigned>(std::max(count, 1));
        if (errno != EINVAL)
            break;
    }
    return static_cast<unsigned>(machine);
}

bool CurrentThreadAtLowestPriority()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    return errno == 0 && nice >= kLowestNiceValue;
}
