// The sphere maps reader (.shm): every refusal has a message and leaves the
// maps as they were; accepted maps are whole 180 x 360 grids whose bytes
// read back to the same maps.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/morphing/SphereMaps.h"

#include <string>
#include <vector>

GY_FUZZ_TARGET(fuzz_shm)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<float>> grids = {std::vector<float>(3, 7.0f)};
    std::string message;
    if (!ParseShm(bytes, grids, message)) {
        gyfuzz::Note("shm refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(grids.size() == 1 && grids[0].size() == 3 && grids[0][0] == 7.0f);
        return 0;
    }
    gyfuzz::Note(grids.empty() ? "shm empty" : "shm read");
    GYFUZZ_CHECK(4 + grids.size() * kSphereMapBytes <= size);
    for (const auto& grid : grids)
        GYFUZZ_CHECK(grid.size() == static_cast<std::size_t>(kSphereMapValues));
    const std::string again = FormatShm(grids);
    GYFUZZ_CHECK(again.size() == 4 + grids.size() * kSphereMapBytes);
    GYFUZZ_CHECK(again.compare(4, std::string::npos, bytes.substr(4, again.size() - 4)) == 0);
    return 0;
}
