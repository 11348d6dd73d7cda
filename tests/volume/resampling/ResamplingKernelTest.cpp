// The resampling kernel: the city-block offset table, the two forms of the
// windowed-sinc weight (and that the table form never leaves its tables), the
// sine and cosine tables against the library's functions and built only for a
// sinc run of the table form, the one border rule of the samplers, the sinc
// value as the weighted mean of the voxels used (a uniform volume keeps its
// value under every sub-voxel shift, a ramp stays a ramp), trilinear values
// against SciPy and the sinc value against an independent NumPy evaluation.

#include "common/PythonScript.h"
#include "volume/resampling/ResamplingKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using gy::VolumeView;

TEST(ResamplingKernel, OffsetCountsFollowTheCityBlockFormulaForEveryRadius)
{
    const int expected[] = {1, 7, 25, 63, 129, 231, 377, 575, 833};
    gy::KernelOffsets t;
    for (int r = 0; r <= 8; ++r) {
        EXPECT_EQ(gy::BuildKernelOffsets(r, t), expected[r]) << "radius " << r;
        EXPECT_EQ(t.count, (2 * r + 1) * (2 * r * r + 2 * r + 3) / 3);
        for (int k = 0; k < t.count; ++k)
            ASSERT_LE(std::abs(t.dx[k]) + std::abs(t.dy[k]) + std::abs(t.dz[k]), r);
    }
    // Radius settings beyond the range behave as 8 and as 0.
    EXPECT_EQ(gy::BuildKernelOffsets(12, t), 833);
    EXPECT_EQ(t.radius, 8);
    EXPECT_EQ(gy::BuildKernelOffsets(-3, t), 1);
    EXPECT_EQ(t.dx[0] | t.dy[0] | t.dz[0], 0);
}

TEST(ResamplingKernel, RadiusOneOffsetsRunZOutermostThenYThenX)
{
    gy::KernelOffsets t;
    ASSERT_EQ(gy::BuildKernelOffsets(1, t), 7);
    const int want[7][3] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(t.dx[k], want[k][0]) << k;
        EXPECT_EQ(t.dy[k], want[k][1]) << k;
        EXPECT_EQ(t.dz[k], want[k][2]) << k;
    }
}

TEST(ResamplingKernel, TableWeightFollowsTheDirectWeightOverTheWholeWindow)
{
    const gy::SinCosTables* tables = gy::GetSinCosTables();
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(tables->sine.size(), static_cast<std::size_t>(gy::kSinCosTableSize));
    EXPECT_EQ(gy::GetSinCosTables(), tables);  // built once
    for (int r : {1, 3, 8}) {
        double worst = 0.0, worstNearZero = 0.0;
        for (int i = -40000; i <= 40000; ++i) {
            const float d = static_cast<float>(r + 1) * static_cast<float>(i) / 40000.0f;
            const float a = gy::SincWeightDirect(d, r), b = gy::SincWeightTable(*tables, d, r);
            worst = std::max(worst, static_cast<double>(std::fabs(a - b)));
        }
        // Distances of a fraction of a thousandth of a voxel: one table step
        // is then a large part of the angle, and the table form takes sin(q)/q
        // from its series (a plain lookup is off by far more than 1e-5 there).
        for (int i = 1; i < 20000; ++i) {
            const float d = 1e-7f * static_cast<float>(i);
            for (float s : {d, -d})
                worstNearZero = std::max(
                    worstNearZero,
                    static_cast<double>(std::fabs(gy::SincWeightDirect(s, r) - gy::SincWeightTable(*tables, s, r))));
        }
        EXPECT_LT(worst, 2e-4) << "radius " << r;
        EXPECT_LT(worstNearZero, 1e-5) << "radius " << r;
    }
    EXPECT_EQ(gy::SincWeightDirect(0.0f, 3), 1.0f);
    EXPECT_EQ(gy::SincWeightTable(*tables, 0.0f, 3), 1.0f);
    EXPECT_NEAR(gy::SincWeightDirect(1.0f, 3), 0.0f, 1e-6f);   // zero crossings at voxel centres
    EXPECT_NEAR(gy::SincWeightDirect(0.5f, 1), 0.5 * (1 + std::cos(M_PI / 4)) / (M_PI / 2), 1e-6);
}

