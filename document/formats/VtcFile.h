#pragma once
// Volume time course (.vtc) files, versions 1 and 2 (little-endian; a string
// is its characters and a zero byte):
//
//   uint16 FileVersion; string source FMR; [v2: string protocol];
//   uint16 NrOfVolumes, resolution, XStart, XEnd, YStart, YEnd, ZStart, ZEnd;
//   [v2: uint16 HRF shift, float32 TR (ms), float32 HRF delta, float32 HRF tau,
//        uint16 SegmentSize, uint16 SegmentOffset];
//   uint16 data: for every voxel (x fastest, then y, then z) its NrOfVolumes
//   values in time order.
//
// The VTC has nx = (XEnd - XStart) / resolution voxels along x (no + 1), and
// likewise ny and nz; voxel v = (z ny + y) nx + x starts at byte
// header size + 2 v NrOfVolumes. Offsets are 64-bit.
//
// Readers check the header completely (version, resolution, box, the data
// block against the file's length) before they hand anything back.
// VtcLinkedFile keeps a file open and reads time courses, volumes or the
// whole data block on demand. WriteVtc writes through a temporary file that
// replaces the target only when the whole file was written, from memory or
// straight from a linked file, so the target is never created or truncated
// before the data is there.

#include "platform/StoredNames.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gy {

// Longest header string (the source project and protocol names), in bytes:
// the one limit of stored names. A writer refuses a longer name, a reader a
// string that does not end within it.
constexpr std::size_t kMaxVtcNameLength = kMaxStoredNameBytes;

struct VtcHeader {
    int version = 2;                   // FileVersion (0 reads as version 1)
    std::string sourceFMR;
    std::string protocol = "<none>";   // "<none>" for version 1
    int volumes = 0;
    int resolution = 0;
    int xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;
    // Version 2 only (a version-1 header leaves these untouched by readers).
    int hrfShift = 1;
    float tr = 2000.0f;
    float hrfDelta = 2.5f;
    float hrfTau = 1.25f;
    int segmentSize = 10;
    int segmentOffset = 0;
    // The byte size of the header read or written (the offset of the data).
    std::uint64_t headerSize = 0;

    int NX() const { return resolution > 0 ? (xEnd - xStart) / resolution : 0; }
    int NY() const { return resolution > 0 ? (yEnd - yStart) / resolution : 0; }
    int NZ() const { return resolution > 0 ? (zEnd - zStart) / resolution : 0; }
    std::uint64_t Voxels() const
    {
        return static_cast<std::uint64_t>(NX()) * static_cast<std::uint64_t>(NY()) *
               static_cast<std::uint64_t>(NZ());
    }
    std::uint64_t DataValues() const { return Voxels() * static_cast<std::uint64_t>(volumes); }
    std::uint64_t DataBytes() const { return 2 * DataValues(); }
    std::uint64_t VoxelIndex(int x, int y, int z) const
    {
        return (static_cast<std::uint64_t>(z) * NY() + static_cast<std::uint64_t>(y)) * NX() +
               static_cast<std::uint64_t>(x);
    }
    std::uint64_t TimeCourseOffset(std::uint64_t voxel) const
    {
        return headerSize + 2 * voxel * static_cast<std::uint64_t>(volumes);
    }
};

enum class VtcResult {
    Ok = 0,
    CannotOpen,    // the file does not exist or can not be read
    NewerVersion,  // FileVersion above 2
    Malformed,     // a header value or the file's length does not fit
    NoMemory,      // the data block could not be had
    ReadFailed,    // the system reported an error while reading
};

// Messages shown to the user.
extern const char* const kVtcOpenError;          // "ERROR: Unable to open .vtc file for reading!"
extern const char* const kVtcNewerVersion;       // "New .VTC file version. Please upgrade to latest Gyrolux"
extern const char* const kVtcNoMemory;           // "ERROR: Insufficient memory for loading .vtc 3D ..."
extern const char* const kVtcWriteOpenError;     // "ERROR: Unable to open .vtc file for writing!"
extern const char* const kVtcUpgradeInfo;        // linking a version-1 VTC: "INFO: Please upgrade ..."

// The header bytes (the version the header names, 1 or 2). False with a
// message when a value does not fit its field.
bool FormatVtcHeader(const VtcHeader& header, std::string& bytes, std::string& message);

