/*
 * Turns a volume, its maps and its clusters into palette indices, one pixel at a time.
 * RenderVolumePlanes drives the work: PlaneMap converts a pixel to a voxel, VolumeVoxelIndex
 * chooses that voxel's index by laying map colours over the anatomy of RuleA, and clusters, colour
 * bar and secondary slices are then painted on top in that order. ComposeQuadrants is a separate
 * later step that enlarges the finished picture into another buffer. Nothing is kept between
 * calls; what is drawn depends on the input structure, the cluster test and the target.
 */
#include "view2d/render/VMRSliceRenderer.h"

#include "view2d/render/MapLegend.h"

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// Ten steps from 226 to 235 serve positive values and ten from 236 to 245 negative ones. Lag
// colours run through both blocks as one scale of twenty, so the two bases must stay ten apart.
constexpr std::uint8_t kPositiveBase = 226;
constexpr std::uint8_t kNegativeBase = 236;

// x runs fastest, then y, then z. Widening z first keeps the whole calculation in size_t, so large
// volumes do not overflow int. The coordinates must already be in range. With dimX 4 and dimY 3,
// voxel (1, 2, 1) gives (1 * 3 + 2) * 4 + 1 = 21.
std::size_t VoxelIndex(const VolumeRenderInput& in, int x, int y, int z)
{
    return (static_cast<std::size_t>(z) * in.dimY + y) * in.dimX + x;
}

bool InVolume(const VolumeRenderInput& in, int x, int y, int z)
{
    return x >= 0 && y >= 0 && z >= 0 && x < in.dimX && y < in.dimY && z < in.dimZ;
}

float FloatMapValue(const VolumeRenderInput& in, int x, int y, int z)
{
    // The float map may cover just a box inside the volume, so it has its own index. A voxel
    // outside the box reads as 0, the same as an empty map voxel.
    return in.map3D && in.box.Contains(x, y, z) ? in.map3D[in.box.Index(x, y, z)] : 0.0f;
}

// The anatomy source byte: the map shown as the volume, the secondary volume
// of a link, or the volume.
std::uint8_t AnatomySource(const VolumeRenderInput& in, int x, int y, int z)
{
    const std::size_t i = VoxelIndex(in, x, y, z);
    if (in.show3DMap) {
        // A byte map wins over a float map. It is read with the volume's own index and no box
        // test, so it must have the dimensions of the volume.
        if (in.byteMap1)
            return in.byteMap1[i];
        if (in.map3D)
            return MapValueAsGrey(FloatMapValue(in, x, y, z), in.mapType, in.thresholdMax);
        return in.volume[i];
    }
    if (in.linkDirection != 0 && in.secondary)
        return in.secondary[i];
    return in.volume[i];
}

// Rule A: the comparisons of two linked volumes, else the anatomy source.
std::uint8_t RuleA(const VolumeRenderInput& in, int x, int y, int z)
{
    const int ld = in.linkDirection;
    // With the map overlay on, only the mixed patterns 2, 3 and 4 are kept. Other nonzero
    // directions fall through to AnatomySource, which then shows the secondary volume alone unless
    // the map is shown as the volume.
    if (!in.secondary || (in.overlay3DMap && ld != 2 && ld != 3 && ld != 4))
        return AnatomySource(in, x, y, z);
    const std::size_t i = VoxelIndex(in, x, y, z);
    const std::uint8_t prim = in.volume[i], sec = in.secondary[i];
    // Halving makes room for both volumes in one palette: the primary lands in 0..127 and the
    // secondary in 118..245. A secondary byte of 200 becomes 100 + 118 = 218.
    const auto halfSec = static_cast<std::uint8_t>((sec >> 1) + 118);
    const auto halfPrim = static_cast<std::uint8_t>(prim >> 1);
    const bool xEven = (x & 1) == 0, yEven = (y & 1) == 0;
    switch (ld) {
    // The patterns depend on the parity of the voxel's x and y, not of screen pixels. Direction 2
    // takes the secondary where both are even, 3 alternates like a chessboard, and 4 takes the
    // primary just where x is odd and y even.
    case 2:
        return xEven && yEven ? halfSec : halfPrim;
    case 3:
        return xEven == yEven ? halfSec : halfPrim;
    case 4:
        return !xEven && yEven ? halfPrim : halfSec;
    case -1:
        return sec;
    case 1:
        if (in.linkMode == 1)
            return prim >= 11 ? prim : sec;
        if (in.linkMode == 2) {
            // Border voxels leave here first because the outline test below reads all six face
            // neighbours; without this return those reads would leave the array or wrap into the
            // next row.
            if (x == 0 || y == 0 || z == 0 || x == in.dimX - 1 || y == in.dimY - 1 || z == in.dimZ - 1)
                return sec;
            if (prim < 11)
                return sec;
            const std::size_t sx = 1, sy = static_cast<std::size_t>(in.dimX),
                              sz = sy * static_cast<std::size_t>(in.dimY);
            // A primary voxel of at least 11 belongs to the outline when one of its face
            // neighbours is below 11. Inner voxels show the secondary, so the primary appears as a
            // contour around it.
            const bool outline = in.volume[i - sx] < 11 || in.volume[i + sx] < 11 || in.volume[i - sy] < 11 ||
                                 in.volume[i + sy] < 11 || in.volume[i - sz] < 11 || in.volume[i + sz] < 11;
            return outline ? prim : sec;
        }
        return AnatomySource(in, x, y, z);
    default:
        return AnatomySource(in, x, y, z);
    }
}

