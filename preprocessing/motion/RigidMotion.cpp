#include "preprocessing/motion/RigidMotion.h"

#include "math/3dMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace gy {

namespace {

// Positions this close outside a border count as on it (rounding of the
// millimetre round trip at zero motion).
constexpr float kRigidBorderTolerance = 1.0e-4f;

// Radians per degree, as the rotations take them.
constexpr float kRigidDegree = 0.0174532925199f;

// The cell of one axis under the border rule: lower index, fraction and the
// step to the upper neighbour (0 for an axis of one voxel).
bool RigidBorderCell(float p, int size, int& index, float& fraction, int& step)
{
    const float top = static_cast<float>(size - 1);
    if (!(p >= -kRigidBorderTolerance && p <= top + kRigidBorderTolerance))
        return false;
    if (size == 1) {
        index = 0;
        fraction = 0.0f;
        step = 0;
        return true;
    }
    step = 1;
    if (p <= 0.0f) {
        index = 0;
        fraction = 0.0f;
    } else if (p >= top) {
        index = size - 2;
        fraction = 1.0f;
    } else {
        index = static_cast<int>(p);
        fraction = p - static_cast<float>(index);
    }
    return true;
}

C3dMatrix RigidMatrix(const MotionParameters& p)
{
    C3dMatrix m;
    m.Translate(-p[0], -p[1], -p[2]);
    m.Rotate(-p[3], -p[4], -p[5]);
    return m;
}

// The partial sums of one range of slices of a gradient pass.
struct RigidGradientSums {
    double sum[6] = {0, 0, 0, 0, 0, 0};
    std::int32_t count = 0;
};

}  // namespace

bool SampleTrilinearOnBorder(const VolumeView<std::uint16_t>& v, float px, float py, float pz, float& out)
{
    int ix, iy, iz, sx, sy, sz;
    float fx, fy, fz;
    if (!RigidBorderCell(px, v.dimX, ix, fx, sx) || !RigidBorderCell(py, v.dimY, iy, fy, sy) ||
        !RigidBorderCell(pz, v.dimZ, iz, fz, sz))
        return false;
    const std::size_t dx = static_cast<std::size_t>(sx);
    const std::size_t dy = static_cast<std::size_t>(sy) * static_cast<std::size_t>(v.dimX);
    const std::size_t dz = static_cast<std::size_t>(sz) * static_cast<std::size_t>(v.dimX) *
                           static_cast<std::size_t>(v.dimY);
    const std::uint16_t* q = v.data + v.Index(ix, iy, iz);
    const float c000 = q[0], c100 = q[dx], c010 = q[dy], c110 = q[dy + dx];
    const float c001 = q[dz], c101 = q[dz + dx], c011 = q[dz + dy], c111 = q[dz + dy + dx];
    const float c00 = c000 + fx * (c100 - c000), c10 = c010 + fx * (c110 - c010);
    const float c01 = c001 + fx * (c101 - c001), c11 = c011 + fx * (c111 - c011);
    const float c0 = c00 + fy * (c10 - c00), c1 = c01 + fy * (c11 - c01);
    out = c0 + fz * (c1 - c0);
    return true;
}

void ResampleRigid(const MotionGrid& grid, const std::uint16_t* source, std::uint16_t* destination,
                   const MotionParameters& p, Sampler sampler, const SincKernel& kernel, int threads)
{
    const C3dMatrix m = RigidMatrix(p);
    const VolumeView<std::uint16_t> view{source, grid.dimX, grid.dimY, grid.dimZ};
    const float hx = static_cast<float>(grid.dimX) / 2.0f, hy = static_cast<float>(grid.dimY) / 2.0f,
                hz = static_cast<float>(grid.dimZ) / 2.0f;
    const float sx = grid.spacingX, sy = grid.spacingY, sz = grid.spacingZ;
    RunParallelRanges(grid.dimZ, threads, [&](int first, int end) {
        for (int z = first; z < end; ++z) {
            const float cz = (static_cast<float>(z) - hz) * sz;
            for (int y = 0; y < grid.dimY; ++y) {
                const float cy = (static_cast<float>(y) - hy) * sy;
                std::uint16_t* out = destination + view.Index(0, y, z);
                for (int x = 0; x < grid.dimX; ++x) {
                    const float cx = (static_cast<float>(x) - hx) * sx;
                    const C3dPoint q = m.Transform(cx, cy, cz);
                    const float px = hx + q.x / sx, py = hy + q.y / sy, pz = q.z / sz + hz;
                    std::uint16_t value = 0;
                    switch (sampler) {
                    case Sampler::Nearest:
                        SampleNearest(view, px, py, pz, value);
                        break;
                    case Sampler::Trilinear: {
                        float f;
                        if (SampleTrilinearOnBorder(view, px, py, pz, f))
                            value = static_cast<std::uint16_t>(f);
                        break;
                    }
                    case Sampler::Sinc:
                        value = ClampSincToU16(kernel.Sum(view, px, py, pz));
                        break;
                    }
                    out[x] = value;
                }
            }
        }
    });
}

