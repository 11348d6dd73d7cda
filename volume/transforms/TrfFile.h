#pragma once
// The .trf transformation parameter file: the position, angles, fields of
// view and slab of slices that place a slab (or the AC-PC transformation) in
// the anatomical volume. One reader serves every caller (the volume tools, the
// VTC creation, the coordinate readout).
//
// Written as sixteen text lines (an empty line, "FileVersion:  2", then one
// "key value" line per value). The position labels follow the tools' axis
// names: "x:" is the third volume index, "y:" the first, "z:" the second.
// Files without a version line, or of another version, hold the position in
// the order first, second, third index and end after the gap; they read with
// coordinate system 2. Keys are not compared, only counted.

#include <string>

namespace gy {

struct TrfRecord {
    float position[3] = {128.0f, 128.0f, 128.0f};  // along the first, second, third index
    float angleTraCor = 0.0f, angleTraSag = 0.0f, angleSagCor = 0.0f;
    float fovX = 256.0f, fovY = 256.0f, fovZ = 256.0f;
    int slices = 1;
    float thickness = 3.0f, gap = 0.0f;
    int coordinateSystem = 2;
};

// The largest distance of a position from 0 a .trf may hold (voxels).
inline constexpr float kTrfMaxPosition = 100000.0f;

// The largest slice count a .trf may hold.
inline constexpr int kTrfMaxSlices = 10000;

// The sixteen lines of a version-2 file (six decimals per float).
std::string FormatTrf(const TrfRecord& record);

// Reads the text of a .trf into record. A file that ends before a value, holds
// a value that is not a (finite) number, a position beyond kTrfMaxPosition,
// a slice count outside 0..kTrfMaxSlices, or more values than its layout has
// is refused: false with an "ERROR:" message naming the file, the value and
// the line, and record unchanged. version receives the version read (1
// for files without a version line).
bool ParseTrf(const std::string& text, TrfRecord& record, const std::string& pathForMessages, std::string& message,
              int* version = nullptr);

// "Can not open .trf file !" when the file cannot be read.
bool ReadTrfFile(const std::string& path, TrfRecord& record, std::string& message, int* version = nullptr);
// Written through the replacing writer; "Can not open .trf file !" on failure.
bool WriteTrfFile(const std::string& path, const TrfRecord& record, std::string& message);

}  // namespace gy
