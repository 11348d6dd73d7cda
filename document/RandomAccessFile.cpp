#include "document/RandomAccessFile.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RandomAccessFile::~RandomAccessFile()
{
    Close();
}

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept : m_fd(other.m_fd), m_length(other.m_length)
{
    other.m_fd = -1;
    other.m_length = 0;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_length = other.m_length;
        other.m_fd = -1;
        other.m_length = 0;
    }
    return *this;
}

bool RandomAccessFile::Open(const std::string& path)
{
    Close();
    if (path.empty())
        return false;
    // O_NONBLOCK keeps open() itself from waiting on a pipe; such files are
    // refused just below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    // Regular files ignore O_NONBLOCK; clear it anyway for clarity.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_length = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void RandomAccessFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_length = 0;
}

bool RandomAccessFile::ReadAt(std::uint64_t offset, void* out, std::size_t count) const
{
    if (m_fd < 0 || !Contains(offset, count))
        return false;
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(m_fd, p, count, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return false;  // the file became shorter since it was opened
        p += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

void SwapBytesInPlace(void* data, std::size_t count, int width)
{
    auto* p = static_cast<unsigned char*>(data);
    switch (width) {
    case 2:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
            std::memcpy(p + 2 * i, &v, 2);
        }
        break;
    case 4:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(p + 4 * i, &v, 4);
        }
        break;
    case 8:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t v;
            std::memcpy(&v, p + 8 * i, 8);
            v = __builtin_bswap64(v);
            std::memcpy(p + 8 * i, &v, 8);
        }
        break;
    default:
        break;
    }
}

bool HostIsBigEndian()
{
    return std::endian::native == std::endian::big;
}
