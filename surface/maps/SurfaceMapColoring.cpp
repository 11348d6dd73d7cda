/*
 * Colours the vertices of a mesh from its shown statistical maps, from value grids on a sphere, or
 * from the mean of both. UpdateMeshColorsFromMaps drives this: it saves or restores the base codes
 * in ColorUndo, then SmcPaintMap gives each shown map its own list of codes, in which -1 means no
 * colour. SmcCombine removes small clusters from these lists and merges them into
 * mesh.VertexColors. The base codes must be restored before each painting pass, because vertices
 * no map colours keep what they have. Vertices with a negative code in VertexColors are left alone
 * throughout.
 */
#include "surface/maps/SurfaceMapColoring.h"

#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const char* const kSphereMapCountMessage =
    "ERROR: Number of sphere maps must be equal to number of SMPs of current mesh";

namespace {

using SmcRgb = std::array<int, 3>;

// Mixes each channel linearly and cuts off the fraction. With a = 0.25 and red 100 to 200 the
// result is 125; with complement the ends become 155 and 55 and the result is 130. Callers hold a
// within 0..1, since nothing is clamped here.
SmcRgb SmcMix(float a, std::uint32_t lo, std::uint32_t hi, bool complement)
{
    int l[3] = {SmpRed(lo), SmpGreen(lo), SmpBlue(lo)};
    int h[3] = {SmpRed(hi), SmpGreen(hi), SmpBlue(hi)};
    SmcRgb out{};
    for (int c = 0; c < 3; ++c) {
        const float mn = static_cast<float>(complement ? 255 - l[c] : l[c]);
        const float mx = static_cast<float>(complement ? 255 - h[c] : h[c]);
        out[static_cast<std::size_t>(c)] = static_cast<int>(a * mx + (1.0f - a) * mn);
    }
    return out;
}

// Clamping the entry keeps the table access in range for any number a caller computes.
SmcRgb SmcLut(const SurfaceMapPaintOptions& o, int entry)
{
    const auto& e = o.lut[static_cast<std::size_t>(std::clamp(entry, 0, kOverlayColors - 1))];
    return {e[0], e[1], e[2]};
}

// Gives 0 at tmin and 1 at tmax, and is not clamped: with 2 and 8, a value of 5 gives 0.5 and 11
// gives 1.5. Callers that mix colours clamp it themselves.
float SmcRamp(float c, float tmin, float tmax)
{
    const float d = tmax - tmin;
    // Written as a negated comparison so that a NaN difference also comes here, as do thresholds
    // in reverse order, and the division below has a positive divisor.
    if (!(d > 0.0f))
        return c >= tmax ? 1.0f : 0.0f;  // equal thresholds: full colour at and above them
    return (c - tmin) / d;
}

// The ramp entry 0..9 of a ramp position; a position far beyond the ramp (a
// map value may be any float) takes the last, a NaN the first.
int SmcRampEntry(float a)
{
    const float x = 9.0f * a;
    // The limits are compared before the conversion, because converting a float outside the range
    // of int is undefined. A position of 0.5 gives 4.5 and so entry 4; entry 9 needs a position of
    // 1 or more.
    return x >= 9.0f ? 9 : x > 0.0f ? static_cast<int>(x) : 0;
}

// Mixes the map colour over the vertex's base colour by the factor e.
SmcRgb SmcTransparent(const SmcRgb& base, const SmcRgb& map, float e)
{
    // With e = 0.25, base 200 and map 100 the result is 150 + 25 = 175.
    SmcRgb out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = std::clamp(static_cast<int>((1.0f - e) * static_cast<float>(base[c]) + e * static_cast<float>(map[c])),
                            0, 255);
    return out;
}

// One shown map's colour entries for every vertex; value(v) reads its value.
template <class ValueOf>
void SmcPaintMap(const SurfaceMesh& mesh, const SurfaceMap& m, const SurfaceMapPaintOptions& o, bool sphereValueColors,
                 ValueOf value, std::vector<std::int32_t>& out)
{
    const SurfaceMapSet& s = mesh.Maps;
    const std::size_t nv = static_cast<std::size_t>(mesh.NrOfVertices);
    // Vertices that pass no threshold keep -1, which SmcCombine reads as no colour from this map.
    out.assign(nv, -1);
    const bool lagMap = s.MapType == kSmpTypeLag;
    // Lag maps are coloured by their lag unless correlation values are asked for; other maps are
    // always coloured by value.
    const bool valueColoring = !lagMap || s.ShowCorrelationValues;
    const int n = s.NrOfLags - 1;
    // Transparency mixes with the saved base colour, so without a matching ColorUndo the map is
    // painted opaque.
    const bool hasUndo = mesh.ColorUndo.size() == nv;
    const bool transparent = m.UseSMPColors && m.TranspColor < 1.0f && hasUndo;
    // Negative values of a lag map are painted only with showCCCorrelation; other maps also allow
    // them when ccMapFormat is 0.
    const bool negativeAllowed = (!lagMap && o.ccMapFormat == 0) || o.showCCCorrelation;
    for (std::size_t v = 0; v < nv; ++v) {
        if (mesh.VertexColors[v] < 0)
            continue;
        const float val = value(v);
        // A lag map's fraction is the value held against the thresholds. The truncation goes
        // toward zero, so the sign survives: 3.25 gives 0.25 and -3.25 gives -0.25.
        const float c = lagMap ? val - std::trunc(val) : val;
        const int L = lagMap ? LagOfCodedValue(val) : 0;
        // The lower threshold is inclusive and the upper one only ends the colour ramp, so larger
        // values are still painted. A NaN fails the comparison and stays without colour.
        if (o.positive && c >= m.ThreshMin) {
            SmcRgb rgb{};
            float a = 0.0f;
            if (valueColoring) {
                a = SmcRamp(c, m.ThreshMin, m.ThreshMax);
                if (!m.UseSMPColors) {
                    rgb = SmcLut(o, SmcRampEntry(a));
                } else {
                    a = std::clamp(a, 0.0f, 1.0f);
                    // Sphere values with the map's own colours switched on use a fixed red from
                    // 100 to 200 instead of the map's two colours; a = 0.5 gives 150.
                    rgb = sphereValueColors ? SmcRgb{static_cast<int>((1.0f - a) * 100.0f + a * 200.0f), 0, 0}
                                            : SmcMix(a, m.ColorMin, m.ColorMax, false);
                }
            } else {
                // A lag map of one lag (n = 0) paints every lag at the low end;
                // lags beyond n take the last entry.
                if (!m.UseSMPColors) {
                    // Spreads the lags over the 20 table entries: with n = 6, lag 3 gives 19 * 3 /
                    // 6 = 9.
                    const int entry = n > 0 ? std::min(19 * L / n, 19) : 0;
                    rgb = SmcLut(o, entry);
                } else {
                    a = n > 0 ? std::clamp(static_cast<float>(L) / static_cast<float>(n), 0.0f, 1.0f) : 0.0f;
                    rgb = SmcMix(a, m.ColorMin, m.ColorMax, false);
                }
            }
            if (transparent) {
                float e = m.TranspColor;
                // A factor of 0 or less means that opacity follows the value, so vertices near the
                // lower threshold stay close to their base colour. In lag colouring, a is the
                // lag's position, so the ramp position is worked out separately.
                if (e <= 0.0f)
                    e = valueColoring ? a : std::clamp(SmcRamp(c, m.ThreshMin, m.ThreshMax), 0.0f, 1.0f);
                rgb = SmcTransparent(DecodeMapVertexColor(mesh.ColorUndo[v], mesh), rgb, e);
            }
            out[v] = PackedRGBCode(rgb[0], rgb[1], rgb[2]);
        }
        // Runs after the positive branch and may overwrite its colour. Both can apply to one
        // vertex only when ThreshMin is 0 or less.
        if (o.showNegative) {
            // The sign is turned so that the same two thresholds serve negative values.
            const float h = -c;
            if (h >= m.ThreshMin && negativeAllowed) {
                float a = SmcRamp(h, m.ThreshMin, m.ThreshMax);
                SmcRgb rgb{};
                if (!m.UseSMPColors) {
                    // Table entries 10 to 19 belong to the negative values. These are coloured by
                    // value even in a lag map that is otherwise coloured by lag.
                    rgb = SmcLut(o, 10 + SmcRampEntry(a));
                } else {
                    a = std::clamp(a, 0.0f, 1.0f);
                    // Negative values take the complements of the map's two colours.
                    rgb = SmcMix(a, m.ColorMin, m.ColorMax, true);
                }
                if (transparent) {
                    const float e = m.TranspColor <= 0.0f ? a : m.TranspColor;
                    rgb = SmcTransparent(DecodeMapVertexColor(mesh.ColorUndo[v], mesh), rgb, e);
                }
                out[v] = PackedRGBCode(rgb[0], rgb[1], rgb[2]);
            }
        }
    }
}

// Cluster removal and the combination of the shown maps' entries.
void SmcCombine(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry, VertexTriangleTable& table,
                const SurfaceMapPaintOptions& o, std::vector<std::vector<std::int32_t>>& colors,
                const std::vector<const SurfaceMap*>& shown)
{
    // Done per map before merging, so patches of different maps never join into one cluster.
    for (std::size_t k = 0; k < shown.size(); ++k)
        if (shown[k]->UseCluster)
            RemoveSmallMapClusters(mesh, geometry, table, colors[k], shown[k]->ClusterSize);
    const std::size_t nv = static_cast<std::size_t>(mesh.NrOfVertices);
    for (std::size_t v = 0; v < nv; ++v) {
        if (mesh.VertexColors[v] < 0)
            continue;
        if (o.overdraw) {
            // Walks backwards, so the last map in shown order that has a colour wins. The
            // decrement inside the condition lets the unsigned index end after 0.
            for (std::size_t k = colors.size(); k-- > 0;)
                if (colors[k][v] != -1) {
                    mesh.VertexColors[v] = colors[k][v];
                    break;
                }
            continue;
        }
        int sum[3] = {0, 0, 0};
        int count = 0;
        for (const auto& col : colors) {
            if (col[v] == -1)
                continue;
            // Codes are unpacked first, because averaging packed numbers would carry between
            // channels. Codes written back by the cluster removal may also be basic colours rather
            // than packed ones.
            const SmcRgb rgb = DecodeMapVertexColor(col[v], mesh);
            for (int c = 0; c < 3; ++c)
                sum[c] += rgb[static_cast<std::size_t>(c)];
            ++count;
        }
        // With no map colouring the vertex, its base code stays.
        if (count == 0)
            continue;
        int avg[3];
        // Only the maps that colour this vertex are in the divisor. Half is added to round: 100
        // and 201 give 150.5 and so 151.
        for (int c = 0; c < 3; ++c)
            avg[c] = static_cast<int>(static_cast<float>(sum[c]) / static_cast<float>(count) + 0.5f);
        mesh.VertexColors[v] = PackedRGBCode(avg[0], avg[1], avg[2]);
    }
}

// The shown maps of the mesh in ShownMaps order (indices out of range skipped).
std::vector<const SurfaceMap*> SmcShownMaps(const SurfaceMesh& mesh, std::vector<int>* indices)
{
    std::vector<const SurfaceMap*> shown;
    const SurfaceMapSet& s = mesh.Maps;
    // The count is held to the list's length, and a negative count gives no maps.
    const int count = std::min(s.NrOfShownMaps, static_cast<int>(s.ShownMaps.size()));
    for (int k = 0; k < count; ++k) {
        const int i = s.ShownMaps[static_cast<std::size_t>(k)];
        const SurfaceMap* m = s.Map(i);
        // Painting reads one value per vertex, so a map of another length is left out.
        if (!m || m->MapValues.size() != static_cast<std::size_t>(mesh.NrOfVertices))
            continue;
        // The index is stored together with the pointer, so both lists stay parallel when maps are
        // skipped.
        shown.push_back(m);
        if (indices)
            indices->push_back(i);
    }
    return shown;
}

// Painting needs a map to show, IndirectMesh at 0 and one colour code per vertex; the loops index
// VertexColors without further checks.
bool SmcCanPaint(const SurfaceMesh& mesh)
{
    return mesh.Maps.NrOfMaps > 0 && mesh.Maps.NrOfShownMaps > 0 && mesh.IndirectMesh == 0 &&
           mesh.VertexColors.size() == static_cast<std::size_t>(mesh.NrOfVertices);
}

float SmcSphereValue(const std::vector<float>& grid, float x, float y, float z, const SurfaceSphereMaps& sm,
                     bool bilinear)
{
    double theta = 0.0, phi = 0.0;
    SphereMapDirection(sm.center, sm.radius, x, y, z, theta, phi);
    return SphereMapValueAt(grid, theta, phi, bilinear);
}

}  // namespace

