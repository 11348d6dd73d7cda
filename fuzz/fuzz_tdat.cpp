// The IFIS run-log import (.tdat): every refusal has a message and leaves
// the target as it was; an accepted log gives a protocol in milliseconds
// whose intervals and responses are in step, and a positive TR when it gives one.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "preprocessing/protocols/ProtocolImports.h"

#include <string>

GY_FUZZ_TARGET(fuzz_tdat)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gy::IFISImport out;
    out.protocol.AddProtocolCondition("before");
    std::string message;
    if (!gy::ParseIFISRunLog(text, "fuzz.tdat", GyStimulationProtocol{}, out, message)) {
        gyfuzz::Note("tdat refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(out.protocol.m_aConditions.size() == 1 && out.protocol.m_aConditions[0].strName == "before");
        return 0;
    }
    gyfuzz::Note("tdat read");
    GYFUZZ_CHECK(out.protocol.m_nProtocolResolution == 2);
    GYFUZZ_CHECK(!out.hasTR || out.TR > 0);
    for (const GyProtocolCondition& c : out.protocol.m_aConditions) {
        GYFUZZ_CHECK(static_cast<std::size_t>(c.nIntervals) == c.anStart.size());
        GYFUZZ_CHECK(c.anResponse1.size() == c.anStart.size() && c.astrResponseLabel.size() == c.anStart.size());
    }
    return 0;
}
