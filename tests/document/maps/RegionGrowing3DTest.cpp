// The 3D region growth over a statistical map and the cluster-size test of the
// map displays, which answers from cluster labels computed once per setting;
// both must agree voxel for voxel.

#include "document/maps/RegionGrowing3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Fixture {
    int nx = 10, ny = 9, nz = 8;
    std::vector<std::uint8_t> anatomy;
    std::vector<float> map;
    std::vector<std::uint8_t> byte1, byte2;
    gy::Map3DSource src;

    explicit Fixture(unsigned seed, bool byteMaps = false)
    {
        std::mt19937 rng(seed);
        const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;
        anatomy.resize(n);
        std::uniform_int_distribution<int> grey(10, 225);
        std::bernoulli_distribution label(0.05);
        for (auto& a : anatomy)
            a = label(rng) ? 255 : static_cast<std::uint8_t>(grey(rng));
        src.anatomy = anatomy.data();
        src.dimX = nx;
        src.dimY = ny;
        src.dimZ = nz;
        if (byteMaps) {
            byte1.resize(n);
            byte2.resize(n);
            std::uniform_int_distribution<int> b(0, 230);
            for (std::size_t i = 0; i < n; ++i) {
                byte1[i] = static_cast<std::uint8_t>(b(rng));
                byte2[i] = static_cast<std::uint8_t>(b(rng));
            }
            src.byteMap1 = byte1.data();
            src.byteMap2 = byte2.data();
        } else {
            src.box = gy::MapBox{0, 7, 2, 8, 1, 6};  // touches coordinate 0 and the last row
            map.resize(src.box.Size());
            std::uniform_real_distribution<float> v(-3.0f, 3.0f);
            std::bernoulli_distribution zero(0.2);
            for (auto& m : map)
                m = zero(rng) ? 0.0f : v(rng);
            src.map3D = map.data();
        }
    }
};

// The full region of a seed by the growth itself (store mode does not stop
// at the minimum size).
long FullRegion(const gy::Map3DSource& s, int x, int y, int z)
{
    std::vector<std::int32_t> region;
    gy::GrowRegion3DFromSeed(s, x, y, z, true, false, {}, INT_MAX, &region);
    return static_cast<long>(region.size() / 4);
}

void ExpectCacheEqualsGrowth(const gy::Map3DSource& s, gy::CMap3DClusterSizes& cache)
{
    for (int z = 0; z < s.dimZ; ++z)
        for (int y = 0; y < s.dimY; ++y)
            for (int x = 0; x < s.dimX; ++x) {
                ASSERT_EQ(cache.RegionSize(s, x, y, z), FullRegion(s, x, y, z)) << x << "," << y << "," << z;
                for (int minSize : {1, 2, 6, 25}) {
                    const bool grown = gy::GrowRegion3DFromSeed(s, x, y, z, false, false, {}, minSize);
                    ASSERT_EQ(cache.Passes(s, x, y, z, minSize), grown)
                        << x << "," << y << "," << z << " min " << minSize;
                }
            }
}

}  // namespace

TEST(RegionGrowing3D, CachedSizesEqualGrowthOnFloatMaps)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        Fixture f(seed);
        gy::CMap3DClusterSizes cache;
        for (float t : {1.5f, 0.5f, 0.0f}) {
            for (int signs = 1; signs <= 3; ++signs) {
                f.src.threshold = t;
                f.src.showPositive = signs & 1;
                f.src.showNegative = signs & 2;
                ExpectCacheEqualsGrowth(f.src, cache);
            }
        }
        f.src.mapType = gy::MapTypeLag;
        f.src.threshold = 0.3f;
        ExpectCacheEqualsGrowth(f.src, cache);
    }
}

TEST(RegionGrowing3D, CachedSizesEqualGrowthOnByteMaps)
{
    Fixture f(9, true);
    gy::CMap3DClusterSizes cache;
    f.src.threshold = 0.2f;
    for (int sel = 1; sel <= 3; ++sel)
        for (bool byMin : {false, true}) {
            f.src.showByteMap1 = sel & 1;
            f.src.showByteMap2 = sel & 2;
            f.src.byteMapsByMinimum = byMin;
            ExpectCacheEqualsGrowth(f.src, cache);
        }
}

