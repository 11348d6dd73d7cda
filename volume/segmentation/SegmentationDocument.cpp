/*
 * Carries out the segmentation steps on a document's voxels and hands a volume to steps that read
 * it from a file. Reload and merge read the whole file into a separate buffer before they touch
 * the document, the region growth fills a second buffer that replaces the old one, and the other
 * edits work in place. After a successful edit each operation calls VolumeEdited, so the document
 * and the view learn of it. VolumeFileForStep supplies the document's own file while it still
 * matches the voxels, and a temporary copy otherwise.
 */
#include "volume/segmentation/SegmentationDocument.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "volume/segmentation/BorderFunctions.h"
#include "volume/segmentation/VolumeReload.h"

namespace {

std::size_t VoxelCount(const CGyroluxDoc& doc)
{
    // A missing buffer or a size of zero or less gives 0, which the operations here take as "no
    // volume" and return early.
    if (!doc.m_pVMRData || doc.m_nDimX <= 0 || doc.m_nDimY <= 0 || doc.m_nDimZ <= 0)
        return 0;
    // Each size is widened before the product: 2048 x 2048 x 2048 is 8589934592, too large for a
    // 32-bit int.
    return static_cast<std::size_t>(doc.m_nDimX) * static_cast<std::size_t>(doc.m_nDimY) *
           static_cast<std::size_t>(doc.m_nDimZ);
}

// Reads the file's voxels for the document; false after the message.
bool ReadFileVoxels(CGyroluxDoc& doc, const std::string& path, gy::ReloadPurpose purpose,
                    std::vector<std::uint8_t>& voxels)
{
    const gy::ReloadStatus status = gy::ReadReloadVoxels(path, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, voxels);
    if (status == gy::ReloadStatus::Done)
        return true;
    GyMessageBox(gy::ReloadMessage(status, purpose, path, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ));
    return false;
}

// Swaps in a new volume buffer made by fill (which gets a buffer of the
// volume's size); "Insufficient memory!" when there is none.
template <class Fill>
bool ReplaceVolume(CGyroluxDoc& doc, Fill&& fill)
{
    const std::size_t n = VoxelCount(doc);
    if (n == 0)
        return false;
    unsigned char* copy = GyAlloc<unsigned char>(n);
    if (!copy) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    // The document still owns its old buffer while fill runs, so fill may read the old voxels, and
    // a false return leaves the volume as it was.
    if (!fill(copy)) {
        GyFree(copy);
        return false;
    }
    // From here on, a SegVolume taken before the call points to freed memory. Callers must fetch a
    // new one.
    GyFree(doc.m_pVMRData);
    doc.m_pVMRData = copy;
    return true;
}

}  // namespace

