#include "document/scanner/ScannerImage.h"
#include "platform/AddressSanitizer.h"

#include "app/core/Settings.h"

#include <algorithm>
#include <cmath>

ScannerStatisticsOptions ScannerStatisticsFromSettings(bool anatomicalDocument)
{
    ScannerStatisticsOptions o;
    o.autoThresholding = g_bAutoThresholding != 0;
    o.threshold = static_cast<std::uint16_t>(anatomicalDocument ? g_nAnatIntensityThreshold
                                                                : g_nFuncIntensityThreshold);
    o.brightnessScale = anatomicalDocument ? g_fAnatBrightnessScale : g_fFuncBrightnessScale;
    return o;
}

namespace {

typedef std::uint16_t StatLanes16 __attribute__((vector_size(16)));
typedef std::uint32_t StatLanes32 __attribute__((vector_size(32)));
typedef std::uint32_t StatHalf32 __attribute__((vector_size(16)));
typedef std::uint64_t StatLanes64 __attribute__((vector_size(32)));

// Minimum and maximum of the n values of a row and, when counted, the sum,
// sum of squares and number of those of at least `lowest`, eight values at a
// time. Whole numbers throughout, so the result does not depend on the order.
// Built for AVX2 as well (chosen at start where the processor has it).
#if defined(__x86_64__) && !GY_ADDRESS_SANITIZER
__attribute__((target_clones("avx2", "default")))
#endif
void StatisticsOfRow(const std::uint16_t* row, std::size_t n, bool counted, std::uint32_t lowest,
                     std::uint16_t& minimum, std::uint16_t& maximum, std::uint64_t& sum, std::uint64_t& sumSq,
                     std::int64_t& count)
{
    StatLanes16 lo = StatLanes16{} + minimum, hi = StatLanes16{} + maximum;
    StatLanes64 squares{};
    std::uint64_t rowSum = 0, rowCount = 0;
    const StatLanes32 low32 = StatLanes32{} + lowest;
    std::size_t j = 0;
    while (j + 8 <= n) {
        // Lane sums of at most 2^15 blocks of values below 2^16 stay below 2^31.
        const std::size_t end = std::min(n, j + (std::size_t(8) << 15));
        StatLanes32 sums{}, counts{};
        for (; j + 8 <= end; j += 8) {
            StatLanes16 v;
            __builtin_memcpy(&v, row + j, sizeof v);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
            if (!counted)
                continue;
            const StatLanes32 w = __builtin_convertvector(v, StatLanes32);
            const StatLanes32 keep = reinterpret_cast<StatLanes32>(w >= low32);  // all ones or zero
            const StatLanes32 kept = w & keep;
            sums += kept;
            counts -= keep;
            const StatLanes64 a = __builtin_convertvector(__builtin_shufflevector(kept, kept, 0, 1, 2, 3), StatLanes64);
            const StatLanes64 b = __builtin_convertvector(__builtin_shufflevector(kept, kept, 4, 5, 6, 7), StatLanes64);
            squares += a * a + b * b;
        }
        for (int k = 0; k < 8; ++k) {
            rowSum += sums[k];
            rowCount += counts[k];
        }
    }
    std::uint16_t mn = minimum, mx = maximum;
    for (int k = 0; k < 8; ++k) {
        mn = std::min<std::uint16_t>(mn, lo[k]);
        mx = std::max<std::uint16_t>(mx, hi[k]);
    }
    std::uint64_t rowSumSq = squares[0] + squares[1] + squares[2] + squares[3];
    for (; j < n; ++j) {
        const std::uint16_t v = row[j];
        mn = std::min(mn, v);
        mx = std::max(mx, v);
        if (counted && v >= lowest) {
            rowSum += v;
            rowSumSq += std::uint64_t(v) * v;
            ++rowCount;
        }
    }
    minimum = mn;
    maximum = mx;
    sum += rowSum;
    sumSq += rowSumSq;
    count += static_cast<std::int64_t>(rowCount);
}

}  // namespace

ScannerImageStatistics ComputeScannerImageStatistics(const std::uint16_t* pixels, int rows, int columns,
                                                     const ScannerStatisticsRule& rule,
                                                     const ScannerStatisticsOptions& options)
{
    ScannerImageStatistics s;
    s.threshold = options.threshold;
    if (!pixels || rows <= 0 || columns <= 0 || !options.compute) {
        if (rule.zeroSdIsOne)
            s.sd = 1.0;
        return s;
    }
    const int M = options.autoThresholding ? columns / 8 : 0;
    const std::size_t width = static_cast<std::size_t>(columns);

    // The noise sample is complete when row M - 1, column M is read, before any
    // pixel that can count; so the threshold is taken first.
    std::uint32_t threshold = options.threshold;
    if (rule.noiseSample && M > 0 && M <= rows) {
        double sum = 0.0, sumSq = 0.0;
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < M; ++j) {
                const double v = pixels[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)];
                sum += v;
                sumSq += v * v;
            }
        const double n = static_cast<double>(M) * static_cast<double>(M);
        const double mean = sum / n;
        const double sd = std::sqrt(std::max(0.0, sumSq / n - mean * mean));
        threshold = static_cast<std::uint32_t>(std::clamp(std::floor(mean + 5.0 * sd), 0.0, 65535.0));
    }

    // Whole-number sums (exact, and free of the dependency chain of a double
    // accumulator): at most 2^28 values of at most 65535 fit in 64 bits.
    std::uint16_t minimum = 65535, maximum = 0;
    std::uint64_t sum = 0, sumSq = 0;
    std::int64_t count = 0;
    const int firstCounted = rule.inclusive ? M : M + 1;
    const std::uint32_t lowest = rule.inclusive ? threshold : threshold + 1;
    for (int i = 0; i < rows; ++i) {
        const std::uint16_t* row = pixels + static_cast<std::size_t>(i) * width;
        StatisticsOfRow(row, width, i >= firstCounted, lowest, minimum, maximum, sum, sumSq, count);
    }
    s.minimum = minimum;
    s.maximum = maximum;
    s.threshold = static_cast<std::uint16_t>(threshold);
    s.count = count;
    s.sumSq = static_cast<double>(sumSq);
    if (count > 0) {
        const double mean = static_cast<double>(sum) / static_cast<double>(count);
        s.sd = std::sqrt(std::max(0.0, static_cast<double>(sumSq) / static_cast<double>(count) - mean * mean));
        s.mean = mean * options.brightnessScale;
    }
    if (rule.zeroSdIsOne && s.sd == 0.0)
        s.sd = 1.0;
    return s;
}

void HalveScannerImage(ScannerImage& image)
{
    if (image.rows != 512 || image.columns != 512 || image.pixels.size() != 512u * 512u)
        return;
    std::vector<std::uint16_t> half(256u * 256u);
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t j = 0; j < 256; ++j)
            half[i * 256 + j] = image.pixels[(2 * i) * 512 + 2 * j];
    image.pixels = std::move(half);
    image.rows = 256;
    image.columns = 256;
    image.halved = true;
}
