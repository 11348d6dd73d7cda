// Every resampler of the volume tools that offers the windowed sinc (the
// oblique plane of the 2D view, the whole-volume transformation of the
// anatomy, the 16-bit volume and the 3D maps, the Talairach transformation and
// the iterative realignment's slices) keeps a uniform volume's value under
// sub-voxel shifts and small rotations: each output is the value or 0 (the
// position's nearest voxel outside), never a value scaled by the sum of the
// kernel's weights at that position.

#include "volume/resampling/ObliquePlane.h"
#include "volume/talairach/TalairachTransform.h"
#include "volume/transforms/RigidRealignment.h"
#include "volume/transforms/VolumeTransform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using gy::VolumeView;

constexpr int kA = 40, kB = 36, kC = 30;  // the small source volume

// A sub-voxel move of the resliced volume: the cursor off the volume centre
// by `shift` voxels along the first `axes` axes, and the three angles.
// The whole-volume transformations (a 256 cube each) take every third move.
struct SubVoxelMove {
    float shift;
    int axes;
    float angles[3];  // TraCor, TraSag, SagCor (degrees)
    bool cube;
};
const SubVoxelMove kMoves[] = {
    {0.1f, 1, {}, true},           {0.1f, 2, {}, false},          {0.1f, 3, {}, false},
    {0.25f, 1, {}, false},         {0.25f, 2, {}, false},         {0.25f, 3, {}, true},
    {0.5f, 1, {}, false},          {0.5f, 2, {}, true},           {0.5f, 3, {}, false},
    {0.0f, 0, {0.5f, 0.0f, 0.0f}, false}, {0.0f, 0, {0.0f, 1.0f, 0.0f}, false}, {0.0f, 0, {0.0f, 0.0f, 2.0f}, true},
    {0.3f, 3, {1.0f, -0.7f, 0.4f}, true},
};

std::string MoveName(const SubVoxelMove& m)
{
    return std::to_string(m.shift) + " voxel along " + std::to_string(m.axes) + " axes, angles " +
           std::to_string(m.angles[0]) + "/" + std::to_string(m.angles[1]) + "/" + std::to_string(m.angles[2]);
}

gy::ResliceGeometry MovedGeometry(const SubVoxelMove& m)
{
    gy::ResliceGeometry g;
    g.cursorX = 0.5f * kA + (m.axes >= 1 ? m.shift : 0.0f);
    g.cursorY = 0.5f * kB + (m.axes >= 2 ? m.shift : 0.0f);
    g.cursorZ = 0.5f * kC + (m.axes >= 3 ? m.shift : 0.0f);
    g.angleTraCor = m.angles[0];
    g.angleTraSag = m.angles[1];
    g.angleSagCor = m.angles[2];
    g.fovX = g.fovY = g.fovZ = static_cast<float>(kA);
    return g;
}

gy::SamplerSettings SincSettings(int radius) { return {true, false, radius}; }

// Every value is `value` or 0, and at least `least` of them are `value`.
template <class T>
void ExpectUniformOrOutside(const std::vector<T>& out, T value, std::size_t least, const std::string& what)
{
    std::size_t kept = 0, other = 0;
    T first = value;
    for (T o : out) {
        if (o == value)
            ++kept;
        else if (o != T(0) && other++ == 0)
            first = o;
    }
    EXPECT_EQ(other, 0u) << what << ": " << other << " values neither " << +value << " nor 0, e.g. " << +first;
    EXPECT_GE(kept, least) << what;
}

