#pragma once
// Rewriting every slice file of a functional run with one image edit
// (document/edits/ImageEdit.h) as one all-or-nothing change:
//
//   1. every file folder + prefix + n + ".stc" (n = 1 .. slices) is checked:
//      its sizes, that it holds the run's volumes, that it may be replaced
//      (a file without write permission is refused);
//   2. each file is read, its first `volumes` images edited, and the result
//      written under a temporary name beside it (the replacing writer);
//   3. only when every new file is complete are they put in place one by one,
//      each old file kept under a backup name until all are in place;
//   4. the backups are removed.
// A failure at any step puts every file back as it was and removes what the
// edit wrote, so a run never holds some slices edited and others not.
//
// The new files hold the two sizes (rows first) and the `volumes` edited
// images; the permissions of each old file are kept.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/edits/ImageEdit.h"
#include "document/formats/STCFile.h"
#include "platform/FileChangeJournal.h"

class ReplacingFileWriter;

enum class STCRunEditStatus {
    Done,
    InvalidEdit,    // the edit does not fit the images (CheckImageEdit)
    FileCheck,      // a slice file is missing, has other sizes or is too short (fileError)
    ReadOnlyFile,   // a slice file may not be written
    ReadFailed,     // reading a slice file failed
    OutOfMemory,
    CannotCreate,   // no new file could be made beside a slice file
    WriteFailed,    // writing a new file failed
    ReplaceFailed,  // a new file could not be put in place of the old one
    ReadOnlyFolder, // the folder of the slice files takes no new file
    RunBusy,        // another step is changing the run (detail names it)
    HeaderFailed,   // the header published with the set could not be made (detail says why)
    CannotRecord,   // the journal of the swap could not be written (a full disk; detail says why)
};

struct STCRunEditResult {
    STCRunEditStatus status = STCRunEditStatus::Done;
    ImageEditCheck check = ImageEditCheck::Ok;  // InvalidEdit
    STCError fileError = STCError::None;        // FileCheck
    int slice = 0;                              // the slice (from 1) whose file failed
    std::string path;                           // its file
    std::string detail;  // RunBusy: the message naming who changes the run; HeaderFailed, CannotRecord: why
    int systemError = 0;  // CannotCreate, WriteFailed: the system's error number (errno), 0 when unknown
    std::vector<std::string> notPutBack;  // what the undo of a failed swap could not put back (then files did change)

    bool Ok() const { return status == STCRunEditStatus::Done; }
};

// " (<reason>)" for a message: what systemError means, naming the limit that
// was met (the file size, the open files), or `otherwise` when the system gave
// no reason; "" when both are empty.
std::string STCSystemReason(const STCRunEditResult& result, const char* otherwise);

// A set of slice files folder + prefix + n + ".stc" (n = 1 .. slices) written
// as one change, the commit that EditSTCRun makes and that every step writing
// a run's slice files under a new prefix uses:
//
//   1. Check: before anything is written, the folder must take new files and
//      every slice file that stands there already must be replaceable;
//   2. each new file is written under a temporary name beside its target
//      (Writer, or WriteSlice for a whole file at once);
//   3. Commit puts the new files in place one by one only when all are
//      complete and on the disk; each old file stays under a backup name
//      ("<file>.gyrolux~bak-<uid>-<pid>-<n>") until every new file is in place, and a
//      failure puts every old file back and removes the new files;
//   4. the backups are removed.
// A journal in the folder (platform/FileChangeJournal.h) records steps 3 and
// 4 as they are made, so the change stays whole also when the process ends in
// the middle of it: the next open of the run (ReadFmrHeaderFile) or the next
// write into the folder puts every old file back.
// A set that is not committed leaves no file behind (its temporary files go
// with it). Each slice's new file keeps the permissions of the old file.
// Step 3 holds the run's swap lock (document/edits/STCRunLock.h): it waits
// for an open that reads the run, and no open reads it half swapped.
class STCSliceSet {
public:
    STCSliceSet(std::string folder, std::string prefix, int slices, int rows, int columns);
    ~STCSliceSet();
    STCSliceSet(const STCSliceSet&) = delete;
    STCSliceSet& operator=(const STCSliceSet&) = delete;

    int Slices() const { return m_slices; }
    // The target of slice n (from 1).
    const std::string& Path(int slice) const { return m_paths[static_cast<std::size_t>(slice - 1)]; }

