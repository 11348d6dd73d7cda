#include "preprocessing/slicetime/SliceTiming.h"

#include "document/creation/SliceOrder.h"
#include "document/creation/SlicePositionFile.h"
#include "platform/ByteReader.h"
#include "volume/transforms/SameSessionPosition.h"

#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/WidenRow.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// Pixels whose time courses are corrected together: their values of one
// volume lie side by side, so every step runs over a row of pixels.
constexpr std::size_t kSliceTimingChunk = 256;
// Rows of original values a chunk keeps as doubles: volumes j - 3 .. j + 2
// while volume j is corrected (a power of two, at least six).
constexpr std::size_t kSliceTimingRing = 8;
// Volumes ahead of the one widened whose rows are fetched early.
constexpr int kSliceTimingAhead = 4;
// Values converted and stored together: a loop of this fixed count becomes
// vector code, each value keeping its own operations in their order.
constexpr std::size_t kSliceTimingBlock = 8;

// SliceTimingValue, inlined into the kernel so that its AVX2 version stores
// with AVX2 too (the float's bounds checked on its exact double).
__attribute__((always_inline)) inline std::uint16_t RoundSliceTimingValue(float f)
{
    double v = f;
    v = v > 65535.0 ? 65535.0 : v;
    v = v >= 0.0 ? v : 0.0;  // also a value that is not a number
    return static_cast<std::uint16_t>(static_cast<int>(v + 0.5));
}

// The new values c .. c + N - 1 of volume j into a, from the originals
// r[q] of volumes j - 3 + q (q = 0 .. 5; linear reads r[2] and r[3]).
template <std::size_t N, bool Sinc>
__attribute__((always_inline)) inline void SliceTimingSums(const double* const* r, const double* w, double td,
                                                           std::size_t c, double* a)
{
    if constexpr (Sinc) {
        for (std::size_t k = 0; k < N; ++k)
            a[k] = w[0] * r[0][c + k];
        for (std::size_t q = 1; q < 6; ++q)
            for (std::size_t k = 0; k < N; ++k)
                a[k] += w[q] * r[q][c + k];
    } else {
        for (std::size_t k = 0; k < N; ++k)
            a[k] = r[3][c + k] + td * (r[2][c + k] - r[3][c + k]);
    }
}

// Volume j's new values of the count pixels, as floats to out when it is
// given, else stored as 16 bits to target. Where every sum is known to lie
// within +-1e9 (bounded), the blocks take the rounded store in integers: the
// integer part of v + 0.5 clamped to 0 .. 65535 equals the store of the
// clamped float, and the loop becomes vector code.
template <bool Sinc>
__attribute__((always_inline)) inline void SliceTimingRow(const double* const* r, const double* w, double td,
                                                          std::size_t count, std::uint16_t* target, float* out,
                                                          bool bounded)
{
    double a[kSliceTimingBlock];
    std::size_t c = 0;
    if (out) {
        for (; c < count; ++c) {
            SliceTimingSums<1, Sinc>(r, w, td, c, a);
            out[c] = static_cast<float>(a[0]);
        }
        return;
    }
    for (; bounded && c + kSliceTimingBlock <= count; c += kSliceTimingBlock) {
        SliceTimingSums<kSliceTimingBlock, Sinc>(r, w, td, c, a);
        for (std::size_t k = 0; k < kSliceTimingBlock; ++k) {
            int v = static_cast<int>(static_cast<double>(static_cast<float>(a[k])) + 0.5);
            v = v < 0 ? 0 : v;
            v = v > 65535 ? 65535 : v;
            target[c + k] = static_cast<std::uint16_t>(v);
        }
    }
    for (; c < count; ++c) {
        SliceTimingSums<1, Sinc>(r, w, td, c, a);
        target[c] = RoundSliceTimingValue(static_cast<float>(a[0]));
    }
}

