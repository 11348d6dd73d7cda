#include "document/edits/STCRunEdit.h"

#include "document/edits/STCRunLock.h"
#include "platform/FileChangeJournal.h"
#include "platform/ProgramEnd.h"
#include "platform/ReplacingFile.h"
#include "platform/StepLimits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Images edited per read and write (about 4 MB of values per step).
std::size_t ChunkImages(int rows, int columns, int volumes)
{
    const std::size_t image = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    const std::size_t chunk = std::max<std::size_t>(1, (std::size_t{2} << 20) / image);
    return std::min<std::size_t>(chunk, static_cast<std::size_t>(volumes));
}

STCRunEditResult STCSetFailure(STCRunEditStatus status, int slice, const std::string& path)
{
    STCRunEditResult r;
    r.status = status;
    r.slice = slice;
    r.path = path;
    return r;
}

}  // namespace

std::string STCSystemReason(const STCRunEditResult& result, const char* otherwise)
{
    std::string why = SystemErrorText(result.systemError);
    if (why.empty())
        why = otherwise;
    return why.empty() ? why : " (" + why + ")";
}

namespace {

// A writer's failure, with the reason the system gave.
STCRunEditResult STCWriterFailure(STCRunEditStatus status, int slice, const std::string& path,
                                  const ReplacingFileWriter& writer)
{
    STCRunEditResult r = STCSetFailure(status, slice, path);
    r.systemError = writer.SystemError();
    return r;
}

// Gives the old file of a target its second name (the older copy) before
// the change records it, so that the identity recorded is the one the older
// copy has: a disk may give a file a new one for a second name (an overlay
// copies the file up, with a new birth time). 1: made; 0: the disk makes no
// second names (the old file is moved aside once the change is recorded);
// -1: the name is taken.
int MakeSecondName(const std::string& path, const std::string& backup)
{
    if (::link(path.c_str(), backup.c_str()) == 0)
        return 1;
    return errno == EEXIST ? -1 : 0;
}

// Takes back a second name made for a change that was not recorded.
void DropSecondNameOf(const std::string& path, const std::string& backup)
{
    struct stat a {}, b {};
    if (::lstat(path.c_str(), &a) == 0 && ::lstat(backup.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        ::unlink(backup.c_str());
}

}  // namespace

bool IsReplaceableFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(path.c_str(), W_OK) == 0;
}

bool IsWritableFolder(const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

// ---- STCSliceSet ----------------------------------------------------------------

STCSliceSet::STCSliceSet(std::string folder, std::string prefix, int slices, int rows, int columns)
    : m_folder(std::move(folder)), m_prefix(std::move(prefix)), m_slices(std::max(0, slices)), m_rows(rows),
      m_columns(columns)
{
    for (int n = 1; n <= m_slices; ++n)
        m_paths.push_back(STCSliceFileName(m_folder, m_prefix, n));
    m_writers.resize(m_paths.size());
}

STCSliceSet::~STCSliceSet() = default;

STCRunEditResult STCSliceSet::Check() const
{
    STCRunEditResult result;
    for (int n = 1; n <= m_slices; ++n) {
        const std::string& path = Path(n);
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (!IsWritableFolder(folder))
            return STCSetFailure(STCRunEditStatus::ReadOnlyFolder, n, path);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !IsReplaceableFile(path))
            return STCSetFailure(STCRunEditStatus::ReadOnlyFile, n, path);
    }
    return result;
}

// A step writing a slice set stops at its next slice, or before its commit,
// once the program was sent a termination signal: nothing is changed then.
static bool StoppedByProgramEnd(int slice, const std::string& path, STCRunEditResult& failure)
{
    if (ProgramEndSignal() == 0)
        return false;
    failure = STCSetFailure(STCRunEditStatus::RunBusy, slice, path);
    failure.detail = StepStoppedByProgramEnd("No slice file was changed.");
    return true;
}

ReplacingFileWriter* STCSliceSet::Writer(int slice, STCRunEditResult& failure)
{
    if (slice >= 1 && slice <= m_slices && StoppedByProgramEnd(slice, Path(slice), failure))
        return nullptr;
    if (slice < 1 || slice > m_slices) {
        failure = STCSetFailure(STCRunEditStatus::CannotCreate, slice, std::string());
        return nullptr;
    }
    std::unique_ptr<ReplacingFileWriter>& writer = m_writers[static_cast<std::size_t>(slice - 1)];
    if (!writer) {
        auto fresh = std::make_unique<ReplacingFileWriter>();
        if (!fresh->Open(Path(slice))) {
            failure = STCWriterFailure(STCRunEditStatus::CannotCreate, slice, Path(slice), *fresh);
            return nullptr;
        }
        fresh->WriteU16(static_cast<std::uint16_t>(m_rows));
        fresh->WriteU16(static_cast<std::uint16_t>(m_columns));
        writer = std::move(fresh);
    }
    return writer.get();
}

STCRunEditResult STCSliceSet::WriteSlice(int slice, std::size_t count, const std::uint16_t* const* images)
{
    STCRunEditResult result;
    if (slice >= 1 && slice <= m_slices)
        m_writers[static_cast<std::size_t>(slice - 1)].reset();  // a slice written again starts afresh
    ReplacingFileWriter* writer = Writer(slice, result);
    if (!writer)
        return result;
    // The file is whole: its writing to the disk starts now, while the step
    // works on the next slice, so that Commit's flushes find it done.
    if (!WriteSTCImages(*writer, m_rows, m_columns, count, images) || !writer->StartWriteback())
        return STCWriterFailure(STCRunEditStatus::WriteFailed, slice, Path(slice), *writer);
    return result;
}

void STCSliceSet::SetCompanion(std::string path, std::function<bool(std::string& text, std::string& error)> text)
{
    m_companionPath = std::move(path);
    m_companionText = std::move(text);
}

STCRunEditResult STCSliceSet::Commit()
{
    const std::size_t count = m_paths.size();
    if (STCRunEditResult ended; count > 0 && StoppedByProgramEnd(1, m_paths[0], ended))
        return ended;
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_writers[i])
            return STCSetFailure(STCRunEditStatus::WriteFailed, static_cast<int>(i) + 1, m_paths[i]);
        if (m_writers[i]->Failed())
            return STCWriterFailure(STCRunEditStatus::WriteFailed, static_cast<int>(i) + 1, m_paths[i], *m_writers[i]);
    }
    if (count == 0)
        return STCRunEditResult();
    // Every new file on the disk before any old one is touched.
    std::vector<ReplacingFileWriter*> writers(count);
    for (std::size_t i = 0; i < count; ++i)
        writers[i] = m_writers[i].get();
    if (!ReplacingFileWriter::SyncAll(writers.data(), count)) {
        std::size_t i = 0;  // the first file that failed
        while (i + 1 < count && !m_writers[i]->Failed())
            ++i;
        return STCWriterFailure(STCRunEditStatus::WriteFailed, static_cast<int>(i) + 1, m_paths[i], *m_writers[i]);
    }
    // The header that describes the new files goes in with them, and so do
    // the other files the step wrote.
    std::vector<std::unique_ptr<STCCompanionFile>> companions;
    if (m_companionText) {
        std::string text, why;
        companions.push_back(std::make_unique<STCCompanionFile>());
        if (!m_companionText(text, why) || !companions.back()->Prepare(m_companionPath, text, why)) {
            STCRunEditResult r = STCSetFailure(STCRunEditStatus::HeaderFailed, 0, m_companionPath);
            r.detail = why.empty() ? "it could not be written" : why;
            return r;
        }
    }
    for (auto& [path, written] : m_written) {
        std::string why;
        companions.push_back(std::make_unique<STCCompanionFile>());
        if (!companions.back()->Adopt(path, written, why)) {
            STCRunEditResult r = STCSetFailure(STCRunEditStatus::HeaderFailed, 0, path);
            r.detail = why;
            return r;
        }
    }

    // The journal makes the swap one change also when the process ends in
    // the middle of it: the next open of the run puts every old file back.
    // (Its start settles what an ended process left in the folder.)
    const std::string folder = std::filesystem::path(m_paths[0]).parent_path().string();
    // No open reads the run while its files are swapped (an open waits; the
    // swap waits for an open that reads it).
    STCRunLock lock;
    std::string holder;
    if (!lock.Acquire(m_folder, m_prefix, STCRunLock::Kind::Swap, true, 60000, holder)) {
        STCRunEditResult busy = STCSetFailure(STCRunEditStatus::RunBusy, 1, m_paths[0]);
        busy.detail = "ERROR: " +
                      lock.Refusal("The slice files > " + m_paths[0] + " < and the others of their run", "read", holder) +
                      "; the new files could not be put in place.\n\nNo slice file was changed.";
        return busy;
    }
    FileChangeJournal journal;
    std::string error;
    if (!journal.Begin(folder, error)) {
        // A full disk (or no free inode) is not a read-only folder.
        STCRunEditResult r = STCSetFailure(journal.BeginFoundReadOnlyFolder() ? STCRunEditStatus::ReadOnlyFolder
                                                                              : STCRunEditStatus::CannotRecord,
                                           1, m_paths[0]);
        r.detail = error;
        return r;
    }
    auto fail = [&](STCRunEditStatus status, std::size_t i) {
        std::vector<std::string> notPutBack;
        journal.RollBack(&notPutBack);
        STCRunEditResult r = STCSetFailure(status, static_cast<int>(i) + 1, m_paths[i]);
        r.notPutBack = std::move(notPutBack);
        return r;
    };
    // Every step is recorded (one flush for the whole set) before the first
    // file is touched: the old file of a slice keeps a second name until
    // every new file is in place, and the new file (known by the identity of
    // its temporary file) then replaces it in one step; a slice without an
    // old file gets its new one.
    std::vector<FileChangeJournal::Step> steps;
    std::vector<std::string> backups(count);
    std::vector<bool> named(count, false);
    const auto unrecorded = [&](STCRunEditStatus status, std::size_t i) {
        for (std::size_t k = 0; k < count; ++k)
            if (named[k])
                DropSecondNameOf(m_paths[k], backups[k]);
        for (const auto& companion : companions)
            companion->DropSecondName();
        return fail(status, i);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& path = m_paths[i];
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (!IsReplaceableFile(path))
                return unrecorded(STCRunEditStatus::ReadOnlyFile, i);
            backups[i] = FreeBackupName(path);
            const int second = MakeSecondName(path, backups[i]);
            if (second < 0)
                return unrecorded(STCRunEditStatus::ReplaceFailed, i);
            named[i] = second > 0;
            steps.push_back({FileChangeJournal::Step::Kind::Keep, path, backups[i]});
        }
        steps.push_back({FileChangeJournal::Step::Kind::Create, path, m_writers[i]->TemporaryPath()});
    }
    for (const auto& companion : companions)
        for (FileChangeJournal::Step& step : companion->Steps())
            steps.push_back(std::move(step));
    if (!journal.Record(steps))
        return unrecorded(STCRunEditStatus::ReplaceFailed, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& path = m_paths[i];
        // File systems without hard links: the old file is moved aside.
        const std::string& backup = backups[i];
        if (!backup.empty() && !named[i] && ::rename(path.c_str(), backup.c_str()) != 0)
            return fail(STCRunEditStatus::ReplaceFailed, i);
        if (!m_writers[i]->Commit(false))
            return fail(STCRunEditStatus::ReplaceFailed, i);
    }
    for (const auto& companion : companions) {
        if (!companion->Place()) {
            STCRunEditResult r = STCSetFailure(STCRunEditStatus::HeaderFailed, 0, companion->Path());
            journal.RollBack(&r.notPutBack);
            r.detail = "it could not be put in place";
            return r;
        }
    }
    if (!SyncFolder(folder.empty() ? std::string(".") : folder) || !journal.Commit())
        return fail(STCRunEditStatus::ReplaceFailed, count - 1);
    m_writers.clear();
    m_writers.resize(count);
    m_written.clear();
    return STCRunEditResult();
}