    // Step 1: status Done when the set may be written.
    STCRunEditResult Check() const;
    // The temporary file of slice n with the two sizes written, made on the
    // first call; null, with the failure in `failure`, when it cannot be made.
    ReplacingFileWriter* Writer(int slice, STCRunEditResult& failure);
    // The whole new file of slice n: the sizes, then images[0 .. count - 1].
    STCRunEditResult WriteSlice(int slice, std::size_t count, const std::uint16_t* const* images);
    // Steps 3 and 4; every slice must have been written.
    STCRunEditResult Commit();

    // A file published with the set as one change: the header of the project
    // the new slice files belong to. Its text is asked for at Commit (false
    // with a reason refuses the commit, nothing changed); it is written under
    // a temporary name, then put in place with the slice files, so that an
    // interrupted change leaves either the old header and slice files or the
    // new ones.
    void SetCompanion(std::string path, std::function<bool(std::string& text, std::string& error)> text);
    // A file the step wrote beside the run (a check movie, a parameter file),
    // flushed under its temporary name and not yet in place (its writer not
    // committed): it too goes in place with the slice files, after the
    // companion, so that a step ended in the middle leaves its old files or
    // its new ones, never new slice files beside old ones of the same step.
    // A file of these that is read-only refuses the commit.
    void AddWrittenFile(std::string path, std::shared_ptr<ReplacingFileWriter> written);

private:
    std::string m_folder;
    std::string m_prefix;
    int m_slices;
    int m_rows;
    int m_columns;
    std::vector<std::string> m_paths;
    std::vector<std::unique_ptr<ReplacingFileWriter>> m_writers;
    std::string m_companionPath;
    std::function<bool(std::string&, std::string&)> m_companionText;
    std::vector<std::pair<std::string, std::shared_ptr<ReplacingFileWriter>>> m_written;
};

// A whole file (the header that describes a set of slice files) published
// within the change of those files, recorded by the same journal:
//   1. Prepare writes it under a temporary name beside its place and
//      flushes it (nothing else changes);
//   2. Steps gives the journal's steps for it (an old file there is kept,
//      the new one is made from the temporary file), recorded before Place;
//   3. Place keeps the old file under its backup name (a second name, or
//      moved aside) and puts the new one in place.
// The journal's commit then removes the old file; its rollback puts it back.
class STCCompanionFile {
public:
    STCCompanionFile();
    ~STCCompanionFile();  // the temporary file goes unless placed
    STCCompanionFile(const STCCompanionFile&) = delete;
    STCCompanionFile& operator=(const STCCompanionFile&) = delete;

    // False with the reason in `why` (the file there is read-only, no file
    // can be made beside it, ...).
    bool Prepare(const std::string& path, const std::string& bytes, std::string& why);
    // The same for a file already written and flushed under its temporary
    // name beside path (a writer not committed).
    bool Adopt(const std::string& path, std::shared_ptr<ReplacingFileWriter> written, std::string& why);
    // The steps to record; the old file gets its second name here, before
    // they are recorded (DropSecondName takes it back when they are not).
    std::vector<FileChangeJournal::Step> Steps();
    void DropSecondName();
    bool Place();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_backup;
    int m_second = 0;  // the old file has its second name (1), is moved aside when placed (0), or its name is taken (-1)
    std::shared_ptr<ReplacingFileWriter> m_writer;
};

// False when the folder may not take new files: it is missing, the system
// refuses writing, or no write permission bit is set (also for the superuser).
bool IsWritableFolder(const std::string& folder);

// progress(n) is called before slice n (from 1) is read. The run's step lock
// is held throughout (STCRunLock); another process's step on the run refuses
// the edit (RunBusy).
STCRunEditResult EditSTCRun(const std::string& folder, const std::string& prefix, int slices, int rows, int columns,
                            int volumes, const ImageEdit& edit, const std::function<void(int)>& progress = {});

// The user's message for a swap whose journal could not be written (CannotRecord).
std::string STCCannotRecordMessage(const STCRunEditResult& result);

// The user's message for a failed edit ("" when it succeeded).
std::string STCRunEditMessage(const STCRunEditResult& result, const ImageEdit& edit);

// False when the file may not be written: it does not exist, the system refuses
// writing, or no write permission bit is set (the latter also for the
// superuser, for whom the system refuses nothing).
bool IsReplaceableFile(const std::string& path);
