#include "volume/resampling/ObliqueReslice.h"

#include "view2d/render/ObliqueAxes.h"

#include <cmath>
#include <new>

namespace gy {

ResliceFrame MakeResliceFrame(const ResliceSettings& s, int volumeWidth)
{
    ResliceFrame f;
    const ResliceGeometry& g = s.geometry;
    const ObliqueAxes axes = MakeObliqueAxes(
        ObliqueAngles{g.angleTraCor, g.angleTraSag, g.angleSagCor, g.fovX, g.fovY, g.fovZ}, volumeWidth,
        s.signConvention);
    f.matrix = axes.matrix;
    f.normal = axes.normal;
    if (s.talairach) {
        f.centre[0] = static_cast<float>(s.landmarks.point[TalAC][0]);
        f.centre[1] = static_cast<float>(s.landmarks.point[TalAC][1]);
        f.centre[2] = static_cast<float>(s.landmarks.point[TalAC][2]);
    } else {
        f.centre[0] = g.cursorX;
        f.centre[1] = g.cursorY;
        f.centre[2] = g.cursorZ;
    }
    return f;
}

float ResliceSliceOffset(int k, int n, float thickness, float gap)
{
    return (static_cast<float>(k) + 0.5f - static_cast<float>(n) / 2.0f) * (thickness + gap);
}

float ResliceVolumeSliceOffset(int j, float fovZ)
{
    return static_cast<float>(kResliceHalf - j) * fovZ / 256.0f;
}

int SlabSampleCount(float thickness, float gap)
{
    const float h = (thickness + gap) / 2.0f;
    if (!(h > 0.0f) || !(h < 1.0e6f))
        return 0;
    int n = 0;
    while (-h + 0.5f * static_cast<float>(n) < h)
        ++n;
    return n;
}

void ReslicePoint(const ResliceSettings& s, const ResliceFrame& f, float offset, bool wholeVolume, int u, int v,
                  float& x, float& y, float& z)
{
    const C3dPoint m = f.matrix.Transform(static_cast<float>(u), 0.0f, static_cast<float>(v));
    const float qx = offset * f.normal.x + m.x;
    const float qy = offset * f.normal.y + m.y;
    const float qz = offset * f.normal.z + m.z;
    if (!s.talairach) {
        x = f.centre[0] + qx;
        y = f.centre[1] + qy;
        z = f.centre[2] + qz;
        return;
    }
    TalairachToLandmarkSpace(s.landmarks, 128.0f + qx, 128.0f + qy, 128.0f + qz, x, y, z);
    if (!wholeVolume)
        y = f.centre[1] + qy;
}

bool ResliceCoordinateTables::Reset()
{
    const std::size_t n = std::size_t(kResliceSide) * kResliceSide;
    try {
        x.assign(n, -1);
        y.assign(n, -1);
        z.assign(n, -1);
    } catch (const std::bad_alloc&) {
        x.clear();
        y.clear();
        z.clear();
        return false;
    }
    return true;
}

namespace {

inline std::int16_t ClampedVoxel(float p, int size)
{
    if (!(p >= 0.0f))
        return 0;  // also NaN
    if (!(p < static_cast<float>(size)))
        return static_cast<std::int16_t>(size - 1 > 32767 ? 32767 : size - 1);
    const int i = static_cast<int>(p);
    return static_cast<std::int16_t>(i > 32767 ? 32767 : i);
}

// One pixel's value at a point (slab handled by the caller).
inline float SamplePoint(const VolumeView<std::uint8_t>& v, bool trilinear, float x, float y, float z)
{
    if (trilinear) {
        float f = 0.0f;
        return SampleTrilinear(v, x, y, z, f) ? f : 0.0f;
    }
    int ix, iy, iz;
    if (FloorIndex(x, v.dimX, ix) && FloorIndex(y, v.dimY, iy) && FloorIndex(z, v.dimZ, iz))
        return static_cast<float>(v.At(ix, iy, iz));
    return 0.0f;
}

struct PixelJob {
    const VolumeView<std::uint8_t>& volume;
    const ResliceSettings& s;
    const ResliceFrame& f;
    bool wholeVolume;
    int slabSamples;

