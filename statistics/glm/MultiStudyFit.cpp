#include "statistics/glm/MultiStudyFit.h"

#include "app/core/WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace gy {

namespace {

constexpr std::size_t kMultiStudyFitBlock = 256;

void ZeroMultiStudyVoxel(const MultiStudyFitOutput& out, int maps, std::size_t v)
{
    for (int k = 0; k < maps; ++k)
        out.stack[static_cast<std::size_t>(k) * out.voxels + v] = 0.0f;
}

// Pearson correlation of e[0 .. count-2] with e[1 .. count-1]; 0 when a
// variance is 0.
float MultiStudyLagOne(const double* e, Eigen::Index count)
{
    if (count < 3)
        return 0.0f;
    const Eigen::Index m = count - 1;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (Eigen::Index t = 0; t < m; ++t) {
        const double a = e[t], b = e[t + 1];
        sa += a;
        sb += b;
        saa += a * a;
        sbb += b * b;
        sab += a * b;
    }
    const double n = static_cast<double>(m);
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    if (!(va > 0.0) || !(vb > 0.0))
        return 0.0f;
    const double r = (sab - sa * sb / n) / std::sqrt(va * vb);
    return std::isfinite(r) ? static_cast<float>(r) : 0.0f;
}

MultiStudyFitTally FitMultiStudyBlock(const GlmFitModel& m, const MultiStudyAr1Model* ar1, const MultiStudyFitSettings& s,
                                      const std::uint16_t* courses, std::size_t begin, std::size_t end,
                                      const std::uint16_t* mask, const MultiStudyFitOutput& out, std::size_t first)
{
    MultiStudyFitTally tally;
    const int T = m.T, n = m.n;
    const bool correct = s.serialCorrection && ar1;
    const int maps = 2 * n + 3 + (correct ? 1 : 0);
    std::vector<std::size_t> included;
    included.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint16_t* y = courses + i * static_cast<std::size_t>(T);
        bool in = !mask || mask[i] != 0;
        float smallest = 0.0f;
        int row = 0;
        for (std::size_t k = 0; in && k < s.studyTimePoints.size(); ++k) {
            const int ts = s.studyTimePoints[k];
            const float mean = (static_cast<float>(y[row]) + static_cast<float>(y[row + ts - 1])) / 2.0f;
            smallest = k == 0 ? mean : std::min(smallest, mean);
            row += ts;
        }
        if (in && smallest > s.threshold) {
            included.push_back(i);
        } else {
            ZeroMultiStudyVoxel(out, maps, first + i);
            if (out.ar1Before)
                out.ar1Before[first + i] = 0.0f;
            if (out.ar1After)
                out.ar1After[first + i] = 0.0f;
        }
    }
    tally.fitted = static_cast<int>(included.size());
    if (included.empty())
        return tally;
    const Eigen::Index B = static_cast<Eigen::Index>(included.size());
    Eigen::MatrixXd Y(T, B);
    for (Eigen::Index b = 0; b < B; ++b) {
        const std::uint16_t* y = courses + included[static_cast<std::size_t>(b)] * static_cast<std::size_t>(T);
        double* col = Y.col(b).data();
        for (int t = 0; t < T; ++t)
            col[t] = y[t];
        if (s.zTransformation != 0) {
            int row = 0;
            for (int ts : s.studyTimePoints) {
                ZTransformStudyPart(col + row, ts, s.zTransformation,
                                    s.baseline.empty() ? nullptr : s.baseline.data() + row, s.sampleDeviation);
                row += ts;
            }
        }
    }
    const Eigen::MatrixXd Q = m.X.transpose() * Y;  // n x B
    const Eigen::MatrixXd Bt = m.C * Q;             // n x B
    Eigen::MatrixXd E;
    if (s.estimateAR1 || correct)
        E = Y - m.X * Bt;
    const std::size_t S = out.voxels;
    std::vector<float> lagOne(static_cast<std::size_t>(B), 0.0f);
    if (s.estimateAR1 || correct)
        for (Eigen::Index b = 0; b < B; ++b) {
            const float r = MultiStudyLagOne(E.col(b).data(), T);
            lagOne[static_cast<std::size_t>(b)] = r;
            tally.sumBefore += r;
            ++tally.ar1Count;
            if (out.ar1Before)
                out.ar1Before[first + included[static_cast<std::size_t>(b)]] = r;
        }
    if (correct) {
        // The refit of the voxels of one slot is done together: their
        // prewhitened courses as the columns of one matrix, so the products
        // with the slot's design run as matrix products.
        std::array<std::vector<Eigen::Index>, kAr1Slots> bySlot;
        for (Eigen::Index b = 0; b < B; ++b)
            bySlot[static_cast<std::size_t>(Ar1Slot(lagOne[static_cast<std::size_t>(b)]))].push_back(b);
        const double n1 = static_cast<double>(T - 1);
        // Columns of kChunk voxels at a time in matrices each worker keeps,
        // so the refit allocates nothing per block.
        constexpr Eigen::Index kChunk = 32;
        thread_local Eigen::MatrixXd Ys, Qs, Bs, Yh;
        if (Ys.rows() != T - 1 || Ys.cols() != kChunk)
            Ys.resize(T - 1, kChunk);
        if (Yh.rows() != T - 1 || Yh.cols() != kChunk)
            Yh.resize(T - 1, kChunk);
        for (int slot = 0; slot < kAr1Slots; ++slot) {
            const std::vector<Eigen::Index>& members = bySlot[static_cast<std::size_t>(slot)];
            const double rho = Ar1SlotValues()[static_cast<std::size_t>(slot)];
            const Eigen::MatrixXd& xs = ar1->xs[static_cast<std::size_t>(slot)];
            for (std::size_t from = 0; from < members.size(); from += static_cast<std::size_t>(kChunk)) {
                const auto K = static_cast<Eigen::Index>(std::min<std::size_t>(kChunk, members.size() - from));
                for (Eigen::Index j = 0; j < K; ++j) {
                    const Eigen::Index b = members[from + static_cast<std::size_t>(j)];
                    Ys.col(j) = Y.col(b).tail(T - 1) - rho * Y.col(b).head(T - 1);
                }
                Qs.noalias() = xs.transpose() * Ys.leftCols(K);
                Bs.noalias() = ar1->tables.full[static_cast<std::size_t>(slot)] * Qs;
                Yh.leftCols(K).noalias() = xs * Bs;
                for (Eigen::Index j = 0; j < K; ++j) {
                    const Eigen::Index b = members[from + static_cast<std::size_t>(j)];
                    const std::size_t v = first + included[static_cast<std::size_t>(b)];
                    const double sy = Ys.col(j).sum();
                    const double sst = Ys.col(j).squaredNorm() - sy * sy / n1;
                    const double sh = Yh.col(j).sum();
                    const double ssm = Yh.col(j).squaredNorm() - sh * sh / n1;
                    const double R = ssm >= 0.0 ? std::sqrt(ssm / sst) : 0.0;
                    Ys.col(j) -= Yh.col(j);
                    const float rAfter = MultiStudyLagOne(Ys.col(j).data(), T - 1);
                    tally.sumAfter += rAfter;
                    if (out.ar1After)
                        out.ar1After[v] = rAfter;
                    if (!std::isfinite(R)) {
                        ZeroMultiStudyVoxel(out, maps, v);
                        continue;
                    }
                    float* st = out.stack + v;
                    st[0] = static_cast<float>(R);
                    st[S] = static_cast<float>(sst);
                    for (int k = 0; k < n; ++k) {
                        st[static_cast<std::size_t>(2 + k) * S] = static_cast<float>(Bs(k, j));
                        st[static_cast<std::size_t>(n + 2 + k) * S] = static_cast<float>(Qs(k, j));
                    }
                    st[static_cast<std::size_t>(2 * n + 2) * S] = static_cast<float>(sy / n1);
                    st[static_cast<std::size_t>(2 * n + 3) * S] = lagOne[static_cast<std::size_t>(b)];
                }
            }
        }
        return tally;
    }
    const Eigen::MatrixXd GB = m.G * Bt;
    const Eigen::RowVectorXd xb = m.xsum * Bt;
    for (Eigen::Index b = 0; b < B; ++b) {
        const std::size_t v = first + included[static_cast<std::size_t>(b)];
        float* st = out.stack + v;
        const double sy = Y.col(b).sum();
        const double sst = Y.col(b).squaredNorm() - sy * sy / T;
        const double ssm = Bt.col(b).dot(GB.col(b)) - xb[b] * xb[b] / T;
        const double R = ssm >= 0.0 ? std::sqrt(ssm / sst) : 0.0;
        if (!std::isfinite(R) || !(sst > 0.0)) {
            ZeroMultiStudyVoxel(out, maps, v);
            continue;
        }
        st[0] = static_cast<float>(R);
        st[S] = static_cast<float>(sst);
        for (int k = 0; k < n; ++k) {
            st[static_cast<std::size_t>(2 + k) * S] = static_cast<float>(Bt(k, b));
            st[static_cast<std::size_t>(n + 2 + k) * S] = static_cast<float>(Q(k, b));
        }
        st[static_cast<std::size_t>(2 * n + 2) * S] = static_cast<float>(sy / T);
    }
    return tally;
}

}  // namespace

