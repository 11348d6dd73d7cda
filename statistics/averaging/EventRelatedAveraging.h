#pragma once
// Event-related averaging on a document: the region of a ROI time-course
// window (the pixels of its slice rectangles on a functional project, the
// voxels of its VOIs on a volume), the region's time course from each file a
// definition names, and the averaged curves put into the averaging window.
// Also "Analysis > Event-related averaging..." with its dialog.

#include "statistics/averaging/EventAveraging.h"
#include "view2d/input/ViewROI.h"

#include <string>
#include <vector>

class CGyroluxDoc;

namespace gy {
struct AvgDefinition;
struct PlotWindowData;
struct ROITimeCourseWindowData;
} // namespace gy

// The pixels of the window's slice rectangles (all while "Average" is on or
// when the current one has no slice, else the current one), where the
// slice shows a map only those that pass the overlay's test, ordered by slice.
std::vector<gy::ROIPixelRecord> CollectROIPixels(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& window);
// The voxels (x, y, z triples) of shown VOI `source` of the document (none
// for a source that is no shown VOI).
std::vector<int> VoxelsOfShownVOI(const CGyroluxDoc& doc, int source);
// The voxels (x, y, z triples) of the VOIs the window's curves show (all
// while "Average" is on, else the current curve's).
std::vector<int> CollectROIVoxels(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& window);

// The region time course of one file with its TR; false with the message.
bool ComputeROITimeCourseFromFMR(const CGyroluxDoc& doc, const std::string& fmrPath,
                                 const std::vector<gy::ROIPixelRecord>& pixels, gy::EventAveragingFile& file,
                                 std::string& message);
// The VTC is opened as the document's averaging VTC (LoadVTCForAVG).
bool ComputeVOITimeCourseFromVTC(CGyroluxDoc& doc, const std::string& vtcPath, const std::vector<int>& voxels,
                                 gy::EventAveragingFile& file, std::string& message);
// The same for the voxels of one shown VOI of the document.
bool ReadVOITimeCourseFromVTCFile(CGyroluxDoc& doc, const std::string& vtcPath, int voi, gy::EventAveragingFile& file,
                                  std::string& message);

// The averages of a definition of version 2.0 or 3.0 for the window's
// region into the averaging window (mean and error per curve); the longest
// curve's number of points, 0 when a file could not be used (message set,
// unless the VTC loader has shown its own).
int ExtractEventRelatedTimeCourses(CGyroluxDoc& doc, const gy::AvgDefinition& def,
                                   const gy::ROITimeCourseWindowData& window, gy::PlotWindowData& plot,
                                   std::string& message);

// "Analysis > Event-related averaging..." (32941): dialog 284.
void OnEventRelatedAveraging(CGyroluxDoc& doc);
bool CanRunEventRelatedAveraging(const CGyroluxDoc& doc);
