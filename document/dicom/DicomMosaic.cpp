/*
 * Cuts one slice of one volume out of a mosaic, a DICOM image whose 16-bit pixel matrix holds many
 * slices as tiles, and works out where the first and last slices lie. The loaders narrow down step
 * by step: from a path to the file's bytes, then to an image with optional statistics, with the
 * copy routine doing the actual reading. That routine walks the header, or takes over a kept walk,
 * checks the tile against the matrix and the bytes present, and then copies row by row. Geometry
 * and image reach the caller on success only; a refusal leaves its text in the failure record.
 */
#include "document/dicom/DicomMosaic.h"

#include "document/dicom/DicomWalker.h"
#include "document/scanner/SiemensImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::string Quoted(const std::string& path)
{
    return ">  " + path + "  <";
}

// Returns false in every case, so a caller can fill in the failure and leave in one return
// statement.
bool FailMosaic(ReaderFailure& failure, std::string text, unsigned boxType = 0 /* MB_OK */)
{
    failure.text = std::move(text);
    failure.boxType = boxType;
    return false;
}

}  // namespace

// Gives the byte offset of a tile's first pixel from the start of the pixel data. Volumes lie side
// by side, volumesAcross to a row, each a block of A x A tiles filled row by row. With 768
// columns, 64 x 64 tiles and 2 volumes across, A is 6; slice 8 of volume 3 starts at pixel 384 +
// 294912 + 49152 + 128 = 344576, which is byte 689152.
std::uint64_t DicomMosaicTileOffset(const DicomMosaicTile& t, int mosaicColumns)
{
    const std::uint64_t C = static_cast<std::uint64_t>(mosaicColumns);
    const std::uint64_t V = static_cast<std::uint64_t>(std::max(t.volumesAcross, 1));
    const std::uint64_t tc = static_cast<std::uint64_t>(std::max(t.tileColumns, 1));
    const std::uint64_t tr = static_cast<std::uint64_t>(std::max(t.tileRows, 0));
    const std::uint64_t v = static_cast<std::uint64_t>(std::max(t.volume, 0));
    const std::uint64_t s = static_cast<std::uint64_t>(std::max(t.slice, 0));
    // At least 1, because A is a divisor below; a matrix too narrow for one block is refused by
    // the copy routine, not here.
    const std::uint64_t A = std::max<std::uint64_t>(C / tc / V, 1);
    return 2 * ((v % V) * C / V + (v / V) * A * tr * C + (s / A) * tr * C + (s % A) * tc);
}

bool LoadDicomMosaicTile(const std::string& path, const DicomMosaicTile& tile, const DicomReadOptions& options,
                         DicomSeriesGeometry& geometry, ScannerImage& image, ReaderFailure& failure,
                         DicomValueReport* values)
{
    DicomFileBytes bytes;
    if (!bytes.Open(path))
        return FailMosaic(failure, bytes.OpenFailureMessage(path), 0x10 /* MB_ICONERROR */);
    // The bytes belong to a local object, so no header walk tied to their address is passed along.
    return LoadDicomMosaicTileBytes(bytes.Data(), bytes.Size(), path, tile, options, geometry, image, failure,
                                    nullptr, values);
}

