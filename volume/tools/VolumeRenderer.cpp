#include "volume/tools/VolumeRenderer.h"
#include "platform/Processors.h"
#include "platform/SideThread.h"

#include "document/maps/RegionGrowing3D.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace gy {

namespace {

constexpr double kRadiansToDegrees = 1.0 / kDegreesToRadians;
constexpr int kMaxVolumeSide = 32767;  // hit planes hold 16-bit coordinates
constexpr int kRayGridSide = 256;
constexpr int kFirstPositiveColour = 226;
constexpr int kFirstNegativeColour = 236;
constexpr int kFirstLabel = 226;
constexpr int kLastLabel = 245;

// Truncation toward zero of a sample coordinate; coordinates too large for an
// int (or not numbers) come back far outside every volume.
inline int TruncCoordinate(float t)
{
    if (t > -1.0e9f && t < 1.0e9f)
        return static_cast<int>(t);
    return INT_MIN / 2;
}

// Everything a ray needs, shared read-only by the threads (apart from the
// serialised cluster test).
struct RenderContext {
    const VolumeRenderScene* scene = nullptr;
    const VolumeRenderArgs* args = nullptr;
    VolumeRenderCamera camera;
    int a = 0, b = 0, c = 0;
    std::size_t slice = 0;
    int margin = 0;
    // the margin box: a sample counts when lo <= coordinate <= hi on its axis
    int loX = 0, hiX = 0, loY = 0, hiY = 0, loZ = 0, hiZ = 0;
    int averageN = 1;
    bool functional = false;
    float lightLength = 0.0f;
    mutable std::mutex clusterMutex;

    std::uint8_t Voxel(int x, int y, int z) const
    {
        return scene->volume[static_cast<std::size_t>(z) * slice + static_cast<std::size_t>(y) * a + x];
    }
    bool InBox(int x, int y, int z) const
    {
        return x >= loX && x <= hiX && y >= loY && y <= hiY && z >= loZ && z <= hiZ;
    }
    bool ClusterPasses(int x, int y, int z) const
    {
        const VoxelClusterTest& test = scene->map.clusterTest;
        if (!test)
            return true;
        std::lock_guard lock(clusterMutex);
        return test(x, y, z);
    }
};

// The outcome of one ray.
struct RayResult {
    int pixel = 0;
    int hits = 0;
    long long sum = 0;
    bool surface = false;  // the hit that defines the surface was found
    int sx = 0, sy = 0, sz = 0;
    bool coloured = false;  // a map colour or a label, not shaded
    int cx = 0, cy = 0, cz = 0;
};

// A sample inside the target window. Returns true when the ray ends.
bool HandleHit(const RenderContext& ctx, RayResult& r, int v, int x, int y, int z)
{
    const VolumeRenderArgs& args = *ctx.args;
    ++r.hits;
    if ((args.direction == 0 && r.hits <= ctx.averageN) || (args.direction == 1 && r.hits > args.hits - ctx.averageN))
        r.sum += v;
    if (r.hits == args.hits) {
        r.pixel = static_cast<int>(r.sum / ctx.averageN);
        r.surface = true;
        r.sx = x;
        r.sy = y;
        r.sz = z;
        if (!ctx.functional)
            return true;
    }
    if (!ctx.functional)
        return false;
    if (r.hits - args.hits >= args.functionalDepth)
        return true;
    const VolumeRenderMap& map = ctx.scene->map;
    const float value = map.ValueAt(x, y, z);
    int base = 0;
    if (map.showPositive && value >= map.threshold)
        base = kFirstPositiveColour;
    else if (map.showNegative && -value >= map.threshold)
        base = kFirstNegativeColour;
    if (base == 0 || !ctx.ClusterPasses(x, y, z))
        return false;
    const float ratio = (std::fabs(value) - map.threshold) / (map.thresholdMax - map.threshold) * 9.0f;
    int k = 9;
    if (ratio < 9.0f)
        k = ratio > 0.0f ? static_cast<int>(ratio) : 0;
    r.pixel = base + k;
    r.coloured = true;
    r.cx = x;
    r.cy = y;
    r.cz = z;
    return true;
}

// A colour label met below the surface (functional painting only).
void TakeLabel(RayResult& r, int v, int x, int y, int z)
{
    r.pixel = v;
    r.coloured = true;
    r.cx = x;
    r.cy = y;
    r.cz = z;
}

inline bool IsLabel(int v) { return v >= kFirstLabel && v <= kLastLabel; }

// The range of steps s in which the full renderer's samples can lie in the
// margin box; a superset, the samples are still tested one by one.
bool FullRayStepRange(const RenderContext& ctx, const float o[3], const float k[3], int& sLo, int& sHi)
{
    const int lo[3] = {ctx.loX, ctx.loY, ctx.loZ};
    const int hi[3] = {ctx.hiX, ctx.hiY, ctx.hiZ};
    double first = 0.0, last = static_cast<double>(ctx.args->depth) - 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        // a sample counts when lo <= trunc(o + s*k + 0.5) <= hi, that is
        // o + s*k + 0.5 in [lo, hi + 1); a margin of several voxels covers the
        // rounding of the single-precision sums
        const double from = lo[axis] - 4.0 - o[axis] - 0.5;
        const double to = hi[axis] + 5.0 - o[axis] - 0.5;
        if (k[axis] == 0.0f) {
            if (from > 0.0 || to < 0.0)
                return false;
            continue;
        }
        double s0 = from / k[axis], s1 = to / k[axis];
        if (s0 > s1)
            std::swap(s0, s1);
        first = std::max(first, std::floor(s0) - 4.0);
        last = std::min(last, std::ceil(s1) + 4.0);
        if (!(first <= last))
            return false;
    }
    sLo = static_cast<int>(first);
    sHi = static_cast<int>(last);
    return true;
}