// ---- the shared model ---------------------------------------------------------

RigidMotionModel::RigidMotionModel(const MotionGrid& grid, Sampler sampler, int threads)
    : m_grid(grid), m_sampler(sampler), m_threads(std::max(1, threads)),
      m_kernel(sampler == Sampler::Sinc ? 3 : 0, SincForm::Table)
{
    const std::size_t n = grid.Voxels();
    if (n == 0)
        return;
    try {
        for (auto& d : m_derivative)
            d.assign(n, 0.0f);
        m_source.assign(n, 0);
        m_resampled.assign(n, 0);
    } catch (const std::bad_alloc&) {
        for (auto& d : m_derivative)
            std::vector<float>().swap(d);
        std::vector<std::uint16_t>().swap(m_source);
        std::vector<std::uint16_t>().swap(m_resampled);
        return;
    }
    m_valid = true;
}

RigidMotionModel::~RigidMotionModel() = default;

const float* RigidMotionModel::DerivativeVolume(int j) const
{
    if (j < 1 || j > 6 || !m_valid)
        return nullptr;
    return m_derivative[j - 1].data();
}

void RigidMotionModel::Resample(const std::uint16_t* source, std::uint16_t* destination,
                                const MotionParameters& p) const
{
    ResampleRigid(m_grid, source, destination, p, m_sampler, m_kernel, m_threads);
}

// ---- FMR ---------------------------------------------------------------------------

FmrMotionModel::FmrMotionModel(const MotionGrid& grid, Sampler sampler, const int steps[3], int threshold,
                               int threads)
    : RigidMotionModel(grid, sampler, threads), m_threshold(threshold)
{
    for (int i = 0; i < 3; ++i)
        m_steps[i] = std::max(1, steps[i]);
}

MotionFitGrid FmrMotionModel::FitGrid() const
{
    MotionFitGrid g;
    g.dimX = m_grid.dimX;
    g.dimY = m_grid.dimY;
    g.dimZ = m_grid.dimZ;
    g.stepX = m_steps[0];
    g.stepY = m_steps[1];
    g.stepZ = m_steps[2];
    g.intensityThreshold = m_threshold;
    return g;
}

