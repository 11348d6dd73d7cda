#pragma once
// The ROI time-course windows of a document as the 2D view opens them: the
// time course of a voxel, of the supra-threshold region around it or of a
// volume of interest (VOI) from the document's volume time course, and of a
// rubber band on a functional project, each put into a new window, added to
// the newest window or replacing its last curve.
//
// The windows (CROITimeCourseDlg) live in this folder until the statistics
// subsystem takes them over; RegisterRegionTimeCourses fills the view's hooks
// that wait for them.

#include "platform/Hook.h"
#include "view2d/input/ViewROI.h"

#include <string>
#include <vector>

class CGyroluxDoc;
class CGyroluxView;
class CROITimeCourseDlg;
class QWidget;
struct ROITimeCourse;

// The document's linked surface window removes its patch m (a region shown
// on the surface); false when no surface window is linked. Filled by the
// surface window.
extern GyHook<bool(CGyroluxDoc& doc, int patch)> g_hookRemoveSurfacePatch;

// Fills the view's hooks for the time-course windows (the newest window's
// state, putting a course into a window, the rectangles drawn over a
// functional project). Called by RegisterView2D.
void RegisterRegionTimeCourses();

// The VTC geometry of the document's time courses (box, resolution, volumes).
gy::VtcGeometry VtcGeometryOfDocument(const CGyroluxDoc& d);

// The reader of the document's VTC voxel courses (from memory, or from the
// linked file).
gy::VtcTimeCourseReader VtcReaderOfDocument(CGyroluxDoc& doc, const gy::VtcGeometry& g);

// The VTC files of the studies of the document's multi-study GLM (empty
// while none is loaded). Filled by the GLM subsystem.
extern GyHook<std::vector<std::string>(const CGyroluxDoc& doc)> g_hookGLMStudyVTCFiles;
// The study VTC files replaced (after their relocation). Filled by the GLM
// subsystem.
extern GyHook<void(CGyroluxDoc& doc, const std::vector<std::string>& files)> g_hookSetGLMStudyVTCFiles;
// The study chosen in the list of referenced VTC files (the study spin with
// Shift): its index, or -1 when none was chosen. Filled by the ROI analysis.
extern GyHook<int(CGyroluxDoc& doc, QWidget* parent)> g_hookChooseGLMStudy;

// The document's open time-course windows, oldest first.
std::vector<CROITimeCourseDlg*> TimeCourseWindowsOf(CGyroluxDoc& doc);

// Puts a region's course into a window of the document (a new one, or the
// newest one); messages as the windows' rules say. Returns the window, or
// null when the course was refused.
CROITimeCourseDlg* PutTimeCourseIntoWindow(CGyroluxDoc& doc, const ROITimeCourse& course, QWidget* pView);

// The region of the ROI time course around a voxel, grown with the store's
// clusters walled off, stored in the document's cluster store. False when no
// region could be grown.
bool GrowRegionForROITimeCourse(CGyroluxView& view, int x, int y, int z);

// A volume of interest: voxels as (x, y, z) triples, in anatomical or in
// Talairach coordinates, optionally restricted to voxels whose map value passes.
struct VOISelection {
    std::vector<int> voxels;
    bool talairach = false;
    bool onlySignificant = false;
};

// The mean course of summed voxel courses (sum.voxels above 0) for a window in
// that mode, with the voxels' centre and their slot of the cluster store.
ROITimeCourse MeanROITimeCourse(const gy::VoxelCourseSum& sum, gy::ROIWindowMode mode, int clusterSlot);

// The mean time course of the VOI's voxels inside the VTC box, into a new
// window (bNewWindow) or replacing the newest window's last curve; the cursor
// moves to the VOI's centre. The VOI goes into a slot of the cluster store.
void ShowVOITimeCourse(CGyroluxView& view, const VOISelection& voi, int left, int top, int width, int height,
                       const std::string& name, bool bNewWindow, bool bGeometryGiven);