// Volumes 1 .. volumes - 1 of the pixels first .. first + count - 1 of
// in[j], as floats to out[j x count + c] when out is given, else stored as
// 16 bits into store[j] (which may be in: each original is kept as a double
// in `ring`, kSliceTimingRing x count values, before its volume is
// overwritten). Each value keeps its operations in their order (the sinc
// sums over the six samples in turn), whichever the chunk.
__attribute__((target_clones("avx2", "default")))
void CorrectSliceTimingChunk(const std::uint16_t* const* in, std::size_t first, std::size_t count, int volumes,
                             float t, bool sinc, const std::array<float, 6>& weights, std::uint16_t* const* store,
                             float* out, double* ring)
{
    const double td = t;
    const double w[6] = {weights[0], weights[1], weights[2], weights[3], weights[4], weights[5]};
    const auto original = [&](int i) { return ring + (static_cast<std::size_t>(i) & (kSliceTimingRing - 1)) * count; };
    // |sum| <= 65535 (1 + |t| + the sum of |w|), linear or sinc.
    double reach = 1.0 + std::fabs(td);
    for (double v : w)
        reach += std::fabs(v);
    const bool bounded = 65535.0 * reach < 1e9;
    int widened = 0;  // volumes held in the ring
    for (int j = 1; j < volumes; ++j) {
        for (const int last = std::min(j + 2, volumes - 1); widened <= last; ++widened) {
            // The rows of the volumes a few steps ahead are asked for early:
            // they lie an image apart, where the processor does not look.
            if (widened + kSliceTimingAhead < volumes)
                for (std::size_t c = 0; c < count; c += 32)
                    __builtin_prefetch(in[widened + kSliceTimingAhead] + first + c);
            WidenRow(original(widened), in[widened] + first, count);
        }
        const double* r[6];
        for (int q = 0; q < 6; ++q)
            r[q] = original(j - 3 + q);
        std::uint16_t* target = out ? nullptr : store[j] + first;
        float* o = out ? out + static_cast<std::size_t>(j) * count : nullptr;
        if (sinc && j >= 3 && j + 3 < volumes)
            SliceTimingRow<true>(r, w, td, count, target, o, bounded);
        else
            SliceTimingRow<false>(r, w, td, count, target, o, bounded);
    }
}

}  // namespace

std::vector<int> SliceAcquisitionSequence(int slices, const SliceScanOrder& order)
{
    return NamedSliceAcquisitionOrder(slices, order.descending, order.interleaved, order.interleaved2);
}

std::string SliceScanOrderName(const SliceScanOrder& order)
{
    return SliceAcquisitionOrderName(order.descending, order.interleaved && !order.interleaved2, order.interleaved2);
}

namespace {

// The record of the run's slice position file ("" and an empty record when
// it has none); false with the refusal when the file can not be read or its
// record is damaged.
bool ReadRunSliceOrderRecord(const std::string& projectPath, int slices, std::string& pos, SliceOrderRecord& record,
                             std::string& refusal)
{
    record = SliceOrderRecord{};
    pos = FindPositionFile(projectPath, "FMR");
    if (pos.empty())
        return true;
    std::string text, error;
    if (!ReadWholeFile(pos, text, kPosMaxFileSize, error)) {
        refusal = "ERROR: The slice position file > " + pos + " < of the run can not be read (" + error +
                  "): the order in which its slices were acquired is not known, and the slice scan time correction "
                  "was not run.";
        return false;
    }
    if (!ParseSliceOrderRecord(text, slices, record, error)) {
        refusal = "ERROR: The slice position file > " + pos + " < of the run records no order of its " +
                  std::to_string(slices) + " slices: " + error + ". The slice scan time correction was not run.";
        return false;
    }
    return true;
}

}  // namespace

bool RecordedSliceScanOrder(const std::string& projectPath, int slices, SliceScanOrder& order)
{
    std::string pos, refusal;
    SliceOrderRecord record;
    if (!ReadRunSliceOrderRecord(projectPath, slices, pos, record, refusal) || record.acquisition.empty())
        return false;
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < 3; ++i) {
            const SliceScanOrder named{d == 1, i == 1, i == 2};
            if (SliceAcquisitionSequence(slices, named) == record.acquisition) {
                order = named;
                return true;
            }
        }
    return false;
}

std::string SliceScanOrderRefusal(const std::string& projectPath, int slices, const SliceScanOrder& order)
{
    std::string pos, refusal;
    SliceOrderRecord record;
    if (!ReadRunSliceOrderRecord(projectPath, slices, pos, record, refusal))
        return refusal;
    const std::vector<int> asked = SliceAcquisitionSequence(slices, order);
    if (record.acquisition.empty() || record.acquisition == asked)
        return std::string();
    return "ERROR: The run records that its slices were acquired " + SliceAcquisitionOrderText(record.acquisition) +
           " (the slice position file > " + pos + " <, from the files' Acquisition Time), but the slice scan time "
           "correction was asked for " + SliceAcquisitionOrderText(asked) +
           ". The two contradict each other: nothing was corrected. Choose the order the run records.";
}

int SliceAcquisitionPosition(int slice, int slices, const SliceScanOrder& order)
{
    const std::vector<int> sequence = SliceAcquisitionSequence(slices, order);
    const auto it = std::find(sequence.begin(), sequence.end(), slice);
    return it == sequence.end() ? -1 : static_cast<int>(it - sequence.begin());
}

