#pragma once
// The order of the slices of a series of single-slice image files, from where
// each image lies (Qt-free).
//
// The slices of a project run along the slice normal of the images, the
// normal's sign chosen so that its largest component (in the scanner's
// patient coordinates: x to the left, y to the back, z to the head) is
// positive: a sagittal stack runs from right to left, a coronal one from front
// to back and a transversal one from foot to head, whatever order the files
// have. The slice position files then tell the whole geometry: slice k of n
// lies at Translation + (k - (n + 1) / 2) x (SliceThickness + GapThickness)
// x normal, the normal from RowDir and ColDir by this rule.

#include <string>
#include <vector>

// Where one file's image lies, as its header gives it.
struct SliceFileGeometry {
    std::string path;
    bool hasPosition = false;     // Image Position (Patient)
    bool hasOrientation = false;  // Image Orientation (Patient)
    double position[3] = {0, 0, 0};
    double orientation[6] = {0, 0, 0, 0, 0, 0};  // row direction, then column direction
};

// The normal of slices with these row and column directions, its largest
// component positive (ties: the first of x, y, z); (0, 0, 0) for directions
// that are parallel or zero.
void SliceStackNormal(const double rowDir[3], const double colDir[3], double normal[3]);

struct SliceOrderResult {
    // order[k]: the file (index into the list) that becomes slice k + 1.
    std::vector<int> order;
    bool fromPositions = false;  // the positions gave the order
    bool fileOrderKept = true;   // order is 0, 1, 2, ...
    double spacing = 0.0;        // mean distance between neighbouring slices along the normal (mm)
    double normal[3] = {0, 0, 0};
    std::string error;           // why the files form no single stack ("" when they do)
    // "" when the files lie in slice order; else which order they had.
    std::string note;
};

// Orders the files along the normal. Files that carry no position or no
// orientation keep their order (a series without positions has no other);
// a series only some of whose files carry them, files of differing
// orientations, two files at one position or distances between neighbours
// that differ by more than a tenth of their mean give the error, naming the
// files. Positions off the line along the normal (by more than 0.5 mm: a
// sheared stack) are named in the note.
SliceOrderResult OrderSlicesAlongNormal(const std::vector<SliceFileGeometry>& files);