void MarchFull(const RenderContext& ctx, const float o[3], RayResult& r)
{
    const VolumeRenderScene& scene = *ctx.scene;
    const VolumeRenderArgs& args = *ctx.args;
    const float stepX = scene.fovX / 256.0f, stepY = scene.fovY / 256.0f;
    const float dx = ctx.camera.dirX, dy = ctx.camera.dirY, dz = ctx.camera.dirZ;
    const float k[3] = {stepX * dx, stepY * dy, stepX * dz};
    int sLo = 0, sHi = -1;
    if (args.depth <= 0 || !FullRayStepRange(ctx, o, k, sLo, sHi))
        return;
    for (int s = sLo; s <= sHi; ++s) {
        const float fs = static_cast<float>(s);
        const int x = TruncCoordinate(o[0] + fs * stepX * dx + 0.5f);
        const int y = TruncCoordinate(o[1] + fs * stepY * dy + 0.5f);
        const int z = TruncCoordinate(o[2] + fs * stepX * dz + 0.5f);
        if (!ctx.InBox(x, y, z))
            continue;
        const int v = ctx.Voxel(x, y, z);
        if (v >= args.targetMin && v <= args.targetMax) {
            if (HandleHit(ctx, r, v, x, y, z))
                return;
        } else if (ctx.functional && IsLabel(v)) {
            TakeLabel(r, v, x, y, z);
            return;
        }
    }
}

