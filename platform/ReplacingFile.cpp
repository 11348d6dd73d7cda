#include "platform/ReplacingFile.h"

#include "platform/FileChangeJournal.h"
#include "platform/MessageBox.h"
#include "platform/SideThread.h"
#include "platform/StepLimits.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_observerMutex;
std::function<void(ReplacingFileEvent, const std::string&)> g_observer;

void Tell(ReplacingFileEvent event, const std::string& path)
{
    std::function<void(ReplacingFileEvent, const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        observer(event, path);
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The name of the user with this number ("user 1001" when it has none).
std::string UserName(uid_t uid)
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return std::string("user ") + found->pw_name;
    return "user " + std::to_string(uid);
}

}  // namespace

bool MayReplaceFileInPlace(const std::string& target, std::string& refusal)
{
    refusal.clear();
    struct stat st {};
    // Nothing there, or a link (the rename replaces the link itself, not what it names).
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    if (::access(target.c_str(), W_OK) == 0 || errno != EACCES)
        return true;
    const std::string whose = st.st_uid == ::geteuid()
                                  ? std::string("it is your file, but read-only")
                                  : "it belongs to " + UserName(st.st_uid) + " and is read-only for you";
    const std::string question = "WARNING: You may not write the file > " + target + " < in place (" + whose +
                                 "). Saving puts a new file of yours in its place, and the file as it is now is "
                                 "gone.\n\nReplace it?";
    refusal = "ERROR: The file > " + target + " < was not replaced: you may not write it in place (" + whose +
              "). Save under another name, or have the file made writable for you.";
    if (GyAskOrRefuse(question, refusal)) {
        refusal.clear();
        return true;
    }
    return false;
}

ReplacingFileWriter::~ReplacingFileWriter()
{
    Discard();
}

void ReplacingFileWriter::Discard()
{
    m_buffer.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_temp, ec);
        m_temp.clear();
    }
}

void ReplacingFileWriter::Fail(int error)
{
    m_failed = true;
    if (!m_error)
        m_error = error;
}

bool ReplacingFileWriter::Open(const std::filesystem::path& target)
{
    Discard();
    m_failed = false;
    m_error = 0;
    m_synced = false;
    m_written = 0;
    m_target = target;
    m_refusal.clear();
    if (!MayReplaceFileInPlace(target.string(), m_refusal)) {
        m_failed = true;
        return false;
    }
    RecoverInterruptedChangesOnce(target.parent_path().string());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temp = FreeTemporaryName(target.string());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            // The lock tells a clean-up in another process (also on another
            // machine sharing the folder) that the file is still written.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            ::fcntl(fd, F_OFD_SETLK, &fl);
            m_fd = fd;
            m_temp = temp;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    Fail(errno);
    return false;
}

void ReplacingFileWriter::SetBufferSize(std::size_t bytes)
{
    Flush();
    m_bufferSize = bytes;
    m_buffer.clear();
    m_buffer.reserve(bytes);
}

bool ReplacingFileWriter::Flush()
{
    if (m_buffer.empty())
        return !m_failed;
    if (!m_failed && m_fd >= 0 && !WriteAll(m_fd, m_buffer.data(), m_buffer.size()))
        Fail(errno);
    m_buffer.clear();
    return !m_failed;
}

bool ReplacingFileWriter::Write(const void* data, std::size_t size)
{
    if (m_failed || m_fd < 0)
        return false;
    m_written += size;
    m_synced = false;
    if (m_bufferSize > 0) {
        if (m_buffer.size() + size <= m_bufferSize) {
            const char* p = static_cast<const char*>(data);
            m_buffer.insert(m_buffer.end(), p, p + size);
            return m_buffer.size() < m_bufferSize || Flush();
        }
        if (!Flush())
            return false;
        if (size < m_bufferSize) {
            const char* p = static_cast<const char*>(data);
            m_buffer.insert(m_buffer.end(), p, p + size);
            return true;
        }
    }
    if (!WriteAll(m_fd, data, size))
        Fail(errno);
    return !m_failed;
}

bool ReplacingFileWriter::WriteU16(std::uint16_t value)
{
    const unsigned char b[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    return Write(b, 2);
}

bool ReplacingFileWriter::WriteU32(std::uint32_t value)
{
    const unsigned char b[4] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return Write(b, 4);
}

bool ReplacingFileWriter::WriteGather(const void* const* buffers, const std::size_t* sizes, std::size_t count)
{
    if (m_failed || m_fd < 0 || !Flush())
        return false;
    m_synced = false;
    for (std::size_t k = 0; k < count; ++k)
        m_written += sizes[k];
    constexpr std::size_t kBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;
    std::vector<iovec> iov;
    iov.reserve(count < kBatch ? count : kBatch);
    std::size_t i = 0;
    while (i < count) {
        iov.clear();
        for (std::size_t k = 0; k < kBatch && i + k < count; ++k)
            iov.push_back({const_cast<void*>(buffers[i + k]), sizes[i + k]});
        std::size_t used = iov.size();
        std::size_t first = 0;
        while (first < used) {
            ssize_t n = ::writev(m_fd, iov.data() + first, static_cast<int>(used - first));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno);
                return false;
            }
            std::size_t done = static_cast<std::size_t>(n);
            while (first < used && done >= iov[first].iov_len) {
                done -= iov[first].iov_len;
                ++first;
            }
            if (first < used && done > 0) {
                iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
                iov[first].iov_len -= done;
            }
        }
        i += used;
    }
    return true;
}

