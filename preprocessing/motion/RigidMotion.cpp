/*
 * Resamples 16-bit volumes under a rigid motion of three shifts and three rotations, and computes
 * the gradient images and mean gradients of the resampled volume for a motion fit. RigidSampler
 * maps each destination voxel back into the source and reads a value there; ResampleRigid and
 * RigidMotionModel::Resample run it over whole volumes. The two gradient methods share one path:
 * PrepareFitVoxels lists the voxels to use, ResampleNeeded fills just those and their neighbours,
 * and GradientPass turns them into derivatives and means. That order matters, as each step reads
 * what the one before left in the model's member arrays.
 */
#include "preprocessing/motion/RigidMotion.h"

#include "preprocessing/smoothing/GaussianSmoothing.h"

#include "app/core/WorkerPool.h"

#include "math/3dMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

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
    // Written as a negated range test so that NaN is refused too. For 64 voxels the position 10.25
    // gives index 10 and fraction 0.25, 63.00005 still counts as 63, and 63.001 is outside.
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
        // The last voxel is reached as the upper neighbour of the cell before it, with fraction 1.
        // Index plus step therefore stays within the axis.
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
    // The parameters are negated because the matrix takes a destination position to the place in
    // the source where its value is read. Shifts and rotations do not commute, so the order of
    // these two calls is part of the meaning of the parameters.
    m.Translate(-p[0], -p[1], -p[2]);
    m.Rotate(-p[3], -p[4], -p[5]);
    return m;
}

// The partial sums of one range of slices of a gradient pass.
struct RigidGradientSums {
    // Each range adds to its own instance, so no locking is needed. The sums are doubles because a
    // float would lose small terms over many thousands of voxels.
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
    // A step of 0 makes both neighbours on a one-voxel axis the same voxel, so the eight reads
    // below stay inside the volume.
    const std::size_t dx = static_cast<std::size_t>(sx);
    const std::size_t dy = static_cast<std::size_t>(sy) * static_cast<std::size_t>(v.dimX);
    const std::size_t dz = static_cast<std::size_t>(sz) * static_cast<std::size_t>(v.dimX) *
                           static_cast<std::size_t>(v.dimY);
    const std::uint16_t* q = v.data + v.Index(ix, iy, iz);
    const float c000 = q[0], c100 = q[dx], c010 = q[dy], c110 = q[dy + dx];
    const float c001 = q[dz], c101 = q[dz + dx], c011 = q[dz + dy], c111 = q[dz + dy + dx];
    // Reduces the cell along x, then y, then z. Corners of 100 and 200 with fx = 0.25 give 125.
    // The caller's out is left untouched when the position was refused above.
    const float c00 = c000 + fx * (c100 - c000), c10 = c010 + fx * (c110 - c010);
    const float c01 = c001 + fx * (c101 - c001), c11 = c011 + fx * (c111 - c011);
    const float c0 = c00 + fy * (c10 - c00), c1 = c01 + fy * (c11 - c01);
    out = c0 + fz * (c1 - c0);
    return true;
}

namespace {

// The sampled value at the transformed position of destination voxel (x, y, z).
struct RigidSampler {
    // Works on millimetre positions measured from the volume centre, not on voxel indices.
    C3dMatrix m;
    VolumeView<std::uint16_t> view;
    // Half sizes in voxels and voxel spacings in millimetres. The spacings are used as divisors,
    // so they must not be 0.
    float hx, hy, hz, sx, sy, sz;
    Sampler sampler;
    // Borrowed, like the source behind view; both must outlive the sampler.
    const SincKernel* kernel;

    RigidSampler(const MotionGrid& g, const std::uint16_t* source, const MotionParameters& p, Sampler s,
                 const SincKernel& k)
        : m(RigidMatrix(p)), view{source, g.dimX, g.dimY, g.dimZ}, hx(static_cast<float>(g.dimX) / 2.0f),
          hy(static_cast<float>(g.dimY) / 2.0f), hz(static_cast<float>(g.dimZ) / 2.0f), sx(g.spacingX),
          sy(g.spacingY), sz(g.spacingZ), sampler(s), kernel(&k)
    {
    }

    std::uint16_t At(int x, int y, int z) const
    {
        std::uint16_t value = 0;
        Sample(x, y, z, value);
        return value;
    }