void ZTransformStudyPart(double* y, int count, int mode, const std::uint8_t* baseline, bool sampleDeviation)
{
    if (count < 1 || mode == 0)
        return;
    double sx = 0.0, sxx = 0.0;
    int used = 0;
    for (int t = 0; t < count; ++t) {
        if (mode == 2 && baseline && !baseline[t])
            continue;
        sx += y[t];
        sxx += y[t] * y[t];
        ++used;
    }
    if (used == 0)
        return;
    const double mean = sx / used;
    const double ss = std::max(0.0, sxx - sx * sx / used);
    const double divisor = mode == 1 && sampleDeviation && used > 1 ? used - 1.0 : static_cast<double>(used);
    double sd = std::sqrt(ss / divisor);
    // A part without variance is centred only.
    if (!(sd >= 0.01))
        sd = 1.0;
    for (int t = 0; t < count; ++t)
        y[t] = (y[t] - mean) / sd;
}

bool MakeMultiStudyAr1Model(const GlmFitModel& model, MultiStudyAr1Model& ar1)
{
    MultiStudyAr1Model made;
    if (!ComputeAR1Inverses(model.X, Ar1Request{}, made.tables).ok)
        return false;
    const std::array<float, kAr1Slots> rho = Ar1SlotValues();
    for (int k = 0; k < kAr1Slots; ++k)
        made.xs.push_back(PrewhitenDesign(model.X, rho[static_cast<std::size_t>(k)]));
    ar1 = std::move(made);
    return true;
}

