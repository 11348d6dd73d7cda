#pragma once
// The Options of a ROI time-course window: its display settings (x scale,
// reference scale, axis label skips, the FFT band), the region's identification,
// the design file of the ROI GLM and its switches, and the actions that work
// on the window at once (FFT band-pass display, linear trend removal).
// Qt-free; the dialog binds its controls to ROIOptionsValues.

#include "view2d/timecourses/RegionTimeCourses.h"

#include <string>

namespace gy {

struct ROIOptionsValues {
    float fXScale = 0.0f;          // "XScale:"
    float fReferenceScale = 0.3f;  // "Scale reference func:"
    std::string strInfoSlice, strInfoX1, strInfoX2, strInfoY1, strInfoY2, strInfoPixels;
    int nFFTHigh = 32;
    int nFFTLow = 3;
    int nXSkip = 0;                // "X skip:"
    int nYSkip = 0;                // "Y skip:"
    std::string strDesignFile;     // "Design matrix file:" (only "Browse..." changes it)
    int bGLMGraphs = 1;
    int bGLMTables = 1;
    int bSerialCorrection = 0;
    int bAutocorrelationGraphs = 0;
    bool volumeDocument = false;   // the labels read "VOI infos" and the fourth coordinate is empty

    // The checks of the numbers (false with the message).
    bool Validate(std::string& message) const;
};

// The window's settings into the values (the design file is the document's).
ROIOptionsValues ROIOptionsFromWindow(const ROITimeCourseWindowData& w, bool volumeDocument,
                                      const std::string& designFile);
// After OK: the display settings into the window.
void ApplyROIOptions(const ROIOptionsValues& v, ROITimeCourseWindowData& w);

// "&FFT" / "Inverse FFT": the band into the window, the spectrum display
// toggled; switching it off asks the plot to band-pass the course at its next
// paint. The button's new text.
std::string ToggleROIFFT(ROITimeCourseWindowData& w, int low, int high);

// "&Linear trend" on the window's current curve: the least-squares line
// a + b x over x = 1 .. n is taken out and the level at n / 2 kept; the line
// is stored as the window's trend. False when the window has no curve or
// fewer than two points.
bool RemoveROILinearTrend(ROITimeCourseWindowData& w);

// The end of a long design file name stays visible: the selection the edit
// gets (from, to), or (-1, -1) for a name of 15 characters or fewer.
std::pair<int, int> ROIDesignFileSelection(const std::string& name);

} // namespace gy
