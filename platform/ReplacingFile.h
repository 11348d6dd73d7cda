#pragma once
// Every file the program saves is written under a temporary name in the
// target's folder and renamed over the target only when everything was
// written, so a failed save never destroys the old file. A replaced file keeps
// its permissions.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();  // discards the temporary file unless committed
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Creates the temporary file beside `target`. Returns false when the
    // folder cannot take a new file.
    bool Open(const std::filesystem::path& target);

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

    // Closes the file and renames it over the target. False (and the target
    // untouched) when any write failed or the rename failed.
    bool Commit();

    // Flushes the written bytes to the disk (before Commit, where a file must
    // survive a crash); false after a failure.
    bool Sync();

    bool Failed() const { return m_failed; }

private:
    void Discard();
    bool Flush();

    int m_fd = -1;
    std::vector<char> m_buffer;
    std::size_t m_bufferSize = 0;
    bool m_failed = false;
    std::uint64_t m_written = 0;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
};

// Writes the bytes to a new file beside the target, flushes it to the disk and
// renames it over the target. False (with a reason in error) when anything
// fails; the target is then untouched.
bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error);
