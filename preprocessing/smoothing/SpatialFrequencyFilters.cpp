/*
 * Smooths the images of functional runs and the volumes of VTCs by weighting their spectra:
 * forward real FFT, product with prepared weights, inverse FFT, and back to 16-bit values. The
 * weights come either from an FWHM, as the transform of that Gaussian, or from limits given as
 * frequency indices. The check functions must run first, because the weight builders and the
 * transforms rely on the sides and limits they let through. Weights are built once and shared by
 * the threads, while each worker owns its transform arrays. Runs go through the slice pass; a VTC
 * is changed in place.
 */
#include "preprocessing/smoothing/SpatialFrequencyFilters.h"

#include "math/FFT.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace gy {

const char* const kVtcFFTResolutionMessage =
    "Spatial smoothing in frequency domain currentlz only supported for VTCs with 3mm voxel size";

namespace {

// Time points of a VTC gathered together from the voxels' courses.
constexpr int kVtcFFTTimeBlock = 8;
// Half the VTC grid: the complex elements along its packed axis.
constexpr int kVtcFFTHalf = kVtcFFTGrid / 2;

// x truncated toward zero (T), within the range of an int.
int SpectrumTrunc(double x)
{
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined. It does not catch NaN, so the check functions refuse non-finite limits before
    // calling this.
    return static_cast<int>(std::clamp(std::trunc(x), -1e9, 1e9));
}

// x rounded as R: 0.5 added, then truncated toward zero.
int SpectrumRound(double x)
{
    // 2.5 gives 3. Below zero the truncation still goes toward zero, so -2.6 becomes -2.1 and
    // gives -2.
    return SpectrumTrunc(x + 0.5);
}

bool IsSpectrumSide(int n)
{
    // n & (n - 1) clears the lowest set bit, which leaves 0 only for a power of 2: 64 & 63 is 0,
    // but 48 & 47 is 32. A side of 1 passes.
    return n >= 1 && (n & (n - 1)) == 0;
}

// The value truncated toward zero and clamped to 0 .. 65535 (NaN gives 0).
inline std::uint16_t SpectrumTruncClamp(float value)
{
    // Written as a negated comparison so that NaN, for which value > 0 is false, also ends here.
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return static_cast<std::uint16_t>(value);
}

// Runs body(worker) for each worker on its own thread.
template <class Body>
void ForEachSpectrumWorker(int workers, const Body& body)
{
    // The range to split is the worker numbers themselves, so each number, and with it each work
    // space, is used by one thread at a time.
    RunParallelRanges(workers, workers, [&](int first, int end) {
        for (int w = first; w < end; ++w)
            body(w);
    });
}

}  // namespace

// Turns a position counted from 1 into the distance from frequency 0, as the upper half of the
// axis holds the negative frequencies. For size 8 the positions 1 to 8 give 0, 1, 2, 3, 4, 3, 2,
// 1.
int SpectrumAxisFrequency(int index, int size)
{
    return index - 1 <= size / 2 ? index - 1 : size + 1 - index;
}

// Real and imaginary parts lie next to each other along the packed axis, so positions 1 and 2 both
// give frequency 0, and 3 and 4 give 1.
int SpectrumPackedFrequency(int index)
{
    return (index - 1) / 2;
}

