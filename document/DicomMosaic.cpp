#include "document/DicomMosaic.h"

#include "document/DicomWalker.h"
#include "document/SiemensImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Quoted(const std::string& path)
{
    return ">  " + path + "  <";
}

bool Fail(ReaderFailure& failure, std::string text, unsigned boxType = 0 /* MB_OK */)
{
    failure.text = std::move(text);
    failure.boxType = boxType;
    return false;
}

std::string ElementName(const DicomElement& e)
{
    switch ((std::uint32_t(e.group) << 16) | e.element) {
    case 0x00180050: return e.TagText() + " Slice Thickness";
    case 0x00180088: return e.TagText() + " Spacing Between Slices";
    case 0x00200032: return e.TagText() + " Image Position (Patient)";
    case 0x00200037: return e.TagText() + " Image Orientation (Patient)";
    case 0x00280010: return e.TagText() + " Rows";
    case 0x00280011: return e.TagText() + " Columns";
    case 0x00280030: return e.TagText() + " Pixel Spacing";
    case 0x00280100: return e.TagText() + " Bits Allocated";
    case 0x00280101: return e.TagText() + " Bits Stored";
    case 0x00280102: return e.TagText() + " High Bit";
    case 0x7FE00010: return e.TagText() + " Pixel Data";
    default: return e.TagText();
    }
}

}  // namespace

std::uint64_t DicomMosaicTileOffset(const DicomMosaicTile& t, int mosaicColumns)
{
    const std::uint64_t C = static_cast<std::uint64_t>(mosaicColumns);
    const std::uint64_t V = static_cast<std::uint64_t>(std::max(t.volumesAcross, 1));
    const std::uint64_t tc = static_cast<std::uint64_t>(std::max(t.tileColumns, 1));
    const std::uint64_t tr = static_cast<std::uint64_t>(std::max(t.tileRows, 0));
    const std::uint64_t v = static_cast<std::uint64_t>(std::max(t.volume, 0));
    const std::uint64_t s = static_cast<std::uint64_t>(std::max(t.slice, 0));
    const std::uint64_t A = std::max<std::uint64_t>(C / tc / V, 1);
    return 2 * ((v % V) * C / V + (v / V) * A * tr * C + (s / A) * tr * C + (s % A) * tc);
}

bool LoadDicomMosaicTile(const std::string& path, const DicomMosaicTile& tile, const DicomReadOptions& options,
                         DicomSeriesGeometry& geometry, ScannerImage& image, ReaderFailure& failure)
{
    DicomFileBytes bytes;
    if (!bytes.Open(path))
        return Fail(failure, "ERROR: File " + Quoted(path) + " not found !", 0x10 /* MB_ICONERROR */);
    return LoadDicomMosaicTileBytes(bytes.Data(), bytes.Size(), path, tile, options, geometry, image, failure);
}