    // The value at the transformed position of (x, y, z); false (and 0) when
    // that position lies outside the source volume by the sampler's rule.
    bool Sample(int x, int y, int z, std::uint16_t& value) const
    {
        // The position goes from voxels to centred millimetres, through the matrix and back to
        // voxels. With 64 voxels of 3 mm, x = 40 lies at 24 mm; if the matrix moves it to 21 mm,
        // px becomes 39.
        const float cx = (static_cast<float>(x) - hx) * sx, cy = (static_cast<float>(y) - hy) * sy,
                    cz = (static_cast<float>(z) - hz) * sz;
        const C3dPoint q = m.Transform(cx, cy, cz);
        const float px = hx + q.x / sx, py = hy + q.y / sy, pz = q.z / sz + hz;
        value = 0;
        switch (sampler) {
        case Sampler::Nearest:
            return SampleNearest(view, px, py, pz, value);
        case Sampler::Trilinear: {
            float f;
            if (!SampleTrilinearOnBorder(view, px, py, pz, f))
                return false;
            // The fraction is cut off, not rounded: 100.9 becomes 100. The fast rows in Slices do
            // the same, so both paths store values alike.
            value = static_cast<std::uint16_t>(f);
            return true;
        }
        case Sampler::Sinc: {
            int ix, iy, iz;
            if (!NearestIndex(px, view.dimX, ix) || !NearestIndex(py, view.dimY, iy) ||
                !NearestIndex(pz, view.dimZ, iz))
                return false;
            // The index test above has already separated a position outside from a true result of
            // 0. Radius 3 takes the faster routine here; another radius goes through the general
            // kernel.
            value = ClampSincToU16(kernel->Radius() == 3 ? SincRadius3(px, py, pz) : kernel->Sample(view, px, py, pz));
            return true;
        }
        }
        return false;
    }

    // The windowed sinc of radius 3 with the kernel's weights, summation order
    // and border rule (SincKernel::Sample: the weighted mean of the kernel
    // voxels inside, 0 when the nearest voxel lies outside). The seven weights
    // of an axis come from one sine of pi f and the sine and cosine of pi f / 4
    // (f the distance to the nearest voxel): sin(pi (f - i)) = (-1)^i sin(pi f).
    double SincRadius3(float px, float py, float pz) const
    {
        const int X = view.dimX, Y = view.dimY, Z = view.dimZ;
        int cx, cy, cz;
        if (!NearestIndex(px, X, cx) || !NearestIndex(py, Y, cy) || !NearestIndex(pz, Z, cz))
            return 0.0;
        double wx[7], wy[7], wz[7];
        SincAxisWeights(px - static_cast<float>(cx), wx);
        SincAxisWeights(py - static_cast<float>(cy), wy);
        SincAxisWeights(pz - static_cast<float>(cz), wz);
        // When the whole reach of the kernel fits in the volume, the bounds tests in the loops are
        // skipped.
        const bool inside = cx >= 3 && cx + 3 < X && cy >= 3 && cy + 3 < Y && cz >= 3 && cz + 3 < Z;
        const double centre = static_cast<double>(view.At(cx, cy, cz));
        double sum = 0.0, weights = 0.0;
        for (int dz = -3; dz <= 3; ++dz) {
            const int z = cz + dz;
            if (!inside && (z < 0 || z >= Z))
                continue;
            // The voxels visited satisfy |dx| + |dy| + |dz| <= 3, which makes 63 voxels instead of
            // the 343 of the full cube.
            const int rz = 3 - std::abs(dz);
            for (int dy = -rz; dy <= rz; ++dy) {
                const int y = cy + dy;
                if (!inside && (y < 0 || y >= Y))
                    continue;
                const int rx = rz - std::abs(dy);
                const double wyz = wy[dy + 3] * wz[dz + 3];
                const std::uint16_t* row = view.data + view.Index(0, y, z);
                for (int dx = -rx; dx <= rx; ++dx) {
                    const int x = cx + dx;
                    if (!inside && (x < 0 || x >= X))
                        continue;
                    const double w = wx[dx + 3] * wyz;
                    // Summing differences from the centre voxel makes a region of constant
                    // intensity come back exactly, whatever rounding the weights carry.
                    sum += w * (static_cast<double>(row[x]) - centre);
                    weights += w;
                }
            }
        }
        // Dividing by the weights actually used makes up for voxels skipped at a border. If they
        // do not add up to a positive number, the centre voxel is returned.
        return weights > 0.0 ? centre + sum / weights : centre;
    }

