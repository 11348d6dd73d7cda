#pragma once
// Regions of interest picked in the 2D view, Qt-free: the pixels of a
// rubber band on a functional project with their map test, the mean time
// course of the region from the loaded slice, how the region joins the ROI
// time-course windows, and the time course of a volume voxel from the
// volume time course (VTC).

#include <cstdint>
#include <functional>
#include <vector>

#include "view2d/input/ViewPointMapping.h"

namespace gy {
struct VtcHeader;
}  // namespace gy

namespace gy {

// ---- the rubber band ---------------------------------------------------------------
// The band's pixels: the in-tile pixels of its two corners give the column
// and row ranges (ordered), the tile of the end point gives the image.
struct BandRegion {
    bool valid = false;  // the end point's tile lies in the layout and shows an image
    int tile = 0;
    int slice = 0;       // the functional project's slice of that tile (from 0)
    int firstColumn = 0, lastColumn = 0;
    int firstRow = 0, lastRow = 0;

    int PixelCount() const { return valid ? (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1) : 0; }
};
BandRegion RubberBandRegion(const TileGeometry& g, int startX, int startY, int endX, int endY);

// The map test of the left-button band: a pixel is taken when there is no
// map image for the slice; otherwise, with a cluster-size threshold above 1,
// when its cluster reaches the threshold, else when its value passes the
// shown sign's threshold. Correlation maps (and the correlation part of lag
// maps, the lag removed) are tested as r, the others as the value.
struct ROIMapTest {
    const float* map = nullptr;                  // map 1's image of the slice (rows x columns), or null
    const std::int32_t* clusterSizes = nullptr;  // cluster sizes of the slice, or null
    int mapType = 1;
    float threshold = 0.4f;
    bool showPositive = true;
    bool showNegative = true;
    int clusterSize = 1;
};
// Whether pixel i of the slice is taken; *significant tells whether the map
// test took it (false when there is no map image).
bool ROIPixelPasses(const ROIMapTest& test, std::size_t i, bool* significant);

// One pixel of a region as the ROI time-course window lists it.
struct ROIPixelRecord {
    int column = 0;
    int row = 0;
    int slice = 0;   // from 0
    int course = 0;  // the time course of the window it belongs to
    bool operator==(const ROIPixelRecord&) const = default;
};

struct ROIPixelSelection {
    std::vector<ROIPixelRecord> pixels;
    int significant = 0;  // pixels the map test took
};
// The band's pixels of the slice (row by row), with the map test when given;
// pixels listed in `skip` for the same slice are left out.
ROIPixelSelection SelectROIPixels(const BandRegion& band, int columns, const ROIMapTest* test,
                                  const std::vector<ROIPixelRecord>& skip);

// The mean of the time courses of the pixels: volumes[t] is the slice image of
// time point t (rows x columns). Empty when there is no pixel.
std::vector<float> MeanPixelTimeCourse(const std::uint16_t* const* volumes, int timePoints, int columns,
                                       const std::vector<ROIPixelRecord>& pixels);

// ---- how a region joins the ROI time-course windows ----------------------------------
enum class ROIWindowMode {
    NewWindow,          // a new window with one time course
    AddCourse,          // a further time course of the last window
    ReplaceLastCourse,  // the last window's last time course replaced
};
// Left and right bands of a functional project: Ctrl opens a new window,
// Shift alone adds, neither replaces; with no window open a new one.
ROIWindowMode BandROIMode(bool ctrl, bool shift, bool windowOpen);
// Right clicks on a volume: Ctrl alone a new window, Shift alone adds, none
// or both replace; with no window open a new one.
ROIWindowMode VoxelROIMode(bool ctrl, bool shift, bool windowOpen);

// ---- volume time courses -----------------------------------------------------------
struct VtcGeometry {
    int xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;  // anatomical voxels
    int resolution = 0;  // anatomical voxels per VTC voxel
    int volumes = 0;     // time points
};
// The VTC voxel of an anatomical voxel; -1 when the voxel does not count: it
// must lie strictly more than one voxel inside the box on every axis
// (xStart + 1 < x < xEnd - 1, likewise y and z).
std::int64_t VtcVoxelIndex(const VtcGeometry& g, int x, int y, int z);
// The geometry of a VTC file's header.
VtcGeometry VtcGeometryOfHeader(const VtcHeader& h);
// VTC voxels of the box (the data block holds this many time courses).
std::int64_t VtcVoxelCount(const VtcGeometry& g);

// Reads the time course of a VTC voxel (g.volumes values); false on failure.
using VtcTimeCourseReader = std::function<bool(std::int64_t voxel, std::uint16_t* out)>;
// The reader of a VTC held in memory (voxel-major: the time points of a voxel together).
VtcTimeCourseReader InMemoryVtcReader(const std::uint16_t* data, const VtcGeometry& g);

// The sum of the time courses of the voxels that count, with their number
// and mean position; voxels are (x, y, z) triples at `stride` ints apart.
struct VoxelCourseSum {
    std::vector<float> sum;
    int voxels = 0;
    float meanX = 0, meanY = 0, meanZ = 0;
};
VoxelCourseSum SumVoxelTimeCourses(const VtcGeometry& g, const VtcTimeCourseReader& read, const int* voxels,
                                   int count, int stride);

}  // namespace gy
