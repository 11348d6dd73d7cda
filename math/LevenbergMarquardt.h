#pragma once
// Levenberg-Marquardt fits of the six rigid-body parameters that carry one
// 16-bit volume onto a reference volume, for volume time courses (VTC) and for
// functional projects (FMR).
//
// The caller drives the iteration, one step per call, and decides when to stop:
//   alamda < 0   first call: allocates the working state, sets alamda = 0.001,
//                evaluates the model at a, then makes one ordinary step;
//   alamda > 0   ordinary step: solves (alpha with its diagonal times 1 + alamda)
//                da = beta, evaluates the model at a + da; on a lower chi-square
//                a takes the trial values and alamda is divided by 10 (not below
//                1e-20), otherwise alamda is multiplied by 10 (not above 1e18) and
//                chisq is set back to the best value so far;
//   alamda == 0  last call: covar becomes the covariance matrix of the fit (held
//                parameters have zero rows and columns) and the state is released.
// The working state is program-wide and shared by both variants, so only one
// fit may be in progress at a time; the last call of either variant ends it.
//
// a[1..6] are the translations along x, y, z (voxels) and the rotations about x,
// y, z (degrees) as the model's resampling takes them; ia[1..6] non-zero marks a
// fitted parameter. covar and alpha are [1..ma][1..ma] matrices of the caller.
//
// A failed step does not end the program: when the curvature matrix of the
// fitted parameters is all zero (no voxel passed the intensity threshold) or the
// damped system is singular, the step sets g_bPreprocessingAbort to 1, shows
// "FATAL ERROR: Zero covariance matrix in fitting routine." (or "...Singular
// matrix...") with a request to contact support, leaves a unchanged and returns
// false. The caller ends the fit; a later first call starts afresh.

#include "math/NumericArrays.h"

#include <atomic>
#include <cstdint>

// Set to 1 by a failed rigid-body fit; the motion-correction tasks and the
// preprocessing command clear it before they start and stop when it is set.
extern std::atomic<std::int32_t> g_bPreprocessingAbort;

// The voxel grid a fit samples and the intensity threshold of its voxels.
struct MotionFitGrid {
    int dimX = 0, dimY = 0, dimZ = 0;    // x fastest: voxel index (z dimY + y) dimX + x
    int stepX = 1, stepY = 1, stepZ = 1; // sampling steps (the VTC fit uses one step for all axes)
    int intensityThreshold = 0;          // a voxel counts when its reference value exceeds it (see SampledInside)
};

// The model of a rigid-body fit: the document's resampling of the moving volume
// and its derivative volumes (the VTC or the FMR motion model).
class MotionFitModel {
public:
    virtual ~MotionFitModel() = default;
    // Resamples moving into output with the parameters a1..a6 and fills the six
    // derivative volumes.
    virtual void ComputeMotionGradients(const std::uint16_t* reference, const std::uint16_t* moving,
                                        std::uint16_t* output, float a1, float a2, float a3, float a4, float a5,
                                        float a6) = 0;
    virtual MotionFitGrid FitGrid() const = 0;
    // Derivative volume j (1..6), indexed like the volumes. The fit uses its
    // negative as the derivative of the output with respect to parameter j.
    virtual const float* DerivativeVolume(int j) const = 0;
    // The number of voxels that entered the last cost evaluation.
    virtual void SetFitVoxelCount(std::int32_t count) = 0;
    // Per voxel, indexed like the volumes: nonzero when the last evaluation
    // sampled the moving volume inside it (null: every voxel was). A voxel of
    // the grid counts when its reference value exceeds the threshold and it
    // was sampled inside; its output value is not asked, so that the voxels
    // of a fit stay the same whatever the parameters.
    virtual const std::uint8_t* SampledInside() const { return nullptr; }
};

// One step of the VTC fit. Voxels z = 2, 2 + s, ... below dimZ - 2, likewise y
// and x. The three volumes are plain arrays indexed from 0; ndata is not used.
[[nodiscard]] bool MarquardtMinimizeVTCMotion(const std::uint16_t* moving, const std::uint16_t* reference,
                                              std::uint16_t* output, int ndata, FloatVector a, IntVector ia, int ma,
                                              FloatMatrix covar, FloatMatrix alpha, float* chisq, float* alamda,
                                              MotionFitModel& model);

// One step of the FMR fit. Slices 1, 1 + sz, ... below dimZ - 1; rows and
// columns 2, 2 + s, ... below dimY - 2 and dimX - 2.
[[nodiscard]] bool MarquardtMinimizeFMRMotion(const std::uint16_t* moving, const std::uint16_t* reference,
                                              std::uint16_t* output, int ndata, FloatVector a, IntVector ia, int ma,
                                              FloatMatrix covar, FloatMatrix alpha, float* chisq, float* alamda,
                                              MotionFitModel& model);

// The largest change of a fitted parameter that the last ordinary step of the
// fit in progress tried, whether it was taken or not (0 before the first).
float MarquardtLastTrialChange();

// Curvature alpha (fitted block, symmetric), gradient beta[1..mfit] and
// chi-square of the model at a, over the voxels of the VTC grid.
void MarquardtCoefficientsVTCMotion(const std::uint16_t* moving, const std::uint16_t* reference,
                                    std::uint16_t* output, int ndata, FloatVector a, IntVector ia, int ma,
                                    FloatMatrix alpha, FloatVector beta, float* chisq, MotionFitModel& model);

// The same over the voxels of the FMR grid.
void MarquardtCoefficientsFMRMotion(const std::uint16_t* moving, const std::uint16_t* reference,
                                    std::uint16_t* output, int ndata, FloatVector a, IntVector ia, int ma,
                                    FloatMatrix alpha, FloatVector beta, float* chisq, MotionFitModel& model);
