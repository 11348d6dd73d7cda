/*
 * Removes the straight-line trend from the time courses of a functional run or a VTC and, when the
 * high-pass is on, limits their spectra to a band of whole cycles per course. Both entry points
 * check the settings first, then build a TemporalCourseFilter, whose Filter shares out blocks of
 * courses among threads and overwrites each course in place. The two differ in how courses lie in
 * memory and in whether detrended values are rounded before the transform. Work arrays belong to
 * the filter, one set per worker, so one filter must not serve two Filter calls at the same time.
 */
#include "preprocessing/smoothing/TemporalFilters.h"

#include "platform/FormatText.h"

#include "math/FFT.h"
#include "math/LeastSquares.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>

namespace gy {

namespace {

// Courses filtered together by one thread before it takes the next block.
constexpr std::size_t kTemporalCourseBlock = 64;

// The value truncated toward zero and clamped to 0 .. top (NaN gives 0).
inline std::uint16_t CourseTruncClamp(float value, float top)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(value > 0.0f))
        return 0;
    // Tested before the cast, because converting a float outside the 16-bit range to an integer is
    // undefined.
    if (value >= top)
        return static_cast<std::uint16_t>(top);
    return static_cast<std::uint16_t>(value);
}

// R(scale x T(cycles)) x 2 with T(cycles) at most `most`: a position of the packed spectrum.
int TemporalCutOffPosition(double scale, float cycles, int most)
{
    // The cap makes an infinite or huge cut-off finite before the conversion to int.
    const double whole = std::min(std::trunc(static_cast<double>(cycles)), static_cast<double>(most));
    // Doubling turns a frequency into the index of its real part, as real and imaginary parts
    // alternate. With 200 volumes padded to 256 the scale is 1.28: 3 cycles give 3.84, rounded to
    // 4, so position 8.
    return 2 * static_cast<int>(std::floor(scale * whole + 0.5));
}

}  // namespace

// The result is a power of 2 above the number of volumes, so there is always some padding. 200
// volumes (log2 about 7.64) give 256, but 220 (about 7.78) would leave too small a margin by the
// 0.7 rule and give 512. An exact power doubles: 256 gives 512. A return of 0 means that no usable
// length exists.
int TemporalPaddedLength(int volumes)
{
    if (volumes < 1)
        return 0;
    const double l = std::log2(static_cast<double>(volumes));
    const double whole = std::floor(l);
    const int power = static_cast<int>(whole) + (l - whole <= 0.7 ? 1 : 2);
    return power > 30 ? 0 : 1 << power;
}

TemporalFilterLimits MakeTemporalFilterLimits(int volumes, const TemporalFilterSettings& settings)
{
    TemporalFilterLimits limits;
    limits.volumes = volumes;
    limits.padded = TemporalPaddedLength(volumes);
    if (limits.padded == 0)
        return limits;
    // The course sits in the middle of the padded buffer: 200 volumes in 256 start at 28.
    limits.offset = (limits.padded - volumes) / 2;
    // Padding lengthens the period, so a cut-off in cycles per course corresponds to
    // proportionally more cycles per buffer.
    const double scale = static_cast<double>(limits.padded) / static_cast<double>(volumes);
    limits.highPass = TemporalCutOffPosition(scale, std::max(settings.highPassCycles, 0.0f), volumes);
    limits.lowPass = TemporalCutOffPosition(scale, std::max(settings.lowPassCycles, 0.0f), volumes);
    return limits;
}

