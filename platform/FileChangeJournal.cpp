/*
 * Logs file steps in a locked, checksummed journal, and undoes or finishes them from the copy kept
 * in memory. Begin opens the journal and enters the object in g_journals, Record puts steps on the
 * disk before m_steps takes them, and Commit or RollBack works through m_steps and makes the
 * object inactive again. m_chain, m_places and m_steps have to match the lines written, so a
 * failed Record puts the first two back. g_journalsMutex guards the list through which
 * RecordMadeFile reaches journals begun on other threads.
 */
#include "platform/FileChangeJournal.h"

#include "platform/FileChangeJournalText.h"
#include "platform/ReplacingFile.h"
#include "platform/SideThread.h"
#include "platform/StatusText.h"
#include "platform/StepLimits.h"
#include "platform/UnansweredDialogs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace gyjournal;

namespace {

// Journals and other program names count separately; with the process number in the name, the
// count keeps names made by one process apart.
std::atomic<unsigned> g_journalCounter{0};
std::atomic<unsigned> g_nameCounter{0};
std::mutex g_hookMutex;
std::function<void(std::size_t)> g_stepHook;

// The active journals, which may wait for the identity of a file they create
// (written by another thread than the one that began the change: a project's
// header after its creation task).
std::mutex g_journalsMutex;
std::vector<FileChangeJournal*> g_journals;

void CallStepHook(std::size_t steps)
{
    std::function<void(std::size_t)> hook;
    {
        // The hook is copied under the lock and called outside it, so a hook may call
        // SetFileChangeStepHook without a deadlock.
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_stepHook;
    }
    if (hook)
        hook(steps);
}

// Works on the text alone and resolves no links: "/a/b/../c" becomes "/a/c" even where b is a
// link. Code that compares folders therefore passes the result through fs::canonical. If the
// absolute path can't be formed, the path comes back as given.
std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::absolute(path.empty() ? std::string(".") : path, ec);
    return ec ? path : p.lexically_normal().string();
}

bool WriteAllTo(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // One write may take less than it was given: after 5 of 12 bytes the loop goes on with the
        // other 7. An interrupted call is repeated. When false is returned, part of the text may
        // already be in the file.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void Forget(FileChangeJournal* journal)
{
    std::lock_guard<std::mutex> lock(g_journalsMutex);
    g_journals.erase(std::remove(g_journals.begin(), g_journals.end(), journal), g_journals.end());
}

std::string ProgramName(const std::string& target, const char* kind)
{
    return target + ".gyrolux~" + kind + "-" + std::to_string(::getuid()) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_nameCounter.fetch_add(1));
}

std::string FreeProgramName(const std::string& target, const char* kind)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = ProgramName(target, kind);
        struct stat st {};
        // lstat doesn't follow links, so a dangling link counts as a taken name. The name is not
        // reserved: another process can still take it before the caller creates the file.
        if (::lstat(name.c_str(), &st) != 0) {
            NoteOwnNameGiven(name);
            return name;
        }
    }
    std::string name = ProgramName(target, kind);
    NoteOwnNameGiven(name);
    return name;
}

}  // namespace

