// Palette-index probes of the volume slice renderer's picture: plane layout in
// both quadrant arrangements, map colours at the thresholds, byte maps, lags,
// the cluster-size test, cluster outlines, colour bar, zoom and the bounded
// cursor path.

#include "view2d/render/VMRSliceRenderer.h"

#include "document/maps/RegionGrowing3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

struct Picture {
    int W;
    std::vector<std::uint8_t> pixels;
    gy::PixelTarget target;

    explicit Picture(int w) : W(w), pixels(static_cast<std::size_t>(4) * w * w, 99)
    {
        target.top = pixels.data();
        target.stride = 2 * w;
        target.width = target.height = 2 * w;
    }
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * 2 * W + x]; }
};

struct Volume {
    int nx, ny, nz;
    std::vector<std::uint8_t> data;
    Volume(int x, int y, int z, std::uint8_t fill = 100)
        : nx(x), ny(y), nz(z), data(static_cast<std::size_t>(x) * y * z, fill)
    {
    }
    std::uint8_t& at(int x, int y, int z) { return data[(static_cast<std::size_t>(z) * ny + y) * nx + x]; }
};

gy::VolumeRenderInput Input(Volume& v, int cx, int cy, int cz)
{
    gy::VolumeRenderInput in;
    in.volume = v.data.data();
    in.dimX = v.nx;
    in.dimY = v.ny;
    in.dimZ = v.nz;
    in.cursorX = cx;
    in.cursorY = cy;
    in.cursorZ = cz;
    in.showColorBar = false;
    return in;
}

// The box map over the whole volume.
struct FloatMap {
    std::vector<float> values;
    FloatMap(gy::VolumeRenderInput& in, const Volume& v) : values(v.data.size(), 0.0f)
    {
        in.map3D = values.data();
        in.box = gy::MapBox{0, v.nx - 1, 0, v.ny - 1, 0, v.nz - 1};
        in.overlay3DMap = true;
        in.maps3DSelected = 1;
    }
    float& at(const Volume& v, int x, int y, int z)
    {
        return values[(static_cast<std::size_t>(z) * v.ny + y) * v.nx + x];
    }
};

struct FixedClusterTest : gy::IVoxelClusterTest {
    std::set<std::tuple<int, int, int>> failing;
    int calls = 0;
    bool Passes(int x, int y, int z, int) override
    {
        ++calls;
        return failing.count({x, y, z}) == 0;
    }
};

}  // namespace

TEST(VMRSliceRenderer, PlanesAndZMarginsOfANonCubicVolume)
{
    Volume v(256, 256, 180);
    for (int z = 0; z < 180; ++z)
        v.at(100, 50, z) = static_cast<std::uint8_t>(10 + z);
    v.at(100, 50, 90) = 42;
    auto in = Input(v, 100, 50, 90);
    Picture p(256);
    gy::RenderVolumePlanes(in, p.target);
    const int W = 256, c = 38;
    // Plane 1 (z = 90) top-left: column x, row y.
    EXPECT_EQ(p.At(100, 50), 42);
    // Plane 2 (x = 100) top-right: column W + c + z, row y; margins of 38 black columns.
    EXPECT_EQ(p.At(W + c + 90, 50), 42);
    EXPECT_EQ(p.At(W + c + 0, 50), 10);
    for (int j = 0; j < c; ++j) {
        EXPECT_EQ(p.At(W + j, 50), 0);
        EXPECT_EQ(p.At(2 * W - 1 - j, 50), 0);
    }
    EXPECT_EQ(p.At(W + c + 179, 50), 10 + 179);
    // Plane 3 (y = 50) bottom-left: column x, row 2W - 1 - c - z (z upward).
    EXPECT_EQ(p.At(100, 2 * W - 1 - c - 90), 42);
    EXPECT_EQ(p.At(100, 2 * W - 1 - c - 0), 10);
    EXPECT_EQ(p.At(100, 2 * W - 1), 0);  // bottom margin
    EXPECT_EQ(p.At(100, W), 0);          // top margin
    // Fourth quadrant empty.
    EXPECT_EQ(p.At(W + 10, W + 10), 0);

    // With the other arrangement plane 3 lies below plane 2, same z columns, x downward.
    in.tarvixArrangement = true;
    Picture q(256);
    gy::RenderVolumePlanes(in, q.target);
    EXPECT_EQ(q.At(W + c + 90, W + 100), 42);
    EXPECT_EQ(q.At(W + c + 0, W + 100), 10);
    EXPECT_EQ(q.At(W + 5, W + 100), 0);
    EXPECT_EQ(q.At(10, W + 10), 0);  // the fourth quadrant is bottom-left now
}