PreprocessingStatus CheckTemporalFilter(int volumes, const TemporalFilterSettings& settings)
{
    // Needed for detrending alone too, since one point does not determine a line.
    if (volumes < 2)
        return PreprocessingStatus::Failed(
            "ERROR: Removing a linear trend needs time courses of at least 2 volumes.");
    if (TemporalPaddedLength(volumes) == 0)
        return PreprocessingStatus::Failed("ERROR: The time courses are too long for the temporal filter.");
    // Without the high-pass the course is only detrended, so both cut-offs are ignored and need no
    // check.
    if (!settings.highPass)
        return {};
    const float high = settings.highPassCycles;
    if (!std::isfinite(high) || high < 0.0f || static_cast<double>(high) >= 0.5 * volumes)
        return PreprocessingStatus::Failed(
            "ERROR: The high-pass cut-off of " + GyFormatText("%g", double(high)) +
            " cycles per time course cannot be used: it must be from 0 to below half the number of volumes, "
            "below " + GyNumberText(0.5 * volumes) + " cycles per time course for " + std::to_string(volumes) +
            " volumes.");
    // Whole cycles per time course: a low-pass that is not above the
    // high-pass leaves no frequency but the zero frequency, a flat course.
    const float low = settings.lowPassCycles;
    // Cut-offs of 3.2 and 3.9 are refused, as both truncate to 3. An infinite low-pass is
    // accepted: it is later capped to a position beyond the spectrum, which leaves the upper
    // frequencies alone.
    if (std::isnan(low) || std::trunc(low) <= std::trunc(high))
        return PreprocessingStatus::Failed(ReversedCutOffsText(high, low));
    return {};
}

std::string ReversedCutOffsText(double highPass, double lowPass)
{
    return "ERROR: LowPass value must be greater than HighPass value! The low-pass cut-off of " +
           GyFormatText("%g", lowPass) + " is not above the high-pass cut-off of " + GyFormatText("%g", highPass) +
           ".";
}

// The work arrays of one thread: abscissae, values and weights of the line
// fit (1-based views over 0-based storage), the padded buffer, and a block of
// courses gathered side by side.
struct TemporalCourseFilter::Work {
    // The declaration order matters: the other sizes are taken from x, and the views below take
    // pointers into these arrays, which must therefore not be resized.
    std::vector<float> x, y, sig, buffer;
    std::vector<std::uint16_t> block;  // course k of the block, time t at [k x volumes + t]
    FloatVector xv, yv, sigv, bufferv;

    Work(int volumes, int padded)
        : x(static_cast<std::size_t>(volumes)), y(x.size()), sig(x.size(), 1.0f),
          buffer(static_cast<std::size_t>(padded)), block(kTemporalCourseBlock * x.size()),
          xv(x.data(), 1, volumes), yv(y.data(), 1, volumes), sigv(sig.data(), 1, volumes),
          bufferv(buffer.data(), 1, padded)
    {
        // The abscissa is the volume index from 0, the same t at which FilterCourse evaluates the
        // fitted line.
        for (int i = 0; i < volumes; ++i)
            x[static_cast<std::size_t>(i)] = static_cast<float>(i);
    }
};

TemporalCourseFilter::TemporalCourseFilter(int volumes, const TemporalFilterSettings& settings, CourseValues values,
                                           int threads)
    : m_limits(MakeTemporalFilterLimits(volumes, settings)), m_highPass(settings.highPass), m_values(values)
{
    const int workers = std::max(threads, 1);
    // A filter that only detrends gets an empty buffer, because FilterCourse returns before
    // touching it.
    for (int w = 0; w < workers; ++w)
        m_work.push_back(std::make_unique<Work>(volumes, m_highPass ? m_limits.padded : 0));
}

TemporalCourseFilter::~TemporalCourseFilter() = default;

