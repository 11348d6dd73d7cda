// A mesh file taken as the reference and linked mesh of itself, then morphed
// for a few iterations with inflation against the reference lengths, mesh
// growth and decimation after every iteration: whatever rings and triangles
// the file holds, every refusal has a message, and the mesh stays a record
// whose arrays hold its counts with every index within its vertices.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"
#include "surface/meshes/SrfFile.h"
#include "surface/morphing/MeshMorphing.h"
#include "surface/morphing/ReferenceMesh.h"

#include <string>
#include <string_view>

GY_FUZZ_TARGET(fuzz_morph_mesh)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SurfaceMesh mesh;
    SrfFileInfo info;
    std::string message;
    if (!ParseSrfBytes(bytes, "fuzz.srf", mesh, info, message)) {
        gyfuzz::Note("morph: file refused");
        return 0;
    }
    if (mesh.NrOfVertices > 20000)
        return 0;  // the reader's limits are its own target's; keep the runs short
    MessageRecorder quiet;
    SurfaceModel model;
    model.m_pMeshes[0] = mesh;
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    const std::string reference = TakeReferenceMesh(model, mesh, info);
    if (info.grid || mesh.IndirectMesh != 0) {
        // A grid, or a record without geometry (the indirect flag), is no
        // reference mesh.
        GYFUZZ_CHECK(!reference.empty() && model.m_afRefX.empty());
        gyfuzz::Note("morph: grid or indirect");
    } else {
        GYFUZZ_CHECK(reference.empty() && model.m_nRefVertices == mesh.NrOfVertices);
        GYFUZZ_CHECK(TakeLinkedMesh(model, mesh, info).empty());
        GYFUZZ_CHECK(model.m_pRefEdgeLengths.size() == std::size_t(mesh.NrOfVertices) * 12);
        gyfuzz::Note("morph: ordinary");
    }
    model.NrOfIterations = 4;
    model.ScreenUpdateIterations = 2;
    model.SmoothTau = 0.1f;
    model.InflationMode = 1;
    model.LengthTau = 0.2f;
    model.UseAvgLength = 0;
    model.UseReferencedMesh = 1;
    model.MeshGrowth = 1;
    model.MeshDecimation = 1;
    model.GrowThresh = 0.5f;
    model.DynamicMeshUpdate = 1;
    for (int threads : {1, 2}) {
        MeshMorphRunContext context;
        context.nWorkerThreads = threads;
        MorphMeshInModel(model, context);
        const SurfaceMesh& m = *model.CurrentMesh();
        GYFUZZ_CHECK(m.ArraysMatchCounts());
        const std::int32_t nv = m.NrOfVertices;
        for (std::int32_t t : m.Triangles)
            GYFUZZ_CHECK(t >= 0 && t < nv);
        if (m.IndirectMesh > 0)
            continue;
        GYFUZZ_CHECK(m.Neighbors.size() == std::size_t(nv));
        for (const MeshVertexRing& r : m.Neighbors) {
            GYFUZZ_CHECK(r.count >= 0 && r.count <= 12);
            for (int k = 0; k < r.count; ++k)
                GYFUZZ_CHECK(r.neighbour[k] >= 0 && r.neighbour[k] < nv);
        }
    }
    return 0;
}
