#pragma once
// The order of the slices of a series of single-slice image files, from where
// each image lies, and the order they were acquired in (Qt-free).
//
// The slices of a project run along the slab's own normal, row direction x
// column direction (so that the column, row and slice axes of the project
// always have the handedness of the images: a stack is never mirrored), turned
// for a sagittal slab (its normal's largest component along x) so that the
// usual frames give a stack from right to left; the usual coronal and
// transversal frames give front to back and foot to head. The sign stays the
// same while a transversal slab is tilted towards coronal or back at any
// angle; it changes only where a slab is closer to sagittal than to the other
// two. Images whose rows run the other way (a sagittal image with its rows
// from feet to head) give a stack turned by 180 degrees, never a mirrored one,
// and the order is named in the note. The slice position files record the
// centres of the first and the last slice (FirstSlice, LastSlice): slice k of
// n lies at Translation + (k - (n + 1) / 2) x (SliceThickness + GapThickness)
// along the direction from the first to the last.

#include <string>
#include <vector>

// Where one file's image lies, as its header gives it.
struct SliceFileGeometry {
    std::string path;
    bool hasPosition = false;     // Image Position (Patient)
    bool hasOrientation = false;  // Image Orientation (Patient)
    double position[3] = {0, 0, 0};
    double orientation[6] = {0, 0, 0, 0, 0, 0};  // row direction, then column direction
    // When the image was acquired (seconds; the header's Acquisition Time).
    bool hasAcquisitionTime = false;
    double acquisitionTime = 0.0;
};

// The direction the slices of a stack with these row and column directions
// run in (above), a unit vector; (0, 0, 0) for directions that are parallel
// or zero.
void SliceStackNormal(const double rowDir[3], const double colDir[3], double normal[3]);

// Where a stack along that direction runs from and to, in words ("from right
// to left", "from head to feet", ...), by the direction's largest component.
std::string SliceDirectionText(const double direction[3]);

struct SliceOrderResult {
    // order[k]: the file (index into the list) that becomes slice k + 1.
    std::vector<int> order;
    bool fromPositions = false;  // the positions gave the order
    bool fileOrderKept = true;   // order is 0, 1, 2, ...
    double spacing = 0.0;        // mean distance between neighbouring slices along the normal (mm)
    double normal[3] = {0, 0, 0};
    std::string error;           // why the files form no single stack ("" when they do)
    // "" when the files lie in slice order; else which order they had (and
    // a stack that runs against the usual direction of its kind).
    std::string note;
};

// The order in which the slices of a stack were acquired: acquisition[a] is
// the slice (from 1, in the order `order` gives them) acquired a-th. Empty when
// not every file gives its Acquisition Time, or two slices share one (then
// `note` says why no order is known).
struct SliceAcquisitionResult {
    std::vector<int> acquisition;
    std::string note;
};
SliceAcquisitionResult SliceAcquisitionOrder(const std::vector<SliceFileGeometry>& files,
                                             const std::vector<int>& order);

// The slices (1 .. slices) in the order of a named acquisition order: upward
// or downward, one pass or two ("interleaved": the first pass begins with the
// first slice of the direction; "interleaved2": with the second, and it
// counts when both are set).
std::vector<int> NamedSliceAcquisitionOrder(int slices, bool descending, bool interleaved, bool interleaved2);
// The name of that order ("ascending", "descending interleaved", "ascending
// interleaved 2", ...).
std::string SliceAcquisitionOrderName(bool descending, bool interleaved, bool interleaved2);
// The name of the named order that an acquisition order is, or "" when it is
// none of the six.
std::string NameOfSliceAcquisitionOrder(const std::vector<int>& acquisition);
// An order for a message: its name where it has one, then the slices
// ("descending (24, 23, 22, ..., 1)"; long lists are shortened).
std::string SliceAcquisitionOrderText(const std::vector<int>& acquisition);

// Orders the files along the normal. Files that carry no position or no
// orientation keep their order (a series without positions has no other);
// a series only some of whose files carry them, files of differing
// orientations, two files at one position or distances between neighbours
// that differ by more than a tenth of their mean give the error, naming the
// files. Positions off the line along the normal (by more than 0.5 mm: a
// sheared stack) are named in the note.
SliceOrderResult OrderSlicesAlongNormal(const std::vector<SliceFileGeometry>& files);
