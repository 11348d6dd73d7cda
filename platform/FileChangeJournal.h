#pragma once
// A change of several files that must happen as a whole, kept recoverable
// when the process ends in the middle of it (a kill, a crash, a power cut).
//
// Before the first file changes, Begin writes a journal into the folder of
// the change (".gyrolux~journal-<uid>-<pid>-<n>"); every step is recorded,
// and the record flushed to the disk, right before the step is made:
//
//   Keep(target, backup)  the old file of target is kept under backup (a
//                         second name for it, or the old file moved aside)
//   Create(target)        target did not exist (or was kept first); the
//                         change makes it
//   Move(from, to)        from is about to be renamed to to
//
// Commit marks the journal committed, removes the kept old files and then the
// journal. RollBack undoes every recorded step, newest first, and removes the
// journal. A journal that is neither (its process ended) stays on disk, and
// RecoverInterruptedChanges, called when the program next opens or writes a
// file in that folder, rolls it back, or finishes it when it was committed.
//
// What a journal may do is bounded by what it can prove its own:
//   - it names files by plain names (no folder part, no "..") inside its own
//     folder, or inside another folder it declares with that folder's
//     identity (the old folder of a project saved elsewhere, a working folder
//     of its own); it records its folder's identity (device, inode), its
//     user, machine, start of the machine and process;
//   - every file the change made, kept or moved is recorded with its identity
//     (FileStamp: device, inode, size, modification time, and what a later
//     file can not share) before the step; undo and finish touch only files
//     that still have it, and name any other; while an older copy it kept is
//     still beside its file (a folder restored from a backup holds new files
//     of the same bytes), the journal stays and the files are refused;
//   - every line ends with a line end and a checksum chained over the lines
//     before it: a last line cut short by the end of its writer is a step that
//     was never made (a step is made only after its line is on the disk); any
//     other damage, a journal found in another folder than its own (a copy),
//     one of another user, of an earlier version of the program or larger than
//     kMaxJournalBytes is never acted on: it is named, with what the user can
//     do, and nothing is touched;
//   - whether its process still runs is told by the lock it holds on the
//     journal (also across users and containers of this machine), never by a
//     process number alone; a journal written on another machine is left to
//     that machine: its lock may not be seen from here;
//   - a journal that is not acted on (another user's or machine's, damaged,
//     of an earlier version, found in a copy) is never skipped in silence:
//     the files it names, and those beside which its older copies lie, are
//     refused when opened or changed until it is settled, with which files
//     are older and newer and what makes them whole;
//   - journals are made readable by those who share the folder (its group
//     in a group folder), never writable by others.
//
// The program's own temporary and backup files carry a mark no user writes,
// the user's number and the process's ("<target>.gyrolux~tmp-<uid>-<pid>-<n>",
// "<target>.gyrolux~bak-<uid>-<pid>-<n>", working folders
// ".gyrolux~work-<what>-<uid>-<pid>-<n>"). What a process that ended left of
// them is removed by the same recovery when the file is the user's own, no
// journal claims it and no writer holds a lock on it; a backup whose target is
// another file stays and is named. Nothing else is removed, and no document's
// references are followed into other folders.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// What makes a file that file: its identity on the disk and the size and
// modification time it had when the change recorded it, and what a file put
// in its place later can not share, where the file system tells it: the
// time the file was made (not set by `touch`), the inode's generation (new
// for every file that takes a freed inode number) and a checksum of its
// first and last 4 KiB. A field one side does not know (a stamp recorded by
// an earlier version, a file system that does not tell) is not compared.
struct FileStamp {
    bool valid = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    bool hasBirth = false;
    std::int64_t birthNs = 0;
    bool hasGeneration = false;
    std::uint64_t generation = 0;
    bool hasEnds = false;
    std::uint32_t ends = 0;