TEST(RegionGrowing3D, LabelsAndVerdictsAreKeptPerSetting)
{
    Fixture f(4);
    gy::CMap3DClusterSizes cache;
    for (int rep = 0; rep < 3; ++rep)
        for (int x = 0; x < f.nx; ++x) {
            cache.Passes(f.src, x, 4, 3, 6);
            cache.RegionSize(f.src, x, 4, 3);
        }
    EXPECT_EQ(cache.VerdictTables(), 1);
    EXPECT_EQ(cache.Computations(), 1);
    f.src.threshold = 1.0f;
    cache.Passes(f.src, 3, 4, 3, 6);
    cache.RegionSize(f.src, 3, 4, 3);
    EXPECT_EQ(cache.VerdictTables(), 2);
    EXPECT_EQ(cache.Computations(), 2);
    cache.Passes(f.src, 3, 4, 3, 7);  // another minimum size: other verdicts
    EXPECT_EQ(cache.VerdictTables(), 3);
    f.src.threshold = 0.4f;  // back to the first setting: still held
    cache.Passes(f.src, 3, 4, 3, 6);
    cache.RegionSize(f.src, 3, 4, 3);
    EXPECT_EQ(cache.VerdictTables(), 3);
    EXPECT_EQ(cache.Computations(), 2);
    cache.Invalidate();
    cache.Passes(f.src, 3, 4, 3, 6);
    cache.RegionSize(f.src, 3, 4, 3);
    EXPECT_EQ(cache.VerdictTables(), 4);
    EXPECT_EQ(cache.Computations(), 3);
}

TEST(RegionGrowing3D, VerdictsEqualTheSizesWhateverTheOrderOfTheQuestions)
{
    // Why: the test explores regions only as far as a verdict needs and keeps
    // what it met; whatever was asked before, every answer must be the exact
    // size compared with the minimum. Sparse maps, maps near the percolation
    // threshold and dense maps with one huge region; small and large minimums.
    const int nx = 34, ny = 30, nz = 26;
    const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;
    for (double density : {0.15, 0.35, 0.7}) {
        std::mt19937 rng(static_cast<unsigned>(density * 100));
        std::vector<std::uint8_t> anatomy(n);
        std::vector<float> map(n);
        std::bernoulli_distribution label(0.03), on(density), negative(0.3);
        std::uniform_real_distribution<float> value(1.0f, 4.0f);
        for (std::size_t i = 0; i < n; ++i) {
            anatomy[i] = label(rng) ? 255 : 100;
            map[i] = on(rng) ? (negative(rng) ? -value(rng) : value(rng)) : 0.0f;
        }
        gy::Map3DSource src;
        src.anatomy = anatomy.data();
        src.dimX = nx;
        src.dimY = ny;
        src.dimZ = nz;
        src.map3D = map.data();
        src.box = gy::MapBox{0, nx - 1, 0, ny - 1, 0, nz - 1};
        src.threshold = 1.5f;
        gy::CMap3DClusterSizes exact;
        for (int minSize : {2, 3, 6, 40, 700}) {
            // The voxels in plane order as a repaint asks, then in random order.
            std::vector<std::array<int, 3>> order;
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    order.push_back({x, y, nz / 2});
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    order.push_back({nx / 2, y, z});
            std::vector<std::array<int, 3>> all;
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x)
                        all.push_back({x, y, z});
            std::shuffle(all.begin(), all.end(), rng);
            order.insert(order.end(), all.begin(), all.end());
            gy::CMap3DClusterSizes verdicts;
            for (const auto& p : order) {
                const bool expected = exact.RegionSize(src, p[0], p[1], p[2]) >= minSize;
                ASSERT_EQ(verdicts.Passes(src, p[0], p[1], p[2], minSize), expected)
                    << "density " << density << " min " << minSize << " at " << p[0] << "," << p[1] << "," << p[2];
            }
            // The verdicts never needed a labelling of the whole map.
            EXPECT_EQ(verdicts.Computations(), 0);
        }
    }
}

