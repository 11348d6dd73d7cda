#include "document/formats/VtcFile.h"

#include "document/formats/LargeBuffer.h"

#include "platform/ByteReader.h"
#include "app/core/FileHelpers.h"
#include "app/core/ReferencedFile.h"
#include "platform/ReplacingFile.h"
#include "document/formats/FormatHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gy {

const char* const kVtcOpenError = "ERROR: Unable to open .vtc file for reading!";
const char* const kVtcNewerVersion = "New .VTC file version. Please upgrade to latest Gyrolux";
const char* const kVtcNoMemory = "ERROR: Insufficient memory for loading .vtc 3D functional time course!";
const char* const kVtcWriteOpenError = "ERROR: Unable to open .vtc file for writing!";
const char* const kVtcUpgradeInfo =
    "INFO: Please upgrade to new .vtc format.\nLink protocol file using  FILE -> EDIT .VTC INFOS  menu item.";

namespace {

// A header is at most 2 + 2 x (scan limit of a string) + 34 bytes.
constexpr std::size_t kMaxVtcStringScan = kMaxVtcNameLength + 1;
constexpr std::size_t kVtcHeaderReadBytes = 2 + 2 * kMaxVtcStringScan + 64;
// Block size of the chunked reads and writes.
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

std::string VtcError(const std::string& path, const std::string& what)
{
    return "ERROR: Can not read .vtc file > " + path + " < - " + what;
}

int OpenForReading(const std::string& path, std::uint64_t& size, VtcFileStamp* stamp = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    if (stamp)
        *stamp = VtcFileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), size,
                              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return fd;
}

VtcResult ReadHeaderFromFd(int fd, std::uint64_t size, const std::string& path, VtcHeader& header,
                           std::string& message)
{
    std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kVtcHeaderReadBytes)), '\0');
    if (!first.empty() && !ReadFullyAt(fd, first.data(), first.size(), 0)) {
        message = VtcError(path, "the header could not be read.");
        return VtcResult::ReadFailed;
    }
    return ParseVtcHeader(first, size, path, header, message);
}

// The data rows of the box: a field of the header table.
bool FitsU16(int v)
{
    return v >= 0 && v <= 65535;
}

}  // namespace

bool FormatVtcHeader(const VtcHeader& h, std::string& bytes, std::string& message)
{
    if (h.version < 1 || h.version > 2) {
        message = "ERROR: A .vtc file of version " + std::to_string(h.version) + " can not be written.";
        return false;
    }
    for (int v : {h.volumes, h.resolution, h.xStart, h.xEnd, h.yStart, h.yEnd, h.zStart, h.zEnd}) {
        if (!FitsU16(v)) {
            message = "ERROR: A VTC header value (" + std::to_string(v) + ") does not fit in a .vtc file.";
            return false;
        }
    }
    if (h.version == 2 && (!FitsU16(h.hrfShift) || !FitsU16(h.segmentSize) || !FitsU16(h.segmentOffset))) {
        message = "ERROR: The HRF shift or the segment values do not fit in a .vtc file.";
        return false;
    }
    for (const auto& [text, what] : {std::pair{&h.sourceFMR, "source FMR name"}, std::pair{&h.protocol, "protocol name"}}) {
        if (h.version == 1 && text == &h.protocol)
            continue;
        message = StoredNameRefusal(*text, std::string(what) + " of the VTC");
        if (message.empty() && text->find('\0') != std::string::npos)
            message = std::string("ERROR: The ") + what + " of the VTC holds a zero byte. Nothing was written.";
        if (!message.empty())
            return false;
    }
    auto name = [](const std::string& s) { return std::string_view(s); };
    ByteWriter w;
    w.U16(static_cast<std::uint16_t>(h.version));
    w.Text(name(h.sourceFMR), true);
    if (h.version == 2)
        w.Text(name(h.protocol), true);
    for (int v : {h.volumes, h.resolution, h.xStart, h.xEnd, h.yStart, h.yEnd, h.zStart, h.zEnd})
        w.U16(static_cast<std::uint16_t>(v));
    if (h.version == 2) {
        w.U16(static_cast<std::uint16_t>(h.hrfShift));
        w.F32(h.tr);
        w.F32(h.hrfDelta);
        w.F32(h.hrfTau);
        w.U16(static_cast<std::uint16_t>(h.segmentSize));
        w.U16(static_cast<std::uint16_t>(h.segmentOffset));
    }
    bytes = std::move(w.Data());
    return true;
}

