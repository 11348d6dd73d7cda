#pragma once
// The files of the ROI time-course window, Qt-free: its curves saved as an
// .rtc of the older layout and curves appended from .rtc files of either
// layout, the shown course exported as text (.asc, plain or with the voxels
// of its VOI, raw or in percent signal change), and the auto/cross
// correlation function saved as text.

#include "view2d/timecourses/RegionTimeCourses.h"
#include "view2d/timecourses/RtcFile.h"

#include <string>
#include <vector>

namespace gy {

extern const char* const kROITooManyCourses;  // "Error: Too many ROI time courses to read!"
extern const char* const kROIAscOpenError;    // "Can not open file !"

// The index of the shown curve: min(curves - 1, max(Nr. - 1, 0)); -1 for a
// window without curves.
int ShownROICurveIndex(const ROITimeCourseWindowData& w);
// The shown course: the mean curve while "Average" is on, else the shown one.
const std::vector<float>& ShownROICourse(const ROITimeCourseWindowData& w);

// The window's curves as an .rtc file of the older layout with their sources
// and details. Every curve is written whole (all time points), whatever range
// the window shows, so that the file declares exactly what it holds and adds
// back into the window. False with a message for a window without curves.
bool MakeROICurvesRtc(const ROITimeCourseWindowData& w, RtcFile& out, std::string& message);
bool SaveROICurvesRtc(const ROITimeCourseWindowData& w, const std::string& path, std::string& message);

// Appends the curves of a file to the window (the last one becomes the shown
// curve). Refused with the message and nothing changed when the window would
// hold more than 101 curves, when the file's number of values differs from
// the window's time points, or when the file cannot be read.
bool AddROICurvesFromRtc(ROITimeCourseWindowData& w, const RtcFile& f, std::string& message);
bool AddROICurvesFromRtcFile(ROITimeCourseWindowData& w, const std::string& path, std::string& message);

// One voxel of the VOI of the shown curve with its 3D map value.
struct ROIAscVoxel {
    int x = 0, y = 0, z = 0;
    float value = 0.0f;
};
// The 8-bit 3D map value of a voxel as exported: (byte - 118) / 117.
float ROIAscMapValue(unsigned char byte);

// The text of the export of the drawn values: "%f" per value; with voxels
// (the voxel form) two empty lines, the voxel count, "%3i %3i %3i %f" per
// voxel, the number of time points and then the values. With "% signal
// change" on, each value is mapped linearly from "Min:" .. "Max:" onto the
// percent range the plot computed; a value axis of no extent ("Min:" equal to
// "Max:") is refused with a message.
bool FormatROIAscText(const ROITimeCourseWindowData& w, const std::vector<float>& values,
                      const std::vector<ROIAscVoxel>* voxels, std::string& text, std::string& message);
// Writes the plain form to a new file, or appends the voxel form.
bool SaveROIAscFile(const ROITimeCourseWindowData& w, const std::vector<float>& values,
                    const std::vector<ROIAscVoxel>* voxels, const std::string& path, std::string& message);

// The name the window keeps for a file chosen by its Browse buttons or typed
// into its fields: the whole path, made absolute against the current folder at
// the moment it is given, so that the window (and a later window of the same
// document) reads that file after another document made its own folder the
// current one ("" stays "").
std::string ROIWindowFileName(const std::string& given);

// The auto/cross correlation function of the correlation window: one line
// "%5i  %4.3f" per lag -L .. L (values at index lag + L).
std::string FormatCorrelogramAsc(const std::vector<float>& correlogram, int L);

// The second course of the correlation window from an .rtc file: the first
// n values of the first course (a design matrix: of its first predictor).
// Refused with the window's messages when the file does not fit.
bool ReadCorrelogramSecondCourse(const std::string& path, int n, std::vector<float>& course, std::string& message);

} // namespace gy