TEST(RegionGrowing3D, VerdictsOfEarlierSettingsNeverAnswerForLaterOnes)
{
    // Why: the verdict tables are reused from setting to setting without being
    // cleared each time; a long run of thresholds (as while a slider is
    // dragged, back and forth) must never see a verdict of another threshold.
    Fixture f(6);
    gy::CMap3DClusterSizes verdicts, exact;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, 19);
    for (int step = 0; step < 150; ++step) {
        f.src.threshold = 0.1f * static_cast<float>(pick(rng));
        for (int z = 0; z < f.nz; z += 2)
            for (int y = 0; y < f.ny; ++y)
                for (int x = 0; x < f.nx; ++x)
                    ASSERT_EQ(verdicts.Passes(f.src, x, y, z, 4), exact.RegionSize(f.src, x, y, z) >= 4)
                        << "step " << step << " threshold " << f.src.threshold << " at " << x << "," << y << ","
                        << z;
    }
    EXPECT_GT(verdicts.VerdictTables(), 3 * 31);  // every table went through all its stamps
}

TEST(RegionGrowing3D, ColourLabelsBlockAndCoordinateZeroIsNotEntered)
{
    // A 6 x 3 x 3 volume whose map row y = 1, z = 1 is all above threshold.
    gy::Map3DSource s;
    std::vector<std::uint8_t> anat(6 * 3 * 3, 100);
    std::vector<float> map(6 * 3 * 3, 0.0f);
    for (int x = 0; x < 6; ++x)
        map[(1 * 3 + 1) * 6 + x] = 2.0f;
    s.anatomy = anat.data();
    s.dimX = 6;
    s.dimY = 3;
    s.dimZ = 3;
    s.map3D = map.data();
    s.box = gy::MapBox{0, 5, 0, 2, 0, 2};
    s.threshold = 1.0f;
    gy::CMap3DClusterSizes cache;
    EXPECT_EQ(cache.RegionSize(s, 3, 1, 1), 5);  // x = 1..5, never x = 0
    EXPECT_EQ(cache.RegionSize(s, 0, 1, 1), 6);  // a seed on 0 counts itself
    anat[(1 * 3 + 1) * 6 + 3] = 255;             // a colour label splits the row
    cache.Invalidate();
    EXPECT_EQ(cache.RegionSize(s, 2, 1, 1), 2);
    EXPECT_EQ(cache.RegionSize(s, 3, 1, 1), 5);  // the label voxel as a seed joins both sides
    EXPECT_EQ(FullRegion(s, 3, 1, 1), 5);
    // A seed below threshold still forms a region of itself.
    EXPECT_TRUE(cache.Passes(s, 0, 0, 0, 1));
    EXPECT_FALSE(cache.Passes(s, 2, 2, 2, 2));
}

TEST(RegionGrowing3D, LagMapsAreJudgedByTheirRemainder)
{
    gy::Map3DSource s;
    std::vector<std::uint8_t> anat(27, 100);
    std::vector<float> map(27, 0.0f);
    s.anatomy = anat.data();
    s.dimX = s.dimY = s.dimZ = 3;
    s.map3D = map.data();
    s.box = gy::MapBox{0, 2, 0, 2, 0, 2};
    s.mapType = gy::MapTypeLag;
    s.threshold = 0.65f;
    map[13] = 3.6f;  // judged 0.6
    EXPECT_FALSE(s.Passes(1, 1, 1));
    map[13] = -2.7f;  // judged -0.7
    EXPECT_TRUE(s.Passes(1, 1, 1));
    s.showNegative = false;
    EXPECT_FALSE(s.Passes(1, 1, 1));
}

