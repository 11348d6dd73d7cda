#include "statistics/glm/MultiStudyFit.h"

#include "app/core/WorkerPool.h"
#include "document/formats/LargeBuffer.h"
#include "statistics/glm/MultiStudy.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

namespace gy {

namespace {

// The most bytes of one set of study blocks of FitMultiStudyStudyBlocks, and
// the fewest voxels it reads at a time. The sets are new memory to a fit, and
// on a busy machine its first touch costs more than the reads into it (a fit
// of 100 studies that held two sets of 98 MB spent more than half its time
// on them): a group reads fewer voxels at a time, in more blocks, which cost
// little since no block waits for the one before to end.
constexpr std::size_t kMultiStudyReadBytes = 32u << 20;
constexpr std::size_t kMultiStudyLeastReadVoxels = 64;

// The bytes of one voxel's courses of all studies.
std::size_t MsfCourseBytes(const std::vector<int>& timePoints)
{
    std::size_t bytes = 0;
    for (int ts : timePoints)
        bytes += sizeof(std::uint16_t) * static_cast<std::size_t>(std::max(0, ts));
    return bytes;
}

// The voxels of one set of study blocks: a group of many studies reads fewer
// voxels at a time, so that a set stays within kMultiStudyReadBytes however
// many studies there are (1000 studies of 4096 voxels held 2 GB, zeroed each
// fit).
std::size_t MsfReadVoxels(std::size_t courseBytes, std::size_t blockVoxels)
{
    return std::min(blockVoxels,
                    std::max(kMultiStudyLeastReadVoxels, kMultiStudyReadBytes / std::max<std::size_t>(1, courseBytes)));
}

// ---- products with a design held as row blocks ---------------------------------------------------

// q (n x B) = X'y for y of X's rows (T x B).
void BlocksTransposeTimes(const std::vector<GlmRowBlock>& blocks, const Eigen::Ref<const Eigen::MatrixXd>& y,
                          Eigen::Ref<Eigen::MatrixXd> q)
{
    q.setZero();
    Eigen::MatrixXd part;
    for (const GlmRowBlock& b : blocks) {
        const auto yb = y.middleRows(b.row, b.rows);
        const auto k = static_cast<Eigen::Index>(b.cols.size());
        if (b.col0 >= 0) {
            q.middleRows(b.col0, k).noalias() += b.x.transpose() * yb;
        } else {
            part.noalias() = b.x.transpose() * yb;
            for (Eigen::Index j = 0; j < k; ++j)
                q.row(b.cols[static_cast<std::size_t>(j)]) += part.row(j);
        }
    }
}

// y (T x B) += sign X b for b of X's columns (n x B).
void BlocksTimesAdd(const std::vector<GlmRowBlock>& blocks, const Eigen::Ref<const Eigen::MatrixXd>& b, double sign,
                    Eigen::Ref<Eigen::MatrixXd> y)
{
    Eigen::MatrixXd part;
    for (const GlmRowBlock& blk : blocks) {
        const auto k = static_cast<Eigen::Index>(blk.cols.size());
        auto yb = y.middleRows(blk.row, blk.rows);
        if (blk.col0 >= 0) {
            yb.noalias() += sign * (blk.x * b.middleRows(blk.col0, k));
        } else {
            part.resize(k, b.cols());
            for (Eigen::Index j = 0; j < k; ++j)
                part.row(j) = b.row(blk.cols[static_cast<std::size_t>(j)]);
            yb.noalias() += sign * (blk.x * part);
        }
    }
}

// X'X (n x n) of a design held as row blocks.
Eigen::MatrixXd BlocksCrossProduct(const std::vector<GlmRowBlock>& blocks, int n)
{
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(n, n);
    for (const GlmRowBlock& b : blocks) {
        const Eigen::MatrixXd part = b.x.transpose() * b.x;
        for (std::size_t i = 0; i < b.cols.size(); ++i)
            for (std::size_t j = 0; j < b.cols.size(); ++j)
                g(b.cols[i], b.cols[j]) += part(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    }
    return g;
}

void SetBlockColumns(GlmRowBlock& b, std::vector<int> cols)
{
    std::sort(cols.begin(), cols.end());
    b.col0 = !cols.empty() && cols.back() - cols.front() + 1 == static_cast<int>(cols.size()) ? cols.front() : -1;
    b.cols = std::move(cols);
}

// ---- the fit of one block of voxels ----------------------------------------------------------

struct MultiStudyBlockFit {
    const MultiStudyFitModel& m;
    const MultiStudyAr1Model* ar1;
    const MultiStudyFitSettings& s;
    const MultiStudyCourses& courses;
    const std::vector<int>& studyRow;  // first row of each study
    const std::uint16_t* mask;
    const MultiStudyFitOutput& out;
    std::size_t first;
    Eigen::Index blockVoxels;

    std::uint16_t Value(std::size_t i, std::size_t study, int t) const
    {
        if (courses.images)
            return courses.images[studyRow[study] + t][i];
        const MultiStudyCourses::Part& p = courses.studies[study];
        return p.values[i * p.stride + static_cast<std::size_t>(t)];
    }

    // The voxels above the threshold (and in the mask); the others keep 0.
    void Include(std::size_t begin, std::size_t end, std::vector<std::size_t>& included) const
    {
        included.clear();
        // The smallest study mean of each voxel, study after study (the
        // values of one study lie together).
        std::vector<float> smallest(end - begin, 0.0f);
        for (std::size_t k = 0; k < s.studyTimePoints.size(); ++k) {
            const int ts = s.studyTimePoints[k];
            for (std::size_t i = begin; i < end; ++i) {
                const float mean = (static_cast<float>(Value(i, k, 0)) + static_cast<float>(Value(i, k, ts - 1))) / 2.0f;
                float& least = smallest[i - begin];
                least = k == 0 ? mean : std::min(least, mean);
            }
        }
        for (std::size_t i = begin; i < end; ++i) {
            const bool in = !mask || mask[i] != 0;
            if (in && smallest[i - begin] > s.threshold) {
                included.push_back(i);
            } else {
                if (out.ar1Before)
                    out.ar1Before[first + i] = 0.0f;
                if (out.ar1After)
                    out.ar1After[first + i] = 0.0f;
            }
        }
    }

    // The included voxels' courses, each study's part z-transformed, with
    // q = X'y and the sum and the sum of squares of each course formed study
    // by study while the voxel's part is in the cache. With keep the courses
    // go into the columns of y (the AR(1) steps read them again), else each
    // part passes through a buffer of one study's length, so that a course of
    // many studies is never held whole. The courses of images go into y first
    // (a slice's pixels turned into time courses by the workers).
    void Fill(const std::vector<std::size_t>& included, bool keep, Eigen::Ref<Eigen::MatrixXd> y, Eigen::MatrixXd& q,
              Eigen::VectorXd& sum, Eigen::VectorXd& squares, std::vector<double>& buffer) const
    {
        const auto B = static_cast<Eigen::Index>(included.size());
        const bool inY = keep || courses.images;
        if (courses.images) {
            // Eight time points at a time: each course's 64-byte line is
            // written whole, not one value per line of every course (which
            // for T a power of two all fall into a few cache sets).
            double* base = y.data();
            const Eigen::Index ld = y.outerStride();
            for (int t0 = 0; t0 < m.T; t0 += 8) {
                const int t1 = std::min(m.T, t0 + 8);
                for (Eigen::Index b = 0; b < B; ++b) {
                    const std::size_t i = included[static_cast<std::size_t>(b)];
                    double* course = base + b * ld;
                    for (int t = t0; t < t1; ++t)
                        course[t] = courses.images[t][i];
                }
            }
        } else if (!inY) {
            buffer.resize(static_cast<std::size_t>(*std::max_element(s.studyTimePoints.begin(), s.studyTimePoints.end())));
        }
        q.setZero(m.n, B);
        sum.setZero(B);
        squares.setZero(B);
        // Study after study, and within a study voxel after voxel: the parts
        // of one study lie together, where a voxel's parts of a group of many
        // studies lie in as many places (each voxel's sums still add up its
        // studies in their order).
        for (std::size_t k = 0; k < studyRow.size(); ++k) {
            const int row = studyRow[k], ts = s.studyTimePoints[k];
            const std::uint8_t* baseline = s.baseline.empty() ? nullptr : s.baseline.data() + row;
            for (Eigen::Index b = 0; b < B; ++b) {
                const std::size_t i = included[static_cast<std::size_t>(b)];
                double* part = inY ? y.col(b).data() + row : buffer.data();
                if (courses.images) {
                    ZTransformStudyPart(part, ts, s.zTransformation, baseline);
                } else {
                    const MultiStudyCourses::Part& p = courses.studies[k];
                    ZTransformStudyValues(p.values + i * p.stride, part, ts, s.zTransformation, baseline);
                }
                const GlmRowBlock& blk = m.blocks[k];
                const Eigen::Map<const Eigen::VectorXd> yk(part, ts);
                for (std::size_t j = 0; j < blk.cols.size(); ++j)
                    q(blk.cols[j], b) += blk.x.col(static_cast<Eigen::Index>(j)).dot(yk);
                sum[b] += yk.sum();
                squares[b] += yk.squaredNorm();
            }
        }
    }

    // b (n x B) = C q over the groups.
    void Solve(const Eigen::MatrixXd& q, Eigen::MatrixXd& b) const
    {
        b.resize(q.rows(), q.cols());
        for (const MultiStudyFitModel::Group& g : m.groups)
            b.middleRows(g.first, g.count).noalias() = g.c * q.middleRows(g.first, g.count);
    }

    // A fitted voxel's maps into its column of the block's maps; one whose R
    // is not a number keeps 0 in every map.
    void Store(Eigen::Ref<Eigen::VectorXf> st, double R, double sst, const Eigen::MatrixXd& b,
               const Eigen::MatrixXd& q, Eigen::Index col, double mean) const
    {
        if (!std::isfinite(R))
            return;
        const int n = m.n;
        st[0] = static_cast<float>(R);
        st[1] = static_cast<float>(sst);
        for (int k = 0; k < n; ++k) {
            const int j = m.column[static_cast<std::size_t>(k)];
            st[2 + j] = static_cast<float>(b(k, col));
            st[n + 2 + j] = static_cast<float>(q(k, col));
        }
        st[2 * n + 2] = static_cast<float>(mean);
    }

    // The residual sum of squares of a stored voxel i (of the block) beside
    // its maps.
    void StoreResidual(std::size_t i, double sse) const
    {
        if (out.residualSS)
            out.residualSS[first + i] = std::max(0.0, sse);
    }

    // The block's maps, fitted into a matrix of one column per voxel, then
    // stored map by map.
    MultiStudyFitTally Run(std::size_t begin, std::size_t end, GlmBlockScratch& scratch) const
    {
        const int maps = 2 * m.n + 3 + (s.serialCorrection && ar1 ? 1 : 0);
        scratch.maps.setZero(maps, static_cast<Eigen::Index>(end - begin));
        if (out.residualSS)
            std::fill(out.residualSS + first + begin, out.residualSS + first + end, 0.0);
        const MultiStudyFitTally tally = FitBlock(begin, end, scratch);
        StoreGlmBlockMaps(scratch.maps, out.stack, out.voxels, first + begin);
        return tally;
    }

    MultiStudyFitTally FitBlock(std::size_t begin, std::size_t end, GlmBlockScratch& scratch) const
    {
        MultiStudyFitTally tally;
        const int T = m.T;
        const bool correct = s.serialCorrection && ar1;
        std::vector<std::size_t>& included = scratch.included;
        Include(begin, end, included);
        tally.fitted = static_cast<int>(included.size());
        if (included.empty())
            return tally;
        const auto B = static_cast<Eigen::Index>(included.size());
        const bool keep = s.estimateAR1 || correct;
        if (keep || courses.images)
            ReserveGlmMatrix(scratch.y, T, blockVoxels);
        auto Y = scratch.y.leftCols(keep || courses.images ? B : 0);
        Eigen::MatrixXd Q, Bt;
        Eigen::VectorXd sum, squares;
        Fill(included, keep, Y, Q, sum, squares, scratch.part);
        Solve(Q, Bt);
        std::vector<float> lagOne;
        if (s.estimateAR1 || correct) {
            // The lag-1 correlation of each voxel's residuals.
            ReserveGlmMatrix(scratch.e, T, blockVoxels);
            auto E = scratch.e.leftCols(B);
            E = Y;
            BlocksTimesAdd(m.blocks, Bt, -1.0, E);
            lagOne.assign(static_cast<std::size_t>(B), 0.0f);
            for (Eigen::Index b = 0; b < B; ++b) {
                // Pairs within each study only: the last point of one study
                // and the first of the next are no neighbours in time.
                const float r = LagCorrelationWithinRuns(E.col(b).data(), s.studyTimePoints, 1);
                lagOne[static_cast<std::size_t>(b)] = r;
                tally.sumBefore += r;
                ++tally.ar1Count;
                if (out.ar1Before)
                    out.ar1Before[first + included[static_cast<std::size_t>(b)]] = r;
            }
        }
        if (correct) {
            Refit(begin, included, Y, lagOne, scratch, tally);
            return tally;
        }
        // SSM = b'X'Xb - (sum of X b)^2 / T, X'X over the groups.
        Eigen::MatrixXd GB(m.n, B);
        for (const MultiStudyFitModel::Group& g : m.groups)
            GB.middleRows(g.first, g.count).noalias() = g.g * Bt.middleRows(g.first, g.count);
        const Eigen::RowVectorXd xb = m.xsum * Bt;
        for (Eigen::Index b = 0; b < B; ++b) {
            const double sy = sum[b];
            const double sst = squares[b] - sy * sy / T;
            const double ssm = Bt.col(b).dot(GB.col(b)) - xb[b] * xb[b] / T;
            const double R = ssm >= 0.0 ? std::sqrt(ssm / sst) : 0.0;
            if (!(sst > 0.0) || !std::isfinite(R))
                continue;
            const std::size_t i = included[static_cast<std::size_t>(b)];
            Store(scratch.maps.col(static_cast<Eigen::Index>(i - begin)), R, sst, Bt, Q, b, sy / T);
            StoreResidual(i, sst - ssm);
        }
        return tally;
    }

    // The prewhitened refit with the inverse of each voxel's grid slot.
    void Refit(std::size_t begin, const std::vector<std::size_t>& included, const Eigen::Ref<const Eigen::MatrixXd>& Y,
               const std::vector<float>& lagOne, GlmBlockScratch& scratch, MultiStudyFitTally& tally) const
    {
        const int T = m.T;
        const auto B = static_cast<Eigen::Index>(included.size());
        // The voxels of one slot are refitted together: their prewhitened
        // courses the columns of one matrix, so the products with the slot's
        // design run as matrix products, kChunk columns at a time.
        std::array<std::vector<Eigen::Index>, kAr1Slots> bySlot;
        for (Eigen::Index b = 0; b < B; ++b)
            bySlot[static_cast<std::size_t>(Ar1Slot(lagOne[static_cast<std::size_t>(b)]))].push_back(b);
        // Each study is prewhitened on its own: its first point has no point
        // before it in the study, so the row that would join the study to the
        // one before is left out (held at 0 in the T - 1 rows below, with no
        // row of the design's blocks). T - studies rows remain.
        const double n1 = static_cast<double>(Ar1PrewhitenedRows(s.studyTimePoints));
        std::vector<int> inner;
        for (int ts : s.studyTimePoints)
            inner.push_back(std::max(0, ts - 1));
        constexpr Eigen::Index kChunk = 32;
        ReserveGlmMatrix(scratch.ys, T - 1, kChunk);
        ReserveGlmMatrix(scratch.yh, T - 1, kChunk);
        Eigen::MatrixXd Qs(m.n, kChunk), Bs;
        for (int slot = 0; slot < kAr1Slots; ++slot) {
            const std::vector<Eigen::Index>& members = bySlot[static_cast<std::size_t>(slot)];
            const double rho = ar1->rho[static_cast<std::size_t>(slot)];
            const std::vector<GlmRowBlock>& xs = ar1->xs[static_cast<std::size_t>(slot)];
            for (std::size_t from = 0; from < members.size(); from += static_cast<std::size_t>(kChunk)) {
                const auto K = static_cast<Eigen::Index>(std::min<std::size_t>(kChunk, members.size() - from));
                auto Ys = scratch.ys.leftCols(K);
                auto Yh = scratch.yh.leftCols(K);
                for (Eigen::Index j = 0; j < K; ++j) {
                    const Eigen::Index b = members[from + static_cast<std::size_t>(j)];
                    Ys.col(j) = Y.col(b).tail(T - 1) - rho * Y.col(b).head(T - 1);
                    for (std::size_t k = 1; k < studyRow.size(); ++k)
                        Ys(studyRow[k] - 1, j) = 0.0;
                }
                Qs.resize(m.n, K);
                BlocksTransposeTimes(xs, Ys, Qs);
                Bs.noalias() = ar1->inverses[static_cast<std::size_t>(slot)] * Qs;
                Yh.setZero();
                BlocksTimesAdd(xs, Bs, 1.0, Yh);
                for (Eigen::Index j = 0; j < K; ++j) {
                    const Eigen::Index b = members[from + static_cast<std::size_t>(j)];
                    const std::size_t i = included[static_cast<std::size_t>(b)];
                    const double sy = Ys.col(j).sum();
                    const double syy = Ys.col(j).squaredNorm();
                    const double sst = syy - sy * sy / n1;
                    const double sh = Yh.col(j).sum();
                    const double ssm = Yh.col(j).squaredNorm() - sh * sh / n1;
                    const double R = ssm >= 0.0 ? std::sqrt(ssm / sst) : 0.0;
                    Ys.col(j) -= Yh.col(j);
                    const double sse = Ys.col(j).squaredNorm();
                    const float rAfter = LagCorrelationWithinRuns(Ys.col(j).data(), inner, 1, 1);
                    tally.sumAfter += rAfter;
                    if (out.ar1After)
                        out.ar1After[first + i] = rAfter;
                    // A constant course leaves no variance to explain once
                    // prewhitened (only rounding): 0 in every map, not the
                    // ratio of two rounding errors.
                    if (!(sst > 1e-12 * syy) || !std::isfinite(R))
                        continue;
                    auto st = scratch.maps.col(static_cast<Eigen::Index>(i - begin));
                    Store(st, R, sst, Bs, Qs, j, sy / n1);
                    st[2 * m.n + 3] = lagOne[static_cast<std::size_t>(b)];
                    StoreResidual(i, sse);
                }
            }
        }
    }
};

// Union-find over the design's columns.
int FindColumnRoot(std::vector<int>& parent, int j)
{
    while (parent[static_cast<std::size_t>(j)] != j) {
        parent[static_cast<std::size_t>(j)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(j)])];
        j = parent[static_cast<std::size_t>(j)];
    }
    return j;
}

}  // namespace

