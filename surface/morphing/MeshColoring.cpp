/*
 * Turns mesh geometry or a sampled 3D map into per-vertex colour codes. The curvature path
 * compares the mean distance from a vertex to its neighbourhood before and after points move by
 * their normals, and stores the outcome as a class in VertexColors or as a value in a new map
 * slot. The volume path chooses a map, samples it against the vertex normals and turns values past
 * the threshold into overlay codes. Both share VertexColors, where a negative code marks a hidden
 * vertex, so a later classification replaces overlay codes. A curvature map needs its slot
 * prepared first, then filled, and the map count raised last.
 */
#include "surface/morphing/MeshColoring.h"

#include "app/core/WorkerPool.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMcByteScale = 0.008547009f;  // one map byte step: 1/117

// Vertices per piece of the parallel curvature pass.
constexpr int kMcVerticesPerPiece = 4096;

inline float McDistance(const SurfaceSamplingGeometry& g, int a, int b, bool moved)
{
    // Moving both points by their normals changes the difference vector by the difference of the
    // normals, so equal normals leave the distance unchanged.
    float dx = g.x[a] - g.x[b], dy = g.y[a] - g.y[b], dz = g.z[a] - g.z[b];
    if (moved) {
        dx += g.nx[a] - g.nx[b];
        dy += g.ny[a] - g.ny[b];
        dz += g.nz[a] - g.nz[b];
    }
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The class code of a vertex after the test (convex or concave).
inline std::int32_t McClassCode(std::int32_t c, bool convex)
{
    // Overlay codes lie below the patch base too, so classifying discards them.
    if (c < kPatchCodeBase)
        return convex ? 0 : 1;
    if (c >= kPackedRGBBase)
        return c;
    // The low bit holds the class and the rest the patch: 10007 becomes 10006 when convex, and
    // 10006 becomes 10007 when concave.
    if (convex)
        return (c & 1) ? c - 1 : c;
    return (c & 1) ? c : c + 1;
}

// The ring of a vertex with indices inside the mesh only.
template <typename Fn>
inline void McForRing(const SurfaceMesh& mesh, int v, Fn&& fn)
{
    const MeshVertexRing& ring = mesh.Neighbors[static_cast<std::size_t>(v)];
    const int n = std::clamp(ring.count, 0, 12);
    for (int i = 0; i < n; ++i) {
        const int q = ring.neighbour[i];
        if (q >= 0 && q < mesh.NrOfVertices)
            fn(q);
    }
}

// Writes only the entries of its own vertices and reads no colour of a neighbour, so pieces can
// run at the same time without affecting each other.
void McClassifyRange(SurfaceMesh& mesh, const SurfaceSamplingGeometry& g, float f, float* mapValues, int first,
                     int end)
{
    int list[kCurvatureNeighbourhoodRoom];
    for (int v = first; v < end; ++v) {
        std::int32_t& c = mesh.VertexColors[static_cast<std::size_t>(v)];
        if (c < 0)
            continue;
        int n = 0;
        // The second ring reaches back to v and to first-ring members. The search drops repeats,
        // but v itself is taken once; it adds zero to both sums and one to n. The class is
        // unaffected because both means share n, while the map value is scaled by it.
        auto add = [&](int q) {
            if (n >= kCurvatureNeighbourhoodRoom)
                return;
            for (int i = 0; i < n; ++i)
                if (list[i] == q)
                    return;
            list[n++] = q;
        };
        McForRing(mesh, v, [&](int q) {
            if (n < kCurvatureNeighbourhoodRoom)
                list[n++] = q;
        });
        // The bound is fixed before the loop because add appends to the same list; using n
        // directly would keep expanding into further rings.
        const int firstRing = n;
        for (int i = 0; i < firstRing; ++i)
            McForRing(mesh, list[i], add);
        // Without neighbours there is no mean to divide out: the code becomes 0, or the map entry
        // keeps its earlier value.
        if (n == 0) {
            if (!mapValues)
                c = 0;
            continue;
        }
        double d = 0.0, dMoved = 0.0;
        for (int i = 0; i < n; ++i) {
            d += McDistance(g, list[i], v, false);
            dMoved += McDistance(g, list[i], v, true);
        }
        d /= n;
        dMoved /= n;
        if (mapValues) {
            mapValues[v] = static_cast<float>(dMoved - d);
            continue;
        }
        // The comparison is strict, so with bias 0 an unchanged mean counts as concave. With f =
        // 0.95 and d = 2.0 the limit is 1.9: a moved mean of 1.95 is concave, though bias 0 would
        // make it convex.
        c = McClassCode(c, dMoved < d * f);
    }
}

void McClassifyGrid(SurfaceMesh& mesh)
{
    const int nv = mesh.NrOfVertices;
    const int w = mesh.GridWidth;
    if (w <= 0 || !mesh.ArraysMatchCounts())
        return;
    const SurfaceSamplingGeometry g = SamplingGeometryOf(mesh);
    for (int gIndex = 0; gIndex < nv; ++gIndex) {
        const int up = gIndex - w, down = gIndex + w, left = gIndex - 1, right = gIndex + 1;
        std::int32_t& c = mesh.VertexColors[static_cast<std::size_t>(gIndex)];
        // Border vertices lack one of the four neighbours and get 0. The row comparison catches
        // side edges: with width 10, index 19 has right neighbour 20 in row 2, not row 1. Index 0
        // needs the separate left test, since -1 / 10 truncates to row 0.
        if (up < 0 || down >= nv || right >= nv || left < 0 || left / w != gIndex / w || right / w != gIndex / w) {
            c = 0;
            continue;
        }
        const int nbrs[4] = {up, down, left, right};
        double a = 0.0, b = 0.0;
        for (int q : nbrs) {
            a += McDistance(g, q, gIndex, false);
            b += McDistance(g, q, gIndex, true);
        }
        // A tie is convex here, unlike in the ring test, so a flat grid gets 0.
        c = (b / 4.0 <= a / 4.0) ? 0 : 1;
    }
}

}  // namespace