void STCSliceSet::AddWrittenFile(std::string path, std::shared_ptr<ReplacingFileWriter> written)
{
    m_written.emplace_back(std::move(path), std::move(written));
}

// ---- STCCompanionFile ----------------------------------------------------------

STCCompanionFile::STCCompanionFile() = default;
STCCompanionFile::~STCCompanionFile() = default;

bool STCCompanionFile::Prepare(const std::string& path, const std::string& bytes, std::string& why)
{
    m_path = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !IsReplaceableFile(path)) {
        why = S_ISREG(st.st_mode) ? "the file there is read-only" : "something that is no file stands there";
        return false;
    }
    m_writer = std::make_unique<ReplacingFileWriter>();
    if (!m_writer->Open(path) || !m_writer->Write(bytes.data(), bytes.size()) || !m_writer->Sync()) {
        why = "it could not be written";
        m_writer.reset();
        return false;
    }
    return true;
}

bool STCCompanionFile::Adopt(const std::string& path, std::shared_ptr<ReplacingFileWriter> written, std::string& why)
{
    m_path = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !IsReplaceableFile(path)) {
        why = S_ISREG(st.st_mode) ? "the file there is read-only" : "something that is no file stands there";
        return false;
    }
    if (!written || written->Failed() || written->TemporaryPath().empty() || !written->Sync()) {
        why = "it could not be written";
        return false;
    }
    m_writer = std::move(written);
    return true;
}