TEST(VMRSliceRenderer, MapColoursAtThresholdMaximumAndNegativeSide)
{
    Volume v(16, 16, 8);
    auto in = Input(v, 3, 4, 5);
    FloatMap m(in, v);
    in.thresholdMin = 2.0f;
    in.thresholdMax = 6.0f;
    in.loaded2DMaps = 0;
    struct Probe {
        float value;
        std::uint8_t index;
    };
    const Probe probes[] = {
        {2.0f, 226}, {1.99f, 100}, {6.0f, 235}, {50.0f, 235}, {4.0f, 230},  // (4-2)/4*9 = 4.5 -> 4
        {-2.0f, 236}, {-6.0f, 245}, {-1.0f, 100}, {0.0f, 100},
    };
    for (const auto& pr : probes) {
        m.at(v, 7, 4, 5) = pr.value;  // in plane 1 (z = 5) and plane 3 (y = 4)
        Picture p(16);
        gy::RenderVolumePlanes(in, p.target);
        EXPECT_EQ(p.At(7, 4), pr.index) << pr.value;
        EXPECT_EQ(p.At(7, 2 * 16 - 1 - 4 - 5), pr.index) << pr.value;  // c = (16 - 8) / 2 = 4
    }
    // Only the negative side shown: positive values keep the anatomy.
    in.showPositive = false;
    m.at(v, 7, 4, 5) = 3.0f;
    Picture p(16);
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(7, 4), 100);
    // Overlay off: the anatomy only.
    in.showPositive = true;
    in.overlay3DMap = false;
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(7, 4), 100);
}

TEST(VMRSliceRenderer, ClusterTestHidesSmallClusters)
{
    Volume v(8, 8, 8);
    auto in = Input(v, 0, 0, 2);
    FloatMap m(in, v);
    m.at(v, 3, 3, 2) = 5.0f;
    m.at(v, 4, 3, 2) = 5.0f;
    FixedClusterTest test;
    test.failing.insert({3, 3, 2});
    in.clusterTest = &test;
    Picture p(8);
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(3, 3), 100);
    EXPECT_EQ(p.At(4, 3), 235);
    EXPECT_EQ(test.calls, 2);  // only voxels over threshold are tested
}

