/*
 * Creates, fills and smooths the per-vertex value maps of a mesh, and packs a correlation and a
 * lag into one float for lag maps. A new map gets a slot from SmpAddSlot, then values sampled from
 * a volume along the normals or taken from the patch codes; another routine turns marked voxels
 * into vertex codes without touching the maps. The shared state is mesh.Maps: AllocateSurfaceMaps
 * and AppendSurfaceMaps add slots but leave NrOfMaps alone, so their caller must raise it, and
 * SurfaceMapSet::Map refuses the new index until then.
 */
#include "surface/maps/SurfaceMaps.h"

#include "app/core/Settings.h"
#include "app/core/WorkerThread.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const char* const kSmpTypeMismatchMessage = "ERROR: Surface maps do not fit - different statistical type.";

namespace {

// Default colours (min, max) by list index; index 5 and later take the last.
const std::uint32_t kSmpDefaultColors[6][2] = {
    {PackSmpColor(0, 0, 100), PackSmpColor(0, 0, 255)},     {PackSmpColor(0, 100, 0), PackSmpColor(0, 255, 0)},
    {PackSmpColor(100, 0, 0), PackSmpColor(255, 0, 0)},     {PackSmpColor(100, 0, 100), PackSmpColor(255, 0, 255)},
    {PackSmpColor(0, 100, 100), PackSmpColor(0, 255, 255)}, {PackSmpColor(100, 100, 0), PackSmpColor(255, 255, 0)},
};

// The voxel index of depth d along -N from P (truncation towards zero).
inline int SmpVoxel(float p, float d, float n)
{
    // Adding 0.5 rounds a non-negative position to the nearest voxel, and a negative d moves along
    // +N: P 10.2 with N 1 gives 8 for d 2 and 11 for d -1.
    return static_cast<int>(p - d * n + 0.5f);
}

// Adds one map slot (allocated or appended) and returns it.
SurfaceMap& SmpAddSlot(SurfaceMesh& mesh)
{
    if (mesh.Maps.NrOfMaps <= 0)
        AllocateSurfaceMaps(mesh, 1);
    else
        AppendSurfaceMaps(mesh, 1);
    // The reference holds only until the vector grows again.
    return mesh.Maps.Maps.back();
}

}  // namespace

void SurfaceMapSet::Free()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. MapType
    // stays, but the creating routines set it anew for the first map.
    std::vector<SurfaceMap>().swap(Maps);
    std::vector<std::int32_t>().swap(ShownMaps);
    MapFileName.clear();
    ReadFrom.clear();
    NrOfMaps = 0;
    NrOfShownMaps = 0;
}

SurfaceMap* SurfaceMapSet::Map(int index)
{
    // Checks both the count and the vector, since the vector holds one slot more than NrOfMaps
    // while a map is being created.
    if (index < 0 || index >= NrOfMaps || static_cast<std::size_t>(index) >= Maps.size())
        return nullptr;
    return &Maps[static_cast<std::size_t>(index)];
}

const SurfaceMap* SurfaceMapSet::Map(int index) const
{
    return const_cast<SurfaceMapSet*>(this)->Map(index);
}

SurfaceMap DefaultSurfaceMap(int index, int nrOfVertices)
{
    SurfaceMap m;
    const int row = std::clamp(index, 0, 5);
    m.ColorMin = kSmpDefaultColors[row][0];
    m.ColorMax = kSmpDefaultColors[row][1];
    m.MapValues.assign(static_cast<std::size_t>(std::max(nrOfVertices, 0)), 0.0f);
    return m;
}

void AllocateSurfaceMaps(SurfaceMesh& mesh, int n)
{
    SurfaceMapSet& s = mesh.Maps;
    s.Maps.clear();
    for (int i = 0; i < n; ++i)
        s.Maps.push_back(DefaultSurfaceMap(i, mesh.NrOfVertices));
    s.MapFileName = kSmpUntitledFile;
    s.ReadFrom.clear();
    s.NrOfShownMaps = 0;
    s.ShownMaps.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
}

void AppendSurfaceMaps(SurfaceMesh& mesh, int n)
{
    SurfaceMapSet& s = mesh.Maps;
    // Brings the vector to the counted length first, so that new slots follow the counted maps:
    // with NrOfMaps 3 the next slot has index 3 and takes colour row 3.
    s.Maps.resize(static_cast<std::size_t>(std::max(s.NrOfMaps, 0)));
    const int first = static_cast<int>(s.Maps.size());
    for (int i = 0; i < n; ++i)
        s.Maps.push_back(DefaultSurfaceMap(first + i, mesh.NrOfVertices));
    s.NrOfShownMaps = 0;
    s.ShownMaps.assign(s.Maps.size(), 0);
}