void MarchFast(const RenderContext& ctx, const float o[3], RayResult& r)
{
    const VolumeRenderArgs& args = *ctx.args;
    const float dx = ctx.camera.dirX, dy = ctx.camera.dirY, dz = ctx.camera.dirZ;
    const int coarse = args.stepSize ? 7 : 1;
    const int iterationLimit = 300 / coarse;
    const int outsideLimit = static_cast<int>(0.75f * static_cast<float>(args.depth));
    const int depth = args.depth;
    int s = coarse, lastCoarse = 0, iterations = 0;
    bool fine = false;
    for (;;) {
        const float fs = static_cast<float>(s);
        const int x = TruncCoordinate(o[0] + fs * dx + 0.5f);
        const int y = TruncCoordinate(o[1] + fs * dy + 0.5f);
        const int z = TruncCoordinate(o[2] + fs * dz + 0.5f);
        ++iterations;
        if (!ctx.InBox(x, y, z)) {
            if (s > outsideLimit || iterations > iterationLimit)
                return;
            lastCoarse = s;
            s += coarse;
            continue;
        }
        const int v = ctx.Voxel(x, y, z);
        if (v < args.targetMin || v > args.targetMax) {
            if (!fine) {
                if (iterations > iterationLimit)
                    return;
                if (coarse < depth - lastCoarse) {
                    lastCoarse = s;
                    s += coarse;
                } else {
                    fine = true;
                    s += 1;
                }
            } else {
                if (s >= depth)
                    return;
                if (ctx.functional && IsLabel(v)) {
                    TakeLabel(r, v, x, y, z);
                    return;
                }
                s += 1;
            }
        } else if (!fine) {
            fine = true;
            s = iterations > iterationLimit ? lastCoarse : lastCoarse + 1;
        } else {
            s += 1;
            if (s > depth)
                return;
            if (HandleHit(ctx, r, v, x, y, z))
                return;
        }
    }
}

// The mean of the 27 voxels around a voxel, truncated (the caller keeps the
// voxel one away from every face).
int Mean27(const RenderContext& ctx, int x, int y, int z)
{
    float sum = 0.0f;
    for (int k = z - 1; k <= z + 1; ++k)
        for (int j = y - 1; j <= y + 1; ++j)
            for (int i = x - 1; i <= x + 1; ++i)
                sum += ctx.Voxel(i, j, k);
    return static_cast<int>(sum * 0.037037037f);
}

// Shades the surface pixel of a ray by its gradient.
int ShadeSurface(const RenderContext& ctx, const RayResult& r)
{
    const VolumeRenderScene& scene = *ctx.scene;
    const VolumeRenderArgs& args = *ctx.args;
    const int v0 = r.pixel;
    const auto value = [&](int x, int y, int z) {
        const int v = scene.smoothGradients ? Mean27(ctx, x, y, z) : ctx.Voxel(x, y, z);
        return v > 225 ? v0 : v;
    };
    int g[3] = {0, 0, 0};
    for (int t = 1; t <= ctx.margin; ++t) {
        g[0] += value(r.sx + t, r.sy, r.sz) - value(r.sx - t, r.sy, r.sz);
        g[1] += value(r.sx, r.sy + t, r.sz) - value(r.sx, r.sy - t, r.sz);
        g[2] += value(r.sx, r.sy, r.sz + t) - value(r.sx, r.sy, r.sz - t);
    }
    const float gx = static_cast<float>(g[0]), gy = static_cast<float>(g[1]), gz = static_cast<float>(g[2]);
    const float length = std::sqrt(gx * gx + gy * gy + gz * gz);
    if (length == 0.0f)
        return 0;
    float cosine = 0.0f;  // a light vector of length 0 lights nothing
    if (ctx.lightLength > 0.0f)
        cosine = (args.lightX * gx + args.lightY * gy + args.lightZ * gz) / (length * ctx.lightLength);
    const float ambient = static_cast<float>(args.ambient);
    const float lum = cosine >= 0.0f ? (ambient + std::max(cosine, 0.0f) * (225.0f - ambient)) / 225.0f
                                     : ambient / 225.0f;
    const float w1 = std::min(2.0f * args.factor, 1.0f);
    const float w2 = std::min(2.0f * (1.0f - args.factor), 1.0f);
    // 1 - w1 (1 - lum) and 1 - w2 (1 - v/225), written so that a weight of 1
    // gives lum and v/225 exactly (the ambient level 30 stays 30)
    const float lighting = (1.0f - w1) + w1 * lum;
    const float intensity = (1.0f - w2) + w2 * (static_cast<float>(v0) / 225.0f);
    const float p = 225.0f * lighting * intensity;
    // an ambient level or factor out of its range must not reach the labels
    if (!(p > 0.0f))
        return 0;
    return p >= 225.0f ? 225 : static_cast<int>(p);
}

