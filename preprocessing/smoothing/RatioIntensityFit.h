#pragma once
// The intensity inhomogeneity correction of the 8-bit anatomical volume from
// the ratio volume of the 3D FFT tool (FFTTools.h): a cubic polynomial (20
// Legendre terms, math/LegendreFit.h) is fitted to the ratio values of the
// half-resolution grid where the copy of the volume is above 10, evaluated on
// the full grid, and every intensity is divided by it.
//
// The ratio volume stores 10 + the ratio in percent. The offset is removed
// before the division: a ratio of 110 everywhere leaves the volume as it was.
// The fitted value is limited to 10 .. 215 (0 .. 205 %, at least 1 %), the
// result truncated and limited to 0 .. 225; values above 225 (segmentation
// and colour labels) are kept as they are.

#include <cstdint>
#include <string>
#include <vector>

namespace gy {

struct RatioFitRequest {
    const std::uint8_t* volume = nullptr;  // the 8-bit volume, dimX x dimY x dimZ
    int dimX = 0, dimY = 0, dimZ = 0;
    // The grid of every second voxel: (dimX / 2) x (dimY / 2) x (dimZ / 2)
    // values, x fastest.
    const std::uint8_t* half = nullptr;    // the voxels (2x, 2y, 2z) of the volume
    const std::uint8_t* ratio = nullptr;   // 10 + the ratio in percent
};

struct RatioFitResult {
    std::vector<std::uint8_t> corrected;
    std::vector<double> coefficients;  // 20, in the order of LegendreTerms
    std::vector<double> errors;
    int points = 0;                    // grid points whose copy value is above 10
    std::string report;                // "%7.3f  +- %7.3f\n" per coefficient
};

// The polynomial orders of the ratio fit (cubic: 20 terms).
inline constexpr int kRatioFitOrders = 4;

// Fits and corrects; the inputs are not changed. False with a message
// (result untouched): sizes the fit does not take (the rules of the
// white-matter fit, and an even number of slices), fewer points than terms, a
// fit that did not converge, or memory that runs out.
bool CorrectVMRInhomogeneityFromRatio(const RatioFitRequest& request, RatioFitResult& result, std::string& message);

}  // namespace gy