// Colour step k (0..9) of a value between the thresholds.
int ColourStep(const VolumeRenderInput& in, float v)
{
    const float range = in.thresholdMax - in.thresholdMin;
    // Equal or reversed thresholds would divide by zero or flip the scale, so the top step is
    // used. The negated comparison also catches NaN.
    if (!(range > 0.0f))
        return 9;
    // With thresholds 0.4 and 0.8 a value of 0.6 gives 0.2 / 0.4 * 9 = 4.5, hence step 4. Step 9
    // is reached only at the upper threshold or above.
    const float k = (v - in.thresholdMin) / range * 9.0f;
    if (!(k >= 0.0f))
        return 0;
    return k >= 9.0f ? 9 : static_cast<int>(k);
}

// Colour of a lag (0..19 over the lags).
std::uint8_t LagColour(const VolumeRenderInput& in, int lag)
{
    // A single lag would make the divisor below zero. For five lags, lag 2 gives 2 / 4 * 19 = 9.5,
    // so colour 226 + 9 = 235.
    if (in.lags <= 1)
        return kPositiveBase;
    const float f = static_cast<float>(lag) / static_cast<float>(in.lags - 1) * 19.0f;
    const int k = std::clamp(static_cast<int>(f), 0, 19);
    return static_cast<std::uint8_t>(kPositiveBase + k);
}

}  // namespace

std::uint8_t MapValueAsGrey(float v, int mapType, float thresholdMax)
{
    // A lag map holds lag + correlation: the correlation is greyed.
    if (mapType == MapTypeLag)
        v = LagRemainder(v);
    // Exact zero gets the dark index 10, apart from the scale, where values close to zero land
    // near 10 + 108 = 118. This keeps empty map areas distinct from weak values.
    if (v == 0.0f)
        return 10;
    const float s = IsCorrelationMapType(mapType) ? 1.0f : thresholdMax;
    const float g = v / s * 107.0f + 108.0f;
    int k;
    // The limits are applied before the cast because converting an out-of-range float to int is
    // undefined; NaN fails the comparison and becomes 0. The result stays within 10..225, just
    // below the map colours that start at 226.
    if (!(g >= 0.0f))
        k = 0;
    else if (g >= 215.0f)
        k = 215;
    else
        k = static_cast<int>(g);
    return static_cast<std::uint8_t>(10 + k);
}

