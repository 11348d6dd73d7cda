#include "document/formats/STCFile.h"
#include "platform/ByteReader.h"
#include "platform/FileChangeJournalText.h"

#include "platform/ReplacingFile.h"
#include "platform/StepLimits.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// A read-only file descriptor that closes itself.
class ReadFile {
public:
    explicit ReadFile(const std::filesystem::path& path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_error = m_fd < 0 ? errno : 0;
    }
    ~ReadFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Why the file did not open: a limit of open files, or anything else.
    STCError OpenError() const
    {
        return m_error == EMFILE || m_error == ENFILE ? STCError::TooManyOpenFiles : STCError::CannotOpen;
    }
    int Fd() const { return m_fd; }

    bool Size(std::uint64_t& size) const
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Reads `count` consecutive images of `imageBytes` each, starting at `offset`,
// into the scattered targets, with as few system calls as possible.
bool ReadScattered(int fd, std::uint64_t offset, std::size_t imageBytes, std::size_t count,
                   std::uint16_t* const* targets)
{
    constexpr std::size_t kBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;
    std::vector<iovec> iov;
    iov.reserve(std::min(count, kBatch));
    std::size_t i = 0;
    while (i < count) {
        iov.clear();
        for (std::size_t k = 0; k < kBatch && i + k < count; ++k)
            iov.push_back({targets[i + k], imageBytes});
        const std::size_t used = iov.size();
        std::size_t first = 0;
        while (first < used) {
            ssize_t n = ::preadv(fd, iov.data() + first, static_cast<int>(used - first), static_cast<off_t>(offset));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (n == 0)
                return false;
            offset += static_cast<std::uint64_t>(n);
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

// The file is little-endian; swap on a big-endian host.
void ToHostOrder(std::uint16_t* values, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < n; ++i)
            values[i] = static_cast<std::uint16_t>((values[i] >> 8) | (values[i] << 8));
    } else {
        (void)values;
        (void)n;
    }
}

bool ValidSizes(int rows, int columns)
{
    return rows > 0 && columns > 0 && rows <= 65535 && columns <= 65535;
}

STCError ReadInfo(const ReadFile& file, STCFileInfo& info)
{
    if (!file.Size(info.fileSize))
        return STCError::CannotOpen;
    if (info.fileSize < 4)
        return STCError::TooShort;
    unsigned char b[4];
    if (!ReadFullyAt(file.Fd(), b, 4, 0))
        return STCError::ReadFailed;
    info.rows = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    info.columns = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
    return STCError::None;
}

}  // namespace

std::uint64_t STCFileInfo::VolumeCount() const
{
    const std::uint64_t image = STCImageBytes(rows, columns);
    if (image == 0 || fileSize < 4)
        return 0;
    return (fileSize - 4) / image;
}

std::string STCSliceFileName(const std::string& folder, const std::string& prefix, int slice)
{
    return (!prefix.empty() && prefix.front() == '/' ? std::string() : folder) + prefix + std::to_string(slice) + ".stc";
}

bool STCRunFileName(const std::string& name, const std::string& prefix)
{
    if (prefix.empty())
        return false;
    if (name == gyjournal::kLockStem + prefix)
        return true;
    if (name.rfind(prefix, 0) != 0)
        return false;
    std::size_t i = prefix.size();
    const std::size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    if (i == digits || name.compare(i, 4, ".stc") != 0)
        return false;
    return i + 4 == name.size() || name.compare(i + 4, 9, gyjournal::kOwnMark) == 0;
}

STCError ReadSTCFileInfo(const std::filesystem::path& path, STCFileInfo& info)
{
    ReadFile file(path);
    if (!file.IsOpen())
        return file.OpenError();
    return ReadInfo(file, info);
}

STCError CheckSTCFile(const std::filesystem::path& path, int rows, int columns, std::uint64_t volumes)
{
    if (!ValidSizes(rows, columns))
        return STCError::InvalidArgument;
    STCFileInfo info;
    if (STCError e = ReadSTCFileInfo(path, info); e != STCError::None)
        return e;
    if (info.rows != rows || info.columns != columns)
        return STCError::DimensionMismatch;
    if (info.VolumeCount() < volumes)
        return STCError::TooShort;
    return STCError::None;
}

STCError CheckSTCImages(const std::filesystem::path& path, int rows, int columns, std::uint64_t firstVolume,
                        std::uint64_t count, bool checkSizes)
{
    if (!ValidSizes(rows, columns))
        return STCError::InvalidArgument;
    STCFileInfo info;
    if (STCError e = ReadSTCFileInfo(path, info); e != STCError::None)
        return e;
    if (checkSizes && (info.rows != rows || info.columns != columns))
        return STCError::DimensionMismatch;
    // 64-bit: first + count and the end offset cannot wrap for counts a file can hold.
    if (firstVolume > (std::uint64_t(1) << 40) || count > (std::uint64_t(1) << 40))
        return STCError::TooShort;
    if (STCVolumeOffset(rows, columns, firstVolume + count) > info.fileSize)
        return STCError::TooShort;
    return STCError::None;
}

STCError ReadSTCImages(const std::filesystem::path& path, int rows, int columns, std::uint64_t firstVolume,
                       std::size_t count, std::uint16_t* const* targets, bool checkSizes)
{
    if (!ValidSizes(rows, columns))
        return STCError::InvalidArgument;
    ReadFile file(path);
    if (!file.IsOpen())
        return file.OpenError();
    STCFileInfo info;
    if (STCError e = ReadInfo(file, info); e != STCError::None)
        return e;
    if (checkSizes && (info.rows != rows || info.columns != columns))
        return STCError::DimensionMismatch;
    const std::uint64_t image = STCImageBytes(rows, columns);
    if (firstVolume > (std::uint64_t(1) << 40) || count > (std::uint64_t(1) << 40))
        return STCError::TooShort;
    const std::uint64_t end = STCVolumeOffset(rows, columns, firstVolume + count);
    if (end > info.fileSize)
        return STCError::TooShort;
    if (count == 0)
        return STCError::None;
#ifdef POSIX_FADV_SEQUENTIAL
    if (count > 1)
        ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    if (!ReadScattered(file.Fd(), STCVolumeOffset(rows, columns, firstVolume), static_cast<std::size_t>(image), count,
                       targets))
        return STCError::ReadFailed;
    for (std::size_t i = 0; i < count; ++i)
        ToHostOrder(targets[i], static_cast<std::size_t>(image / 2));
    return STCError::None;
}

STCError ReadSTCImage(const std::filesystem::path& path, int rows, int columns, std::uint64_t volume,
                      std::uint16_t* target)
{
    std::uint16_t* const targets[1] = {target};
    return ReadSTCImages(path, rows, columns, volume, 1, targets, false);
}

STCError ReadSTCRun(const std::string& folder, const std::string& prefix, int slices, int rows, int columns,
                    std::size_t volumeCount, std::uint16_t* const* volumes, int* failedSlice)
{
    if (!ValidSizes(rows, columns) || slices < 0)
        return STCError::InvalidArgument;
    const std::size_t sliceValues = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<std::uint16_t*> targets(volumeCount);
    for (int s = 0; s < slices; ++s) {
        for (std::size_t v = 0; v < volumeCount; ++v)
            targets[v] = volumes[v] + static_cast<std::size_t>(s) * sliceValues;
        STCError e = ReadSTCImages(STCSliceFileName(folder, prefix, s + 1), rows, columns, 0, volumeCount,
                                   targets.data(), true);
        if (e != STCError::None) {
            if (failedSlice)
                *failedSlice = s + 1;
            return e;
        }
    }
    return STCError::None;
}

bool WriteSTCImages(ReplacingFileWriter& writer, int rows, int columns, std::size_t count,
                    const std::uint16_t* const* images)
{
    const std::size_t imageBytes = static_cast<std::size_t>(STCImageBytes(rows, columns));
    if constexpr (std::endian::native == std::endian::little) {
        std::vector<const void*> buffers(images, images + count);
        std::vector<std::size_t> sizes(count, imageBytes);
        return writer.WriteGather(buffers.data(), sizes.data(), count);
    } else {
        std::vector<unsigned char> bytes(imageBytes);
        for (std::size_t v = 0; v < count; ++v) {
            for (std::size_t i = 0; i < imageBytes / 2; ++i) {
                bytes[2 * i] = static_cast<unsigned char>(images[v][i] & 0xFF);
                bytes[2 * i + 1] = static_cast<unsigned char>(images[v][i] >> 8);
            }
            if (!writer.Write(bytes.data(), bytes.size()))
                return false;
        }
        return true;
    }
}

STCError WriteSTCFile(const std::filesystem::path& path, int rows, int columns, std::size_t volumeCount,
                      const std::uint16_t* const* images)
{
    if (!ValidSizes(rows, columns))
        return STCError::InvalidArgument;
    ReplacingFileWriter writer;
    // A limit the writer met is named.
    const auto failure = [&writer](STCError otherwise) {
        const int error = writer.SystemError();
        return error == EMFILE || error == ENFILE ? STCError::TooManyOpenFiles
               : error == EFBIG                   ? STCError::FileSizeLimit
                                                  : otherwise;
    };
    if (!writer.Open(path))
        return failure(STCError::CannotCreate);
    writer.WriteU16(static_cast<std::uint16_t>(rows));
    writer.WriteU16(static_cast<std::uint16_t>(columns));
    WriteSTCImages(writer, rows, columns, volumeCount, images);
    return writer.Commit() ? STCError::None : failure(STCError::WriteFailed);
}

std::string STCErrorText(STCError error)
{
    switch (error) {
    case STCError::None:
        return "no error";
    case STCError::CannotOpen:
        return "the file can not be opened";
    case STCError::DimensionMismatch:
        return "the image size in the file differs from the project's";
    case STCError::TooShort:
        return "the file holds fewer volumes than the project names";
    case STCError::ReadFailed:
        return "the file could not be read";
    case STCError::CannotCreate:
        return "the file can not be created";
    case STCError::WriteFailed:
        return "the file could not be written";
    case STCError::InvalidArgument:
        return "invalid image size";
    case STCError::TooManyOpenFiles:
        return "the file can not be opened: " + SystemErrorText(EMFILE);
    case STCError::FileSizeLimit:
        return "the file could not be written: " + SystemErrorText(EFBIG);
    }
    return "unknown error";
}
