/*
 * Holds the logic behind the segmentation options: it converts settings to check boxes and back,
 * validates the entries, and runs the voxel tools. A mask is first read into its own buffer with
 * the volume's sizes, and then ApplyMask or MergeMask walks both buffers by the same index. The
 * counting and surface tools clamp a copy of the box to the volume before they scan. Finding and
 * tracing write into the volume's own voxels and report through SegResult how many they set and
 * whether the list limit stopped them.
 */
#include "volume/segmentation/SegmentationOptions.h"

#include "document/formats/VmrFile.h"
#include "volume/talairach/TalairachTransform.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>

namespace gy {

void SegmentationOptionsValues::FromDocument(int lagSmoothing, int lagKeepR, int segCheckMode, int inPlane,
                                             int listCapacity)
{
    nVoxelListSize = listCapacity;
    bInPlane = inPlane ? 1 : 0;
    // The box has the opposite sense of the setting: keeping r unsmoothed (non-zero) clears it,
    // and LagKeepR turns it back.
    bSmoothR = lagKeepR == 0 ? 1 : 0;
    // One setting feeds two boxes, so at most one is ticked: 2 ticks only the circular one, and a
    // value other than 1 or 2 clears both, which LagSmoothing reads back as 0.
    bSmoothLags = lagSmoothing == 1 ? 1 : 0;
    bSmoothLagsCircular = lagSmoothing == 2 ? 1 : 0;
    bBorderForeground = segCheckMode == 2 ? 1 : 0;
    bSegmentForeground = segCheckMode == 1 ? 1 : 0;
}

void SegmentationOptionsValues::ClickSmoothLags(bool checked)
{
    bSmoothLags = checked ? 1 : 0;
    // Only ticking clears the partner. Unticking leaves it alone, so both boxes can be off, which
    // stands for setting 0.
    if (checked)
        bSmoothLagsCircular = 0;
}

void SegmentationOptionsValues::ClickSmoothLagsCircular(bool checked)
{
    bSmoothLagsCircular = checked ? 1 : 0;
    if (checked)
        bSmoothLags = 0;
}

void SegmentationOptionsValues::ClickBorderForeground(bool checked)
{
    bBorderForeground = checked ? 1 : 0;
    if (checked)
        bSegmentForeground = 0;
}

void SegmentationOptionsValues::ClickSegmentForeground(bool checked)
{
    bSegmentForeground = checked ? 1 : 0;
    if (checked)
        bBorderForeground = 0;
}

std::string SegmentationOptionsValues::Validate() const
{
    // The checks run in order and the first failure gives the message, so a user with several bad
    // entries sees one at a time. The lower limit of 7 is also the smallest size TraceAndMark
    // accepts.
    if (nVoxelListSize < 7 || nVoxelListSize > 100000000)
        return "Please enter an integer between 7 and 100000000 for \"N:\".";
    if (nMaskMin < 0 || nMaskMin > 255 || nMaskMax < 0 || nMaskMax > 255)
        return "Please enter integers between 0 and 255 for the critical mask values.";
    if (nIsoNeighbourhood < 1 || nIsoNeighbourhood > kMaxIsoNeighbourhood)
        return "Please enter an integer between 1 and 10 for \"Nbrh size:\".";
    if (nIsoNeighbours < 0)
        return "Please enter a positive integer for \"N nbrs:\".";
    if (nTraceValue < 0 || nTraceValue > 255)
        return "Please enter an integer between 0 and 255 for \"New val.:\".";
    return {};
}

void TakeCalcarineCut(const CalcarineCutValues& dialog, CalcarineCutValues& opener)
{
    opener.bUseCalcarineVertices = dialog.bUseCalcarineVertices ? 1 : 0;
    // With the flag off, the opener keeps its earlier indices, so they are still there when the
    // cut is turned on again.
    if (opener.bUseCalcarineVertices)
        std::copy(std::begin(dialog.anCalcarineVertices), std::end(dialog.anCalcarineVertices),
                  std::begin(opener.anCalcarineVertices));
}

int CountMarkedVoxels(const SegVolume& v, const SegBox& box, int label)
{
    if (!v.Valid())
        return 0;
    SegBox b = box;
    b.Clamp(v, 0);
    int count = 0;
    for (int k = b.lo[2]; k <= b.hi[2]; ++k)
        for (int j = b.lo[1]; j <= b.hi[1]; ++j)
            for (int i = b.lo[0]; i < b.hi[0]; ++i)
                if (v.At(i, j, k) == label)
                    ++count;
    return count;
}

MaskStatus ReadMaskVolume(const std::string& path, int dimX, int dimY, int dimZ, std::vector<std::uint8_t>& mask)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return MaskStatus::CannotOpen;
    VmrReadings readings;
    if (!ReadVmrReadings(f, readings) || !readings.AnySizesKnown())
        return MaskStatus::Truncated;
    // A file can fit more than one layout, so the reading is chosen by the document's sizes. Sizes
    // that do not match are reported before a short file is.
    const VmrReading* fit = readings.WithSizes(dimX, dimY, dimZ);
    if (!fit || dimX <= 0 || dimY <= 0 || dimZ <= 0)
        return MaskStatus::WrongDimensions;
    // This test comes before the allocation, so the buffer is sized only from a reading that was
    // accepted.
    if (!fit->Acceptable())
        return MaskStatus::Truncated;
    try {
        mask.assign(static_cast<std::size_t>(fit->VoxelCount()), 0);
    } catch (const std::bad_alloc&) {
        return MaskStatus::OutOfMemory;
    }
    if (!ReadVmrVoxelBlock(f, *fit, mask.data())) {
        // A failed read may have filled part of the buffer. Clearing it keeps a caller from
        // applying half a mask.
        mask.clear();
        return MaskStatus::Truncated;
    }
    return MaskStatus::Done;
}

