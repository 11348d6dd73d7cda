// The oblique plane of the 2D view and the whole-volume transformation into a
// 256 cube: identities, the centring of a short third axis, forward then
// inverse, the second byte block, the 3D maps (every map written, lag maps,
// box caps, empty maps), thread-count independence and the files written.

#include "common/PythonScript.h"
#include "platform/ByteReader.h"
#include "document/formats/VmrFile.h"
#include "volume/resampling/ObliquePlane.h"
#include "volume/VolumeOutputFiles.h"
#include "volume/transforms/VolumeTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using gy::VolumeView;

// A smooth volume (so that interpolation errors stay small) with a label blob.
std::vector<std::uint8_t> SmoothVolume(int a, int b, int c, bool labels = false)
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(a) * b * c);
    std::size_t i = 0;
    for (int z = 0; z < c; ++z)
        for (int y = 0; y < b; ++y)
            for (int x = 0; x < a; ++x, ++i) {
                const double s = std::sin(x / 17.0) * std::cos(y / 23.0) + 0.5 * std::sin(z / 29.0 + 0.3);
                v[i] = static_cast<std::uint8_t>(110.0 + 60.0 * s);
                if (labels && (x - 40) * (x - 40) + (y - 50) * (y - 50) + (z - 60) * (z - 60) < 25)
                    v[i] = 240;
            }
    return v;
}

const std::vector<std::uint8_t>& Cube256()
{
    static const std::vector<std::uint8_t> v = SmoothVolume(256, 256, 256, true);
    return v;
}

gy::ResliceGeometry CentredGeometry(int a, int b, int c)
{
    gy::ResliceGeometry g;
    g.cursorX = 0.5f * a;
    g.cursorY = 0.5f * b;
    g.cursorZ = 0.5f * c;
    g.fovX = g.fovY = g.fovZ = static_cast<float>(a);
    return g;
}

gy::SamplerSettings Nearest() { return {false, false, 3}; }
gy::SamplerSettings Trilinear() { return {false, true, 3}; }
gy::SamplerSettings Sinc(int r) { return {true, false, r}; }

// ---- oblique plane -----------------------------------------------------------------

struct PlaneFixture {
    int a = 40, b = 36, c = 30;
    std::vector<std::uint8_t> v = SmoothVolume(40, 36, 30, true);
    VolumeView<std::uint8_t> View() const { return {v.data(), a, b, c}; }
    std::uint8_t At(int x, int y, int z) const { return View().At(x, y, z); }
    std::vector<std::uint8_t> Render(const gy::ObliquePlaneRequest& r, bool* drawn = nullptr) const
    {
        const int m = gy::ObliquePlaneSide(a, b);
        std::vector<std::uint8_t> img(static_cast<std::size_t>(m) * m, 77);
        const bool d = gy::RenderObliquePlane(View(), r, img.data(), m);
        if (drawn)
            *drawn = d;
        return img;
    }
};

TEST(ObliquePlane, UnturnedSagittalPlaneIsTheMiddleSliceWithNearestSampling)
{
    const PlaneFixture f;
    gy::ObliquePlaneRequest r;
    r.geometry = CentredGeometry(f.a, f.b, f.c);
    r.sampler = Nearest();
    r.showSag = true;
    const auto img = f.Render(r);
    const int m = 40;
    for (int row = 0; row < m; ++row)
        for (int k = 0; k < m; ++k)
            ASSERT_EQ(img[row * m + k], row < f.b ? f.At(k, row, f.c / 2) : 0) << row << "," << k;
}

TEST(ObliquePlane, TrilinearLeavesTheLastColumnAndRowBlack)
{
    const PlaneFixture f;
    gy::ObliquePlaneRequest r;
    r.geometry = CentredGeometry(f.a, f.b, f.c);
    r.sampler = Trilinear();
    r.showSag = true;
    const auto img = f.Render(r);
    const int m = 40;
    for (int row = 0; row < m; ++row)
        for (int k = 0; k < m; ++k) {
            const bool inside = k < f.a - 1 && row < f.b - 1;
            ASSERT_EQ(img[row * m + k], inside ? f.At(k, row, f.c / 2) : 0) << row << "," << k;
        }
}

