#pragma once
// The ROI time-course plot (plot kind 1), worked out as a scene: the curve of
// the selected ROI (or the pixel-weighted average of all ROIs) over the shown
// range, with the protocol as coloured bands or a segmentation grid, the
// reference function of an .rtc file, a percent-signal-change axis, a straight
// trend, and the curve drawn point by point, as segment or interval means, or
// as an amplitude spectrum; and the FFT band-pass that replaces a curve by its
// filtered version.
//
// Qt-free. The window's settings are ROIPlotSettings (the host's items, read
// and written back); the curves and work buffers are ROIPlotCurves (the plot
// control's own members); what the painter asks of its host in the middle of a
// paint goes through IROIPlotActions. Integer quantities follow the C rules
// the plot was designed with (integer divisions of ints, products with reals
// truncated toward zero).

#include "document/ReferenceCourse.h"
#include "view2d/plots/PlotEditing.h"
#include "view2d/plots/PlotTypes.h"

#include <array>
#include <string>
#include <vector>

namespace gy {

// Curves and info entries a time-course window holds.
inline constexpr int kMaxROICourses = 101;

// Per ROI: pixel count, slice, X1, X2, Y1, Y2 of its bounding box (for volume
// data: voxel count, cluster, X, Z, Y and an empty sixth entry).
struct ROIInfoTables {
    std::array<int, kMaxROICourses> pixels{};
    std::array<int, kMaxROICourses> slice{};
    std::array<int, kMaxROICourses> x1{};
    std::array<int, kMaxROICourses> x2{};
    std::array<int, kMaxROICourses> y1{};
    std::array<int, kMaxROICourses> y2{};
};

// The items of the time-course window that the plot reads and writes (the
// captions of the window in quotes).
struct ROIPlotSettings {
    int m_nFirstTime = 1;         // "First time:" (1-based)
    int m_nLastTime = 20;         // "Last time:"
    int m_nSegmentSize = 10;      // "Size:"
    int m_nSegmentOffset = 0;     // "Offset:"
    int m_nScaleMax = 0;          // "Max:"
    int m_nScaleMin = 0;          // "Min:"
    int m_bShowGrid = 1;          // "Show grid"
    int m_bSegmentMean = 0;       // "Segment mean"
    int m_bUseProtocol = 0;       // "Use protocol"
    int m_nShift = 1;             // "Shift:"
    int m_bAverage = 0;           // "Average"
    int m_nCurve = 0;             // "Nr.:" (1-based; 0 while "Average" is on)
    int m_nCurves = 0;            // number of ROIs
    int m_nLastShownCurve = 0;    // the number painted last
    std::string m_strInfoSlice, m_strInfoX1, m_strInfoX2, m_strInfoY1, m_strInfoY2, m_strInfoPixels;
    int m_bDisplayReference = 0;  // "Display reference"
    std::string m_strReferenceFile;
    int m_bPercentSignalChange = 0;  // "% signal change"
    float m_fPercentMin = 0.0f;      // lower and upper percent of the y range (written)
    float m_fPercentMax = 0.0f;
    int m_bShowCorrelation = 0;   // "corr, p"
    float m_fCorrR = 0.0f;
    float m_fCorrP = 0.0f;
    float m_fXScale = 0.0f;       // pixels per time point; -k means 1/k
    float m_fReferenceScale = 0.3f;  // share of the plot height of the reference
    int m_nXLabelSkip = 1;        // "X skip:"
    int m_nYLabelSkip = 1;        // "Y skip:"
    int m_nFFTLow = 3;            // band-pass, cycles per time course
    int m_nFFTHigh = 32;
    int m_bShowSpectrum = 0;      // amplitude spectrum instead of the curve
    int m_bApplyFilter = 0;       // band-pass the curve at the next paint (cleared then)
    float m_fTrendSlope = 0.0f;
    float m_fTrendIntercept = -10000.0f;  // -10000 or less: no trend
    // The protocol copy (conditions and display colours).
    PlotProtocol m_Protocol;
};

// What the plot reads of the window's document.
struct ROIPlotDocument {
    std::string extension;      // ".vmr", ".fmr", ...
    bool isVMR = false;         // extension ".vmr"
    // The document's protocol (time unit, TR and, for millisecond protocols,
    // the conditions drawn).
    PlotProtocol protocol;
};

// The plot control's own data.
struct ROIPlotCurves {
    int nTimePoints = 0;
    std::vector<std::vector<float>> courses;  // one per ROI, nTimePoints values each
    std::vector<float> average;               // weighted average of the ROIs
    ROIInfoTables info;
    ReferenceCourse rtcReference;             // the reference read from the .rtc file
    std::vector<float> fftBuffer;             // work buffers of the spectrum
    std::vector<float> spectrum;
    std::vector<float> shownValues;           // the values drawn last, in drawing order
    int rescale = 1;
};

// What the painter asks of its host while it paints.
class IROIPlotActions {
public:
    virtual ~IROIPlotActions() = default;
    // Reads the reference function of the .rtc file into curves.rtcReference
    // (messages shown by the callee); false when it cannot be used.
    virtual bool LoadReference(const std::string& fileName) = 0;
    // Leaves r and p of the shown curve against the reference in the settings.
    virtual void ComputeCorrelation() = 0;
    // Enables the "Nr.:" edit.
    virtual void EnableCurveNumber(bool enable) = 0;
    // Enables "% signal change" and "corr, p".
    virtual void EnableReferenceBoxes(bool enable) = 0;
    // Writes the settings into the window's controls.
    virtual void UpdateControls() = 0;
    // The event-related averaging step; false when the paint ends there.
    virtual bool EventRelatedAveraging() = 0;
};

// ---- pieces of the painter, tested on their own ----------------------------------

struct ROIPlotGeometry {
    int bottom = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int yTicks = 0;
    int plotHeight = 0;
    int yAxis = 0;
};
ROIPlotGeometry ComputeROIPlotGeometry(int W, int H);

// The automatic y range of the shown values (min from 30000, max from 0,
// compared as truncated integers; rounded to tens unless min < max < 10).
void ROIAutoRange(const float* values, int first, int last, int& yMin, int& yMax);

// The length N of the spectrum transform of n points: 2^(floor(log2 n) + 1),
// or 2^(floor(log2 n) + 2) when the fraction of log2 n exceeds 0.7. 0 for n < 1.
int ROISpectrumLength(int n);

// The forward real transform of the course padded to N points (the course in
// the middle, its mean on both sides), in RealFFT's packing.
std::vector<float> ROISpectrumTransform(const float* course, int n, int N);

// The amplitudes of a packed transform: entry 0 the zero frequency, entry N/2
// the highest, entries 1 .. N/2 - 1 the moduli of the complex pairs; then each
// frequency spread over two neighbouring points (entry w takes entry w / 2).
std::vector<float> ROIAmplitudeSpectrum(const std::vector<float>& transform);

// The band-pass of the course: its transform with the frequencies below Low
// and from High on (cycles per course) and the highest one removed, back in
// the time domain. The course is replaced; false (unchanged) when n < 1.
bool ROIBandPassFilter(float* course, int n, int low, int high);

// The weighted average of the ROIs (count x value over the pixel total),
// truncated and kept in 16 bits; total receives the pixel total.
std::vector<float> ROIWeightedAverage(const std::vector<std::vector<float>>& courses, const ROIInfoTables& info,
                                      int rois, int n, long long& total);

// The percent-signal-change baseline: the mean of the curve where the
// reference is exactly 0 (c0 points) and the sum where it is above 0 (c1);
// volumes without a value, and negative values, count in neither.
struct ROIBaseline {
    int c0 = 0;
    int c1 = 0;
    double base = 0.0;
    double activeSum = 0.0;
};
ROIBaseline ComputeROIBaseline(const float* curve, const std::optional<float>* reference, int n);

// One interval mean of "Segment mean" with "Use protocol".
struct ROIIntervalMean {
    int start = 0;  // volumes as in the protocol (before the shift)
    int end = 0;
    float mean = 0.0f;
};
// The means over the volumes start + shift .. end + shift that lie in
// 1 .. min(last, n), ordered by start (the earlier one first on ties);
// intervals without volumes are dropped.
std::vector<ROIIntervalMean> ROIProtocolIntervalMeans(const PlotProtocol& protocol, const float* curve, int n,
                                                      int last, int shift);

// The protocol interval under the pointer x of a kind-1 plot of W x H with n
// points, as the mouse-move highlight finds it, from the shown range and x
// scale the last paint wrote back: for a volume protocol the point
// p = (x - free / 2 - left) / s + first (truncated) lies in [start, end]; for
// a millisecond protocol the pixel position x - free / 2 - left + (first - 1) s
// lies between the pixel positions of the bounds, t -> (int)((t mod TRi) / TR
// s + 0.5) + (t div TRi) s. Conditions in order, their intervals in order.
PlotIntervalHit ROIPlotIntervalAt(const ROIPlotSettings& settings, const PlotProtocol& protocol, int n, int W,
                                  int H, int x);

// Paints kind 1 on a W x H area. Draws nothing (scene.drawn false) with fewer
// than 3 time points, and stops early when the averaging step says so.
PlotScene ROITimeCourseScene(ROIPlotSettings& settings, const ROIPlotDocument& doc, ROIPlotCurves& curves,
                             IROIPlotActions& actions, int W, int H);

} // namespace gy
