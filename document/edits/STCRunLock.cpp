#include "document/edits/STCRunLock.h"

#include "document/formats/STCFile.h"
#include "platform/FileChangeJournal.h"
#include "platform/FileChangeJournalText.h"
#include "platform/StepLimits.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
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

// The lock of one byte of the lock file: the range of the lock taken.
struct flock ByteLock(int range, bool write)
{
    struct flock fl {};
    fl.l_type = write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = range;
    fl.l_len = 1;
    return fl;
}

bool TryLock(int fd, int range, bool write)
{
    struct flock fl = ByteLock(range, write);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether another holder keeps the lock from being taken (a file opened only
// for reading tells it too).
bool Taken(int fd, int range, bool write)
{
    struct flock fl = ByteLock(range, write);
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// This process as the lock file names its holder.
std::string SelfText()
{
    return "process " + std::to_string(::getpid()) + " of " + gyjournal::UserText(::getuid()) + " on " +
           gyjournal::HostName();
}

// Who holds the lock file's locks, as its last writer left it.
std::string HolderOf(int fd)
{
    char text[300] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0'))
        holder.pop_back();
    if (holder == SelfText() || holder == "process " + std::to_string(::getpid()) + " on " + gyjournal::HostName())
        return "another document of this program (process " + std::to_string(::getpid()) + ")";
    if (holder.rfind("process ", 0) != 0 || holder.find('\n') != std::string::npos) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_uid != ::getuid() ? "a process of " + gyjournal::UserText(st.st_uid)
                                                                : std::string("another process");
    }
    return holder;
}

// The holder's name is written only into a lock file that has no other name
// and is the user's own, or holds a holder's name already (one shared in a
// group folder): a name of the program's own that stands for another file (a
// hard link in an unpacked archive, another user's file) is locked, never
// written through. (Only a name for messages; the lock holds without it.)
void WriteHolder(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size > 4096)
        return;
    if (st.st_uid != ::getuid()) {
        char head[9] = {};
        const ssize_t n = ::pread(fd, head, 8, 0);
        if (n != 0 && (n != 8 || std::string(head, 8) != "process "))
            return;
    }
    const std::string self = SelfText() + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, self.data(), self.size(), 0) < 0) {
    }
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
            NoteRunLockHeld(fd, false);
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

