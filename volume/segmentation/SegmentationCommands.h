#pragma once
// The commands of the Segmentation page on a volume document, without a
// window: each takes the page's values (volume/tools/VolumeToolsValues.h; the box
// is clamped in place as the command clamps it) and edits the document's
// volume, showing the messages of a failure. The page calls them after
// reading its controls and applies the sheet to the document afterwards;
// the automatic segmentation and scripts call them with values of their own.

#include <string>

#include "volume/tools/VolumeToolsValues.h"

class CGyroluxDoc;

// "Grow region": the fill from the cursor voxel (each coordinate truncated).
void SegmentationGrowRegion(gy::SegmentationPageValues& values, CGyroluxDoc& doc, const float cursor[3]);
// "&Expand": one layer of 26-neighbour growth; the copy becomes the volume.
void SegmentationExpand(gy::SegmentationPageValues& values, CGyroluxDoc& doc);
// "&Expand" with Shift: growth by the statistics of the intensities stored in
// the document's own file (statisticsFile, normally m_strFMRPath).
void SegmentationExpandByStatistics(gy::SegmentationPageValues& values, CGyroluxDoc& doc,
                                    const std::string& statisticsFile);
// "Set region" and "Set range".
void SegmentationSetRegion(gy::SegmentationPageValues& values, CGyroluxDoc& doc);
void SegmentationSetRange(gy::SegmentationPageValues& values, CGyroluxDoc& doc);
// "Use marked" (keepOthers: Ctrl held), "Use non-m." and "Reload all" with
// the file chosen (the document's own file unless Shift was held).
bool SegmentationUseMarked(const gy::SegmentationPageValues& values, CGyroluxDoc& doc, const std::string& path,
                           bool keepOthers);
bool SegmentationUseNonMarked(const gy::SegmentationPageValues& values, CGyroluxDoc& doc, const std::string& path);
// "Reload all": every voxel from the file, after the question to save the
// volume's unsaved changes (Cancel: nothing happens, false). From the
// document's own file the volume has no unsaved changes afterwards.
bool SegmentationReloadAll(CGyroluxDoc& doc, const std::string& path);
// The border functions: "Mark", "Dilate", "Smooth" (status "Nr of removed
// voxels: %i") and "Clear for rec." (then Mark; status "NrOfIterations: %i,
// NrOfCorrections: %i").
void SegmentationMark(gy::SegmentationPageValues& values, CGyroluxDoc& doc);
void SegmentationDilate(gy::SegmentationPageValues& values, CGyroluxDoc& doc);
void SegmentationSmooth(gy::SegmentationPageValues& values, CGyroluxDoc& doc);
void SegmentationClearForReconstruction(gy::SegmentationPageValues& values, CGyroluxDoc& doc);
// "Enable" of "Draw with mouse": the drawing flag, value (low byte of "New
// val:") and brush size of the document's mouse drawing.
void SegmentationEnableDrawing(const gy::SegmentationPageValues& values, CGyroluxDoc& doc);

// Registers the commands of the segmentation tools (Analysis > Save 3D clusters...).
void RegisterSegmentationTools();