TEST(RegionGrowing3D, GrowthBoxLimitsTheRegion)
{
    gy::Map3DSource s;
    const int n = 30;
    std::vector<std::uint8_t> anat(static_cast<std::size_t>(n) * n * n, 100);
    std::vector<float> map(anat.size(), 5.0f);
    s.anatomy = anat.data();
    s.dimX = s.dimY = s.dimZ = n;
    s.map3D = map.data();
    s.box = gy::MapBox{0, n - 1, 0, n - 1, 0, n - 1};
    std::vector<std::int32_t> region;
    ASSERT_TRUE(gy::GrowRegion3DFromSeed(s, 15, 15, 15, true, true, {10, 11, 10}, 6, &region));
    int minX = n, maxX = -1, minY = n, maxY = -1;
    for (std::size_t i = 0; i < region.size(); i += 4) {
        minX = std::min(minX, region[i]);
        maxX = std::max(maxX, region[i]);
        minY = std::min(minY, region[i + 1]);
        maxY = std::max(maxY, region[i + 1]);
    }
    EXPECT_EQ(minX, 10);
    EXPECT_EQ(maxX, 20);
    EXPECT_EQ(minY, 10);
    EXPECT_EQ(maxY, 21);
    EXPECT_EQ(region.size() / 4, 11u * 12u * 11u);
    // No map: false.
    s.map3D = nullptr;
    EXPECT_FALSE(gy::GrowRegion3DFromSeed(s, 15, 15, 15, true, false, {}, 6));
}

TEST(RegionGrowing3D, VerdictsEqualTheSizesForEveryKindOfMap)
{
    // Why: the search tests float maps inline (with and without the map box
    // covering the whole search domain, lag maps by their remainder) and the
    // byte maps through the general test; every voxel's verdict must be the
    // exact size compared with the minimum, for each.
    struct Case {
        const char* name;
        bool byteMaps;
        gy::MapBox box;  // float maps only
        float threshold;
        bool lag;
        bool positive, negative;
    };
    const Case cases[] = {
        {"whole box", false, gy::MapBox{0, 15, 0, 13, 0, 11}, 1.0f, false, true, true},
        {"inner box", false, gy::MapBox{2, 12, 1, 11, 3, 10}, 1.0f, false, true, true},
        {"inner box, zero passes", false, gy::MapBox{2, 12, 1, 11, 3, 10}, 0.0f, false, true, false},
        {"negative only", false, gy::MapBox{0, 15, 0, 13, 0, 11}, 0.8f, false, false, true},
        {"lag", false, gy::MapBox{1, 15, 0, 12, 0, 11}, 0.3f, true, true, true},
        {"byte maps", true, gy::MapBox{}, 0.2f, false, true, true},
    };
    const int nx = 16, ny = 14, nz = 12;
    const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;
    for (const Case& c : cases) {
        std::mt19937 rng(23);
        std::vector<std::uint8_t> anatomy(n), byte1(n), byte2(n);
        std::bernoulli_distribution label(0.04);
        std::uniform_int_distribution<int> b(0, 230);
        for (std::size_t i = 0; i < n; ++i) {
            anatomy[i] = label(rng) ? 255 : 90;
            byte1[i] = static_cast<std::uint8_t>(b(rng));
            byte2[i] = static_cast<std::uint8_t>(b(rng));
        }
        std::vector<float> map(c.byteMaps ? 0 : c.box.Size());
        std::uniform_real_distribution<float> value(-3.0f, 3.0f);
        std::uniform_int_distribution<int> lag(0, 9);
        for (auto& m : map)
            m = value(rng) + (c.lag ? static_cast<float>(lag(rng)) : 0.0f);
        gy::Map3DSource src;
        src.anatomy = anatomy.data();
        src.dimX = nx;
        src.dimY = ny;
        src.dimZ = nz;
        if (c.byteMaps) {
            src.byteMap1 = byte1.data();
            src.byteMap2 = byte2.data();
            src.showByteMap2 = true;
        } else {
            src.map3D = map.data();
            src.box = c.box;
            src.mapType = c.lag ? gy::MapTypeLag : gy::MapTypeT;
        }
        src.threshold = c.threshold;
        src.showPositive = c.positive;
        src.showNegative = c.negative;
        gy::CMap3DClusterSizes exact;
        for (int minSize : {2, 6, 40}) {
            gy::CMap3DClusterSizes verdicts;
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x)
                        ASSERT_EQ(verdicts.Passes(src, x, y, z, minSize), exact.RegionSize(src, x, y, z) >= minSize)
                            << c.name << " min " << minSize << " at " << x << "," << y << "," << z;
        }
    }
}

