#include "document/dicom/DicomWalker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---- File bytes ---------------------------------------------------------------

namespace {

// Larger files are no image files this program reads; they are refused
// rather than read into memory.
constexpr std::uint64_t kMaxDicomFileBytes = std::uint64_t(1) << 30;

// The read buffer a thread keeps between two files.
thread_local std::unique_ptr<unsigned char[]> t_spareBuffer;
thread_local std::size_t t_spareSize = 0;

} // namespace

DicomFileBytes::~DicomFileBytes()
{
    Close();
}

void DicomFileBytes::Close()
{
    if (m_buffer && m_bufferSize > t_spareSize) {
        t_spareBuffer = std::move(m_buffer);
        t_spareSize = m_bufferSize;
    }
    m_buffer.reset();
    m_bufferSize = 0;
    m_data = nullptr;
    m_size = 0;
}

bool DicomFileBytes::Open(const std::string& path)
{
    Close();
    m_failure.Clear();
    const auto fail = [this](int fd) {
        if (fd >= 0)
            ::close(fd);
        m_size = 0;
        m_data = nullptr;
        return false;
    };
    // O_NONBLOCK: opening a fifo must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_failure.SetError(errno);
        return fail(-1);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        m_failure.SetError(errno);
        return fail(fd);
    }
    if (m_failure.SetNotRegular(st.st_mode))
        return fail(fd);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxDicomFileBytes) {
        m_failure.reason = "it holds " + std::to_string(size) + " bytes, more than an image file of " +
                           std::to_string(kMaxDicomFileBytes) + " bytes at most";
        return fail(fd);
    }
    m_size = static_cast<std::size_t>(size);
    if (m_size == 0) {
        ::close(fd);
        static const unsigned char empty = 0;
        m_data = &empty;
        return true;
    }
    if (t_spareBuffer && t_spareSize >= m_size) {
        m_buffer = std::move(t_spareBuffer);
        m_bufferSize = t_spareSize;
        t_spareSize = 0;
    } else {
        m_buffer.reset(new unsigned char[m_size]);
        m_bufferSize = m_size;
    }
    std::size_t done = 0;
    while (done < m_size) {
        const ssize_t got = ::read(fd, m_buffer.get() + done, m_size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error is no end of the file: the file is not taken as shorter.
        if (got < 0) {
            m_failure.SetError(errno);
            return fail(fd);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // A file that shrank while it was read is taken as it was found.
    m_size = done;
    m_data = m_buffer.get();
    return true;
}

std::string DicomFileBytes::OpenFailureMessage(const std::string& path) const
{
    return m_failure.Message(">  " + path + "  <");
}

// ---- Layout --------------------------------------------------------------------

namespace {

inline std::uint16_t Get16(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Get32(const unsigned char* p, bool bigEndian)
{
    if (bigEndian)
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

inline bool LongLengthVR(char a, char b)
{
    // Value representations whose explicit header has two reserved bytes and a
    // 32-bit length.
    return (a == 'O' && (b == 'B' || b == 'W' || b == 'F' || b == 'D' || b == 'L' || b == 'V')) ||
           (a == 'U' && (b == 'N' || b == 'T' || b == 'C' || b == 'R' || b == 'V')) || (a == 'S' && (b == 'Q' || b == 'V'));
}

// The transfer syntax named by the meta header that starts at `start`, walked
// in explicit value representations; "" when there is none.
std::string MetaTransferSyntax(const unsigned char* data, std::size_t size, std::size_t start, bool bigEndian)
{
    std::size_t pos = start;
    while (pos + 8 <= size) {
        const std::uint16_t group = Get16(data + pos, bigEndian);
        const std::uint16_t element = Get16(data + pos + 2, bigEndian);
        if (group != 0x0002)
            break;
        const char a = static_cast<char>(data[pos + 4]), b = static_cast<char>(data[pos + 5]);
        std::uint64_t length;
        std::size_t value;
        if (LongLengthVR(a, b)) {
            if (pos + 12 > size)
                break;
            length = Get32(data + pos + 8, bigEndian);
            value = pos + 12;
        } else {
            length = Get16(data + pos + 6, bigEndian);
            value = pos + 8;
        }
        if (length > size - value)
            break;
        if (element == 0x0010) {
            std::string_view text(reinterpret_cast<const char*>(data + value), static_cast<std::size_t>(std::min<std::uint64_t>(length, 64)));
            return std::string(DicomTrimText(text));
        }
        pos = value + static_cast<std::size_t>(length);
    }
    return {};
}

} // namespace

DicomProbe ProbeDicomLayout(const unsigned char* data, std::size_t size, DicomLayout& layout)
{
    layout = DicomLayout{};
    const bool dicm = size >= 132 && std::memcmp(data + 128, "DICM", 4) == 0;
    bool metaGroup = false;
    if (dicm && size >= 136) {
        if (data[132] == 0x02 && data[133] == 0x00) {
            metaGroup = true;
            layout.bMetaBigEndian = false;
        } else if (data[132] == 0x00 && data[133] == 0x02) {
            metaGroup = true;
            layout.bMetaBigEndian = true;
        }
        if (metaGroup)
            layout.strTransferSyntax = MetaTransferSyntax(data, size, 132, layout.bMetaBigEndian);
    }

    // The Pixel Data tag at an even offset, in either byte order; the two
    // bytes after it tell explicit value representations.
    bool found = false;
    for (std::size_t pos = 0; pos + 4 <= size; pos += 2) {
        const unsigned char* p = data + pos;
        if (p[0] == 0xE0 && p[1] == 0x7F && p[2] == 0x10 && p[3] == 0x00) {
            layout.bPixelBigEndian = false;
        } else if (p[0] == 0x7F && p[1] == 0xE0 && p[2] == 0x00 && p[3] == 0x10) {
            layout.bPixelBigEndian = true;
        } else {
            continue;
        }
        found = true;
        layout.nPixelTagOffset = pos;
        layout.bExplicitVR = pos + 6 <= size && p[4] == 'O' && (p[5] == 'W' || p[5] == 'B');
        break;
    }
    if (!found)
        return DicomProbe::NoPixelData;

    layout.bMetaHeader = dicm;
    if (dicm) {
        if (!metaGroup)
            return DicomProbe::NoMetaGroup;
        layout.nStart = 132;
    } else {
        layout.nStart = 0;
    }
    return DicomProbe::Ok;
}

const char* DicomCompressedSyntaxName(std::string_view uid)
{
    struct Syntax {
        const char* uid;
        const char* name;
    };
    static const Syntax kSyntaxes[] = {
        {"1.2.840.10008.1.2.1.99", "Deflated Explicit VR Little Endian"},
        {"1.2.840.10008.1.2.1.98", "Encapsulated Uncompressed Explicit VR Little Endian"},
        {"1.2.840.10008.1.2.4.50", "JPEG Baseline"},
        {"1.2.840.10008.1.2.4.51", "JPEG Extended"},
        {"1.2.840.10008.1.2.4.57", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.70", "JPEG Lossless (first-order prediction)"},
        {"1.2.840.10008.1.2.4.80", "JPEG-LS Lossless"},
        {"1.2.840.10008.1.2.4.81", "JPEG-LS Near-Lossless"},
        {"1.2.840.10008.1.2.4.90", "JPEG 2000 Lossless"},
        {"1.2.840.10008.1.2.4.91", "JPEG 2000"},
        {"1.2.840.10008.1.2.4.92", "JPEG 2000 Part 2 Lossless"},
        {"1.2.840.10008.1.2.4.93", "JPEG 2000 Part 2"},
        {"1.2.840.10008.1.2.4.94", "JPIP Referenced"},
        {"1.2.840.10008.1.2.4.95", "JPIP Referenced Deflate"},
        {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000 Lossless"},
        {"1.2.840.10008.1.2.4.202", "High-Throughput JPEG 2000 (RPCL) Lossless"},
        {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000"},
        {"1.2.840.10008.1.2.5", "RLE Lossless"},
    };
    for (const Syntax& s : kSyntaxes)
        if (uid == s.uid)
            return s.name;
    // The other members of the JPEG family (retired JPEG processes, MPEG, HEVC).
    static const std::string_view kJpegFamily = "1.2.840.10008.1.2.4.";
    if (uid.substr(0, kJpegFamily.size()) == kJpegFamily)
        return "JPEG/MPEG family compressed";
    static const std::string_view kOther = "1.2.840.10008.1.2.6.";
    if (uid.substr(0, kOther.size()) == kOther)
        return "MIME/XML encapsulated";
    return nullptr;
}

// ---- Elements ------------------------------------------------------------------

std::string DicomElement::TagText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", group, element);
    return text;
}

DicomElementWalker::DicomElementWalker(const unsigned char* data, std::size_t size, const DicomLayout& layout)
    : m_data(data),
      m_size(size),
      m_pos(std::min(layout.nStart, size)),
      m_bigEndian(layout.bMetaHeader ? layout.bMetaBigEndian : layout.bPixelBigEndian),
      m_pixelBigEndian(layout.bPixelBigEndian),
      m_explicitVR(layout.bExplicitVR),
      m_switchPending(layout.bMetaHeader && layout.bMetaBigEndian != layout.bPixelBigEndian)
{
}

std::uint16_t DicomElementWalker::Read16(std::size_t at) const
{
    return Get16(m_data + at, m_bigEndian);
}

std::uint32_t DicomElementWalker::Read32(std::size_t at) const
{
    return Get32(m_data + at, m_bigEndian);
}

bool DicomElementWalker::Next(DicomElement& e)
{
    const std::size_t pos = m_pos;
    if (m_size - pos < 8)
        return false;
    std::uint16_t group = Read16(pos);
    if (m_switchPending && group != 0x0002) {
        // The first element after a meta header of the other byte order.
        m_bigEndian = m_pixelBigEndian;
        m_switchPending = false;
        group = Read16(pos);
    }
    e.group = group;
    e.element = Read16(pos + 2);
    e.offset = pos;
    e.bBigEndian = m_bigEndian;
    e.vr[0] = e.vr[1] = 0;
    if (group == 0xFFFE) {
        // Items and delimiters: tag and a 32-bit length in every encoding.
        e.bHasVR = false;
        e.lengthOffset = pos + 4;
        e.lengthBytes = 4;
        e.length = Read32(pos + 4);
        e.valueOffset = pos + 8;
    } else if (m_explicitVR || group == 0x0002) {
        e.bHasVR = true;
        e.vr[0] = static_cast<char>(m_data[pos + 4]);
        e.vr[1] = static_cast<char>(m_data[pos + 5]);
        if (LongLengthVR(e.vr[0], e.vr[1])) {
            if (m_size - pos < 12)
                return false;
            e.lengthOffset = pos + 8;
            e.lengthBytes = 4;
            e.length = Read32(pos + 8);
            e.valueOffset = pos + 12;
        } else {
            e.lengthOffset = pos + 6;
            e.lengthBytes = 2;
            e.length = Read16(pos + 6);
            e.valueOffset = pos + 8;
        }
    } else {
        e.bHasVR = false;
        e.lengthOffset = pos + 4;
        e.lengthBytes = 4;
        e.length = Read32(pos + 4);
        e.valueOffset = pos + 8;
    }
    m_pos = e.valueOffset;

    if (group == 0xFFFE && (e.element == 0xE00D || e.element == 0xE0DD)) {
        if (m_depth > 0)
            --m_depth;
        e.depth = m_depth;
    } else {
        e.depth = m_depth;
        if (e.Undefined())
            ++m_depth;
    }
    return true;
}

bool DicomElementWalker::Skip(const DicomElement& e)
{
    if (e.Undefined() || e.length == 0)
        return true;
    if (e.length > BytesLeft(e))
        return false;
    m_pos = e.valueOffset + e.length;
    return true;
}

std::uint16_t DicomElementWalker::ValueU16(const DicomElement& e) const
{
    return Get16(m_data + e.valueOffset, e.bBigEndian);
}

std::uint32_t DicomElementWalker::ValueU32(const DicomElement& e) const
{
    return Get32(m_data + e.valueOffset, e.bBigEndian);
}

std::string_view DicomElementWalker::ValueText(const DicomElement& e, std::size_t maxChars) const
{
    if (e.Undefined())
        return {};
    std::uint64_t n = std::min<std::uint64_t>(e.length, BytesLeft(e));
    n = std::min<std::uint64_t>(n, maxChars);
    return std::string_view(reinterpret_cast<const char*>(m_data + e.valueOffset), static_cast<std::size_t>(n));
}

// ---- Text values -----------------------------------------------------------------

std::string_view DicomTrimText(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\0'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\0'))
        --e;
    return text.substr(b, e - b);
}

double DicomTextNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

bool DicomTimeOfDay(std::string_view text, double& seconds)
{
    std::string digits;
    std::string fraction;
    bool inFraction = false;
    for (const char c : text) {
        if (c == ' ' || c == '\0')
            continue;
        if (c == ':' && !inFraction)
            continue;
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        (inFraction ? fraction : digits) += c;
    }
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 6 || (!fraction.empty() && digits.size() != 6))
        return false;
    const int hours = std::stoi(digits.substr(0, 2));
    const int minutes = digits.size() >= 4 ? std::stoi(digits.substr(2, 2)) : 0;
    const int secs = digits.size() >= 6 ? std::stoi(digits.substr(4, 2)) : 0;
    if (hours > 23 || minutes > 59 || secs > 60)
        return false;
    double part = 0.0;
    double scale = 0.1;
    for (const char c : fraction) {
        part += (c - '0') * scale;
        scale *= 0.1;
    }
    seconds = hours * 3600.0 + minutes * 60.0 + secs + part;
    return true;
}

int DicomTextNumbers(std::string_view text, double* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = 0.0;
    int present = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\\', start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (present < count)
            values[present] = DicomTextNumber(part);
        ++present;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return DicomTrimText(text).empty() ? 0 : present;
}

int DicomTextInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (text[i] - '0');
    }
    if (!any)
        return 0;
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