void FreeSurfaceMaps(SurfaceMesh& mesh)
{
    mesh.Maps.Free();
}

int LagOfCodedValue(float v)
{
    const float lag = std::fabs(std::trunc(v)) * 0.001f + 0.5f;
    // Only NaN differs from itself. It must not reach the conversion to int, which is undefined
    // for it and for values too large, hence the limit below.
    if (!(lag == lag))
        return 0;
    return lag >= static_cast<float>(kMaxCodedLag) ? kMaxCodedLag : static_cast<int>(lag);
}

float CorrelationOfCodedValue(float v)
{
    return v - std::trunc(v);
}

// The lag takes the sign of r so that both parts can be recovered; r 0 counts as positive. The
// size of r must stay below 1: -0.4 with 3000 gives -3000.4, but 1 gives 3001, which decodes to
// correlation 0.
float LagCodedValue(float r, float lag1000)
{
    return r >= 0.0f ? r + lag1000 : r - lag1000;
}

// x runs fastest, then y, then z, and the bounds are inclusive. Callers must ask Inside first.
// With x from 10 to 12, y from 5 to 8 and z from 0, At(11, 6, 1) reads element 1 + 3 * (1 + 4 * 1)
// = 16.
float SurfaceMapVolume::At(int x, int y, int z) const
{
    const std::size_t nx = static_cast<std::size_t>(xEnd - xStart + 1);
    const std::size_t ny = static_cast<std::size_t>(yEnd - yStart + 1);
    return values[static_cast<std::size_t>(x - xStart) +
                  nx * (static_cast<std::size_t>(y - yStart) + ny * static_cast<std::size_t>(z - zStart))];
}

SurfaceSamplingGeometry SamplingGeometryOf(const SurfaceMesh& mesh)
{
    SurfaceSamplingGeometry g;
    // Arrays that do not match the counts yield a default geometry. Otherwise the pointers borrow
    // the mesh's arrays and become invalid when those are reallocated.
    if (!mesh.ArraysMatchCounts())
        return g;
    g.x = mesh.VertexX.data();
    g.y = mesh.VertexY.data();
    g.z = mesh.VertexZ.data();
    g.nx = mesh.NormalX.data();
    g.ny = mesh.NormalY.data();
    g.nz = mesh.NormalZ.data();
    g.nVertices = mesh.NrOfVertices;
    return g;
}

void SampleMapAlongNormals(const SurfaceMapVolume& map, const SurfaceSamplingGeometry& g, float depthFrom,
                           float depthTo, float* out)
{
    const bool lag = map.mapType == kSmpTypeLag;
    for (int v = 0; v < g.nVertices; ++v) {
        out[v] = 0.0f;
        if (depthFrom > depthTo || !map.values)
            continue;
        double sum = 0.0, lagSum = 0.0;
        int count = 0;
        // Both ends are included: -1 to 3 reads five depths.
        for (float d = depthFrom; d <= depthTo; d += 1.0f) {
            const int x = SmpVoxel(g.x[v], d, g.nx[v]);
            const int y = SmpVoxel(g.y[v], d, g.ny[v]);
            const int z = SmpVoxel(g.z[v], d, g.nz[v]);
            if (!map.Inside(x, y, z))
                continue;
            const float s = map.At(x, y, z);
            // Zero means no value and is not counted, so samples 0, 2 and 4 average to 3.
            if (s == 0.0f)
                continue;
            ++count;
            if (lag) {
                // The parts are averaged apart, since the lags of packed values with opposite
                // signs would cancel. The volume holds whole lags, the map lags times 1000: 2.4
                // and -4.2 give correlation 0.1 and lag 3, stored as 3000.1.
                sum += s - std::trunc(s);
                lagSum += std::fabs(std::trunc(s));
            } else {
                sum += s;
            }
        }
        if (count == 0)
            continue;
        if (lag) {
            const float r = static_cast<float>(sum / count);
            const float lag1000 = 1000.0f * std::trunc(static_cast<float>(lagSum / count));
            out[v] = LagCodedValue(r, lag1000);
        } else {
            out[v] = static_cast<float>(sum / count);
        }
    }
}

