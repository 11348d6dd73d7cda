#pragma once
// A change of several files that must happen as a whole, kept recoverable
// when the process ends in the middle of it (a kill, a crash, a power cut).
//
// Before the first file changes, Begin writes a journal into the folder of
// the change (".gyrolux-journal-<pid>-<n>"); every step is recorded, and the
// record flushed to the disk, right before the step is made:
//
//   Keep(target, backup)  the old file of target is kept under backup (a
//                         second name for it, or the old file moved aside)
//   Create(target)        target did not exist; the change makes it
//   Move(from, to)        from is about to be renamed to to
//
// Commit marks the journal committed, removes the kept old files and then the
// journal. RollBack undoes every recorded step, newest first (a kept old file
// goes back in place, a made file goes, a move is reversed), and removes the
// journal. A journal that is neither (its process ended) stays on disk, and
// RecoverInterruptedChanges, called when the program next opens or writes a
// file in that folder, rolls it back, or finishes it when it was committed.
// A journal written on another machine is left to that machine: whether its
// process still runs cannot be told from here.
//
// Temporary and backup files left by an ended process beside their targets
// ("<target>.tmp<pid>-<n>", "<target>.bak<pid>-<n>", for a target with an
// extension) and working folders (".gyrolux-<what>-<pid>-<n>/") are removed
// by the same call, unless a journal still needs them.

#include <cstddef>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

class FileChangeJournal {
public:
    // One step of a change. Paths are recorded as absolute paths.
    struct Step {
        enum class Kind { Keep, Create, Move } kind = Kind::Keep;
        std::string a, b;  // Keep: target, backup; Create: target; Move: from, to
    };

    FileChangeJournal() = default;
    ~FileChangeJournal();  // rolls back a change that was neither committed nor rolled back
    FileChangeJournal(const FileChangeJournal&) = delete;
    FileChangeJournal& operator=(const FileChangeJournal&) = delete;

    // Settles what ended processes left in the folder ("" is the current
    // one; RecoverInterruptedChanges, its text in the status line), then
    // writes the journal there and flushes it; false (with the reason) when
    // the folder takes no new file.
    bool Begin(const std::string& folder, std::string& error);
    bool Active() const { return m_fd >= 0; }

    // The steps; false when the journal could not record them (then the step
    // must not be made).
    bool Keep(const std::string& target, const std::string& backup);
    bool Create(const std::string& target);
    bool Move(const std::string& from, const std::string& to);
    // Several steps recorded with one flush, for a change that makes them
    // afterwards in their order: a step recorded and not yet made is passed
    // over when the change is undone (a Keep whose backup does not exist, a
    // Create whose file does not), so a set of files needs no flush per file.
    bool Record(const std::vector<Step>& steps);
    // The change is complete. False when the journal could not be marked (the
    // change then stays recoverable: a later recovery undoes it).
    bool Commit();
    // Undoes the recorded steps; false (the journal kept for a later
    // recovery) when one could not be undone, with the files that could not
    // be put back in notPutBack.
    bool RollBack(std::vector<std::string>* notPutBack = nullptr);

    // The journal's file ("" when none is active).
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::vector<Step> m_steps;  // recorded so far, for Commit and RollBack
    std::string m_path;
    std::string m_folder;
};

// A free name "<target>.bak<pid>-<n>" for the old file of target.
std::string FreeBackupName(const std::string& target);

// Renames a file over `to`; across file systems copies it, flushes the copy
// and its folder to the disk, and only then removes the original (the copy
// goes again when that fails). False with the rename's error in ec.
bool MoveOrCopyFile(const std::string& from, const std::string& to, std::error_code& ec);

// What RecoverInterruptedChanges did in a folder.
struct FolderRecovery {
    std::vector<std::string> restored;  // files put back as they were before an interrupted change
    std::vector<std::string> finished;  // files of a committed change whose kept old copies were removed
    std::vector<std::string> removed;   // leftovers of ended processes that were removed
    std::vector<std::string> kept;      // old copies of unknown standing left in place ("<x>.bak<pid>-<n>")
    std::vector<std::string> busy;      // journals of changes still running in another process
    std::vector<std::string> elsewhere; // machines whose changes here are left to them
    std::string error;                  // an interrupted change that could not be undone, and how to undo it by hand

    bool Ok() const { return error.empty(); }
    bool Nothing() const
    {
        return restored.empty() && finished.empty() && removed.empty() && kept.empty() && busy.empty() &&
               elsewhere.empty() && Ok();
    }
    // One text for the status line ("" when nothing was found).
    std::string StatusText(const std::string& folder) const;
};

// Settles what ended processes left in the folder ("" is the current one):
// rolls back their interrupted changes (or finishes committed ones), removes
// their temporary files and working folders, and names old copies it cannot
// place. Changes of processes that still run are left alone and named in
// `busy`, changes begun on another machine (whose process may run there) in
// `elsewhere`; neither their files nor those of a change that could not be
// undone are removed as leftovers. Never touches files of this process.
FolderRecovery RecoverInterruptedChanges(const std::string& folder);

// RecoverInterruptedChanges once per folder and process (the first time a
// file there is written), with its text in the status line.
void RecoverInterruptedChangesOnce(const std::string& folder);

// False when no process of that number runs on this machine (a process of
// another user counts as running).
bool ProcessRuns(long pid);

// Test seam: called before a journal records a step and before it marks the
// change committed, with the number of steps recorded so far (each made by
// then), and once more right after the mark (with that number + 1); a test
// ends the process there to leave a change half made.
void SetFileChangeStepHook(std::function<void(std::size_t steps)> hook);