// Starts from the anatomy, lets the positive pass replace it, then the negative pass. Both passes
// see the same decoded value, and later assignments win. The voxel must be in range, because the
// byte maps and the volume are read without a check.
std::uint8_t VolumeVoxelIndex(const VolumeRenderInput& in, int x, int y, int z)
{
    if (!in.overlay3DMap)
        return RuleA(in, x, y, z);

    const bool floatMap = in.map3D != nullptr;
    // A float map takes precedence over byte maps. Byte map 1 must be present even when just map 2
    // is shown, since both are read through the same branch below.
    const bool byteMaps =
        !floatMap && in.byteMap1 && (in.showMap1 || (in.showMap2 && in.byteMap2));
    if (!floatMap && !byteMaps)
        return RuleA(in, x, y, z);
    // With both signs switched off the plain source is returned, so the mixed patterns of RuleA do
    // not appear in this case.
    if (!in.showPositive && !in.showNegative)
        return AnatomySource(in, x, y, z);

    const std::size_t i = VoxelIndex(in, x, y, z);
    float value = 0.0f;  // the value (lag maps: the remainder)
    bool hasValue = true;
    int lag = 0;
    bool lagMap = false;
    std::uint8_t b1 = 0, b2 = 0;
    if (floatMap) {
        value = FloatMapValue(in, x, y, z);
        if (in.mapType == MapTypeLag) {
            lagMap = true;
            lag = LagIndex(value);
            value = LagRemainder(value);
        }
    } else {
        b1 = in.byteMap1[i];
        b2 = in.byteMap2 ? in.byteMap2[i] : 0;
        std::uint8_t b;
        // Two shown maps are combined on their raw bytes before decoding. The minimum or maximum
        // then decides the threshold test, while b1 and b2 are kept for telling the maps apart
        // later.
        if (in.showMap1 && in.showMap2 && in.byteMap2)
            b = in.byteMapsByMinimum ? std::min(b1, b2) : std::max(b1, b2);
        else if (in.showMap1)
            b = b1;
        else
            b = b2;
        hasValue = MapByteHasValue(b);
        value = DecodeMapByte(b);
        if (in.byteMapMode != 0 && in.byteMapLags) {
            lagMap = true;
            lag = DecodeLagByte(in.byteMapLags[i]);
        }
    }
    auto cluster = [&](int which) { return !in.clusterTest || in.clusterTest->Passes(x, y, z, which); };

    std::uint8_t result = RuleA(in, x, y, z);
    if (in.showPositive && hasValue && value >= in.thresholdMin) {
        // In overlap mode a voxel is coloured 228 only if its clusters pass in each map
        // separately. If one fails, the voxel keeps the result of RuleA and no single-map colour
        // is tried.
        const bool overlap = !floatMap && in.showOverlap && in.showMap1 && in.showMap2 && in.byteMap2 &&
                             in.maps3DSelected == 2;
        if (overlap) {
            if (cluster(1) && cluster(2))
                return 228;
        } else if (cluster(0)) {
            if (lagMap) {
                // A lag outside the chosen range goes back to the plain source even though its
                // value passed the threshold.
                if (lag < in.lagRangeMin || lag > in.lagRangeMax)
                    result = AnatomySource(in, x, y, z);
                else if (in.lagShowCorrelation)
                    result = static_cast<std::uint8_t>(kPositiveBase + ColourStep(in, value));
                else
                    result = LagColour(in, lag);
            } else if (!floatMap && in.maps3DSelected == 2) {
                // With two maps selected the colour tells which one passes: 226 for map 1 alone,
                // 228 for both, 227 otherwise. The bytes are decoded again one by one because
                // value holds the combined one.
                const bool p1 = MapByteHasValue(b1) && DecodeMapByte(b1) >= in.thresholdMin;
                const bool p2 = MapByteHasValue(b2) && DecodeMapByte(b2) >= in.thresholdMin;
                result = p1 && p2 ? 228 : (p1 ? 226 : 227);
            } else if (in.loaded2DMaps < 2) {
                result = static_cast<std::uint8_t>(kPositiveBase + ColourStep(in, value));
            } else {
                result = in.showMap2 ? 227 : 226;
            }
        }
    }
    if (in.showNegative) {
        // Negating the value lets the negative side share thresholds and ColourStep with the
        // positive side. With thresholds 0.4 and 0.8, a value of -0.6 gives step 4 and index 240.
        // A voxel without a value counts as 0 and cannot enter the branch.
        const float nv = hasValue ? -value : 0.0f;
        if (nv > 0.0f) {
            if (nv >= in.thresholdMin && cluster(0)) {
                if (lagMap) {
                    if (lag < in.lagRangeMin || lag > in.lagRangeMax)
                        result = AnatomySource(in, x, y, z);
                    else if (in.lagShowCorrelation)
                        result = static_cast<std::uint8_t>(kNegativeBase + ColourStep(in, nv));
                    else
                        result = LagColour(in, lag);
                } else {
                    result = static_cast<std::uint8_t>(kNegativeBase + ColourStep(in, nv));
                }
            } else {
                // Negative values that miss the threshold or the cluster size replace the RuleA
                // result with the plain source.
                result = AnatomySource(in, x, y, z);
            }
        } else if (!in.showPositive) {
            result = AnatomySource(in, x, y, z);
        }
    }
    return result;
}

