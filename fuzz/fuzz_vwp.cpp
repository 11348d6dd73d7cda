// The viewing parameters reader (.vwp): every refusal has a message and
// leaves the values as they were; accepted values write a text that reads
// back to the same text.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/meshes/VwpFile.h"

#include <string>

GY_FUZZ_TARGET(fuzz_vwp)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SurfaceViewingParameters values;
    values.axesMode = 77;
    std::string message;
    if (!ParseVwpText(text, "fuzz.vwp", values, message)) {
        gyfuzz::Note("vwp refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(values.axesMode == 77);
        return 0;
    }
    gyfuzz::Note("vwp read");
    GYFUZZ_CHECK(values.axesMode >= 0 && values.axesMode <= 3);
    const std::string once = FormatVwpText(values);
    SurfaceViewingParameters again;
    GYFUZZ_CHECK(ParseVwpText(once, "fuzz.vwp", again, message));
    GYFUZZ_CHECK(FormatVwpText(again) == once);
    return 0;
}