    static void SincAxisWeights(float f, double w[7])
    {
        constexpr double kPi = 3.14159265358979323846;
        // cos and sin of pi i / 4 for i = -3 .. 3.
        constexpr double kH = 0.70710678118654752440;
        // With these tables the cosine of pi (f - i) / 4 follows from the angle difference
        // formula, so no trigonometric call is made per weight.
        static constexpr double kCos[7] = {-kH, 0.0, kH, 1.0, kH, 0.0, -kH};
        static constexpr double kSin[7] = {-kH, -1.0, -kH, 0.0, kH, 1.0, kH};
        // |f| <= 0.5: the series of sin (|x| <= pi / 2) and of sin and cos
        // (|q| <= pi / 8) are exact to 1e-9 and cheaper than the library's.
        const double x = kPi * f, x2 = x * x;
        const double s =
            x * (1.0 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 + x2 / 6227020800.0))))));
        const double q = x / 4.0, q2 = q * q;
        const double sq = q * (1.0 + q2 * (-1.0 / 6 + q2 * (1.0 / 120 + q2 * (-1.0 / 5040 + q2 / 362880.0))));
        const double cq = 1.0 + q2 * (-0.5 + q2 * (1.0 / 24 + q2 * (-1.0 / 720 + q2 * (1.0 / 40320 - q2 / 3628800.0))));
        for (int i = -3; i <= 3; ++i) {
            const float a = static_cast<float>(kPi * static_cast<double>(f - static_cast<float>(i)));
            // At distance 0 the quotient sin(a) / a would be 0 / 0; its limit is 1, and so is the
            // window there.
            if (std::fabs(a) < 0.00001f) {
                w[i + 3] = 1.0;
                continue;
            }
            const double sinA = (i & 1) ? -s : s;
            const double cosW = cq * kCos[i + 3] + sq * kSin[i + 3];
            // The window 0.5 (1 + cos) falls to 0 at a distance of 4 voxels. For f = 0.5 the
            // entries i = 0 and i = 1 both get about 0.612, and i = -1 gets about -0.147. For f =
            // 0 the entry i = 0 is 1 and the others are 0.
            w[i + 3] = static_cast<double>(static_cast<float>(0.5 * (1.0 + cosW) * sinA / static_cast<double>(a)));
        }
    }

    void Slices(std::uint16_t* destination, int first, int end) const
    {
        // Writes only slices first to end - 1 of the destination but may read anywhere in the
        // source. Ranges can thus run side by side as long as the two arrays do not overlap.
        if (sampler != Sampler::Trilinear) {
            for (int z = first; z < end; ++z)
                for (int y = 0; y < view.dimY; ++y) {
                    std::uint16_t* out = destination + view.Index(0, y, z);
                    for (int x = 0; x < view.dimX; ++x)
                        out[x] = At(x, y, z);
                }
            return;
        }
        // Trilinear rows: the position is linear in x; the cells wholly
        // inside are interpolated here, the others by the border rule.
        const double h[3] = {hx, hy, hz}, sp[3] = {sx, sy, sz};
        const float topX = static_cast<float>(view.dimX - 1), topY = static_cast<float>(view.dimY - 1),
                    topZ = static_cast<float>(view.dimZ - 1);
        const std::size_t dy = static_cast<std::size_t>(view.dimX);
        const std::size_t dz = dy * static_cast<std::size_t>(view.dimY);
        for (int z = first; z < end; ++z)
            for (int y = 0; y < view.dimY; ++y) {
                const double cy = (static_cast<double>(y) - hy) * sy, cz = (static_cast<double>(z) - hz) * sz;
                double base[3], step[3];
                for (int k = 0; k < 3; ++k) {
                    // Row k of the matrix: three factors followed by the shift. Only the x term
                    // changes along a row, so base holds the position at x = 0 and step the change
                    // per voxel.
                    const float* r = m.m + 4 * k;
                    base[k] = static_cast<double>(r[0]) * (-h[0] * sp[0]) + static_cast<double>(r[1]) * cy +
                              static_cast<double>(r[2]) * cz + static_cast<double>(r[3]);
                    step[k] = static_cast<double>(r[0]) * sp[0];
                }
                std::uint16_t* out = destination + view.Index(0, y, z);
                for (int x = 0; x < view.dimX; ++x) {
                    // Computed from x each time instead of adding step repeatedly, so rounding
                    // errors do not build up along the row.
                    const float px = static_cast<float>(h[0] + (base[0] + x * step[0]) / sp[0]);
                    const float py = static_cast<float>(h[1] + (base[1] + x * step[1]) / sp[1]);
                    const float pz = static_cast<float>(h[2] + (base[2] + x * step[2]) / sp[2]);
                    // The upper limits are strict because the cell reads the next voxel on each
                    // axis. With 64 columns, 62.9 is handled here, while 63 goes to the border
                    // rule. An axis of one voxel never passes, and NaN fails as well.
                    if (px >= 0.0f && px < topX && py >= 0.0f && py < topY && pz >= 0.0f && pz < topZ) {
                        const int ix = static_cast<int>(px), iy = static_cast<int>(py), iz = static_cast<int>(pz);
                        const float fx = px - static_cast<float>(ix), fy = py - static_cast<float>(iy),
                                    fz = pz - static_cast<float>(iz);
                        const std::uint16_t* q = view.data + view.Index(ix, iy, iz);
                        const float c000 = q[0], c100 = q[1], c010 = q[dy], c110 = q[dy + 1];
                        const float c001 = q[dz], c101 = q[dz + 1], c011 = q[dz + dy], c111 = q[dz + dy + 1];
                        const float c00 = c000 + fx * (c100 - c000), c10 = c010 + fx * (c110 - c010);
                        const float c01 = c001 + fx * (c101 - c001), c11 = c011 + fx * (c111 - c011);
                        const float c0 = c00 + fy * (c10 - c00), c1 = c01 + fy * (c11 - c01);
                        out[x] = static_cast<std::uint16_t>(c0 + fz * (c1 - c0));
                        continue;
                    }
                    float f;
                    // A position outside the source stores 0, as At does for the other samplers.
                    out[x] = SampleTrilinearOnBorder(view, px, py, pz, f) ? static_cast<std::uint16_t>(f) : 0;
                }
            }
    }
};

}  // namespace