// Fits a line to the course, subtracts it while restoring one constant level and, with the
// high-pass on, transforms the padded result, clears the frequencies outside the band and
// transforms back. The course is both input and output, so the original values are copied to y
// first.
void TemporalCourseFilter::FilterCourse(std::uint16_t* course, Work& work) const
{
    const int volumes = m_limits.volumes;
    float* y = work.y.data();
    double sum = 0.0;
    for (int t = 0; t < volumes; ++t) {
        const std::uint16_t v = course[t];
        y[t] = v;
        sum += v;
    }
    float a = 0.0f, b = 0.0f, siga = 0.0f, sigb = 0.0f, chi2 = 0.0f, q = 0.0f;
    // Two points leave the line without degrees of freedom, which only its
    // error estimates need.
    (void)FitStraightLine(work.xv, work.yv, volumes, work.sigv, 0, &a, &b, &siga, &sigb, &chi2, &q);
    // The line's value at the middle volume is added back after the subtraction, so the course
    // keeps its level instead of dropping to around zero. For 200 volumes that is the value at t =
    // 100.
    const float level = a + b * static_cast<float>(volumes / 2);
    constexpr float top = 65535.0f;  // runs and VTCs alike hold unsigned 16-bit values

    if (!m_highPass) {
        // The added 0.5 makes the truncation round to the nearest integer.
        for (int t = 0; t < volumes; ++t)
            course[t] =
                CourseTruncClamp(y[t] - (a + b * static_cast<float>(t)) + level + 0.5f, top);
        return;
    }

    const int n = m_limits.padded;
    const int o = m_limits.offset;
    float* buffer = work.buffer.data();
    // Both ends are padded with the mean of the original values, which lies close to the level of
    // the detrended course, so no large step arises at the borders. Zeros there would add a strong
    // edge to the spectrum.
    const float mean = static_cast<float>(sum / volumes);
    std::fill(buffer, buffer + o, mean);
    std::fill(buffer + o + volumes, buffer + n, mean);
    if (m_values == CourseValues::Run) {
        // The detrended values are stored as 16 bits and read back from there.
        for (int t = 0; t < volumes; ++t) {
            const std::uint16_t d = CourseTruncClamp(y[t] - (a + b * static_cast<float>(t)) + level + 0.5f, top);
            course[t] = d;
            buffer[o + t] = d;
        }
    } else {
        // VTC values enter the transform as floats, keeping their fractions and any values outside
        // the 16-bit range.
        for (int t = 0; t < volumes; ++t)
            buffer[o + t] = y[t] - (a + b * static_cast<float>(t)) + level;
    }
    RealFFT(work.bufferv, n, 1);
    // The low-pass frequency itself is removed, whereas the high-pass frequency is kept. With 200
    // volumes and cut-offs of 3 and 20 cycles the positions are 8 and 52, so frequencies 4 to 25
    // of the padded buffer survive.
    if (m_limits.lowPass < n)
        std::fill(buffer + m_limits.lowPass, buffer + n, 0.0f);
    // Element 1 holds the highest frequency, packed next to the zero frequency in element 0, so
    // neither range fill reaches it. Element 0 stays, which preserves the mean of the buffer.
    buffer[1] = 0.0f;
    // A position of 0 would give a reversed range and 2 an empty one; neither removes anything.
    if (m_limits.highPass > 2)
        std::fill(buffer + 2, buffer + std::min(m_limits.highPass, n), 0.0f);
    RealFFT(work.bufferv, n, -1);
    // The forward and inverse transforms together scale the values by n / 2, which is divided out
    // here.
    const float half = static_cast<float>(n / 2);
    for (int t = 0; t < volumes; ++t)
        course[t] = CourseTruncClamp(buffer[o + t] / half, top);
}

// Value t of course c is at data[c * courseStep + t * timeStep]. Progress, if given, advances once
// per block, not per course.
void TemporalCourseFilter::Filter(std::uint16_t* data, std::size_t count, std::size_t courseStep,
                                  std::size_t timeStep, StepProgress* progress)
{
    if (count == 0 || m_limits.volumes < 2)
        return;
    const std::size_t blocks = (count + kTemporalCourseBlock - 1) / kTemporalCourseBlock;
    // More workers than blocks would have nothing to do.
    const int workers = static_cast<int>(std::min<std::size_t>(m_work.size(), blocks));
    // Workers claim blocks by incrementing this counter, so each block is filtered by exactly one
    // of them and faster workers simply take more.
    std::atomic<std::size_t> next{0};
    RunParallelRanges(workers, workers, [&](int first, int end) {
        for (int w = first; w < end; ++w) {
            Work& work = *m_work[static_cast<std::size_t>(w)];
            for (std::size_t block = next++; block < blocks; block = next++) {
                const std::size_t first = block * kTemporalCourseBlock;
                const std::size_t last = std::min(count, first + kTemporalCourseBlock);
                // Contiguous courses are filtered where they lie, without the copy through the
                // block.
                if (timeStep == 1) {
                    for (std::size_t c = first; c < last; ++c)
                        FilterCourse(data + c * courseStep, work);
                } else {
                    // Courses far apart in time (the images of a slice) are
                    // gathered time point by time point first: reading them one
                    // by one would touch a new cache line, mostly of the same
                    // cache set, for every value.
                    const std::size_t volumes = static_cast<std::size_t>(m_limits.volumes);
                    const std::size_t n = last - first;
                    std::uint16_t* gathered = work.block.data();
                    for (std::size_t t = 0; t < volumes; ++t) {
                        const std::uint16_t* from = data + first * courseStep + t * timeStep;
                        for (std::size_t k = 0; k < n; ++k)
                            gathered[k * volumes + t] = from[k * courseStep];
                    }
                    for (std::size_t k = 0; k < n; ++k)
                        FilterCourse(gathered + k * volumes, work);
                    // The filtered values go back by the same index mapping, again one time point
                    // at a time.
                    for (std::size_t t = 0; t < volumes; ++t) {
                        std::uint16_t* to = data + first * courseStep + t * timeStep;
                        for (std::size_t k = 0; k < n; ++k)
                            to[k * courseStep] = gathered[k * volumes + t];
                    }
                }
                if (progress)
                    progress->UnitDone();
            }
        }
    });
}

