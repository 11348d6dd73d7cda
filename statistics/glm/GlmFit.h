#pragma once
// The ordinary least-squares fit of one design to many time courses, as the
// GLM map stack stores it: per voxel R, SST, the n betas, the n values of X'y
// and the mean. Qt-free; the voxels run in blocks on the worker pool.

#include "statistics/glm/GlmDesign.h"

#include <Eigen/Dense>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gy {

// The design and its (pseudo-)inverse in double precision.
struct GlmFitModel {
    int T = 0;
    int n = 0;
    Eigen::MatrixXd X;       // T x n
    Eigen::MatrixXd C;       // (X'X)^-1, n x n
    Eigen::MatrixXd G;       // X'X
    Eigen::RowVectorXd xsum; // column sums of X
};

// The model of a design with C its pseudo-inverse (GlmPseudoInverseXtX).
GlmFitModel MakeGlmFitModel(const GlmDesignMatrix& x);

// Where fitted values go: map k of voxel v at stack[k * voxels + v].
struct GlmStackOutput {
    float* stack = nullptr;
    std::size_t voxels = 0;
    double* residualSS = nullptr;  // optional, one per voxel: the fit's residual sum of squares (0 when not fitted)
};

// The work matrices of one worker's block of voxels, kept from block to block
// and from call to call: memory mapped and zeroed afresh for every block (as
// the allocator does for a block beyond its 32 MiB mapping threshold) costs
// more than the fit of the block.
struct GlmBlockScratch {
    Eigen::MatrixXd y;  // the block's courses, one column per voxel
    Eigen::MatrixXd e;  // residuals (multi-study fit with AR(1))
    Eigen::MatrixXd ys, yh;  // prewhitened courses and their fit (multi-study fit with AR(1))
    Eigen::MatrixXf maps;    // the block's maps, one column per voxel of the block
    std::vector<double> part;  // one study's part of a course (multi-study fit)
    std::vector<std::size_t> included;
};

// The maps of a block of voxels first .. first + maps.cols() - 1 into the
// stack of `voxels` voxels, map by map: the stores of one map run on, not a
// voxel's stores each a map (often pages) apart.
void StoreGlmBlockMaps(const Eigen::MatrixXf& maps, float* stack, std::size_t voxels, std::size_t first);

// The scratch of the workers of a fit: each worker takes one for its share of
// the blocks and gives it back. A caller that fits its voxels chunk by chunk
// keeps one pool for all the chunks; without one a call makes its own.
class GlmScratchPool {
public:
    std::unique_ptr<GlmBlockScratch> Take();
    void Give(std::unique_ptr<GlmBlockScratch> scratch);

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<GlmBlockScratch>> m_free;
};

// Voxels per block of a fit of T time points: their courses about 1 MiB of
// doubles (at most `most`, at least 16), so that the passes over a block stay
// in the cache.
Eigen::Index GlmBlockVoxels(int T, Eigen::Index most);

// m as a rows x cols matrix, reallocated only when it is smaller in either.
void ReserveGlmMatrix(Eigen::MatrixXd& m, Eigen::Index rows, Eigen::Index cols);

// Fits `count` courses (of `volumes` values each, time fastest, volumes >= T)
// that are the voxels first .. first + count - 1. A course is fitted when the
// mean of its values T/2 and T (1-based) is above `threshold` and, with a
// mask, its mask value is not 0; every other voxel, and every voxel whose
// total sum of squares is 0 or whose R is not a number, gets 0 in all maps.
// Returns the number of fitted voxels. T must be at least 2.
int FitGlmCourses(const GlmFitModel& model, const std::uint16_t* courses, std::size_t count, int volumes,
                  float threshold, const std::uint16_t* mask, const GlmStackOutput& out, std::size_t first,
                  GlmScratchPool* scratch = nullptr);

// A freshly fitted single-study GLM into the state: bookkeeping, design,
// inverse, predictor names ("Constant (confound)" last), labels and colours,
// and the contrast table reset to one contrast of 1 for every non-confound
// predictor. Overlay options and colour values are kept; the rest is new.
void StoreSingleStudyGlm(GlmState& glm, const GlmDesignMatrix& x, const GlmFitModel& model,
                         const std::vector<std::string>& designNames, std::size_t voxels);
// The same with the model's (X'X)^-1 alone (n x n, design order).
void StoreSingleStudyGlm(GlmState& glm, const GlmDesignMatrix& x, const Eigen::MatrixXd& inverse,
                         const std::vector<std::string>& designNames, std::size_t voxels);

}  // namespace gy
