// STC slice files: every reader checks the sizes in the file and its length
// before it reads, whatever sizes and volume numbers it is asked for. The
// first eight bytes of an input choose the project's sizes and a volume; the
// rest is the file.
#include "fuzz/FuzzEntry.h"
#include "document/formats/STCFile.h"
#include "document/formats/STCImageStatistics.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

GY_FUZZ_TARGET(fuzz_stc)
{
    if (size < 8)
        return 0;
    const int rows = data[0] | (data[1] << 8);
    const int columns = data[2] | (data[3] << 8);
    const std::uint32_t volume = data[4] | (data[5] << 8) | (data[6] << 16) | (std::uint32_t(data[7]) << 24);
    gyfuzz::EmptyWorkFolder();
    const std::string path = gyfuzz::WriteWorkFile("run-1.stc", data + 8, size - 8);

    STCFileInfo info;
    if (ReadSTCFileInfo(path, info) != STCError::None)
        return 0;
    GYFUZZ_CHECK(info.fileSize == size - 8);

    // As the project names them: a display read and a time course of up to
    // four volumes, each only when the file holds it.
    if (rows > 0 && columns > 0) {
        const STCError e = CheckSTCImages(path, rows, columns, volume, 1, false);
        std::vector<std::uint16_t> image;
        if (e == STCError::None) {
            image.resize(std::size_t(rows) * std::size_t(columns));
            GYFUZZ_CHECK(ReadSTCImage(path, rows, columns, volume, image.data()) == STCError::None);
            STCStatisticsOptions o;
            const STCImageStatistics s = ComputeSTCImageStatistics(image.data(), rows, columns, o);
            STCTileWindow(s.mean, s.sd, 2.0);
        } else {
            GYFUZZ_CHECK(ReadSTCImage(path, rows, columns, volume, nullptr) == e);
        }
        const std::uint64_t count = 1 + volume % 4;
        if (CheckSTCImages(path, rows, columns, 0, count, true) == STCError::None) {
            std::vector<std::vector<std::uint16_t>> run(count, std::vector<std::uint16_t>(std::size_t(rows) * columns));
            std::vector<std::uint16_t*> targets;
            for (auto& r : run)
                targets.push_back(r.data());
            GYFUZZ_CHECK(ReadSTCImages(path, rows, columns, 0, count, targets.data(), true) == STCError::None);
        }
    }
    // As the file names them: every volume it holds (at most eight).
    const std::uint64_t volumes = info.VolumeCount();
    if (info.rows > 0 && info.columns > 0 && volumes > 0) {
        std::vector<std::uint16_t> image(std::size_t(info.rows) * info.columns);
        for (std::uint64_t v = 0; v < volumes && v < 8; ++v)
            GYFUZZ_CHECK(ReadSTCImage(path, info.rows, info.columns, v, image.data()) == STCError::None);
        GYFUZZ_CHECK(CheckSTCFile(path, info.rows, info.columns, volumes + 1) == STCError::TooShort);
    }
    return 0;
}
