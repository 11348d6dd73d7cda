/*
 * Turns error numbers and exceptions into messages that name the limit that was met.
 * SystemErrorText words single error numbers, and FileOpenFailure builds its reason on it.
 * ThreadLimitText goes further and reads the limits in force from the system. StepEndedMessage
 * sorts an exception by its type and uses the thread text or the memory message where they fit.
 */
#include "platform/StepLimits.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

std::string SystemErrorText(int error)
{
    switch (error) {
    // An empty text means no reason is known; strerror(0) would describe a success.
    case 0:
        return std::string();
    case EFBIG:
        return "the file would grow beyond the file-size limit of the process (ulimit -f)";
    case EMFILE:
        return "the process has as many files open as its limit allows (ulimit -n); close documents or raise "
               "the limit";
    case ENFILE:
        return "the system has as many files open as it allows";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the file system is read-only";
    case ENOMEM:
        return "insufficient memory";
    default:
        return std::strerror(error);
    }
}

namespace {

// The first line of a small file of /proc or /sys, "" when it can not be read.
std::string SlFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The pids.max of the control group the process runs in (cgroup v2), "" when
// there is none or it sets no limit ("max").
std::string SlControlGroupPidsMax(std::string& group)
{
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("0::", 0) == 0) {
            // A cgroup v2 line reads "0::/a/b"; dropping three characters leaves "/a/b", which
            // follows /sys/fs/cgroup directly. The caller's group is set even when no limit is
            // returned.
            group = line.substr(3);
            const std::string max = SlFirstLine("/sys/fs/cgroup" + group + "/pids.max");
            return max == "max" ? std::string() : max;
        }
    return std::string();
}

}  // namespace

std::string ThreadLimitText(int error)
{
    // Without a number the refusal is treated as EAGAIN, the error a thread start gives when a
    // limit or resource runs out.
    if (error == 0)
        error = EAGAIN;
    const std::string refused = "the system refused to start a thread (" + std::string(std::strerror(error)) + ")";
    if (error != EAGAIN)
        return refused;
    rlimit nproc{};
    // Root is left out because the kernel does not hold it to this limit. The order is user,
    // control group, system, and the first finite limit found is the one named.
    if (::getrlimit(RLIMIT_NPROC, &nproc) == 0 && nproc.rlim_cur != RLIM_INFINITY && ::geteuid() != 0) {
        const std::string n = std::to_string(static_cast<unsigned long long>(nproc.rlim_cur));
        return refused + ": this user may run at most " + n +
               " processes and threads at once, counted over all of the user's programs (ulimit -u " + n +
               "); raise the limit or end other programs of the user";
    }
    std::string group;
    if (const std::string max = SlControlGroupPidsMax(group); !max.empty())
        return refused + ": the control group " + group + " allows at most " + max +
               " processes and threads at once (its pids.max)";
    // The last resort names no single cause, since EAGAIN also covers a lack of memory for the
    // stack; an unreadable file only drops the number.
    const std::string threads = SlFirstLine("/proc/sys/kernel/threads-max");
    return refused + ": the system's limit on threads" +
           (threads.empty() ? std::string() : " (kernel.threads-max " + threads + ")") +
           " or the memory for their stacks was met";
}

void FileOpenFailure::SetError(int error)
{
    // Only ENOENT counts as missing, and Message then leaves the reason out; a file that exists
    // but may not be read shows its reason instead.
    missing = error == ENOENT;
    // No error number: the reason is not known, and the file is not said to
    // be missing.
    reason = error == 0 ? "the system gave no reason" : SystemErrorText(error);
}

// True means the file is refused. A regular file returns false and leaves both fields as they
// were, including what an earlier SetError stored.
bool FileOpenFailure::SetNotRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return false;
    missing = false;
    reason = S_ISDIR(mode) ? "it is a folder, not a file" : "it is no regular file (a device, a pipe or a socket)";
    return true;
}

std::string FileOpenFailure::Message(const std::string& shown) const
{
    if (missing)
        return "ERROR: File " + shown + " not found !";
    return "ERROR: File " + shown + " can not be read: " + reason + ".";
}

std::string InsufficientMemoryMessage(const std::string& step)
{
    return "ERROR: Insufficient memory: " + step +
           " was ended. The program and its other documents are as they were. Close documents or programs that "
           "are not needed (or raise the memory limit, ulimit -v) and try again.";
}

std::string StepEndedMessage(const std::string& step, std::exception_ptr error)
{
    // Throwing the stored exception again lets the handlers sort it by type. Their order matters:
    // filesystem_error derives from system_error and that from std::exception, so a base placed
    // first would catch the derived ones. A null pointer throws nothing and falls through to the
    // plain sentence at the end.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return InsufficientMemoryMessage(step);
    } catch (const std::filesystem::filesystem_error& e) {
        return "ERROR: " + step + " was ended: " + e.what() +
               ". The program and its other documents are as they were.";
    } catch (const std::system_error& e) {
        // (A thread that could not be started names the limit that was met.)
        const std::string why = e.code().value() == EAGAIN ? ThreadLimitText(EAGAIN) : std::string(e.what());
        return "ERROR: " + step + " was ended: " + why + ". The program and its other documents are as they were.";
    } catch (const std::exception& e) {
        // Unlike the cases above, an exception of another kind brings no statement that the
        // documents are unchanged.
        return "ERROR: " + step + " was ended: " + e.what() + ".";
    } catch (...) {
    }
    // Reached for a null pointer and for a thrown value not derived from std::exception.
    return "ERROR: " + step + " was ended.";
}
