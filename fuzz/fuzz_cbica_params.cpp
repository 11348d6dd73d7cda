// The cortex-based ICA parameter file: every refusal has a message and leaves
// the record as it was; an accepted file writes a text that reads back to the
// same values.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/ica/CortexIcaTool.h"

#include <string>

GY_FUZZ_TARGET(fuzz_cbica_params)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gy::CortexIcaParams p;
    p.vtcFile = "untouched";
    std::string message;
    if (!gy::ParseCortexIcaParams(text, p, message)) {
        gyfuzz::Note("cbica params refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(p.vtcFile == "untouched");
        return 0;
    }
    gyfuzz::Note("cbica params read");
    GYFUZZ_CHECK(p.nonlinearity >= 1 && p.nonlinearity <= 3);
    GYFUZZ_CHECK(p.epsilon > 0.0 && p.epsilon < 1.0);
    gy::CortexIcaParams again;
    GYFUZZ_CHECK(gy::ParseCortexIcaParams(gy::FormatCortexIcaParams(p), again, message));
    GYFUZZ_CHECK(again.vtcFile == p.vtcFile && again.maskFile == p.maskFile && again.outputFile == p.outputFile);
    GYFUZZ_CHECK(again.components == p.components && again.lastEigenvalue == p.lastEigenvalue);
    return 0;
}
