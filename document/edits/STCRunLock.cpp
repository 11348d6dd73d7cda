#include "document/edits/STCRunLock.h"

#include "document/formats/STCFile.h"
#include "platform/FileChangeJournalText.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What this thread holds, for locks taken again by the routines a step calls.
struct ThreadHold {
    std::string path;
    int range = 0;
    bool write = false;
};
thread_local std::vector<ThreadHold> t_holds;

bool TryLock(int fd, int range, bool write)
{
    struct flock fl {};
    fl.l_type = write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = range;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Who holds the lock file's locks, as its last writer left it.
std::string HolderOf(int fd)
{
    char text[200] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0'))
        holder.pop_back();
    const std::string self = "process " + std::to_string(::getpid()) + " on " + gyjournal::HostName();
    if (holder == self)
        return "another document of this program (process " + std::to_string(::getpid()) + ")";
    if (holder.rfind("process ", 0) != 0 || holder.find('\n') != std::string::npos)
        return "another process";
    return holder;
}

}  // namespace

struct STCRunLock::Held {
    int fd = -1;  // -1: taken again by this thread, or granted without a file
    std::string path;
    int range = 0;
    bool write = false;
    bool counted = false;  // in t_holds

    ~Held()
    {
        if (fd >= 0) {
            // The last holder removes the file, holding all of it (a process
            // that opened it meanwhile finds it gone and makes it anew), and
            // only while the name still stands for the file it locked.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            struct stat mine {}, named {};
            if (::fcntl(fd, F_OFD_SETLK, &fl) == 0 && ::fstat(fd, &mine) == 0 &&
                ::lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
                ::unlink(path.c_str());
            ::close(fd);  // ends the lock
        }
        if (!counted)
            return;
        for (auto it = t_holds.rbegin(); it != t_holds.rend(); ++it) {
            if (it->path == path && it->range == range && it->write == write) {
                t_holds.erase(std::next(it).base());
                break;
            }
        }
    }
};

std::string STCRunLockPath(const std::string& folder, const std::string& prefix)
{
    const std::filesystem::path first(STCSliceFileName(folder, prefix, 1));
    std::string name = first.filename().string();
    name.resize(name.size() - std::string("1.stc").size());
    return (first.parent_path() / (gyjournal::kLockStem + name)).string();
}

STCRunLock::STCRunLock() = default;

STCRunLock::~STCRunLock()
{
    // Newest first, so that nested holds end before the ones they rely on.
    while (!m_held.empty())
        m_held.pop_back();
}

bool STCRunLock::Acquire(const std::string& folder, const std::string& prefix, Kind kind, bool write, int waitMs,
                         std::string& holder)
{
    auto held = std::make_unique<Held>();
    held->path = STCRunLockPath(folder, prefix);
    held->range = kind == Kind::Step ? 0 : 1;
    held->write = write;
    for (const ThreadHold& h : t_holds) {
        if (h.path == held->path && h.range == held->range && (h.write || !write)) {
            m_held.push_back(std::move(held));  // taken again: nothing to do
            return true;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    int fd = -1;
    for (;;) {
        fd = ::open(held->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && !write)
            fd = ::open(held->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // No file can be made here (a read-only folder): nothing can
            // change the run there either.
            m_held.push_back(std::move(held));
            return true;
        }
        if (TryLock(fd, held->range, write)) {
            // Still the file of that name (its last holder may have removed it).
            struct stat a {}, b {};
            if (::fstat(fd, &a) == 0 && ::stat(held->path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                a.st_ino == b.st_ino)
                break;
            ::close(fd);
            continue;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= waitMs) {
            // The file names the last step that wrote the run; a swap is
            // kept waiting by opens that read it, which write no name.
            holder = kind == Kind::Swap && write ? "an open of these files (in this program or another)"
                                                 : HolderOf(fd);
            ::close(fd);
            return false;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The holder's name is written only into a lock file of the user's own
    // that has no other name: a name of the program's own that stands for
    // another file (a hard link in an unpacked archive, another user's file)
    // is locked, never written through. (Only a name for messages; the lock
    // holds without it.)
    struct stat own {};
    if (write && kind == Kind::Step && ::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && own.st_nlink == 1 &&
        own.st_uid == ::getuid() && own.st_size <= 4096) {
        const std::string self = "process " + std::to_string(::getpid()) + " on " + gyjournal::HostName() + "\n";
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, self.data(), self.size(), 0) < 0) {
        }
    }
    held->fd = fd;
    held->counted = true;
    t_holds.push_back({held->path, held->range, write});
    m_held.push_back(std::move(held));
    return true;
}

std::string STCRunLock::LockStep(const std::string& folder, const std::string& prefix, const std::string& outputFolder,
                                 const std::string& newPrefix)
{
    std::string holder;
    const bool inPlace = STCRunLockPath(folder, prefix) == STCRunLockPath(outputFolder, newPrefix);
    if (!newPrefix.empty() && !Acquire(outputFolder, newPrefix, Kind::Step, true, 0, holder))
        return "ERROR: The slice files > " + STCSliceFileName(outputFolder, newPrefix, 1) +
               " < and the others of their run are being written by " + holder +
               ". This step was not started; run it again when that step has ended.\n\nNo slice file was changed.";
    if (!inPlace && !prefix.empty() && !Acquire(folder, prefix, Kind::Step, false, 0, holder))
        return "ERROR: The slice files > " + STCSliceFileName(folder, prefix, 1) +
               " < and the others of their run are being written by " + holder +
               ". This step was not started; run it again when that step has ended.\n\nNo slice file was changed.";
    return std::string();
}
