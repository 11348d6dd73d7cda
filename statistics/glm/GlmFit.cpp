/*
 * Fits one design to many voxel time courses by ordinary least squares through the normal
 * equations and records a single-study result in a GLM state. MakeGlmFitModel prepares the
 * design's matrices once; FitGlmCourses then cuts the courses into blocks, and each worker borrows
 * a scratch from the pool, fits its blocks there and copies the maps to the stack. Blocks cover
 * separate voxels, so stack writes need no lock; only the pool and the fitted count are shared.
 * StoreSingleStudyGlm fills the state but not the stack.
 */
#include "statistics/glm/GlmFit.h"

#include "app/core/WorkerPool.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

namespace gy {

namespace {

// The upper bound of a block. GlmBlockVoxels goes below it once T exceeds 256: 300 time points
// give 131072 / 300 = 436 voxels.
constexpr Eigen::Index kGlmFitBlock = 512;

// Fits the courses of one block (indices into the courses) into the block's
// maps and, when residualSS is given (indexed like the courses), their
// residual sums of squares; a voxel that is not fitted keeps 0 in every map
// and 0 as its residual sum.
int FitGlmBlock(const GlmFitModel& m, const std::uint16_t* courses, std::size_t begin, std::size_t end, int volumes,
                float threshold, const std::uint16_t* mask, GlmBlockScratch& scratch, double* residualSS)
{
    const int T = m.T, n = m.n, maps = 2 * n + 3;
    const int h = T / 2;
    Eigen::MatrixXf& M = scratch.maps;
    M.setZero(maps, static_cast<Eigen::Index>(end - begin));
    if (residualSS)
        std::fill(residualSS + begin, residualSS + end, 0.0);
    std::vector<std::size_t>& included = scratch.included;
    included.clear();
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint16_t* y = courses + i * static_cast<std::size_t>(volumes);
        // With T = 100 this averages y[49] and y[99]. The comparison is strict: values 300 and 100
        // average 200 and fail a threshold of 200.
        const float middleAndLast = (static_cast<float>(y[h - 1]) + static_cast<float>(y[T - 1])) / 2.0f;
        if (middleAndLast > threshold && (!mask || mask[i] != 0))
            included.push_back(i);
    }
    if (included.empty())
        return 0;
    const Eigen::Index B = static_cast<Eigen::Index>(included.size());
    // Reserved for the whole block, not for the B voxels included, so that a varying B doesn't
    // reallocate; leftCols then hides the columns left over from earlier blocks.
    ReserveGlmMatrix(scratch.y, T, static_cast<Eigen::Index>(end - begin));
    auto Y = scratch.y.leftCols(B);
    for (Eigen::Index b = 0; b < B; ++b) {
        const std::uint16_t* y = courses + included[static_cast<std::size_t>(b)] * static_cast<std::size_t>(volumes);
        double* col = Y.col(b).data();
        for (int t = 0; t < T; ++t)
            col[t] = y[t];
    }
    const Eigen::MatrixXd Q = m.X.transpose() * Y;  // n x B
    const Eigen::MatrixXd Bt = m.C * Q;             // n x B
    // With G = X'X and xb the sum of the fitted course, the model's sum of squares follows from
    // the betas alone, without computing T fitted values per voxel.
    const Eigen::MatrixXd GB = m.G * Bt;
    const Eigen::RowVectorXd xb = m.xsum * Bt;
    for (Eigen::Index b = 0; b < B; ++b) {
        const double sy = Y.col(b).sum();
        const double syy = Y.col(b).squaredNorm();
        // For the course 1, 2, 3, 4: sy = 10, syy = 30, sst = 30 - 100 / 4 = 5. Rounding can leave
        // a tiny nonzero sst for a constant course, hence the test relative to syy, which an
        // all-zero course fails too.
        const double sst = syy - sy * sy / T;
        const double ssm = Bt.col(b).dot(GB.col(b)) - xb[b] * xb[b] / T;
        // A constant course has no variance to explain: 0 in every map.
        if (!(sst > 1e-12 * syy))
            continue;
        // Rounding can push ssm just below 0 when the model explains nothing; R is then 0 instead
        // of the root of a negative number.
        const double r = ssm >= 0.0 ? std::sqrt(ssm / sst) : 0.0;
        if (!std::isfinite(r))
            continue;
        // b counts included voxels only, while the maps keep a column for every voxel of the
        // block, so results go back to the voxel's own place.
        const std::size_t i = included[static_cast<std::size_t>(b)];
        auto s = M.col(static_cast<Eigen::Index>(i - begin));
        // For n = 3 the 9 rows are R, SST, betas in 2 to 4, X'y in 5 to 7 and the mean in 8.
        s[0] = static_cast<float>(r);
        s[1] = static_cast<float>(sst);
        for (int k = 0; k < n; ++k) {
            s[2 + k] = static_cast<float>(Bt(k, b));
            s[n + 2 + k] = static_cast<float>(Q(k, b));
        }
        s[2 * n + 2] = static_cast<float>(sy / T);
        if (residualSS)
            residualSS[i] = std::max(0.0, sst - ssm);
    }
    return static_cast<int>(B);
}

}  // namespace

