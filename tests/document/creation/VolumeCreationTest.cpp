// The steps of volume creation on small buffers.
#include "document/creation/VolumeCreation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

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

namespace {

// The conversion as it reads, value by value, in double arithmetic.
std::uint8_t PlainIntensity(int v, const CentralBoxStatistics& box, int brightness, int contrast)
{
    const double R = static_cast<double>(box.maximum) - box.minimum;
    const double W = R * (1.0 - 0.01 * contrast);
    const double L = R * (1.0 - 0.02 * brightness) + box.median - W * 0.5;
    if (!(W > 0.0))
        return v > L ? 225 : 10;
    double t = (v - L) / W * 215.0;
    t = t < 0.0 ? 0.0 : (t > 215.0 ? 215.0 : t);
    return static_cast<std::uint8_t>(static_cast<int>(t) + 10);
}

struct ConversionCase {
    int minimum, maximum, median, brightness, contrast;
};

// Every 16-bit value once, in a scrambled order, then a few again, so that
// the count is not a multiple of any block width.
std::vector<std::uint16_t> EveryValueScrambled()
{
    std::vector<std::uint16_t> values(65536 + 37);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>((i * 40503u + 11u) & 0xFFFFu);
    return values;
}

std::size_t ConversionMismatches(const ConversionCase& c, const std::vector<std::uint16_t>& values)
{
    CentralBoxStatistics box;
    box.minimum = c.minimum;
    box.maximum = c.maximum;
    box.median = c.median;
    // From the second value on: the converted run starts off any alignment.
    std::vector<std::uint8_t> out(values.size(), 0);
    ConvertVolumeTo8Bit(values.data() + 1, values.size() - 1, box, c.brightness, c.contrast, out.data() + 1);
    std::size_t wrong = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        wrong += out[i] != PlainIntensity(values[i], box, c.brightness, c.contrast);
    return wrong;
}

}  // namespace

TEST(VolumeCreation, EightBitConversionOfEveryValueEqualsThePlainFormula)
{
    const std::vector<std::uint16_t> values = EveryValueScrambled();
    const ConversionCase cases[] = {
        {0, 1000, 400, 51, 60},      // the defaults
        {0, 3999, 1999, 51, 60},
        {0, 4095, 2047, 50, 0},      // window = range, level at the median: exact ties
        {0, 1000, 500, 50, 0},
        {0, 215, 100, 50, 0},        // one step per value
        {0, 100, 50, 50, 0},         // steeper than one step per value
        {0, 30, 15, 50, 98},         // a window below one value
        {0, 65535, 30000, 0, 99},
        {0, 65535, 65535, 0, 0},
        {3, 200, 10, 100, 50},
        {5, 2000, 700, -20, -40},    // window wider than the range
        {0, 1000, 500, 51, 150},     // window below 0: a step at the level
        {100, 100, 100, 51, 60},     // a box of one value
        {0, 1, 0, 50, 50},
        {40000, 65535, 52000, 51, 60},
    };
    // Each way the processor has: the table's look-up (level 0), AVX2, AVX-512.
    for (int level = 0; level <= 2; ++level) {
        if (LimitIntensityRampVectors(level) != level)
            continue;
        for (const ConversionCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.minimum << " " << c.maximum << " " << c.median << " B "
                                              << c.brightness << " C " << c.contrast << " level " << level);
            EXPECT_EQ(ConversionMismatches(c, values), 0u);
        }
    }
    LimitIntensityRampVectors(2);
    // Boxes and settings at random.
    std::mt19937 random(20251215);
    for (int k = 0; k < 150; ++k) {
        ConversionCase c;
        c.minimum = static_cast<int>(random() % 60000);
        c.maximum = c.minimum + static_cast<int>(random() % static_cast<unsigned>(65536 - c.minimum));
        c.median = c.minimum + static_cast<int>(random() % static_cast<unsigned>(c.maximum - c.minimum + 1));
        c.brightness = static_cast<int>(random() % 151) - 25;
        c.contrast = static_cast<int>(random() % 200) - 50;
        SCOPED_TRACE(::testing::Message() << c.minimum << " " << c.maximum << " " << c.median << " B " << c.brightness
                                          << " C " << c.contrast);
        EXPECT_EQ(ConversionMismatches(c, values), 0u);
    }
}

