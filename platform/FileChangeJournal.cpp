#include "platform/FileChangeJournal.h"

#include "platform/ReplacingFile.h"
#include "platform/StatusText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kJournalHeader = "Gyrolux file change journal 1";
const char* const kJournalStem = ".gyrolux-journal-";

std::atomic<unsigned> g_journalCounter{0};
std::atomic<unsigned> g_backupCounter{0};
std::mutex g_hookMutex;
std::function<void(std::size_t)> g_stepHook;

void CallStepHook(std::size_t steps)
{
    std::function<void(std::size_t)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_stepHook;
    }
    if (hook)
        hook(steps);
}

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

// The machine's identity where the system keeps one ("" otherwise).
std::string MachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (std::getline(in, id) && !id.empty())
            return id;
    }
    return std::string();
}

std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Paths in a journal line: tab-separated, with tabs, line ends and
// backslashes escaped.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> SplitLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// The path with its folder's links resolved, to compare paths named through
// different links or relative folders.
std::string RealPath(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec).lexically_normal();
    const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    return ec ? p.string() : (folder / p.filename()).string();
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool SameInode(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool HoldsLock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

using JournalStep = FileChangeJournal::Step;

// Undoes the steps newest first. The files that could not be put back go to
// `stuck` and the renames still to make by hand to `left`.
bool UndoSteps(const std::vector<JournalStep>& steps, std::vector<std::string>& restored,
               std::vector<std::string>& stuck, std::vector<std::string>& left)
{
    bool ok = true;
    const auto failed = [&](const std::string& path, const std::string& how) {
        ok = false;
        stuck.push_back(path);
        left.push_back(how);
    };
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        switch (it->kind) {
        case JournalStep::Kind::Move:
            if (!Exists(it->a) && Exists(it->b)) {
                if (std::error_code ec; MoveOrCopyFile(it->b, it->a, ec))
                    restored.push_back(it->a);
                else
                    failed(it->b, "rename > " + it->b + " < to > " + it->a + " <");
            }
            break;
        case JournalStep::Kind::Keep:
            if (Exists(it->b)) {
                // A second name of the file still in place renames onto
                // itself and stays: it is removed then.
                const bool replaced = !SameInode(it->a, it->b);
                if (::rename(it->b.c_str(), it->a.c_str()) == 0) {
                    if (Exists(it->b) && SameInode(it->a, it->b))
                        ::unlink(it->b.c_str());
                    if (replaced)
                        restored.push_back(it->a);
                } else {
                    failed(it->b, "rename > " + it->b + " < to > " + it->a + " <");
                }
            }
            break;
        case JournalStep::Kind::Create:
            if (Exists(it->a) && ::unlink(it->a.c_str()) != 0)
                failed(it->a, "remove > " + it->a + " <");
            break;
        }
    }
    return ok;
}

// The kept old files of a committed change go.
void FinishSteps(const std::vector<JournalStep>& steps, std::vector<std::string>& finished)
{
    for (const JournalStep& s : steps)
        if (s.kind == JournalStep::Kind::Keep && Exists(s.b) && ::unlink(s.b.c_str()) == 0)
            finished.push_back(s.b);
}

struct JournalFile {
    long pid = 0;
    std::string host, machine, boot;
    bool locked = false;  // the writer held a lock on it
    bool committed = false;
    std::vector<JournalStep> steps;
};

bool ReadJournal(const std::string& path, JournalFile& j)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader)
        return false;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitLine(line);
        const std::string& key = f[0];
        if (key == "process" && f.size() == 2) {
            j.pid = std::strtol(f[1].c_str(), nullptr, 10);
        } else if (key == "host" && f.size() == 2) {
            j.host = f[1];
        } else if (key == "machine" && f.size() == 2) {
            j.machine = f[1];
        } else if (key == "boot" && f.size() == 2) {
            j.boot = f[1];
        } else if (key == "locked" && f.size() == 2) {
            j.locked = f[1] == "1";
        } else if (key == "keep" && f.size() == 3) {
            j.steps.push_back({JournalStep::Kind::Keep, f[1], f[2]});
        } else if (key == "create" && f.size() == 2) {
            j.steps.push_back({JournalStep::Kind::Create, f[1], std::string()});
        } else if (key == "move" && f.size() == 3) {
            j.steps.push_back({JournalStep::Kind::Move, f[1], f[2]});
        } else if (key == "committed") {
            j.committed = true;
        }
        // A line cut short by the end of its process is no step.
    }
    return j.pid > 0;
}

enum class Owner { This, Running, Elsewhere, Ended };

