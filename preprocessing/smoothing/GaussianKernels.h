#pragma once
// The Gaussian kernels of the smoothing of functional data (Qt-free).
//
// They share the weights of the anatomical volume's Gaussian
// (volume/filters/VolumeFilters.h) and differ from it in three points, kept
// here on purpose:
//   - half-width h = integer part of (FWHM x 1.8 + 0.5), the product formed in
//     single precision (the volume filter truncates FWHM x 1.8);
//   - sigma = FWHM / sqrt(8 ln 2) is kept in single precision;
//   - at most 101 taps (h <= 50, an FWHM below about 28.06), against 51.
// The edge rule of the passes (a position outside the data contributes the
// centre sample) and their clamps are in GaussianSmoothing.h.

#include "preprocessing/slicetime/STCRunAccess.h"

#include <vector>

namespace gy {

// The longest kernel side.
constexpr int kGaussianMaxTaps = 101;

// The messages of a refused kernel.
extern const char* const kFilterKernelTooLarge;    // "ERROR: Filter kernel too large, not supported!"
extern const char* const kFilterFWHMNotPositive;  // "ERROR: The FWHM of the Gaussian filter must be above 0."

// h = integer part of (fwhm x 1.8f + 0.5). A width that is not a finite number
// of reasonable size gives kGaussianMaxTaps (a kernel that never fits).
int GaussianHalfWidth(float fwhm);
// Whether the kernel has at most 101 taps (2h + 1 <= 101).
bool GaussianKernelFits(float fwhm);
// sigma = fwhm / sqrt(8 ln 2), computed in double and kept as a float.
float GaussianSigma(float fwhm);

// The 2h + 1 weights exp(-(k - h)^2 / (2 sigma^2)), k = 0 .. 2h, each divided
// by their sum (double precision), kept as floats. fwhm must be above 0.
std::vector<float> GaussianKernel1D(float fwhm);
// The (2h + 1)^2 weights exp(-((i - h)^2 + (j - h)^2) / (2 sigma^2)) at
// [j (2h + 1) + i] (j the row offset, i the column offset), divided by
// their sum taken row by row, kept as floats.
std::vector<float> GaussianKernelSquare(float fwhm);

// The kernel of an image whose pixels differ in size along x and y: an FWHM
// in pixels along each axis, each with its own sigma and half-width (hx, hy).
// weights: (2hy + 1) rows of (2hx + 1) values,
// exp(-(i - hx)^2 / (2 sx^2) - (j - hy)^2 / (2 sy^2)) at [j (2hx + 1) + i],
// divided by their sum taken row by row; equal FWHMs give
// GaussianKernelSquare's weights exactly.
struct GaussianPlaneKernel {
    int halfX = -1, halfY = -1;
    std::vector<float> weights;

    int TapsX() const { return 2 * halfX + 1; }
    int TapsY() const { return 2 * halfY + 1; }
    bool Valid() const
    {
        return halfX >= 0 && halfY >= 0 &&
               weights.size() == static_cast<std::size_t>(TapsX()) * static_cast<std::size_t>(TapsY());
    }
};
GaussianPlaneKernel GaussianKernelPlane(float fwhmX, float fwhmY);

// The check of one kernel before anything is done: every kernel a step
// computes must fit (kFilterKernelTooLarge); the kernel the step uses must
// also have an FWHM above 0 (kFilterFWHMNotPositive).
PreprocessingStatus CheckGaussianKernel(float fwhm, bool used);

}  // namespace gy
