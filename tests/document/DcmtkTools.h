#pragma once
// DCMTK's command-line tools as the independent reference of the DICOM tests:
// dump2dcm and img2dcm make the test files, dcmdump and dcm2pnm say what they
// hold. Every tool runs with a fixed argument list (no shell); a test is
// skipped only when the tool is not installed.
//
// Also: a temporary folder, and an encoder of small DICOM data sets whose
// element lengths can be set wrong on purpose (for the tables of bad inputs).

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/FileBytes.h"

extern char** environ;

namespace dcmtest {

namespace fs = std::filesystem;

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/gy-dicom-XXXXXX";
        const char* made = mkdtemp(name);
        m_path = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The full path of a tool: /usr/bin first (where the Debian package puts
// them), then the folders of PATH; "" when it is not installed.
inline std::string FindTool(const std::string& name)
{
    const std::string usr = "/usr/bin/" + name;
    if (access(usr.c_str(), X_OK) == 0)
        return usr;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

struct ToolResult {
    int exitCode = -1;  // -1 when the tool could not be started or did not exit normally
    std::string out;
    std::string err;
    bool Clean() const { return exitCode == 0 && err.find("E: ") == std::string::npos && err.find("F: ") == std::string::npos; }
};

// Runs the tool (argv[0] a full path) and collects its output.
inline ToolResult RunTool(const std::vector<std::string>& argv)
{
    ToolResult result;
    char outName[] = "/tmp/gy-dcmtk-out-XXXXXX";
    char errName[] = "/tmp/gy-dcmtk-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    if (spawned == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadFile(outName);
    result.err = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

// The values dcmdump prints for a file, by tag "(gggg,eeee)" in lower case
// (top-level elements only; the text between the brackets, or the number of a
// binary value).
inline std::map<std::string, std::string> DcmdumpValues(const std::string& dcmdump, const std::string& file,
                                                        ToolResult* run = nullptr)
{
    ToolResult r = RunTool({dcmdump, "+L", file});
    std::map<std::string, std::string> values;
    std::stringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 15 || line[0] != '(')
            continue;
        const std::string tag = line.substr(0, 11);
        std::string rest = line.substr(15);
        std::string value;
        if (!rest.empty() && rest[0] == '[') {
            const std::size_t close = rest.find(']');
            value = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else {
            value = rest.substr(0, rest.find(' '));
        }
        values.emplace(tag, value);
    }
    if (run)
        *run = std::move(r);
    return values;
}

// The pixels dcm2pnm decodes (no windowing; output depth = bits stored, so
// that stored values come out unchanged).
inline std::optional<std::vector<int>> Dcm2pnmPixels(const std::string& dcm2pnm, const std::string& file,
                                                     int bitsStored, int& width, int& height)
{
    const ToolResult r = RunTool({dcm2pnm, "--no-windowing", "+opn", std::to_string(bitsStored), file});
    if (r.exitCode != 0)
        return std::nullopt;
    std::stringstream in(r.out);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    if (magic != "P2" || width <= 0 || height <= 0)
        return std::nullopt;
    std::vector<int> pixels(static_cast<std::size_t>(width) * height);
    for (int& v : pixels)
        if (!(in >> v))
            return std::nullopt;
    return pixels;
}

// ---- An encoder of small data sets ------------------------------------------------

struct TestElement {
    std::uint16_t group;
    std::uint16_t element;
    std::string vr;     // two characters (used in explicit encodings)
    std::string value;  // the value bytes as written
    std::optional<std::uint32_t> length;  // a length that differs from the value's
};

inline TestElement Text(std::uint16_t g, std::uint16_t e, const std::string& vr, std::string text)
{
    if (text.size() % 2)
        text += (vr == "UI" ? '\0' : ' ');
    return {g, e, vr, text, std::nullopt};
}

enum class Encoding { ExplicitLittle, ExplicitBig, ImplicitLittle };

// A 16-bit value (US) in the encoding's order.
inline TestElement US(std::uint16_t g, std::uint16_t e, std::uint16_t v, Encoding enc)
{
    std::string b(2, '\0');
    const bool big = enc == Encoding::ExplicitBig;
    b[0] = static_cast<char>(big ? v >> 8 : v & 0xFF);
    b[1] = static_cast<char>(big ? v & 0xFF : v >> 8);
    return {g, e, "US", b, std::nullopt};
}

class DataSetWriter {
public:
    explicit DataSetWriter(Encoding enc) : m_enc(enc) {}

    void Add(const TestElement& el)
    {
        const bool big = m_enc == Encoding::ExplicitBig && el.group != 0x0002;
        const bool explicitVR = m_enc != Encoding::ImplicitLittle || el.group == 0x0002;
        Put16(el.group, big);
        Put16(el.element, big);
        const std::uint32_t length = el.length.value_or(static_cast<std::uint32_t>(el.value.size()));
        if (explicitVR && el.group != 0xFFFE) {
            m_bytes += el.vr.substr(0, 2);
            const bool longForm = el.vr == "OB" || el.vr == "OW" || el.vr == "UN" || el.vr == "SQ" || el.vr == "UT";
            if (longForm) {
                m_bytes += std::string(2, '\0');
                Put32(length, big);
            } else {
                Put16(static_cast<std::uint16_t>(length), big);
            }
        } else {
            Put32(length, big);
        }
        m_bytes += el.value;
    }

    // The data set with a preamble, "DICM" and a little-endian meta header
    // naming the transfer syntax (none when syntax is empty).
    std::string File(const std::string& syntax) const
    {
        DataSetWriter meta(Encoding::ExplicitLittle);
        meta.Add({0x0002, 0x0001, "OB", std::string("\0\1", 2), std::nullopt});
        meta.Add(Text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.4"));
        meta.Add(Text(0x0002, 0x0003, "UI", "1.2.3.4"));
        if (!syntax.empty())
            meta.Add(Text(0x0002, 0x0010, "UI", syntax));
        DataSetWriter group(Encoding::ExplicitLittle);
        std::string length(4, '\0');
        const auto n = static_cast<std::uint32_t>(meta.Bytes().size());
        for (int i = 0; i < 4; ++i)
            length[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        group.Add({0x0002, 0x0000, "UL", length, std::nullopt});
        return std::string(128, '\0') + "DICM" + group.Bytes() + meta.Bytes() + m_bytes;
    }

    const std::string& Bytes() const { return m_bytes; }

private:
    void Put16(std::uint16_t v, bool big)
    {
        m_bytes += static_cast<char>(big ? v >> 8 : v & 0xFF);
        m_bytes += static_cast<char>(big ? v & 0xFF : v >> 8);
    }
    void Put32(std::uint32_t v, bool big)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes += static_cast<char>((v >> (big ? 8 * (3 - i) : 8 * i)) & 0xFF);
    }

    Encoding m_enc;
    std::string m_bytes;
};

inline const char* SyntaxOf(Encoding enc)
{
    switch (enc) {
    case Encoding::ExplicitLittle: return "1.2.840.10008.1.2.1";
    case Encoding::ExplicitBig: return "1.2.840.10008.1.2.2";
    default: return "1.2.840.10008.1.2";
    }
}

} // namespace dcmtest
