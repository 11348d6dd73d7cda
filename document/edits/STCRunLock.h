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
// they end with their process, whatever way it ends.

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
    // waitMs milliseconds for another holder (0: not at all). False with the
    // holder named in `holder` ("process 1234 on <machine>", or "another
    // document of this program") when it could not be taken. A folder where
    // no lock file can be made (read-only) takes no writer: the lock is
    // granted without a file.
    bool Acquire(const std::string& folder, const std::string& prefix, Kind kind, bool write, int waitMs,
                 std::string& holder);

    // The step lock of a step that reads (folder, prefix) and writes
    // (outputFolder, newPrefix); "" when taken, else the user's "ERROR:"
    // message (the step was not started).
    std::string LockStep(const std::string& folder, const std::string& prefix, const std::string& outputFolder,
                         const std::string& newPrefix);

private:
    struct Held;
    std::vector<std::unique_ptr<Held>> m_held;
};

// The lock file of a run (folder + prefix as the slice files are named).
std::string STCRunLockPath(const std::string& folder, const std::string& prefix);
