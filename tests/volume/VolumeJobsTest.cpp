// The job bodies over slice ranges: sigma filter, alignment and Talairach
// transformation. One job and two jobs must give identical volumes; the
// alignment must agree with an independent trilinear resampling (scipy).
#include "volume/VolumeJobs.h"
#include "volume/talairach/TalairachTransform.h"

#include "app/core/ComputingStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed, int lo = 0, int hi = 255)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(lo, hi);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(dist(rng));
    return v;
}

std::vector<float> RandomKernel(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, 0.02f);
    std::vector<float> k(kSigmaKernelSize);
    for (auto& w : k)
        w = dist(rng);
    return k;
}

// The sigma filter written down literally, voxel by voxel, as the reference.
std::vector<std::uint8_t> SigmaReference(const SigmaFilterInput& in, int z0, int z1)
{
    const int X = in.dimX, Y = in.dimY, Z = in.dimZ, g = in.radius;
    std::vector<std::uint8_t> out(std::size_t(z1 - in.outputFirstSlice) * X * Y, 0);
    for (int z = z0; z < z1; ++z)
        for (int y = in.y0; y < in.y1; ++y)
            for (int x = in.x0; x < in.x1; ++x) {
                const int c = in.volume[z * X * Y + y * X + x];
                float m = 0.0f;
                for (int dz = -g; dz <= g; ++dz)
                    for (int dy = -g; dy <= g; ++dy)
                        for (int dx = -g; dx <= g; ++dx) {
                            const int nx = x + dx, ny = y + dy, nz = z + dz;
                            int contribution = c;
                            if (nx >= 0 && nx < X && ny >= 0 && ny < Y && nz >= 0 && nz < Z) {
                                const int n = in.volume[nz * X * Y + ny * X + nx];
                                if (std::fabs(float(n - c)) < in.sigma)
                                    contribution = n;
                            }
                            m += float(contribution) * in.kernel[(dx + g) * 2601 + (dy + g) * 51 + (dz + g)];
                        }
                if (g < 0)
                    m = 10.0f;
                m = std::fmin(std::fmax(m, 10.0f), 225.0f);
                out[(z - in.outputFirstSlice) * X * Y + (y - in.y0) * X + (x - in.x0)] = std::uint8_t(int(m));
            }
    return out;
}

struct SigmaFixture {
    int X = 21, Y = 18, Z = 15;
    std::vector<std::uint8_t> volume = RandomBytes(std::size_t(21) * 18 * 15, 7);
    std::vector<float> kernel = RandomKernel(11);
    SigmaFilterInput Input(int radius, float sigma, std::vector<std::uint8_t>& out, int z0)
    {
        SigmaFilterInput in;
        in.volume = volume.data();
        in.dimX = X;
        in.dimY = Y;
        in.dimZ = Z;
        in.x0 = 1;
        in.x1 = 19;
        in.y0 = 2;
        in.y1 = 17;
        in.radius = radius;
        in.sigma = sigma;
        in.kernel = kernel.data();
        out.assign(std::size_t(Z) * X * Y, 0);
        in.output = out.data();
        in.outputFirstSlice = z0;
        return in;
    }
};

} // namespace

TEST(WorkerJobsTest, OddRangesGiveTheFirstJobTheSmallerHalf)
{
    struct Case {
        int s, e, middle;
    };
    for (const Case c : {Case{0, 7, 3}, Case{0, 8, 4}, Case{5, 5, 5}, Case{2, 11, 6}, Case{0, 1, 0}}) {
        const auto [a, b] = SplitJobRange(c.s, c.e);
        EXPECT_EQ(a.first, c.s);
        EXPECT_EQ(a.end, c.middle);
        EXPECT_EQ(b.first, c.middle);
        EXPECT_EQ(b.end, c.e);
    }
}

