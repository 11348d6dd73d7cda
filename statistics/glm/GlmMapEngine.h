#pragma once
// The statistical map of a GLM's current contrast: a t map (plain, the
// conjunction of all contrasts, or random effects over subjects), an F map of
// the extra sum of squares of the tested predictors, or a two-set relative
// contribution map (colour bin + partial correlation). Qt-free.

#include "document/GlmState.h"

#include <string>
#include <vector>

namespace gy {

enum GlmMapType { GlmMapT = 1, GlmMapContribution = 3, GlmMapF = 4 };

struct GlmMapResult {
    std::vector<float> values;  // one per voxel of the stack
    int mapType = GlmMapT;
    int df1 = 0;
    int df2 = 0;
    float lower = 4.0f;
    float upper = 8.0f;
    int lags = 0;                   // a two-set map: 20 bins
    bool binInterpolation = true;   // off for a two-set map by significance
    int randomEffectsDF = 0;        // a random-effects t map: the subjects weighed less one
    std::string name;               // "<GLM-t>", "<GLM-F>" or "<GLM-RC>"
};

// Computes the map from the stack (glm.voxels voxels, glm.MapCount() maps).
// Writes set1Predictors, set2Predictors, subjects and (fewer than three
// subjects) switches random effects off. A random-effects t is the one-sample
// t over the subjects the contrast weighs (their number less one degrees of
// freedom); its conjunction is the smallest of the contrasts' t, as the
// fixed-effects conjunction is. False with the message when a model cannot be
// inverted or a random-effects contrast weighs fewer than two subjects;
// nothing else then changes.
bool ComputeGlmMapValues(GlmState& glm, const float* stack, GlmMapResult& result, std::string& message);

// The two-set bin of a relative contribution r (or a colour value): trunc((r
// + 1) * 10), clamped to 0..19.
int TwoSetBin(double r);
// Whether "Show extreme values only" hides a bin.
bool TwoSetBinHidden(int bin, float extremeValuesThreshold);
// An FMR slice stores a two-set value g + f as g + (1 - f).
float TwoSetSliceValue(float v);

}  // namespace gy