// Compares the open descriptor's device and inode instead of paths, so a journal is recognised
// under whatever name it was reached. The caller must not hold g_journalsMutex.
bool gyjournal::IsActiveJournalOfThisProcess(std::uint64_t device, std::uint64_t inode)
{
    std::lock_guard<std::mutex> lock(g_journalsMutex);
    for (const FileChangeJournal* j : g_journals) {
        struct stat st {};
        if (j->Active() && ::fstat(j->Descriptor(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device &&
            static_cast<std::uint64_t>(st.st_ino) == inode)
            return true;
    }
    return false;
}

FileStamp FileStampOf(const std::string& path)
{
    return StampAt(AT_FDCWD, path);
}

// ---- FileChangeJournal ----------------------------------------------------------------

FileChangeJournal::~FileChangeJournal()
{
    if (Active())
        RollBack();
    Forget(this);
}

bool FileChangeJournal::Begin(const std::string& folder, std::string& error)
{
    // Beginning again on an active journal undoes the change in progress; it isn't committed.
    if (Active())
        RollBack();
    m_error = 0;
    m_folder = AbsolutePath(folder);
    // What an ended process left here is settled first: its interrupted
    // change, undone later, would undo this change's files with its own.
    ReportFolderRecovery(RecoverInterruptedChanges(m_folder), m_folder);
    std::error_code ec;
    // The resolved path becomes place 0. PlaceOf compares resolved paths, so files reached through
    // a link to this folder still match it.
    const std::string real = fs::canonical(m_folder, ec).string();
    const int dfd = ec ? -1 : ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat fst {};
    if (dfd < 0 || ::fstat(dfd, &fst) != 0) {
        m_error = ENOENT;
        error = "the folder > " + m_folder + " < does not exist";
        if (dfd >= 0)
            ::close(dfd);
        return false;
    }
    // Closes dfd on the way out, so a return through this lambda must not close it again. The
    // error number comes in as an argument because later calls may change errno.
    const auto failed = [&](int why, const std::string& what) {
        m_error = why;
        error = what + " (" + SystemErrorText(why) + ")";
        ::close(dfd);
        return false;
    };
    // O_EXCL makes an existing name fail with EEXIST, and the next round tries the next number;
    // other errors end the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tail = std::to_string(::getuid()) + "-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(g_journalCounter.fetch_add(1));
        const std::string name = std::string(kJournalStem) + tail;
        // Made under its own name and locked at once: the lock is on the file
        // the name stands for, on every file system (one that gives a second
        // name a node of its own included). Another process that reads it
        // before its heading is whole finds it locked, or its process running.
        const int fd =
            ::openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failed(errno, "the record of the change could not be written in the folder > " + m_folder + " <");
        }
        // The lock tells other processes that the change is going on; it is
        // held until the journal is gone.
        struct flock fl {};
        // Start and length stay zero, which locks the whole file however far it grows. An F_OFD
        // lock belongs to this open file, so closing another descriptor of the same file in this
        // process doesn't drop it.
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // A file system that refuses the lock doesn't stop the change; the heading records the
        // result as "locked" 1 or 0.
        const bool locked = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        // Those who share the folder see the change (and honour it).
        ShareWithFolder(fd, fst, false);
        // Each attempt starts a new chain. Line advances it, so the heading's lines must be built
        // in the order they are written.
        m_chain = 0;
        std::string header = Line(kJournalHeader);
        header += Line("process\t" + std::to_string(::getpid()));
        header += Line("user\t" + std::to_string(::getuid()));
        header += Line("host\t" + Escape(HostName()));
        header += Line("machine\t" + Escape(MachineId()));
        header += Line("boot\t" + Escape(BootId()));
        if (const std::string started = ProcessStartTime(::getpid()); !started.empty())
            header += Line("started\t" + started);
        if (const std::string pidns = PidNamespace(); !pidns.empty())
            header += Line("pidns\t" + pidns);
        header += Line(std::string("locked\t") + (locked ? "1" : "0"));
        header += Line("folder\t" + std::to_string(fst.st_dev) + "\t" + std::to_string(fst.st_ino));
        int why = 0;
        if (!WriteAllTo(fd, header) || ::fdatasync(fd) != 0) {
            why = errno != 0 ? errno : EIO;
        } else {
            // Known as this process's own from the moment it is whole.
            m_fd = fd;
            m_path = (fs::path(m_folder) / name).string();
            m_places = {Place{real, static_cast<std::uint64_t>(fst.st_dev), static_cast<std::uint64_t>(fst.st_ino)}};
            m_steps.clear();
            // This guard ends with the else block. It must not reach further, because Forget below
            // takes the same mutex.
            std::lock_guard<std::mutex> lock(g_journalsMutex);
            g_journals.push_back(this);
        }
        // Flushing the file doesn't secure its name in the folder; the folder needs its own flush
        // to survive a power cut. EINVAL and EROFS are accepted as a folder that can't be flushed.
        if (why == 0 && ::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS) {
            why = errno;
            Forget(this);
            m_fd = -1;
            m_path.clear();
        }
        if (why != 0) {
            ::unlinkat(dfd, name.c_str(), 0);
            ::close(fd);
            return failed(why, "the record of the change could not be written in the folder > " + m_folder + " <");
        }
        ::close(dfd);
        return true;
    }
    return failed(EEXIST, "the record of the change could not be written in the folder > " + m_folder + " <");
}

// Returns the content, a tab, the checksum and a line end, and moves m_chain on. A line that is
// built but not written breaks the chain for its successors, so callers put m_chain back when the
// write fails.
std::string FileChangeJournal::Line(const std::string& content)
{
    m_chain = ChainedChecksum(m_chain, content);
    return content + "\t" + ChecksumText(m_chain) + "\n";
}

bool FileChangeJournal::Append(const std::string& lines)
{
    return WriteAllTo(m_fd, lines) && ::fdatasync(m_fd) == 0;
}

