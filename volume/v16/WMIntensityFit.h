#pragma once
// The "Presegmentation based" intensity inhomogeneity correction of the 16-bit
// volume: a smooth 3D polynomial (products of Legendre polynomials, every
// product of total degree at most the order) is fitted by least squares to the
// logarithm of the 16-bit intensities of the white-matter voxels (value 240 in
// the 8-bit volume), and the field P = exp(polynomial) is divided out
// (multiplicative model: V / (P / mean)) or subtracted (additive model:
// V - P + 10000).
//
// The fit runs on a half-resolution grid: every second row and column, and
// with 128 or more slices every second slice. The in-plane sizes must be equal
// and even (256 x 256 for the usual volume); at most 256 slices.

#include <cstdint>
#include <string>
#include <vector>

namespace gy {

struct WMFitRequest {
    const std::uint8_t* labels = nullptr;  // the 8-bit volume; 240 marks white matter
    const std::uint16_t* v16 = nullptr;    // the 16-bit volume, same grid
    int dimX = 0, dimY = 0, dimZ = 0;
    int order = 3;             // polynomial degree; 0 or less fits a linear polynomial
    bool multiplicative = true;
    bool keepField = false;    // also give the field scaled to 0..225 bytes
};

struct WMFitResult {
    std::vector<std::uint16_t> corrected;  // the corrected 16-bit volume
    std::vector<std::uint8_t> field;       // with keepField: the field as bytes 0..225
    std::vector<double> coefficients;      // fitted coefficients (basis order: a, then b, then c)
    std::vector<double> errors;            // their standard errors
    float whiteMatterMean = 0.0f;          // mean 16-bit value of the fitted voxels
    int points = 0;                        // white-matter voxels of the fit grid used
    std::string report;                    // "%7.3f  +- %7.3f\n" per coefficient
};

inline constexpr int kWMFitMaxOrder = 10;
inline constexpr int kWMFitMaxSlices = 256;

extern const char* const kWMFitNoSegmentation;  // "ERROR: No segmentation specified (this method requires an initial WM segmentation)."

// The number of basis functions of a polynomial order (order + 1 orders per
// axis, at least 2): D (D + 1) (D + 2) / 6.
int WMFitTermCount(int order);

// The sizes the intensity fits take: equal, even in-plane sizes of at least 4
// (every second row and column forms the fit grid) and at most 256 slices.
// False with a message otherwise.
bool CheckInhomogeneityFitSizes(int dimX, int dimY, int dimZ, std::string& message);

// The threads the intensity fits use.
int InhomogeneityFitThreads();

// Fits and corrects. The input is not changed. False with a message (result
// untouched): sizes the fit does not take (in-plane sizes unequal, odd or
// below 4; more than 256 slices), an order above kWMFitMaxOrder, no
// white-matter voxel on the fit grid (kWMFitNoSegmentation), fewer usable
// white-matter voxels than basis functions, a decomposition that did not
// converge, or memory that runs out. White-matter voxels whose 16-bit value is
// 0 have no logarithm and are left out of the fit.
//
// The fit (math/LegendreFit.h) takes its grid as a parameter: several fits may
// run at once.
bool FitWMIntensityPolynomial(const WMFitRequest& request, WMFitResult& result, std::string& message);

}  // namespace gy