// Returns one weight per float, not per complex element, so the two parts of an element get equal
// weights. The Gaussian peaks at frequency centre - 1 on both axes: centre 1 puts the peak at
// frequency 0, centre 3 at 2. sigma must not be 0, since the exponent divides by its square.
std::vector<float> GaussianSpectrumWeights(int rows, int columns, int centre, double sigma)
{
    const int k0 = centre - 1;
    std::vector<float> weights(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (int i = 1; i <= rows; ++i) {
        const double dy = SpectrumAxisFrequency(i, rows) - k0;
        for (int j = 1; j <= columns; ++j) {
            const double dx = SpectrumPackedFrequency(j) - k0;
            weights[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(columns) + (j - 1)] =
                static_cast<float>(std::exp(-(dy * dy + dx * dx) / (2.0 * sigma * sigma)));
        }
    }
    return weights;
}

// Gives the factor by which a sampled Gaussian of this sigma scales each frequency of a periodic
// axis. An axis of one sample, or a sigma that is not positive and finite, gives ones, which means
// no smoothing along that axis.
std::vector<double> GaussianAxisTransfer(int size, double sigma)
{
    std::vector<double> transfer(static_cast<std::size_t>(std::max(size, 0)), 1.0);
    if (size <= 1 || !(sigma > 0.0) || !std::isfinite(sigma))
        return transfer;
    // The kernel wrapped onto the axis, out to where its weights vanish.
    std::vector<double> kernel(static_cast<std::size_t>(size), 0.0);
    // At 8 sigma the weight is exp(-32), about 1e-14, so the cut does not show in single
    // precision. A sigma of 1.5 gives a reach of 13.
    const long reach = static_cast<long>(std::ceil(8.0 * sigma)) + 1;
    double sum = 0.0;
    for (long d = -reach; d <= reach; ++d) {
        const double w = std::exp(-static_cast<double>(d * d) / (2.0 * sigma * sigma));
        // The remainder of a negative d is negative or 0 in C++, hence the second step: d = -3 on
        // 8 samples gives -3, then 5. A kernel wider than the axis wraps round and its weights add
        // up.
        kernel[static_cast<std::size_t>(((d % size) + size) % size)] += w;
        sum += w;
    }
    // Symmetric, so its transform is real: the cosine sums.
    for (int k = 0; k < size; ++k) {
        // The product k x n is reduced modulo size before the cosine, which keeps the angle within
        // one turn without changing the result.
        double t = 0.0;
        for (int n = 0; n < size; ++n)
            t += kernel[static_cast<std::size_t>(n)] *
                 std::cos(2.0 * M_PI * static_cast<double>((static_cast<long>(k) * n) % size) / size);
        // Dividing by the sum of the weights makes the factor at frequency 0 equal to 1, so the
        // mean level is kept.
        transfer[static_cast<std::size_t>(k)] = t / sum;
    }
    return transfer;
}

namespace {

// The sigma of an FWHM (the same single-precision sigma as the kernels of the
// space domain).
double FwhmSigma(float fwhm)
{
    return static_cast<double>(GaussianSigma(fwhm));
}

// The frequency index (0 .. size - 1) of element `index` (from 1) along a full axis.
int FullAxisIndex(int index)
{
    return index - 1;
}

}  // namespace

// Returns one weight per complex element, side x side x side / 2 of them, unlike
// GaussianSpectrumWeights with its weight per float. The low-pass factor falls to one half at
// distance lowPass: with 16 it is 0.5 at d = 16 and 0.2 at d = 32. A lowPass of side / 2 or more,
// or a highPass of 1 or less, switches that factor off. A lowPass that is used must be at least 1,
// as d is divided by it.
std::vector<float> FirstOrderSpectrumWeights(int side, int lowPass, int highPass)
{
    const int half = side / 2;
    std::vector<float> weights(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) *
                                   static_cast<std::size_t>(half),
                               1.0f);
    float* w = weights.data();
    for (int i = 1; i <= side; ++i) {
        const double di = SpectrumAxisFrequency(i, side);
        for (int j = 1; j <= side; ++j) {
            const double dj = SpectrumAxisFrequency(j, side);
            for (int k = 0; k < half; ++k, ++w) {
                const double d = std::sqrt(di * di + dj * dj + static_cast<double>(k) * k);
                double f = 1.0;
                if (lowPass < half)
                    f *= 1.0 / (1.0 + (d / lowPass) * (d / lowPass));
                // Frequency 0 is set to 0 without dividing by d. SmoothVtcFFTVolume puts its own
                // zero frequency back afterwards, so this weight does not remove the mean there.
                if (highPass > 1)
                    f *= d == 0.0 ? 0.0 : 1.0 / (1.0 + (highPass / d) * (highPass / d));
                *w = static_cast<float>(f);
            }
        }
    }
    return weights;
}