void FmrMotionModel::ComputeFMRMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving,
                                               std::uint16_t* output, const MotionParameters& p)
{
    Resample(moving, output, p);
    const int X = m_grid.dimX, Y = m_grid.dimY, Z = m_grid.dimZ;
    const std::size_t plane = static_cast<std::size_t>(X) * static_cast<std::size_t>(Y);
    const float hx = static_cast<float>(X) / 2.0f, hy = static_cast<float>(Y) / 2.0f,
                hz = static_cast<float>(Z) / 2.0f;
    const int sx = m_steps[0], sy = m_steps[1], sz = m_steps[2];
    const float mmX = m_grid.spacingX, mmY = m_grid.spacingY, mmZ = m_grid.spacingZ;
    const int threshold = m_threshold;
    float* d[6];
    for (int j = 0; j < 6; ++j)
        d[j] = m_derivative[j].data();
    const int threads = std::max(1, std::min(m_threads, Z));
    std::vector<RigidGradientSums> partial(static_cast<std::size_t>(threads));
    // Slice ranges: each range clears its slices of the six volumes, then
    // fills the voxels of the fit grid among them.
    std::vector<int> bounds(static_cast<std::size_t>(threads) + 1);
    for (int i = 0; i <= threads; ++i)
        bounds[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long long>(Z) * i / threads);
    RunParallelRanges(threads, threads, [&](int firstRange, int endRange) {
        for (int r = firstRange; r < endRange; ++r) {
            RigidGradientSums& s = partial[static_cast<std::size_t>(r)];
            const int z0 = bounds[static_cast<std::size_t>(r)], z1 = bounds[static_cast<std::size_t>(r) + 1];
            for (int j = 0; j < 6; ++j)
                std::memset(d[j] + static_cast<std::size_t>(z0) * plane, 0,
                            static_cast<std::size_t>(z1 - z0) * plane * sizeof(float));
            for (int z = z0; z < z1; ++z) {
                if (z < 1 || z >= Z - 1 || (z - 1) % sz != 0)
                    continue;
                const float cz = static_cast<float>(z) - hz + p[2];
                const float uz = std::fabs(cz) < 2.0f ? 0.0f : 2.0f * cz / static_cast<float>(Z);
                const float mz = std::fabs(cz) < 2.0f ? 0.0f : (static_cast<float>(z) - hz) * mmZ;
                for (int y = 2; y < Y - 2; y += sy) {
                    const float cy = static_cast<float>(y) - hy + p[1];
                    const float uy = std::fabs(cy) < 2.0f ? 0.0f : 2.0f * cy / static_cast<float>(Y);
                    const float my = std::fabs(cy) < 2.0f ? 0.0f : (static_cast<float>(y) - hy) * mmY;
                    const std::size_t row = static_cast<std::size_t>(z) * plane + static_cast<std::size_t>(y) * X;
                    for (int x = 2; x < X - 2; x += sx) {
                        const std::size_t i = row + static_cast<std::size_t>(x);
                        if (!(reference[i] > threshold && output[i] > threshold))
                            continue;
                        const float dX = static_cast<float>(output[i + 1]) - static_cast<float>(output[i - 1]);
                        const float dY = static_cast<float>(output[i + X]) - static_cast<float>(output[i - X]);
                        const float dZ = static_cast<float>(output[i + plane]) - static_cast<float>(output[i - plane]);
                        const float cx = static_cast<float>(x) - hx + p[0];
                        const float ux = std::fabs(cx) < 2.0f ? 0.0f : 2.0f * cx / static_cast<float>(X);
                        const float mx = std::fabs(cx) < 2.0f ? 0.0f : (static_cast<float>(x) - hx) * mmX;
                        const float rx = 2.0f * (uz * dY - uy * dZ);
                        const float ry = 2.0f * (ux * dZ - uz * dX);
                        const float rz = 2.0f * (uy * dX - ux * dY);
                        // The change of the resampled value per millimetre and
                        // per degree: gradients per millimetre (half the
                        // central differences over the spacing) times the
                        // motion of the sampled position.
                        const float gx = 0.5f * dX / mmX, gy = 0.5f * dY / mmY, gz = 0.5f * dZ / mmZ;
                        d[0][i] = gx;
                        d[1][i] = gy;
                        d[2][i] = gz;
                        d[3][i] = kRigidDegree * (gy * mz - gz * my);
                        d[4][i] = kRigidDegree * (gz * mx - gx * mz);
                        d[5][i] = kRigidDegree * (gx * my - gy * mx);
                        s.sum[0] += 2.0 * dX;
                        s.sum[1] += 2.0 * dY;
                        s.sum[2] += 2.0 * dZ;
                        s.sum[3] += rx;
                        s.sum[4] += ry;
                        s.sum[5] += rz;
                        ++s.count;
                    }
                }
            }
        }
    });
    RigidGradientSums total;
    for (const RigidGradientSums& s : partial) {
        for (int j = 0; j < 6; ++j)
            total.sum[j] += s.sum[j];
        total.count += s.count;
    }
    for (int j = 0; j < 6; ++j)
        m_meanGradient[static_cast<std::size_t>(j)] =
            total.count > 0 ? static_cast<float>(total.sum[j] / total.count) : 0.0f;
}

// ---- VTC ---------------------------------------------------------------------------

VtcMotionModel::VtcMotionModel(const MotionGrid& grid, Sampler sampler, int step, int threshold, int threads)
    : RigidMotionModel(grid, sampler, threads), m_step(std::max(1, step)), m_threshold(threshold)
{
}

MotionFitGrid VtcMotionModel::FitGrid() const
{
    MotionFitGrid g;
    g.dimX = m_grid.dimX;
    g.dimY = m_grid.dimY;
    g.dimZ = m_grid.dimZ;
    g.stepX = g.stepY = g.stepZ = m_step;
    g.intensityThreshold = m_threshold;
    return g;
}

