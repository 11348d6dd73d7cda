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

// Computes the map from the stack (glm.voxels voxels, glm.MapCount() maps)
// in double: t from the betas and (X'X)^-1, F and partial correlations from
// the betas' extra sums of squares, with the fit's residual sums of squares
// when the state holds them (else SST (1 - R^2) of the stack).
// Writes set1Predictors, set2Predictors, subjects and (fewer than three
// subjects) switches random effects off. A random-effects t is the one-sample
// t over the subjects the contrast weighs (their number less one degrees of
// freedom); its conjunction is the smallest of the contrasts' t, as the
// fixed-effects conjunction is. False with the message when a model cannot be
// inverted or a random-effects contrast weighs fewer than two subjects;
// nothing else then changes.
bool ComputeGlmMapValues(GlmState& glm, const float* stack, GlmMapResult& result, std::string& message);

// How far a stack without the fit's residual sums of squares (one read from
// a file) fixes them: its maps take SST (1 - R^2) with R in single
// precision, which is uncertain by about R ulp(R) / (1 - R^2) of itself. The
// fitted voxels where that exceeds `relative` (those whose fit explains
// nearly all of SST: a group of studies at far apart signal levels, fitted
// without z-transformation), and the largest such uncertainty. None when the
// state holds the fit's own sums.
struct GlmResidualPrecision {
    std::size_t fitted = 0;
    std::size_t imprecise = 0;
    double worst = 0.0;
};
GlmResidualPrecision GlmStackResidualPrecision(const GlmState& glm, const float* stack, double relative);
// The uncertainty of a residual sum of squares a stack read from a file is
// said to have beyond (1 %: a t uncertain by half a per cent).
constexpr double kGlmResidualTolerance = 0.01;

// The two-set bin of a relative contribution r (or a colour value): trunc((r
// + 1) * 10), clamped to 0..19.
int TwoSetBin(double r);
// Whether "Show extreme values only" hides a bin.
bool TwoSetBinHidden(int bin, float extremeValuesThreshold);
// An FMR slice stores a two-set value g + f as g + (1 - f).
float TwoSetSliceValue(float v);

}  // namespace gy
