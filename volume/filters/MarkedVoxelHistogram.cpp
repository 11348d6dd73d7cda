#include "volume/filters/MarkedVoxelHistogram.h"

#include "volume/filters/VolumeFilters.h"

#include <algorithm>

namespace gy {

const char* const kNotEnoughMarkedVoxelsMessage =
    "ERROR: Not enough voxels (N > 100) marked with \"blue\" color (intensity 240)!";

IntensityHistogram MarkedVoxelHistogram(const std::uint8_t* current, const std::uint8_t* reference,
                                        std::size_t voxels, int* count)
{
    IntensityHistogram h{};
    int n = 0;
    if (current && reference)
        for (std::size_t q = 0; q < voxels; ++q)
            if (current[q] == kMarkedVoxelValue && reference[q] < kHistogramBins) {
                ++h[reference[q]];
                ++n;
            }
    if (count)
        *count = n;
    return h;
}

void SmoothSequence(int* h, int count, const std::vector<float>& kernel, bool round)
{
    if (!h || count <= 0 || kernel.empty())
        return;
    const int n = int(kernel.size());
    const int R = n / 2;
    std::vector<float> s(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) {
        long double sum = 0.0L;
        for (int t = 0; t < n; ++t) {
            const int q = p + t - R;
            const int value = (q < 0 || q >= count) ? h[p] : h[q];
            sum += static_cast<long double>(kernel[std::size_t(t)]) * value;
        }
        s[std::size_t(p)] = static_cast<float>(sum);
    }
    for (int p = 0; p < count; ++p)
        h[p] = static_cast<int>(round ? double(s[std::size_t(p)]) + 0.5 : double(s[std::size_t(p)]));
}

void SmoothHistogram(int* histogram, int count)
{
    static const std::vector<float> kernel = GaussianWeights(10.0, 18);
    SmoothSequence(histogram, count, kernel, true);
}

bool BeatsItsThirds(const int* h, int n)
{
    const float third = 0.33333334f;
    const float value = float(h[n]);
    return value > float(h[n - 1] + h[n - 2] + h[n - 3]) * third &&
           value > float(h[n + 1] + h[n + 2] + h[n + 3]) * third;
}

bool FindHistogramPeak(int start, int end, const int* histogram, int size, int* out)
{
    if (!histogram || size < 7)
        return false;
    // Only bins with three neighbours on either side are tested.
    const int first = 3, last = size - 4;
    if (start < end) {
        const int n0 = std::max(start - 1, 3);
        for (int n = n0 + 1; n < end && n <= last; ++n)
            if (n >= first && BeatsItsThirds(histogram, n)) {
                if (out)
                    *out = n;
                return true;
            }
    } else {
        const int n0 = std::min(start + 1, size - 4);
        for (int n = n0 - 1; n > end && n >= first; --n)
            if (n <= last && BeatsItsThirds(histogram, n)) {
                if (out)
                    *out = n;
                return true;
            }
    }
    return false;
}

namespace {

// Whether some bin strictly between a and b (a < b) lies lower than both.
bool ValleyBetween(const int* h, int a, int b)
{
    const int floor = std::min(h[a], h[b]);
    for (int n = a + 1; n < b; ++n)
        if (h[n] < floor)
            return true;
    return false;
}

}  // namespace

GreyWhitePeakPair FindGreyWhitePeakPair(const int* h, int size)
{
    GreyWhitePeakPair p;
    if (!h)
        return p;
    p.foundGrey = FindHistogramPeak(40, 180, h, size, &p.grey);
    p.foundWhite = FindHistogramPeak(200, 40, h, size, &p.white);
    if (!p.foundGrey)
        return p;
    if (p.foundWhite && p.white > p.grey && ValleyBetween(h, p.grey, p.white))
        return p;
    // The brightest bins, which the search from 200 does not look at.
    int top = -1;
    for (int n = 201; n < size; ++n)
        if (top < 0 || h[n] >= h[top])
            top = n;
    if (top > p.grey && top >= 3 && float(h[top]) > float(h[top - 1] + h[top - 2] + h[top - 3]) * 0.33333334f &&
        ValleyBetween(h, p.grey, top)) {
        p.white = top;
        p.foundWhite = true;
        return p;
    }
    p.foundWhite = false;
    p.white = -1;
    return p;
}

}  // namespace gy