TEST(WorkerJobsTest, SigmaFilterMatchesTheLiteralFilterForOneAndTwoJobs)
{
    SigmaFixture f;
    for (const int radius : {1, 2, 3}) {
        for (const float sigma : {0.5f, 40.0f, 300.0f}) {
            std::vector<std::uint8_t> one, two;
            const SigmaFilterInput in1 = f.Input(radius, sigma, one, 2);
            const SigmaFilterInput in2 = f.Input(radius, sigma, two, 2);
            RunSigmaFilter(1, in1, 2, 15);
            RunSigmaFilter(2, in2, 2, 15);
            const std::vector<std::uint8_t> reference = SigmaReference(in1, 2, 15);
            ASSERT_EQ(one.size(), two.size());
            EXPECT_TRUE(std::equal(reference.begin(), reference.end(), one.begin()))
                << "radius " << radius << " sigma " << sigma;
            EXPECT_EQ(one, two) << "radius " << radius << " sigma " << sigma;
        }
    }
}

TEST(WorkerJobsTest, SigmaFilterStatusCountsTheTwoJobs)
{
    // Why: the sigma filter runs two jobs whatever the worker-thread setting
    // (8 here); its status texts give the jobs, not the setting.
    SigmaFixture f;
    std::vector<std::uint8_t> out;
    const SigmaFilterInput in = f.Input(1, 40.0f, out, 0);
    ClearComputingStatusText();
    RunSigmaFilter(8, in, 0, f.Z);
    EXPECT_EQ(GetComputingStatusText(), "2 worker threads finished");
}

TEST(WorkerJobsTest, SigmaZeroCopiesTheCentreWeightedByTheKernelSum)
{
    SigmaFixture f;
    // Eight weights of 1/8: the sum is exactly 1, so the centre value comes back
    // clamped to 10..225.
    std::fill(f.kernel.begin(), f.kernel.end(), 0.0f);
    for (int dz : {-1, 1})
        for (int dy : {-1, 1})
            for (int dx : {-1, 1})
                f.kernel[SigmaKernelIndex(dx, dy, dz, 1)] = 0.125f;
    std::vector<std::uint8_t> out;
    const SigmaFilterInput in = f.Input(1, 0.0f, out, 0);
    RunSigmaFilter(2, in, 0, f.Z);
    for (int z = 0; z < f.Z; ++z)
        for (int y = in.y0; y < in.y1; ++y)
            for (int x = in.x0; x < in.x1; ++x) {
                const int c = f.volume[z * f.X * f.Y + y * f.X + x];
                ASSERT_EQ(out[z * f.X * f.Y + (y - in.y0) * f.X + (x - in.x0)], std::clamp(c, 10, 225));
            }
}

TEST(WorkerJobsTest, SigmaFilterWithNegativeRadiusGivesTen)
{
    SigmaFixture f;
    std::vector<std::uint8_t> out;
    const SigmaFilterInput in = f.Input(-1, 10.0f, out, 0);
    SigmaFilterSlices(in, 0, 3);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[2 * f.X * f.Y + 5 * f.X + 7], 10);
}

namespace {

struct FunctionalFixture {
    int A = 14, B = 18, C = 11;
    std::vector<std::uint16_t> data;
    FunctionalFixture()
    {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> dist(0, 4000);
        data.resize(std::size_t(A) * B * C);
        for (auto& v : data)
            v = static_cast<std::uint16_t>(dist(rng));
    }
    FunctionalVolume View() const { return FunctionalVolume{data.data(), A, B, C}; }
};

C3dMatrix TestMatrix()
{
    C3dMatrix m;
    m.Translate(0.7f, -1.3f, 0.4f);
    m.Rotate(12.0f, -7.0f, 25.0f);
    m.Scale(0.45f, 0.5f, 0.4f);
    return m;
}

AlignmentInput TestAlignment(const FunctionalFixture& f, std::vector<std::uint16_t>& target)
{
    AlignmentInput in;
    in.source = f.View();
    target.assign(kWorkVoxels, 0xFFFF);
    in.target = target.data();
    in.anatX = 40;
    in.anatY = 36;
    in.anatZ = 32;
    in.x0 = 0;
    in.x1 = 40;
    in.y0 = 0;
    in.y1 = 36;
    in.matrix = TestMatrix();
    in.trackBox = true;
    in.intensityThreshold = 1500.0f;
    in.boxExtent[0] = 40;
    in.boxExtent[1] = 36;
    in.boxExtent[2] = 32;
    return in;
}

std::string PythonWithScipy()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string command = std::string(candidate) + " -c \"import scipy.ndimage\" >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            return candidate;
    }
    return {};
}

