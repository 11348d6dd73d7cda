#pragma once
// Runs a reference script in Debian's python3 for a benchmark that compares
// with numpy, scipy or scikit-learn: the script times its own work and prints
// the seconds and one more number on its first line.

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace benchpy {

// False when python3 or its modules are missing or the script failed.
inline bool RunTimedPython(const char* script, const std::vector<std::string>& args, double& seconds,
                           double& value)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    std::vector<const char*> argv{"/usr/bin/python3", "-c", script};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[128] = {};
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    char* end = nullptr;
    seconds = std::strtod(buffer, &end);
    value = std::strtod(end, nullptr);
    return true;
}

}  // namespace benchpy
