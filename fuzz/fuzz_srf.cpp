// The surface mesh reader (.srf, binary and text): every refusal has a
// message and leaves no half-read record; an accepted mesh holds the arrays
// its counts claim, every index within its vertices, at most 12 neighbours a
// vertex, and an ordinary mesh writes a layout that reads back to the same
// bytes.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/meshes/SrfFile.h"

#include <string>
#include <string_view>

GY_FUZZ_TARGET(fuzz_srf)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SurfaceMesh mesh;
    SrfFileInfo info;
    std::string message;
    if (!ParseSrfBytes(bytes, "fuzz.srf", mesh, info, message)) {
        gyfuzz::Note("srf refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(mesh.NrOfVertices == 0 && mesh.HasGeometry == 0 && mesh.VertexX.empty());
        return 0;
    }
    gyfuzz::Note(info.grid ? "srf grid" : info.text ? "srf text" : "srf binary");
    GYFUZZ_CHECK(mesh.ArraysMatchCounts());
    const std::int32_t nv = mesh.NrOfVertices;
    for (std::int32_t t : mesh.Triangles)
        GYFUZZ_CHECK(t >= 0 && t < nv);
    for (std::int32_t s : mesh.TriangleStrips)
        GYFUZZ_CHECK(s < nv);
    if (info.grid) {
        GYFUZZ_CHECK(mesh.GridWidth > 0 && mesh.GridHeight > 0 &&
                     std::int64_t(mesh.GridWidth) * mesh.GridHeight <= nv);
        return 0;
    }
    GYFUZZ_CHECK(mesh.Neighbors.size() == static_cast<std::size_t>(nv));
    for (const MeshVertexRing& r : mesh.Neighbors) {
        GYFUZZ_CHECK(r.count >= 0 && r.count <= 12);
        for (int k = 0; k < r.count; ++k)
            GYFUZZ_CHECK(r.neighbour[k] >= 0 && r.neighbour[k] < nv);
    }
    const std::string once = FormatSrfBytes(mesh);
    SurfaceMesh again;
    GYFUZZ_CHECK(ParseSrfBytes(once, "fuzz.srf", again, info, message));
    GYFUZZ_CHECK(FormatSrfBytes(again) == once);
    return 0;
}