TEST(ResamplingKernel, SineAndCosineTablesHoldTheLibraryValuesRoundedToSinglePrecision)
{
    // Entry i holds sin and cos of i·0.00001f, rounded to float: the double
    // precision functions the tables are built from agree with the extended
    // precision ones they were once built from.
    const gy::SinCosTables* tables = gy::GetSinCosTables();
    ASSERT_NE(tables, nullptr);
    EXPECT_TRUE(gy::SinCosTablesBuilt());
    ASSERT_EQ(tables->cosine.size(), static_cast<std::size_t>(gy::kSinCosTableSize));
    int differ = 0;
    double worst = 0.0;
    for (int i = 0; i < gy::kSinCosTableSize; ++i) {
        const long double a = static_cast<long double>(i) * static_cast<long double>(0.00001f);
        const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
        differ += (tables->sine[i] != s) + (tables->cosine[i] != c);
        worst = std::max({worst, std::fabs(static_cast<double>(tables->sine[i]) - static_cast<double>(std::sin(a))),
                          std::fabs(static_cast<double>(tables->cosine[i]) - static_cast<double>(std::cos(a)))});
    }
    EXPECT_EQ(differ, 0);
    EXPECT_LE(worst, 0.5 * std::numeric_limits<float>::epsilon());
    EXPECT_EQ(tables->sine[0], 0.0f);
    EXPECT_EQ(tables->cosine[0], 1.0f);
}

// Makes the kernels of the other samplers and of the direct form (0 when they
// left the tables unbuilt), then one of the table form (0 when it built them).
int OnlyTheTableFormBuildsTheTables()
{
    bool unbuilt = !gy::SinCosTablesBuilt();
    for (gy::Sampler s : {gy::Sampler::Nearest, gy::Sampler::Trilinear}) {
        const gy::SincKernel unused = gy::KernelForSampler(s, 3, gy::SincForm::Table);
        unbuilt = unbuilt && unused.Radius() == 0 && !gy::SinCosTablesBuilt();
    }
    const gy::SincKernel direct = gy::KernelForSampler(gy::Sampler::Sinc, 3, gy::SincForm::Direct);
    unbuilt = unbuilt && direct.Radius() == 3 && !gy::SinCosTablesBuilt();
    const gy::SincKernel table = gy::KernelForSampler(gy::Sampler::Sinc, 3, gy::SincForm::Table);
    return unbuilt && gy::SinCosTablesBuilt() && !table.TablesMissing() ? 0 : 1;
}

TEST(ResamplingKernelDeathTest, OnlyASincKernelOfTheTableFormBuildsTheTables)
{
    // A fresh process: the kernels of the other samplers and of the direct
    // form leave the tables unbuilt; the table form builds them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(OnlyTheTableFormBuildsTheTables()), ::testing::ExitedWithCode(0), "");
}

// The index the table form computes for the sine, by the same single-precision
// steps; the distances that land at or past the end of the table are the ones
// whose lookup must be brought back inside.
int RawSineIndex(float d)
{
    const float q = d * 3.1415927f;
    const float m = std::fabs(q);
    const int n = static_cast<int>(m * 0.15915494f);
    float s = m - static_cast<float>(n) * 6.2831855f;
    if (q < 0.0f)
        s = 6.2831855f - s;
    return static_cast<int>(s * 100000.0f + 0.5f);
}

TEST(ResamplingKernel, SineLookupPastTheLastEntryIsBroughtBackIntoTheTable)
{
    const gy::SinCosTables* tables = gy::GetSinCosTables();
    ASSERT_NE(tables, nullptr);
    // Whole turns and their neighbours, and negative multiples of one voxel.
    std::vector<float> critical;
    for (int turns = -4; turns <= 4; ++turns)
        for (int ulp = -64; ulp <= 64; ++ulp) {
            float d = static_cast<float>(2 * turns);
            for (int u = 0; u < std::abs(ulp); ++u)
                d = std::nextafter(d, ulp > 0 ? 10.0f : -10.0f);
            if (RawSineIndex(d) >= gy::kSinCosTableSize)
                critical.push_back(d);
        }
    ASSERT_FALSE(critical.empty()) << "no distance reaches past the table; the case is not covered";
    for (float d : critical) {
        const float w = gy::SincWeightTable(*tables, d, 8);
        EXPECT_TRUE(std::isfinite(w)) << d;
        EXPECT_NEAR(w, gy::SincWeightDirect(d, 8), 1e-4f) << d;
    }
}

