/*
 * Computes reference results in a separate Python process and hands them back by request index.
 * Add() queues work, Run() writes the queue as bytes, starts the script and parses its answer, and
 * Result() then accepts the indices that Add() returned. Neither file carries request numbers, so
 * the script must answer in queue order. A step that fails stores its text through Fail() and the
 * steps after it are skipped.
 */
#pragma once
// Reference values from numpy and scipy for the math tests.
//
// A test collects requests (an operation name and float64 arrays), Run() writes
// them to a temporary file, runs tests/math/reference/math_reference.py once with
// a fixed argument list (no shell) and reads the results back. Debian's own
// python3 (/usr/bin/python3, where python3-numpy and python3-scipy install) is
// preferred over another python3 on the PATH.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/FileBytes.h"

namespace gytest {

// The number of values must equal the product of dims, because the byte format stores dims but no
// separate data length: dims {2, 3} go with 6 values.
struct RefArray {
    std::vector<std::uint32_t> dims;
    std::vector<double> data;

    RefArray() = default;
    RefArray(std::vector<std::uint32_t> d, std::vector<double> values) : dims(std::move(d)), data(std::move(values)) {}
    // A one-dimensional array of the given values.
    template <class T>
    static RefArray Of(const std::vector<T>& values)
    {
        return RefArray({static_cast<std::uint32_t>(values.size())}, std::vector<double>(values.begin(), values.end()));
    }
    // at() throws std::out_of_range when a reference result has fewer values than a test expects.
    double operator[](std::size_t i) const { return data.at(i); }
    std::size_t size() const { return data.size(); }
};

class PythonReference {
public:
    // Queues one request and returns its index for Result().
    std::size_t Add(const std::string& op, std::vector<RefArray> args)
    {
        m_requests.push_back({op, std::move(args)});
        return m_requests.size() - 1;
    }

    // Runs every queued request in one python process. Returns false with
    // Error() set when python, numpy or scipy is missing or the script fails.
    bool Run()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array. The
        // returned pointer refers to it and is valid until Run() returns.
        char dirTemplate[] = "/tmp/gy-mathref-XXXXXX";
        const char* dir = mkdtemp(dirTemplate);
        if (!dir) return Fail("cannot create a temporary folder");
        const std::string inPath = std::string(dir) + "/in.bin";
        const std::string outPath = std::string(dir) + "/out.bin";
        // The chain stops at the first failing step, so Error() keeps the text of that step.
        const bool ok = WriteInput(inPath) && Execute(inPath, outPath) && ReadOutput(outPath);
        // Cleanup runs after success and failure alike. The files go first because rmdir removes
        // only an empty folder.
        std::remove(inPath.c_str());
        std::remove(outPath.c_str());
        rmdir(dir);
        return ok;
    }

    // Throws std::out_of_range for an index without a result, as before a successful Run(). A
    // later Run() that gets as far as reading output clears the results and invalidates the
    // reference.
    const std::vector<RefArray>& Result(std::size_t index) const { return m_results.at(index); }
    const std::string& Error() const { return m_error; }

private:
    struct Request {
        std::string op;
        std::vector<RefArray> args;
    };

    bool Fail(const std::string& text)
    {
        m_error = text;
        return false;
    }

    static void PutU32(std::string& out, std::uint32_t v)
    {
        // Least significant byte first, whatever the host order: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    static void PutF64(std::string& out, double d)
    {
        std::uint64_t bits;
        static_assert(sizeof bits == sizeof d);
        // memcpy takes the bit pattern without breaking the aliasing rules, as a pointer cast
        // would.
        std::memcpy(&bits, &d, sizeof d);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }

    bool WriteInput(const std::string& path)
    {
        std::string out;
        // Every variable part is preceded by its length. A request "t_p" with two arrays of 6
        // values takes 4 + 3 + 4 bytes and then 2 * (4 + 4 + 48), in total 123.
        for (const Request& r : m_requests) {
            PutU32(out, static_cast<std::uint32_t>(r.op.size()));
            out += r.op;
            PutU32(out, static_cast<std::uint32_t>(r.args.size()));
            for (const RefArray& a : r.args) {
                PutU32(out, static_cast<std::uint32_t>(a.dims.size()));
                for (std::uint32_t d : a.dims) PutU32(out, d);
                for (double v : a.data) PutF64(out, v);
            }
        }
        std::ofstream f(path, std::ios::binary);
        f.write(out.data(), static_cast<std::streamsize>(out.size()));
        return f.good() ? true : Fail("cannot write " + path);
    }

    static std::string Python()
    {
        struct stat st;
        if (stat("/usr/bin/python3", &st) == 0) return "/usr/bin/python3";
        // A name without a slash makes execvp search the PATH.
        return "python3";
    }

    bool Execute(const std::string& inPath, const std::string& outPath)
    {
        const std::string python = Python();
        const std::string script = std::string(GY_SOURCE_DIR) + "/tests/math/reference/math_reference.py";
        // Pending stdio text goes out first, so that it precedes whatever the child prints.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) return Fail("fork failed");
        if (pid == 0) {
            const char* argv[] = {python.c_str(), script.c_str(), inPath.c_str(), outPath.c_str(), nullptr};
            execvp(argv[0], const_cast<char* const*>(argv));
            // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers
            // inherited from the test program, and the parent sees 127 as a failure.
            _exit(127);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) < 0) return Fail("waitpid failed");
        // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal is
        // caught by the first test.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return Fail(python + " " + script + " failed (python3 with numpy and scipy is required)");
        return true;
    }

    bool ReadOutput(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        const std::string buf = gytest::StreamBytes(f);
        std::size_t pos = 0;
        auto u32 = [&](std::uint32_t& v) {
            if (pos + 4 > buf.size()) return false;
            v = 0;
            // The cast to unsigned char prevents sign extension: a byte 0xFF held as a char of -1
            // would otherwise set all the higher bits too.
            for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(buf[pos + i])) << (8 * i);
            pos += 4;
            return true;
        };
        m_results.clear();
        // The number of results comes from the queue, not from the file, so results and requests
        // share their indices.
        for (std::size_t r = 0; r < m_requests.size(); ++r) {
            std::uint32_t count = 0;
            if (!u32(count)) return Fail("reference output too short");
            std::vector<RefArray> results(count);
            for (RefArray& a : results) {
                std::uint32_t ndim = 0;
                if (!u32(ndim)) return Fail("reference output too short");
                a.dims.resize(ndim);
                // Starting at 1 makes a result without dimensions a single value of 8 bytes, while
                // dims {2, 3} give 6 values and 48 bytes.
                std::size_t n = 1;
                for (std::uint32_t& d : a.dims) {
                    if (!u32(d)) return Fail("reference output too short");
                    n *= d;
                }
                if (pos + 8 * n > buf.size()) return Fail("reference output too short");
                a.data.resize(n);
                std::memcpy(a.data.data(), buf.data() + pos, 8 * n);
                pos += 8 * n;
            }
            m_results.push_back(std::move(results));
        }
        return true;
    }

    std::vector<Request> m_requests;
    std::vector<std::vector<RefArray>> m_results;
    std::string m_error;
};

} // namespace gytest