void ResampleRigid(const MotionGrid& grid, const std::uint16_t* source, std::uint16_t* destination,
                   const MotionParameters& p, Sampler sampler, const SincKernel& kernel, int threads)
{
    // One sampler is shared by the ranges; its methods are const, and each range writes its own
    // slices.
    const RigidSampler s(grid, source, p, sampler, kernel);
    RunParallelRanges(grid.dimZ, threads, [&](int first, int end) { s.Slices(destination, first, end); });
}

// ---- the shared model ---------------------------------------------------------

RigidMotionModel::RigidMotionModel(const MotionGrid& grid, Sampler sampler, const int steps[3], int threshold,
                                   int threads)
    : m_grid(grid), m_sampler(sampler), m_steps{std::max(1, steps[0]), std::max(1, steps[1]), std::max(1, steps[2])},
      m_threshold(threshold), m_threads(std::max(1, threads)), m_kernel(KernelForSampler(sampler, 3, SincForm::Direct))
{
    // The lists store coordinates as 16-bit signed and voxel indices as 32-bit unsigned numbers,
    // hence these limits. Steps were raised to at least 1 in the initialiser list, without which
    // the loops of PrepareFitVoxels would not advance.
    const std::size_t n = grid.Voxels();
    if (n == 0 || grid.dimX > 32767 || grid.dimY > 32767 || grid.dimZ > 32767 || n > 0xFFFFFFFFu)
        return;
    try {
        // Together the arrays take 29 bytes per voxel: six floats, two 16-bit volumes and one
        // flag. A grid of 64 x 64 x 30 needs about 3.6 MB.
        for (auto& d : m_derivative)
            d.assign(n, 0.0f);
        m_source.assign(n, 0);
        m_resampled.assign(n, 0);
        m_inside.assign(n, 0);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector gives the memory back, whereas clear would keep the
        // capacity.
        for (auto& d : m_derivative)
            std::vector<float>().swap(d);
        std::vector<std::uint16_t>().swap(m_source);
        std::vector<std::uint16_t>().swap(m_resampled);
        std::vector<std::uint8_t>().swap(m_inside);
        return;
    }
    // Set last, once every array has its full size; DerivativeVolume relies on it.
    m_valid = true;
}

RigidMotionModel::~RigidMotionModel() = default;

MotionFitGrid RigidMotionModel::FitGrid() const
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

const float* RigidMotionModel::DerivativeVolume(int j) const
{
    // j counts from 1: 1 to 3 are the shifts and 4 to 6 the rotations. The volume is filled by the
    // latest gradient pass and holds 0 at voxels that are not candidates.
    if (j < 1 || j > 6 || !m_valid)
        return nullptr;
    return m_derivative[j - 1].data();
}