// A small volume with distinct values.
struct SmallVolume {
    int nx = 7, ny = 6, nz = 5;
    std::vector<std::uint8_t> v;
    SmallVolume()
    {
        v.resize(static_cast<std::size_t>(nx) * ny * nz);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint8_t>(10 + (i * 37) % 200);
    }
    VolumeView<std::uint8_t> View() const { return {v.data(), nx, ny, nz}; }
};

TEST(ResamplingKernel, BorderPositionsFollowOneRuleInEverySampler)
{
    const SmallVolume sv;
    const auto view = sv.View();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
        bool nearestInside, cellInside;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, true, true, "first voxel"},
        {-0.4f, 0.0f, 0.0f, true, false, "just before the first voxel: nearest rounds in, no cell"},
        {-0.6f, 0.0f, 0.0f, false, false, "nearest voxel is -1: outside (no truncation toward 0)"},
        {-1.2f, 0.0f, 0.0f, false, false, "well before the volume (floor, not truncation toward 0)"},
        {5.0f, 0.0f, 0.0f, true, true, "cell of the last two columns"},
        {5.99f, 0.0f, 0.0f, true, true, "cell still ends at the last column"},
        {6.0f, 0.0f, 0.0f, true, false, "last column: no cell beyond it"},
        {6.49f, 0.0f, 0.0f, true, false, "nearest still the last column"},
        {6.5f, 0.0f, 0.0f, false, false, "past the last column"},
        {0.0f, 5.0f, 0.0f, true, false, "last row"},
        {0.0f, 0.0f, 4.0f, true, false, "last slice"},
        {nan, 1.0f, 1.0f, false, false, "not a number"},
        {inf, 1.0f, 1.0f, false, false, "infinite"},
        {1e30f, 1.0f, 1.0f, false, false, "huge"},
        {-1e30f, 1.0f, 1.0f, false, false, "hugely negative"},
    };
    const gy::SincKernel sinc(3, gy::SincForm::Direct);
    for (const Case& c : cases) {
        std::uint8_t n = 0;
        EXPECT_EQ(gy::SampleNearest(view, c.x, c.y, c.z, n), c.nearestInside) << c.why;
        float t = -1.0f;
        EXPECT_EQ(gy::SampleTrilinear(view, c.x, c.y, c.z, t), c.cellInside) << c.why;
        if (!c.cellInside) {
            EXPECT_EQ(t, -1.0f) << c.why << ": nothing written when outside";
        }
        // The sinc kernel is centred on the nearest voxel and gives 0 where
        // that lies outside (the weights of the voxels inside can add up to
        // nearly nothing there, and their mean would be noise).
        const double s = sinc.Sample(view, c.x, c.y, c.z);
        EXPECT_TRUE(std::isfinite(s)) << c.why;
        if (!c.nearestInside) {
            EXPECT_EQ(s, 0.0) << c.why;
        }
    }
    // The kernel's centre is the nearest voxel by the same floor rule: at
    // x = -0.4 it is voxel 0, and the voxels of the kernel at negative x are
    // skipped.
    const auto meanAround = [&](float x, float y, float z, int cx, int cy, int cz) {
        double sum = 0.0, weights = 0.0;
        for (int dz = -3; dz <= 3; ++dz)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int vx = cx + dx, vy = cy + dy, vz = cz + dz;
                    if (std::abs(dx) + std::abs(dy) + std::abs(dz) > 3 || vx < 0 || vy < 0 || vz < 0 ||
                        vx >= sv.nx || vy >= sv.ny || vz >= sv.nz)
                        continue;
                    const double w = static_cast<double>(gy::SincWeightDirect(x - static_cast<float>(vx), 3)) *
                                     gy::SincWeightDirect(y - static_cast<float>(vy), 3) *
                                     gy::SincWeightDirect(z - static_cast<float>(vz), 3);
                    sum += w * view.At(vx, vy, vz);
                    weights += w;
                }
        return sum / weights;
    };
    EXPECT_NEAR(sinc.Sample(view, -0.4f, 2.3f, 2.0f), meanAround(-0.4f, 2.3f, 2.0f, 0, 2, 2), 1e-9);
    EXPECT_NEAR(sinc.Sample(view, 6.45f, 4.6f, 3.7f), meanAround(6.45f, 4.6f, 3.7f, 6, 5, 4), 1e-9);

    // Trilinear never extrapolates: between the corner values even right at the border.
    float t;
    ASSERT_TRUE(gy::SampleTrilinear(view, 0.0f, 0.0f, 0.0f, t));
    EXPECT_EQ(t, static_cast<float>(sv.v[0]));
}

