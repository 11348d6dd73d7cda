#include "view2d/input/ViewROI.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "document/formats/VtcFile.h"
#include "document/maps/StatMapRecord.h"

namespace gy {

BandRegion RubberBandRegion(const TileGeometry& g, int startX, int startY, int endX, int endY)
{
    BandRegion band;
    const TileHit start = MapTilePoint(g, startX, startY);
    const TileHit end = MapTilePoint(g, endX, endY);
    if (g.imageWidth <= 0 || g.imageHeight <= 0 || startX < 0 || startY < 0 || !end.inLayout || !end.hasImage)
        return band;
    band.valid = true;
    band.tile = end.tile;
    band.slice = end.image;
    band.firstColumn = std::min(start.column, end.column);
    band.lastColumn = std::max(start.column, end.column);
    band.firstRow = std::min(start.row, end.row);
    band.lastRow = std::max(start.row, end.row);
    return band;
}

bool ROIPixelPasses(const ROIMapTest& t, std::size_t i, bool* significant)
{
    *significant = false;
    if (!t.map)
        return true;
    bool pass = false;
    if (t.clusterSize > 1) {
        pass = t.clusterSizes && t.clusterSizes[i] >= t.clusterSize;
    } else {
        float v = t.map[i];
        if (t.mapType == MapTypeLag)
            v -= std::trunc(v);
        if (IsCorrelationMapType(t.mapType)) {
            // Stored as 1 - r (r >= 0) or -1 - r (r < 0); 0 is no value.
            pass = (t.showPositive && v > 0.0f && 1.0f - v >= t.threshold) ||
                   (t.showNegative && v < 0.0f && -1.0f - v <= -t.threshold);
        } else {
            pass = (t.showPositive && v >= t.threshold) || (t.showNegative && v < 0.0f && -v >= t.threshold);
        }
    }
    *significant = pass;
    return pass;
}

ROIPixelSelection SelectROIPixels(const BandRegion& band, int columns, const ROIMapTest* test,
                                  const std::vector<ROIPixelRecord>& skip)
{
    ROIPixelSelection s;
    if (!band.valid || columns <= 0)
        return s;
    for (int row = band.firstRow; row <= band.lastRow; ++row) {
        for (int column = band.firstColumn; column <= band.lastColumn; ++column) {
            const bool listed = std::any_of(skip.begin(), skip.end(), [&](const ROIPixelRecord& r) {
                return r.slice == band.slice && r.column == column && r.row == row;
            });
            if (listed)
                continue;
            bool significant = false;
            if (test &&
                !ROIPixelPasses(*test, static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + column,
                                &significant))
                continue;
            if (significant)
                ++s.significant;
            s.pixels.push_back({column, row, band.slice, 0});
        }
    }
    return s;
}

std::vector<float> MeanPixelTimeCourse(const std::uint16_t* const* volumes, int timePoints, int columns,
                                       const std::vector<ROIPixelRecord>& pixels)
{
    if (!volumes || timePoints <= 0 || columns <= 0 || pixels.empty())
        return {};
    std::vector<double> sum(static_cast<std::size_t>(timePoints), 0.0);
    for (int t = 0; t < timePoints; ++t) {
        const std::uint16_t* image = volumes[t];
        if (!image)
            return {};
        double s = 0.0;
        for (const ROIPixelRecord& p : pixels)
            s += image[static_cast<std::size_t>(p.row) * static_cast<std::size_t>(columns) + p.column];
        sum[static_cast<std::size_t>(t)] = s;
    }
    std::vector<float> mean(sum.size());
    for (std::size_t t = 0; t < sum.size(); ++t)
        mean[t] = static_cast<float>(sum[t] / static_cast<double>(pixels.size()));
    return mean;
}

ROIWindowMode BandROIMode(bool ctrl, bool shift, bool windowOpen)
{
    if (!windowOpen || ctrl)
        return ROIWindowMode::NewWindow;
    return shift ? ROIWindowMode::AddCourse : ROIWindowMode::ReplaceLastCourse;
}

ROIWindowMode VoxelROIMode(bool ctrl, bool shift, bool windowOpen)
{
    if (!windowOpen || (ctrl && !shift))
        return ROIWindowMode::NewWindow;
    return shift && !ctrl ? ROIWindowMode::AddCourse : ROIWindowMode::ReplaceLastCourse;
}

std::int64_t VtcVoxelCount(const VtcGeometry& g)
{
    if (g.resolution <= 0 || g.xEnd < g.xStart || g.yEnd < g.yStart || g.zEnd < g.zStart)
        return 0;
    const std::int64_t r = g.resolution;
    return (g.xEnd - g.xStart) / r * ((g.yEnd - g.yStart) / r) * ((g.zEnd - g.zStart) / r);
}

std::int64_t VtcVoxelIndex(const VtcGeometry& g, int x, int y, int z)
{
    if (g.resolution <= 0)
        return -1;
    if (!(g.xStart + 1 < x && x < g.xEnd - 1 && g.yStart + 1 < y && y < g.yEnd - 1 && g.zStart + 1 < z &&
          z < g.zEnd - 1))
        return -1;
    const std::int64_t r = g.resolution;
    const std::int64_t nx = (g.xEnd - g.xStart) / r;
    const std::int64_t ny = (g.yEnd - g.yStart) / r;
    const std::int64_t i = (y - g.yStart) / r * nx + (x - g.xStart) / r + (z - g.zStart) / r * nx * ny;
    return i < VtcVoxelCount(g) ? i : -1;
}

VtcGeometry VtcGeometryOfHeader(const VtcHeader& h)
{
    VtcGeometry g;
    g.xStart = h.xStart;
    g.xEnd = h.xEnd;
    g.yStart = h.yStart;
    g.yEnd = h.yEnd;
    g.zStart = h.zStart;
    g.zEnd = h.zEnd;
    g.resolution = h.resolution;
    g.volumes = h.volumes;
    return g;
}

VtcTimeCourseReader InMemoryVtcReader(const std::uint16_t* data, const VtcGeometry& g)
{
    return [data, g](std::int64_t voxel, std::uint16_t* out) {
        if (!data || g.volumes <= 0 || voxel < 0 || voxel >= VtcVoxelCount(g))
            return false;
        const std::uint16_t* from = data + static_cast<std::size_t>(voxel) * static_cast<std::size_t>(g.volumes);
        std::copy(from, from + g.volumes, out);
        return true;
    };
}

VoxelCourseSum SumVoxelTimeCourses(const VtcGeometry& g, const VtcTimeCourseReader& read, const int* voxels,
                                   int count, int stride)
{
    VoxelCourseSum s;
    if (g.volumes <= 0 || !read || !voxels || count <= 0 || stride < 3)
        return s;
    std::vector<std::uint16_t> course(static_cast<std::size_t>(g.volumes));
    std::vector<double> sum(course.size(), 0.0);
    double mx = 0, my = 0, mz = 0;
    for (int k = 0; k < count; ++k) {
        const int* v = voxels + static_cast<std::ptrdiff_t>(k) * stride;
        const std::int64_t index = VtcVoxelIndex(g, v[0], v[1], v[2]);
        if (index < 0 || !read(index, course.data()))
            continue;
        for (std::size_t t = 0; t < course.size(); ++t)
            sum[t] += course[t];
        mx += v[0];
        my += v[1];
        mz += v[2];
        ++s.voxels;
    }
    if (s.voxels == 0)
        return s;
    s.sum.assign(sum.begin(), sum.end());
    s.meanX = static_cast<float>(mx / s.voxels);
    s.meanY = static_cast<float>(my / s.voxels);
    s.meanZ = static_cast<float>(mz / s.voxels);
    return s;
}

}  // namespace gy
