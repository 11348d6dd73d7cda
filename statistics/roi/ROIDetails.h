#pragma once
// The statistical map at the region of a ROI time-course window: the map's
// value and p at a pixel of a functional project's first 2D map or at a voxel
// of a volume's 3D map, and the ROI DETAILS report built from them.

#include "statistics/roi/ROIDetailsReport.h"

#include <string>

class CGyroluxDoc;

namespace gy {
struct ROITimeCourseWindowData;
} // namespace gy

// The 3D map at voxel (x, y, z): 0 outside the map box (value and p
// untouched), else 1 with both (0 and 0 without a map). Not the region
// growth's threshold test of the view.
int GetMapValueAndPAtVoxel(const CGyroluxDoc& doc, int x, int y, int z, float* value, float* p);
// The first 2D map at (column, row) of a slice (from 0): 0 outside the image
// (outputs untouched), else 1 (0 and 0 when the slice has no map).
int GetMapValueAtPixel(const CGyroluxDoc& doc, int column, int row, int slice, float* value, float* p);

// The elements of the window's region with their map values: a functional
// project's region pixels, or the voxels of the VOIs the window's curves show.
gy::ROIDetailsInput ROIDetailsOfWindow(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& window);