namespace {

// (value - mean) / sd of one study part from the sums over the values used
// (divisor their number), an sd below 0.01 replaced by 1.0.
void ZTransformFromSums(const double sx, const double sxx, int used, double& mean, double& scale)
{
    mean = sx / used;
    const double ss = std::max(0.0, sxx - sx * sx / used);
    double sd = std::sqrt(ss / static_cast<double>(used));
    // A part without variance is centred only.
    if (!(sd >= 0.01))
        sd = 1.0;
    scale = 1.0 / sd;
}

}  // namespace

void ZTransformStudyPart(double* y, int count, int mode, const std::uint8_t* baseline)
{
    if (count < 1 || mode == 0)
        return;
    // Two sums each, so that the additions do not wait on one another.
    double sx[2] = {0.0, 0.0}, sxx[2] = {0.0, 0.0};
    int used = 0;
    if (mode == 2 && baseline) {
        for (int t = 0; t < count; ++t)
            if (baseline[t]) {
                sx[0] += y[t];
                sxx[0] += y[t] * y[t];
                ++used;
            }
    } else {
        int t = 0;
        for (; t + 1 < count; t += 2) {
            sx[0] += y[t];
            sxx[0] += y[t] * y[t];
            sx[1] += y[t + 1];
            sxx[1] += y[t + 1] * y[t + 1];
        }
        if (t < count) {
            sx[0] += y[t];
            sxx[0] += y[t] * y[t];
        }
        used = count;
    }
    if (used == 0)
        return;
    double mean = 0.0, scale = 1.0;
    ZTransformFromSums(sx[0] + sx[1], sxx[0] + sxx[1], used, mean, scale);
    for (int t = 0; t < count; ++t)
        y[t] = (y[t] - mean) * scale;
}