SurfaceSamplingGeometry ColoringGeometryOf(const SurfaceModel& model, const SurfaceMesh& mesh)
{
    const std::size_t nv = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    // All six arrays must match the vertex count, because the distance loops index them without
    // bounds tests. The result borrows the model's storage and is valid only until those vectors
    // are resized or destroyed.
    if (model.UseInfoFromFile && nv > 0 && model.m_afRefX.size() == nv && model.m_afRefY.size() == nv &&
        model.m_afRefZ.size() == nv && model.m_afRefNX.size() == nv && model.m_afRefNY.size() == nv &&
        model.m_afRefNZ.size() == nv) {
        SurfaceSamplingGeometry g;
        g.x = model.m_afRefX.data();
        g.y = model.m_afRefY.data();
        g.z = model.m_afRefZ.data();
        g.nx = model.m_afRefNX.data();
        g.ny = model.m_afRefNY.data();
        g.nz = model.m_afRefNZ.data();
        g.nVertices = mesh.NrOfVertices;
        return g;
    }
    return SamplingGeometryOf(mesh);
}

void ClassifyMeshCurvature(SurfaceMesh& mesh, const SurfaceSamplingGeometry& geometry, int biasPercent,
                           float* mapValues)
{
    if (mesh.NrOfVertices <= 0 || mesh.VertexColors.size() != static_cast<std::size_t>(mesh.NrOfVertices))
        return;
    // The grid branch ignores the geometry, bias and mapValues arguments; a caller wanting map
    // values gets recoloured codes instead.
    if (mesh.IndirectMesh != 0) {
        McClassifyGrid(mesh);
        return;
    }
    if (geometry.nVertices != mesh.NrOfVertices || !geometry.x ||
        mesh.Neighbors.size() != static_cast<std::size_t>(mesh.NrOfVertices))
        return;
    // A bias of 10 gives 0.9, so fewer vertices pass as convex; a negative bias raises the factor
    // above 1 and lets more pass.
    const float f = 1.0f - 0.01f * static_cast<float>(biasPercent);
    const int nv = mesh.NrOfVertices;
    // The piece count rounds up and is capped by the thread count: 10000 vertices ask for 14095 /
    // 4096 = 3 pieces, 4096 for one.
    const int parts = std::max(1, std::min(static_cast<int>(CWorkerPool::Instance().Threads()),
                                           (nv + kMcVerticesPerPiece - 1) / kMcVerticesPerPiece));
    CWorkerPool::Instance().ParallelFor(parts, 0, nv, [&](int first, int end) {
        McClassifyRange(mesh, geometry, f, mapValues, first, end);
    });
}

