/*
 * Converts surface map values between a mesh's vertices and 180 x 360 grids over the directions of
 * a sphere, and stores the grids as .shm bytes. FillSphereMaps goes from vertices to grids and
 * CreateSMPsFromSphereMaps goes back, so values can reach another spherical mesh by way of the
 * model's grids. The file functions work on plain grid vectors and leave the model alone. In the
 * model, the grids and m_nSphereMaps have to change together. CreateSMPsFromSphereMaps does not
 * centre the mesh itself; it relies on the SphereCenter and SphereMapRadius that the model already
 * holds.
 */
#include "surface/morphing/SphereMaps.h"

#include "app/core/WorkerPool.h"
#include "platform/AsciiCase.h"
#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"
#include "surface/maps/SurfaceMaps.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/morphing/LinkedMeshes.h"
#include "surface/morphing/NearestVertices.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

const char* const kShmOpenMessage = "ERROR: Can not open surface statistical map file!";
const char* const kShmVersionMessage =
    "ERROR: This version of spherical surface statistical maps is not supported!\nPlease upgrade to the latest "
    "Gyrolux release.";
const char* const kSphereMapFilledMessage = "Sphere map filled!";

namespace {

// Pi / 180: grid rows and columns count in whole degrees, while sin and cos take radians.
constexpr float kShmToRadians = 0.017453292f;
// The largest .shm read: 4,096 maps.
// The most maps a file holds: the reader takes no larger file, so the writer
// writes none.
constexpr std::size_t kShmMaxMaps = 4096;
// The 4 bytes are the header's two 16-bit fields. One grid takes 64,800 floats or 259,200 bytes,
// so the limit is 1,061,683,204 bytes.
constexpr std::uint64_t kShmMaxBytes = 4 + std::uint64_t{kShmMaxMaps} * kSphereMapBytes;

}  // namespace

// At theta 90 and phi 0 the point lies one radius from the centre along +X. At theta 0 the sine is
// 0, so every phi gives the same point, the pole at +Z.
void SpherePoint(const float center[3], float radius, float theta, float phi, float out[3])
{
    const float t = theta * kShmToRadians, p = phi * kShmToRadians;
    out[0] = center[0] + radius * std::sin(t) * std::cos(p);
    out[1] = center[1] + radius * std::sin(t) * std::sin(p);
    out[2] = center[2] + radius * std::cos(t);
}

// Reads into a local vector and swaps it in as the last step, so each failing return leaves the
// caller's grids as they were. A count of 0 is valid and gives an empty list.
bool ParseShm(std::string_view bytes, std::vector<std::vector<float>>& grids, std::string& message)
{
    ByteReader r(bytes);
    std::uint16_t version = 0, count = 0;
    if (!r.U16(version) || !r.U16(count)) {
        message = "ERROR: The sphere maps file ends before its header.";
        return false;
    }
    if (version >= 2) {
        message = kShmVersionMessage;
        return false;
    }
    // Must come before the grids are allocated: a count of 65,535 in a file of a few bytes would
    // otherwise ask for about 17 GB. The product is formed in 64 bits, where it cannot overflow.
    if (!r.Has(static_cast<std::uint64_t>(count) * kSphereMapBytes)) {
        char text[160];
        std::snprintf(text, sizeof text, "ERROR: The sphere maps file is too short for its %u maps.",
                      static_cast<unsigned>(count));
        message = text;
        return false;
    }
    std::vector<std::vector<float>> read(count, std::vector<float>(kSphereMapValues));
    for (auto& grid : read)
        for (float& f : grid)
            r.F32(f);
    if (r.Failed()) {
        message = "ERROR: The sphere maps file ends before its last map.";
        return false;
    }
    grids.swap(read);
    return true;
}

// The count is narrowed to 16 bits and no grid's own size is written, so both must be checked
// beforehand, as WriteShmFile does.
std::string FormatShm(const std::vector<std::vector<float>>& grids)
{
    ByteWriter w;
    w.U16(1);
    w.U16(static_cast<std::uint16_t>(grids.size()));
    w.Data().reserve(4 + grids.size() * kSphereMapBytes);
    for (const auto& grid : grids)
        for (const float f : grid)
            w.F32(f);
    return w.Data();
}

