#pragma once
// Checked reading of parts of a binary file that is not read whole.
//
// The readers of scanner images and raw pixel files read one image out of a
// file that may hold hundreds. RandomAccessFile takes the file's length once
// when it is opened; every read names its offset and byte count, is refused
// when the range does not lie inside that length, and succeeds only when every
// byte came in. Nothing here ends the program: a failed read is a false result
// that the reader turns into its message.
//
// Only regular files are opened (a folder, a pipe or a device is refused, so a
// reader can never block on one).

#include "platform/StepLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>

class RandomAccessFile {
public:
    RandomAccessFile() = default;
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;
    RandomAccessFile(RandomAccessFile&& other) noexcept;
    RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;

    // Opens a regular file for reading (closing one opened before). False when
    // it does not exist, cannot be read or is not a regular file;
    // OpenFailure() then says why.
    bool Open(const std::string& path);
    const FileOpenFailure& OpenFailure() const { return m_failure; }
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // The file's length in bytes when it was opened.
    std::uint64_t Length() const { return m_length; }

    // True when [offset, offset + count) lies inside the file (no overflow).
    bool Contains(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= m_length && count <= m_length - offset;
    }

    // Reads exactly count bytes from offset into out. False (out partly
    // written) when the range is not inside the file or the system read fails
    // or comes up short (a file cut while it is read).
    bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const;

    // Reads the bytes from offset on into parts, one after the other, each
    // of partBytes bytes, the parts partStride bytes apart in memory (rows of
    // a block laid out with gaps between them), with as few system calls as
    // the system allows. The same checks and results as ReadAt.
    bool ReadPartsAt(std::uint64_t offset, void* out, std::size_t partBytes, std::size_t partStride,
                     std::size_t parts) const;

    // The same for count bytes of values of width bytes (1, 2, 4 or 8) whose
    // bytes are to be reversed: each value arrives in out already turned.
    bool ReadSwappedAt(std::uint64_t offset, void* out, std::size_t count, int width) const;

private:
    int m_fd = -1;
    std::uint64_t m_length = 0;
    FileOpenFailure m_failure;
};

// Byte order helpers for pixel blocks read in one go.
// Reverses the bytes of each of count values of width bytes (2, 4 or 8).
void SwapBytesInPlace(void* data, std::size_t count, int width);

// True on a big-endian host.
bool HostIsBigEndian();
