#pragma once
// The slice files of a run (folder + prefix + n + ".stc") are changed by one
// process at a time, and never read while their new files go in place.
//
// A run has a lock file of the program's own beside its slice files
// (".gyrolux~lock-<prefix>", made by its first holder and removed by its
// last) with two locks:
//   - the step lock, held for a step's whole read-compute-swap: exclusive by
//     the step that writes the run, shared by one that only reads it; a
//     second step on a run that is being written is refused, naming the
//     process that writes it;
//   - the swap lock, held exclusive while the new files go in place, and
//     shared by an open while it reads the run's files: the swap waits for
//     the open, the open waits (a while) for the swap and is then refused,
//     naming the process.
// Locks are re-entrant within a thread (a step that locks its run may call
// routines that lock it again); another thread of this process that holds a
// run's lock counts as another holder. They are the system's record locks:
// they end with their process, whatever way it ends, and hold across users,
// containers and (on a network file system that passes them on) machines.
//
// In a folder several users share, the lock file may be written by everyone
// who may write the folder (platform's ShareWithFolder). A lock file that is
// there but may not be written (another user's, made where it was not
// shared) is someone else's: a step waits for its holder, or is refused
// naming the user, never run without the lock.

#include <memory>
#include <string>
#include <vector>

class STCRunLock {
public:
    STCRunLock();
    ~STCRunLock();  // releases what it holds
    STCRunLock(const STCRunLock&) = delete;
    STCRunLock& operator=(const STCRunLock&) = delete;

    enum class Kind { Step, Swap };
    // Takes the lock of the run: exclusive (write) or shared. Waits up to
    // waitMs milliseconds for another holder (0: not at all). False when it
    // could not be taken, with the holder named in `holder` ("process 1234 of
    // user ann (number 1001) on <machine>", or "another document of this
    // program"); or, when no step holds it (Failure), why it could not be
    // taken. A folder where no lock file can be made (read-only) takes no
    // writer: the lock is granted without a file.
    bool Acquire(const std::string& folder, const std::string& prefix, Kind kind, bool write, int waitMs,
                 std::string& holder);

    // Why the last Acquire failed: another step holds the lock, the lock
    // file is there and may not be written (or read) by this user, or it
    // could not be made (a full disk).
    enum class Failure { Held, NotYours, CannotMake };
    Failure LastFailure() const { return m_failure; }
    // The user's text of the last refusal, for "<what> are being <doing> by
    // <holder>" or "<what> can not be locked: <why>" (what: "The slice files >
    // /d/run1.stc < and the others of their run"; doing: "written").
    std::string Refusal(const std::string& what, const std::string& doing, const std::string& holder) const;

    // The step lock of a step that reads (folder, prefix) and writes
    // (outputFolder, newPrefix); "" when taken, else the user's "ERROR:"
    // message (the step was not started). A run whose files a change names
    // that was not settled (another user's or machine's, or one whose files
    // are not all the ones it made) is refused too, with what makes it whole.
    std::string LockStep(const std::string& folder, const std::string& prefix, const std::string& outputFolder,
                         const std::string& newPrefix);

private:
    struct Held;
    std::vector<std::unique_ptr<Held>> m_held;
    Failure m_failure = Failure::Held;
};

// "" when no change that was not settled (platform/FileChangeJournal.h: of
// another user or machine, damaged, found in a copy, or whose files are not
// all the ones it made) names a file of the run, else the "ERROR:" refusal of
// a step on it, with which files are older and newer and what makes them
// whole. Settles the run's folder first.
std::string STCRunUnsettledRefusal(const std::string& folder, const std::string& prefix);

// Tells the recovery of interrupted changes which files a run's lock file
// stands for (a journal of a run a step of another process holds is never
// settled). Called by the program's start and by every lock taken.
void RegisterRunLockRule();

// The lock file of a run (folder + prefix as the slice files are named).
std::string STCRunLockPath(const std::string& folder, const std::string& prefix);
