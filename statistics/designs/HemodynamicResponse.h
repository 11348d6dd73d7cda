#pragma once
// The haemodynamic response function of the reference time courses and
// predictors, and the reference that the correlation dialog's "Hemodynamic
// RF" button makes from a drawn box-car.
//
// Qt-free.

#include "document/ReferenceCourse.h"

#include <vector>

namespace gy {

// The kernel sampled at a step of `stepMs` milliseconds over a support of
// `support` steps: H = round(1.8 x support), 2H + 1 samples; with
// d = delta x 1000 / step and tau = tau x 1000 / step (delta and tau in
// seconds), h(k) = ((k - d) / tau)^2 exp(-(k - d) / tau) for k >= d, else 0,
// then divided by the sum. An empty kernel when it sums to zero.
std::vector<double> HemodynamicKernel(double stepMs, double support, double deltaSeconds, double tauSeconds);
// The kernels of the two protocol units: volumes (step TR, support 6.0,
// 23 samples) and milliseconds (step 1 ms, support 5000.0, 18001 samples).
std::vector<double> VolumeHemodynamicKernel(float TR, float deltaSeconds, float tauSeconds);
std::vector<double> MillisecondHemodynamicKernel(float deltaSeconds, float tauSeconds);

// A value segment of a reference drawn in a millisecond protocol.
struct HemodynamicEvent {
    unsigned startMs = 0;
    unsigned endMs = 0;  // exclusive
    int value = 0;       // amplitude x 1000
};

struct HemodynamicReferenceInput {
    bool milliseconds = false;  // the protocol's time unit
    bool model = true;          // convolve with the response function
    bool shift = false;         // shift by `shiftVolumes` instead
    float TR = 2000.0f;         // ms
    float deltaSeconds = 2.5f;
    float tauSeconds = 1.25f;
    int shiftVolumes = 1;
    std::vector<HemodynamicEvent> events;  // millisecond protocols
};

// Rewrites the reference (a value per volume, or none: a volume left out of
// the correlation):
//  - volume protocol with the model: every volume i with a value spreads
//    value x h(k) onto volume i + k, negative values as well (np.convolve of
//    the values, the volumes without one taken as 0); every volume with a
//    value takes the sum, the others keep none;
//  - volume protocol with the shift: reference[i] = old reference[i - shift],
//    no value where that volume does not exist;
//  - millisecond protocol with the model: the events fill a millisecond axis
//    of N x TR (whole ms) samples with their amplitudes, whatever their sign,
//    the convolution is taken at every volume start, and each volume inside an
//    event, round(start / TR) <= i < round(end / TR), takes it; other volumes
//    keep what they had;
//  - millisecond protocol with the shift: the events fill volumes
//    round(start / TR) + 1 .. round(end / TR) - 1 with their amplitude (others
//    0) and the reference becomes that axis shifted as above.
// Returns whether the millisecond form ran.
bool ApplyHemodynamicReference(ReferenceCourse& reference, const HemodynamicReferenceInput& in);

// The same settings applied to a predictor row of the GLM design (N values).
// Every value of a predictor is a value (a predictor has no "no value"
// mark: -1 is a level of a parametric or effect-coded predictor like any
// other):
//  - volume protocol with the model: the row becomes np.convolve(row, h) cut
//    to N, negative values spreading as positive ones do;
//  - volume protocol with the shift: row[t] = old row[t - shift], 0 where that
//    volume does not exist;
//  - millisecond protocol with the model: the events (the row's own) fill a
//    millisecond axis of N x trunc(TR) samples; every volume t takes the sum
//    of h(k) x axis(t x trunc(TR) - k) over 1 <= k <= 2H, whatever the sign
//    of the amplitudes;
//  - millisecond protocol with the shift: the events fill the volumes as the
//    reference's shift does, then the row is shifted as above (0 before the
//    shift).
// With neither flag the row is left unchanged.
void ApplyHemodynamicPredictor(std::vector<float>& row, const HemodynamicReferenceInput& in);

} // namespace gy
