#pragma once
// The rigid-body model behind the 3D motion correction of functional runs
// (FMR) and of volume time courses (VTC), Qt-free.
//
// Both fits move a 16-bit volume onto a reference with six parameters, always
// in this order: translations along x, y and z, then rotations about x, y and z
// in degrees. The resampling builds the matrix identity · Translate(-p1, -p2,
// -p3) · Rotate(-p4, -p5, -p6), so a point is rotated first and translated
// second, and maps every destination voxel centre to its source position.
//
// The two forms differ where the runs differ:
//  - FMR: positions in millimetres (voxel sizes and slice distance), the
//    translations in millimetres; trilinear resampling, or the windowed sinc
//    when the user chose it; plain central differences as derivatives; the fit
//    visits slices 1, 1 + sz, ... below Z - 1 and rows and columns 2, 2 + s,
//    ... below the size - 2 with one step per axis.
//  - VTC: positions and translations in grid voxels; windowed sinc, trilinear
//    or nearest neighbour; derivatives smoothed over the two neighbouring
//    lines; the fit visits 2, 2 + s, ... below the size - 2 along every axis
//    with one step for all axes.
//
// The derivative volumes hold, at the voxels the fit uses, the change of the
// resampled value per unit of each parameter (per millimetre or voxel, per
// degree), from the spatial differences of the resampled volume and the motion
// of the sampled position: translation j gives the gradient along axis j,
// rotation about x gives gy z - gz y (and cyclically), with positions from the
// volume's centre, zero within 2 voxels of it. The fit takes their negatives
// as the derivatives of its model. The mean gradients of the verbose log are
// the means over the used voxels of the differences themselves (FMR: twice the
// central differences and 2 (uz dY - uy dZ) and its cycles with u the
// position as a fraction of the half size; VTC: the smoothed differences and
// uz gy - uy gz and its cycles).
//
// Every voxel of a volume lies at x + X (y + Y z). A trilinear sample whose
// position lies on the upper border of an axis (within a small tolerance of
// either border) takes the border voxel, so zero motion keeps every voxel.

#include "math/LevenbergMarquardt.h"
#include "volume/resampling/ResamplingKernel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gy {

using MotionParameters = std::array<float, 6>;

// The grid of a run or VTC: sizes and the voxel spacing of each axis (1 for
// a VTC: its parameters are in voxels).
struct MotionGrid {
    int dimX = 0, dimY = 0, dimZ = 0;
    float spacingX = 1.0f, spacingY = 1.0f, spacingZ = 1.0f;

    std::size_t Voxels() const
    {
        return static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY) * static_cast<std::size_t>(dimZ);
    }
};

// Resamples one volume with the parameters: each destination voxel takes the
// source value at its transformed position through the sampler (windowed sinc
// of radius 3, the weighted mean of SincKernel::Sample, clamped to 0 .. 65535;
// trilinear or nearest; each truncated); positions outside give 0. The kernel
// is used only by the sinc sampler; the radius-3 weights are computed without
// the sine and cosine tables.
void ResampleRigid(const MotionGrid& grid, const std::uint16_t* source, std::uint16_t* destination,
                   const MotionParameters& p, Sampler sampler, const SincKernel& kernel, int threads);

// The trilinear sample with the border rule above; false (and out untouched)
// outside.
bool SampleTrilinearOnBorder(const VolumeView<std::uint16_t>& v, float px, float py, float pz, float& out);


// A fit on a reduced data set reads every step-th voxel along an axis; a
// sharp edge between two samples moves by up to a step without changing
// any sample, so the fit cannot see the move and wanders. The volumes the fit
// reads (the reference and the moving one) are therefore smoothed first, along
// each axis whose step is above 1, by a Gaussian of an FWHM of that step (in
// voxels), so that every sample carries the edges within its step. Motion
// shifts a smoothed volume as it shifts the volume, so the parameters are
// those of the data; the corrected volume is resampled from the data
// themselves. steps[3]: along x, y and z. in and out may be the same volume;
// nothing is done when every step is 1. False when work memory is missing.
bool SmoothForSampledFit(const MotionGrid& grid, const int steps[3], const std::uint16_t* in, std::uint16_t* out);
// Whether a fit with these steps reads smoothed volumes.
bool SampledFitIsSmoothed(const int steps[3]);

// A voxel of the fit's work lists: its index and coordinates.
struct RigidFitVoxel {
    std::uint32_t index;
    std::int16_t x, y, z;
};

// The shared part of both models: the grid, the sampler, the work buffers,
// the derivative volumes and the model's threads. During a fit only the
// voxels the cost reads are resampled: the voxels of the fit grid whose
// reference value exceeds the threshold and the neighbours their differences
// read (the lists are made for each reference volume, which must not change
// while it is in use). Not copyable; one fit at a time.
//
// A voxel of the fit grid enters the cost when its reference value exceeds
// the threshold and its position, moved by the parameters, lies inside the
// moving volume. The resampled value is not asked: a voxel the moving image
// leaves dark at a sharp edge is where the motion shows, and a set that
// changed with the parameters would give the cost steps that stop the fit
// short of the motion.
class RigidMotionModel : public MotionFitModel {
public:
    // steps: the fit's voxel steps along x, y and z (at least 1 each).
    RigidMotionModel(const MotionGrid& grid, Sampler sampler, const int steps[3], int threshold, int threads);
    ~RigidMotionModel() override;
    RigidMotionModel(const RigidMotionModel&) = delete;
    RigidMotionModel& operator=(const RigidMotionModel&) = delete;

