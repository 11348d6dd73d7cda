#include "volume/segmentation/SegmentationCommands.h"

#include <cstdio>
#include <vector>

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "volume/segmentation/BorderFunctions.h"
#include "volume/segmentation/Segmentation.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/segmentation/VolumeReload.h"

using gy::SegmentationPageValues;

namespace {

std::uint8_t NewValue(const SegmentationPageValues& v) { return static_cast<std::uint8_t>(v.nNewValue & 0xFF); }

// Runs a command on the box of the values and keeps the clamped box there.
template <class Command>
gy::SegResult OnBox(SegmentationPageValues& values, Command&& command)
{
    gy::SegBox box = values.Box();
    const gy::SegResult r = command(box);
    values.SetBox(box);
    return r;
}

// A new volume buffer filled by fill; "Insufficient memory!" when there is none.
template <class Fill>
bool IntoNewVolume(CGyroluxDoc& doc, Fill&& fill)
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return false;
    unsigned char* copy = GyAlloc<unsigned char>(v.Size());
    if (!copy) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    if (!fill(v, copy)) {
        GyFree(copy);
        return false;
    }
    GyFree(doc.m_pVMRData);
    doc.m_pVMRData = copy;
    return true;
}

// The voxels of a reload file in the plain layout (and the others, whose
// sizes are told apart); false after the message.
bool ReadReloadFile(CGyroluxDoc& doc, const std::string& path, std::vector<std::uint8_t>& voxels)
{
    const gy::ReloadStatus status = gy::ReadReloadVoxels(path, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, voxels);
    if (status == gy::ReloadStatus::Done)
        return true;
    GyMessageBox(gy::ReloadMessage(status, gy::ReloadPurpose::Reload, path, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ));
    return false;
}

}  // namespace

void SegmentationGrowRegion(SegmentationPageValues& values, CGyroluxDoc& doc, const float cursor[3])
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return;
    SegmentationWaitCursor wait;
    const int seed[3] = {static_cast<int>(cursor[0]), static_cast<int>(cursor[1]), static_cast<int>(cursor[2])};
    const gy::SegResult r = OnBox(values, [&](gy::SegBox& box) {
        return gy::GrowRegionInRange(v, seed, box, values.nRangeMin, values.nRangeMax, NewValue(values),
                                     values.nListCapacity);
    });
    if (!ReportSegmentationResult(r) || r.count > 0)
        VolumeEdited(doc);
}

void SegmentationExpand(SegmentationPageValues& values, CGyroluxDoc& doc)
{
    SegmentationWaitCursor wait;
    const bool done = IntoNewVolume(doc, [&](const gy::SegVolume& v, unsigned char* copy) {
        OnBox(values, [&](gy::SegBox& box) {
            return gy::ExpandOneLayer(v, copy, box, values.nRangeMin, values.nRangeMax, NewValue(values));
        });
        return true;
    });
    if (done)
        VolumeEdited(doc);
}

void SegmentationExpandByStatistics(SegmentationPageValues& values, CGyroluxDoc& doc,
                                    const std::string& statisticsFile)
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return;
    SegmentationWaitCursor wait;
    std::vector<std::uint8_t> file;
    if (!ReadReloadFile(doc, statisticsFile, file))
        return;
    const gy::SegResult r = OnBox(values, [&](gy::SegBox& box) {
        return gy::ExpandByStatistics(v, file.data(), box, NewValue(values), values.nListCapacity);
    });
    if (!ReportSegmentationResult(r))
        VolumeEdited(doc);
}

void SegmentationSetRegion(SegmentationPageValues& values, CGyroluxDoc& doc)
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return;
    OnBox(values, [&](gy::SegBox& box) { return gy::SetRegion(v, box, NewValue(values)); });
    VolumeEdited(doc);
}

void SegmentationSetRange(SegmentationPageValues& values, CGyroluxDoc& doc)
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return;
    OnBox(values, [&](gy::SegBox& box) {
        return gy::SetRange(v, box, values.nRangeMin, values.nRangeMax, NewValue(values));
    });
    VolumeEdited(doc);
}

