#pragma once
// The ROI DETAILS report of a time-course window's region: the statistical
// map's value and p at every pixel (functional project) or voxel (volume) of
// the region, their smallest and largest absolute values, means and sums, and
// the list of elements. Qt-free; the document supplies the map and region.

#include "view2d/input/ViewReadout.h"

#include <string>
#include <vector>

namespace gy {

// One element of the region: pixel (column, row, slice) or voxel (x, y, z),
// all from 0, with its sub-region (0-based) and the map's value and p there.
// Elements outside the map (inside false) are left out of the report.
struct ROIDetailsElement {
    int a = 0, b = 0, c = 0;
    int subRegion = 0;
    bool inside = true;
    float value = 0.0f;
    float p = 0.0f;
};

struct ROIDetailsInput {
    bool pixels = true;  // a functional project's region; else VOI voxels
    MapReadoutInput map;  // type and degrees of freedom (randomEffectsDF: subjects - 1 under random effects)
    std::vector<ROIDetailsElement> elements;
};

// The p value as the report writes it: "%8.6f" above 1e-6, else "%6.4e".
std::string ROIDetailsProbability(float p);

// The report text.
std::string ROIDetailsReportText(const ROIDetailsInput& in);

} // namespace gy