VtcResult ParseVtcHeader(const std::string& firstBytes, std::uint64_t fileSize, const std::string& path,
                         VtcHeader& out, std::string& message)
{
    ByteReader r(firstBytes);
    VtcHeader h;
    std::uint16_t version = 0;
    if (!r.U16(version)) {
        message = VtcError(path, "the file is too short for its version.");
        return VtcResult::Malformed;
    }
    if (version > 2) {
        message = kVtcNewerVersion;
        return VtcResult::NewerVersion;
    }
    h.version = version;
    if (!ReadZeroTerminated(r, h.sourceFMR, kMaxVtcNameLength, kMaxVtcStringScan)) {
        message = VtcError(path, "the source FMR name has no end.");
        return VtcResult::Malformed;
    }
    if (version == 2) {
        if (!ReadZeroTerminated(r, h.protocol, kMaxVtcNameLength, kMaxVtcStringScan)) {
            message = VtcError(path, "the protocol name has no end.");
            return VtcResult::Malformed;
        }
    } else {
        h.protocol = "<none>";
    }
    std::uint16_t v[8] = {};
    for (std::uint16_t& x : v)
        r.U16(x);
    h.volumes = v[0];
    h.resolution = v[1];
    h.xStart = v[2];
    h.xEnd = v[3];
    h.yStart = v[4];
    h.yEnd = v[5];
    h.zStart = v[6];
    h.zEnd = v[7];
    if (version == 2) {
        std::uint16_t shift = 0, segSize = 0, segOffset = 0;
        r.U16(shift);
        r.F32(h.tr);
        r.F32(h.hrfDelta);
        r.F32(h.hrfTau);
        r.U16(segSize);
        r.U16(segOffset);
        h.hrfShift = shift;
        h.segmentSize = segSize;
        h.segmentOffset = segOffset;
    }
    if (r.Failed()) {
        message = VtcError(path, "the file is too short for its header.");
        return VtcResult::Malformed;
    }
    h.headerSize = r.Pos();
    if (h.resolution == 0) {
        message = VtcError(path, "its resolution is 0.");
        return VtcResult::Malformed;
    }
    if (h.NX() < 1 || h.NY() < 1 || h.NZ() < 1) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "its box (%i-%i  %i-%i  %i-%i) at resolution %i holds no voxel.", h.xStart,
                      h.xEnd, h.yStart, h.yEnd, h.zStart, h.zEnd, h.resolution);
        message = VtcError(path, buf);
        return VtcResult::Malformed;
    }
    if (h.volumes == 0) {
        message = VtcError(path, "it holds no volumes.");
        return VtcResult::Malformed;
    }
    if (h.headerSize + h.DataBytes() > fileSize) {
        message = VtcError(path, "the file holds fewer bytes (" + std::to_string(fileSize) + ") than its " +
                                     std::to_string(h.Voxels()) + " voxels of " + std::to_string(h.volumes) +
                                     " volumes need (" + std::to_string(h.headerSize + h.DataBytes()) + ").");
        return VtcResult::Malformed;
    }
    out = std::move(h);
    return VtcResult::Ok;
}

VtcResult ReadVtcHeader(const std::string& path, VtcHeader& header, std::string& message)
{
    std::uint64_t size = 0;
    const int fd = OpenForReading(path, size);
    if (fd < 0) {
        message = kVtcOpenError;
        return VtcResult::CannotOpen;
    }
    const VtcResult result = ReadHeaderFromFd(fd, size, path, header, message);
    ::close(fd);
    return result;
}

VtcResult ReadVtcFile(const std::string& path, VtcHeader& header, std::unique_ptr<std::uint16_t[]>& data,
                      std::string& message)
{
    VtcLinkedFile file;
    const VtcResult result = file.Open(path, message);
    if (result != VtcResult::Ok)
        return result;
    std::unique_ptr<std::uint16_t[]> buffer(new (std::nothrow)
                                                std::uint16_t[static_cast<std::size_t>(file.Header().DataValues())]);
    if (!buffer) {
        message = kVtcNoMemory;
        return VtcResult::NoMemory;
    }
    // Filled once, straight from the file: large pages spare a fault per 4 kB.
    AdviseLargePages(buffer.get(), static_cast<std::size_t>(file.Header().DataBytes()));
    if (!file.ReadAll(buffer.get())) {
        message = VtcError(path, "its data could not be read.");
        return VtcResult::ReadFailed;
    }
    header = file.Header();
    data = std::move(buffer);
    return VtcResult::Ok;
}

