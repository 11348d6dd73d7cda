// The recovery of a folder: the journals that ended processes left there
// (platform/FileChangeJournal.h), and the program's own leftovers.
#include "platform/FileChangeJournal.h"

#include "platform/FileChangeJournalText.h"
#include "platform/ReplacingFile.h"
#include "platform/StatusText.h"
#include "platform/UnansweredDialogs.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace gyjournal;

namespace {

bool HoldsLock(int fd)
{
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool HoldsLockAt(int folder, const std::string& name)
{
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool locked = HoldsLock(fd);
    ::close(fd);
    return locked;
}

enum class Owner { This, Running, Elsewhere, Ended };

Owner JournalOwner(int fd, const ParsedJournal& j)
{
    // The same machine has the same name and, where both sides know it, the
    // same identity (a renamed machine counts as another one: its changes are
    // then left alone, never undone by mistake).
    const std::string machine = MachineId();
    const bool thisMachine = j.host == HostName() && (j.machine.empty() || machine.empty() || j.machine == machine);
    const bool thisBoot = thisMachine && j.boot == BootId();
    if (thisBoot && j.pid == static_cast<long>(::getpid()))
        return Owner::This;
    if (HoldsLock(fd))
        return Owner::Running;
    // A change begun on another machine (a folder on a network file system):
    // its lock may not be visible here, and its process number means nothing
    // here. It is settled on its own machine.
    if (!thisMachine)
        return Owner::Elsewhere;
    if (!thisBoot)
        return Owner::Ended;  // the machine has started again since
    // A lock that was held and is gone: its process ended.
    if (j.locked)
        return Owner::Ended;
    return ProcessRuns(j.pid) ? Owner::Running : Owner::Ended;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The text read from a journal, at most kMaxJournalBytes.
bool ReadAll(int fd, std::string& text)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes)
        return false;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return true;
}

// A folder that takes changes: the system allows writing, and some write
// permission bit is set (a folder made read-only stays so also for the
// superuser, for whom the system refuses nothing).
bool WritableFolder(int fd)
{
    struct stat st {};
    return fd != -1 && ::fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

const char* const kNothingChanged = "; nothing was changed by it";

// Why a journal's steps reach outside its folder as no change of the program
// does ("" when they do not).
std::string OutsideStep(const ParsedJournal& j, const std::string& realDir, uid_t me)
{
    std::vector<bool> inner(j.places.size(), true);
    for (std::size_t k = 1; k < j.places.size(); ++k) {
        const fs::path p(j.places[k].path);
        OwnName own;
        inner[k] = p.parent_path() == fs::path(realDir) && ParseOwnName(p.filename().string(), own) &&
                   own.kind == "work" && own.uid == static_cast<long long>(me);
    }
    const auto in = [&inner](int place) { return inner[static_cast<std::size_t>(place)]; };
    for (const RecordedFileStep& s : j.steps) {
        const bool fine = s.kind == FileStepKind::Create ? in(s.placeA)
                          : s.kind == FileStepKind::Keep ? in(s.placeA) && in(s.placeB)
                                                         : in(s.placeB);  // a move out of another folder into its own
        if (!fine)
            return "it names files in another folder (" +
                   j.places[static_cast<std::size_t>(in(s.placeA) ? s.placeB : s.placeA)].path +
                   ") that no change of the program touches";
    }
    return std::string();
}

}  // namespace

FolderRecovery RecoverInterruptedChanges(const std::string& folder)
{
    FolderRecovery r;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return r;
    struct stat dst {};
    ::fstat(dfd, &dst);

    // Only the names that carry the program's mark are looked at: a folder
    // of many scanner or slice files takes no stat per file.
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(dfd))) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.find(".gyrolux") != std::string::npos)
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    const uid_t me = ::getuid();
    std::error_code realError;
    const std::string realDir = fs::canonical(dir, realError).string();
    const bool writable = WritableFolder(dfd);

    // 1. Journals. The files they name are never leftovers: each of them may
    // be the only copy of a user's file.
    std::set<std::string> claimed;       // names in this folder
    std::set<std::string> claimedPlaces; // folders they declare
    bool blind = false;                  // a journal whose claims are unknown
    const auto claim = [&](const ParsedJournal& j, std::vector<std::string>* named) {
        for (std::size_t k = 1; k < j.places.size(); ++k)
            claimedPlaces.insert(j.places[k].path);
        for (const RecordedFileStep& s : j.steps) {
            for (const auto& [place, name] : {std::make_pair(s.placeA, s.nameA), std::make_pair(s.placeB, s.nameB)}) {
                if (place != 0 || name.empty())
                    continue;
                claimed.insert(name);
                if (named)
                    named->push_back(name);
            }
        }
    };
    const auto unsettled = [&](const std::string& name, const std::string& reason, const ParsedJournal* j,
                               bool ownFiles = true) {
        UnsettledChange u;
        u.journal = Joined(dir, name);
        u.reason = reason;
        if (j)
            claim(*j, &u.names);
        else if (ownFiles)
            blind = true;
        std::sort(u.names.begin(), u.names.end());
        u.names.erase(std::unique(u.names.begin(), u.names.end()), u.names.end());
        r.unsettled.push_back(std::move(u));
    };
    for (const std::string& name : names) {
        const bool old = name.rfind(kOldJournalStem, 0) == 0;
        if (!old && name.rfind(kJournalStem, 0) != 0)
            continue;
        const std::string path = Joined(dir, name);
        const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            continue;  // not a file: no journal of the program
        }
        if (st.st_uid != me) {
            unsettled(name,
                      "it belongs to another user (number " + std::to_string(st.st_uid) +
                          "), whose changes only that user's program settles" + kNothingChanged +
                          ". When that user next opens a file here, it is settled",
                      nullptr);
            ::close(fd);
            continue;
        }
        if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes) {
            unsettled(name,
                      "it holds " + std::to_string(st.st_size) + " bytes, more than a journal of this program ever "
                      "holds, and was not read" + kNothingChanged + ". If you did not make it, check the files of the "
                      "folder, then remove it",
                      nullptr);
            ::close(fd);
            continue;
        }
        std::string text;
        ReadAll(fd, text);
        const ParsedJournal j = ParseJournal(text);
        if (!j.problem.empty()) {
            if (old) {
                unsettled(name, "it was written by an earlier version of the program, which named files by whole "
                                "paths" + std::string(kNothingChanged) + ". Check the files it names (it is a text "
                                "file), then remove it",
                          nullptr, false);  // its files carry no mark of this version
            } else {
                unsettled(name,
                          "it can not be read whole: " + j.problem + std::string(kNothingChanged) +
                              ". Check the files it names (it is a text file), then remove it",
                          j.problem.find("checksum") == std::string::npos ? &j : nullptr);
            }
            ::close(fd);
            continue;
        }
        if (j.uid != static_cast<long long>(me)) {
            unsettled(name, "it was written for another user (number " + std::to_string(j.uid) + ")" +
                                kNothingChanged + ". Check the files it names, then remove it",
                      &j);
            ::close(fd);
            continue;
        }
        if (j.device != static_cast<std::uint64_t>(dst.st_dev) || j.inode != static_cast<std::uint64_t>(dst.st_ino)) {
            unsettled(name,
                      "it was written in another folder, of which this one is a copy: the files here are as they "
                      "were copied" + std::string(kNothingChanged) + ". The change is settled in the folder where it "
                      "was made when a file there is next opened; if the files here are as you want them, remove it",
                      &j);
            ::close(fd);
            continue;
        }
        switch (JournalOwner(fd, j)) {
        case Owner::This:
            claim(j, nullptr);
            ::close(fd);
            continue;
        case Owner::Running: {
            r.busy.push_back(path);
            r.busyProcesses.push_back(j.pid);
            claim(j, &r.busyNames);
            ::close(fd);
            continue;
        }
        case Owner::Elsewhere:
            if (std::find(r.elsewhere.begin(), r.elsewhere.end(), j.host) == r.elsewhere.end())
                r.elsewhere.push_back(j.host);
            claim(j, nullptr);
            ::close(fd);
            continue;
        case Owner::Ended:
            break;
        }
        ::close(fd);
        // A folder beside its own that a journal declares is either a working
        // folder of its own inside it (a mark, its user), or a folder files
        // were moved from into its own: the only step there is such a move,
        // whose undo moves the file back out. Nothing else outside its
        // folder is ever touched.
        if (const std::string outside = OutsideStep(j, realDir, me); !outside.empty()) {
            unsettled(name, outside + std::string(kNothingChanged) + ". Check the files it names (it is a text file), "
                                      "then remove it",
                      &j);
            continue;
        }
        // The folders of the change, each only while it is the one the
        // journal recorded.
        PlaceFolders folders;
        folders.Borrow(dfd, dir);
        bool allThere = true, allWritable = writable;
        for (std::size_t k = 1; k < j.places.size(); ++k) {
            folders.Open(j.places[k].path, j.places[k].device, j.places[k].inode);
            const int fk = folders.Fd(static_cast<int>(k));
            allThere = allThere && fk != -1;
            allWritable = allWritable && WritableFolder(fk);
        }
        if (!allThere && !j.committed) {
            unsettled(name,
                      "a folder it names is not there any more or is another folder now" +
                          std::string(kNothingChanged) + ". Check the files it names (it is a text file), then "
                          "remove it",
                      &j);
            continue;
        }
        if (!allWritable) {
            unsettled(name,
                      "the folder may not be written, so it could not be undone: the files it names may be as the "
                      "interrupted change left them. Make the folder writable and open a file in it again to settle "
                      "it",
                      &j);
            continue;
        }
        if (j.committed) {
            FinishSteps(j.steps, folders, r);
        } else {
            std::vector<std::string> stuck;
            if (!UndoSteps(j.steps, folders, r, stuck)) {
                std::string why = "it could not be undone whole:";
                for (const std::string& s : stuck)
                    why += " " + s + ";";
                why += " make these files and their folder writable and open a file here again to finish undoing it";
                unsettled(name, why, &j);
                continue;
            }
        }
        ::unlinkat(dfd, name.c_str(), 0);
    }

    // 2. What ended processes of this user left, under the program's own names.
    for (const std::string& name : names) {
        if (name.rfind(kLockStem, 0) == 0) {
            // The lock file of a run whose last holder was ended before it
            // removed it: removed holding all of it, as a holder removes it.
            struct stat st {};
            if (!writable || ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != me || st.st_size > 4096)
                continue;
            const int fd = ::openat(dfd, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            struct stat held {};
            if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 && ::fstat(fd, &held) == 0 &&
                held.st_ino == st.st_ino && held.st_dev == st.st_dev && ::unlinkat(dfd, name.c_str(), 0) == 0)
                r.removed.push_back(Joined(dir, name));
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        OwnName own;
        if (!ParseOwnName(name, own) || own.kind == "journal" || own.uid != static_cast<long long>(me) ||
            own.pid == static_cast<long>(::getpid()) || ProcessRuns(own.pid) || claimed.count(name) ||
            claimedPlaces.count(Joined(realDir, name)))
            continue;
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me)
            continue;
        const std::string path = Joined(dir, name);
        if (own.kind == "tmp") {
            // A temporary file still written (its writer holds a lock on it,
            // also from another machine) stays.
            if (S_ISREG(st.st_mode) && writable && !HoldsLockAt(dfd, name) && ::unlinkat(dfd, name.c_str(), 0) == 0)
                r.removed.push_back(path);
        } else if (own.kind == "bak") {
            if (!S_ISREG(st.st_mode) || blind)
                continue;
            struct stat target {};
            if (writable && ::fstatat(dfd, own.base.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
                target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
                // A second name of the file in place: nothing of value.
                if (::unlinkat(dfd, name.c_str(), 0) == 0)
                    r.removed.push_back(path);
            } else {
                r.kept.push_back(path + " (an older copy of " + own.base +
                                 " whose change left no record; rename it to " + own.base +
                                 " to take it back, or remove it)");
            }
        } else if (own.kind == "work" && S_ISDIR(st.st_mode) && writable && !blind) {
            std::error_code ec;
            fs::remove_all(path, ec);
            if (!ec)
                r.removed.push_back(path);
        }
    }
    if (!r.restored.empty() || !r.removed.empty() || !r.finished.empty())
        SyncFolder(dir);
    ::close(dfd);
    return r;
}