// ---- each image of a functional run ----------------------------------------------

ImageFFTWeighting MakeImageFFTWeighting(int rows, int columns, const ImageFFTSettings& settings)
{
    // The limit is compared with half the shorter side. For 64 x 128 images a limit of 31 is
    // weighted, while 32 or more turns the weighting off.
    ImageFFTWeighting w;
    w.centre = SpectrumRound(settings.scale);
    w.limit = SpectrumRound(settings.limit);
    w.weighted = w.limit < std::min(columns, rows) / 2;
    return w;
}

PreprocessingStatus CheckImageFFTSmoothing(int rows, int columns, const ImageFFTSettings& settings)
{
    // The packed axis stores pairs of floats, so it needs at least two columns; a single row is
    // accepted.
    if (!IsSpectrumSide(rows) || !IsSpectrumSide(columns) || columns < 2)
        return PreprocessingStatus::Failed("ERROR: Spatial smoothing in frequency domain needs images whose sides "
                                           "are powers of 2 (this run: " +
                                           std::to_string(columns) + " x " + std::to_string(rows) + ").");
    // With a width set, scale and limit play no part, so they are not checked.
    if (settings.Gaussian()) {
        if (!(settings.fwhmX > 0.0f) || !(settings.fwhmY > 0.0f) || !std::isfinite(settings.fwhmX) ||
            !std::isfinite(settings.fwhmY))
            return PreprocessingStatus::Failed(kFilterFWHMNotPositive);
        return {};
    }
    if (!std::isfinite(settings.scale) || !std::isfinite(settings.limit))
        return PreprocessingStatus::Failed("ERROR: The limits of spatial smoothing in frequency domain are not valid.");
    // The constructor of ImageFFTSmoother derives its weighting with the same function, so what is
    // checked here is what gets used. Sigma matters only when weighting is on, because
    // GaussianSpectrumWeights divides by its square.
    const ImageFFTWeighting w = MakeImageFFTWeighting(rows, columns, settings);
    if (w.weighted && w.Sigma() <= 0)
        return PreprocessingStatus::Failed(
            "ERROR: The smoothing width in frequency domain is too large for the image size (the limit " +
            std::to_string(w.limit) + " must lie above the centre frequency index " + std::to_string(w.centre) +
            ").");
    return {};
}

// The transform arrays of one thread: the image [1][1 .. rows][1 .. columns]
// and its companion [1][1 .. 2 rows].
struct ImageFFTSmoother::Work {
    // The buffers must stay declared before tensor and companion: members are initialised in order
    // of declaration, and the other two are built on data.data() and speq.data().
    std::vector<float> data, speq;
    FloatTensor3 tensor;
    FloatMatrix companion;

    Work(int rows, int columns)
        : data(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)),
          speq(2 * static_cast<std::size_t>(rows)), tensor(data.data(), 1, 1, 1, rows, 1, columns),
          companion(speq.data(), 1, 1, 1, 2 * rows)
    {
    }
};