void QuadrantOrigin(int quadrant, int W, bool tarvix, int* x, int* y)
{
    switch (quadrant) {
    case 1:
        *x = 0;
        *y = 0;
        break;
    case 2:
        *x = W;
        *y = 0;
        break;
    case 3:
        *x = tarvix ? W : 0;
        *y = W;
        break;
    // Any number other than 1 to 3 is treated as the fourth quadrant. Quadrants 3 and 4 swap sides
    // with the arrangement, so they never share a square.
    default:
        *x = tarvix ? 0 : W;
        *y = W;
        break;
    }
}

namespace {

// Plane-local coordinates (u, v) in the W x W square of a plane and the voxel
// they show; false outside the volume.
struct PlaneMap {
    // Held by reference, so a PlaneMap must not outlive the input it was built from. Voxel and
    // Local are inverses and have to be changed together, or cluster outlines drift from the
    // anatomy.
    const VolumeRenderInput& in;
    // c centres the z axis in the square. With W 256 and 200 slices c is 28; with the arrangement
    // off, row 28 of plane 3 shows z = 199 and row 227 shows z = 0.
    int plane, W, c;

    // Voxel of plane-local (u, v).
    bool Voxel(int u, int v, int* x, int* y, int* z) const
    {
        switch (plane) {
        case 1:  // sagittal: column x, row y at the cursor's z
            *x = u;
            *y = v;
            *z = in.cursorZ;
            break;
        case 2:  // coronal: column c + z, row y at the cursor's x
            *x = in.cursorX;
            *y = v;
            *z = u - c;
            break;
        default:  // transversal: u = c + z, v = x (arrangement on) or u = x, v = W - 1 - c - z (off)
            *y = in.cursorY;
            if (in.tarvixArrangement) {
                *x = v;
                *z = u - c;
            } else {
                *x = u;
                *z = W - 1 - c - v;
            }
            break;
        }
        // The coordinates are written even when the answer is false, so a caller must test the
        // result before using them as an index.
        return InVolume(in, *x, *y, *z);
    }
    // Plane-local position of a voxel lying in the plane; false when it does not.
    bool Local(int x, int y, int z, int* u, int* v) const
    {
        switch (plane) {
        case 1:
            if (z != in.cursorZ)
                return false;
            *u = x;
            *v = y;
            break;
        case 2:
            if (x != in.cursorX)
                return false;
            *u = c + z;
            *v = y;
            break;
        default:
            if (y != in.cursorY)
                return false;
            if (in.tarvixArrangement) {
                *u = c + z;
                *v = x;
            } else {
                *u = x;
                *v = W - 1 - c - z;
            }
            break;
        }
        return *u >= 0 && *v >= 0 && *u < W && *v < W;
    }
};

void DrawClusters(const VolumeRenderInput& in, const PlaneMap& pm, int ox, int oy, PixelTarget& t)
{
    if (in.clusters.empty())
        return;
    const int W = pm.W;
    std::vector<std::uint8_t> grid;
    if (in.showClusterBorders3D) {
        // One grid is shared by all clusters and must be complete before the drawing pass.
        // Clusters that touch are therefore outlined as one shape, without a line between them.
        grid.assign(static_cast<std::size_t>(W) * W, 0);
        for (const auto& cl : in.clusters)
            for (int k = 0; k < cl.count; ++k) {
                int u, v;
                // Each voxel takes four numbers, of which the first three are the position; the
                // fourth is not needed for drawing.
                const auto* p = cl.voxels + 4 * static_cast<std::size_t>(k);
                if (pm.Local(static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]), &u, &v))
                    grid[static_cast<std::size_t>(v) * W + u] = 1;
            }
    }
    auto marked = [&](int u, int v) {
        return u >= 0 && v >= 0 && u < W && v < W && grid[static_cast<std::size_t>(v) * W + u] != 0;
    };
    for (std::size_t ci = 0; ci < in.clusters.size(); ++ci) {
        const auto& cl = in.clusters[ci];
        // Colours count down from 245 to 226 and repeat: cluster 0 and cluster 20 both get 245.
        const std::uint8_t colour =
            in.colourClustersByIndex ? static_cast<std::uint8_t>(245 - static_cast<int>(ci % 20)) : 255;
        for (int k = 0; k < cl.count; ++k) {
            int u, v;
            const auto* p = cl.voxels + 4 * static_cast<std::size_t>(k);
            if (!pm.Local(static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]), &u, &v))
                continue;
            // A voxel with four marked neighbours is inside and is skipped. Positions beyond the
            // square count as unmarked, so a cluster cut off by the edge is closed there. The flag
            // is tested first because the grid is empty without it.
            if (in.showClusterBorders3D && marked(u - 1, v) && marked(u + 1, v) && marked(u, v - 1) &&
                marked(u, v + 1))
                continue;
            t.Set(ox + u, oy + v, colour);
        }
    }
}

