/*
 * Turns a mesh's triangle list into strips by walking from triangle to triangle over shared edges.
 * BuildTriangleStrips extends the open strip while the triangle across the newest edge is neither
 * used nor cut; otherwise it closes the strip and scans for the next free triangle. The done flags
 * are the state both parts share: they keep a triangle from entering two strips and make the loop
 * end. The mesh itself is written only after the walk.
 */
#include "surface/picking/TriangleStrips.h"

#include "surface/maps/SurfaceMapColoring.h"
#include "surface/meshes/SurfaceMesh.h"

#include <cstdio>
#include <vector>

namespace {

// table holds the triangles of vertex a in the range start[a] to start[a + 1]. done is 1 for a
// triangle already in a strip or left out for a cut corner. The mesh is held by reference and must
// outlive the walk.
struct TstWalk {
    const SurfaceMesh& mesh;
    VertexTriangleTable table;
    std::vector<std::uint8_t> done;

    const std::int32_t* Corners(int t) const { return &mesh.Triangles[3 * static_cast<std::size_t>(t)]; }

    bool HasCutCorner(int t) const
    {
        const std::int32_t* c = Corners(t);
        for (int k = 0; k < 3; ++k)
            if (mesh.VertexColors[static_cast<std::size_t>(c[k])] < 0)
                return true;
        return false;
    }

    // The first triangle of a's list, other than t, with both a and b as corners; -1 when none.
    int Across(int t, std::int32_t a, std::int32_t b) const
    {
        const auto from = static_cast<std::size_t>(table.start[static_cast<std::size_t>(a)]);
        const auto to = static_cast<std::size_t>(table.start[static_cast<std::size_t>(a) + 1]);
        for (std::size_t i = from; i < to; ++i) {
            const int u = table.triangle[i];
            if (u == t)
                continue;
            const std::int32_t* c = Corners(u);
            const bool hasA = c[0] == a || c[1] == a || c[2] == a;
            const bool hasB = c[0] == b || c[1] == b || c[2] == b;
            if (hasA && hasB)
                return u;
        }
        return -1;
    }

    bool Open(int t) const { return t >= 0 && !done[static_cast<std::size_t>(t)]; }
};

bool TstIndicesValid(const SurfaceMesh& mesh)
{
    for (std::int32_t v : mesh.Triangles)
        if (v < 0 || v >= mesh.NrOfVertices)
            return false;
    return true;
}

}  // namespace

void DeleteTriangleStrips(SurfaceMesh& mesh)
{
    mesh.TriangleStrips.clear();
    // clear() alone would keep the capacity, so giving the memory back is requested separately.
    mesh.TriangleStrips.shrink_to_fit();
    mesh.NrOfTriangleStripElements = 0;
    mesh.HasStrips = 0;
}

TriangleStripResult BuildTriangleStrips(SurfaceMesh& mesh)
{
    TriangleStripResult result;
    // Corner indices are checked up front because the walk uses them as array positions without
    // further tests. On failure the mesh keeps whatever strips it had.
    if (mesh.NrOfTriangles <= 0 || !mesh.ArraysMatchCounts() || !TstIndicesValid(mesh))
        return result;
    const int nt = mesh.NrOfTriangles;
    char buf[256];
    std::snprintf(buf, sizeof buf, "NrOfTriangles: %i  NrOfVertices: %i", nt, mesh.NrOfVertices);
    result.startText = buf;

    TstWalk walk{mesh, {}, std::vector<std::uint8_t>(static_cast<std::size_t>(nt), 0)};
    walk.table.Build(mesh);
    std::vector<std::int32_t> el;
    // A strip of a single triangle costs the most, three vertices and a terminator, hence four
    // elements per triangle.
    el.reserve(static_cast<std::size_t>(std::min<long long>(kMaxTriangleStripElements, 4LL * nt + 8)));
    const std::int32_t* first = walk.Corners(0);
    el.push_back(first[0]);
    el.push_back(first[1]);
    int h = 0;
    int scan = 0;  // triangles before it are done
    for (;;) {
        walk.done[static_cast<std::size_t>(h)] = 1;
        const std::int32_t w = el[el.size() - 2], v = el[el.size() - 1];
        const std::int32_t* c = walk.Corners(h);
        // c[2] is the answer when a degenerate triangle has no corner besides w and v.
        std::int32_t next = c[2];
        for (int k = 0; k < 3; ++k)
            if (c[k] != w && c[k] != v) {
                next = c[k];
                break;
            }
        el.push_back(next);
        // The terminator and a whole next strip's start must still fit.
        if (static_cast<std::int32_t>(el.size()) > kMaxTriangleStripElements - 4) {
            el.push_back(-1);
            ++result.strips;
            result.truncated = true;
            break;
        }
        // The edge of the two newest vertices leads on. Triangles (0, 1, 2) and (2, 1, 3) give 0,
        // 1, 2, then 3 across edge 1-2, so the array becomes 0, 1, 2, 3, -1: one strip with four
        // vertex elements.
        h = walk.Across(h, v, next);
        if (h >= 0 && walk.HasCutCorner(h))
            walk.done[static_cast<std::size_t>(h)] = 1;
        if (walk.Open(h))
            continue;
        el.push_back(-1);
        ++result.strips;
        int found = -1;
        for (; scan < nt; ++scan) {
            if (walk.done[static_cast<std::size_t>(scan)])
                continue;
            if (walk.HasCutCorner(scan)) {
                walk.done[static_cast<std::size_t>(scan)] = 1;
                continue;
            }
            found = scan;
            break;
        }
        if (found < 0)
            break;
        const std::int32_t* s = walk.Corners(found);
        // The start pair decides the edge by which the strip leaves: s[0], s[1] makes s[2] the
        // third vertex and s[1]-s[2] the exit. Edge s[0]-s[1] is the fallback, taken without
        // looking across it.
        if (walk.Open(walk.Across(found, s[1], s[2]))) {
            el.push_back(s[0]);
            el.push_back(s[1]);
        } else if (walk.Open(walk.Across(found, s[2], s[0]))) {
            el.push_back(s[1]);
            el.push_back(s[2]);
        } else {
            el.push_back(s[2]);
            el.push_back(s[0]);
        }
        h = found;
    }
    mesh.TriangleStrips = std::move(el);
    mesh.NrOfTriangleStripElements = static_cast<std::int32_t>(mesh.TriangleStrips.size());
    mesh.HasStrips = 1;
    result.built = true;
    result.vertexElements = mesh.NrOfTriangleStripElements - result.strips;
    std::snprintf(buf, sizeof buf,
                  "NrOfTriangles: %i  NrOfVertices: %i  -->  Nr of triangle strips: %i  Total number of strip "
                  "elements: %i",
                  nt, mesh.NrOfVertices, result.strips, result.vertexElements);
    result.statusText = buf;
    return result;
}