// Takes theta as the row and phi as the column, both in degrees and not negative, since the
// remainder of a negative index would be negative. The grid must hold kSphereMapRows *
// kSphereMapColumns values; the caller checks this.
float SphereMapValueAt(const std::vector<float>& grid, double theta, double phi, bool bilinear)
{
    auto at = [&grid](int r, int c) {
        return grid[static_cast<std::size_t>(r) * kSphereMapColumns + static_cast<std::size_t>(c)];
    };
    // The nearest entry; rounding up past the last row or column wraps to 0.
    if (!bilinear)
        return at(static_cast<int>(theta + 0.5) % kSphereMapRows, static_cast<int>(phi + 0.5) % kSphereMapColumns);
    // The fractions weight the four surrounding entries. Theta 10.25 and phi 20.5 give ft = 0.25
    // and fp = 0.5, so both entries of row 10 count 0.375 and both of row 11 count 0.125.
    const int i = static_cast<int>(theta), j = static_cast<int>(phi);
    const float ft = static_cast<float>(theta - i), fp = static_cast<float>(phi - j);
    const int r0 = i % kSphereMapRows, r1 = (r0 + 1) % kSphereMapRows;
    const int c0 = j % kSphereMapColumns, c1 = (c0 + 1) % kSphereMapColumns;
    return (1 - ft) * ((1 - fp) * at(r0, c0) + fp * at(r0, c1)) + ft * ((1 - fp) * at(r1, c0) + fp * at(r1, c1));
}