TEST(SincResamplers, EveryVolumeResamplerKeepsAUniformVolumeUnderSubVoxelMoves)
{
    const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kA) * kB * kC, 200);
    const std::vector<std::uint16_t> words(bytes.size(), 1020);
    const std::vector<float> floats(bytes.size(), 1.5f);
    const VolumeView<std::uint8_t> byteView{bytes.data(), kA, kB, kC};
    const std::size_t volume = bytes.size();
    for (const SubVoxelMove& m : kMoves) {
        const std::string name = MoveName(m);
        std::string message;

        gy::ObliquePlaneRequest plane;
        plane.geometry = MovedGeometry(m);
        plane.sampler = SincSettings(3);
        plane.threads = 2;
        for (int which = 0; which < 3; ++which) {
            plane.showSag = which == 0;
            plane.showTra = which == 1;
            plane.showCor = which == 2;
            const int side = gy::ObliquePlaneSide(kA, kB);
            std::vector<std::uint8_t> image(static_cast<std::size_t>(side) * side, 0);
            ASSERT_TRUE(gy::RenderObliquePlane(byteView, plane, image.data(), side));
            ExpectUniformOrOutside<std::uint8_t>(image, 200, static_cast<std::size_t>(kB) * kC * 3 / 4,
                                                 "oblique plane " + std::to_string(which) + ", " + name);
        }

        if (m.cube) {
            gy::CubeTransformRequest cube;
            cube.geometry = MovedGeometry(m);
            cube.sampler = SincSettings(2);
            cube.threads = 4;
            std::vector<std::uint8_t> anatomy;
            ASSERT_TRUE(gy::TransformVMRToCube(byteView, nullptr, cube, anatomy, nullptr, message));
            ExpectUniformOrOutside<std::uint8_t>(anatomy, 200, volume * 3 / 4, "anatomy cube, " + name);
            std::vector<std::uint16_t> v16;
            ASSERT_TRUE(gy::TransformV16ToCube({words.data(), kA, kB, kC}, cube, v16, message));
            ExpectUniformOrOutside<std::uint16_t>(v16, 1020, volume * 3 / 4, "16-bit cube, " + name);
            gy::MapSet maps;
            maps.values = floats.data();
            maps.maps = 1;
            maps.box.xStart = maps.box.yStart = maps.box.zStart = 0;
            maps.box.xEnd = kA - 1;
            maps.box.yEnd = kB - 1;
            maps.box.zEnd = kC - 1;
            gy::TransformedMaps moved;
            ASSERT_TRUE(gy::TransformMapsToCube(maps, kA, kB, kC, cube, moved, message));
            ExpectUniformOrOutside<float>(moved.values, 1.5f, volume * 3 / 4, "3D map, " + name);
        }

        // The realignment's parameters: translations in voxels, rotations in degrees.
        gy::RealignParameters p;
        p.tx = m.axes >= 1 ? m.shift : 0.0f;
        p.ty = m.axes >= 2 ? m.shift : 0.0f;
        p.tz = m.axes >= 3 ? m.shift : 0.0f;
        p.rx = m.angles[1];
        p.ry = m.angles[2];
        p.rz = m.angles[0];
        gy::RealignSlices slices;
        slices.Allocate();
        gy::ResliceThreePlanes({bytes.data(), kA, kB, kC}, kC, gy::RealignSampler::Sinc, 3, p, slices);
        ExpectUniformOrOutside<std::uint8_t>(slices.tra, 200, static_cast<std::size_t>(kA) * kC * 3 / 4,
                                             "realignment TRA slice, " + name);
        ExpectUniformOrOutside<std::uint8_t>(slices.sag, 200, static_cast<std::size_t>(kA) * kB * 3 / 4,
                                             "realignment SAG slice, " + name);
        ExpectUniformOrOutside<std::uint8_t>(slices.cor, 200, static_cast<std::size_t>(kB) * kC * 3 / 4,
                                             "realignment COR slice, " + name);
    }
}

TEST(SincResamplers, TalairachTransformKeepsAUniformVolume)
{
    // A subject's landmarks: every target voxel samples the anatomy between
    // its voxels.
    gy::TalLandmarks l;
    const int points[8][3] = {{125, 131, 127}, {149, 131, 127}, {61, 131, 127},  {226, 131, 127},
                              {125, 57, 127},  {125, 172, 127}, {125, 131, 193}, {125, 131, 62}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            l.point[i][k] = points[i][k];
    const std::vector<std::uint8_t> v(std::size_t(256) * 256 * 256, 200);
    gy::TalairachRequest r;
    r.landmarks = l;
    r.sampler = SincSettings(1);
    r.threads = 4;
    std::vector<std::uint8_t> out;
    std::string message;
    ASSERT_TRUE(gy::TalairachTransformVMR({v.data(), 256, 256, 256}, nullptr, r, out, nullptr, message));
    ExpectUniformOrOutside<std::uint8_t>(out, 200, v.size() / 4, "Talairach transformation");
}

}  // namespace