// Parses a header from the first bytes of a file (fileSize: the whole file's
// length, against which the data block is checked). Sets headerSize.
VtcResult ParseVtcHeader(const std::string& firstBytes, std::uint64_t fileSize, const std::string& pathForMessages,
                         VtcHeader& header, std::string& message);

// Reads and checks the header of a file.
VtcResult ReadVtcHeader(const std::string& path, VtcHeader& header, std::string& message);

// Reads a whole VTC into memory: header and data (header.DataValues() values).
VtcResult ReadVtcFile(const std::string& path, VtcHeader& header, std::unique_ptr<std::uint16_t[]>& data,
                      std::string& message);

// The protocol name of a version-2 VTC; empty for versions 0 and 1 and on
// failure (message set: the open error, or for a newer version "New .VTC
// file version not handled by this release of Gyrolux - please upgrade
// program.").
std::string ReadVtcProtocolName(const std::string& path, std::string& message);

// The box check against the document's volume: starts and ends must lie in
// 0 .. dim - 1. The user's message otherwise.
bool CheckVtcBoxInVolume(const VtcHeader& header, int dimX, int dimY, int dimZ, std::string& message);
// True when the box is the Talairach box (57, 231, 52, 172, 59, 197).
bool IsTalairachBox(const VtcHeader& header);

// Which file, in which version, an open VTC is: the file on disk (device and
// inode), its size and the time it was last written. A file replaced by
// another (a save renames a new file over it) or written again has another
// stamp.
struct VtcFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const VtcFileStamp&) const = default;
};

// A VTC held open for reading on demand. Reads use positioned reads, so
// several threads may read from one object at once.
class VtcLinkedFile {
public:
    VtcLinkedFile() = default;
    ~VtcLinkedFile();
    VtcLinkedFile(const VtcLinkedFile&) = delete;
    VtcLinkedFile& operator=(const VtcLinkedFile&) = delete;

    // Opens the file and reads and checks its header; the file stays open.
    VtcResult Open(const std::string& path, std::string& message);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const VtcHeader& Header() const { return m_header; }
    const std::string& Path() const { return m_path; }
    // The file's stamp when it was opened.
    const VtcFileStamp& Stamp() const { return m_stamp; }

    // The NrOfVolumes values of voxel v (0 .. Voxels() - 1).
    bool ReadTimeCourse(std::uint64_t voxel, std::uint16_t* out) const;
    // The value of every voxel at time point t (Voxels() values).
    bool ReadVolume(int t, std::uint16_t* out) const;
    // The whole data block (DataValues() values).
    bool ReadAll(std::uint16_t* out) const;
    // count bytes of the data block from byte offset `from` (relative to the
    // start of the data) into out.
    bool ReadDataBytes(std::uint64_t from, std::uint64_t count, void* out) const;

private:
    int m_fd = -1;
    VtcHeader m_header;
    std::string m_path;
    VtcFileStamp m_stamp;
};

// Writes a VTC in header.version (the document saves version 2): the header,
// then the data from memory (data, header.DataValues() values) or, when data
// is null, copied from the linked file, whose NrOfVolumes and box must be the
// header's. The file is written under a temporary name in the target's folder
// and renamed over the target when complete, so the target (which may be the
// linked file itself) is never truncated, and a failure leaves it as it was.
// False with an "ERROR:" message.
bool WriteVtc(const std::string& path, const VtcHeader& header, const std::uint16_t* data,
              const VtcLinkedFile* linked, std::string& message);

// ---- the referenced VTC path -----------------------------------------------
struct VtcPathResolution {
    bool ok = false;
    std::string path;     // the file to open
    std::string status;   // status-bar notice when a fallback was used
    std::string message;  // the error message when none was found
};

// Finds a VTC. With referringFile (the GLM or VOI file that holds the name):
// by the rule of ResolveReference (app/core/ReferencedFile.h), from that
// file alone, never the current folder. Without one, path is a name a user
// or a script gives now: read as given (ResolveGivenFile), against the
// current folder. The message names the referring file, the name as stored
// and the folders looked in.
VtcPathResolution ResolveReferencedVtcPath(const std::string& path, const std::string& referringFile);

}  // namespace gy