TEST(VolumeCreation, IntensityRampGivesTheTableWhereItIsFound)
{
    // The ramp is found for the usual settings of windows up to a few
    // thousand values (wider ones go by the table) and, where found, gives
    // every byte of the table; a table that falls anywhere has none.
    std::vector<std::uint16_t> every(65536);
    std::iota(every.begin(), every.end(), std::uint16_t(0));
    int found = 0, tried = 0;
    for (const ConversionCase& c : {ConversionCase{0, 3999, 1999, 51, 60}, ConversionCase{0, 1000, 400, 51, 60},
                                    ConversionCase{12, 2871, 640, 51, 60}, ConversionCase{0, 250, 90, 40, 30},
                                    ConversionCase{0, 9000, 3000, 51, 60}}) {
        CentralBoxStatistics box;
        box.minimum = c.minimum;
        box.maximum = c.maximum;
        box.median = c.median;
        std::vector<std::uint8_t> table(65536);
        for (int v = 0; v < 65536; ++v)
            table[static_cast<std::size_t>(v)] = PlainIntensity(v, box, c.brightness, c.contrast);
        const double W = (c.maximum - c.minimum) * (1.0 - 0.01 * c.contrast);
        IntensityRamp ramp;
        ++tried;
        if (!FitIntensityRamp(table.data(), ramp, 215.0 / W))
            continue;
        ++found;
        // Every instruction level the processor has, from an output address
        // off any alignment and on one.
        for (int level = 0; level <= 2; ++level) {
            const int used = LimitIntensityRampVectors(level);
            if (used != level)
                continue;
            for (const std::size_t skew : {std::size_t(0), std::size_t(3)}) {
                std::vector<std::uint8_t> out(65536 + 64, 0);
                std::uint8_t* const at = out.data() + (32 - reinterpret_cast<std::uintptr_t>(out.data()) % 32) + skew;
                ConvertByIntensityRamp(every.data(), every.size(), ramp, at);
                EXPECT_TRUE(std::equal(table.begin(), table.end(), at)) << c.maximum << " level " << level;
            }
        }
        LimitIntensityRampVectors(2);
    }
    EXPECT_EQ(found, tried);
    std::vector<std::uint8_t> falling(65536, 10);
    falling[1000] = 100;
    falling[1001] = 50;
    IntensityRamp ramp;
    EXPECT_FALSE(FitIntensityRamp(falling.data(), ramp, 0.1));
}

TEST(VolumeCreation, CentralBoxStatisticsEqualASortedReferenceOnOddSizes)
{
    struct Size {
        int x, y, z;
        unsigned spread;  // values 0 .. spread - 1
    };
    const Size sizes[] = {{1, 1, 1, 7}, {3, 5, 7, 3}, {17, 9, 15, 65536}, {13, 11, 16, 40}, {31, 7, 33, 5000},
                          {4, 4, 40, 2}, {9, 1, 20, 100}, {64, 48, 17, 65536}};
    std::mt19937 random(7);
    for (const Size& d : sizes) {
        SCOPED_TRACE(::testing::Message() << d.x << " x " << d.y << " x " << d.z);
        const std::size_t plane = static_cast<std::size_t>(d.x) * static_cast<std::size_t>(d.y);
        std::vector<std::uint16_t> v(plane * static_cast<std::size_t>(d.z));
        for (std::uint16_t& value : v)
            value = static_cast<std::uint16_t>(random() % d.spread);
        // The box by its definition, its values sorted.
        const auto lo = [](int n) { return static_cast<int>(0.25 * n); };
        const auto hi = [](int n) { return static_cast<int>(0.75 * n); };
        const int z0 = d.z < 16 ? 0 : lo(d.z), z1 = d.z < 16 ? d.z : hi(d.z);
        std::vector<std::uint16_t> inBox;
        for (int z = z0; z < z1; ++z)
            for (int y = lo(d.y); y < hi(d.y); ++y)
                for (int x = lo(d.x); x < hi(d.x); ++x)
                    inBox.push_back(v[static_cast<std::size_t>(z) * plane + static_cast<std::size_t>(y) * d.x +
                                      static_cast<std::size_t>(x)]);
        std::sort(inBox.begin(), inBox.end());
        const CentralBoxStatistics whole = ComputeCentralBoxStatistics(v.data(), d.x, d.y, d.z);
        EXPECT_EQ(whole.count, inBox.size());
        if (!inBox.empty()) {
            EXPECT_EQ(whole.minimum, inBox.front());
            EXPECT_EQ(whole.maximum, inBox.back());
            EXPECT_EQ(whole.median, inBox[std::max<std::size_t>(inBox.size() / 2, 1) - 1]);
        }
        // Plane by plane in reverse order, half of them counted apart and
        // merged: the same.
        CentralBoxHistogram counted(d.x, d.y, d.z);
        CentralBoxHistogram apart = counted.Empty();
        for (int z = d.z - 1; z >= 0; --z)
            (z % 2 ? apart : counted).AddPlane(z, v.data() + plane * static_cast<std::size_t>(z));
        counted.Merge(apart);
        const CentralBoxStatistics byPlanes = counted.Statistics();
        EXPECT_EQ(byPlanes.count, whole.count);
        EXPECT_EQ(byPlanes.minimum, whole.minimum);
        EXPECT_EQ(byPlanes.maximum, whole.maximum);
        EXPECT_EQ(byPlanes.median, whole.median);
    }
}

TEST(VolumeCreation, SixteenBitValuesAreMadeHostValuesInPlace)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17),
                                    std::size_t(33), std::size_t(1001)})
        for (const bool swap : {false, true})
            for (const bool mask : {false, true}) {
                SCOPED_TRACE(::testing::Message() << count << (swap ? " swapped" : "") << (mask ? " masked" : ""));
                std::vector<std::uint16_t> v(count + 1);
                for (std::size_t i = 0; i < v.size(); ++i)
                    v[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
                std::vector<std::uint16_t> expected = v;
                for (std::size_t i = 1; i < expected.size(); ++i) {
                    std::uint16_t x = expected[i];
                    if (swap)
                        x = static_cast<std::uint16_t>((x & 0xFF) << 8 | x >> 8);
                    if (mask && x >= 0x8000)
                        x = 0;
                    expected[i] = x;
                }
                DecodeSixteenBitValuesInPlace(v.data() + 1, count, swap, mask);  // off any alignment
                EXPECT_EQ(v, expected);
            }
}
