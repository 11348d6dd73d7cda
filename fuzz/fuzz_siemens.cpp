// Siemens Vision images (.ima, a 6144-byte header before square 16-bit
// big-endian pixels) and the tiles of Vision mosaics. The first byte of an
// input chooses the tile layout (tile side 8 x (1 + b % 8), tile index b / 8);
// the rest is the file. Malformed files are refused with a message; an image
// or tile that is read has exactly its pixels.
#include "fuzz/FuzzEntry.h"
#include "document/scanner/SiemensImage.h"
#include "document/scanner/SingleImageFile.h"
#include "fuzz/FuzzSupport.h"

GY_FUZZ_TARGET(fuzz_siemens)
{
    if (size < 1)
        return 0;
    gyfuzz::EmptyWorkFolder();
    const std::string path = gyfuzz::WriteWorkFile("fuzz.ima", data + 1, size - 1);
    ScannerStatisticsOptions statistics;
    ImaImage ima;
    ReaderFailure failure;
    if (ReadSiemensImaImage(path, statistics, ima, failure)) {
        gyfuzz::Note("image read");
        GYFUZZ_CHECK(ima.image.rows > 0 && ima.image.rows == ima.image.columns);
        GYFUZZ_CHECK(ima.image.pixels.size() == std::size_t(ima.image.rows) * std::size_t(ima.image.columns));
        GYFUZZ_CHECK(ima.headerBytes.size() == kSiemensVisionHeaderSize);
        (void)SiemensVisionHeaderText(ima.headerBytes);
    } else {
        gyfuzz::Note("image refused");
        GYFUZZ_CHECK(!failure.text.empty());
    }

    SiemensTileLayout layout;
    layout.tileRows = layout.tileColumns = 8 * (1 + data[0] % 8);
    layout.imageWidth = 4 * layout.tileColumns;
    layout.tileIndex = data[0] / 8;
    layout.pixelFormat = 1 + data[0] % 2;
    SiemensTile tile;
    ReaderFailure tileFailure;
    if (LoadSiemensImaTile(path, layout, statistics, data[0] % 3 == 0, tile, tileFailure)) {
        gyfuzz::Note("tile read");
        GYFUZZ_CHECK(tile.image.rows == layout.tileRows && tile.image.columns == layout.tileColumns);
        GYFUZZ_CHECK(tile.image.pixels.size() == std::size_t(layout.tileRows) * std::size_t(layout.tileColumns));
    } else {
        gyfuzz::Note("tile refused");
        GYFUZZ_CHECK(!tileFailure.text.empty());
    }
    return 0;
}