void ZTransformStudyValues(const std::uint16_t* v, double* y, int count, int mode, const std::uint8_t* baseline)
{
    if (mode == 0 || count < 1) {
        for (int t = 0; t < count; ++t)
            y[t] = v[t];
        return;
    }
    // The sums of 16-bit values are exact in integers (and so the same as
    // the sums of their doubles).
    std::uint64_t sx = 0, sxx = 0;
    int used = 0;
    if (mode == 2 && baseline) {
        for (int t = 0; t < count; ++t)
            if (baseline[t]) {
                sx += v[t];
                sxx += static_cast<std::uint64_t>(v[t]) * v[t];
                ++used;
            }
    } else {
        for (int t = 0; t < count; ++t) {
            sx += v[t];
            sxx += static_cast<std::uint32_t>(v[t]) * v[t];
        }
        used = count;
    }
    if (used == 0) {
        for (int t = 0; t < count; ++t)
            y[t] = v[t];
        return;
    }
    double mean = 0.0, scale = 1.0;
    ZTransformFromSums(static_cast<double>(sx), static_cast<double>(sxx), used, mean, scale);
    for (int t = 0; t < count; ++t)
        y[t] = (v[t] - mean) * scale;
}

Eigen::MatrixXd MultiStudyFitModel::Inverse() const
{
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(n, n);
    for (const Group& g : groups)
        for (int i = 0; i < g.count; ++i)
            for (int j = 0; j < g.count; ++j)
                c(column[static_cast<std::size_t>(g.first + i)], column[static_cast<std::size_t>(g.first + j)]) =
                    g.c(i, j);
    return c;
}

