#pragma once
// Slice position files ("untitled_FMR.pos", "untitled_VMR.pos"): where the
// slices of a project created from scanner images lie in the scanner's space.
//
// Text, one key per line, the values in one column:
//   FileVersion 2, ProjectType FMR or VMR, NrOfSlices, TranslationX/Y/Z (the
//   centre of the slab), RowDirX/Y/Z, ColDirX/Y/Z, MatrixRows, MatrixCols,
//   FoVRows, FoVCols, SliceThickness, GapThickness, CoordinateSystem (2 for
//   Siemens images, 1 otherwise).

#include <string>

struct SlicePositions {
    bool vmr = false;                  // ProjectType VMR (else FMR)
    int slices = 0;
    double first[3] = {0.0, 0.0, 0.0};  // centre of the first slice
    double last[3] = {0.0, 0.0, 0.0};   // centre of the last slice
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
};

// The gap: the one of the images, or, when that is below 0 (not known),
// (d - (n - 1) x thickness) / (n - 1) with d the distance between the first and
// the last slice centre (0 for a single slice).
double SlicePositionGap(const SlicePositions& p);

// The centre of the slab (TranslationX/Y/Z).
void SlicePositionTranslation(const SlicePositions& p, double translation[3]);

// The text of the file; the gap written is SlicePositionGap's.
std::string FormatSlicePositionFile(const SlicePositions& p);