void DrawColourBar(const VolumeRenderInput& in, int W, PixelTarget& t)
{
    if (!in.showColorBar || !in.map3D || !(in.showPositive || in.showNegative) || in.anyQuadrantFlag)
        return;
    const bool twenty =
        ColourBarHasTwentyEntries(in.mapType, in.lagShowCorrelation, in.showPositive, in.showNegative);
    const int n = twenty ? 20 : 10;
    const int base = n == 20 ? kPositiveBase : (in.showPositive ? kPositiveBase : kNegativeBase);
    const int height = n == 10 ? 14 : 6, pitch = n == 10 ? 20 : 10;
    for (int j = 0; j < n; ++j) {
        // The highest index is at the top. With ten positive entries the first box is 235 at rows
        // 30 to 43 and the last is 226, starting at row 210.
        const auto index = static_cast<std::uint8_t>(base + n - 1 - j);
        const int top = 30 + j * pitch;
        for (int y = top; y < top + height; ++y)
            for (int x = 2 * W - 24; x <= 2 * W - 9; ++x)
                t.Set(x, y, index);
    }
}

void DrawFourthQuadrant(const VolumeRenderInput& in, int W, int c, PixelTarget& t)
{
    int ox, oy;
    QuadrantOrigin(4, W, in.tarvixArrangement, &ox, &oy);
    if (in.fourthQuadrantMode != 2 || !in.secondary)
        return;
    for (int v = 0; v < W; ++v)
        for (int u = 0; u < W; ++u)
            t.Set(ox + u, oy + v, 0);
    auto sec = [&](int x, int y, int z) -> std::uint8_t {
        return InVolume(in, x, y, z) ? in.secondary[VoxelIndex(in, x, y, z)] : 0;
    };
    // Each of the three slices fills the whole square, so when several are switched on the last
    // one drawn stays visible: x over y over z. They are taken from the middle of the volume and
    // do not follow the cursor.
    if (in.showSecondarySliceZ)
        for (int v = 0; v < W; ++v)
            for (int u = 0; u < W; ++u)
                t.Set(ox + u, oy + v, sec(u, v, in.dimZ / 2));
    if (in.showSecondarySliceY)
        for (int v = 0; v < W; ++v)
            for (int u = 0; u < W; ++u)
                t.Set(ox + u, oy + v, sec(v, in.dimY / 2, u - c));
    if (in.showSecondarySliceX)
        for (int v = 0; v < W; ++v)
            for (int u = 0; u < W; ++u)
                t.Set(ox + u, oy + v, sec(in.dimX / 2, v, u - c));
}

}  // namespace