    // False when the work buffers could not be allocated.
    bool Valid() const { return m_valid; }
    const MotionGrid& Grid() const { return m_grid; }
    Sampler Choice() const { return m_sampler; }

    const float* DerivativeVolume(int j) const override;
    const std::uint8_t* SampledInside() const override { return m_valid ? m_inside.data() : nullptr; }
    MotionFitGrid FitGrid() const override;
    void SetFitVoxelCount(std::int32_t count) override { m_fitVoxelCount = count; }
    std::int32_t FitVoxelCount() const { return m_fitVoxelCount; }
    const std::array<float, 6>& MeanGradient() const { return m_meanGradient; }

    // The model's resampling of one volume.
    void Resample(const std::uint16_t* source, std::uint16_t* destination, const MotionParameters& p) const;

    // The source and resampled work volumes of a fit (one volume each).
    std::uint16_t* SourceVolume() { return m_source.data(); }
    std::uint16_t* ResampledVolume() { return m_resampled.data(); }

protected:
    // The work lists for a reference: grid slices zFirst, zFirst + steps[2],
    // ... below zLimit, rows and columns 2, 2 + step, ... below the size - 2;
    // `neighbours` offsets (dx, dy, dz) of the voxels the differences read.
    void PrepareFitVoxels(const std::uint16_t* reference, int threshold, int zFirst, int zLimit, const int steps[3],
                          const std::vector<std::array<int, 3>>& neighbours);
    // Resamples the voxels of the needed list only.
    void ResampleNeeded(const std::uint16_t* source, std::uint16_t* destination, const MotionParameters& p);
    // Runs body(first, end) over [0, count) on the model's threads.
    void RunRanges(int count, void (*call)(const void*, int, int), const void* context) const;
    template <class Body>
    void Parallel(int count, const Body& body) const
    {
        RunRanges(count, [](const void* c, int first, int end) { (*static_cast<const Body*>(c))(first, end); },
                  &body);
    }
    int Threads() const { return m_threads; }
    // The derivative pass over the candidates: voxel(v, images, sums) fills
    // the six derivative values and the six log terms of a used voxel (one
    // sampled inside); unused candidates get zeros. The means of the
    // sums over the used voxels become the mean gradients (with no voxel
    // used: the sums when sumsWhenEmpty, else 0).
    template <class Voxel>
    void GradientPass(bool sumsWhenEmpty, const Voxel& voxel);

    MotionGrid m_grid;
    Sampler m_sampler;
    int m_steps[3];
    int m_threshold;
    int m_threads;
    SincKernel m_kernel;
    bool m_valid = false;
    const std::uint16_t* m_listReference = nullptr;
    std::vector<RigidFitVoxel> m_needed;      // resampled during the fit
    std::vector<RigidFitVoxel> m_candidates;  // grid voxels above the threshold in the reference
    std::vector<float> m_derivative[6];
    std::vector<std::uint16_t> m_source, m_resampled;
    std::vector<std::uint8_t> m_inside;  // per voxel of the needed list: sampled inside the source
    std::int32_t m_fitVoxelCount = 0;
    std::array<float, 6> m_meanGradient{};
};

// The FMR model: the geometry of the run in millimetres, the steps of the fit
// along x, y and slices and the intensity threshold.
class FmrMotionModel : public RigidMotionModel {
public:
    FmrMotionModel(const MotionGrid& grid, Sampler sampler, const int steps[3], int threshold, int threads);

    // Resamples moving into output with the parameters and fills the six
    // derivative volumes and the mean gradients over the used voxels.
    void ComputeFMRMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving,
                                   std::uint16_t* output, const MotionParameters& p);
    void ResampleFMRVolume(const std::uint16_t* source, std::uint16_t* destination, const MotionParameters& p) const
    {
        Resample(source, destination, p);
    }

    void ComputeMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving, std::uint16_t* output,
                                float a1, float a2, float a3, float a4, float a5, float a6) override
    {
        ComputeFMRMotionGradients(reference, moving, output, {a1, a2, a3, a4, a5, a6});
    }
};

// The VTC model: one sampling step for all axes and the intensity threshold.
class VtcMotionModel : public RigidMotionModel {
public:
    VtcMotionModel(const MotionGrid& grid, Sampler sampler, int step, int threshold, int threads);

    void ComputeVTCMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving,
                                   std::uint16_t* output, const MotionParameters& p);
    void ResampleVTCVolume(const std::uint16_t* source, std::uint16_t* destination, const MotionParameters& p) const
    {
        Resample(source, destination, p);
    }

    void ComputeMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving, std::uint16_t* output,
                                float a1, float a2, float a3, float a4, float a5, float a6) override
    {
        ComputeVTCMotionGradients(reference, moving, output, {a1, a2, a3, a4, a5, a6});
    }
};

}  // namespace gy