std::string MaskMessage(MaskStatus status, const std::string& path)
{
    switch (status) {
    case MaskStatus::Done: return {};
    // The message names the file it tried (the default mask lies in the
    // program's folder, where a user may not think of looking).
    case MaskStatus::CannotOpen: return "Error: Can not open mask .vmr file!" + (path.empty() ? "" : "\n" + path);
    case MaskStatus::WrongDimensions:
        return "ERROR: Dimensions of mask file do not fit with project .vmr file!" + (path.empty() ? "" : "\n" + path);
    case MaskStatus::Truncated: return "ERROR: The mask file " + path + " is shorter than its dimensions require!";
    case MaskStatus::OutOfMemory: return "Insufficient memory!";
    }
    return {};
}

void ApplyMask(const SegVolume& v, const std::uint8_t* mask, int maskMin)
{
    if (!v.Valid() || !mask)
        return;
    // The mask carries no length of its own, so it must hold at least v.Size() bytes in the
    // volume's voxel order.
    const std::size_t n = v.Size();
    for (std::size_t q = 0; q < n; ++q)
        if (mask[q] < maskMin)
            v.data[q] = 0;
}

void MergeMask(const SegVolume& v, const std::uint8_t* mask, int maskMin, int maskMax)
{
    if (!v.Valid() || !mask)
        return;
    const std::size_t n = v.Size();
    for (std::size_t q = 0; q < n; ++q)
        if (mask[q] >= maskMin && mask[q] <= maskMax)
            v.data[q] = mask[q];
}

SegResult FindIsoSurface(const SegVolume& v, const SegBox& box, int rangeMin, int rangeMax, int t, int neighbours,
                         std::uint8_t label, int listSize)
{
    SegResult r;
    if (!v.Valid() || listSize <= 0)
        return r;
    // The cost grows with the cube of the width, up to 21 x 21 x 21 tests per voxel at 10. At 0
    // the cube is the voxel itself, which is in range, so nothing is found unless neighbours is
    // negative.
    t = std::clamp(t, 0, kMaxIsoNeighbourhood);
    SegBox b = box;
    b.Clamp(v, 0);
    // Hits are collected first and labelled after the scan. Labelling at once would change the
    // values that later voxels see around them and make the result depend on the scan order.
    std::vector<std::size_t> list;
    auto inRange = [&](int value) { return value >= rangeMin && value <= rangeMax; };
    for (int k = b.lo[2]; k <= b.hi[2] && !r.listFull; ++k)
        for (int j = b.lo[1]; j <= b.hi[1] && !r.listFull; ++j)
            for (int i = b.lo[0]; i < b.hi[0]; ++i) {
                if (!inRange(v.At(i, j, k)))
                    continue;
                int outside = 0;
                // Positions beyond the volume are skipped, not counted as outside. With t = 1 an
                // inner voxel has 26 others around it, a corner voxel only 7, and with neighbours
                // = 4 at least 5 of them must be out of range.
                for (int z = std::max(k - t, 0); z <= std::min(k + t, v.dimZ - 1); ++z)
                    for (int y = std::max(j - t, 0); y <= std::min(j + t, v.dimY - 1); ++y)
                        for (int x = std::max(i - t, 0); x <= std::min(i + t, v.dimX - 1); ++x)
                            if (!inRange(v.At(x, y, z)))
                                ++outside;
                if (outside > neighbours) {
                    // The flag is set only when one more voxel qualifies than fits, so exactly
                    // listSize hits still count as complete. The break leaves the i loop, and the
                    // flag then stops the two outer loops.
                    if (int(list.size()) >= listSize) {
                        r.listFull = true;
                        break;
                    }
                    list.push_back(v.Index(i, j, k));
                }
            }
    // This also runs after the list filled, so the voxels found up to then are labelled and
    // counted.
    for (std::size_t q : list)
        v.data[q] = label;
    r.count = int(list.size());
    return r;
}