bool ReplacingFileWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (m_failed || m_fd < 0 || !Flush())
        return false;
    if (offset > m_written || size > m_written - offset)
        return false;
    m_synced = false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool ReplacingFileWriter::Commit(bool syncFolder)
{
    if (m_fd < 0)
        return false;
    Flush();
    // The bytes reach the disk before the name does: a power cut after the
    // rename must not leave the target empty or short.
    if (!m_failed && !m_synced)
        Sync();
    bool ok = !m_failed;
    // The lock on the temporary file is held until it has its name: a
    // clean-up in another process (of another user, machine or container,
    // which can not tell whether this process runs) leaves a locked file
    // alone. (A second descriptor of the same open file keeps it, so that
    // the close that reports a failed write is still this one.)
    const int held = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (::close(m_fd) != 0) {
        if (!m_error)
            m_error = errno;
        ok = false;
    }
    m_fd = -1;
    if (ok) {
        // Keep the permissions of a file that is replaced.
        std::error_code ec;
        const auto status = std::filesystem::status(m_target, ec);
        if (!ec && std::filesystem::exists(status))
            std::filesystem::permissions(m_temp, status.permissions(), ec);
    }
    // A change of several files that waits for the identity of this one
    // records it before the file is in place.
    if (ok && !FileChangeJournal::RecordMadeFile(m_target.string(), m_temp.string()))
        ok = false;
    if (ok)
        Tell(ReplacingFileEvent::Renaming, m_temp.string());
    const bool renamed = ok && ::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (ok && !renamed && !m_error)
        m_error = errno;
    if (renamed) {
        m_temp.clear();  // renamed away: nothing left to remove
        if (held >= 0)
            ::close(held);
        Tell(ReplacingFileEvent::Renamed, m_target.string());
        if (syncFolder)
            SyncFolder(m_target.parent_path());
    } else {
        if (held >= 0)
            ::close(held);
        ok = false;
    }
    Discard();  // removes the temporary file after a failure
    m_failed = !ok;
    return ok;
}

bool ReplacingFileWriter::Sync()
{
    if (m_failed || m_fd < 0 || !Flush())
        return false;
    if (::fdatasync(m_fd) != 0)
        Fail(errno);
    m_synced = !m_failed;
    if (m_synced)
        Tell(ReplacingFileEvent::FileSynced, m_temp.string());
    return !m_failed;
}

bool ReplacingFileWriter::SyncAll(ReplacingFileWriter* const* writers, std::size_t count)
{
    // The buffered bytes go to the system here; the flushes run on up to
    // kFlushing threads, this one among them.
    constexpr std::size_t kFlushing = 8;
    std::vector<int> errors(count, 0);
    std::vector<std::size_t> flushed;
    for (std::size_t k = 0; k < count; ++k)
        if (!writers[k]->m_failed && writers[k]->m_fd >= 0 && writers[k]->Flush())
            flushed.push_back(k);
    gy::ForEachOnThreads(flushed.size(), kFlushing, [&](std::size_t i) {
        if (::fdatasync(writers[flushed[i]]->m_fd) != 0)
            errors[flushed[i]] = errno;
    });
    bool ok = true;
    for (std::size_t k = 0; k < count; ++k) {
        ReplacingFileWriter& w = *writers[k];
        if (!w.m_failed && errors[k] != 0)
            w.Fail(errors[k]);
        const bool synced = !w.m_failed && w.m_fd >= 0;
        ok = ok && synced;
        w.m_synced = synced;
        if (synced)
            Tell(ReplacingFileEvent::FileSynced, w.m_temp.string());
    }
    return ok;
}

bool ReplacingFileWriter::StartWriteback()
{
    if (m_failed || m_fd < 0 || !Flush())
        return false;
    // Only a hint: a system that cannot do it leaves the work to Sync.
    ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool SyncFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    if (ok)
        Tell(ReplacingFileEvent::FolderSynced, path.string());
    return ok;
}

void SetReplacingFileObserver(std::function<void(ReplacingFileEvent, const std::string& path)> observer)
{
    std::lock_guard<std::mutex> lock(g_observerMutex);
    g_observer = std::move(observer);
}

std::string ReplacingFileWriter::FailureReason() const
{
    return SystemErrorText(m_error);
}

std::string ReplacingFileWriter::Because() const
{
    const std::string why = FailureReason();
    return why.empty() ? why : " (" + why + ")";
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error)
{
    ReplacingFileWriter writer;
    // The reason the system gave names the limit met (file size, open files).
    if (!writer.Open(path)) {
        error = writer.Refusal().empty() ? "can not create a file in the folder of " + path + writer.Because()
                                         : writer.Refusal();
        return false;
    }
    if (!writer.Write(bytes.data(), bytes.size()) || !writer.Sync()) {
        error = "can not write " + path + writer.Because();
        return false;
    }
    if (!writer.Commit()) {
        error = "can not replace " + path + writer.Because();
        return false;
    }
    return true;
}