std::string ReadVtcProtocolName(const std::string& path, std::string& message)
{
    std::uint64_t size = 0;
    const int fd = OpenForReading(path, size);
    if (fd < 0) {
        message = kVtcOpenError;
        return std::string();
    }
    std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kVtcHeaderReadBytes)), '\0');
    const bool read = first.empty() || ReadFullyAt(fd, first.data(), first.size(), 0);
    ::close(fd);
    if (!read) {
        message = kVtcOpenError;
        return std::string();
    }
    ByteReader r(first);
    std::uint16_t version = 0;
    if (!r.U16(version) || version < 2)
        return std::string();
    if (version > 2) {
        message = "New .VTC file version not handled by this release of Gyrolux - please upgrade program.";
        return std::string();
    }
    std::string fmr, protocol;
    if (!ReadZeroTerminated(r, fmr, kMaxVtcNameLength, kMaxVtcStringScan) ||
        !ReadZeroTerminated(r, protocol, kMaxVtcNameLength, kMaxVtcStringScan))
        return std::string();
    return protocol;
}

bool CheckVtcBoxInVolume(const VtcHeader& h, int dimX, int dimY, int dimZ, std::string& message)
{
    auto inside = [](int v, int dim) { return v >= 0 && v <= dim - 1; };
    if (inside(h.xStart, dimX) && inside(h.xEnd, dimX) && inside(h.yStart, dimY) && inside(h.yEnd, dimY) &&
        inside(h.zStart, dimZ) && inside(h.zEnd, dimZ))
        return true;
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  " ERROR: VTC file position (%i-%i  %i-%i  %i-%i) does not fit in VMR file (0-%i  0-%i  0-%i). ",
                  h.zStart, h.zEnd - 1, h.xStart, h.xEnd - 1, h.yStart, h.yEnd - 1, dimZ - 1, dimX - 1, dimY - 1);
    message = buf;
    return false;
}

bool IsTalairachBox(const VtcHeader& h)
{
    return h.xStart == 57 && h.xEnd == 231 && h.yStart == 52 && h.yEnd == 172 && h.zStart == 59 && h.zEnd == 197;
}

// ---- VtcLinkedFile -------------------------------------------------------------

VtcLinkedFile::~VtcLinkedFile()
{
    Close();
}

void VtcLinkedFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_header = VtcHeader();
    m_path.clear();
    m_stamp = VtcFileStamp();
}

VtcResult VtcLinkedFile::Open(const std::string& path, std::string& message)
{
    Close();
    std::uint64_t size = 0;
    VtcFileStamp stamp;
    const int fd = OpenForReading(path, size, &stamp);
    if (fd < 0) {
        message = kVtcOpenError;
        return VtcResult::CannotOpen;
    }
    VtcHeader header;
    const VtcResult result = ReadHeaderFromFd(fd, size, path, header, message);
    if (result != VtcResult::Ok) {
        ::close(fd);
        return result;
    }
    m_fd = fd;
    m_header = std::move(header);
    m_path = path;
    m_stamp = stamp;
    return VtcResult::Ok;
}

bool VtcLinkedFile::ReadDataBytes(std::uint64_t from, std::uint64_t count, void* out) const
{
    if (m_fd < 0 || from > m_header.DataBytes() || count > m_header.DataBytes() - from)
        return false;
    return ReadFullyAt(m_fd, out, count, m_header.headerSize + from);
}

bool VtcLinkedFile::ReadTimeCourse(std::uint64_t voxel, std::uint16_t* out) const
{
    if (m_fd < 0 || voxel >= m_header.Voxels())
        return false;
    const std::uint64_t n = static_cast<std::uint64_t>(m_header.volumes);
    if (!ReadDataBytes(2 * voxel * n, 2 * n, out))
        return false;
    LittleEndian16InPlace(out, static_cast<std::size_t>(n));
    return true;
}

