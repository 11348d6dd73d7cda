#pragma once
// Sampling of a volume at non-integer positions: nearest neighbour, trilinear
// interpolation and a Hann-windowed sinc over the city-block neighbourhood of
// the sample. Every resampler of the volume tools (oblique planes,
// whole-volume transformations, Talairach transformations, the iterative
// realignment) and the motion correction use these routines.
//
// Positions are in voxels; voxel (x, y, z) of a volume of sizes X, Y, Z sits at
// element x + y·X + z·X·Y. All samplers follow one border rule: the voxel index
// of a coordinate is its floor (nearest: the floor of coordinate + 0.5), a
// sample whose voxel (nearest and sinc: the nearest voxel) or whose whole
// interpolation cell (trilinear) lies outside the volume is 0, and nothing is
// ever extrapolated, wrapped around or read outside the volume. Non-finite
// positions count as outside.
//
// The sinc sample is the weighted mean of the kernel voxels inside the volume:
// the sum of weight × value divided by the sum of the weights used. The
// weights of the city-block neighbourhood do not add up to 1 (1.0065 at half a
// voxel along one axis, 0.9745 along two, 0.9887 along three), and a plain sum
// would change a uniform region with the sub-voxel shift, and more near the
// border where voxels are missing; the mean keeps a uniform volume's value
// under any shift.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace gy {

// ---- kernel offsets ----------------------------------------------------------

// The largest sinc radius; radius settings are clamped to 0..8.
inline constexpr int kMaxSincRadius = 8;
// Offsets of radius 8: (2R+1)(2R²+2R+3)/3.
inline constexpr int kMaxKernelOffsets = 833;

inline int ClampSincRadius(int radius) { return radius < 0 ? 0 : (radius > kMaxSincRadius ? kMaxSincRadius : radius); }

// The city-block neighbourhood of one radius: every integer offset with
// |dx| + |dy| + |dz| <= radius, dz outermost, then dy, dx innermost, each
// running upward. Each run builds its own table, so concurrent runs with other
// radii never disturb one another.
struct KernelOffsets {
    int radius = 0;
    int count = 0;
    int dx[kMaxKernelOffsets] = {};
    int dy[kMaxKernelOffsets] = {};
    int dz[kMaxKernelOffsets] = {};
};

// Fills the table for the radius (clamped to 0..8) and returns the number of
// offsets: 1, 7, 25, 63, 129, 231, 377, 575, 833 for radius 0..8.
int BuildKernelOffsets(int radius, KernelOffsets& table);

// ---- sinc weights ------------------------------------------------------------

// The Hann-windowed sinc weight of one axis for the distance d (sample
// coordinate minus voxel coordinate), computed with sine and cosine:
// 0.5·(1 + cos(a/(R+1)))·sin(a)/a with a = π·d rounded to single precision;
// 1 when |a| < 0.00001.
float SincWeightDirect(float d, int radius);

// Sine and cosine of i·0.00001 rad for i = 0..628317, single precision.
inline constexpr int kSinCosTableSize = 628318;
struct SinCosTables {
    std::vector<float> sine;
    std::vector<float> cosine;
};

// The program's tables, built on first use (thread-safe) from the double
// precision sine and cosine of each angle and kept until the program ends.
// Null when they could not be allocated; the table form then falls back to the
// direct form. Only a sinc kernel of the table form asks for them.
const SinCosTables* GetSinCosTables();
// Whether the tables have been built (asks for nothing).
bool SinCosTablesBuilt();

// The same weight looked up in the tables (single-precision reduction of the
// angle to one turn). The looked-up indices always stay inside the tables: a
// reduced angle that rounds to one or two entries past the last is wrapped to
// the start of the turn. For angles below 0.05 rad, where one table step is a
// large part of the angle, sin(q)/q is taken from its series instead.
float SincWeightTable(const SinCosTables& tables, float d, int radius);

// ---- samplers ------------------------------------------------------------------

enum class Sampler { Nearest, Trilinear, Sinc };
enum class SincForm { Direct, Table };

// The sampler of a run: sinc when the sinc flag is set (whatever the trilinear
// flag says), else trilinear when the trilinear flag is set, else nearest.
inline Sampler ChooseSampler(bool sinc, bool trilinear)
{
    return sinc ? Sampler::Sinc : (trilinear ? Sampler::Trilinear : Sampler::Nearest);
}

