#include "document/formats/RandomAccessFile.h"
#include "platform/AddressSanitizer.h"
#include "platform/ByteReader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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
    m_failure.Clear();
    if (path.empty()) {
        m_failure.SetError(ENOENT);
        return false;
    }
    // O_NONBLOCK keeps open() itself from waiting on a pipe; such files are
    // refused just below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_failure.SetError(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || m_failure.SetNotRegular(st.st_mode) || st.st_size < 0) {
        if (m_failure.reason.empty())
            m_failure.SetError(errno);
        ::close(fd);
        return false;
    }
    // (Reads of regular files ignore O_NONBLOCK.)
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
    // False also when the file became shorter since it was opened.
    return ReadFullyAt(m_fd, out, count, offset);
}

bool RandomAccessFile::ReadPartsAt(std::uint64_t offset, void* out, std::size_t partBytes, std::size_t partStride,
                                   std::size_t parts) const
{
    std::uint64_t total = 0;
    if (m_fd < 0 || partBytes > partStride || __builtin_mul_overflow(std::uint64_t(partBytes), parts, &total) ||
        !Contains(offset, total))
        return false;
    if (partBytes == partStride || parts <= 1)
        return ReadAt(offset, out, static_cast<std::size_t>(total));
    auto* base = static_cast<unsigned char*>(out);
#if defined(IOV_MAX)
    constexpr std::size_t kMaxParts = IOV_MAX < 1024 ? IOV_MAX : 1024;
#else
    constexpr std::size_t kMaxParts = 16;
#endif
    iovec list[kMaxParts];
    std::size_t next = 0;     // the first part not yet read whole
    std::size_t partDone = 0; // bytes of that part already in
    while (next < parts) {
        std::size_t count = 0;
        for (std::size_t p = next; p < parts && count < kMaxParts; ++p, ++count) {
            const std::size_t skip = p == next ? partDone : 0;
            list[count].iov_base = base + p * partStride + skip;
            list[count].iov_len = partBytes - skip;
        }
        const ssize_t got = ::preadv(m_fd, list, static_cast<int>(count), static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return false;  // the file became shorter since it was opened
        offset += static_cast<std::uint64_t>(got);
        std::size_t left = static_cast<std::size_t>(got);
        while (left > 0) {
            const std::size_t rest = partBytes - partDone;
            if (left < rest) {
                partDone += left;
                left = 0;
            } else {
                left -= rest;
                partDone = 0;
                ++next;
            }
        }
    }
    return true;
}

namespace {

// Blocks of 32 bytes as lanes of 16, 32 and 64 bits. The shifts compile to the
// SSE2 instructions every x86-64 processor has, or to AVX2 on processors that
// have it (the loops below are built for both and chosen when the program
// starts).
typedef std::uint16_t Lanes16 __attribute__((vector_size(32)));
typedef std::uint32_t Lanes32 __attribute__((vector_size(32)));
typedef std::uint64_t Lanes64 __attribute__((vector_size(32)));
constexpr std::size_t kBlock = 32;

template <int W>
inline void SwapBlocks(const unsigned char* src, unsigned char* dst, std::size_t blocks)
{
    for (std::size_t b = 0; b < blocks; ++b) {
        Lanes16 h;
        if constexpr (W == 2) {
            std::memcpy(&h, src + kBlock * b, kBlock);
        } else {
            Lanes32 w;
            if constexpr (W == 8) {
                Lanes64 q;
                std::memcpy(&q, src + kBlock * b, kBlock);
                q = (q << 32) | (q >> 32);
                std::memcpy(&w, &q, kBlock);
            } else {
                std::memcpy(&w, src + kBlock * b, kBlock);
            }
            w = (w << 16) | (w >> 16);
            std::memcpy(&h, &w, kBlock);
        }
        h = (h << 8) | (h >> 8);
        std::memcpy(dst + kBlock * b, &h, kBlock);
    }
}

// Copies count values of width bytes from src to dst (which may be the same),
// reversing the bytes of each.
#if defined(__x86_64__) && !GY_ADDRESS_SANITIZER
__attribute__((target_clones("avx2", "default")))
#endif
void SwapCopy(const unsigned char* src, unsigned char* dst, std::size_t count, int width)
{
    const std::size_t bytes = count * static_cast<std::size_t>(width);
    switch (width) {
    case 2: SwapBlocks<2>(src, dst, bytes / kBlock); break;
    case 4: SwapBlocks<4>(src, dst, bytes / kBlock); break;
    case 8: SwapBlocks<8>(src, dst, bytes / kBlock); break;
    default: return;
    }
    for (std::size_t i = bytes / kBlock * kBlock; i < bytes; i += static_cast<std::size_t>(width)) {
        unsigned char value[8];
        std::memcpy(value, src + i, static_cast<std::size_t>(width));
        for (int k = 0; k < width; ++k)
            dst[i + k] = value[width - 1 - k];
    }
}

}  // namespace

void SwapBytesInPlace(void* data, std::size_t count, int width)
{
    // A value is read whole before it is written, so copying onto itself is safe.
    if (width != 2 && width != 4 && width != 8)
        return;
    auto* p = static_cast<unsigned char*>(data);
    SwapCopy(p, p, count, width);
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
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kPiece, count - done);
        if (!ReadAt(offset + done, staging.data(), n))
            return false;
        SwapCopy(staging.data(), dst + done, n / static_cast<std::size_t>(width), width);
        done += n;
    }
    return true;
}

bool HostIsBigEndian()
{
    return std::endian::native == std::endian::big;
}
