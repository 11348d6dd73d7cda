#include "preprocessing/smoothing/FFTTools.h"

#include "math/FFT.h"
#include "preprocessing/smoothing/SpatialFrequencyFilters.h"

#include <algorithm>
#include <cmath>

namespace gy {

const char* const kFFTVolumeSizeMessage = "ERROR: Anatomical .vmr must be a 256 x 256 x 256 data set !";

namespace {

bool IsFFTToolSide(int n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// The display byte of a value: limited to 10 .. 225 and truncated (NaN gives 10).
inline std::uint8_t FFTToolByte(double value)
{
    if (!(value > 10.0))
        return 10;
    if (value >= 225.0)
        return 225;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::string InverseFFTValues::Validate2D() const
{
    if (!IsBox() && nUpperLimit <= nLowerLimit)
        return "ERROR: The upper filter limit must lie above the lower limit (the width of the Gaussian is their "
               "difference).";
    return {};
}

std::string InverseFFTValues::Validate3D() const
{
    if (!IsBox() && nUpperLimit < kFFTHalfSide / 2 && nUpperLimit < 1)
        return "ERROR: The upper filter limit must be at least 1.";
    return {};
}

// ---- one slice ---------------------------------------------------------------------

bool CheckSliceSpectrumSize(int width, int height, std::string& message)
{
    if (IsFFTToolSide(width) && IsFFTToolSide(height))
        return true;
    message = "ERROR: The 2D FFT needs an image whose sides are powers of 2 (this one: " + std::to_string(width) +
              " x " + std::to_string(height) + ").";
    return false;
}

SliceSpectrum::SliceSpectrum(int width, int height)
    : m_width(width), m_height(height), m_data(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      m_speq(2 * static_cast<std::size_t>(height))
{
}

void SliceSpectrum::Forward(const std::uint8_t* pixels)
{
    for (std::size_t p = 0; p < m_data.size(); ++p)
        m_data[p] = pixels[p];
    std::fill(m_speq.begin(), m_speq.end(), 0.0f);
    (void)RealFFT3D(FloatTensor3(m_data.data(), 1, 1, 1, m_height, 1, m_width),
                    FloatMatrix(m_speq.data(), 1, 1, 1, 2 * m_height), 1, m_height, m_width, 1);
}

std::vector<float> SliceSpectrum::Magnitudes() const
{
    const int t = m_width / 2;
    const std::size_t columns = static_cast<std::size_t>(t) + 1;
    std::vector<float> m(static_cast<std::size_t>(m_height) * columns);
    for (int i = 1; i <= m_height; ++i) {
        // Row i (frequency i - 1) goes to display row H/2 - i, wrapped (from 1).
        const int shown = i < m_height / 2 ? m_height / 2 - i : m_height / 2 - i + m_height;
        float* out = m.data() + static_cast<std::size_t>(shown - 1) * columns;
        const float* in = m_data.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(m_width);
        for (int k = 0; k < t; ++k)
            out[k] = std::hypot(in[2 * k], in[2 * k + 1]);
        out[t] = std::hypot(m_speq[2 * static_cast<std::size_t>(i - 1)], m_speq[2 * static_cast<std::size_t>(i - 1) + 1]);
    }
    return m;
}

void SliceSpectrum::Display(std::uint8_t* out) const
{
    const int t = m_width / 2;
    const std::size_t columns = static_cast<std::size_t>(t) + 1;
    const std::vector<float> m = Magnitudes();
    // The range over the upper half of the column frequencies (1-based
    // columns W/4 .. W/2 of the computed ones).
    double mn = 1e10, mx = -1e10;
    for (int r = 0; r < m_height; ++r)
        for (int c = std::max(m_width / 4, 1); c <= t; ++c) {
            const double v = m[static_cast<std::size_t>(r) * columns + static_cast<std::size_t>(c - 1)];
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
    const double span = mx - mn;
    for (int y = 0; y < m_height; ++y) {
        const float* row = m.data() + static_cast<std::size_t>(y) * columns;
        std::uint8_t* pixel = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        for (int x = 0; x < m_width; ++x) {
            // Mirror about x = W/2; column 0 the frequency W/2.
            const int c = x == 0 ? t : (x < t ? t - x : x - t);
            const double v = row[c];
            pixel[x] = span > 0.0 ? FFTToolByte((v - mn) / span * 215.0 + 10.0) : (v > mn ? 225 : 10);
        }
    }
}

void SliceSpectrum::Inverse(const InverseFFTValues& values, std::uint8_t* out) const
{
    std::vector<float> data = m_data;
    std::vector<float> speq(m_speq.size(), 0.0f);
    const int u = values.nUpperLimit, v = values.nLowerLimit;
    const float zeroRe = data[0], zeroIm = data[1];
    if (values.IsBox()) {
        const bool lowPass = u < std::min(m_width, m_height) / 2;
        const bool highPass = v > 1;
        for (int i = 1; i <= m_height; ++i) {
            const int ay = SpectrumAxisFrequency(i, m_height);
            float* row = data.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(m_width);
            for (int j = 1; j <= m_width; ++j) {
                const int ax = SpectrumPackedFrequency(j);
                if ((lowPass && (ay >= u || ax >= u)) || (highPass && ay < v && ax < v))
                    row[j - 1] = 0.0f;
            }
        }
    } else {
        const std::vector<float> w = GaussianSpectrumWeights(m_height, m_width, v, static_cast<double>(u - v));
        for (std::size_t p = 0; p < data.size(); ++p)
            data[p] *= w[p];
    }
    data[0] = zeroRe;
    data[1] = zeroIm;
    (void)RealFFT3D(FloatTensor3(data.data(), 1, 1, 1, m_height, 1, m_width),
                    FloatMatrix(speq.data(), 1, 1, 1, 2 * m_height), 1, m_height, m_width, -1);
    const double scale = static_cast<double>(m_width) * static_cast<double>(m_height) / 2.0;
    for (std::size_t p = 0; p < data.size(); ++p)
        out[p] = FFTToolByte(data[p] / scale);
}

// ---- a 256^3 volume at half resolution -------------------------------------------

namespace {

constexpr std::size_t kFFTHalfVoxels =
    static_cast<std::size_t>(kFFTHalfSide) * kFFTHalfSide * kFFTHalfSide;

FloatTensor3 HalfTensor(std::vector<float>& data)
{
    return FloatTensor3(data.data(), 1, kFFTHalfSide, 1, kFFTHalfSide, 1, kFFTHalfSide);
}

FloatMatrix HalfCompanion(std::vector<float>& speq)
{
    return FloatMatrix(speq.data(), 1, kFFTHalfSide, 1, 2 * kFFTHalfSide);
}

}  // namespace

HalfVolumeSpectrum::HalfVolumeSpectrum()
    : m_half(kFFTHalfVoxels), m_data(kFFTHalfVoxels),
      m_speq(static_cast<std::size_t>(kFFTHalfSide) * 2 * kFFTHalfSide)
{
}

void HalfVolumeSpectrum::Forward(const std::uint8_t* volume)
{
    constexpr std::size_t side = kFFTVolumeSide;
    constexpr std::size_t half = kFFTHalfSide;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t z = 0; z < half; ++z)
        for (std::size_t y = 0; y < half; ++y) {
            const std::uint8_t* in = volume + (2 * z * side + 2 * y) * side;
            std::uint8_t* out = m_half.data() + (z * half + y) * half;
            for (std::size_t x = 0; x < half; ++x) {
                const std::uint8_t a = in[2 * x];
                out[x] = a;
                if (a > 10) {
                    sum += a;
                    ++count;
                }
            }
        }
    m_count = count;
    m_mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    const float fill = static_cast<float>(m_mean);
    for (std::size_t p = 0; p < kFFTHalfVoxels; ++p)
        m_data[p] = m_half[p] > 10 ? static_cast<float>(m_half[p]) : fill;
    std::fill(m_speq.begin(), m_speq.end(), 0.0f);
    (void)RealFFT3D(HalfTensor(m_data), HalfCompanion(m_speq), kFFTHalfSide, kFFTHalfSide, kFFTHalfSide, 1);
}

std::vector<std::uint8_t> HalfVolumeSpectrum::Inverse(const InverseFFTValues& values)
{
    constexpr int side = kFFTHalfSide;
    constexpr int packed = kFFTHalfSide / 2;  // complex elements along the packed axis
    std::fill(m_speq.begin(), m_speq.end(), 0.0f);
    const float zeroRe = m_data[0], zeroIm = m_data[1];
    const int upper = values.nUpperLimit, lower = values.nLowerLimit;
    if (values.IsBox()) {
        const bool lowPass = upper < side / 2;
        const bool ramp = lower > 1 && lower < side / 2;
        float* e = m_data.data();
        for (int i = 1; i <= side; ++i) {
            const int ai = SpectrumAxisFrequency(i, side);
            for (int j = 1; j <= side; ++j) {
                const int aj = SpectrumAxisFrequency(j, side);
                for (int k = 0; k < packed; ++k, e += 2) {
                    double f = 1.0;
                    if (lowPass && (ai >= upper || aj >= upper || k >= upper))
                        f = 0.0;
                    if (ramp && f != 0.0) {
                        // Near a zero-frequency plane of any axis the weight
                        // rises linearly from 0 to 1 over the lower limit; the
                        // farthest of those axes decides.
                        int farthest = -1;
                        for (const int a : {ai, aj, k})
                            if (a < lower)
                                farthest = std::max(farthest, a);
                        if (farthest >= 0)
                            f = static_cast<double>(farthest) / lower;
                    }
                    if (f != 1.0) {
                        e[0] = static_cast<float>(e[0] * f);
                        e[1] = static_cast<float>(e[1] * f);
                    }
                }
            }
        }
    } else {
        const std::vector<float> w = FirstOrderSpectrumWeights(side, upper, lower);
        for (std::size_t p = 0; p < w.size(); ++p) {
            m_data[2 * p] *= w[p];
            m_data[2 * p + 1] *= w[p];
        }
    }
    m_data[0] = zeroRe;
    m_data[1] = zeroIm;
    (void)RealFFT3D(HalfTensor(m_data), HalfCompanion(m_speq), side, side, side, -1);
    const double scale = static_cast<double>(kFFTHalfVoxels) / 2.0;
    std::vector<std::uint8_t> filtered(kFFTHalfVoxels);
    for (std::size_t p = 0; p < kFFTHalfVoxels; ++p)
        filtered[p] = m_half[p] < 11 ? 0 : FFTToolByte(m_data[p] / scale);
    return filtered;
}

void MakeInhomogeneityRatio(const std::uint8_t* half, std::uint8_t* filtered, std::size_t count)
{
    for (std::size_t p = 0; p < count; ++p) {
        const double ratio = filtered[p] == 0 ? 215.0 : std::clamp(half[p] * 100.0 / filtered[p], 0.0, 215.0);
        filtered[p] = static_cast<std::uint8_t>(10 + static_cast<int>(ratio));
    }
}

}  // namespace gy
