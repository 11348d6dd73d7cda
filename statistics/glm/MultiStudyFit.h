#pragma once
// The per-voxel fit of a multi-study GLM: the concatenated time course of all
// studies, each study's part z-transformed on its own (whole course or its
// baseline points), the ordinary fit and, optionally, the AR(1) estimate and
// the prewhitened refit with the inverse of the coefficient's grid slot.
// Qt-free; blocks of voxels run in parallel on the worker pool.
//
// The design of all studies is sparse: the rows of a study are not zero in
// its own predictors and constant (and in the predictors it shares with other
// studies) only. The fit keeps each study's rows as a small dense block over
// those columns, so X'y is the sum of the studies' own cross-products, and it
// keeps the columns in groups that never meet in a row (one group per study
// when the predictors are separated by study), so X'X and its inverse are
// block-diagonal over the groups. The work per voxel then grows with the
// number of studies, not with its square. A design without such structure is
// one block and one group: the plain dense fit.

#include "statistics/glm/GlmDesign.h"
#include "statistics/glm/GlmFit.h"
#include "statistics/glm/GlmMatrix.h"
#include "statistics/glm/SerialCorrelation.h"

#include <Eigen/Dense>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gy {

struct MultiStudyFitSettings {
    std::vector<int> studyTimePoints;      // T_s; their sum is the model's T
    int zTransformation = 0;               // 0 off, 1 full time course, 2 baseline only
    std::vector<std::uint8_t> baseline;    // zTransformation 2: one flag per time point
    float threshold = 0.0f;                // the smallest study mean of first and last value must exceed it
    bool estimateAR1 = false;              // compute the lag-1 correlation of the residuals
    bool serialCorrection = false;         // refit with the prewhitened design
};

// Consecutive rows of a design that are not zero in a few columns only.
struct GlmRowBlock {
    int row = 0;            // first row
    int rows = 0;
    std::vector<int> cols;  // the columns (the model's order), ascending
    int col0 = -1;          // cols[0] when the columns are a run, else -1
    Eigen::MatrixXd x;      // rows x cols.size()
};

// The design of a multi-study fit. Columns are held in the model's order:
// group after group, each group's columns in design order; column[k] is the
// design column at position k.
struct MultiStudyFitModel {
    int T = 0;
    int n = 0;
    std::vector<int> column;
    std::vector<GlmRowBlock> blocks;  // one per study, in row order
    struct Group {
        int first = 0;      // first position
        int count = 0;
        Eigen::MatrixXd g;  // the group's part of X'X
        Eigen::MatrixXd c;  // its inverse
    };
    std::vector<Group> groups;
    Eigen::RowVectorXd xsum;  // column sums
    // (X'X)^-1 in design order (zero between the groups).
    Eigen::MatrixXd Inverse() const;
};

// The model of a design of studies with these time points (their sum the
// design's rows). Not ok when X'X cannot be inverted; model is then untouched.
GlmInverseStatus MakeMultiStudyFitModel(const GlmDesignMatrix& x, const std::vector<int>& studyTimePoints,
                                        MultiStudyFitModel& model);

// The prewhitened design X*[t] = X[t + 1] - rho X[t] of each grid slot, each
// study prewhitened on its own (T - studies rows: a study's first point has
// no point before it in the study), as row blocks at the rows of their
// second to last points (the row t = first row of a study - 1 is none), and
// the inverse of its X*'X*, in the model's column order.
struct MultiStudyAr1Model {
    std::array<float, kAr1Slots> rho{};
    std::vector<std::vector<GlmRowBlock>> xs;
    std::vector<Eigen::MatrixXd> inverses;
};
// Not ok when a prewhitened X*'X* is singular.
GlmInverseStatus MakeMultiStudyAr1Model(const MultiStudyFitModel& model, MultiStudyAr1Model& ar1);

// Where the fitted voxels' values come from, in one of two layouts:
// - by study: voxel i's T_s values of study s at studies[s].values +
//   i x studies[s].stride, time fastest (VTC studies, a block of voxels of
//   each read in one piece; or the concatenated courses, Interleaved);
// - by time point: the value of voxel i at time point t at images[t][i] (the
//   slice images of FMR studies, T of them).
struct MultiStudyCourses {
    struct Part {
        const std::uint16_t* values = nullptr;
        std::size_t stride = 0;
    };
    std::vector<Part> studies;
    const std::uint16_t* const* images = nullptr;
    // Courses of T values each, voxel after voxel, study after study within.
    static MultiStudyCourses Interleaved(const std::uint16_t* courses, const std::vector<int>& studyTimePoints);
    // One image per time point.
    static MultiStudyCourses ByTimePoint(const std::uint16_t* const* images);
};

