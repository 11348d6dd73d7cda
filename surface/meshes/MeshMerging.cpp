/*
 * Joins the held meshes in two passes: the first checks each mesh and sums the counts, the second
 * copies the arrays into a local mesh and shifts the indices. The result is moved to the caller at
 * the very end, so a refusal leaves `merged` as it was. The list itself is changed only by
 * InstallMergedMesh, which has to follow a successful build.
 */
#include "surface/meshes/MeshMerging.h"

#include <algorithm>
#include <cstdint>
#include <limits>

bool BuildMergedMesh(const SurfaceMeshList& list, SurfaceMesh& merged, std::string& message)
{
    message.clear();
    // The smaller of the count and the array length, so neither loop can index past the records
    // that exist.
    const int n = std::min<int>(list.m_nMeshes, static_cast<int>(list.m_pMeshes.size()));
    if (n < 2)
        return false;
    // The merged mesh is built in a record of its own before the others go.
    if (list.m_nMeshes >= list.m_nMeshCapacity) {
        message = "ERROR: All mesh slots of the surface window are in use; the merged mesh needs a free one.";
        return false;
    }
    // Summed in 64 bits, so the sums cannot wrap before they are compared with the limit.
    std::int64_t vertices = 0, triangles = 0, stripElements = 0;
    bool strips = true;
    for (int m = 0; m < n; ++m) {
        const SurfaceMesh& mesh = list.m_pMeshes[static_cast<std::size_t>(m)];
        if (mesh.IndirectMesh > 0) {
            message = "ERROR: Grid meshes cannot be merged; only triangle meshes can.";
            return false;
        }
        // The ring loop below appends one ring per entry of Neighbors; a different length would
        // shift the rings of all later meshes against their vertices.
        if (!mesh.ArraysMatchCounts() ||
            mesh.Neighbors.size() != static_cast<std::size_t>(mesh.NrOfVertices)) {
            message = "ERROR: A mesh is incomplete (its arrays do not hold its counts); the meshes were not merged.";
            return false;
        }
        vertices += mesh.NrOfVertices;
        triangles += mesh.NrOfTriangles;
        strips = strips && mesh.HasStrips;
        stripElements += mesh.HasStrips ? mesh.NrOfTriangleStripElements : 0;
    }
    // A third of the 32-bit maximum, 715827882, so three corners per triangle still count up to
    // 2147483646 and fit.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max() / 3;
    if (vertices > kLimit || triangles > kLimit || stripElements > kLimit) {
        message = "ERROR: The merged mesh would exceed the mesh limits; the meshes were not merged.";
        return false;
    }

    SurfaceMesh out;
    const SurfaceMesh& first = list.m_pMeshes[0];
    std::copy(first.MeshCenter, first.MeshCenter + 3, out.MeshCenter);
    std::copy(first.Color1, first.Color1 + 4, out.Color1);
    std::copy(first.Color2, first.Color2 + 4, out.Color2);
    out.NrOfVertices = static_cast<std::int32_t>(vertices);
    out.NrOfTriangles = static_cast<std::int32_t>(triangles);
    out.HasStrips = strips ? 1 : 0;
    out.NrOfTriangleStripElements = strips ? static_cast<std::int32_t>(stripElements) : 0;
    for (std::vector<float>* a : {&out.VertexX, &out.VertexY, &out.VertexZ, &out.NormalX, &out.NormalY, &out.NormalZ})
        a->reserve(static_cast<std::size_t>(vertices));
    out.VertexColors.reserve(static_cast<std::size_t>(vertices));
    out.Neighbors.reserve(static_cast<std::size_t>(vertices));
    out.Triangles.reserve(3 * static_cast<std::size_t>(triangles));
    if (strips)
        out.TriangleStrips.reserve(static_cast<std::size_t>(stripElements));

    // Vertices copied so far. With meshes of 100 and 50 vertices, corner 7 of the second becomes
    // 107, and a third mesh would start at 150.
    std::int32_t offset = 0;
    for (int m = 0; m < n; ++m) {
        const SurfaceMesh& mesh = list.m_pMeshes[static_cast<std::size_t>(m)];
        auto append = [](std::vector<float>& to, const std::vector<float>& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(out.VertexX, mesh.VertexX);
        append(out.VertexY, mesh.VertexY);
        append(out.VertexZ, mesh.VertexZ);
        append(out.NormalX, mesh.NormalX);
        append(out.NormalY, mesh.NormalY);
        append(out.NormalZ, mesh.NormalZ);
        out.VertexColors.insert(out.VertexColors.end(), mesh.VertexColors.begin(), mesh.VertexColors.end());
        // Each ring is taken by value, so the source mesh keeps its own indices. The clamp keeps
        // the shift within the 12 slots, and slots past the count are copied unshifted.
        for (MeshVertexRing ring : mesh.Neighbors) {
            ring.count = std::clamp(ring.count, 0, 12);
            for (int i = 0; i < ring.count; ++i)
                ring.neighbour[i] += offset;
            out.Neighbors.push_back(ring);
        }
        for (std::int32_t corner : mesh.Triangles)
            out.Triangles.push_back(corner + offset);
        if (strips)
            for (std::int32_t e : mesh.TriangleStrips)
                out.TriangleStrips.push_back(e < 0 ? e : e + offset);
        // Moved on only after rings, corners and strips of this mesh have used it.
        offset += mesh.NrOfVertices;
    }
    out.IndirectMesh = 0;
    out.HasGeometry = 1;
    out.SlicingOn = 0;
    out.KeyboardPlane = kPlaneNone;
    out.SagittalOn = out.CoronalOn = out.TransversalOn = 0;
    out.SagittalPosition = out.CoronalPosition = out.TransversalPosition = 128;
    out.SagittalSide = out.CoronalSide = out.TransversalSide = 1;
    // Evaluated last because it is given the finished mesh.
    out.NoCutVertices = HasNoCutVertices(out) ? 1 : 0;
    merged = std::move(out);
    return true;
}

void InstallMergedMesh(SurfaceMeshList& list, SurfaceMesh&& merged)
{
    // Record 0 must exist. The array is not shortened: later records stay in it and merely stop
    // being counted.
    list.m_pMeshes[0] = std::move(merged);
    list.m_nMeshes = 1;
    list.m_nCurrentMesh = 0;
    list.m_strMeshFile.clear();
}