void SphereMapDirection(const float center[3], float radius, float x, float y, float z, double& theta, double& phi)
{
    // The clamp keeps the arc cosine defined for vertices that lie outside the sphere's radius. A
    // radius of 0 gives 1 and so theta 0, without dividing.
    const double c =
        radius != 0.0f ? std::clamp((z - center[2]) / static_cast<double>(radius), -1.0, 1.0) : 1.0;
    theta = std::acos(c) * 57.29578;
    // The arc tangent gives -pi to pi; negative angles get a full turn so that phi can serve as a
    // column. A vertex straight along negative y goes from -90 to 270 degrees.
    phi = std::atan2(static_cast<double>(y - center[1]), static_cast<double>(x - center[0]));
    if (phi < 0.0)
        phi += 2.0 * std::numbers::pi;
    phi *= 57.29578;
}

std::array<int, 3> DecodeMapVertexColor(std::int32_t code, const SurfaceMesh& mesh)
{
    // Packed codes hold red in the top byte above the base: an offset of 66051 is 1, 2, 3. Below
    // the base, 0 stands for the mesh's first basic colour and any other code for its second.
    if (code >= kPackedRGBBase) {
        const std::int32_t c = code - kPackedRGBBase;
        return {(c >> 16) & 255, (c >> 8) & 255, c & 255};
    }
    const float* f = code != 0 ? mesh.Color2 : mesh.Color1;
    // A basic colour outside 0..1 is held at the ends of 0..255.
    return {std::clamp(ColorComponentTimes255(f[0]), 0, 255), std::clamp(ColorComponentTimes255(f[1]), 0, 255),
            std::clamp(ColorComponentTimes255(f[2]), 0, 255)};
}