bool CreateSMPFrom3DMap(SurfaceMesh& mesh, const SurfaceMapVolume& map, const SurfaceSamplingGeometry& geometry,
                        float depthFrom, float depthTo, const std::string& sourceName, std::string& message)
{
    message.clear();
    if (!map.values || map.xEnd < map.xStart || map.yEnd < map.yStart || map.zEnd < map.zStart)
        return false;
    SurfaceMapSet& s = mesh.Maps;
    // One type holds for the whole set. The tests come before the slot is added, so a refusal
    // leaves the maps as they were.
    if (s.NrOfMaps > 0 && s.MapType != map.mapType) {
        message = kSmpTypeMismatchMessage;
        return false;
    }
    if (s.NrOfMaps <= 0)
        s.MapType = map.mapType;
    SurfaceMap& m = SmpAddSlot(mesh);
    s.NrOfLags = map.lags;
    s.MapSourceSRF = sourceName.empty() ? kSmpNoSourceName : sourceName;
    m.ClusterSize = 50;
    m.ThreshMin = map.threshMin;
    m.ThreshMax = map.threshMax;
    m.DF1 = map.df1;
    m.DF2 = map.df2;
    m.MapReserved = 0;
    m.MapName = kSmpDefaultName;
    // With an indirect mesh or a geometry of another size the map is still added, its values left
    // at 0. The size test also keeps the sampling within MapValues.
    if (mesh.IndirectMesh == 0 && geometry.nVertices == mesh.NrOfVertices)
        SampleMapAlongNormals(map, geometry, depthFrom, depthTo, m.MapValues.data());
    s.NrOfMaps += 1;
    s.NrOfMapVertices = mesh.NrOfVertices;
    return true;
}

bool CreateSMPFromMeshColors(SurfaceMesh& mesh, const std::string& sourceName, std::string& message)
{
    message.clear();
    SurfaceMapSet& s = mesh.Maps;
    if (s.NrOfMaps > 0 && s.MapType != kSmpTypeT) {
        message = kSmpTypeMismatchMessage;
        return false;
    }
    if (s.NrOfMaps <= 0)
        s.MapType = kSmpTypeT;
    SurfaceMap& m = SmpAddSlot(mesh);
    s.NrOfLags = 0;
    s.MapSourceSRF = sourceName.empty() ? kSmpNoSourceName : sourceName;
    m.ClusterSize = 0;
    m.UseCluster = 0;
    m.ThreshMin = 0.1f;
    m.ThreshMax = 0.5f;
    m.DF1 = m.DF2 = m.MapReserved = 0;
    m.MapName = "<SMPfromMeshColors>";
    if (mesh.IndirectMesh == 0 && mesh.VertexColors.size() == m.MapValues.size())
        for (std::size_t v = 0; v < m.MapValues.size(); ++v)
            m.MapValues[v] = mesh.VertexColors[v] >= kPatchCodeBase ? 1.0f : 0.0f;
    s.NrOfMaps += 1;
    s.NrOfMapVertices = mesh.NrOfVertices;
    return true;
}

int ProjectMarkedVoxelsToMesh(SurfaceMesh& mesh, const SurfaceSamplingGeometry& g, const std::uint8_t* volume,
                              int dimX, int dimY, int dimZ, float depthFrom, float depthTo, int index)
{
    if (!volume || dimX <= 0 || dimY <= 0 || dimZ <= 0 || mesh.IndirectMesh != 0)
        return 0;
    if (g.nVertices != mesh.NrOfVertices || mesh.VertexColors.size() != static_cast<std::size_t>(g.nVertices))
        return 0;
    const std::int32_t code = kPatchCodeBase + 2 * index;
    int marked = 0;
    for (int v = 0; v < g.nVertices; ++v) {
        for (float d = depthFrom; d <= depthTo; d += 1.0f) {
            // Positions outside the volume read the nearest border voxel here, whereas
            // SampleMapAlongNormals skips them.
            const int x = std::clamp(SmpVoxel(g.x[v], d, g.nx[v]), 0, dimX - 1);
            const int y = std::clamp(SmpVoxel(g.y[v], d, g.ny[v]), 0, dimY - 1);
            const int z = std::clamp(SmpVoxel(g.z[v], d, g.nz[v]), 0, dimZ - 1);
            const std::size_t at = static_cast<std::size_t>(x) +
                                   static_cast<std::size_t>(dimX) *
                                       (static_cast<std::size_t>(y) + static_cast<std::size_t>(dimY) * z);
            // The first marked voxel is enough: the break keeps a vertex from being counted twice,
            // and a vertex without one keeps its code.
            if (volume[at] > 224) {
                mesh.VertexColors[static_cast<std::size_t>(v)] = code;
                ++marked;
                break;
            }
        }
    }
    return marked;
}