ImageFFTSmoother::ImageFFTSmoother(int rows, int columns, const ImageFFTSettings& settings, int threads)
    : m_rows(rows), m_columns(columns)
{
    // Only this branch fills m_highest. SmoothImage takes an empty m_highest as the sign of the
    // limits form, which clears the companion and truncates instead of rounding.
    if (settings.Gaussian()) {
        // Element [row i][packed column j]: row frequency i - 1, column
        // frequency (j - 1) / 2; the companion holds column frequency columns / 2.
        const std::vector<double> tx = GaussianAxisTransfer(columns, FwhmSigma(settings.fwhmX));
        const std::vector<double> ty = GaussianAxisTransfer(rows, FwhmSigma(settings.fwhmY));
        m_weights.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
        m_highest.resize(static_cast<std::size_t>(rows));
        for (int i = 1; i <= rows; ++i) {
            const double wy = ty[static_cast<std::size_t>(FullAxisIndex(i))];
            for (int j = 1; j <= columns; ++j)
                m_weights[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(columns) + (j - 1)] =
                    static_cast<float>(wy * tx[static_cast<std::size_t>(SpectrumPackedFrequency(j))]);
            m_highest[static_cast<std::size_t>(i - 1)] = static_cast<float>(wy * tx[static_cast<std::size_t>(columns / 2)]);
        }
    } else {
        // When no weighting applies, m_weights stays empty and the product is skipped; the
        // companion is still cleared.
        const ImageFFTWeighting w = MakeImageFFTWeighting(rows, columns, settings);
        if (w.weighted)
            m_weights = GaussianSpectrumWeights(rows, columns, w.centre, w.Sigma());
    }
    for (int t = 0; t < std::max(threads, 1); ++t)
        m_work.push_back(std::make_unique<Work>(rows, columns));
}

// Defined here, where Work is a complete type, because destroying the unique_ptr members needs its
// definition.
ImageFFTSmoother::~ImageFFTSmoother() = default;

// Filters one image in place using only the arrays in work. The image is written in the last loop
// alone, so a failed transform leaves it unchanged.
bool ImageFFTSmoother::SmoothImage(std::uint16_t* image, Work& work) const
{
    float* data = work.data.data();
    const std::size_t values = work.data.size();
    for (std::size_t p = 0; p < values; ++p)
        data[p] = image[p];
    if (!RealFFT3D(work.tensor, work.companion, 1, m_rows, m_columns, 1))
        return false;
    // The companion holds one complex value per row, the highest column frequency, which has no
    // room in the packed array. It needs its own weights, or zeros, before the inverse transform
    // reads it.
    if (m_highest.empty()) {
        std::fill(work.speq.begin(), work.speq.end(), 0.0f);
    } else {
        for (std::size_t i = 0; i < m_highest.size(); ++i) {
            work.speq[2 * i] *= m_highest[i];
            work.speq[2 * i + 1] *= m_highest[i];
        }
    }
    if (!m_weights.empty()) {
        // The zero frequency carries the image's mean. With a centre above 1 its weight is below
        // 1, so the old value is put back to keep the mean level.
        const float zero = data[0];
        for (std::size_t p = 0; p < values; ++p)
            data[p] *= m_weights[p];
        data[0] = zero;
    }
    if (!RealFFT3D(work.tensor, work.companion, 1, m_rows, m_columns, -1))
        return false;
    // Undoes the gain of a forward and an inverse transform, which is 2048 for a 64 x 64 image.
    const float scale = static_cast<float>(m_columns * m_rows / 2);
    // The Gaussian of widths keeps the level of each value: rounded.
    const float half = m_highest.empty() ? 0.0f : 0.5f;
    for (std::size_t p = 0; p < values; ++p)
        image[p] = SpectrumTruncClamp(data[p] / scale + half);
    return true;
}

// For callers that run their own threads: worker must be below the number of work spaces, and two
// calls at the same time must not share one.
bool ImageFFTSmoother::SmoothImage(std::uint16_t* image, int worker)
{
    return SmoothImage(image, *m_work[static_cast<std::size_t>(worker)]);
}

// Smooths count images in place. Workers draw image numbers from a shared counter, so each image
// is handled once and a slow one does not hold up the rest. After a failure the other images are
// still processed, and the result is false.
bool ImageFFTSmoother::Smooth(std::uint16_t* const* images, int count)
{
    if (count <= 0)
        return true;
    const int workers = std::min(static_cast<int>(m_work.size()), count);
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    ForEachSpectrumWorker(workers, [&](int w) {
        Work& work = *m_work[static_cast<std::size_t>(w)];
        for (int v = next++; v < count; v = next++)
            if (!SmoothImage(images[v], work))
                ok = false;
    });
    return ok;
}

