// The stimulation protocol reader (.prt): every refusal has a message and
// leaves the protocol as it was; an accepted file keeps its counts in step
// and writes a text that reads back to the same text.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "preprocessing/protocols/PrtFile.h"

#include <string>

GY_FUZZ_TARGET(fuzz_prt)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GyStimulationProtocol p;
    p.AddProtocolCondition("before");
    std::string message;
    if (!gy::ParsePrtText(text, "fuzz.prt", p, message)) {
        gyfuzz::Note("prt refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(p.m_aConditions.size() == 1 && p.m_aConditions[0].strName == "before");
        return 0;
    }
    gyfuzz::Note("prt read");
    GYFUZZ_CHECK(p.m_nConditions == static_cast<int>(p.m_aConditions.size()));
    for (const GyProtocolCondition& c : p.m_aConditions) {
        GYFUZZ_CHECK(c.nIntervals >= 0 && static_cast<std::size_t>(c.nIntervals) == c.anStart.size());
        GYFUZZ_CHECK(c.anEnd.size() == c.anStart.size() && c.anResponse3.size() == c.anStart.size());
        GYFUZZ_CHECK(c.strName.size() <= gy::kPrtMaxConditionName);
    }
    // What was read is written and read back to the same text.
    const std::string once = gy::FormatPrtText(p);
    GyStimulationProtocol again;
    GYFUZZ_CHECK(gy::ParsePrtText(once, "fuzz.prt", again, message));
    GYFUZZ_CHECK(gy::FormatPrtText(again) == once);
    return 0;
}
