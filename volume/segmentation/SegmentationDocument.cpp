#include "volume/segmentation/SegmentationDocument.h"

#include <QApplication>

#include <cstdio>
#include <vector>

#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "volume/segmentation/BorderFunctions.h"
#include "volume/segmentation/VolumeReload.h"

namespace {

std::size_t VoxelCount(const CGyroluxDoc& doc)
{
    if (!doc.m_pVMRData || doc.m_nDimX <= 0 || doc.m_nDimY <= 0 || doc.m_nDimZ <= 0)
        return 0;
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
    if (!fill(copy)) {
        GyFree(copy);
        return false;
    }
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
        const int dimZ = doc.m_nSecondaryDimZ > 0 ? doc.m_nSecondaryDimZ : doc.m_nDimZ;
        return {doc.m_pSecondaryVMR, doc.m_nDimX, doc.m_nDimY, dimZ};
    }
    return PrimaryVolume(doc);
}

void VolumeEdited(CGyroluxDoc& doc)
{
    doc.SetModifiedFlag(true);
    if (IDocumentView* view = doc.GetView())
        view->InvalidateMapClusterSizes();
}

bool ReportSegmentationResult(const gy::SegResult& r)
{
    if (r.outOfMemory) {
        GyMessageBox("Insufficient memory!");
        return true;
    }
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
    const bool done = ReplaceVolume(doc, [&](unsigned char* copy) {
        const gy::SegResult r = gy::MarkRegionBoundary(v, copy, a, b, static_cast<std::uint8_t>(d & 0xFF),
                                                       exact != 0, capacity);
        failed = ReportSegmentationResult(r);
        return !failed;
    });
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
        SegmentationWaitCursor wait;
        r = gy::PrepareSegmentationBoundary(v, a, static_cast<std::uint8_t>(b & 0xFF), capacity);
    }
    if (ReportSegmentationResult(r))
        return false;
    VolumeEdited(doc);
    char text[96];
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
    const gy::SegResult r = gy::MarkBorderVoxels(v, low, static_cast<std::uint8_t>(value & 0xFF), capacity);
    if (ReportSegmentationResult(r))
        return false;
    VolumeEdited(doc);
    return true;
}