namespace {

// The smoother of a run's images, with a thread's work space for each of at
// most threads threads; a refusal when its memory cannot be had.
PreprocessingStatus MakeRunSmoother(const STCRunFiles& run, const ImageFFTSettings& settings, int threads,
                                    std::unique_ptr<ImageFFTSmoother>& smoother)
{
    // The number of work spaces matches the bound on worker numbers that ImageSmoothing states: 8
    // threads on a run of 3 volumes need only 3.
    try {
        smoother = std::make_unique<ImageFFTSmoother>(run.rows, run.columns, settings,
                                                      std::min(std::max(threads, 1), std::max(run.volumes, 1)));
    } catch (const std::bad_alloc&) {
        return PreprocessingStatus::Failed(std::string("ERROR: Insufficient memory!") + kNoSliceFileChanged);
    }
    return PreprocessingStatus();
}

}  // namespace

// Smooths each image on its own, with no mixing across slices. The check precedes the smoother
// because its constructor does not test sides or sigma. One smoother serves all slices, so weights
// and arrays are built once.
PreprocessingStatus SmoothRunImagesFFT(const STCRunFiles& run, const ImageFFTSettings& settings, int threads)
{
    if (PreprocessingStatus s = CheckImageFFTSmoothing(run.rows, run.columns, settings); !s.ok)
        return s;
    std::unique_ptr<ImageFFTSmoother> smoother;
    if (PreprocessingStatus s = MakeRunSmoother(run, settings, threads, smoother); !s.ok)
        return s;
    return RunSlicePass(run, [&](int, std::uint16_t* const* images) {
        if (!smoother->Smooth(images, run.volumes))
            return PreprocessingStatus::Failed(
                std::string("ERROR: The images could not be transformed.") + kNoSliceFileChanged);
        return PreprocessingStatus();
    });
}

// Combines two domains: the FFT smooths within each image, and a Gaussian kernel of fwhmZ slices,
// applied in the space domain, smooths across them. All three checks and the allocation come
// before the first slice is read.
PreprocessingStatus SmoothRunVolumesFFT(const STCRunFiles& run, const ImageFFTSettings& settings, float fwhmZ,
                                        int threads)
{
    if (PreprocessingStatus s = CheckImageFFTSmoothing(run.rows, run.columns, settings); !s.ok)
        return s;
    if (!settings.Gaussian())
        return PreprocessingStatus::Failed(
            "ERROR: Smoothing across slices in frequency domain needs the width of the Gaussian; nothing was written.");
    if (PreprocessingStatus s = CheckGaussianKernel(fwhmZ, true); !s.ok)
        return s;
    std::unique_ptr<ImageFFTSmoother> smoother;
    if (PreprocessingStatus s = MakeRunSmoother(run, settings, threads, smoother); !s.ok)
        return s;
    return SmoothFmrRunAcrossSlices(
        run, fwhmZ,
        [&](int worker, std::uint16_t* image) {
            // The worker number picks the transform arrays, which lets several images be filtered
            // at the same time.
            if (!smoother->SmoothImage(image, worker))
                return PreprocessingStatus::Failed(
                    std::string("ERROR: The images could not be transformed.") + kNoSliceFileChanged);
            return PreprocessingStatus();
        },
        threads);
}

// ---- each volume of a VTC -------------------------------------------------------

