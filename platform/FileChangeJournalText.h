#pragma once
// The inside of the file change journal (platform/FileChangeJournal.h): its
// text, read as outside input, and the undo and finish of its steps, which
// the writer's own rollback and the recovery of a folder share.

#include "platform/FileChangeJournal.h"

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace gyjournal {

inline constexpr const char* kJournalHeader = "Gyrolux file change journal 3";
// The journals of the version before, read alike (stamps without the fields
// a file can not share with a later one, no pid namespace).
inline constexpr const char* kJournalHeader2 = "Gyrolux file change journal 2";
inline constexpr const char* kJournalStem = ".gyrolux~journal-";
// The journals of an earlier version (whole paths, no identities).
inline constexpr const char* kOldJournalHeader = "Gyrolux file change journal 1";
inline constexpr const char* kOldJournalStem = ".gyrolux-journal-";
// The lock files of runs (document/edits/STCRunLock.h).
inline constexpr const char* kLockStem = ".gyrolux~lock-";
// The mark of every name the program gives its own files.
inline constexpr const char* kOwnMark = ".gyrolux~";

std::string HostName();
// A user as messages name one: "user ann (number 1001)", or "user number
// 1001" where the system knows no name for the number.
std::string UserText(long long uid);
std::string MachineId();
std::string BootId();
// The process number space this process lives in (a container has its own):
// the identity of its pid namespace ("" where it can not be told).
std::string PidNamespace();
// When the process of that number started, in clock ticks since the machine
// started ("" when no such process runs or it can not be told): a process
// number used again by another process has another start.
std::string ProcessStartTime(long pid);

// Fields of a line: tab-separated, with tabs, line ends and backslashes escaped.
std::string Escape(const std::string& s);
std::vector<std::string> SplitLine(const std::string& line);

// The checksum of a line chained over the lines before it (CRC-32 of the
// previous checksum's text and the line's content).
std::uint32_t ChainedChecksum(std::uint32_t previous, const std::string& content);
std::string ChecksumText(std::uint32_t sum);

// A name of a file inside a folder: not empty, no '/', not "." or "..".
bool IsPlainName(const std::string& name);
// A name of the program's own records (a journal, a run's lock file), which
// no change makes, replaces or removes.
bool IsRecordName(const std::string& name);

// The stamp of the regular file `name` in the folder fd (links not followed).
FileStamp StampAt(int folder, const std::string& name);
std::string StampText(const FileStamp& s);
bool ParseStamp(const std::string& text, FileStamp& s);

// A step's line (without its checksum), and the line that gives a Create the
// identity of the file it made.
std::string StepContent(const RecordedFileStep& s);
std::string MadeContent(const RecordedFileStep& s);

// A journal as read. problem is "" when it is sound.
struct ParsedJournal {
    int version = 0;  // 1: an earlier version's (whole paths); 2: the version before (read alike); 3: this one's
    long pid = 0;
    long long uid = -1;
    std::string host, machine, boot;
    std::string started;  // when its process started ("" when the journal does not say)
    std::string pidns;    // the pid namespace of its process ("" when the journal does not say)
    bool locked = false;
    bool hasFolder = false;
    std::uint64_t device = 0, inode = 0;
    struct Place {
        std::string path;
        std::uint64_t device = 0, inode = 0;
    };
    std::vector<Place> places;  // [0] is the journal's own folder
    std::vector<RecordedFileStep> steps;
    bool committed = false;
    bool cutShort = false;  // a last line without its line end was left out
    bool headless = false;  // it ends before its heading is whole (its writer may be writing it now)
    std::string problem;
};

ParsedJournal ParseJournal(const std::string& text);

// The folders a journal's steps are in, opened and checked against the
// identities the journal recorded: a folder that is not the one it was has
// no descriptor (-1), and its steps are never acted on.
class PlaceFolders {
public:
    PlaceFolders() = default;
    ~PlaceFolders();
    PlaceFolders(const PlaceFolders&) = delete;
    PlaceFolders& operator=(const PlaceFolders&) = delete;

    // Opens path when it is still the folder with that identity.
    void Open(const std::string& path, std::uint64_t device, std::uint64_t inode);
    // The same for the folder `name` inside the open folder `parent` (shown as `path`).
    void OpenIn(int parent, const std::string& name, const std::string& path, std::uint64_t device,
                std::uint64_t inode);
    // A folder already opened (not closed by this object).
    void Borrow(int fd, const std::string& path);
    int Fd(int place) const;
    std::string PathOf(int place, const std::string& name) const;
    std::size_t Count() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
    std::vector<bool> m_own;
    std::vector<std::string> m_paths;
};

// Whether a file holds the bytes a recorded stamp was taken of, as far as
// the stamp tells: the same size and the same first and last 4 KiB (where
// either stamp has no checksum of them, the same file unchanged). Judges
// files by what they hold where their identity is gone (a copy, a folder
// put back from a backup).
bool SameBytesAs(const FileStamp& recorded, const FileStamp& now);

// Why the undo of the steps could not be completed whole ("" when it can),
// from the folder as it is: every file it would remove or give back its
// name is looked at first, and every older copy a replaced file needs back
// must be there and still be the file the change kept. An undo that could
// not end whole is not begun: a file removed before an older copy turns out
// to be missing is lost.
std::string UndoBlocked(const std::vector<RecordedFileStep>& steps, const PlaceFolders& folders);

// Undoes the steps newest first, each only as far as its files still have the
// identities the journal recorded; the others are named in out.kept. The
// files that could not be put back go to `stuck` ("<file> (<reason>)");
// false then.
bool UndoSteps(const std::vector<RecordedFileStep>& steps, const PlaceFolders& folders, FolderRecovery& out,
               std::vector<std::string>& stuck);
// The kept old files of a committed change go (those that still are them).
void FinishSteps(const std::vector<RecordedFileStep>& steps, const PlaceFolders& folders, FolderRecovery& out);

// A name the program gave one of its own files: its kind ("tmp", "bak",
// "work", "journal"), the target's name (tmp, bak), the user and process.
struct OwnName {
    std::string kind;
    std::string base;
    long long uid = -1;
    long pid = 0;
};
bool ParseOwnName(const std::string& name, OwnName& out);

// Notes a name of the program's own (a temporary file, an older copy, a
// working folder; a plain name or a path) that this process gives a file
// (given), or that it turned out not to have (another file had it).
void NoteOwnNameGiven(const std::string& name, bool given = true);
// Whether this process gave that name (a plain name): a process that has the
// number of an ended one (a container started anew) does not take the files
// that one left for its own.
bool OwnNameGivenHere(const std::string& name);

// Whether the journal file with that identity is one this process is
// writing now (a change begun and not yet committed or rolled back).
bool IsActiveJournalOfThisProcess(std::uint64_t device, std::uint64_t inode);

// Calls the hook SetRecoveryActHook set (a test seam) with the path of a
// file or folder the recovery is about to remove or rename, and with the
// temporary name a file to remove was set aside under, before it is checked
// there.
void CallRecoveryActHook(const std::string& path);


// Removes the folder `name` of the open folder `parent` and what it holds,
// only while it is the folder with that identity (device, inode), through
// descriptors: a folder or link put at one of its names after the check is
// never followed, and nothing on another file system is removed. False when
// not all of it could be removed.
bool RemoveFolderAt(int parent, const std::string& name, std::uint64_t device, std::uint64_t inode);

// Renames without ever replacing a file of the new name: 0, or an errno
// value (EEXIST when the name is taken).
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);

// Opens a record file of the program to those who share its folder, whatever
// the user's umask: the folder's group where the folder is a group folder
// (set-group-ID or writable by its group), everyone where everyone may write
// it. A journal is made readable (never writable by others: its owner's
// program acts on what it says), a run's lock file readable and writable
// (write: the lock of a writer needs it).
void ShareWithFolder(int fd, const struct stat& folder, bool write);

// The highest process number of the system (/proc/sys/kernel/pid_max).
long ProcessNumberLimit();

}  // namespace gyjournal
