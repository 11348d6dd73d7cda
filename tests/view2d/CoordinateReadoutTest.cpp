// The coordinate readout: the AC-PC point of a clicked voxel through a .trf's
// transformation and its Talairach coordinates from a .tal's landmarks,
// against coordinates computed by hand.
#include "view2d/CoordinateReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const int kCube[3] = {256, 256, 256};
const int kDefaultAC[3] = {128, 128, 128};

TEST(CoordinateReadout, LandmarksMapToTheTalairachBox)
{
    // Why: each landmark of the .tal lands on its place in the 256 cube: AP 58,
    // AC 128, PC 151, PP 230 on the first index; SP 54, IP 170 on the second;
    // the seventh record 60 and the eighth 196 on the third.
    gy::ReadoutLandmarks l;
    const int marks[8][3] = {{120, 110, 130}, {146, 110, 130}, {40, 110, 130}, {220, 110, 130},
                             {120, 30, 130},  {120, 160, 130}, {120, 110, 70}, {120, 110, 190}};
    std::copy(&marks[0][0], &marks[0][0] + 24, &l.point[0][0]);
    struct Case {
        int record;
        float expected[3];
    };
    const Case cases[] = {
        {0, {128, 128, 128}}, {1, {151, 128, 128}}, {2, {58, 128, 128}}, {3, {230, 128, 128}},
        {4, {128, 54, 128}},  {5, {128, 170, 128}}, {6, {128, 128, 60}}, {7, {128, 128, 196}},
    };
    for (const Case& c : cases) {
        float p[3] = {static_cast<float>(marks[c.record][0]), static_cast<float>(marks[c.record][1]),
                      static_cast<float>(marks[c.record][2])};
        gy::MapACPCToTalairach(l, p[0], p[1], p[2]);
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(p[a], c.expected[a]) << "record " << c.record << " axis " << a;
    }
    // Between landmarks the mapping is linear per segment: halfway from AC to PP
    // (via PC) on the first index: PC + 79 x (183 - 146) / 74.
    float p[3] = {183.0f, 135.0f, 100.0f};
    gy::MapACPCToTalairach(l, p[0], p[1], p[2]);
    EXPECT_NEAR(p[0], 151.0 + 79.0 * 37.0 / 74.0, 1e-4);
    EXPECT_NEAR(p[1], 128.0 + 42.0 * 25.0 / 50.0, 1e-4);
    EXPECT_NEAR(p[2], 128.0 - 68.0 * 30.0 / 60.0, 1e-4);
}

TEST(CoordinateReadout, InputsAreRoundedBeforeTheMapping)
{
    // Why: the mapping works on the nearest integer of each input.
    gy::ReadoutLandmarks l;
    float p[3] = {127.6f, 128.4f, 128.49f};
    gy::MapACPCToTalairach(l, p[0], p[1], p[2]);
    EXPECT_FLOAT_EQ(p[0], 128.0f);
    EXPECT_FLOAT_EQ(p[1], 128.0f);
    EXPECT_FLOAT_EQ(p[2], 128.0f);
}

TEST(CoordinateReadout, CoincidingLandmarksGiveFiniteCoordinates)
{
    // Why: a .tal whose AC and AP share the first coordinate would divide by
    // zero; the segment then contributes nothing.
    gy::ReadoutLandmarks l;
    l.point[2][0] = 128;
    float p[3] = {100.0f, 128.0f, 128.0f};
    gy::MapACPCToTalairach(l, p[0], p[1], p[2]);
    EXPECT_TRUE(std::isfinite(p[0]));
    EXPECT_FLOAT_EQ(p[0], 128.0f);
}

TEST(CoordinateReadout, NeutralTrfGivesTheClickedVoxel)
{
    // Why: fields of view 256, angles 0 and the position at the centre of a 256
    // cube leave the point where it was; the default landmarks are the
    // Talairach box, so the Talairach coordinates are AC minus the point.
    gy::ReadoutFiles files;
    const gy::ReadoutResult r = gy::ComputeCoordinateReadout(files, kCube, kDefaultAC, 100.0f, 90.0f, 80.0f);
    EXPECT_FLOAT_EQ(r.acpc[0], 100.0f);
    EXPECT_FLOAT_EQ(r.acpc[1], 90.0f);
    EXPECT_FLOAT_EQ(r.acpc[2], 80.0f);
    EXPECT_EQ(gy::CoordinateReadoutText(100.7f, 90.2f, 80.9f, r),
              "2D -> 3D:  x = 100, y = 90, z = 80\n3D -> 3D:  x = 100, y = 90, z = 80\nTAL:   x = 48, y = 28, z = 38");
}