bool PrepareCurvatureMap(SurfaceMesh& mesh, std::string& meshFile, std::string& message)
{
    SurfaceMapSet& s = mesh.Maps;
    // An empty set can take any type, so it is set here; a filled one must already match, and on a
    // mismatch nothing has been changed yet.
    if (s.NrOfMaps <= 0) {
        s.MapType = kSmpTypeT;
    } else if (s.MapType != kSmpTypeT) {
        message = kSmpTypeMismatchMessage;
        return false;
    }
    if (s.NrOfMaps > 0)
        AppendSurfaceMaps(mesh, 1);
    else
        AllocateSurfaceMaps(mesh, 1);
    s.NrOfLags = 0;
    // The name is a reference parameter, so the placeholder is also written back to the caller's
    // string.
    if (meshFile.empty())
        meshFile = kSmpNoSourceName;
    s.MapSourceSRF = meshFile;
    SurfaceMap& m = s.Maps.back();
    m.ClusterSize = 0;
    m.ThreshMin = 0.0f;
    m.ThreshMax = 0.3f;
    m.DF1 = 0;
    m.DF2 = 0;
    m.MapReserved = 0;
    m.MapName = "Curvature";
    return true;
}

bool ColorByCurvatureInModel(SurfaceModel& model, bool asMap, std::string& message)
{
    message.clear();
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh)
        return false;
    // This path reports true even if the classifier returned early because the arrays did not fit.
    if (!asMap) {
        ClassifyMeshCurvature(*mesh, ColoringGeometryOf(model, *mesh), model.m_nConvexConcaveBias);
        return true;
    }
    if (!PrepareCurvatureMap(*mesh, model.m_strMeshFile, message))
        return false;
    SurfaceMapSet& s = mesh->Maps;
    const int m = s.NrOfMaps;
    // The classifier writes one float per vertex unchecked, so a slot of another size is treated
    // as having no values.
    float* values = s.Maps.back().MapValues.size() == static_cast<std::size_t>(std::max(mesh->NrOfVertices, 0))
                        ? s.Maps.back().MapValues.data()
                        : nullptr;
    // Without usable value storage, or on a grid, this recolours the vertices from the mesh's own
    // geometry with no bias, and the new slot's values are not written.
    if (mesh->IndirectMesh != 0 || !values)
        ClassifyMeshCurvature(*mesh, SamplingGeometryOf(*mesh), 0);
    else
        ClassifyMeshCurvature(*mesh, ColoringGeometryOf(model, *mesh), model.m_nConvexConcaveBias, values);
    s.NrOfMapVertices = mesh->NrOfVertices;
    // Raised after the values are written, so the count does not include the slot while it is
    // being filled.
    s.NrOfMaps = m + 1;
    return true;
}

void ResetMeshColors(SurfaceMesh& mesh)
{
    if (mesh.IndirectMesh != 0)
        return;
    for (std::int32_t& c : mesh.VertexColors)
        if (c >= 0)
            c = 0;
}

void ResetCurvatureColors(SurfaceMesh& mesh, bool all)
{
    // Unlike the other resets, this one also clears negative codes, so hidden vertices become
    // visible.
    if (all) {
        if (mesh.IndirectMesh == 0)
            std::fill(mesh.VertexColors.begin(), mesh.VertexColors.end(), 0);
        return;
    }
    for (std::int32_t& c : mesh.VertexColors) {
        // Patch 10013 becomes 10012 and keeps its patch, while overlay 1003 and packed colours
        // fall through to 0.
        if (c == 0 || c == 1 || (c >= kPatchCodeBase && c < kPatchCodeBase + 2 * kPatchColors))
            c -= c % 2;
        else if (c >= 0)
            c = 0;
    }
}

