#pragma once
// Slice position files ("untitled_FMR.pos", "untitled_VMR.pos"): where the
// slices of a project created from scanner images lie in the scanner's space.
//
// Text, one key per line, the values in one column:
//   FileVersion 2, ProjectType FMR or VMR, NrOfSlices, TranslationX/Y/Z (the
//   centre of the slab), RowDirX/Y/Z, ColDirX/Y/Z, MatrixRows, MatrixCols,
//   FoVRows, FoVCols, SliceThickness, GapThickness, CoordinateSystem (2 for
//   Siemens images, 1 otherwise).
// Then, in files written since the slice order is recorded (readers that stop
// after CoordinateSystem read them as before; a file without them says
// nothing about the order):
//   FirstSliceX/Y/Z and LastSliceX/Y/Z, where both are known: the centres of
//   the project's first and last slice, which say which way its slices run
//   (not for the Siemens mosaics, which give the last one only, nor for one
//   slice);
//   SliceFileOrder: for slice 1, 2, ... the number (from 1) of the file of
//     the first volume it was read from, or "unknown" when the files gave no
//     positions to order them by (they were taken in the order of their names);
//   SliceAcquisitionOrder: the slices (from 1) in the order they were acquired
//     in, or "unknown" when the files did not tell it.

#include <string>
#include <vector>

struct SlicePositions {
    bool vmr = false;                  // ProjectType VMR (else FMR)
    int slices = 0;
    double first[3] = {0.0, 0.0, 0.0};  // centre of the project's first slice
    double last[3] = {0.0, 0.0, 0.0};   // centre of the project's last slice
    double rowDir[3] = {0.0, 0.0, 0.0};
    double colDir[3] = {0.0, 0.0, 0.0};
    int rows = 0;                       // MatrixRows
    int columns = 0;                    // MatrixCols
    float fovRows = 0.0f;
    float fovColumns = 0.0f;
    double sliceThickness = 0.0;
    double sliceGap = -1.0;             // below 0: not known from the images
    int coordinateSystem = 1;
    // A mosaic series of Siemens types ("SIEMENS", "ORG", "DCMPI"): the slab
    // centre comes from the last slice position moved by half the slab along
    // (0, ColDirZ, -ColDirY), and the gap is not computed.
    bool siemensMosaic = false;
    // The recorded order (written after CoordinateSystem and the slice centres).
    std::vector<int> fileOrder;    // empty: "unknown"
    std::vector<int> acquisition;  // empty: "unknown"
};

// The slice order a position file records. `present` is false for a file
// written before the order was recorded.
struct SliceOrderRecord {
    bool present = false;
    bool hasCentres = false;  // FirstSlice and LastSlice
    double first[3] = {0.0, 0.0, 0.0};
    double last[3] = {0.0, 0.0, 0.0};
    std::vector<int> fileOrder;    // empty when not known
    std::vector<int> acquisition;  // empty when not known
};

// Reads the record from the text of a position file of a project of `slices`
// slices. False, with the reason, when a recorded order is no order of those
// slices.
bool ParseSliceOrderRecord(const std::string& text, int slices, SliceOrderRecord& record, std::string& error);

// A position file's text with its record replaced by `record` (the record's
// lines after the older keys; a VMR file has no acquisition order).
std::string WithSliceOrderRecord(const std::string& text, const SliceOrderRecord& record);

// The record of a project whose slices were moved: slice k (from 1) of the
// project is now the slice moved[k - 1] was. The first and last centres are
// those of the slices now first and last (the slices evenly spaced between
// the old ones).
SliceOrderRecord MovedSliceOrderRecord(const SliceOrderRecord& record, const std::vector<int>& moved);

// The text of a list of slice numbers ("3 1 2"), or "unknown" for none.
std::string SliceNumberList(const std::vector<int>& slices);

// The gap: the one of the images, or, when that is below 0 (not known),
// (d - (n - 1) x thickness) / (n - 1) with d the distance between the first and
// the last slice centre (0 for a single slice).
double SlicePositionGap(const SlicePositions& p);

// The centre of the slab (TranslationX/Y/Z).
void SlicePositionTranslation(const SlicePositions& p, double translation[3]);

// The text of the file; the gap written is SlicePositionGap's. The slice
// centres are written for a stack of two slices or more whose first centre
// was read (not for the Siemens mosaics, which give the last one only).
std::string FormatSlicePositionFile(const SlicePositions& p);