TEST(CoordinateReadout, ReadoutTextsOfTheExamples)
{
    // Why: the message must give the coordinates computed by hand for each file.
    struct Case {
        const char* what;
        gy::ReadoutTransform trf;
        int dims[3];
        int ac[3];
        float x, y, z;
        const char* text;
    };
    gy::ReadoutTransform scaled;  // the first index scaled by fovY / X = 0.5 about P1 = 100
    scaled.fovY = 128.0f;
    scaled.position[0] = 100.0f;
    gy::ReadoutTransform turned;  // TraCor 90: the first index turns into the second
    turned.traCor = 90.0f;
    gy::ReadoutTransform shifted;  // position moved: the point moves the other way
    shifted.position[0] = 138.0f;
    shifted.position[1] = 118.0f;
    shifted.position[2] = 100.0f;
    gy::ReadoutTransform centredShort;  // a 200-voxel third axis centred at 100
    centredShort.position[2] = 100.0f;
    const Case cases[] = {
        // PC of the default box: first index 151, so y = AC - 151 = -23.
        {"PC", {}, {256, 256, 256}, {128, 128, 128}, 151, 128, 128,
         "2D -> 3D:  x = 151, y = 128, z = 128\n3D -> 3D:  x = 151, y = 128, z = 128\nTAL:   x = 0, y = -23, z = 0"},
        // AC of the document elsewhere: Talairach coordinates relative to it.
        {"document AC", {}, {256, 256, 256}, {120, 130, 110}, 128, 128, 128,
         "2D -> 3D:  x = 128, y = 128, z = 128\n3D -> 3D:  x = 128, y = 128, z = 128\nTAL:   x = -18, y = -8, z = 2"},
        // 0.5 x (140 - 100) + 128 = 148.
        {"scaled", scaled, {256, 256, 256}, {128, 128, 128}, 140, 128, 128,
         "2D -> 3D:  x = 140, y = 128, z = 128\n3D -> 3D:  x = 148, y = 128, z = 128\nTAL:   x = 0, y = -20, z = 0"},
        // (10, 0, 0) about the centre turns into (0, 10, 0).
        {"turned", turned, {256, 256, 256}, {128, 128, 128}, 138, 128, 128,
         "2D -> 3D:  x = 138, y = 128, z = 128\n3D -> 3D:  x = 128, y = 138, z = 128\nTAL:   x = 0, y = 0, z = -10"},
        // x - P1 + 128 = 120, y - P2 + 128 = 140, z - P3 + 128 = 158.
        {"shifted", shifted, {256, 256, 256}, {128, 128, 128}, 130, 130, 130,
         "2D -> 3D:  x = 130, y = 130, z = 130\n3D -> 3D:  x = 120, y = 140, z = 158\nTAL:   x = -30, y = 8, z = -12"},
        // A third axis of 200 in a 256 quadrant: the margin 28 is taken off;
        // z - 100 - 28 + 100 = 72 (third index), Talairach 128 - 68 x 56/68.
        {"short third axis", centredShort, {256, 256, 200}, {128, 128, 128}, 128, 128, 100,
         "2D -> 3D:  x = 128, y = 128, z = 100\n3D -> 3D:  x = 128, y = 128, z = 72\nTAL:   x = 56, y = 0, z = 0"},
    };
    for (const Case& c : cases) {
        gy::ReadoutFiles files;
        files.transform = c.trf;
        const gy::ReadoutResult r = gy::ComputeCoordinateReadout(files, c.dims, c.ac, c.x, c.y, c.z);
        EXPECT_EQ(gy::CoordinateReadoutText(c.x, c.y, c.z, r), c.text) << c.what;
    }
}

TEST(CoordinateReadout, RoundingIsToTheNearestInteger)
{
    // Why: -23 must read -23 (adding 0.5 and truncating would give -22); halves round up.
    EXPECT_EQ(gy::ReadoutRound(-23.0), -23);
    EXPECT_EQ(gy::ReadoutRound(-22.5), -22);
    EXPECT_EQ(gy::ReadoutRound(-22.6), -23);
    EXPECT_EQ(gy::ReadoutRound(22.5), 23);
    EXPECT_EQ(gy::ReadoutRound(22.49), 22);
    EXPECT_EQ(gy::ReadoutRound(std::nan("")), 0);
    EXPECT_EQ(gy::ReadoutRound(1e30), 1000000000);
}

}  // namespace