// ---- Read func -----------------------------------------------------------------------

VolumeMapChoice ChooseVolumeMap(const VolumeMapColoringSource& s)
{
    // A float map with a non-empty box wins whatever the show flags say.
    if (s.floatMap.values && s.floatMap.xEnd >= s.floatMap.xStart && s.floatMap.yEnd >= s.floatMap.yStart &&
        s.floatMap.zEnd >= s.floatMap.zStart)
        return VolumeMapChoice::Float;
    // The first byte map is required even when only the second is shown.
    if (!s.byteMap1)
        return VolumeMapChoice::None;
    if (s.showMap1 && s.showMap2)
        return s.byteMap2 ? VolumeMapChoice::Both : VolumeMapChoice::None;
    if (s.showMap1)
        return VolumeMapChoice::First;
    if (s.showMap2 && s.byteMap2)
        return VolumeMapChoice::Second;
    return VolumeMapChoice::None;
}

int OverlayColorIndex(float value, float threshMin, float threshMax)
{
    // Written as a negation so that NaN thresholds also leave here, before the division.
    if (!(threshMax > threshMin))
        return 9;
    // With thresholds 0.4 and 0.8, a value of 0.6 gives 4.5 and index 4. Values at or past the
    // upper threshold, and NaN, give 9 before the integer conversion.
    const double t = (static_cast<double>(value) - threshMin) / (static_cast<double>(threshMax) - threshMin) * 9.0;
    if (!(t < 9.0))
        return 9;
    return std::max(0, static_cast<int>(t));
}

int LagColorIndex(float lag, int mapLags)
{
    if (mapLags <= 1 || !(lag > 0.0f))
        return 0;
    // With 12 lags, lag 3 gives 3 / 11 x 19 = 5.18 and index 5; lag 11 gives 19.
    const double t = static_cast<double>(lag) / (mapLags - 1) * 19.0;
    if (!(t < 19.0))
        return 19;
    return static_cast<int>(t);
}

