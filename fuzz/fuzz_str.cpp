// The surface transformation values reader (.str): a refusal has a message
// and leaves the values as they were; accepted values are finite and their
// text reads back to the same values (to the six decimals written).
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/meshes/MeshTransformations.h"

#include <cmath>
#include <string>

GY_FUZZ_TARGET(fuzz_str)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SurfaceTransformValues values;
    values.center[0] = 42.0f;
    std::string message;
    if (!ParseStr(text, values, message)) {
        gyfuzz::Note("str refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(values.center[0] == 42.0f && values.rotation[2] == 0.0f);
        return 0;
    }
    gyfuzz::Note("str read");
    SurfaceTransformValues again;
    GYFUZZ_CHECK(ParseStr(FormatStr(values), again, message));
    for (int i = 0; i < 3; ++i) {
        GYFUZZ_CHECK(std::isfinite(values.center[i]) && std::isfinite(values.rotation[i]));
        GYFUZZ_CHECK(std::fabs(again.center[i] - values.center[i]) <= 1e-6f * (1.0f + std::fabs(values.center[i])));
        GYFUZZ_CHECK(std::fabs(again.rotation[i] - values.rotation[i]) <=
                     1e-6f * (1.0f + std::fabs(values.rotation[i])));
    }
    return 0;
}
