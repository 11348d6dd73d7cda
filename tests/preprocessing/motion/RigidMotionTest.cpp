// The rigid-body model of the motion correction: the resampling against
// scipy's trilinear sampling at the same positions, the border rule (zero
// motion keeps every voxel), the sign of the parameters, the windowed sinc
// as a weighted mean (a uniform run keeps its value under sub-voxel motion, a
// ramp stays a ramp), the sine and cosine tables left unbuilt, and the
// derivative volumes of both forms on a ramp whose differences are known.

#include "MotionTestSupport.h"

#include "math/3dMatrix.h"
#include "preprocessing/motion/RigidMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <random>

namespace {

std::vector<std::uint16_t> RigidRandomVolume(const gy::MotionGrid& g, unsigned seed, int low, int high)
{
    std::vector<std::uint16_t> v(g.Voxels());
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(low, high);
    for (auto& x : v)
        x = static_cast<std::uint16_t>(d(rng));
    return v;
}

gy::MotionGrid RigidGrid(int x, int y, int z, float sx, float sy, float sz)
{
    gy::MotionGrid g;
    g.dimX = x;
    g.dimY = y;
    g.dimZ = z;
    g.spacingX = sx;
    g.spacingY = sy;
    g.spacingZ = sz;
    return g;
}

// value = 200 + 3x + 5y + 7z
std::vector<std::uint16_t> RigidRamp(const gy::MotionGrid& g)
{
    std::vector<std::uint16_t> v(g.Voxels());
    for (int z = 0; z < g.dimZ; ++z)
        for (int y = 0; y < g.dimY; ++y)
            for (int x = 0; x < g.dimX; ++x)
                v[(static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x] =
                    static_cast<std::uint16_t>(200 + 3 * x + 5 * y + 7 * z);
    return v;
}

}  // namespace

TEST(RigidMotion, ZeroMotionKeepsEveryVoxel)
{
    const gy::MotionGrid grids[] = {RigidGrid(13, 11, 7, 3.0f, 3.0f, 5.0f), RigidGrid(16, 12, 9, 3.4375f, 3.4375f, 4.4f),
                                    RigidGrid(10, 9, 8, 1.0f, 1.0f, 1.0f)};
    const gy::SincKernel sinc(3, gy::SincForm::Table);
    const gy::SincKernel none(0, gy::SincForm::Direct);
    for (const gy::MotionGrid& g : grids) {
        const std::vector<std::uint16_t> in = RigidRandomVolume(g, 7, 100, 4000);
        for (gy::Sampler s : {gy::Sampler::Trilinear, gy::Sampler::Nearest, gy::Sampler::Sinc}) {
            std::vector<std::uint16_t> out(in.size(), 1);
            gy::ResampleRigid(g, in.data(), out.data(), {}, s, s == gy::Sampler::Sinc ? sinc : none, 3);
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(out[i], in[i]) << "voxel " << i << " sampler " << static_cast<int>(s);
        }
    }
}

TEST(RigidMotion, TranslationMovesTheSourceBackward)
{
    // Parameter 1 = 1 voxel: destination x takes source x - 1 (the fit's
    // parameters say how far the volume moved).
    const gy::MotionGrid g = RigidGrid(9, 8, 7, 1.0f, 1.0f, 1.0f);
    const std::vector<std::uint16_t> in = RigidRandomVolume(g, 3, 100, 900);
    const gy::SincKernel none(0, gy::SincForm::Direct);
    for (gy::Sampler s : {gy::Sampler::Trilinear, gy::Sampler::Nearest}) {
        std::vector<std::uint16_t> out(in.size());
        gy::ResampleRigid(g, in.data(), out.data(), {1.0f, 0, 0, 0, 0, 0}, s, none, 1);
        for (int z = 0; z < g.dimZ; ++z)
            for (int y = 0; y < g.dimY; ++y)
                for (int x = 0; x < g.dimX; ++x) {
                    const std::size_t i = (static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x;
                    ASSERT_EQ(out[i], x == 0 ? 0 : in[i - 1]) << x << " " << y << " " << z;
                }
    }
}

TEST(RigidMotion, TrilinearResamplingMatchesScipy)
{
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    struct Case {
        gy::MotionGrid grid;
        gy::MotionParameters p;
    };
    const Case cases[] = {
        {RigidGrid(20, 18, 12, 3.0f, 3.0f, 4.5f), {1.4f, -0.8f, 2.1f, 3.0f, -4.0f, 6.5f}},
        {RigidGrid(17, 21, 15, 1.0f, 1.0f, 1.0f), {-0.6f, 1.3f, 0.4f, -7.0f, 2.5f, -3.0f}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::vector<std::uint16_t> in = RigidRandomVolume(c.grid, 11 + n, 100, 3000);
        const std::string src = dir.File("resample-in" + std::to_string(n));
        const std::string dst = dir.File("resample-out" + std::to_string(n));
        pptest::WriteRaw(src, in);
        char job[512];
        std::snprintf(job, sizeof job, "resample %s %s %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g",
                      src.c_str(), dst.c_str(), c.grid.dimX, c.grid.dimY, c.grid.dimZ, c.grid.spacingX,
                      c.grid.spacingY, c.grid.spacingZ, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]);
        ASSERT_TRUE(pptest::RunMotionReference(dir, {job}));
        const std::vector<double> ref = pptest::ReadRaw<double>(dst);
        ASSERT_EQ(ref.size(), in.size());
        std::vector<std::uint16_t> out(in.size());
        gy::ResampleRigid(c.grid, in.data(), out.data(), c.p, gy::Sampler::Trilinear,
                          gy::SincKernel(0, gy::SincForm::Direct), 2);
        std::size_t inside = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] == 0)
                continue;  // outside the volume (scipy pads with zeros there)
            ++inside;
            ASSERT_NEAR(out[i], std::floor(ref[i]), 1.0) << "case " << n << " voxel " << i;
        }
        EXPECT_GT(inside, out.size() / 3) << "case " << n;
        ++n;
    }
}