struct RenderJob {
    const RenderContext* ctx = nullptr;
    const PictureBuffer8* picture = nullptr;
    VolumeRenderHitPlanes* hitPlanes = nullptr;
    int grid = 0;
    bool fast = false;
    bool everyOther = false;  // low resolution: even rows and columns only
};

void CastRay(const RenderJob& job, int column, int row)
{
    const RenderContext& ctx = *job.ctx;
    const VolumeRenderScene& scene = *ctx.scene;
    const int half = job.grid / 2;
    const C3dPoint offset = ctx.camera.matrix.Transform(static_cast<float>(row - half), 0.0f,
                                                        static_cast<float>(column - half));
    const float o[3] = {scene.cursorX + offset.x, scene.cursorY + offset.y, scene.cursorZ + offset.z};
    RayResult r;
    if (job.fast)
        MarchFast(ctx, o, r);
    else
        MarchFull(ctx, o, r);

    int pixel = r.pixel;
    VolumeRenderHitPlanes& planes = *job.hitPlanes;
    const std::size_t at = planes.Index(column, row);
    if (r.coloured) {
        planes.x[at] = static_cast<std::int16_t>(r.cx);
        planes.y[at] = static_cast<std::int16_t>(r.cy);
        planes.z[at] = static_cast<std::int16_t>(r.cz);
    } else if (r.surface && r.hits >= ctx.args->hits && pixel < 226 && ctx.InBox(r.sx, r.sy, r.sz)) {
        planes.x[at] = static_cast<std::int16_t>(r.sx);
        planes.y[at] = static_cast<std::int16_t>(r.sy);
        planes.z[at] = static_cast<std::int16_t>(r.sz);
        pixel = ShadeSurface(ctx, r);
    }
    job.picture->Row(row)[column] = static_cast<std::uint8_t>(std::clamp(pixel, 0, 255));
}

void CastRows(const RenderJob& job, std::atomic<int>& nextRow)
{
    const int step = job.everyOther ? 2 : 1;
    for (;;) {
        const int row = nextRow.fetch_add(step);
        if (row >= job.grid)
            return;
        for (int column = 0; column < job.grid; column += step)
            CastRay(job, column, row);
    }
}

int ThreadCount(int threads)
{
    if (threads <= 0)
        threads = static_cast<int>(AllowedProcessorCount());
    return std::clamp(threads, 1, 256);
}

void RunJob(const RenderJob& job, int threads)
{
    std::atomic<int> nextRow{0};
    const int rowsToCast = job.everyOther ? (job.grid + 1) / 2 : job.grid;
    const int n = std::min(ThreadCount(threads), std::max(rowsToCast, 1));
    // (A thread that can not be started casts its rows here at once.)
    std::vector<std::unique_ptr<gy::SideThread>> pool;
    pool.reserve(static_cast<std::size_t>(n - 1));
    for (int i = 1; i < n; ++i)
        pool.push_back(std::make_unique<gy::SideThread>([&] { CastRows(job, nextRow); }));
    CastRows(job, nextRow);
    pool.clear();  // waits for every thread
}

bool SceneUsable(const VolumeRenderScene& scene)
{
    const int dims[3] = {scene.dimX, scene.dimY, scene.dimZ};
    for (int d : dims)
        if (d < 1 || d > kMaxVolumeSide)
            return false;
    return scene.volume != nullptr;
}