gy::SegVolume PrimaryVolume(CGyroluxDoc& doc)
{
    if (VoxelCount(doc) == 0)
        return {};
    return {doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
}

gy::SegVolume WorkingVolume(CGyroluxDoc& doc)
{
    if (doc.ShowsSecondaryVolume() && doc.m_nDimX > 0 && doc.m_nDimY > 0) {
        // The secondary volume shares the first two sizes and may have its own third. With a
        // secondary size of 0 and a document size of 256, the result has 256 slices.
        const int dimZ = doc.m_nSecondaryDimZ > 0 ? doc.m_nSecondaryDimZ : doc.m_nDimZ;
        return {doc.m_pSecondaryVMR, doc.m_nDimX, doc.m_nDimY, dimZ};
    }
    return PrimaryVolume(doc);
}

bool VolumeIsItsFile(CGyroluxDoc& doc)
{
    return !doc.IsModified() && doc.m_heldFile.Unchanged();
}

VolumeFileForStep::VolumeFileForStep(CGyroluxDoc& doc)
{
    // m_working stays false on this path, which keeps the destructor from deleting the user's own
    // file.
    if (VolumeIsItsFile(doc))
        m_path = doc.m_heldFile.Path();
    else
        Write(doc, doc.m_pVMRData);
}

VolumeFileForStep::VolumeFileForStep(CGyroluxDoc& doc, const std::vector<std::uint8_t>& voxels, bool sameAsFile)
{
    // The caller's flag tells only how the voxels were read. The document may have been edited or
    // the file replaced since then, so both are tested again.
    if (sameAsFile && VolumeIsItsFile(doc))
        m_path = doc.m_heldFile.Path();
    else if (voxels.size() == VoxelCount(doc))
        Write(doc, voxels.data());
}

VolumeFileForStep::~VolumeFileForStep()
{
    if (m_working && !m_path.empty())
        ::unlink(m_path.c_str());
}

void VolumeFileForStep::Write(CGyroluxDoc& doc, const unsigned char* voxels)
{
    std::string bytes, message;
    const std::uint32_t header[17] = {};
    if (voxels == nullptr || VoxelCount(doc) == 0 ||
        !FormatVmr(voxels, nullptr, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, 1, 0, 1, header, bytes, message)) {
        GyMessageBox(message.empty() ? std::string("ERROR: The volume could not be prepared for the step.") : message,
                     MB_OK | MB_ICONERROR);
        return;
    }
    std::error_code ec;
    // With an error code the call does not throw. On failure it returns an empty path, so the
    // pattern is set again below.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "gyrolux-volume-XXXXXX.vmr").string();
    if (ec)
        pattern = "/tmp/gyrolux-volume-XXXXXX.vmr";
    // mkstemps writes the chosen name over the X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The 4 is the length of ".vmr", the suffix that stays unchanged after the replaced
    // characters.
    const int fd = ::mkstemps(name.data(), 4);
    bool ok = fd >= 0;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // One write may take only part of the data: with 10 bytes left and 4 written, the next pass
    // sends the other 6. An interrupted call is repeated, and a return of 0 counts as failure so
    // that the loop cannot spin.
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // close can report a write error that came late, so a failure here also rejects the file.
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok) {
        if (fd >= 0)
            ::unlink(name.data());
        GyMessageBox("ERROR: The volume as it is now could not be written to a working file in > " +
                         std::filesystem::path(pattern).parent_path().string() + " < (" + std::strerror(errno) +
                         "), so the step does not run: nothing was changed.",
                     MB_OK | MB_ICONERROR);
        return;
    }
    // The path is set only after the complete file was written and closed, so a path that is not
    // empty stands for a finished file.
    m_path = name.data();
    m_working = true;
}

std::string VolumeAsSeen(CGyroluxDoc& doc, const std::string& path, std::unique_ptr<VolumeFileForStep>& working)
{
    if (!doc.m_heldFile.Names(path) || VolumeIsItsFile(doc))
        return path;
    // The working file is written once per holder. Later calls with the same holder return that
    // file, with the voxels as they were at the first call. The caller must keep the holder until
    // the step has read the file, since its destructor removes it.
    if (!working)
        working = std::make_unique<VolumeFileForStep>(doc);
    return working->Path();
}

void VolumeEdited(CGyroluxDoc& doc)
{
    VolumeEdited(doc, PrimaryVolume(doc));
}

void VolumeEdited(CGyroluxDoc& doc, const gy::SegVolume& v)
{
    doc.VolumeDataEdited(v.data);
    // A document may have no view, and then there are no region sizes to forget.
    if (IDocumentView* view = doc.GetView())
        view->InvalidateMapClusterSizes();
}

bool ReportSegmentationResult(const gy::SegResult& r)
{
    if (r.outOfMemory) {
        GyMessageBox("Insufficient memory!");
        return true;
    }
    // A full list still returns false: the partial result counts as a change, and callers keep it
    // and mark the document as edited.
    if (r.listFull)
        GyMessageBox("Insufficient memory! Task not completely done");
    return false;
}

bool ReloadVMR(CGyroluxDoc& doc, const std::string& path)
{
    if (!doc.IsVMR() || VoxelCount(doc) == 0)
        return false;
    SegmentationWaitCursor wait;
    std::vector<std::uint8_t> voxels;
    if (!ReadFileVoxels(doc, path, gy::ReloadPurpose::Reload, voxels))
        return false;
    // The voxels are copied into the existing buffer rather than swapped in, so pointers to the
    // document's volume stay valid.
    std::copy(voxels.begin(), voxels.end(), doc.m_pVMRData);
    VolumeEdited(doc);
    return true;
}