void RenderVolumePlanes(const VolumeRenderInput& in, PixelTarget& target)
{
    if (!in.volume || in.dimX <= 0 || in.dimY <= 0 || in.dimZ <= 0)
        return;
    const int W = in.QuadrantSide();
    const int c = in.ZOffset();
    {
        // The fourth quadrant starts empty; what the volume tools ask for is drawn last.
        int ox, oy;
        QuadrantOrigin(4, W, in.tarvixArrangement, &ox, &oy);
        for (int v = 0; v < W; ++v)
            for (int u = 0; u < W; ++u)
                target.Set(ox + u, oy + v, 0);
    }
    // This has to come before the voxel loop, which is what asks Passes. It is skipped when no
    // overlay colour can be drawn and the prepared answers would go unused.
    if (in.clusterTest && in.overlay3DMap && (in.showPositive || in.showNegative))
        in.clusterTest->PreparePlanes(in.cursorX, in.cursorY, in.cursorZ);
    for (int plane = 1; plane <= 3; ++plane) {
        const PlaneMap pm{in, plane, W, c};
        int ox, oy;
        QuadrantOrigin(plane, W, in.tarvixArrangement, &ox, &oy);
        for (int v = 0; v < W; ++v) {
            // Rows are written straight through a pointer, without the bounds check of Set, so
            // these breaks are what keep a smaller target from being overrun.
            if (oy + v >= target.height)
                break;
            std::uint8_t* row = target.top + (oy + v) * target.stride;
            for (int u = 0; u < W; ++u) {
                if (ox + u >= target.width)
                    break;
                int x, y, z;
                row[ox + u] = pm.Voxel(u, v, &x, &y, &z) ? VolumeVoxelIndex(in, x, y, z) : 0;
            }
        }
        DrawClusters(in, pm, ox, oy, target);
    }
    DrawColourBar(in, W, target);
    DrawFourthQuadrant(in, W, c, target);
}

void ComposeQuadrants(const PixelTarget& source, PixelTarget& buffer, int zoom, int flaggedQuadrant, int W,
                      bool tarvixArrangement)
{
    if (buffer.width <= 0 || buffer.height <= 0 || W <= 0)
        return;
    if (flaggedQuadrant >= 1 && flaggedQuadrant <= 4) {
        int qx, qy;
        QuadrantOrigin(flaggedQuadrant, W, tarvixArrangement, &qx, &qy);
        for (int Y = 0; Y < buffer.height; ++Y) {
            // The product is taken in long long so that large buffers cannot overflow. With W 256
            // and a buffer height of 512, row 300 reads source row 150 of the quadrant.
            const int sy = qy + static_cast<int>(static_cast<long long>(Y) * W / buffer.height);
            for (int X = 0; X < buffer.width; ++X) {
                const int sx = qx + static_cast<int>(static_cast<long long>(X) * W / buffer.width);
                buffer.top[Y * buffer.stride + X] = source.Get(sx, sy);
            }
        }
        return;
    }
    // At zoom 1 without a flagged quadrant the buffer is left untouched, so a caller cannot rely
    // on a copy being made here.
    if (zoom <= 1)
        return;
    for (int Y = 0; Y < buffer.height; ++Y)
        for (int X = 0; X < buffer.width; ++X)
            buffer.top[Y * buffer.stride + X] = source.Get(X / zoom, Y / zoom);
}

bool AppendCursorPath(std::vector<unsigned>& path, int& frames, int x, int y, int z)
{
    // A negative count would wrap to a huge position in the cast below, so recording restarts at
    // 0.
    if (frames < 0)
        frames = 0;
    const std::size_t at = static_cast<std::size_t>(frames) * 3;
    // A table of 9 numbers holds three positions: with frames at 3 the next triple would end at
    // 12, so the call fails and writes nothing to the table.
    if (at + 3 > path.size())
        return false;
    path[at] = static_cast<unsigned>(x);
    path[at + 1] = static_cast<unsigned>(y);
    path[at + 2] = static_cast<unsigned>(z);
    ++frames;
    return true;
}

}  // namespace gy