TEST(VMRSliceRenderer, PlanesAnsweredAheadPaintTheSamePicture)
{
    // Why: a repaint first asks the cluster test for the three planes at once
    // (answered on worker threads); the picture must be the one painted from
    // answers found voxel by voxel, at every threshold and minimum size, as
    // the cursor moves.
    struct SizesTest : gy::IVoxelClusterTest {
        gy::CMap3DClusterSizes sizes;
        gy::Map3DSource source;
        int minSize = 1;
        bool ahead = false;
        int prepared = 0;
        bool Passes(int x, int y, int z, int) override { return sizes.Passes(source, x, y, z, minSize); }
        void PreparePlanes(int x, int y, int z) override
        {
            ++prepared;
            if (ahead)
                sizes.PreparePlanes(source, x, y, z, minSize);
        }
    };
    Volume v(40, 36, 30);
    auto in = Input(v, 20, 18, 15);
    FloatMap m(in, v);
    std::mt19937 rng(4);
    std::bernoulli_distribution on(0.45), label(0.02);
    std::uniform_real_distribution<float> value(-6.0f, 6.0f);
    for (auto& a : v.data)
        a = label(rng) ? 255 : 100;
    for (auto& x : m.values)
        x = on(rng) ? value(rng) : 0.0f;
    SizesTest ahead, plain;
    ahead.ahead = true;
    for (SizesTest* t : {&ahead, &plain}) {
        t->source.anatomy = v.data.data();
        t->source.dimX = v.nx;
        t->source.dimY = v.ny;
        t->source.dimZ = v.nz;
        t->source.map3D = m.values.data();
        t->source.box = in.box;
    }
    int repaints = 0;
    for (float threshold : {1.0f, 2.5f, 1.0f})
        for (int minSize : {2, 9, 150})
            for (int cursor : {20, 1, 0, 29}) {
                in.thresholdMin = threshold;
                in.thresholdMax = 6.0f;
                in.cursorX = cursor;
                in.cursorZ = std::min(cursor, v.nz - 1);
                Picture expected(40), got(40);
                for (SizesTest* t : {&ahead, &plain}) {
                    t->source.threshold = threshold;
                    t->minSize = minSize;
                    in.clusterTest = t;
                    gy::RenderVolumePlanes(in, t == &ahead ? got.target : expected.target);
                }
                ++repaints;
                ASSERT_EQ(got.pixels, expected.pixels)
                    << "threshold " << threshold << " min " << minSize << " cursor " << cursor;
            }
    EXPECT_EQ(ahead.prepared, repaints);
}

TEST(VMRSliceRenderer, LagColoursAndLagRange)
{
    Volume v(8, 8, 8);
    auto in = Input(v, 0, 0, 2);
    FloatMap m(in, v);
    in.mapType = gy::MapTypeLag;
    in.lags = 11;
    in.lagRangeMin = 0;
    in.lagRangeMax = 8;
    in.thresholdMin = 0.3f;
    in.thresholdMax = 0.9f;
    m.at(v, 1, 1, 2) = 5.6f;   // lag 5: 226 + trunc(5 / 10 * 19) = 235
    m.at(v, 2, 1, 2) = 10.6f;  // lag 10 outside the shown range: anatomy
    m.at(v, 3, 1, 2) = -4.55f;  // negative, lag 4: 226 + 7
    m.at(v, 4, 1, 2) = 5.2f;   // remainder below threshold
    Picture p(8);
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(1, 1), 235);
    EXPECT_EQ(p.At(2, 1), 100);
    EXPECT_EQ(p.At(3, 1), 233);
    EXPECT_EQ(p.At(4, 1), 100);
    in.lagShowCorrelation = true;  // coloured by the correlation value instead
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(1, 1), 226 + 4);  // (0.6 - 0.3) / 0.6 * 9 = 4.5
    EXPECT_EQ(p.At(3, 1), 236 + 3);  // (0.55 - 0.3) / 0.6 * 9 = 3.75
}