// The callable arrives as a plain function and a context pointer. The context is only borrowed, so
// it has to live until all ranges are done.
void RigidMotionModel::RunRanges(int count, void (*call)(const void*, int, int), const void* context) const
{
    // The pieces run on the program's worker pool (the first on this thread).
    CWorkerPool::Instance().ParallelFor(m_threads, 0, count,
                                        [call, context](int first, int end) { call(context, first, end); });
}

void RigidMotionModel::Resample(const std::uint16_t* source, std::uint16_t* destination,
                                const MotionParameters& p) const
{
    // Fills every voxel of the destination, unlike ResampleNeeded, and leaves the lists and inside
    // flags alone.
    const RigidSampler s(m_grid, source, p, m_sampler, m_kernel);
    Parallel(m_grid.dimZ, [&](int first, int end) { s.Slices(destination, first, end); });
}

void RigidMotionModel::PrepareFitVoxels(const std::uint16_t* reference, int threshold, int zFirst, int zLimit,
                                        const int steps[3], const std::vector<std::array<int, 3>>& neighbours)
{
    // The lists are tied to the address of the reference alone. A call with the same pointer keeps
    // them, whatever its contents, threshold or steps.
    if (reference == m_listReference)
        return;
    const int X = m_grid.dimX, Y = m_grid.dimY, Z = m_grid.dimZ;
    // Marks in a volume make a neighbour shared by several candidates appear just once in the
    // list, so no two threads write the same voxel later.
    std::vector<std::uint8_t> needed(m_grid.Voxels(), 0);
    m_candidates.clear();
    auto index = [&](int x, int y, int z) {
        return (static_cast<std::size_t>(z) * static_cast<std::size_t>(Y) + static_cast<std::size_t>(y)) *
                   static_cast<std::size_t>(X) +
               static_cast<std::size_t>(x);
    };
    // The margins keep the neighbours inside the grid: an offset of 1 in z needs zFirst of at
    // least 1 and zLimit of at most Z - 1. With X = 64 and a step of 2, x runs from 2 to 60, which
    // is 30 positions.
    for (int z = zFirst; z < zLimit; z += steps[2])
        for (int y = 2; y < Y - 2; y += steps[1])
            for (int x = 2; x < X - 2; x += steps[0]) {
                const std::size_t i = index(x, y, z);
                // Strictly above the threshold: a voxel equal to it is not used.
                if (!(reference[i] > threshold))
                    continue;
                m_candidates.push_back({static_cast<std::uint32_t>(i), static_cast<std::int16_t>(x),
                                        static_cast<std::int16_t>(y), static_cast<std::int16_t>(z)});
                // The candidate itself is needed too, because GradientPass reads its inside flag.
                needed[i] = 1;
                for (const auto& o : neighbours)
                    needed[index(x + o[0], y + o[1], z + o[2])] = 1;
            }
    m_needed.clear();
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x)
                if (needed[index(x, y, z)])
                    m_needed.push_back({static_cast<std::uint32_t>(index(x, y, z)), static_cast<std::int16_t>(x),
                                        static_cast<std::int16_t>(y), static_cast<std::int16_t>(z)});
    // Voxels of an earlier list may hold values: start from zero.
    for (auto& d : m_derivative)
        std::fill(d.begin(), d.end(), 0.0f);
    // Noted last, so that a build cut short by an exception is not taken for the finished lists of
    // this reference.
    m_listReference = reference;
}

void RigidMotionModel::ResampleNeeded(const std::uint16_t* source, std::uint16_t* destination,
                                      const MotionParameters& p)
{
    // Only listed voxels of the destination are written; the others keep what they held. The
    // result is meant for the gradient pass and is not a complete resampled volume.
    const RigidSampler s(m_grid, source, p, m_sampler, m_kernel);
    const RigidFitVoxel* voxels = m_needed.data();
    std::uint8_t* inside = m_inside.data();
    const auto body = [&](int first, int end) {
        for (int k = first; k < end; ++k) {
            const RigidFitVoxel& v = voxels[k];
            // The flag tells a voxel that left the source from one whose value is really 0. Flags
            // are whole bytes, so threads can write neighbouring ones independently.
            inside[v.index] = s.Sample(v.x, v.y, v.z, destination[v.index]) ? 1 : 0;
        }
    };
    // A short list costs less than waking the threads.
    const int count = static_cast<int>(m_needed.size());
    // A sinc value costs far more than a trilinear or nearest one, so threads pay off at a much
    // shorter list.
    if (count < (m_sampler == Sampler::Sinc ? 2048 : 32768))
        body(0, count);
    else
        Parallel(count, body);
}