template <typename T>
void WriteRaw(const std::filesystem::path& path, const std::vector<T>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(T)));
}

template <typename T>
std::vector<T> ReadRaw(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto size = std::size_t(in.tellg());
    std::vector<T> values(size / sizeof(T));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * sizeof(T)));
    return values;
}

} // namespace

TEST(WorkerJobsTest, AlignmentIsTheSameForOneAndTwoJobsIncludingTheBox)
{
    FunctionalFixture f;
    for (const bool negateY : {false, true}) {
        std::vector<std::uint16_t> one, two;
        AlignmentInput in1 = TestAlignment(f, one);
        AlignmentInput in2 = TestAlignment(f, two);
        in1.negateY = in2.negateY = negateY;
        const AlignmentBox b1 = RunFMRVMRAlignment(1, in1, 0, 32, 1);
        const AlignmentBox b2 = RunFMRVMRAlignment(2, in2, 0, 32, 1);
        EXPECT_TRUE(one == two);
        EXPECT_EQ(b1.minX, b2.minX);
        EXPECT_EQ(b1.maxX, b2.maxX);
        EXPECT_EQ(b1.minY, b2.minY);
        EXPECT_EQ(b1.maxY, b2.maxY);
        EXPECT_EQ(b1.minZ, b2.minZ);
        EXPECT_EQ(b1.maxZ, b2.maxZ);
        // The box stays within 1 .. extent - 3 and saw voxels above the threshold.
        EXPECT_GE(b1.minX, 1);
        EXPECT_LE(b1.maxX, 37);
        EXPECT_LE(b1.maxZ, 29);
        EXPECT_LT(b1.minZ, b1.maxZ);
        // Voxels outside the target ranges are untouched.
        EXPECT_EQ(one[40], 0xFFFF);
        EXPECT_EQ(one[std::size_t(33) * 65536], 0xFFFF);
    }
}

TEST(WorkerJobsTest, AlignmentBoxIsNotTrackedWhenSwitchedOff)
{
    FunctionalFixture f;
    std::vector<std::uint16_t> target;
    AlignmentInput in = TestAlignment(f, target);
    in.trackBox = false;
    const AlignmentBox box = RunFMRVMRAlignment(2, in, 0, 32, 2);
    EXPECT_EQ(box.minX, 4096);
    EXPECT_EQ(box.maxX, 0);
}