namespace {

// An independent reference for the cluster-size test: every region of the
// whole volume labelled by a plain flood fill, with the rules of the growth (a
// voxel is entered when its coordinates are 1 .. size - 1, its anatomical byte
// is not 255 and its value passes; a seed that cannot be entered counts itself
// plus the regions of its face neighbours).
struct FloodFillReference {
    const gy::Map3DSource& src;
    std::vector<int> label;  // 0: not entered
    std::vector<long> size;  // per label

    explicit FloodFillReference(const gy::Map3DSource& s) : src(s)
    {
        const int nx = s.dimX, ny = s.dimY, nz = s.dimZ;
        label.assign(static_cast<std::size_t>(nx) * ny * nz, 0);
        size.assign(1, 0);
        std::vector<std::array<int, 3>> stack;
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x) {
                    if (!Enterable(x, y, z) || label[Index(x, y, z)] != 0)
                        continue;
                    const int l = static_cast<int>(size.size());
                    long count = 0;
                    label[Index(x, y, z)] = l;
                    stack.push_back({x, y, z});
                    while (!stack.empty()) {
                        const auto p = stack.back();
                        stack.pop_back();
                        ++count;
                        const int nb[6][3] = {{p[0] - 1, p[1], p[2]}, {p[0] + 1, p[1], p[2]}, {p[0], p[1] - 1, p[2]},
                                              {p[0], p[1] + 1, p[2]}, {p[0], p[1], p[2] - 1}, {p[0], p[1], p[2] + 1}};
                        for (const auto& q : nb)
                            if (Enterable(q[0], q[1], q[2]) && label[Index(q[0], q[1], q[2])] == 0) {
                                label[Index(q[0], q[1], q[2])] = l;
                                stack.push_back({q[0], q[1], q[2]});
                            }
                    }
                    size.push_back(count);
                }
    }
    std::size_t Index(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(z) * src.dimY + y) * src.dimX + x;
    }
    bool Enterable(int x, int y, int z) const
    {
        if (x < 1 || y < 1 || z < 1 || x >= src.dimX || y >= src.dimY || z >= src.dimZ)
            return false;
        if (src.anatomy[Index(x, y, z)] == 255)
            return false;
        float v = src.box.Contains(x, y, z) ? src.map3D[src.box.Index(x, y, z)] : 0.0f;
        if (src.mapType == gy::MapTypeLag)
            v -= std::trunc(v);
        return (src.showPositive && v >= src.threshold) || (src.showNegative && -v >= src.threshold);
    }
    long RegionSize(int x, int y, int z) const
    {
        if (const int own = label[Index(x, y, z)])
            return size[static_cast<std::size_t>(own)];
        long total = 1;
        std::vector<int> seen;
        const int nb[6][3] = {{x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z}, {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
        for (const auto& q : nb) {
            if (q[0] < 0 || q[1] < 0 || q[2] < 0 || q[0] >= src.dimX || q[1] >= src.dimY || q[2] >= src.dimZ)
                continue;
            const int l = label[Index(q[0], q[1], q[2])];
            if (l != 0 && std::find(seen.begin(), seen.end(), l) == seen.end()) {
                seen.push_back(l);
                total += size[static_cast<std::size_t>(l)];
            }
        }
        return total;
    }
};

}  // namespace