TEST(VMRSliceRenderer, ByteMapsDecodeAsTheWritersEncode)
{
    Volume v(8, 8, 8);
    auto in = Input(v, 0, 0, 2);
    std::vector<std::uint8_t> b1(v.data.size(), 10), b2(v.data.size(), 10);
    in.byteMap1 = b1.data();
    in.overlay3DMap = true;
    in.showMap1 = true;
    in.maps3DSelected = 1;
    in.thresholdMin = 0.5f;
    in.thresholdMax = 1.0f;
    auto at = [&](std::vector<std::uint8_t>& b, int x, int y) -> std::uint8_t& {
        return b[(static_cast<std::size_t>(2) * 8 + y) * 8 + x];
    };
    at(b1, 1, 1) = gy::EncodeMapByte(0.5f);   // the threshold itself
    at(b1, 2, 1) = gy::EncodeMapByte(1.0f);   // the maximum
    at(b1, 3, 1) = gy::EncodeMapByte(-0.5f);  // the negative threshold
    at(b1, 4, 1) = gy::EncodeMapByte(0.49f);
    at(b1, 5, 1) = 3;  // no value: never a negative colour
    Picture p(8);
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(1, 1), 226);
    EXPECT_EQ(p.At(2, 1), 235);
    EXPECT_EQ(p.At(3, 1), 236);
    EXPECT_EQ(p.At(4, 1), 100);
    EXPECT_EQ(p.At(5, 1), 100);

    // Two byte maps shown: 226 only map 1, 227 only map 2, 228 both.
    in.byteMap2 = b2.data();
    in.showMap2 = true;
    in.maps3DSelected = 2;
    at(b1, 1, 2) = gy::EncodeMapByte(0.8f);
    at(b2, 2, 2) = gy::EncodeMapByte(0.8f);
    at(b1, 3, 2) = at(b2, 3, 2) = gy::EncodeMapByte(0.8f);
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(1, 2), 226);
    EXPECT_EQ(p.At(2, 2), 227);
    EXPECT_EQ(p.At(3, 2), 228);
    // Combined by minimum: only the overlap is over threshold.
    in.byteMapsByMinimum = true;
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(1, 2), 100);
    EXPECT_EQ(p.At(3, 2), 228);
}

TEST(VMRSliceRenderer, LinkedVolumeCheckerboard)
{
    Volume v(8, 8, 4, 200), s(8, 8, 4, 30);
    auto in = Input(v, 0, 0, 1);
    in.secondary = s.data.data();
    in.linkDirection = 3;
    Picture p(8);
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(0, 0), 30 / 2 + 118);  // same parity: halved secondary
    EXPECT_EQ(p.At(1, 0), 200 / 2);       // else halved primary
    EXPECT_EQ(p.At(1, 1), 30 / 2 + 118);
    in.linkDirection = -1;
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(1, 0), 30);
}

TEST(VMRSliceRenderer, ClusterOutlinesAndBorders)
{
    Volume v(16, 16, 16);
    auto in = Input(v, 0, 0, 5);
    std::vector<std::uint32_t> vox;
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            vox.insert(vox.end(), {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 5u, 0u});
    in.clusters.push_back({vox.data(), 9});
    Picture p(16);
    gy::RenderVolumePlanes(in, p.target);
    int painted = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            painted += p.At(x, y) == 255;
    EXPECT_EQ(painted, 9);
    in.showClusterBorders3D = true;
    in.colourClustersByIndex = true;
    gy::RenderVolumePlanes(in, p.target);
    painted = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            painted += p.At(x, y) == 245;
    EXPECT_EQ(painted, 8);
    EXPECT_EQ(p.At(3, 3), 100);  // the centre is inside
}

TEST(VMRSliceRenderer, ColourBarEntries)
{
    Volume v(128, 128, 128);
    auto in = Input(v, 0, 0, 0);
    FloatMap m(in, v);
    in.showColorBar = true;
    Picture p(128);
    gy::RenderVolumePlanes(in, p.target);
    const int W = 128;
    // Both directions: 20 entries, 6 rows high, pitch 10, from 245 at the top.
    EXPECT_EQ(p.At(2 * W - 24, 30), 245);
    EXPECT_EQ(p.At(2 * W - 9, 35), 245);
    EXPECT_NE(p.At(2 * W - 8, 30), 245);
    EXPECT_EQ(p.At(2 * W - 20, 40), 244);
    EXPECT_NE(p.At(2 * W - 20, 36), 244);
    // Only negative: 10 entries from 245, 14 rows, pitch 20.
    in.showPositive = false;
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(2 * W - 20, 30), 245);
    EXPECT_EQ(p.At(2 * W - 20, 43), 245);
    EXPECT_EQ(p.At(2 * W - 20, 50), 244);
    // Only positive: 226 .. 235.
    in.showPositive = true;
    in.showNegative = false;
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(2 * W - 20, 30), 235);
    EXPECT_EQ(p.At(2 * W - 20, 30 + 9 * 20), 226);
    // No bar while a quadrant is enlarged.
    in.anyQuadrantFlag = true;
    Picture q(128);
    gy::RenderVolumePlanes(in, q.target);
    EXPECT_EQ(q.At(2 * W - 20, 30), 100);
}