PreprocessingStatus FilterRunCourses(const STCRunFiles& run, const TemporalFilterSettings& settings, int threads)
{
    if (PreprocessingStatus s = CheckTemporalFilter(run.volumes, settings); !s.ok)
        return s;
    // A filter, with its work arrays, for each slice the pass processes at once.
    std::vector<std::unique_ptr<TemporalCourseFilter>> filters;
    try {
        // Each filter holds work arrays for all threads, so memory grows with both numbers. They
        // are allocated before the pass starts, so a shortage is reported while the slice files
        // are still unchanged.
        for (int f = 0; f < (threads > 1 ? kOverlappedSlices : 1); ++f)
            filters.push_back(std::make_unique<TemporalCourseFilter>(run.volumes, settings, CourseValues::Run, threads));
    } catch (const std::bad_alloc&) {
        return PreprocessingStatus::Failed(std::string("ERROR: Insufficient memory!") + kNoSliceFileChanged);
    }
    const std::size_t pixels = run.ImageValues();
    return RunOverlappedSlicePass(run, threads, [&](int n, std::uint16_t* const* images) {
        // The images of a slice follow one another from images[0], so neighbouring courses are 1
        // apart and successive time points a whole image apart. The remainder gives consecutive
        // values of n different filters, which keeps slices in progress together from sharing work
        // arrays.
        filters[static_cast<std::size_t>(n) % filters.size()]->Filter(images[0], pixels, 1, pixels);
        return PreprocessingStatus();
    });
}

PreprocessingStatus FilterVtcCourses(const VtcGrid& vtc, const TemporalFilterSettings& settings, int threads)
{
    // An empty VTC counts as success; this must come before the check, which would refuse 0
    // volumes.
    if (vtc.volumes == 0 || vtc.Voxels() == 0)
        return {};
    if (PreprocessingStatus s = CheckTemporalFilter(vtc.volumes, settings); !s.ok)
        return s;
    if (!vtc.data)
        return PreprocessingStatus::Failed("ERROR: The document holds no VTC data.");
    std::unique_ptr<TemporalCourseFilter> filter;
    try {
        filter = std::make_unique<TemporalCourseFilter>(vtc.volumes, settings, CourseValues::Vtc, threads);
    } catch (const std::bad_alloc&) {
        return PreprocessingStatus::Failed("ERROR: Insufficient memory!");
    }
    const std::size_t voxels = vtc.Voxels();
    // The total must match the block count in Filter, which reports once per block: 1000 voxels
    // make 16 units.
    StepProgress progress(static_cast<long long>((voxels + kTemporalCourseBlock - 1) / kTemporalCourseBlock));
    // Each voxel's time course is contiguous here, so courses are vtc.volumes apart and time
    // points 1 apart.
    filter->Filter(vtc.data, voxels, static_cast<std::size_t>(vtc.volumes), 1, &progress);
    return {};
}

}  // namespace gy
