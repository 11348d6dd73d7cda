#pragma once
// While it lives, one limit of the process (setrlimit) is lowered to a value,
// and the signal of the file-size limit is ignored, as the program does, so
// that a write beyond that limit fails (EFBIG) instead of ending the process.

#include <algorithm>
#include <csignal>

#include <sys/resource.h>

namespace gytest {

class LoweredLimit {
public:
    LoweredLimit(int resource, rlim_t value) : m_resource(resource)
    {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(resource, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = std::min(value, m_old.rlim_max);
        m_set = ::setrlimit(resource, &lowered) == 0;
    }
    ~LoweredLimit()
    {
        if (m_set)
            ::setrlimit(m_resource, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    LoweredLimit(const LoweredLimit&) = delete;
    LoweredLimit& operator=(const LoweredLimit&) = delete;
    bool Set() const { return m_set; }

private:
    int m_resource;
    rlimit m_old{};
    bool m_set = false;
    void (*m_oldSignal)(int) = nullptr;
};

}  // namespace gytest
