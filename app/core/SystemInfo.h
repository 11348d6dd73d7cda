#pragma once
// The facts of this machine that the "System Information" dialog (dialog 268)
// lists: processor, count of processors, operating system, program and system
// folders, computer and user name, memory. Gathered from Linux sources
// (/proc/cpuinfo, /proc/meminfo, /etc/os-release, uname, the password
// database); Qt-free so that tests check the gathering and the lines.

#include <cstdint>
#include <string>
#include <vector>

struct CSystemFacts {
    int processors = 0;              // processors online
    std::string machine;             // uname machine, e.g. "x86_64"
    std::string processorName;       // "model name" of /proc/cpuinfo; "" when unknown
    std::string osName;              // uname system name, e.g. "Linux"
    int osMajor = 0;                 // kernel release, first two numbers
    int osMinor = 0;
    std::string osDistribution;      // PRETTY_NAME of os-release; "" when unknown
    std::string programFolder;
    std::string systemFolder;        // the folder of the system's libraries
    std::string computerName;
    std::string userName;            // "" when it cannot be had
    bool memoryKnown = false;
    std::uint64_t totalMemory = 0;   // bytes
    std::uint64_t availableMemory = 0;  // bytes
};

// Where the facts come from; tests point the files elsewhere.
struct CSystemSources {
    std::string cpuInfo = "/proc/cpuinfo";
    std::string memInfo = "/proc/meminfo";
    std::string osRelease = "/etc/os-release";
    std::string programFolder;
};

// The facts of this machine.
CSystemFacts GatherSystemFacts(const CSystemSources& sources);

// The parts of the gathering, on the texts of the files.
// The processors of /proc/cpuinfo ("processor" lines) and the first model name
// ("model name", else "cpu model", else "Processor"); 0 and "" when none.
void ParseCpuInfo(const std::string& text, int& processors, std::string& modelName);
// MemTotal and MemAvailable (MemFree when there is no MemAvailable) of
// /proc/meminfo, in bytes; false when MemTotal is missing or malformed.
bool ParseMemInfo(const std::string& text, std::uint64_t& total, std::uint64_t& available);
// PRETTY_NAME of os-release, without its quotes; "" when missing.
std::string ParseOsReleasePrettyName(const std::string& text);
// The first two numbers of a kernel release ("6.1.0-18-amd64": 6 and 1).
void ParseKernelRelease(const std::string& release, int& major, int& minor);

// The lines of the dialog's list: a leading blank marks a heading, '\t'
// separates the columns.
std::vector<std::string> SystemInfoLines(const CSystemFacts& facts);
