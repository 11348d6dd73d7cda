#pragma once
// The anatomical volume slice renderer's picture making, Qt-free: the three
// orthogonal planes through the cursor in the 2 x 2 layout with the map
// overlay (positive, negative and lag colours, byte maps, cluster-size test),
// the 3D cluster outlines, the colour bar, the secondary-volume slices of the
// fourth quadrant, and the zoomed composition of the quadrants.
// CGyroluxView::RenderVolumeSlices fills the input from its document and
// writes through these into its off-screen buffer. All output is palette
// indices of the display palette.

#include "document/maps/StatMapRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gy {

// The cluster-size test of a map voxel: whether the region of supra-threshold
// voxels around it reaches the minimum cluster size. which: 0 with the maps as
// selected, 1 with byte map 1 alone, 2 with byte map 2 alone.
class IVoxelClusterTest {
public:
    virtual ~IVoxelClusterTest() = default;
    virtual bool Passes(int x, int y, int z, int which) = 0;
    // The voxels of the three planes through (x, y, z) are asked next (a
    // repaint): a test may answer them ahead, all at once. The answers of
    // Passes stay the same.
    virtual void PreparePlanes(int x, int y, int z) { (void)x, (void)y, (void)z; }
};

// An 8-bit picture: row 0 at the top, rows stride bytes apart (negative for
// bottom-up storage). Writes outside it are dropped.
struct PixelTarget {
    std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0, height = 0;

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void Set(int x, int y, std::uint8_t v)
    {
        if (Inside(x, y))
            top[y * stride + x] = v;
    }
    std::uint8_t Get(int x, int y) const { return Inside(x, y) ? top[y * stride + x] : 0; }
};

// One stored 3D cluster: its voxels as (x, y, z, former anatomical byte).
struct ClusterOutline {
    const std::uint32_t* voxels = nullptr;
    int count = 0;
};

struct VolumeRenderInput {
    // Anatomy.
    const std::uint8_t* volume = nullptr;
    const std::uint8_t* secondary = nullptr;  // linked volume of the same size, or null
    int dimX = 0, dimY = 0, dimZ = 0;
    int linkDirection = 0;  // -1, 0, 1, 2, 3, 4
    int linkMode = 0;       // 1 or 2
    int cursorX = 0, cursorY = 0, cursorZ = 0;

    // Map display.
    bool show3DMap = false;     // the map shown as the volume
    bool overlay3DMap = false;  // the map drawn over the anatomy
    const float* map3D = nullptr;
    MapBox box;
    int mapType = MapTypeT;
    int lags = 1;
    int lagRangeMin = 0, lagRangeMax = 0;
    bool lagShowCorrelation = false;  // lag maps coloured by their correlation values
    const std::uint8_t* byteMap1 = nullptr;
    const std::uint8_t* byteMap2 = nullptr;
    const std::uint8_t* byteMapLags = nullptr;
    int byteMapMode = 0;
    bool showMap1 = true, showMap2 = false;
    bool byteMapsByMinimum = false;
    bool showOverlap = false;
    bool showPositive = true, showNegative = true;
    int loaded2DMaps = 0;
    int maps3DSelected = 0;
    float thresholdMin = 0.4f, thresholdMax = 0.8f;
    IVoxelClusterTest* clusterTest = nullptr;  // null: every voxel passes

    // 3D cluster outlines.
    std::vector<ClusterOutline> clusters;
    bool colourClustersByIndex = false;
    bool showClusterBorders3D = false;

    // Layout.
    bool tarvixArrangement = false;  // plane 3 bottom-right, fourth quadrant bottom-left
    bool showColorBar = true;
    bool anyQuadrantFlag = false;

    // Fourth quadrant: mode 2 with the secondary-volume slices switched on.
    int fourthQuadrantMode = 0;
    bool showSecondarySliceZ = false, showSecondarySliceY = false, showSecondarySliceX = false;

    int QuadrantSide() const { return dimX > dimY ? dimX : dimY; }
    int ZOffset() const
    {
        const int w = QuadrantSide();
        return dimZ < w ? (w - dimZ) / 2 : 0;
    }
};

// Draws the three planes, the cluster outlines, the colour bar and the
// secondary slices of the fourth quadrant into the unzoomed 2W x 2W picture.
void RenderVolumePlanes(const VolumeRenderInput& in, PixelTarget& target);

// The palette index of one voxel (in range) of a plane.
std::uint8_t VolumeVoxelIndex(const VolumeRenderInput& in, int x, int y, int z);

// Grey index of a float map value shown as the volume: 10 for 0, else
// 10 + clamp(trunc(v / s x 107 + 108), 0, 215) with s = 1 for correlation and
// lag maps and thresholdMax otherwise; a lag map's value is its correlation
// part (the fraction after the lag).
std::uint8_t MapValueAsGrey(float v, int mapType, float thresholdMax);

// Where the quadrants are: plane 1 top-left, plane 2 top-right, plane 3 and
// the fourth quadrant at the bottom by the arrangement. Quadrant numbers 1..4
// as the view's quadrant flags (3 = the quadrant of plane 3).
void QuadrantOrigin(int quadrant, int W, bool tarvixArrangement, int* x, int* y);

// Composes the unzoomed picture into the buffer: with a quadrant flag (1..4)
// that quadrant stretched over the whole buffer, otherwise the picture
// enlarged by the zoom. Nearest-neighbour.
void ComposeQuadrants(const PixelTarget& source, PixelTarget& buffer, int zoom, int flaggedQuadrant, int W,
                      bool tarvixArrangement);

// Appends a cursor position to the recorded path while it has room; the table
// holds (x, y, z) triples and never grows. False when full.
bool AppendCursorPath(std::vector<unsigned>& path, int& frames, int x, int y, int z);

}  // namespace gy