// The sampler settings a resampling run takes from the Reslicing page.
struct SamplerSettings {
    bool sinc = false;
    bool trilinear = true;
    int sincRadius = 3;

    Sampler Choice() const { return ChooseSampler(sinc, trilinear); }
};

// A read-only volume (or the box of a map, with its sizes).
template <class T>
struct VolumeView {
    const T* data = nullptr;
    int dimX = 0, dimY = 0, dimZ = 0;

    std::size_t Index(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(z) * static_cast<std::size_t>(dimY) + static_cast<std::size_t>(y)) *
                   static_cast<std::size_t>(dimX) +
               static_cast<std::size_t>(x);
    }
    T At(int x, int y, int z) const { return data[Index(x, y, z)]; }
    bool Valid() const { return data != nullptr && dimX > 0 && dimY > 0 && dimZ > 0; }
};

// The nearest voxel of a position: index floor(p + 0.5) per axis. False when it
// lies outside (or the position is not finite).
inline bool NearestIndex(float p, int size, int& index)
{
    const float q = p + 0.5f;
    if (!(q >= 0.0f && q < static_cast<float>(size)))
        return false;
    index = static_cast<int>(q);
    return true;
}

// The lower corner of the interpolation cell of a position: floor(p), with the
// cell's upper corner floor(p) + 1 inside too. False otherwise.
inline bool CellIndex(float p, int size, int& index, float& fraction)
{
    if (!(p >= 0.0f && p < static_cast<float>(size - 1)))
        return false;
    index = static_cast<int>(p);
    fraction = p - static_cast<float>(index);
    return true;
}

// The voxel containing a position: floor(p) per axis. False when outside.
inline bool FloorIndex(float p, int size, int& index)
{
    if (!(p >= 0.0f && p < static_cast<float>(size)))
        return false;
    index = static_cast<int>(p);
    return true;
}

template <class T>
inline bool SampleNearest(const VolumeView<T>& v, float px, float py, float pz, T& out)
{
    int ix = 0, iy = 0, iz = 0;
    if (!NearestIndex(px, v.dimX, ix) || !NearestIndex(py, v.dimY, iy) || !NearestIndex(pz, v.dimZ, iz))
        return false;
    out = v.At(ix, iy, iz);
    return true;
}

// The trilinear value of the eight corners around the position; false (and
// nothing read) when the interpolation cell is not wholly inside. Equal corners
// give their value exactly.
template <class T>
inline bool SampleTrilinear(const VolumeView<T>& v, float px, float py, float pz, float& out)
{
    int ix = 0, iy = 0, iz = 0;
    float fx = 0.0f, fy = 0.0f, fz = 0.0f;
    if (!CellIndex(px, v.dimX, ix, fx) || !CellIndex(py, v.dimY, iy, fy) || !CellIndex(pz, v.dimZ, iz, fz))
        return false;
    const std::size_t sx = 1, sy = static_cast<std::size_t>(v.dimX);
    const std::size_t sz = sy * static_cast<std::size_t>(v.dimY);
    const T* p = v.data + v.Index(ix, iy, iz);
    const float c000 = static_cast<float>(p[0]), c100 = static_cast<float>(p[sx]);
    const float c010 = static_cast<float>(p[sy]), c110 = static_cast<float>(p[sy + sx]);
    const float c001 = static_cast<float>(p[sz]), c101 = static_cast<float>(p[sz + sx]);
    const float c011 = static_cast<float>(p[sz + sy]), c111 = static_cast<float>(p[sz + sy + sx]);
    const float c00 = c000 + fx * (c100 - c000), c10 = c010 + fx * (c110 - c010);
    const float c01 = c001 + fx * (c101 - c001), c11 = c011 + fx * (c111 - c011);
    const float c0 = c00 + fy * (c10 - c00), c1 = c01 + fy * (c11 - c01);
    out = c0 + fz * (c1 - c0);
    return true;
}