struct MultiStudyFitOutput {
    float* stack = nullptr;  // maps of `voxels` floats: 2n + 3, 2n + 4 with the correction
    std::size_t voxels = 0;
    float* ar1Before = nullptr;  // optional, one value per voxel
    float* ar1After = nullptr;
    double* residualSS = nullptr;  // optional, one per voxel: the fit's residual sum of squares (0 when not fitted)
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

// Fits `count` voxels of `courses`; they are voxels first .. first + count - 1
// of the output. mask (count values) may be null. The workers copy their
// voxels' values into their blocks themselves. scratch keeps the workers'
// block matrices from call to call (a call without one makes its own).
MultiStudyFitTally FitMultiStudyCourses(const MultiStudyFitModel& model, const MultiStudyAr1Model* ar1,
                                        const MultiStudyFitSettings& settings, const MultiStudyCourses& courses,
                                        std::size_t count, const std::uint16_t* mask, const MultiStudyFitOutput& out,
                                        std::size_t first, GlmScratchPool* scratch = nullptr);

// Reads study s's courses of voxels first .. first + count - 1 into out
// (count x T_s values, time fastest); false stops the fit. It is called from
// several threads at once, each time for another study.
using MultiStudyBlockReader =
    std::function<bool(std::size_t study, std::size_t first, std::size_t count, std::uint16_t* out)>;

// Fits `voxels` voxels whose courses `read` delivers study by study, a block
// of `blockVoxels` at a time: the next block is read while the one before is
// fitted, the reads of its studies and the fits of the blocks in small pieces
// that the calling thread and the workers take in turn, each the next piece
// that may begin (so that a group of many studies is not read by one thread
// while the others wait, and a thread slowed by the machine holds back the fit
// of its piece's block, not the other threads). progress(first) is called
// before a block is read, block after block, on the thread that begins its
// reads. False when a read failed (what was fitted before stays in the
// output). Throws std::bad_alloc when the blocks cannot be had.
bool FitMultiStudyStudyBlocks(const MultiStudyFitModel& model, const MultiStudyAr1Model* ar1,
                              const MultiStudyFitSettings& settings, std::size_t voxels, std::size_t blockVoxels,
                              const MultiStudyBlockReader& read, const std::function<void(std::size_t)>& progress,
                              const std::uint16_t* mask, const MultiStudyFitOutput& out, MultiStudyFitTally& tally);

// What a multi-study fit holds while it runs, in bytes, by what holds it.
struct MultiStudyFitMemory {
    // The studies' design blocks (in float as built and as the GLM keeps
    // them, in double in the model), X'X and its inverse group by group, and
    // the whole inverse the GLM stores.
    std::uint64_t design = 0;
    std::uint64_t ar1 = 0;        // the prewhitened designs and inverses of the AR(1) slots
    std::uint64_t stack = 0;      // the map stack
    std::uint64_t voxelMaps = 0;  // the residual sums of squares, AR(1) maps and the mask, one value per voxel each
    std::uint64_t reads = 0;      // the courses read: two sets of study blocks, or one slice of every volume
    std::uint64_t workers = 0;    // each thread's block of courses and maps
    std::uint64_t Total() const;
};

// The estimate for a fit of `model` with `settings` over `voxels` voxels
// into `maps` maps: voxelBytes the bytes per voxel held beside the stack,
// sliceVoxels the pixels of a slice of FMR studies (0: VTC studies read a
// block of at most blockVoxels at a time), threads the threads that fit at
// once.
MultiStudyFitMemory EstimateMultiStudyFitMemory(const MultiStudyFitModel& model, const MultiStudyFitSettings& settings,
                                                int maps, std::size_t voxels, std::size_t voxelBytes,
                                                std::size_t sliceVoxels, std::size_t blockVoxels, unsigned threads);

// "" when the estimate fits in `available` bytes, else the refusal: the
// total, what is available, and what takes the memory, the largest first.
std::string MultiStudyFitMemoryRefusal(const MultiStudyFitMemory& need, std::uint64_t available, int maps,
                                       std::size_t voxels);

// One study part z-transformed in place (the rules of FitMultiStudyCourses):
// (value - mean) / sd with the mean and standard deviation of the values used
// (all of the part's, or its baseline points'), the deviation's divisor their
// number n, sqrt(sum (x - mean)^2 / n), for FMR and VTC studies alike (as the
// region GLM does); a deviation below 0.01 is taken as 1 (the part centred).
void ZTransformStudyPart(double* y, int count, int mode, const std::uint8_t* baseline);
// The same from the part's 16-bit values into y (mode 0: the values alone).
void ZTransformStudyValues(const std::uint16_t* v, double* y, int count, int mode, const std::uint8_t* baseline);

}  // namespace gy
