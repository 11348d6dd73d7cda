#pragma once
// Gaussian smoothing of functional runs and volume time courses (Qt-free).
//
// Every form sums w(k) x value over the kernel in the order of the kernel's
// taps, in double precision (each product of a float weight and a 16-bit
// value is exact), and stores the sum as the form says. The edge rule of all
// forms: a position outside the data (a column, row, slice or time point
// below 0 or at or beyond the size) contributes the value of the centre
// sample. The result does not depend on the number of threads.

#include "preprocessing/slicetime/STCRunAccess.h"
#include "preprocessing/smoothing/GaussianKernels.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gy {

// How the sum of a pass becomes a 16-bit value.
enum class GaussianStore {
    RoundClamp,     // clamped to 0 .. 65535, 0.5 added, truncated (3D form of runs)
    TruncateClamp,  // clamped to 0 .. 65535, truncated (VTC forms)
    FloatTruncate,       // kept as a float, truncated toward zero (per-image and temporal forms of runs)
};

// The data of one pass: `lines` blocks, each of `length` samples along the
// smoothed axis, a sample being `lanes` contiguous values (the faster axes):
// value (block b, sample i, lane l) at (b x length + i) x lanes + l.
struct GaussianLines {
    std::size_t lines = 1;
    int length = 0;
    std::size_t lanes = 1;
};

// One pass of the 1D kernel (2h + 1 taps, centre at h) from in to out (no
// overlap).
void GaussianPass(const std::uint16_t* in, std::uint16_t* out, const GaussianLines& lines,
                  const std::vector<float>& kernel, GaussianStore store);

// The per-image form: the square kernel ((2h + 1)^2 weights, row offset j
// outer, column offset i inner) over one image of rows x columns values,
// summed in that order, the sum kept as a float and truncated.
void GaussianSquareImage(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                         const std::vector<float>& square);
// The same with a kernel of its own width along x and y (rows of the plane's
// weights outer, columns inner).
void GaussianPlaneImage(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                        const GaussianPlaneKernel& plane);

// The per-image form by rows and columns, with the values of
// GaussianPlaneImage: the plane kernel's weights are the products of the 1D
// kernels' (x and y) up to float rounding, so an image is first smoothed along its rows
// and then along its columns (2 (2h + 1) taps a pixel instead of (2h + 1)^2).
// The error of that order against the square's sum has a bound, measured
// from the two kernels when they are built; where the truncation of the
// square's sum could fall on another integer within that bound (values that
// end close to an integer, such as an even image), the pixel's square sum is
// taken in the plane's order. The values therefore equal
// GaussianPlaneImage's byte for byte, for any kernels.
class GaussianImageKernel {
public:
    // kernel: 2h + 1 weights; square: (2h + 1)^2 weights in the order of
    // GaussianSquareImage (row offset j outer).
    GaussianImageKernel(const std::vector<float>& kernel, const std::vector<float>& square);
    // kernelX: 2hx + 1 weights along the rows, kernelY: 2hy + 1 along the
    // columns; plane: their (2hy + 1) x (2hx + 1) weights.
    GaussianImageKernel(const std::vector<float>& kernelX, const std::vector<float>& kernelY,
                        const GaussianPlaneKernel& plane);
    explicit GaussianImageKernel(float fwhm);
    // FWHMs in pixels along x (columns) and y (rows).
    GaussianImageKernel(float fwhmX, float fwhmY);

    // The work of one thread, reused from image to image.
    struct Work {
        std::vector<double> rowSums;  // each row along its columns
        std::vector<double> sums;     // one row of results
        std::vector<std::uint16_t> high;  // the row's values at the top of the bound
        std::vector<double> columnWeights, rowWeights;
        std::vector<const std::uint16_t*> taps;
        std::vector<const double*> rowTaps;
        std::vector<std::size_t> exact;  // the pixels left to the square's order
        long long exactPixels = 0;       // pixels summed in the square's order, all images
    };

    // One image of rows x columns values from in to out (no overlap).
    void Smooth(const std::uint16_t* in, std::uint16_t* out, int rows, int columns, Work& work) const;

private:
    int m_hx = -1, m_hy = -1;
    std::vector<double> m_wx, m_wy;  // the 1D weights along x and y
    std::vector<double> m_plane;     // the plane's weights
    double m_total = 0.0;            // sum of the x weights x sum of the y weights
    double m_relative = 0.0;       // bound of the difference, relative to the sum
};

