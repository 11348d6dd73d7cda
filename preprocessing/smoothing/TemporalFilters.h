#pragma once
// Linear trend removal and the temporal high-pass filter in the frequency
// domain, on every time course of a functional run or a volume time course
// (Qt-free).
//
// Trend removal of a course y(0 .. N - 1): the least-squares line a + b i
// (FitStraightLine over i = 0 .. N - 1) is taken out and the line's value at
// the middle of the run kept, c = a + b (N / 2) (integer division):
// y'(i) = y(i) - (a + b i) + c, plus 0.5, truncated.
//
// The high-pass filter removes the trend the same way, then:
//   - the course sits at offset o = (n - N) / 2 of a buffer of n values (the
//     padded length, TemporalPaddedLength), every other place holding the
//     course's mean;
//   - forward RealFFT; the packed positions lp .. n - 1 (low-pass, when lp <
//     n), 1 (the frequency n/2) and 2 .. hp - 1 (high-pass, when hp > 2) are
//     set to 0, with hp = 2 R(n / N T(high-pass cycles)) and lp = 2 R(n / N
//     T(low-pass cycles)), T truncating, R rounding (0.5 added, truncated):
//     whole cycles per course, scaled to the padded length;
//   - inverse RealFFT; the value at time i is position o + i divided by n/2,
//     truncated toward zero.
// The zero frequency is never changed, so the course keeps its level.
//
// Runs and VTCs differ in their 16-bit conversions: in a run the detrended
// values are rounded and stored before the transform reads them back; in a
// VTC the detrended values stay floats. Every result of both is clamped to
// 0 .. 65535, the range of their unsigned 16-bit values.

#include "preprocessing/slicetime/STCRunAccess.h"
#include "preprocessing/smoothing/GaussianSmoothing.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gy {

class StepProgress;

// The padded length n of a course of N values: with L = log2 N and f = L -
// floor(L), 2^(floor(L) + 1) when f <= 0.7, else 2^(floor(L) + 2) (at least
// 23 % padding): 100 -> 128, 120 -> 256, 128 -> 256. 0 for N < 1.
int TemporalPaddedLength(int volumes);

// What a temporal step does with each course.
struct TemporalFilterSettings {
    bool highPass = false;       // false: trend removal alone; true: trend removal and the box filter
    float highPassCycles = 0.0f; // cut-off in cycles per time course (m_fHighPassCycles)
    float lowPassCycles = 0.0f;  // cut-off in cycles per time course (m_fLowPassCycles)
};

// Where the box filter cuts a course of N values: n, o, hp and lp as above
// (lp is at most 2n).
struct TemporalFilterLimits {
    int volumes = 0;
    int padded = 0;
    int offset = 0;
    int highPass = 0;
    int lowPass = 0;
};
TemporalFilterLimits MakeTemporalFilterLimits(int volumes, const TemporalFilterSettings& settings);

// Before any work: at least 2 volumes (a line needs two points); with the
// high-pass, a high-pass from 0 up to below N/2 cycles and a low-pass above
// it in whole cycles (T(low) > T(high)): a low-pass at or below the
// high-pass would leave the zero frequency alone, a flat course. The
// refusals name the cut-offs given.
PreprocessingStatus CheckTemporalFilter(int volumes, const TemporalFilterSettings& settings);
// "ERROR: LowPass value must be greater than HighPass value!" with the two
// cut-offs given (of any frequency-domain filter).
std::string ReversedCutOffsText(double highPass, double lowPass);

// The 16-bit conversions of a run or of a VTC.
enum class CourseValues { Run, Vtc };

// The filter of the courses of one length, with the work arrays of each
// thread (the line fit's three vectors and the padded buffer) allocated once.
class TemporalCourseFilter {
public:
    // Throws std::bad_alloc when the work arrays cannot be allocated. The
    // settings must have passed CheckTemporalFilter.
    TemporalCourseFilter(int volumes, const TemporalFilterSettings& settings, CourseValues values, int threads);
    ~TemporalCourseFilter();
    TemporalCourseFilter(const TemporalCourseFilter&) = delete;
    TemporalCourseFilter& operator=(const TemporalCourseFilter&) = delete;

    const TemporalFilterLimits& Limits() const { return m_limits; }

    // Filters `count` courses in place, course c's value at time t at
    // data[c x courseStep + t x timeStep], spread over the threads; each
    // finished block of courses counts once in `progress` (may be null). The
    // result does not depend on the number of threads.
    void Filter(std::uint16_t* data, std::size_t count, std::size_t courseStep, std::size_t timeStep,
                StepProgress* progress = nullptr);

private:
    struct Work;
    // One course of contiguous values.
    void FilterCourse(std::uint16_t* course, Work& work) const;

    TemporalFilterLimits m_limits;
    bool m_highPass;
    CourseValues m_values;
    std::vector<std::unique_ptr<Work>> m_work;
};

// The courses of a run by the slice pass (RunOverlappedSlicePass): each
// slice read, every pixel's course filtered (or its trend removed), the slice
// written to the new set.
PreprocessingStatus FilterRunCourses(const STCRunFiles& run, const TemporalFilterSettings& settings, int threads);

// Every voxel's course of a VTC in place; g_ComputingPercent follows the
// voxels. A VTC without volumes stays as it is.
PreprocessingStatus FilterVtcCourses(const VtcGrid& vtc, const TemporalFilterSettings& settings, int threads);

}  // namespace gy
