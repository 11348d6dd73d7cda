#pragma once
// Helpers of the Qt-free document tests: a temporary folder, files as bytes,
// and running a reference script of tests/document/reference with python3
// (Debian's own /usr/bin/python3 first, where python3-numpy and
// python3-nibabel install) with a fixed argument list, never through a shell.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/FileBytes.h"

namespace coretest {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/gy-doccore-XXXXXX";
        const char* made = mkdtemp(name);
        m_path = made ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian 16-bit words and floats appended to a byte string.
inline void PutU16(std::string& b, unsigned v)
{
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}

inline void PutI16(std::string& b, int v)
{
    PutU16(b, static_cast<unsigned>(v) & 0xffffu);
}

inline void PutF32(std::string& b, float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((u >> (8 * i)) & 0xff);
}

// Values of a file of little-endian float64 numbers.
inline std::vector<double> ReadDoubles(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    std::vector<double> values(bytes.size() / 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        for (int b = 7; b >= 0; --b)
            bits = (bits << 8) | static_cast<unsigned char>(bytes[8 * i + b]);
        std::memcpy(&values[i], &bits, 8);
    }
    return values;
}

inline std::string Python()
{
    struct stat st;
    if (stat("/usr/bin/python3", &st) == 0)
        return "/usr/bin/python3";
    return "python3";
}

// Runs tests/document/reference/<script> with the arguments. False with a
// reason when python or the script fails.
inline bool RunReferenceScript(const std::string& script, const std::vector<std::string>& args, std::string& error)
{
    const std::string python = Python();
    const std::string path = std::string(GY_SOURCE_DIR) + "/tests/document/reference/" + script;
    std::vector<const char*> argv{python.c_str(), path.c_str()};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        error = "waitpid failed";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = python + " " + path + " failed (python3 with numpy and nibabel is required)";
        return false;
    }
    return true;
}

}  // namespace coretest