// Makes a new scratch when none is free, so a worker never waits for another to finish. A reused
// one still holds its last block's values; FitGlmBlock resets or overwrites what it uses.
std::unique_ptr<GlmBlockScratch> GlmScratchPool::Take()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_free.empty())
        return std::make_unique<GlmBlockScratch>();
    std::unique_ptr<GlmBlockScratch> s = std::move(m_free.back());
    m_free.pop_back();
    return s;
}

void GlmScratchPool::Give(std::unique_ptr<GlmBlockScratch> scratch)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_free.push_back(std::move(scratch));
}

Eigen::Index GlmBlockVoxels(int T, Eigen::Index most)
{
    // T = 1000 gives 131 voxels; T = 10000 would give 13 and is raised to 16. The lower bound is
    // itself capped by most, since std::clamp needs its bounds in order.
    return std::clamp<Eigen::Index>(static_cast<Eigen::Index>((1 << 17) / std::max(1, T)), std::min<Eigen::Index>(16, most),
                                    most);
}

void StoreGlmBlockMaps(const Eigen::MatrixXf& maps, float* stack, std::size_t voxels, std::size_t first)
{
    for (Eigen::Index k = 0; k < maps.rows(); ++k) {
        // With 1000 voxels and first = 512, map 2 starts at 2512. Zero columns are copied too, so
        // unfitted voxels overwrite what the stack held.
        float* row = stack + static_cast<std::size_t>(k) * voxels + first;
        for (Eigen::Index j = 0; j < maps.cols(); ++j)
            row[j] = maps(k, j);
    }
}

// The matrix may stay wider than asked, so callers must take the columns they need. A resize
// discards the contents.
void ReserveGlmMatrix(Eigen::MatrixXd& m, Eigen::Index rows, Eigen::Index cols)
{
    if (m.rows() != rows || m.cols() < cols)
        m.resize(rows, cols);
}

GlmFitModel MakeGlmFitModel(const GlmDesignMatrix& x)
{
    GlmFitModel m;
    m.T = x.rows;
    m.n = x.cols;
    m.X.resize(x.rows, x.cols);
    for (int t = 0; t < x.rows; ++t)
        for (int j = 0; j < x.cols; ++j)
            m.X(t, j) = x.At(t, j);
    m.C = GlmPseudoInverseXtX(m.X);
    // Computed from X rather than taken as the inverse of C, which is a pseudo-inverse and need
    // not be one for dependent predictors.
    m.G = m.X.transpose() * m.X;
    m.xsum = m.X.colwise().sum();
    return m;
}

