/*
 * Reads and writes binary values in either byte order, and reads files from the disk. Typed reads
 * get their bytes from Take, which checks the length and moves the position, and Load puts them
 * together; a read that does not fit marks the reader as failed and leaves the caller's value
 * alone. The writer mirrors this with Store, which appends to its growing buffer. ReadWholeFile
 * has InspectReadableFile look at the path first, so that a pipe or device is refused before a
 * stream is opened on it.
 */
#include "platform/ByteReader.h"

#include "platform/StepLimits.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The reader points into the caller's bytes, which have to outlive it. Null data counts as empty
// whatever size says.
ByteReader::ByteReader(const void* data, std::size_t size, bool bigEndian)
    : m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0), m_bigEndian(bigEndian)
{
}

ByteReader::ByteReader(std::string_view bytes, bool bigEndian)
    : ByteReader(bytes.data(), bytes.size(), bigEndian)
{
}

// Takes the most significant byte first: the bytes 12 34 (hex) give 0x1234 big-endian and 0x3412
// little-endian. The length is not checked here, so callers do that first; at most 8 bytes fit.
std::uint64_t ByteReader::Load(const unsigned char* p, int bytes) const
{
    std::uint64_t v = 0;
    if (m_bigEndian) {
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
    } else {
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
    }
    return v;
}

// The end itself is a valid position. After a failure no seek succeeds, so it can't hide an
// earlier bad read.
bool ByteReader::Seek(std::uint64_t pos)
{
    if (m_failed || pos > m_size) {
        m_failed = true;
        return false;
    }
    m_pos = static_cast<std::size_t>(pos);
    return true;
}

bool ByteReader::Skip(std::uint64_t count)
{
    if (!Has(count)) {
        m_failed = true;
        return false;
    }
    m_pos += static_cast<std::size_t>(count);
    return true;
}

// The result points into the reader's data, not to a copy. On failure the position stays where it
// was.
const unsigned char* ByteReader::Take(std::uint64_t count)
{
    if (!Has(count)) {
        m_failed = true;
        return nullptr;
    }
    const unsigned char* p = m_data + m_pos;
    m_pos += static_cast<std::size_t>(count);
    return p;
}

bool ByteReader::U8(std::uint8_t& value)
{
    const unsigned char* p = Take(1);
    if (!p)
        return false;
    value = p[0];
    return true;
}

bool ByteReader::U16(std::uint16_t& value)
{
    const unsigned char* p = Take(2);
    if (!p)
        return false;
    value = static_cast<std::uint16_t>(Load(p, 2));
    return true;
}

bool ByteReader::I16(std::int16_t& value)
{
    std::uint16_t v;
    if (!U16(v))
        return false;
    value = static_cast<std::int16_t>(v);
    return true;
}

bool ByteReader::U32(std::uint32_t& value)
{
    const unsigned char* p = Take(4);
    if (!p)
        return false;
    value = static_cast<std::uint32_t>(Load(p, 4));
    return true;
}

bool ByteReader::I32(std::int32_t& value)
{
    std::uint32_t v;
    if (!U32(v))
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool ByteReader::F32(float& value)
{
    std::uint32_t v;
    if (!U32(v))
        return false;
    value = std::bit_cast<float>(v);
    return true;
}

bool ByteReader::F64(double& value)
{
    const unsigned char* p = Take(8);
    if (!p)
        return false;
    value = std::bit_cast<double>(Load(p, 8));
    return true;
}

bool ByteReader::Bytes(void* out, std::uint64_t count)
{
    const unsigned char* p = Take(count);
    if (!p)
        return false;
    // memcpy needs valid pointers even for 0 bytes, so an empty read leaves out alone.
    if (count)
        std::memcpy(out, p, static_cast<std::size_t>(count));
    return true;
}

// With bStopAtZero the position still moves by the whole field: 8 bytes holding "ab" and zeros
// give "ab" and move it by 8.
bool ByteReader::Text(std::string& out, std::uint64_t count, bool bStopAtZero)
{
    const unsigned char* p = Take(count);
    if (!p)
        return false;
    std::size_t n = static_cast<std::size_t>(count);
    if (bStopAtZero) {
        const void* zero = n ? std::memchr(p, 0, n) : nullptr;
        if (zero)
            n = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p);
    }
    out.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

// Looks at an absolute position without moving the reader or marking it failed.
bool ByteReader::PeekU16(std::uint64_t at, std::uint16_t& value) const
{
    // Subtracting instead of adding keeps a huge at from wrapping round.
    if (at > m_size || m_size - at < 2)
        return false;
    value = static_cast<std::uint16_t>(Load(m_data + at, 2));
    return true;
}

bool ByteReader::PeekU32(std::uint64_t at, std::uint32_t& value) const
{
    if (at > m_size || m_size - at < 4)
        return false;
    value = static_cast<std::uint32_t>(Load(m_data + at, 4));
    return true;
}

// The counterpart of Load: 0x1234 in 2 bytes is stored as 12 34 big-endian, 34 12 little-endian.
// The buffer limits bytes to 8.
void ByteWriter::Store(std::uint64_t value, int bytes)
{
    char b[8];
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (m_bigEndian ? bytes - 1 - i : i);
        b[i] = static_cast<char>((value >> shift) & 0xFF);
    }
    m_bytes.append(b, static_cast<std::size_t>(bytes));
}