// Derives the slice centres from the image's position, orientation and spacing, using the protocol
// only to choose the direction. Returns false when one of these elements is missing or the result
// is not usable; first and last are then untouched.
bool DicomMosaicSliceCentres(const DicomImageHeader& header, const SiemensSlicePositions& protocol, int slices,
                             double first[3], double last[3])
{
    if (!header.hasImagePosition || !header.hasImageOrientation || !header.hasPixelSpacing)
        return false;
    const double* row = header.imageOrientation;      // along a row: the columns count up
    const double* column = header.imageOrientation + 3;  // along a column: the rows count up
    // The cross product of the row and column directions is perpendicular to the slices.
    double normal[3] = {row[1] * column[2] - row[2] * column[1], row[2] * column[0] - row[0] * column[2],
                        row[0] * column[1] - row[1] * column[0]};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Written as a negated comparison so that a NaN length is refused too, along with parallel or
    // zero directions.
    if (!(length > 1e-6) || !std::isfinite(length))
        return false;
    // The protocol's slices tell which way the slices run.
    double along = 0.0;
    // Projects the way from the first to the last protocol slice onto the normal; a negative sum
    // means that the slices run against it.
    for (int k = 0; k < 3; ++k)
        along += (protocol.last[k] - protocol.first[k]) * normal[k];
    const double sign = protocol.Found() && along < 0.0 ? -1.0 : 1.0;
    // With neither value in the file the spacing is 0, and the last centre then equals the first.
    const double spacing = header.spacingBetweenSlices > 0.0 ? header.spacingBetweenSlices
                           : header.sliceThickness > 0.0    ? header.sliceThickness
                                                            : 0.0;
    // The centre of the whole mosaic is the centre of the first slice.
    const double spacingY = header.pixelSpacing[0], spacingX = header.pixelSpacing[1];
    // Image Position is the centre of the first pixel, so the way to the middle is half of columns
    // - 1 steps: 384 columns of 3 mm give 191.5 x 3 = 574.5 mm.
    const double halfX = (static_cast<double>(header.columns) - 1.0) / 2.0 * spacingX;
    const double halfY = (static_cast<double>(header.rows) - 1.0) / 2.0 * spacingY;
    // There is one gap fewer than slices: 36 slices 3 mm apart span 105 mm. Dividing by length
    // makes up for a normal that is not of unit length.
    const double steps = static_cast<double>(std::max(slices, 1) - 1) * spacing * sign / length;
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = header.imagePosition[k] + halfX * row[k] + halfY * column[k];
        b[k] = a[k] + steps * normal[k];
        if (!std::isfinite(a[k]) || !std::isfinite(b[k]))
            return false;  // sizes beyond any scanner's
    }
    std::copy(a, a + 3, first);
    std::copy(b, b + 3, last);
    return true;
}

namespace {

// Compares exactly, without tolerance. Elements missing from a file keep the values the geometry
// had before, so a kept walk's result holds only for the same starting values.
bool SameMosaicGeometry(const DicomSeriesGeometry& a, const DicomSeriesGeometry& b)
{
    return a.fInplaneResolutionY == b.fInplaneResolutionY && a.fInplaneResolutionX == b.fInplaneResolutionX &&
           a.fPosFoVRows == b.fPosFoVRows && a.fPosFoVCols == b.fPosFoVCols &&
           a.fSliceThickness == b.fSliceThickness && a.dPosSliceThickness == b.dPosSliceThickness &&
           a.fSliceGap == b.fSliceGap && std::equal(a.dPosFirstSlice, a.dPosFirstSlice + 3, b.dPosFirstSlice) &&
           std::equal(a.dPosLastSlice, a.dPosLastSlice + 3, b.dPosLastSlice) && a.bPosValid == b.bPosValid &&
           std::equal(a.dPosRowDir, a.dPosRowDir + 3, b.dPosRowDir) &&
           std::equal(a.dPosColDir, a.dPosColDir + 3, b.dPosColDir);
}

}  // namespace

