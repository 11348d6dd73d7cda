#include "document/RandomAccessFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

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

namespace {

// Blocks of 16 bytes as lanes of 16, 32 and 64 bits; the shifts compile to the
// plain SSE2 instructions every x86-64 processor has.
typedef std::uint16_t Lanes16 __attribute__((vector_size(16)));
typedef std::uint32_t Lanes32 __attribute__((vector_size(16)));
typedef std::uint64_t Lanes64 __attribute__((vector_size(16)));

// Stores a block; with bStream past the caches (the destination is not read
// first, as ordinary stores would), for results larger than the caches.
inline void StoreBlock(unsigned char* dst, const Lanes16& h, bool bStream)
{
#if defined(__SSE2__)
    if (bStream) {
        __m128i v;
        std::memcpy(&v, &h, 16);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
        return;
    }
#else
    (void)bStream;
#endif
    std::memcpy(dst, &h, 16);
}

template <int W>
void SwapBlocks(const unsigned char* src, unsigned char* dst, std::size_t blocks, bool bStream)
{
    for (std::size_t b = 0; b < blocks; ++b) {
        Lanes16 h;
        if constexpr (W == 2) {
            std::memcpy(&h, src + 16 * b, 16);
        } else {
            Lanes32 w;
            if constexpr (W == 8) {
                Lanes64 q;
                std::memcpy(&q, src + 16 * b, 16);
                q = (q << 32) | (q >> 32);
                std::memcpy(&w, &q, 16);
            } else {
                std::memcpy(&w, src + 16 * b, 16);
            }
            w = (w << 16) | (w >> 16);
            std::memcpy(&h, &w, 16);
        }
        h = (h << 8) | (h >> 8);
        StoreBlock(dst + 16 * b, h, bStream);
    }
}

// Copies count values of width bytes from src to dst (which may be the same),
// reversing the bytes of each.
// With bStream the destination must be 16-byte aligned.
void SwapCopy(const unsigned char* src, unsigned char* dst, std::size_t count, int width, bool bStream = false)
{
    const std::size_t bytes = count * static_cast<std::size_t>(width);
    switch (width) {
    case 2: SwapBlocks<2>(src, dst, bytes / 16, bStream); break;
    case 4: SwapBlocks<4>(src, dst, bytes / 16, bStream); break;
    case 8: SwapBlocks<8>(src, dst, bytes / 16, bStream); break;
    default: return;
    }
    for (std::size_t i = bytes / 16 * 16; i < bytes; i += static_cast<std::size_t>(width))
        for (int k = 0; k < width; ++k)
            dst[i + k] = src[i + static_cast<std::size_t>(width - 1 - k)];
}

}  // namespace

void SwapBytesInPlace(void* data, std::size_t count, int width)
{
    // Sixteen bytes at a time, the rest one value at a time (a value is read
    // whole before it is written, so copying onto itself is safe).
    if (width != 2 && width != 4 && width != 8)
        return;
    auto* p = static_cast<unsigned char*>(data);
    const std::size_t bytes = count * static_cast<std::size_t>(width);
    const std::size_t whole = bytes / 16 * 16;
    SwapCopy(p, p, whole / static_cast<std::size_t>(width), width);
    for (std::size_t i = whole; i < bytes; i += static_cast<std::size_t>(width))
        std::reverse(p + i, p + i + width);
}

bool RandomAccessFile::ReadSwappedAt(std::uint64_t offset, void* out, std::size_t count, int width) const
{
    if (width == 1)
        return ReadAt(offset, out, count);
    if ((width != 2 && width != 4 && width != 8) || count % static_cast<std::size_t>(width) != 0 ||
        !Contains(offset, count))
        return false;
    // Through a small buffer that stays in the processor's caches: the bytes
    // are written to their place once, already turned.
    thread_local std::vector<unsigned char> staging;
    constexpr std::size_t kPiece = std::size_t(1) << 18;
    staging.resize(kPiece);
    auto* dst = static_cast<unsigned char*>(out);
    // Results larger than the caches are stored past them.
    const bool stream = count >= (std::size_t(8) << 20) && reinterpret_cast<std::uintptr_t>(dst) % 16 == 0;
    bool ok = true;
    for (std::size_t done = 0; done < count && ok;) {
        const std::size_t n = std::min(kPiece, count - done);
        ok = ReadAt(offset + done, staging.data(), n);
        if (ok)
            SwapCopy(staging.data(), dst + done, n / static_cast<std::size_t>(width), width, stream);
        done += n;
    }
#if defined(__SSE2__)
    if (stream)
        _mm_sfence();
#endif
    return ok;
}

bool HostIsBigEndian()
{
    return std::endian::native == std::endian::big;
}
