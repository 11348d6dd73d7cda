#pragma once
// Files the benchmarks read: a temporary folder removed at exit, a plain
// read() of a whole file as the yardstick, a run of STC slice files, and a
// Python reference timed by itself (numpy's reading as the anchor).

#include "document/formats/STCFile.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <system_error>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace gybench {

// A folder of its own below the temporary folder, removed with its files.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& name)
        : m_folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_folder; }
    // The folder with a trailing separator, as slice file names take it.
    std::string Folder() const { return m_folder.string() + "/"; }

private:
    std::filesystem::path m_folder;
};

// Reads a whole file with plain read() calls into one buffer; the bytes read.
inline std::size_t PlainRead(const std::string& path, char* buffer, std::size_t capacity)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    std::size_t total = 0;
    while (total < capacity) {
        const ssize_t n = ::read(fd, buffer + total, capacity - total);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

// Writes the bytes with plain write() calls into "<path>.new" and renames it
// over the path: the file system steps of the program's replacing writer
// (with sync, also its fsync before the rename). False when a step failed.
inline bool PlainReplacingWrite(const std::string& path, const char* data, std::size_t size, bool sync)
{
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const bool synced = fd >= 0 && (!sync || ::fsync(fd) == 0);
    return fd >= 0 && ::close(fd) == 0 && synced && done == size && ::rename(temp.c_str(), path.c_str()) == 0;
}

// The slice files "<prefix><n>.stc" of a run of rows x columns images over
// volumes, with values that differ from image to image.
inline void WriteSTCRun(const std::string& folder, const std::string& prefix, int rows, int columns, int volumes,
                        int slices)
{
    const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<std::vector<std::uint16_t>> images(static_cast<std::size_t>(volumes),
                                                   std::vector<std::uint16_t>(values));
    std::vector<const std::uint16_t*> pointers;
    for (int v = 0; v < volumes; ++v) {
        for (std::size_t i = 0; i < values; ++i)
            images[static_cast<std::size_t>(v)][i] = static_cast<std::uint16_t>(i * 7 + static_cast<std::size_t>(v) * 13);
        pointers.push_back(images[static_cast<std::size_t>(v)].data());
    }
    for (int s = 1; s <= slices; ++s)
        WriteSTCFile(STCSliceFileName(folder, prefix, s), rows, columns, volumes, pointers.data());
}

// Runs /usr/bin/python3 -c script with the arguments; the script prints the
// seconds its timed part took and, optionally, one more number (a count or an
// error the benchmark reports) on its first line. False when python3 or its
// modules are missing or the script failed.
inline bool PythonNumbers(const char* script, const std::vector<std::string>& args, double& seconds, double& value)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return false;
    std::vector<const char*> argv = {"/usr/bin/python3", "-c", script};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], 1);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(pipe[1]);
    char buffer[128] = {};
    const ssize_t n = pid > 0 ? ::read(pipe[0], buffer, sizeof buffer - 1) : -1;
    ::close(pipe[0]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    char* end = nullptr;
    seconds = std::strtod(buffer, &end);
    value = std::strtod(end, nullptr);
    return true;
}

// The seconds of PythonNumbers; negative when the script could not run.
inline double PythonSeconds(const char* script, const std::vector<std::string>& args)
{
    double seconds = 0.0, value = 0.0;
    return PythonNumbers(script, args, seconds, value) ? seconds : -1.0;
}

// numpy.fromfile of count values of the dtype from the byte offset of the
// file, into new memory as numpy gives it: the median of seven reads.
inline constexpr const char* kNumpyFromFile = R"(
import sys, time, numpy as np
path, dtype, offset, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
times = []
for _ in range(7):
    t0 = time.perf_counter()
    a = np.fromfile(path, dtype=dtype, count=count, offset=offset)
    times.append(time.perf_counter() - t0)
    del a
print(sorted(times)[3])
)";

} // namespace gybench
