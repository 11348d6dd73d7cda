// The recovery of a folder: the journals that ended processes left there
// (platform/FileChangeJournal.h), and the program's own leftovers. It reads
// as five steps, each a function of its own:
//   1. find      the program's records in the folder (FindRecords);
//   2. validate  each journal: whether someone holds it, whose it is, whether
//                it can be read whole and is this folder's (ValidateJournal);
//   3. decide    what may be done with it: nothing (a change of this process,
//                or one still running), leave it to its user or machine,
//                refuse it, or settle it here (the verdict of ValidateJournal);
//   4. act       settle it, holding its lock, as far as its files are the
//                ones it made or kept (SettleJournal), then clean what ended
//                processes left (CleanLeftovers);
//   5. report    what was done and what was not, with what the user can do
//                (FolderRecoveryReport.cpp).
#include "platform/FileChangeJournal.h"

#include "platform/FileChangeJournalText.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace gyjournal;

namespace {

const char* const kNothingChanged = "; nothing was changed by it";

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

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

// Takes the whole file's write lock without waiting.
bool LockWhole(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether the name in the folder still stands for the open file.
bool StillNamed(int folder, const std::string& name, int fd)
{
    struct stat named {}, held {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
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

bool ExistsIn(int folder, const std::string& name)
{
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The name of a working folder of the user's own that place k of the journal
// declares ("" when it is none).
std::string WorkFolderOf(const ParsedJournal& j, std::size_t k, uid_t me)
{
    const std::string name = fs::path(j.places[k].path).filename().string();
    OwnName own;
    return ParseOwnName(name, own) && own.kind == "work" && own.uid == static_cast<long long>(me) ? name
                                                                                                   : std::string();
}

// Whether the folder `name` in the open folder is the one with that identity
// (a working folder found by its identity also when the folder around it
// was renamed or moved since the journal was written).
bool FolderHere(int dfd, const std::string& name, std::uint64_t device, std::uint64_t inode)
{
    struct stat st {};
    return ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_dev) == device && static_cast<std::uint64_t>(st.st_ino) == inode;
}

std::mutex g_runLocksMutex;
std::function<bool(const std::string&, const std::string&)> g_runLockRule;
std::map<std::pair<std::uint64_t, std::uint64_t>, int> g_ownRunLocks;

// The lock file of a run whose files are among `names` that another process
// holds for writing ("" when there is none).
std::string HeldRunLock(int folder, const std::vector<std::string>& all, const std::vector<std::string>& names)
{
    std::function<bool(const std::string&, const std::string&)> covers;
    {
        std::lock_guard<std::mutex> lock(g_runLocksMutex);
        covers = g_runLockRule;
    }
    if (!covers)
        return std::string();
    for (const std::string& lockName : all) {
        if (lockName.rfind(kLockStem, 0) != 0)
            continue;
        const std::string stem = lockName.substr(std::string(kLockStem).size());
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return covers(stem, n); }))
            continue;
        const int fd = ::openat(folder, lockName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        bool mine = false;
        if (::fstat(fd, &st) == 0) {
            std::lock_guard<std::mutex> lock(g_runLocksMutex);
            mine = g_ownRunLocks.count({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) != 0;
        }
        const bool held = !mine && HoldsLock(fd);
        ::close(fd);
        if (held)
            return lockName;
    }
    return std::string();
}

// ---- 1. find ---------------------------------------------------------------------------------

struct Folder {
    std::string dir;   // as the caller names it ("." for the current one)
    int fd = -1;
    struct stat st {};
    std::string real;  // with its links resolved
    bool writable = false;
    uid_t me = 0;
    std::vector<std::string> names;  // the names that carry the program's mark, in their order
    // The owner every file shows where the disk shows no real owners (-1
    // where a file shows its maker; -2 not asked yet: OwnerEveryFileShows).
    mutable long long everyOwner = -2;

    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::string Path(const std::string& name) const { return Joined(dir, name); }
};

// Only the names that carry the program's mark are looked at: a folder of
// many scanner or slice files takes no stat per file.
bool FindRecords(const std::string& folder, Folder& f)
{
    f.dir = folder.empty() ? std::string(".") : folder;
    f.fd = ::open(f.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f.fd < 0 || ::fstat(f.fd, &f.st) != 0)
        return false;
    if (DIR* d = ::fdopendir(::dup(f.fd))) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.find(".gyrolux") != std::string::npos)
                f.names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(f.names.begin(), f.names.end());
    f.me = ::getuid();
    std::error_code ec;
    f.real = fs::canonical(f.dir, ec).string();
    f.writable = WritableFolder(f.fd);
    return true;
}

// The owner a file made here shows where that is not its maker: on a disk
// that shows every file as one owner (a share mounted for one user, sshfs,
// an export that maps every user to one, a FAT disk) the owner of a file
// tells nothing of who made it. -1 where a file shows its maker (or the
// folder takes no file to ask with). Asked once per recovery, by making one
// file of the program's own and removing it.
long long OwnerEveryFileShows(const Folder& f)
{
    if (f.everyOwner != -2)
        return f.everyOwner;
    f.everyOwner = -1;
    if (!f.writable)
        return -1;
    const std::string name = fs::path(FreeTemporaryName(f.Path("owner"))).filename().string();
    const int fd = ::openat(f.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid != f.me)
        f.everyOwner = static_cast<long long>(st.st_uid);
    ::close(fd);
    ::unlinkat(f.fd, name.c_str(), 0);
    return f.everyOwner;
}

// Whether a file of the folder that shows `owner` may be the user's: its
// owner is that user, or the disk shows every file as that owner.
bool MayBeOwnedBy(const Folder& f, uid_t owner, long long user)
{
    return static_cast<long long>(owner) == user || static_cast<long long>(owner) == OwnerEveryFileShows(f);
}

// What the journals of the folder claim: never leftovers, each of them may be
// the only copy of a user's file.
struct Claims {
    std::set<std::string> names;   // plain names in the folder (those a leftover can have)
    std::set<std::string> places;  // the names of the working folders they declare
    std::set<std::pair<long long, long>> processes;  // users and processes whose leftovers stay with their change
    bool blind = false;            // a journal whose claims are unknown: no older copy or working folder goes

    // (Only names of the program's own can be taken for leftovers.)
    template <class Names>
    void Add(const Names& all)
    {
        for (const std::string& name : all)
            if (name.find(kOwnMark) != std::string::npos)
                names.insert(name);
    }
};

// The names of the folder a journal's steps give (and, by name, the working
// folders it declares: a folder renamed or copied since still holds them).
std::vector<std::string> StepNames(const ParsedJournal& j, Claims& claims)
{
    std::vector<std::string> names;
    for (std::size_t k = 1; k < j.places.size(); ++k)
        claims.places.insert(fs::path(j.places[k].path).filename().string());
    for (const RecordedFileStep& s : j.steps) {
        if (s.placeA == 0 && !s.nameA.empty())
            names.push_back(s.nameA);
        if (s.placeB == 0 && !s.nameB.empty())
            names.push_back(s.nameB);
    }
    claims.Add(names);
    return names;
}

// The program's own files of a process of a user in the folder (its
// temporary files and older copies, "<file>.gyrolux~tmp-<uid>-<pid>-<n>"),
// each with the file it belongs to, and the run lock files that user owns:
// what tells which files a journal that can not be read concerns.
std::vector<std::string> LeftoverNames(const Folder& f, long long uid, long pid, bool withLocks)
{
    std::vector<std::string> names;
    for (const std::string& name : f.names) {
        OwnName own;
        if (ParseOwnName(name, own) && (own.kind == "tmp" || own.kind == "bak") && own.uid == uid && own.pid == pid) {
            names.push_back(name);
            names.push_back(own.base);
        } else if (withLocks && name.rfind(kLockStem, 0) == 0) {
            struct stat st {};
            if (::fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && MayBeOwnedBy(f, st.st_uid, uid))
                names.push_back(name);
        }
    }
    return names;
}

// The older copies of those leftovers as steps that kept them (a journal that
// can not be read tells no more of its steps), after the steps it is known to
// have.
std::vector<RecordedFileStep> WithLeftoverCopies(std::vector<RecordedFileStep> steps,
                                                 const std::vector<std::string>& leftovers)
{
    std::set<std::string> known;
    for (const RecordedFileStep& s : steps)
        if (s.kind == FileStepKind::Keep)
            known.insert(s.nameB);
    for (const std::string& name : leftovers) {
        OwnName own;
        if (known.count(name) == 0 && ParseOwnName(name, own) && own.kind == "bak") {
            RecordedFileStep s;
            s.kind = FileStepKind::Keep;
            s.nameA = own.base;
            s.nameB = name;
            steps.push_back(std::move(s));
        }
    }
    return steps;
}

// The steps of a journal of an earlier version (whole paths) whose files are
// all in this folder, as plain names.
std::vector<RecordedFileStep> OldJournalSteps(const std::string& text, const Folder& f)
{
    std::vector<RecordedFileStep> steps;
    const auto here = [&f](const std::string& whole, std::string& name) {
        const fs::path p = fs::path(whole).lexically_normal();
        name = p.filename().string();
        return p.is_absolute() && IsPlainName(name) &&
               (p.parent_path() == fs::path(f.real) || p.parent_path() == fs::path(f.dir).lexically_normal());
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string> fields = SplitLine(text.substr(at, end - at));
        at = end + 1;
        RecordedFileStep s;
        if (fields.size() == 2 && fields[0] == "create" && here(fields[1], s.nameA)) {
            s.kind = FileStepKind::Create;
            steps.push_back(std::move(s));
        } else if (fields.size() == 3 && (fields[0] == "keep" || fields[0] == "move") && here(fields[1], s.nameA) &&
                   here(fields[2], s.nameB)) {
            s.kind = fields[0] == "keep" ? FileStepKind::Keep : FileStepKind::Move;
            steps.push_back(std::move(s));
        }
    }
    return steps;
}

// Why a journal's steps reach outside its folder as no change of the program
// does ("" when they do not).
std::string OutsideStep(const ParsedJournal& j, const Folder& f)
{
    std::vector<bool> inner(j.places.size(), true);
    for (std::size_t k = 1; k < j.places.size(); ++k) {
        const std::string work = WorkFolderOf(j, k, f.me);
        inner[k] = !work.empty() && (fs::path(j.places[k].path).parent_path() == fs::path(f.real) ||
                                     FolderHere(f.fd, work, j.places[k].device, j.places[k].inode));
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

// ---- 2. validate and 3. decide -----------------------------------------------------------------

enum class Verdict {
    Skip,       // not a journal of the program (not a file)
    Own,        // a change this process is making
    Running,    // a change another process is making or settling (it holds the journal's lock)
    Elsewhere,  // begun on another machine, whose process can not be seen from here
    Refused,    // not this folder's own, or not to be trusted: named, never acted on
    Settle,     // of an ended process of this user and folder: undone or finished here
};

// A journal not acted on for what it holds is remembered by the identity,
// size, times, first and last bytes of the journal and the identity of the
// folder it was found in: a journal copied with its folder, or one another
// machine left, is not read again at every open there (one of the largest
// size read takes some 0.6 s to read and check).
struct Remembered {
    Verdict verdict = Verdict::Refused;
    std::string reason;
    std::string machine;
    std::vector<std::string> names;
    std::vector<std::string> claims;  // those of them under the program's own names
    std::set<std::string> places;
    std::pair<long long, long> process{-1, 0};
    bool blind = false;
    bool committed = false;
    bool stepsKnown = true;
    std::shared_ptr<const std::vector<RecordedFileStep>> steps;
};

std::mutex g_rememberedMutex;
std::map<std::string, Remembered> g_remembered;

std::string RememberKey(int fd, const struct stat& journal, const struct stat& folder)
{
    // (The times of a file change in steps of some milliseconds: a journal
    // rewritten within one, to the same size, still differs in its bytes.)
    char ends[2][4096];
    const off_t size = journal.st_size;
    const ssize_t head = ::pread(fd, ends[0], sizeof ends[0], 0);
    const ssize_t tail = ::pread(fd, ends[1], sizeof ends[1], std::max<off_t>(0, size - 4096));
    std::string key(ends[0], static_cast<std::size_t>(std::max<ssize_t>(0, head)));
    key.append(ends[1], static_cast<std::size_t>(std::max<ssize_t>(0, tail)));
    for (const auto v : {static_cast<long long>(journal.st_dev), static_cast<long long>(journal.st_ino),
                         static_cast<long long>(journal.st_size), static_cast<long long>(journal.st_mtim.tv_sec),
                         static_cast<long long>(journal.st_mtim.tv_nsec), static_cast<long long>(journal.st_ctim.tv_sec),
                         static_cast<long long>(journal.st_ctim.tv_nsec), static_cast<long long>(folder.st_dev),
                         static_cast<long long>(folder.st_ino)})
        key += std::to_string(v) + ':';
    return key;
}

bool RememberedBefore(const std::string& key, Remembered& known)
{
    std::lock_guard<std::mutex> lock(g_rememberedMutex);
    const auto it = g_remembered.find(key);
    if (it == g_remembered.end())
        return false;
    known = it->second;
    return true;
}

void Remember(const std::string& key, Remembered known)
{
    std::lock_guard<std::mutex> lock(g_rememberedMutex);
    if (g_remembered.size() >= 256)
        g_remembered.clear();
    g_remembered[key] = std::move(known);
}

struct Journal {
    std::string name;
    int fd = -1;  // read only
    struct stat st {};
    OwnName own;          // the user and process its name gives
    bool named = false;   // its name gives them
    ParsedJournal j;
    bool parsed = false;  // j holds what could be read of it
    std::string text;     // (only for a journal of an earlier version)
    Verdict verdict = Verdict::Skip;
    std::string reason;   // Refused, Elsewhere: why, and who settles it
    bool blind = false;   // Refused: what else it claims is unknown
    std::string key;      // Refused, Elsewhere: it is remembered under this key ("" when not)
    bool recalled = false;  // it was not acted on before, as it is now: what was found then
    Remembered known;

    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Who a journal's writer was, for messages.
std::string WriterText(const Journal& x, const std::string& host)
{
    const long pid = x.parsed && x.j.pid > 0 ? x.j.pid : x.own.pid;
    const long long uid = x.parsed && x.j.uid >= 0 ? x.j.uid : x.named ? x.own.uid : static_cast<long long>(x.st.st_uid);
    std::string who = "process " + std::to_string(pid);
    if (uid != static_cast<long long>(::getuid()))
        who += " of " + UserText(uid);
    return who + (host.empty() || host == HostName() ? " on this machine" : " on the machine " + host);
}

// Whether the process that wrote the journal (which it no longer holds, or
// could never lock) has ended; Elsewhere where that can not be told here.
Verdict EndedOrElsewhere(const ParsedJournal& j)
{
    // The same kernel (a container or a machine under another name included)
    // sees every lock of the file: a lock that was held and is gone tells
    // that its process ended, whatever its process number means here.
    const bool sameKernel = !j.boot.empty() && j.boot == BootId();
    const std::string machine = MachineId();
    const bool sameMachine = j.host == HostName() && (j.machine.empty() || machine.empty() || j.machine == machine);
    if (sameKernel && j.locked)
        return Verdict::Settle;
    if (!sameKernel) {
        // A change begun on another machine (a folder on a network file
        // system): its lock may not be visible here, and its process number
        // means nothing here. It is settled on its own machine, unless this is
        // that machine started anew.
        return sameMachine ? Verdict::Settle : Verdict::Elsewhere;
    }
    // A journal its process could not lock (a file system without locks):
    // the process number, where it counts in this process's number space,
    // and its start (a number taken again by another process has another).
    const std::string pidns = PidNamespace();
    if (!(j.pidns.empty() ? sameMachine : j.pidns == pidns))
        return Verdict::Elsewhere;
    if (!j.started.empty()) {
        const std::string started = ProcessStartTime(j.pid);
        if (!started.empty())
            return started == j.started ? Verdict::Running : Verdict::Settle;
    }
    return ProcessRuns(j.pid) ? Verdict::Running : Verdict::Settle;
}

// The same folder (its inode) on a disk that has another device number
// now (plugged in again, or mounted anew): what the journal recorded on the
// disk's number is on its new one. A copy is not taken for it: the files of
// a copy have other identities, and a step is undone or finished only on
// files that have the identity recorded for them.
void Renumber(ParsedJournal& j, std::uint64_t device)
{
    const std::uint64_t was = j.device;
    for (ParsedJournal::Place& p : j.places)
        if (p.device == was)
            p.device = device;
    for (RecordedFileStep& s : j.steps)
        if (s.stamp.valid && s.stamp.device == was)
            s.stamp.device = device;
    j.device = device;
}

// Reads and checks one journal and decides what may be done with it.
void ValidateJournal(const Folder& f, Journal& x)
{
    const bool old = x.name.rfind(kOldJournalStem, 0) == 0;
    x.named = !old && ParseOwnName(x.name, x.own) && x.own.kind == "journal";
    x.fd = ::openat(f.fd, x.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (x.fd < 0) {
        struct stat st {};
        if ((errno == EACCES || errno == EPERM) && ::fstatat(f.fd, x.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            // Another user's, which this user may not read: its change is
            // still seen by the older copies and lock files it left.
            x.st = st;
            x.verdict = Verdict::Refused;
            x.blind = true;
            x.reason = "it belongs to " + UserText(st.st_uid) +
                       " and may not be read by you; that user's program settles it when that user next opens a "
                       "file here" + kNothingChanged;
        }
        return;  // else not a file: no journal of the program
    }
    if (::fstat(x.fd, &x.st) != 0 || !S_ISREG(x.st.st_mode))
        return;
    if (IsActiveJournalOfThisProcess(static_cast<std::uint64_t>(x.st.st_dev), static_cast<std::uint64_t>(x.st.st_ino))) {
        x.verdict = Verdict::Own;
    } else if (HoldsLock(x.fd)) {
        // Someone makes this change now, or settles it: whoever it is (another
        // user, container or machine), it is waited for.
        x.verdict = Verdict::Running;
    }
    if (static_cast<std::uint64_t>(x.st.st_size) > kMaxJournalBytes) {
        if (x.verdict == Verdict::Skip) {
            x.verdict = Verdict::Refused;
            x.blind = true;
            x.reason = "it holds " + std::to_string(x.st.st_size) +
                       " bytes, more than a journal of this program ever holds, and was not read" + kNothingChanged;
        }
        return;
    }
    if (x.verdict == Verdict::Skip) {
        x.key = RememberKey(x.fd, x.st, f.st);
        if (RememberedBefore(x.key, x.known)) {
            x.recalled = true;
            x.verdict = x.known.verdict;
            return;
        }
    }
    std::string text;
    ReadAll(x.fd, text);
    x.j = ParseJournal(text);
    x.parsed = true;
    if (x.verdict != Verdict::Skip)
        return;  // Own or Running: what could be read of it says which files it names
    if (x.j.headless && HoldsLock(x.fd)) {
        // Begun right now: its writer locked it after it was looked at.
        x.verdict = Verdict::Running;
        x.key.clear();
        return;
    }
    const long long me = static_cast<long long>(f.me);
    x.verdict = Verdict::Refused;
    if (!x.j.problem.empty()) {
        if (old) {
            x.text = std::move(text);
            x.reason = "it was written by an earlier version of the program, which named files by whole paths" +
                       std::string(kNothingChanged);
        } else {
            // What its lines after the damage claim is unknown (a working
            // folder, an older copy): no older copy or working folder goes.
            x.blind = true;
            x.reason = "it can not be read whole: " + x.j.problem + kNothingChanged;
        }
        return;
    }
    // Its user: the owner of the file, or where the disk shows every file as
    // one owner, the user its heading names.
    const long long owner = MayBeOwnedBy(f, x.st.st_uid, x.j.uid) ? x.j.uid : static_cast<long long>(x.st.st_uid);
    if (owner != me) {
        // Another user's change whose writer is still at work (its lock on
        // the journal not seen here, its run's lock held, or its process
        // running on this machine) is waited for, not given advice about.
        Claims none;
        if (!HeldRunLock(f.fd, f.names, StepNames(x.j, none)).empty() || EndedOrElsewhere(x.j) == Verdict::Running) {
            x.verdict = Verdict::Running;
            x.key.clear();
            return;
        }
        x.reason = "it belongs to " + UserText(owner) +
                   ", whose program alone settles it, when that user next opens a file here" + kNothingChanged;
        return;
    }
    if (x.j.uid != me) {
        x.reason = "it was written for another user (" + UserText(x.j.uid) + ")" + kNothingChanged;
        return;
    }
    if (x.j.inode == static_cast<std::uint64_t>(f.st.st_ino) && x.j.device != static_cast<std::uint64_t>(f.st.st_dev))
        Renumber(x.j, static_cast<std::uint64_t>(f.st.st_dev));
    if (x.j.device != static_cast<std::uint64_t>(f.st.st_dev) || x.j.inode != static_cast<std::uint64_t>(f.st.st_ino)) {
        x.reason = "it was written in another folder, of which this one is a copy (or this folder was moved to "
                   "another disk or restored from a backup): the files here are as they were copied" +
                   std::string(kNothingChanged) + ". A change is settled only in the folder where it was made";
        return;
    }
    x.verdict = EndedOrElsewhere(x.j);
    if (x.verdict == Verdict::Elsewhere) {
        x.reason = "it was begun by " + WriterText(x, x.j.host) +
                   ", where it may still be running; the program there settles it when a file here is next opened "
                   "there" + kNothingChanged;
    } else {
        x.key.clear();  // acted on: nothing to remember
    }
}

// ---- 4. act ------------------------------------------------------------------------------------

// The unsettled entry of a journal that was not acted on: the files it
// names (its steps, and the leftovers of its process) are refused when
// opened until it is settled. With lastLook, the journal's steps are not
// looked at again: the entry takes them over instead of a copy (a journal of
// the largest size holds some 100000).
UnsettledChange NotActedOn(const Folder& f, Journal& x, Claims& claims, bool actedOn = false, bool lastLook = false)
{
    UnsettledChange u;
    u.journal = f.Path(x.name);
    u.reason = x.reason;
    if (x.verdict == Verdict::Elsewhere)
        u.machine = x.j.host.empty() ? std::string("another machine") : x.j.host;
    std::vector<RecordedFileStep> steps;
    if (x.parsed && (x.j.version >= 2 || x.j.problem.empty())) {
        u.names = StepNames(x.j, claims);
        // (Those in its own folder.)
        const auto elsewhere = [](const RecordedFileStep& s) {
            return s.placeA != 0 || (s.kind != FileStepKind::Create && s.placeB != 0);
        };
        if (lastLook) {
            steps = std::move(x.j.steps);
            x.j.steps.clear();
            std::erase_if(steps, elsewhere);
        } else {
            steps.reserve(x.j.steps.size());
            std::remove_copy_if(x.j.steps.begin(), x.j.steps.end(), std::back_inserter(steps), elsewhere);
        }
        u.committed = x.j.problem.empty() && x.j.committed;
    } else if (!x.text.empty()) {
        steps = OldJournalSteps(x.text, f);
        for (const RecordedFileStep& s : steps)
            for (const std::string* name : {&s.nameA, &s.nameB})
                if (!name->empty())
                    u.names.push_back(*name);
        claims.Add(u.names);
    }
    u.stepsKnown = x.parsed && (x.j.problem.empty() || !x.text.empty());
    // The leftovers of its process: the older copies and temporary files a
    // change leaves beside the files it changes, by the user and process its
    // name (or its heading) gives.
    std::vector<std::pair<long long, long>> processes;
    if (x.named)
        processes.emplace_back(x.own.uid, x.own.pid);
    if (x.parsed && x.j.uid >= 0 && x.j.pid > 0)
        processes.emplace_back(x.j.uid, x.j.pid);
    std::vector<std::string> leftovers;
    for (const auto& [uid, pid] : processes) {
        // (A change not acted on keeps them, as it says; of one that was
        // settled as far as its files allowed, the temporary files go.)
        if (!actedOn)
            claims.processes.insert({uid, pid});
        const std::vector<std::string> more = LeftoverNames(f, uid, pid, !u.stepsKnown);
        leftovers.insert(leftovers.end(), more.begin(), more.end());
    }
    u.names.insert(u.names.end(), leftovers.begin(), leftovers.end());
    std::sort(u.names.begin(), u.names.end());
    u.names.erase(std::unique(u.names.begin(), u.names.end()), u.names.end());
    u.steps = std::make_shared<const std::vector<RecordedFileStep>>(WithLeftoverCopies(std::move(steps), leftovers));
    claims.blind = claims.blind || x.blind;
    return u;
}

// The same from what was remembered of the journal.
UnsettledChange Recalled(const Folder& f, const Journal& x, Remembered&& known, Claims& claims)
{
    UnsettledChange u;
    u.journal = f.Path(x.name);
    u.reason = std::move(known.reason);
    u.machine = std::move(known.machine);
    u.names = std::move(known.names);
    u.steps = std::move(known.steps);
    u.committed = known.committed;
    u.stepsKnown = known.stepsKnown;
    claims.names.insert(known.claims.begin(), known.claims.end());
    claims.places.insert(known.places.begin(), known.places.end());
    if (known.process.first >= 0)
        claims.processes.insert(known.process);
    if (x.named)
        claims.processes.insert({x.own.uid, x.own.pid});
    claims.blind = claims.blind || known.blind;
    return u;
}

Remembered ToRemember(const Journal& x, const UnsettledChange& u)
{
    Remembered known;
    known.verdict = x.verdict;
    known.reason = u.reason;
    known.machine = u.machine;
    known.names = u.names;
    for (const std::string& name : u.names)
        if (name.find(kOwnMark) != std::string::npos)
            known.claims.push_back(name);
    for (std::size_t k = 1; x.parsed && k < x.j.places.size(); ++k)
        known.places.insert(fs::path(x.j.places[k].path).filename().string());
    if (x.parsed && x.j.uid >= 0 && x.j.pid > 0)
        known.process = {x.j.uid, x.j.pid};
    known.blind = x.blind;
    known.committed = u.committed;
    known.stepsKnown = u.stepsKnown;
    known.steps = u.steps;
    return known;
}

// Settles a journal of an ended process of this user and folder, holding its
// lock (a second process that settles the folder at the same moment waits, or
// finds it settled): undoes it, or finishes it when it was complete, as far as
// its files are the ones it made or kept. The journal goes only when none of
// the older copies it kept is left beside the files; else it stays, and the
// files it names are refused, with what the user can do.
void SettleJournal(const Folder& f, Journal& x, Claims& claims, FolderRecovery& r)
{
    const ParsedJournal& j = x.j;
    const auto unsettled = [&](const std::string& why, bool actedOn = false) {
        x.reason = why;
        r.unsettled.push_back(NotActedOn(f, x, claims, actedOn));
    };
    const int held = ::openat(f.fd, x.name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (held >= 0 && !LockWhole(held)) {
        // Another process settles it right now.
        ::close(held);
        RunningChange busy;
        busy.journal = f.Path(x.name);
        busy.process = j.pid;
        busy.who = "another process of the program that settles the interrupted change of " + WriterText(x, j.host);
        busy.names = StepNames(j, claims);
        r.busy.push_back(std::move(busy));
        return;
    }
    struct Unlock {
        int fd;
        ~Unlock()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } unlock{held};
    if (held >= 0 && !StillNamed(f.fd, x.name, held))
        return;  // settled by another process meanwhile
    {
        Claims none;
        const std::vector<std::string> names = StepNames(j, none);
        if (!HeldRunLock(f.fd, f.names, names).empty()) {
            // Its run is being written: by its writer, whose lock on the
            // journal is not seen here, or by a step that waits for it.
            RunningChange busy;
            busy.journal = f.Path(x.name);
            busy.process = j.pid;
            busy.who = WriterText(x, j.host);
            busy.names = StepNames(j, claims);
            r.busy.push_back(std::move(busy));
            return;
        }
    }
    // A folder beside its own that a journal declares is either a working
    // folder of its own inside it (a mark, its user), or a folder files were
    // moved from into its own: the only step there is such a move, whose undo
    // moves the file back out. Nothing else outside its folder is touched.
    if (const std::string outside = OutsideStep(j, f); !outside.empty()) {
        unsettled(outside + kNothingChanged);
        return;
    }
    // The folders of the change, each only while it is the one the journal
    // recorded.
    PlaceFolders folders;
    folders.Borrow(f.fd, f.dir);
    bool allThere = true, allWritable = f.writable;
    for (std::size_t k = 1; k < j.places.size(); ++k) {
        const std::string work = WorkFolderOf(j, k, f.me);
        if (!work.empty() && FolderHere(f.fd, work, j.places[k].device, j.places[k].inode))
            folders.OpenIn(f.fd, work, f.Path(work), j.places[k].device, j.places[k].inode);
        else
            folders.Open(j.places[k].path, j.places[k].device, j.places[k].inode);
        const int fk = folders.Fd(static_cast<int>(k));
        allThere = allThere && fk != -1;
        allWritable = allWritable && WritableFolder(fk);
    }
    if (!allThere && !j.committed) {
        unsettled("a folder it names is not there any more or is another folder now" + std::string(kNothingChanged));
        return;
    }
    if (!allWritable) {
        unsettled("the folder may not be written, so it could not be settled: the files it names may be as the "
                  "interrupted change left them. Make the folder writable and open a file in it again to settle it");
        return;
    }
    // Nothing is removed or renamed before it is known that the whole change
    // can be undone: a file the undo removes is gone for good when the older
    // copy it makes way for turns out to be missing.
    if (!j.committed) {
        if (const std::string blocked = UndoBlocked(j.steps, folders); !blocked.empty()) {
            unsettled("it could not be undone whole: " + blocked + kNothingChanged);
            return;
        }
    }
    const std::size_t keptBefore = r.kept.size();
    if (j.committed) {
        FinishSteps(j.steps, folders, r);
    } else {
        std::vector<std::string> stuck;
        const bool undone = UndoSteps(j.steps, folders, r, stuck);
        // A file the undo kept in a working folder (not the one the change
        // put there) keeps the folder, and the journal that claims it, for as
        // long as the file is there.
        std::vector<std::string> inWork;
        for (std::size_t k = 1; k < j.places.size(); ++k) {
            const std::string inside = folders.PathOf(static_cast<int>(k), std::string());
            for (std::size_t i = keptBefore; i < r.kept.size() && !WorkFolderOf(j, k, f.me).empty(); ++i)
                if (r.kept[i].rfind(inside, 0) == 0)
                    inWork.push_back(r.kept[i].substr(0, r.kept[i].find(" (")));
        }
        if (!undone) {
            std::string why = "it could not be undone whole:";
            for (const std::string& s : stuck)
                why += " " + s + ";";
            why += " make these files and their folder writable and open a file here again to finish undoing it";
            unsettled(why, true);
            return;
        }
        if (!inWork.empty()) {
            std::string why = "a file in its working folder is not the one the change put there and stays with "
                              "the folder:";
            for (const std::string& w : inWork)
                why += " " + w + ";";
            why += " the rest of the change was undone. If you want the file, move it out of that folder, then "
                   "open a file here again";
            unsettled(why, true);
            r.unsettled.back().names.clear();  // the files of the folder were put back: they open
            return;
        }
    }
    // An older copy the change kept that is still beside its file (one that is
    // not the file the journal recorded: the folder was restored from a
    // backup, or files were copied into it) leaves the files mixed: the
    // journal stays, and the files are refused with what makes them whole.
    for (const RecordedFileStep& s : j.steps) {
        if (s.kind == FileStepKind::Keep && ExistsIn(folders.Fd(s.placeB), s.nameB)) {
            unsettled(std::string(j.committed ? "the change was complete, but older copies it kept are still beside "
                                                "its files and are not the files it kept"
                                              : "its files here are not all the ones the change made or kept (the "
                                                "folder was restored from a backup, or files were copied into it), "
                                                "so it could not be undone whole") +
                      "; the files that are not the change's were kept as they are",
                      true);
            return;
        }
    }
    ::unlinkat(f.fd, x.name.c_str(), 0);
}

// What ended processes left under the program's own names: their temporary
// files and working folders go, the lock files of runs that nobody holds go,
// and older copies that no record claims stay and are named (their files are
// refused when opened until the user has chosen).
void CleanLeftovers(const Folder& f, const Claims& claims, FolderRecovery& r)
{
    for (const std::string& name : f.names) {
        const std::string path = f.Path(name);
        if (name.rfind(kLockStem, 0) == 0) {
            // The lock file of a run whose last holder was ended before it
            // removed it: removed holding all of it, as a holder removes it,
            // whoever made it, where this user may write it.
            struct stat st {};
            if (!f.writable || ::fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_size > 4096)
                continue;
            const int fd = ::openat(f.fd, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0) {
                if (LockWhole(fd) && StillNamed(f.fd, name, fd) && ::unlinkat(f.fd, name.c_str(), 0) == 0)
                    r.removed.push_back(path);
                ::close(fd);
            } else if ((errno == EACCES || errno == EPERM) && !HoldsLockAt(f.fd, name)) {
                r.kept.push_back(path + " (the lock file of a run left by a step of " + UserText(st.st_uid) +
                                 " that ended; you may not write it, so your steps on that run are refused until "
                                 "that user's program, or that user, removes it)");
            }
            continue;
        }
        OwnName own;
        if (!ParseOwnName(name, own) || own.kind == "journal" || claims.names.count(name) ||
            claims.places.count(name) || claims.processes.count({own.uid, own.pid}))
            continue;
        struct stat st {};
        if (::fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool mine = own.uid == static_cast<long long>(f.me) && MayBeOwnedBy(f, st.st_uid, f.me);
        // (A file under this process's number that it did not name was left
        // by an ended process that had the number before.)
        const bool ended = own.pid != static_cast<long>(::getpid()) ? !ProcessRuns(own.pid) : !OwnNameGivenHere(name);
        if (own.kind == "tmp") {
            // A temporary file still written (its writer holds a lock on it
            // until it has its name, also from another container or machine)
            // stays; another user's is that user's.
            if (mine && ended && S_ISREG(st.st_mode) && f.writable && !HoldsLockAt(f.fd, name) &&
                ::unlinkat(f.fd, name.c_str(), 0) == 0)
                r.removed.push_back(path);
        } else if (own.kind == "bak") {
            if (!S_ISREG(st.st_mode) || claims.blind)
                continue;
            struct stat target {};
            const bool second = ::fstatat(f.fd, own.base.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
                                target.st_dev == st.st_dev && target.st_ino == st.st_ino;
            if (second) {
                // A second name of the file in place: nothing of value.
                if (mine && ended && f.writable && ::unlinkat(f.fd, name.c_str(), 0) == 0)
                    r.removed.push_back(path);
                continue;
            }
            // An older copy of a file whose change left no record here: the
            // file beside it may be newer than the other files of its set.
            UnsettledChange u;
            u.reason = "an older copy " + name + " of " + own.base + " lies beside it, left by a change of " +
                       UserText(own.uid) + " that left no record here";
            u.names = {name, own.base};
            RecordedFileStep s;
            s.kind = FileStepKind::Keep;
            s.nameA = own.base;
            s.nameB = name;
            u.steps = std::make_shared<const std::vector<RecordedFileStep>>(std::vector<RecordedFileStep>{s});
            u.stepsKnown = false;
            r.unsettled.push_back(std::move(u));
        } else if (own.kind == "work" && mine && ended && S_ISDIR(st.st_mode) && f.writable && !claims.blind) {
            CallRecoveryActHook(path);
            if (RemoveFolderAt(f.fd, name, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)))
                r.removed.push_back(path);
        }
    }
}

}  // namespace

FolderRecovery RecoverInterruptedChanges(const std::string& folder)
{
    FolderRecovery r;
    Folder f;
    if (!FindRecords(folder, f))
        return r;
    Claims claims;
    for (const std::string& name : f.names) {
        if (name.rfind(kJournalStem, 0) != 0 && name.rfind(kOldJournalStem, 0) != 0)
            continue;
        Journal x;
        x.name = name;
        ValidateJournal(f, x);
        if (x.recalled) {
            r.unsettled.push_back(Recalled(f, x, std::move(x.known), claims));
            continue;
        }
        switch (x.verdict) {
        case Verdict::Skip:
            break;
        case Verdict::Own:
            StepNames(x.j, claims);
            break;
        case Verdict::Running: {
            RunningChange busy;
            busy.journal = f.Path(name);
            busy.process = x.parsed && x.j.pid > 0 ? x.j.pid : x.own.pid;
            busy.who = WriterText(x, x.parsed ? x.j.host : std::string());
            if (x.parsed)
                busy.names = StepNames(x.j, claims);
            if (x.named) {
                claims.processes.insert({x.own.uid, x.own.pid});
                const std::vector<std::string> more = LeftoverNames(f, x.own.uid, x.own.pid, false);
                busy.names.insert(busy.names.end(), more.begin(), more.end());
            }
            r.busy.push_back(std::move(busy));
            break;
        }
        case Verdict::Elsewhere:
        case Verdict::Refused:
            r.unsettled.push_back(NotActedOn(f, x, claims, false, true));
            if (!x.key.empty())
                Remember(x.key, ToRemember(x, r.unsettled.back()));
            break;
        case Verdict::Settle:
            SettleJournal(f, x, claims, r);
            break;
        }
    }
    CleanLeftovers(f, claims, r);
    if (!r.restored.empty() || !r.removed.empty() || !r.finished.empty())
        SyncFolder(f.dir);
    return r;
}

std::string UnsettledChangeNaming(const std::string& folder, const std::function<bool(const std::string&)>& concerns)
{
    Folder f;
    if (!FindRecords(folder, f))
        return std::string();
    Claims claims;
    for (const std::string& name : f.names) {
        OwnName own;
        if (ParseOwnName(name, own) && own.kind == "bak" && concerns(own.base))
            return f.Path(name);
        if (name.rfind(kJournalStem, 0) != 0 && name.rfind(kOldJournalStem, 0) != 0)
            continue;
        Journal x;
        x.name = name;
        ValidateJournal(f, x);
        if (x.verdict == Verdict::Skip || x.verdict == Verdict::Own)
            continue;
        std::vector<std::string> names = x.recalled ? x.known.names : std::vector<std::string>();
        if (x.parsed) {
            const std::vector<std::string> steps = StepNames(x.j, claims);
            names.insert(names.end(), steps.begin(), steps.end());
        }
        if (x.named) {
            const std::vector<std::string> left = LeftoverNames(f, x.own.uid, x.own.pid, false);
            names.insert(names.end(), left.begin(), left.end());
        }
        if (std::any_of(names.begin(), names.end(), concerns))
            return f.Path(name);
    }
    return std::string();
}

void SetRunLockRule(std::function<bool(const std::string& stem, const std::string& name)> covers)
{
    std::lock_guard<std::mutex> lock(g_runLocksMutex);
    g_runLockRule = std::move(covers);
}

void NoteRunLockHeld(int fd, bool held)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    const std::pair<std::uint64_t, std::uint64_t> key{static_cast<std::uint64_t>(st.st_dev),
                                                      static_cast<std::uint64_t>(st.st_ino)};
    std::lock_guard<std::mutex> lock(g_runLocksMutex);
    if (held) {
        ++g_ownRunLocks[key];
    } else if (const auto it = g_ownRunLocks.find(key); it != g_ownRunLocks.end() && --it->second <= 0) {
        g_ownRunLocks.erase(it);
    }
}
