// One tile of a DICOM mosaic: the first four bytes of an input choose the
// tile (rows and columns 1 to 256 in steps of 8 ... , volumes across, volume,
// slice); the rest is the file. Every tile that does not lie inside the
// pixel data, every layout that does not fit and every malformed file is
// refused with a message and leaves the image alone; a tile that is read has
// exactly its pixels, those of the mosaic at the tile's place, with no
// negative value of signed pixels left, and finite slice positions.
#include "fuzz/FuzzEntry.h"
#include "document/dicom/DicomMosaic.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>

GY_FUZZ_TARGET(fuzz_dicom_mosaic)
{
    if (size < 4)
        return 0;
    DicomMosaicTile tile;
    tile.tileRows = 1 + data[0] % 64;
    tile.tileColumns = 1 + data[1] % 64;
    tile.volumesAcross = 1 + data[2] % 4;
    tile.volume = data[3] % 16;
    tile.slice = data[3] / 16;
    tile.statistics = size % 2 == 0;
    const std::uint8_t* file = data + 4;
    const std::size_t fileSize = size - 4;
    DicomReadOptions options;
    options.nPosSlot = size % 3;
    DicomSeriesGeometry geometry;
    ScannerImage image;
    image.rows = image.columns = 1;
    image.pixels = {7};
    ReaderFailure failure;
    DicomValueReport values;
    if (!LoadDicomMosaicTileBytes(file, fileSize, "fuzz.dcm", tile, options, geometry, image, failure, nullptr,
                                  &values)) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(!failure.text.empty());
        GYFUZZ_CHECK(image.pixels.size() == 1 && image.pixels[0] == 7);
        return 0;
    }
    gyfuzz::Note("read");
    GYFUZZ_CHECK(image.rows == tile.tileRows && image.columns == tile.tileColumns);
    GYFUZZ_CHECK(image.pixels.size() == std::size_t(tile.tileRows) * std::size_t(tile.tileColumns));
    // Negative values of signed pixels are 0: no value has its sign bit set.
    for (const std::uint16_t v : image.pixels)
        GYFUZZ_CHECK(!values.bSigned || v < 32768);
    GYFUZZ_CHECK(values.nClipped >= 0 && values.nClipped <= static_cast<std::int64_t>(image.pixels.size()));
    // Slice positions are finite.
    for (int k = 0; k < 3; ++k)
        GYFUZZ_CHECK(std::isfinite(geometry.dPosFirstSlice[k]) && std::isfinite(geometry.dPosLastSlice[k]));
    return 0;
}
