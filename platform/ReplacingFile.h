#pragma once
// Every file the program saves is written under a temporary name in the
// target's folder ("<target>.gyrolux~tmp-<uid>-<pid>-<n>") and renamed over the target only
// when everything was written and flushed to the disk, so a failed save, a
// crash or a power cut never destroys the old file nor publishes a file
// whose bytes are not on the disk. A replaced file keeps its permissions.
//
// The first write into a folder settles what ended processes left there
// (RecoverInterruptedChangesOnce, platform/FileChangeJournal.h).
//
// A target the user could not write in place (another user's file, a file
// made read-only) is not taken over without a question: the rename would put
// a new file of the user's in its place. Where someone can answer, the user
// is asked (No is the default); where nobody can, the save is refused with
// the reason (GyAskOrRefuse, platform/MessageBox.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();  // discards the temporary file unless committed
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Creates the temporary file beside `target`. Returns false when the
    // folder cannot take a new file, or when the target is a file the user
    // could not write in place and the user did not agree to replace it
    // (Refusal() then says why).
    bool Open(const std::filesystem::path& target);

    // Why Open refused the target ("" when it did not).
    const std::string& Refusal() const { return m_refusal; }

    // Collects small writes in a buffer of this many bytes and hands them to
    // the system in one call when it is full (and at Sync and Commit): a file
    // written image by image then costs one system call per buffer, not per
    // image. 0 (the default) writes every call through.
    void SetBufferSize(std::size_t bytes);

    // Appends bytes; false after the first failure.
    bool Write(const void* data, std::size_t size);
    bool WriteU16(std::uint16_t value);
    bool WriteU32(std::uint32_t value);

    // Several buffers at once (fewer system calls); false after a failure.
    bool WriteGather(const void* const* buffers, const std::size_t* sizes, std::size_t count);

    // Overwrites bytes already written at the offset (a header whose sizes
    // are known only at the end); false after a failure or beyond the end.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);

    // Bytes written so far (buffered ones included).
    std::uint64_t Size() const { return m_written; }

    // Flushes the file to the disk (unless Sync did since the last write),
    // closes it, renames it over the target and, with syncFolder, flushes the
    // folder's entry too (a caller that publishes several files flushes the
    // folder once after the last). False (and the target untouched) when any
    // write, the flush or the rename failed.
    bool Commit(bool syncFolder = true);

    // Flushes the written bytes to the disk; false after a failure.
    bool Sync();

    // Sync of every writer, the flushes of several files at once: the system
    // then writes their records in one go instead of one file after another.
    // Returns when every flush has ended; the observer hears of the flushed
    // files in their order, from the calling thread. False when any writer
    // failed (its Failed() and SystemError() say so; the others are flushed).
    static bool SyncAll(ReplacingFileWriter* const* writers, std::size_t count);

    // Hands the bytes written so far to the system and asks it to start
    // writing them to the disk, without waiting; false after a failure. A
    // later Sync still waits until they are there, but a set of files whose
    // writing started as each was finished then costs the system one flush of
    // its records for all, not one per file.
    bool StartWriteback();

    bool Failed() const { return m_failed; }
    // The system's error number (errno) of the first failure; 0 when none
    // failed or the system gave none. SystemErrorText (platform/StepLimits.h)
    // says it for a message, naming the limit that was met.
    int SystemError() const { return m_error; }
    // Why the file could not be written, for a message: SystemErrorText of
    // SystemError() (the limit that was met: "the file would grow beyond the
    // file-size limit of the process (ulimit -f)", "the disk is full"); ""
    // when nothing failed or the system gave no reason (a refusal of Open
    // has said why in its own box).
    std::string FailureReason() const;
    // FailureReason() in parentheses after a blank, to follow a message's
    // words (" (the disk is full)"); "" when there is none.
    std::string Because() const;

    // The temporary file ("" when none is open).
    std::string TemporaryPath() const { return m_temp.string(); }

private:
    void Discard();
    bool Flush();
    void Fail(int error);

    int m_fd = -1;
    std::vector<char> m_buffer;
    std::size_t m_bufferSize = 0;
    bool m_failed = false;
    int m_error = 0;
    bool m_synced = false;  // nothing written since the last Sync
    std::uint64_t m_written = 0;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::string m_refusal;
};

// Whether a save may put a new file in place of `target`: true when there is
// no file there or the user could write it in place; otherwise the question
// (or, unattended, the refusal) of GyAskOrRefuse, and false with the reason
// in refusal unless the user agreed.
bool MayReplaceFileInPlace(const std::string& target, std::string& refusal);

// Writes the bytes to a new file beside the target, flushes it to the disk and
// renames it over the target. False (with a reason in error) when anything
// fails; the target is then untouched.
bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error);

// Flushes a folder's entries (files made, renamed or removed in it) to the
// disk; true also where the file system has nothing to flush for a folder.
bool SyncFolder(const std::filesystem::path& folder);

// Test seam: told of every file flushed to the disk (its temporary name),
// every temporary file about to be renamed over its target (its temporary
// name, its writer's lock still held), every rename that publishes a file
// (the target) and every folder flushed.
enum class ReplacingFileEvent { FileSynced, Renaming, Renamed, FolderSynced };
void SetReplacingFileObserver(std::function<void(ReplacingFileEvent, const std::string& path)> observer);
