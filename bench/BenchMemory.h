#pragma once
// The process's resident memory as /proc/self/status gives it, for the
// benchmarks that report the memory a step adds at its peak.

#include <cstdlib>
#include <fstream>
#include <string>

namespace gybench {

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it is missing.
inline long ProcessStatusKB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

// Starts a new high-water mark of the resident memory ("VmHWM"): what
// benchmarks run before in the same program held no longer counts. Returns
// the resident memory now (kB).
inline long ResetPeakResidentKB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return ProcessStatusKB("VmRSS");
}

} // namespace gybench