TEST(VMRSliceRenderer, ComposeZoomAndEnlargedQuadrant)
{
    const int W = 4;
    std::vector<std::uint8_t> src(64);
    for (int i = 0; i < 64; ++i)
        src[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    gy::PixelTarget s{src.data(), 8, 8, 8};
    std::vector<std::uint8_t> dst(256, 0);
    gy::PixelTarget d{dst.data(), 16, 16, 16};
    gy::ComposeQuadrants(s, d, 2, 0, W, false);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 1);
    EXPECT_EQ(dst[16 * 15 + 15], 63);
    // Quadrant 3 (plane 3, bottom-left) stretched over the whole buffer.
    gy::ComposeQuadrants(s, d, 2, 3, W, false);
    EXPECT_EQ(dst[0], src[4 * 8 + 0]);
    EXPECT_EQ(dst[16 * 15 + 15], src[7 * 8 + 3]);
    // With the other arrangement quadrant 3 is bottom-right.
    gy::ComposeQuadrants(s, d, 2, 3, W, true);
    EXPECT_EQ(dst[0], src[4 * 8 + 4]);
}

TEST(VMRSliceRenderer, CursorPathStopsAtItsTable)
{
    std::vector<unsigned> path(1000, 0);
    int frames = 0;
    int stored = 0;
    for (int i = 0; i < 400; ++i)
        stored += gy::AppendCursorPath(path, frames, i, i + 1, i + 2) ? 1 : 0;
    EXPECT_EQ(stored, 333);
    EXPECT_EQ(frames, 333);
    EXPECT_EQ(path.size(), 1000u);
    EXPECT_EQ(path[332 * 3 + 2], 334u);
}

TEST(VMRSliceRenderer, MapShownAsGrey)
{
    EXPECT_EQ(gy::MapValueAsGrey(0.0f, gy::MapTypeT, 8.0f), 10);
    EXPECT_EQ(gy::MapValueAsGrey(8.0f, gy::MapTypeT, 8.0f), 10 + 215);
    EXPECT_EQ(gy::MapValueAsGrey(-8.0f, gy::MapTypeT, 8.0f), 10 + 1);
    EXPECT_EQ(gy::MapValueAsGrey(0.5f, gy::MapTypeR, 8.0f), 10 + 161);
}

TEST(VMRSliceRenderer, LagMapShownAsGreyByItsCorrelationPart)
{
    // Why: a lag map stores lag + correlation; shown as the volume only the
    // correlation (the fractional part) is greyed, on the scale of 1.
    struct Case {
        float value;
        std::uint8_t index;
    } cases[] = {
        {5.3f, 150},   // 0.3 * 107 + 108 = 140.1 -> 10 + 140
        {-5.3f, 85},   // -0.3 * 107 + 108 = 75.9 -> 10 + 75
        {0.3f, 150},   // lag 0
        {7.0f, 10},    // no correlation part: v = 0
        {2.95f, 219},  // 0.95 * 107 + 108 = 209.65
    };
    for (const Case& c : cases)
        EXPECT_EQ(gy::MapValueAsGrey(c.value, gy::MapTypeLag, 8.0f), c.index) << c.value;

    // The same through the renderer with the map shown as the volume.
    Volume v(8, 8, 8);
    auto in = Input(v, 2, 3, 4);
    FloatMap m(in, v);
    in.overlay3DMap = false;
    in.show3DMap = true;
    in.mapType = gy::MapTypeLag;
    in.thresholdMax = 8.0f;
    m.at(v, 5, 3, 4) = 5.3f;  // in plane 1 (z = 4)
    Picture p(8);
    gy::RenderVolumePlanes(in, p.target);
    EXPECT_EQ(p.At(5, 3), 150);
    EXPECT_EQ(p.At(6, 3), 10);  // no value
}
