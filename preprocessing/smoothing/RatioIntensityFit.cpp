/*
 * Corrects uneven brightness in an 8-bit volume by fitting a smooth polynomial to a
 * half-resolution ratio volume and dividing the full volume by the fitted field. Sizes are checked
 * first, then the usable grid points are gathered, fitted and evaluated row by row at full
 * resolution. The outcome is built in a local result and moved to the caller at the end, so a
 * failure on the way leaves the caller's result untouched.
 */
#include "preprocessing/smoothing/RatioIntensityFit.h"

#include "math/LegendreFit.h"
#include "volume/v16/WMIntensityFit.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace gy {

bool CorrectVMRInhomogeneityFromRatio(const RatioFitRequest& rq, RatioFitResult& result, std::string& message)
{
    if (rq.volume == nullptr || rq.half == nullptr || rq.ratio == nullptr) {
        message = "ERROR: No anatomical data set for the inhomogeneity correction.";
        return false;
    }
    if (!CheckInhomogeneityFitSizes(rq.dimX, rq.dimY, rq.dimZ, message))
        return false;
    // The half grid has dimZ / 2 planes, so an odd count would leave the last slice without a
    // partner.
    if (rq.dimZ % 2 != 0) {
        message = "ERROR: The inhomogeneity correction needs an even number of slices (this volume has " +
                  std::to_string(rq.dimZ) + ").";
        return false;
    }
    // From here dimX stands for both sides of a slice; dimY is not read again.
    const int size = rq.dimX;
    const int grid = size / 2;
    const int planes = rq.dimZ / 2;
    const int terms = LegendreTermCount(kRatioFitOrders);
    const std::size_t sx = static_cast<std::size_t>(size);
    const std::size_t slice = sx * sx;
    const std::size_t voxels = slice * static_cast<std::size_t>(rq.dimZ);
    const std::size_t gridPoints =
        static_cast<std::size_t>(grid) * static_cast<std::size_t>(grid) * static_cast<std::size_t>(planes);
    try {
        std::vector<std::uint32_t> indices;
        std::vector<float> values;
        // i is the linear index on the half grid, x fastest, and indices and values stay paired by
        // position.
        for (std::size_t i = 0; i < gridPoints; ++i)
            if (rq.half[i] > 10) {
                indices.push_back(static_cast<std::uint32_t>(i));
                values.push_back(static_cast<float>(rq.ratio[i]));
            }
        if (indices.size() < static_cast<std::size_t>(terms)) {
            message = "ERROR: Too few voxels above the background (" + std::to_string(indices.size()) +
                      ") for a polynomial of " + std::to_string(terms) + " terms.";
            return false;
        }
        LegendreFitResult fit;
        if (!FitLegendrePolynomial3D(LegendreGrid{grid, planes, kRatioFitOrders}, indices.data(), values.data(),
                                     values.size(), InhomogeneityFitThreads(), fit, message))
            return false;
        RatioFitResult r;
        r.points = static_cast<int>(indices.size());
        // Assigning empty vectors frees the samples before the full-size output is allocated.
        indices = {};
        values = {};
        r.coefficients = fit.coefficients;
        r.errors = fit.errors;
        r.report = LegendreFitReport(fit.coefficients, fit.errors);

        const LegendreFieldEvaluator field(LegendreGrid{size, rq.dimZ, kRatioFitOrders}, fit.coefficients);
        r.corrected.resize(voxels);
        field.ForEachRow([&](std::size_t first, const double* row) {
            for (std::size_t x = 0; x < sx; ++x) {
                const std::uint8_t value = rq.volume[first + x];
                // Labels are copied before the division, so the field cannot shift them.
                if (value > 225) {
                    r.corrected[first + x] = value;
                    continue;
                }
                // The ratio in percent without the offset of 10.
                const double percent = std::max(std::clamp(row[x], 10.0, 215.0) - 10.0, 1.0);
                // The small allowance keeps a ratio that is 100 % up to
                // rounding from truncating v to v - 1.
                const double nv = value * 100.0 / percent + 1e-9;
                // The upper clamp keeps corrected intensities out of the label range above 225.
                // With a fitted value of 60 the ratio is 50 %: an intensity of 80 becomes 160,
                // while 200 would become 400 and is stored as 225.
                r.corrected[first + x] = static_cast<std::uint8_t>(std::clamp(nv, 0.0, 225.0));
            }
        });
        result = std::move(r);
        message.clear();
        return true;
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
}

}  // namespace gy