TEST(ObliquePlane, TheCursorShiftsTheContentAndTheFieldOfViewScalesIt)
{
    const PlaneFixture f;
    struct Case {
        float cx, cy, cz, fovY, fovZ;
        int scale;
        const char* why;
    };
    const Case cases[] = {
        {24, 15, 11, 40, 40, 1, "cursor moved: the plane passes through it"},
        {20, 18, 15, 80, 80, 2, "field of view 2a: the volume at half size"},
    };
    const int m = 40;
    for (const Case& c : cases) {
        gy::ObliquePlaneRequest r;
        r.geometry = CentredGeometry(f.a, f.b, f.c);
        r.geometry.cursorX = c.cx;
        r.geometry.cursorY = c.cy;
        r.geometry.cursorZ = c.cz;
        r.geometry.fovY = c.fovY;
        r.geometry.fovZ = c.fovZ;
        r.sampler = Nearest();
        r.showSag = true;
        const auto img = f.Render(r);
        for (int row = 0; row < m; ++row)
            for (int k = 0; k < m; ++k) {
                const int x = c.scale * (k - f.a / 2) + static_cast<int>(c.cx);
                const int y = c.scale * (row - f.b / 2) + static_cast<int>(c.cy);
                const bool inside = x >= 0 && x < f.a && y >= 0 && y < f.b;
                ASSERT_EQ(img[row * m + k], inside ? f.At(x, y, static_cast<int>(c.cz)) : 0)
                    << c.why << ": " << row << "," << k;
            }
    }
}

TEST(ObliquePlane, AShortThirdAxisIsCentredInTheTransversalPlane)
{
    const int a = 256, b = 256, c = 180;
    const auto v = SmoothVolume(a, b, c);
    const VolumeView<std::uint8_t> view{v.data(), a, b, c};
    gy::ObliquePlaneRequest r;
    r.geometry = CentredGeometry(a, b, c);
    r.sampler = Nearest();
    r.showTra = true;
    std::vector<std::uint8_t> img(256 * 256, 77);
    ASSERT_TRUE(gy::RenderObliquePlane(view, r, img.data(), 256));
    for (int row = 0; row < 256; ++row)
        for (int k = 0; k < 256; ++k) {
            const bool inside = k >= 38 && k < 38 + c;
            ASSERT_EQ(img[row * 256 + k], inside ? view.At(row, b / 2, k - 38) : 0) << row << "," << k;
        }
}

