#include "volume/resampling/ResamplingKernel.h"

#include "app/core/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace gy {

int BuildKernelOffsets(int radius, KernelOffsets& table)
{
    const int r = ClampSincRadius(radius);
    int n = 0;
    for (int dz = -r; dz <= r; ++dz)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (static_cast<float>(std::abs(dx) + std::abs(dy) + std::abs(dz)) <= static_cast<float>(r)) {
                    table.dx[n] = dx;
                    table.dy[n] = dy;
                    table.dz[n] = dz;
                    ++n;
                }
    table.radius = r;
    table.count = n;
    return n;
}

float SincWeightDirect(float d, int radius)
{
    const float a = static_cast<float>(3.14159265358979323846 * static_cast<double>(d));
    if (std::fabs(a) < 0.00001f)
        return 1.0f;
    const double ad = a;
    return static_cast<float>(0.5 * (1.0 + std::cos(ad / (radius + 1))) * std::sin(ad) / ad);
}

namespace {

std::once_flag g_tablesOnce;
// Null until the tables are built, and when they could not be allocated.
std::atomic<const SinCosTables*> g_tables{nullptr};

void BuildTables()
{
    try {
        auto t = std::make_unique<SinCosTables>();
        t->sine.resize(kSinCosTableSize);
        t->cosine.resize(kSinCosTableSize);
        // i·0.00001f needs at most 44 significant bits: the angle is exact in
        // double precision, and the double sine and cosine round to the same
        // floats as wider ones (at a tenth of their cost).
        const double step = 0.00001f;
        for (int i = 0; i < kSinCosTableSize; ++i) {
            const double angle = static_cast<double>(i) * step;
            t->sine[i] = static_cast<float>(std::sin(angle));
            t->cosine[i] = static_cast<float>(std::cos(angle));
        }
        g_tables.store(t.release(), std::memory_order_release);  // kept until the program ends
    } catch (const std::bad_alloc&) {
        // g_tables stays null: the table form falls back to the direct form.
    }
}

}  // namespace

const SinCosTables* GetSinCosTables()
{
    std::call_once(g_tablesOnce, BuildTables);
    return g_tables.load(std::memory_order_acquire);
}

bool SinCosTablesBuilt()
{
    return g_tables.load(std::memory_order_acquire) != nullptr;
}

float SincWeightTable(const SinCosTables& tables, float d, int radius)
{
    const float q = d * 3.1415927f;
    const float m = std::fabs(q);
    if (m < 0.00001f)
        return 1.0f;
    // Below a twentieth of a radian one table step is a large part of the
    // angle (at q = 0.000014 the looked-up sine is 30 % off); there the
    // quotient sin(q)/q comes from its series, exact to single precision.
    if (m < 0.05f) {
        const float m2 = m * m;
        const float sinc = 1.0f - m2 / 6.0f + m2 * m2 / 120.0f;
        int ic = static_cast<int>(m * (1.0f / static_cast<float>(radius + 1)) * 100000.0f + 0.5f);
        return (tables.cosine[ic] + 1.0f) * sinc * 0.5f;
    }
    const int n = static_cast<int>(m * 0.15915494f);
    float s = m - static_cast<float>(n) * 6.2831855f;
    if (q < 0.0f)
        s = 6.2831855f - s;
    int is = static_cast<int>(s * 100000.0f + 0.5f);
    // One turn is 628318.5 entries: an angle that rounds past the last entry is
    // the start of the next turn.
    while (is >= kSinCosTableSize)
        is -= kSinCosTableSize;
    if (is < 0)
        is = 0;
    int ic = static_cast<int>(m * (1.0f / static_cast<float>(radius + 1)) * 100000.0f + 0.5f);
    if (ic >= kSinCosTableSize)
        ic = kSinCosTableSize - 1;
    return (tables.cosine[ic] + 1.0f) * (tables.sine[is] / q) * 0.5f;
}

SincKernel::SincKernel()
{
    BuildKernelOffsets(0, m_offsets);
}

SincKernel::SincKernel(int radius, SincForm form)
{
    BuildKernelOffsets(radius, m_offsets);
    if (form == SincForm::Table) {
        m_tables = GetSinCosTables();
        m_tablesMissing = m_tables == nullptr;
    }
}

void RunParallelRangesImpl(int count, int threads, void (*call)(const void*, int, int), const void* context)
{
    // About eight ranges per thread, each taken by whichever thread is free:
    // on a busy machine a thread that the system leaves waiting holds back
    // one small range, not a whole share while the others wait for it.
    threads = threads < 1 ? 1 : threads;
    const int range = threads == 1 ? count : std::max(1, count / (8 * threads));
    CWorkerPool::Instance().ParallelForChunks(threads, 0, count, range,
                                              [call, context](int first, int end) { call(context, first, end); });
}

}  // namespace gy