// Calls voxel for each candidate inside the source. It must fill all six images, which become the
// derivatives, and all six terms, which are averaged into m_meanGradient.
template <class Voxel>
void RigidMotionModel::GradientPass(bool sumsWhenEmpty, const Voxel& voxel)
{
    const int count = static_cast<int>(m_candidates.size());
    // A short list costs less than waking the threads.
    const int threads = count < 4096 ? 1 : Threads();
    std::vector<RigidGradientSums> partial(static_cast<std::size_t>(threads));
    float* d[6];
    for (int j = 0; j < 6; ++j)
        d[j] = m_derivative[j].data();
    const RigidFitVoxel* voxels = m_candidates.data();
    const std::uint8_t* inside = m_inside.data();
    const auto body = [&](int firstRange, int endRange) {
        for (int r = firstRange; r < endRange; ++r) {
            // Indexed by range number, not by thread, and added up in range order afterwards. The
            // means therefore do not depend on which thread finishes first.
            RigidGradientSums& s = partial[static_cast<std::size_t>(r)];
            // The product is formed in 64 bits to avoid overflow. With 10000 candidates and 4
            // ranges the bounds are 0, 2500, 5000, 7500 and 10000, without gaps or overlap.
            const int first = static_cast<int>(static_cast<long long>(count) * r / threads);
            const int end = static_cast<int>(static_cast<long long>(count) * (r + 1) / threads);
            float images[6], terms[6];
            for (int k = first; k < end; ++k) {
                const RigidFitVoxel& v = voxels[k];
                const std::size_t i = v.index;
                // The derivatives are cleared because the previous pass, with other parameters,
                // may have left values here. The voxel is also left out of the count, so it does
                // not pull the means towards 0.
                if (!inside[i]) {
                    for (int j = 0; j < 6; ++j)
                        d[j][i] = 0.0f;
                    continue;
                }
                voxel(v, images, terms);
                for (int j = 0; j < 6; ++j) {
                    d[j][i] = images[j];
                    s.sum[j] += terms[j];
                }
                ++s.count;
            }
        }
    };
    if (threads == 1)
        body(0, 1);
    else
        Parallel(threads, body);
    RigidGradientSums total;
    for (const RigidGradientSums& s : partial) {
        for (int j = 0; j < 6; ++j)
            total.sum[j] += s.sum[j];
        total.count += s.count;
    }
    // With no voxel counted the means come out as 0 instead of dividing by zero.
    for (int j = 0; j < 6; ++j)
        m_meanGradient[static_cast<std::size_t>(j)] = static_cast<float>(
            total.count > 0 ? total.sum[j] / total.count : (sumsWhenEmpty ? total.sum[j] : 0.0));
}

// ---- FMR ---------------------------------------------------------------------------

FmrMotionModel::FmrMotionModel(const MotionGrid& grid, Sampler sampler, const int steps[3], int threshold,
                               int threads)
    : RigidMotionModel(grid, sampler, steps, threshold, threads)
{
}

