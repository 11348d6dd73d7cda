#pragma once
// The document's script methods of the ROI time-course windows and their
// event-related averaging plots: a voxel's course into a window of a name,
// windows moved and closed by name, the averaging of an .avg definition shown
// beside a window. They act on a volume with a VTC (".vmr" with volume time
// points) and do nothing for other documents, nor for a name no window has
// (names are compared case-sensitively).
//
// Offsets place a time-course window from the top-left corner of the 2D
// view's frame, and an averaging plot from the top-left corner of its
// time-course window, in screen pixels. A window system that does not let
// programs place their windows (Wayland) keeps the sizes only.

#include <string>
#include <vector>

class CGyroluxDoc;
class CROITimeCourseDlg;

// A window's place: offsets x, y and the size (a size below 1 keeps it).
struct TimeCourseWindowGeometry {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

// Whether the document is a volume with a VTC.
bool DocHasVolumeTimeCourse(const CGyroluxDoc& doc);

// The document's time-course windows of that name, oldest first.
std::vector<CROITimeCourseDlg*> TimeCourseWindowsNamed(CGyroluxDoc& doc, const std::string& name);

// The cursor goes to the voxel (script x is the slice, y the column, z the
// row, each clamped into the volume) and its course (or, with the map overlay
// on and not singleVoxel, its region's) goes into a window: a new one
// (newWindow, or while none is open), added to the newest (addToWindow) or
// replacing the newest window's last curve. A new window gets the name and,
// with geometry, the place relative to the view.
void DocShowTimeCourseOfVoxel(CGyroluxDoc& doc, int x, int y, int z, const std::string& name, bool singleVoxel,
                              const TimeCourseWindowGeometry* geometry, bool newWindow, bool addToWindow);

// Every window of the name moved to the offsets from the view's frame, sized
// and repainted.
void DocMoveTimeCoursePlot(CGyroluxDoc& doc, const std::string& name, const TimeCourseWindowGeometry& geometry);

// Every window of the name closed (it leaves the document's list).
void DocCloseTimeCoursePlot(CGyroluxDoc& doc, const std::string& name);

// Every time-course window of the document closed; the list is empty after.
void DocCloseAllTimeCoursePlots(CGyroluxDoc& doc);

// The first window of the name shows its control panel, takes the .avg
// definition (averaging on, a previous averaging plot dropped) and applies it,
// which opens a new averaging plot. With geometry the plot then shows every
// curve and takes that place relative to the window. False when the
// definition was refused (its message shown; averaging is off again).
bool DocShowEventRelatedAverage(CGyroluxDoc& doc, const std::string& name, const std::string& avgFile,
                                const TimeCourseWindowGeometry* geometry);

// The averaging plot of every window of the name that has one moved to the
// offsets from its window, sized and repainted.
void DocMoveEventRelatedAveragePlot(CGyroluxDoc& doc, const std::string& name,
                                    const TimeCourseWindowGeometry& geometry);