std::vector<FileChangeJournal::Step> STCCompanionFile::Steps()
{
    std::vector<FileChangeJournal::Step> steps;
    if (!m_writer)
        return steps;
    struct stat st {};
    m_backup.clear();
    m_second = 0;
    if (::lstat(m_path.c_str(), &st) == 0) {
        m_backup = FreeBackupName(m_path);
        m_second = MakeSecondName(m_path, m_backup);
        steps.push_back({FileChangeJournal::Step::Kind::Keep, m_path, m_backup});
    }
    steps.push_back({FileChangeJournal::Step::Kind::Create, m_path, m_writer->TemporaryPath()});
    return steps;
}

void STCCompanionFile::DropSecondName()
{
    if (m_second > 0)
        DropSecondNameOf(m_path, m_backup);
    m_second = 0;
}

bool STCCompanionFile::Place()
{
    if (!m_writer)
        return false;
    // File systems without hard links: the old file is moved aside.
    if (!m_backup.empty() && (m_second < 0 || (m_second == 0 && ::rename(m_path.c_str(), m_backup.c_str()) != 0)))
        return false;
    return m_writer->Commit(false);
}

// ---- EditSTCRun ----------------------------------------------------------------------

STCRunEditResult EditSTCRun(const std::string& folder, const std::string& prefix, int slices, int rows, int columns,
                            int volumes, const ImageEdit& edit, const std::function<void(int)>& progress)
{
    STCRunEditResult result;
    result.check = CheckImageEdit(edit, rows, columns);
    if (result.check != ImageEditCheck::Ok || rows > 65535 || columns > 65535) {
        result.status = STCRunEditStatus::InvalidEdit;
        if (result.check == ImageEditCheck::Ok)
            result.check = ImageEditCheck::BadSize;
        return result;
    }
    if (slices <= 0 || volumes < 0)
        return result;

    // One step at a time on a run.
    STCRunLock lock;
    if (std::string busy = lock.LockStep(folder, prefix, folder, prefix); !busy.empty()) {
        STCRunEditResult r = STCSetFailure(STCRunEditStatus::RunBusy, 1, STCSliceFileName(folder, prefix, 1));
        r.detail = busy;
        return r;
    }

    // 1. Every file before anything is written.
    STCSliceSet set(folder, prefix, slices, rows, columns);
    for (int n = 1; n <= slices; ++n) {
        const std::string& path = set.Path(n);
        const STCError e = CheckSTCFile(path, rows, columns, static_cast<std::uint64_t>(volumes));
        if (e != STCError::None) {
            STCRunEditResult r = STCSetFailure(STCRunEditStatus::FileCheck, n, path);
            r.fileError = e;
            return r;
        }
        if (!IsReplaceableFile(path))
            return STCSetFailure(STCRunEditStatus::ReadOnlyFile, n, path);
    }
    if (STCRunEditResult r = set.Check(); !r.Ok())
        return r;

    // 2. The edited files under temporary names.
    const std::size_t imageValues = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    const std::size_t chunk = ChunkImages(rows, columns, volumes);
    std::vector<std::uint16_t> in, out;
    std::vector<std::uint16_t*> targets;
    std::vector<const std::uint16_t*> edited;
    try {
        in.resize(chunk * imageValues);
        out.resize(chunk * imageValues);
        targets.resize(chunk);
        edited.resize(chunk);
    } catch (const std::bad_alloc&) {
        return STCSetFailure(STCRunEditStatus::OutOfMemory, 1, set.Path(1));
    }
    for (std::size_t k = 0; k < chunk; ++k) {
        targets[k] = in.data() + k * imageValues;
        edited[k] = out.data() + k * imageValues;
    }

    for (int n = 1; n <= slices; ++n) {
        if (progress)
            progress(n);
        const std::string& path = set.Path(n);
        STCRunEditResult failure;
        ReplacingFileWriter* writer = set.Writer(n, failure);
        if (!writer)
            return failure;
        for (std::size_t first = 0; first < static_cast<std::size_t>(volumes); first += chunk) {
            const std::size_t count = std::min(chunk, static_cast<std::size_t>(volumes) - first);
            const STCError e = ReadSTCImages(path, rows, columns, first, count, targets.data(), true);
            if (e != STCError::None) {
                STCRunEditResult r = STCSetFailure(STCRunEditStatus::ReadFailed, n, path);
                r.fileError = e;
                return r;
            }
            for (std::size_t k = 0; k < count; ++k)
                EditImage(edit, in.data() + k * imageValues, columns, out.data() + k * imageValues, columns, rows,
                          columns);
            if (!WriteSTCImages(*writer, rows, columns, count, edited.data()))
                return STCWriterFailure(STCRunEditStatus::WriteFailed, n, path, *writer);
        }
        if (writer->Failed())
            return STCWriterFailure(STCRunEditStatus::WriteFailed, n, path, *writer);
    }

    // 3. and 4. The new files in place, all or none.
    return set.Commit();
}

