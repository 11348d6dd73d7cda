#pragma once
// The map of a component map stack (a stack of file version 1: ICA results,
// or a GLM file of that kind): how much the predictors of the current
// contrast's two sets contribute at each voxel, as a contribution map, a
// two-set map with colour bins or a t map. For a volume the map is resampled
// straight into the VTC box at the volume's resolution (nearest voxel or
// trilinear, the inputs interpolated, not the result); for a functional
// project it is one value per slice pixel. Qt-free.

#include "document/GlmState.h"

#include <cstddef>
#include <string>
#include <vector>

namespace gy {

// Where the stack's voxels lie.
struct ContributionGrid {
    bool volume = true;
    // A volume: the VTC box and its resolution (stack voxel (i, j, k) at
    // (k * SY + j) * SX + i with SX = (xEnd - xStart) / resolution).
    int xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;
    int resolution = 0;
    // A functional project: its slice images.
    int dimX = 0, dimY = 0, slices = 0;

    int SX() const { return resolution > 0 ? (xEnd - xStart) / resolution : 0; }
    int SY() const { return resolution > 0 ? (yEnd - yStart) / resolution : 0; }
    int SZ() const { return resolution > 0 ? (zEnd - zStart) / resolution : 0; }
    // The voxels of the stack this grid holds.
    std::size_t StackVoxels() const;
    // The voxels of the box map (volume) or of all slice images (project).
    std::size_t MapVoxels() const;
};

struct ContributionMapResult {
    // A volume: the box map, (z - zStart) * W * H + (y - yStart) * W + (x -
    // xStart) with W = xEnd - xStart + 1, H = yEnd - yStart + 1. A project:
    // slice after slice of dimX * dimY values.
    std::vector<float> values;
    int mapType = 1;  // 1 t (or component values), 2 contribution, 3 two-set
    int df1 = 0;
    int df2 = 0;
    float lower = 4.0f;
    float upper = 8.0f;
    int lags = 0;                    // 20 for a two-set map
    bool lagShowCorrelation = false; // a project's type-2 map is shown as correlations
};

// Computes the map of the current contrast of glm.contrasts from the stack
// (glm.voxels voxels, n + 2 maps: R, SST, one value per predictor). In ICA
// mode the component values are the contributions and maxIcaValue is raised
// to the largest absolute one met (never lowered). glm.inverse becomes
// (X'X)^-1 of the design anew; set1Predictors and set2Predictors are written.
// False with the message when the stack does not fit the grid or memory runs
// out; then nothing else changes.
bool ComputeContributionMapValues(GlmState& glm, const float* stack, const ContributionGrid& grid, bool ica,
                                  bool interpolate, float& maxIcaValue, ContributionMapResult& result,
                                  std::string& message);

}  // namespace gy