void FmrMotionModel::ComputeFMRMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving,
                                               std::uint16_t* output, const MotionParameters& p)
{
    // These offsets must cover each output voxel read by the lambda below; one left out would be
    // read without having been resampled.
    static const std::vector<std::array<int, 3>> kFmrNeighbours = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                                                   {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    PrepareFitVoxels(reference, m_threshold, 1, m_grid.dimZ - 1, m_steps, kFmrNeighbours);
    ResampleNeeded(moving, output, p);
    const int X = m_grid.dimX, Y = m_grid.dimY, Z = m_grid.dimZ;
    const std::size_t plane = static_cast<std::size_t>(X) * static_cast<std::size_t>(Y);
    const float hx = static_cast<float>(X) / 2.0f, hy = static_cast<float>(Y) / 2.0f,
                hz = static_cast<float>(Z) / 2.0f;
    const float mmX = m_grid.spacingX, mmY = m_grid.spacingY, mmZ = m_grid.spacingZ;
    GradientPass(false, [&](const RigidFitVoxel& v, float* images, float* terms) {
        const std::size_t i = v.index;
        // Converted to float before subtracting, since the values are unsigned and the difference
        // may be negative.
        const float dX = static_cast<float>(output[i + 1]) - static_cast<float>(output[i - 1]);
        const float dY = static_cast<float>(output[i + X]) - static_cast<float>(output[i - X]);
        const float dZ = static_cast<float>(output[i + plane]) - static_cast<float>(output[i - plane]);
        const float cx = static_cast<float>(v.x) - hx + p[0];
        const float cy = static_cast<float>(v.y) - hy + p[1];
        const float cz = static_cast<float>(v.z) - hz + p[2];
        // Lever arm scaled by half the dimension: 16 voxels from the centre of 64 gives 0.5.
        // Within 2 voxels of the centre it is set to 0, so rotation gets nothing from that axis
        // there.
        const float ux = std::fabs(cx) < 2.0f ? 0.0f : 2.0f * cx / static_cast<float>(X);
        const float uy = std::fabs(cy) < 2.0f ? 0.0f : 2.0f * cy / static_cast<float>(Y);
        const float uz = std::fabs(cz) < 2.0f ? 0.0f : 2.0f * cz / static_cast<float>(Z);
        // The same lever in millimetres for the derivative images, with the same cut near the
        // centre.
        const float mx = std::fabs(cx) < 2.0f ? 0.0f : (static_cast<float>(v.x) - hx) * mmX;
        const float my = std::fabs(cy) < 2.0f ? 0.0f : (static_cast<float>(v.y) - hy) * mmY;
        const float mz = std::fabs(cz) < 2.0f ? 0.0f : (static_cast<float>(v.z) - hz) * mmZ;
        // The change of the resampled value per millimetre and per degree:
        // gradients per millimetre (half the central differences over the
        // spacing) times the motion of the sampled position.
        const float gx = 0.5f * dX / mmX, gy = 0.5f * dY / mmY, gz = 0.5f * dZ / mmZ;
        images[0] = gx;
        images[1] = gy;
        images[2] = gz;
        // The rotation derivatives are the cross product of gradient and lever, turned from
        // radians to degrees. For example, dX = 60 at 3 mm spacing gives gx = 10; with my = 48 and
        // gy = 0, images[5] is about 8.38 per degree.
        images[3] = kRigidDegree * (gy * mz - gz * my);
        images[4] = kRigidDegree * (gz * mx - gx * mz);
        images[5] = kRigidDegree * (gx * my - gy * mx);
        // The terms use unscaled differences and relative levers, so they are not in the units of
        // the images and cannot stand in for them.
        terms[0] = 2.0f * dX;
        terms[1] = 2.0f * dY;
        terms[2] = 2.0f * dZ;
        terms[3] = 2.0f * (uz * dY - uy * dZ);
        terms[4] = 2.0f * (ux * dZ - uz * dX);
        terms[5] = 2.0f * (uy * dX - ux * dY);
    });
}

// ---- VTC ---------------------------------------------------------------------------

VtcMotionModel::VtcMotionModel(const MotionGrid& grid, Sampler sampler, int step, int threshold, int threads)
    : RigidMotionModel(grid, sampler, std::array<int, 3>{step, step, step}.data(), threshold, threads)
{
}

void VtcMotionModel::ComputeVTCMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving,
                                               std::uint16_t* output, const MotionParameters& p)
{
    // Six face neighbours plus the diagonals in the xz and xy planes, just the voxels the smoothed
    // differences below read.
    static const std::vector<std::array<int, 3>> kVtcNeighbours = {
        {1, 0, 0},  {-1, 0, 0},  {0, 1, 0},  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}, {1, 0, -1},
        {-1, 0, -1}, {1, 0, 1},  {-1, 0, 1}, {1, 1, 0},  {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0}};
    PrepareFitVoxels(reference, m_threshold, 2, m_grid.dimZ - 2, m_steps, kVtcNeighbours);
    ResampleNeeded(moving, output, p);
    const int X = m_grid.dimX, Y = m_grid.dimY, Z = m_grid.dimZ;
    const std::size_t plane = static_cast<std::size_t>(X) * static_cast<std::size_t>(Y);
    const float hx = static_cast<float>(X) / 2.0f, hy = static_cast<float>(Y) / 2.0f,
                hz = static_cast<float>(Z) / 2.0f;
    const std::size_t sX = 1, sY = static_cast<std::size_t>(X), sZ = plane;
    GradientPass(true, [&](const RigidFitVoxel& v, float* images, float* terms) {
        const std::size_t i = v.index;
        auto w = [&](std::size_t q) { return static_cast<float>(output[q]); };
        // The direct difference counts twice and the two parallel ones once each. On a ramp rising
        // by 10 per voxel each difference is 20, so gx is 80 and vx, after division by 8, is 10.
        const float gx = 2.0f * (w(i + sX) - w(i - sX)) + (w(i + sX - sZ) - w(i - sX - sZ)) +
                         (w(i + sX + sZ) - w(i - sX + sZ));
        const float gy = 2.0f * (w(i + sY) - w(i - sY)) + (w(i + sX + sY) - w(i + sX - sY)) +
                         (w(i - sX + sY) - w(i - sX - sY));
        const float gz = 2.0f * (w(i + sZ) - w(i - sZ)) + (w(i + sX + sZ) - w(i + sX - sZ)) +
                         (w(i - sX + sZ) - w(i - sX - sZ));
        const float bx = static_cast<float>(v.x) - hx + p[0];
        const float by = static_cast<float>(v.y) - hy + p[1];
        const float bz = static_cast<float>(v.z) - hz + p[2];
        const float ux = std::fabs(bx) < 2.0f ? 0.0f : 2.0f * bx / static_cast<float>(X);
        const float uy = std::fabs(by) < 2.0f ? 0.0f : 2.0f * by / static_cast<float>(Y);
        const float uz = std::fabs(bz) < 2.0f ? 0.0f : 2.0f * bz / static_cast<float>(Z);
        // Per voxel and per degree: the smoothed differences span two voxels
        // with weights 2 + 1 + 1.
        const float vx = gx / 8.0f, vy = gy / 8.0f, vz = gz / 8.0f;
        // Levers are in voxels here, where the FMR model uses millimetres; the spacing does not
        // enter.
        const float lx = std::fabs(bx) < 2.0f ? 0.0f : static_cast<float>(v.x) - hx;
        const float ly = std::fabs(by) < 2.0f ? 0.0f : static_cast<float>(v.y) - hy;
        const float lz = std::fabs(bz) < 2.0f ? 0.0f : static_cast<float>(v.z) - hz;
        images[0] = vx;
        images[1] = vy;
        images[2] = vz;
        images[3] = kRigidDegree * (vy * lz - vz * ly);
        images[4] = kRigidDegree * (vz * lx - vx * lz);
        images[5] = kRigidDegree * (vx * ly - vy * lx);
        // The means use the undivided differences, eight times the scale of the translation
        // images.
        terms[0] = gx;
        terms[1] = gy;
        terms[2] = gz;
        terms[3] = uz * gy - uy * gz;
        terms[4] = ux * gz - uz * gx;
        terms[5] = uy * gx - ux * gy;
    });
}