float SliceTimeOffset(int position, float interSliceTime, float tr)
{
    return static_cast<float>(position) * interSliceTime / tr;
}

std::array<float, 6> SincSliceTimingWeights(float t)
{
    std::array<float, 6> w{};
    for (int q = 0; q < 6; ++q) {
        // Sample i = j - 3 + q lies at distance d = (j - i) - t = 3 - q - t.
        const float d = static_cast<float>(3 - q) - t;
        const float x = 3.14159265f * d;
        if (std::fabs(static_cast<double>(x)) < 0.00001) {
            w[static_cast<std::size_t>(q)] = 1.0f;
            continue;
        }
        const double xd = x;
        w[static_cast<std::size_t>(q)] = static_cast<float>(0.5 * (1.0 + std::cos(xd / 4.0)) * std::sin(xd) / xd);
    }
    // The six weights sum to 1, so that a course of one value keeps it: the
    // windowed sinc alone sums to up to 1.0100 (at t = 0.5), which raised the
    // sinc-interpolated volumes of a slice by up to 1 % against the linearly
    // interpolated first and last three, by a gain that differs by slice.
    double total = 0.0;
    for (float v : w)
        total += v;
    for (float& v : w)
        v = static_cast<float>(static_cast<double>(v) / total);
    return w;
}

void SliceTimingCourse(const std::uint16_t* in, std::size_t stride, int volumes, float t, bool sinc, float* out)
{
    std::vector<const std::uint16_t*> samples(static_cast<std::size_t>(std::max(volumes, 0)));
    for (int j = 0; j < volumes; ++j)
        samples[static_cast<std::size_t>(j)] = in + static_cast<std::size_t>(j) * stride;
    double ring[kSliceTimingRing];
    CorrectSliceTimingChunk(samples.data(), 0, 1, volumes, t, sinc, SincSliceTimingWeights(t), nullptr, out, ring);
}

std::uint16_t SliceTimingValue(float v)
{
    return RoundSliceTimingValue(v);
}

void CorrectSliceTiming(std::uint16_t* const* images, int volumes, std::size_t pixels, float t, bool sinc,
                        int threads)
{
    if (volumes < 2 || pixels == 0)
        return;
    const std::array<float, 6> w = SincSliceTimingWeights(t);
    const std::size_t chunks = (pixels + kSliceTimingChunk - 1) / kSliceTimingChunk;
    // A thread for every eighth of a million values, so that the slice of a
    // 64 x 64 run of 200 volumes shares six: on a busy machine the step then
    // keeps the share of every core it runs on, not of one.
    const std::size_t values = pixels * static_cast<std::size_t>(volumes);
    const std::size_t wanted = static_cast<std::size_t>(std::max(threads, 1));
    threads = static_cast<int>(std::clamp<std::size_t>(values >> 17, 1, wanted));
    RunParallelRanges(static_cast<int>(chunks), threads, [&](int firstChunk, int endChunk) {
        std::vector<double> ring(kSliceTimingRing * kSliceTimingChunk);
        for (int chunk = firstChunk; chunk < endChunk; ++chunk) {
            const std::size_t p0 = static_cast<std::size_t>(chunk) * kSliceTimingChunk;
            const std::size_t count = std::min(kSliceTimingChunk, pixels - p0);
            CorrectSliceTimingChunk(images, p0, count, volumes, t, sinc, w, images, nullptr, ring.data());
        }
    });
}

PreprocessingStatus CorrectSliceScanTimes(const STCRunFiles& run, const SliceTimingOptions& options, int threads)
{
    // A TR of 0 would make every offset infinite.
    if (!(options.tr > 0.0f) || !(options.interSliceTime >= 0.0f) || !std::isfinite(options.interSliceTime))
        return PreprocessingStatus::Failed("ERROR: Slice scan time correction needs a TR above 0 and an inter-slice "
                                           "time of 0 or more.");
    // Each slice is corrected on its own: the next slices are read and
    // corrected while one is written.
    return RunOverlappedSlicePass(run, threads, [&](int slice, std::uint16_t* const* images) {
        const int k = SliceAcquisitionPosition(slice, run.slices, options.order);
        const float t = SliceTimeOffset(k, options.interSliceTime, options.tr);
        CorrectSliceTiming(images, run.volumes, run.ImageValues(), t, options.sinc, threads);
        return PreprocessingStatus();
    });
}

}  // namespace gy
