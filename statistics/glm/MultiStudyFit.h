#pragma once
// The per-voxel fit of a multi-study GLM: the concatenated time course of all
// studies, each study's part z-transformed on its own (whole course or its
// baseline points), the ordinary fit and, optionally, the AR(1) estimate and
// the prewhitened refit with the inverse of the coefficient's grid slot.
// Qt-free; blocks of voxels run in parallel on the worker pool.

#include "statistics/glm/GlmFit.h"
#include "statistics/glm/SerialCorrelation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gy {

struct MultiStudyFitSettings {
    std::vector<int> studyTimePoints;      // T_s; their sum is the model's T
    int zTransformation = 0;               // 0 off, 1 full time course, 2 baseline only
    std::vector<std::uint8_t> baseline;    // zTransformation 2: one flag per time point
    bool sampleDeviation = false;          // full time course: divide by T_s - 1 (FMR studies)
    float threshold = 0.0f;                // the smallest study mean of first and last value must exceed it
    bool estimateAR1 = false;              // compute the lag-1 correlation of the residuals
    bool serialCorrection = false;         // refit with the prewhitened design
};

// The prewhitened design and its inverse for each grid slot.
struct MultiStudyAr1Model {
    std::vector<Eigen::MatrixXd> xs;  // (T - 1) x n per slot
    Ar1SlotTables tables;
};
// False when a prewhitened X*'X* is singular.
bool MakeMultiStudyAr1Model(const GlmFitModel& model, MultiStudyAr1Model& ar1);

struct MultiStudyFitOutput {
    float* stack = nullptr;  // maps of `voxels` floats: 2n + 3, 2n + 4 with the correction
    std::size_t voxels = 0;
    float* ar1Before = nullptr;  // optional, one value per voxel
    float* ar1After = nullptr;
};

struct MultiStudyFitTally {
    int fitted = 0;  // voxels above the threshold (and in the mask)
    double sumBefore = 0.0;
    double sumAfter = 0.0;
    int ar1Count = 0;
    void Add(const MultiStudyFitTally& o)
    {
        fitted += o.fitted;
        sumBefore += o.sumBefore;
        sumAfter += o.sumAfter;
        ar1Count += o.ar1Count;
    }
};

// Fits `count` voxels whose concatenated courses (T values each, study after
// study) lie one after the other in `courses`; they are voxels first ..
// first + count - 1 of the output. mask (count values) may be null.
MultiStudyFitTally FitMultiStudyCourses(const GlmFitModel& model, const MultiStudyAr1Model* ar1,
                                        const MultiStudyFitSettings& settings, const std::uint16_t* courses,
                                        std::size_t count, const std::uint16_t* mask, const MultiStudyFitOutput& out,
                                        std::size_t first);

// One study part z-transformed in place (the rules of FitMultiStudyCourses).
void ZTransformStudyPart(double* y, int count, int mode, const std::uint8_t* baseline, bool sampleDeviation);

}  // namespace gy