TEST(ObliquePlane, PlaneChoiceAndSamplerRules)
{
    const PlaneFixture f;
    gy::ObliquePlaneRequest r;
    r.geometry = CentredGeometry(f.a, f.b, f.c);
    r.geometry.angleTraCor = 12.0f;
    r.geometry.angleSagCor = -7.0f;
    r.geometry.angleTraSag = 4.0f;
    r.sampler = Nearest();

    bool drawn = true;
    const auto none = f.Render(r, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(none, std::vector<std::uint8_t>(none.size(), 77)) << "nothing drawn without a plane";

    r.showCor = true;
    const auto cor = f.Render(r);
    r.showSag = r.showTra = true;
    EXPECT_EQ(f.Render(r), cor) << "of several planes the last drawn (COR) remains";

    // Labels keep their colour with nearest sampling, never appear with sinc.
    r.showSag = true;
    r.showTra = r.showCor = false;
    r.geometry = CentredGeometry(f.a, f.b, f.c);
    r.geometry.cursorZ = 25.0f;
    PlaneFixture labelled;
    std::fill(labelled.v.begin(), labelled.v.end(), 100);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            labelled.v[labelled.View().Index(x, y, 25)] = 240;
    const auto nearest = labelled.Render(r);
    EXPECT_EQ(nearest[15 * 40 + 15], 240);
    r.sampler = Sinc(3);
    for (std::uint8_t p : labelled.Render(r))
        ASSERT_LE(p, 225);
    r.sampler = Trilinear();
    EXPECT_EQ(labelled.Render(r)[15 * 40 + 15], 240) << "trilinear at a voxel centre gives the voxel";
}

TEST(ObliquePlane, SamePictureForAnyThreadCount)
{
    const PlaneFixture f;
    gy::ObliquePlaneRequest r;
    r.geometry = CentredGeometry(f.a, f.b, f.c);
    r.geometry.angleTraCor = 33.0f;
    r.geometry.angleSagCor = 11.0f;
    r.geometry.fovX = 47.0f;
    r.sampler = Sinc(3);
    r.showTra = true;
    r.threads = 1;
    const auto one = f.Render(r);
    for (int t : {2, 3, 8}) {
        r.threads = t;
        EXPECT_EQ(f.Render(r), one) << t << " threads";
    }
}

// ---- whole-volume transformation ----------------------------------------------------

std::size_t CubeIndex(int x, int y, int z) { return (static_cast<std::size_t>(z) * 256 + y) * 256 + x; }

TEST(VolumeTransform, IdentityWithNearestSamplingWritesTheVolumeUnchanged)
{
    const auto& v = Cube256();
    const VolumeView<std::uint8_t> view{v.data(), 256, 256, 256};
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(256, 256, 256);
    r.sampler = Nearest();
    r.threads = 4;
    std::vector<std::uint8_t> cube;
    std::string message;
    ASSERT_TRUE(gy::TransformVMRToCube(view, nullptr, r, cube, nullptr, message)) << message;
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(cube == v) << "labels included, byte for byte";

    // The 16-bit volume the same way.
    std::vector<std::uint16_t> v16(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v16[i] = static_cast<std::uint16_t>(v[i] * 200 + (i % 7));
    std::vector<std::uint16_t> out16;
    ASSERT_TRUE(gy::TransformV16ToCube({v16.data(), 256, 256, 256}, r, out16, message));
    EXPECT_TRUE(out16 == v16);
}

TEST(VolumeTransform, AShortVolumeLandsCentredAlongTheThirdAxis)
{
    const int c = 180;
    const auto v = SmoothVolume(256, 256, c);
    const VolumeView<std::uint8_t> view{v.data(), 256, 256, c};
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(256, 256, c);
    r.geometry.cursorZ = 90.0f;
    r.sampler = Nearest();
    r.threads = 3;
    std::vector<std::uint8_t> cube;
    std::string message;
    ASSERT_TRUE(gy::TransformVMRToCube(view, nullptr, r, cube, nullptr, message));
    for (int z = 0; z < 256; ++z)
        for (int y = 0; y < 256; y += 5)
            for (int x = 0; x < 256; x += 3) {
                const std::uint8_t want = (z >= 38 && z < 38 + c) ? view.At(x, y, z - 38) : 0;
                ASSERT_EQ(cube[CubeIndex(x, y, z)], want) << x << "," << y << "," << z;
            }
}

TEST(VolumeTransform, InverseMatrixUndoesTheForwardMatrix)
{
    gy::ResliceGeometry g = CentredGeometry(256, 256, 256);
    g.cursorX = 140.5f;
    g.cursorY = 117.0f;
    g.cursorZ = 131.25f;
    g.angleTraCor = 17.0f;
    g.angleTraSag = -9.0f;
    g.angleSagCor = 24.0f;
    C3dMatrix product;
    const C3dMatrix f = gy::ObliqueMatrix(g, 256, 256, 256), i = gy::InverseObliqueMatrix(g, 256, 256, 256);
    MultiplyMatrices(product, i, f);
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(product.m[k], (k % 5 == 0) ? 1.0f : 0.0f, 2e-4f) << k;
}

TEST(VolumeTransform, ForwardThenInverseReturnsTheVolumeWithinInterpolationError)
{
    const auto& v = Cube256();
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(256, 256, 256);
    r.geometry.cursorX = 133.0f;
    r.geometry.cursorY = 124.5f;
    r.geometry.cursorZ = 129.0f;
    r.geometry.angleTraCor = 10.0f;
    r.geometry.angleTraSag = 5.0f;
    r.geometry.angleSagCor = -7.0f;
    r.threads = 8;
    std::string message;
    for (const gy::SamplerSettings s : {Trilinear()}) {
        r.sampler = s;
        r.inverse = false;
        std::vector<std::uint8_t> forward, back;
        ASSERT_TRUE(gy::TransformVMRToCube({v.data(), 256, 256, 256}, nullptr, r, forward, nullptr, message));
        r.inverse = true;
        ASSERT_TRUE(gy::TransformVMRToCube({forward.data(), 256, 256, 256}, nullptr, r, back, nullptr, message));
        double sum = 0.0;
        int worst = 0;
        long n = 0;
        for (int z = 48; z < 208; z += 2)
            for (int y = 48; y < 208; y += 2)
                for (int x = 48; x < 208; x += 2) {
                    const std::size_t i = CubeIndex(x, y, z);
                    if (v[i] >= 226)
                        continue;  // labels: clamped by sinc
                    const int d = std::abs(int(back[i]) - int(v[i]));
                    sum += d;
                    worst = std::max(worst, d);
                    ++n;
                }
        EXPECT_LT(sum / n, 1.5);
        EXPECT_LE(worst, 6);
    }
}

// The rigid transformation written out independently: Rotate(ax, ay, az)
// multiplies the transposed right-handed rotations Rx·Ry·Rz onto the matrix,
// and a cube voxel (x, y, z) samples the source at
// T(cursor - centre)·R(-TraSag, SagCor, TraCor)·S(fovY/a, fovZ/a, fovX/a)·q +
// centre, q = (x - a/2, y - b/2, z - c/2 - zoff). scipy's map_coordinates
// with order 1 is then the trilinear reference (on every fourth voxel).
constexpr const char* kScipyRigidCube = R"PY(
import sys, numpy as np
from scipy.ndimage import map_coordinates
src, dst = sys.argv[1], sys.argv[2]
a, b, c = (int(v) for v in sys.argv[3:6])
cx, cy, cz, tracor, trasag, sagcor, fovx, fovy, fovz = (float(v) for v in sys.argv[6:15])
k = 0.01745329251994
def rot(axis, deg):
    s, co = np.sin(deg * k), np.cos(deg * k)
    m = np.eye(3)
    i, j = [(1, 2), (0, 2), (0, 1)][axis]
    m[i, i], m[j, j] = co, co
    m[i, j], m[j, i] = (-s, s) if axis != 1 else (s, -s)
    return m.T
M = rot(0, -trasag) @ rot(1, sagcor) @ rot(2, tracor) @ np.diag([fovy / a, fovz / a, fovx / a])
m = max(a, b)
zoff = (m - c) // 2 if c < m else 0
offset = M @ np.array([-0.5 * a, -0.5 * b, -0.5 * c - zoff]) + np.array([cx, cy, cz])
v = np.fromfile(src, np.uint8).reshape(c, b, a).astype(np.float64)
# Every fourth cube voxel along each axis, x fastest as in the cube.
g = np.arange(0, 256, 4)
zz, yy, xx = np.meshgrid(g, g, g, indexing='ij')
p = np.stack([xx.ravel(), yy.ravel(), zz.ravel()], -1) @ M.T + offset
out = map_coordinates(v, [p[:, 2], p[:, 1], p[:, 0]], order=1, mode='constant', cval=0.0)
# Keep to positions well inside whole interpolation cells.
inside = ((p[:, 0] >= 0.01) & (p[:, 0] < a - 1.01) & (p[:, 1] >= 0.01) & (p[:, 1] < b - 1.01) &
          (p[:, 2] >= 0.01) & (p[:, 2] < c - 1.01))
np.stack([out, inside.astype(np.float64)]).astype('<f8').tofile(dst)
)PY";

TEST(VolumeTransform, TrilinearRigidCubeEqualsScipy)
{
    // Why: the exported volume must be the source turned and moved as the
    // reslicing page says; an independent matrix and interpolation (scipy)
    // must give the same voxels up to the truncation of the stored bytes.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const int a = 96, b = 80, c = 64;
    const std::vector<std::uint8_t> v = SmoothVolume(a, b, c);
    struct Case {
        float cx, cy, cz, traCor, traSag, sagCor, fovX, fovY, fovZ;
    };
    const Case cases[] = {
        {48.0f, 40.0f, 32.0f, 0.0f, 0.0f, 0.0f, 96.0f, 96.0f, 96.0f},    // centred, unturned
        {51.5f, 37.0f, 34.0f, 10.0f, -5.0f, 7.0f, 96.0f, 96.0f, 96.0f},  // moved and turned about all axes
        {46.0f, 43.0f, 30.0f, -12.0f, 8.0f, 15.0f, 120.0f, 80.0f, 96.0f},  // and stretched
    };
    const auto in = gytest::TempPath("gy_rigid_in"), out = gytest::TempPath("gy_rigid_out");
    gytest::WriteRaw(in, v);
    for (const Case& k : cases) {
        gy::CubeTransformRequest r;
        r.geometry = CentredGeometry(a, b, c);
        r.geometry.cursorX = k.cx;
        r.geometry.cursorY = k.cy;
        r.geometry.cursorZ = k.cz;
        r.geometry.angleTraCor = k.traCor;
        r.geometry.angleTraSag = k.traSag;
        r.geometry.angleSagCor = k.sagCor;
        r.geometry.fovX = k.fovX;
        r.geometry.fovY = k.fovY;
        r.geometry.fovZ = k.fovZ;
        r.sampler = Trilinear();
        r.threads = 4;
        std::vector<std::uint8_t> cube;
        std::string message;
        ASSERT_TRUE(gy::TransformVMRToCube({v.data(), a, b, c}, nullptr, r, cube, nullptr, message)) << message;
        std::vector<std::string> args{in.string(), out.string(), std::to_string(a), std::to_string(b),
                                      std::to_string(c)};
        for (float f : {k.cx, k.cy, k.cz, k.traCor, k.traSag, k.sagCor, k.fovX, k.fovY, k.fovZ})
            args.push_back(std::to_string(f));
        ASSERT_TRUE(gytest::RunPython(kScipyRigidCube, args));
        const std::vector<double> ref = gytest::ReadRaw<double>(out);
        const std::size_t n = 64 * 64 * 64;
        ASSERT_EQ(ref.size(), 2 * n);
        long compared = 0;
        for (std::size_t j = 0; j < n; ++j) {
            if (ref[n + j] == 0.0)
                continue;
            ++compared;
            const std::size_t i = CubeIndex(int(j % 64) * 4, int(j / 64 % 64) * 4, int(j / 4096) * 4);
            // Bytes are truncated: the stored value is the floor of the
            // interpolation, within rounding of the positions.
            const double d = double(cube[i]) - std::floor(ref[j]);
            ASSERT_LE(std::fabs(d), 1.0) << "voxel " << i << " ours " << int(cube[i]) << " scipy " << ref[j];
        }
        EXPECT_GT(compared, 3000) << "the source must land inside the cube";
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

TEST(VolumeTransform, PlaneAndCubeAgreeOnTheMiddleSagittalSlice)
{
    // The oblique view and the export use one geometry: the SAG plane of the
    // view is slice 128 of the exported cube.
    const auto& v = Cube256();
    const VolumeView<std::uint8_t> view{v.data(), 256, 256, 256};
    gy::ObliquePlaneRequest p;
    p.geometry = CentredGeometry(256, 256, 256);
    p.geometry.angleTraCor = 21.0f;
    p.geometry.angleSagCor = -13.0f;
    p.geometry.angleTraSag = 6.0f;
    p.geometry.cursorX = 120.0f;
    p.geometry.fovZ = 300.0f;
    p.sampler = Trilinear();
    p.showSag = true;
    p.threads = 4;
    std::vector<std::uint8_t> img(256 * 256);
    ASSERT_TRUE(gy::RenderObliquePlane(view, p, img.data(), 256));
    gy::CubeTransformRequest r;
    r.geometry = p.geometry;
    r.sampler = p.sampler;
    r.threads = 4;
    std::vector<std::uint8_t> cube;
    std::string message;
    ASSERT_TRUE(gy::TransformVMRToCube(view, nullptr, r, cube, nullptr, message));
    EXPECT_EQ(0, std::memcmp(img.data(), cube.data() + CubeIndex(0, 0, 128), img.size()));
}

TEST(VolumeTransform, SameCubeForAnyThreadCount)
{
    const auto v = SmoothVolume(200, 190, 150, true);
    const VolumeView<std::uint8_t> view{v.data(), 200, 190, 150};
    std::vector<std::uint8_t> block(v.size());
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 13);
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(200, 190, 150);
    r.geometry.angleTraCor = 31.0f;
    r.geometry.angleSagCor = 8.0f;
    r.geometry.fovY = 230.0f;
    r.sampler = Sinc(1);
    std::string message;
    std::vector<std::uint8_t> one, oneBlock;
    r.threads = 1;
    ASSERT_TRUE(gy::TransformVMRToCube(view, block.data(), r, one, &oneBlock, message));
    for (int t : {7}) {
        r.threads = t;
        std::vector<std::uint8_t> many, manyBlock;
        ASSERT_TRUE(gy::TransformVMRToCube(view, block.data(), r, many, &manyBlock, message));
        EXPECT_TRUE(many == one) << t;
        EXPECT_TRUE(manyBlock == oneBlock) << t;
    }
}

TEST(VolumeTransform, AnOutputThatIsAlsoTheSourceIsNotOverwrittenWhileRead)
{
    // "Replace .vmr" may hand the document's own 256-cube as source and result.
    const auto& v = Cube256();
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(256, 256, 256);
    r.geometry.angleTraCor = 25.0f;
    r.sampler = Trilinear();
    r.threads = 4;
    std::vector<std::uint8_t> separate, same = v, reused(gy::kCubeVoxels, 3);
    std::string message;
    ASSERT_TRUE(gy::TransformVMRToCube({v.data(), 256, 256, 256}, nullptr, r, separate, nullptr, message));
    ASSERT_TRUE(gy::TransformVMRToCube({same.data(), 256, 256, 256}, nullptr, r, same, nullptr, message));
    EXPECT_TRUE(same == separate);
    const std::uint8_t* before = reused.data();
    ASSERT_TRUE(gy::TransformVMRToCube({v.data(), 256, 256, 256}, nullptr, r, reused, nullptr, message));
    EXPECT_EQ(reused.data(), before) << "a result vector of the right size is written in place";
    EXPECT_TRUE(reused == separate);
}

TEST(VolumeTransform, SecondBlockIsCarriedVoxelForVoxel)
{
    const int a = 64;
    const auto v = SmoothVolume(a, a, a);
    std::vector<std::uint8_t> block(v.size());
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(11 + i % 200);
    const VolumeView<std::uint8_t> view{v.data(), a, a, a}, bview{block.data(), a, a, a};
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(a, a, a);
    r.geometry.cursorX = 32.3f;  // a fractional shift along the first axis
    r.geometry.cursorY = 32.8f;
    std::string message;
    for (const gy::SamplerSettings s : {Nearest(), Trilinear(), Sinc(2)}) {
        r.sampler = s;
        std::vector<std::uint8_t> cube, bcube;
        ASSERT_TRUE(gy::TransformVMRToCube(view, block.data(), r, cube, &bcube, message));
        // A source smaller than the cube keeps its own coordinates along the
        // first two axes: cube voxel (x, y, z) samples (x + 0.3, y + 0.8, z).
        for (int z = 0; z < 70; z += 3)
            for (int y = 0; y < 70; y += 2)
                for (int x = 0; x < 70; ++x) {
                    const float px = x + 0.3f, py = y + 0.8f, pz = static_cast<float>(z);
                    std::uint8_t want = 0;
                    if (s.trilinear && !s.sinc) {
                        float t;
                        if (gy::SampleTrilinear(view, px, py, pz, t))
                            want = bview.At(int(std::floor(px)), int(std::floor(py)), int(std::floor(pz)));
                    } else {
                        gy::SampleNearest(bview, px, py, pz, want);
                    }
                    ASSERT_EQ(bcube[CubeIndex(x, y, z)], want) << x << "," << y << "," << z;
                }
    }
}

// ---- maps --------------------------------------------------------------------------

struct MapFixture {
    gy::MapBox box{100, 139, 90, 119, 110, 129};
    std::vector<float> values;
    int maps = 1;
    int type = gy::MapTypeT;

    explicit MapFixture(int nMaps = 1, int mapType = gy::MapTypeT) : maps(nMaps), type(mapType)
    {
        values.resize(box.Size() * maps);
        for (int m = 0; m < maps; ++m)
            for (std::size_t i = 0; i < box.Size(); ++i)
                values[m * box.Size() + i] = (i % 3 == 0) ? 0.0f : float(m + 1) * (1.0f + float(i % 11) / 4.0f);
    }
    gy::MapSet Set() const { return gy::MapSet{values.data(), maps, box, type}; }
};

TEST(VolumeTransform, EveryMapIsTransformedIntoOneBox)
{
    MapFixture f(3);
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(256, 256, 256);
    r.sampler = Nearest();
    r.threads = 4;
    gy::TransformedMaps out;
    std::string message;
    ASSERT_TRUE(gy::TransformMapsToCube(f.Set(), 256, 256, 256, r, out, message)) << message;
    ASSERT_EQ(out.maps, 3);
    ASSERT_TRUE(out.box.Valid());
    ASSERT_EQ(out.values.size(), out.box.Size() * 3);
    for (int m = 0; m < 3; ++m)
        for (int z = f.box.zStart; z <= f.box.zEnd; ++z)
            for (int y = f.box.yStart; y <= f.box.yEnd; ++y)
                for (int x = f.box.xStart; x <= f.box.xEnd; ++x) {
                    const float want = f.values[m * f.box.Size() + f.box.Index(x, y, z)];
                    const bool in = out.box.Contains(x, y, z);
                    ASSERT_TRUE(in || want == 0.0f);
                    if (in) {
                        ASSERT_EQ(out.values[m * out.box.Size() + out.box.Index(x, y, z)], want) << m;
                    }
                }
}

TEST(VolumeTransform, MapBoxEndsAreCappedAt254AndAnEmptyMapGetsAValidBox)
{
    // A map reaching x = 255.
    MapFixture f;
    f.box = gy::MapBox{250, 255, 10, 12, 10, 12};
    f.values.assign(f.box.Size(), 5.0f);
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(256, 256, 256);
    r.sampler = Nearest();
    gy::TransformedMaps out;
    std::string message;
    ASSERT_TRUE(gy::TransformMapsToCube(f.Set(), 256, 256, 256, r, out, message));
    EXPECT_EQ(out.box.xStart, 250);
    EXPECT_EQ(out.box.xEnd, 254);

    // Everything moved out of the cube: no value left.
    r.geometry.cursorX = 900.0f;
    ASSERT_TRUE(gy::TransformMapsToCube(f.Set(), 256, 256, 256, r, out, message));
    EXPECT_TRUE(out.box.Valid());
    EXPECT_EQ(out.box.Size(), 1u);
    ASSERT_EQ(out.values.size(), 1u);
    EXPECT_EQ(out.values[0], 0.0f);
}

TEST(VolumeTransform, LagMapsKeepTheirLagAndTheSignOfTheCorrelation)
{
    struct Case {
        float left, right;
        float shift;  // fraction of a voxel along the first axis
        float want;
        const char* why;
    };
    const Case cases[] = {
        {-3.4f, -3.4f, 0.5f, -3.4f, "equal neighbours keep lag 3 and a negative correlation"},
        {2.3f, -2.3f, 0.5f, 2.0f, "lag 2 kept, correlations cancel"},
        {1.25f, 3.25f, 0.5f, 2.25f, "lags 1 and 3 average to 2"},
        {0.4f, 0.6f, 0.25f, 0.45f, "lag 0, correlation interpolated"},
    };
    for (const Case& c : cases) {
        MapFixture f(1, gy::MapTypeLag);
        for (int z = f.box.zStart; z <= f.box.zEnd; ++z)
            for (int y = f.box.yStart; y <= f.box.yEnd; ++y)
                for (int x = f.box.xStart; x <= f.box.xEnd; ++x)
                    f.values[f.box.Index(x, y, z)] = (x % 2 == 0) ? c.left : c.right;
        gy::CubeTransformRequest r;
        r.geometry = CentredGeometry(256, 256, 256);
        r.geometry.cursorX = 128.0f + c.shift;
        r.sampler = Trilinear();
        gy::TransformedMaps out;
        std::string message;
        ASSERT_TRUE(gy::TransformMapsToCube(f.Set(), 256, 256, 256, r, out, message));
        EXPECT_NEAR(out.values[out.box.Index(110, 100, 120)], c.want, 1e-5f) << c.why;
        if (c.shift != 0.5f)
            continue;
        // Sinc splits the same way (direct weights, no clamp).
        r.sampler = Sinc(1);
        ASSERT_TRUE(gy::TransformMapsToCube(f.Set(), 256, 256, 256, r, out, message));
        const float s = out.values[out.box.Index(110, 100, 120)];
        EXPECT_EQ(std::trunc(std::fabs(s)), std::trunc(std::fabs(c.want)) + 0.0f) << c.why << " (sinc lag)";
    }
}

// ---- files --------------------------------------------------------------------------

struct VmpRead {
    int version = 0, maps = 0, type = 0, lags = 0;
    std::vector<std::string> names;
    int dims[3] = {};
    gy::MapBox box;
    int resolution = 0;
    std::vector<float> values;
    float tmin = 0, tmax = 0;
};

bool ReadVmpForTest(const std::string& bytes, VmpRead& r)
{
    ByteReader br(bytes);
    std::uint16_t u;
    br.U16(u);
    r.version = u;
    br.U16(u);
    r.maps = u;
    br.U16(u);
    r.type = u;
    br.U16(u);
    r.lags = u;
    for (int i = 0; i < r.maps; ++i) {
        br.U16(u);
        br.F32(r.tmin);
        br.F32(r.tmax);
        br.U16(u);
        br.U16(u);
        std::string name;
        std::uint8_t ch;
        while (br.U8(ch) && ch != 0)
            name.push_back(static_cast<char>(ch));
        r.names.push_back(name);
    }
    for (int& d : r.dims) {
        br.U16(u);
        d = u;
    }
    int* b[6] = {&r.box.xStart, &r.box.xEnd, &r.box.yStart, &r.box.yEnd, &r.box.zStart, &r.box.zEnd};
    for (int* p : b) {
        br.U16(u);
        *p = u;
    }
    br.U16(u);
    r.resolution = u;
    const std::size_t n = r.box.Size() * r.maps;
    if (br.Failed() || br.Remaining() != n * 4)
        return false;
    r.values.resize(n);
    for (float& f : r.values)
        br.F32(f);
    return !br.Failed();
}

TEST(VolumeOutputFiles, TransformedMapsAreWrittenWithAHeaderForExactlyTheMapsWritten)
{
    MapFixture f(2, gy::MapTypeLag);
    gy::CubeTransformRequest r;
    r.geometry = CentredGeometry(256, 256, 256);
    r.sampler = Nearest();
    gy::TransformedMaps out;
    std::string message, bytes;
    ASSERT_TRUE(gy::TransformMapsToCube(f.Set(), 256, 256, 256, r, out, message));
    gy::VmpHeaderValues h;
    h.mapType = gy::MapTypeLag;
    h.lags = 7;
    h.thresholdMin = 0.25f;
    h.thresholdMax = 0.75f;
    h.names = {"first", std::string(300, 'n')};
    const auto path = gytest::TempPath("gy_transformed.vmp").string();
    ASSERT_TRUE(gy::WriteTransformedMapsFile(path, h, 256, 256, 256, out, message)) << message;
    std::string back, err;
    ASSERT_TRUE(ReadWholeFile(path, back, 1u << 30, err));
    VmpRead v;
    ASSERT_TRUE(ReadVmpForTest(back, v));
    EXPECT_EQ(v.version, 1);
    EXPECT_EQ(v.maps, 2);
    EXPECT_EQ(v.type, 3);
    EXPECT_EQ(v.lags, 7);
    EXPECT_EQ(v.names[0], "first");
    EXPECT_EQ(v.names[1], std::string(300, 'n'));  // whole: a name is never cut
    EXPECT_EQ(v.tmin, 0.25f);
    EXPECT_EQ(v.tmax, 0.75f);
    EXPECT_EQ(v.box.xStart, out.box.xStart);
    EXPECT_EQ(v.box.zEnd, out.box.zEnd);
    EXPECT_EQ(v.resolution, 1);
    EXPECT_EQ(v.dims[0], 256);
    EXPECT_EQ(v.dims[2], 256);
    EXPECT_TRUE(v.values == out.values);
    // A record whose values do not fill its box is not written.
    out.values.pop_back();
    EXPECT_FALSE(gy::WriteTransformedMapsFile(path + "2", h, 256, 256, 256, out, message));
    EXPECT_FALSE(std::filesystem::exists(path + "2"));
    std::filesystem::remove(path);
}

TEST(VolumeOutputFiles, V16RoundTripAndBadFiles)
{
    std::vector<std::uint16_t> vox(3 * 4 * 5);
    for (std::size_t i = 0; i < vox.size(); ++i)
        vox[i] = static_cast<std::uint16_t>(i * 1000 + 7);
    const auto path = gytest::TempPath("gy_round.v16").string();
    std::string message, bytes, err;
    ASSERT_TRUE(gy::WriteV16File(path, vox.data(), 3, 4, 5, message)) << message;
    ASSERT_TRUE(ReadWholeFile(path, bytes, 1u << 20, err));
    EXPECT_EQ(bytes.size(), 6u + 2 * vox.size());
    std::vector<std::uint16_t> back;
    int x, y, z;
    ASSERT_TRUE(gy::ParseV16(bytes, back, x, y, z, path, message));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(z, 5);
    EXPECT_TRUE(back == vox);
    std::filesystem::remove(path);

    auto header = [](unsigned a, unsigned b, unsigned c) {
        ByteWriter w;
        w.U16(static_cast<std::uint16_t>(a));
        w.U16(static_cast<std::uint16_t>(b));
        w.U16(static_cast<std::uint16_t>(c));
        return w.Data();
    };
    struct Bad {
        std::string bytes;
        const char* why;
    };
    const Bad bad[] = {
        {"", "empty"},
        {std::string("\x03\x00\x04", 3), "header cut"},
        {header(0, 4, 5), "zero size"},
        {header(3, 4, 5) + std::string(10, 'x'), "voxels cut short"},
        {header(65535, 65535, 65535) + std::string(64, 'x'), "hostile sizes (16 TB) in a tiny file"},
    };
    for (const Bad& b : bad) {
        std::string msg;
        std::vector<std::uint16_t> out{1, 2};
        EXPECT_FALSE(gy::ParseV16(b.bytes, out, x, y, z, "bad.v16", msg)) << b.why;
        EXPECT_NE(msg.find("ERROR:"), std::string::npos) << b.why;
        EXPECT_NE(msg.find("bad.v16"), std::string::npos) << b.why;
        EXPECT_EQ(out.size(), 2u) << b.why << ": nothing allocated or changed";
    }
}

TEST(VolumeOutputFiles, AFailedWriteSaysSoAndKeepsTheExistingFile)
{
    std::string message;
    const std::uint8_t vox[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(gy::WriteOldLayoutVmr("/nonexistent-folder/x/out.vmr", vox, nullptr, 2, 2, 2, 1, message));
    EXPECT_EQ(message.rfind("ERROR: Unable to create file", 0), 0u) << message;

    // An existing output survives a refused write and is replaced whole by a good one.
    const auto path = gytest::TempPath("gy_keep.vmr").string();
    {
        std::ofstream f(path, std::ios::binary);
        f << "old contents";
    }
    EXPECT_FALSE(gy::WriteOldLayoutVmr(path, nullptr, nullptr, 2, 2, 2, 1, message));
    std::string bytes, err;
    ASSERT_TRUE(ReadWholeFile(path, bytes, 1024, err));
    EXPECT_EQ(bytes, "old contents");
    const std::uint8_t lagBlock[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(gy::WriteOldLayoutVmr(path, vox, lagBlock, 2, 2, 2, 5, message)) << message;
    VmrVolume back;
    ASSERT_TRUE(ReadVmrFile(path, back, message)) << message;
    EXPECT_EQ(back.nByteMapMode, 1);
    EXPECT_EQ(back.nLags, 5);
    EXPECT_EQ(back.voxels, std::vector<unsigned char>(vox, vox + 8));
    EXPECT_EQ(back.lagBlock, std::vector<unsigned char>(lagBlock, lagBlock + 8));
    std::filesystem::remove(path);
}

}  // namespace