TEST(WorkerJobsTest, AlignmentAgreesWithScipyTrilinearResampling)
{
    const std::string python = PythonWithScipy();
    if (python.empty())
        GTEST_SKIP() << "python3 with scipy is not installed";
    FunctionalFixture f;
    std::vector<std::uint16_t> target;
    AlignmentInput in = TestAlignment(f, target);
    in.negateY = true;
    RunFMRVMRAlignment(2, in, 0, 32, 1);

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gy_align_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    WriteRaw(dir / "source.raw", f.data);
    std::vector<double> matrix(in.matrix.m, in.matrix.m + 16);
    WriteRaw(dir / "matrix.raw", matrix);
    const std::string script = R"PY(
import sys, numpy as np
from scipy.ndimage import map_coordinates
d = sys.argv[1]
A, B, C, X, Y, Z = 14, 18, 11, 40, 36, 32
src = np.fromfile(d + '/source.raw', dtype='<u2').reshape(C, B, A).astype(np.float64)
m = np.fromfile(d + '/matrix.raw', dtype='<f8').reshape(4, 4)
z, y, x = np.meshgrid(np.arange(Z), np.arange(Y), np.arange(X), indexing='ij')
p = np.stack([x - (X - 1) / 2.0, y - (Y - 1) / 2.0, z - (Z - 1) / 2.0]).reshape(3, -1)
q = m[:3, :3] @ p + m[:3, 3:4]
q[1] = -q[1]
sb, sc, sa = q[0] + (B - 1) / 2.0, q[1] + (C - 1) / 2.0, q[2] + (A - 1) / 2.0
ref = map_coordinates(src, [sc, sb, sa], order=1, mode='constant', cval=0.0, prefilter=False)
e = 1e-3
inside = np.ones(sa.shape, bool)
outside = np.zeros(sa.shape, bool)
for v, n in ((sa, A), (sb, B), (sc, C)):
    inside &= (v > e) & (v < n - 1 - e)
    outside |= (v < -e) | (v > n - 1 + e)
flag = np.where(inside, 1, np.where(outside, 0, -1)).astype(np.int8)
ref.astype('<f8').tofile(d + '/ref.raw')
flag.tofile(d + '/flag.raw')
)PY";
    {
        std::ofstream(dir / "check.py") << script;
    }
    const std::string command = python + " " + (dir / "check.py").string() + " " + dir.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<double> ref = ReadRaw<double>(dir / "ref.raw");
    const std::vector<std::int8_t> flag = ReadRaw<std::int8_t>(dir / "flag.raw");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(ref.size(), std::size_t(40) * 36 * 32);
    ASSERT_EQ(flag.size(), ref.size());

    std::size_t inside = 0, exact = 0, outside = 0;
    for (int z = 0; z < 32; ++z)
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 40; ++x) {
                const std::size_t i = std::size_t(z) * 36 * 40 + std::size_t(y) * 40 + x;
                const int ours = target[std::size_t(x) + 256 * std::size_t(y) + 65536 * std::size_t(z)];
                if (flag[i] == 1) {
                    ++inside;
                    const int expected = int(std::floor(ref[i]));
                    ASSERT_LE(std::abs(ours - expected), 1) << "voxel " << x << "," << y << "," << z;
                    exact += ours == expected;
                } else if (flag[i] == 0) {
                    ++outside;
                    ASSERT_EQ(ours, 0) << "voxel " << x << "," << y << "," << z;
                }
            }
    EXPECT_GT(inside, ref.size() / 4);
    EXPECT_GT(outside, 1000u);
    EXPECT_GT(exact, inside * 98 / 100);
}

TEST(WorkerJobsTest, TalairachMappingMeetsTheLandmarksAtTheBreakpoints)
{
    TalairachLandmarks t;
    t.AC[0] = 127;
    t.PC[0] = 150;
    t.AP[0] = 60;
    t.PP[0] = 228;
    t.SP[1] = 50;
    t.IP[1] = 172;
    t.RP[2] = 194;
    t.LP[2] = 62;
    float x, y, z;
    TalairachToACPC(t, 128, 128, 128, x, y, z);
    EXPECT_FLOAT_EQ(x, 127.0f);
    EXPECT_FLOAT_EQ(y, 128.0f);
    EXPECT_FLOAT_EQ(z, 128.0f);
    TalairachToACPC(t, 151, 128, 128, x, y, z);
    EXPECT_FLOAT_EQ(x, 150.0f);
    // j = 58: 127 - 67/70 * 70 = 60 (the anterior point); i = 54: 128 - 78/74 * 74 = 50.
    TalairachToACPC(t, 58, 54, 60, x, y, z);
    EXPECT_NEAR(x, 60.0f, 1e-4f);
    EXPECT_NEAR(y, 50.0f, 1e-4f);
    EXPECT_NEAR(z, 194.0f, 1e-4f);
    // j = 230: the posterior point; i = 170: 128 + 44/42 * 42 = 172; k = 196: 128 + (62-128)/68 * 68 = 62.
    TalairachToACPC(t, 230, 170, 196, x, y, z);
    EXPECT_NEAR(x, 228.0f, 1e-4f);
    EXPECT_NEAR(y, 172.0f, 1e-4f);
    EXPECT_NEAR(z, 62.0f, 1e-4f);
    // Inside the ranges the mapping is linear: i = 100 lies 28 above 128, k = 100 28 right of it.
    TalairachToACPC(t, 128, 100, 100, x, y, z);
    EXPECT_NEAR(y, 128.0f - 78.0f / 74.0f * 28.0f, 1e-4f);
    EXPECT_NEAR(z, 128.0f + 66.0f / 68.0f * 28.0f, 1e-4f);
    // Between the commissures x runs linearly: j = 140 lies 11 voxels before 151.
    TalairachToACPC(t, 140, 128, 128, x, y, z);
    EXPECT_NEAR(x, 150.0f - 11.0f * 23.0f / 23.0f, 1e-4f);
}