bool ReadShmFile(const std::string& path, std::vector<std::vector<float>>& grids, std::string& message)
{
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, kShmMaxBytes, error)) {
        // The length is asked for only after the read has failed, to choose the message. A
        // negative length counts as a file that cannot be opened.
        const std::int64_t length = FileLength(path);
        message = length >= 0 && static_cast<std::uint64_t>(length) > kShmMaxBytes
                      ? "ERROR: The sphere maps file is larger than 4096 maps; it is not read."
                      : kShmOpenMessage;
        return false;
    }
    return ParseShm(bytes, grids, message);
}

bool WriteShmFile(const std::string& path, const std::vector<std::vector<float>>& grids, std::string& message)
{
    if (grids.size() > kShmMaxMaps) {
        message = "ERROR: " + std::to_string(grids.size()) + " sphere maps can not be stored: a sphere maps file holds "
                  "at most " + std::to_string(kShmMaxMaps) + " maps. Nothing was written.";
        return false;
    }
    // The grids follow one another without separators, so one of the wrong size would shift the
    // start of all grids after it when the file is read back.
    for (const auto& grid : grids)
        if (grid.size() != static_cast<std::size_t>(kSphereMapValues)) {
            message = "ERROR: A sphere map does not have 180 x 360 values.";
            return false;
        }
    std::string error;
    if (!WriteFileReplacing(path, FormatShm(grids), error)) {
        message = "ERROR: Can not write sphere maps file > " + path + " <" + (error.empty() ? "" : ": " + error);
        return false;
    }
    return true;
}

// The dot must belong to the last path component: "maps.shm/data" has its last dot before the
// slash and gives false, while "maps/data.SHM" gives true.
bool HasShmExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return gy::AsciiEqualsNoCase(path.substr(dot + 1), "shm");
}

SphereMapsOptionsValues SphereMapsOptionsValues::Of(const SurfaceModel& model)
{
    SphereMapsOptionsValues v;
    v.showNegative = model.m_bShowNegativeSMPValues != 0;
    v.overdraw = model.m_bOverdrawSMPMode != 0;
    v.useSphereMaps = model.m_bUseSphereMapsForSMPs != 0;
    v.blendSphereMaps = model.m_bBlendSphereMapsWithSMPs != 0;
    v.bilinear = model.m_bBilinearSphereMaps != 0;
    return v;
}

// Using sphere maps wins over blending them: if both are set, the blend flag is stored as 0, so
// the model does not get both from here.
void SphereMapsOptionsValues::ApplyTo(SurfaceModel& model) const
{
    model.m_bShowNegativeSMPValues = showNegative ? 1 : 0;
    model.m_bOverdrawSMPMode = overdraw ? 1 : 0;
    model.m_bUseSphereMapsForSMPs = useSphereMaps ? 1 : 0;
    model.m_bBlendSphereMapsWithSMPs = blendSphereMaps && !useSphereMaps ? 1 : 0;
    model.m_bBilinearSphereMaps = bilinear ? 1 : 0;
}

// The count is reset with the grids because it is also tested alone, for example by the options
// dialog before it saves.
void FreeSphereMaps(SurfaceModel& model)
{
    model.m_SphereMaps.grids.clear();
    model.m_nSphereMaps = 0;
    model.m_strSphereMapsFile.clear();
}

// Clears the file name, so a caller that wants one kept for these grids has to set it after this
// call. The result of CenterMesh is not looked at: the grids stay in the model even if centring
// fails.
void SetSphereMaps(SurfaceModel& model, std::vector<std::vector<float>> grids)
{
    model.m_SphereMaps.grids = std::move(grids);
    model.m_nSphereMaps = static_cast<std::int32_t>(model.m_SphereMaps.grids.size());
    model.m_strSphereMapsFile.clear();
    CenterMesh(model);
}