PreprocessingStatus CheckVtcFFTSmoothing(const VtcGrid& vtc, int resolution, const VolumeFFTSettings& settings)
{
    // A width of exactly 0 selects the limits form. Negative values, infinity and NaN are refused
    // here, NaN because it differs from 0 and fails the comparison.
    if (settings.fwhm != 0.0f && !(settings.fwhm > 0.0f && std::isfinite(settings.fwhm)))
        return PreprocessingStatus::Failed(kFilterFWHMNotPositive);
    // The limits are tied to the 3 mm grid; with a width, given in voxels, other resolutions are
    // accepted.
    if (resolution != 3 && settings.fwhm == 0.0f)
        return PreprocessingStatus::Failed(kVtcFFTResolutionMessage);
    // The volume is copied into a corner of the fixed grid, so a longer axis would run past its
    // row or plane.
    if (vtc.nx > kVtcFFTGrid || vtc.ny > kVtcFFTGrid || vtc.nz > kVtcFFTGrid)
        return PreprocessingStatus::Failed(
            "ERROR: Spatial smoothing in frequency domain supports VTCs of at most 64 voxels along each axis "
            "(192 mm at 3 mm); this VTC has " +
            std::to_string(vtc.nx) + " x " + std::to_string(vtc.ny) + " x " + std::to_string(vtc.nz) + " voxels.");
    if (settings.fwhm > 0.0f)
        return {};
    if (!std::isfinite(settings.scale) || !std::isfinite(settings.limit))
        return PreprocessingStatus::Failed("ERROR: The limits of spatial smoothing in frequency domain are not valid.");
    // Tested after truncation, as VtcFFTWeights uses it: 0.9 becomes 0 and is refused, since the
    // weights divide by the limit.
    const int lowPass = SpectrumTrunc(settings.limit);
    if (lowPass < kVtcFFTHalf && lowPass < 1)
        return PreprocessingStatus::Failed(
            "ERROR: The low-pass limit of spatial smoothing in frequency domain must be at least 1 (it is " +
            std::to_string(lowPass) + ").");
    return {};
}

std::vector<float> VtcFFTWeights(const VolumeFFTSettings& settings)
{
    // The Gaussian separates into one factor per axis, and the width is the same along all three,
    // so one transfer serves x, y and z. k stops at 31; frequency 32 is handled by
    // VtcFFTHighestWeights.
    if (settings.fwhm > 0.0f) {
        const std::vector<double> t = GaussianAxisTransfer(kVtcFFTGrid, FwhmSigma(settings.fwhm));
        std::vector<float> weights(static_cast<std::size_t>(kVtcFFTGrid) * kVtcFFTGrid * kVtcFFTHalf);
        float* w = weights.data();
        for (int i = 0; i < kVtcFFTGrid; ++i)
            for (int j = 0; j < kVtcFFTGrid; ++j)
                for (int k = 0; k < kVtcFFTHalf; ++k)
                    *w++ = static_cast<float>(t[static_cast<std::size_t>(i)] * t[static_cast<std::size_t>(j)] *
                                              t[static_cast<std::size_t>(k)]);
        return weights;
    }
    // limit acts as the low-pass and scale as the high-pass here, in contrast to the image form,
    // where scale sets the centre of the Gaussian.
    return FirstOrderSpectrumWeights(kVtcFFTGrid, SpectrumTrunc(settings.limit), SpectrumTrunc(settings.scale));
}

// The weight of the companion's elements (the highest frequency along the
// packed axis) of each (i, j), 64 x 64 values: the Gaussian's; empty for the
// limits, which drop them.
static std::vector<float> VtcFFTHighestWeights(const VolumeFFTSettings& settings)
{
    if (!(settings.fwhm > 0.0f))
        return {};
    const std::vector<double> t = GaussianAxisTransfer(kVtcFFTGrid, FwhmSigma(settings.fwhm));
    std::vector<float> weights(static_cast<std::size_t>(kVtcFFTGrid) * kVtcFFTGrid);
    for (int i = 0; i < kVtcFFTGrid; ++i)
        for (int j = 0; j < kVtcFFTGrid; ++j)
            weights[static_cast<std::size_t>(i) * kVtcFFTGrid + static_cast<std::size_t>(j)] = static_cast<float>(
                t[static_cast<std::size_t>(i)] * t[static_cast<std::size_t>(j)] * t[static_cast<std::size_t>(kVtcFFTHalf)]);
    return weights;
}

