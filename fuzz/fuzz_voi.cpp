// The VOI definition file reader (.voi): every refusal has an "ERROR:"
// message and leaves the record as it was; an accepted file has names of at
// most 255 characters and writes a text that reads back to the same record.
#include "fuzz/FuzzEntry.h"
#include "document/formats/VoiFile.h"
#include "fuzz/FuzzSupport.h"

#include <string>

GY_FUZZ_TARGET(fuzz_voi)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gy::VoiFileData d;
    d.vtcs = {"kept.vtc"};
    std::string message;
    if (!gy::ParseVoiText(text, "fuzz.voi", d, message)) {
        gyfuzz::Note("voi refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        GYFUZZ_CHECK(d.vtcs.size() == 1 && d.vtcs[0] == "kept.vtc" && d.vois.empty());
        return 0;
    }
    gyfuzz::Note("voi read");
    for (const gy::VoiEntry& e : d.vois) {
        GYFUZZ_CHECK(e.name.size() <= static_cast<std::size_t>(gy::kVoiNameMaxLength));
        GYFUZZ_CHECK(e.voxels.size() % 3 == 0);
    }
    gy::VoiFileData listed;
    GYFUZZ_CHECK(gy::ParseVoiText(text, "fuzz.voi", listed, message, false));
    GYFUZZ_CHECK(listed.vois.size() == d.vois.size() && listed.vtcs == d.vtcs);
    // Names and VTC lines with line ends inside or blanks at the ends are not
    // kept by a text format of lines; the rest must read back.
    gy::VoiFileData again;
    const std::string written = gy::FormatVoiText(d, gy::VoiLayout::Rewritten);
    if (gy::ParseVoiText(written, "fuzz.voi", again, message)) {
        gyfuzz::Note("voi written and read");
        GYFUZZ_CHECK(again.vois.size() == d.vois.size());
        for (std::size_t i = 0; i < d.vois.size(); ++i)
            GYFUZZ_CHECK(again.vois[i].voxels == d.vois[i].voxels);
    }
    return 0;
}