bool VtcLinkedFile::ReadVolume(int t, std::uint16_t* out) const
{
    if (m_fd < 0 || t < 0 || t >= m_header.volumes)
        return false;
    const std::uint64_t voxels = m_header.Voxels();
    const std::uint64_t stride = 2 * static_cast<std::uint64_t>(m_header.volumes);  // bytes per voxel
    // Voxels per chunk: as many whole time courses as fit in one block (at least one).
    const std::uint64_t perChunk = std::max<std::uint64_t>(1, kChunkBytes / stride);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(perChunk, voxels) * stride));
    for (std::uint64_t first = 0; first < voxels; first += perChunk) {
        const std::uint64_t n = std::min(perChunk, voxels - first);
        // From the first voxel's value at t to the last voxel's value at t.
        const std::uint64_t from = first * stride + 2 * static_cast<std::uint64_t>(t);
        const std::uint64_t count = (n - 1) * stride + 2;
        if (!ReadDataBytes(from, count, buffer.data()))
            return false;
        const unsigned char* p = buffer.data();
        std::uint16_t* dst = out + first;
        for (std::uint64_t i = 0; i < n; ++i, p += stride)
            std::memcpy(dst + i, p, 2);
    }
    LittleEndian16InPlace(out, static_cast<std::size_t>(voxels));
    return true;
}

bool VtcLinkedFile::ReadAll(std::uint16_t* out) const
{
    if (m_fd < 0)
        return false;
    if (!ReadDataBytes(0, m_header.DataBytes(), out))
        return false;
    LittleEndian16InPlace(out, static_cast<std::size_t>(m_header.DataValues()));
    return true;
}

// ---- writing ---------------------------------------------------------------------

bool WriteVtc(const std::string& path, const VtcHeader& header, const std::uint16_t* data,
              const VtcLinkedFile* linked, std::string& message)
{
    if (header.resolution < 1 || header.NX() < 1 || header.NY() < 1 || header.NZ() < 1 || header.volumes < 1) {
        message = "ERROR: The VTC has no valid size; nothing was saved.";
        return false;
    }
    const bool fromLink = data == nullptr;
    if (fromLink) {
        if (linked == nullptr || !linked->IsOpen()) {
            message = "ERROR: The VTC data are not loaded; nothing was saved.";
            return false;
        }
        const VtcHeader& l = linked->Header();
        if (l.volumes != header.volumes || l.NX() != header.NX() || l.NY() != header.NY() ||
            l.NZ() != header.NZ()) {
            message = "ERROR: The linked .vtc file > " + linked->Path() +
                      " < no longer has the size of the VTC; nothing was saved.";
            return false;
        }
    }
    std::string head;
    if (!FormatVtcHeader(header, head, message))
        return false;

    ReplacingFileWriter writer;
    if (!writer.Open(path)) {
        message = kVtcWriteOpenError;
        return false;
    }
    writer.Write(head.data(), head.size());
    const std::uint64_t total = header.DataBytes();
    const bool nativeLittle = std::endian::native == std::endian::little;
    if (!fromLink && nativeLittle) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
        for (std::uint64_t done = 0; done < total && !writer.Failed();) {
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(total - done, 64 * kChunkBytes));
            writer.Write(p + done, step);
            done += step;
        }
    } else {
        std::vector<unsigned char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(total, 8 * kChunkBytes)));
        for (std::uint64_t done = 0; done < total && !writer.Failed();) {
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(total - done, chunk.size()));
            if (fromLink) {
                // The linked file holds the data in the file's byte order already.
                if (!linked->ReadDataBytes(done, step, chunk.data())) {
                    message = "ERROR: The linked .vtc file > " + linked->Path() +
                              " < could not be read; nothing was saved.";
                    return false;
                }
            } else {
                std::memcpy(chunk.data(), reinterpret_cast<const unsigned char*>(data) + done, step);
                for (std::size_t i = 0; i + 1 < step; i += 2)
                    std::swap(chunk[i], chunk[i + 1]);
            }
            writer.Write(chunk.data(), step);
            done += step;
        }
    }
    if (writer.Failed() || !writer.Sync() || !writer.Commit()) {
        message = "ERROR: Unable to write .vtc file > " + path + " <; the file was not changed.";
        return false;
    }
    return true;
}

// ---- the referenced path -------------------------------------------------------

VtcPathResolution ResolveReferencedVtcPath(const std::string& path, const std::string& referringFile)
{
    VtcPathResolution res;
    if (path.empty()) {
        res.message = kVtcOpenError;
        return res;
    }
    ResolvedReference found = referringFile.empty() ? ResolveGivenFile(path) : ResolveReference(referringFile, path);
    ReferenceOffers("LinkVTC(bstrVTCFileName, LoadInMem)").Offer(found, referringFile, path);
    if (found.found) {
        res.ok = true;
        res.path = found.path;
        res.status = found.note;
        return res;
    }
    res.message = "ERROR: Unable to open " + std::string(referringFile.empty() ? "" : "referenced ") + ".VTC file > " +
                  path + " < for reading!" + ReferencePlacesText(referringFile, path, found);
    return res;
}

}  // namespace gy