    std::uint8_t Pixel(float offset, int u, int v, float& x, float& y, float& z) const
    {
        ReslicePoint(s, f, offset, wholeVolume, u, v, x, y, z);
        if (slabSamples <= 0)
            return static_cast<std::uint8_t>(SamplePoint(volume, s.trilinear, x, y, z));
        const float h = (s.thickness + s.gap) / 2.0f;
        float sum = 0.0f;
        for (int i = 0; i < slabSamples; ++i) {
            float sx, sy, sz;
            ReslicePoint(s, f, offset - h + 0.5f * static_cast<float>(i), wholeVolume, u, v, sx, sy, sz);
            const float sample = SamplePoint(volume, s.trilinear, sx, sy, sz);
            sum += s.trilinear ? sample : std::trunc(sample);
        }
        return static_cast<std::uint8_t>(sum / static_cast<float>(slabSamples));
    }
};

}  // namespace

void ComputeResliceSlice(const VolumeView<std::uint8_t>& volume, const ResliceSettings& settings,
                         const ResliceFrame& frame, float offset, std::uint8_t* out, std::ptrdiff_t stride,
                         ResliceCoordinateTables* tables, int threads)
{
    if (!volume.Valid() || out == nullptr)
        return;
    if (tables != nullptr && !tables->Reset())
        tables = nullptr;
    const PixelJob job{volume, settings, frame, false,
                       settings.slab ? SlabSampleCount(settings.thickness, settings.gap) : 0};
    RunParallelRanges(kResliceSide, threads, [&](int r0, int r1) {
        for (int row = r0; row < r1; ++row) {
            std::uint8_t* line = out + static_cast<std::ptrdiff_t>(row) * stride;
            for (int col = 0; col < kResliceSide; ++col) {
                float x, y, z;
                line[col] = job.Pixel(offset, row - kResliceHalf, col - kResliceHalf, x, y, z);
                if (tables) {
                    const std::size_t i = tables->Index(row, col);
                    tables->x[i] = ClampedVoxel(x, volume.dimX);
                    tables->y[i] = ClampedVoxel(y, volume.dimY);
                    tables->z[i] = ClampedVoxel(z, volume.dimZ);
                }
            }
        }
    });
}

void ComputeCurrentResliceSlice(const VolumeView<std::uint8_t>& volume, const ResliceSettings& settings,
                                std::uint8_t* out, std::ptrdiff_t stride, ResliceCoordinateTables* tables,
                                int threads)
{
    const ResliceFrame frame = MakeResliceFrame(settings, volume.dimX);
    const float offset =
        ResliceSliceOffset(settings.currentSlice - 1, settings.slices, settings.thickness, settings.gap);
    ComputeResliceSlice(volume, settings, frame, offset, out, stride, tables, threads);
}

bool ComputeResliceVolume(const VolumeView<std::uint8_t>& volume, const std::uint8_t* secondBlock,
                          const ResliceSettings& settings, int threads, std::vector<std::uint8_t>& out,
                          std::vector<std::uint8_t>* outBlock, std::string& message)
{
    message.clear();
    if (!volume.Valid()) {
        message = "ERROR: There is no volume to reslice.";
        return false;
    }
    const std::size_t n = std::size_t(kResliceSide) * kResliceSide * kResliceSide;
    const bool withBlock = secondBlock != nullptr && outBlock != nullptr;
    std::vector<std::uint8_t> cube, blockCube;
    try {
        cube.assign(n, 0);
        if (withBlock)
            blockCube.assign(n, 0);
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
    const ResliceFrame frame = MakeResliceFrame(settings, volume.dimX);
    const PixelJob job{volume, settings, frame, true,
                       settings.slab ? SlabSampleCount(settings.thickness, settings.gap) : 0};
    const VolumeView<std::uint8_t> block{secondBlock, volume.dimX, volume.dimY, volume.dimZ};
    std::uint8_t* o = cube.data();
    std::uint8_t* ob = withBlock ? blockCube.data() : nullptr;
    // Split by the output's third index (the grid column), so that every
    // thread writes whole rows.
    RunParallelRanges(kResliceSide, threads, [&](int c0, int c1) {
        for (int col = c0; col < c1; ++col)
            for (int j = 0; j < kResliceSide; ++j) {
                const float offset = ResliceVolumeSliceOffset(j, settings.geometry.fovZ);
                const std::size_t base = (static_cast<std::size_t>(col) * kResliceSide + j) * kResliceSide;
                for (int row = 0; row < kResliceSide; ++row) {
                    float x, y, z;
                    const std::size_t i = base + static_cast<std::size_t>(row);
                    o[i] = job.Pixel(offset, row - kResliceHalf, col - kResliceHalf, x, y, z);
                    if (ob) {
                        int ix, iy, iz;
                        if (FloorIndex(x, volume.dimX, ix) && FloorIndex(y, volume.dimY, iy) &&
                            FloorIndex(z, volume.dimZ, iz))
                            ob[i] = block.At(ix, iy, iz);
                    }
                }
            }
    });
    out.swap(cube);
    if (withBlock)
        outBlock->swap(blockCube);
    return true;
}

bool LimitSeriesExport(int slices, bool& seriesExport, bool& dicomExport)
{
    if (slices > kMaxSeriesSlices) {
        seriesExport = false;
        dicomExport = false;
    }
    return seriesExport;
}

}  // namespace gy
