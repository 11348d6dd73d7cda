#pragma once
// What a mouse gesture on the time-course plot control points at, and the edits
// it makes to the reference function, the predictor rows, the value events of
// millisecond protocols and the t-test groups. Qt-free.
//
// Volume numbers are 1-based; the data arrays are 0-based (volume v at v - 1).
// Positions follow the geometry of each kind's painter: the time axis starts at
// `a` (K + 25 in kind 2, free / 2 + L in kinds 4 and 5, free / 2 in kind 7) and
// volume v covers the pixels a + (v - 1) x step .. a + v x step - 1.

#include "view2d/plots/PlotTypes.h"

#include <optional>
#include <utility>
#include <vector>

namespace gy {

struct PlotTimeAxis {
    int a = 0;     // left edge of the time axis
    int step = 1;  // pixels per volume
};

// The time axis of plot kind 2, 4, 5 or 7 on a W x H area with n points.
PlotTimeAxis PlotTimeAxisOf(int kind, int W, int H, int n);

// The volume under the pointer: the one whose column holds x (0 or less left
// of the axis), (x - a) / step + 1, so that a hover or click hits the band
// drawn under the pointer (a 0-based (x - a) / step against the 1-based
// intervals would hit the band one volume to the left).
int VolumeUnderPointer(int x, const PlotTimeAxis& axis);
// The volume of a click in the t-test plot: (x - K - 26) / step + 1.
int TTestClickVolume(int x, const PlotTimeAxis& axis);

struct PlotIntervalHit {
    int condition = -1;  // 0-based
    int interval = -1;   // 0-based
    bool Found() const { return condition >= 0; }
};

// The first interval (conditions in order, their intervals in order) that
// contains the pointer x: for a volume protocol the volume under the pointer
// lies in [start, end]; for a millisecond protocol the pixel position x - a
// lies between the pixel positions of the bounds.
PlotIntervalHit FindIntervalAt(const PlotProtocol& protocol, int x, const PlotTimeAxis& axis);
// The first interval containing the volume, millisecond bounds taken as
// volumes (the t-test click).
PlotIntervalHit FindIntervalInVolumes(const PlotProtocol& protocol, int volume);

// Interval i of condition c in volumes: millisecond bounds converted with
// MillisecondStartToVolume / MillisecondEndToVolume.
std::pair<int, int> IntervalInVolumes(const PlotProtocol& protocol, const PlotCondition& c, int i);

// The segment under the pointer (1-based first and last volume, not limited)
// for the segment size S and offset O: with O < 1 the segments are
// S k + 1 .. S (k + 1), else S (k - 1) + O + 1 .. O + S k.
std::pair<int, int> SegmentUnderPointer(int x, const PlotTimeAxis& axis, int S, int O);

// The edits of the reference function and of a predictor row. A volume of
// the reference may have no value (left out of the correlation); every
// volume of a predictor has one, negative values and -1 included.
//
// Sets the points first .. last (1-based, limited to 1 .. n) to v.
void SetPoints(float* data, int n, int first, int last, float v);
void SetPoints(std::optional<float>* data, int n, int first, int last, std::optional<float> v);
// The right-click rule: every point of first .. last becomes 1; with Shift a
// point grows by 0.1 instead (a reference point without a value becomes 1).
void RaisePoints(float* data, int n, int first, int last, bool shift);
void RaisePoints(std::optional<float>* data, int n, int first, int last, bool shift);

// The edit of CTimeCoursePlot::SetConditionValue for a volume protocol: every
// point of every interval of condition c (limited to 1 .. n) of the target
// gets v; with Shift a value 0 leaves a reference point without a value (a
// predictor point 0), and a value 1 makes a point grow by 0.1 (a reference
// point without a value becomes 1).
void ApplyConditionValue(const PlotProtocol& protocol, int c, float v, bool shift, float* predictor, int n);
void ApplyConditionValue(const PlotProtocol& protocol, int c, float v, bool shift, std::optional<float>* reference,
                         int n);
// The same for a millisecond protocol: the event of the row (999999 for the
// reference) with the interval's start and end gets (int)(v x 1000 + 0.5), or
// a new event is appended.
void ApplyConditionEvents(const PlotProtocol& protocol, int c, float v, int row, std::vector<PlotEvent>& events);
// CTimeCoursePlot::SetPredictorValueInIntervals for a volume protocol: for each
// interval of c, point max(1, start) + k - 1 (0-based) of the row gets v when
// it lies in the row.
void ApplyPredictorValueInIntervals(const PlotProtocol& protocol, int c, int k, float v, float* row, int n);
// The intervals of condition c in volumes, shifted by d and limited to 1 .. n,
// as the t-test dialog receives them ("from", "to"); an interval left without
// a volume of the run is dropped.
std::vector<std::pair<int, int>> TTestIntervalsOfCondition(const PlotProtocol& protocol, int c, int d, int n);

} // namespace gy