// Copies one tile into pixels, which must have room for tileRows x tileColumns values. Every check
// comes before the first write, so a refusal leaves pixels and geometryOut as they were.
bool CopyDicomMosaicTileBytes(const unsigned char* data, std::size_t size, const std::string& path,
                              const DicomMosaicTile& tile, const DicomReadOptions& options,
                              DicomSeriesGeometry& geometryOut, std::uint16_t* pixels, ReaderFailure& failure,
                              DicomMosaicHeaderWalk* walk, DicomValueReport* values)
{
    const auto file = [&path] { return "ERROR: File " + Quoted(path) + " "; };
    if (tile.tileRows < 1 || tile.tileColumns < 1)
        return FailMosaic(failure, file() + "can not be read as a mosaic: the tile size " +
                                       std::to_string(tile.tileRows) + " x " + std::to_string(tile.tileColumns) +
                                       " is not a size.");
    if (tile.volumesAcross < 1 || tile.volume < 0 || tile.slice < 0)
        return FailMosaic(failure, file() + "can not be read as a mosaic: volumes across " +
                                 std::to_string(tile.volumesAcross) + ", volume " + std::to_string(tile.volume) +
                                 " and slice " + std::to_string(tile.slice) + " must not be below " +
                                 (tile.volumesAcross < 1 ? "1." : "0."));

    // The walk may write members before it fails, so it works on a copy that is handed back at the
    // end.
    DicomSeriesGeometry geometry = geometryOut;
    DicomImageHeader header;
    // A walk is reused only for position slot 0, since the other slots also store slice positions.
    // The bytes are recognised by address and size, not by content: the caller must not put
    // another file's bytes in the same place while the walk is marked valid.
    const bool kept = walk && walk->valid && options.nPosSlot == 0 && walk->data == data && walk->size == size &&
                      walk->tileRows == tile.tileRows && walk->tileColumns == tile.tileColumns &&
                      SameMosaicGeometry(walk->before, geometry);
    if (kept) {
        header = walk->header;
        geometry = walk->after;
    } else {
        DicomMessage message;
        if (!WalkDicomImageHeader(data, size, path, options.nPosSlot, tile.tileRows, tile.tileColumns, geometry,
                                  header, message))
            return FailMosaic(failure, message.text, message.type);
        if (walk && options.nPosSlot == 0) {
            walk->valid = true;
            walk->data = data;
            walk->size = size;
            walk->tileRows = tile.tileRows;
            walk->tileColumns = tile.tileColumns;
            // geometryOut still holds the values from before the walk, which the next call is
            // compared with.
            walk->before = geometryOut;
            walk->after = geometry;
            walk->header = header;
        }
    }
    // Checked outside the branch above, so a header taken from a kept walk is refused as well.
    if (header.numberOfFrames > 1)
        return FailMosaic(failure, DicomMultiFrameText(path, header.numberOfFrames));
    // Rows is read and not used for the tiles: they are laid out by the columns.
    const std::uint16_t columns = header.columns;
    const std::uint16_t bits = header.bitsAllocated;
    const DicomElement& e = header.pixelData;

    // Pixel Data: the tile inside the mosaic.
    if (bits != 16)
        return FailMosaic(failure, file() + "can not be read as a mosaic: element (0028,0100) Bits Allocated is " +
                                 std::to_string(bits) + "; mosaics of 16-bit pixels are read.");
    const std::uint64_t C = columns;
    // The same count of tiles as A in DicomMosaicTileOffset, but not raised to 1, so that a matrix
    // without room for a block shows up as 0.
    const std::uint64_t across = C / static_cast<std::uint64_t>(tile.tileColumns) /
                                 static_cast<std::uint64_t>(tile.volumesAcross);
    if (across < 1)
        return FailMosaic(failure, file() + "can not be read as a mosaic: its " + std::to_string(columns) +
                                 " columns (0028,0011) hold no block of " + std::to_string(tile.volumesAcross) +
                                 " volumes of tiles " + std::to_string(tile.tileColumns) + " wide.");
    // With 6 tiles across, slices 0 to 35 are accepted.
    if (static_cast<std::uint64_t>(tile.slice) >= across * across)
        return FailMosaic(failure, file() + "can not be read as a mosaic: slice " + std::to_string(tile.slice) +
                                 " lies beyond the " + std::to_string(across) + " x " + std::to_string(across) +
                                 " tiles of a volume.");
    // The element's stated length can exceed what the file still holds; the smaller of the two is
    // the limit.
    const std::uint64_t available = std::min<std::uint64_t>(e.length, header.pixelBytesLeft);
    const std::uint64_t start = DicomMosaicTileOffset(tile, columns);
    // The last row counts only up to the tile's right edge, so the bottom right tile still fits:
    // 64 x 64 in 384 columns spans 2 x (63 x 384 + 64) = 48512 bytes.
    const std::uint64_t span =
        2 * ((static_cast<std::uint64_t>(tile.tileRows) - 1) * C + static_cast<std::uint64_t>(tile.tileColumns));
    // The order matters: start is compared first, so the unsigned subtraction cannot wrap around.
    if (start > available || span > available - start)
        return FailMosaic(failure, "ERROR: Unable to position file pointer in proecedure LoadBFFile\n\nFile " +
                                 Quoted(path) + ": slice " + std::to_string(tile.slice) + " of volume " +
                                 std::to_string(tile.volume) + " (" + std::to_string(tile.tileRows) + " x " +
                                 std::to_string(tile.tileColumns) + " tiles in a mosaic " + std::to_string(columns) +
                                 " columns wide) needs pixel bytes " + std::to_string(start) + " to " +
                                 std::to_string(start + span) + "; the Pixel Data holds " + std::to_string(available) +
                                 ".");

    const unsigned char* first = data + e.valueOffset + start;
    const bool big = header.pixelBigEndian;
    const std::size_t tileColumns = static_cast<std::size_t>(tile.tileColumns);
    for (std::size_t r = 0; r < static_cast<std::size_t>(tile.tileRows); ++r) {
        // The source moves on by a full mosaic row, the target by a tile's width.
        const unsigned char* src = first + 2 * r * C;
        std::uint16_t* dst = pixels + r * tileColumns;
        // True when the file's byte order differs from the machine's; each value then has its two
        // bytes swapped.
        if (big != (std::endian::native == std::endian::big)) {
            for (std::size_t c = 0; c < tileColumns; ++c) {
                std::uint16_t v;
                // Copied through memcpy because the pixel data may begin at an odd address.
                std::memcpy(&v, src + 2 * c, 2);
                dst[c] = static_cast<std::uint16_t>((v >> 8) | (v << 8));
            }
        } else {
            std::memcpy(dst, src, 2 * tileColumns);  // the rows of the tile are runs of the file's bytes
        }
    }
    // Also runs for unsigned pixels when the caller wants a report, which then carries the file's
    // rescale.
    if (header.pixelRepresentation == 1 || values) {
        DicomValueReport report = DicomValueReportOf(header);
        DicomTakeSignedValues(header, pixels, static_cast<std::size_t>(tile.tileRows) * tileColumns, report);
        if (values) {
            // The clipped count adds up over the tiles read with the same report; the other
            // members are those of this file.
            report.nClipped += values->nClipped;
            *values = report;
        }
    }
    if (options.nPosSlot == 2) {
        // The first and the last slice centre: from the Image Position moved
        // to the tile, else from the protocol text.
        const SiemensSlicePositions p =
            ParseSiemensSlicePositions(std::string_view(reinterpret_cast<const char*>(data), size));
        double first[3], last[3];
        if (DicomMosaicSliceCentres(header, p, tile.seriesSlices, first, last)) {
            // Replaces the position that the walk stored for slot 2, which is that of the mosaic's
            // first pixel and not of a slice.
            std::copy(first, first + 3, geometry.dPosFirstSlice);
            std::copy(last, last + 3, geometry.dPosLastSlice);
            geometry.bPosValid = 1;
        } else if (p.Found()) {
            std::copy(p.first.begin(), p.first.end(), geometry.dPosFirstSlice);
            std::copy(p.last.begin(), p.last.end(), geometry.dPosLastSlice);
            geometry.bPosValid = 1;
        } else {
            geometry.bPosValid = 0;  // nothing tells where the slices lie
        }
    }
    geometryOut = geometry;
    return true;
}