void ByteWriter::U8(std::uint8_t value)
{
    m_bytes.push_back(static_cast<char>(value));
}

void ByteWriter::U16(std::uint16_t value)
{
    Store(value, 2);
}

void ByteWriter::U32(std::uint32_t value)
{
    Store(value, 4);
}

void ByteWriter::F32(float value)
{
    Store(std::bit_cast<std::uint32_t>(value), 4);
}

void ByteWriter::F64(double value)
{
    Store(std::bit_cast<std::uint64_t>(value), 8);
}

void ByteWriter::Bytes(const void* data, std::size_t count)
{
    if (count)
        m_bytes.append(static_cast<const char*>(data), count);
}

void ByteWriter::Text(std::string_view text, bool bZero)
{
    m_bytes.append(text.data(), text.size());
    if (bZero)
        m_bytes.push_back('\0');
}

void ByteWriter::PadTo(std::size_t size)
{
    if (m_bytes.size() < size)
        m_bytes.resize(size, '\0');
}

ReadableFileState InspectReadableFile(const std::string& path)
{
    ReadableFileState s;
    if (path.empty())
        return s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return s;
        s.kind = ReadableFileState::Refused;
        s.reason = std::string("can not be looked at (") + std::strerror(errno) + ")";
        return s;
    }
    // Refused until the last check has passed, so the early returns below need only a reason.
    s.kind = ReadableFileState::Refused;
    if (S_ISDIR(st.st_mode))
        s.reason = "is a folder, not a file";
    else if (S_ISFIFO(st.st_mode))
        s.reason = "is a named pipe (FIFO), not a regular file";
    else if (S_ISCHR(st.st_mode))
        s.reason = "is a character device, not a regular file";
    else if (S_ISBLK(st.st_mode))
        s.reason = "is a block device, not a regular file";
    else if (S_ISSOCK(st.st_mode))
        s.reason = "is a socket, not a regular file";
    else if (!S_ISREG(st.st_mode))
        s.reason = "is not a regular file";
    if (!s.reason.empty())
        return s;
    // Opened without waiting, and only kept when it is still a regular file
    // (it may have been replaced since it was looked at).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        s.reason = std::string("can not be read (") + std::strerror(errno) + ")";
        return s;
    }
    // Asks the open descriptor, not the path, so the answer and the size belong to the file that
    // was opened.
    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    if (!regular) {
        s.reason = "is not a regular file";
        return s;
    }
    s.kind = ReadableFileState::Regular;
    s.size = static_cast<std::uint64_t>(opened.st_size);
    return s;
}

// bytes is changed only once the size is known and within maxSize; a file of exactly maxSize is
// taken.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxSize, std::string& error)
{
    const ReadableFileState state = InspectReadableFile(path);
    if (state.kind != ReadableFileState::Regular) {
        error = state.kind == ReadableFileState::Missing ? "can not open " + path : path + " " + state.reason;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // (The stream opens through the C library, which leaves its reason.)
        const std::string why = SystemErrorText(errno);
        error = "can not open " + path + (why.empty() ? std::string() : " (" + why + ")");
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        error = "can not read " + path;
        return false;
    }
    if (static_cast<std::uint64_t>(size) > maxSize) {
        error = "the file " + path + " is too large (" + std::to_string(size) + " bytes, at most " +
                std::to_string(maxSize) + ")";
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    // An empty file succeeds with empty bytes. Fewer bytes than asked for set the stream's fail
    // state and count as an error.
    if (size > 0 && !in.read(bytes.data(), size)) {
        error = "can not read " + path;
        return false;
    }
    return true;
}

std::int64_t FileLength(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return -1;
    return static_cast<std::int64_t>(size);
}

// pread takes the offset as an argument and leaves the descriptor's own position alone. It may
// return less than asked, so the loop goes on from where it stopped until count bytes are in.
bool ReadFullyAt(int fd, void* out, std::uint64_t count, std::uint64_t offset)
{
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
        // At most 1 GiB a call: 2.5 GiB takes at least three.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, std::uint64_t(1) << 30));
        const ssize_t got = ::pread(fd, p, step, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The file ended before count bytes were read; out may be partly filled.
        if (got == 0)
            return false;
        p += got;
        count -= static_cast<std::uint64_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}
