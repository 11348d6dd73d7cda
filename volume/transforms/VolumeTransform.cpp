#include "volume/transforms/VolumeTransform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace gy {

namespace {

const char* const kTablesMissing =
    "WARNING: The sine and cosine tables could not be allocated; the sinc weights were computed directly.";

// Calls f(index, px, py, pz) for every cube voxel, split by slices.
template <class F>
void ForEachCubeVoxel(const C3dMatrix& matrix, int a, int b, int c, int threads, const F& f)
{
    const float ha = 0.5f * static_cast<float>(a), hb = 0.5f * static_cast<float>(b),
                hc = 0.5f * static_cast<float>(c);
    const float zoff = static_cast<float>(CubeThirdAxisOffset(a, b, c));
    RunParallelRanges(kCubeSide, threads, [&](int z0, int z1) {
        for (int z = z0; z < z1; ++z) {
            const float qz = static_cast<float>(z) - hc - zoff;
            for (int y = 0; y < kCubeSide; ++y) {
                const float qy = static_cast<float>(y) - hb;
                std::size_t index = (static_cast<std::size_t>(z) * kCubeSide + y) * kCubeSide;
                for (int x = 0; x < kCubeSide; ++x, ++index) {
                    const C3dPoint p = matrix.Transform(static_cast<float>(x) - ha, qy, qz);
                    f(index, p.x + ha, p.y + hb, p.z + hc);
                }
            }
        }
    });
}

template <class T>
bool Allocate(std::vector<T>& v, std::size_t n, std::string& message)
{
    try {
        v.assign(n, T(0));
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
    return true;
}

}  // namespace

C3dMatrix CubeTransformMatrix(const CubeTransformRequest& request, int a, int b, int c)
{
    return request.inverse ? InverseObliqueMatrix(request.geometry, a, b, c)
                           : ObliqueMatrix(request.geometry, a, b, c);
}

bool TransformVMRToCube(const VolumeView<std::uint8_t>& source, const std::uint8_t* mapBlock,
                        const CubeTransformRequest& request, std::vector<std::uint8_t>& cube,
                        std::vector<std::uint8_t>* mapCube, std::string& message)
{
    message.clear();
    if (!source.Valid()) {
        message = "ERROR: There is no volume to transform.";
        return false;
    }
    const bool withBlock = mapBlock != nullptr && mapCube != nullptr;
    const std::size_t sourceBytes = static_cast<std::size_t>(source.dimX) * source.dimY * source.dimZ;
    OutputGrid<std::uint8_t> grid, blockGrid;
    if (!grid.Prepare(cube, kCubeVoxels, source.data, sourceBytes, message) ||
        (withBlock && !blockGrid.Prepare(*mapCube, kCubeVoxels, mapBlock, sourceBytes, message)))
        return false;
    const Sampler sampler = request.sampler.Choice();
    const SincKernel kernel = KernelForSampler(sampler, request.sampler.sincRadius, SincForm::Table);
    const VolumeView<std::uint8_t> block{mapBlock, source.dimX, source.dimY, source.dimZ};
    const C3dMatrix matrix = CubeTransformMatrix(request, source.dimX, source.dimY, source.dimZ);
    std::uint8_t* out = grid.Data();
    std::uint8_t* outBlock = withBlock ? blockGrid.Data() : nullptr;

    ForEachCubeVoxel(matrix, source.dimX, source.dimY, source.dimZ, request.threads,
                     [&](std::size_t i, float px, float py, float pz) {
                         out[i] = SampleWith<ClampSincToByte>(sampler, kernel, source, px, py, pz);
                         if (outBlock)
                             outBlock[i] = SampleBlockBeside(sampler, block, px, py, pz);
                     });
    grid.Commit();
    if (withBlock)
        blockGrid.Commit();
    if (sampler == Sampler::Sinc && kernel.TablesMissing())
        message = kTablesMissing;
    return true;
}

bool TransformV16ToCube(const VolumeView<std::uint16_t>& source, const CubeTransformRequest& request,
                        std::vector<std::uint16_t>& cube, std::string& message)
{
    message.clear();
    if (!source.Valid()) {
        message = "ERROR: There is no 16-bit volume to transform.";
        return false;
    }
    OutputGrid<std::uint16_t> grid;
    if (!grid.Prepare(cube, kCubeVoxels, source.data,
                      static_cast<std::size_t>(source.dimX) * source.dimY * source.dimZ * 2, message))
        return false;
    const Sampler sampler = request.sampler.Choice();
    const SincKernel kernel = KernelForSampler(sampler, request.sampler.sincRadius, SincForm::Table);
    const C3dMatrix matrix = CubeTransformMatrix(request, source.dimX, source.dimY, source.dimZ);
    std::uint16_t* out = grid.Data();
    ForEachCubeVoxel(matrix, source.dimX, source.dimY, source.dimZ, request.threads,
                     [&](std::size_t i, float px, float py, float pz) {
                         out[i] = SampleWith<ClampSincToU16>(sampler, kernel, source, px, py, pz);
                     });
    grid.Commit();
    if (sampler == Sampler::Sinc && kernel.TablesMissing())
        message = kTablesMissing;
    return true;
}

// ---- maps -------------------------------------------------------------------------

MapSampler::MapSampler(const VolumeView<float>& map, int mapType, const SamplerSettings& settings, SincForm form)
    : m_map(map), m_sampler(settings.Choice()),
      m_kernel(KernelForSampler(settings.Choice(), settings.sincRadius, form))
{
    m_lag = mapType == MapTypeLag && m_sampler != Sampler::Nearest;
    if (!m_lag)
        return;
    const std::size_t n = static_cast<std::size_t>(map.dimX) * map.dimY * map.dimZ;
    try {
        m_lags.resize(n);
        m_fractions.resize(n);
    } catch (const std::bad_alloc&) {
        m_ready = false;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float v = map.data[i];
        const float t = std::trunc(v);
        m_lags[i] = std::fabs(t);
        m_fractions[i] = v - t;
    }
    m_lagView = VolumeView<float>{m_lags.data(), map.dimX, map.dimY, map.dimZ};
    m_fractionView = VolumeView<float>{m_fractions.data(), map.dimX, map.dimY, map.dimZ};
}

float MapSampler::Sample(float px, float py, float pz) const
{
    switch (m_sampler) {
    case Sampler::Nearest: {
        float v = 0.0f;
        SampleNearest(m_map, px, py, pz, v);
        return v;
    }
    case Sampler::Trilinear: {
        if (!m_lag) {
            float v = 0.0f;
            return SampleTrilinear(m_map, px, py, pz, v) ? v : 0.0f;
        }
        float l = 0.0f, r = 0.0f;
        if (!SampleTrilinear(m_lagView, px, py, pz, l) || !SampleTrilinear(m_fractionView, px, py, pz, r))
            return 0.0f;
        const float lag = std::trunc(l + 0.5f);
        return r >= 0.0f ? r + lag : r - lag;
    }
    case Sampler::Sinc: {
        if (!m_lag)
            return static_cast<float>(m_kernel.Sample(m_map, px, py, pz));
        const float l = static_cast<float>(m_kernel.Sample(m_lagView, px, py, pz));
        const float r = static_cast<float>(m_kernel.Sample(m_fractionView, px, py, pz));
        const float lag = std::trunc(l + 0.5f);
        return r >= 0.0f ? r + lag : r - lag;
    }
    }
    return 0.0f;
}

bool CropToNonZeroBox(const float* grid, int gx, int gy, int gz, int maxEnd, int threads, CroppedMap& out)
{
    // Per-slice boxes, joined in slice order: the same for any thread count.
    std::vector<MapBox> slices(static_cast<std::size_t>(gz));
    RunParallelRanges(gz, threads, [&](int z0, int z1) {
        for (int z = z0; z < z1; ++z) {
            MapBox b;
            for (int y = 0; y < gy; ++y) {
                const float* row = grid + (static_cast<std::size_t>(z) * gy + y) * gx;
                for (int x = 0; x < gx; ++x)
                    if (row[x] != 0.0f) {
                        b.xStart = std::min(b.xStart, x);
                        b.xEnd = std::max(b.xEnd, x);
                        b.yStart = std::min(b.yStart, y);
                        b.yEnd = std::max(b.yEnd, y);
                        b.zStart = std::min(b.zStart, z);
                        b.zEnd = std::max(b.zEnd, z);
                    }
            }
            slices[static_cast<std::size_t>(z)] = b;
        }
    });
    MapBox box;
    bool any = false;
    for (const MapBox& b : slices)
        if (b.zStart != 4096) {
            any = true;
            box.xStart = std::min(box.xStart, b.xStart);
            box.xEnd = std::max(box.xEnd, b.xEnd);
            box.yStart = std::min(box.yStart, b.yStart);
            box.yEnd = std::max(box.yEnd, b.yEnd);
            box.zStart = std::min(box.zStart, b.zStart);
            box.zEnd = std::max(box.zEnd, b.zEnd);
        }
    box.xEnd = std::min(box.xEnd, maxEnd);
    box.yEnd = std::min(box.yEnd, maxEnd);
    box.zEnd = std::min(box.zEnd, maxEnd);
    out.values.clear();
    out.box = box;
    if (!any || !box.Valid()) {
        out.box = MapBox{};
        return true;
    }
    try {
        out.values.resize(box.Size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t k = 0;
    for (int z = box.zStart; z <= box.zEnd; ++z)
        for (int y = box.yStart; y <= box.yEnd; ++y) {
            const float* row = grid + (static_cast<std::size_t>(z) * gy + y) * gx;
            for (int x = box.xStart; x <= box.xEnd; ++x)
                out.values[k++] = row[x];
        }
    return true;
}

bool JoinCroppedMaps(std::vector<CroppedMap>& maps, TransformedMaps& out)
{
    MapBox box;
    bool any = false;
    for (const CroppedMap& m : maps)
        if (m.box.Valid()) {
            any = true;
            box.xStart = std::min(box.xStart, m.box.xStart);
            box.xEnd = std::max(box.xEnd, m.box.xEnd);
            box.yStart = std::min(box.yStart, m.box.yStart);
            box.yEnd = std::max(box.yEnd, m.box.yEnd);
            box.zStart = std::min(box.zStart, m.box.zStart);
            box.zEnd = std::max(box.zEnd, m.box.zEnd);
        }
    if (!any)
        box = MapBox{0, 0, 0, 0, 0, 0};  // a valid box for a map without values
    const std::size_t size = box.Size();
    std::vector<float> values;
    try {
        values.assign(size * maps.size(), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const CroppedMap& m = maps[i];
        if (!m.box.Valid())
            continue;
        float* dst = values.data() + i * size;
        std::size_t k = 0;
        for (int z = m.box.zStart; z <= m.box.zEnd; ++z)
            for (int y = m.box.yStart; y <= m.box.yEnd; ++y)
                for (int x = m.box.xStart; x <= m.box.xEnd; ++x)
                    dst[box.Index(x, y, z)] = m.values[k++];
        std::vector<float>().swap(maps[i].values);
    }
    out.maps = static_cast<int>(maps.size());
    out.box = box;
    out.values.swap(values);
    return true;
}

bool TransformMapsToCube(const MapSet& source, int dimX, int dimY, int dimZ, const CubeTransformRequest& request,
                         TransformedMaps& out, std::string& message)
{
    message.clear();
    if (!source.Valid() || dimX <= 0 || dimY <= 0 || dimZ <= 0) {
        message = "ERROR: There is no 3D map to transform.";
        return false;
    }
    std::vector<float> grid;
    if (!Allocate(grid, kCubeVoxels, message))
        return false;
    const C3dMatrix matrix = CubeTransformMatrix(request, dimX, dimY, dimZ);
    const float bx = static_cast<float>(source.box.xStart), by = static_cast<float>(source.box.yStart),
                bz = static_cast<float>(source.box.zStart);
    std::vector<CroppedMap> cropped(static_cast<std::size_t>(source.maps));
    for (int i = 0; i < source.maps; ++i) {
        const MapSampler sampler(source.Map(i), source.mapType, request.sampler, SincForm::Direct);
        if (!sampler.Ready()) {
            message = "Insufficient memory!";
            return false;
        }
        float* g = grid.data();
        ForEachCubeVoxel(matrix, dimX, dimY, dimZ, request.threads, [&](std::size_t k, float px, float py, float pz) {
            g[k] = sampler.Sample(px - bx, py - by, pz - bz);
        });
        if (!CropToNonZeroBox(g, kCubeSide, kCubeSide, kCubeSide, 254, request.threads, cropped[i])) {
            message = "Insufficient memory!";
            return false;
        }
    }
    std::vector<float>().swap(grid);
    if (!JoinCroppedMaps(cropped, out)) {
        message = "Insufficient memory!";
        return false;
    }
    return true;
}

}  // namespace gy