std::string STCCannotRecordMessage(const STCRunEditResult& result)
{
    return "ERROR: The new .stc files > " + result.path + " < and the others of their run could not be put in " +
           "place: " + result.detail + ". Free some space on the disk and run the step again.\n\nNo slice file " +
           "was changed.";
}

std::string STCRunEditMessage(const STCRunEditResult& result, const ImageEdit& edit)
{
    const std::string file = " > " + result.path + " <";
    std::string unchanged = "\n\nNo slice file was changed.";
    if (!result.notPutBack.empty()) {
        unchanged = "\n\nThe slice files could not all be put back as they were:";
        for (const std::string& what : result.notPutBack)
            unchanged += " " + what + ";";
        unchanged += " the record of the change stays, and the next open of the run undoes it, or names which files "
                     "are older and newer and what makes them whole.";
    }
    switch (result.status) {
    case STCRunEditStatus::Done:
        return std::string();
    case STCRunEditStatus::InvalidEdit:
        return ImageEditCheckMessage(result.check, edit);
    case STCRunEditStatus::FileCheck:
        return "ERROR: Can not edit the .stc file" + file + " - " + STCErrorText(result.fileError) + "." + unchanged;
    case STCRunEditStatus::ReadOnlyFile:
        return "ERROR: The .stc file" + file + " is read-only; the slice files can not be rewritten." + unchanged;
    case STCRunEditStatus::ReadFailed:
        return "ERROR: Can not read the .stc file" + file + " - " + STCErrorText(result.fileError) + "." + unchanged;
    case STCRunEditStatus::OutOfMemory:
        return "ERROR: Insufficient memory for editing the .stc files." + unchanged;
    case STCRunEditStatus::CannotCreate:
        return "ERROR: Can not create a new file beside the .stc file" + file + STCSystemReason(result, "") + "." +
               unchanged;
    case STCRunEditStatus::WriteFailed:
        return "ERROR: Can not write the new .stc file" + file + STCSystemReason(result, "is the disk full?") + "." +
               unchanged;
    case STCRunEditStatus::ReplaceFailed:
        return "ERROR: Can not replace the .stc file" + file + "." + unchanged;
    case STCRunEditStatus::ReadOnlyFolder:
        return "ERROR: The folder of the .stc file" + file + " is read-only; the slice files can not be rewritten." +
               unchanged;
    case STCRunEditStatus::RunBusy:
        return result.detail;
    case STCRunEditStatus::HeaderFailed:
        return "ERROR: The header > " + result.path + " < of the new slice files could not be written: " +
               result.detail + "." + unchanged;
    case STCRunEditStatus::CannotRecord:
        return STCCannotRecordMessage(result);
    }
    return std::string();
}
