// The sphere-mesh mapping reader (.smm): every refusal has a message and
// leaves the mapping as it was; an accepted mapping holds the first mesh's
// count of indices within the second mesh and writes a text that reads back
// to the same mapping.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/morphing/SmmFile.h"

#include <string>
#include <vector>

GY_FUZZ_TARGET(fuzz_smm)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first mesh's count is the file's own when it reads as one, so the
    // indices are reached; the second mesh is small.
    int nFirst = 0;
    try {
        nFirst = std::stoi(text);
    } catch (...) {
        nFirst = 3;
    }
    const int nSecond = 5;
    std::vector<std::int32_t> mapping = {42};
    std::string message;
    const SmmReadResult result = ParseSmmText(text, "fuzz.smm", nFirst, nSecond, mapping, message);
    if (result != SmmReadResult::Ok) {
        gyfuzz::Note(result == SmmReadResult::Refused ? "smm refused" : "smm index dropped");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(mapping.size() == 1 && mapping[0] == 42);
        return 0;
    }
    gyfuzz::Note("smm read");
    GYFUZZ_CHECK(static_cast<int>(mapping.size()) == nFirst);
    for (std::int32_t i : mapping)
        GYFUZZ_CHECK(i >= -1 && i < nSecond);
    std::vector<std::int32_t> again;
    if (!mapping.empty()) {
        GYFUZZ_CHECK(ParseSmmText(FormatSmmText(mapping), "fuzz.smm", nFirst, nSecond, again, message) ==
                     SmmReadResult::Ok);
        GYFUZZ_CHECK(again == mapping);
    }
    return 0;
}
