/*
 * Reads a few Linux text files and system calls into one CSystemFacts and turns that into
 * tab-separated text lines. GatherSystemFacts drives the work: it reads each file whole, hands the
 * text to the matching parser and fills what remains from uname, gethostname and the password
 * database. The parsers work on strings alone, so they need no real /proc. A file that cannot be
 * opened arrives as empty text, which the parsers treat as nothing found. SystemInfoLines touches
 * no system source and puts its own placeholders where certain facts are missing.
 */
#include "app/core/SystemInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The files of /proc report no size: read up to the limit.
std::string ReadSmallTextFile(const std::string& path, std::size_t limit = 4u << 20)
{
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[8192];
    while (text.size() < limit) {
        // The last chunk is cut to what the limit still allows, so the text never grows past it.
        const std::size_t want = std::min(sizeof buffer, limit - text.size());
        const std::size_t got = std::fread(buffer, 1, want, f);
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    std::fclose(f);
    return text;
}

// Works on the half-open range b to e; text of blanks alone gives "". The casts matter because
// isspace is undefined for negative char values.
std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// "key<blanks>: value" lines; false when the line has no colon.
bool SplitKeyValue(const std::string& line, std::string& key, std::string& value)
{
    // The first colon splits the line, so later colons stay in the value. Without a colon, key and
    // value keep their old contents.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    key = Trim(line.substr(0, colon));
    value = Trim(line.substr(colon + 1));
    return true;
}

// A meminfo value "16318744 kB" in bytes; false when it is not a number.
bool MemInfoBytes(const std::string& value, std::uint64_t& bytes)
{
    std::size_t i = 0;
    std::uint64_t n = 0;
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])))
        return false;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        // Leaves room for n * 10 + 9, so the next digit cannot wrap around.
        if (n > (UINT64_MAX - 9) / 10)
            return false;
        n = n * 10 + static_cast<std::uint64_t>(value[i] - '0');
    }
    const std::string unit = Trim(value.substr(i));
    std::uint64_t scale = 1;
    if (unit == "kB" || unit == "KB")
        scale = 1024;
    else if (unit == "mB" || unit == "MB")
        scale = 1024 * 1024;
    else if (!unit.empty())
        return false;
    // Checked before multiplying. For "16318744 kB" the scale is 1024 and the result 16710393856;
    // bytes is written only on success.
    if (n > UINT64_MAX / scale)
        return false;
    bytes = n * scale;
    return true;
}

// Tries the multiarch folder first, such as /usr/lib/x86_64-linux-gnu, then the general ones. The
// 32-bit x86 machine names share one folder name, i386.
std::string SystemLibraryFolder(const std::string& machine)
{
    std::string arch = machine;
    if (arch == "i686" || arch == "i586" || arch == "i486")
        arch = "i386";
    // With an error code, is_directory answers false for a folder it cannot examine instead of
    // throwing.
    std::error_code ec;
    for (const std::string& candidate : {"/usr/lib/" + arch + "-linux-gnu", std::string("/usr/lib64"),
                                         std::string("/usr/lib")})
        if (std::filesystem::is_directory(candidate, ec))
            return candidate;
    return "/usr/lib";
}

// Looks up the effective user's entry in the password database first; the environment serves only
// when that gives no name.
std::string UserName()
{
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no figure, so a fixed size steps in, as it does for anything
    // above 1 MB.
    if (size <= 0 || size > (1 << 20))
        size = 16384;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    struct passwd pw{};
    struct passwd* result = nullptr;
    // pw_name points into buffer; returning a std::string copies the name before buffer is
    // released.
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
        return result->pw_name;
    for (const char* var : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(var); v && *v)
            return v;
    return std::string();
}

std::string Printf(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

void ParseCpuInfo(const std::string& text, int& processors, std::string& modelName)
{
    processors = 0;
    modelName.clear();
    std::string fallback;
    std::istringstream in(text);
    std::string line, key, value;
    while (std::getline(in, line)) {
        if (!SplitKeyValue(line, key, value))
            continue;
        if (key == "processor") {
            // On x86 and ARM every logical processor has a "processor: n" line;
            // older ARM kernels also use "Processor" for the model.
            if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0])))
                ++processors;
            continue;
        }
        // The first model name is kept, as the line is usually repeated for each processor. The
        // other keys only fill fallback, whichever of them comes first in the text, and it is used
        // when no model name was found.
        if (key == "model name" && modelName.empty())
            modelName = value;
        else if ((key == "cpu model" || key == "Processor" || key == "cpu") && fallback.empty())
            fallback = value;
    }
    if (modelName.empty())
        modelName = fallback;
}

bool ParseMemInfo(const std::string& text, std::uint64_t& total, std::uint64_t& available)
{
    bool haveTotal = false, haveAvailable = false, haveFree = false;
    std::uint64_t free = 0;
    std::istringstream in(text);
    std::string line, key, value;
    while (std::getline(in, line)) {
        if (!SplitKeyValue(line, key, value))
            continue;
        // MemFree goes to its own variable, so the order of the lines does not matter; the choice
        // between it and MemAvailable falls after the loop.
        if (key == "MemTotal")
            haveTotal = MemInfoBytes(value, total);
        else if (key == "MemAvailable")
            haveAvailable = MemInfoBytes(value, available);
        else if (key == "MemFree")
            haveFree = MemInfoBytes(value, free);
    }
    if (!haveTotal)
        return false;
    if (!haveAvailable)
        available = haveFree ? free : 0;
    // Keeps available within total, so that used memory cannot come out negative.
    if (available > total)
        available = total;
    return true;
}