// Walks the sphere in steps of one degree, finds the mesh vertices nearest to each point and mixes
// their values. The neighbours are searched once per point and used for all maps, since the maps
// share the same vertices.
bool FillSphereMaps(SurfaceModel& model)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || mesh->Maps.NrOfMaps <= 0 || mesh->NrOfVertices <= 0)
        return false;
    // Takes the smaller of the stated and the stored number of maps, so that the loop below cannot
    // index past the vector.
    const int maps = std::min<int>(mesh->Maps.NrOfMaps, static_cast<int>(mesh->Maps.Maps.size()));
    FreeSphereMaps(model);
    if (!CenterMesh(model))
        return false;
    std::vector<const float*> values;
    for (int k = 0; k < maps; ++k) {
        const std::vector<float>& v = mesh->Maps.Maps[static_cast<std::size_t>(k)].MapValues;
        // A map with fewer values than the mesh has vertices is marked by a null pointer. Its grid
        // then keeps its zeros, and the other maps keep their positions.
        values.push_back(v.size() >= static_cast<std::size_t>(mesh->NrOfVertices) ? v.data() : nullptr);
    }
    std::vector<std::vector<float>> grids(static_cast<std::size_t>(maps), std::vector<float>(kSphereMapValues, 0.0f));
    const VertexPositions positions = VertexPositions::Of(*mesh);
    const float center[3] = {model.SphereCenter[0], model.SphereCenter[1], model.SphereCenter[2]};
    const float radius = model.SphereMapRadius;
    const SurfaceMesh& m = *mesh;
    // Each row starts with a search of the whole mesh, so the rows are independent.
    CWorkerPool::Instance().ParallelForChunks(
        static_cast<int>(CWorkerPool::Instance().Threads()) + 1, 0, kSphereMapRows, 4, [&](int first, int end) {
            // Each chunk of rows has its own search region, so threads do not share it. The grids
            // need no lock, as each row writes only its own cells.
            LocalVertexRegion region;
            for (int t = first; t < end; ++t) {
                int start = -1;
                for (int p = 0; p < kSphereMapColumns; ++p) {
                    float q[3];
                    SpherePoint(center, radius, static_cast<float>(t), static_cast<float>(p), q);
                    // Only the first column searches the whole mesh. Each later one starts from a
                    // vertex found one degree before, which is close by, and looks at a limited
                    // region around it.
                    const ThreeNearestVertices near =
                        p == 0 ? FindThreeNearestVertices(positions, q[0], q[1], q[2])
                               : FindThreeNearestVerticesLocal(m, positions, q[0], q[1], q[2], start,
                                                               kSphereFillRegion, region);
                    start = near.index[1];
                    const int a = near.index[0], b = near.index[1];
                    const float da = near.distance[0], db = near.distance[1];
                    const std::size_t cell = static_cast<std::size_t>(t) * kSphereMapColumns + static_cast<std::size_t>(p);
                    if (a < 0)
                        continue;
                    // The sum is tested because two distances of 0 would give 0 / 0 in the
                    // weights; the nearest vertex's value is then taken as it is.
                    const bool mix = b >= 0 && da + db > 0.0f;
                    for (std::size_t k = 0; k < values.size(); ++k) {
                        const float* v = values[k];
                        if (!v)
                            continue;
                        // Each value is weighted by the other vertex's distance, so the nearer one
                        // counts more. With da 1, db 3, v[a] 8 and v[b] 4 the result is 4 * 1/4 +
                        // 8 * 3/4 = 7.
                        grids[k][cell] = mix ? v[b] * da / (da + db) + v[a] * db / (da + db) : v[a];
                    }
                }
            }
        });
    model.m_SphereMaps.grids = std::move(grids);
    model.m_nSphereMaps = maps;
    return true;
}

