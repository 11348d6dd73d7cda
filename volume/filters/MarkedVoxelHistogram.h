#pragma once
// Intensity histograms of the anatomical volume and their peaks: the
// histogram of reference intensities under the voxels marked "blue" (240),
// the Gaussian smoothing of a histogram (FWHM 10 bins) and the search for
// the first bin that stands out against the three bins on either side. The
// bridge removal's estimate and the automatic segmentation use the smoothed
// histogram and the peak search. Qt-free.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gy {

// Bins 0..225: intensities; 226..255 are labels and never counted.
constexpr int kHistogramBins = 226;
// The value of a marked voxel.
constexpr int kMarkedVoxelValue = 240;
// More than this many marked voxels are needed for a histogram.
constexpr int kMinMarkedVoxels = 100;

using IntensityHistogram = std::array<int, kHistogramBins>;

// The histogram of reference values v <= 225 under the voxels whose current
// value is exactly 240; count receives the number of voxels counted. Both
// buffers hold `voxels` bytes.
IntensityHistogram MarkedVoxelHistogram(const std::uint8_t* current, const std::uint8_t* reference,
                                        std::size_t voxels, int* count);

// The message when too few voxels were counted (count <= 100).
extern const char* const kNotEnoughMarkedVoxelsMessage;

// Smooths a sequence with a normalised kernel of 2R + 1 taps (R the half
// length): s[p] = sum_t w[t] h[p + t - R], a position outside 0..count - 1
// taking h[p]. The sums are formed in extended precision and stored as
// floats; h[p] becomes trunc(s[p] + 0.5) when `round`, else trunc(s[p]).
void SmoothSequence(int* h, int count, const std::vector<float>& kernel, bool round);

// The smoothing of a histogram: the 37-tap kernel of FWHM 10 bins, rounded.
void SmoothHistogram(int* histogram, int count);

// The first bin n from start toward end whose count exceeds a third (the
// float 0.33333334) of the sum of the three bins below it and a third of the
// sum of the three bins above it (both strict). Ascending (start < end): n
// from max(start - 1, 3) + 1 while n < end; descending (start >= end): n from
// min(start + 1, size - 4) - 1 while n > end. Bins whose three neighbours on
// either side do not all exist are never tested. Returns true and sets *out,
// or false with *out untouched.
bool FindHistogramPeak(int start, int end, const int* histogram, int size, int* out);

// Whether bin n beats a third of its three lower and of its three upper
// neighbours (the caller makes sure n - 3 and n + 3 are bins).
bool BeatsItsThirds(const int* h, int n);

// The grey and white matter peaks of a smoothed histogram of kHistogramBins
// bins: grey the first peak from bin 40 toward 180, white the first from 200
// toward 40. Where that white search ends on the grey peak itself (no bin
// between the two lies lower than both) or finds nothing, the white matter
// may sit at the top of the scale (an image scaled so that its white matter
// fills the brightest bins): then white is the fullest bin above 200 when it
// beats a third of its three lower neighbours and a valley parts it from the
// grey peak. A white peak that is the grey peak is not found.
struct GreyWhitePeakPair {
    bool foundGrey = false, foundWhite = false;
    int grey = -1, white = -1;
};
GreyWhitePeakPair FindGreyWhitePeakPair(const int* histogram, int size);

}  // namespace gy