    bool operator==(const FileStamp& o) const
    {
        return valid && o.valid && device == o.device && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs &&
               (!hasBirth || !o.hasBirth || birthNs == o.birthNs) &&
               (!hasGeneration || !o.hasGeneration || generation == o.generation) &&
               (!hasEnds || !o.hasEnds || ends == o.ends);
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of a regular file (links are not followed: a link has none).
FileStamp FileStampOf(const std::string& path);

// Removes the file at path only while it is the file with that stamp: it is
// first set aside under a temporary name of the program's own and checked
// there, so that a file another program puts at path meanwhile is never the
// one removed. Another file goes back to its name; where that was taken again
// meanwhile it stays under a backup name of the program's own, which keptAs
// gives ("" otherwise). Without a valid stamp nothing is removed: NotIt where
// something is at path, Gone where nothing is.
enum class RemoveIfStillOutcome { Removed, NotIt, Gone, Failed };
RemoveIfStillOutcome RemoveFileIfStill(const std::string& path, const FileStamp& stamp, std::string* keptAs = nullptr);

// The largest journal that is read; a larger one is named and left alone.
inline constexpr std::uint64_t kMaxJournalBytes = 8u << 20;

enum class FileStepKind { Keep, Create, Move };

// A step as a journal holds it: plain names in numbered folders (0 is the
// journal's own folder), with the identity of the file the step is about
// (Keep: the old file; Create: the new one, when known; Move: the moved one).
struct RecordedFileStep {
    FileStepKind kind = FileStepKind::Keep;
    int placeA = 0, placeB = 0;
    std::string nameA, nameB;
    FileStamp stamp;
};

class FileChangeJournal {
public:
    // One step of a change. Paths are given as the caller names them; the
    // journal records them as plain names in their folders.
    struct Step {
        using Kind = FileStepKind;
        Kind kind = Kind::Keep;
        std::string a, b;  // Keep: target, backup; Create: target and (optional) the file it is made from; Move: from, to
    };

    FileChangeJournal() = default;
    ~FileChangeJournal();  // rolls back a change that was neither committed nor rolled back
    FileChangeJournal(const FileChangeJournal&) = delete;
    FileChangeJournal& operator=(const FileChangeJournal&) = delete;

    // Settles what ended processes left in the folder ("" is the current
    // one; RecoverInterruptedChanges, reported by ReportFolderRecovery), then
    // writes the journal there and flushes it; false (with the reason) when
    // the folder takes no new file.
    bool Begin(const std::string& folder, std::string& error);
    bool Active() const { return m_fd >= 0; }
    // Why the last Begin failed, as the system's error: EROFS, EACCES or
    // EPERM when the folder takes no new file, ENOSPC or EDQUOT when the disk
    // (or the user's share of it) is full, ENOENT when the folder is gone.
    int BeginError() const { return m_error; }
    // Whether it failed because the folder takes no new file (not because
    // the disk is full or the folder is gone).
    bool BeginFoundReadOnlyFolder() const { return m_error == EROFS || m_error == EACCES || m_error == EPERM; }

    // The steps; false when the journal could not record them (then the step
    // must not be made). Keep records the identity the target has now, Move
    // that of `from`. Create records the identity of the file named second
    // (the temporary file that becomes the target, fully written); without
    // it, the identity is recorded when a replacing write puts the target in
    // place (ReplacingFileWriter::Commit), and a target
    // made otherwise is never removed by an undo (it is named instead).
    bool Keep(const std::string& target, const std::string& backup);
    bool Create(const std::string& target, const std::string& madeFrom = std::string());
    bool Move(const std::string& from, const std::string& to);
    // Several steps recorded with one flush, for a change that makes them
    // afterwards in their order: a step recorded and not yet made is passed
    // over when the change is undone (its files do not have the identities
    // of a made step), so a set of files needs no flush per file.
    bool Record(const std::vector<Step>& steps);
    // The change is complete. False when the journal could not be marked (the
    // change then stays recoverable: a later recovery undoes it).
    bool Commit();
    // Undoes the recorded steps; false (the journal kept for a later
    // recovery) when one could not be undone, with the files that could not
    // be put back in notPutBack.
    bool RollBack(std::vector<std::string>* notPutBack = nullptr);

    // The journal's open file (-1 when none is active).
    int Descriptor() const { return m_fd; }
    // The journal's file ("" when none is active), and its folder.
    const std::string& Path() const { return m_path; }
    const std::string& Folder() const { return m_folder; }

    // For ReplacingFileWriter::Commit: a target about to be put in place from
    // the temporary file, whose identity a Create of an active journal still
    // waits for, gets it recorded. False when it could not be recorded
    // (the target must then not be put in place).
    static bool RecordMadeFile(const std::string& target, const std::string& temporary);

private:
    struct Place {
        std::string path;  // the folder, with its links resolved
        std::uint64_t device = 0, inode = 0;
    };
    bool PlaceOf(const std::string& path, int& place, std::string& name, std::string& declarations);
    bool Append(const std::string& lines);
    std::string Line(const std::string& content);
    bool MadeFile(const std::string& target, const std::string& temporary, bool& ok);

    int m_fd = -1;
    int m_error = 0;
    std::uint32_t m_chain = 0;  // the checksum of the last line written
    std::vector<Place> m_places;
    std::vector<RecordedFileStep> m_steps;  // recorded so far, for Commit and RollBack
    std::string m_path;
    std::string m_folder;
};

// A free name "<target>.gyrolux~bak-<uid>-<pid>-<n>" for the old file of target.
std::string FreeBackupName(const std::string& target);
// A free name "<target>.gyrolux~tmp-<uid>-<pid>-<n>" for a new file of target.
std::string FreeTemporaryName(const std::string& target);
// The name ".gyrolux~work-<what>-<uid>-<pid>-<n>" of a working folder of this
// process (n counts up; the caller makes it and tries the next when taken).
std::string WorkFolderName(const std::string& what);

// Renames a file over `to`; across file systems copies it, flushes the copy
// and its folder to the disk, and only then removes the original (the copy
// goes again when that fails). False with the rename's error in ec.
bool MoveOrCopyFile(const std::string& from, const std::string& to, std::error_code& ec);

// A change of files in a folder that was not settled there: a journal that
// was not acted on (another user's, another machine's, damaged, of an earlier
// version, found in a copy, or one whose files are no longer all the ones it
// made or kept), or older copies that no record claims. The files it names
// are refused when opened or changed until it is settled.
struct UnsettledChange {
    std::string journal;  // its file ("" for older copies without a record)
    std::string reason;   // why it was not acted on, and who settles it
    std::vector<std::string> names;  // the files of the folder it names or leaves beside them
    std::string machine;  // the machine it is left to ("" when it is not left to another machine)

    // What Advice reads: the steps it recorded in its own folder, as far as
    // they are known (older copies beside their files count as kept ones),
    // and whether the change was complete.
    std::shared_ptr<const std::vector<RecordedFileStep>> steps;
    bool committed = false;
    bool stepsKnown = true;  // false: its record can not be read (the steps come from the older copies alone)

    // Which of its files are the change's (newer) and which are as before
    // it, and the one action that makes them whole: the older copies given
    // their names back (or, for a complete change, the older copies removed),
    // and only then the journal removed. Read from the folder as it is now.
    std::string Advice(const std::string& folder) const;
};

// A change that another process is making now (or settling).
struct RunningChange {
    std::string journal;
    long process = 0;
    std::string who;  // "process 1234 on this machine", "process 1234 of user ann (number 1001) on the machine lab2"
    std::vector<std::string> names;  // the files of the folder it names
};

// What RecoverInterruptedChanges did in a folder. Paths are whole paths.
struct FolderRecovery {
    std::vector<std::string> restored;  // files put back as they were before an interrupted change
    std::vector<std::string> finished;  // kept old copies of a committed change that were removed
    std::vector<std::string> removed;   // files an interrupted change made, and leftovers of ended processes
    std::vector<std::string> kept;      // files left in place because they are not what the change made ("<file> (why)")
    std::vector<RunningChange> busy;    // changes still being made (or settled) by other processes
    std::vector<UnsettledChange> unsettled;  // changes not settled here (also those left to other machines)

    // Every interrupted change found was settled (or belongs to a process
    // that still runs, or is left to the machine it was begun on).
    bool Ok() const;
    bool Nothing() const
    {
        return restored.empty() && finished.empty() && removed.empty() && kept.empty() && busy.empty() &&
               unsettled.empty();
    }
    // Whether a change that was not settled (running, elsewhere, refused)
    // names the file (a plain name in the folder).
    bool Names(const std::string& name) const;
    // One text for the status line that names every file ("" when nothing was found).
    std::string StatusText(const std::string& folder) const;
};

// Settles what ended processes left in the folder ("" is the current one):
// rolls back their interrupted changes (or finishes committed ones) as far as
// the files are still the ones they made, removes their temporary files and
// working folders, and names everything else. Whether a change still runs is
// told by the lock its process holds on the journal (also from another
// container or user), never by a process number alone. Changes of processes
// that still run are left alone and named in `busy`; changes begun on
// another machine, journals it may not act on, and changes whose files are
// no longer all the ones they made or kept stay in `unsettled` with what the
// user can do. A journal is settled by one process at a time (it holds the
// journal's lock meanwhile). In a folder it may not write, nothing is
// changed. Never touches files of a change of this process.
FolderRecovery RecoverInterruptedChanges(const std::string& folder);

// Tells the user what a recovery did: in the status line, and on standard
// error as well when nobody sees the windows (an unattended run), so that a
// batch learns that files were changed under it. What was only left alone
// (a journal not acted on, a change left to another machine, a file kept) is
// named once per process and folder; what was changed, every time.
void ReportFolderRecovery(const FolderRecovery& r, const std::string& folder);

// Settles the folder before files of it are read (RecoverInterruptedChanges,
// reported). While a change of another process (of any user or container of
// this machine, or another machine whose lock is seen) names one of the files
// `concerns` accepts (a plain name in the folder), waits for it to end, up to
// `waitMs` milliseconds. Returns "" when the files may be read, else the
// "ERROR:" message for `what` (the document being opened): the process that
// changes them, or the change that names them and was not settled (another
// user's or machine's, damaged, copied, restored, or older copies without a
// record), with which files are older and newer and the one action that makes
// them whole.
// `again`: the folder was settled and reported a moment ago (by the same
// open): only what this settling changes is reported.
std::string SettleBeforeReading(const std::string& folder, const std::function<bool(const std::string&)>& concerns,
                                const std::string& what, bool again = false, int waitMs = 10000);

// The same question of a folder other than the one being opened (the
// folder of a run whose header lies elsewhere), asked without settling
// anything there: the journal of a change that is not settled there (or is
// still being made) and names one of the files `concerns` accepts, or an
// older copy of such a file; "" when there is none.
std::string UnsettledChangeNaming(const std::string& folder, const std::function<bool(const std::string&)>& concerns);

// A run's lock file (".gyrolux~lock-<stem>", held by a step that writes the
// run) stands for the files of the folder that `covers` accepts for its
// stem; filled in by the layer that names runs. While another process holds
// the write lock of a run whose files a journal names, that journal is never
// settled: its writer may still be at work where its journal's own lock is
// not seen (a file system that gives the lock to another node).
void SetRunLockRule(std::function<bool(const std::string& stem, const std::string& name)> covers);
// A run's lock file this process holds (held) or no longer holds: its own
// hold is no other writer's.
void NoteRunLockHeld(int fd, bool held);

// RecoverInterruptedChanges once per folder and process (the first time a
// file there is written), reported.
void RecoverInterruptedChangesOnce(const std::string& folder);

// False when no process of that number runs on this machine (a process of
// another user counts as running).
bool ProcessRuns(long pid);

// Test seam: called before a journal records a step and before it marks the
// change committed, with the number of steps recorded so far (each made by
// then), and once more right after the mark (with that number + 1); a test
// ends the process there to leave a change half made.
void SetFileChangeStepHook(std::function<void(std::size_t steps)> hook);

// Test seam: called right before an undo or finish removes or renames a file
// it has checked, with the file's path (for a rename, the name it goes
// back to), and once a file to remove is set aside, with the temporary path
// it is checked under; a test changes the folder there as another program
// could.
void SetRecoveryActHook(std::function<void(const std::string& path)> hook);
