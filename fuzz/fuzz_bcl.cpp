// A background colour file: a refusal always has a message, values taken
// are bytes, and a taken file's colours written and read again are the same.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/picking/BclFile.h"

#include <cstdlib>
#include <string>

GY_FUZZ_TARGET(fuzz_bcl)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    BackgroundColors colors;
    std::string message;
    const BclReadResult r = ParseBclText(text, "fuzz.bcl", colors, message);
    if (r == BclReadResult::Refused) {
        if (message.empty())
            std::abort();
        return 0;
    }
    if (r != BclReadResult::Taken)
        return 0;
    for (int k = 0; k < 10; ++k)
        for (int v : colors.patch[k])
            if (v < 0 || v > 255)
                std::abort();
    SurfaceMesh mesh;
    ApplyBclMeshColors(colors, mesh);
    BackgroundColors again;
    if (ParseBclText(FormatBclText(mesh, colors.patch), "again.bcl", again, message) != BclReadResult::Taken)
        std::abort();
    for (int i = 0; i < 6; ++i)
        if (again.mesh[i] != colors.mesh[i])
            std::abort();
    return 0;
}