// The counts limited so that no sum or difference of them can overflow; within
// these limits the pictures are those of the arguments as given.
VolumeRenderArgs LimitedArguments(const VolumeRenderArgs& given)
{
    constexpr int kLimit = 1 << 24;
    VolumeRenderArgs a = given;
    a.depth = std::clamp(a.depth, 0, kLimit);
    a.hits = std::clamp(a.hits, -kLimit, kLimit);
    a.averageN = std::clamp(a.averageN, 1, kLimit);
    a.functionalDepth = std::clamp(a.functionalDepth, -kLimit, kLimit);
    a.margin = std::clamp(a.margin, 0, kMaxVolumeSide);
    return a;
}

bool Render(const VolumeRenderScene& scene, const VolumeRenderArgs& givenArgs, const PictureBuffer8& picture,
            VolumeRenderHitPlanes& hitPlanes, int threads, bool fast)
{
    if (!SceneUsable(scene) || !picture.Valid())
        return false;
    const VolumeRenderArgs args = LimitedArguments(givenArgs);
    RenderContext ctx;
    ctx.scene = &scene;
    ctx.args = &args;
    ctx.camera = MakeVolumeRenderCamera(scene, fast);
    ctx.a = scene.dimX;
    ctx.b = scene.dimY;
    ctx.c = scene.dimZ;
    ctx.slice = static_cast<std::size_t>(scene.dimX) * static_cast<std::size_t>(scene.dimY);
    // (a negative margin would let the box and the gradient reach past the faces)
    ctx.margin = args.margin;
    ctx.loX = ctx.loY = ctx.loZ = ctx.margin + 1;
    ctx.hiX = scene.dimX - ctx.margin - 2;
    ctx.hiY = scene.dimY - ctx.margin - 2;
    ctx.hiZ = scene.dimZ - ctx.margin - 2;
    ctx.averageN = args.averageN;
    ctx.functional = args.functional != 0;
    const float lx = args.lightX, ly = args.lightY, lz = args.lightZ;
    const float lightLength = std::sqrt(lx * lx + ly * ly + lz * lz);
    ctx.lightLength = std::isfinite(lightLength) ? lightLength : 0.0f;

    for (int y = 0; y < picture.height; ++y)
        std::memset(picture.Row(y), 0, static_cast<std::size_t>(picture.width));
    hitPlanes.Allocate(picture.width, picture.height);
    std::fill(hitPlanes.x.begin(), hitPlanes.x.end(), std::int16_t{-1});

    RenderJob job;
    job.ctx = &ctx;
    job.picture = &picture;
    job.hitPlanes = &hitPlanes;
    job.grid = VolumeRenderRayGrid(picture);
    job.fast = fast;
    job.everyOther = fast && args.lowResolution != 0;
    RunJob(job, threads);

    const int n = job.grid;
    if (!fast) {
        // the grey range 10..225 of the display palette
        const float low = static_cast<float>(args.luminanceMin);
        float range = static_cast<float>(args.luminanceMax) - low;
        if (range == 0.0f)
            range = 1.0f;
        for (int row = 0; row < n; ++row) {
            std::uint8_t* line = picture.Row(row);
            for (int col = 0; col < n; ++col) {
                if (line[col] >= 226)
                    continue;
                float t = (static_cast<float>(line[col]) - low) / range * 215.0f;
                if (!(t >= 0.0f))
                    t = 0.0f;
                else if (t > 215.0f)
                    t = 215.0f;
                line[col] = static_cast<std::uint8_t>(10 + static_cast<int>(t));
            }
        }
    } else if (job.everyOther) {
        // fill the skipped pixels from the cast ones; the last row and column
        // stay 0
        auto P = [&](int col, int row) -> std::uint8_t& { return picture.Row(row)[col]; };
        for (int R = 1; R + 2 < n; R += 2)
            for (int C = 0; C + 3 < n; C += 2) {
                P(C + 1, R - 1) = static_cast<std::uint8_t>((P(C, R - 1) + P(C + 2, R - 1)) / 2);
                P(C + 1, R) = static_cast<std::uint8_t>((P(C, R - 1) + P(C + 2, R + 1)) / 2);
                P(C, R) = static_cast<std::uint8_t>((P(C, R - 1) + P(C, R + 1)) / 2);
            }
    }
    return true;
}

}  // namespace

