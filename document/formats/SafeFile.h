#pragma once
// File helpers of the document's readers and writers: whole-file writes that
// never leave a half-written target, and file moves that can be put back.

#include "platform/ByteReader.h"
#include "platform/FileChangeJournal.h"
#include "platform/ReplacingFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>


bool FileExistsPath(const std::string& path);

// A sequence of file moves that either all happen or are all put back.
// Move(a, b): a target b that exists is first set aside (renamed to
// "<b>.gyrolux~bak-<uid>-<pid>-<n>") so that it can be restored; then a is renamed to b (or
// copied and removed across file systems). Rollback() undoes every move in
// reverse order; Commit() deletes the set-aside targets. Either leaves the
// journal ready for a new sequence. The destructor rolls back unless
// committed.
//
// The moves are recorded in a journal (platform/FileChangeJournal.h) in
// `folder` (by default the folder of the first move's target) before they are
// made, so a process that ends in the middle leaves a change that the next
// open of a file in that folder undoes.
class FileMoveJournal {
public:
    explicit FileMoveJournal(std::string folder = std::string());
    ~FileMoveJournal();
    FileMoveJournal(const FileMoveJournal&) = delete;
    FileMoveJournal& operator=(const FileMoveJournal&) = delete;

    // False with a reason when the move failed (nothing of this move stays done).
    bool Move(const std::string& from, const std::string& to, std::string& error);
    // Several moves recorded with one flush of the journal, then made in
    // their order; no move's source may be the target of another (a move not
    // yet made is told by its source still in place). False with a reason
    // when one failed: nothing of that move stays done, the moves before it
    // do until Rollback.
    bool MoveAll(const std::vector<std::pair<std::string, std::string>>& moves, std::string& error);
    // Records a file the caller is about to create (record it first, so that
    // no kill can leave it unrecorded); a rollback deletes it when it is the
    // file a replacing write (ReplacingFileWriter) put there.
    void Created(const std::string& path);
    // The file goes with the change: it is set aside now and removed by the
    // commit (a rollback, also by the next open after a kill, puts it back).
    // False with a reason when it could not be set aside.
    bool Remove(const std::string& path, std::string& error);
    void Rollback();
    // False (every move undone) when the change could not be recorded as done.
    bool Commit();
    std::size_t MoveCount() const { return m_moves; }

private:
    bool Started(const std::string& firstTarget, std::string& error);

    std::unique_ptr<FileChangeJournal> m_journal;
    std::string m_folder;
    std::vector<std::string> m_setAside;  // files of other folders that Remove moved into the journal's, for Commit
    std::size_t m_moves = 0;
};

// Moves (renames, or copies and removes across file systems) one file.
bool MoveFilePath(const std::string& from, const std::string& to, std::string& error);