// The first call saves the present codes, and so does a call after the vertex count changed. Later
// calls put the saved codes back, discarding whatever was painted since.
void SaveOrRestoreBaseColors(SurfaceMesh& mesh)
{
    if (mesh.ColorUndo.size() != mesh.VertexColors.size() || mesh.ColorUndo.empty())
        mesh.ColorUndo = mesh.VertexColors;
    else
        mesh.VertexColors = mesh.ColorUndo;
}

// Lists the triangles of each vertex in one flat array: those of v lie from start[v] up to, but
// not including, start[v + 1]. Triangles (0,1,2) and (0,2,3) give start 0, 2, 3, 5, 6 and triangle
// 0, 1, 0, 0, 1, 1.
void VertexTriangleTable::Build(const SurfaceMesh& mesh)
{
    const std::size_t nv = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    const std::size_t nt = std::min(static_cast<std::size_t>(std::max(mesh.NrOfTriangles, 0)), mesh.Triangles.size() / 3);
    start.assign(nv + 1, 0);
    for (std::size_t t = 0; t < 3 * nt; ++t) {
        // As unsigned, a negative index becomes a large one, so one comparison rejects both kinds
        // of bad index.
        const auto v = static_cast<std::uint32_t>(mesh.Triangles[t]);
        // Counted one place further on, so that the running sum below turns the counts into start
        // positions.
        if (v < nv)
            ++start[v + 1];
    }
    for (std::size_t v = 0; v < nv; ++v)
        start[v + 1] += start[v];
    triangle.assign(static_cast<std::size_t>(start[nv]), 0);
    // A moving copy of the starts marks the next free place per vertex, while start itself stays
    // intact.
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t t = 0; t < 3 * nt; ++t) {
        const auto v = static_cast<std::uint32_t>(mesh.Triangles[t]);
        if (v < nv)
            triangle[static_cast<std::size_t>(fill[v]++)] = static_cast<std::int32_t>(t / 3);
    }
}