TEST(WorkerJobsTest, TalairachMappingOfTheRunIsTheAnatomysMappingWhereverTheACLies)
{
    // The functional run and the anatomy go into Talairach space through one
    // proportional grid: every landmark set, with the AC away from 128 on
    // each axis, gives the point that the anatomy's transformation samples,
    // in each of the twelve boxes and on their planes.
    struct Case {
        const char* name;
        int p[8][3];  // AC, PC, AP, PP, SP, IP, RP, LP
    };
    const Case cases[] = {
        {"AC above the centre", {{125, 120, 128}, {150, 120, 128}, {45, 120, 128}, {211, 120, 128},
                                 {125, 48, 128}, {125, 196, 128}, {125, 120, 64}, {125, 120, 192}}},
        {"AC below and to the left", {{131, 141, 133}, {155, 141, 133}, {63, 141, 133}, {229, 141, 133},
                                      {131, 66, 133}, {131, 185, 133}, {131, 141, 66}, {131, 141, 199}}},
        {"tilted subject", {{118, 109, 122}, {142, 111, 121}, {50, 108, 124}, {205, 113, 120},
                            {119, 40, 123}, {117, 160, 122}, {118, 110, 57}, {118, 110, 187}}},
    };
    const int positions[] = {0, 30, 54, 58, 100, 127, 128, 129, 140, 151, 152, 170, 200, 230, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TalairachLandmarks t;
        gy::TalLandmarks l;
        int* job[8] = {t.AC, t.PC, t.AP, t.PP, t.SP, t.IP, t.RP, t.LP};
        const int slot[8] = {gy::TalAC, gy::TalPC, gy::TalAP, gy::TalPP, gy::TalSP, gy::TalIP, gy::TalRP, gy::TalLP};
        for (int n = 0; n < 8; ++n)
            for (int a = 0; a < 3; ++a)
                job[n][a] = l.point[slot[n]][a] = c.p[n][a];
        for (int p : positions) {
            float x, y, z, s1, s2, s3;
            TalairachToACPC(t, p, p, p, x, y, z);
            gy::TalairachToLandmarkSpace(l, float(p), float(p), float(p), s1, s2, s3);
            EXPECT_NEAR(x, s1, 1e-3f) << "first index " << p;
            EXPECT_NEAR(y, s2, 1e-3f) << "second index " << p;
            EXPECT_NEAR(z, s3, 1e-3f) << "third index " << p;
        }
        // The grid's own planes land on the landmarks.
        float x, y, z;
        TalairachToACPC(t, 128, 54, 60, x, y, z);
        EXPECT_NEAR(y, float(c.p[4][1]), 1e-3f);
        TalairachToACPC(t, 128, 128, 128, x, y, z);
        EXPECT_NEAR(y, float(c.p[0][1]), 1e-3f);
        TalairachToACPC(t, 128, 170, 196, x, y, z);
        EXPECT_NEAR(y, float(c.p[5][1]), 1e-3f);
    }
}