namespace {

// The work of one thread on the VTC: the 64^3 array with its companion and
// the values of a block of time points of every voxel.
struct VtcFFTWork {
    // As in the image work space, the buffers come before the views built on them, and this order
    // has to stay.
    std::vector<float> data, speq;
    std::vector<std::uint16_t> block;  // voxel v, time point b of the block at [v x kVtcFFTTimeBlock + b]
    FloatTensor3 tensor;
    FloatMatrix companion;

    explicit VtcFFTWork(std::size_t voxels)
        : data(static_cast<std::size_t>(kVtcFFTGrid) * kVtcFFTGrid * kVtcFFTGrid),
          speq(static_cast<std::size_t>(kVtcFFTGrid) * 2 * kVtcFFTGrid), block(voxels * kVtcFFTTimeBlock),
          tensor(data.data(), 1, kVtcFFTGrid, 1, kVtcFFTGrid, 1, kVtcFFTGrid),
          companion(speq.data(), 1, kVtcFFTGrid, 1, 2 * kVtcFFTGrid)
    {
    }
};

// Time point b of the work's block, filtered in place.
bool SmoothVtcFFTVolume(const VtcGrid& vtc, const std::vector<float>& weights, const std::vector<float>& highest, int b,
                        VtcFFTWork& work)
{
    // Reads and writes only time point b of the block; the block is changed in the last loop
    // alone, so a failed transform leaves that time point as it was.
    constexpr std::size_t side = kVtcFFTGrid;
    float* data = work.data.data();
    // The array still holds the previous time point, and the part of the grid beyond the volume
    // must be zero.
    std::fill(work.data.begin(), work.data.end(), 0.0f);
    const std::uint16_t* in = work.block.data() + b;
    for (int z = 0; z < vtc.nz; ++z)
        for (int y = 0; y < vtc.ny; ++y) {
            float* row = data + (static_cast<std::size_t>(z) * side + static_cast<std::size_t>(y)) * side;
            // Neighbouring voxels lie kVtcFFTTimeBlock values apart in the block, so this step
            // stays on the same time point.
            for (int x = 0; x < vtc.nx; ++x, in += kVtcFFTTimeBlock)
                row[x] = *in;
        }
    if (!RealFFT3D(work.tensor, work.companion, kVtcFFTGrid, kVtcFFTGrid, kVtcFFTGrid, 1))
        return false;
    if (highest.empty()) {
        std::fill(work.speq.begin(), work.speq.end(), 0.0f);
    } else {
        for (std::size_t e = 0; e < highest.size(); ++e) {
            work.speq[2 * e] *= highest[e];
            work.speq[2 * e + 1] *= highest[e];
        }
    }
    // Both parts of the zero frequency are put back after the product. Otherwise a high-pass
    // limit, whose weight there is 0, would take away the volume's mean.
    const float zeroRe = data[0], zeroIm = data[1];
    const std::size_t pairs = weights.size();
    for (std::size_t e = 0; e < pairs; ++e) {
        data[2 * e] *= weights[e];
        data[2 * e + 1] *= weights[e];
    }
    data[0] = zeroRe;
    data[1] = zeroIm;
    if (!RealFFT3D(work.tensor, work.companion, kVtcFFTGrid, kVtcFFTGrid, kVtcFFTGrid, -1))
        return false;
    const float scale = 7.62939453125e-6f;  // 2 / 64^3
    const float half = highest.empty() ? 0.0f : 0.5f;  // the Gaussian of a width rounds
    std::uint16_t* out = work.block.data() + b;
    // Only the volume's own voxels are read back; what the filter spread into the padding is
    // dropped.
    for (int z = 0; z < vtc.nz; ++z)
        for (int y = 0; y < vtc.ny; ++y) {
            const float* row = data + (static_cast<std::size_t>(z) * side + static_cast<std::size_t>(y)) * side;
            for (int x = 0; x < vtc.nx; ++x, out += kVtcFFTTimeBlock)
                *out = SpectrumTruncClamp(row[x] * scale + half);
        }
    return true;
}

}  // namespace