SegResult TraceAndMark(const SegVolume& v, const SegBox& box, const int start[3], std::uint8_t label,
                       std::uint8_t traceValue, int listSize)
{
    SegResult r;
    // Equal values must be refused: a marked voxel would still hold label, so neighbours would
    // push each other without end.
    if (!v.Valid() || traceValue == label || listSize < 7)
        return r;
    for (int a = 0; a < 3; ++a)
        if (start[a] < 0 || start[a] >= v.Dim(a))
            return r;
    SegBox b = box;
    b.Clamp(v, 0);
    struct Voxel {
        int i, j, k;
    };
    std::vector<Voxel> stack;
    stack.reserve(std::min<std::size_t>(std::size_t(listSize), 1u << 16));
    // The start voxel is neither tested nor marked here. It gets traceValue only if it holds
    // label, lies strictly inside the box, and is reached again from a marked neighbour.
    stack.push_back({start[0], start[1], start[2]});
    while (!stack.empty()) {
        // With listSize 100 the trace stops once 94 voxels are waiting. Voxels already marked keep
        // traceValue.
        if (int(stack.size()) >= listSize - 6) {
            r.listFull = true;
            break;
        }
        const Voxel p = stack.back();
        stack.pop_back();
        for (int dk = -1; dk <= 1; ++dk)
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    if (di == 0 && dj == 0 && dk == 0)
                        continue;
                    const int i = p.i + di, j = p.j + dj, k = p.k + dk;
                    // Both limits are exclusive, so a clamped range of 0..255 traces 1..254. This
                    // test must come before v.At, since the neighbour of an edge voxel may lie
                    // outside the volume.
                    if (i <= b.lo[0] || i >= b.hi[0] || j <= b.lo[1] || j >= b.hi[1] || k <= b.lo[2] || k >= b.hi[2])
                        continue;
                    std::uint8_t& value = v.At(i, j, k);
                    if (value != label)
                        continue;
                    // Marking before the push keeps a voxel from being pushed twice, so count is
                    // the number of voxels changed.
                    value = traceValue;
                    ++r.count;
                    stack.push_back({i, j, k});
                }
    }
    return r;
}

SegBox TalairachPresetBox(const int landmarks[8][3])
{
    // The document's slots: AC, PC, AP, PP, SP, IP, LP, RP; the third axis
    // runs from right to left, so the box spans RP .. LP.
    SegBox b;
    // The points are copied without sorting, so each minimum is below its maximum only if the
    // landmarks lie in that order along the axis.
    b.lo[0] = landmarks[TalAP][0];
    b.hi[0] = landmarks[TalPP][0];
    b.lo[1] = landmarks[TalSP][1];
    b.hi[1] = landmarks[TalIP][1];
    b.lo[2] = landmarks[TalRP][2];
    b.hi[2] = landmarks[TalLP][2];
    return b;
}

// The maxima are the sizes themselves, one past the last index. Clamping in the tools lowers them,
// for example 256 to 255.
SegBox FullPresetBox(int dimX, int dimY, int dimZ) { return SegBox{{0, 0, 0}, {dimX, dimY, dimZ}}; }
// Both third-axis limits are 128, so the box is a single slice. CountMarkedVoxels and
// FindIsoSurface scan it, but TraceAndMark marks nothing in it, because no k lies strictly between
// equal limits. The numbers are fixed and do not follow the volume's sizes.
SegBox MidsagittalPresetBox() { return SegBox{{90, 90, 128}, {175, 150, 128}}; }
SegBox WideMidsagittalPresetBox() { return SegBox{{90, 0, 128}, {255, 255, 128}}; }
SegBox FullMidsagittalPresetBox() { return SegBox{{0, 0, 128}, {255, 255, 128}}; }

}  // namespace gy