TEST(ResamplingKernel, SamplesAtVoxelCentresGiveTheVoxel)
{
    const SmallVolume sv;
    const auto view = sv.View();
    const gy::SincKernel sinc(3, gy::SincForm::Table);
    for (int z = 0; z < sv.nz; ++z)
        for (int y = 0; y < sv.ny; ++y)
            for (int x = 0; x < sv.nx; ++x) {
                const std::uint8_t want = view.At(x, y, z);
                std::uint8_t n = 0;
                ASSERT_TRUE(gy::SampleNearest(view, float(x), float(y), float(z), n));
                EXPECT_EQ(n, want);
                float t;
                if (gy::SampleTrilinear(view, float(x), float(y), float(z), t)) {
                    EXPECT_EQ(t, float(want));
                }
                // Sinc: the other kernel voxels add only residues of
                // sin(πn), relative to the centre voxel and divided by the
                // weights: the voxel itself, up to the truncation.
                const int s = gy::ClampSincToByte(sinc.Sample(view, float(x), float(y), float(z)));
                EXPECT_LE(std::abs(s - std::min<int>(want, 225)), 1) << x << "," << y << "," << z;
            }
}

TEST(ResamplingKernel, SincSumsAreClampedByTheStoredType)
{
    struct Case {
        double sum;
        int byte, byteRounded, u16;
    };
    const Case cases[] = {
        {-3.7, 0, 0, 0}, {0.0, 0, 0, 0}, {99.999, 99, 100, 99}, {224.6, 224, 225, 224},
        {300.0, 225, 225, 300}, {70000.0, 225, 225, 65535}, {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gy::ClampSincToByte(c.sum), c.byte) << c.sum;
        EXPECT_EQ(gy::ClampSincToByteRounded(c.sum), c.byteRounded) << c.sum;
        EXPECT_EQ(gy::ClampSincToU16(c.sum), c.u16) << c.sum;
    }
}

// The sum of the weights the kernel uses at the position (the voxels inside
// the volume), by the kernel's own axis weights.
double KernelWeightSum(const gy::SincKernel& k, const VolumeView<std::uint16_t>& v, float px, float py, float pz)
{
    const int cx = static_cast<int>(std::floor(px + 0.5f)), cy = static_cast<int>(std::floor(py + 0.5f)),
              cz = static_cast<int>(std::floor(pz + 0.5f));
    const gy::KernelOffsets& o = k.Offsets();
    double sum = 0.0;
    for (int i = 0; i < o.count; ++i) {
        const int x = cx + o.dx[i], y = cy + o.dy[i], z = cz + o.dz[i];
        if (x < 0 || y < 0 || z < 0 || x >= v.dimX || y >= v.dimY || z >= v.dimZ)
            continue;
        sum += static_cast<double>(k.Weight(px - static_cast<float>(x))) * k.Weight(py - static_cast<float>(y)) *
               k.Weight(pz - static_cast<float>(z));
    }
    return sum;
}

// Sub-voxel offsets of 0.1, 0.25 and 0.5 voxel along one, two and three axes.
struct SubVoxelOffset {
    float f;
    int axes;
};
const SubVoxelOffset kSubVoxelOffsets[] = {{0.1f, 1}, {0.1f, 2}, {0.1f, 3}, {0.25f, 1}, {0.25f, 2},
                                           {0.25f, 3}, {0.5f, 1}, {0.5f, 2}, {0.5f, 3}};

