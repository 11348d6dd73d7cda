// What the surface window does with the files it reads: a mesh (.srf, with
// the viewing parameters of the same name) loaded into the surface model, its
// surface maps (.smp), positions of interest (.poi) and fibres (.fbr) loaded
// beside it, then the mesh painted (curvature classes and map, the shown
// maps, a region fill, a path, a patch, the colour filters, the smoothing of
// a map) and smoothed for a few iterations. Whatever the files hold, every
// refusal has a message, and the mesh stays a record whose arrays hold its
// counts with every index within its vertices.
//
// An input is a pack: the .srf bytes, then parts separated by a line
// "--8<--": the .smp, .poi, .fbr and .vwp files in this order (an empty part:
// no such file).
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"
#include "surface/maps/SmpFile.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/morphing/ColorFilters.h"
#include "surface/morphing/MeshColoring.h"
#include "surface/morphing/MeshMorphing.h"
#include "surface/objects/FiberFiles.h"
#include "surface/objects/PositionsOfInterest.h"
#include "surface/picking/SurfacePatches.h"
#include "surface/picking/VertexPicking.h"
#include "surface/window/SurfaceModel.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kParts = 5;
// Larger meshes are the reader's target's; the painting and smoothing stay short.
constexpr int kMaxVertices = 20000;

void CheckMesh(const SurfaceMesh& m)
{
    GYFUZZ_CHECK(m.ArraysMatchCounts());
    const std::int32_t nv = m.NrOfVertices;
    for (std::int32_t t : m.Triangles)
        GYFUZZ_CHECK(t >= 0 && t < nv);
    if (m.IndirectMesh == 0) {
        GYFUZZ_CHECK(m.Neighbors.size() == static_cast<std::size_t>(nv));
        for (const MeshVertexRing& r : m.Neighbors) {
            GYFUZZ_CHECK(r.count >= 0 && r.count <= 12);
            for (int k = 0; k < r.count; ++k)
                GYFUZZ_CHECK(r.neighbour[k] >= 0 && r.neighbour[k] < nv);
        }
    }
    const SurfaceMapSet& maps = m.Maps;
    GYFUZZ_CHECK(maps.NrOfMaps == static_cast<int>(maps.Maps.size()));
    for (const SurfaceMap& map : maps.Maps)
        GYFUZZ_CHECK(map.MapValues.size() == static_cast<std::size_t>(nv));
}

}  // namespace