int ProjectVolumeMapToMesh(SurfaceMesh& mesh, const SurfaceSamplingGeometry& g, const VolumeMapColoringSource& src,
                           float depthFrom, float depthTo)
{
    const VolumeMapChoice choice = ChooseVolumeMap(src);
    if (choice == VolumeMapChoice::None || mesh.IndirectMesh != 0 || g.nVertices != mesh.NrOfVertices || !g.x ||
        mesh.VertexColors.size() != static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0)))
        return 0;
    if (src.dimX <= 0 || src.dimY <= 0 || src.dimZ <= 0)
        return 0;
    const bool isFloat = choice == VolumeMapChoice::Float;
    const bool lagColoring = (src.mapType == kSmpTypeLag || src.ccMapFormat != 0) && !src.showCCCorrelationValues;
    const float tMin = src.threshMin, tMax = src.threshMax;
    auto cluster = [&](int x, int y, int z, int only) { return !src.clusterTest || src.clusterTest(x, y, z, only); };
    int changed = 0;
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        std::int32_t& code = mesh.VertexColors[static_cast<std::size_t>(v)];
        if (code < 0)
            continue;
        // Sampling along the inverted normal.
        bool sampled = false;
        int lx = 0, ly = 0, lz = 0;
        double sum = 0.0;
        int count = 0;
        float lastLag = 0.0f;
        // The float map is averaged over the depths, whereas byte maps, the lag and the cluster
        // test use the last point inside the volume. If depthFrom exceeds depthTo nothing is
        // sampled and the code stays.
        for (float d = depthFrom; d <= depthTo; d += 1.0f) {
            const int x = static_cast<int>(g.x[v] - d * g.nx[v] + 0.5f);
            const int y = static_cast<int>(g.y[v] - d * g.ny[v] + 0.5f);
            const int z = static_cast<int>(g.z[v] - d * g.nz[v] + 0.5f);
            if (x < 0 || x >= src.dimX || y < 0 || y >= src.dimY || z < 0 || z >= src.dimZ)
                continue;
            sampled = true;
            lx = x;
            ly = y;
            lz = z;
            if (isFloat && src.floatMap.Inside(x, y, z)) {
                float value = src.floatMap.At(x, y, z);
                // A lag map packs two numbers into one float: -3.45 yields lag 3 and value -0.45.
                // The lag must be taken before the integer part is removed.
                if (src.mapType == kSmpTypeLag) {
                    lastLag = std::fabs(std::trunc(value));
                    value -= std::trunc(value);
                }
                sum += value;
                ++count;
            }
        }
        if (!sampled)
            continue;
        // Voxels are stored with x fastest, then y, then z.
        const std::size_t idx = static_cast<std::size_t>(lx) +
                                static_cast<std::size_t>(src.dimX) *
                                    (static_cast<std::size_t>(ly) + static_cast<std::size_t>(src.dimY) * lz);
        int b = 0, b1 = 0, b2 = 0;
        if (!isFloat) {
            b1 = src.byteMap1 ? src.byteMap1[idx] : 0;
            b2 = src.byteMap2 ? src.byteMap2[idx] : 0;
            if (choice == VolumeMapChoice::First)
                b = b1;
            else if (choice == VolumeMapChoice::Second)
                b = b2;
            else
                b = src.minOfTwo ? std::min(b1, b2) : std::max(b1, b2);
            lastLag = src.lagVolume ? static_cast<float>(static_cast<int>(src.lagVolume[idx]) - 10) : 0.0f;
        }
        // Byte 118 is zero. With a threshold of 0.4, byte 165 gives 47 / 117 = 0.402 and passes,
        // while 164 gives 0.393 and fails. A float map with no sample inside its box gives 0.
        const float j = isFloat ? (count > 0 ? static_cast<float>(sum / count) : 0.0f)
                                : static_cast<float>(b - 118) * kMcByteScale;
        const std::int32_t before = code;
        if (src.positive && j >= tMin) {
            // In this mode a vertex is painted only if both maps pass the cluster test on their
            // own; otherwise it keeps its code rather than falling back to a single-map colour.
            if (src.overlap && src.showMap1 && src.showMap2 && src.pairMode == 2 && choice == VolumeMapChoice::Both) {
                if (cluster(lx, ly, lz, 1) && cluster(lx, ly, lz, 2))
                    code = 1002;
            } else if (cluster(lx, ly, lz, 0)) {
                if (lagColoring) {
                    code = kOverlayCodeBase + LagColorIndex(lastLag, src.mapLags);
                } else if (src.pairMode != 2 || choice != VolumeMapChoice::Both) {
                    if (src.colorScheme < 2)
                        code = kOverlayCodeBase + OverlayColorIndex(j, tMin, tMax);
                    else
                        code = choice == VolumeMapChoice::Second ? 1001 : 1000;
                } else {
                    // The combined byte decided that something passes; the separate values now
                    // decide which map's code is used.
                    const float j1 = static_cast<float>(b1 - 118) * kMcByteScale;
                    const float j2 = static_cast<float>(b2 - 118) * kMcByteScale;
                    if (j1 >= tMin && j2 >= tMin)
                        code = 1002;
                    else if (j1 >= tMin)
                        code = 1000;
                    else if (j2 >= tMin)
                        code = 1001;
                }
            }
        }
        // Runs after the positive test and may overwrite its code when the threshold is zero or
        // below; above zero, a single value cannot pass both.
        if (src.negative) {
            const float k = isFloat ? -j : static_cast<float>(118 - b) * kMcByteScale;
            // Bytes 0 to 10 are not painted, which limits k for byte maps to 107 / 117, about
            // 0.915.
            if ((isFloat || b >= 11) && k >= tMin && cluster(lx, ly, lz, 0)) {
                if (lagColoring)
                    code = kOverlayCodeBase + 10 + std::min(9, LagColorIndex(lastLag, src.mapLags));
                else
                    code = kOverlayCodeBase + 10 + OverlayColorIndex(k, tMin, tMax);
            }
        }
        // Compared with the code before both tests, so repainting the same colour is not counted.
        if (code != before)
            ++changed;
    }
    return changed;
}
