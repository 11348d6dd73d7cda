#pragma once
// Writes a file under a temporary name in the target's folder and renames it
// over the target only when everything was written, so a failed save never
// destroys the old file. Used by the STC and AMR writers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class SliceStackFileWriter {
public:
    SliceStackFileWriter() = default;
    ~SliceStackFileWriter();  // discards the temporary file unless committed
    SliceStackFileWriter(const SliceStackFileWriter&) = delete;
    SliceStackFileWriter& operator=(const SliceStackFileWriter&) = delete;

    // Creates the temporary file beside `target`. Returns false when the
    // folder cannot take a new file.
    bool Open(const std::filesystem::path& target);

    // Appends bytes; false after the first failure.
    bool Write(const void* data, std::size_t size);
    bool WriteU16(std::uint16_t value);
    bool WriteU32(std::uint32_t value);

    // Several buffers at once (fewer system calls); false after a failure.
    bool WriteGather(const void* const* buffers, const std::size_t* sizes, std::size_t count);

    // Closes the file and renames it over the target. False (and the target
    // untouched) when any write failed or the rename failed.
    bool Commit();

    bool Failed() const { return m_failed; }

private:
    void Discard();

    int m_fd = -1;
    bool m_failed = false;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
};
