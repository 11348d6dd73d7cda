#pragma once
// Slice scan time correction (Qt-free): the slices of a volume are acquired
// one after the other, InterSliceTime apart within one TR; every pixel's time
// course of a slice is interpolated at the fraction t of a TR by which its
// slice was acquired after the first acquired slice, so that all slices
// appear to have been acquired at the moment of the first one.

#include "preprocessing/slicetime/STCRunAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gy {

// The acquisition order: the direction and the two interleaved schemes
// ("Interleaved": the first pass begins with the first slice of the
// direction; "Interleaved 2": with the second). With both interleaved flags
// set, "Interleaved 2" counts.
struct SliceScanOrder {
    bool descending = false;
    bool interleaved = false;
    bool interleaved2 = false;
};

// The slice numbers (1 .. slices) in the order of their acquisition.
std::vector<int> SliceAcquisitionSequence(int slices, const SliceScanOrder& order);
// The name of the order ("ascending", "descending interleaved 2", ...).
std::string SliceScanOrderName(const SliceScanOrder& order);

// Whether a run may be corrected in that order: "" when the run records no
// order of acquisition (its slice position file, found by the project's
// name, has none) or the one it records is this one; otherwise the refusal,
// naming both orders and the file. A position file whose record is damaged
// is named too.
std::string SliceScanOrderRefusal(const std::string& projectPath, int slices, const SliceScanOrder& order);

// The named order the run records (its slice position file), where it
// records one that is one of the six; false otherwise.
bool RecordedSliceScanOrder(const std::string& projectPath, int slices, SliceScanOrder& order);

// The 0-based place k of slice s (1 .. slices) in that sequence; -1 for a
// slice outside 1 .. slices.
int SliceAcquisitionPosition(int slice, int slices, const SliceScanOrder& order);
// t = k x InterSliceTime / TR, each step in single precision.
float SliceTimeOffset(int position, float interSliceTime, float tr);

// The six weights of the windowed sinc for the offset t, for the samples
// i = j - 3 .. j + 2 of new value j, in that order: w(d) at d = (j - i) - t,
// w(d) = 1 where |pi d| < 0.00001, else 0.5 (1 + cos(pi d / 4)) sin(pi d) /
// (pi d), pi d in single precision, the weight computed in double precision
// and kept as a float; then each is divided by their sum (in double
// precision, in order), so that they sum to 1.
std::array<float, 6> SincSliceTimingWeights(float t);

// The corrected time course of one pixel: in[0 .. volumes - 1] gives
// out[1 .. volumes - 1] (out[0] is not written):
//   linear: v_j = t I_(j-1) + (1 - t) I_j, computed as I_j + t (I_(j-1) - I_j)
//           in double precision (the same value);
//   sinc:   v_j = sum over i = j - 3 .. j + 2 of w I_i (double precision, in
//           that order) where 3 <= j and j + 3 < volumes, linear elsewhere.
// Each v_j is kept as a float, as the step's pixel array holds it.
void SliceTimingCourse(const std::uint16_t* in, std::size_t stride, int volumes, float t, bool sinc, float* out);

// A float of the pixel array stored as 16 bits: above 65535 becomes 65535,
// below 0 becomes 0, then 0.5 is added (double precision) and the result
// truncated.
std::uint16_t SliceTimingValue(float v);

// Corrects the images of one slice in place: images[0 .. volumes - 1] of
// `pixels` values each; image 0 is left as it is. threads: at least 1.
void CorrectSliceTiming(std::uint16_t* const* images, int volumes, std::size_t pixels, float t, bool sinc,
                        int threads);

struct SliceTimingOptions {
    SliceScanOrder order;
    float interSliceTime = 100.0f;  // milliseconds
    float tr = 3000.0f;             // milliseconds
    bool sinc = true;
};

// The whole step: the slice pass over the run (RunOverlappedSlicePass), each
// slice corrected with its own offset, the new set written under
// run.newPrefix.
PreprocessingStatus CorrectSliceScanTimes(const STCRunFiles& run, const SliceTimingOptions& options, int threads);

}  // namespace gy
