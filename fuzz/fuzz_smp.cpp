// The surface map reader (.smp): every refusal has a message and fills
// nothing; an accepted file holds the maps its header claims with one value a
// vertex and names within the one limit of stored names, and its version 2 bytes read
// back to the same bytes. The mesh expects the vertex count the file names
// (when small), so that both the refusal and the reading are reached.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/maps/SmpFile.h"

#include <cstring>
#include <string>
#include <string_view>

GY_FUZZ_TARGET(fuzz_smp)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::int32_t claimed = 4;
    if (size >= 6)
        std::memcpy(&claimed, data + 2, 4);
    const int nv = claimed >= 0 && claimed <= 4096 ? claimed : 4;
    const int type = size >= 10 ? data[8] : 1;
    for (SmpReadMode mode : {SmpReadMode::Load, SmpReadMode::Add}) {
        SmpFileContents out;
        std::string message;
        if (!ParseSmpBytes(bytes, nv, mode, type, 3, out, message)) {
            gyfuzz::Note("smp refused");
            GYFUZZ_CHECK(!message.empty());
            GYFUZZ_CHECK(out.maps.Maps.empty() && out.maps.NrOfMaps == 0);
            continue;
        }
        gyfuzz::Note("smp read");
        const SurfaceMapSet& s = out.maps;
        GYFUZZ_CHECK(s.NrOfMaps == static_cast<int>(s.Maps.size()) && s.NrOfMapVertices == nv);
        GYFUZZ_CHECK(s.MapSourceSRF.size() < static_cast<std::size_t>(kSmpNameCapacity));
        for (const SurfaceMap& m : s.Maps) {
            GYFUZZ_CHECK(m.MapValues.size() == static_cast<std::size_t>(nv));
            GYFUZZ_CHECK(m.MapName.size() < static_cast<std::size_t>(kSmpNameCapacity));
        }
        const std::string once = FormatSmpBytes(s, nv);
        SmpFileContents again;
        GYFUZZ_CHECK(ParseSmpBytes(once, nv, SmpReadMode::Load, 0, 0, again, message));
        GYFUZZ_CHECK(FormatSmpBytes(again.maps, nv) == once);
    }
    return 0;
}
