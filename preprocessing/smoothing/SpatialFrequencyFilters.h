#pragma once
// Spatial smoothing in the frequency domain (Qt-free): a Gaussian weighting
// of the spectrum of each image of a functional run, and a first-order low-
// and high-pass weighting of the spectrum of each volume of a VTC on a 64^3
// grid. Both use RealFFT3D and its packed layout (math/FFT.h): along the
// full axes element i (from 1) holds frequency i - 1 in the first half and
// i - 1 - size in the wrapped half; along the last axis the real and
// imaginary parts of each frequency alternate, and the frequency half the
// last axis's size sits in the companion array, which both filters set to 0.
// The zero-frequency term is never changed, so the mean level stays.

#include "preprocessing/slicetime/STCRunAccess.h"
#include "preprocessing/smoothing/GaussianSmoothing.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gy {

// The distance from the zero frequency of element `index` (from 1) along a
// full axis of `size` elements: index - 1 up to size/2 + 1, size + 1 - index
// beyond, the same for a frequency and its negative. The frequency-domain
// tools measure spectra with it too.
int SpectrumAxisFrequency(int index, int size);
// The frequency of element `index` (from 1) along the packed last axis, whose
// elements alternate real and imaginary parts: (index - 1) / 2.
int SpectrumPackedFrequency(int index);

// The Gaussian weight of each element [row i][packed column j] of the
// spectrum of an image (rows x columns values, row by row):
// exp(-(dy^2 + dx^2) / (2 sigma^2)), dy and dx the element's distances from
// frequency centre - 1 (SpectrumAxisFrequency, SpectrumPackedFrequency).
std::vector<float> GaussianSpectrumWeights(int rows, int columns, int centre, double sigma);

// The transfer of a Gaussian of `sigma` samples along a periodic axis of
// `size` samples, at frequency index 0 .. size - 1: the discrete Fourier
// transform of the sampled Gaussian wrapped onto the axis and divided by its
// sum, so that weighting a spectrum with it is the circular convolution with
// that kernel (1 at frequency 0; sigma 0 gives 1 everywhere).
std::vector<double> GaussianAxisTransfer(int size, double sigma);

// The first-order weight of each complex element (i, j, k) of the spectrum of
// a side^3 volume (k along the packed axis, side x side x side/2 values, k
// fastest): 1 / (1 + (d / lowPass)^2) when lowPass < side / 2, times
// 1 / (1 + (highPass / d)^2) (0 at d = 0) when highPass > 1, with d the
// element's distance from the zero frequency.
std::vector<float> FirstOrderSpectrumWeights(int side, int lowPass, int highPass);

// ---- each image of a functional run ----------------------------------------------

// The members of the task "SpatialFFTSmoothing". A width in pixels along x
// and y (m_fSpatialFFTGaussFWHM, set by the Gaussian smoothing commands)
// weights the spectrum with the transfer of that Gaussian along each axis
// (GaussianAxisTransfer): the images are smoothed as by a circular
// convolution with it, the highest frequencies weighted too, and each value
// rounded. Without widths the spectrum is weighted by the limits.
struct ImageFFTSettings {
    float scale = 1.0f;  // m_fSpatialFFTScale: the index K (from 1) the Gaussian is centred on
    float limit = 0.0f;  // m_fSpatialFFTLimit: the limit H; sigma = H - K
    float fwhmX = 0.0f;  // m_fSpatialFFTGaussFWHM[0], pixels along x (0: the limits weight)
    float fwhmY = 0.0f;  // m_fSpatialFFTGaussFWHM[1], pixels along y

    bool Gaussian() const { return fwhmX != 0.0f || fwhmY != 0.0f; }
};

// The weighting of the images: K = R(scale) and H = R(limit) (R rounds: 0.5
// added, truncated); the spectrum is weighted only when H is below half the
// smaller image side. Each element [row i][packed column j] is multiplied by
// exp(-(dy^2 + dx^2) / (2 sigma^2)), dy and dx its distances from frequency
// K - 1 (SpectrumAxisFrequency, SpectrumPackedFrequency).
struct ImageFFTWeighting {
    int centre = 1;       // K
    int limit = 0;        // H
    bool weighted = false;
    int Sigma() const { return limit - centre; }
};
ImageFFTWeighting MakeImageFFTWeighting(int rows, int columns, const ImageFFTSettings& settings);

