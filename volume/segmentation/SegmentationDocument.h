#pragma once
// The segmentation operations on a volume document: reload, reload in range,
// merge and relabel of the anatomical volume, the guarded boundary growth,
// the preparation of a segmentation for the boundary reconstruction and the
// marking of border voxels. Messages go to the user; a wait cursor shows
// while they run. None of them redraws (the caller does). Each returns
// whether it changed the volume as asked (false after a message or when it
// does nothing).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WaitCursor.h"
#include "volume/segmentation/SegmentationVolume.h"

class CGyroluxDoc;

// The anatomical volume of the document.
gy::SegVolume PrimaryVolume(CGyroluxDoc& doc);
// The volume the border marking, the contact removal and the boundary
// reconstruction work on, the one the 2D view shows: the secondary volume
// (its own third size) while the view shows it (CGyroluxDoc::
// ShowsSecondaryVolume), else the anatomical volume.
gy::SegVolume WorkingVolume(CGyroluxDoc& doc);

// After the volume changed: the document is modified and the view forgets
// what it derived from the volume (the overlay's region sizes).
void VolumeEdited(CGyroluxDoc& doc);
// After an edit of the volume v (the anatomy, or the secondary volume that
// WorkingVolume gave): that volume has unsaved changes.
void VolumeEdited(CGyroluxDoc& doc, const gy::SegVolume& v);

// Every voxel from the file (plain, zero-word or version-2 layout) when its
// sizes are the document's; only for a ".vmr" document (otherwise nothing,
// no message).
bool ReloadVMR(CGyroluxDoc& doc, const std::string& path);
// Voxels whose current value lies in low..high take the file's value.
bool ReloadVMRInRange(CGyroluxDoc& doc, const std::string& path, int low, int high);
// Voxels whose value in the file lies in low..high take it.
bool MergeVMR(CGyroluxDoc& doc, const std::string& path, int low, int high);
// Voxels in low..high become value (its low byte).
bool RelabelIntensityRange(CGyroluxDoc& doc, int low, int high, int value);

// One guarded layer of value d around the region a (exact: seeded from the
// voxels equal to a) over voxels of intensity at least b; the result becomes
// the document's volume. The fifth argument is not used.
bool MarkRegionBoundary(CGyroluxDoc& doc, int a, int b, int d, int exact, int unused, int capacity);
// Binarises the working volume's segmentation (>= a) to b, removes its
// edge-only and corner-only contacts, marks its border with 235 and shows
// "NrOfIterations: %i,  NrOfCorrections: %i" in the status bar.
bool PrepareSegmentationBoundary(CGyroluxDoc& doc, int a, int b, int capacity);
// Marks the working volume's voxels >= low with a face neighbour below low.
bool MarkBorderVoxels(CGyroluxDoc& doc, int low, int value, int capacity);

// The file a step reads for the document's volume, so that it works on the
// voxels the user sees: the document's own file while the volume is that
// file (no unsaved changes, and the file on the disk is still the one read),
// otherwise a working file of the program's own (in the folder for temporary
// files) that holds the voxels, removed when this object ends.
class VolumeFileForStep {
public:
    // The volume as it is now.
    explicit VolumeFileForStep(CGyroluxDoc& doc);
    // The given voxels (the volume's sizes); sameAsFile: they are the
    // document's own file as it was read.
    VolumeFileForStep(CGyroluxDoc& doc, const std::vector<std::uint8_t>& voxels, bool sameAsFile);
    ~VolumeFileForStep();
    VolumeFileForStep(const VolumeFileForStep&) = delete;
    VolumeFileForStep& operator=(const VolumeFileForStep&) = delete;

    // "" when the working file could not be written (a message said why).
    const std::string& Path() const { return m_path; }
    bool IsWorkingFile() const { return m_working; }

private:
    void Write(CGyroluxDoc& doc, const unsigned char* voxels);
    std::string m_path;
    bool m_working = false;
};

// Whether the document's volume is its own file now: no unsaved changes, and
// the file on the disk is still the one it read or last saved.
bool VolumeIsItsFile(CGyroluxDoc& doc);

// The file a step reads for `path`: path itself, unless it names the
// document's own file while the volume differs from that file; then the
// working file of the volume as it is now (held in `working` until the step
// ends). "" when that file could not be written (after a message).
std::string VolumeAsSeen(CGyroluxDoc& doc, const std::string& path, std::unique_ptr<VolumeFileForStep>& working);

// The wait cursor while an operation runs (only with a window system).
using SegmentationWaitCursor = GyWaitCursor;

// The messages of a segmentation result: "Insufficient memory!" (true:
// nothing was done) or "Insufficient memory! Task not completely done".
bool ReportSegmentationResult(const gy::SegResult& r);