float VolumeRenderMap::ValueAt(int x, int y, int z) const
{
    if (!map3D || !box.Valid() || !box.Contains(x, y, z))
        return 0.0f;
    float v = map3D[box.Index(x, y, z)];
    if (mapType == MapTypeLag)
        v -= std::trunc(v);
    return v;
}

VoxelClusterTest MapClusterSizeTest(CMap3DClusterSizes& sizes, const Map3DSource& source, int minClusterSize)
{
    return [&sizes, source, minClusterSize](int x, int y, int z) {
        return sizes.Passes(source, x, y, z, minClusterSize);
    };
}

bool PictureBuffer8::Valid() const
{
    if (!top || width <= 0 || height <= 0)
        return false;
    return (stride >= 0 ? stride : -stride) >= width;
}

void VolumeRenderHitPlanes::Allocate(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == width && h == height && x.size() == Size() && y.size() == Size() && z.size() == Size())
        return;
    width = w;
    height = h;
    x.assign(Size(), -1);
    y.assign(Size(), -1);
    z.assign(Size(), -1);
}

VolumeRenderCamera MakeVolumeRenderCamera(const VolumeRenderScene& scene, bool fast)
{
    VolumeRenderCamera cam;
    const float dx = static_cast<float>(scene.lookAtX) - scene.cursorX;
    const float dy = static_cast<float>(scene.lookAtY) - scene.cursorY;
    const float dz = static_cast<float>(scene.lookAtZ) - scene.cursorZ;
    // the integer part of |dx| decides the elevation's horizontal leg
    const float adx = std::fabs(dx);
    const int n = adx < 1.0e9f ? static_cast<int>(adx) : INT_MAX;
    const int adz = std::fabs(dz) < 1.0e9f ? static_cast<int>(std::fabs(dz)) : INT_MAX;

    double azimuth = 0.0;
    if (dx > 0.0f)
        azimuth = std::atan(static_cast<double>(dz) / dx) * kRadiansToDegrees;
    else if (dx == 0.0f)
        azimuth = dz != 0.0f ? 90.0 : 0.0;
    else if (n > 0)
        azimuth = 180.0 - std::atan(static_cast<double>(dz) / n) * kRadiansToDegrees;
    else  // |dx| below one voxel: the quotient's limit, not 0/0
        azimuth = 180.0 - (dz > 0.0f ? 90.0 : dz < 0.0f ? -90.0 : 0.0);

    double beta = 0.0;
    if (n > 0)
        beta = std::atan(static_cast<double>(adz / n));
    else
        beta = dz != 0.0f ? 90.0 * kDegreesToRadians : 0.0;
    const double h = static_cast<double>(n) / std::cos(beta);
    const double elevation = h > 0.0 ? std::atan(static_cast<double>(dy) / h) * kRadiansToDegrees : 0.0;

    cam.azimuth = static_cast<float>(azimuth);
    cam.elevation = static_cast<float>(elevation);
    cam.matrix.Rotate(-(180.0f - scene.renderRotation), -cam.azimuth, cam.elevation + 90.0f);
    const float a = static_cast<float>(std::max(scene.dimX, 1));
    const float b = static_cast<float>(std::max(scene.dimY, 1));
    if (fast)
        cam.matrix.Scale(scene.fovX / a, scene.fovY / a, scene.fovZ / a);
    else
        cam.matrix.Scale(scene.fovX / a, scene.fovX / a, scene.fovY / b);

    const C3dPoint u = cam.matrix.Transform(1.0f, 0.0f, 0.0f);
    const C3dPoint w = cam.matrix.Transform(0.0f, 0.0f, 1.0f);
    const double cx = static_cast<double>(u.y) * w.z - static_cast<double>(u.z) * w.y;
    const double cy = static_cast<double>(u.z) * w.x - static_cast<double>(u.x) * w.z;
    const double cz = static_cast<double>(u.x) * w.y - static_cast<double>(u.y) * w.x;
    const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (length > 0.0 && std::isfinite(length)) {
        cam.dirX = static_cast<float>(-cx / length);
        cam.dirY = static_cast<float>(-cy / length);
        cam.dirZ = static_cast<float>(-cz / length);
    }
    return cam;
}