Owner JournalOwner(const std::string& path, const JournalFile& j)
{
    // The same machine has the same name and, where both sides know it, the
    // same identity (a renamed machine counts as another one: its changes are
    // then left alone, never undone by mistake).
    const std::string machine = MachineId();
    const bool thisMachine =
        j.host == HostName() && (j.machine.empty() || machine.empty() || j.machine == machine);
    const bool thisBoot = thisMachine && j.boot == BootId();
    if (thisBoot && j.pid == static_cast<long>(::getpid()))
        return Owner::This;
    if (HoldsLock(path))
        return Owner::Running;
    // Whether a process of another machine still runs cannot be told from
    // here: a network file system need not show this machine its lock. Its
    // change is settled on its own machine.
    if (!thisMachine)
        return Owner::Elsewhere;
    if (!thisBoot)
        return Owner::Ended;  // the machine has started again since
    // A lock that was held and is gone: its process ended.
    if (j.locked)
        return Owner::Ended;
    return ProcessRuns(j.pid) ? Owner::Running : Owner::Ended;
}

// What an ended process may have left beside its files.
enum class Leftover { None, Folder, Temporary, Backup };

// The kind of leftover the name is, with its target's name (a working
// folder: what it was for) and its process.
Leftover ParseLeftover(const std::string& name, std::string& base, long& pid)
{
    // The program's files all have an extension ("run-1.stc.tmp123-4"): a
    // name without one ("notes.tmp2024-05") is nobody's leftover.
    static const std::regex tmp(R"(^(.+\.[A-Za-z][A-Za-z0-9]{0,7})\.tmp(\d{1,10})-\d{1,10}$)");
    static const std::regex bak(R"(^(.+\.[A-Za-z][A-Za-z0-9]{0,7})\.bak(\d{1,10})-\d{1,10}$)");
    static const std::regex dir(R"(^\.gyrolux-([a-z]+)-(\d{1,10})-\d{1,10}$)");
    // Most names of a folder have none of the marks: no expression runs on them.
    const struct {
        Leftover kind;
        const char* mark;
        const std::regex& form;
    } forms[] = {{Leftover::Folder, ".gyrolux-", dir},
                 {Leftover::Temporary, ".tmp", tmp},
                 {Leftover::Backup, ".bak", bak}};
    for (const auto& f : forms) {
        std::smatch m;
        if (name.find(f.mark) == std::string::npos || !std::regex_match(name, m, f.form))
            continue;
        base = m[1].str();
        pid = std::strtol(m[2].str().c_str(), nullptr, 10);
        // A journal is no working folder.
        if (pid > 0 && !(f.kind == Leftover::Folder && base == "journal"))
            return f.kind;
    }
    return Leftover::None;
}

bool EndedProcess(long pid)
{
    return pid != static_cast<long>(::getpid()) && !ProcessRuns(pid);
}

std::string NameList(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    std::string text;
    const std::size_t shown = std::min<std::size_t>(paths.size(), 4);
    for (std::size_t i = 0; i < shown; ++i)
        text += (i ? ", " : "") + fs::path(paths[i]).filename().string();
    if (paths.size() > shown)
        text += " and " + std::to_string(paths.size() - shown) + " more";
    return text;
}

}  // namespace

// ---- FileChangeJournal ----------------------------------------------------------------

FileChangeJournal::~FileChangeJournal()
{
    if (Active())
        RollBack();
}

bool FileChangeJournal::Begin(const std::string& folder, std::string& error)
{
    if (Active())
        RollBack();
    m_folder = AbsolutePath(folder.empty() ? std::string(".") : folder);
    // What an ended process left here is settled first: its interrupted
    // change, undone later, would undo this change's files with its own.
    if (const FolderRecovery settled = RecoverInterruptedChanges(m_folder); !settled.Nothing())
        GySetStatusText(settled.StatusText(m_folder));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (fs::path(m_folder) / (kJournalStem + std::to_string(::getpid()) + "-" +
                                                        std::to_string(g_journalCounter.fetch_add(1))))
                                     .string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = "can not create a file in the folder > " + m_folder + " < (" + std::strerror(errno) + ")";
            return false;
        }
        // The lock tells other processes that the change is going on.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        const bool locked = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        m_fd = fd;
        m_path = path;
        std::string header = std::string(kJournalHeader) + "\nprocess\t" + std::to_string(::getpid()) + "\nhost\t" +
                             Escape(HostName()) + "\nmachine\t" + Escape(MachineId()) + "\nboot\t" +
                             Escape(BootId()) + "\nlocked\t" +
                             (locked ? "1" : "0") + "\n";
        if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()) ||
            ::fdatasync(fd) != 0 || !SyncFolder(m_folder)) {
            error = "can not write the file > " + path + " <";
            ::close(fd);
            ::unlink(path.c_str());
            m_fd = -1;
            m_path.clear();
            return false;
        }
        m_steps.clear();
        return true;
    }
    error = "can not create a file in the folder > " + m_folder + " <";
    return false;
}

