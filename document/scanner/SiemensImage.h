#pragma once
// Siemens scanner images: the Magnetom Vision image file and the slice
// positions that Siemens DICOM mosaics carry in their protocol text.
//
// A Vision file is a 6144-byte header followed by the pixel matrix. The header
// is big-endian whatever the pixels are: doubles are 8-byte IEEE values and
// the two sizes 16-bit unsigned integers, most significant byte first.
//
//   offset  field                        offset  field
//   1544    slice thickness              3792    slice normal x, y, z (3800, 3808)
//   1560    repetition time              3816    slice shift
//   1568    echo time                    3832    row vector x, y, z (3840, 3848)
//   2112    flip angle                   3856    column vector x, y, z (3864, 3872)
//   2560    field strength               4136    slice distance factor
//   3744    field of view along rows     4994    rows (uint16)
//   3752    field of view along columns  4996    columns (uint16)
//   3768    slice centre x, y, z         5000    row pixel size
//           (3776, 3784)                 5008    column pixel size
//   5504 .. 6093  26 text fields (see SiemensVisionHeaderText)
//
// Functional runs store the slices of one volume side by side in one image (a
// mosaic); LoadSiemensImaTile reads one such tile.

#include "document/scanner/ScannerImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kSiemensVisionHeaderSize = 6144;

struct SiemensVisionHeader {
    double sliceThickness = 0.0;
    double repetitionTime = 0.0;
    double echoTime = 0.0;
    double flipAngle = 0.0;
    double fieldStrength = 0.0;
    double fovRows = 0.0;
    double fovColumns = 0.0;
    std::array<double, 3> centre{};
    std::array<double, 3> normal{};
    double sliceShift = 0.0;
    std::array<double, 3> rowVector{};
    std::array<double, 3> columnVector{};
    double distanceFactor = 0.0;
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    double rowPixelSize = 0.0;
    double columnPixelSize = 0.0;
};

// The fields of a header; false when fewer than 6144 bytes are given.
bool ParseSiemensVisionHeader(std::string_view bytes, SiemensVisionHeader& header);

// The slice geometry of a header for an image of rows x columns pixels:
// thickness; fields of view; in-plane resolutions = field of view / rows
// (Y) and / columns (X); centre, normal, row and column vectors; gap =
// distance factor x thickness.
ScannerSliceGeometry SiemensVisionGeometry(const SiemensVisionHeader& header, int rows, int columns);

// The header's text dump: the numeric fields in increasing offset order, each
// on its line ("SL:           %7.3f", "TR:", "TE:", "FA:", "Tesla:", "FOV row:",
// "FOV col:", "CenterX:" .. "CenterZ:", "NormalX:" .. "NormalZ:", "Slice shift:",
// "RowVecX:" .. "RowVecZ:", "ColVecX:" .. "ColVecZ:", "Rows:             %i",
// "Columns:          %i", "RowPixelSize:", "ColPixelSize:"), then each of the 26
// text fields byte for byte (zero bytes included) followed by "\n".
// headerBytes must hold 6144 bytes ("" otherwise).
std::string SiemensVisionHeaderText(std::string_view headerBytes);

// One tile of a Vision mosaic.
struct SiemensTileLayout {
    int tileRows = 0;
    int tileColumns = 0;
    int imageWidth = 0;              // columns of the whole image; image width / tile columns tiles per row
    std::uint64_t headerSize = kSiemensVisionHeaderSize;
    int pixelFormat = 2;             // 1 one byte per pixel, 2 two bytes per pixel
    bool bigEndian = true;           // byte order of 2-byte pixels
    int tileIndex = 0;               // from 0 at the top left, row of tiles by row of tiles
};

// Byte offset of the tile's first pixel: header size + ((index / A) x tile rows
// x image width + (index mod A) x tile columns) x bytes per pixel, with
// A = image width / tile columns.
std::uint64_t SiemensTileOffset(const SiemensTileLayout& layout);

struct SiemensTile {
    ScannerImage image;                // tile rows x tile columns, kTileStatisticsRule
    bool geometryRead = false;
    ScannerSliceGeometry geometry;     // when geometryRead
};

// Reads one tile (the document's LoadSiemensImaTile; the caller keeps
// m_nDimX/m_nDimY at the tile size). With readGeometry (m_nPosSlot 1 or 2) and
// a header of at least 4144 bytes the slice geometry is taken from the Vision
// header (resolutions per tile). Messages: "ERROR: File >  %s  < not found !";
// "ERROR: Unable to position file pointer in proecedure LoadBFFile" when the
// tile lies beyond the file (with the file and the sizes on the next lines);
// a layout that cannot be read (sizes below 1, tiles wider than the image,
// pixel format other than 1 and 2) is refused naming the field.
bool LoadSiemensImaTile(const std::string& path, const SiemensTileLayout& layout,
                        const ScannerStatisticsOptions& options, bool readGeometry, SiemensTile& tile,
                        ReaderFailure& failure);

// First and last slice centre from the protocol text of a Siemens DICOM
// mosaic (the document's ReadSiemensSlicePositions). The file is read as text
// lines of at most 255 characters; of the lines containing "asSlice", one that
// contains "sPosition.dSag", "sPosition.dCor" or "sPosition.dTra" gives the
// number that starts at the second character after its "=", the x (Sag), y
// (Cor) or z (Tra) value of the slice its "asSlice[k]" names. The first slice
// is slice 0, the last one the highest slice any "asSlice[k]" line names (or
// sSliceArray.lSize - 1 when that is higher); Siemens writes no line for a
// coordinate of 0, so the coordinates a slice has no line of are 0. Lines
// without a slice number count in order: the first line of each name gives
// the value of the first slice, every later one the value of the last slice;
// names that never occur leave 0.
struct SiemensSlicePositions {
    std::array<double, 3> first{};
    std::array<double, 3> last{};
    std::array<int, 3> occurrences{};  // lines found per name (Sag, Cor, Tra)
    // Whether the text had any position line.
    bool Found() const { return occurrences[0] + occurrences[1] + occurrences[2] > 0; }
};

// False only when the file cannot be opened or read ("ERROR: File >  %s  < not found !").
bool ReadSiemensSlicePositions(const std::string& path, SiemensSlicePositions& positions, ReaderFailure& failure);

// The same on text already in memory.
SiemensSlicePositions ParseSiemensSlicePositions(std::string_view text);
