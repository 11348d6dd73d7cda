// The multi-study definition reader (.mdm): every refusal has a message and
// leaves the definition as it was; an accepted file has one design file per
// study, paths of bounded length, and writes a text that reads back the same.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/glm/MultiStudy.h"

#include <string>

GY_FUZZ_TARGET(fuzz_mdm)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gy::MultiStudyDefinition def;
    def.studyFiles = {"before.vtc"};
    def.designFiles = {"before.rtc"};
    std::string message;
    if (!gy::ParseMdmText(text, "fuzz.mdm", def, message)) {
        gyfuzz::Note("mdm refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(def.Studies() == 1 && def.studyFiles[0] == "before.vtc");
        return 0;
    }
    gyfuzz::Note("mdm read");
    GYFUZZ_CHECK(def.studyFiles.size() == def.designFiles.size());
    GYFUZZ_CHECK(def.Studies() <= gy::kMdmMaxStudies);
    for (int s = 0; s < def.Studies(); ++s) {
        GYFUZZ_CHECK(def.studyFiles[static_cast<std::size_t>(s)].size() <= gy::kMdmMaxPathLength);
        GYFUZZ_CHECK(def.designFiles[static_cast<std::size_t>(s)].size() <= gy::kMdmMaxPathLength);
    }
    // A definition whose paths hold no quote writes a text that reads back to it.
    bool quoted = false;
    for (int s = 0; s < def.Studies(); ++s)
        quoted = quoted || def.studyFiles[static_cast<std::size_t>(s)].find('"') != std::string::npos ||
                 def.designFiles[static_cast<std::size_t>(s)].find('"') != std::string::npos;
    if (def.Studies() > 0 && !quoted) {
        gy::MultiStudyDefinition again;
        GYFUZZ_CHECK(gy::ParseMdmText(gy::FormatMdmText(def), "again.mdm", again, message));
        GYFUZZ_CHECK(again.studyFiles == def.studyFiles && again.designFiles == def.designFiles);
        GYFUZZ_CHECK(again.separation == def.separation && again.zTransformation == def.zTransformation);
    }
    return 0;
}
