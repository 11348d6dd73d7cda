#pragma once
// Shaping a segmentation held in an 8-bit volume before a surface is built
// from it. The segmented tissue (the foreground) is every voxel at or above a
// threshold (100 for the Segmentation page); a border voxel is a foreground
// voxel with a background voxel among its six face neighbours.
//
// Scans visit k, then j, then i (innermost), k and j up to their box maxima,
// i up to below its maximum; the box is clamped with a margin so that every
// neighbourhood read lies inside the volume. Voxel lists hold at most
// capacity / 3 voxels; a full list ends the scan (listFull) and the work goes
// on with the voxels listed.

#include "volume/segmentation/SegmentationVolume.h"

#include <cstdint>

namespace gy {

// Mark: every border voxel of the box (margin 1) gets value; all are listed
// before any is written, so the result is the border layer as it was.
SegResult MarkBorder(const SegVolume& v, SegBox& box, int threshold, std::uint8_t value, int capacity);

// Dilate: one layer of growth (value 235) in front of the border voxels of
// the box (margin 2, foreground >= 100) that never joins foreground lying
// beyond an added voxel that it did not already touch: a background face
// neighbour q of a border voxel p is added when every foreground voxel of the
// 3 x 3 patch two steps beyond p (the far plane) touches a foreground voxel of
// the 3 x 3 patch around q in q's plane (the ring, q itself excluded) within
// one step along both in-plane axes. Tests read the live volume. count: voxels added.
SegResult DilateGuarded(const SegVolume& v, SegBox& box, int capacity);

// Smooth: binarises the box's foreground (margin 1) to 240, marks its border
// with 235 and moves each border voxel p by the mean offset of the border
// marks in its 3 x 3 x 3 block (a step of +1 / -1 where the mean is beyond
// +0.55 / -0.55): p takes the value beyond it (p - step) and p + step becomes
// 235; a border voxel with no other mark in its block becomes 0. The result
// is written into copy (which starts as the binarised volume), which the
// caller makes the new volume; count: voxels moved or removed.
SegResult SmoothBorder(const SegVolume& v, std::uint8_t* copy, SegBox& box, int capacity);

// Clear for reconstruction: passes over the box (margin 1) binarise the
// foreground (value >= threshold) to label and set to 0 every border voxel
// that touches the foreground only along an edge (an edge neighbour in the
// foreground while both voxels it shares with p as face neighbours are
// background) or only at a corner (a corner neighbour in the foreground while
// the other six voxels of their 2 x 2 x 2 cube are background), reading the
// live volume. Passes end at the first pass without a correction, or after
// 100 passes with corrections. After a full list, later passes scan only the
// box's first row. count: corrections; iterations: passes with corrections.
// The border is not marked (see PrepareSegmentationBoundary).
SegResult ClearEdgeContacts(const SegVolume& v, SegBox& box, int threshold, std::uint8_t label, int capacity);

// One guarded layer around a region (region: value >= a; exact: the seeds
// are only the voxels equal to a). Seeds are region voxels with a face
// neighbour below a, scanned over k and j from 2 to size - 3 and i from 2 to
// size - 4. A face neighbour q of a seed gets the value d in copy when
// b <= value(q) < a and every region voxel of the far plane beyond q touches a
// region voxel of q's ring, as in DilateGuarded (region test value >= a also
// in exact mode). Reads only the volume as it was; copy (filled by the call
// with the volume) becomes the caller's new volume. count: voxels set.
SegResult MarkRegionBoundary(const SegVolume& v, std::uint8_t* copy, int a, int b, std::uint8_t d, bool exact,
                             int capacity);

// Marks every voxel >= low with a face neighbour below low with value, over
// k from 1 to size - 2, j from 1 to size - 2 and i from 1 to size - 3.
SegResult MarkBorderVoxels(const SegVolume& v, int low, std::uint8_t value, int capacity);

// Settles the contacts that the passes of ClearEdgeContacts leave in the box
// (margin 1, i below its maximum): its 100 passes may end early, a point
// where two parts of the background touch (two opposite voxels of a 2 x 2 x 2
// block in the background, the other six in the foreground) is none of its
// cases, and voxels it removes may make new ones. A contact is a 2 x 2 x 2
// block with two diagonal voxels of one of its faces in the foreground and
// the other two in the background, or with two opposite corners in the
// foreground and the other six in the background or the other way round;
// without any, the boundary between foreground (>= threshold) and background
// is a closed 2-manifold. Each contact is settled by changing one voxel, the
// one of its pair (or of the other pair of a face) that leaves the fewest
// contacts around it: a foreground voxel becomes 0, a background voxel
// label. No voxel changes twice; what that leaves is settled by adding
// foreground voxels only. count: voxels changed; iterations: passes that
// changed any.
SegResult ClearRemainingContacts(const SegVolume& v, SegBox& box, int threshold, std::uint8_t label);

// The preparation of a box for reconstruction: ClearEdgeContacts, then
// ClearRemainingContacts. count and iterations: those of both together; out
// of memory in either: that step's result alone.
SegResult ClearContactsForReconstruction(const SegVolume& v, SegBox& box, int threshold, std::uint8_t label,
                                         int capacity);

// Binarises the segmentation (>= a) to b and removes its edge-only and
// corner-only contacts over the whole volume (ClearEdgeContacts with the
// ranges of MarkBorderVoxels), settles the contacts left
// (ClearContactsForReconstruction), then marks the border (MarkBorderVoxels with
// 100, 235 and the default capacity). count and iterations: those of both
// steps together.
SegResult PrepareSegmentationBoundary(const SegVolume& v, int a, std::uint8_t b, int capacity);

}  // namespace gy