TEST(ResamplingKernel, UniformVolumeKeepsItsValueUnderEverySubVoxelOffsetInsideAndAtTheBorder)
{
    // The weights of the diamond add up to 1.0065 at half a voxel along one
    // axis, 0.9745 along two and 0.9887 along three, and to less or more where
    // the border cuts the kernel: their plain sum turned a region of 1020 into
    // 1026 or 994. The sinc value divides by them.
    const int n = 16;
    const std::uint16_t value = 1020;
    std::vector<std::uint16_t> v(static_cast<std::size_t>(n) * n * n, value);
    const VolumeView<std::uint16_t> view{v.data(), n, n, n};
    for (gy::SincForm form : {gy::SincForm::Direct, gy::SincForm::Table})
        for (int radius : {1, 3, 5}) {
            const gy::SincKernel sinc(radius, form);
            for (const SubVoxelOffset& o : kSubVoxelOffsets) {
                const float d[3] = {o.f, o.axes >= 2 ? o.f : 0.0f, o.axes >= 3 ? o.f : 0.0f};
                // The interior, the first and the last voxels of each axis, and
                // 0.4 voxel outside (the nearest voxel still inside).
                for (float base : {8.0f, 0.0f, float(n) - 1.5f, -0.4f}) {
                    const float px = base + d[0], py = base + d[1], pz = base + d[2];
                    const double s = sinc.Sample(view, px, py, pz);
                    EXPECT_EQ(gy::ClampSincToU16(s), value)
                        << "radius " << radius << " offset " << o.f << " along " << o.axes << " axes at " << base
                        << " (weights add up to " << KernelWeightSum(sinc, view, px, py, pz) << ")";
                    EXPECT_NEAR(s, value, 1e-9);
                }
            }
        }
    // Small rotations about the centre (about z, then about x by half the
    // angle): every position whose nearest voxel is inside keeps the value.
    const gy::SincKernel sinc(3, gy::SincForm::Table);
    for (float degrees : {0.5f, 1.0f, 2.0f}) {
        const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), sn = std::sin(a);
        const float c2 = std::cos(0.5f * a), s2 = std::sin(0.5f * a);
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const float qx = x - 7.5f, qy = y - 7.5f, qz = z - 7.5f;
                    const float rx = c * qx - sn * qy, ry = sn * qx + c * qy;
                    const float px = 7.5f + rx, py = 7.5f + c2 * ry - s2 * qz, pz = 7.5f + s2 * ry + c2 * qz;
                    std::uint16_t nearest = 0;
                    const bool inside = gy::SampleNearest(view, px, py, pz, nearest);
                    ASSERT_EQ(gy::ClampSincToU16(sinc.Sample(view, px, py, pz)), inside ? value : 0)
                        << degrees << " degrees at " << x << "," << y << "," << z;
                }
    }
}

TEST(ResamplingKernel, LinearRampStaysLinearUnderSubVoxelOffsets)
{
    // value = 1000 + 10x + 6y + 4z; the sinc value at a position lies on the
    // ramp up to the first moment of the weights used (the windowed diamond is
    // not exactly linear-preserving: 0.075 voxel at half a voxel along two
    // axes).
    const int n = 20;
    std::vector<float> v(static_cast<std::size_t>(n) * n * n);
    const auto ramp = [](double x, double y, double z) { return 1000.0 + 10.0 * x + 6.0 * y + 4.0 * z; };
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                v[(static_cast<std::size_t>(z) * n + y) * n + x] = static_cast<float>(ramp(x, y, z));
    const VolumeView<float> view{v.data(), n, n, n};
    for (gy::SincForm form : {gy::SincForm::Direct, gy::SincForm::Table}) {
        const gy::SincKernel sinc(3, form);
        for (const SubVoxelOffset& o : kSubVoxelOffsets)
            for (float base : {6.0f, 9.0f, 12.0f}) {
                const float px = base + o.f, py = base + (o.axes >= 2 ? o.f : 0.0f),
                            pz = base + (o.axes >= 3 ? o.f : 0.0f);
                EXPECT_NEAR(sinc.Sample(view, px, py, pz), ramp(px, py, pz), 0.08 * 20.0)
                    << "offset " << o.f << " along " << o.axes << " axes at " << base;
            }
    }
}