GlmInverseStatus MakeMultiStudyFitModel(const GlmDesignMatrix& x, const std::vector<int>& studyTimePoints,
                                        MultiStudyFitModel& model)
{
    GlmInverseStatus status;
    const int T = x.rows, n = x.cols;
    long long rows = 0;
    for (int ts : studyTimePoints)
        rows += ts < 1 ? static_cast<long long>(T) + 1 : ts;
    if (n < 1 || rows != T || !x.Holds()) {
        status.ok = false;
        status.rcond = 0.0;
        return status;
    }
    const int studies = static_cast<int>(studyTimePoints.size());
    // A design held in blocks that are not the studies' rows is read whole.
    bool byStudy = x.Blocked() && x.blocks.size() == studyTimePoints.size();
    for (int s = 0; byStudy && s < studies; ++s)
        byStudy = x.blocks[static_cast<std::size_t>(s)].rows == studyTimePoints[static_cast<std::size_t>(s)];
    if (x.Blocked() && !byStudy)
        return MakeMultiStudyFitModel(x.Dense(), studyTimePoints, model);
    // The columns each study's rows are not zero in, and the groups of
    // columns joined by the studies. A design held by study has them in its
    // blocks; a whole design is scanned, the studies in parallel.
    std::vector<int> firstRow(studyTimePoints.size());
    for (std::size_t s = 1; s < firstRow.size(); ++s)
        firstRow[s] = firstRow[s - 1] + studyTimePoints[s - 1];
    std::vector<std::vector<int>> studyCols(studyTimePoints.size());
    CWorkerPool& workers = CWorkerPool::Instance();
    const int threads = static_cast<int>(std::max(1u, workers.Threads()));
    workers.ParallelForChunks(threads, 0, studies, std::max(1, studies / (4 * threads)), [&](int s0, int s1) {
        std::vector<std::uint8_t> used(static_cast<std::size_t>(n));
        for (int s = s0; s < s1; ++s) {
            std::vector<int>& cols = studyCols[static_cast<std::size_t>(s)];
            if (byStudy) {
                const GlmDesignBlock& block = x.blocks[static_cast<std::size_t>(s)];
                const std::size_t width = block.cols.size();
                std::vector<std::uint8_t> nonZero(width, 0);
                for (std::size_t i = 0; i < block.values.size(); ++i)
                    nonZero[i % width] |= block.values[i] != 0.0f ? 1 : 0;
                for (std::size_t k = 0; k < width; ++k)
                    if (nonZero[k])
                        cols.push_back(block.cols[k]);
                continue;
            }
            std::fill(used.begin(), used.end(), std::uint8_t{0});
            const int row = firstRow[static_cast<std::size_t>(s)];
            for (int t = row; t < row + studyTimePoints[static_cast<std::size_t>(s)]; ++t) {
                const float* r = x.values.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(n);
                for (int j = 0; j < n; ++j)
                    used[static_cast<std::size_t>(j)] |= r[j] != 0.0f ? 1 : 0;
            }
            for (int j = 0; j < n; ++j)
                if (used[static_cast<std::size_t>(j)])
                    cols.push_back(j);
        }
    });
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    for (const std::vector<int>& cols : studyCols)
        for (std::size_t k = 1; k < cols.size(); ++k) {
            const int a = FindColumnRoot(parent, cols[0]), b = FindColumnRoot(parent, cols[k]);
            parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
        }
    // Positions: group after group (in the order of their first column), each
    // group's columns in design order.
    std::vector<std::vector<int>> members(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        members[static_cast<std::size_t>(FindColumnRoot(parent, j))].push_back(j);
    MultiStudyFitModel made;
    made.T = T;
    made.n = n;
    std::vector<int> position(static_cast<std::size_t>(n));
    for (const std::vector<int>& group : members) {
        if (group.empty())
            continue;
        MultiStudyFitModel::Group g;
        g.first = static_cast<int>(made.column.size());
        g.count = static_cast<int>(group.size());
        for (int j : group) {
            position[static_cast<std::size_t>(j)] = static_cast<int>(made.column.size());
            made.column.push_back(j);
        }
        g.g = Eigen::MatrixXd::Zero(g.count, g.count);
        made.groups.push_back(std::move(g));
    }
    std::vector<int> groupOf(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < made.groups.size(); ++k)
        for (int i = 0; i < made.groups[k].count; ++i)
            groupOf[static_cast<std::size_t>(made.groups[k].first + i)] = static_cast<int>(k);
    made.xsum = Eigen::RowVectorXd::Zero(n);
    int row = 0;
    for (std::size_t s = 0; s < studyTimePoints.size(); ++s) {
        const int ts = studyTimePoints[s];
        const std::vector<int>& cols = studyCols[s];
        GlmRowBlock b;
        b.row = row;
        b.rows = ts;
        std::vector<int> at;
        for (int j : cols)
            at.push_back(position[static_cast<std::size_t>(j)]);
        SetBlockColumns(b, at);
        b.x.resize(ts, static_cast<Eigen::Index>(b.cols.size()));
        for (std::size_t k = 0; k < b.cols.size(); ++k) {
            const int j = made.column[static_cast<std::size_t>(b.cols[k])];
            if (byStudy) {
                // Column j's place in the study's block.
                const GlmDesignBlock& block = x.blocks[s];
                const std::size_t width = block.cols.size();
                const auto at = static_cast<std::size_t>(std::lower_bound(block.cols.begin(), block.cols.end(), j) -
                                                         block.cols.begin());
                for (int t = 0; t < ts; ++t)
                    b.x(t, static_cast<Eigen::Index>(k)) = block.values[static_cast<std::size_t>(t) * width + at];
            } else {
                for (int t = 0; t < ts; ++t)
                    b.x(t, static_cast<Eigen::Index>(k)) = x.At(row + t, j);
            }
        }
        if (!b.cols.empty()) {
            // The study's cross-products into its group's part of X'X.
            MultiStudyFitModel::Group& g = made.groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(b.cols[0])])];
            const Eigen::MatrixXd part = b.x.transpose() * b.x;
            for (std::size_t i = 0; i < b.cols.size(); ++i) {
                made.xsum[b.cols[i]] += b.x.col(static_cast<Eigen::Index>(i)).sum();
                for (std::size_t j = 0; j < b.cols.size(); ++j)
                    g.g(b.cols[i] - g.first, b.cols[j] - g.first) +=
                        part(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
            }
        }
        made.blocks.push_back(std::move(b));
        row += ts;
    }
    // X'X is block-diagonal over the groups: so is its inverse, and its
    // condition is that of the worst-scaled pair of blocks (1-norms).
    double norm = 0.0, inverseNorm = 0.0;
    for (MultiStudyFitModel::Group& g : made.groups) {
        const GlmInverseStatus st = InvertGlmMatrix(g.g, g.c);
        if (!st.ok)
            return st;
        norm = std::max(norm, g.g.cwiseAbs().colwise().sum().maxCoeff());
        inverseNorm = std::max(inverseNorm, g.c.cwiseAbs().colwise().sum().maxCoeff());
    }
    status.rcond = norm > 0.0 && inverseNorm > 0.0 ? 1.0 / (norm * inverseNorm) : 0.0;
    if (!(status.rcond >= kGlmSingularRcond)) {
        status.ok = false;
        return status;
    }
    model = std::move(made);
    return status;
}