bool ReloadVMRInRange(CGyroluxDoc& doc, const std::string& path, int low, int high)
{
    if (VoxelCount(doc) == 0)
        return false;
    SegmentationWaitCursor wait;
    std::vector<std::uint8_t> voxels;
    if (!ReadFileVoxels(doc, path, gy::ReloadPurpose::Reload, voxels))
        return false;
    gy::ReloadInRange(doc.m_pVMRData, voxels.data(), voxels.size(), low, high);
    VolumeEdited(doc);
    return true;
}

bool MergeVMR(CGyroluxDoc& doc, const std::string& path, int low, int high)
{
    if (VoxelCount(doc) == 0)
        return false;
    SegmentationWaitCursor wait;
    std::vector<std::uint8_t> voxels;
    if (!ReadFileVoxels(doc, path, gy::ReloadPurpose::Merge, voxels))
        return false;
    gy::MergeInRange(doc.m_pVMRData, voxels.data(), voxels.size(), low, high);
    VolumeEdited(doc);
    return true;
}

bool RelabelIntensityRange(CGyroluxDoc& doc, int low, int high, int value)
{
    const std::size_t n = VoxelCount(doc);
    if (n == 0)
        return false;
    SegmentationWaitCursor wait;
    gy::RelabelRange(doc.m_pVMRData, n, low, high, value);
    VolumeEdited(doc);
    return true;
}

bool MarkRegionBoundary(CGyroluxDoc& doc, int a, int b, int d, int exact, int /*unused*/, int capacity)
{
    SegmentationWaitCursor wait;
    const gy::SegVolume v = PrimaryVolume(doc);
    bool failed = false;
    // v refers to the old buffer, which is the input while copy receives the result. Running out
    // of memory discards copy, while a full list still lets it replace the volume.
    const bool done = ReplaceVolume(doc, [&](unsigned char* copy) {
        const gy::SegResult r = gy::MarkRegionBoundary(v, copy, a, b, static_cast<std::uint8_t>(d & 0xFF),
                                                       exact != 0, capacity);
        failed = ReportSegmentationResult(r);
        return !failed;
    });
    // The overload without a volume is needed here, because v.data was freed by the swap and the
    // document's pointer must be read again.
    if (done)
        VolumeEdited(doc);
    return done;
}

bool PrepareSegmentationBoundary(CGyroluxDoc& doc, int a, int b, int capacity)
{
    const gy::SegVolume v = WorkingVolume(doc);
    if (!v.Valid())
        return false;
    gy::SegResult r;
    {
        // The inner block ends the wait cursor before a message box can open.
        SegmentationWaitCursor wait;
        r = gy::PrepareSegmentationBoundary(v, a, static_cast<std::uint8_t>(b & 0xFF), capacity);
    }
    if (ReportSegmentationResult(r))
        return false;
    // Passing v rather than the document alone marks the volume that was really edited, which may
    // be the secondary one.
    VolumeEdited(doc, v);
    char text[96];
    // Two ints of at most 11 characters each and 36 fixed characters make 58, so the text fits the
    // buffer.
    std::snprintf(text, sizeof text, "NrOfIterations: %i,  NrOfCorrections: %i", r.iterations, r.count);
    GySetStatusText(text);
    return true;
}

bool MarkBorderVoxels(CGyroluxDoc& doc, int low, int value, int capacity)
{
    const gy::SegVolume v = WorkingVolume(doc);
    if (!v.Valid())
        return false;
    SegmentationWaitCursor wait;
    // Only the low byte of value is used, so 261 marks with 5.
    const gy::SegResult r = gy::MarkBorderVoxels(v, low, static_cast<std::uint8_t>(value & 0xFF), capacity);
    if (ReportSegmentationResult(r))
        return false;
    VolumeEdited(doc, v);
    return true;
}