bool FolderRecovery::Names(const std::string& name) const
{
    if (std::find(busyNames.begin(), busyNames.end(), name) != busyNames.end())
        return true;
    for (const UnsettledChange& u : unsettled)
        if (std::find(u.names.begin(), u.names.end(), name) != u.names.end())
            return true;
    return false;
}

namespace {

std::string ShownName(const std::string& path, const std::string& folder)
{
    const auto normal = [](const std::string& s) {
        fs::path n = fs::path(s.empty() ? std::string(".") : s).lexically_normal();
        return n.has_filename() || n == "/" ? n : n.parent_path();  // without a trailing '/'
    };
    const fs::path p(path);
    if (normal(p.parent_path().string()) == normal(folder))
        return p.filename().string();
    return path;
}

std::string NameList(std::vector<std::string> paths, const std::string& folder)
{
    for (std::string& p : paths)
        p = ShownName(p, folder);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i)
        text += (i ? ", " : "") + paths[i];
    return text;
}

}  // namespace

std::string FolderRecovery::StatusText(const std::string& folder) const
{
    std::vector<std::string> parts;
    if (!removed.empty())
        parts.push_back("removed files an interrupted change made and files ended processes of the program left: " +
                        NameList(removed, folder));
    if (!restored.empty())
        parts.push_back("put back as they were before an interrupted change: " + NameList(restored, folder));
    if (!finished.empty())
        parts.push_back("finished a change that was complete, removing the older copies it kept: " +
                        NameList(finished, folder));
    if (!kept.empty())
        parts.push_back("kept as they are: " + NameList(kept, folder));
    for (std::size_t i = 0; i < busy.size(); ++i)
        parts.push_back("files here are being changed by process " + std::to_string(busyProcesses[i]) +
                        " on this machine" + (busyNames.empty() ? "" : " (" + NameList(busyNames, folder) + ")"));
    for (const std::string& host : elsewhere)
        parts.push_back("a change of files here begun on the machine " + host +
                        " is not finished (it is settled when a file here is next opened there)");
    for (const UnsettledChange& u : unsettled)
        parts.push_back("the record of an interrupted change " + ShownName(u.journal, folder) +
                        " was not acted on, as " + u.reason +
                        (u.names.empty() ? std::string() : " (it names " + NameList(u.names, folder) + ")"));
    if (parts.empty())
        return std::string();
    std::string text = "In > " + (folder.empty() ? std::string(".") : folder) + " <: ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "; " : "") + parts[i];
    return text + ".";
}