std::string ParseOsReleasePrettyName(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = Trim(line.substr(12));
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one. Only a matching pair is removed.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::string();
}

// Stops at the first part that does not fit and leaves the rest 0: "6.1.0-18-amd64" gives 6 and 1,
// "6-rc" gives 6 and 0.
void ParseKernelRelease(const std::string& release, int& major, int& minor)
{
    major = minor = 0;
    int* parts[2] = {&major, &minor};
    std::size_t i = 0;
    for (int* part : parts) {
        if (i >= release.size() || !std::isdigit(static_cast<unsigned char>(release[i])))
            return;
        int n = 0;
        // The bound on n ends the loop after at most six significant digits, well inside the range
        // of int.
        while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i])) && n < 100000)
            n = n * 10 + (release[i++] - '0');
        *part = n;
        if (i >= release.size() || release[i] != '.')
            return;
        ++i;
    }
}

CSystemFacts GatherSystemFacts(const CSystemSources& sources)
{
    CSystemFacts facts;
    ParseCpuInfo(ReadSmallTextFile(sources.cpuInfo), facts.processors, facts.processorName);
    // Text without countable processor lines leaves 0 here; the system's online count replaces it,
    // or 1 if that fails too.
    if (facts.processors <= 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        facts.processors = online > 0 ? static_cast<int>(online) : 1;
    }
    struct utsname u{};
    if (::uname(&u) == 0) {
        facts.machine = u.machine;
        facts.osName = u.sysname;
        ParseKernelRelease(u.release, facts.osMajor, facts.osMinor);
        facts.computerName = u.nodename;
    }
    char host[256] = {};
    // One byte is held back so the zeroed array stays terminated. A non-empty result replaces the
    // node name from uname.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        facts.computerName = host;
    facts.osDistribution = ParseOsReleasePrettyName(ReadSmallTextFile(sources.osRelease, 64 * 1024));
    facts.programFolder = sources.programFolder;
    // Needs facts.machine, so it must come after the uname call.
    facts.systemFolder = SystemLibraryFolder(facts.machine);
    facts.userName = UserName();
    facts.memoryKnown = ParseMemInfo(ReadSmallTextFile(sources.memInfo), facts.totalMemory, facts.availableMemory);
    return facts;
}

std::vector<std::string> SystemInfoLines(const CSystemFacts& f)
{
    std::vector<std::string> lines;
    lines.push_back("");
    lines.push_back(" CPU infos");
    lines.push_back("\tNr of processors:\t" + std::to_string(f.processors));
    std::string processor = f.machine.empty() ? std::string("<unknown>") : f.machine;
    processor += " " + (f.processorName.empty() ? std::string("<unknown>") : f.processorName);
    lines.push_back("\tProcessor architecture:\t" + processor);

    lines.push_back("");
    lines.push_back(" Operating system infos");
    lines.push_back("\tOperating system:\t" + f.osName + " " + std::to_string(f.osMajor) + " " +
                    std::to_string(f.osMinor));
    if (!f.osDistribution.empty())
        lines.push_back("\tDistribution:\t" + f.osDistribution);
    lines.push_back("\tProgram directory:\t" + f.programFolder);
    lines.push_back("\tSystem directory:\t" + f.systemFolder);
    lines.push_back("\tComputer name:\t" + f.computerName);
    lines.push_back("\tUser name:\t" + (f.userName.empty() ? std::string("<user skipped log in>") : f.userName));

    lines.push_back("");
    lines.push_back(" Memory infos");
    // The test for a total above 0 also protects the division for the load below.
    if (f.memoryKnown && f.totalMemory > 0) {
        const double mb = 1048576.0;
        lines.push_back("\tTotal physical memory:\t" + Printf("%5.1f MB", static_cast<double>(f.totalMemory) / mb));
        lines.push_back("\tAvailable physical memory:\t" +
                        Printf("%5.1f MB", static_cast<double>(f.availableMemory) / mb));
        // The values are unsigned: min keeps the difference from wrapping if a caller passes more
        // available than total memory.
        const std::uint64_t used = f.totalMemory - std::min(f.availableMemory, f.totalMemory);
        // Long double avoids a 64-bit overflow of used * 100. The percentage is truncated: 2 of 3
        // bytes used gives 66.
        const int load = static_cast<int>((static_cast<long double>(used) * 100.0L) / f.totalMemory);
        lines.push_back("\tMemory load:\t" + std::to_string(load));
    } else {
        lines.push_back("\tTotal physical memory:\t<unknown>");
        lines.push_back("\tAvailable physical memory:\t<unknown>");
        lines.push_back("\tMemory load:\t<unknown>");
    }
    return lines;
}