MultiStudyFitTally FitMultiStudyCourses(const GlmFitModel& model, const MultiStudyAr1Model* ar1,
                                        const MultiStudyFitSettings& settings, const std::uint16_t* courses,
                                        std::size_t count, const std::uint16_t* mask, const MultiStudyFitOutput& out,
                                        std::size_t first)
{
    MultiStudyFitTally total;
    long long rows = 0;
    for (int ts : settings.studyTimePoints) {
        if (ts < 1)
            return total;
        rows += ts;
    }
    if (model.T < 3 || count == 0 || rows != model.T ||
        (settings.zTransformation == 2 && settings.baseline.size() != static_cast<std::size_t>(model.T)) ||
        (settings.serialCorrection && (!ar1 || ar1->xs.size() != static_cast<std::size_t>(kAr1Slots))))
        return total;
    const int blocks = static_cast<int>((count + kMultiStudyFitBlock - 1) / kMultiStudyFitBlock);
    std::mutex lock;
    CWorkerPool& pool = CWorkerPool::Instance();
    pool.ParallelFor(static_cast<int>(std::max(1u, pool.Threads())), 0, blocks, [&](int b0, int b1) {
        MultiStudyFitTally local;
        for (int b = b0; b < b1; ++b) {
            const std::size_t begin = static_cast<std::size_t>(b) * kMultiStudyFitBlock;
            const std::size_t end = std::min(count, begin + kMultiStudyFitBlock);
            local.Add(FitMultiStudyBlock(model, ar1, settings, courses, begin, end, mask, out, first));
        }
        std::lock_guard<std::mutex> guard(lock);
        total.Add(local);
    });
    return total;
}

}  // namespace gy