// ---- the forms on a functional run -----------------------------------------------

// The parameters of the task "GaussianSmoothing".
struct FmrGaussianOptions {
    int mode = 1;              // 1 spatial, 2 temporal
    bool smooth3D = false;     // spatial across the slices (else within each image)
    float spatialFWHM[3] = {0.0f, 0.0f, 0.0f};  // pixels along x, y and slices; the per-image form uses x and y
    float temporalFWHM = 0.0f;                  // volumes
};

// The kernels of a run before anything is read or written: every kernel the
// form computes must fit 101 taps (the per-image and temporal forms: the x, y
// and the temporal kernel; the 3D form: the three spatial ones), and the
// kernels used need an FWHM above 0.
PreprocessingStatus CheckFmrGaussianOptions(const FmrGaussianOptions& options);

// The per-image and the temporal form: the slice pass over the run. The
// temporal form reads every time point from an untouched copy of the slice.
PreprocessingStatus SmoothFmrRunSlices(const STCRunFiles& run, const FmrGaussianOptions& options, int threads);

// The 3D form on whole volumes (columns x rows x slices, x fastest): x, y and
// slice passes, each clamped to 0 .. 65535 and rounded. volumes[0 .. count - 1].
PreprocessingStatus SmoothRunVolumes3D(std::uint16_t* const* volumes, int count, int columns, int rows, int slices,
                                       const float fwhm[3], int threads);

// The 3D form on the run's slice files, the new set under run.newPrefix: the
// x and y passes on every image as its slice file is read, the slice pass
// over the slices around each new slice (RunSliceWindowPass), so that only
// the slices the slice kernel reaches are held, never the whole run. The
// values equal SmoothRunVolumes3D's on the whole run.
PreprocessingStatus SmoothFmrRun3D(const STCRunFiles& run, const float fwhm[3], int threads);

// Smooths one image in place on worker `worker` (from 0, fewer than the
// smaller of the threads asked for and the run's volumes, at least one);
// images on different workers are smoothed at the same time.
using ImageSmoothing = std::function<PreprocessingStatus(int worker, std::uint16_t* image)>;
// The frame of the 3D form with any smoothing within each image: `inPlane`
// on every image of the slices read, then the slice pass of the Gaussian of
// fwhmZ (slices) around each new slice, rounded and clamped to 0 .. 65535,
// the new set under run.newPrefix.
PreprocessingStatus SmoothFmrRunAcrossSlices(const STCRunFiles& run, float fwhmZ, const ImageSmoothing& inPlane,
                                             int threads);

// ---- the forms on a volume time course ----------------------------------------------

// A VTC in memory: voxel v = x + nx (y + ny z), its value at time t at
// data[v x volumes + t].
struct VtcGrid {
    std::uint16_t* data = nullptr;
    int nx = 0, ny = 0, nz = 0;
    int volumes = 0;

    std::size_t Voxels() const
    {
        return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    }
};

// The parameters of the task "3DGaussianSmoothing".
struct VtcGaussianOptions {
    int mode = 1;              // 1 spatial (3D), 2 temporal
    float spatialFWHM = 0.0f;  // voxels
    float temporalFWHM = 0.0f; // volumes
};

// The kernels of a VTC before the data are touched: both must fit 101 taps
// (kFilterKernelTooLarge), the one the mode uses needs an FWHM above 0.
PreprocessingStatus CheckVtcGaussianOptions(const VtcGaussianOptions& options);

// The VTC in place: both kernels checked first (kFilterKernelTooLarge), the
// one used needs an FWHM above 0; spatial: x, y and z passes per time point,
// temporal: each voxel's time course from an untouched copy; every pass
// clamped to 0 .. 65535 (the values a VTC holds) and truncated. A VTC without volumes stays as it is.
// When work memory is missing the VTC stays unchanged.
PreprocessingStatus SmoothVtc(const VtcGrid& vtc, const VtcGaussianOptions& options, int threads);

}  // namespace gy