namespace {

std::string StepLine(const JournalStep& step)
{
    switch (step.kind) {
    case JournalStep::Kind::Keep: return "keep\t" + Escape(step.a) + "\t" + Escape(step.b);
    case JournalStep::Kind::Create: return "create\t" + Escape(step.a);
    case JournalStep::Kind::Move: return "move\t" + Escape(step.a) + "\t" + Escape(step.b);
    }
    return std::string();
}

}  // namespace

bool FileChangeJournal::Record(const std::vector<Step>& steps)
{
    if (!Active())
        return false;
    CallStepHook(m_steps.size());
    std::vector<Step> recorded;
    std::string text;
    for (const Step& step : steps) {
        Step r = step;
        r.a = AbsolutePath(r.a);
        if (r.kind != Step::Kind::Create)
            r.b = AbsolutePath(r.b);
        text += StepLine(r) + "\n";
        recorded.push_back(std::move(r));
    }
    if (::write(m_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fdatasync(m_fd) != 0)
        return false;
    m_steps.insert(m_steps.end(), recorded.begin(), recorded.end());
    return true;
}

bool FileChangeJournal::Keep(const std::string& target, const std::string& backup)
{
    return Record({{Step::Kind::Keep, target, backup}});
}

bool FileChangeJournal::Create(const std::string& target)
{
    return Record({{Step::Kind::Create, target, std::string()}});
}

bool FileChangeJournal::Move(const std::string& from, const std::string& to)
{
    return Record({{Step::Kind::Move, from, to}});
}

bool FileChangeJournal::Commit()
{
    if (!Active())
        return false;
    CallStepHook(m_steps.size());
    static const std::string mark = "committed\n";
    const bool marked =
        ::write(m_fd, mark.data(), mark.size()) == static_cast<ssize_t>(mark.size()) && ::fdatasync(m_fd) == 0;
    // Without the mark, removing the journal is the commit (the kept old
    // files then go after it).
    if (!marked && ::unlink(m_path.c_str()) != 0)
        return false;
    CallStepHook(m_steps.size() + 1);
    std::vector<std::string> finished;
    FinishSteps(m_steps, finished);
    ::close(m_fd);
    m_fd = -1;
    if (marked)
        ::unlink(m_path.c_str());
    SyncFolder(m_folder);
    m_path.clear();
    m_steps.clear();
    return true;
}

bool FileChangeJournal::RollBack(std::vector<std::string>* notPutBack)
{
    if (!Active())
        return true;
    std::vector<std::string> restored, stuck, left;
    const bool ok = UndoSteps(m_steps, restored, stuck, left);
    ::close(m_fd);
    m_fd = -1;
    if (ok) {
        ::unlink(m_path.c_str());
        SyncFolder(m_folder);
    } else if (notPutBack) {
        *notPutBack = stuck;
    }
    m_path.clear();
    m_steps.clear();
    return ok;
}

std::string FreeBackupName(const std::string& target)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name =
            target + ".bak" + std::to_string(::getpid()) + "-" + std::to_string(g_backupCounter.fetch_add(1));
        if (!Exists(name))
            return name;
    }
    return target + ".bak" + std::to_string(::getpid());
}

bool MoveOrCopyFile(const std::string& from, const std::string& to, std::error_code& ec)
{
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link)
        return false;
    std::error_code ec2;
    if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec2)) {
        const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (synced && SyncFolder(fs::path(to).parent_path()) && fs::remove(from, ec2))
            return true;
    }
    fs::remove(to, ec2);
    return false;
}

// ---- recovery ------------------------------------------------------------------------------

