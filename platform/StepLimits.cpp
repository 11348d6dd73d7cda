#include "platform/StepLimits.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include <sys/stat.h>

std::string SystemErrorText(int error)
{
    switch (error) {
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

void FileOpenFailure::SetError(int error)
{
    missing = error == ENOENT;
    // No error number: the reason is not known, and the file is not said to
    // be missing.
    reason = error == 0 ? "the system gave no reason" : SystemErrorText(error);
}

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
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return InsufficientMemoryMessage(step);
    } catch (const std::system_error& e) {
        return "ERROR: " + step + " was ended: " + e.what() +
               ". The program and its other documents are as they were.";
    } catch (const std::exception& e) {
        return "ERROR: " + step + " was ended: " + e.what() + ".";
    } catch (...) {
    }
    return "ERROR: " + step + " was ended.";
}