TEST(WorkerJobsTest, TalairachIsTheSameForOneAndTwoJobsAndSamplesTheMappedPoint)
{
    FunctionalFixture f;
    TalairachInput in;
    in.source = f.View();
    in.anatX = 256;
    in.anatY = 256;
    in.j0 = 100;
    in.j1 = 160;
    in.k0 = 110;
    in.k1 = 150;
    C3dMatrix m;
    m.Rotate(5.0f, 0.0f, -8.0f);
    m.Scale(0.3f, 0.3f, 0.3f);
    in.matrix = m;
    in.negateY = true;
    std::vector<std::uint16_t> one(kWorkVoxels, 7), two(kWorkVoxels, 7);
    in.target = one.data();
    RunTalairachVTC(1, in, 105, 151, 1);
    in.target = two.data();
    RunTalairachVTC(2, in, 105, 151, 1);
    EXPECT_TRUE(one == two);

    // One voxel by hand: mapped position, centring, matrix, sign of y, sample.
    const int j = 131, i = 120, k = 140;
    float x, y, z;
    TalairachToACPC(in.landmarks, j, i, k, x, y, z);
    C3dPoint q = m.Transform(x - 127.5f, y - 127.5f, z - 127.5f);
    q.y = -q.y;
    const std::uint16_t expected = SampleFunctionalTrilinear(f.View(), q.z + (f.A - 1) / 2.0f,
                                                             q.x + (f.B - 1) / 2.0f, q.y + (f.C - 1) / 2.0f);
    EXPECT_EQ(one[j + 256 * i + 65536 * k], expected);
    EXPECT_NE(expected, 0);
    EXPECT_EQ(one[99 + 256 * i + 65536 * k], 7); // outside the j range
}

TEST(WorkerJobsTest, TrilinearSampleOfAKnownVolume)
{
    // Values a + 10 b + 100 c are linear, so the sample is exact.
    const int A = 4, B = 3, C = 3;
    std::vector<std::uint16_t> data(A * B * C);
    for (int c = 0; c < C; ++c)
        for (int b = 0; b < B; ++b)
            for (int a = 0; a < A; ++a)
                data[c * A * B + b * A + a] = std::uint16_t(a + 10 * b + 100 * c);
    const FunctionalVolume v{data.data(), A, B, C};
    EXPECT_EQ(SampleFunctionalTrilinear(v, 1.5f, 0.5f, 1.25f), 131);  // 1.5 + 5 + 125 = 131.5
    EXPECT_EQ(SampleFunctionalTrilinear(v, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(SampleFunctionalTrilinear(v, 2.999f, 1.0f, 1.0f), 112); // 2.999 + 10 + 100
    EXPECT_EQ(SampleFunctionalTrilinear(v, 3.0f, 1.0f, 1.0f), 0);     // a + 1 must lie inside
    EXPECT_EQ(SampleFunctionalTrilinear(v, -0.5f, 1.0f, 1.0f), 0);
    EXPECT_EQ(SampleFunctionalTrilinear(v, 1.0f, 1.0f, 1e30f), 0);
    EXPECT_EQ(SampleFunctionalTrilinear(v, std::nanf(""), 1.0f, 1.0f), 0);
}

TEST(WorkerJobsTest, WorkerThreadRunsExecuteOnItsOwnThread)
{
    struct Job : CWorkerThread {
        void Execute() override { id = std::this_thread::get_id(); }
        std::thread::id id;
    };
    Job job;
    EXPECT_FALSE(job.m_bAutoDelete);
    ASSERT_TRUE(job.CreateThread());
    job.WaitForEnd();
    EXPECT_NE(job.id, std::this_thread::get_id());
    EXPECT_NE(job.id, std::thread::id());
    Job direct;
    EXPECT_EQ(RunWorkerThread(&direct), 0u);
    EXPECT_EQ(direct.id, std::this_thread::get_id());
}
