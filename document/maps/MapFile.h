#pragma once
// Slice-wise 2D statistical maps of a functional project and their files:
//
// - the .map file (little-endian): int16 type code (NrOfSlices + 10000 x
//   (map type - 1)), int16 number of slice records, int16 rows, int16 columns,
//   int16 cluster size, float32 threshold, float32 maximum, int16 lags (type 3
//   only), int16 marker 9999, int16 name version 2, the name with a zero byte,
//   then per slice record an int16 slice index and rows x columns float32
//   values, row by row. Older files lack the marker: the word in its place is
//   the first record's slice index.
// - headerless float files and ANALYZE image files: the slices one after the
//   other, rows x columns float32 values each, optionally in reverse slice
//   order, rotated by 180 degrees and byte swapped.
// - the map value text file "test2.mvl".
//
// Readers parse a whole file into a plain record and check it completely
// before the caller changes anything, so a refused file leaves the caller's
// maps as they were.

#include "platform/StoredNames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gy {

// The slice tables of a document have this many entries.
constexpr int kMaxMapSlices = 256;
// Longest map name, in bytes: the one limit of stored names. A writer
// refuses a longer name, a reader a file whose name is longer.
constexpr std::size_t kMaxMapNameLength = kMaxStoredNameBytes;

struct Map2DHeader {
    int mapType = 1;            // 1 t, 2 r, 3 lag, 4 F
    int nrOfSlices = 0;         // the slices of the project, decoded from the type code
    int mapSlices = 0;          // number of slice records
    int rows = 0, columns = 0;  // m_nDimY, m_nDimX
    int clusterSize = 6;
    float thresholdMin = 0.4f;
    float thresholdMax = 0.8f;
    int lags = 1;               // stored for type 3 only
    bool hasMarker = true;      // the 9999 marker (older files have none)
    int nameVersion = 2;        // the word after the marker
    bool hasName = true;        // a name was stored (name version 2)
    std::string name = "<untitled>";
};

struct Map2DSlice {
    int slice = 0;              // from 0
    std::vector<float> values;  // rows x columns, row by row
};

struct Map2DFile {
    Map2DHeader header;
    std::vector<Map2DSlice> slices;  // in file order
};

// The map type and slice count a type code stands for.
void DecodeMapTypeCode(int typeCode, int& mapType, int& nrOfSlices);
int EncodeMapTypeCode(int mapType, int nrOfSlices);

// Parses a .map file. Refuses (false, an "ERROR:" message naming the file and
// the field) a file that is cut short, whose sizes are 0 or negative, whose
// record count exceeds its slice count or the 256 slice tables, or whose
// record slice index lies outside 0 .. NrOfSlices - 1 or appears twice.
bool ParseMap2D(const std::string& bytes, const std::string& pathForMessages, Map2DFile& out, std::string& message);
bool ReadMap2DFile(const std::string& path, Map2DFile& out, std::string& message);

// The bytes of a .map file: the header (nrOfSlices, rows, columns, type,
// thresholds, cluster size, lags, name; the record count written is the
// number of records) and one record for every slice 0 .. nrOfSlices - 1
// whose entry of sliceMaps is set, each rows x columns floats.
bool FormatMap2D(const Map2DHeader& header, const float* const* sliceMaps, std::string& bytes, std::string& message);
// Writes through a temporary file renamed over the target. On failure an
// "ERROR:" message says why; the old file is kept.
bool WriteMap2DFile(const std::string& path, const Map2DHeader& header, const float* const* sliceMaps,
                    std::string& message);

// Slice table of a parsed file (index = slice, null where it has none), for
// the writer and for callers that copy the maps into their own tables.
std::vector<const float*> SliceTable(const Map2DFile& file);

// ---- checks of a parsed file against the document ----------------------------
// Load 2D map into a functional project (functional = true) or into a volume
// with reference slices (projectSlices = m_nReferenceAMRSlices; the rows and
// columns are then the file's). The user's message on failure.
bool CheckMap2DForLoad(const Map2DHeader& file, bool functional, int projectSlices, int dimY, int dimX,
                       std::string& message);

// Add 2D map: the file's type must be the document's (a type-4 file is taken
// whatever the document's type), its slice count the project's and its record
// count the document's m_nMapSlices, its sizes the project's.
bool CheckMap2DForAdd(const Map2DHeader& file, int docMapType, int projectSlices, int docMapSlices, int dimY,
                      int dimX, std::string& message);

// The map an "Add 2D map" fills: k = loaded + 1, where loaded counts the maps
// 1 to 4 that have an entry for the first slice. 0 and the message
// when all four are taken.
int NextMap2DSlot(const bool firstSlicePresent[4], std::string& message);

// ---- headerless and ANALYZE float slices ------------------------------------
struct FloatSliceImport {
    int slices = 0, rows = 0, columns = 0;
    bool reverseOrder = false;  // file slice i goes to slice slices - 1 - i
    bool rotate180 = false;     // row r, column c goes to rows - 1 - r, columns - 1 - c
    bool byteSwap = true;       // the floats are stored most significant byte first
    std::uint64_t offset = 0;   // bytes before the first value
};

// Reads slices x rows x columns float32 values from `offset` on into one
// image per target slice (index = target slice). The file must hold
// all of them. False with an "ERROR:" message otherwise.
bool ReadFloatSlices(const std::string& path, const FloatSliceImport& import, std::vector<std::vector<float>>& out,
                     std::string& message);
bool ParseFloatSlices(const std::string& bytes, const std::string& pathForMessages, const FloatSliceImport& import,
                      std::vector<std::vector<float>>& out, std::string& message);

// The size check of a headerless map: the file must hold exactly
// dimX x dimY x slices floats. shortName names the file in the message.
bool CheckHeaderlessMapSize(std::uint64_t fileSize, int slices, int dimY, int dimX, const std::string& shortName,
                            std::string& message);

// ---- the map value text file -------------------------------------------------
struct MapValueExport {
    std::string sourceFilePath;  // m_strProjectFolder
    std::string sourceFileName;  // m_strFileName
    int firstSlice = 1, lastSlice = 1;  // slices exported, from 1
    int rows = 0, columns = 0;
    int mapType = 1;
    int lags = 1;
    int lagRangeMin = 0, lagRangeMax = 0;
    int clusterSize = 6;
    float thresholdMin = 0.4f, thresholdMax = 0.8f;
    const float* const* map1 = nullptr;             // slice table of map 1 (index from 0)
    const std::int32_t* const* clusterSizes = nullptr;  // slice table of cluster sizes (may have nulls)
};

// The text of "test2.mvl".
std::string FormatMapValues(const MapValueExport& in);
// Writes it (through a temporary file); false with an "ERROR:" message.
bool WriteMapValuesFile(const std::string& path, const MapValueExport& in, std::string& message);

}  // namespace gy