GlmInverseStatus MakeMultiStudyAr1Model(const MultiStudyFitModel& model, MultiStudyAr1Model& ar1)
{
    MultiStudyAr1Model made;
    made.rho = Ar1SlotValues();
    for (int k = 0; k < kAr1Slots; ++k) {
        const double rho = made.rho[static_cast<std::size_t>(k)];
        std::vector<GlmRowBlock> xs;
        for (std::size_t s = 0; s < model.blocks.size(); ++s) {
            const GlmRowBlock& b = model.blocks[s];
            if (b.rows >= 2) {
                GlmRowBlock inner;
                inner.row = b.row;
                inner.rows = b.rows - 1;
                inner.cols = b.cols;
                inner.col0 = b.col0;
                inner.x = b.x.bottomRows(b.rows - 1) - rho * b.x.topRows(b.rows - 1);
                xs.push_back(std::move(inner));
            }
        }
        Eigen::MatrixXd inverse;
        const GlmInverseStatus st = InvertGlmMatrix(BlocksCrossProduct(xs, model.n), inverse);
        if (!st.ok)
            return st;
        made.xs.push_back(std::move(xs));
        made.inverses.push_back(std::move(inverse));
    }
    ar1 = std::move(made);
    return GlmInverseStatus{};
}

MultiStudyCourses MultiStudyCourses::Interleaved(const std::uint16_t* courses, const std::vector<int>& studyTimePoints)
{
    MultiStudyCourses c;
    std::size_t T = 0;
    for (int ts : studyTimePoints)
        T += static_cast<std::size_t>(std::max(0, ts));
    std::size_t row = 0;
    for (int ts : studyTimePoints) {
        c.studies.push_back({courses + row, T});
        row += static_cast<std::size_t>(std::max(0, ts));
    }
    return c;
}