// Floods over neighbouring coloured vertices and measures each patch as the area of the triangles
// lying wholly inside it. Patches up to minArea get their base codes back. Lists or geometry of
// another vertex count leave the colours unchanged.
void RemoveSmallMapClusters(const SurfaceMesh& mesh, const SurfaceSamplingGeometry& g, VertexTriangleTable& table,
                            std::vector<std::int32_t>& colors, int minArea)
{
    const std::size_t nv = static_cast<std::size_t>(mesh.NrOfVertices);
    if (colors.size() != nv || mesh.VertexColors.size() != nv || static_cast<std::size_t>(g.nVertices) != nv)
        return;
    // Rebuilt on every call, so the caller's table only lends its storage and need not be up to
    // date.
    table.Build(mesh);
    const std::size_t nt = static_cast<std::size_t>(table.start.empty() ? 0 : std::max(mesh.NrOfTriangles, 0));
    std::vector<std::uint8_t> visited(nv, 0);
    std::vector<std::uint8_t> corners(nt, 0);
    std::vector<std::int32_t> region, stack, touched;
    const bool hasUndo = mesh.ColorUndo.size() == nv;
    for (std::size_t seed = 0; seed < nv; ++seed) {
        if (visited[seed] || mesh.VertexColors[seed] < 0 || colors[seed] < 0)
            continue;
        region.clear();
        touched.clear();
        double area = 0.0;
        visited[seed] = 1;
        // An explicit stack instead of recursion, so a patch covering the whole mesh does not
        // exhaust the call stack.
        stack.assign(1, static_cast<std::int32_t>(seed));
        while (!stack.empty()) {
            const auto v = static_cast<std::size_t>(stack.back());
            stack.pop_back();
            region.push_back(static_cast<std::int32_t>(v));
            for (std::int32_t k = table.start[v]; k < table.start[v + 1]; ++k) {
                const auto t = static_cast<std::size_t>(table.triangle[static_cast<std::size_t>(k)]);
                if (corners[t] == 0)
                    touched.push_back(static_cast<std::int32_t>(t));
                // Counts how many corners of the triangle belong to the patch. The area is added
                // once, when the third arrives; triangles with one or two corners at the rim add
                // nothing.
                if (++corners[t] == 3) {
                    const std::int32_t* c = &mesh.Triangles[3 * t];
                    const auto i0 = static_cast<std::size_t>(c[0]), i1 = static_cast<std::size_t>(c[1]),
                               i2 = static_cast<std::size_t>(c[2]);
                    const double ax = g.x[i1] - g.x[i0], ay = g.y[i1] - g.y[i0], az = g.z[i1] - g.z[i0];
                    const double bx = g.x[i2] - g.x[i0], by = g.y[i2] - g.y[i0], bz = g.z[i2] - g.z[i0];
                    // Half the length of the edges' cross product is the area: edges (3,0,0) and
                    // (0,4,0) give 12 and so 6.
                    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
                    area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
                }
            }
            const MeshVertexRing* ring = v < mesh.Neighbors.size() ? &mesh.Neighbors[v] : nullptr;
            // Bounds the neighbour loop to 12 entries whatever the stored count says; a vertex
            // without a ring does not spread.
            const int n = ring ? std::clamp(ring->count, 0, 12) : 0;
            for (int k = 0; k < n; ++k) {
                const auto w = static_cast<std::size_t>(static_cast<std::uint32_t>(ring->neighbour[k]));
                if (w < nv && !visited[w] && colors[w] >= 0) {
                    // Marked when pushed rather than when taken off, so no vertex enters the stack
                    // twice.
                    visited[w] = 1;
                    stack.push_back(static_cast<std::int32_t>(w));
                }
            }
        }
        // Resets only the counters this patch used, which keeps many small patches from each
        // costing a pass over all triangles.
        for (std::int32_t t : touched)
            corners[static_cast<std::size_t>(t)] = 0;
        // A patch of exactly minArea is removed too. A single vertex has area 0, so even a limit
        // of 0 removes it.
        if (area <= static_cast<double>(minArea))
            for (std::int32_t v : region)
                colors[static_cast<std::size_t>(v)] = hasUndo ? mesh.ColorUndo[static_cast<std::size_t>(v)] : 0;
    }
}

