#pragma once
// Fibre tracks shown with the meshes, Qt-free: the .fbr fibre file (versions
// 1 and 2; reader and writer), the conversion of a five-column point list
// into a .fbr file, and the loading and saving of the surface window's fibre
// store.
//
// In the store, coordinates of a file marked "SYS" (volume coordinates) are
// centred: 128 less on each axis; the writer adds the 128 back.

#include "surface/window/SurfaceModel.h"

#include <string>
#include <vector>

namespace gy {

inline constexpr int kMaxFiberPoints = 500;
inline constexpr int kMaxFiberNameLength = 255;
inline constexpr int kMaxConvertedFibers = 10000;

struct FiberFile {
    int version = 2;
    bool coordsSYS = true;  // false: Talairach ("TAL")
    std::vector<FiberRecord> fibers;  // store coordinates (centred when SYS)
    // Points read beyond the 500 that a fibre holds, and the fibres that had them.
    long long droppedPoints = 0;
    int cutFibers = 0;
};

// Reads a .fbr text. Fibres of version 1 are visible and not animated. A
// fibre of more than 500 points keeps its first 500: the rest are read and
// dropped (counted in droppedPoints and cutFibers), and the next fibre starts
// after them. A file whose fibre count exceeds what its text can hold, a
// negative point count, a name longer than 255 characters or a value that
// does not parse is refused with a message naming the file and the line.
bool ParseFiberText(const std::string& text, const std::string& path, FiberFile& file, std::string& message);
// The same reading token by token; ParseFiberText gives its result and, for a
// refused text, its message.
bool ParseFiberTextByTokens(const std::string& text, const std::string& path, FiberFile& file,
                            std::string& message);
// The parts of the fast reading, for checks. FbrReadPointLine reads the 24
// bytes at `line` when they are a point line as the writer lays it out,
// "%7.3f %7.3f %7.3f\n", the values within -99.999..999.999; false for any
// other bytes. FbrReadValues reads `count` values from the text [first,
// last) as the fast reading reads a fibre's points, with or without the
// point lines read in one step; false where the text ends or a value does
// not read.
bool FbrReadPointLine(const char* line, float* xyz);
bool FbrReadValues(const char* first, const char* last, float* out, std::size_t count, bool pointLines);
bool ReadFiberFile(const std::string& path, FiberFile& file, std::string& message);
// ReadFiberFile with steps of `stepBytes` (256 KB there): a file of two steps
// or more is read from the disk step by step on the worker pool, and its text
// in pieces of about a step on the worker pool. Only the length the file had
// when opened is read; a file that ends before it is refused ("Can not open
// file !"), as one that can not be read.
bool ReadFiberFileInSteps(const std::string& path, std::size_t stepBytes, FiberFile& file, std::string& message);

// The .fbr text of the store. Version 2 and later carry each fibre's Visible
// and Animate lines; version 1 has none (every fibre reads back visible).
std::string FiberText(const FiberFile& file);

// One line of a five-column point list: c1, c2, c3, fibre identifier, colour class.
// The fibres the list makes: a new fibre at each change of identifier (and
// after 500 points of one identifier, so that no point is lost); each point
// stored as (256 - c1, 256 - c3, c2); colour class 1 blue (50, 50, 255),
// 2 red (255, 50, 50), any other yellow (255, 255, 0); visible, not
// animated, thickness 0.1, named Fiber1, Fiber2, ... Refused with a message
// when a line does not hold five numbers or more than 10000 fibres result.
bool ParseFiberPointList(const std::string& text, const std::string& path, std::vector<FiberRecord>& fibers,
                         std::string& message);
// The version-1 "SYS" .fbr text the conversion writes: the points as stored,
// thickness written as "0.1".
std::string ConvertedFiberText(const std::vector<FiberRecord>& fibers);
// The .fbr path the conversion writes beside its input: the input's file
// name up to its last "." followed by ".fbr"; empty when the file name has
// no ".".
std::string ConvertedFiberPath(const std::string& inputPath);

// Loads a .fbr file into the window's store (the store is replaced only when
// the whole file was read). Sets the fibres shown, the file version 2 for the
// next save, and drops the fitted head frame. When points beyond the 500 of
// a fibre were dropped, the status line says how many (FiberPointsDroppedText).
bool LoadFibers(SurfaceModel& model, const std::string& path, std::string& message);
// "Fibers loaded: %i   %lld points beyond the 500 of a fiber dropped (%i fibers cut)".
std::string FiberPointsDroppedText(const FiberFile& file);
// Writes the store with the window's file version and coordinate type
// through a replacing write.
bool SaveFibers(const SurfaceModel& model, const std::string& path, std::string& message);
// Converts a five-column point list into `outputPath`; the store then holds
// the converted fibres in the written coordinates. Nothing is written or
// changed when the list is refused.
bool ConvertFiberPointList(SurfaceModel& model, const std::string& inputPath, const std::string& outputPath,
                           std::string& message);

}  // namespace gy