void VtcMotionModel::ComputeVTCMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving,
                                               std::uint16_t* output, const MotionParameters& p)
{
    Resample(moving, output, p);
    const int X = m_grid.dimX, Y = m_grid.dimY, Z = m_grid.dimZ;
    const std::size_t plane = static_cast<std::size_t>(X) * static_cast<std::size_t>(Y);
    const float hx = static_cast<float>(X) / 2.0f, hy = static_cast<float>(Y) / 2.0f,
                hz = static_cast<float>(Z) / 2.0f;
    const int step = m_step;
    const int threshold = m_threshold;
    float* d[6];
    for (int j = 0; j < 6; ++j)
        d[j] = m_derivative[j].data();
    const int threads = std::max(1, std::min(m_threads, Z));
    std::vector<RigidGradientSums> partial(static_cast<std::size_t>(threads));
    std::vector<int> bounds(static_cast<std::size_t>(threads) + 1);
    for (int i = 0; i <= threads; ++i)
        bounds[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long long>(Z) * i / threads);
    const std::size_t sX = 1, sY = static_cast<std::size_t>(X), sZ = plane;
    RunParallelRanges(threads, threads, [&](int firstRange, int endRange) {
        for (int r = firstRange; r < endRange; ++r) {
            RigidGradientSums& s = partial[static_cast<std::size_t>(r)];
            const int z0 = bounds[static_cast<std::size_t>(r)], z1 = bounds[static_cast<std::size_t>(r) + 1];
            for (int j = 0; j < 6; ++j)
                std::memset(d[j] + static_cast<std::size_t>(z0) * plane, 0,
                            static_cast<std::size_t>(z1 - z0) * plane * sizeof(float));
            for (int z = z0; z < z1; ++z) {
                if (z < 2 || z >= Z - 2 || (z - 2) % step != 0)
                    continue;
                const float bz = static_cast<float>(z) - hz + p[2];
                const float uz = std::fabs(bz) < 2.0f ? 0.0f : 2.0f * bz / static_cast<float>(Z);
                for (int y = 2; y < Y - 2; y += step) {
                    const float by = static_cast<float>(y) - hy + p[1];
                    const float uy = std::fabs(by) < 2.0f ? 0.0f : 2.0f * by / static_cast<float>(Y);
                    const std::size_t row = static_cast<std::size_t>(z) * plane + static_cast<std::size_t>(y) * X;
                    for (int x = 2; x < X - 2; x += step) {
                        const std::size_t i = row + static_cast<std::size_t>(x);
                        if (!(reference[i] > threshold && output[i] > threshold))
                            continue;
                        auto w = [&](std::size_t k) { return static_cast<float>(output[k]); };
                        const float gx = 2.0f * (w(i + sX) - w(i - sX)) + (w(i + sX - sZ) - w(i - sX - sZ)) +
                                         (w(i + sX + sZ) - w(i - sX + sZ));
                        const float gy = 2.0f * (w(i + sY) - w(i - sY)) + (w(i + sX + sY) - w(i + sX - sY)) +
                                         (w(i - sX + sY) - w(i - sX - sY));
                        const float gz = 2.0f * (w(i + sZ) - w(i - sZ)) + (w(i + sX + sZ) - w(i + sX - sZ)) +
                                         (w(i - sX + sZ) - w(i - sX - sZ));
                        const float bx = static_cast<float>(x) - hx + p[0];
                        const float ux = std::fabs(bx) < 2.0f ? 0.0f : 2.0f * bx / static_cast<float>(X);
                        const float rx = uz * gy - uy * gz;
                        const float ry = ux * gz - uz * gx;
                        const float rz = uy * gx - ux * gy;
                        // Per voxel and per degree: the smoothed differences
                        // span two voxels with weights 2 + 1 + 1.
                        const float vx = gx / 8.0f, vy = gy / 8.0f, vz = gz / 8.0f;
                        const float lx = std::fabs(bx) < 2.0f ? 0.0f : static_cast<float>(x) - hx;
                        const float ly = std::fabs(by) < 2.0f ? 0.0f : static_cast<float>(y) - hy;
                        const float lz = std::fabs(bz) < 2.0f ? 0.0f : static_cast<float>(z) - hz;
                        d[0][i] = vx;
                        d[1][i] = vy;
                        d[2][i] = vz;
                        d[3][i] = kRigidDegree * (vy * lz - vz * ly);
                        d[4][i] = kRigidDegree * (vz * lx - vx * lz);
                        d[5][i] = kRigidDegree * (vx * ly - vy * lx);
                        s.sum[0] += gx;
                        s.sum[1] += gy;
                        s.sum[2] += gz;
                        s.sum[3] += rx;
                        s.sum[4] += ry;
                        s.sum[5] += rz;
                        ++s.count;
                    }
                }
            }
        }
    });
    RigidGradientSums total;
    for (const RigidGradientSums& s : partial) {
        for (int j = 0; j < 6; ++j)
            total.sum[j] += s.sum[j];
        total.count += s.count;
    }
    for (int j = 0; j < 6; ++j)
        m_meanGradient[static_cast<std::size_t>(j)] =
            static_cast<float>(total.count > 0 ? total.sum[j] / total.count : total.sum[j]);
}

}  // namespace gy
