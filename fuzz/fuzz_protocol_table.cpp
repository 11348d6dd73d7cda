// The protocol-table import: every refusal has a message and leaves the runs
// as they were; an accepted table gives one protocol per run, in volumes,
// whose one-volume intervals number the records.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "preprocessing/protocols/ProtocolImports.h"

#include <string>
#include <vector>

GY_FUZZ_TARGET(fuzz_protocol_table)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<GyStimulationProtocol> runs(2);
    std::string message;
    if (!gy::ParseProtocolTable(text, "fuzz.txt", GyStimulationProtocol{}, runs, message)) {
        gyfuzz::Note("table refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(runs.size() == 2);
        return 0;
    }
    gyfuzz::Note("table read");
    GYFUZZ_CHECK(!runs.empty());
    for (const GyStimulationProtocol& run : runs) {
        GYFUZZ_CHECK(run.m_nProtocolResolution == 1 && run.m_strExperimentName == "Eriksen Task");
        std::size_t volumes = 0;
        for (const GyProtocolCondition& c : run.m_aConditions) {
            for (std::size_t i = 0; i < c.anStart.size(); ++i)
                GYFUZZ_CHECK(c.anStart[i] == c.anEnd[i] && c.anStart[i] >= 1);
            volumes += c.anStart.size();
        }
        GYFUZZ_CHECK(volumes >= 1);
    }
    return 0;
}
