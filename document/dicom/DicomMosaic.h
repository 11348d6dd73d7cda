#pragma once
// One tile of a DICOM mosaic: functional runs whose image holds the slices of
// one or more volumes side by side. Each volume is a square block of A x A
// tiles (A = mosaic columns / tile columns / volumes across); V blocks lie side
// by side, and further blocks below them. Tile s of volume v starts
//   2 x [ (v mod V) x C / V + (v / V) x A x tile rows x C
//         + (s / A) x tile rows x C + (s mod A) x tile columns ]
// bytes after the first pixel (C = the mosaic's Columns; integer arithmetic,
// left to right). Only 16-bit mosaics are laid out so.
//
// The file is walked as the DICOM image reader walks it (DicomWalker.h), with
// these differences: Rows (two bytes) lays out no tile, only the slice
// positions below; Columns gives C; the field of view from Pixel Spacing is
// that of the tile (tile rows x spacing Y, tile columns x spacing X, rounded);
// a first image (position slot 1) keeps the Image Position as it stands; the
// image is not halved. The statistics are the
// tile rule of document/scanner/ScannerImage.h. Signed pixels are read as
// DicomTakeSignedValues says (negative values 0), and an enhanced multi-frame
// file is refused (DicomMultiFrameText).
//
// For the last image of a series (position slot 2) the first and the last
// slice centre of the series come from the Image Position, as nibabel reads
// a Siemens mosaic: the Image Position is that of the mosaic's corner, not of
// the tile's, so the tile's first pixel lies
//   (C - tile columns) / 2 x spacing X along the row direction and
//   (R - tile rows) / 2 x spacing Y along the column direction
// from it (C, R: the mosaic's Columns and Rows), and the centre of the first
// slice half the tile less half a pixel further on, which is the centre of the
// whole mosaic. The slices follow along the normal of the Image Orientation
// (row direction x column direction), turned round when the slice positions
// of the Siemens protocol text in the file (ReadSiemensSlicePositions) run the
// other way, one Spacing Between Slices (0018,0088) apart (the Slice
// Thickness when the file has none); the last slice is seriesSlices - 1
// spacings from the first. A mosaic without Image Position, Image Orientation
// or Pixel Spacing takes the protocol's first and last slice centre instead,
// and one without these and without positions in its protocol text has no
// slice positions (bPosValid 0).

#include "document/dicom/DicomFile.h"
#include "document/scanner/ScannerImage.h"
#include "document/scanner/SiemensImage.h"

#include <cstdint>
#include <string>

struct DicomMosaicTile {
    int tileRows = 0;
    int tileColumns = 0;
    int volumesAcross = 1;  // V
    int volume = 0;         // v, from 0
    int slice = 0;          // s, from 0
    // The tile's intensity statistics are wanted (a caller that keeps only
    // the pixels, as project creation does for all but its last image, saves
    // their pass over the tile).
    bool statistics = true;
    // The slices of the series (for the last slice position of slot 2).
    int seriesSlices = 1;
};

// Bytes from the first pixel to the tile's first pixel in a mosaic of the
// given columns (see above); the tile must be valid.
std::uint64_t DicomMosaicTileOffset(const DicomMosaicTile& tile, int mosaicColumns);

// Reads one tile (the document's LoadDicomMosaicTile; the caller keeps
// m_nDimX/m_nDimY at the tile size). options.nPosSlot chooses which positions
// are kept; geometry is filled as by ReadDicomImage (members not in the file
// keep their values). False with a message: the DICOM reader's messages for
// the walk; "ERROR: Unable to position file pointer in proecedure LoadBFFile"
// (with the file and the sizes) when the tile does not lie inside the pixel
// data; a tile size, volume or slice that does not fit the mosaic, and Bits
// Allocated other than 16, are refused naming the field; a multi-frame file.
// On failure the image is left alone. values (when given) receives the
// file's rescale and sign, and the tile's clipped values are added to it.
bool LoadDicomMosaicTile(const std::string& path, const DicomMosaicTile& tile, const DicomReadOptions& options,
                         DicomSeriesGeometry& geometry, ScannerImage& image, ReaderFailure& failure,
                         DicomValueReport* values = nullptr);

// The walk of a mosaic file's header kept for the file's other tiles: a tile
// read with position slot 0 from the same bytes, tile size and geometry takes
// the kept outcome (the header found and the geometry after the walk) instead
// of walking the elements again. Forget() it when the bytes are replaced.
struct DicomMosaicHeaderWalk {
    bool valid = false;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int tileRows = 0, tileColumns = 0;
    DicomSeriesGeometry before, after;
    DicomImageHeader header;

    void Forget() { valid = false; }
};

// The tile's pixels only, into pixels (tile rows x tile columns values in
// the machine's byte order), with the same checks, messages and geometry as
// LoadDicomMosaicTileBytes and no statistics; walk (when given) keeps the
// header walk for the next tiles of these bytes.
bool CopyDicomMosaicTileBytes(const unsigned char* data, std::size_t size, const std::string& path,
                              const DicomMosaicTile& tile, const DicomReadOptions& options,
                              DicomSeriesGeometry& geometry, std::uint16_t* pixels, ReaderFailure& failure,
                              DicomMosaicHeaderWalk* walk = nullptr, DicomValueReport* values = nullptr);

// The same on the bytes of a file already in memory; walk (when given) keeps
// the header walk for the next tiles of these bytes.
bool LoadDicomMosaicTileBytes(const unsigned char* data, std::size_t size, const std::string& path,
                              const DicomMosaicTile& tile, const DicomReadOptions& options,
                              DicomSeriesGeometry& geometry, ScannerImage& image, ReaderFailure& failure,
                              DicomMosaicHeaderWalk* walk = nullptr, DicomValueReport* values = nullptr);

// The first and the last slice centre of a mosaic series of `slices` slices
// from the header of its mosaic and the slice positions of its protocol text
// (see above). False when the header lacks Image Position, Image Orientation
// or Pixel Spacing, its orientation gives no normal, or the centres are not
// finite numbers.
bool DicomMosaicSliceCentres(const DicomImageHeader& header, const SiemensSlicePositions& protocol, int slices,
                             double first[3], double last[3]);