bool FileChangeJournal::PlaceOf(const std::string& path, int& place, std::string& name, std::string& declarations)
{
    const fs::path p = AbsolutePath(path);
    name = p.filename().string();
    if (!IsPlainName(name))
        return false;
    std::error_code ec;
    const std::string folder = fs::canonical(p.parent_path(), ec).string();
    if (ec)
        return false;
    // A folder already declared keeps its number, so files in one folder share a single "place"
    // line.
    for (std::size_t k = 0; k < m_places.size(); ++k) {
        if (m_places[k].path == folder) {
            place = static_cast<int>(k);
            return true;
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The number is the index in m_places: with only the journal's own folder known, the next one
    // becomes 1. The declaration goes into the caller's text, which has to place it ahead of the
    // step that uses the number.
    place = static_cast<int>(m_places.size());
    m_places.push_back(Place{folder, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
    declarations += Line("place\t" + std::to_string(place) + "\t" + Escape(folder) + "\t" + std::to_string(st.st_dev) +
                         "\t" + std::to_string(st.st_ino));
    return true;
}

bool FileChangeJournal::Record(const std::vector<Step>& steps)
{
    if (!Active())
        return false;
    CallStepHook(m_steps.size());
    // PlaceOf and Line change m_chain and m_places before anything is on the disk. These copies
    // let fail() take the whole batch back, including folders declared for earlier steps in it.
    const std::uint32_t chain = m_chain;
    const std::size_t places = m_places.size();
    std::vector<RecordedFileStep> recorded;
    std::string text;
    const auto fail = [&] {
        m_chain = chain;
        m_places.resize(places);
        return false;
    };
    for (const Step& step : steps) {
        RecordedFileStep r;
        r.kind = step.kind;
        std::string declarations;
        if (!PlaceOf(step.a, r.placeA, r.nameA, declarations))
            return fail();
        switch (step.kind) {
        case Step::Kind::Keep:
        case Step::Kind::Move:
            if (!PlaceOf(step.b, r.placeB, r.nameB, declarations))
                return fail();
            // Taken before the step is made, while the file still has its old name. Without a
            // regular file there is no valid stamp, and the batch is refused.
            r.stamp = FileStampOf(step.a);
            if (!r.stamp.valid)
                return fail();
            break;
        case Step::Kind::Create:
            // With no source file the stamp stays invalid, which marks the step as waiting for
            // MadeFile to fill it in.
            if (!step.b.empty()) {
                r.stamp = FileStampOf(step.b);
                if (!r.stamp.valid)
                    return fail();
            }
            break;
        }
        // PlaceOf has already chained the declarations, so they must stand before the step's line;
        // swapped, the checksums would no longer follow one another.
        text += declarations + Line(StepContent(r));
        recorded.push_back(std::move(r));
    }
    if (!Append(text))
        return fail();
    // Reached only after the flush, so Commit and RollBack work on steps that the disk holds too.
    m_steps.insert(m_steps.end(), recorded.begin(), recorded.end());
    return true;
}

bool FileChangeJournal::Keep(const std::string& target, const std::string& backup)
{
    return Record({{Step::Kind::Keep, target, backup}});
}

bool FileChangeJournal::Create(const std::string& target, const std::string& madeFrom)
{
    return Record({{Step::Kind::Create, target, madeFrom}});
}

bool FileChangeJournal::Move(const std::string& from, const std::string& to)
{
    return Record({{Step::Kind::Move, from, to}});
}

// The return value tells whether this journal has a Create waiting for the target, and ok whether
// the stamp was recorded. A failed write therefore gives true with ok false, which also ends the
// caller's search.
bool FileChangeJournal::MadeFile(const std::string& target, const std::string& temporary, bool& ok)
{
    const fs::path p = AbsolutePath(target);
    std::error_code ec;
    const std::string folder = fs::canonical(p.parent_path(), ec).string();
    if (ec)
        return false;
    const std::string name = p.filename().string();
    for (RecordedFileStep& s : m_steps) {
        if (s.kind != Step::Kind::Create || s.stamp.valid || s.nameA != name ||
            m_places[static_cast<std::size_t>(s.placeA)].path != folder)
            continue;
        // The stamp goes into a copy first; if it can't be written, the step in m_steps keeps
        // waiting.
        RecordedFileStep made = s;
        made.stamp = FileStampOf(temporary);
        const std::uint32_t chain = m_chain;
        if (!made.stamp.valid || !Append(Line(MadeContent(made)))) {
            m_chain = chain;
            ok = false;
            return true;
        }
        s.stamp = made.stamp;
        return true;
    }
    return false;
}

bool FileChangeJournal::RecordMadeFile(const std::string& target, const std::string& temporary)
{
    // Stays true when no journal waits for the target, so a plain replacing write outside a change
    // isn't held up. The mutex is held through the write and its flush.
    bool ok = true;
    std::lock_guard<std::mutex> lock(g_journalsMutex);
    for (FileChangeJournal* j : g_journals)
        if (j->Active() && j->MadeFile(target, temporary, ok))
            break;
    return ok;
}

bool FileChangeJournal::Commit()
{
    if (!Active())
        return false;
    CallStepHook(m_steps.size());
    const bool marked = Append(Line("committed"));
    // Without the mark, removing the journal is the commit (the kept old
    // files then go after it).
    if (!marked && ::unlink(m_path.c_str()) != 0)
        return false;
    CallStepHook(m_steps.size() + 1);
    PlaceFolders folders;
    for (const Place& p : m_places)
        folders.Open(p.path, p.device, p.inode);
    // The kept old files go several at a time: a removal waits for the
    // disk's records, which serve several removals at once.
    constexpr std::size_t kRemoving = 8;
    // Keep steps alone leave an old copy behind: a change of Keep, Create, Keep has two files to
    // remove.
    std::vector<RecordedFileStep> kept;
    std::copy_if(m_steps.begin(), m_steps.end(), std::back_inserter(kept),
                 [](const RecordedFileStep& s) { return s.kind == FileStepKind::Keep; });
    gy::ForEachOnThreads(kept.size(), kRemoving, [&](std::size_t i) {
        // Each task has its own result object, so the threads don't write to a shared one. The
        // result is dropped: the change is already committed, and an old copy that can't be
        // removed doesn't turn it into a failure.
        FolderRecovery ignored;
        FinishSteps({kept[i]}, folders, ignored);
    });
    ::close(m_fd);
    m_fd = -1;
    // An unmarked journal was already removed above, where the removal itself was the commit.
    if (marked)
        ::unlink(m_path.c_str());
    SyncFolder(m_folder);
    m_path.clear();
    m_steps.clear();
    Forget(this);
    return true;
}

bool FileChangeJournal::RollBack(std::vector<std::string>* notPutBack)
{
    if (!Active())
        return true;
    PlaceFolders folders;
    for (const Place& p : m_places)
        folders.Open(p.path, p.device, p.inode);
    FolderRecovery done;
    std::vector<std::string> stuck;
    // Nothing is undone unless all of it can be (a file removed before an
    // older copy turns out to be missing is lost); the journal then stays,
    // and the next recovery names the files and what makes them whole.
    const std::string blocked = UndoBlocked(m_steps, folders);
    if (!blocked.empty())
        stuck.push_back(blocked);
    // UndoSteps isn't run when something is blocked; the blocking text is then the one entry in
    // stuck.
    const bool ok = blocked.empty() && UndoSteps(m_steps, folders, done, stuck);
    ::close(m_fd);
    // Closing gives up the lock, so a later recovery can take a journal that stays on the disk.
    // The object becomes inactive whether or not the undo worked.
    m_fd = -1;
    // notPutBack is written on failure only; after a success it keeps what the caller had in it.
    if (ok) {
        ::unlink(m_path.c_str());
        SyncFolder(m_folder);
    } else if (notPutBack) {
        *notPutBack = stuck;
    }
    m_path.clear();
    m_steps.clear();
    Forget(this);
    return ok;
}

std::string FreeBackupName(const std::string& target)
{
    return FreeProgramName(target, "bak");
}

std::string FreeTemporaryName(const std::string& target)
{
    return FreeProgramName(target, "tmp");
}

// Returns a bare name without a folder and doesn't look whether it is taken, for example
// ".gyrolux~work-merge-1000-4321-7" for "merge".
std::string WorkFolderName(const std::string& what)
{
    std::string name = ".gyrolux~work-" + what + "-" + std::to_string(::getuid()) + "-" +
                       std::to_string(::getpid()) + "-" + std::to_string(g_nameCounter.fetch_add(1));
    NoteOwnNameGiven(name);
    return name;
}

bool MoveOrCopyFile(const std::string& from, const std::string& to, std::error_code& ec)
{
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    // Copying can help only across file systems; any other error, such as a missing source, is
    // final.
    if (ec != std::errc::cross_device_link)
        return false;
    // A second error code keeps the rename's error in ec. It stays there even when the copy
    // succeeds, so callers must go by the return value.
    std::error_code ec2;
    if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec2)) {
        const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        // The order matters: the original goes only once the copy's contents and its name in the
        // folder are flushed, so a power cut leaves at least one whole file.
        if (synced && SyncFolder(fs::path(to).parent_path()) && fs::remove(from, ec2))
            return true;
    }
    fs::remove(to, ec2);
    return false;
}

bool ProcessRuns(long pid)
{
    // Zero and negative numbers address process groups in kill, not one process, so they are
    // turned away first.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only checks the process. EPERM means that it exists but
    // belongs to somebody else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void SetFileChangeStepHook(std::function<void(std::size_t steps)> hook)
{
    // An empty function switches the hook off, as CallStepHook tests its copy before calling it.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_stepHook = std::move(hook);
}