void SmoothSMP(SurfaceMesh& mesh, int mapIndex, bool significance, bool lags, bool lagsCircular)
{
    SurfaceMapSet& s = mesh.Maps;
    SurfaceMap* m = s.Map(mapIndex);
    if (!m || m->MapValues.empty())
        return;
    const std::vector<float>& old = m->MapValues;
    const std::size_t nv =
        std::min({static_cast<std::size_t>(std::max(s.NrOfMapVertices, 0)), old.size(), mesh.Neighbors.size()});
    // Starts as a copy, so vertices without neighbours or beyond nv keep their values.
    std::vector<float> out(old);
    const float* values = old.data();
    const auto size = static_cast<std::uint32_t>(old.size());
    const bool lagMap = s.MapType == kSmpTypeLag;
    // lagsCircular outranks lags; with neither, a vertex keeps its own lag.
    const int mode = lagsCircular ? 2 : (lags ? 1 : 0);
    const double twoPi = 2.0 * std::numbers::pi;
    // Each vertex's new value reads only old values: the two halves of the
    // vertices can run at once.
    auto smooth = [&](int first, int end) {
        for (std::size_t i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(end); ++i) {
            const MeshVertexRing& ring = mesh.Neighbors[i];
            const int n = std::clamp(ring.count, 0, 12);
            if (n == 0)
                continue;
            if (!lagMap) {
                // Zero values add nothing: no test needed for them here.
                float sum = 0.0f;
                for (int k = 0; k < n; ++k) {
                    // The unsigned cast turns a negative index into a large one, so one test
                    // catches both ends. Such a neighbour adds 0 but still counts in n. The
                    // vertex's own value takes no part: neighbours 0, 0, 3 and 3 give 1.5.
                    const auto j = static_cast<std::uint32_t>(ring.neighbour[k]);
                    sum += j < size ? values[j] : 0.0f;
                }
                out[i] = sum / static_cast<float>(n);
                continue;
            }
            double rSum = 0.0, lSum = 0.0, sinSum = 0.0, cosSum = 0.0;
            for (int k = 0; k < n; ++k) {
                const auto j = static_cast<std::size_t>(ring.neighbour[k]);
                if (j >= old.size() || old[j] == 0.0f)
                    continue;
                const float sv = old[j];
                rSum += sv - std::trunc(sv);
                const double L = std::fabs(std::trunc(sv)) * 0.001;
                if (mode == 1)
                    lSum += L;
                else if (mode == 2 && s.NrOfLags > 0) {
                    // Lags on a cycle are averaged as angles: with 10 lags, 9 and 1 meet at 0,
                    // where the plain mean would be 5.
                    sinSum += std::sin(twoPi * L / s.NrOfLags);
                    cosSum += std::cos(twoPi * L / s.NrOfLags);
                }
            }
            const float own = old[i];
            const float r = significance ? static_cast<float>(rSum / n) : own - std::trunc(own);
            float lagPart = std::fabs(std::trunc(own));
            if (mode == 1) {
                lagPart = std::trunc(static_cast<float>(lSum / n * 1000.0 + 0.5));
            } else if (mode == 2 && s.NrOfLags > 0) {
                double angle = std::atan2(sinSum / n, cosSum / n);
                // atan2 returns angles from -pi to pi, so negative ones move up one turn; a result
                // that rounds up to the full cycle becomes lag 0 below.
                if (angle < 0.0)
                    angle += twoPi;
                lagPart = std::trunc(static_cast<float>(angle * s.NrOfLags * 1000.0 / twoPi + 0.5));
                if (lagPart >= static_cast<float>(s.NrOfLags) * 1000.0f)
                    lagPart = 0.0f;
            }
            out[i] = LagCodedValue(r, lagPart);
        }
    };
    RunInHalves(nv >= 20000 ? g_nWorkerThreads : 1, 0, static_cast<int>(nv), smooth);
    // Must come after both halves have finished, since they read the old values from this map.
    m->MapValues.swap(out);
}