void ReportFolderRecovery(const FolderRecovery& r, const std::string& folder)
{
    if (r.Nothing())
        return;
    const std::string text = r.StatusText(folder);
    GySetStatusText(text);
    // Nobody reads the status line of an unattended run.
    if (DialogsAreRefused() || !HasStatusTextHandler())
        std::fprintf(stderr, "%s\n", text.c_str());
}

std::string SettleBeforeReading(const std::string& folder, const std::function<bool(const std::string&)>& concerns,
                                const std::string& what, bool again, int waitMs)
{
    const std::string shown = folder.empty() ? std::string(".") : folder;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
        const FolderRecovery r = RecoverInterruptedChanges(folder);
        if (round == 0 && (!again || !r.restored.empty() || !r.removed.empty() || !r.finished.empty()))
            ReportFolderRecovery(r, shown);
        for (const UnsettledChange& u : r.unsettled)
            for (const std::string& name : u.names)
                if (concerns(name))
                    return "ERROR: " + what + " can not be opened: an interrupted change of its files, recorded in > " +
                           u.journal + " <, was not settled, as " + u.reason + ".";
        long process = 0;
        for (std::size_t i = 0; i < r.busy.size() && process == 0; ++i)
            for (const std::string& name : r.busyNames)
                if (concerns(name))
                    process = r.busyProcesses[i];
        if (process == 0)
            return std::string();
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= waitMs)
            return "ERROR: " + what + " can not be opened now: its files in > " + shown +
                   " < are being changed by process " + std::to_string(process) +
                   " on this machine. Open it again when that process has finished its step.";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void RecoverInterruptedChangesOnce(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    std::error_code ec;
    const fs::path abs = fs::absolute(folder.empty() ? std::string(".") : folder, ec);
    const std::string key = ec ? folder : abs.lexically_normal().string();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(key).second)
            return;
    }
    ReportFolderRecovery(RecoverInterruptedChanges(key), key);
}