// The windowed-sinc sampler of one run: radius, offsets and weight form.
class SincKernel {
public:
    // A kernel that is never used for sampling (the run's sampler is not the
    // sinc): radius 0, direct form, no tables.
    SincKernel();
    // Builds the offsets of the radius (clamped) and, for the table form, the
    // sine and cosine tables. When they cannot be allocated the kernel uses the
    // direct form and TablesMissing() tells it.
    SincKernel(int radius, SincForm form);

    int Radius() const { return m_offsets.radius; }
    const KernelOffsets& Offsets() const { return m_offsets; }
    bool TablesMissing() const { return m_tablesMissing; }
    float Weight(float d) const
    {
        return m_tables ? SincWeightTable(*m_tables, d, m_offsets.radius) : SincWeightDirect(d, m_offsets.radius);
    }

    // The windowed-sinc value at the position: the sum of weight × value over
    // the kernel voxels inside the volume divided by the sum of their weights
    // (formed in double precision in table order, relative to the centre
    // voxel, so that equal voxels give their value exactly). 0 when the
    // nearest voxel lies outside (there the weights inside may add up to
    // nearly nothing); voxels outside are skipped, never read.
    template <class T>
    double Sample(const VolumeView<T>& v, float px, float py, float pz) const;

private:
    KernelOffsets m_offsets;
    const SinCosTables* m_tables = nullptr;
    bool m_tablesMissing = false;
};

// The kernel of a run with the sampler: the sinc kernel of the radius and form
// for the sinc sampler, else the unused kernel, so that a trilinear or
// nearest run builds no tables.
inline SincKernel KernelForSampler(Sampler sampler, int radius, SincForm form)
{
    return sampler == Sampler::Sinc ? SincKernel(radius, form) : SincKernel();
}

template <class T>
double SincKernel::Sample(const VolumeView<T>& v, float px, float py, float pz) const
{
    int cx = 0, cy = 0, cz = 0;
    if (!NearestIndex(px, v.dimX, cx) || !NearestIndex(py, v.dimY, cy) || !NearestIndex(pz, v.dimZ, cz))
        return 0.0;
    const int r = m_offsets.radius;
    // One weight per axis and offset; the products below use them in the
    // table's order, exactly as if each were computed at its voxel.
    float wx[2 * kMaxSincRadius + 1], wy[2 * kMaxSincRadius + 1], wz[2 * kMaxSincRadius + 1];
    for (int i = -r; i <= r; ++i) {
        wx[i + r] = Weight(px - static_cast<float>(cx + i));
        wy[i + r] = Weight(py - static_cast<float>(cy + i));
        wz[i + r] = Weight(pz - static_cast<float>(cz + i));
    }
    const bool inside = cx - r >= 0 && cx + r < v.dimX && cy - r >= 0 && cy + r < v.dimY && cz - r >= 0 &&
                        cz + r < v.dimZ;
    const double centre = static_cast<double>(v.At(cx, cy, cz));
    double sum = 0.0, weights = 0.0;
    const int n = m_offsets.count;
    for (int k = 0; k < n; ++k) {
        const int dx = m_offsets.dx[k], dy = m_offsets.dy[k], dz = m_offsets.dz[k];
        const int x = cx + dx, y = cy + dy, z = cz + dz;
        if (!inside && (x < 0 || x >= v.dimX || y < 0 || y >= v.dimY || z < 0 || z >= v.dimZ))
            continue;
        const double w =
            static_cast<double>(wx[dx + r]) * static_cast<double>(wy[dy + r]) * static_cast<double>(wz[dz + r]);
        sum += w * (static_cast<double>(v.At(x, y, z)) - centre);
        weights += w;
    }
    // With the nearest voxel inside the weights used add up to at least 0.03
    // (radius 0 in a corner of the volume); the test only guards the division.
    return weights > 0.0 ? centre + sum / weights : centre;
}

// ---- conversion of sinc values to stored values -----------------------------------

// 8-bit anatomy: clamped to 0..225 (never a label value), then truncated.
inline std::uint8_t ClampSincToByte(double s)
{
    if (!(s > 0.0))
        return 0;
    return static_cast<std::uint8_t>(s > 225.0 ? 225 : static_cast<int>(s));
}
// The same, rounded (plus 0.5) after the clamp.
inline std::uint8_t ClampSincToByteRounded(double s)
{
    if (!(s > 0.0))
        return 0;
    return static_cast<std::uint8_t>(s > 225.0 ? 225 : static_cast<int>(s + 0.5));
}
// 16-bit volumes: clamped to 0..65535, then truncated.
inline std::uint16_t ClampSincToU16(double s)
{
    if (!(s > 0.0))
        return 0;
    return static_cast<std::uint16_t>(s > 65535.0 ? 65535 : static_cast<int>(s));
}