TEST(RigidMotion, FmrDerivativesOfARamp)
{
    const gy::MotionGrid g = RigidGrid(12, 10, 8, 3.0f, 3.0f, 5.0f);
    const std::vector<std::uint16_t> ramp = RigidRamp(g);
    const int steps[3] = {2, 1, 2};
    gy::FmrMotionModel model(g, gy::Sampler::Trilinear, steps, 100, 2);
    ASSERT_TRUE(model.Valid());
    std::vector<std::uint16_t> out = ramp;  // only the voxels the fit reads are resampled
    model.ComputeFMRMotionGradients(ramp.data(), ramp.data(), out.data(), {});
    ASSERT_EQ(out, ramp);
    double sums[6] = {0, 0, 0, 0, 0, 0};
    int used = 0;
    for (int z = 0; z < g.dimZ; ++z)
        for (int y = 0; y < g.dimY; ++y)
            for (int x = 0; x < g.dimX; ++x) {
                const std::size_t i = (static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x;
                const bool visited = z >= 1 && z < g.dimZ - 1 && (z - 1) % 2 == 0 && y >= 2 && y < g.dimY - 2 &&
                                     x >= 2 && x < g.dimX - 2 && (x - 2) % 2 == 0;
                if (!visited) {
                    for (int j = 1; j <= 6; ++j)
                        ASSERT_EQ(model.DerivativeVolume(j)[i], 0.0f) << x << " " << y << " " << z;
                    continue;
                }
                // Per millimetre: 3 / 3, 5 / 3, 7 / 5; lever arms in mm, 0 within 2 voxels of the centre.
                const double cx = x - 6.0, cy = y - 5.0, cz = z - 4.0;
                const double mx = std::fabs(cx) < 2 ? 0 : cx * 3, my = std::fabs(cy) < 2 ? 0 : cy * 3,
                             mz = std::fabs(cz) < 2 ? 0 : cz * 5;
                const double gx = 1.0, gy = 5.0 / 3.0, gz = 1.4, k = M_PI / 180.0;
                const double expect[6] = {gx, gy, gz, k * (gy * mz - gz * my), k * (gz * mx - gx * mz),
                                          k * (gx * my - gy * mx)};
                for (int j = 0; j < 6; ++j)
                    ASSERT_NEAR(model.DerivativeVolume(j + 1)[i], expect[j], 1e-5) << "image " << j + 1;
                // The log's mean gradients: twice the central differences and the normalised rotation terms.
                const double ux = std::fabs(cx) < 2 ? 0 : 2 * cx / 12, uy = std::fabs(cy) < 2 ? 0 : 2 * cy / 10,
                             uz = std::fabs(cz) < 2 ? 0 : 2 * cz / 8;
                sums[0] += 12;
                sums[1] += 20;
                sums[2] += 28;
                sums[3] += 2 * (uz * 10 - uy * 14);
                sums[4] += 2 * (ux * 14 - uz * 6);
                sums[5] += 2 * (uy * 6 - ux * 10);
                ++used;
            }
    ASSERT_GT(used, 0);
    for (int j = 0; j < 6; ++j)
        EXPECT_NEAR(model.MeanGradient()[static_cast<std::size_t>(j)], sums[j] / used, 1e-4) << j;
    const MotionFitGrid fit = model.FitGrid();
    EXPECT_EQ(fit.stepX, 2);
    EXPECT_EQ(fit.stepY, 1);
    EXPECT_EQ(fit.stepZ, 2);
    EXPECT_EQ(fit.intensityThreshold, 100);
}

TEST(RigidMotion, VtcSmoothedDerivativesAndThreshold)
{
    const gy::MotionGrid g = RigidGrid(11, 9, 10, 1.0f, 1.0f, 1.0f);
    const std::vector<std::uint16_t> ramp = RigidRamp(g);
    // Reference below the threshold in the lower half of x: those voxels stay out.
    std::vector<std::uint16_t> reference = ramp;
    for (int z = 0; z < g.dimZ; ++z)
        for (int y = 0; y < g.dimY; ++y)
            for (int x = 0; x < 5; ++x)
                reference[(static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x] = 50;
    gy::VtcMotionModel model(g, gy::Sampler::Nearest, 1, 100, 3);
    std::vector<std::uint16_t> out = ramp;
    model.ComputeVTCMotionGradients(reference.data(), ramp.data(), out.data(), {});
    ASSERT_EQ(out, ramp);
    int used = 0;
    for (int z = 2; z < g.dimZ - 2; ++z)
        for (int y = 2; y < g.dimY - 2; ++y)
            for (int x = 2; x < g.dimX - 2; ++x) {
                const std::size_t i = (static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x;
                if (x < 5) {
                    ASSERT_EQ(model.DerivativeVolume(1)[i], 0.0f);
                    continue;
                }
                ++used;
                // gx = 2 * 6 + 6 + 6 = 24 over 8: the gradient per voxel, 3; likewise 5 and 7.
                EXPECT_EQ(model.DerivativeVolume(1)[i], 3.0f);
                EXPECT_EQ(model.DerivativeVolume(2)[i], 5.0f);
                EXPECT_EQ(model.DerivativeVolume(3)[i], 7.0f);
                const double bx = x - 5.5, by = y - 4.5, bz = z - 5.0;
                const double lx = std::fabs(bx) < 2 ? 0 : bx, ly = std::fabs(by) < 2 ? 0 : by,
                             lz = std::fabs(bz) < 2 ? 0 : bz, k = M_PI / 180.0;
                EXPECT_NEAR(model.DerivativeVolume(4)[i], k * (5 * lz - 7 * ly), 1e-5);
                EXPECT_NEAR(model.DerivativeVolume(5)[i], k * (7 * lx - 3 * lz), 1e-5);
                EXPECT_NEAR(model.DerivativeVolume(6)[i], k * (3 * ly - 5 * lx), 1e-5);
            }
    ASSERT_GT(used, 0);
    EXPECT_NEAR(model.MeanGradient()[0], 24.0f, 1e-4);  // the full smoothed difference, not its half
    EXPECT_NEAR(model.MeanGradient()[2], 56.0f, 1e-4);
}

TEST(RigidMotion, SincMatchesTheKernelsDirectSample)
{
    // The closed radius-3 form, inside the volume and at its border, against
    // the resampling kernel's own weighted mean with directly computed weights.
    const gy::MotionGrid g = RigidGrid(20, 18, 16, 1.0f, 1.0f, 1.0f);
    const std::vector<std::uint16_t> in = RigidRandomVolume(g, 17, 100, 4000);
    const gy::MotionParameters p = {0.37f, -0.61f, 0.23f, 2.5f, -1.7f, 3.1f};
    std::vector<std::uint16_t> fast(in.size()), direct(in.size());
    gy::ResampleRigid(g, in.data(), fast.data(), p, gy::Sampler::Sinc, gy::SincKernel(3, gy::SincForm::Table), 2);
    // The kernel of another radius has no fast form: radius 3 by hand.
    const gy::SincKernel kernel(3, gy::SincForm::Direct);
    const gy::VolumeView<std::uint16_t> view{in.data(), g.dimX, g.dimY, g.dimZ};
    C3dMatrix m;
    m.Translate(-p[0], -p[1], -p[2]);
    m.Rotate(-p[3], -p[4], -p[5]);
    int compared = 0;
    for (int z = 0; z < g.dimZ; ++z)
        for (int y = 0; y < g.dimY; ++y)
            for (int x = 0; x < g.dimX; ++x) {
                const C3dPoint q = m.Transform(x - 10.0f, y - 9.0f, z - 8.0f);
                const std::size_t i = (static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x;
                direct[i] = gy::ClampSincToU16(kernel.Sample(view, q.x + 10.0f, q.y + 9.0f, q.z + 8.0f));
                ASSERT_NEAR(fast[i], direct[i], 1) << x << " " << y << " " << z;
                ++compared;
            }
    EXPECT_EQ(compared, 20 * 18 * 16);
}

namespace {

// Sub-voxel motions: 0.1, 0.25 and 0.5 voxel along one, two and three axes,
// and small rotations (degrees) about each axis and about all three.
struct SubVoxelMotion {
    float shift;  // voxels
    int axes;
    float degrees[3];
};
const SubVoxelMotion kSubVoxelMotions[] = {
    {0.1f, 1, {}},  {0.1f, 2, {}},  {0.1f, 3, {}},  {0.25f, 1, {}}, {0.25f, 2, {}},
    {0.25f, 3, {}}, {0.5f, 1, {}},  {0.5f, 2, {}},  {0.5f, 3, {}},  {0.0f, 0, {0.5f, 0.0f, 0.0f}},
    {0.0f, 0, {0.0f, 1.0f, 0.0f}},  {0.0f, 0, {0.0f, 0.0f, 2.0f}},  {0.3f, 3, {0.7f, -0.4f, 1.1f}},
};

gy::MotionParameters SubVoxelParameters(const SubVoxelMotion& m, const gy::MotionGrid& g)
{
    const float spacing[3] = {g.spacingX, g.spacingY, g.spacingZ};
    gy::MotionParameters p{};
    for (int k = 0; k < 3; ++k) {
        p[static_cast<std::size_t>(k)] = k < m.axes ? m.shift * spacing[k] : 0.0f;
        p[static_cast<std::size_t>(3 + k)] = m.degrees[k];
    }
    return p;
}

std::string SubVoxelName(const SubVoxelMotion& m)
{
    return std::to_string(m.shift) + " voxel along " + std::to_string(m.axes) + " axes, rotation " +
           std::to_string(m.degrees[0]) + "/" + std::to_string(m.degrees[1]) + "/" + std::to_string(m.degrees[2]);
}

// The run's grid (millimetres) and the VTC's (voxels).
const gy::MotionGrid kSubVoxelGrids[] = {RigidGrid(24, 22, 14, 3.0f, 3.0f, 4.0f),
                                         RigidGrid(22, 20, 18, 1.0f, 1.0f, 1.0f)};

}  // namespace

TEST(RigidMotion, SincKeepsAUniformVolumeUnderSubVoxelMotion)
{
    // The radius-3 weights add up to 1.0065 at half a voxel along one axis,
    // 0.9745 along two and 0.9887 along three: without the division a region
    // of 1020 read 1026 or 994, depending on the motion. Through the FMR and
    // the VTC model alike every voxel keeps 1020 (0 where its position's
    // nearest voxel lies outside), also at the border.
    const std::uint16_t value = 1020;
    for (const gy::MotionGrid& g : kSubVoxelGrids) {
        const std::vector<std::uint16_t> in(g.Voxels(), value);
        const int steps[3] = {1, 1, 1};
        gy::FmrMotionModel fmr(g, gy::Sampler::Sinc, steps, 100, 2);
        gy::VtcMotionModel vtc(g, gy::Sampler::Sinc, 1, 100, 2);
        for (const SubVoxelMotion& m : kSubVoxelMotions) {
            const gy::MotionParameters p = SubVoxelParameters(m, g);
            std::vector<std::uint16_t> a(in.size(), 7), b(in.size(), 7);
            fmr.ResampleFMRVolume(in.data(), a.data(), p);
            vtc.ResampleVTCVolume(in.data(), b.data(), p);
            ASSERT_TRUE(a == b) << SubVoxelName(m);
            std::size_t kept = 0;
            for (int z = 0; z < g.dimZ; ++z)
                for (int y = 0; y < g.dimY; ++y)
                    for (int x = 0; x < g.dimX; ++x) {
                        const std::uint16_t o = a[(static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x];
                        const bool interior = x > 0 && y > 0 && z > 0 && x + 1 < g.dimX && y + 1 < g.dimY &&
                                              z + 1 < g.dimZ;
                        ASSERT_TRUE(o == value || (o == 0 && !interior))
                            << SubVoxelName(m) << ": " << o << " at " << x << "," << y << "," << z;
                        kept += o == value;
                    }
            EXPECT_GT(kept, g.Voxels() * 3 / 4) << SubVoxelName(m);
        }
    }
}

TEST(RigidMotion, SincKeepsALinearRampLinearUnderSubVoxelMotion)
{
    // value = 200 + 3x + 5y + 7z: inside the volume the resampled value lies on
    // the ramp at the sampled position, up to the truncation and the first
    // moment of the windowed diamond (under 0.08 voxel); the plain sum was off
    // by up to 2.5 % of the value.
    for (const gy::MotionGrid& g : kSubVoxelGrids) {
        const std::vector<std::uint16_t> in = RigidRamp(g);
        std::vector<std::uint16_t> out(in.size());
        for (const SubVoxelMotion& m : kSubVoxelMotions) {
            const gy::MotionParameters p = SubVoxelParameters(m, g);
            gy::ResampleRigid(g, in.data(), out.data(), p, gy::Sampler::Sinc, gy::SincKernel(3, gy::SincForm::Direct),
                              2);
            C3dMatrix mat;
            mat.Translate(-p[0], -p[1], -p[2]);
            mat.Rotate(-p[3], -p[4], -p[5]);
            const float hx = g.dimX / 2.0f, hy = g.dimY / 2.0f, hz = g.dimZ / 2.0f;
            double worst = 0.0;
            for (int z = 4; z + 4 < g.dimZ; ++z)
                for (int y = 4; y + 4 < g.dimY; ++y)
                    for (int x = 4; x + 4 < g.dimX; ++x) {
                        const C3dPoint q = mat.Transform((x - hx) * g.spacingX, (y - hy) * g.spacingY,
                                                         (z - hz) * g.spacingZ);
                        const double px = hx + q.x / g.spacingX, py = hy + q.y / g.spacingY,
                                     pz = hz + q.z / g.spacingZ;
                        const double want = 200.0 + 3.0 * px + 5.0 * py + 7.0 * pz;
                        const double got = out[(static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x];
                        worst = std::max(worst, std::fabs(got + 0.5 - want));
                    }
            EXPECT_LT(worst, 0.5 + 0.08 * 15.0) << SubVoxelName(m);
        }
    }
}

namespace {

// Makes and uses models of every sampler; 0 when the sine and cosine tables
// are still unbuilt afterwards.
int ModelsLeaveTheTablesUnbuilt()
{
    const gy::MotionGrid g = RigidGrid(12, 11, 9, 3.0f, 3.0f, 4.0f);
    const std::vector<std::uint16_t> in = RigidRamp(g);
    std::vector<std::uint16_t> out(in.size());
    const int steps[3] = {1, 1, 1};
    for (gy::Sampler s : {gy::Sampler::Trilinear, gy::Sampler::Nearest, gy::Sampler::Sinc}) {
        gy::FmrMotionModel fmr(g, s, steps, 100, 2);
        gy::VtcMotionModel vtc(g, s, 1, 100, 2);
        fmr.ComputeFMRMotionGradients(in.data(), in.data(), out.data(), {0.2f, 0, 0, 0, 0, 0.5f});
        vtc.ResampleVTCVolume(in.data(), out.data(), {0.3f, 0.1f, 0, 0, 0, 0});
    }
    return gy::SinCosTablesBuilt() ? 1 : 0;
}

}  // namespace

TEST(RigidMotionDeathTest, NoModelBuildsTheSineAndCosineTables)
{
    // The radius-3 sinc computes its weights itself and the trilinear and
    // nearest fits use no sinc at all: making and using any model leaves the
    // tables of the volume transformations unbuilt (a fresh process).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ModelsLeaveTheTablesUnbuilt()), ::testing::ExitedWithCode(0), "");
}
