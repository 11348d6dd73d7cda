#pragma once
// The coordinate readout of a clicked voxel, Qt-free: its volume coordinates,
// the same point after the AC-PC transformation of a .trf file, and its
// Talairach coordinates from the landmarks of a .tal file.
//
// The view keeps the values last read from the two files (ReadoutFiles); the
// files themselves are read by the volume tools' readers through hooks
// (view2d/CoordinateReadoutHooks.h).

#include <string>

namespace gy {

// What the readout takes of a .trf file.
struct ReadoutTransform {
    float position[3] = {128.0f, 128.0f, 128.0f};  // P1, P2, P3: along the first, second, third index
    float traCor = 0.0f, traSag = 0.0f, sagCor = 0.0f;  // degrees
    float fovX = 256.0f, fovY = 256.0f, fovZ = 256.0f;
    float slices = 1.0f, thickness = 1.0f, gap = 0.0f;  // read and kept, not used
    int coordinateSystem = 2;
};

// The eight records of a .tal file in file order: AC, PC, AP, PP, SP, IP, then
// the seventh and eighth record (a written file has RP seventh, LP eighth);
// three ints each along the first, second and third index.
struct ReadoutLandmarks {
    int point[8][3] = {{128, 128, 128}, {151, 128, 128}, {58, 128, 128},  {230, 128, 128},
                       {128, 54, 128},  {128, 170, 128}, {128, 128, 60},  {128, 128, 196}};
};

// The readout's values of both files, as last read.
struct ReadoutFiles {
    ReadoutTransform transform;
    ReadoutLandmarks landmarks;
};

// The Talairach grid position of a point of the AC-PC space: each input is
// first rounded to the nearest integer, then mapped piecewise linearly with
// the box half-sizes 70 (AC to AP), 23 (AC to PC), 79 (PC to PP), 74 (AC to
// SP), 42 (AC to IP) and 68 to either side (the seventh record below the AC's
// third coordinate, the eighth above), the AC at 128 and the PC at 151. A
// segment of length 0 (two landmarks sharing a coordinate) contributes 0.
void MapACPCToTalairach(const ReadoutLandmarks& l, float& p1, float& p2, float& p3);

struct ReadoutResult {
    float acpc[3] = {};       // the "3D -> 3D" point
    float talairach[3] = {};  // Talairach x, y, z (AC of the document minus the grid position)
};

// The "3D -> 3D" point of volume position (x, y, z) of a volume of the sizes
// dims (first, second, third index) through the .trf's transformation, and
// its Talairach coordinates relative to the document's AC (first, second,
// third index).
ReadoutResult ComputeCoordinateReadout(const ReadoutFiles& files, const int dims[3], const int documentAC[3],
                                       float x, float y, float z);

// The message: "2D -> 3D:  x = %i, y = %i, z = %i\n3D -> 3D:  x = %i, y = %i,
// z = %i\nTAL:   x = %i, y = %i, z = %i" with the clicked position truncated
// and the other two rounded to the nearest integer (halves up).
std::string CoordinateReadoutText(float x, float y, float z, const ReadoutResult& r);

// Rounding of the readout: the nearest integer (halves up), 0 for a value
// that is not a number, limited to +-1e9.
int ReadoutRound(double v);

}  // namespace gy
