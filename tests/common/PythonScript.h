#pragma once
// Runs a Python reference script (Debian's python3 with numpy and scipy) with
// a fixed argument list, without a shell. Tests skip when it is missing.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace gytest {

// The interpreter that has numpy and scipy, or "" when none does.
inline std::string FindScientificPython()
{
    static const std::string found = [] {
        for (const char* cand : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
            if (::access(cand, X_OK) != 0)
                continue;
            const pid_t pid = ::fork();
            if (pid == 0) {
                const char* argv[] = {cand, "-c", "import numpy, scipy.ndimage", nullptr};
                ::execv(cand, const_cast<char* const*>(argv));
                ::_exit(127);
            }
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return std::string(cand);
        }
        return std::string();
    }();
    return found;
}

// Runs python with "-c script" and the arguments; true when it exits with 0.
inline bool RunPython(const std::string& script, const std::vector<std::string>& args)
{
    const std::string py = FindScientificPython();
    if (py.empty())
        return false;
    std::vector<const char*> argv{py.c_str(), "-c", script.c_str()};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(py.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder of this test process's own in the temporary folder, removed with
// everything in it when the process ends normally (not by a child that forked
// from it and exits).
inline const std::filesystem::path& TestTempFolder()
{
    struct Folder {
        std::filesystem::path path;
        pid_t owner;
        ~Folder()
        {
            std::error_code ec;
            if (::getpid() == owner)
                std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder = [] {
        const pid_t pid = ::getpid();
        std::filesystem::path p = std::filesystem::temp_directory_path() / ("gytest-" + std::to_string(pid));
        std::error_code ec;
        std::filesystem::create_directories(p, ec);
        return Folder{std::move(p), pid};
    }();
    return folder.path;
}

// A path for a test's file in TestTempFolder().
inline std::filesystem::path TempPath(const std::string& name)
{
    return TestTempFolder() / (name + "_" + std::to_string(::getpid()));
}

template <class T>
void WriteRaw(const std::filesystem::path& p, const std::vector<T>& v)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
}

template <class T>
std::vector<T> ReadRaw(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary | std::ios::ate);
    if (!f)
        return {};
    const auto n = static_cast<std::size_t>(f.tellg());
    std::vector<T> v(n / sizeof(T));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
    return v;
}

}  // namespace gytest