TEST(RegionGrowing3D, VerdictsEqualAFloodFillOfTheWholeVolume)
{
    // Why: the test answers from bit tables filled as far as its searches
    // reach, the planes of a repaint ahead on worker threads with tables of
    // their own, all reused from threshold to threshold; every answer must
    // still be the size of the voxel's region in a labelling of the whole
    // volume compared with the minimum. Sides that are no multiple of 32,
    // regions that touch every face of the volume (the map box covers it
    // whole) or the faces of an inner box, densities below, near and far above
    // the percolation threshold, small and large minimums, cursors on the
    // volume's first and last voxels.
    const int nx = 45, ny = 38, nz = 35;
    const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;
    struct Case {
        const char* name;
        double density;
        gy::MapBox box;
        bool lag;
    };
    const Case cases[] = {
        {"sparse", 0.2, gy::MapBox{0, nx - 1, 0, ny - 1, 0, nz - 1}, false},
        {"near percolation", 0.35, gy::MapBox{0, nx - 1, 0, ny - 1, 0, nz - 1}, false},
        {"dense", 0.65, gy::MapBox{0, nx - 1, 0, ny - 1, 0, nz - 1}, false},
        {"dense, inner box", 0.65, gy::MapBox{3, nx - 5, 0, ny - 2, 6, nz - 1}, false},
        {"lag", 0.5, gy::MapBox{0, nx - 1, 0, ny - 1, 0, nz - 1}, true},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(static_cast<unsigned>(c.density * 1000) + (c.lag ? 7u : 0u));
        std::vector<std::uint8_t> anatomy(n);
        std::bernoulli_distribution label(0.02), on(c.density), negative(0.4);
        std::uniform_real_distribution<float> value(1.0f, 5.0f);
        std::uniform_int_distribution<int> lag(0, 6);
        for (auto& a : anatomy)
            a = label(rng) ? 255 : 120;
        std::vector<float> map(c.box.Size());
        for (auto& m : map) {
            m = on(rng) ? (negative(rng) ? -value(rng) : value(rng)) : 0.0f;
            if (c.lag)
                m = std::copysign(static_cast<float>(lag(rng)) + std::fabs(m) / 5.01f, m);
        }
        gy::Map3DSource src;
        src.anatomy = anatomy.data();
        src.dimX = nx;
        src.dimY = ny;
        src.dimZ = nz;
        src.map3D = map.data();
        src.box = c.box;
        src.mapType = c.lag ? gy::MapTypeLag : gy::MapTypeT;
        // One test object for every threshold and minimum, as a view keeps it.
        gy::CMap3DClusterSizes prepared, plain;
        const float thresholds[] = {1.5f, 2.5f, 1.5f, 0.0f};
        const float lagThresholds[] = {0.3f, 0.6f, 0.3f, 0.0f};
        for (int t = 0; t < 4; ++t) {
            src.threshold = c.lag ? lagThresholds[t] : thresholds[t];
            src.showNegative = t != 1;
            const FloodFillReference ref(src);
            for (int minSize : {2, 7, 60, 400}) {
                const std::array<int, 3> cursors[] = {{nx / 2, ny / 2, nz / 2}, {nx / 2, 5, nz / 2},
                                                       {0, ny - 1, 1}, {nx - 1, 1, nz - 1}};
                for (const auto& cur : cursors) {
                    prepared.PreparePlanes(src, cur[0], cur[1], cur[2], minSize);
                    for (int a = 0; a < 3; ++a)
                        for (int v = 0; v < (a == 2 ? ny : nz); ++v)
                            for (int u = 0; u < (a == 0 ? ny : nx); ++u) {
                                int p[3];
                                p[a] = cur[a];
                                p[a == 0 ? 1 : 0] = u;
                                p[a == 2 ? 1 : 2] = v;
                                ASSERT_EQ(prepared.Passes(src, p[0], p[1], p[2], minSize),
                                          ref.RegionSize(p[0], p[1], p[2]) >= minSize)
                                    << c.name << " threshold " << src.threshold << " min " << minSize << " cursor "
                                    << cur[0] << "," << cur[1] << "," << cur[2] << " at " << p[0] << "," << p[1]
                                    << "," << p[2];
                            }
                }
                // Every voxel, the plain test in random order and the prepared
                // one off its planes.
                std::vector<std::size_t> order(n);
                for (std::size_t i = 0; i < n; ++i)
                    order[i] = i;
                std::shuffle(order.begin(), order.end(), rng);
                for (std::size_t i : order) {
                    const int x = static_cast<int>(i % nx), y = static_cast<int>(i / nx % ny),
                              z = static_cast<int>(i / nx / ny);
                    const bool expected = ref.RegionSize(x, y, z) >= minSize;
                    ASSERT_EQ(plain.Passes(src, x, y, z, minSize), expected)
                        << c.name << " threshold " << src.threshold << " min " << minSize << " at " << x << "," << y
                        << "," << z;
                    ASSERT_EQ(prepared.Passes(src, x, y, z, minSize), expected)
                        << c.name << " prepared, threshold " << src.threshold << " min " << minSize << " at " << x
                        << "," << y << "," << z;
                }
            }
        }
    }
}