TEST(ResamplingKernel, ParallelRangesCoverEveryIndexOnceForAnyThreadCount)
{
    for (int threads : {0, 1, 2, 3, 7, 64}) {
        for (int count : {0, 1, 5, 256}) {
            std::vector<int> hits(static_cast<std::size_t>(count), 0);
            gy::RunParallelRanges(count, threads, [&](int a, int b) {
                for (int i = a; i < b; ++i)
                    ++hits[static_cast<std::size_t>(i)];
            });
            for (int h : hits)
                ASSERT_EQ(h, 1) << threads << " threads, " << count;
        }
    }
}

// Why: the ranges were split statically, one per thread, so on a machine
// kept busy by other programs one thread that the system left waiting held
// back its whole share while the others waited for it. Here the range that
// holds index 0 waits (as such a thread would) until more than three quarters of
// all indices are done: the other threads take the rest range by range.
TEST(ResamplingKernel, HeldRangeLeavesTheRestToTheOtherThreads)
{
    constexpr int kCount = 256;
    for (int threads : {2, 4}) {
        std::mutex lock;
        std::condition_variable changed;
        int done = 0;
        bool heldLongEnough = true;
        gy::RunParallelRanges(kCount, threads, [&](int a, int b) {
            std::unique_lock<std::mutex> guard(lock);
            if (a == 0)
                heldLongEnough = changed.wait_for(guard, std::chrono::seconds(10),
                                                  [&] { return done > kCount * 3 / 4; });
            done += b - a;
            changed.notify_all();
        });
        EXPECT_TRUE(heldLongEnough) << threads << " threads: the others did not take the held thread's share";
        EXPECT_EQ(done, kCount);
    }
}

// ---- references -------------------------------------------------------------------

const char* const kScipyTrilinear = R"(
import sys, numpy as np, scipy.ndimage as nd
vol, pos, out, nz, ny, nx = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
v = np.fromfile(vol, dtype=np.float32).reshape(nz, ny, nx).astype(np.float64)
p = np.fromfile(pos, dtype=np.float32).reshape(-1, 3).astype(np.float64)
r = nd.map_coordinates(v, [p[:, 2], p[:, 1], p[:, 0]], order=1, mode='constant', cval=0.0)
r.astype(np.float64).tofile(out)
)";

TEST(ResamplingKernel, TrilinearEqualsScipyMapCoordinatesInsideTheVolume)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with scipy not available";
    const int nx = 19, ny = 14, nz = 11;
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> val(-50.0f, 250.0f);
    std::vector<float> v(static_cast<std::size_t>(nx) * ny * nz);
    for (float& f : v)
        f = val(rng);
    std::vector<float> pos;
    std::uniform_real_distribution<float> ux(0.0f, nx - 1.0f), uy(0.0f, ny - 1.0f), uz(0.0f, nz - 1.0f);
    for (int i = 0; i < 4000; ++i) {
        float p[3] = {ux(rng), uy(rng), uz(rng)};
        if (i % 10 == 0)
            p[i % 3] = std::floor(p[i % 3]);  // exactly on a voxel plane
        pos.insert(pos.end(), p, p + 3);
    }
    const auto fv = gytest::TempPath("gy_tri_vol"), fp = gytest::TempPath("gy_tri_pos"),
               fo = gytest::TempPath("gy_tri_out");
    gytest::WriteRaw(fv, v);
    gytest::WriteRaw(fp, pos);
    ASSERT_TRUE(gytest::RunPython(kScipyTrilinear, {fv.string(), fp.string(), fo.string(), std::to_string(nz),
                                                    std::to_string(ny), std::to_string(nx)}));
    const auto ref = gytest::ReadRaw<double>(fo);
    ASSERT_EQ(ref.size() * 3, pos.size());
    const VolumeView<float> view{v.data(), nx, ny, nz};
    std::vector<std::uint8_t> bytes(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(std::clamp(v[i], 0.0f, 255.0f));
    int checked = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const float x = pos[3 * i], y = pos[3 * i + 1], z = pos[3 * i + 2];
        float t;
        if (!gy::SampleTrilinear(view, x, y, z, t))
            continue;  // the last row, column or slice: no cell
        ++checked;
        ASSERT_NEAR(t, ref[i], 1e-3 + 1e-5 * std::fabs(ref[i])) << x << "," << y << "," << z;
    }
    EXPECT_GT(checked, 2500);
    std::filesystem::remove(fv);
    std::filesystem::remove(fp);
    std::filesystem::remove(fo);
}