// ---- one voxel by the chosen sampler -------------------------------------------------

// The value of the volume at a position: the nearest voxel, the trilinear value
// truncated to T, or the sinc value through Clamp (ClampSincToByte and the
// like); 0 where the sampler finds nothing inside.
template <auto Clamp, class T>
inline T SampleWith(Sampler sampler, const SincKernel& kernel, const VolumeView<T>& v, float px, float py, float pz)
{
    T value = 0;
    switch (sampler) {
    case Sampler::Nearest:
        SampleNearest(v, px, py, pz, value);
        break;
    case Sampler::Trilinear: {
        float f;
        if (SampleTrilinear(v, px, py, pz, f))
            value = static_cast<T>(f);
        break;
    }
    case Sampler::Sinc:
        value = Clamp(kernel.Sample(v, px, py, pz));
        break;
    }
    return value;
}

// The value of a second block (labels, lags; never interpolated) beside a
// sample of its volume: the nearest voxel, or with the trilinear sampler the
// voxel at the truncated position when the interpolation cell lies inside.
template <class T>
inline T SampleBlockBeside(Sampler sampler, const VolumeView<T>& block, float px, float py, float pz)
{
    T value = 0;
    if (sampler != Sampler::Trilinear) {
        SampleNearest(block, px, py, pz, value);
        return value;
    }
    int i;
    float f;
    if (CellIndex(px, block.dimX, i, f) && CellIndex(py, block.dimY, i, f) && CellIndex(pz, block.dimZ, i, f))
        value = block.At(static_cast<int>(px), static_cast<int>(py), static_cast<int>(pz));
    return value;
}

// ---- output grids --------------------------------------------------------------

// The grid a resampler writes into: the caller's vector itself when it already
// holds n elements and does not overlap the source (a repeated run then needs
// no new memory), else a fresh zeroed vector that Commit() moves into the
// caller's. The resamplers cannot fail after Prepare, so the caller's vector
// either ends up holding the complete result or is left as it was.
template <class T>
class OutputGrid {
public:
    bool Prepare(std::vector<T>& target, std::size_t n, const void* sourceBegin, std::size_t sourceBytes,
                 std::string& message)
    {
        m_target = &target;
        const auto b = reinterpret_cast<std::uintptr_t>(target.data()), e = b + target.size() * sizeof(T);
        const auto sb = reinterpret_cast<std::uintptr_t>(sourceBegin), se = sb + sourceBytes;
        if (target.size() == n && (e <= sb || se <= b)) {
            m_data = target.data();
            return true;
        }
        try {
            m_fresh.assign(n, T(0));
        } catch (const std::bad_alloc&) {
            message = "Insufficient memory!";
            return false;
        }
        m_data = m_fresh.data();
        return true;
    }
    T* Data() const { return m_data; }
    void Commit()
    {
        if (m_data == m_fresh.data() && m_target != nullptr)
            m_target->swap(m_fresh);
    }

private:
    std::vector<T>* m_target = nullptr;
    std::vector<T> m_fresh;
    T* m_data = nullptr;
};

// ---- threads --------------------------------------------------------------------

// Runs body(first, end) over [0, count) in disjoint contiguous ranges on at
// most `threads` threads of the worker pool (the calling thread among them),
// and waits for all; each thread takes the next range not yet taken. With one
// thread (or fewer) it runs on the calling thread. The result never depends
// on the split.
template <class Body>
void RunParallelRanges(int count, int threads, const Body& body);

void RunParallelRangesImpl(int count, int threads, void (*call)(const void*, int, int), const void* context);

template <class Body>
void RunParallelRanges(int count, int threads, const Body& body)
{
    RunParallelRangesImpl(
        count, threads, [](const void* c, int first, int end) { (*static_cast<const Body*>(c))(first, end); },
        &body);
}

}  // namespace gy