void RegisterRunLockRule()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetRunLockRule([](const std::string& stem, const std::string& name) { return STCRunFileName(name, stem); });
    });
}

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
    // A journal of a change of this run is never settled while a step of
    // another process holds its lock.
    RegisterRunLockRule();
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
    const std::filesystem::path parent = std::filesystem::path(held->path).parent_path();
    struct stat place {};
    ::stat(parent.empty() ? "." : parent.c_str(), &place);
    const auto start = std::chrono::steady_clock::now();
    const auto waited = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    int fd = -1;
    for (;;) {
        fd = ::open(held->path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        int why = fd < 0 ? errno : 0;
        if (fd < 0 && why == ENOENT) {
            // Made here, shared with those who may write the folder (whatever
            // this user's umask), so that their steps can take it too.
            fd = ::open(held->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;  // made by another process meanwhile
            why = fd < 0 ? errno : 0;
            if (fd >= 0)
                gyjournal::ShareWithFolder(fd, place, true);
        }
        // A step that only reads needs only to read the file.
        if (fd < 0 && !write)
            fd = ::open(held->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            struct stat there {};
            const bool exists = ::lstat(held->path.c_str(), &there) == 0;
            if (!exists && (why == EROFS || why == EACCES || why == EPERM)) {
                // No file can be made here (a read-only folder): nothing can
                // change the run there either.
                m_held.push_back(std::move(held));
                return true;
            }
            if (!exists) {
                m_failure = Failure::CannotMake;
                holder = "its lock file > " + held->path + " < could not be made (" + SystemErrorText(why) + ")";
                return false;
            }
            // There, and not to be opened: someone else's.
            const int look = ::open(held->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (look >= 0 && Taken(look, held->range, write) && waited() < waitMs) {
                ::close(look);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (look >= 0 && Taken(look, held->range, write)) {
                m_failure = Failure::Held;
                holder = HolderOf(look);
            } else {
                m_failure = Failure::NotYours;
                holder = "its lock file > " + held->path + " < belongs to " + gyjournal::UserText(there.st_uid) +
                         ", and you may not " + (write ? "write" : "read") +
                         " it; no step holds it now (a step of that user ended without removing it). That user, or "
                         "the owner of the folder, can remove it";
            }
            if (look >= 0)
                ::close(look);
            return false;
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
        if (waited() >= waitMs) {
            // The file names the last step that wrote the run; a swap is
            // kept waiting by opens that read it, which write no name.
            m_failure = Failure::Held;
            holder = kind == Kind::Swap && write ? "an open of these files (in this program or another)"
                                                 : HolderOf(fd);
            ::close(fd);
            return false;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (write && kind == Kind::Step)
        WriteHolder(fd);
    NoteRunLockHeld(fd, true);
    held->fd = fd;
    held->counted = true;
    t_holds.push_back({held->path, held->range, write});
    m_held.push_back(std::move(held));
    return true;
}

std::string STCRunLock::Refusal(const std::string& what, const std::string& doing, const std::string& holder) const
{
    if (m_failure == Failure::Held)
        return what + " are being " + doing + " by " + holder;
    return what + " can not be locked: " + holder;
}

namespace {

// The folder and the file-name prefix of a run's slice files.
std::pair<std::string, std::string> RunPlace(const std::string& folder, const std::string& prefix)
{
    const std::filesystem::path first(STCSliceFileName(folder, prefix, 1));
    std::string name = first.filename().string();
    name.resize(name.size() - std::string("1.stc").size());
    return {first.parent_path().string(), name};
}

}  // namespace

std::string STCRunUnsettledRefusal(const std::string& folder, const std::string& prefix)
{
    const auto [where, stem] = RunPlace(folder, prefix);
    return SettleBeforeReading(
        where, [stem = stem](const std::string& name) { return STCRunFileName(name, stem); },
        "The slice files > " + STCSliceFileName(folder, prefix, 1) + " < and the others of their run", false, 0);
}

std::string STCRunLock::LockStep(const std::string& folder, const std::string& prefix, const std::string& outputFolder,
                                 const std::string& newPrefix)
{
    std::string holder;
    const bool inPlace = STCRunLockPath(folder, prefix) == STCRunLockPath(outputFolder, newPrefix);
    // What the user can do depends on why the lock was not taken: wait for
    // the step that holds it, or mend what kept it from being made.
    const auto notStarted = [this] {
        return std::string(m_failure == Failure::Held ? ". This step was not started; run it again when that step has "
                                                        "ended."
                                                      : ". This step was not started.") +
               "\n\nNo slice file was changed.";
    };
    if (!newPrefix.empty() && !Acquire(outputFolder, newPrefix, Kind::Step, true, 0, holder))
        return "ERROR: " +
               Refusal("The slice files > " + STCSliceFileName(outputFolder, newPrefix, 1) +
                           " < and the others of their run",
                       "written", holder) +
               notStarted();
    if (!inPlace && !prefix.empty() && !Acquire(folder, prefix, Kind::Step, false, 0, holder))
        return "ERROR: " +
               Refusal("The slice files > " + STCSliceFileName(folder, prefix, 1) + " < and the others of their run",
                       "written", holder) +
               notStarted();
    // A run that a change not settled here left half changed is neither read
    // nor written over.
    for (const auto& [where, stem] : {std::make_pair(folder, prefix), std::make_pair(outputFolder, newPrefix)})
        if (!stem.empty())
            if (std::string refused = STCRunUnsettledRefusal(where, stem); !refused.empty())
                return refused + " This step was not started.\n\nNo slice file was changed.";
    return std::string();
}