// Sets the message only for a map type mismatch and does not clear it otherwise, so a caller that
// tells the two false results apart by the message must pass it in empty.
bool CreateSMPsFromSphereMaps(SurfaceModel& model, std::string& message)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    const int n = std::min<int>(model.m_nSphereMaps, static_cast<int>(model.m_SphereMaps.grids.size()));
    if (!mesh || n <= 0)
        return false;
    SurfaceMapSet& s = mesh->Maps;
    // A mesh without maps takes on the type of the new ones. Existing maps must already have it,
    // because the type is held once for the whole set.
    if (s.NrOfMaps <= 0) {
        s.MapType = kSmpTypeT;
    } else if (s.MapType != kSmpTypeT) {
        message = kSmpTypeMismatchMessage;
        return false;
    }
    // Index of the first new map. With 2 maps present and 3 sphere maps, the new ones go to
    // indices 2 to 4 and NrOfMaps ends as 5.
    const int before = s.NrOfMaps > 0 ? static_cast<int>(s.Maps.size()) : 0;
    if (before > 0)
        AppendSurfaceMaps(*mesh, n);
    else
        AllocateSurfaceMaps(*mesh, n);
    s.NrOfLags = 0;
    if (model.m_strMeshFile.empty())
        model.m_strMeshFile = kSmpNoSourceName;
    s.MapSourceSRF = model.m_strMeshFile;
    // The loop reads the vertex coordinate arrays by index, so they must match the counts.
    // Otherwise the maps are still added, but are not filled from the grids.
    if (mesh->IndirectMesh == 0 && mesh->ArraysMatchCounts()) {
        const bool bilinear = model.m_bBilinearSphereMaps != 0;
        for (int j = 0; j < n; ++j) {
            SurfaceMap& map = s.Maps[static_cast<std::size_t>(before + j)];
            map.ClusterSize = 0;
            map.UseCluster = 0;
            map.ThreshMin = 0.0f;
            map.ThreshMax = 0.5f;
            map.DF1 = map.DF2 = map.MapReserved = 0;
            map.MapName = "<SMPfromSphereMap>";
            const std::vector<float>& grid = model.m_SphereMaps.grids[static_cast<std::size_t>(j)];
            // SphereMapValueAt expects a full grid; for one of another size the new map keeps its
            // place without sampled values.
            if (grid.size() != static_cast<std::size_t>(kSphereMapValues))
                continue;
            map.MapValues.resize(static_cast<std::size_t>(mesh->NrOfVertices), 0.0f);
            for (std::size_t v = 0; v < map.MapValues.size(); ++v) {
                double theta = 0.0, phi = 0.0;
                SphereMapDirection(model.SphereCenter, model.SphereMapRadius, mesh->VertexX[v], mesh->VertexY[v],
                                mesh->VertexZ[v], theta, phi);
                map.MapValues[v] = SphereMapValueAt(grid, theta, phi, bilinear);
            }
        }
    }
    s.NrOfMaps = before + n;
    s.NrOfMapVertices = mesh->NrOfVertices;
    return true;
}

// Replaces the fibres the model held, rather than adding to them.
bool CreateSphereCoordinateLines(SurfaceModel& model)
{
    if (!CenterMesh(model))
        return false;
    std::vector<FiberRecord> fibers;
    auto add = [&](const std::string& name, int points, auto pointAt) {
        FiberRecord f;
        f.visible = 1;
        f.animate = -1;
        f.thickness = 0.5f;
        f.red = 255;
        f.green = 255;
        f.blue = 0;
        f.name = name;
        f.nPoints = points;
        for (int i = 0; i < points; ++i) {
            float q[3];
            pointAt(i, q);
            // Takes 128 off each coordinate for storage as a fibre: a point at 200 is stored as
            // 72.
            f.X.push_back(q[0] - 128.0f);
            f.Y.push_back(q[1] - 128.0f);
            f.Z.push_back(q[2] - 128.0f);
        }
        fibers.push_back(std::move(f));
    };
    // 73 points in steps of 5 degrees run from phi 0 to 360, so the last point closes the circle.
    // Theta 0 and 180 are left out, as their circles would shrink to a point.
    for (int t = 30; t <= 150; t += 30)
        add("Theta " + std::to_string(t), 73, [&](int i, float* q) {
            SpherePoint(model.SphereCenter, model.SphereMapRadius, static_cast<float>(t), static_cast<float>(5 * i), q);
        });
    // 37 points in steps of 5 degrees run from pole to pole, half a circle. The loop ends at 330
    // because 360 would repeat the line of phi 0.
    for (int p = 0; p <= 330; p += 30)
        add("Phi " + std::to_string(p), 37, [&](int i, float* q) {
            SpherePoint(model.SphereCenter, model.SphereMapRadius, static_cast<float>(5 * i), static_cast<float>(p), q);
        });
    model.m_pFibers = std::move(fibers);
    model.m_nFibers = static_cast<std::int32_t>(model.m_pFibers.size());
    model.m_nFiberFileVersion = 2;
    model.m_bShowFibers = 1;
    // The lines are drawn in the volume's frame, not a fitted head frame.
    model.m_bMEGFrameValid = 0;
    return true;
}