const char* const kNumpySinc = R"(
import sys, numpy as np
vol, pos, out, nz, ny, nx, R = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
v = np.fromfile(vol, dtype=np.float32).reshape(nz, ny, nx).astype(np.float64)
p = np.fromfile(pos, dtype=np.float32).reshape(-1, 3)
def w(d):
    a = np.float64(np.float32(np.pi * np.float64(d)))
    if abs(a) < 1e-5: return 1.0
    return 0.5 * (1 + np.cos(a / (R + 1))) * np.sin(a) / a
res = []
for px, py, pz in p:
    c = [int(np.floor(np.float32(q) + np.float32(0.5))) for q in (px, py, pz)]
    if not (0 <= c[0] < nx and 0 <= c[1] < ny and 0 <= c[2] < nz):
        res.append(0.0)
        continue
    s, ws = 0.0, 0.0
    for dz in range(-R, R + 1):
        for dy in range(-R, R + 1):
            for dx in range(-R, R + 1):
                if abs(dx) + abs(dy) + abs(dz) > R: continue
                x, y, z = c[0] + dx, c[1] + dy, c[2] + dz
                if 0 <= x < nx and 0 <= y < ny and 0 <= z < nz:
                    wk = w(np.float32(px) - np.float32(x)) * w(np.float32(py) - np.float32(y)) * w(np.float32(pz) - np.float32(z))
                    s += wk * v[z, y, x]
                    ws += wk
    res.append(s / ws)
np.array(res, dtype=np.float64).tofile(out)
)";

TEST(ResamplingKernel, DirectSincValueEqualsAnIndependentNumpyEvaluationInsideAndAtTheBorder)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    const int nx = 12, ny = 10, nz = 9, radius = 3;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> val(0.0f, 225.0f);
    std::vector<float> v(static_cast<std::size_t>(nx) * ny * nz);
    for (float& f : v)
        f = val(rng);
    std::vector<float> pos;
    std::uniform_real_distribution<float> ux(-2.0f, nx + 1.0f), uy(-2.0f, ny + 1.0f), uz(-2.0f, nz + 1.0f);
    for (int i = 0; i < 300; ++i)
        pos.insert(pos.end(), {ux(rng), uy(rng), uz(rng)});
    const auto fv = gytest::TempPath("gy_sinc_vol"), fp = gytest::TempPath("gy_sinc_pos"),
               fo = gytest::TempPath("gy_sinc_out");
    gytest::WriteRaw(fv, v);
    gytest::WriteRaw(fp, pos);
    ASSERT_TRUE(gytest::RunPython(kNumpySinc, {fv.string(), fp.string(), fo.string(), std::to_string(nz),
                                               std::to_string(ny), std::to_string(nx), std::to_string(radius)}));
    const auto ref = gytest::ReadRaw<double>(fo);
    ASSERT_EQ(ref.size() * 3, pos.size());
    const VolumeView<float> view{v.data(), nx, ny, nz};
    const gy::SincKernel direct(radius, gy::SincForm::Direct), table(radius, gy::SincForm::Table);
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const float x = pos[3 * i], y = pos[3 * i + 1], z = pos[3 * i + 2];
        EXPECT_NEAR(direct.Sample(view, x, y, z), ref[i], 1e-3) << x << "," << y << "," << z;
        EXPECT_NEAR(table.Sample(view, x, y, z), ref[i], 0.2) << x << "," << y << "," << z;
    }
    std::filesystem::remove(fv);
    std::filesystem::remove(fp);
    std::filesystem::remove(fo);
}

}  // namespace
