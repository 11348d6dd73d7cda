#pragma once
// The VOIs behind the curves of a ROI time-course window, Qt-free: the
// window's VOI curves computed anew from another study's volume time course,
// the wrap-around of the study spin, and the removal of a closing window's
// VOIs from the document's store of shown VOIs (the cluster store) with the
// renumbering of the VOI curves of every window.

#include "view2d/input/ViewROI.h"
#include "view2d/timecourses/RegionTimeCourses.h"

#include <cstdint>
#include <vector>

namespace gy {

// The study a spin position p shows among `studies`: below 0 the last one,
// at or beyond the count the first one.
int WrapStudyPosition(int p, int studies);

// The shown VOIs: slot k holds sizes[k] voxels as (x, y, z, byte) quadruples
// in lists[k]; count of them are in use, current is the current one.
struct ShownVOIStore {
    std::vector<std::vector<std::uint32_t>>* lists = nullptr;
    std::vector<int>* sizes = nullptr;
    int* count = nullptr;
    int* current = nullptr;
};

// Every curve of the window whose source is a shown VOI (0 <= source <
// count) becomes the mean course of the VOI's voxels inside the VTC's box
// (the other curves keep their values); every curve takes the VTC's number
// of volumes. A VOI with no voxel inside the box gives a course of zeros.
// False, nothing changed, when a voxel course cannot be read or the VTC has
// no volumes.
bool RecomputeVOICurves(ROITimeCourseWindowData& w, const VtcGeometry& g, const VtcTimeCourseReader& read,
                        const ShownVOIStore& vois);

// Removes shown VOI v from the store: the later ones move down one place,
// the count drops by one (not below 0), the current one becomes count - 1.
void RemoveShownVOI(const ShownVOIStore& vois, int v);
// After shown VOI v was removed: every VOI source above v is lowered by one.
void LowerVOISourcesAbove(ROITimeCourseWindowData& w, int v);

} // namespace gy
