/*
 * Measures the grey values of a 16-bit image and turns means and deviations into grey windows.
 * ComputeSTCImageStatistics works in one pass, so the threshold it derives from a corner of the
 * image must be ready before the first pixel is counted. Two functions make a window from one mean
 * and sd; STCProjectWindow sums over several images in Add and averages them in Window.
 */
#include "document/STCImageStatistics.h"

#include <algorithm>
#include <cmath>

STCImageStatistics ComputeSTCImageStatistics(const std::uint16_t* image, int rows, int columns,
                                             const STCStatisticsOptions& options)
{
    STCImageStatistics s;
    s.threshold = options.defaultThreshold;
    if (!image || rows <= 0 || columns <= 0)
        return s;

    // Side of the noise square in the top left corner: 256 columns give 32. With 0 the default
    // threshold stays and counting starts at row 0.
    const int M = options.autoThresholding ? columns / 8 : 0;
    std::uint16_t minimum = 65535, maximum = 0;
    double noiseSum = 0.0, noiseSumSq = 0.0;
    double sum = 0.0, sumSq = 0.0;
    std::int64_t count = 0;
    std::uint32_t threshold = options.defaultThreshold;

    for (int i = 0; i < rows; ++i) {
        const std::uint16_t* row = image + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
        for (int j = 0; j < columns; ++j) {
            const std::uint16_t v = row[j];
            if (v < minimum)
                minimum = v;
            if (v > maximum)
                maximum = v;
            if (i < M && j < M) {
                noiseSum += v;
                noiseSumSq += static_cast<double>(v) * v;
            }
            // First pixel past the square's last row, still ahead of row M where counting starts.
            // A noise mean of 10 with variance 4 gives the threshold 10 + 5 * 2 = 20.
            if (M > 0 && i == M - 1 && j == M) {
                // The M x M noise sample is complete.
                const double n = static_cast<double>(M) * M;
                const double mean = noiseSum / n;
                const double var = std::max(0.0, noiseSumSq / n - mean * mean);
                const double t = std::floor(mean + 5.0 * std::sqrt(var));
                threshold = static_cast<std::uint32_t>(std::clamp(t, 0.0, 65535.0));
            }
            if (i >= M && v >= threshold) {
                sum += v;
                sumSq += static_cast<double>(v) * v;
                ++count;
            }
        }
    }

    s.minimum = minimum;
    s.maximum = maximum;
    s.threshold = static_cast<std::uint16_t>(threshold);
    s.count = count;
    if (count > 0) {
        const double mean = sum / static_cast<double>(count);
        s.sd = std::sqrt(std::max(0.0, sumSq / static_cast<double>(count) - mean * mean));
        s.mean = mean * options.brightnessScale;
    }
    return s;
}

STCGreyWindow STCTileWindow(double mean, double sd, double devScale)
{
    // The cap at the mean keeps low from falling below 0 for a mean that is not negative. Mean
    // 100.7, sd 20.3 and devScale 2 give d = 40.6 and, each part cut first, 60 to 140.
    double d = std::min(devScale * sd, mean);
    STCGreyWindow w;
    w.low = static_cast<int>(std::trunc(mean)) - static_cast<int>(std::trunc(d));
    w.high = static_cast<int>(std::trunc(mean)) + static_cast<int>(std::trunc(d));
    return w;
}

STCGreyWindow STCSingleImageWindow(double mean, double sd, double devScale)
{
    double d = std::min(devScale * sd, mean);
    STCGreyWindow w;
    w.low = std::max(0, static_cast<int>(std::trunc(mean - d)));
    // Cut after adding, unlike STCTileWindow: 100.7 + 40.6 gives 141, not 140.
    w.high = static_cast<int>(std::trunc(mean + d));
    if (static_cast<std::uint16_t>(w.low) == static_cast<std::uint16_t>(w.high))
        w.high += 1;
    return w;
}

void STCProjectWindow::Add(double mean, double sd)
{
    // The deviation is not capped at the mean here, so a low bound can go negative.
    const long long m = static_cast<long long>(std::trunc(mean));
    const long long d = static_cast<long long>(std::trunc(m_devScale * sd));
    m_low += m - d;
    m_high += m + d;
    ++m_count;
}

STCGreyWindow STCProjectWindow::Window() const
{
    STCGreyWindow w;
    if (m_count == 0)
        return w;
    w.low = static_cast<int>(m_low / m_count);
    w.high = static_cast<int>(m_high / m_count);
    return w;
}
