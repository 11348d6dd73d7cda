#include "preprocessing/smoothing/GaussianKernels.h"

#include "volume/filters/VolumeFilters.h"

#include <cmath>

namespace gy {

const char* const kFilterKernelTooLarge = "ERROR: Filter kernel too large, not supported!";
const char* const kFilterFWHMNotPositive = "ERROR: The FWHM of the Gaussian filter must be above 0.";

int GaussianHalfWidth(float fwhm)
{
    const float product = fwhm * 1.8f;
    if (!std::isfinite(product) || std::fabs(product) > 1.0e6f)
        return kGaussianMaxTaps;
    return static_cast<int>(static_cast<double>(product) + 0.5);
}

bool GaussianKernelFits(float fwhm)
{
    return 2 * GaussianHalfWidth(fwhm) + 1 <= kGaussianMaxTaps;
}

float GaussianSigma(float fwhm)
{
    return static_cast<float>(FilterSigma(static_cast<double>(fwhm)));
}

std::vector<float> GaussianKernel1D(float fwhm)
{
    return GaussianWeightsForSigma(static_cast<double>(GaussianSigma(fwhm)), GaussianHalfWidth(fwhm));
}

std::vector<float> GaussianKernelSquare(float fwhm)
{
    return GaussianKernelPlane(fwhm, fwhm).weights;
}

GaussianPlaneKernel GaussianKernelPlane(float fwhmX, float fwhmY)
{
    GaussianPlaneKernel k;
    const int hx = GaussianHalfWidth(fwhmX), hy = GaussianHalfWidth(fwhmY);
    if (hx < 0 || hy < 0)
        return k;
    const double sx = GaussianSigma(fwhmX), sy = GaussianSigma(fwhmY);
    const bool square = sx == sy && hx == hy;
    const int nx = 2 * hx + 1, ny = 2 * hy + 1;
    std::vector<double> w(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    double sum = 0.0;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double dx2 = double((i - hx) * (i - hx)), dy2 = double((j - hy) * (j - hy));
            double& weight = w[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i)];
            // One width: the distance's square over the one sigma, as the
            // square kernel has always been summed.
            weight = square ? std::exp(-(dx2 + dy2) / (2.0 * sx * sx))
                            : std::exp(-dx2 / (2.0 * sx * sx) - dy2 / (2.0 * sy * sy));
            sum += weight;
        }
    }
    k.halfX = hx;
    k.halfY = hy;
    k.weights.assign(w.size(), 0.0f);
    if (sum > 0.0)
        for (std::size_t n = 0; n < w.size(); ++n)
            k.weights[n] = static_cast<float>(w[n] / sum);
    return k;
}

PreprocessingStatus CheckGaussianKernel(float fwhm, bool used)
{
    if (!GaussianKernelFits(fwhm))
        return PreprocessingStatus::Failed(kFilterKernelTooLarge);
    if (used && !(fwhm > 0.0f))
        return PreprocessingStatus::Failed(kFilterFWHMNotPositive);
    return {};
}

}  // namespace gy
