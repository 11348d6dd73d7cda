#include "platform/HeapTrim.h"

#include <cstdio>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreedHeapMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool HeapGrowthWatch::Due(long residentKb)
{
    // The first look after a return, or a process that has shrunk since:
    // the size from which growth counts.
    if (m_baseKb < 0 || residentKb < m_baseKb) {
        m_baseKb = residentKb;
        return false;
    }
    if (residentKb - m_baseKb <= m_slackKb)
        return false;
    m_baseKb = -1;
    return true;
}

long ResidentMemoryKb()
{
    // The second number of /proc/self/statm: resident pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%ld %ld", &size, &resident) == 2;
    std::fclose(statm);
    const long page = ::sysconf(_SC_PAGESIZE);
    return read && page > 0 ? resident * (page / 1024) : 0;
}