bool SegmentationUseMarked(const SegmentationPageValues& values, CGyroluxDoc& doc, const std::string& path,
                           bool keepOthers)
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return false;
    SegmentationWaitCursor wait;
    std::vector<std::uint8_t> file;
    if (!ReadReloadFile(doc, path, file))
        return false;
    gy::UseMarked(v, file.data(), NewValue(values), keepOthers);
    VolumeEdited(doc);
    return true;
}

bool SegmentationUseNonMarked(const SegmentationPageValues& values, CGyroluxDoc& doc, const std::string& path)
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return false;
    SegmentationWaitCursor wait;
    std::vector<std::uint8_t> file;
    if (!ReadReloadFile(doc, path, file))
        return false;
    gy::UseNonMarked(v, file.data(), NewValue(values));
    VolumeEdited(doc);
    return true;
}

bool SegmentationReloadAll(CGyroluxDoc& doc, const std::string& path)
{
    // Every voxel is replaced: the volume's unsaved changes are not thrown
    // away without a question.
    if (!doc.SaveModifiedWork(kUnsavedData))
        return false;
    if (!ReloadVMR(doc, path))
        return false;
    // Read again from its own file, the volume is that file: nothing to save.
    if (doc.m_heldFile.Names(path)) {
        doc.m_heldFile.Hold(path);
        doc.SetModifiedFlag(false);
    }
    return true;
}

void SegmentationMark(SegmentationPageValues& values, CGyroluxDoc& doc)
{
    const gy::SegVolume v = WorkingVolume(doc);
    if (!v.Valid())
        return;
    SegmentationWaitCursor wait;
    const gy::SegResult r = OnBox(values, [&](gy::SegBox& box) {
        return gy::MarkBorder(v, box, 100, 235, values.nListCapacity);
    });
    if (!ReportSegmentationResult(r))
        VolumeEdited(doc, v);
}

void SegmentationDilate(SegmentationPageValues& values, CGyroluxDoc& doc)
{
    const gy::SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return;
    SegmentationWaitCursor wait;
    const gy::SegResult r =
        OnBox(values, [&](gy::SegBox& box) { return gy::DilateGuarded(v, box, values.nListCapacity); });
    if (!ReportSegmentationResult(r))
        VolumeEdited(doc);
}

void SegmentationSmooth(SegmentationPageValues& values, CGyroluxDoc& doc)
{
    SegmentationWaitCursor wait;
    gy::SegResult r;
    const bool done = IntoNewVolume(doc, [&](const gy::SegVolume& v, unsigned char* copy) {
        r = OnBox(values, [&](gy::SegBox& box) { return gy::SmoothBorder(v, copy, box, values.nListCapacity); });
        return !ReportSegmentationResult(r);
    });
    if (!done)
        return;
    VolumeEdited(doc);
    char text[64];
    std::snprintf(text, sizeof text, "Nr of removed voxels: %i", r.count);
    GySetStatusText(text);
}

void SegmentationClearForReconstruction(SegmentationPageValues& values, CGyroluxDoc& doc)
{
    const gy::SegVolume v = WorkingVolume(doc);
    if (!v.Valid())
        return;
    gy::SegResult r;
    {
        SegmentationWaitCursor wait;
        // Every contact settled, so that the marked border makes a closed manifold mesh.
        r = OnBox(values, [&](gy::SegBox& box) {
            return gy::ClearContactsForReconstruction(v, box, 100, 240, values.nListCapacity);
        });
    }
    if (ReportSegmentationResult(r))
        return;
    VolumeEdited(doc, v);
    SegmentationMark(values, doc);
    char text[96];
    std::snprintf(text, sizeof text, "NrOfIterations: %i,  NrOfCorrections: %i", r.iterations, r.count);
    GySetStatusText(text);
}

void SegmentationEnableDrawing(const SegmentationPageValues& values, CGyroluxDoc& doc)
{
    doc.m_bDrawWithMouse = values.bEnableDrawing ? 1 : 0;
    doc.m_nDrawValue = values.nNewValue & 0xFF;
    doc.m_nDrawSize = values.nBrushSize;
}