bool SampledFitIsSmoothed(const int steps[3])
{
    // One coarse axis is enough; SmoothForSampledFit then filters just the axes that are stepped
    // over.
    return steps[0] > 1 || steps[1] > 1 || steps[2] > 1;
}

bool SmoothForSampledFit(const MotionGrid& grid, const int steps[3], const std::uint16_t* in, std::uint16_t* out)
{
    const std::size_t values = grid.Voxels();
    // With all steps at 1 the values are passed through unchanged, and in and out may be the same
    // array.
    if (!SampledFitIsSmoothed(steps) || values == 0) {
        if (in != out)
            std::copy(in, in + values, out);
        return true;
    }
    std::vector<std::uint16_t> a, b;
    try {
        // Working on copies lets in and out be the same array on this path too. If memory runs
        // out, out has not been touched yet.
        a.assign(in, in + values);
        b.resize(values);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t nx = static_cast<std::size_t>(grid.dimX), ny = static_cast<std::size_t>(grid.dimY),
                      nz = static_cast<std::size_t>(grid.dimZ);
    // The three numbers multiply to the voxel count, the last being the distance between
    // neighbours on a line. For 64 x 64 x 30 they are 1920, 64, 1, then 30, 64, 64, then 1, 30,
    // 4096.
    const GaussianLines lines[3] = {{ny * nz, grid.dimX, 1}, {nz, grid.dimY, nx}, {1, grid.dimZ, nx * ny}};
    for (int axis = 0; axis < 3; ++axis) {
        if (steps[axis] <= 1)
            continue;
        // The kernel width follows the step, so coarser sampling is preceded by stronger
        // smoothing.
        GaussianPass(a.data(), b.data(), lines[axis], GaussianKernel1D(static_cast<float>(steps[axis])),
                     GaussianStore::RoundClamp);
        // The newest result is back in a after each pass, so the next axis and the final copy read
        // a however many axes were skipped.
        a.swap(b);
    }
    std::copy(a.begin(), a.end(), out);
    return true;
}

}  // namespace gy
