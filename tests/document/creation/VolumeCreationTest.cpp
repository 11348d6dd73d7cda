// The steps of volume creation on small buffers.
#include "document/creation/VolumeCreation.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(VolumeCreation, SmallImagesAreCentredIn256Planes)
{
    // A 200 x 180 (columns x rows) image starts at column 28, row 38.
    std::vector<std::uint16_t> image(180 * 200);
    std::iota(image.begin(), image.end(), 1);
    std::vector<std::uint16_t> plane(256 * 256, 0);
    PlaceImageCentred(image.data(), 180, 200, plane.data());
    EXPECT_EQ(plane[38 * 256 + 28], 1);
    EXPECT_EQ(plane[38 * 256 + 27], 0);
    EXPECT_EQ(plane[37 * 256 + 28], 0);
    EXPECT_EQ(plane[(38 + 179) * 256 + 28 + 199], static_cast<std::uint16_t>(180 * 200));
    EXPECT_EQ(plane[(38 + 180) * 256 + 28], 0);
}

TEST(VolumeCreation, BitmapSlotsAndThePlanesBetweenThem)
{
    EXPECT_EQ(BitmapSlotOfName("a-0100.bmp"), 10);
    EXPECT_EQ(BitmapSlotOfName("/x/y-z/a-0130.bmp"), 13);
    EXPECT_EQ(BitmapSlotOfName("a-0125.bmp"), 13);
    EXPECT_EQ(BitmapSlotOfName("abc.bmp"), -1);
    // Slots 10 and 13 filled: planes 11 and 12 at one and two thirds.
    LargeVector<std::uint16_t> v(2 * 1 * 16, 0);
    std::vector<bool> filled(16, false);
    filled[10] = filled[13] = true;
    v[10 * 2] = 30;
    v[10 * 2 + 1] = 200;
    v[13 * 2] = 90;
    v[13 * 2 + 1] = 50;
    InterpolateBetweenFilledPlanes(v, 2, 1, filled);
    EXPECT_EQ(v[11 * 2], 50);
    EXPECT_EQ(v[12 * 2], 70);
    EXPECT_EQ(v[11 * 2 + 1], 150);
    EXPECT_EQ(v[12 * 2 + 1], 100);
    EXPECT_EQ(v[9 * 2], 0);
}

TEST(VolumeCreation, AnalyzeAxesReorderedInto256Cube)
{
    // 100 slices: z0 = 78, data at y' 78..177.
    LargeVector<std::uint16_t> v(256 * 256 * 100);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>(1 + i % 60000);
    const LargeVector<std::uint16_t> out = ReorderAnalyzeAxes(v, 100);
    ASSERT_EQ(out.size(), 256u * 256 * 256);
    auto at = [&](int x, int y, int z) { return out[static_cast<std::size_t>(x) + 256 * (y + 256 * static_cast<std::size_t>(z))]; };
    auto old = [&](int x, int y, int z) { return v[static_cast<std::size_t>(x) + 256 * (y + 256 * static_cast<std::size_t>(z))]; };
    EXPECT_EQ(at(5, 77, 9), 0);
    EXPECT_EQ(at(5, 178, 9), 0);
    EXPECT_EQ(at(5, 78, 9), old(9, 5, 0));
    EXPECT_EQ(at(200, 177, 31), old(31, 200, 99));
}

TEST(VolumeCreation, PlanesPlacedOneByOneGiveTheReorderedCube)
{
    // Each cube value from its definition: new (x', y', z') = old (z', x',
    // y' - z0), 0 outside the slices; over garbage in the cube's memory.
    for (int slices : {256, 7}) {
        SCOPED_TRACE(slices);
        const std::size_t plane = 256 * 256;
        std::vector<std::uint16_t> v(plane * static_cast<std::size_t>(slices));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint16_t>(1 + (i * 2654435761u) % 65000);
        std::vector<std::uint16_t> cube(plane * 256, 0xBEEF);
        for (int z = slices - 1; z >= 0; --z)  // any order of the planes
            PlaceAnalyzePlaneInCube(v.data() + plane * static_cast<std::size_t>(z), z, slices, cube.data());
        ClearCubeOutsideAnalyzePlanes(slices, cube.data());
        const int z0 = (256 - slices) / 2;
        std::size_t wrong = 0;
        for (std::size_t zp = 0; zp < 256; ++zp)
            for (std::size_t yp = 0; yp < 256; ++yp)
                for (std::size_t xp = 0; xp < 256; ++xp) {
                    const int z = static_cast<int>(yp) - z0;
                    const std::uint16_t expected =
                        z < 0 || z >= slices ? 0 : v[zp + 256 * (xp + 256 * static_cast<std::size_t>(z))];
                    wrong += cube[xp + 256 * (yp + 256 * zp)] != expected;
                }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(VolumeCreation, CentralBoxAndTheEightBitConversion)
{
    // Fewer than 16 planes: the box spans them all in z.
    std::vector<std::uint16_t> v(8 * 8 * 10, 0);
    for (int z = 0; z < 10; ++z)
        v[static_cast<std::size_t>(z) * 64 + 2 * 8 + 2] = static_cast<std::uint16_t>(100 + z);
    const CentralBoxStatistics s = ComputeCentralBoxStatistics(v.data(), 8, 8, 10);
    EXPECT_EQ(s.count, 4u * 4 * 10);
    EXPECT_EQ(s.minimum, 0);
    EXPECT_EQ(s.maximum, 109);
    EXPECT_EQ(s.median, 0);

    // B 51, C 60: W = 0.4 R and L = median - 0.22 R; the median maps to 128.
    CentralBoxStatistics box;
    box.minimum = 0;
    box.maximum = 1000;
    box.median = 400;
    const std::uint16_t values[5] = {400, 0, 1000, 180, 579};
    std::uint8_t out[5];
    ConvertVolumeTo8Bit(values, 5, box, 51, 60, out);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[2], 225);
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(out[4], 224);
    // One value in the box: no division by zero.
    box.maximum = box.minimum = box.median = 7;
    const std::uint16_t flat[2] = {7, 8};
    ConvertVolumeTo8Bit(flat, 2, box, 51, 60, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 225);
}

TEST(VolumeCreation, SliceStackWindowIsTheMeanOfTheSlicesWindows)
{
    SliceStackWindow w(2.5);
    w.Add(100.7, 10.0);   // 100 - 25, 100 + 25
    w.Add(201.2, 20.3);   // 201 - 50, 201 + 50
    EXPECT_EQ(w.Low(), (75 + 151) / 2);
    EXPECT_EQ(w.High(), (125 + 251) / 2);
}