bool ProcessRuns(long pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

FolderRecovery RecoverInterruptedChanges(const std::string& folder)
{
    FolderRecovery r;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec && entries.empty())
        return r;

    // 1. Interrupted changes, undone (or finished when committed). The files
    // of a change that goes on, or that could not be undone, are not
    // leftovers: each of them may be the only copy of a user's file.
    std::set<std::string> inUse;
    const auto use = [&inUse](const JournalFile& j) {
        for (const JournalStep& s : j.steps) {
            inUse.insert(RealPath(s.a));
            if (!s.b.empty())
                inUse.insert(RealPath(s.b));
        }
    };
    for (const fs::path& p : entries) {
        const std::string name = p.filename().string();
        if (name.rfind(kJournalStem, 0) != 0 || !fs::is_regular_file(p, ec))
            continue;
        JournalFile j;
        if (!ReadJournal(p.string(), j))
            continue;
        switch (JournalOwner(p.string(), j)) {
        case Owner::This:
            continue;
        case Owner::Running:
            r.busy.push_back(p.string());
            use(j);
            continue;
        case Owner::Elsewhere:
            if (std::find(r.elsewhere.begin(), r.elsewhere.end(), j.host) == r.elsewhere.end())
                r.elsewhere.push_back(j.host);
            use(j);
            continue;
        case Owner::Ended:
            break;
        }
        if (j.committed) {
            FinishSteps(j.steps, r.finished);
            fs::remove(p, ec);
            continue;
        }
        std::vector<std::string> stuck, left;
        if (UndoSteps(j.steps, r.restored, stuck, left)) {
            fs::remove(p, ec);
            continue;
        }
        use(j);
        std::string text = "ERROR: A change of the files in > " + dir + " < was interrupted when process " +
                           std::to_string(j.pid) + " ended, and it could not be undone. To put the files back as " +
                           "they were, ";
        for (std::size_t i = 0; i < left.size(); ++i)
            text += (i ? ", " : "") + left[i];
        text += ", then remove > " + p.string() + " <.";
        r.error += (r.error.empty() ? "" : "\n\n") + text;
    }

    // 2. Leftovers of ended processes.
    const auto used = [&inUse](const fs::path& p) {
        const std::string path = RealPath(p.string());
        const auto below = inUse.lower_bound(path + "/");
        return inUse.count(path) || (below != inUse.end() && below->rfind(path + "/", 0) == 0);
    };
    // Only a name of a leftover is looked at on the disk: a folder of many
    // scanner or slice files takes no stat per file.
    for (const fs::path& p : entries) {
        std::string base;
        long pid = 0;
        const Leftover kind = ParseLeftover(p.filename().string(), base, pid);
        struct stat st {};
        if (kind == Leftover::None || !EndedProcess(pid) || ::lstat(p.c_str(), &st) != 0 ||
            !(kind == Leftover::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) || used(p))
            continue;
        switch (kind) {
        case Leftover::None:
            break;
        case Leftover::Folder:
            fs::remove_all(p, ec);
            if (!ec)
                r.removed.push_back(p.string());
            break;
        case Leftover::Temporary:
            // A temporary file still written (its writer holds a lock on it,
            // also from another machine) stays.
            if (!HoldsLock(p.string()) && ::unlink(p.c_str()) == 0)
                r.removed.push_back(p.string());
            break;
        case Leftover::Backup: {
            const std::string target = (p.parent_path() / base).string();
            if (SameInode(target, p.string())) {
                // A second name of the file in place: nothing of value.
                if (::unlink(p.c_str()) == 0)
                    r.removed.push_back(p.string());
            } else if (!Exists(target)) {
                // The only copy of a file that was moved aside.
                if (::rename(p.c_str(), target.c_str()) == 0)
                    r.restored.push_back(target);
            } else {
                r.kept.push_back(p.string());
            }
            break;
        }
        }
    }
    if (!r.restored.empty() || !r.removed.empty() || !r.finished.empty())
        SyncFolder(dir);
    return r;
}

std::string FolderRecovery::StatusText(const std::string& folder) const
{
    std::vector<std::string> parts;
    if (!restored.empty())
        parts.push_back("put back as they were before an interrupted change: " + NameList(restored));
    if (!removed.empty())
        parts.push_back("removed what ended processes left: " + NameList(removed));
    if (!kept.empty())
        parts.push_back("kept older copies whose standing is unknown: " + NameList(kept) +
                        " (rename one to its file's name to restore that file, or remove it)");
    if (!busy.empty())
        parts.push_back("files here are being changed by another process");
    for (const std::string& host : elsewhere)
        parts.push_back("a change of files here begun on the machine " + host +
                        " is not finished (it is settled when a file here is next opened there)");
    std::string text = error;
    if (!parts.empty()) {
        text += (text.empty() ? "" : " ") + std::string("In > ") + folder + " <: ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i ? "; " : "") + parts[i];
        text += ".";
    }
    return text;
}

void RecoverInterruptedChangesOnce(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    const std::string key = AbsolutePath(folder.empty() ? std::string(".") : folder);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(key).second)
            return;
    }
    const FolderRecovery r = RecoverInterruptedChanges(key);
    if (!r.Nothing())
        GySetStatusText(r.StatusText(key));
}

void SetFileChangeStepHook(std::function<void(std::size_t steps)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_stepHook = std::move(hook);
}
