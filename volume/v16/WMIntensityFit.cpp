#include "volume/v16/WMIntensityFit.h"
#include "platform/Processors.h"

#include "math/LegendreFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <thread>

namespace gy {

const char* const kWMFitNoSegmentation =
    "ERROR: No segmentation specified (this method requires an initial WM segmentation).";

namespace {

constexpr std::uint8_t kWhiteMatter = 240;

}  // namespace

int WMFitTermCount(int order)
{
    return LegendreTermCount(std::max(order + 1, 2));
}

bool CheckInhomogeneityFitSizes(int dimX, int dimY, int dimZ, std::string& message)
{
    if (dimX != dimY || dimX % 2 != 0 || dimX < 4 || dimZ < 1) {
        message = "ERROR: The inhomogeneity correction needs a volume of equal, even in-plane sizes (" +
                  std::to_string(dimX) + " x " + std::to_string(dimY) + ").";
        return false;
    }
    if (dimZ > kWMFitMaxSlices) {
        message = "ERROR: The inhomogeneity correction takes volumes of at most 256 slices (this one has " +
                  std::to_string(dimZ) + ").";
        return false;
    }
    return true;
}

int InhomogeneityFitThreads()
{
    return static_cast<int>(std::clamp(AllowedProcessorCount(), 1u, 4u));
}

bool FitWMIntensityPolynomial(const WMFitRequest& rq, WMFitResult& result, std::string& message)
{
    if (rq.labels == nullptr || rq.v16 == nullptr || rq.dimX <= 0 || rq.dimY <= 0 || rq.dimZ <= 0) {
        message = "ERROR: No original 16 bit data set loaded!";
        return false;
    }
    if (!CheckInhomogeneityFitSizes(rq.dimX, rq.dimY, rq.dimZ, message))
        return false;
    if (rq.order > kWMFitMaxOrder) {
        message = "ERROR: The order of the fit polynomial must not exceed " + std::to_string(kWMFitMaxOrder) + ".";
        return false;
    }
    const int size = rq.dimX;
    const std::size_t sx = static_cast<std::size_t>(size);
    const std::size_t slice = sx * sx;
    const std::size_t voxels = slice * static_cast<std::size_t>(rq.dimZ);
    const int grid = size / 2;
    const int step = rq.dimZ >= 128 ? 2 : 1;
    const int planes = rq.dimZ >= 128 ? rq.dimZ / 2 : rq.dimZ;
    const int orders = std::max(rq.order + 1, 2);
    const int terms = WMFitTermCount(rq.order);

    try {
        // The white-matter points of the fit grid (linear grid index from 0).
        std::vector<std::uint32_t> indices;
        std::vector<float> values;
        int whiteMatter = 0;
        double sum = 0.0;
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < grid; ++y)
                for (int x = 0; x < grid; ++x) {
                    const std::size_t at = static_cast<std::size_t>(p) * static_cast<std::size_t>(step) * slice +
                                           static_cast<std::size_t>(2 * y) * sx + static_cast<std::size_t>(2 * x);
                    if (rq.labels[at] != kWhiteMatter)
                        continue;
                    ++whiteMatter;
                    const std::uint16_t v = rq.v16[at];
                    if (v == 0)
                        continue;  // no logarithm
                    indices.push_back(static_cast<std::uint32_t>(
                        x + static_cast<long long>(grid) * (y + static_cast<long long>(grid) * p)));
                    values.push_back(static_cast<float>(std::log(static_cast<double>(v))));
                    sum += v;
                }
        if (whiteMatter == 0) {
            message = kWMFitNoSegmentation;
            return false;
        }
        const int n = static_cast<int>(values.size());
        if (n < terms) {
            message = "ERROR: Too few white matter voxels with an intensity (" + std::to_string(n) +
                      ") for a polynomial of " + std::to_string(terms) + " terms.";
            return false;
        }
        const double mean = sum / n;

        // The fit on the half-resolution grid.
        LegendreFitResult fit;
        if (!FitLegendrePolynomial3D(LegendreGrid{grid, planes, orders}, indices.data(), values.data(),
                                     values.size(), InhomogeneityFitThreads(), fit, message))
            return false;
        indices = {};
        values = {};

        WMFitResult r;
        r.coefficients = fit.coefficients;
        r.errors = fit.errors;
        r.report = LegendreFitReport(fit.coefficients, fit.errors);
        r.whiteMatterMean = static_cast<float>(mean);
        r.points = n;

        // The correction on the full grid: the same normalised coordinates.
        const LegendreFieldEvaluator field(LegendreGrid{size, rq.dimZ, orders}, fit.coefficients);
        r.corrected.resize(voxels);
        std::vector<std::uint16_t> kept;
        if (rq.keepField)
            kept.resize(voxels);
        int fieldMin = 65535, fieldMax = 0;
        field.ForEachRow([&](std::size_t first, const double* row) {
            for (std::size_t x = 0; x < sx; ++x) {
                const double p = std::clamp(std::exp(row[x]), 1.0, 65535.0);
                const std::size_t at = first + x;
                if (rq.keepField) {
                    const int whole = static_cast<int>(p);
                    kept[at] = static_cast<std::uint16_t>(whole);
                    fieldMin = std::min(fieldMin, whole);
                    fieldMax = std::max(fieldMax, whole);
                }
                const double value = rq.v16[at];
                const double nv = rq.multiplicative ? value / (p / mean) : value - p + 10000.0;
                r.corrected[at] = static_cast<std::uint16_t>(std::clamp(nv, 0.0, 65535.0));
            }
        });
        if (rq.keepField) {
            // The field scaled so that its top lies at 225 and at least 225
            // field values span the bytes.
            const int lo = std::max(0, std::min(fieldMin, fieldMax - 225));
            const double span = static_cast<double>(fieldMax - lo);
            r.field.resize(voxels);
            for (std::size_t i = 0; i < voxels; ++i) {
                const double b = (kept[i] - lo) / span * 225.0;
                r.field[i] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 225.0));
            }
        }
        result = std::move(r);
        message.clear();
        return true;
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
}

}  // namespace gy