int VolumeRenderRayGrid(const PictureBuffer8& picture)
{
    if (!picture.Valid())
        return 0;
    return std::min({kRayGridSide, picture.width, picture.height});
}

bool RenderVolume(const VolumeRenderScene& scene, const VolumeRenderArgs& args, const PictureBuffer8& picture,
                  VolumeRenderHitPlanes& hitPlanes, int threads)
{
    return Render(scene, args, picture, hitPlanes, threads, false);
}

bool RenderVolumeFast(const VolumeRenderScene& scene, const VolumeRenderArgs& args, const PictureBuffer8& picture,
                      VolumeRenderHitPlanes& hitPlanes, int threads)
{
    return Render(scene, args, picture, hitPlanes, threads, true);
}

PictureRect RenderedQuadrant(int bitmapWidth, int bitmapHeight, bool tarvixArrangement)
{
    PictureRect r;
    r.width = std::max(bitmapWidth, 0) / 2;
    r.height = std::max(bitmapHeight, 0) / 2;
    r.x = tarvixArrangement ? 0 : r.width;
    r.y = r.height;
    return r;
}

namespace {
// The rectangle clipped to the buffer; false when nothing is left.
bool ClipRect(const PictureBuffer8& buffer, const PictureRect& rect, int& x0, int& y0, int& x1, int& y1)
{
    if (!buffer.Valid() || rect.width <= 0 || rect.height <= 0)
        return false;
    x0 = std::max(rect.x, 0);
    y0 = std::max(rect.y, 0);
    x1 = static_cast<int>(std::min<long long>(static_cast<long long>(rect.x) + rect.width, buffer.width));
    y1 = static_cast<int>(std::min<long long>(static_cast<long long>(rect.y) + rect.height, buffer.height));
    return x0 < x1 && y0 < y1;
}
}  // namespace

void StretchPicture(const PictureBuffer8& picture, const PictureBuffer8& target, const PictureRect& rect)
{
    int x0, y0, x1, y1;
    if (!picture.Valid() || !ClipRect(target, rect, x0, y0, x1, y1))
        return;
    for (int y = y0; y < y1; ++y) {
        const long long sy = static_cast<long long>(y - rect.y) * picture.height / rect.height;
        const std::uint8_t* src = picture.Row(static_cast<int>(sy));
        std::uint8_t* dst = target.Row(y);
        for (int x = x0; x < x1; ++x)
            dst[x] = src[static_cast<long long>(x - rect.x) * picture.width / rect.width];
    }
}

void MirrorPictureRows(const PictureBuffer8& buffer, const PictureRect& rect)
{
    int x0, y0, x1, y1;
    if (!ClipRect(buffer, rect, x0, y0, x1, y1))
        return;
    for (int y = y0; y < y1; ++y)
        std::reverse(buffer.Row(y) + x0, buffer.Row(y) + x1);
}

void MirrorHitPlanes(VolumeRenderHitPlanes& planes)
{
    if (!planes.Present())
        return;
    for (std::vector<std::int16_t>* plane : {&planes.x, &planes.y, &planes.z}) {
        if (plane->size() != planes.Size())
            continue;
        for (int row = 0; row < planes.height; ++row) {
            auto first = plane->begin() + static_cast<std::ptrdiff_t>(planes.Index(0, row));
            std::reverse(first, first + planes.width);
        }
    }
}

}  // namespace gy