MultiStudyCourses MultiStudyCourses::ByTimePoint(const std::uint16_t* const* images)
{
    MultiStudyCourses c;
    c.images = images;
    return c;
}

namespace {

// The fit of `count` voxels of courses in pieces of a few voxels each: the
// inputs checked against each other once, then any thread runs any piece.
class MsfCoursesFit {
public:
    MsfCoursesFit(const MultiStudyFitModel& model, const MultiStudyAr1Model* ar1, const MultiStudyFitSettings& settings,
                  const MultiStudyCourses& courses, std::size_t count, const std::uint16_t* mask,
                  const MultiStudyFitOutput& out, std::size_t first)
        : m_count(count)
    {
        long long rows = 0;
        for (int ts : settings.studyTimePoints) {
            if (ts < 1)
                return;
            m_studyRow.push_back(static_cast<int>(rows));
            rows += ts;
        }
        if (model.T < 3 || count == 0 || rows != model.T || model.blocks.size() != m_studyRow.size() ||
            (!courses.images && courses.studies.size() != m_studyRow.size()) ||
            (settings.zTransformation == 2 && settings.baseline.size() != static_cast<std::size_t>(model.T)) ||
            (settings.serialCorrection && (!ar1 || ar1->xs.size() != static_cast<std::size_t>(kAr1Slots))))
            return;
        m_fit.emplace(MultiStudyBlockFit{model, ar1, settings, courses, m_studyRow, mask, out, first,
                                         GlmBlockVoxels(model.T, 256)});
        m_piece = static_cast<std::size_t>(m_fit->blockVoxels);
    }
    MsfCoursesFit(const MsfCoursesFit&) = delete;
    MsfCoursesFit& operator=(const MsfCoursesFit&) = delete;

    // 0 when the inputs do not belong together (nothing is fitted).
    int Pieces() const { return m_fit ? static_cast<int>((m_count + m_piece - 1) / m_piece) : 0; }

    // The voxels of a piece; 0 when nothing is fitted.
    std::size_t PieceVoxels() const { return m_fit ? m_piece : 0; }

    MultiStudyFitTally Run(int piece, GlmScratchPool& pool) const
    {
        std::unique_ptr<GlmBlockScratch> mine = pool.Take();
        const MultiStudyFitTally tally = Run(piece, *mine);
        pool.Give(std::move(mine));
        return tally;
    }
    MultiStudyFitTally Run(int piece, GlmBlockScratch& scratch) const
    {
        const std::size_t begin = static_cast<std::size_t>(piece) * m_piece;
        return m_fit->Run(begin, std::min(m_count, begin + m_piece), scratch);
    }

private:
    std::size_t m_count;
    std::size_t m_piece = 1;
    std::vector<int> m_studyRow;  // first row of each study
    std::optional<MultiStudyBlockFit> m_fit;
};

}  // namespace

MultiStudyFitTally FitMultiStudyCourses(const MultiStudyFitModel& model, const MultiStudyAr1Model* ar1,
                                        const MultiStudyFitSettings& settings, const MultiStudyCourses& courses,
                                        std::size_t count, const std::uint16_t* mask, const MultiStudyFitOutput& out,
                                        std::size_t first, GlmScratchPool* scratch)
{
    MultiStudyFitTally total;
    const MsfCoursesFit fit(model, ar1, settings, courses, count, mask, out, first);
    GlmScratchPool own;
    GlmScratchPool& pool = scratch ? *scratch : own;
    std::mutex lock;
    CWorkerPool& workers = CWorkerPool::Instance();
    workers.ParallelForChunks(static_cast<int>(std::max(1u, workers.Threads())), 0, fit.Pieces(), 1, [&](int p0, int p1) {
        MultiStudyFitTally local;
        for (int p = p0; p < p1; ++p)
            local.Add(fit.Run(p, pool));
        std::lock_guard<std::mutex> guard(lock);
        total.Add(local);
    });
    return total;
}

