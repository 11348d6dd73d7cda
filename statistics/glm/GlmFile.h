#pragma once
// The binary GLM file (.glm) and its component form, the ICA file (.ica): the
// header of a fit, its studies, predictors, design matrix, (X'X)^-1 and the
// whole map stack. Little-endian, packed; a string is its bytes and a 0 byte.
// Version 2 is the GLM file written today; version 1 holds no data-kind byte,
// no serial-correction or mask fields, no inverse and n + 2 maps (the ICA
// file is a version-1 file of the VTC kind). Qt-free.

#include "document/GlmState.h"
#include "platform/StoredNames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace gy {

// A string field holds at most this many bytes: the one limit of stored names.
constexpr std::size_t kGlmMaxStringLength = kMaxStoredNameBytes;

extern const char* const kGlmReadOpenError;      // "ERROR: Unable to open GLM VTC map file for reading!"
extern const char* const kGlmWriteOpenError;     // "ERROR: Unable to open GLM VTC map file for writing!"
extern const char* const kGlmFmrIntoVmrError;    // a kind-0 file in a document that is not an FMR project
extern const char* const kGlmVmrIntoFmrError;    // a kind-1 file in a document that is not a volume
extern const char* const kGlmFmrDimensionsError; // a kind-0 file of another image size or slice count
extern const char* const kGlmNoMemoryError;      // "ERROR: Insufficient memory for creating GLM-VTC map file!"
extern const char* const kGlmFileFilter;         // the file prompts' filter of .glm files
extern const char* const kIcaFileFilter;         // and of .ica files

enum GlmDataKind { GlmKindFMR = 0, GlmKindVTC = 1 };

// The map stack of a file: malloc'ed floats (the document frees its stack
// with free()).
struct GlmStackFree {
    void operator()(float* p) const { std::free(p); }
};
using GlmStackBuffer = std::unique_ptr<float, GlmStackFree>;

// Everything a GLM or ICA file holds besides the stack.
struct GlmFileContent {
    int version = 2;  // 1 or 2
    int kind = GlmKindVTC;
    int resolution = 3;
    // Kind 0: dimX, dimY, NrOfSlices (the last three unused); kind 1: XStart,
    // XEnd, YStart, YEnd, ZStart, ZEnd of the VTC box.
    std::array<int, 6> dims{};
    bool useCortexMask = false;
    std::string maskFile;
    // predictors, studies, timePoints, separation, zTransformation,
    // serialCorrection and the two AR(1) means, the study lists, the
    // predictors' labels, names and colours, design, inverse (version 2),
    // fittedVoxels (version 2; -1 for version 1) and voxels (S).
    GlmState glm;
    // The studies' data files as the file stores them (the reader's glm
    // holds them as the files they mean): for resolving them from the file
    // and for messages that name them as stored. Not written.
    std::vector<std::string> storedStudyFiles;

    // M: 2n + 3 (+1 with serial correction) for version 2, n + 2 for version 1.
    std::size_t MapCount() const;
    // S from the dimensions (0 when they describe no voxel).
    std::size_t Voxels() const;
};

// What the open document accepts.
struct GlmFileTarget {
    bool isFMR = false;  // an FMR project
    bool isVMR = false;  // a volume
    int dimX = 0, dimY = 0, slices = 0;  // the FMR project's
};

// The bytes before the map stack; false with the message when a value does not
// fit its field (a string over kGlmMaxStringLength bytes, a negative count, a number
// beyond a 16-bit field, lists shorter than the counts).
bool FormatGlmFileHeader(const GlmFileContent& content, std::string& bytes, std::string& message);

// Writes the file through a temporary file renamed over the target, so a
// failed write keeps the old file. stack holds content.MapCount() x
// content.Voxels() floats. False with the message.
bool WriteGlmFile(const std::string& path, const GlmFileContent& content, const float* stack, std::string& message);

// Reads a file for the document described by target. Every count, string and
// size is checked against the file's length before anything is allocated; on
// success content and stack hold the whole file (version 1: fileVersion 1, no
// inverse, n + 2 maps). False with the message, content and stack untouched.
bool ReadGlmFile(const std::string& path, const GlmFileTarget& target, GlmFileContent& content, GlmStackBuffer& stack,
                 std::string& message);

}  // namespace gy