GY_FUZZ_TARGET(fuzz_surface_model)
{
    gyfuzz::EmptyWorkFolder();
    std::vector<std::string_view> parts =
        gyfuzz::SplitPacked(std::string_view(reinterpret_cast<const char*>(data), size), kParts);
    parts.resize(kParts);
    const char* const names[kParts] = {"mesh.srf", "mesh.smp", "sites.poi", "fibres.fbr", "mesh.vwp"};
    std::string paths[kParts];
    for (std::size_t k = 0; k < kParts; ++k)
        if (k == 0 || !parts[k].empty())
            paths[k] = gyfuzz::WriteWorkFile(names[k], parts[k].data(), parts[k].size());

    MessageRecorder messages;
    SurfaceModel model;
    if (!ReadSrfIntoModel(model, paths[0], false, {})) {
        gyfuzz::Note("mesh refused");
        GYFUZZ_CHECK(messages.Count() > 0 && model.m_nMeshes == 0);
        return 0;
    }
    SurfaceMesh* mesh = model.CurrentMesh();
    GYFUZZ_CHECK(mesh != nullptr);
    CheckMesh(*mesh);
    gyfuzz::Note(mesh->IndirectMesh == 0 ? "mesh loaded" : "grid mesh loaded");
    if (mesh->NrOfVertices > kMaxVertices)
        return 0;
    const int nv = mesh->NrOfVertices;

    std::string message, source;
    if (!paths[1].empty()) {
        const bool maps = LoadSurfaceMaps(*mesh, paths[1], source, message);
        gyfuzz::Note(maps ? "maps loaded" : "maps refused");
        GYFUZZ_CHECK(maps || !message.empty());
    }
    if (!paths[2].empty()) {
        message.clear();
        const bool pois = gy::LoadPositionsOfInterest(model, paths[2], message);
        gyfuzz::Note(pois ? "pois loaded" : "pois refused");
        GYFUZZ_CHECK(pois || !message.empty());
        GYFUZZ_CHECK(model.m_nDipoles >= 0 && model.m_nDipoles <= kMaxDipoles);
    }
    if (!paths[3].empty()) {
        message.clear();
        const bool fibres = gy::LoadFibers(model, paths[3], message);
        gyfuzz::Note(fibres ? "fibres loaded" : "fibres refused");
        GYFUZZ_CHECK(fibres || !message.empty());
    }
    if (!paths[4].empty())
        ReadViewingSettings(model, paths[4]);
    CheckMesh(*mesh);

    // Painting: curvature classes and a curvature map, the shown maps, a
    // region fill, a path and a patch from vertices the input chooses.
    message.clear();
    ColorByCurvatureInModel(model, false, message);
    message.clear();
    ColorByCurvatureInModel(model, true, message);
    CheckMesh(*mesh);
    if (mesh->Maps.NrOfMaps > 0) {
        // Shown as the maps dialog shows them: the file's first map and the
        // last (the curvature map when it was added).
        mesh->Maps.ShownMaps = {0, mesh->Maps.NrOfMaps - 1};
        mesh->Maps.NrOfShownMaps = mesh->Maps.NrOfMaps > 1 ? 2 : 1;
        mesh->Maps.ShownMaps.resize(static_cast<std::size_t>(mesh->Maps.NrOfShownMaps));
    }
    VertexTriangleTable table;
    SurfaceMapPaintOptions options;
    for (int k = 0; k < 20; ++k)
        options.lut[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(12 * k), 80, static_cast<std::uint8_t>(255 - 12 * k)};
    message.clear();
    UpdateMeshColorsFromMaps(*mesh, ColoringGeometryOf(model, *mesh), table, options, nullptr, message);
    options.overdraw = true;
    options.showNegative = false;
    UpdateMeshColorsFromMaps(*mesh, ColoringGeometryOf(model, *mesh), table, options, nullptr, message);
    CheckMesh(*mesh);
    if (nv > 0) {
        const int start = static_cast<int>(size % static_cast<std::size_t>(nv));
        model.m_nFillColorIndex = static_cast<int>(size % 7);
        const int filled = FloodFillMeshRegion(model, start);
        GYFUZZ_CHECK(filled >= 0 && filled <= nv);
        if (filled > 0)
            gyfuzz::Note("region filled");
        model.m_nFillRule = 1;
        FloodFillMeshRegion(model, (start * 7 + 1) % nv);
        if (mesh->NrOfTriangles > 0)
            PaintPathTo(model, static_cast<int>(size % static_cast<std::size_t>(mesh->NrOfTriangles)), nv - 1, false);
        const PatchGrowth patch = GrowSurfacePatch(model, start, model.m_Patches.Count(), true, 150.0f);
        for (std::int32_t v : patch.vertices)
            GYFUZZ_CHECK(v >= 0 && v < nv);
        RemoveAllPatches(model);
        CheckMesh(*mesh);
    }
    SmoothCurvatureClasses(*mesh);
    SmoothFunctionClasses(*mesh, 2);
    SmoothFieldSignLabels(*mesh, 2);
    SmoothDirectColors(*mesh, model, 2, true);
    ComputeGradientDirectionMap(*mesh, 1);
    for (int k = 0; k < mesh->Maps.NrOfMaps && k < 2; ++k) {
        SmoothSMP(*mesh, k, true, true, false);
        SmoothSMP(*mesh, k, false, false, true);
    }
    CheckMesh(*mesh);

    // Smoothing: a few iterations of the smoothing force alone.
    SetUpMorphMesh(model, 3, 1, 0.5f, 0.0f, 100, 0);
    MeshMorphRunContext context;
    context.nWorkerThreads = 2;
    const MeshMorphRunResult smoothed = MorphMeshInModel(model, context);
    if (smoothed.stop == MeshMorphStop::Completed)
        gyfuzz::Note("mesh smoothed");
    GYFUZZ_CHECK(model.CurrentMesh() == mesh);
    CheckMesh(*mesh);
    return 0;
}