// Builds the image locally and moves it out at the end, so imageOut keeps its old content when the
// tile is refused.
bool LoadDicomMosaicTileBytes(const unsigned char* data, std::size_t size, const std::string& path,
                              const DicomMosaicTile& tile, const DicomReadOptions& options,
                              DicomSeriesGeometry& geometry, ScannerImage& imageOut, ReaderFailure& failure,
                              DicomMosaicHeaderWalk* walk, DicomValueReport* values)
{
    ScannerImage image;
    image.rows = tile.tileRows;
    image.columns = tile.tileColumns;
    // A negative size would become a huge count when cast. The pixels stay empty instead, and the
    // copy routine refuses such a tile before it touches the pointer.
    if (tile.tileRows > 0 && tile.tileColumns > 0)
        image.pixels.resize(static_cast<std::size_t>(tile.tileRows) * static_cast<std::size_t>(tile.tileColumns));
    if (!CopyDicomMosaicTileBytes(data, size, path, tile, options, geometry, image.pixels.data(), failure, walk,
                                  values))
        return false;
    ScannerStatisticsOptions statistics;
    statistics.autoThresholding = options.bAutoThresholding;
    statistics.threshold = options.bAnatomical ? options.nAnatThreshold : options.nFuncThreshold;
    statistics.brightnessScale = options.bAnatomical ? options.fAnatBrightnessScale : options.fFuncBrightnessScale;
    // Without this request the image keeps its default statistics.
    if (tile.statistics)
        image.statistics = ComputeScannerImageStatistics(image.pixels.data(), image.rows, image.columns,
                                                         kTileStatisticsRule, statistics);
    imageOut = std::move(image);
    return true;
}
