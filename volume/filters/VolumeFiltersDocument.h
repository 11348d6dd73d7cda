#pragma once
// The filters and intensity histograms on a volume document: "Gaussian" and
// "Sigma" of the Segmentation page (on the anatomical volume, or on the 3D map
// while it is shown as the volume), the histogram under the voxels marked
// 240 ("Options > Intensity histogram") and the grey/white matter peak
// analysis with their plot windows. Messages go to the user; none of them
// redraws (the caller applies the tools sheet).

#include "volume/filters/GreyWhitePeaks.h"
#include "volume/filters/MarkedVoxelHistogram.h"
#include "volume/tools/VolumeToolsValues.h"

#include <string>

class CGyroluxDoc;
class QWidget;

// "Gaussian" (sigma false) and "Sigma" (true) with the page's FWHM, range and
// box (clamped in place). shift: Shift held at the click (the dark-preserving
// variant of the sigma filter, used only with one worker thread). Returns
// true when the volume or map was changed; false when the kernel is too large
// (FWHM 15 and above: nothing happens), after a message, or without data.
bool FilterVolume(CGyroluxDoc& doc, gy::SegmentationPageValues& values, bool sigma, bool shift);

// The histogram of the reference file's intensities under the voxels marked
// 240; the volume is the same afterwards. raw and smoothed receive the
// histograms when not null; show opens the plot window "Intensity histogram
// for marked voxels" (owner: the window given, or the active window). False
// after a message (the outputs are then untouched).
bool ComputeMarkedVoxelHistogram(CGyroluxDoc& doc, const std::string& referencePath, gy::IntensityHistogram* raw,
                                 gy::IntensityHistogram* smoothed, bool show, QWidget* owner = nullptr);

// "Options > Intensity histogram": the histogram of the document's own file, shown.
void OnIntensityHistogram(CGyroluxDoc& doc);

// The grey/white matter peak analysis of the document's volume over the
// page's box: shows the two plot windows ("Grey and white matter peaks", then
// "Smoothed intensity histogram") and the status texts the settings ask for,
// or the message of a failure. showPlots false: no windows (scripts, tests).
gy::GreyWhiteAnalysis AnalyseDocumentGreyWhitePeaks(CGyroluxDoc& doc, const gy::SegmentationPageValues& values,
                                                    const gy::GreyWhiteSettings& settings, bool showPlots,
                                                    QWidget* owner = nullptr);
