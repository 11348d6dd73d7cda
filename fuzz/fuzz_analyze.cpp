// ANALYZE 7.5 pairs: the 348-byte header (.hdr) and the image (.img), read as
// images for project creation and imported as 2D maps of a functional
// project and as SPM 3D maps. An input is the header followed by the image
// file (fewer than 348 bytes: the header alone). Malformed headers and
// images that do not fit their files are refused with a message, before
// anything of their size is had; what is read has the sizes the header gives.
#include "fuzz/FuzzEntry.h"
#include "document/maps/AnalyzeMapImport.h"
#include "document/scanner/AnalyzeFile.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>

GY_FUZZ_TARGET(fuzz_analyze)
{
    gyfuzz::EmptyWorkFolder();
    const std::size_t headerBytes = std::min(size, kAnalyzeHeaderSize);
    const std::string hdr = gyfuzz::WriteWorkFile("map.hdr", data, headerBytes);
    const std::string img = gyfuzz::WriteWorkFile("map.img", data + headerBytes, size - headerBytes);

    AnalyzeHeader header;
    std::string error;
    if (!ReadAnalyzeHeader(hdr, header, error)) {
        gyfuzz::Note("header refused");
        GYFUZZ_CHECK(error.rfind("ERROR:", 0) == 0);
        return 0;
    }
    gyfuzz::Note("header read");
    GYFUZZ_CHECK(AnalyzeImagePath(hdr) == img);
    // The header writes and reads back to the same sizes and type.
    AnalyzeHeader back;
    GYFUZZ_CHECK(ParseAnalyzeHeader(FormatAnalyzeHeader(header), "back.hdr", back, error));
    GYFUZZ_CHECK(back.dim == header.dim && back.type == header.type && back.bigEndian == header.bigEndian);

    // The first volume and, when there are more, the last.
    AnalyzeImageData image;
    if (ReadAnalyzeImage(img, header, image, error, 0, 1)) {
        gyfuzz::Note("image read");
        GYFUZZ_CHECK(image.Count() == header.VoxelsPerVolume());
        std::vector<float> floats;
        if (ReadAnalyzeImageAsFloat(img, header, floats, error, header.Volumes() - 1, 1))
            GYFUZZ_CHECK(floats.size() == header.VoxelsPerVolume());
        else
            GYFUZZ_CHECK(error.rfind("ERROR:", 0) == 0);
    } else {
        GYFUZZ_CHECK(error.rfind("ERROR:", 0) == 0);
    }

    // The map imports.
    gy::AnalyzeMapInfo info;
    std::string message;
    if (!gy::ReadAnalyzeMapInfo(hdr, info, message)) {
        GYFUZZ_CHECK(!message.empty());
        return 0;
    }
    if (gy::CheckAnalyze2DMapForProject(info, info.slices, info.rows, info.columns, message)) {
        gy::FloatSliceImport options;
        options.reverseOrder = (header.orient & 1) != 0;
        options.rotate180 = (header.orient & 2) != 0;
        options.byteSwap = info.BigEndian();
        std::vector<std::vector<float>> maps;
        if (gy::ReadAnalyze2DMap(info, options, maps, message)) {
            gyfuzz::Note("2D map read");
            GYFUZZ_CHECK(maps.size() == static_cast<std::size_t>(info.slices));
            for (const auto& m : maps)
                GYFUZZ_CHECK(m.size() == std::size_t(info.rows) * std::size_t(info.columns));
        } else {
            GYFUZZ_CHECK(!message.empty());
        }
    }
    if (gy::CheckSpmMapType(info, message)) {
        gy::VmpFile vmp;
        if (gy::ReadSpmMap(info, info.BigEndian(), vmp, message)) {
            gyfuzz::Note("SPM map read");
            GYFUZZ_CHECK(vmp.header.maps.size() == 1);
            GYFUZZ_CHECK(vmp.data.size() == vmp.header.box.Size());
            GYFUZZ_CHECK(vmp.header.box.xStart >= 0 && vmp.header.box.xEnd <= 255);
            GYFUZZ_CHECK(vmp.header.box.zStart >= 0 && vmp.header.box.zEnd <= 255);
        } else {
            GYFUZZ_CHECK(!message.empty());
        }
    }
    return 0;
}