int FitGlmCourses(const GlmFitModel& model, const std::uint16_t* courses, std::size_t count, int volumes,
                  float threshold, const std::uint16_t* mask, const GlmStackOutput& out, std::size_t first,
                  GlmScratchPool* scratch)
{
    // T below 2 would index before the course's start in the block fit. Returning here leaves the
    // stack and residual sums as they were.
    if (model.T < 2 || volumes < model.T || count == 0)
        return 0;
    GlmScratchPool own;
    GlmScratchPool& pool = scratch ? *scratch : own;
    const auto block = static_cast<std::size_t>(GlmBlockVoxels(model.T, kGlmFitBlock));
    // Rounded up: 1000 courses in blocks of 512 make 2, the second holding 488.
    const int blocks = static_cast<int>((count + block - 1) / block);
    std::atomic<int> fitted{0};
    CWorkerPool& workers = CWorkerPool::Instance();
    // Block after block to whichever thread is free: one that the machine
    // leaves waiting holds back one block, not a share of them.
    workers.ParallelForChunks(static_cast<int>(std::max(1u, workers.Threads())), 0, blocks, 1, [&](int b0, int b1) {
        std::unique_ptr<GlmBlockScratch> mine = pool.Take();
        int local = 0;
        for (int b = b0; b < b1; ++b) {
            const std::size_t begin = static_cast<std::size_t>(b) * block;
            const std::size_t end = std::min(count, begin + block);
            // Courses and mask start at this call's first voxel, but the residual sums and the
            // stack cover all voxels, so those two are shifted by first.
            local += FitGlmBlock(model, courses, begin, end, volumes, threshold, mask, *mine,
                                 out.residualSS ? out.residualSS + first : nullptr);
            StoreGlmBlockMaps(mine->maps, out.stack, out.voxels, first + begin);
        }
        pool.Give(std::move(mine));
        fitted += local;
    });
    return fitted;
}

void StoreSingleStudyGlm(GlmState& glm, const GlmDesignMatrix& x, const GlmFitModel& model,
                         const std::vector<std::string>& designNames, std::size_t voxels)
{
    StoreSingleStudyGlm(glm, x, model.C, designNames, voxels);
}

void StoreSingleStudyGlm(GlmState& glm, const GlmDesignMatrix& x, const Eigen::MatrixXd& inverse,
                         const std::vector<std::string>& designNames, std::size_t voxels)
{
    // Set aside before the state is replaced, which also empties the contrast table that row 0
    // below relies on.
    const GlmOverlayOptions overlay = glm.overlay;
    std::vector<float> colours = std::move(glm.colorValues);
    glm = GlmState();
    glm.overlay = overlay;
    glm.colorValues = std::move(colours);
    const int n = x.cols, T = x.rows;
    glm.predictors = n;
    glm.studies = 1;
    glm.timePoints = T;
    glm.voxels = voxels;
    glm.studyTimePoints = {static_cast<std::uint32_t>(T)};
    glm.studyDesignFiles = {"Interactive"};
    glm.design = x.values;
    glm.designBlocks = x.blocks;
    glm.inverse.resize(static_cast<std::size_t>(n) * n);
    // Row by row from a matrix held column by column, in tiles: for a GLM of
    // many predictors one of the two would else miss the cache at every value.
    constexpr int kTile = 32;
    for (int i0 = 0; i0 < n; i0 += kTile)
        for (int j0 = 0; j0 < n; j0 += kTile)
            for (int j = j0; j < std::min(n, j0 + kTile); ++j)
                for (int i = i0; i < std::min(n, i0 + kTile); ++i)
                    glm.inverse[static_cast<std::size_t>(i) * n + j] = static_cast<float>(inverse(i, j));
    char label[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(label, sizeof label, "Predictor: %i", i + 1);
        glm.predictorLabels.push_back(label);
        // The design's last column must be the constant: it gets this name whatever designNames
        // holds. Other predictors without a given name get an empty one.
        if (i == n - 1)
            glm.predictorNames.push_back("Constant (confound)");
        else
            glm.predictorNames.push_back(static_cast<std::size_t>(i) < designNames.size()
                                             ? designNames[static_cast<std::size_t>(i)]
                                             : std::string());
        // The first three predictors become red, green and blue, all later ones white.
        glm.predictorRed.push_back(i == 0 || i > 2 ? 255u : 0u);
        glm.predictorGreen.push_back(i == 1 || i > 2 ? 255u : 0u);
        glm.predictorBlue.push_back(i == 2 || i > 2 ? 255u : 0u);
    }
    const int nonConfound = n - glm.studies;
    AddContrast(glm.contrasts, n, nonConfound);
    for (int i = 0; i < nonConfound; ++i)
        SetContrastValue(glm.contrasts, 0, i, 1);
    // Formatted after the values are set, so that the row's text reflects them.
    FormatContrastRow(glm.contrasts, 0, nonConfound);
    glm.overlay.twoSetContribution = false;
    glm.overlay.positiveBetas = true;
    glm.overlay.randomEffects = false;
    glm.fileVersion = 2;
}

}  // namespace gy