bool FitMultiStudyStudyBlocks(const MultiStudyFitModel& model, const MultiStudyAr1Model* ar1,
                              const MultiStudyFitSettings& settings, std::size_t voxels, std::size_t blockVoxels,
                              const MultiStudyBlockReader& read, const std::function<void(std::size_t)>& progress,
                              const std::uint16_t* mask, const MultiStudyFitOutput& out, MultiStudyFitTally& tally)
{
    if (voxels == 0 || blockVoxels == 0)
        return true;
    const std::vector<int>& timePoints = settings.studyTimePoints;
    const std::size_t voxelBytes = MsfCourseBytes(timePoints);
    blockVoxels = MsfReadVoxels(voxelBytes, blockVoxels);
    const std::size_t held = std::min(voxels, blockVoxels);
    // Two sets of study blocks, one read while the other is fitted; each
    // study's part of a set is overwritten by its read before it is used.
    // In large pages: the reads fill a set of up to a few hundred megabytes
    // without a page fault per 4 kB of it.
    std::array<LargeVector<std::uint16_t>, 2> blocks;
    std::array<std::vector<std::uint16_t*>, 2> parts;
    std::array<MultiStudyCourses, 2> courses;
    for (std::size_t b = 0; b < 2; ++b) {
        blocks[b].resize(held * voxelBytes / sizeof(std::uint16_t));
        std::uint16_t* at = blocks[b].data();
        for (int ts : timePoints) {
            const std::size_t values = static_cast<std::size_t>(std::max(0, ts));
            parts[b].push_back(at);
            courses[b].studies.push_back({at, values});
            at += held * values;
        }
    }
    CWorkerPool& workers = CWorkerPool::Instance();
    const int studies = static_cast<int>(timePoints.size());
    const int threads = static_cast<int>(std::max(1u, workers.Threads()));
    // The studies of a read in small runs.
    const int readRun = std::max(1, studies / (8 * threads));
    const long long readPieces = (studies + readRun - 1) / readRun;
    const long long blockCount = static_cast<long long>((voxels + held - 1) / held);
    const auto blockFirst = [&](long long k) { return static_cast<std::size_t>(k) * held; };
    const auto voxelsOf = [&](long long k) { return std::min(held, voxels - blockFirst(k)); };
    // The fit of block k runs on set k % 2, in pieces of the same voxels in
    // every block (none when the inputs do not belong together).
    std::array<std::optional<MsfCoursesFit>, 2> fits;
    const auto makeFit = [&](long long k) {
        fits[static_cast<std::size_t>(k % 2)].emplace(model, ar1, settings, courses[static_cast<std::size_t>(k % 2)],
                                                      voxelsOf(k), mask ? mask + blockFirst(k) : nullptr, out,
                                                      blockFirst(k));
    };
    makeFit(0);
    const std::size_t pieceVoxels = fits[0]->PieceVoxels();
    const long long fitPieces = pieceVoxels ? static_cast<long long>((held + pieceVoxels - 1) / pieceVoxels) : 0;
    const auto blockFitPieces = [&](long long k) {
        return pieceVoxels ? static_cast<long long>((voxelsOf(k) + pieceVoxels - 1) / pieceVoxels) : 0;
    };
    const long long allReads = blockCount * readPieces;
    const long long allFits = pieceVoxels ? (blockCount - 1) * fitPieces + blockFitPieces(blockCount - 1) : 0;
    // Per block: its read pieces done, its fit pieces done, and whether its
    // fit may begin (all its studies read, its fit made).
    const auto counters = [blockCount] {
        return std::unique_ptr<std::atomic<long long>[]>(new std::atomic<long long>[static_cast<std::size_t>(blockCount)]());
    };
    const auto readsDone = counters(), fitsDone = counters(), fitReady = counters();
    const auto finished = [&](long long k) {
        return readsDone[k].load(std::memory_order_acquire) == readPieces &&
               fitsDone[k].load(std::memory_order_acquire) == blockFitPieces(k);
    };
    // The pieces of every block are taken in order, the reads of a block
    // and the fit of the block read before, by every thread (the calling one
    // among them), each the next piece that may begin: block k's reads once
    // block k - 2 (the same set) is fitted, its fit once all its studies are
    // read. A thread waits only when no piece may begin: a piece held by a
    // thread the machine has set aside holds back only what needs it (its
    // block's fit, or the reads into its set), not the other blocks' pieces.
    // The first failed read stops every thread from starting another piece.
    std::atomic<long long> nextRead{0}, nextFit{0};
    std::atomic<bool> stop{false}, failed{false};
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<unsigned> changes{0};
    long long reported = -1;  // the last block progress was given for (under lock)
    const auto announce = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            changes.fetch_add(1, std::memory_order_release);
        }
        changed.notify_all();
    };
    const auto claim = [](std::atomic<long long>& next, long long& taken, const auto& may) {
        for (long long at = next.load(std::memory_order_acquire);;) {
            if (!may(at))
                return false;
            if (next.compare_exchange_weak(at, at + 1, std::memory_order_acq_rel)) {
                taken = at;
                return true;
            }
        }
    };
    const auto mayRead = [&](long long r) { return r < allReads && (r / readPieces < 2 || finished(r / readPieces - 2)); };
    const auto fitBlock = [&](long long f) { return std::min(blockCount - 1, f / std::max(1LL, fitPieces)); };
    const auto mayFit = [&](long long f) {
        return f < allFits && fitReady[fitBlock(f)].load(std::memory_order_acquire) != 0;
    };
    GlmScratchPool scratch;
    workers.ParallelFor(threads, 0, threads, [&](int, int) {
        MultiStudyFitTally local;
        std::unique_ptr<GlmBlockScratch> mine;
        while (!stop.load(std::memory_order_acquire)) {
            const unsigned seen = changes.load(std::memory_order_acquire);
            long long r = 0, f = 0;
            try {
                if (claim(nextRead, r, mayRead)) {
                    const long long k = r / readPieces;
                    const std::size_t b = static_cast<std::size_t>(k % 2);
                    if (r % readPieces == 0) {
                        std::lock_guard<std::mutex> guard(lock);
                        if (k > reported) {
                            reported = k;
                            progress(blockFirst(k));
                        }
                    }
                    const int s0 = static_cast<int>(r % readPieces) * readRun;
                    for (int s = s0; s < std::min(studies, s0 + readRun) && !stop.load(std::memory_order_relaxed); ++s)
                        if (!read(static_cast<std::size_t>(s), blockFirst(k), voxelsOf(k), parts[b][static_cast<std::size_t>(s)])) {
                            failed = true;
                            stop = true;
                            announce();
                        }
                    if (readsDone[k].fetch_add(1, std::memory_order_acq_rel) + 1 == readPieces &&
                        !stop.load(std::memory_order_acquire)) {
                        if (k > 0)
                            makeFit(k);
                        fitReady[k].store(1, std::memory_order_release);
                        announce();
                    }
                    continue;
                }
                if (claim(nextFit, f, mayFit)) {
                    const long long k = fitBlock(f);
                    if (!mine)
                        mine = scratch.Take();
                    local.Add(fits[static_cast<std::size_t>(k % 2)]->Run(static_cast<int>(f - k * fitPieces), *mine));
                    if (fitsDone[k].fetch_add(1, std::memory_order_acq_rel) + 1 == blockFitPieces(k))
                        announce();
                    continue;
                }
            } catch (...) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (!error)
                        error = std::current_exception();
                }
                stop = true;
                announce();
                break;
            }
            if (nextRead.load(std::memory_order_acquire) >= allReads && nextFit.load(std::memory_order_acquire) >= allFits)
                break;
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return changes.load(std::memory_order_acquire) != seen; });
        }
        if (mine)
            scratch.Give(std::move(mine));
        std::lock_guard<std::mutex> guard(lock);
        tally.Add(local);
    });
    if (error)
        std::rethrow_exception(error);
    return !failed;
}

