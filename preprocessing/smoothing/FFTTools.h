#pragma once
// The frequency-domain tools of anatomical images (Qt-free): the magnitude
// spectrum of one 8-bit slice shown as an image and the slice filtered back
// through a box or Gaussian shape, and the filter of a half-resolution copy
// of a 256^3 volume whose ratio to the copy estimates the intensity
// inhomogeneity (RatioIntensityFit.h corrects the volume with it).
//
// The transforms are RealFFT3D's (math/FFT.h); frequencies are measured as in
// SpatialFrequencyFilters.h: along a full axis the distance of element i (from
// 1) from the zero frequency is the same for a frequency and its negative, so
// every shape is symmetric in the two halves of each axis.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gy {

// The values of the dialog "Inverse 2D-FFT": the lower and upper limit of the
// filter and its shape.
struct InverseFFTValues {
    int nLowerLimit = 1;  // 1578
    int nUpperLimit = 64; // 1579
    int bGaussian = 1;    // 1581 "Gaussian (f), Gaussian (x)"
    int bBox = 0;         // 1580 "Box (f), Sinc (x)"; the box shape when set

    bool IsBox() const { return bBox != 0; }
    // The values the 2D tool can filter a width x height slice with: "" or
    // the message. The Gaussian shape needs an upper limit above the lower one
    // (its width is their difference).
    std::string Validate2D() const;
    // The same for the 3D tool: the Gaussian (first-order) shape needs an
    // upper limit of at least 1 where it acts (below 64).
    std::string Validate3D() const;
};

// ---- one slice ---------------------------------------------------------------------

// Slice sides the 2D tool takes: powers of 2, at least 2 columns and rows.
bool CheckSliceSpectrumSize(int width, int height, std::string& message);

// The spectrum of one slice, kept between the display and the inverse.
class SliceSpectrum {
public:
    // Throws std::bad_alloc. The sides must have passed CheckSliceSpectrumSize.
    SliceSpectrum(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The forward transform of the slice (height rows of width bytes, row 0
    // the top row).
    void Forward(const std::uint8_t* pixels);

    // The magnitudes in display order: row r (from 0) holds frequency
    // (H/2 - 2 - r) mod H of the rows, the zero frequency near the middle row;
    // column c (from 0) holds column frequency c for c < W/2 and, in column
    // W/2, frequency W/2. H rows of W/2 + 1 values.
    std::vector<float> Magnitudes() const;

    // The spectrum as an image (height rows of width bytes): the magnitudes
    // scaled to 10 .. 225 over the range of the upper half of the column
    // frequencies, display column W/2 the zero column frequency and columns
    // W/2 - d and W/2 + d frequency d, column 0 frequency W/2. When that range
    // is empty every magnitude at its bottom shows 10 and every one above 225.
    void Display(std::uint8_t* out) const;

    // The slice filtered with the values (which must pass Validate2D), each
    // value divided by W H / 2, limited to 10 .. 225 and truncated. The kept
    // spectrum is not changed.
    void Inverse(const InverseFFTValues& values, std::uint8_t* out) const;

private:
    int m_width, m_height;
    std::vector<float> m_data;  // [row][packed column]
    std::vector<float> m_speq;  // the column frequency W/2 of each row: re, im
};

// ---- a 256^3 volume at half resolution -------------------------------------------

inline constexpr int kFFTVolumeSide = 256;
inline constexpr int kFFTHalfSide = kFFTVolumeSide / 2;

extern const char* const kFFTVolumeSizeMessage;  // "ERROR: Anatomical .vmr must be a 256 x 256 x 256 data set !"

// The spectrum of every second voxel of a 256^3 volume (128^3 values).
class HalfVolumeSpectrum {
public:
    // Throws std::bad_alloc.
    HalfVolumeSpectrum();

    // A[x, y, z] = voxel (2x, 2y, 2z); the mean and the number of the A values
    // above 10; the transform of A with the mean in place of the values of 10
    // or less.
    void Forward(const std::uint8_t* volume);

    const std::vector<std::uint8_t>& Half() const { return m_half; }
    double Mean() const { return m_mean; }
    std::size_t Count() const { return m_count; }

    // Filters the spectrum in place with the values (which must pass
    // Validate3D) and gives the filtered copy: 0 where A is below 11, else
    // the value limited to 10 .. 225 and truncated. One call per transform.
    std::vector<std::uint8_t> Inverse(const InverseFFTValues& values);

private:
    std::vector<std::uint8_t> m_half;
    std::vector<float> m_data;  // [z][y][packed x]
    std::vector<float> m_speq;
    double m_mean = 0.0;
    std::size_t m_count = 0;
};

// The ratio volume in place of the filtered copy: 10 + A / B x 100 limited
// to 0 .. 215 and truncated (where B is 0 the ratio counts as 215).
void MakeInhomogeneityRatio(const std::uint8_t* half, std::uint8_t* filtered, std::size_t count);

}  // namespace gy