bool LoadDicomMosaicTileBytes(const unsigned char* data, std::size_t size, const std::string& path,
                              const DicomMosaicTile& tile, const DicomReadOptions& options,
                              DicomSeriesGeometry& geometryOut, ScannerImage& imageOut, ReaderFailure& failure)
{
    const std::string file = "ERROR: File " + Quoted(path) + " ";
    if (tile.tileRows < 1 || tile.tileColumns < 1)
        return Fail(failure, file + "can not be read as a mosaic: the tile size " + std::to_string(tile.tileRows) +
                                 " x " + std::to_string(tile.tileColumns) + " is not a size.");
    if (tile.volumesAcross < 1 || tile.volume < 0 || tile.slice < 0)
        return Fail(failure, file + "can not be read as a mosaic: volumes across " +
                                 std::to_string(tile.volumesAcross) + ", volume " + std::to_string(tile.volume) +
                                 " and slice " + std::to_string(tile.slice) + " must not be below " +
                                 (tile.volumesAcross < 1 ? "1." : "0."));

    DicomLayout layout;
    const DicomProbe probe = ProbeDicomLayout(data, size, layout);
    if (const char* name = DicomCompressedSyntaxName(layout.strTransferSyntax))
        return Fail(failure, file + "is compressed with the transfer syntax " + name + " (" +
                                 layout.strTransferSyntax + "); only uncompressed DICOM images can be read.");
    if (probe == DicomProbe::NoPixelData)
        return Fail(failure, file + "has no Pixel Data element (7FE0,0010); it is not a DICOM image file.");
    if (probe == DicomProbe::NoMetaGroup)
        return Fail(failure, "ERROR: Could not find expected metaheader group\nFile: " + path);

    DicomSeriesGeometry geometry = geometryOut;
    std::uint16_t rows = 0, columns = 0, bits = 0;
    DicomElementWalker walker(data, size, layout);
    DicomElement e;
    for (;;) {
        if (!walker.Next(e))
            return Fail(failure, "ERROR: Read past the end of file !\nFile: " + path + " (the element header at byte " +
                                     std::to_string(walker.Pos()) +
                                     " is cut off; no Pixel Data was found before the end)");
        const std::uint32_t tag = (std::uint32_t(e.group) << 16) | e.element;
        const bool top = e.depth == 0;
        const bool isSize = top && (tag == 0x00280010 || tag == 0x00280011 || tag == 0x00280100 ||
                                    tag == 0x00280101 || tag == 0x00280102);
        const bool isText = tag == 0x00180050 || tag == 0x00180088 || tag == 0x00200032 || tag == 0x00200037 ||
                            tag == 0x00280030;
        const bool isPixels = top && tag == 0x7FE00010;
        if (isSize && e.length != 2)
            return Fail(failure, file + "can not be read: element " + ElementName(e) + " has a value length of " +
                                     std::to_string(e.length) + " bytes instead of 2.");
        if (e.Undefined()) {
            if (isPixels)
                return Fail(failure, file + "holds compressed (encapsulated) pixel data, which can not be read; "
                                            "only uncompressed DICOM images can be read.");
            if (isText)
                return Fail(failure, file + "can not be read: element " + ElementName(e) + " has an undefined length.");
            continue;  // a sequence or an item: its elements follow
        }
        if (e.length & 1u)
            return Fail(failure, file + "can not be read: element " + ElementName(e) + " has the odd value length " +
                                     std::to_string(e.length) + ".");
        if (isPixels)
            break;
        if (!isSize && !isText && e.length > kDicomMaxSkippedLength)
            return Fail(failure, "ERROR: Element size too large, problems interpreting/reading this DICOM file!\n"
                                 "File: " + path + ", element " + ElementName(e) + ", " + std::to_string(e.length) +
                                     " bytes");
        if (e.length > walker.BytesLeft(e))
            return Fail(failure, file + "is truncated: element " + ElementName(e) + " has a value length of " +
                                     std::to_string(e.length) + " bytes, but only " +
                                     std::to_string(walker.BytesLeft(e)) + " bytes are left.");
        if (isSize) {
            const std::uint16_t v = walker.ValueU16(e);
            if (tag == 0x00280010)
                rows = v;  // read, not used: the tiles are laid out by the columns
            else if (tag == 0x00280011)
                columns = v;
            else if (tag == 0x00280100)
                bits = v;
        } else if (isText) {
            const std::string_view text = walker.ValueText(e, 256);
            double v[6];
            switch (tag) {
            case 0x00180050:
                geometry.dPosSliceThickness = DicomTextNumber(text);
                geometry.fSliceThickness = static_cast<float>(geometry.dPosSliceThickness);
                break;
            case 0x00180088:
                if (geometry.fSliceThickness > 0.0f)
                    geometry.fSliceGap = static_cast<float>(DicomTextNumber(text)) - geometry.fSliceThickness;
                break;
            case 0x00200032:
                DicomTextNumbers(text, v, 3);
                if (options.nPosSlot == 1) {
                    std::copy(v, v + 3, geometry.dPosFirstSlice);
                } else if (options.nPosSlot == 2) {
                    std::copy(v, v + 3, geometry.dPosLastSlice);
                    geometry.bPosValid = 1;
                }
                break;
            case 0x00200037:
                DicomTextNumbers(text, v, 6);
                if (options.nPosSlot == 1 || options.nPosSlot == 2) {
                    std::copy(v, v + 3, geometry.dPosRowDir);
                    std::copy(v + 3, v + 6, geometry.dPosColDir);
                }
                break;
            case 0x00280030:
                // The field of view of the tile, not of the whole mosaic.
                DicomTextNumbers(text, v, 2);
                geometry.fInplaneResolutionY = static_cast<float>(v[0]);
                geometry.fInplaneResolutionX = static_cast<float>(v[1]);
                geometry.fPosFoVRows =
                    std::trunc(static_cast<float>(tile.tileRows) * geometry.fInplaneResolutionY + 0.5f);
                geometry.fPosFoVCols =
                    std::trunc(static_cast<float>(tile.tileColumns) * geometry.fInplaneResolutionX + 0.5f);
                break;
            default: break;
            }
        }
        walker.Skip(e);
    }
    (void)rows;

    // Pixel Data: the tile inside the mosaic.
    if (bits != 16)
        return Fail(failure, file + "can not be read as a mosaic: element (0028,0100) Bits Allocated is " +
                                 std::to_string(bits) + "; mosaics of 16-bit pixels are read.");
    const std::uint64_t C = columns;
    const std::uint64_t across = C / static_cast<std::uint64_t>(tile.tileColumns) /
                                 static_cast<std::uint64_t>(tile.volumesAcross);
    if (across < 1)
        return Fail(failure, file + "can not be read as a mosaic: its " + std::to_string(columns) +
                                 " columns (0028,0011) hold no block of " + std::to_string(tile.volumesAcross) +
                                 " volumes of tiles " + std::to_string(tile.tileColumns) + " wide.");
    if (static_cast<std::uint64_t>(tile.slice) >= across * across)
        return Fail(failure, file + "can not be read as a mosaic: slice " + std::to_string(tile.slice) +
                                 " lies beyond the " + std::to_string(across) + " x " + std::to_string(across) +
                                 " tiles of a volume.");
    const std::uint64_t left = walker.BytesLeft(e);
    const std::uint64_t available = std::min<std::uint64_t>(e.length, left);
    const std::uint64_t start = DicomMosaicTileOffset(tile, columns);
    const std::uint64_t span =
        2 * ((static_cast<std::uint64_t>(tile.tileRows) - 1) * C + static_cast<std::uint64_t>(tile.tileColumns));
    if (start > available || span > available - start)
        return Fail(failure, "ERROR: Unable to position file pointer in proecedure LoadBFFile\n\nFile " +
                                 Quoted(path) + ": slice " + std::to_string(tile.slice) + " of volume " +
                                 std::to_string(tile.volume) + " (" + std::to_string(tile.tileRows) + " x " +
                                 std::to_string(tile.tileColumns) + " tiles in a mosaic " + std::to_string(columns) +
                                 " columns wide) needs pixel bytes " + std::to_string(start) + " to " +
                                 std::to_string(start + span) + "; the Pixel Data holds " + std::to_string(available) +
                                 ".");

    ScannerImage image;
    image.rows = tile.tileRows;
    image.columns = tile.tileColumns;
    image.pixels.resize(static_cast<std::size_t>(tile.tileRows) * static_cast<std::size_t>(tile.tileColumns));
    const unsigned char* first = data + e.valueOffset + start;
    const bool big = walker.BigEndian();
    for (std::size_t r = 0; r < static_cast<std::size_t>(tile.tileRows); ++r) {
        const unsigned char* src = first + 2 * r * C;
        std::uint16_t* dst = image.pixels.data() + r * static_cast<std::size_t>(tile.tileColumns);
        for (std::size_t c = 0; c < static_cast<std::size_t>(tile.tileColumns); ++c)
            dst[c] = big ? static_cast<std::uint16_t>((src[2 * c] << 8) | src[2 * c + 1])
                         : static_cast<std::uint16_t>(src[2 * c] | (src[2 * c + 1] << 8));
    }
    ScannerStatisticsOptions statistics;
    statistics.autoThresholding = options.bAutoThresholding;
    statistics.threshold = options.bAnatomical ? options.nAnatThreshold : options.nFuncThreshold;
    statistics.brightnessScale = options.bAnatomical ? options.fAnatBrightnessScale : options.fFuncBrightnessScale;
    image.statistics =
        ComputeScannerImageStatistics(image.pixels.data(), image.rows, image.columns, kTileStatisticsRule, statistics);

    if (options.nPosSlot == 2) {
        // The first and the last slice centre from the protocol text.
        const SiemensSlicePositions p =
            ParseSiemensSlicePositions(std::string_view(reinterpret_cast<const char*>(data), size));
        std::copy(p.first.begin(), p.first.end(), geometry.dPosFirstSlice);
        std::copy(p.last.begin(), p.last.end(), geometry.dPosLastSlice);
    }
    geometryOut = geometry;
    imageOut = std::move(image);
    return true;
}