// Before any work: image sides that are powers of 2 (at least 2 columns),
// finite settings, and sigma above 0 where the spectrum is weighted (widths
// above 0 along both axes for the Gaussian of widths).
PreprocessingStatus CheckImageFFTSmoothing(int rows, int columns, const ImageFFTSettings& settings);

// Smooths images of one size, with the transform arrays of each thread and
// the weights allocated once.
class ImageFFTSmoother {
public:
    // Throws std::bad_alloc. The settings must have passed CheckImageFFTSmoothing.
    ImageFFTSmoother(int rows, int columns, const ImageFFTSettings& settings, int threads);
    ~ImageFFTSmoother();
    ImageFFTSmoother(const ImageFFTSmoother&) = delete;
    ImageFFTSmoother& operator=(const ImageFFTSmoother&) = delete;

    // Each image (rows x columns values, x fastest) in place: forward
    // transform, companion set to 0, the weighting, inverse transform, each
    // value divided by columns x rows / 2, truncated toward zero and clamped
    // to 0 .. 65535. False when a transform refused the sizes.
    bool Smooth(std::uint16_t* const* images, int count);
    // One image as Smooth does, in the work space of worker `worker` (from
    // 0, fewer than the threads the smoother was made for).
    bool SmoothImage(std::uint16_t* image, int worker);

private:
    struct Work;
    bool SmoothImage(std::uint16_t* image, Work& work) const;

    int m_rows, m_columns;
    std::vector<float> m_weights;  // empty: the spectrum is not weighted
    // The Gaussian of widths: the weight of the companion's element of each
    // row frequency (the highest column frequency); empty for the limits.
    std::vector<float> m_highest;
    std::vector<std::unique_ptr<Work>> m_work;
};

// Every image of a run by the slice pass.
PreprocessingStatus SmoothRunImagesFFT(const STCRunFiles& run, const ImageFFTSettings& settings, int threads);
// The 3D form: every image as above (the Gaussian of widths), then the
// Gaussian of fwhmZ (slices) across the slices of each volume
// (SmoothFmrRunAcrossSlices).
PreprocessingStatus SmoothRunVolumesFFT(const STCRunFiles& run, const ImageFFTSettings& settings, float fwhmZ,
                                        int threads);

// ---- each volume of a VTC -------------------------------------------------------

// The side of the VTC's transform grid.
constexpr int kVtcFFTGrid = 64;

// "Spatial smoothing in frequency domain currentlz only supported for VTCs
// with 3mm voxel size"
extern const char* const kVtcFFTResolutionMessage;

// The members of the task "Spatial3DFFTSmoothing".
// A width (voxels, m_fSpatialFFTGaussFWHM[0], set by the Gaussian smoothing
// commands) weights the spectrum with that Gaussian's transfer along each
// axis instead of the limits, whatever the VTC's resolution.
struct VolumeFFTSettings {
    float scale = 1.0f;  // m_fSpatialFFTScale: high-pass hp = T(scale), active above 1
    float limit = 0.0f;  // m_fSpatialFFTLimit: low-pass lp = T(limit), active below 32
    float fwhm = 0.0f;   // voxels (0: the limits weight)
};

// Before the data are touched: a resolution of 3 (kVtcFFTResolutionMessage),
// a grid of at most 64 voxels along each axis, finite settings and an active
// low-pass of at least 1.
PreprocessingStatus CheckVtcFFTSmoothing(const VtcGrid& vtc, int resolution, const VolumeFFTSettings& settings);

// The weight of each complex element (i, j, k) of the 64^3 spectrum (k along
// the packed axis, 64 x 64 x 32 values, k fastest): 1 / (1 + (d / lp)^2)
// when lp < 32, times 1 / (1 + (hp / d)^2) (0 at d = 0) when hp > 1, with d
// the element's distance from the zero frequency; with a width, the product
// of the Gaussian's transfers along the three axes.
std::vector<float> VtcFFTWeights(const VolumeFFTSettings& settings);

// Every volume of the VTC in place: the grid in the corner of the 64^3 array
// (0 elsewhere), forward transform, companion set to 0, the weights (the
// zero-frequency term kept), inverse transform, each value times 2 / 64^3,
// clamped to 0 .. 65535 and truncated. g_ComputingPercent follows the
// volumes. A VTC without volumes stays as it is.
PreprocessingStatus SmoothVtcFFT(const VtcGrid& vtc, int resolution, const VolumeFFTSettings& settings, int threads);

}  // namespace gy