// Filters the time points of the VTC in place, in blocks shared out among workers. An empty VTC
// succeeds before the data pointer is looked at.
PreprocessingStatus SmoothVtcFFT(const VtcGrid& vtc, int resolution, const VolumeFFTSettings& settings, int threads)
{
    if (PreprocessingStatus s = CheckVtcFFTSmoothing(vtc, resolution, settings); !s.ok)
        return s;
    const std::size_t voxels = vtc.Voxels();
    if (vtc.volumes <= 0 || voxels == 0)
        return {};
    if (!vtc.data)
        return PreprocessingStatus::Failed("ERROR: The document holds no VTC data.");
    // Rounded up so that a partial block counts: 20 volumes give 3 blocks, and more than 3 workers
    // would have nothing to do.
    const int blocks = (vtc.volumes + kVtcFFTTimeBlock - 1) / kVtcFFTTimeBlock;
    const int workers = std::max(1, std::min(threads, blocks));
    std::vector<float> weights, highest;
    std::vector<std::unique_ptr<VtcFFTWork>> work;
    // Weights and work spaces are allocated before the data are touched, so running out of memory
    // here leaves the VTC unchanged.
    try {
        weights = VtcFFTWeights(settings);
        highest = VtcFFTHighestWeights(settings);
        for (int w = 0; w < workers; ++w)
            work.push_back(std::make_unique<VtcFFTWork>(voxels));
    } catch (const std::bad_alloc&) {
        return PreprocessingStatus::Failed("ERROR: Insufficient memory!");
    }
    const std::size_t volumes = static_cast<std::size_t>(vtc.volumes);
    StepProgress progress(vtc.volumes);
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    ForEachSpectrumWorker(workers, [&](int w) {
        VtcFFTWork& mine = *work[static_cast<std::size_t>(w)];
        // Each block covers its own time points, so workers write to separate elements of the VTC
        // and need no lock.
        for (int block = next++; block < blocks; block = next++) {
            const std::size_t t0 = static_cast<std::size_t>(block) * kVtcFFTTimeBlock;
            // The last block may be short: with 20 volumes it starts at 16 and holds 4.
            const int count = static_cast<int>(std::min<std::size_t>(kVtcFFTTimeBlock, volumes - t0));
            // A voxel's time course is contiguous, so gathering 8 time points at once reads
            // neighbouring values instead of striding through the whole VTC for each volume.
            for (std::size_t v = 0; v < voxels; ++v)
                std::memcpy(mine.block.data() + v * kVtcFFTTimeBlock, vtc.data + v * volumes + t0,
                            static_cast<std::size_t>(count) * sizeof(std::uint16_t));
            // A time point that fails keeps its old values and the loop goes on; the failure is
            // reported once, after the workers have finished.
            for (int b = 0; b < count; ++b) {
                if (!SmoothVtcFFTVolume(vtc, weights, highest, b, mine))
                    ok = false;
                progress.UnitDone();
            }
            for (std::size_t v = 0; v < voxels; ++v)
                std::memcpy(vtc.data + v * volumes + t0, mine.block.data() + v * kVtcFFTTimeBlock,
                            static_cast<std::size_t>(count) * sizeof(std::uint16_t));
        }
    });
    if (!ok)
        return PreprocessingStatus::Failed("ERROR: The VTC's volumes could not be transformed.");
    return {};
}

}  // namespace gy