void ColorMeshFromSMPs(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry, VertexTriangleTable& table,
                       const SurfaceMapPaintOptions& options)
{
    if (!SmcCanPaint(mesh))
        return;
    // These point into mesh.Maps, which must not change until the colours are combined.
    const std::vector<const SurfaceMap*> shown = SmcShownMaps(mesh, nullptr);
    std::vector<std::vector<std::int32_t>> colors(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::vector<float>& values = shown[k]->MapValues;
        SmcPaintMap(mesh, *shown[k], options, false, [&values](std::size_t v) { return values[v]; }, colors[k]);
    }
    SmcCombine(mesh, geometry, table, options, colors, shown);
}

bool ColorMeshFromSphereMaps(SurfaceMesh& mesh, const SurfaceSphereMaps& sphereMaps,
                             const SurfaceSamplingGeometry& geometry, VertexTriangleTable& table,
                             const SurfaceMapPaintOptions& options, std::string& message)
{
    // Nothing to paint counts as success, and the number of grids is then not checked.
    if (!SmcCanPaint(mesh))
        return true;
    // Grids are looked up by map index, so there must be one for each map of the mesh, shown or
    // not.
    if (static_cast<int>(sphereMaps.grids.size()) != mesh.Maps.NrOfMaps) {
        message = kSphereMapCountMessage;
        return false;
    }
    std::vector<int> indices;
    const std::vector<const SurfaceMap*> shown = SmcShownMaps(mesh, &indices);
    std::vector<std::vector<std::int32_t>> colors(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::vector<float>& grid = sphereMaps.grids[static_cast<std::size_t>(indices[k])];
        if (grid.size() != static_cast<std::size_t>(kSphereMapRows) * kSphereMapColumns) {
            // A grid of the wrong size paints nothing, but its list is still filled because
            // SmcCombine reads an entry per vertex from every list.
            colors[k].assign(static_cast<std::size_t>(mesh.NrOfVertices), -1);
            continue;
        }
        SmcPaintMap(
            mesh, *shown[k], options, true,
            [&](std::size_t v) {
                // The direction comes from the mesh's present vertex positions seen from the
                // sphere maps' centre.
                return SmcSphereValue(grid, mesh.VertexX[v], mesh.VertexY[v], mesh.VertexZ[v], sphereMaps,
                                      options.bilinearSphereMaps);
            },
            colors[k]);
    }
    SmcCombine(mesh, geometry, table, options, colors, shown);
    return true;
}