std::uint64_t MultiStudyFitMemory::Total() const { return design + ar1 + stack + voxelMaps + reads + workers; }

MultiStudyFitMemory EstimateMultiStudyFitMemory(const MultiStudyFitModel& model, const MultiStudyFitSettings& settings,
                                                int maps, std::size_t voxels, std::size_t voxelBytes,
                                                std::size_t sliceVoxels, std::size_t blockVoxels, unsigned threads)
{
    const bool ar1 = settings.serialCorrection;
    // In long double: a design of many studies times many voxels passes 64 bits nowhere, but its products might.
    using Bytes = long double;
    const Bytes n = model.n, T = model.T;
    Bytes blockValues = 0, innerValues = 0, groupValues = 0;
    for (const GlmRowBlock& b : model.blocks) {
        blockValues += static_cast<Bytes>(b.rows) * static_cast<Bytes>(b.cols.size());
        innerValues += static_cast<Bytes>(std::max(0, b.rows - 1)) * static_cast<Bytes>(b.cols.size());
    }
    for (const MultiStudyFitModel::Group& g : model.groups)
        groupValues += static_cast<Bytes>(g.count) * g.count;
    const auto bytes = [](Bytes b) {
        const Bytes most = static_cast<Bytes>(std::numeric_limits<std::uint64_t>::max() / 8);
        return static_cast<std::uint64_t>(std::min(b, most));
    };
    MultiStudyFitMemory m;
    // The blocks as built and as the GLM keeps them (float), the model's
    // (double); X'X and its inverse per group; the whole inverse in double
    // and as the GLM stores it (float).
    m.design = bytes(2 * 4 * blockValues + 8 * blockValues + 2 * 8 * groupValues + 12 * n * n);
    // Each of the slots: its prewhitened blocks and its inverse.
    if (ar1)
        m.ar1 = bytes(kAr1Slots * (8 * innerValues + 8 * n * n));
    m.stack = bytes(4 * static_cast<Bytes>(maps) * static_cast<Bytes>(voxels));
    m.voxelMaps = bytes(static_cast<Bytes>(voxelBytes) * static_cast<Bytes>(voxels));
    if (sliceVoxels > 0) {
        m.reads = bytes(2 * T * static_cast<Bytes>(sliceVoxels));
    } else {
        const std::size_t courseBytes = MsfCourseBytes(settings.studyTimePoints);
        const std::size_t held = std::min(voxels, MsfReadVoxels(courseBytes, blockVoxels));
        m.reads = bytes(2 * static_cast<Bytes>(held) * static_cast<Bytes>(courseBytes));
    }
    // A thread's block: its courses where they are kept (for the AR(1)
    // steps, or turned from images) and their residuals (AR(1)), else one
    // study's part; the AR(1) refit's prewhitened courses and their fit (32 at
    // a time); the maps; X'y, the betas and X'X b.
    const Bytes B = static_cast<Bytes>(GlmBlockVoxels(model.T, 256));
    const bool keep = settings.estimateAR1 || ar1;
    const Bytes courses = (keep || sliceVoxels > 0 ? T * B : 0) + (keep ? T * B : 0) + (ar1 ? 2 * T * 32 : 0);
    Bytes longest = 0;
    for (int ts : settings.studyTimePoints)
        longest = std::max<Bytes>(longest, ts);
    const Bytes perThread = 8 * (courses + longest) + 4 * static_cast<Bytes>(maps) * B + 8 * n * B * 3;
    m.workers = bytes(static_cast<Bytes>(std::max(1u, threads)) * perThread);
    return m;
}

std::string MultiStudyFitMemoryRefusal(const MultiStudyFitMemory& need, std::uint64_t available, int maps,
                                       std::size_t voxels)
{
    const std::uint64_t total = need.Total();
    if (total <= available)
        return std::string();
    std::vector<std::pair<std::uint64_t, std::string>> parts = {
        {need.stack, "the map stack (" + std::to_string(maps) + " maps of " + std::to_string(voxels) + " voxels)"},
        {need.ar1, "the designs and inverses of the AR(1) correction"},
        {need.design, "the design of the studies and its inverse"},
        {need.reads, "the time courses read at once"},
        {need.workers, "the blocks of the fitting threads"},
        {need.voxelMaps, "the residuals and AR(1) maps of the voxels"},
    };
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string list;
    for (const auto& [size, what] : parts) {
        if (size == 0)
            continue;
        list += (list.empty() ? "" : ", ") + what + " " + MultiStudyMemoryText(size);
    }
    return "ERROR: The multi-study GLM needs " + MultiStudyMemoryText(total) + " of memory, and " +
           MultiStudyMemoryText(available) + " is available: " + list +
           ".\n\nFit fewer studies or voxels together, separate the predictors less, or fit without the correction "
           "of serial correlations.";
}

}  // namespace gy
