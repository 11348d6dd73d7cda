// Volume time courses (.vtc): the header (versions 0, 1 and 2) and the data
// block, read whole and read on demand from the linked file. Every header
// that does not fit, and every file shorter than its header says, is refused
// with a message before its data is had; a file that is read gives the same
// values whichever way they are read, and its header writes and reads back.
#include "fuzz/FuzzEntry.h"
#include "document/formats/VtcFile.h"
#include "fuzz/FuzzSupport.h"

#include <memory>
#include <vector>

GY_FUZZ_TARGET(fuzz_vtc)
{
    gyfuzz::EmptyWorkFolder();
    const std::string path = gyfuzz::WriteWorkFile("fuzz.vtc", data, size);
    gy::VtcHeader header;
    std::unique_ptr<std::uint16_t[]> values;
    std::string message;
    const gy::VtcResult whole = gy::ReadVtcFile(path, header, values, message);
    gy::VtcLinkedFile linked;
    std::string linkedMessage;
    const gy::VtcResult opened = linked.Open(path, linkedMessage);
    GYFUZZ_CHECK((whole == gy::VtcResult::Ok) == (opened == gy::VtcResult::Ok));
    if (whole != gy::VtcResult::Ok) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(!message.empty());
        return 0;
    }
    gyfuzz::Note("read");
    GYFUZZ_CHECK(header.headerSize + header.DataBytes() <= size);
    const gy::VtcHeader& h = linked.Header();
    GYFUZZ_CHECK(h.Voxels() == header.Voxels() && h.volumes == header.volumes);
    // The first and the last voxel's time course, and the last volume.
    std::vector<std::uint16_t> course(static_cast<std::size_t>(header.volumes));
    for (const std::uint64_t voxel : {std::uint64_t(0), header.Voxels() - 1}) {
        if (header.Voxels() == 0 || header.volumes == 0)
            break;
        GYFUZZ_CHECK(linked.ReadTimeCourse(voxel, course.data()));
        for (int t = 0; t < header.volumes; ++t)
            GYFUZZ_CHECK(course[static_cast<std::size_t>(t)] ==
                         values[voxel * static_cast<std::uint64_t>(header.volumes) + static_cast<std::uint64_t>(t)]);
    }
    if (header.volumes > 0 && header.Voxels() > 0 && header.Voxels() < (1u << 20)) {
        std::vector<std::uint16_t> volume(static_cast<std::size_t>(header.Voxels()));
        GYFUZZ_CHECK(linked.ReadVolume(header.volumes - 1, volume.data()));
    }
    // The header writes and reads back.
    std::string bytes;
    if (gy::FormatVtcHeader(header, bytes, message)) {
        gy::VtcHeader back;
        GYFUZZ_CHECK(gy::ParseVtcHeader(bytes, bytes.size() + header.DataBytes(), "back.vtc", back, message) ==
                     gy::VtcResult::Ok);
        GYFUZZ_CHECK(back.Voxels() == header.Voxels() && back.volumes == header.volumes);
    }
    return 0;
}