bool UpdateMeshColorsFromMaps(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry,
                              VertexTriangleTable& table, const SurfaceMapPaintOptions& options,
                              const SurfaceSphereMaps* sphereMaps, std::string& message)
{
    message.clear();
    // A mesh without maps keeps its codes: restoring a colour copy saved
    // long ago would undo the colour edits made since.
    if (mesh.Maps.NrOfMaps <= 0)
        return true;
    // Without this, vertices that fell below the threshold would keep the colours of the last
    // painting.
    SaveOrRestoreBaseColors(mesh);
    // Stands in for absent sphere maps; having no grids, it leads to the count message instead of
    // a null access.
    static const SurfaceSphereMaps kNoSphereMaps;
    const SurfaceSphereMaps& spheres = sphereMaps ? *sphereMaps : kNoSphereMaps;
    // Blending takes precedence over useSphereMaps. Both passes start from the base codes, so the
    // first result is copied before they are restored.
    if (options.blendSphereMaps) {
        ColorMeshFromSMPs(mesh, geometry, table, options);
        const std::vector<std::int32_t> fromMaps = mesh.VertexColors;
        SaveOrRestoreBaseColors(mesh);
        const bool ok = ColorMeshFromSphereMaps(mesh, spheres, geometry, table, options, message);
        // The mesh is then left with its base colours, not with those of the first pass.
        if (!ok)
            return false;
        for (std::size_t v = 0; v < fromMaps.size(); ++v) {
            if (mesh.VertexColors[v] < 0)
                continue;
            const auto a = DecodeMapVertexColor(fromMaps[v], mesh), b = DecodeMapVertexColor(mesh.VertexColors[v], mesh);
            // The added 1 rounds halves up: 100 and 201 give 151. A vertex neither pass coloured
            // keeps its colour, though its code becomes a packed one; ColorUndo still holds the
            // original.
            mesh.VertexColors[v] = PackedRGBCode((a[0] + b[0] + 1) / 2, (a[1] + b[1] + 1) / 2, (a[2] + b[2] + 1) / 2);
        }
        return true;
    }
    if (options.useSphereMaps)
        return ColorMeshFromSphereMaps(mesh, spheres, geometry, table, options, message);
    ColorMeshFromSMPs(mesh, geometry, table, options);
    return true;
}
